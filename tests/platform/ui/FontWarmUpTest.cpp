// The font database filled on a thread of its own while the interface
// thread goes on with text of its own.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include "UiTestSupport.h"
#include "ui/FontWarmUp.h"

namespace {

TEST_F(UiTest, TextMeasuresTheSameWhileTheFontDatabaseFills) {
  const QFont face(QStringLiteral("Liberation Sans"), 11);
  const QString text = QStringLiteral("00:00:00:00 Reading the project");
  int during = 0;
  {
    ui::FontWarmUp warmUp;
    during = QFontMetrics(face).horizontalAdvance(text);
  }  // the end waits for the filling
  EXPECT_FALSE(QFontDatabase::families().isEmpty());
  EXPECT_GT(during, 0);
  EXPECT_EQ(during, QFontMetrics(face).horizontalAdvance(text));
  // Ended at once, before the filling could have finished: no hang, no crash.
  { ui::FontWarmUp once; }
}

}  // namespace
