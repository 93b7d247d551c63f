// In-process drag and drop and the clipboard with private formats.
#include "UiTestSupport.h"
#include "ui/DragDrop.h"
#include "ui/ModalLoop.h"
#include "ui/UiApplication.h"

namespace {

// Scripts a mouse drag from one child window to its neighbour and compares the callbacks the drop
// target logged, in order, with an expected list. A press on the Source starts the drag inside its
// button handler, and the resulting effect is kept there for the test to read. The payload travels
// as an address under a registered private format, which the fixture gives to both ends before a
// test begins. The last test puts such a payload on the clipboard instead.
struct Clip {
  int id = 0;
};

class Source : public CWnd {
 public:
  CLIPFORMAT format = 0;
  Clip clip{7};
  // 12345 is no drop effect, so a test expecting DROPEFFECT_NONE cannot pass merely because the
  // drag never ran.
  DROPEFFECT result = 12345;
  void OnLButtonDown(UINT, CPoint p) override {
    if (!ui::WaitForDragStart(this, p, 3)) return;
    COleDataSource data;
    // The address of the member is cached, not a copy, so the pointer a target casts back is good
    // only while this object lives.
    data.CacheData(format, reinterpret_cast<uintptr_t>(&clip));
    result = data.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
  }
};

class Target : public COleDropTarget {
 public:
  CLIPFORMAT format = 0;
  std::vector<std::string> log;
  // Starts as true so that EXPECT_FALSE also fails when neither OnDrop nor OnDropRefused was
  // called.
  bool dropDuringDrag = true;
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD keyState, CPoint p) override {
    log.push_back("enter " + std::to_string(p.x) + ((keyState & MK_LBUTTON) ? " L" : ""));
    return data->IsDataAvailable(format) ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint p) override {
    log.push_back("over " + std::to_string(p.x));
    // Allows both effects, yet OnDrop is expected to get the single effect 2, DROPEFFECT_MOVE.
    return p.x >= refuseFrom ? DROPEFFECT_NONE : DROPEFFECT_COPY | DROPEFFECT_MOVE;
  }
  void OnDropRefused(CWnd*, COleDataObject* data, CPoint p) override {
    dropDuringDrag = ui::ModalLoop::Running() != nullptr;
    log.push_back("refused " + std::to_string(p.x) +
                  (data->IsDataAvailable(format) ? " with the payload" : ""));
  }
  int refuseFrom = 1000;  // x from which the target takes nothing
  void OnDragLeave(CWnd*) override { log.push_back("leave"); }
  bool OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint p) override {
    // What a drop asks (a menu, a box) needs the input the drag took.
    dropDuringDrag = ui::ModalLoop::Running() != nullptr;
    auto* clip = reinterpret_cast<Clip*>(data->GetGlobalData(format));
    log.push_back("drop " + std::to_string(p.x) + " clip " +
                  std::to_string(clip != nullptr ? clip->id : 0) + " effect " +
                  std::to_string(effect));
    return true;
  }
};

class DragDropTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(frame_.CreateEx(0, kCustomWindowClass, "", WS_POPUP | WS_VISIBLE,
                                CRect(0, 0, 200, 100), nullptr, 0));
    // The children split the frame at x 100. Script points are relative to their window: x 5 in
    // other_ is x 105 in the frame.
    ASSERT_TRUE(source_.CreateEx(0, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                                 CRect(0, 0, 100, 100), &frame_, 1));
    ASSERT_TRUE(other_.CreateEx(0, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                                CRect(100, 0, 200, 100), &frame_, 2));
    ui::PumpEvents();
    format_ = RegisterClipboardFormat("Montaq Clip Objects 1f2e");
    source_.format = format_;
    target_.format = format_;
    ASSERT_TRUE(target_.Register(&other_));
  }
  CWnd frame_, other_;
  Source source_;
  Target target_;
  CLIPFORMAT format_ = 0;
};

}  // namespace

