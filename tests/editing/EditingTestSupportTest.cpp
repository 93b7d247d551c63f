/*
 * Sends the notation through Load and back through Timeline, then spot-checks the parsed tracks.
 */
#include "EditingTestSupport.h"

using namespace edittest;

TEST_F(EditingTest, TheNotationReadsBackAsWritten) {
  Load("V: C10 F5 T4/2 C20 | A: C10 F5");
  EXPECT_EQ(Timeline(), "V: C10 F5 T4/2 C20 | A: C10 F5");
  // An A before the colon gives type 2.
  EXPECT_EQ(composition->GetTrackType(2), 2);
  EXPECT_TRUE(composition->GetTrackFlag(1, 2));
  EXPECT_EQ(Item(1, 3)->GetStart(), 0);
}
