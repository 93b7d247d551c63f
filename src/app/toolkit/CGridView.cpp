/*
 * Connects a grid of equal cells to a scrolling window. Mouse, key and drag events are turned into
 * cells and passed to grid_, which holds the selection, focus, anchor and drop cell; the view then
 * repaints from that state. The document size comes from grid_ too, so a change of columns or rows
 * goes to the model first and to the scroll view second. Painting runs from OnDraw through
 * DrawCell to DrawCellFrame, and a derived view can step in at the last two.
 */
#include "app/toolkit/CGridView.h"

#include <algorithm>

#include "app/base/InterfaceUtilities.h"
#include "ui/CDC.h"
#include "ui/CGdiObject.h"
#include "ui/CWinApp.h"
#include "ui/GdiConstants.h"
#include "ui/InputState.h"
#include "ui/UiConstants.h"

namespace {

// The high bit of GetKeyState says the key is down; the low bit is the toggle state and is masked
// out.
bool KeyHeld(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

void RepaintMainWindow() {
  if (CWnd* main = AfxGetMainWnd()) main->UpdateWindow();
}

}  // namespace

// Turns drag callbacks into cells and leaves the decisions to the view's DropEffectOver and
// OnDropOnCell. The view owns this object and revokes it before deleting it, so view_ stays valid
// while callbacks can arrive.
class CGridView::DropTarget final : public COleDropTarget {
 public:
  explicit DropTarget(CGridView& view) : view_(view) {}
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD keyState, CPoint point) override {
    view_.grid_.SetDropCell(GridModel::kNoCell);
    return Over(data, keyState, point);
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD keyState, CPoint point) override {
    return Over(data, keyState, point);
  }
  void OnDragLeave(CWnd*) override { Highlight(GridModel::kNoCell); }
  bool OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint point) override {
    // The highlight goes before the drop is handled, so a handler that repaints or opens a dialog
    // does not leave it on screen. A drop outside the grid still reaches OnDropOnCell, with
    // kNoCell.
    Highlight(GridModel::kNoCell);
    CPoint cell = GridModel::kNoCell;
    view_.HitTest(point, &cell);
    return view_.OnDropOnCell(data, effect, cell);
  }

 private:
  DROPEFFECT Over(COleDataObject* data, DWORD keyState, CPoint point) {
    CPoint cell = GridModel::kNoCell;
    view_.HitTest(point, &cell);
    Highlight(cell);
    return view_.DropEffectOver(data, keyState, cell);
  }
  void Highlight(CPoint cell) {
    const CPoint old = view_.grid_.DropCell();
    // Drag moves arrive constantly; those within one cell stop here and cause no repaint.
    if (old == cell) return;
    view_.grid_.SetDropCell(cell);
    view_.InvalidateCell(old);
    view_.InvalidateCell(cell);
    view_.UpdateWindow();
  }
  CGridView& view_;
};

CGridView::CGridView() = default;

CGridView::~CGridView() {
  if (dropTarget_ != nullptr) dropTarget_->Revoke();
  delete dropTarget_;
}

void CGridView::Initialize(int32_t cellWidth, int32_t cellHeight) {
  grid_.SetCellSize(cellWidth, cellHeight);
  // Registration happens once, and only when the window exists. A call before that stores the cell
  // size, and a later call can still register.
  if (dropTarget_ == nullptr && IsWindow()) {
    dropTarget_ = new DropTarget(*this);
    dropTarget_->Register(this);
  }
}

void CGridView::SetGridSize(int columns, int rows) {
  grid_.SetGridSize(columns, rows);
  const CSize doc = grid_.DocSize();
  SetDocSize(doc.cx, doc.cy);
  ScrollToPosition(0, 0);
  if (IsWindow()) Invalidate();
}

void CGridView::SetRowCount(int rows) {
  if (rows == grid_.Rows()) return;
  grid_.SetRowCount(rows);
  const CSize doc = grid_.DocSize();
  SetDocSize(doc.cx, doc.cy);
  if (IsWindow()) Invalidate();
}

bool CGridView::HitTest(CPoint clientPoint, CPoint* cell) const {
  return grid_.HitTest(ClientToDoc(clientPoint), cell);
}

