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
    ui::FontWarmUp warmUp{ui::FontWarmUp::BeforeApplication{}, true};
    warmUp.FillDatabase();
    EXPECT_EQ(before, QFontMetrics(face).horizontalAdvance(text));
  }
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Liberation Sans")));
  // Ended while reading, without filling: no hang, no crash.
  { ui::FontWarmUp readOnly{ui::FontWarmUp::BeforeApplication{}, true}; }
}

// The thread only where a processor is free for it besides the one that
// starts; an unknown load is a busy machine.
TEST(FontWarmUp, TakesAThreadOnlyWhereAProcessorIsFree) {
  struct Case {
    double load;
    long processors;
    bool worth;
  };
  for (const Case& c :
       {Case{0.1, 8, true}, Case{6.5, 8, true}, Case{7.2, 8, false}, Case{13, 8, false},
        Case{0.5, 2, true}, Case{1.2, 2, false}, Case{0, 1, false}, Case{-1, 8, false}})
    EXPECT_EQ(ui::FontWarmUp::WorthAThread(c.load, c.processors), c.worth)
        << c.load << " on " << c.processors;
}

}  // namespace
