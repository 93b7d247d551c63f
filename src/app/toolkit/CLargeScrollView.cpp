/*
 * Scrolls documents larger than their window. model_ holds the document size, position and bar
 * values; the views convert coordinates, repaint and copy those values to the bar controls. Bar
 * and wheel input ends in OnScrollBy, which moves the model and lets ScrolledBy refresh bars and
 * window. CScrollViewWHeader adds a notice to its dependents after a scroll, resize or new
 * document size, and CScrollHeader answers by taking over the view's extent and position.
 * CListScrollView builds its document height from separate row heights, counted from row 1.
 */
#include "app/toolkit/CLargeScrollView.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

#include "ui/CDC.h"
#include "ui/UiConstants.h"

namespace {

CRect Intersect(const CRect& a, const CRect& b) {
  // Rectangles that do not meet give an inverted result, such as left 20 and right 10 for 0..10
  // and 20..30, so callers test IsRectEmpty before using it.
  return CRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom));
}

int SystemBarExtent() {
  return QApplication::style() != nullptr
             ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent)
             : 16;
}

}  // namespace

// ---- CLargeScrollView ----

CLargeScrollView::CLargeScrollView() = default;
CLargeScrollView::~CLargeScrollView() = default;

bool CLargeScrollView::CreateView(CWnd* parent, const CRect& rect, UINT id, DWORD style) {
  if (!CreateEx(0, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE | style, rect, parent, id)) {
    return false;
  }
  // The bars depend on the client size, which can be read only once the window exists. A document
  // size set earlier is already in the model and takes effect here.
  UpdateBars();
  return true;
}

void CLargeScrollView::SetDocSize(long cx, long cy) {
  model_.SetDocSize(CSize(int(cx), int(cy)));
  if (IsWindow()) UpdateBars();
}

void CLargeScrollView::SetScrollSizes(const CSize* page, const CSize* line) {
  model_.SetScrollSizes(page, line);
}

void CLargeScrollView::ScrollToPosition(long x, long y) {
  const CSize moved = model_.ScrollToPosition(CPoint(int(x), int(y)));
  ScrolledBy(moved);
}

void CLargeScrollView::GetVisibleClientRect(CRect* rect) const {
  CRect client;
  GetClientRect(&client);
  // Where the document ends inside the window, the rectangle ends with it: a document 300 wide,
  // unscrolled in a client 500 wide, gives a right edge of 300.
  const CPoint end = DocToClient(CPoint(model_.GetDocSize().cx, model_.GetDocSize().cy));
  client.right = std::min(client.right, end.x);
  client.bottom = std::min(client.bottom, end.y);
  *rect = client;
}

void CLargeScrollView::GetVisibleDocRect(CRect* rect) const {
  CRect client;
  GetVisibleClientRect(&client);
  *rect = ClientToDoc(client);
}

CPoint CLargeScrollView::DocToClient(CPoint p) const {
  // The position is the document point at the client's top left corner. At a vertical position of
  // 200, document y 250 is client y 50, and ClientToDoc adds the 200 back.
  const CPoint pos = model_.GetPosition();
  return CPoint(p.x - pos.x, p.y - pos.y);
}

CPoint CLargeScrollView::ClientToDoc(CPoint p) const {
  const CPoint pos = model_.GetPosition();
  return CPoint(p.x + pos.x, p.y + pos.y);
}

CRect CLargeScrollView::DocToClient(const CRect& r) const {
  CRect c = r;
  c.OffsetRect(-model_.GetPosition().x, -model_.GetPosition().y);
  return c;
}

CRect CLargeScrollView::ClientToDoc(const CRect& r) const {
  CRect c = r;
  c.OffsetRect(model_.GetPosition().x, model_.GetPosition().y);
  return c;
}

void CLargeScrollView::InvalidateDocRect(const CRect& rect, bool erase) {
  if (rect.IsRectEmpty() || !IsWindow()) return;
  CRect client;
  GetClientRect(&client);
  // Cutting to the client area first means a change outside the visible part causes no repaint.
  const CRect part = Intersect(DocToClient(rect), client);
  if (!part.IsRectEmpty()) InvalidateRect(&part, erase);
}

void CLargeScrollView::FillDocRect(CDC* dc, const CRect& rect, COLORREF color) {
  // clipBox_ is set by OnPrepareDC, so this and the two line helpers work only while painting,
  // after that call.
  const CRect part = Intersect(DocToClient(rect), clipBox_);
  if (!part.IsRectEmpty()) FillSolidRectKeepBk(dc, part, color);
}

