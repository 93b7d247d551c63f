// The composition root: its tracks as the plug-in asks, frame size, audio
// levels through play-rate wrappers, drop targets and saved track flags.
#include "EffectTestSupport.h"

#include "model/NLAttributeFilter.h"
#include "model/NLSuperTrack.h"

using namespace modeltest;

namespace {

// Root() asks for a plug-in by the name "Layer", so each test registers that name first. A
// capability that shapes the tracks has to be set before Root() as well, because the layout is
// compared straight after construction.
class CompositionRoot : public EffectTest {
 protected:
  std::unique_ptr<NLNInputFilter> Root() {
    return std::make_unique<NLNInputFilter>(nullptr, "Layer", kUpdateSetup, EditRate{30, 1});
  }
};

// Writes one word per track, counting from 1: V for track type 1, A for any other, then the row
// count. A video track with one row and an audio track with none give "V1 A0 ".
std::string Layout(const NLNInputFilter& root) {
  std::string s;
  for (int32_t i = 1; i <= root.CountTracks(); ++i)
    s += (root.GetTrackType(i) == 1 ? "V" : "A") + std::to_string(root.GetTrackRowCount(i)) + " ";
  return s;
}

}  // namespace

TEST_F(CompositionRoot, TracksFollowThePluginsInputCounts) {
  FakePlugin::Register("Layer", kMQPluginManyInputs);
  struct Case {
    int32_t audio;
    std::string layout;
  } cases[] = {{0, "V1 A0 A0 "}, {8, "V1 A0 A0 "}, {1, "V1 A0 "}};
  // The root is rebuilt for each case after the plug-in's answer has changed. Answers of 0 and 8
  // both give two audio tracks, 1 gives one.
  for (const Case& c : cases) {
    Plugin().capabilities[kMQCapSoundInputs] = c.audio;
    auto root = Root();
    EXPECT_EQ(Layout(*root), c.layout) << c.audio;
    auto* track = root->GetSuperTrack(2);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetMediaTrack()->GetOwner(), track);
    EXPECT_EQ(track->GetMediaTrack()->GetType(), 2);
  }
  auto root = Root();
  root->SetFrameSize(720, 480);
  // Filled with -1 so that a Query that writes nothing fails the comparison.
  int32_t rect[4] = {-1, -1, -1, -1};
  root->Query(kQueryFrameRect, nullptr, rect);
  EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{0, 0, 720, 480}));
}

TEST_F(CompositionRoot, AudioLevelsAreTheWrappedClipsTimesTheTracks) {
  FakePlugin::Register("Layer", kMQPluginManyInputs);
  auto root = Root();
  NLMediaTrack* row = root->GetSuperTrack(2)->GetMediaTrack();
  auto plain = std::make_unique<NLSourceClip>(EditRate{30, 1}, "plain", 10, 0, nullptr, 2);
  plain->SetAudioLevel(128);
  row->AppendComponent(std::move(plain));
  auto wrapper = std::make_unique<NLAttributeFilter>(EditRate{30, 1}, "w");
  auto* clip = new NLSourceClip(EditRate{30, 1}, "wrapped", 10, 0, nullptr, 2);
  clip->SetAudioLevel(128);
  clip->SetAudioPan(-20);
  wrapper->SetInput(clip);
  row->AppendComponent(std::move(wrapper));
  row->UpdatePositions();
  // The clips lie end to end, so 5 falls in the plain one and 15 in the wrapped one. The plain
  // clip counts as 0 although its own level is 128.
  EXPECT_EQ(root->GetAudioLevelAtTime(2, 5), 0);
  EXPECT_EQ(root->GetAudioLevelAtTime(2, 15), 128);
  root->SetTrackAudioLevel(2, 128);
  // 128 * 128 / 256 = 64. Before the track's level was set, the clip's 128 came through unscaled.
  EXPECT_EQ(root->GetAudioLevelAtTime(2, 15), 64);
  EXPECT_EQ(root->GetClipAudioLevelAtTime(2, 15), 128);
  // What comes back here is the clip's pan, the -20 set above.
  EXPECT_EQ(root->GetAudioClipAtTime(2, 15), -20);
}