TEST_F(DragDropTest, ADragVisitsTheTargetsUnderThePointerAndDropsThePayloadOnceEnded) {
  EXPECT_EQ(RegisterClipboardFormat("Montaq Clip Objects 1f2e"), format_) << "one id per name";
  EXPECT_GE(format_, 0xC000u);
  EXPECT_EQ(GetClipboardFormatName(format_), "Montaq Clip Objects 1f2e");
  // The moves to x 30 and 50 stay over source_, which has no target, and log nothing. The first
  // move into other_ logs an enter without an over, and the release adds no second over at 15.
  app_->Script()
      .Press(&source_, CPoint(10, 10))
      .Move(&source_, CPoint(30, 10))  // the drag starts
      .Move(&source_, CPoint(50, 10))  // over no target
      .Move(&other_, CPoint(5, 10))
      .Move(&other_, CPoint(15, 10))
      .Release(&other_, CPoint(15, 10));
  app_->Script().Run();
  EXPECT_EQ(target_.log,
            (std::vector<std::string>{"enter 5 L", "over 15", "drop 15 clip 7 effect 2"}));
  EXPECT_EQ(source_.result, DROPEFFECT_MOVE);
  EXPECT_FALSE(target_.dropDuringDrag) << "the drop was made while the drag still took the input";
}

// A release where the target takes nothing drops nothing; the target
// hears of it once the drag has ended, so that it can say why.
TEST_F(DragDropTest, AReleaseWhereTheTargetRefusesTellsItOnceTheDragHasEnded) {
  // The entry at x 5 is accepted, the move to 60 is not. The payload must still be readable after
  // the leave, when OnDropRefused asks for it.
  target_.refuseFrom = 50;
  app_->Script()
      .Press(&source_, CPoint(10, 10))
      .Move(&source_, CPoint(30, 10))
      .Move(&other_, CPoint(5, 10))
      .Move(&other_, CPoint(60, 10))
      .Release(&other_, CPoint(60, 10));
  app_->Script().Run();
  EXPECT_EQ(target_.log, (std::vector<std::string>{"enter 5 L", "over 60", "leave",
                                                   "refused 60 with the payload"}));
  EXPECT_EQ(source_.result, DROPEFFECT_NONE);
  EXPECT_FALSE(target_.dropDuringDrag) << "told while the drag still took the input";
}

TEST_F(DragDropTest, EscCancelsAndLeavesTheTarget) {
  // The release after Escape must add neither a drop nor a refusal to the log.
  app_->Script()
      .Press(&source_, CPoint(10, 10))
      .Move(&source_, CPoint(30, 10))
      .Move(&other_, CPoint(5, 10))
      .Key("Escape")
      .Release(&other_, CPoint(5, 10));
  app_->Script().Run();
  EXPECT_EQ(target_.log, (std::vector<std::string>{"enter 5 L", "leave"}));
  EXPECT_EQ(source_.result, DROPEFFECT_NONE);
}

TEST_F(DragDropTest, TheClipboardOwnsItsSourceAndStaleValuesAnswerZero) {
  Clip clip{3};
  // Allocated with new because the clipboard takes it over; deleting it here too would free it
  // twice.
  auto* data = new COleDataSource();
  data->CacheData(format_, reinterpret_cast<uintptr_t>(&clip));
  data->SetClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(format_));
  COleDataObject obj;
  ASSERT_TRUE(obj.AttachClipboard());
  EXPECT_EQ(obj.GetGlobalData(format_), reinterpret_cast<uintptr_t>(&clip));
  EXPECT_FALSE(obj.IsDataAvailable(format_ + 1));
  EmptyClipboard();  // the clipboard deletes the source
  EXPECT_FALSE(IsClipboardFormatAvailable(format_));
  // obj was attached before the clipboard was emptied, so it must notice that the source is gone.
  EXPECT_EQ(obj.GetGlobalData(format_), 0u) << "a stale value is never handed out";
}
