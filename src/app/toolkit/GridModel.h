#pragma once
// The grid of equal cells behind CGridView: which cells hold items, the
// selection, the focus and anchor cells, the drop highlight, geometry,
// searches, and the mouse and keyboard rules. Cells are (column, row);
// (-1, -1) is none.
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/UiTypes.h"

class GridModel {
 public:
  enum : uint8_t { kOccupied = 1, kSelected = 2, kDropHighlight = 4 };
  static constexpr CPoint kNoCell{-1, -1};
  static bool IsNone(CPoint cell) { return cell.x < 0 || cell.y < 0; }

  void SetCellSize(int32_t width, int32_t height);
  int32_t CellWidth() const { return cellWidth_; }
  int32_t CellHeight() const { return cellHeight_; }
  // Clears every cell; focus and anchor none.
  void SetGridSize(int columns, int rows);
  // Keeps the cells' contents (row-major, so whole rows come or go).
  void SetRowCount(int rows);
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // (columns x width + 1, rows x height + 2).
  CSize DocSize() const;

  bool Contains(CPoint cell) const;
  uint8_t Flags(CPoint cell) const;
  // Occupied, with no item yet; the anchor becomes none.
  void SetCell(CPoint cell);
  void SetCellItem(CPoint cell, void* item);
  // Empty; anchor none; the focus none when it was this cell.
  void ClearCell(CPoint cell);
  void* GetCellItem(CPoint cell) const;
  bool FindItemCell(const void* item, CPoint* cell) const;

  // Document coordinates: left = column x width + 1, top = row x height + 1.
  CRect CellRect(CPoint cell) const;
  // False outside the grid.
  bool HitTest(CPoint docPoint, CPoint* cell) const;

  // Searches for a cell whose flags masked by `mask` equal `value`.
  // From the cell by `step` in row-major order (from the first or last
  // cell, included, when the cell is none).
  bool FindNextCell(CPoint* cell, uint8_t value, uint8_t mask, int step) const;
  // The same within the cell's column (from row 0 or the last row when the
  // cell is none: then the first column).
  bool FindNextInColumn(CPoint* cell, uint8_t value, uint8_t mask, int step) const;
  // The first match among the cells wholly inside `visibleDoc`, from the
  // top (step +1) or from the bottom (step -1).
  bool FindInVisible(CPoint* cell, uint8_t value, uint8_t mask, int step,
                     const CRect& visibleDoc) const;

  // ---- selection ----
  CPoint Focus() const { return focus_; }
  CPoint Anchor() const { return anchor_; }
  void SetFocusCell(CPoint cell) { focus_ = cell; }
  void SetAnchor(CPoint cell) { anchor_ = cell; }
  void SelectCell(CPoint cell);
  void DeselectCell(CPoint cell);
  // Every other cell deselected; the cell becomes the focus and is
  // selected; anchor none.
  void SelectOnly(CPoint cell);
  void DeselectAll(bool clearFocus);
  // The rectangle from the anchor (the old focus when there is none) to
  // the cell: occupied cells inside selected, selected ones outside not.
  void ExtendSelection(CPoint cell);
  std::vector<CPoint> SelectedCells() const;

  // ---- drop highlight ----
  CPoint DropCell() const { return dropCell_; }
  // The new cell gets the highlight, the old one loses it (none clears).
  void SetDropCell(CPoint cell);

  // Whether the cell's inner rectangle shows the selection colour.
  bool ShowsHighlight(CPoint cell, bool hasFocus) const;

  // ---- input ----
  // Tries to start a drag; true when one ran.
  using BeginDrag = std::function<bool()>;
  // `cell`: the cell under the pointer (none outside the grid).
  void LeftButtonDown(CPoint cell, bool shift, bool control, const BeginDrag& beginDrag);
  void RightButtonDown(CPoint cell, bool shift, bool control, const BeginDrag& beginDrag);

  struct KeyHooks {
    // Scrolls one page (-1 up, +1 down) and answers the visible document
    // rectangle after it.
    std::function<CRect(int direction)> scrollPage;
    // Brings the cell into view.
    std::function<void(CPoint)> ensureVisible;
  };
  // Page Up/Down, Home, End and the arrows; false for other keys.
  bool KeyDown(UINT vk, bool shift, bool control, const KeyHooks& hooks);

 private:
  int Index(CPoint cell) const { return cell.y * columns_ + cell.x; }
  CPoint CellAt(int index) const { return CPoint(index % columns_, index / columns_); }

  int32_t cellWidth_ = 1;
  int32_t cellHeight_ = 1;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<uint8_t> flags_;
  std::vector<void*> items_;
  CPoint focus_ = kNoCell;
  CPoint anchor_ = kNoCell;
  CPoint dropCell_ = kNoCell;
};
