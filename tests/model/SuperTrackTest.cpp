// Super tracks: effect rows over a media track, requests falling through
// the rows, the rows' input chain and where dropped effects go.
#include "EffectTestSupport.h"

#include "model/NLSuperTrack.h"

using namespace modeltest;

namespace {

// Answers every request with its own mark.
class Mark : public NLFillerClip {
 public:
  Mark(int32_t length, intptr_t mark) : NLFillerClip(EditRate{30, 1}, "m", length), mark(mark) {}
  void DispatchAtTime(int16_t, int16_t*, intptr_t* out, TimeValue* time, TimeValue*,
                      NLRequest*) override {
    // A caller may pass no out, but time is read unchecked on the next line, so a request must
    // carry one.
    if (out) *out = mark;
    asked.push_back(time->count);
  }
  intptr_t mark;
  std::vector<int32_t> asked;
};

class SuperTracks : public EffectTest {
 protected:
  // Builds the media track first and hands it to the super track as layer 0. Each
  // EnsureFilterTrackList call then adds one row on top, so rows = 3 gives rows 1 to 3, row 1
  // being the one next to the media.
  std::unique_ptr<NLSuperTrack> Track(uint16_t type, const std::string& items, int rows = 0) {
    auto media = MakeTrack(items);
    media->SetType(type);
    auto track = std::make_unique<NLSuperTrack>(nullptr, media.release(), type);
    for (int i = 0; i < rows; ++i) track->EnsureFilterTrackList();
    return track;
  }
  static intptr_t Ask(NLSuperTrack& track, int16_t selector, int32_t time) {
    // Starts at -1 so that a refusal, which writes 0, can be told from a request that wrote
    // nothing.
    intptr_t out = -1;
    int16_t kind = 0;
    TimeValue at{time, EditRate{30, 1}};
    NLRequest record;
    track.DispatchAtTime(selector, &kind, &out, &at, nullptr, &record);
    return out;
  }
};

}  // namespace

TEST_F(SuperTracks, RowsChainTheirInputs) {
  auto track = Track(1, "C10", 3);
  NLSequence* media = track->GetLayer(0);
  NLFilterTrack* r1 = track->GetFilterTrack(1);
  NLFilterTrack* r2 = track->GetFilterTrack(2);
  NLFilterTrack* r3 = track->GetFilterTrack(3);
  EXPECT_EQ(r1->GetInput(), media);
  EXPECT_EQ(r3->GetInput(), r2);
  // Taking out the middle row must close the chain: row 3 now reads from row 1, and the removed
  // row, owned by the caller from here on, keeps no pointer into the track.
  std::unique_ptr<NLFilterTrack> removed = track->RemoveFilterTrackAt(2);
  EXPECT_EQ(removed.get(), r2);
  EXPECT_EQ(r3->GetInput(), r1);
  EXPECT_EQ(removed->GetInput(), nullptr);
  // Going in at 1 pushes the old first row up, so the order from the media is r2, r1, r3 and two
  // inputs change.
  track->InsertFilterTrack(std::move(removed), 1);
  EXPECT_EQ(r2->GetInput(), media);
  EXPECT_EQ(r1->GetInput(), r2);
  EXPECT_EQ(track->CountFilterTracks(), 3);

  // The copy's chain must run through its own rows and media; an input still pointing into the
  // original would dangle once that track is gone.
  NLSuperTrack copy(*track);
  EXPECT_EQ(copy.GetFilterTrack(1)->GetInput(), copy.GetLayer(0));
  EXPECT_EQ(copy.GetFilterTrack(3)->GetInput(), copy.GetFilterTrack(2));
}

TEST_F(SuperTracks, RequestsOfTheOtherKindAreRefusedAndGapsFallThrough) {
  auto audio = Track(2, "");
  audio->GetLayer(0)->AppendComponent(std::make_unique<Mark>(20, 5));
  EXPECT_EQ(audio->CountFilterTracks(), 0);
  EXPECT_EQ(audio->GetLength().count, 20);
  // A type 2 track answers video with 0; the Mark's 5 would mean that the request got through.
  EXPECT_EQ(Ask(*audio, kSelectVideo, 3), 0);
  for (int16_t selector : {kSelectAudio, kSelectPrepare, kSelectRenderKind, kSelectCount})
    EXPECT_EQ(Ask(*audio, selector, 3), 5) << selector;

  NLFilterTrack* row = audio->EnsureFilterTrackList();
  // The filler covers 0 to 8 of a media track 20 long, so time 3 falls inside it and time 15 after
  // it. Both must reach the Mark.
  row->AppendComponent(std::make_unique<NLFillerFilter>(nullptr, "Gap", 8));
  auto* effect = static_cast<NLFillerFilter*>(row->GetNthComponent(1));
  EXPECT_EQ(effect->GetFirstTrackComponent(), audio->GetLayer(0));
  EXPECT_EQ(Ask(*audio, kSelectVideo, 3), 0);
  EXPECT_EQ(Ask(*audio, kSelectAudio, 3), 5);   // through the filler
  EXPECT_EQ(Ask(*audio, kSelectAudio, 15), 5);  // past the row's end
}