TEST_F(CompositionRoot, DropsSnapToTheNearerEditPoint) {
  FakePlugin::Register("Layer", kMQPluginManyInputs);
  auto root = Root();
  NLSequence* row = root->GetTrackSequence(1, 1);
  for (int i = 0; i < 3; ++i) {
    auto effect = std::make_unique<NLOneInputFilter>(nullptr, "", 0);
    effect->SetLengthCount(10);
    row->AppendComponent(std::move(effect));
  }
  row->UpdatePositions();
  // The effect row answers a drop on an edit point with that point and
  // refuses one inside an effect (-1).
  struct Case {
    // The edit points are 0, 10, 20 and 30. At 17, 20 is 3 away and within the reach of 5; at 13
    // the nearest point, 10, is 3 away and beyond the reach of 2.
    int32_t time, snap, start;
  } cases[] = {
      {15, 5, 10},               // 10 and 20 equally near: the earlier
      {17, 5, 20}, {13, 2, -1},  // neither within reach
      {10, 0, 10},               // exactly on one
      {11, 0, -1},
  };
  for (const Case& c : cases) {
    // -2 is neither an edit point nor the refusal value, so an output left unwritten fails.
    int32_t start = -2, length = -2;
    root->ComputeDropTarget(1, 1, c.time, c.snap, 0, 5, 0, &start, &length);
    EXPECT_EQ(start, c.start) << c.time << "/" << c.snap;
  }
}

TEST_F(CompositionRoot, SavedTrackFlagsComeBackInPairs) {
  FakePlugin::Register("Layer", kMQPluginManyInputs);
  auto root = Root();  // V A A
  root->SetTrackFlag(2, 1, false);
  root->PushTrackFlags(1);
  root->SetTrackFlag(1, 1, false);
  root->SetTrackFlag(2, 1, true);
  root->PushTrackFlags(2);
  root->SetTrackFlag(3, 2, false);
  root->PopTrackFlags(2);
  EXPECT_TRUE(root->GetTrackFlag(3, 2));
  root->SetTrackFlag(3, 1, false);
  // Undoes the flag 1 changes made since PushTrackFlags(1). Track 2 returns to false, its value at
  // the push, not to the true it was given later.
  root->PopTrackFlags(1);
  EXPECT_TRUE(root->GetTrackFlag(1, 1));
  EXPECT_FALSE(root->GetTrackFlag(2, 1));
  EXPECT_TRUE(root->GetTrackFlag(3, 1));
  root->PopTrackFlags(1);  // nothing saved: nothing changes
  EXPECT_FALSE(root->GetTrackFlag(2, 1));
  EXPECT_FALSE(root->GetTrackFlag(1, 4));
}

TEST_F(CompositionRoot, EditPointsAcrossTracks) {
  FakePlugin::Register("Layer", kMQPluginManyInputs);
  auto root = Root();
  Fill(*root->GetSuperTrack(1)->GetMediaTrack(), "C10 C10");
  Fill(*root->GetSuperTrack(2)->GetMediaTrack(), "C4 C10");
  // Track 1 has cuts at 10 and 20, track 2 at 4 and 14. With 0x100 the answer is a cut of track 1,
  // with 0x200 one of track 2.
  EXPECT_EQ(root->FindEditPointInTracks(2, kEditForward), 4);
  EXPECT_EQ(root->FindEditPointInTracks(2, kEditForward | 0x100), 10);
  EXPECT_EQ(root->FindEditPointInTracks(2, kEditForward | 0x200), 4);
  EXPECT_EQ(root->FindEditPointInTracks(2, kEditForward | 2), 10);
}