void CLargeScrollView::DrawDocVLine(CDC* dc, long x, long top, long bottom) {
  const CPoint a = DocToClient(CPoint(int(x), int(top)));
  const CPoint b = DocToClient(CPoint(int(x), int(bottom)));
  if (a.x < clipBox_.left || a.x >= clipBox_.right) return;
  // Only the part inside the clip box is drawn: a line from -5000 to 9000 with a clip of 0 to 400
  // becomes 0 to 400. The ends must come in order, since top below bottom draws nothing.
  const int y0 = std::max(a.y, clipBox_.top), y1 = std::min(b.y, clipBox_.bottom);
  if (y0 >= y1) return;
  dc->MoveTo(a.x, y0);
  dc->LineTo(a.x, y1);
}

void CLargeScrollView::DrawDocHLine(CDC* dc, long y, long left, long right) {
  const CPoint a = DocToClient(CPoint(int(left), int(y)));
  const CPoint b = DocToClient(CPoint(int(right), int(y)));
  if (a.y < clipBox_.top || a.y >= clipBox_.bottom) return;
  const int x0 = std::max(a.x, clipBox_.left), x1 = std::min(b.x, clipBox_.right);
  if (x0 >= x1) return;
  dc->MoveTo(x0, a.y);
  dc->LineTo(x1, a.y);
}

bool CLargeScrollView::OnScroll(UINT code, UINT pos, bool doScroll) {
  const CPoint old = model_.GetPosition();
  CPoint want = old;
  // One code holds both axes, horizontal in the low byte and vertical in the next, and 0xFF leaves
  // an axis where it is. 0x01FF is thus one line down with no sideways move.
  const UINT h = code & 0xFF, v = (code >> 8) & 0xFF;
  if (h != 0xFF) want.x = model_.PositionForCode(ScrollModel::kHorizontal, h, int32_t(pos));
  if (v != 0xFF) want.y = model_.PositionForCode(ScrollModel::kVertical, v, int32_t(pos));
  // Going through OnScrollBy instead of moving the model directly lets the derived views send
  // their notice or pass the scroll on.
  const bool scrolled = OnScrollBy(CSize(want.x - old.x, want.y - old.y), doScroll);
  if (scrolled && doScroll && IsWindow()) UpdateWindow();
  return scrolled;
}

bool CLargeScrollView::OnScrollBy(CSize delta, bool doScroll) {
  CSize moved;
  const bool changed = model_.ScrollBy(delta, doScroll, &moved);
  // The model reports in moved how far it really went, and the repaint depends on that, not on the
  // distance asked for.
  if (changed && doScroll) ScrolledBy(moved);
  return changed;
}

void CLargeScrollView::ScrolledBy(CSize moved) {
  if (moved == CSize() || !IsWindow()) return;
  ApplyBars();
  // The whole client area is painted again at the new position; no pixels are shifted.
  Invalidate(false);
}

void CLargeScrollView::OnPrepareDC(CDC* dc) {
  CView::OnPrepareDC(dc);
  // Taken after the base class has prepared the context, so that it describes the state the
  // drawing helpers will work in.
  dc->GetClipBox(&clipBox_);
}

void CLargeScrollView::UpdateBars() {
  if (inUpdateBars_) return;
  // Changing the bars can bring a size notice back into this view, and the flag makes OnSize and a
  // nested call return at once. It is cleared on the last line, so a return added in between would
  // leave the view ignoring later size changes.
  inUpdateBars_ = true;
  const CPoint before = model_.GetPosition();
  // The window's own size: a view made by the caller may not have had a
  // size notice yet.
  CRect client;
  GetClientRect(&client);
  if (client.Size() != model_.GetTrueClientSize()) {
    model_.SetTrueClientSize(client.Size());
  } else {
    model_.UpdateBars();
  }
  ApplyBars();
  // A smaller document or larger window can force the model to another position, and then the
  // whole content has moved.
  if (model_.GetPosition() != before) Invalidate(false);
  inUpdateBars_ = false;
}

// The plain view has no bar controls to set; CScrollViewExtBars supplies the version that does.
void CLargeScrollView::ApplyBars() {}

