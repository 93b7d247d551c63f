/*
 * Gives a child frame its remembered placement, its keyboard shortcuts and its way of closing.
 * InitFrame loads the accelerator tables and applies the saved placement; until it has run,
 * SavePlacement writes nothing. CloseFrame and DestroyWindow both save, the first after marking
 * the frame as not open. The close box sends the close command round the command route while
 * gClosingByBox names the frame, and FrameToClose reads that name. Key messages are boiled down to
 * KeyFacts, PlanKeyTranslation picks the tables from them, and the first table that translates the
 * key ends the search.
 */
#include "app/CCustomChildWnd.h"

#include <set>

#include "app/CMontaqDoc.h"
#include "app/base/InterfaceUtilities.h"
#include "app/NLFramewrightApp.h"
#include "foundation/Preferences.h"
#include "ui/CMenu.h"
#include "ui/UiConstants.h"

#include <cstdio>

namespace {

constexpr UINT kVkF10 = 0x79;
constexpr UINT kHitCaption = 2;
constexpr LPARAM kExtendedKeyBit = LPARAM(1) << 24;
constexpr LPARAM kRepeatMask = 0xFFFF;

HACCEL gFramesTable = nullptr;
HACCEL gFramesMoreTable = nullptr;
UINT gLastArrowKey = 0;

// Null without an application, without a current document, or when that document is not a
// CMontaqDoc; the callers test for it.
CMontaqDoc* CurrentProject() {
  NLFramewrightApp* app = TheFramewrightApp();
  return app ? dynamic_cast<CMontaqDoc*>(app->GetCurrentDocument()) : nullptr;
}

}  // namespace

bool ParsePlacement(const std::string& text, SavedPlacement* out) {
  unsigned show = 0, open = 0;
  int l = 0, t = 0, r = 0, b = 0;
  char tail = 0;
  // The trailing %c catches anything after the sixth number: "1,10,20,300,400,1" converts six
  // values and passes, while the same text with an "x" at its end converts seven and is refused.
  // On a refusal *out stays untouched.
  if (std::sscanf(text.c_str(), "%u,%d,%d,%d,%d,%u%c", &show, &l, &t, &r, &b, &open, &tail) != 6)
    return false;
  out->showCmd = show;
  out->rect = CRect(l, t, r, b);
  out->open = open != 0;
  return true;
}

std::string FormatPlacement(const SavedPlacement& p) {
  char text[96];
  std::snprintf(text, sizeof text, "%u,%d,%d,%d,%d,%u", p.showCmd, p.rect.left, p.rect.top,
                p.rect.right, p.rect.bottom, p.open ? 1u : 0u);
  return text;
}

CRect EnsureRectVisible(const CRect& rect, const CRect& area, int margin) {
  CRect r = rect;
  // The overlap turns negative when the rectangle lies wholly outside, so that case is caught too.
  // With an area from 0 to 800 and a margin of 30, a frame from 780 to 1100 shows 20 pixels and
  // moves to 0 to 320; its size is kept.
  const int visibleX = std::min(r.right, area.right) - std::max(r.left, area.left);
  const int visibleY = std::min(r.bottom, area.bottom) - std::max(r.top, area.top);
  if (visibleX < margin) r.OffsetRect(area.left - r.left, 0);
  if (visibleY < margin) r.OffsetRect(0, area.top - r.top);
  return r;
}

// The keypad's Enter skips the frame's own table, and the main Enter skips the first shared one.
// Without a document only the own table is left, and the same holds for the system F10 unless
// monitorMode is 2.
KeyPlan PlanKeyTranslation(const KeyFacts& k) {
  KeyPlan plan;
  if (k.controlWantsKey) return plan;
  const bool keypadEnter = k.enter && k.extended;
  plan.ownTable = !keypadEnter;
  if (!k.hasDocument) return plan;
  if (k.systemF10 && k.monitorMode != 2) return plan;
  plan.sharedTable = !(k.enter && !k.extended);
  plan.moreSharedTable = true;
  return plan;
}

namespace {
// The frame whose close box is being answered; null otherwise.
CCustomChildWnd* gClosingByBox = nullptr;
}  // namespace

CCustomChildWnd::CCustomChildWnd() = default;
CCustomChildWnd::~CCustomChildWnd() {
  if (gClosingByBox == this) gClosingByBox = nullptr;
}

UINT CCustomChildWnd::LastArrowKey() { return gLastArrowKey; }

bool CCustomChildWnd::RestorePlacement(UINT* showCmd, bool* open) {
  const UINT id = GetPlacementPrefId();
  if (id == 0) return false;
  SavedPlacement saved;
  if (!ParsePlacement(GetPrefString(id), &saved)) return false;
  CRect area(0, 0, 0, 0);
  if (CMDIFrameWnd* frame = GetMDIFrame()) frame->GetClientRect(&area);
  WINDOWPLACEMENT placement;
  placement.showCmd = SW_SHOWNORMAL;
  placement.rcNormalPosition =
      area.Width() > 0 ? EnsureRectVisible(saved.rect, area) : saved.rect;
  // The frame is placed as a normal window; the saved show command only goes back to the caller.
  SetWindowPlacement(this, &placement);
  if (showCmd) *showCmd = saved.showCmd;
  if (open) *open = saved.open;
  return true;
}

