// A progress dialog shown during long work: what it shows must reach the
// screen when the work asks for a repaint, without any message loop. The
// offscreen screen answers the window's painted backing store, so a grab
// shows exactly what has been painted so far.
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include "UiTestSupport.h"
#include "ui/CDialog.h"
#include "ui/CProgressCtrl.h"

namespace {

QImage Painted(CWnd& top) {
  return QGuiApplication::primaryScreen()->grabWindow(top.GetSafeHwnd()->winId()).toImage();
}

QRect RectOf(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->GetSafeHwnd()->geometry(); }

// How many pixels of `area` differ from the area's first pixel.
int Ink(const QImage& img, const QRect& area) {
  const QRgb background = img.pixel(area.topLeft());
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += img.pixel(x, y) != background;
  }
  return n;
}

TEST_F(UiTest, ProgressDialogRepaintsWithoutAMessageLoop) {
  res_.dialogs[19005] = Template(19005, 200, 60,
                                 {
                                     Item(19003, "static", "", 7, 7, 186, 10),
                                     Item(19001, "msctls_progress32", "", 7, 30, 186, 12),
                                 },
                                 "Working");
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(19005));
  dlg.ShowWindow(SW_SHOW);
  dlg.UpdateWindow();  // the first paint, at once

  const QRect text = RectOf(dlg, 19003);
  const QRect bar = RectOf(dlg, 19001);
  const QImage blank = Painted(dlg);
  ASSERT_FALSE(blank.isNull());
  EXPECT_EQ(Ink(blank, text), 0) << "no text yet";

  dlg.SetDlgItemText(19003, "Reading the project");
  EXPECT_EQ(Painted(dlg), blank) << "nothing reaches the screen before the repaint";
  dlg.GetDlgItem(19003)->UpdateWindow();
  const QImage withText = Painted(dlg);
  EXPECT_GT(Ink(withText, text), 20) << "the text is on the screen";

  // Half way: the left quarter of the bar is filled, the right quarter not.
  auto* progress = static_cast<CProgressCtrl*>(dlg.GetDlgItem(19001));
  progress->SetPos(50);
  dlg.UpdateWindow();
  const QImage half = Painted(dlg);
  const QPoint leftQuarter(bar.left() + bar.width() / 4, bar.center().y());
  const QPoint rightQuarter(bar.left() + bar.width() * 3 / 4, bar.center().y());
  EXPECT_NE(half.pixel(leftQuarter), half.pixel(rightQuarter));
  EXPECT_EQ(half.pixel(rightQuarter), withText.pixel(rightQuarter))
      << "the empty part stays as it was";
  EXPECT_NE(half.pixel(leftQuarter), withText.pixel(leftQuarter)) << "the filled part changed";

  progress->SetPos(100);
  dlg.UpdateWindow();
  const QImage full = Painted(dlg);
  EXPECT_EQ(full.pixel(rightQuarter), half.pixel(leftQuarter)) << "filled to the end";

  // Hidden and shown again with a new text, as a progress dialog between
  // two long operations.
  dlg.ShowWindow(SW_HIDE);
  dlg.SetDlgItemText(19003, "");
  dlg.ShowWindow(SW_SHOW);
  dlg.UpdateWindow();
  EXPECT_EQ(Ink(Painted(dlg), text), 0) << "the old text is gone";
}

}  // namespace

// Counts the paints of one widget.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

// The first exposure of a newly shown window paints it whole; the update
// asked for at once after the show paints it no second time (which waited
// for the window system to take the first picture), while an update asked
// for later paints as before.
TEST_F(UiTest, FirstUpdateAfterShowPaintsTheWindowOnce) {
  res_.dialogs[19006] =
      Template(19006, 200, 60, {Item(19003, "static", "", 7, 7, 186, 10)}, "Starting");
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(19006));
  PaintCounter counter(dlg.GetSafeHwnd());
  dlg.ShowWindow(SW_SHOW);
  dlg.UpdateWindow();
  EXPECT_EQ(counter.paints, 1);
  dlg.SetDlgItemText(19003, "Reading the project");
  dlg.Invalidate();
  dlg.UpdateWindow();
  EXPECT_EQ(counter.paints, 2);
  EXPECT_GT(Ink(Painted(dlg), RectOf(dlg, 19003)), 20) << "the text is on the screen";
}
