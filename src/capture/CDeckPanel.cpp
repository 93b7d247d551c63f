/*
 * Draws the transport buttons and turns mouse events into calls on the panel's logic, which is
 * shared with the owner and not owned here. The mouse handlers record whether a button is held and
 * what lies under the pointer; Idle passes both on with the time, then redraws if the lit button
 * or the greyed state differs from what Draw last recorded. Owners must keep calling Idle, because
 * holds and changes of the deck's mode are followed there, and the handlers use its last tick as
 * their time.
 */
#include "capture/CDeckPanel.h"

#include "ui/CDC.h"
#include "ui/UiConstants.h"

namespace {
constexpr UINT kBmpBackground = 24579;
constexpr COLORREF kPanel = RGB(58, 60, 66), kFace = RGB(196, 198, 204);
constexpr COLORREF kLight = RGB(240, 240, 244), kShadow = RGB(90, 92, 98);
constexpr COLORREF kLitFace = RGB(0, 156, 255), kInk = RGB(24, 24, 28), kGrey = RGB(150, 150, 156);

using Panel = DVDeckPanelLogic;

// The button lit for each panel mode (shuttles light the wind buttons).
int ButtonOfMode(int mode) {
  switch (mode) {
    case Panel::kRewind:
    case Panel::kShuttleBack: return Panel::kBtnRewind;
    case Panel::kFastForward:
    case Panel::kShuttleForward: return Panel::kBtnFastForward;
    case Panel::kPlay:
    case Panel::kPause: return Panel::kBtnPlayPause;
    case Panel::kPrevFrame: return Panel::kBtnPrevFrame;
    case Panel::kNextFrame: return Panel::kBtnNextFrame;
    case Panel::kStop: return Panel::kBtnStop;
    case Panel::kSearchBack: return Panel::kBtnSearchBack;
    case Panel::kSearchForward: return Panel::kBtnSearchForward;
    case Panel::kSlowReverse: return Panel::kBtnSlowReverse;
    case Panel::kSlowForward: return Panel::kBtnSlowForward;
    default: return Panel::kNoButton;
  }
}

// Fills the box at x, y with an arrowhead whose tip is at half height. It draws with the pen and
// brush selected in the device context, so the caller selects them first.
void Triangle(CDC* dc, int x, int y, int w, int h, bool right) {
  CPoint p[3];
  if (right) {
    p[0] = CPoint(x, y), p[1] = CPoint(x + w, y + h / 2), p[2] = CPoint(x, y + h);
  } else {
    p[0] = CPoint(x + w, y), p[1] = CPoint(x, y + h / 2), p[2] = CPoint(x + w, y + h);
  }
  dc->Polygon(p, 3);
}
}  // namespace

CDeckPanel::CDeckPanel() = default;
CDeckPanel::~CDeckPanel() = default;

bool CDeckPanel::CreatePanel(CPoint topLeft, CWnd* parent, UINT id, DVDeckPanelLogic* logic) {
  // Set before the window exists, so that a message arriving during creation already finds the
  // logic. The pointer must stay valid as long as the panel uses it.
  logic_ = logic;
  if (!CreateEx(0, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                CRect(topLeft.x, topLeft.y, topLeft.x + Panel::kWidth, topLeft.y + Panel::kHeight),
                parent, id))
    return false;
  auto bitmap = std::make_unique<CBitmap>();
  // The picture is optional: if it is missing, has another size or throws while loading,
  // background_ stays null, Draw paints a plain panel and creation still succeeds.
  try {
    if (bitmap->LoadBitmap(kBmpBackground) &&
        bitmap->GetBitmapDimension() == CSize(Panel::kWidth, Panel::kHeight))
      background_ = std::move(bitmap);
  } catch (...) {
  }
  return true;
}

CRect CDeckPanel::ButtonRect(int button) {
  int l = 0, t = 0, r = 0, b = 0;
  // An unknown button gives an empty rectangle.
  if (!Panel::ButtonBounds(button, &l, &t, &r, &b)) return CRect();
  return CRect(l, t, r, b);
}

// The first match wins: nothing while disabled, then the button held by the user, then a momentary
// mode, then the panel's lasting mode. A press therefore shows before the deck has followed it.
int CDeckPanel::LitButton() const {
  if (!logic_ || logic_->Disabled()) return Panel::kNoButton;
  if (logic_->HeldButton() != Panel::kNoButton) return logic_->HeldButton();
  if (logic_->Momentary() != Panel::kNoMomentary) return ButtonOfMode(logic_->Momentary());
  return ButtonOfMode(logic_->PanelMode());
}

void CDeckPanel::Idle(uint32_t tick) {
  // Stored even without logic, since the mouse handlers have no clock of their own.
  tick_ = tick;
  if (!logic_) return;
  logic_->Idle(tick, mouseDown_, under_);
  // Compared after the logic has run, so a change made in this step shows at once. Draw updates
  // both remembered values, which stops the redrawing until the next change.
  if (LitButton() != shownLit_ || logic_->Disabled() != shownDisabled_) {
    CClientDC dc(this);
    Draw(&dc);
  }
}

void CDeckPanel::OnLButtonDown(UINT, CPoint point) {
  if (!logic_) return;
  under_ = Panel::ButtonAt(point.x, point.y);
  // A press between the buttons starts nothing: mouseDown_ stays false and the matching release is
  // ignored.
  if (under_ == Panel::kNoButton) return;
  mouseDown_ = true;
  // With the mouse captured, the release arrives even when the pointer has left the panel;
  // otherwise the button would stay held.
  SetCapture();
  logic_->MouseDown(under_, tick_);
  Invalidate(false);
}

