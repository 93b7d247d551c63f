// The main frame: its stored placement, the status bar and the children it
// must not cover, and live DV output following the program's activation.
#include <gtest/gtest.h>

#include "AppHarness.h"
#include "app/DVDriver.h"
#include "foundation/Preferences.h"

namespace {

TEST(MainFramePlacement, TextHoldsShowCommandAndRectangle) {
  UINT show = 0;
  CRect r;
  ASSERT_TRUE(CMainFrame::ParsePlacement("3,10,20,810,620", &show, &r));
  EXPECT_EQ(show, 3u);
  EXPECT_EQ(r, CRect(10, 20, 810, 620));
  EXPECT_EQ(CMainFrame::FormatPlacement(show, r), "3,10,20,810,620");
  for (const char* bad : {"", "1,2,3,4", "x,1,2,3,4", "1;2;3;4;5"})
    EXPECT_FALSE(CMainFrame::ParsePlacement(bad, &show, &r)) << bad;
}

TEST(MainFrameStatusBar, ChildrenCoveredByTheBarShrinkThenMove) {
  // bar top at 500; child 100..540 (40 covered), minimum height 100.
  EXPECT_EQ(CMainFrame::FitAboveBar(CRect(0, 100, 300, 540), 500, 100), CRect(0, 100, 300, 500));
  // child 420..540, minimum 100: shrinks by 20 and moves up by 20.
  EXPECT_EQ(CMainFrame::FitAboveBar(CRect(0, 420, 300, 540), 500, 100), CRect(0, 400, 300, 500));
  // not covered: unchanged.
  EXPECT_EQ(CMainFrame::FitAboveBar(CRect(0, 0, 300, 480), 500, 100), CRect(0, 0, 300, 480));
}

class MainFrameTest : public ::testing::Test {
 protected:
  void Start() {
    app_.Keys().SetDown(VK_CAPITAL, true);
    ASSERT_TRUE(app_.Start());
    app_.Keys().SetDown(VK_CAPITAL, false);
  }
  AppHarness app_;
};

// Cascade keeps each window's size: the monitor keeps its one size, the
// project and timeline windows stay usable; the stack starts again at the
// corner when the next window would run out of the area; only a window
// larger than the area is cut to it.
TEST(MainFrameCascade, WindowsKeepTheirSizesAndStayInsideTheArea) {
  const int step = 24;
  EXPECT_EQ(CMainFrame::CascadeRects({CSize(650, 415), CSize(420, 300), CSize(900, 250)}, 1000, 700,
                                     step),
            (std::vector<CRect>{CRect(0, 0, 650, 415), CRect(24, 24, 444, 324),
                                CRect(48, 48, 948, 298)}));
  EXPECT_EQ(CMainFrame::CascadeRects({CSize(500, 400), CSize(500, 400)}, 510, 800, step),
            (std::vector<CRect>{CRect(0, 0, 500, 400), CRect(0, 0, 500, 400)}))
      << "the second would have run out of the area";
  EXPECT_EQ(CMainFrame::CascadeRects({CSize(1200, 900)}, 800, 600, step),
            (std::vector<CRect>{CRect(0, 0, 800, 600)}));
}

TEST(MainFramePlacement, OnlyWindowsLargerThan100By100AreStored) {
  EXPECT_FALSE(CMainFrame::PlacementWorthStoring(CRect(40, 40, 120, 640)));  // 80 by 600
  EXPECT_FALSE(CMainFrame::PlacementWorthStoring(CRect(0, 0, 600, 100)));
  EXPECT_TRUE(CMainFrame::PlacementWorthStoring(CRect(0, 0, 101, 101)));
}

TEST_F(MainFrameTest, AStoredPlacementOffScreenIsPulledBackAtStart) {
  app_.UseProgramPreferences();
  WritePrefString(kPrefMainPlacement, "1,5000,4000,5600,4500");
  Start();
  ASSERT_TRUE(app_.Frame()->PlacementRestored());
  WINDOWPLACEMENT p;
  ASSERT_TRUE(GetWindowPlacement(app_.Frame(), &p));
  const CRect area = GetWorkArea();
  // Back at the work area's corner (the window system may add its frame).
  EXPECT_TRUE(area.IsRectEmpty() ||
              (p.rcNormalPosition.left - area.left < 30 && p.rcNormalPosition.top - area.top < 30))
      << p.rcNormalPosition.left << "," << p.rcNormalPosition.top;
  EXPECT_EQ(p.rcNormalPosition.Size(), CSize(600, 500));
}

TEST_F(MainFrameTest, StoresItsPlacementAndTheStatusBarAtExit) {
  app_.UseProgramPreferences();
  WritePrefString(kPrefMainPlacement, "");
  Start();
  WINDOWPLACEMENT p;
  p.showCmd = SW_SHOWNORMAL;
  p.rcNormalPosition = CRect(30, 40, 730, 540);
  SetWindowPlacement(app_.Frame(), &p);
  app_.Send(ID_VIEW_STATUS_BAR_TOGGLE);
  EXPECT_FALSE(app_.Frame()->StatusBarVisible());
  EXPECT_EQ(app_.Command(ID_VIEW_STATUS_BAR_TOGGLE).checked, 0);
  ASSERT_TRUE(app_.Quit());
  UINT show = 0;
  CRect stored;
  ASSERT_TRUE(CMainFrame::ParsePlacement(GetPrefString(kPrefMainPlacement), &show, &stored));
  EXPECT_EQ(stored.Size(), CSize(700, 500));
  EXPECT_EQ(GetPrefInt(kPrefStatusBarVisible, 1), 0);
  WritePrefInt(kPrefStatusBarVisible, 1);
}

TEST_F(MainFrameTest, LiveDVOutputFollowsTheProgramsActivation) {
  Start();
  std::vector<std::string> log;
  DVOutputHooks hooks;
  hooks.start = [&log](bool prime) { log.push_back(prime ? "start primed" : "start"); };
  hooks.stop = [&log](bool back) {
    log.push_back(back ? "stop, driver back" : "stop, driver kept");
  };
  SetDVOutputHooks(hooks);
  // Without a project nothing happens.
  app_.Frame()->OnActivateApp(false);
  EXPECT_TRUE(log.empty());
  int project = 0;
  app_.App().SetCurrentDocument(reinterpret_cast<NLOMFDoc*>(&project));
  app_.Frame()->OnActivateApp(false);
  app_.Frame()->OnActivateApp(true);
  EXPECT_EQ(log, (std::vector<std::string>{"stop, driver kept", "start primed"}));
  app_.App().SetCurrentDocument(nullptr);
  SetDVOutputHooks({});
}

}  // namespace

namespace {

TEST_F(MainFrameTest, LockKeyPanesShowTheirNameOnlyWhileTheKeyIsLockedOn) {
  Start();
  EXPECT_EQ(app_.Command(ID_INDICATOR_CAPS_LOCK).text, "");
  EXPECT_FALSE(app_.Command(ID_INDICATOR_CAPS_LOCK).enabled);
  app_.Keys().SetToggled(VK_CAPITAL, true);
  EXPECT_EQ(app_.Command(ID_INDICATOR_CAPS_LOCK).text, "CAP");
  EXPECT_EQ(app_.Command(ID_INDICATOR_NUM_LOCK).text, "");
  app_.Keys().SetToggled(VK_CAPITAL, false);
  app_.Frame()->OnUpdateCmdUI();
  EXPECT_EQ(app_.Frame()->StatusBar()->GetPaneText(1), "");
}

}  // namespace
