// Drags on the time ruler: the current time, either mark and the marked
// range, with and without snapping, and what a cancelled drag puts back.
#include <memory>
#include <vector>

#include "SeqEditTestSupport.h"
#include "sequencer/CTimelineDragTask.h"

namespace {

using seqtest::SeqEditTest;

// Three clips of 30 frames put edit points at 30 and 60, the times that the snapping cases aim
// near. The recorder listens to the sequencer, so its notices can be checked.
class TimelineDragTaskTest : public SeqEditTest {
 protected:
  void SetUp() override {
    SeqEditTest::SetUp();
    LoadTimeline("V: C30 C30 C30");
    recorder.AddDependency(sequencer.get());
  }
  // Returns the task still in progress. The caller decides how it ends: Finish keeps the result,
  // destroying the task without Finish cancels it.
  std::unique_ptr<CTimelineDragTask> Drag(int32_t kind, int32_t fromTime, int32_t toTime,
                                          int32_t grab = 0) {
    auto task = std::make_unique<CTimelineDragTask>(&view, At(fromTime), kind, converter.get(),
                                                    grab, sequencer.get());
    task->Begin();
    // The pointer sits grab pixels to the right of the target time, so the task must take the grab
    // off again to land exactly on toTime.
    task->MoveTo(CPoint(At(toTime).x + grab, 10));
    return task;
  }
  std::vector<long> DragTimeNotices() const {
    std::vector<long> out;
    for (long n : recorder.notices)
      if (n == kNoticeDragTime) out.push_back(n);
    return out;
  }
};

// One mark drag with the marks before and after it. A mark of -1 is unset.
struct MarkCase {
  const char* name;
  int32_t kind;
  int32_t in, out;  // marks before
  int32_t to;       // time the pointer goes to
  bool alt;
  int32_t wantIn, wantOut;
};

TEST_F(TimelineDragTaskTest, MarkDragsStopAtTheOtherMarkAndNeverUnsetThem) {
  // The in mark must stay below the out mark: with out at 50 it stops at 49. With out at 0 the
  // highest place left would be -1, which means unset, so the mark doesn't move at all. Cases
  // about limits hold Alt, so that snapping can't alter their numbers.
  const MarkCase cases[] = {
      {"in past out stops one before", CTimelineDragTask::kMarkIn, 10, 50, 70, true, 10 + 39, 50},
      {"in with out unset goes anywhere", CTimelineDragTask::kMarkIn, 10, -1, 70, true, 70, -1},
      {"in with out at 0 stays unset", CTimelineDragTask::kMarkIn, -1, 0, 45, true, -1, 0},
      {"in with out at 0 stays where it is", CTimelineDragTask::kMarkIn, -1, 0, 0, true, -1, 0},
      {"out before in stops one after", CTimelineDragTask::kMarkOut, 40, 80, 20, true, 40, 41},
      {"in snaps to an edit point", CTimelineDragTask::kMarkIn, 5, 80, 31, false, 30, 80},
      {"with Alt nothing snaps", CTimelineDragTask::kMarkIn, 5, 80, 31, true, 31, 80},
      {"out snaps to an edit point", CTimelineDragTask::kMarkOut, 5, 80, 59, false, 5, 60},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    sequencer->SetMarks(c.in, c.out);
    keys.SetDown(VK_MENU, c.alt);
    // Cleared after SetMarks, so that only notices from the drag itself are counted.
    recorder.notices.clear();
    // An unset in mark is -1 and has no place on the ruler, so its drag is pressed at time 0.
    int32_t from = c.kind == CTimelineDragTask::kMarkIn ? std::max(c.in, 0) : c.out;
    auto task = Drag(c.kind, from, c.to);
    EXPECT_EQ(sequencer->GetMarkIn(), c.wantIn);
    EXPECT_EQ(sequencer->GetMarkOut(), c.wantOut);
    // Drag notices are expected only where a mark changes; the cases that stay at -1 and 0 must
    // send none.
    bool moved = c.wantIn != c.in || c.wantOut != c.out;
    EXPECT_EQ(!DragTimeNotices().empty(), moved);
    task->Finish();
    // Destroying the task is also the cancel path, so this checks that after Finish it no longer
    // puts the old marks back.
    task.reset();
    EXPECT_EQ(recorder.notices.back(), kNoticeDragEnded);
    EXPECT_EQ(sequencer->GetMarkIn(), c.wantIn) << "a finished drag keeps its marks";
  }
}

TEST_F(TimelineDragTaskTest, MarkedRangeKeepsItsLengthInsideTheDocument) {
  keys.SetDown(VK_MENU, true);
  struct {
    const char* name;
    int32_t docEndTime;  // the document ends 6 pixels past this time
    int32_t to;
    int32_t wantIn, wantOut;
  } cases[] = {
      {"moves right", 1000, 100, 100, 130},
      {"moves left to 0", 1000, 0, 0, 30},
      {"stops at the document's end", 120, 110, 90, 120},
      {"longer than the document: held at 0", 20, 5, 0, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With the end at 120 and a range of 30 frames, the in mark can reach 120 - 30 = 90. With the
    // end at 20 that limit would be -10, so 0 wins and the range sticks out past the end.
    view.view.docWidth = converter->TimeToPixel(c.docEndTime) + 6;
    sequencer->SetMarks(30, 60);
    auto task = Drag(CTimelineDragTask::kMarkedRange, 30, c.to);
    EXPECT_EQ(sequencer->GetMarkIn(), c.wantIn);
    EXPECT_EQ(sequencer->GetMarkOut(), c.wantOut);
    EXPECT_EQ(sequencer->GetMarkOut() - sequencer->GetMarkIn(), 30);
    task->Finish();
  }
}

TEST_F(TimelineDragTaskTest, MarkedRangeSnapsItsStartElseItsEnd) {
  sequencer->SetMarks(10, 20);
  auto task = Drag(CTimelineDragTask::kMarkedRange, 10, 59);  // start snaps to 60
  EXPECT_EQ(sequencer->GetMarkIn(), 60);
  EXPECT_EQ(sequencer->GetMarkOut(), 70);
  task->MoveTo(At(19));  // start 19 is far from any edit, end 29 snaps to 30
  // The end decides here: 29 snaps to 30, and the length of 10 puts the start at 20.
  EXPECT_EQ(sequencer->GetMarkIn(), 20);
  EXPECT_EQ(sequencer->GetMarkOut(), 30);
  task->Finish();
}

TEST_F(TimelineDragTaskTest, CurrentTimeDragTracksSnapsAndPutsBackWhenCancelled) {
  sequencer->SetCurrentTime(5, 0);
  {
    auto task = Drag(CTimelineDragTask::kCurrentTime, 5, 61);
    EXPECT_TRUE(sequencer->IsBusy());
    EXPECT_EQ(sequencer->GetCurrentTime(), 60) << "snapped to the edit";
    task->MoveTo(At(45));
    // Time 45 is 15 frames from the edits at 30 and 60, too far to snap.
    EXPECT_EQ(sequencer->GetCurrentTime(), 45);
    task->MoveTo(At(5000));  // beyond the visible range: held 6 pixels inside it
    // The limit is set in pixels, so the expected time comes from converting pixel 794 back.
    EXPECT_EQ(sequencer->GetCurrentTime(), converter->PixelToTime(800 - 6));
  }  // Esc: deleted without Finish
  EXPECT_EQ(sequencer->GetCurrentTime(), 5);
  EXPECT_FALSE(sequencer->IsBusy());

  // The counterpart of the cancelled drag: once finished, the time stays at 45 even after the task
  // is destroyed.
  auto task = Drag(CTimelineDragTask::kCurrentTime, 5, 45);
  task->Finish();
  task.reset();
  EXPECT_EQ(sequencer->GetCurrentTime(), 45);
  EXPECT_FALSE(sequencer->IsBusy());
}

TEST_F(TimelineDragTaskTest, CancelledMarkDragPutsTheMarksBack) {
  sequencer->SetMarks(10, 50);
  keys.SetDown(VK_MENU, true);
  // The task is destroyed at once without Finish, so the out mark that went to 80 must return to
  // 50.
  Drag(CTimelineDragTask::kMarkOut, 50, 80).reset();
  EXPECT_EQ(sequencer->GetMarkIn(), 10);
  EXPECT_EQ(sequencer->GetMarkOut(), 50);
}

TEST_F(TimelineDragTaskTest, GrabOffsetKeepsTheIndicatorUnderTheSamePointOfThePointer) {
  keys.SetDown(VK_MENU, true);
  sequencer->SetCurrentTime(40, 0);
  auto task = Drag(CTimelineDragTask::kCurrentTime, 40, 47, 3);
  EXPECT_EQ(sequencer->GetCurrentTime(), 47);
  task->Finish();
}

}  // namespace
