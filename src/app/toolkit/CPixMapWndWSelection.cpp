/*
 * Paints a picture stretched into a framed window with a selection rectangle over it, and turns
 * mouse and keyboard messages into calls on logic_. That object holds the selection and the drag,
 * and works back on the window through three callbacks that Setup installs: repaint, take the
 * mouse, let it go. Painting and the choice of cursor both ask logic_ for the rectangle in window
 * coordinates, so this class keeps no copy of it.
 */
#include "app/toolkit/CPixMapWndWSelection.h"

#include "app/base/InterfaceUtilities.h"
#include "ui/CDC.h"
#include "ui/CGdiObject.h"
#include "ui/Cursors.h"
#include "ui/GdiConstants.h"
#include "ui/UiConstants.h"

namespace {

UINT CursorIdOf(SelectionCursor c) {
  switch (c) {
    case kCursorMove:
      return IDC_SIZEALL;
    case kCursorNWSE:
      return IDC_SIZENWSE;
    case kCursorNESW:
      return IDC_SIZENESW;
    case kCursorNS:
      return IDC_SIZENS;
    case kCursorWE:
      return IDC_SIZEWE;
    default:
      return IDC_ARROW;
  }
}

}  // namespace

bool CPixMapWndWSelection::CreatePicture(CWnd* parent, const CRect& rect, UINT id) {
  return CreateEx(0, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void CPixMapWndWSelection::Setup(CSize displaySize, const CRect& selection, CBitmap* picture,
                                 CBureaucrat* supervisor) {
  // OnPaint reads the bitmap through this pointer each time, so the bitmap must live until another
  // Setup replaces it or the window stops painting.
  picture_ = picture;
  const CSize pictureSize = picture != nullptr ? picture->GetBitmapDimension() : displaySize;
  logic_.Setup(displaySize, selection, pictureSize, supervisor);
  // The IsWindow tests let Setup run before CreatePicture. Nothing needs erasing, because the two
  // frames and the picture area together cover the client area.
  logic_.onChanged = [this] {
    if (IsWindow()) Invalidate(false);
  };
  logic_.onCapture = [this] {
    if (IsWindow()) SetCapture();
  };
  logic_.onRelease = [this] {
    // ReleaseCapture would also take the mouse from another window of this thread, so it is called
    // only while this one holds it.
    if (CWnd::GetCapture() == this) ReleaseCapture();
  };
}

void CPixMapWndWSelection::SetSelection(const CRect& selection, bool notify) {
  logic_.SetSelection(selection, notify);
  if (notify && IsWindow()) UpdateWindow();
}

void CPixMapWndWSelection::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The double 3D frame, then the picture 2 pixels in.
  dc.Draw3dRect(client, gStandardColors.shadow, GetSysColor(COLOR_3DHILIGHT));
  CRect inner(client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
  dc.Draw3dRect(inner, RGB(0, 0, 0), gStandardColors.midpoint);
  // A client area 104 pixels wide leaves columns 2 to 101, so the picture is drawn 100 wide.
  const CRect area(2, 2, client.right - 2, client.bottom - 2);
  if (picture_ != nullptr) {
    const CSize size = picture_->GetBitmapDimension();
    CDC source;
    source.CreateCompatibleDC(&dc);
    CBitmap* old = source.SelectObject(picture_);
    dc.StretchBlt(area.left, area.top, area.Width(), area.Height(), &source, 0, 0, size.cx, size.cy,
                  SRCCOPY);
    // A bitmap can be selected into one memory context at a time, so the picture is taken out
    // again before the context goes.
    source.SelectObject(old);
  } else {
    dc.FillSolidRect(area, RGB(0, 0, 0));
  }
  // The selection: a dotted outline in the highlight colour on white, and
  // the handles filled with the highlight colour.
  const CRect sel = logic_.SelectionInWindow();
  // The pen is destroyed before dc at the end of the function, so the old pen must be back in dc
  // by then.
  CPen dotted(PS_DOT, 1, gStandardColors.highlight);
  CPen* oldPen = dc.SelectObject(&dotted);
  const COLORREF oldBk = dc.SetBkColor(RGB(255, 255, 255));
  // Right and bottom lie just outside the rectangle, hence the - 1: a selection from 10 to 20 is
  // drawn at 10 and 19. The first corner is repeated because Polyline does not close the figure.
  const CPoint corners[5] = {{sel.left, sel.top}, {sel.right - 1, sel.top},
                             {sel.right - 1, sel.bottom - 1}, {sel.left, sel.bottom - 1},
                             {sel.left, sel.top}};
  dc.Polyline(corners, 5);
  dc.SetBkColor(oldBk);
  dc.SelectObject(oldPen);
  for (const SelectionHandleInfo& h : kSelectionHandles) {
    dc.FillSolidRect(SelectionHandleRect(sel, h.mask), gStandardColors.highlight);
  }
}

void CPixMapWndWSelection::OnLButtonDown(UINT flags, CPoint point) {
  logic_.ButtonDown(point, flags);
}

void CPixMapWndWSelection::OnMouseMove(UINT flags, CPoint point) {
  if (logic_.Dragging()) {
    logic_.MouseMove(point, flags);
    // Paint messages wait behind mouse input, so painting at once keeps the rectangle up with the
    // pointer.
    UpdateWindow();
    return;
  }
  SetCursor(LoadStandardCursor(CursorIdOf(SelectionCursorAt(logic_.SelectionInWindow(), point))));
}

void CPixMapWndWSelection::OnLButtonUp(UINT, CPoint) { logic_.ButtonUp(); }

// Escape is swallowed only while a drag is running; otherwise the base class sees it and it keeps
// its usual meaning.
bool CPixMapWndWSelection::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && logic_.Dragging()) {
    logic_.Cancel();
    return true;
  }
  return CWnd::PreTranslateMessage(msg);
}

void CPixMapWndWSelection::OnCancelMode() { logic_.Cancel(); }
