// Scripted input through the real routing: capture, the modal loop behind
// drags, context menus, wheel and keys.
#include "UiTestSupport.h"
#include "toolbox/ResourceTable.h"
#include "ui/CMenu.h"
#include "ui/CWnd.h"
#include "ui/InputState.h"
#include "ui/ModalLoop.h"
#include "ui/UiApplication.h"

namespace {

// A window that starts a drag on a press, as the timeline and bins do.
class DragWnd : public CWnd {
 public:
  // Each window keeps its own log, so a test can tell which one received an input as well as in
  // what order.
  std::vector<std::string> log;
  int captureLost = 0;
  int cancelMode = 0;
  bool dragging = false;
  HACCEL accel = nullptr;

  void OnLButtonDown(UINT, CPoint p) override {
    log.push_back("down " + Pt(p));
    // The wait reads further input while this handler is still on the stack, which is why "drag"
    // is logged before "down handled". From a press at 10,10 a move to 12,11 starts nothing, while
    // one to 20,10 does.
    if (ui::WaitForDragStart(this, p, 3)) {
      dragging = true;
      SetCapture();
      log.push_back("drag");
    }
    log.push_back("down handled");
  }
  void OnMouseMove(UINT flags, CPoint p) override {
    if (dragging) log.push_back("move " + Pt(p) + ((flags & MK_LBUTTON) ? " L" : ""));
  }
  void OnLButtonUp(UINT, CPoint p) override {
    log.push_back("up " + Pt(p));
    if (dragging) {
      // The flag is cleared before the capture is released, so a handler called because of the
      // release already sees the drag as over.
      dragging = false;
      ReleaseCapture();
    }
  }
  // This counts a capture given up willingly as well as one taken away; OnCancelMode counts only
  // the second, so the tests compare both numbers.
  void OnCaptureChanged(CWnd*) override { ++captureLost; }
  void OnCancelMode() override { ++cancelMode; }
  void OnContextMenu(CWnd*, CPoint p) override { log.push_back("context " + Pt(p)); }
  bool OnMouseWheel(UINT flags, short delta, CPoint) override {
    log.push_back("wheel " + std::to_string(delta) + ((flags & MK_CONTROL) ? " ctrl" : ""));
    return true;
  }
  void OnKeyDown(UINT vk, UINT, UINT) override { log.push_back("key " + std::to_string(vk)); }
  void OnChar(UINT ch, UINT, UINT) override { log.push_back(std::string("char ") + char(ch)); }
  static std::string Pt(CPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
};

// A top-level frame around it that translates accelerators.
class FrameWnd : public CWnd {
 public:
  HACCEL accel = nullptr;
  std::vector<UINT> commands;
  FrameWnd() {
    MapCommandRange(1, 60000, [this](UINT id) { commands.push_back(id); });
  }
  // Returning true consumes the message, so a key taken as an accelerator does not reach the
  // focused child.
  bool PreTranslateMessage(MSG* msg) override { return TranslateAccelerator(this, accel, msg); }
};

class ScriptedInputTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(frame_.CreateEx(0, kCustomWindowClass, "Frame", WS_POPUP | WS_VISIBLE,
                                CRect(0, 0, 200, 100), nullptr, 0));
    // The two views lie side by side, each 100 wide, so a point at x in `other_` is x + 100 in
    // `view_`. The frame is made first because both need it as their parent.
    ASSERT_TRUE(view_.CreateEx(0, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                               CRect(0, 0, 100, 100), &frame_, 1));
    ASSERT_TRUE(other_.CreateEx(0, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                                CRect(100, 0, 200, 100), &frame_, 2));
    // Keys go to the focused window. Pumping here lets events left from creation and focusing run
    // before a script starts.
    view_.SetFocus();
    ui::PumpEvents();
  }
  void TearDown() override {
    // A test may end in the middle of a drag, so the capture is dropped while the windows still
    // exist.
    ReleaseCapture();
    UiTest::TearDown();
  }
  ui::InputScript& Script() { return app_->Script(); }

  // Members are destroyed in reverse order, so the views go before the frame that is their parent.
  FrameWnd frame_;
  DragWnd view_;
  DragWnd other_;
};

}  // namespace