void CCustomChildWnd::InitFrame() {
  if (!gFramesTable) gFramesTable = LoadAccelerators(kAccelFrames);
  if (!gFramesMoreTable) gFramesMoreTable = LoadAccelerators(kAccelFramesMore);
  if (UINT id = GetAcceleratorId()) ownTable_ = LoadAccelerators(id);
  UINT show = SW_SHOWNORMAL;
  bool open = true;
  if (!RestorePlacement(&show, &open)) MoveToDefaultPosition();
  // Set even when nothing was restored, since it is what allows SavePlacement to write from here
  // on.
  placementRestored_ = true;
  windowOpen_ = open;
  if (open) {
    ShowWindow(SW_SHOW);
    MDIActivate();
  } else {
    ShowWindow(SW_HIDE);
    minimizedWhenClosed_ = show == UINT(SW_SHOWMINIMIZED);
  }
}

void CCustomChildWnd::CloseFrame() {
  windowOpen_ = false;
  SavePlacement(GetPlacementPrefId());
  ShowWindow(SW_HIDE);
}

void CCustomChildWnd::SavePlacement(UINT prefId) {
  if (!placementRestored_ || prefId == 0) return;
  WINDOWPLACEMENT placement;
  if (!GetWindowPlacement(this, &placement)) return;
  SavedPlacement saved;
  saved.showCmd = placement.showCmd;
  saved.rect = placement.rcNormalPosition;
  saved.open = windowOpen_ && IsWindowVisible();
  WritePrefString(prefId, FormatPlacement(saved).c_str());
}

bool CCustomChildWnd::DestroyWindow() {
  // Saved while the window still exists, as the placement is read from it.
  if (GetSafeHwnd()) SavePlacement(GetPlacementPrefId());
  NotifyDependents(kNoticeWindowGone, nullptr);
  return CMDIChildWnd::DestroyWindow();
}

void CCustomChildWnd::OnClose() {
  // The close command comes back here when nothing before the frame in the
  // command route takes it (a frame without a project document): close the
  // frame itself then, instead of sending the command around again.
  // The frames inside their own close command, by address only: the command
  // may destroy the frame, so nothing of it is touched afterwards.
  static std::set<const CCustomChildWnd*> closing;
  if (closing.count(this) != 0) {
    CMDIChildWnd::OnClose();
    return;
  }
  closing.insert(this);
  // The close box of a window behind the active one closes that window,
  // not the active one: the close command takes this frame as the one to
  // close while it runs.
  if (CMDIFrameWnd* main = GetMDIFrame(); main != nullptr && main->MDIGetActive() != this)
    MDIActivate();
  CCustomChildWnd* const outer = gClosingByBox;
  gClosingByBox = this;
  // Its destructor runs however SendMessage ends, also by an exception. It works on bare addresses
  // and puts back the outer frame, so that a close nested in another leaves the outer one in
  // force.
  struct Forget {
    const CCustomChildWnd* frame;
    CCustomChildWnd* outer;
    ~Forget() {
      closing.erase(frame);
      gClosingByBox = outer;
    }
  } forget{this, outer};
  SendMessage(WM_COMMAND, ID_FILE_CLOSE, 0);
}

CMDIChildWnd* CCustomChildWnd::FrameToClose(CMDIFrameWnd* main) {
  if (gClosingByBox != nullptr) return gClosingByBox;
  return main != nullptr ? main->MDIGetActive() : nullptr;
}

void CCustomChildWnd::OnNcLButtonDown(UINT hitTest, CPoint point) {
  if (hitTest == kHitCaption)
    if (CMontaqDoc* doc = CurrentProject()) doc->StopMonitorPlayback();
  CMDIChildWnd::OnNcLButtonDown(hitTest, point);
}

bool CCustomChildWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The low word is the command id; the project's pre-step gets it before the base class handles
  // the command.
  if (CMontaqDoc* doc = CurrentProject()) doc->PreRouteCommand(LOWORD(wParam));
  return CMDIChildWnd::OnCommand(wParam, lParam);
}

bool CCustomChildWnd::PreTranslateMessage(MSG* msg) {
  if (msg->message < WM_KEYDOWN || msg->message > WM_KEYLAST)
    return CMDIChildWnd::PreTranslateMessage(msg);
  const UINT vk = UINT(msg->wParam);
  // The low 16 bits of lParam are the repeat count: 1 on a first press records nothing, a higher
  // count records the arrow. Releasing Shift or Control leaves the record alone, so a held arrow
  // survives it.
  if (msg->message == WM_KEYDOWN && (vk == VK_LEFT || vk == VK_RIGHT) &&
      (msg->lParam & kRepeatMask) > 1)
    gLastArrowKey = vk;
  else if (msg->message == WM_KEYUP && vk != VK_SHIFT && vk != VK_CONTROL)
    gLastArrowKey = 0;

  KeyFacts facts;
  if (CWnd* focus = CWnd::FromHandle(msg->hwnd))
    facts.controlWantsKey = ControlWantsKey(focus->GetClassName(), focus, msg);
  if (ViewsTakeKey(*msg)) facts.controlWantsKey = true;
  facts.enter = vk == VK_RETURN;
  facts.extended = (msg->lParam & kExtendedKeyBit) != 0;
  facts.systemF10 = msg->message == WM_SYSKEYDOWN && vk == kVkF10;
  facts.hasDocument = CurrentProject() != nullptr;
  const KeyPlan plan = PlanKeyTranslation(facts);
  if (plan.ownTable && ownTable_ && TranslateAccelerator(this, ownTable_, msg)) return true;
  if (plan.sharedTable && gFramesTable && TranslateAccelerator(this, gFramesTable, msg)) return true;
  if (plan.moreSharedTable && gFramesMoreTable && TranslateAccelerator(this, gFramesMoreTable, msg))
    return true;
  return CMDIChildWnd::PreTranslateMessage(msg);
}