void CLargeScrollView::OnSize(UINT type, int cx, int cy) {
  if (inUpdateBars_) return;
  const CPoint before = model_.GetPosition();
  model_.SetTrueClientSize(CSize(cx, cy));
  ApplyBars();
  if (model_.GetPosition() != before) Invalidate(false);
}

bool CLargeScrollView::OnMouseWheel(UINT flags, short delta, CPoint) {
  ScrollModel::Axis axis;
  if (!model_.WheelAxis(flags, &axis)) return false;
  // The desktop's own lines per notch.
  const int32_t step = model_.WheelStep(axis, delta, int(GetWheelScrollLines()));
  const CSize d = axis == ScrollModel::kVertical ? CSize(0, step) : CSize(step, 0);
  if (step != 0 && OnScrollBy(d, true)) UpdateWindow();
  // The wheel counts as handled even when nothing moved, for instance at the end of the document;
  // false is left for flags that name no axis.
  return true;
}

void CLargeScrollView::OnHScroll(UINT code, UINT pos, CWnd* bar) {
  CScrollBar* own = GetScrollBarCtrl(0);
  if (bar != nullptr && bar != own) return;
  // While the thumb is dragged the position is read from the control, because a scroll message has
  // room for only 16 bits and a long document needs more.
  if ((code == SB_THUMBTRACK || code == SB_THUMBPOSITION) && own != nullptr) {
    pos = UINT(own->GetTrackPos());
  }
  OnScroll((code & 0xFF) | 0xFF00, pos, true);
}

void CLargeScrollView::OnVScroll(UINT code, UINT pos, CWnd* bar) {
  CScrollBar* own = GetScrollBarCtrl(1);
  if (bar != nullptr && bar != own) return;
  if ((code == SB_THUMBTRACK || code == SB_THUMBPOSITION) && own != nullptr) {
    pos = UINT(own->GetTrackPos());
  }
  // The mirror of OnHScroll: the code goes into the second byte and 0xFF in the low byte keeps the
  // horizontal position.
  OnScroll(0xFF | ((code & 0xFF) << 8), pos, true);
}

AutoScrollView CLargeScrollView::GetAutoScrollView() const {
  AutoScrollView v;
  if (IsWindow()) GetClientRect(&v.client);
  GetVisibleDocRect(&v.visibleDoc);
  v.docWidth = model_.GetDocSize().cx;
  return v;
}

// ---- CScrollViewExtBars ----

class CScrollViewExtBars::BarHolder final : public CWnd {
 public:
  // The holder is a child of the view's parent and the bar is a child of the holder. The bar's
  // messages therefore arrive at the holder, which passes them to the view.
  BarHolder(CScrollViewExtBars& view, bool vertical) : view_(view), vertical_(vertical) {}
  bool Make(CWnd* parent, bool visible) {
    // The holder alone carries the visibility, while the bar inside is created visible, so
    // LayoutBars shows or hides both through the holder. The 10 by 10 size lasts only until that
    // layout.
    if (!CreateEx(0, kCustomWindowClass, "", WS_CHILD | (visible ? WS_VISIBLE : 0),
                  CRect(0, 0, 10, 10), parent, vertical_ ? kVertScrollBarId : kHorzScrollBarId)) {
      return false;
    }
    return bar.Create("scrollbar", "", WS_CHILD | WS_VISIBLE | (vertical_ ? SBS_VERT : SBS_HORZ),
                      CRect(0, 0, 10, 10), this, vertical_ ? kVertScrollBarId : kHorzScrollBarId);
  }
  void OnSize(UINT, int cx, int cy) override {
    if (bar.IsWindow()) bar.MoveWindow(0, 0, cx, cy);
  }
  // Passing the bar along satisfies the view's check that the notice comes from its own control.
  void OnHScroll(UINT code, UINT pos, CWnd*) override { view_.OnHScroll(code, pos, &bar); }
  void OnVScroll(UINT code, UINT pos, CWnd*) override { view_.OnVScroll(code, pos, &bar); }

  CScrollBar bar;

 private:
  CScrollViewExtBars& view_;
  bool vertical_;
};

CScrollViewExtBars::~CScrollViewExtBars() {
  // Either pointer can be null, when the bars were never made or their creation stopped early;
  // deleting null does nothing.
  delete hBar_;
  delete vBar_;
}

