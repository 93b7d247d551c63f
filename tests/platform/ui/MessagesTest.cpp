// Posted and broadcast messages, the colour chooser and the screen-pixel
// seam.
#include <QApplication>

#include "UiTestSupport.h"
#include "ui/CommonDialogs.h"
#include "ui/CWnd.h"
#include "ui/ModalAnswers.h"
#include "ui/UiApplication.h"

namespace {

// Logs the two messages the test watches and hands every message on to the base class. `log` is
// null at first, so it must be set before either of them arrives.
class Recorder : public CWnd {
 public:
  std::vector<std::string>* log = nullptr;
  std::string name;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == 1375) log->push_back(name);
    if (message == WM_COMMAND) log->push_back(name + " command " + std::to_string(LOWORD(wParam)));
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

}  // namespace

TEST_F(UiTest, PostedMessagesArriveAfterTheHandlerAndBroadcastsReachEveryDescendant) {
  std::vector<std::string> log;
  Recorder top, a, b, a1;
  // Name and log are set before the windows are created, so no message can meet an unset log.
  for (auto [w, n] : {std::pair{&top, "top"}, {&a, "a"}, {&b, "b"}, {&a1, "a1"}}) {
    w->log = &log;
    w->name = n;
  }
  ASSERT_TRUE(top.CreateEx(0, kCustomWindowClass, "", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
  ASSERT_TRUE(a.CreateEx(0, kCustomWindowClass, "", WS_CHILD, CRect(0, 0, 10, 10), &top, 1));
  ASSERT_TRUE(b.CreateEx(0, kCustomWindowClass, "", WS_CHILD, CRect(0, 0, 10, 10), &top, 2));
  ASSERT_TRUE(a1.CreateEx(0, kCustomWindowClass, "", WS_CHILD, CRect(0, 0, 10, 10), &a, 3));
  top.SendMessageToDescendants(1375);
  // The order is depth first: a, then its child a1, then b. The window that starts the broadcast
  // does not get it itself.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a1", "b"}));

  log.clear();
  ASSERT_TRUE(top.PostMessage(WM_COMMAND, 32865));
  // Written after the post but expected first, which shows that PostMessage waits for the pump
  // instead of calling the window at once.
  log.push_back("handler done");
  b.PostMessage(WM_COMMAND, 32866);
  b.DestroyWindow();  // a message for a window that has gone is dropped
  ui::PumpEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"handler done", "top command 32865"}));
  EXPECT_GE(GetWheelScrollLines(), 1u);
}

TEST_F(UiTest, TheColourChooserAsksThroughTheSeamAndScreenPixelsCanBeFaked) {
  CColorDialog dlg(RGB(10, 20, 30), CC_RGBINIT | CC_ENABLEHOOK);
  Answers().AnswerColor(RGB(1, 2, 3));
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetColor(), RGB(1, 2, 3));
  EXPECT_EQ(Answers().Asked().back().type, RGB(10, 20, 30)) << "started from the colour given";
  Answers().AnswerColor(std::nullopt);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Cancelling keeps the colour from the earlier OK; it goes back neither to the starting colour
  // nor to black.
  EXPECT_EQ(dlg.GetColor(), RGB(1, 2, 3));

  struct Fake : ui::ScreenPixels {
    // Puts the coordinates into the colour, so the result proves which point was asked: (4, 5)
    // gives RGB(4, 5, 7).
    COLORREF PixelAt(CPoint p) override { return RGB(p.x, p.y, 7); }
  } fake;
  ui::SetScreenPixels(&fake);
  EXPECT_EQ(ui::CurrentScreenPixels().PixelAt(CPoint(4, 5)), RGB(4, 5, 7));
  // The fake is a local object, so the seam must let go of it before the test returns.
  ui::SetScreenPixels(nullptr);
}
