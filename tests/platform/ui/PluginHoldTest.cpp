// Qt's plug-ins held back while the first window is made: the program's own
// PNG pictures read without them, and the first paint gives them back.
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QWidget>

#include "UiTestSupport.h"
#include "ui/PluginHold.h"

TEST_F(UiTest, PluginsAreHeldBackUntilTheFirstPaintOrARelease) {
  const QStringList paths = QCoreApplication::libraryPaths();
  ASSERT_FALSE(paths.isEmpty());
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(0xFF336699u);
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&out, "PNG"));

  ui::HoldBackPlugins();
  ui::HoldBackPlugins();  // a second hold keeps the first one's paths
  EXPECT_TRUE(ui::PluginsHeldBack());
  EXPECT_TRUE(QCoreApplication::libraryPaths().isEmpty());
  QImage back;
  ASSERT_TRUE(back.loadFromData(png));  // with its format found from its bytes
  EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture);

  {
    QWidget window;
    window.resize(20, 20);
    window.show();
    QDeadlineTimer deadline(5000);
    while (ui::PluginsHeldBack() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(ui::PluginsHeldBack());
    EXPECT_EQ(QCoreApplication::libraryPaths(), paths);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  ui::HoldBackPlugins();
  ui::ReleasePlugins();
  ui::ReleasePlugins();  // nothing held: nothing changes
  EXPECT_FALSE(ui::PluginsHeldBack());
  EXPECT_EQ(QCoreApplication::libraryPaths(), paths);
}