int CScrollViewExtBars::CreateWithBars(const CRect& margins, bool showHBar, bool showVBar) {
  CWnd* parent = GetParent();
  // Returns 1 on success, 0 without a window or parent or when the horizontal bar fails, and -1
  // when the vertical one fails. Holders already made stay with the view until its destructor.
  if (!IsWindow() || parent == nullptr) return 0;
  margins_ = margins;
  showHBar_ = showHBar;
  showVBar_ = showVBar;
  hBar_ = new BarHolder(*this, false);
  if (!hBar_->Make(parent, showHBar)) return 0;
  vBar_ = new BarHolder(*this, true);
  if (!vBar_->Make(parent, showVBar)) return -1;
  LayoutBars();
  ApplyBars();
  return 1;
}

CScrollBar* CScrollViewExtBars::GetScrollBarCtrl(int bar) const {
  // 0 is horizontal and 1 vertical, the same numbering ApplyBars uses for the model's axes. Null
  // means the bar has not been made.
  BarHolder* holder = bar == 0 ? hBar_ : vBar_;
  return holder != nullptr ? &holder->bar : nullptr;
}

void CScrollViewExtBars::OnSize(UINT type, int cx, int cy) {
  CLargeScrollView::OnSize(type, cx, cy);
  if (type != SIZE_MINIMIZED) LayoutBars();
}

void CScrollViewExtBars::LayoutBars() {
  CWnd* parent = GetParent();
  if (parent == nullptr || hBar_ == nullptr || vBar_ == nullptr) return;
  CRect client;
  parent->GetClientRect(&client);
  const int extent = SystemBarExtent();
  const bool hFits = client.Width() > margins_.left + margins_.right + extent;
  const bool vFits = client.Height() > margins_.top + margins_.bottom + extent;
  // Both answers are needed before either bar is placed, since each is shortened when the other
  // shows. In a 400 by 300 parent without margins and an extent of 16, the horizontal bar is 384
  // wide at y 284 and the vertical one 284 high at x 384, leaving the corner free.
  const bool showH = showHBar_ && hFits;
  const bool showV = showVBar_ && vFits;
  if (showH) {
    const int width = client.Width() - margins_.left - margins_.right - (showV ? extent : 0);
    hBar_->MoveWindow(margins_.left, client.bottom - margins_.bottom - extent, width, extent);
  }
  hBar_->ShowWindow(showH ? SW_SHOW : SW_HIDE);
  if (showV) {
    const int height = client.Height() - margins_.top - margins_.bottom - (showH ? extent : 0);
    vBar_->MoveWindow(client.right - margins_.right - extent, margins_.top, extent, height);
  }
  vBar_->ShowWindow(showV ? SW_SHOW : SW_HIDE);
}

void CScrollViewExtBars::ApplyBars() {
  CScrollBar* bars[2] = {GetScrollBarCtrl(0), GetScrollBarCtrl(1)};
  const CPoint pos = model_.GetPosition();
  for (int a = 0; a < 2; ++a) {
    if (bars[a] == nullptr || !bars[a]->IsWindow()) continue;
    const ScrollModel::Bar& b = model_.GetBar(ScrollModel::Axis(a));
    bars[a]->EnableWindow(b.enabled);
    // The control's range is the highest position, not the document's end: a rangeMax of 999 with
    // a page of 200 gives 800. A page larger than the document gives 0. The range is set before
    // the position, so that the new position is not held to the old range, and only the last call
    // redraws.
    bars[a]->SetScrollRange(0, std::max(b.rangeMax - b.page + 1, 0), false);
    bars[a]->SetPageSize(std::max(b.page, 0));
    bars[a]->SetScrollPos(a == 0 ? pos.x : pos.y, true);
  }
}

// ---- CScrollViewWHeader ----

void CScrollViewWHeader::SetDocSize(long cx, long cy) {
  CScrollViewExtBars::SetDocSize(cx, cy);
  // Sent after the base has stored the size, because a header reads it back during the notice.
  NotifyDependents(kNoticeViewDocSize, nullptr);
}

bool CScrollViewWHeader::OnScrollBy(CSize delta, bool doScroll) {
  const bool scrolled = CScrollViewExtBars::OnScrollBy(delta, doScroll);
  // Sent even when nothing moved; Resync compares positions first, so the extra notice costs a
  // header little.
  if (doScroll) NotifyDependents(kNoticeViewScrolled, nullptr);
  return scrolled;
}

