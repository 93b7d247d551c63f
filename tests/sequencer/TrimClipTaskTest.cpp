// Trims by dragging a clip's edge: ripple or not (Shift, read at every
// step), linked clips or the clip alone (Ctrl at the press), the edge
// before time 0, the source monitor's preview, and the one undo step.
#include <memory>
#include <string>
#include <vector>

#include "SeqEditTestSupport.h"
#include "model/NLMediaObject.h"
#include "sequencer/CTrimClipTask.h"

namespace {

using seqtest::SeqEditTest;

// Stands in for the source monitor and writes each call down as text in the order it came, so a
// test can check the sequence by its first, last and second to last entries. Negative spans go to
// a list of their own and leave those positions alone.
class FakeTrimPreview : public TrimPreviewHost {
 public:
  void BeginTrimPreview(int32_t in, int32_t out, int32_t edge) override {
    log.push_back("begin " + Range(in, out, edge));
  }
  void UpdateTrimPreview(int32_t in, int32_t out, int32_t edge) override {
    log.push_back("update " + Range(in, out, edge));
  }
  void EndTrimPreview() override { log.push_back("end"); }
  void RestoreSourceRange(int32_t in, int32_t out) override {
    log.push_back("restore " + std::to_string(in) + "-" + std::to_string(out));
  }
  // Only the length is kept. 0 is the call that hides the span again, so the last entry tells
  // whether it is showing.
  void ShowNegativeTime(size_t, int32_t, int32_t, int32_t length) override {
    negative.push_back(length);
  }
  // Source in and out, then the edge being dragged: 10, 20 and 20 give "10-20@20".
  static std::string Range(int32_t in, int32_t out, int32_t edge) {
    return std::to_string(in) + "-" + std::to_string(out) + "@" + std::to_string(edge);
  }
  std::vector<std::string> log;
  std::vector<int32_t> negative;
};

// Gives every clip spare source on both sides, so a trim is stopped by what the test is about and
// not by a lack of frames.
class TrimClipTaskTest : public SeqEditTest {
 protected:
  // Must run before Item() is used. Each component of each row is cast to a source clip without a
  // check, so the text may name clips only, no gaps.
  void Build(const std::string& text) {
    LoadTimeline(text);
    media = edittest::MakeMasterClip(100, {1});
    media->SetPhysStart(0);
    media->SetPhysLength(100);
    for (int32_t t = 1; t <= composition->CountTracks(); ++t)
      for (int32_t n = 1; n <= Row(t)->CountComponents(); ++n) {
        auto* c = static_cast<NLSourceClip*>(Item(t, n));
        // A clip of 10 shows source frames 10 to 20 out of 0 to 30: its head can go 10 frames
        // earlier and its tail 10 later.
        c->SetStart(10);
        c->SetPhysStart(0);
        c->SetPhysLength(30);
        c->SetMediaObject(media.get());
      }
  }
  // Puts both components under one new ID. This is what makes a trim of one carry over to the
  // other when Ctrl is up.
  void Link(NLComponent* a, NLComponent* b) {
    LinkID id = document.registry.MakeNewLinkID();
    document.registry.Register(id, a);
    document.registry.Register(id, b);
  }
  // The media object goes last, because the clips were handed its raw pointer.
  void TearDown() override {
    SeqEditTest::TearDown();
    media.reset();
  }
  // Between the cases of a table: a new document, the same keyboard.
  void Reset() {
    // Calls the lower base class by name to pass over SeqEditTest's own teardown, which belongs at
    // the end of the test. Keys are let go as well, or one case's Shift would reach the next.
    edittest::EditingTest::TearDown();
    media.reset();
    keys.Clear();
  }
  // Grabs the edge of the clip at `edge` and moves it to `to`.
  long Trim(NLComponent* clip, int32_t side, int32_t edge, const std::vector<int32_t>& to) {
    // Ctrl counts as it is at the press, so a test sets its keys before calling this. The result
    // is Finish()'s: 1 for an edit made, 0 for none.
    CTrimClipTask task(&view, At(edge), clip, side, sequencer.get(), converter.get(), &preview);
    task.Begin();
    for (int32_t t : to) task.MoveTo(At(t));
    return task.Finish();
  }
  FakeTrimPreview preview;
  std::unique_ptr<NLMediaObject> media;
};

TEST_F(TrimClipTaskTest, TailTrimsWithAndWithoutRippleAndUndoesInOneStep) {
  struct {
    const char* name;
    bool shift, ctrl;
    int32_t to;
    // Null stands for a trim that is refused and leaves the timeline as it was.
    const char* after;
  } cases[] = {
      {"ripple, linked", false, false, 23, "V: C10 C13 C10 | A: C10 C13 C10"},
      {"ripple, linked, shorter", false, false, 17, "V: C10 C7 C10 | A: C10 C7 C10"},
      {"no ripple, linked: a gap stays", true, false, 17, "V: C10 C7 F3 C10 | A: C10 C7 F3 C10"},
      {"no ripple cannot eat the next clip", true, false, 23, nullptr},
      {"ripple, clip alone", false, true, 23, "V: C10 C13 C10 | A: C10 C10 C10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build("V: C10 C10 C10 | A: C10 C10 C10");
    // Only the middle clips are linked. A linked trim to 23 makes both of them 13 long, while with
    // Ctrl the audio one stays at 10.
    Link(Item(1, 2), Item(2, 2));
    keys.SetDown(VK_SHIFT, c.shift);
    keys.SetDown(VK_CONTROL, c.ctrl);
    // Emptied first, so an edit held afterwards can only come from this trim.
    app.held.reset();
    // The pointer passes 21 on its way. Each step counts from the edge's first place: ending at 23
    // gives 13 frames, not the 14 that adding 1 and 3 would give.
    EXPECT_EQ(Trim(Item(1, 2), CTrimClipTask::kTail, 20, {21, c.to}), c.after ? 1 : 0);
    if (!c.after) {
      EXPECT_FALSE(app.held);
      EXPECT_EQ(Timeline(), "V: C10 C10 C10 | A: C10 C10 C10");
      Reset();
      continue;
    }
    EXPECT_EQ(Timeline(), c.after);
    // One undo has to bring back both rows, the linked clip's too.
    ASSERT_TRUE(app.Undo());
    EXPECT_EQ(Timeline(), "V: C10 C10 C10 | A: C10 C10 C10");
    ASSERT_TRUE(app.Redo());
    EXPECT_EQ(Timeline(), c.after);
    Reset();
  }
}

TEST_F(TrimClipTaskTest, ShiftIsReadAtEveryStepAndTheLastStepDecides) {
  Build("V: C10 C10 C10");
  CTrimClipTask task(&view, At(20), Item(1, 2), CTrimClipTask::kTail, sequencer.get(),
                     converter.get(), &preview);
  task.Begin();
  task.MoveTo(At(22));
  EXPECT_TRUE(task.GetRipple());
  keys.SetDown(VK_SHIFT, true);
  // The earlier step to 22 with ripple must leave nothing behind. Without ripple the clip ends at
  // 18 and a gap of 2 keeps the next clip at 20.
  task.MoveTo(At(18));
  EXPECT_FALSE(task.GetRipple());
  EXPECT_EQ(task.Finish(), 1);
  EXPECT_EQ(Timeline(), "V: C10 C8 F2 C10");
  EXPECT_EQ(preview.log.front(), "begin 10-20@20");
  // The last update stands just before "end". The source out point is the in point 10 plus the new
  // length 8.
  EXPECT_EQ(preview.log[preview.log.size() - 2], "update 10-18@18");
  EXPECT_EQ(preview.log.back(), "end");
}

TEST_F(TrimClipTaskTest, AHeadDraggedBeforeTimeZeroShowsTheNegativeSpanUntilItComesBack) {
  Build("V: C10 C10");
  {
    // The pointer goes 3 frames left of time 0, then back to 1.
    CTrimClipTask task(&view, At(0), Item(1, 1), CTrimClipTask::kHead, sequencer.get(),
                       converter.get(), &preview);
    task.Begin();
    // A frame is two pixels wide here, so six pixels left of time 0 are the 3 frames expected
    // below.
    task.MoveTo(CPoint(converter->TimeToPixel(0) - 3 * 2, 10));
    ASSERT_FALSE(preview.negative.empty());
    EXPECT_EQ(preview.negative.back(), 3);
    task.MoveTo(At(1));
    EXPECT_EQ(preview.negative.back(), 0) << "hidden once the edge is back";
  }  // cancelled: nothing changes, the source range goes back
  EXPECT_EQ(Timeline(), "V: C10 C10");
  EXPECT_EQ(preview.log.back(), "end");
  // Finish() was never called, so leaving the block cancels the trim: the clip's first source
  // range is put back before the preview ends.
  EXPECT_EQ(preview.log[preview.log.size() - 2], "restore 10-20");
}

TEST_F(TrimClipTaskTest, PointerFarRightStaysSixPixelsInsideTheVisibleEdge) {
  Build("V: C10 C10 C10");
  // Both the media and the clips get far more source than the view can show, so that the view's
  // edge is the limit that stops the drag.
  media->SetPhysLength(100000);
  for (int32_t n = 1; n <= 3; ++n) Item(1, n)->SetPhysLength(100000);
  app.held.reset();
  EXPECT_EQ(Trim(Item(1, 3), CTrimClipTask::kTail, 30, {100000}), 1);
  // The view is 800 pixels wide and the third clip starts at 20. With time 0 at pixel 0 and two
  // pixels a frame, pixel 794 is time 397, a length of 377.
  EXPECT_EQ(Row(1)->GetNthComponent(3)->GetLengthCount(), converter->PixelToTime(800 - 6) - 20);
}

// A trim on the timeline moves the clip's in or out point only: the bin's
// media object the clip shows keeps its own, and so does its undo.
TEST_F(TrimClipTaskTest, TheBinsMediaObjectKeepsItsInAndOut) {
  for (int32_t side : {CTrimClipTask::kTail, CTrimClipTask::kHead}) {
    SCOPED_TRACE(side);
    Build("V: C10 C10 C10");
    // Unlike the clips' own start of 10 and length of 10, so a trim that wrote to the media object
    // would show.
    media->SetStart(5);
    media->SetLengthCount(60);
    const int32_t edge = side == CTrimClipTask::kTail ? 20 : 10;
    ASSERT_EQ(Trim(Item(1, 2), side, edge, {edge + 1, edge + 3}), 1);
    // Without a real change to the timeline the checks on the media object would prove nothing.
    EXPECT_NE(Timeline(), "V: C10 C10 C10");
    EXPECT_EQ(media->GetStart(), 5);
    EXPECT_EQ(media->GetLengthCount(), 60);
    ASSERT_TRUE(app.Undo());
    EXPECT_EQ(media->GetStart(), 5);
    EXPECT_EQ(media->GetLengthCount(), 60);
    Reset();
  }
}

TEST_F(TrimClipTaskTest, AnEdgeLeftWhereItWasEditsNothing) {
  Build("V: C10 C10 C10");
  app.held.reset();
  // Goes 3 frames out and comes back: the final place decides, not the movement in between.
  EXPECT_EQ(Trim(Item(1, 2), CTrimClipTask::kTail, 20, {23, 20}), 0);
  EXPECT_FALSE(app.held);
  EXPECT_EQ(Timeline(), "V: C10 C10 C10");
}

}  // namespace

namespace {

// A clip captured from an NTSC tape at 01:00:04;00: its master counts
// drop-frame 29.97 frames from 108012, the clip dropped in the 30 fps
// timeline counts the same time from 108120.
struct DropFrameCapture {
  // Drop-frame counting skips 108 numbers in an hour, so 01:00:04;00 is 108000 - 108 + 120 =
  // 108012. At a full 30 a second, 3604 seconds are 108120.
  DropFrameCapture() : master(EditRate{2997, 100}, "Harbour", 108012, 60, nullptr) {
    master.AddTracks(1, 1);
    master.CreateSubclip();
    master.SetMaster(true);
    master.SetDropFrame(true);
    // The qualified name calls NLComponent's version even if NLMediaObject has its own.
    master.NLComponent::SetPhysStart(108012);
    master.NLComponent::SetPhysLength(60);
  }
  NLMediaObject master;
};

}  // namespace

TEST_F(TrimClipTaskTest, ACapturedDropFrameClipsTailTrimsAndStopsAtTheEndOfItsMedia) {
  struct {
    const char* name;
    bool shift;
    int32_t to;
    // No clip follows this one, so a trim without ripple leaves no gap to show and both ways give
    // C56.
    const char* after;
  } cases[] = {
      {"ripple, four frames shorter", false, 56, "V: C56"},
      {"no ripple, four frames shorter", true, 56, "V: C56"},
      {"ripple, past the media's end", false, 70, nullptr},
      {"no ripple, past the media's end", true, 70, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadTimeline("V: ");
    DropFrameCapture capture;
    editor->DropComponent(&capture.master, 1, 0, 0, 2, false, false, false);
    // Closes the drop's undo group before the trim begins one.
    editor->EndUndoGroup();
    ASSERT_EQ(Timeline(), "V: C60");
    keys.SetDown(VK_SHIFT, c.shift);
    app.held.reset();
    // The media holds 60 frames, so 61 and 70 both lie past its end and the clip keeps its 60.
    EXPECT_EQ(Trim(Item(1, 1), CTrimClipTask::kTail, 60, {61, c.to}), c.after ? 1 : 0);
    EXPECT_EQ(Timeline(), c.after ? c.after : "V: C60");
    // A tail trim must not move the in point, which stays in the timeline's count and not the
    // master's 108012.
    EXPECT_EQ(Item(1, 1)->GetStart(), 108120);
    // Runs while the capture is still alive, so the clip made from its master goes before the
    // master does.
    Reset();
  }
}
