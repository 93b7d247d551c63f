/*
 * Checks that MQ_ASSERT evaluates a true condition once and dies on a false one, naming file, line
 * and expression.
 */
#include "base/Assert.h"

#include <gtest/gtest.h>

namespace {

int gEvaluated = 0;
bool Holds(bool value) {
  ++gEvaluated;
  return value;
}

TEST(AssertTest, AHoldingInvariantCostsOneEvaluation) {
  gEvaluated = 0;
  MQ_ASSERT(Holds(true));
  EXPECT_EQ(gEvaluated, 1);
}

TEST(AssertDeathTest, ABrokenInvariantStopsTheProgramSayingWhere) {
  // The plus is escaped because a bare one would repeat the space before it.
  EXPECT_DEATH(MQ_ASSERT(1 + 1 == 3), "AssertTest.cpp:[0-9]+: assertion failed: 1 \\+ 1 == 3");
}

}  // namespace