void CGridView::EnsureCellVisible(CPoint cell) {
  if (!grid_.Contains(cell)) return;
  CRect client;
  GetClientRect(&client);
  const CRect r = grid_.CellRect(cell);
  const CPoint pos = GetScrollPosition();
  CSize delta;
  // Scrolls by the least that brings the cell in. With a client height of 200 at position 100, a
  // cell ending at 340 gives 340 - 300 = 40 pixels down.
  if (r.left < pos.x) {
    delta.cx = r.left - pos.x;
  } else if (r.right > pos.x + client.Width()) {
    delta.cx = r.right - (pos.x + client.Width());
  }
  if (r.top < pos.y) {
    delta.cy = r.top - pos.y;
  } else if (r.bottom > pos.y + client.Height()) {
    delta.cy = r.bottom - (pos.y + client.Height());
  }
  if (delta != CSize() && OnScrollBy(delta, true)) UpdateWindow();
}

void CGridView::InvalidateCell(CPoint cell) {
  if (!grid_.Contains(cell)) return;
  CRect r = grid_.CellRect(cell);
  // The focus rectangle reaches one pixel beyond the cell.
  r = CRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
  InvalidateDocRect(r, false);
}

void CGridView::SelectOnly(CPoint cell) {
  grid_.SelectOnly(cell);
  // The whole client area is repainted because cells that lose their selection change as well. No
  // erase is needed, as DrawCell fills the cell's face itself.
  if (IsWindow()) Invalidate(false);
}

void CGridView::DeselectAll(bool clearFocus) {
  grid_.DeselectAll(clearFocus);
  if (IsWindow()) Invalidate(false);
}

void CGridView::ExtendSelection(CPoint cell) {
  grid_.ExtendSelection(cell);
  if (IsWindow()) Invalidate(false);
}

void CGridView::DrawCellFrame(CDC* dc, CPoint cell, const CRect& r) {
  const bool lastColumn = cell.x == grid_.Columns() - 1;
  const bool lastRow = cell.y == grid_.Rows() - 1;
  CPen shadow(PS_SOLID, 1, gStandardColors.shadow);
  CPen light(PS_SOLID, 1, GetSysColor(COLOR_3DHILIGHT));
  CPen* old = dc->SelectObject(&shadow);
  // The inner line 2 pixels in, the outer one 1 pixel in, along the right
  // and bottom edges; the grid's own last edge is left to the outer frame.
  const int shortenX = lastColumn ? 0 : 2;
  const int shortenY = lastRow ? 0 : 2;
  // LineTo leaves out its end point. In a cell ending at 100, the shadow stops at pixel 98, where
  // it meets the horizontal one; in the last row it runs on to 99.
  dc->MoveTo(r.right - 2, r.top);
  dc->LineTo(r.right - 2, r.bottom - shortenY + (lastRow ? 0 : 1));
  dc->MoveTo(r.left, r.bottom - 2);
  dc->LineTo(r.right - shortenX + (lastColumn ? 0 : 1), r.bottom - 2);
  dc->SelectObject(&light);
  dc->MoveTo(r.right - 1, r.top);
  dc->LineTo(r.right - 1, r.bottom);
  dc->MoveTo(r.left, r.bottom - 1);
  dc->LineTo(r.right, r.bottom - 1);
  dc->SelectObject(old);
  // For a cell from 0 to 100 the fill covers pixels 1 to 95 and the focus frame lies on 0 and 96,
  // clear of the fill and of the bevel at 98 and 99.
  const CRect inner(r.left + 1, r.top + 1, r.right - 4, r.bottom - 4);
  if (grid_.ShowsHighlight(cell, hasFocus_)) {
    dc->FillSolidRect(inner, gStandardColors.highlight);
  }
  if (hasFocus_ && grid_.Focus() == cell) {
    dc->DrawFocusRect(CRect(inner.left - 1, inner.top - 1, inner.right + 1, inner.bottom + 1));
  }
}

void CGridView::DrawCell(CDC* dc, CPoint cell) {
  const CRect r = DocToClient(grid_.CellRect(cell));
  CRect clip;
  dc->GetClipBox(&clip);
  if (r.right <= clip.left || r.left >= clip.right || r.bottom <= clip.top || r.top >= clip.bottom) {
    return;
  }
  dc->FillSolidRect(r, gStandardColors.face);
  DrawCellFrame(dc, cell, r);
}

