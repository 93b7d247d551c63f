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

TEST_F(UiTest, FontConfigurationReadAheadFillsTheSameDatabase) {
  const QFont face(QStringLiteral("Liberation Sans"), 11);
  const QString text = QStringLiteral("00:00:00:00 Reading the project");
  const int before = QFontMetrics(face).horizontalAdvance(text);
  {
    ui::FontWarmUp warmUp{ui::FontWarmUp::BeforeApplication{}};
    warmUp.FillDatabase();
    EXPECT_EQ(before, QFontMetrics(face).horizontalAdvance(text));
  }
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Liberation Sans")));
  // Ended while reading, without filling: no hang, no crash.
  { ui::FontWarmUp readOnly{ui::FontWarmUp::BeforeApplication{}}; }
}

}  // namespace
