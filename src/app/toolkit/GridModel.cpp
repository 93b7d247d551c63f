/*
 * Stores the grid as two parallel row-major arrays, one of flag bytes and one of item pointers,
 * and runs the searches, the selection and the input rules over them. Focus, anchor and drop cell
 * live beside the flags and may be none, so changes to cells or to the grid's size have to keep
 * them in step. KeyDown finds a target cell with the searches, then hands it to SelectOnly or
 * ExtendSelection, which LeftButtonDown uses too. Index does no range check, so its result must be
 * bounded before it reaches an array.
 */
#include "app/toolkit/GridModel.h"

#include <algorithm>

#include "base/Assert.h"
#include "ui/UiConstants.h"

void GridModel::SetCellSize(int32_t width, int32_t height) {
  cellWidth_ = std::max(width, 1);
  cellHeight_ = std::max(height, 1);
}

void GridModel::SetGridSize(int columns, int rows) {
  columns_ = std::max(columns, 0);
  rows_ = std::max(rows, 0);
  // A new column count changes what every index means, so old contents are overwritten here, where
  // SetRowCount can keep them.
  flags_.assign(size_t(columns_) * size_t(rows_), 0);
  items_.assign(flags_.size(), nullptr);
  focus_ = anchor_ = dropCell_ = kNoCell;
}

void GridModel::SetRowCount(int rows) {
  rows = std::max(rows, 0);
  if (rows == rows_) return;
  rows_ = rows;
  // Surviving cells keep their index because the column count stays: with 3 columns, index 5 is
  // (2, 1) before and after. Added rows start empty.
  flags_.resize(size_t(columns_) * size_t(rows_), 0);
  items_.resize(flags_.size(), nullptr);
  if (!IsNone(focus_) && !Contains(focus_)) focus_ = kNoCell;
  if (!IsNone(anchor_) && !Contains(anchor_)) anchor_ = kNoCell;
  if (!IsNone(dropCell_) && !Contains(dropCell_)) dropCell_ = kNoCell;
}

CSize GridModel::DocSize() const {
  return CSize(columns_ * cellWidth_ + 1, rows_ * cellHeight_ + 2);
}

bool GridModel::Contains(CPoint cell) const {
  return cell.x >= 0 && cell.y >= 0 && cell.x < columns_ && cell.y < rows_;
}

uint8_t GridModel::Flags(CPoint cell) const { return Contains(cell) ? flags_[Index(cell)] : 0; }

void GridModel::SetCell(CPoint cell) {
  if (!Contains(cell)) return;
  // Plain assignment, not an or, so a cell that is set again also loses its selection.
  flags_[Index(cell)] = kOccupied;
  items_[Index(cell)] = nullptr;
  anchor_ = kNoCell;
}

void GridModel::SetCellItem(CPoint cell, void* item) {
  if (Contains(cell)) items_[Index(cell)] = item;
}

void GridModel::ClearCell(CPoint cell) {
  if (!Contains(cell)) return;
  flags_[Index(cell)] = 0;
  items_[Index(cell)] = nullptr;
  anchor_ = kNoCell;
  if (focus_ == cell) focus_ = kNoCell;
}

void* GridModel::GetCellItem(CPoint cell) const {
  return Contains(cell) ? items_[Index(cell)] : nullptr;
}

bool GridModel::FindItemCell(const void* item, CPoint* cell) const {
  // Cells without an item hold null, so a null `item` matches the first such cell, occupied or
  // not.
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == item) {
      *cell = CellAt(int(i));
      return true;
    }
  }
  return false;
}

CRect GridModel::CellRect(CPoint cell) const {
  const int left = cell.x * cellWidth_ + 1;
  const int top = cell.y * cellHeight_ + 1;
  return CRect(left, top, left + cellWidth_, top + cellHeight_);
}

bool GridModel::HitTest(CPoint docPoint, CPoint* cell) const {
  // Integer division rounds toward zero, so without this test x = -3 at width 10 would land in
  // column 0.
  if (docPoint.x < 0 || docPoint.y < 0) return false;
  MQ_ASSERT(cellWidth_ > 0 && cellHeight_ > 0);  // the size setter keeps a pixel at least
  const CPoint c(docPoint.x / cellWidth_, docPoint.y / cellHeight_);
  if (!Contains(c)) return false;
  *cell = c;
  return true;
}

