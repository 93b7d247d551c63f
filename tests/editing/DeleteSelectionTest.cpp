// Deleting what is selected: a row's run, the whole clip selection and the
// selected key frames, each as one undo step through the real editor.
#include <memory>
#include <string>
#include <vector>

#include "EditingTestSupport.h"
#include "editing/NLSelectionList.h"
#include "model/NLFilter.h"
#include "model/NLParameter.h"

using namespace edittest;

namespace {

// The tracks of the editor's removal notices, in order.
class RemovalTracks : public CCollaborator {
 public:
  // Tracks are kept in order of arrival, which lets a test check the order of removal and not just
  // the result.
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    if (const NLEditLocation* at = NoticePayload<kNoticeRemovedGap, kNoticeRemovedRipple>(reason, info))
      tracks.push_back(at->track);
  }
  std::vector<int32_t> tracks;
};

class Deletions : public EditingTest {
 protected:
  NLClipSelectionList& Clips() { return sequencer->GetClipSelection(); }
};

// Items 2 and 3 of four clips of 10 are deleted. With ripple the row shrinks from 40 to 20;
// without it the two neighbours leave a single gap of 20, not two of 10, and the row stays 40
// long.
TEST_F(Deletions, ARowsRunIsRemovedOnceAndComesBackWithOneUndo) {
  struct Case {
    bool ripple, alt;
    const char* after;
  };
  const Case cases[] = {
      {true, false, "V: C10 C10"},
      {false, true, "V: C10 C10"},  // Alt asks for ripple
      {false, false, "V: C10 F20 C10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    Load("V: C10 C10 C10 C10");
    keyboard.alt = c.alt;
    // The first call starts the selection and the second extends it, giving a run of two adjacent
    // items.
    sequencer->SelectComponent(1, 0, Item(1, 2), false, false);
    sequencer->AddToSelection(1, 0, Item(1, 3), false, false);
    // The row's own list: the deletion clears the selection it belongs to.
    Clips().FindList(1, 0)->DeleteSelection(c.ripple);
    EXPECT_EQ(Timeline(), c.after);
    EXPECT_EQ(Clips().CountItems(), 0);
    ASSERT_TRUE(app.Undo());
    EXPECT_EQ(Timeline(), "V: C10 C10 C10 C10");
    ASSERT_TRUE(app.Redo());
    EXPECT_EQ(Timeline(), c.after);
    // Called by hand so that the next case loads onto a clean fixture. The framework calls it once
    // more after the body, so it has to bear being run twice in a row.
    TearDown();
  }
}

TEST_F(Deletions, TheClipSelectionRemovesEveryRowLastRowFirstAsOneStep) {
  Load("V: C10 C10 C10 | A: C10 C10 C10 | A: C10 C10 C10");
  RemovalTracks removals;
  removals.AddDependency(editor.get());
  for (int32_t track = 3; track >= 1; --track)
    sequencer->AddToSelection(track, 0, Item(track, 2), false, false);
  Clips().DeleteSelection(false);
  // Each middle clip turns into a gap of the same length, so every row stays 30 long and the rows
  // remain aligned.
  EXPECT_EQ(Timeline(), "V: C10 F10 C10 | A: C10 F10 C10 | A: C10 F10 C10");
  EXPECT_EQ(removals.tracks, (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(Clips().CountItems(), 0);
  // A single undo has to restore all three rows, which proves that the removals were grouped.
  ASSERT_TRUE(app.Undo());
  EXPECT_EQ(Timeline(), "V: C10 C10 C10 | A: C10 C10 C10 | A: C10 C10 C10");
}

TEST_F(Deletions, SelectedKeyFramesGoAsOneUndoStep) {
  Load("V: C30");
  NLFilter* effect = AddEffect(*composition, 1, 30);
  int32_t v = 1;
  effect->DefineParameter("Level", kParamLong, 0x0102, &v, nullptr);
  effect->DefineParameter("Angle", kParamLong, 0x0103, &v, nullptr);
  NLKeyFrameList* level = effect->FindListByName("Level");
  NLKeyFrameList* angle = effect->FindListByName("Angle");
  ASSERT_TRUE(level && angle);
  level->SetValueAtTime(&v, 5);
  level->SetValueAtTime(&v, 8);
  angle->SetValueAtTime(&v, 5);
  auto times = [&](NLKeyFrameList* list) {
    std::vector<int32_t> t;
    // Key frame positions count from 1, so the loop includes Count() itself.
    for (int32_t i = 1; i <= list->Count(); ++i) t.push_back(list->Get(i)->GetTime());
    return t;
  };
  // Taken from the lists instead of written out, so the later comparison covers whatever key
  // frames they hold besides those set above. Only times are compared, not values.
  const std::vector<int32_t> levelBefore = times(level), angleBefore = times(angle);

  NLKeySelectionList& keys = sequencer->GetKeySelection();
  keys.SetEffect(effect);
  keys.Add(level->FindKeyFrameAt(5));
  keys.Add(level->FindKeyFrameAt(8));
  keys.Add(angle->FindKeyFrameAt(5));
  // Attached after the keys were added, so that notices from building the selection cannot reach
  // it and the list must stay empty through the deletion.
  NoticeRecorder notices;
  notices.AddDependency(sequencer.get());
  keys.DeleteSelectedKeyFrames();
  EXPECT_EQ(keys.CountItems(), 0);
  EXPECT_EQ(notices.notices, std::vector<long>{});  // emptied quietly
  EXPECT_EQ(level->FindKeyFrameAt(5), nullptr);
  EXPECT_EQ(level->FindKeyFrameAt(8), nullptr);
  EXPECT_EQ(angle->FindKeyFrameAt(5), nullptr);
  ASSERT_TRUE(app.Undo());  // one step brings all three back
  EXPECT_EQ(times(level), levelBefore);
  EXPECT_EQ(times(angle), angleBefore);
}

using TrimPruning = Deletions;

// A point survives if there is something on at least one side. Time 10 on track 2 has the clip
// before it and nothing after, and is kept; time 40 has neither and goes. The survivors keep the
// order in which they were added.
TEST_F(TrimPruning, TrimPointsWithNothingOnEitherSideAreDropped) {
  Load("V: C10 C10 | A: C10");
  sequencer->AddTrimPoint(1, 0, 10);  // between two clips
  sequencer->AddTrimPoint(1, 1, 40);  // past everything
  sequencer->AddTrimPoint(2, 0, 10);  // the end of the only clip
  sequencer->PruneTrimPoints();
  EXPECT_EQ(sequencer->GetTrimPointList(), (std::vector<NLTrimPoint>{{1, 0, 10}, {2, 0, 10}}));
}

}  // namespace
