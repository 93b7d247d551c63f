// The child frames' saved placement and the order in which a key is
// offered to the accelerator tables.
#include <gtest/gtest.h>

#include "app/CCustomChildWnd.h"

namespace {

// Writes a placement as text and reads it back, with a negative coordinate to cover signs and open
// set to false so that the last value is seen to be 0.
TEST(ChildFrameRulesTest, PlacementTextNeedsAllSixValues) {
  SavedPlacement p;
  p.showCmd = 2;
  p.rect = CRect(-5, 10, 300, 200);
  p.open = false;
  const std::string text = FormatPlacement(p);
  EXPECT_EQ(text, "2,-5,10,300,200,0");
  SavedPlacement back;
  ASSERT_TRUE(ParsePlacement(text, &back));
  EXPECT_EQ(back.showCmd, 2u);
  EXPECT_EQ(back.rect, p.rect);
  EXPECT_FALSE(back.open);
  // The rejected texts are an empty one, five values, a non-number in the last and in the first
  // place, and seven values.
  for (const char* bad : {"", "1,2,3,4,5", "1,2,3,4,5,x", "a,1,2,3,4,1", "1,2,3,4,5,1,7"})
    EXPECT_FALSE(ParsePlacement(bad, &back)) << bad;
}

// Both axes are judged separately and a moved rectangle keeps its size. With the right edge at
// 800, a left of 780 leaves 20 pixels and goes to 0, while 760 leaves 40 and stays. The last case
// is out of reach both ways, so both coordinates become 0.
TEST(ChildFrameRulesTest, FarAwayRectanglesComeBackIntoReach) {
  const CRect area(0, 0, 800, 600);
  struct Case {
    CRect in, out;
  } cases[] = {
      {{100, 100, 400, 300}, {100, 100, 400, 300}},  // inside
      {{780, 100, 1080, 300}, {0, 100, 300, 300}},   // 20 pixels left in reach horizontally
      {{760, 100, 1060, 300}, {760, 100, 1060, 300}},  // 40 pixels: stays
      {{100, -500, 400, -200}, {100, 0, 400, 300}},  // above the area
      {{-2000, 5000, -1700, 5200}, {0, 0, 300, 200}},
  };
  for (const Case& c : cases) EXPECT_EQ(EnsureRectVisible(c.in, area), c.out);
}

// Each row gives the facts that differ from the defaults and the tables expected to be tried.
// Without a project only the own table is; a control wanting the key suppresses all three. The two
// Enter keys differ by the extended flag alone: the main one skips the shared table, the keypad
// one skips the own table.
TEST(ChildFrameRulesTest, KeysGoToTheTablesInOrder) {
  struct Case {
    const char* name;
    KeyFacts facts;
    bool own, shared, more;
  } cases[] = {
      {"plain key, no project", {}, true, false, false},
      {"plain key with a project", {.hasDocument = true}, true, true, true},
      {"a control that wants the key", {.controlWantsKey = true, .hasDocument = true}, false,
       false, false},
      {"main Enter", {.enter = true, .hasDocument = true}, true, false, true},
      {"keypad Enter", {.enter = true, .extended = true, .hasDocument = true}, false, true, true},
      {"F10 outside trim", {.systemF10 = true, .hasDocument = true, .monitorMode = 1}, true,
       false, false},
      {"F10 in trim", {.systemF10 = true, .hasDocument = true, .monitorMode = 2}, true, true,
       true},
  };
  for (const Case& c : cases) {
    KeyPlan plan = PlanKeyTranslation(c.facts);
    EXPECT_EQ(plan.ownTable, c.own) << c.name;
    EXPECT_EQ(plan.sharedTable, c.shared) << c.name;
    EXPECT_EQ(plan.moreSharedTable, c.more) << c.name;
  }
}

}  // namespace