TEST_F(ScriptedInputTest, ADragHoldsTheCaptureAndSeesMovesOutsideItsWindow) {
  Script()
      .Press(&view_, CPoint(10, 10))
      .Move(&view_, CPoint(12, 11))  // inside the slop: no drag yet
      .Move(&view_, CPoint(20, 10))  // the drag starts
      .Move(&other_, CPoint(30, 5))  // over the other window: still ours
      .Release(&other_, CPoint(30, 5));
  Script().Run();
  // The two moves made during the wait leave no entry. The move to 30,5 over `other_` arrives as
  // 130,5, in the coordinates of the window holding the capture.
  EXPECT_EQ(view_.log, (std::vector<std::string>{"down 10,10", "drag", "down handled",
                                                 "move 130,5 L", "up 130,5"}));
  EXPECT_TRUE(other_.log.empty()) << "the captured window took everything";
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  EXPECT_EQ(view_.captureLost, 1);
  EXPECT_EQ(view_.cancelMode, 0) << "releasing it oneself cancels nothing";
  EXPECT_FALSE(ui::CurrentInputState().IsDown(VK_LBUTTON));
}

TEST_F(ScriptedInputTest, AReleaseBeforeTheDragStaysQueuedUntilThePressIsHandled) {
  Script()
      .Press(&view_, CPoint(10, 10))
      .Move(&view_, CPoint(11, 11))
      .Release(&view_, CPoint(11, 11));
  Script().Run();
  // The release ends the wait without a drag but is delivered only after the press handler
  // returns, hence "up" comes after "down handled".
  EXPECT_EQ(view_.log, (std::vector<std::string>{"down 10,10", "down handled", "up 11,11"}));
}

TEST_F(ScriptedInputTest, LosingTheCaptureToAPopUpCancelsTheDrag) {
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 5, "Item");
  // The menu is answered with 0, no item chosen, so the cancelled drag comes from the menu opening
  // and not from a command.
  Answers().AnswerMenu(0);
  Script().Press(&view_, CPoint(10, 10)).Move(&view_, CPoint(30, 30)).Do([&] {
    EXPECT_EQ(CWnd::GetCapture(), &view_);
    menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, &view_);
  });
  Script().Run();
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  EXPECT_EQ(view_.captureLost, 1);
  EXPECT_EQ(view_.cancelMode, 1);
  // The scripted left button is still down after the cancel, so it is let go before the test ends.
  Script().Release(&view_, CPoint(30, 30));
  Script().Run();
}

TEST_F(ScriptedInputTest, ContextMenusWheelAndKeysArriveInTheirOldShape) {
  // The table must be stored before LoadAccelerators asks for number 513.
  res_.data[{toolbox::kAcceleratorType, 513}] = toolbox::EncodeAccelerators({{"Ctrl+Z", 57643}});
  frame_.accel = LoadAccelerators(513);
  Script()
      .ContextMenuKey(&view_)
      .KeyDown("Ctrl+Left")
      .Wheel(&view_, CPoint(5, 5), -240)
      .KeyUp("Ctrl+Left")
      .Key("A")
      .Key("Ctrl+Z");
  Script().Run();
  // Ctrl stays down from KeyDown to KeyUp, so the wheel between them carries the control flag. A
  // context menu asked for by key has no point and gives -1,-1. Ctrl+Z leaves only key 17, Ctrl
  // itself, because the frame takes the Z.
  EXPECT_EQ(view_.log, (std::vector<std::string>{"context -1,-1", "key 17", "key 37",
                                                 "wheel -240 ctrl", "key 65", "char a", "key 17"}));
  EXPECT_EQ(frame_.commands, (std::vector<UINT>{57643})) << "the frame's accelerator took Ctrl+Z";
  EXPECT_FALSE(ui::CurrentInputState().IsDown(VK_CONTROL));
}

TEST_F(ScriptedInputTest, AModalLoopWaitingOnAnExhaustedScriptFailsInsteadOfHanging) {
  Script().Press(&view_, CPoint(10, 10));  // then nothing: the drag wait has no input
  Script().Run();
  const std::vector<std::string> failures = app_->Reset();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("modal loop waits"), std::string::npos);
  // "down handled" is missing: the handler was left from inside its wait and did not run to its
  // end.
  EXPECT_EQ(view_.log, std::vector<std::string>{"down 10,10"})
      << "the failure ends the handler that waited";
}
