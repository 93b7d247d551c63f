// Splitters and dialog bars in a frame.
#include <QSplitter>
#include <QSplitterHandle>
#include <QWidget>

#include "UiTestSupport.h"
#include "ui/CButton.h"
#include "ui/CSplitterWnd.h"
#include "ui/UiApplication.h"

namespace {

// Puts a splitter and a dialog bar into frames and checks what comes back from them. The first
// test fills two panes, replays a scripted press, move and release on the divider, and Split
// counts the tracking-ended callback this causes. The second clicks a button on a dialog bar, and
// Frame records the command that its mapped handler receives. A frame has to be loaded before a
// splitter or bar is created in it.
class Split : public CSplitterWnd {
 public:
  int tracked = 0;
  void OnTrackingEnded() override { ++tracked; }
};

class Frame : public CFrameWnd {
 public:
  std::vector<UINT> ran;
  Frame() {
    // The tests keep their frames on the stack, so a frame must not delete itself when its window
    // goes.
    m_bAutoDelete = false;
    MapCommand(32865, [this] { ran.push_back(32865); });
  }
};

}  // namespace

TEST_F(UiTest, SplitterPanesKeepTheirIdsAndReportTheEndOfADividerDrag) {
  Frame frame;
  ASSERT_TRUE(frame.LoadFrame(1));
  Split split;
  ASSERT_TRUE(split.CreateStatic(&frame, 1, 2));
  ASSERT_TRUE(split.CreateView(0, 0, new CView(), CSize(120, 100)));
  ASSERT_TRUE(split.CreateView(0, 1, new CView(), CSize(100, 100)));
  // A pane's id is 0xE900 plus 16 times the row plus the column: (0, 1) gives 0xE901 and (1, 0)
  // gives 0xE910.
  EXPECT_EQ(split.GetPane(0, 1)->GetDlgCtrlID(), 0xE901u);
  EXPECT_EQ(CSplitterWnd::IdFromRowCol(1, 0), 0xE910u);
  frame.MoveWindow(0, 0, 400, 300);
  frame.ShowWindow(SW_SHOW);
  split.SetColumnInfo(0, 150, 40);
  split.RecalcLayout();
  int current = 0, minimum = 0;
  split.GetColumnInfo(0, current, minimum);
  EXPECT_EQ(current, 150);
  EXPECT_EQ(minimum, 40);

  // Drag the divider by hand: its release is the end of tracking.
  auto* s = qobject_cast<QSplitter*>(split.GetSafeHwnd());
  // Qt's handle 0 is a hidden one before the first pane, so handle 1 is the divider between the
  // two.
  QSplitterHandle* handle = s->handle(1);
  const QPoint at = handle->mapTo(split.GetSafeHwnd(), handle->rect().center());
  app_->Script()
      .Press(&split, CPoint(at.x(), at.y()))
      .Move(&split, CPoint(at.x() + 30, at.y()))
      .Release(&split, CPoint(at.x() + 30, at.y()));
  app_->Script().Run();
  EXPECT_EQ(split.tracked, 1);
  split.GetColumnInfo(0, current, minimum);
  EXPECT_GT(current, 150);

  split.DeleteView(0, 1);
  EXPECT_EQ(split.GetPane(0, 1), nullptr);
  ASSERT_TRUE(split.CreateView(0, 1, new CView(), CSize(100, 100)));
  EXPECT_NE(split.GetPane(0, 1), nullptr) << "a pane's view can be replaced";
}

TEST_F(UiTest, DialogBarsDockInTheirFrameAndSendTheirButtonsCommands) {
  res_.strings[32865] = "Starts the capture\nCapture";
  res_.dialogs[21501] = Template(
      21501, 200, 20,
      {Item(32865, "button", "Go", 2, 2, 30, 14), Item(32866, "button", "None", 40, 2, 30, 14)});
  Frame frame;
  ASSERT_TRUE(frame.LoadFrame(1));
  CDialogBar bar;
  ASSERT_TRUE(bar.Create(&frame, 21501, CBRS_BOTTOM, 0xE805));
  EXPECT_EQ(bar.CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK), bar.GetTemplateSize());
  // The pass enables a button only if its command has a handler: Frame maps 32865 but not 32866.
  frame.OnUpdateCmdUI();  // what the idle pass does
  EXPECT_TRUE(bar.GetDlgItem(32865)->IsWindowEnabled());
  EXPECT_FALSE(bar.GetDlgItem(32866)->IsWindowEnabled()) << "no handler: disabled";
  static_cast<CButton*>(bar.GetDlgItem(32865))->Click();
  EXPECT_EQ(frame.ran, std::vector<UINT>{32865});
  EXPECT_FALSE(bar.IsFloating());
  EXPECT_EQ(bar.GetDlgItem(32865)->GetSafeHwnd()->toolTip().toStdString(), "Capture")
      << "the prompt's second line";
}
