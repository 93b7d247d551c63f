#pragma once
// The picture grid of a bin: every item keeps its cell, (row, column) from
// 0, as its location point; (-1, -1) is no cell. The grid answers the first
// free cell at or after a start cell, reading row by row, and takes cells as
// they are given out, so that placing n items costs about n log n however
// full the bin is.
#include <cstdint>
#include <unordered_map>

class NLComponent;
class NLComponentBin;

struct NLBinCell {
  int16_t row = -1;
  int16_t column = -1;
  bool IsNone() const { return row < 0 || column < 0; }
  friend bool operator==(const NLBinCell&, const NLBinCell&) = default;
};

// An item's cell is its location point: the row is the vertical, the column
// the horizontal coordinate.
NLBinCell GetItemCell(const NLComponent& item);
void SetItemCell(NLComponent& item, NLBinCell cell);

class NLBinGrid {
 public:
  // A count below 1 is taken as 1: a grid needs a column to place anything.
  explicit NLBinGrid(int columns);

  int Columns() const { return columns_; }
  // Where a search from the cell starts: a negative row or column gives
  // (0, 0); a column beyond the grid gives column 0 of the next row.
  NLBinCell StartOf(NLBinCell from) const;
  // Marks the cell taken; no cell, and cells beyond the last column, are
  // ignored (they hold nothing a search could find).
  void Occupy(NLBinCell cell);
  // The cells of every item of the bin.
  void OccupyItems(const NLComponentBin& bin);
  // The first cell at or after the start of `from` that is not taken. It is
  // not taken by this call. Fails with paramErr past the last row a cell can hold.
  NLBinCell FindFree(NLBinCell from);

 private:
  int64_t FirstFreeFrom(int64_t position);

  int columns_;
  // For a taken position: a later position such that every one between is
  // taken too. Free positions are absent.
  std::unordered_map<int64_t, int64_t> next_;
};