// Kept up to date during a hold too, so the next idle step can tell the logic that the pointer has
// left the button.
void CDeckPanel::OnMouseMove(UINT, CPoint point) { under_ = Panel::ButtonAt(point.x, point.y); }

void CDeckPanel::OnLButtonUp(UINT, CPoint point) {
  if (!mouseDown_) return;
  // Cleared before the capture is given up and the logic is called, so both see the button as
  // released.
  mouseDown_ = false;
  under_ = Panel::ButtonAt(point.x, point.y);
  // Another window may have taken the capture in the meantime, and that one must not be released.
  if (CWnd::GetCapture() == this) ReleaseCapture();
  // The release acts at once, not at the next idle step.
  if (logic_) logic_->Idle(tick_, false, under_);
  Invalidate(false);
}

void CDeckPanel::OnPaint() {
  CPaintDC dc(this);
  Draw(&dc);
}

// Paints the whole panel, from both OnPaint and Idle, and records what it has shown.
void CDeckPanel::Draw(CDC* dc) {
  const CRect all(0, 0, Panel::kWidth, Panel::kHeight);
  if (background_) {
    CDC source;
    source.CreateCompatibleDC(dc);
    CBitmap* old = source.SelectObject(background_.get());
    dc->BitBlt(0, 0, Panel::kWidth, Panel::kHeight, &source, 0, 0, SRCCOPY);
    // The bitmap is taken out of the temporary context before that is destroyed; a bitmap can be
    // selected into one context at a time, and this one is needed for the next paint.
    source.SelectObject(old);
  } else {
    dc->FillSolidRect(all, kPanel);
    dc->Draw3dRect(all, kShadow, RGB(20, 20, 24));
    // The two groups: transport on the left, search and slow play on the right.
    dc->Draw3dRect(CRect(6, 11, 113, 71), RGB(30, 30, 34), kShadow);
    dc->Draw3dRect(CRect(124, 11, 185, 71), RGB(30, 30, 34), kShadow);
  }
  const bool greyed = !logic_ || logic_->Disabled();
  const int lit = LitButton();
  // Relies on the button ids running from 0 to 9; a new button needs a higher limit here and a
  // case in DrawButton.
  for (int b = 0; b < 10; ++b) DrawButton(dc, b, b == lit, greyed);
  shownLit_ = lit;
  shownDisabled_ = greyed;
}

void CDeckPanel::DrawButton(CDC* dc, int button, bool lit, bool greyed) {
  const CRect r = ButtonRect(button);
  dc->FillSolidRect(r, lit ? kLitFace : kFace);
  // Swapping the light and dark edges makes the lit button look pressed in.
  if (lit)
    dc->Draw3dRect(r, kShadow, kLight);
  else
    dc->Draw3dRect(r, kLight, kShadow);
  const COLORREF ink = greyed ? kGrey : kInk;
  CPen pen(PS_SOLID, 1, ink);
  CBrush brush(ink);
  CPen* oldPen = dc->SelectObject(&pen);
  CBrush* oldBrush = dc->SelectObject(&brush);
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int h = 10, w = 7;
  // The extra row matches the triangles, whose corners at cy - 5 and cy + 5 span 11 rows.
  auto bar = [&](int x) { dc->FillSolidRect(x, cy - h / 2, 2, h + 1, ink); };
  switch (button) {
    case Panel::kBtnRewind:
      Triangle(dc, cx - w, cy - h / 2, w, h, false);
      Triangle(dc, cx, cy - h / 2, w, h, false);
      break;
    case Panel::kBtnFastForward:
      Triangle(dc, cx - w, cy - h / 2, w, h, true);
      Triangle(dc, cx, cy - h / 2, w, h, true);
      break;
    case Panel::kBtnPlayPause:
      // The triangle covers cx - 11 to cx - 3 and the two bars start at cx + 3 and cx + 7, which
      // leaves a gap between the play and pause signs.
      Triangle(dc, cx - 11, cy - h / 2, w + 1, h, true);
      bar(cx + 3);
      bar(cx + 7);
      break;
    case Panel::kBtnPrevFrame:
      bar(cx - 5);
      Triangle(dc, cx - 2, cy - h / 2, w, h, false);
      break;
    case Panel::kBtnNextFrame:
      Triangle(dc, cx - 5, cy - h / 2, w, h, true);
      bar(cx + 3);
      break;
    case Panel::kBtnStop:
      dc->FillSolidRect(cx - 5, cy - 5, 10, 10, ink);
      break;
    case Panel::kBtnSearchBack:
      bar(cx - 8);
      Triangle(dc, cx - 6, cy - h / 2, 6, h, false);
      Triangle(dc, cx, cy - h / 2, 6, h, false);
      break;
    case Panel::kBtnSearchForward:
      Triangle(dc, cx - 6, cy - h / 2, 6, h, true);
      Triangle(dc, cx, cy - h / 2, 6, h, true);
      bar(cx + 6);
      break;
    case Panel::kBtnSlowReverse:
      // Slow play gets a single arrowhead of 5 by 6 instead of 7 by 10, to set it apart from the
      // faster motions.
      Triangle(dc, cx - 3, cy - 3, 5, 6, false);
      break;
    case Panel::kBtnSlowForward:
      Triangle(dc, cx - 2, cy - 3, 5, 6, true);
      break;
    default: break;
  }
  // The former brush and pen go back before the local ones are destroyed at the end of the method,
  // as a selected GDI object must not be deleted.
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}
