/*
 * Finds free cells in a bin's grid by numbering them row by row: with 4 columns, cell (2, 1) is
 * position 9. Taken positions go into next_, and a search follows the links there from its start,
 * then turns the position back into a cell. Whoever fills the cell found has to call Occupy before
 * searching again.
 */
#include "editing/NLBinGrid.h"

#include <algorithm>
#include <vector>

#include "foundation/Failure.h"
#include "model/ModelErrors.h"
#include "model/NLComponent.h"
#include "model/NLComponentBin.h"

NLBinCell GetItemCell(const NLComponent& item) {
  int32_t h = 0, v = 0;
  item.GetLocation(&h, &v);
  if (v < INT16_MIN || v > INT16_MAX || h < INT16_MIN || h > INT16_MAX) return {};
  return {int16_t(v), int16_t(h)};
}

void SetItemCell(NLComponent& item, NLBinCell cell) { item.SetLocation(cell.column, cell.row); }

NLBinGrid::NLBinGrid(int columns) : columns_(std::max(columns, 1)) {}

NLBinCell NLBinGrid::StartOf(NLBinCell from) const {
  if (from.IsNone()) return {0, 0};
  if (from.column >= columns_) {
    if (from.row == INT16_MAX) FailIfError(paramErr);
    return {int16_t(from.row + 1), 0};
  }
  return from;
}

void NLBinGrid::Occupy(NLBinCell cell) {
  // With 4 columns, cell (0, 5) would become position 5, which is really cell (1, 1).
  if (cell.IsNone() || cell.column >= columns_) return;
  int64_t position = int64_t(cell.row) * columns_ + cell.column;
  next_.try_emplace(position, position + 1);
}

void NLBinGrid::OccupyItems(const NLComponentBin& bin) {
  next_.reserve(next_.size() + size_t(bin.Count()));
  for (int32_t k = 1; k <= bin.Count(); ++k) Occupy(GetItemCell(*bin.Get(k)));
}

int64_t NLBinGrid::FirstFreeFrom(int64_t position) {
  // Follow the taken runs to a free position, then point every position
  // passed straight at it, so later searches skip the run at once.
  std::vector<int64_t> passed;
  int64_t at = position;
  for (auto found = next_.find(at); found != next_.end(); found = next_.find(at)) {
    passed.push_back(at);
    at = found->second;
  }
  // With 3, 4 and 5 taken, a search from 3 links all three to 6. Such links stay valid because
  // positions are never freed.
  for (int64_t p : passed) next_[p] = at;
  return at;
}

NLBinCell NLBinGrid::FindFree(NLBinCell from) {
  NLBinCell start = StartOf(from);
  int64_t position = FirstFreeFrom(int64_t(start.row) * columns_ + start.column);
  int64_t row = position / columns_;
  if (row > INT16_MAX) FailIfError(paramErr);
  return {int16_t(row), int16_t(position % columns_)};
}
