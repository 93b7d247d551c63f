// Tracks, track flags and effect rows through the composition editor, with
// their undo.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EditingTestSupport.h"
#include "editing/NLTrackUndoTasks.h"
#include "model/NLFilter.h"

using namespace edittest;

namespace {

// The notices with the location words they carry.
class TrackLocationRecorder : public CCollaborator {
 public:
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    notices.push_back(reason);
    if (const BatchNotice* batch = NoticePayload<kNoticeBeginBatch, kNoticeEndBatch>(reason, info))
      batches.push_back((reason == kNoticeBeginBatch ? "+" : "-") + std::to_string(batch->code));
    if (const NLEditLocation* at = EditLocationOf(reason, info))
      locations.push_back(*at);
    else
      locations.push_back(NLEditLocation{});
  }
  void Clear() {
    notices.clear();
    locations.clear();
    batches.clear();
  }
  std::vector<std::string> batches;
  std::vector<long> notices;
  std::vector<NLEditLocation> locations;
};

class TrackEdit : public EditingTest {
 protected:
  void Load(const std::string& text) {
    EditingTest::Load(text);
    locations.AddDependency(editor.get());
  }
  // "1 0 1": the flag of each track.
  std::string Flags(int kind) const {
    std::string text;
    for (int32_t i = 1; i <= composition->CountTracks(); ++i)
      text += std::string(i > 1 ? " " : "") + (composition->GetTrackFlag(i, kind) ? "1" : "0");
    return text;
  }
  void SetFlags(int kind, const std::string& flags) {
    for (int32_t i = 1; i <= composition->CountTracks(); ++i)
      composition->SetTrackFlag(i, kind, flags[size_t(2 * (i - 1))] == '1');
  }
  TrackLocationRecorder locations;
};

TEST_F(TrackEdit, TrackFlagsAreBracketedOnceAndOnlyChangedTracksAreAnnounced) {
  struct Case {
    const char* flags;
    int32_t track;
    bool value, allOfType;
    int kind;
    bool batchOpen;
    const char* after;
    std::vector<long> notices;
  };
  const Case cases[] = {
      // All of the type: the others get the opposite.
      {"1 1 0", 3, true, true, 2, false, "0 0 1", {4028, 4024, 4024, 4024, 4029}},
      // A track that already has the opposite is not written.
      {"1 0 0", 3, true, true, 2, false, "0 0 1", {4028, 4024, 4024, 4029}},
      {"1 1 1", 1, true, false, 2, false, "1 1 1", {}},
      {"0 0 0", 2, true, false, 1, false, "0 1 0", {4028, 4033, 4029}},
      // Inside a batch the flag brackets nothing of its own.
      {"0 0 0", 2, true, false, 1, true, "0 1 0", {4033}},
      {"1 0 0", 2, true, true, 8, false, "0 1 0", {4028, 4041, 4041, 4029}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flags) + " track " + std::to_string(c.track));
    Load("V: C10 | V: C10 | V: C10 | A: C10");
    const int kind = c.kind;
    SetFlags(kind, std::string(c.flags) + " 1");
    if (c.batchOpen) editor->BeginBatch(1);
    recorder.notices.clear();
    editor->SetTrackFlag(c.track, c.value, c.allOfType, kind);
    EXPECT_EQ(recorder.notices, c.notices);
    EXPECT_EQ(Flags(kind), std::string(c.after) + " 1");  // the audio track is left alone
    EXPECT_EQ(editor->IsBatchActive(), c.batchOpen);
    TearDown();
  }
}

TEST_F(TrackEdit, AChangeOfFlag8OutsideABatchClosesTheUndoStep) {
  Load("V: C10 | V: C10");
  editor->BeginUndoGroup(NLFilter::kUndoKeyFrames);
  editor->SetTrackFlag(2, true, true, 8);
  EXPECT_FALSE(editor->IsGroupOpen());
  editor->BeginUndoGroup(NLFilter::kUndoKeyFrames);
  editor->SetTrackFlag(2, false, false, 2);
  EXPECT_TRUE(editor->IsGroupOpen());
}