void CScrollViewWHeader::OnSize(UINT type, int cx, int cy) {
  CScrollViewExtBars::OnSize(type, cx, cy);
  if (type != SIZE_MINIMIZED) NotifyDependents(kNoticeViewResized, nullptr);
}

// ---- CScrollHeader ----

void CScrollHeader::AttachToView(CScrollViewWHeader* view, bool vertical) {
  // The old view is let go before the new one is stored, so notices come from one view at a time.
  // A null view just detaches.
  if (followed_ != nullptr) RemoveDependency(followed_);
  followed_ = view;
  vertical_ = vertical;
  if (view != nullptr) {
    AddDependency(view);
    Resync();
  }
}

void CScrollHeader::Resync() {
  if (followed_ == nullptr) return;
  // The header's extent along its axis is the view's; across it, its own
  // client size.
  CRect client;
  if (IsWindow()) GetClientRect(&client);
  const CSize viewDoc = followed_->GetDocSize();
  const CSize doc = vertical_ ? CSize(client.Width(), viewDoc.cy) : CSize(viewDoc.cx, client.Height());
  if (doc != model_.GetDocSize()) {
    SetOwnDocSize(doc);
    Invalidate(false);
  }
  const CPoint viewPos = followed_->GetScrollPosition();
  const CPoint own = model_.GetPosition();
  const CPoint want = vertical_ ? CPoint(own.x, viewPos.y) : CPoint(viewPos.x, own.y);
  if (want != own) {
    // Straight to the view's position: the header may be shorter than the
    // view's client area, so its own limit must not hold it back.
    const CSize moved = model_.ScrollToPosition(want);
    ScrolledBy(moved);
    if (model_.GetPosition() != want) {
      // The document is stretched until the position fits. If the view is 1000 wide with a client
      // of 300, it can reach 700; a header with a client of 400 would stop at 600, so its document
      // becomes 700 + 400 = 1100.
      model_.SetDocSize(CSize(std::max(doc.cx, want.x + client.Width()),
                              std::max(doc.cy, want.y + client.Height())));
      ScrolledBy(model_.ScrollToPosition(want));
    }
    if (IsWindow()) UpdateWindow();
  }
}

void CScrollHeader::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  if (provider != followed_ || followed_ == nullptr) return;
  switch (reason) {
    case kNoticeViewScrolled:
    case kNoticeViewDocSize:
      Resync();
      break;
    case kNoticeViewResized: {
      Resync();
      if (!IsWindow() || !followed_->IsWindow()) break;
      CRect viewClient, own;
      followed_->GetClientRect(&viewClient);
      GetClientRect(&own);
      const CSize size = vertical_ ? CSize(own.Width(), viewClient.Height())
                                   : CSize(viewClient.Width(), own.Height());
      // Only the length along the header's axis changes, and its thickness and place stay. A new
      // size comes back through OnSize, which runs Resync again.
      SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
      break;
    }
    default:
      break;
  }
}

void CScrollHeader::OnSize(UINT type, int cx, int cy) {
  CLargeScrollView::OnSize(type, cx, cy);
  // The base may have moved the position to suit the new size, so it is matched to the view again.
  Resync();
}

void CScrollHeader::ScrollToPosition(long x, long y) {
  if (followed_ != nullptr) followed_->ScrollToPosition(x, y);
}

bool CScrollHeader::OnScrollBy(CSize delta, bool doScroll) {
  if (followed_ == nullptr) return false;
  // The header does not move itself: it drops the part across its axis and scrolls the view, whose
  // notice then brings the header along through Resync.
  if (vertical_) {
    delta.cx = 0;
  } else {
    delta.cy = 0;
  }
  return followed_->OnScrollBy(delta, doScroll);
}

// ---- CListScrollView ----

CListScrollView::CListScrollView() : rowHeights_(new CRowHeightsArray) {}

CListScrollView::~CListScrollView() { delete rowHeights_; }

int CListScrollView::Create(long rowHeight, const CRect& margins, bool showHBar, bool showVBar) {
  defaultRowHeight_ = rowHeight;
  rowHeights_->RemoveAll();
  // One line step is 30 pixels sideways or one default row down.
  const CSize line(30, int(rowHeight));
  SetScrollSizes(nullptr, &line);
  return CreateWithBars(margins, showHBar, showVBar);
}

