/*
 * Holds which row each clip column is patched to and reports the resulting destinations through
 * the setter. Setting the source or the destination resends the whole mapping, while a click sends
 * just the columns it changed. No two columns share a row, and -1 marks an unpatched column.
 */
#include "monitor/CPatchMatrix.h"

#include <algorithm>

CPatchMatrix::CPatchMatrix(int trackType, SourceSetter setter)
    : trackType_(trackType), columns_(trackType == 1 ? 1 : 2), setter_(std::move(setter)) {}

void CPatchMatrix::SetSource(int sourceTracks) {
  sourceTracks_ = std::max(0, sourceTracks);
  usedColumns_ = std::min(sourceTracks_, columns_);
  HandToSource();
}

void CPatchMatrix::SetDestination(int rows, int32_t firstDestinationIndex) {
  rows = std::max(0, rows);
  firstDestination_ = firstDestinationIndex;
  if (rows != rows_) {
    rows_ = rows;
    for (int c = 0; c < columns_; ++c)
      if (patch_[c] > rows_) patch_[c] = -1;
    // Shrinking from 2 rows to 1 turns {1, 2} into {1, -1}; with two used columns one is still
    // patched, so the diagonal is not restored.
    const int unpatched = static_cast<int>(std::count(patch_.begin(), patch_.begin() + columns_, -1));
    if (usedColumns_ > 0 && unpatched >= usedColumns_) {
      for (int c = 0; c < columns_; ++c) patch_[c] = c + 1 <= rows_ ? c + 1 : -1;
    }
  }
  HandToSource();
}

void CPatchMatrix::HandToSource() {
  if (!setter_) return;
  // Every track of the source hears where it goes; those beyond the
  // matrix's columns go nowhere.
  for (int k = 1; k <= sourceTracks_; ++k) {
    const int row = k <= columns_ ? patch_[k - 1] : -1;
    setter_(k, row == -1 ? -1 : firstDestination_ + row);
  }
}

bool CPatchMatrix::Click(int x, int y) {
  const int dx = x - GridLeft();
  const int dy = y - 13;
  // Tested before dividing, since -5 / 20 truncates to 0 and would count as column 1.
  if (dx < 0 || dy < 0) return false;
  const int column = dx / 20 + 1;
  const int row = dy / 12 + 1;
  if (column > usedColumns_ || row > rows_) return false;
  if (patch_[column - 1] == row) {
    patch_[column - 1] = -1;
    if (setter_) setter_(column, -1);
    return true;
  }
  // Unused columns give up the row too, but silently, as the source has no such track.
  for (int c = 1; c <= columns_; ++c) {
    if (patch_[c - 1] == row) {
      patch_[c - 1] = -1;
      if (setter_ && c <= usedColumns_) setter_(c, -1);
    }
  }
  patch_[column - 1] = row;
  if (setter_) setter_(column, firstDestination_ + row);
  return true;
}
