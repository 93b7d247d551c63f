// The framework's demo, offscreen: its windows are built and painted, and
// a screenshot of them is kept in the build's artifacts folder for people
// to look at.
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QWidget>

#include "UiTestSupport.h"
#include "ui/CDocument.h"
#include "ui/CFrameWnd.h"
#include "ui/CPropertySheet.h"
#include "ui/CWinApp.h"
#include "ui/UiApplication.h"
#include "ui/WndPeer.h"
#include "ui/demo/UiDemo.h"
#include "support/TestPaths.h"

// Starts the demo, checks a few facts that show its windows hold real content, then composes one
// picture from grabs of the frame, the controls dialog and the property sheet. The order matters:
// the view is updated before its back store is sampled, the grabs are taken while the demo is
// alive, and the demo is released before the fixture's own resources are installed.
TEST_F(UiTest, TheDemoShowsItsWindowsAndLeavesAScreenshot) {
  std::unique_ptr<ui::demo::Demo> demo = ui::demo::StartDemo();
  ASSERT_NE(demo, nullptr);
  CMDIFrameWnd* frame = demo->frame;
  EXPECT_EQ(frame->MainWindow()->windowTitle().toStdString(), "Sequence2[*] - Framework Demo");
  EXPECT_TRUE(frame->MainWindow()->isWindowModified());
  CView* view = frame->MDIGetActive()->GetActiveView();
  ASSERT_NE(view, nullptr);
  view->UpdateWindow();
  const QImage store = ui::detail::WndPeer::Of(view)->Store();
  EXPECT_EQ(store.pixel(100, 3), qRgb(255, 204, 102)) << "the marked range on the ruler";
  EXPECT_EQ(demo->sheet->GetPageCount(), 3);
  EXPECT_EQ(demo->controls->GetDlgItem(1009)->GetClassName(), "syslistview32");

  // The three windows side by side.
  const QImage parts[] = {frame->GetSafeHwnd()->grab().toImage(),
                          demo->controls->GetSafeHwnd()->grab().toImage(),
                          demo->sheet->GetSafeHwnd()->grab().toImage()};
  int width = 0, height = 0;
  for (const QImage& p : parts) {
    ASSERT_FALSE(p.isNull());
    // Every part is followed by a gap of 8 pixels, the last one too: widths of 300, 200 and 100
    // give 624.
    width += p.width() + 8;
    height = std::max(height, p.height());
  }
  // A new QImage holds undefined pixels, so the fill also covers the gaps and the space below
  // shorter parts.
  QImage shot(width, height, QImage::Format_RGB32);
  shot.fill(Qt::darkGray);
  QPainter painter(&shot);
  int x = 0;
  for (const QImage& p : parts) {
    painter.drawImage(x, 0, p);
    x += p.width() + 8;
  }
  painter.end();
  ASSERT_TRUE(QDir().mkpath(testsupport::ArtifactDir()));
  EXPECT_TRUE(shot.save(QString(testsupport::ArtifactDir()) + "/ui-demo.png"));
  demo.reset();
  ui::PumpEvents();
  toolbox::SetResourceSource(&res_);
}
