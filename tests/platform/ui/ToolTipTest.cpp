// Tool tips found by a window's hit test, and control colours asked of the
// parent before a control paints.
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "UiTestSupport.h"
#include "ui/CDC.h"
#include "ui/CDialog.h"
#include "ui/CGdiObject.h"
#include "ui/Controls.h"
#include "ui/UiApplication.h"

namespace {

// Sends help events to a live dialog and paints its controls, then reads back the tip text,
// palettes and pixels. Panel is the parent that gets asked: OnNotify supplies tip text,
// OnToolHitTest adds a tool region and OnCtlColor picks colours, and the notifications and colour
// requests are logged for the tests. The fixture puts the dialog template into the resource source
// before it creates the panel, and TipAt turns a point in the dialog into a help event for the
// widget under it.
constexpr uint32_t kChild = 0x50000000u;  // child | visible

class Panel : public CDialog {
 public:
  Panel() : CDialog(23200) {}
  std::string answer;
  std::vector<UINT_PTR> asked;
  // OnCtlColor hands out this brush's address, so the brush has to live as long as the panel does.
  CBrush black{RGB(0, 0, 0)};
  // Claims the request even when `answer` is empty; the tip then falls back to the second line of
  // the control's prompt string.
  bool OnNotify(WPARAM, LPARAM lParam, LRESULT*) override {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code != TTN_NEEDTEXT) return false;
    asked.push_back(hdr->idFrom);
    reinterpret_cast<TOOLTIPTEXT*>(lParam)->text = answer;
    return true;
  }
  // The band along the bottom is a tool of its own, with its text.
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override {
    // This tool brings its text along, so `answer` plays no part in its tip.
    if (point.y >= 100) {
      info->text = "Drop clips here";
      info->rect = CRect(0, 100, 200, 120);
      return 900;
    }
    return CDialog::OnToolHitTest(point, info);
  }
  CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) override {
    // Keyed by control id, so a control that asks several times while painting still leaves one
    // entry.
    kinds[wnd->GetDlgCtrlID()] = kind;
    if (wnd->GetDlgCtrlID() == 1081) {
      // A text colour set on the dc counts even when no brush is returned: the test finds 1081's
      // label red.
      dc->SetTextColor(RGB(255, 0, 0));
      return nullptr;
    }
    if (wnd->GetDlgCtrlID() == 1050) {
      dc->SetTextColor(RGB(255, 156, 0));
      return &black;
    }
    return nullptr;
  }
  std::map<UINT, UINT> kinds;  // control id: the kind it was asked for
};

class ToolTipTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    res_.dialogs[23200] = Template(23200, 200, 120,
                                   {
                                       Item(1080, "button", "Play", 5, 5, 40, 14, kChild),
                                       Item(1081, "static", "Name", 50, 5, 40, 10, kChild),
                                       Item(1050, "edit", "", 5, 30, 60, 12, kChild),
                                   });
    res_.strings[1080] = "Plays the clip\nPlay";
    ASSERT_TRUE(panel_.Create(23200));
    panel_.ShowWindow(SW_SHOW);
    ui::PumpEvents();
  }
  void TearDown() override {
    // Qt's tip is shared by the whole application, so one left showing could be read by the next
    // test.
    QToolTip::hideText();
    panel_.DestroyWindow();
    UiTest::TearDown();
  }
  // What the tip says after the pointer rests at `p` (dialog coordinates).
  std::string TipAt(CPoint p) {
    // Qt hides a tip after a delay; the test puts it away at once.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "qtooltip_label") w->hide();
    }
    QWidget* top = panel_.GetSafeHwnd();
    // childAt gives null where no control lies, as at (190, 80), and the event then goes to the
    // dialog itself.
    QWidget* under = top->childAt(p.x, p.y);
    QWidget* target = under != nullptr ? under : top;
    const QPoint local = target->mapFrom(top, QPoint(p.x, p.y));
    QHelpEvent e(QEvent::ToolTip, local, target->mapToGlobal(local));
    QApplication::sendEvent(target, &e);
    // No visible tip reads as an empty string, which the cases use to mean "no tip".
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  }
  CPoint Centre(int id) {
    // geometry() is relative to the parent widget, which gives the dialog coordinates that TipAt
    // expects.
    const QRect r = panel_.GetDlgItem(id)->GetSafeHwnd()->geometry();
    return CPoint(r.center().x(), r.center().y());
  }
  Panel panel_;
};

}  // namespace

TEST_F(ToolTipTest, TipsComeFromTheHitTestTheOwnerOrThePrompt) {
  EXPECT_EQ(TipAt(Centre(1080)), "") << "tool tips are off until enabled";
  panel_.EnableToolTips(true);
  struct Case {
    const char* name;
    CPoint at;
    std::string answer;
    std::string tip;
  };
  const Case cases[] = {
      {"the owner's answer", Centre(1080), "Start playback", "Start playback"},
      {"else the prompt's second line", Centre(1080), "", "Play"},
      {"a tool with its own text", CPoint(20, 110), "ignored", "Drop clips here"},
      {"no tool", CPoint(190, 80), "ignored", ""},
  };
  for (const Case& c : cases) {
    panel_.answer = c.answer;
    EXPECT_EQ(TipAt(c.at), c.tip) << c.name;
  }
  ASSERT_FALSE(panel_.asked.empty());
  // The first case points at the button, so the first logged id is the button's widget pointer as
  // a number, not 1080.
  EXPECT_EQ(panel_.asked.front(),
            reinterpret_cast<UINT_PTR>(panel_.GetDlgItem(1080)->GetSafeHwnd()))
      << "a control's tool is its window";
  panel_.EnableToolTips(false);
  EXPECT_EQ(TipAt(Centre(1080)), "");
}

TEST_F(ToolTipTest, ControlsPaintInTheColoursTheirParentGives) {
  // grab() renders a widget at once, which forces the colour requests without waiting for a paint
  // event.
  for (int id : {1080, 1081, 1050}) panel_.GetDlgItem(id)->GetSafeHwnd()->grab();
  EXPECT_EQ(
      panel_.kinds,
      (std::map<UINT, UINT>{{1080, CTLCOLOR_BTN}, {1081, CTLCOLOR_STATIC}, {1050, CTLCOLOR_EDIT}}));
  const QPalette label = panel_.GetDlgItem(1081)->GetSafeHwnd()->palette();
  EXPECT_EQ(label.color(QPalette::WindowText), QColor(255, 0, 0));
  QWidget* edit = panel_.GetDlgItem(1050)->GetSafeHwnd();
  EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(255, 156, 0));
  // The edit has no text, so its middle pixel shows the background alone.
  const QImage shot = edit->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), QColor(0, 0, 0))
      << "filled with the brush";
  const QPalette button = panel_.GetDlgItem(1080)->GetSafeHwnd()->palette();
  EXPECT_EQ(button, QApplication::palette(panel_.GetDlgItem(1080)->GetSafeHwnd()))
      << "no answer: the defaults";
}