bool GridModel::FindNextCell(CPoint* cell, uint8_t value, uint8_t mask, int step) const {
  const int count = columns_ * rows_;
  if (count == 0 || step == 0) return false;
  // A given cell is itself skipped and the search runs on across row ends: with 4 columns, (3, 0)
  // is index 3 and step 1 goes on at index 4, which is (0, 1). There is no wrap at the grid's
  // ends, and `*cell` is left alone when nothing matches.
  int i = IsNone(*cell) ? (step > 0 ? 0 : count - 1) : Index(*cell) + step;
  for (; i >= 0 && i < count; i += step) {
    if ((flags_[i] & mask) == value) {
      *cell = CellAt(i);
      return true;
    }
  }
  return false;
}

bool GridModel::FindNextInColumn(CPoint* cell, uint8_t value, uint8_t mask, int step) const {
  if (columns_ == 0 || rows_ == 0 || step == 0) return false;
  const int column = IsNone(*cell) ? 0 : cell->x;
  int row = IsNone(*cell) ? (step > 0 ? 0 : rows_ - 1) : cell->y + step;
  for (; row >= 0 && row < rows_; row += step) {
    if ((flags_[Index(CPoint(column, row))] & mask) == value) {
      *cell = CPoint(column, row);
      return true;
    }
  }
  return false;
}

bool GridModel::FindInVisible(CPoint* cell, uint8_t value, uint8_t mask, int step,
                              const CRect& visibleDoc) const {
  std::vector<int> order;
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      const CRect r = CellRect(CPoint(column, row));
      if (r.left >= visibleDoc.left && r.top >= visibleDoc.top && r.right <= visibleDoc.right &&
          r.bottom <= visibleDoc.bottom) {
        order.push_back(Index(CPoint(column, row)));
      }
    }
  }
  // Only the sign of `step` counts here; the list is in row-major order until it is reversed.
  if (step < 0) std::reverse(order.begin(), order.end());
  for (int i : order) {
    if ((flags_[i] & mask) == value) {
      *cell = CellAt(i);
      return true;
    }
  }
  return false;
}

void GridModel::SelectCell(CPoint cell) {
  if (Contains(cell)) flags_[Index(cell)] |= kSelected;
}

void GridModel::DeselectCell(CPoint cell) {
  if (Contains(cell)) flags_[Index(cell)] &= uint8_t(~kSelected);
}

void GridModel::SelectOnly(CPoint cell) {
  for (size_t i = 0; i < flags_.size(); ++i) {
    // A cell outside the grid compares as -1, which no index equals, so the whole selection goes.
    // SelectCell then ignores that cell, though it still becomes the focus.
    if (int(i) != (Contains(cell) ? Index(cell) : -1)) flags_[i] &= uint8_t(~kSelected);
  }
  focus_ = cell;
  SelectCell(cell);
  anchor_ = kNoCell;
}

void GridModel::DeselectAll(bool clearFocus) {
  for (uint8_t& f : flags_) f &= uint8_t(~kSelected);
  anchor_ = kNoCell;
  if (clearFocus) focus_ = kNoCell;
}

void GridModel::ExtendSelection(CPoint cell) {
  if (IsNone(anchor_)) {
    if (IsNone(focus_)) return;
    // The anchor is fixed at the first extension and stays for later ones, so the rectangle pivots
    // on it. From focus (1, 1), extending to (3, 2) covers columns 1 to 3 and rows 1 to 2;
    // extending next to (0, 0) covers columns 0 to 1 and rows 0 to 1 and deselects the rest.
    anchor_ = focus_;
  }
  focus_ = cell;
  const int left = std::min(anchor_.x, cell.x), right = std::max(anchor_.x, cell.x);
  const int top = std::min(anchor_.y, cell.y), bottom = std::max(anchor_.y, cell.y);
  for (int i = 0; i < int(flags_.size()); ++i) {
    const CPoint c = CellAt(i);
    const bool inside = c.x >= left && c.x <= right && c.y >= top && c.y <= bottom;
    if (inside && (flags_[i] & kOccupied)) {
      flags_[i] |= kSelected;
    } else if (!inside) {
      flags_[i] &= uint8_t(~kSelected);
    }
  }
}

std::vector<CPoint> GridModel::SelectedCells() const {
  std::vector<CPoint> cells;
  for (int i = 0; i < int(flags_.size()); ++i) {
    if (flags_[i] & kSelected) cells.push_back(CellAt(i));
  }
  return cells;
}

void GridModel::SetDropCell(CPoint cell) {
  if (!Contains(cell)) cell = kNoCell;
  if (cell == dropCell_) return;
  // The old highlight is cleared while dropCell_ still names its cell; one cell at a time gets the
  // bit from here.
  if (Contains(dropCell_)) flags_[Index(dropCell_)] &= uint8_t(~kDropHighlight);
  dropCell_ = cell;
  if (Contains(cell)) flags_[Index(cell)] |= kDropHighlight;
}

