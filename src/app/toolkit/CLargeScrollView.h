#pragma once
// The scrolling views every window of the program derives from. Sizes and
// positions are signed 32-bit pixels (a long programme's timeline is far
// wider than 16 bits); the arithmetic lives in ScrollModel.
//
//   CLargeScrollView     the document, the position, scroll codes, wheel
//   CScrollViewExtBars   its scroll bars are controls in the parent, laid
//                        out along the parent's bottom and right edges
//   CScrollViewWHeader   tells header views of scrolling (kNoticeViewScrolled), document
//                        size (kNoticeViewDocSize) and resizing (kNoticeViewResized)
//   CScrollHeader        a ruler or label strip following one axis
//   CListScrollView      a column of rows of varying height
#include <cstdint>

#include "app/toolkit/DragTask.h"
#include "app/toolkit/ScrollModel.h"
#include "app/toolkit/ToolkitGeometry.h"
#include "foundation/CBureaucrat.h"
#include "ui/CFrameWnd.h"
#include "ui/Controls.h"

class CDC;

// Ids of the external scroll bars.
constexpr UINT kHorzScrollBarId = 900;
constexpr UINT kVertScrollBarId = 901;

// Notices of CScrollViewWHeader and CListScrollView.
// The row from which a list's rows grew or shrank.
struct RowsNotice {
  long row = 0;
};
inline constexpr NoticeName<void> kNoticeViewScrolled{8200};
inline constexpr NoticeName<void> kNoticeViewDocSize{8201};
inline constexpr NoticeName<void> kNoticeViewResized{8202};
inline constexpr NoticeName<const RowsNotice> kNoticeRowsGrew{8300};
inline constexpr NoticeName<const RowsNotice> kNoticeRowsShrank{8301};

class CLargeScrollView : public CView, public DragTaskView {
 public:
  CLargeScrollView();
  ~CLargeScrollView() override;

  // Makes the view's window (a custom-drawn child of `parent`).
  bool CreateView(CWnd* parent, const CRect& rect, UINT id, DWORD style = 0);

  virtual void SetDocSize(long cx, long cy);
  CSize GetDocSize() const { return model_.GetDocSize(); }
  // Null: automatic (client - 1, and a tenth of it for the line).
  void SetScrollSizes(const CSize* page, const CSize* line);
  CPoint GetScrollPosition() const { return model_.GetPosition(); }
  virtual void ScrollToPosition(long x, long y);
  // Client rectangle cut to the document; the same in document coordinates.
  virtual void GetVisibleClientRect(CRect* rect) const;
  virtual void GetVisibleDocRect(CRect* rect) const;
  CPoint DocToClient(CPoint p) const;
  CPoint ClientToDoc(CPoint p) const;
  CRect DocToClient(const CRect& r) const;
  CRect ClientToDoc(const CRect& r) const;
  void InvalidateDocRect(const CRect& rect, bool erase = true);

  // Drawing clipped to the clip box of the last prepared context
  // (document coordinates).
  void FillDocRect(CDC* dc, const CRect& rect, COLORREF color);
  void DrawDocVLine(CDC* dc, long x, long top, long bottom);
  void DrawDocHLine(CDC* dc, long y, long left, long right);

  // The low byte of `code` is the horizontal scroll code, the high byte
  // the vertical one (0xFF: none). `pos` is the 32-bit track position.
  virtual bool OnScroll(UINT code, UINT pos, bool doScroll = true);
  virtual bool OnScrollBy(CSize delta, bool doScroll = true);
  void SetWheelScrollsHorizontally(bool on) { model_.SetWheelScrollsHorizontally(on); }

  // The separate scroll-bar controls (null when the view has none).
  virtual CScrollBar* GetScrollBarCtrl(int bar) const { return nullptr; }
  ScrollModel& Model() { return model_; }
  const ScrollModel& Model() const { return model_; }

  // ---- framework ----
  void OnPrepareDC(CDC* dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  bool OnMouseWheel(UINT flags, short delta, CPoint point) override;
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
  // Views made by the caller are not deleted by their window.
  void PostNcDestroy() override {}

  // ---- DragTaskView ----
  AutoScrollView GetAutoScrollView() const override;
  bool ScrollViewBy(CSize delta) override { return OnScrollBy(delta, true); }
  CWnd* DragWindow() override { return this; }

 protected:
  void UpdateBars();
  // Puts the model's bars and position on the bar controls.
  virtual void ApplyBars();
  // Moves the contents after the position changed by `moved`.
  void ScrolledBy(CSize moved);

  ScrollModel model_;
  CRect clipBox_;
  bool inUpdateBars_ = false;
};

class CScrollViewExtBars : public CLargeScrollView {
 public:
  ~CScrollViewExtBars() override;
  // 1 made; 0 no parent or the horizontal bar failed; -1 the vertical bar
  // failed. The view's window must exist.
  virtual int CreateWithBars(const CRect& margins, bool showHBar, bool showVBar);
  CScrollBar* GetScrollBarCtrl(int bar) const override;
  void OnSize(UINT type, int cx, int cy) override;
  // Lays the bars out in the parent's client area.
  void LayoutBars();

 protected:
  void ApplyBars() override;

  // Each bar sits in a holder window in the parent that hands the bar's
  // scroll codes to this view.
  class BarHolder;
  BarHolder* hBar_ = nullptr;  // owned
  BarHolder* vBar_ = nullptr;  // owned
  CRect margins_;
  bool showHBar_ = false;
  bool showVBar_ = false;
};

class CScrollViewWHeader : public CScrollViewExtBars, public CBureaucrat {
 public:
  void SetDocSize(long cx, long cy) override;
  bool OnScrollBy(CSize delta, bool doScroll = true) override;
  void OnSize(UINT type, int cx, int cy) override;
};

class CScrollHeader : public CLargeScrollView, public CBureaucrat {
 public:
  // Follows the view along one axis (vertical: track labels beside it;
  // horizontal: a ruler above it). Null follows nothing.
  void AttachToView(CScrollViewWHeader* view, bool vertical);
  CScrollViewWHeader* FollowedView() const { return followed_; }
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;
  void OnSize(UINT type, int cx, int cy) override;
  // The header's document follows the view's; its scrolling is the view's.
  void SetDocSize(long cx, long cy) override {}
  void ScrollToPosition(long x, long y) override;
  bool OnScrollBy(CSize delta, bool doScroll = true) override;

 private:
  void Resync();
  void SetOwnDocSize(CSize size) { CLargeScrollView::SetDocSize(size.cx, size.cy); }

  CScrollViewWHeader* followed_ = nullptr;
  bool vertical_ = false;
};

class CListScrollView : public CScrollViewWHeader {
 public:
  CListScrollView();
  ~CListScrollView() override;
  // Line size 30 across and one row down, automatic page.
  virtual int Create(long rowHeight, const CRect& margins, bool showHBar, bool showVBar);
  void InsertRows(long count, long afterRow);
  void RemoveRows(long count, long row);
  void SetRowHeight(long row, long height);
  void ScrollRowIntoView(long row);
  void GetRowRect(long row, CRect* rect) const;
  long GetRowCount() const { return rowHeights_->GetCount(); }
  const CRowHeightsArray& RowHeights() const { return *rowHeights_; }

  void OnDraw(CDC* dc) override;
  virtual void DrawRow(CDC* dc, long row, const CRect& rowRect) = 0;

 protected:
  CRowHeightsArray* rowHeights_;  // owned
  long defaultRowHeight_ = 0;
};