TEST_F(TrackEdit, AFlagByTypeOrdinalNeedsThatTrack) {
  Load("V: C10 | A: C10 | A: C10");
  SetFlags(2, "1 1 1");
  editor->SetTrackFlagByTypeOrdinal(composition.get(), 2, 2, false);
  EXPECT_EQ(Flags(2), "1 1 0");
  recorder.notices.clear();
  // There is no third audio track: nothing, track 1 least of all.
  editor->SetTrackFlagByTypeOrdinal(composition.get(), 2, 3, false);
  editor->SetTrackFlagByTypeOrdinal(composition.get(), 1, 2, false);
  EXPECT_EQ(Flags(2), "1 1 0");
  EXPECT_TRUE(recorder.notices.empty());
}

TEST_F(TrackEdit, TracksGoInAndOutWithUndoAndRedo) {
  struct Case {
    const char* before;
    std::function<void(NLCompositionEditor&)> edit;
    const char* after;
    std::vector<long> doNotices;  // of the task, batches aside
  };
  const Case cases[] = {
      {"V: C10 | A: C5",
       [](NLCompositionEditor& e) { e.AddTrack(1); },
       "V: C10 | V:  | A: C5",
       {4025}},
      {"V: C10 | A: C5",
       [](NLCompositionEditor& e) { e.AddTrack(2); },
       "V: C10 | A: C5 | A: ",
       {4026}},
      // With no video track the new one still goes before the audio tracks.
      {"A: C5", [](NLCompositionEditor& e) { e.AddTrack(1); }, "V:  | A: C5", {4025}},
      {"V: C10 | V: C20 | A: C5",
       [](NLCompositionEditor& e) { e.DeleteTrackAt(1); },
       "V: C20 | A: C5",
       {4027}},
      {"V: C10 | A: C5 | A: C7",
       [](NLCompositionEditor& e) { e.DeleteTrack(2, 3); },
       "V: C10 | A: C5",
       {4027}},
      // The video task deletes as well: its code names the step only.
      {"V: C10 | V: C20 | A: C5",
       [](NLCompositionEditor& e) { e.DeleteTrack(1, 2); },
       "V: C10 | A: C5",
       {4027}},
      // The document's command deletes the current track.
      {"V: C10 | A: C5 | A: C7",
       [](NLCompositionEditor& e) {
         e.GetSequencer()->SetCurrentTrack(2);
         e.DeleteTrack(2L);
       },
       "V: C10 | A: C7",
       {4027}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    Load(c.before);
    for (int32_t i = 1; i <= composition->CountTracks(); ++i)
      composition->SetTrackFlag(i, 8, false);
    std::vector<NLTrack*> original;
    for (int32_t i = 1; i <= composition->CountTracks(); ++i)
      original.push_back(composition->GetTrack(i));
    recorder.notices.clear();
    c.edit(*editor);
    std::vector<long> seen;
    for (long n : recorder.notices)
      if (n == 4025 || n == 4026 || n == 4027) seen.push_back(n);
    EXPECT_EQ(seen, c.doNotices);
    EXPECT_EQ(Timeline(), c.after);
    ASSERT_NE(app.held, nullptr);
    for (int round = 0; round < 2; ++round) {
      app.Undo();
      EXPECT_EQ(Timeline(), c.before);
      for (int32_t i = 1; i <= composition->CountTracks(); ++i)
        EXPECT_EQ(composition->GetTrack(i), original[size_t(i - 1)]);
      app.Redo();
      EXPECT_EQ(Timeline(), c.after);
    }
    EXPECT_FALSE(editor->IsBatchActive());
    TearDown();
  }
}

TEST_F(TrackEdit, ANewTrackIsPlacedAfterTheLastOrdinaryTrackOfItsType) {
  Load("V: C1 | V: C2 | A: C3 | A: C4");
  composition->GetTrack(2)->SetAuxiliary(true);
  composition->GetTrack(4)->SetAuxiliary(true);
  editor->AddTrack(1);
  editor->AddAuxiliaryTrack(2);
  EXPECT_EQ(Timeline(), "V: C1 | V:  | V: C2 | A: C3 | A:  | A: C4");
  NLTrack* video = composition->GetTrack(2);
  EXPECT_FALSE(video->IsMonitored());
  EXPECT_FALSE(video->IsAuxiliary());
  EXPECT_EQ(composition->GetTrackRowCount(2), 1);  // a video track comes with an effect row
  EXPECT_TRUE(composition->GetTrack(5)->IsAuxiliary());
  EXPECT_EQ(composition->GetTrackRowCount(5), 0);
  EXPECT_EQ(sequencer->GetCurrentTrack(), 5);
}

TEST_F(TrackEdit, DeletingTheVideoTrackWithFlag8MovesTheFlagOnlyToAVideoTrack) {
  struct Case {
    const char* before;
    const char* flags8;
    int32_t track;
    const char* flagsAfter;  // after the delete
    int32_t movedTo;
  };
  const Case cases[] = {
      {"V: C1 | V: C2 | V: C3 | A: C4", "0 1 0 0", 2, "0 1 0", 2},
      // The move clears the flag on the other video tracks; Undo gives each
      // its own back.
      {"V: C1 | V: C2 | V: C3 | A: C4", "1 1 1 0", 2, "0 1 0", 2},
      // The last video track: the flag goes to the one before.
      {"V: C1 | V: C2 | A: C4", "0 1 0", 2, "1 0", 1},
      // The only video track: no track takes it, the deleted one keeps it.
      {"V: C1 | A: C4 | A: C5", "1 0 0", 1, "0 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    Load(c.before);
    SetFlags(8, c.flags8);
    editor->DeleteTrackAt(c.track);
    EXPECT_EQ(Flags(8), c.flagsAfter);
    auto* task = dynamic_cast<NLSuperTrackUndoTask*>(app.held.get());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetMonitoredTrack(), c.movedTo);
    for (int round = 0; round < 2; ++round) {
      app.Undo();
      EXPECT_EQ(Flags(8), c.flags8);
      EXPECT_EQ(Timeline(), c.before);
      app.Redo();
      EXPECT_EQ(Flags(8), c.flagsAfter);
    }
    TearDown();
  }
}

TEST_F(TrackEdit, TrackNoticesNameTheTrackByNumberNotByAddress) {
  Load("V: C1 | V: C2 | A: C3");
  composition->SetTrackFlag(1, 8, false);
  editor->DeleteTrackAt(2);
  editor->AddTrack(2);
  app.Undo();
  for (size_t i = 0; i < locations.notices.size(); ++i) {
    long n = locations.notices[i];
    if (n != 4025 && n != 4026 && n != 4027) continue;
    EXPECT_EQ(locations.locations[i].object, nullptr) << n;
    EXPECT_GE(locations.locations[i].track, 1) << n;
  }
  // Each run of a track task is one batch: 1 do, 2 undo, 3 redo.
  locations.Clear();
  app.Redo();
  app.Undo();
  EXPECT_EQ(locations.batches, (std::vector<std::string>{"+3", "-3", "+2", "-2"}));
  // The deleted track is gone with the task that held it; nothing names it.
  app.held.reset();
  EXPECT_EQ(Timeline(), "V: C1 | A: C3");
}

TEST_F(TrackEdit, EffectRowsGoInAndOutWithUndoAndRedo) {
  Load("V: C10 | A: C5");
  composition->EnsureEffectRow(1);
  NLSequence* first = Row(1, 1);
  composition->GetTrack(1)->SetCollapsed(true);

  editor->AddFilterTrack(1);
  EXPECT_EQ(composition->GetTrackRowCount(1), 2);
  EXPECT_FALSE(composition->GetTrack(1)->IsCollapsed());
  EXPECT_EQ(sequencer->GetCurrentFilterTrack(), 2);
  NLSequence* added = Row(1, 2);
  app.Undo();
  EXPECT_EQ(composition->GetTrackRowCount(1), 1);
  EXPECT_EQ(sequencer->GetCurrentFilterTrack(), 1);
  app.Redo();
  EXPECT_EQ(Row(1, 2), added);
  EXPECT_EQ(sequencer->GetCurrentFilterTrack(), 2);

  editor->RemoveFilterTrack(1, 1);
  EXPECT_EQ(composition->GetTrackRowCount(1), 1);
  EXPECT_EQ(Row(1, 1), added);
  for (int round = 0; round < 2; ++round) {
    app.Undo();
    EXPECT_EQ(Row(1, 1), first);
    EXPECT_EQ(Row(1, 2), added);
    app.Redo();
    EXPECT_EQ(Row(1, 1), added);
  }
  // A row that is not there is not removed.
  int posts = app.posts;
  editor->RemoveFilterTrack(1, 2);
  editor->RemoveFilterTrack(2, 1);
  editor->AddFilterTrack(3);
  EXPECT_EQ(app.posts, posts);
}

}  // namespace