bool GridModel::ShowsHighlight(CPoint cell, bool hasFocus) const {
  const uint8_t f = Flags(cell);
  if (f & kDropHighlight) return true;
  // The selection shows only with the focus, whereas a drop target shows without it.
  return hasFocus && (f & kSelected);
}

void GridModel::LeftButtonDown(CPoint cell, bool shift, bool control, const BeginDrag& beginDrag) {
  // The state before the click is kept, because the branches below change the flags and the last
  // line must know whether this click did the selecting.
  const uint8_t f = Flags(cell);
  const bool occupied = (f & kOccupied) != 0;
  const bool selected = (f & kSelected) != 0;
  bool dragTried = false;
  auto tryDrag = [&] {
    dragTried = true;
    return beginDrag ? beginDrag() : false;
  };
  if (!control) {
    if (shift && (!IsNone(focus_) || !IsNone(anchor_)) && occupied) {
      ExtendSelection(cell);
      tryDrag();
    } else if (!occupied) {
      // A click on an empty cell keeps the focus, so a later shift-click can still extend from it.
      DeselectAll(false);
    } else if (!selected) {
      // Pressing a selected cell tries the drag first, so a selection of several cells can be
      // dragged whole. Only when no drag ran does the click reduce it to this cell.
      SelectOnly(cell);
    } else if (!tryDrag()) {
      SelectOnly(cell);
    }
  } else if (occupied) {
    // An unselected cell never reaches tryDrag here; it is toggled on first and dragged by the
    // last line.
    if (!(selected && tryDrag())) {
      focus_ = cell;
      anchor_ = kNoCell;
      if (Flags(cell) & kSelected) {
        DeselectCell(cell);
      } else {
        SelectCell(cell);
      }
    }
  }
  // A cell picked by this click may be dragged at once.
  if (occupied && !selected && !dragTried) tryDrag();
}

void GridModel::RightButtonDown(CPoint cell, bool shift, bool control, const BeginDrag& beginDrag) {
  const bool selected = (Flags(cell) & kSelected) != 0;
  if (!shift && !control && !selected) {
    // A plain right press on an unselected cell selects as a left press does. On a selected cell
    // the selection is left as it is and only a drag is tried.
    LeftButtonDown(cell, false, false, beginDrag);
    return;
  }
  if (selected && beginDrag) beginDrag();
}

bool GridModel::KeyDown(UINT vk, bool shift, bool control, const KeyHooks& hooks) {
  CPoint cell = focus_;
  bool found = false;
  bool pageKey = false;
  switch (vk) {
    case VK_PRIOR:
    case VK_NEXT: {
      pageKey = true;
      const int direction = vk == VK_PRIOR ? -1 : 1;
      const CRect visible = hooks.scrollPage ? hooks.scrollPage(direction) : CRect();
      cell = kNoCell;
      // The scroll comes first, since the target is picked from what is visible after it. Page Up
      // takes the topmost occupied cell in view, Page Down the bottommost, hence the step opposite
      // to the scroll.
      found = FindInVisible(&cell, kOccupied, kOccupied, direction < 0 ? 1 : -1, visible);
      break;
    }
    case VK_HOME:
      cell = kNoCell;
      found = FindNextCell(&cell, kOccupied, kOccupied, 1);
      break;
    case VK_END:
      cell = kNoCell;
      found = FindNextCell(&cell, kOccupied, kOccupied, -1);
      break;
    case VK_LEFT:
      // Without a focus a backward search would start at the last cell, so Left and Up do nothing
      // then. Right and Down need no such test: they start from the first cell.
      found = !IsNone(cell) && FindNextCell(&cell, kOccupied, kOccupied, -1);
      break;
    case VK_RIGHT:
      found = FindNextCell(&cell, kOccupied, kOccupied, 1);
      break;
    case VK_UP:
      found = !IsNone(cell) && FindNextInColumn(&cell, kOccupied, kOccupied, -1);
      break;
    case VK_DOWN:
      found = FindNextInColumn(&cell, kOccupied, kOccupied, 1);
      break;
    default:
      return false;
  }
  // The key counts as handled even when there is no cell to move to.
  if (!found) return true;
  if (!pageKey && hooks.ensureVisible) hooks.ensureVisible(cell);
  // Control moves the focus alone and leaves the selection unchanged.
  if (control) {
    focus_ = cell;
    anchor_ = kNoCell;
  } else if (shift && (!IsNone(focus_) || !IsNone(anchor_))) {
    ExtendSelection(cell);
  } else {
    SelectOnly(cell);
  }
  return true;
}