void CGridView::OnDraw(CDC* dc) {
  CRect clip;
  dc->GetClipBox(&clip);
  CRect doc = ClientToDoc(clip);
  // Right and bottom are exclusive, so the shift makes them the last pixel painted: with cells 100
  // wide, a clip ending at 200 gives 199 / 100 = column 1, not 2. It can also add a column or row
  // before the clip, which DrawCell skips. The divisions need a cell size other than zero.
  doc.OffsetRect(-1, -1);
  const int w = grid_.CellWidth(), h = grid_.CellHeight();
  const int c0 = std::max(doc.left / w, 0), c1 = std::min(doc.right / w, grid_.Columns() - 1);
  const int r0 = std::max(doc.top / h, 0), r1 = std::min(doc.bottom / h, grid_.Rows() - 1);
  for (int row = r0; row <= r1; ++row) {
    for (int column = c0; column <= c1; ++column) DrawCell(dc, CPoint(column, row));
  }
}

void CGridView::OnSize(UINT type, int cx, int cy) {
  CLargeScrollView::OnSize(type, cx, cy);
  const int w = grid_.CellWidth(), h = grid_.CellHeight();
  // A page is a whole number of cells and at least one: with cells 100 wide, a width of 250 pages
  // by 200 and a width of 60 by 100.
  const CSize page(std::max(cx / w, 1) * w, std::max(cy / h, 1) * h);
  const CSize line(w, h);
  SetScrollSizes(&page, &line);
}

void CGridView::OnLButtonDown(UINT flags, CPoint point) {
  RepaintMainWindow();
  SetFocus();
  CPoint cell = GridModel::kNoCell;
  HitTest(point, &cell);
  // The model decides whether the press starts a drag and calls back if so. The lambda refers to
  // this call's point, so it must not be kept after the call returns.
  grid_.LeftButtonDown(cell, (flags & MK_SHIFT) != 0, (flags & MK_CONTROL) != 0,
                       [&] { return BeginDrag(point); });
  Invalidate(false);
}

void CGridView::OnRButtonDown(UINT flags, CPoint point) {
  RepaintMainWindow();
  SetFocus();
  CPoint cell = GridModel::kNoCell;
  HitTest(point, &cell);
  grid_.RightButtonDown(cell, (flags & MK_SHIFT) != 0, (flags & MK_CONTROL) != 0,
                        [&] { return BeginDrag(point); });
  Invalidate(false);
}

bool CGridView::OnGridKeyDown(UINT vk) {
  GridModel::KeyHooks hooks;
  hooks.scrollPage = [this](int direction) {
    // The low byte 0xFF leaves the horizontal axis alone and the next byte carries the vertical
    // code. The visible area is read after the scroll, so the model gets the page now on screen.
    OnScroll(0xFF | ((direction < 0 ? SB_PAGEUP : SB_PAGEDOWN) << 8), 0, true);
    CRect visible;
    GetVisibleDocRect(&visible);
    return visible;
  };
  hooks.ensureVisible = [this](CPoint cell) { EnsureCellVisible(cell); };
  const bool handled = grid_.KeyDown(vk, KeyHeld(VK_SHIFT), KeyHeld(VK_CONTROL), hooks);
  if (handled) Invalidate(false);
  return handled;
}

bool CGridView::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->hwnd == GetSafeHwnd()) {
    return OnGridKeyDown(UINT(msg->wParam));
  }
  return CLargeScrollView::PreTranslateMessage(msg);
}

void CGridView::OnSetFocus(CWnd*) {
  hasFocus_ = true;
  Invalidate(false);
}

void CGridView::OnKillFocus(CWnd*) {
  hasFocus_ = false;
  // Without the anchor, a Shift click after the focus returns does not extend from a cell chosen
  // before it left.
  grid_.SetAnchor(GridModel::kNoCell);
  Invalidate(false);
}

DROPEFFECT CGridView::DropEffectOver(COleDataObject*, DWORD keyState, CPoint cell) const {
  // The data is not looked at here, so a derived view that accepts only some kinds must override
  // this.
  if (GridModel::IsNone(cell)) return DROPEFFECT_NONE;
  return (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}