void CListScrollView::InsertRows(long count, long afterRow) {
  if (count < 1) return;
  long first = afterRow + 1;
  rowHeights_->InsertValues(first, defaultRowHeight_, count);
  // An afterRow past the end is brought back to where the rows landed: inserting 2 after row 10 in
  // a list of 5 gives min(11, 7 - 2 + 1) = 6.
  first = std::min(first, rowHeights_->GetCount() - count + 1);
  const CSize doc = GetDocSize();
  SetDocSize(doc.cx, doc.cy + count * defaultRowHeight_);
  InvalidateDocRect(CRect(0, int(rowHeights_->GetRowTop(first)), GetDocSize().cx, GetDocSize().cy));
  // The notice lives on the stack, so a dependent must copy the row number if it needs it after
  // the call.
  RowsNotice grew{first};
  NotifyDependents(kNoticeRowsGrew, &grew);
}

void CListScrollView::RemoveRows(long count, long row) {
  if (count < 1 || row < 1 || row > rowHeights_->GetCount()) return;
  count = std::min(count, rowHeights_->GetCount() - row + 1);
  // Marked while the old heights and document size still hold, so the area the removed rows leave
  // at the bottom is repainted too. Their total height must likewise be summed before they are
  // deleted.
  InvalidateDocRect(CRect(0, int(rowHeights_->GetRowTop(row)), GetDocSize().cx, GetDocSize().cy));
  const long removed = rowHeights_->SumValues(row, row + count - 1);
  // The index stays the same because the following rows move up with each deletion.
  for (long i = 0; i < count; ++i) rowHeights_->DeleteValue(row);
  const CSize doc = GetDocSize();
  SetDocSize(doc.cx, doc.cy - removed);
  RowsNotice shrank{row};
  NotifyDependents(kNoticeRowsShrank, &shrank);
}

void CListScrollView::SetRowHeight(long row, long height) {
  if (row < 1 || row > rowHeights_->GetCount()) return;
  const long old = rowHeights_->GetValue(row);
  if (old == height) return;
  const CRect below(0, int(rowHeights_->GetRowTop(row)), GetDocSize().cx, GetDocSize().cy);
  // The repaint must cover the taller of the two layouts, so a shrinking row is marked before the
  // change and a growing one after it. Taking row 3 of ten 20-pixel rows to 50 marks 40 to 230.
  if (height < old) InvalidateDocRect(below);
  rowHeights_->SetValue(row, height);
  const CSize doc = GetDocSize();
  SetDocSize(doc.cx, doc.cy + (height - old));
  RowsNotice changed{row};
  if (height > old) {
    InvalidateDocRect(CRect(0, below.top, GetDocSize().cx, GetDocSize().cy));
    NotifyDependents(kNoticeRowsGrew, &changed);
  } else {
    NotifyDependents(kNoticeRowsShrank, &changed);
  }
}

void CListScrollView::ScrollRowIntoView(long row) {
  CRect visible;
  GetVisibleDocRect(&visible);
  CRect r;
  GetRowRect(row, &r);
  // Moves only as far as needed: with 100 to 300 visible, a row from 290 to 320 scrolls down by
  // 20. A row starting above the visible part is aligned at its top.
  if (r.top < visible.top) {
    OnScrollBy(CSize(0, r.top - visible.top), true);
  } else if (r.bottom > visible.bottom) {
    OnScrollBy(CSize(0, r.bottom - visible.bottom), true);
  }
}

void CListScrollView::GetRowRect(long row, CRect* rect) const {
  const int top = int(rowHeights_->GetRowTop(row));
  *rect = CRect(0, top, GetDocSize().cx, top + int(rowHeights_->GetRowHeight(row)));
}

void CListScrollView::OnDraw(CDC* dc) {
  CRect clip;
  dc->GetClipBox(&clip);
  CRect visible;
  GetVisibleClientRect(&visible);
  const CRect docClip = ClientToDoc(Intersect(clip, visible));
  const CRect docVisible = ClientToDoc(visible);
  long first = 0, last = 0;
  if (!rowHeights_->GetRowRange(docClip, &first, &last)) return;
  for (long row = first; row <= last; ++row) {
    CRect r;
    GetRowRect(row, &r);
    // The row gets its full height but only the visible width, in document coordinates, so DrawRow
    // has to convert before drawing.
    DrawRow(dc, row, CRect(docVisible.left, r.top, docVisible.right, r.bottom));
  }
}
