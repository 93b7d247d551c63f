// The patch of the clip's tracks onto the sequence's tracks.
#include <gtest/gtest.h>

#include <map>

#include "monitor/CPatchMatrix.h"

namespace {
struct MatrixRig {
  explicit MatrixRig(int type) : matrix(type, [this](int k, int32_t d) { told[k] = d; }) {}
  std::map<int, int32_t> told;
  CPatchMatrix matrix;
};
}  // namespace

TEST(PatchMatrix, StartsOnTheFirstRowsAndMovesARowToTheColumnClicked) {
  MatrixRig sound(2);
  sound.matrix.SetDestination(3, 10);  // the sequence's sound tracks are 11, 12, 13
  sound.matrix.SetSource(2);
  EXPECT_EQ(sound.told, (std::map<int, int32_t>{{1, 11}, {2, 12}}));
  // Column 2 onto row 1, which column 1 had: column 1 goes unpatched.
  ASSERT_TRUE(sound.matrix.Click(20 + 5, 13 + 2));
  EXPECT_EQ(sound.matrix.PatchOf(1), -1);
  EXPECT_EQ(sound.matrix.PatchOf(2), 1);
  EXPECT_EQ(sound.told, (std::map<int, int32_t>{{1, -1}, {2, 11}}));
  // Its dot again: unpatched.
  ASSERT_TRUE(sound.matrix.Click(25, 15));
  EXPECT_EQ(sound.told[2], -1);
  // Off the grid: nothing.
  EXPECT_FALSE(sound.matrix.Click(5, 5));
  EXPECT_FALSE(sound.matrix.Click(25, 13 + 12 * 3 + 1));
}

TEST(PatchMatrix, LosingRowsUnpatchesAndBringsTheIdentityBack) {
  MatrixRig video(1);
  video.matrix.SetSource(1);
  video.matrix.SetDestination(3, 0);
  video.matrix.Click(5, 13 + 12 * 2 + 1);  // onto row 3
  EXPECT_EQ(video.matrix.PatchOf(1), 3);
  video.matrix.SetDestination(2, 0);  // row 3 is gone: back to row 1
  EXPECT_EQ(video.matrix.PatchOf(1), 1);
  EXPECT_EQ(video.told[1], 1);
}

TEST(PatchMatrix, AClipWithMoreTracksThanColumnsStaysInsideTheMatrix) {
  for (int type : {1, 2}) {
    MatrixRig rig(type);
    rig.matrix.SetDestination(4, 0);
    rig.matrix.SetSource(5);
    EXPECT_EQ(rig.matrix.UsedColumns(), rig.matrix.Columns());
    EXPECT_EQ(rig.matrix.GridLeft(), 0);  // no button at a negative x
    EXPECT_GE(rig.matrix.ColumnButtonX(1), 0);
    // The last column's command stays below the other matrix's first.
    const int lastCommand = rig.matrix.FirstColumnCommand() + rig.matrix.UsedColumns() - 1;
    if (type == 1) {
      EXPECT_LT(lastCommand, 32874);
    }
    // Tracks beyond the columns are told they go nowhere.
    for (int k = rig.matrix.Columns() + 1; k <= 5; ++k) EXPECT_EQ(rig.told[k], -1) << k;
    EXPECT_FALSE(rig.matrix.Click(20 * rig.matrix.Columns() + 5, 15));
  }
}
