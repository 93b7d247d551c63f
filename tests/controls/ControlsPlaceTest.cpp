// Where the controls window opens the first time: the place that covers the
// program's windows least, the monitor's picture least of all, never the
// main window's menu bar.
#include <gtest/gtest.h>

#include "controls/ControlsGuide.h"

namespace {

using controls::ChooseControlsPlace;
using controls::CoveredWindow;

TEST(ControlsPlace, TheWindowOpensWhereItCoversLeast) {
  const QSize size(300, 200);
  const QRect screen(0, 0, 1920, 1080);
  // The main window over the whole screen: its menu bar on top, the
  // project window at the top left, the monitor at the top right and the
  // timeline below them, narrower than the screen.
  const CoveredWindow menu{QRect(0, 0, 1920, 60), 1000};
  const CoveredWindow main{screen, 1};
  const CoveredWindow project{QRect(0, 60, 700, 500), 4};
  const CoveredWindow monitor{QRect(700, 60, 1220, 500), 20};
  const CoveredWindow timeline{QRect(0, 560, 1500, 520), 4};
  struct Case {
    const char* name;
    std::vector<CoveredWindow> windows;
    QRect within;  // where the window must lie whole
  } cases[] = {
      {"a free corner beside the timeline", {menu, main, project, monitor, timeline},
       QRect(1500, 560, 420, 520)},
      {"no free place: below the menu bar, never over the monitor",
       {menu, main, project, monitor, {QRect(0, 560, 1920, 520), 4}}, QRect(0, 60, 1920, 1020)},
      {"a window beside the main one: outside it", {{QRect(0, 0, 1200, 1080), 4}},
       QRect(1200, 0, 720, 1080)},
      {"nothing to cover: the top right", {}, QRect(1620, 0, 300, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPoint at = ChooseControlsPlace(size, screen, c.windows);
    EXPECT_TRUE(c.within.contains(QRect(at, size))) << at.x() << "," << at.y();
    if (c.windows.size() > 3) {
      EXPECT_FALSE(QRect(at, size).intersects(monitor.rect));
    }
  }
}

}  // namespace
