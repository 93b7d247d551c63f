#pragma once
// A scroll view of equal cells with a selection, a focus cell, keyboard
// navigation, Shift and Control clicks and a drop highlight. The picture
// grid of the project window derives from it and supplies the items, their
// drawing and the drag start. The rules live in GridModel.
#include "app/toolkit/CLargeScrollView.h"
#include "app/toolkit/GridModel.h"
#include "ui/DragDrop.h"

class CGridView : public CLargeScrollView {
 public:
  CGridView();
  ~CGridView() override;

  // Stores the cell size and registers the view as a drop target (its
  // window must exist).
  void Initialize(int32_t cellWidth, int32_t cellHeight);
  // Every cell cleared; focus and anchor none; back to the origin.
  void SetGridSize(int columns, int rows);
  void SetRowCount(int rows);
  void SetCell(CPoint cell) { grid_.SetCell(cell); InvalidateCell(cell); }
  void SetCellItem(CPoint cell, void* item) { grid_.SetCellItem(cell, item); }
  void ClearCell(CPoint cell) { grid_.ClearCell(cell); InvalidateCell(cell); }
  void* GetCellItem(CPoint cell) const { return grid_.GetCellItem(cell); }
  bool FindItemCell(const void* item, CPoint* cell) const { return grid_.FindItemCell(item, cell); }
  // Client point to cell; false outside the grid.
  bool HitTest(CPoint clientPoint, CPoint* cell) const;
  void EnsureCellVisible(CPoint cell);
  bool HasFocus() const { return hasFocus_; }

  GridModel& Grid() { return grid_; }
  const GridModel& Grid() const { return grid_; }

  virtual void SelectOnly(CPoint cell);
  virtual void DeselectAll(bool clearFocus);
  virtual void ExtendSelection(CPoint cell);
  // The bevel and the selection or drop highlight of a cell (client rect).
  virtual void DrawCellFrame(CDC* dc, CPoint cell, const CRect& rect);
  virtual void DrawCell(CDC* dc, CPoint cell);
  // Starts a drag of the selection from the press point; false in the base.
  virtual bool BeginDrag(CPoint point) { return false; }
  // The grid's keys; false when not handled.
  virtual bool OnGridKeyDown(UINT vk);
  // A drop on a cell (none: outside the grid); the base takes nothing.
  virtual bool OnDropOnCell(COleDataObject* data, DROPEFFECT effect, CPoint cell) { return false; }
  // The effect over a cell while dragging (none outside the grid).
  virtual DROPEFFECT DropEffectOver(COleDataObject* data, DWORD keyState, CPoint cell) const;

  // ---- framework ----
  void OnDraw(CDC* dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  bool PreTranslateMessage(MSG* msg) override;
  void OnSetFocus(CWnd* oldWnd) override;
  void OnKillFocus(CWnd* newWnd) override;

 protected:
  void InvalidateCell(CPoint cell);

  GridModel grid_;
  bool hasFocus_ = false;

 private:
  class DropTarget;
  DropTarget* dropTarget_ = nullptr;  // owned
};