TEST_F(SuperTracks, DroppedEffectsTakeARange) {
  shell_.strings[19039] = "Gap";
  auto empty = Track(1, "", 1);
  // The media and the row are both set to 25 a second, so 125 below is five seconds.
  empty->GetLayer(0)->SetEditRate(EditRate{25, 1});
  empty->GetFilterTrack(1)->SetEditRate(EditRate{25, 1});
  int32_t start = -1, length = -1;
  ASSERT_TRUE(empty->DispatchToLayer(1, 30, 0, 0, 0, 0, &start, &length));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, 125);
  // The range is centred on the drop: half of 125 rounds down to 62, and 100 - 62 = 38. The drop
  // at 30 would begin at -32 and is held at 0.
  ASSERT_TRUE(empty->DispatchToLayer(1, 100, 0, 0, 0, 0, &start, &length));
  EXPECT_EQ(start, 38);

  auto track = Track(1, "C40 C40", 1);
  NLFilterTrack* row = track->GetFilterTrack(1);
  // Past the row's last effect, over a clip: the effect spans the clip.
  ASSERT_TRUE(track->DispatchToLayer(1, 50, 0, 0, 0, 0, &start, &length));
  // Time 50 lies in the second clip, which runs from 40 to 80.
  EXPECT_EQ(start, 40);
  EXPECT_EQ(length, 40);
  row->AppendComponent(std::make_unique<NLFillerFilter>(nullptr, "Gap", 30));
  row->AppendComponent(std::make_unique<NLOneInputFilter>(nullptr, "", 0));
  // The row now holds a filler from 0 to 30 and an effect from 30 to 50. Time 10 meets the filler
  // under the first clip (0 to 40), giving 0 to 30; time 35 is inside the effect.
  row->GetNthComponent(2)->SetLengthCount(20);
  row->UpdatePositions();
  // Over a filler: the overlap of the clip and the filler.
  ASSERT_TRUE(track->DispatchToLayer(1, 10, 0, 0, 0, 0, &start, &length));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, 30);
  // Over an effect: nothing may be dropped.
  EXPECT_FALSE(track->DispatchToLayer(1, 35, 0, 0, 0, 0, &start, &length));
}

TEST_F(SuperTracks, SplittingInsideAnEffectLeavesAFillerAfterIt) {
  // Set before the split, because the filler made there takes its name from this string.
  shell_.strings[19039] = "Gap";
  auto track = Track(1, "C40", 1);
  NLFilterTrack* row = track->GetFilterTrack(1);
  auto effect = std::make_unique<NLOneInputFilter>(nullptr, "", 0);
  effect->SetLengthCount(30);
  NLComponent* placed = row->AppendComponent(std::move(effect));
  row->UpdatePositions();
  // The effect is cut in place, so the pointer kept in placed stays valid. It keeps 12 of its 30
  // frames and the filler takes the other 18, leaving the row's length unchanged.
  row->SplitAtTime(12, nullptr);
  ASSERT_EQ(row->CountComponents(), 2);
  EXPECT_EQ(row->GetNthComponent(1), placed);
  EXPECT_EQ(placed->GetEffectiveLengthCount(), 12);
  auto* gap = dynamic_cast<NLFillerFilter*>(row->GetNthComponent(2));
  ASSERT_NE(gap, nullptr);
  EXPECT_EQ(gap->GetLengthCount(), 18);
  EXPECT_EQ(gap->GetName(), "Gap");
  EXPECT_EQ(gap->GetFirstTrackComponent(), track->GetLayer(0));
}

TEST_F(SuperTracks, StoredRowsLevelsAndMapping) {
  omfObject_t head = omfsCompatCreateFile(Path("s.mtq").c_str());
  auto track = Track(2, "C10", 2);
  // Placed in row 2 so that its input after reading must be row 1; a link straight to the media
  // would show up.
  track->GetFilterTrack(2)->AppendComponent(std::make_unique<NLFillerFilter>(nullptr, "Gap", 10));
  track->SetAudioLevel(100);
  track->SetAudioMapping(3);
  omfObject_t object = nullptr;
  track->Write(head, &object);
  NLSuperTrack back;
  back.Read(nullptr, object);
  EXPECT_EQ(back.GetAudioLevel(), 100);
  EXPECT_EQ(back.GetAudioMapping(), 3);
  ASSERT_EQ(back.CountFilterTracks(), 2);
  EXPECT_EQ(back.GetFilterTrack(1)->GetInput(), back.GetLayer(0));
  EXPECT_EQ(back.GetFilterTrack(2)->GetInput(), back.GetFilterTrack(1));
  auto* gap = static_cast<NLTrackGroup*>(back.GetFilterTrack(2)->GetNthComponent(1));
  EXPECT_EQ(gap->GetFirstTrackComponent(), back.GetFilterTrack(1));

  omfObject_t bare = omfsCompatObjectNew(head, "SUTR");
  // Only the plain track's part is written into this object, so it has no rows, level or mapping,
  // and reading must fall back to 256 for the level and 0 for the mapping.
  NLTrack plain(nullptr, nullptr, true, 2);
  plain.Write(head, &bare);
  NLSuperTrack defaults;
  defaults.Read(nullptr, bare);
  EXPECT_EQ(defaults.GetAudioLevel(), 256);
  EXPECT_EQ(defaults.GetAudioMapping(), 0);
  EXPECT_EQ(defaults.CountFilterTracks(), 0);
  omfsCompatCloseFile(head);
}
