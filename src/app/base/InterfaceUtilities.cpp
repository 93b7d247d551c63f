/*
 * Collects helpers that windows share: session clipboard formats, standard colours with their
 * brush and pens, key routing, dialog value checks, pop-up menus, drag starts and file drops. The
 * colour and format globals hold usable values only after their init functions have run. Pop-up
 * tracking shares one record, which ShowPopupMenu fills before the menu opens and clears
 * afterwards; UpdatePopupMenu and PopupMenuSelect do nothing without it. Refusals by the window
 * system are thrown as exceptions, while a failed dialog check shows a box and then fails the
 * exchange.
 */
#include "app/base/InterfaceUtilities.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/base/CGenericException.h"
#include "dialogs/DialogLayer.h"
#include "foundation/AppStrings.h"
#include "system/Clock.h"
#include "toolbox/ResourceFormat.h"
#include "ui/CDC.h"
#include "ui/CException.h"
#include "ui/CFrameWnd.h"
#include "ui/CGdiObject.h"
#include "ui/CMenu.h"
#include "ui/CWinApp.h"
#include "ui/ModalLoop.h"
#include "ui/CWnd.h"
#include "ui/DataExchange.h"
#include "ui/DragDrop.h"
#include "ui/GdiConstants.h"
#include "ui/Icons.h"
#include "ui/WindowClasses.h"
#include "ui/UiConstants.h"

uint16_t gMediaObjectsFormat = 0;
uint16_t gConvertedMediaObjectsFormat = 0;
uint16_t gSequencerObjectsFormat = 0;
uint16_t gEffectsObjectsFormat = 0;

StandardColors gStandardColors;
CBrush* gBackgroundBrush = nullptr;
CPen* gBackgroundPen = nullptr;
CPen* gFacePen = nullptr;
CPen* gShadowPen = nullptr;

namespace {
int g_wheelLines = 0;

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A COLORREF holds red in the lowest byte, then green, then blue.
uint8_t R(COLORREF c) { return uint8_t(c & 0xFF); }
uint8_t G(COLORREF c) { return uint8_t((c >> 8) & 0xFF); }
uint8_t B(COLORREF c) { return uint8_t((c >> 16) & 0xFF); }

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char may hold for non-ASCII bytes,
  // hence the cast.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

std::string SessionFormatName(int index, uint32_t ticks) {
  static const char* const kNames[] = {"Montaq Media Objects %x",
                                       "Montaq Converted Media Objects %x",
                                       "Montaq Sequencer Objects %x", "Montaq Effects Objects %x"};
  char name[80];
  // The tick count is written in hexadecimal, so index 0 with 255 ticks gives "Montaq Media
  // Objects ff". An index outside 0 to 3 takes the nearest name.
  std::snprintf(name, sizeof name, kNames[std::clamp(index, 0, 3)], unsigned(ticks));
  return name;
}

void RegisterSessionClipboardFormats() {
  uint16_t* const formats[] = {&gMediaObjectsFormat, &gConvertedMediaObjectsFormat,
                               &gSequencerObjectsFormat, &gEffectsObjectsFormat};
  for (int i = 0; i < 4; ++i) {
    // The clock value becomes part of the registered name, so runs that read different values use
    // different formats and do not take each other's objects for their own.
    const uint32_t ticks = sys::CurrentClock()->Milliseconds();
    *formats[i] = uint16_t(RegisterClipboardFormat(SessionFormatName(i, ticks)));
  }
}

void InitWheelScrollLines() {
  // The desktop's own setting; 0 when no application is running to ask.
  g_wheelLines = qApp != nullptr ? QApplication::wheelScrollLines() : 0;
}

int WheelScrollLinesRead() { return g_wheelLines; }

StandardColors ChooseStandardColors(const SystemColorSet& s) {
  StandardColors c;
  c.lowColor = s.bitsPerPixel < 17;
  c.face = s.face;
  c.shadow = s.shadow;
  bool found = false;
  // The background must stand out from both the face and white; the first candidate that does so
  // wins, in this order.
  for (COLORREF candidate : {s.light3d, s.scrollBar, s.highlight3d}) {
    if (candidate != s.face && candidate != kWhite) {
      c.background = candidate;
      found = true;
      break;
    }
  }
  if (!found) {
    // With no candidate left, each channel goes half of the way to white: 192 becomes 192 + 63 / 2
    // = 223.
    auto half = [](uint8_t v) { return uint8_t(v + (255 - v) / 2); };
    c.background = RGB(half(R(s.face)), half(G(s.face)), half(B(s.face)));
  }
  // The average of face and shadow for each channel: 192 and 128 give 160.
  c.midpoint = RGB((R(s.face) + R(s.shadow)) / 2, (G(s.face) + G(s.shadow)) / 2,
                   (B(s.face) + B(s.shadow)) / 2);
  c.buttonText = s.buttonText;
  c.grayText = s.grayText;
  c.highlight = s.highlight;
  c.highlightText = s.highlightText;
  return c;
}

void InitStandardColors() {
  SystemColorSet s;
  // The depth is fixed at 32 here, so lowColor comes out false.
  s.bitsPerPixel = 32;
  s.light3d = GetSysColor(COLOR_3DLIGHT);
  s.scrollBar = GetSysColor(0 /* scroll bar */);
  s.highlight3d = GetSysColor(COLOR_3DHILIGHT);
  s.face = GetSysColor(COLOR_BTNFACE);
  s.shadow = GetSysColor(COLOR_BTNSHADOW);
  s.buttonText = GetSysColor(COLOR_BTNTEXT);
  s.grayText = GetSysColor(COLOR_GRAYTEXT);
  s.highlight = GetSysColor(COLOR_HIGHLIGHT);
  s.highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  gStandardColors = ChooseStandardColors(s);
  // The function can run again after a colour change. The old brush and pens are destroyed on the
  // way, so users must fetch the globals anew and not keep the pointers.
  delete gBackgroundBrush;
  gBackgroundBrush = new CBrush();
  if (!gBackgroundBrush->CreateSolidBrush(gStandardColors.background))
    throw CGenericException(kStrBrushFailed, 0);
  CPen** pens[] = {&gBackgroundPen, &gFacePen, &gShadowPen};
  const COLORREF colours[] = {gStandardColors.background, gStandardColors.face,
                              gStandardColors.shadow};
  for (int i = 0; i < 3; ++i) {
    delete *pens[i];
    *pens[i] = new CPen();
    if (!(*pens[i])->CreatePen(PS_SOLID, 1, colours[i])) throw CGenericException(kStrPenFailed, 0);
  }
}

void FreeStandardColors() {
  delete gBackgroundBrush;
  // Null after deletion lets this be called twice, or InitStandardColors run afterwards, without a
  // double delete.
  gBackgroundBrush = nullptr;
  for (CPen** pen : {&gBackgroundPen, &gFacePen, &gShadowPen}) {
    delete *pen;
    *pen = nullptr;
  }
}

bool IsEditClassName(const std::string& className) {
  const std::string c = Lower(className);
  return c == "edit" || c == "richedit";
}

bool IsWindowClass(const CWnd* wnd, const std::string& className) {
  return wnd != nullptr && Lower(wnd->GetClassName()) == Lower(className);
}

// Tells whether a key belongs to the focused control and not to the program's shortcuts. Edit
// fields and combo boxes claim everything, even without a message; other classes claim only
// particular keys, and only on WM_KEYDOWN.
bool ControlWantsKey(const std::string& className, CWnd* wnd, const MSG* msg) {
  const std::string c = Lower(className);
  if (IsEditClassName(c) || c == "combobox") return true;
  if (msg == nullptr || msg->message != WM_KEYDOWN) return false;
  const UINT vk = UINT(msg->wParam);
  // Escape counts as wanted while some window holds the mouse capture, whatever the control's
  // class.
  if (vk == VK_ESCAPE) return CWnd::GetCapture() != nullptr;
  // Space presses a button only if the button is a tab stop; other buttons leave the key to the
  // caller.
  if (vk == VK_SPACE) return c == "button" && wnd != nullptr && (wnd->GetStyle() & WS_TABSTOP) != 0;
  const bool list = c == "msctls_trackbar32" || c == "syslistview32";
  if (vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT) return list;
  // Tab controls take the arrows but not Home, End or the page keys, which only track bars and
  // list views claim.
  if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN)
    return list || c == "systabcontrol32";
  return false;
}

COLORREF RGBColorToCOLORREF(uint16_t red, uint16_t green, uint16_t blue) {
  // The high byte of each 16-bit channel is kept and the low one dropped: 0x80FF becomes 0x80.
  return RGB(red >> 8, green >> 8, blue >> 8);
}

namespace {
// The check's message (its own id, or the default when 0) with its numbers,
// in the program's error box; the exchange fails.
template <class... Numbers>
[[noreturn]] void FailExchange(CDataExchange* dx, UINT id, UINT fallback, Numbers... numbers) {
  const std::string text = toolbox::FormatResource(int32_t(id != 0 ? id : fallback), numbers...);
  ShowErrorBox(text.c_str(), 0, 1, 0);
  dx->Fail();
}
}  // namespace

void DDV_MinValue(CDataExchange* dx, long value, long minimum, UINT messageId) {
  // Values are checked only when they travel from the dialog to the variables; filling the dialog
  // passes unchecked.
  if (!dx->m_bSaveAndValidate || value >= minimum) return;
  // The message receives the largest refused value: for a minimum of 1 it is given 0.
  FailExchange(dx, messageId, 21519, minimum - 1);
}

void DDV_Range(CDataExchange* dx, long value, long minimum, long maximum, UINT messageId) {
  if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum)) return;
  FailExchange(dx, messageId, 21524, minimum, maximum);
}

void DDV_Equals(CDataExchange* dx, long value, long expected, UINT messageId) {
  if (!dx->m_bSaveAndValidate || value == expected) return;
  FailExchange(dx, messageId, 21525, expected);
}

// ---- pop-up menus ----

namespace {
// Both pointers are borrowed and hold only while ShowPopupMenu is tracking. The prompt is the
// string id shown last, kept to spot repeats.
struct PopupState {
  CMenu* menu = nullptr;
  CWnd* owner = nullptr;
  UINT prompt = 0;
};
PopupState g_popup;

void ShowPrompt(CWnd* owner, UINT id) {
  CWnd* main = AfxGetMainWnd();
  // The main window is preferred and the owner serves only when there is none; a window that is
  // not a frame shows no prompt.
  if (auto* frame = dynamic_cast<CFrameWnd*>(main != nullptr ? main : owner))
    frame->SetMessageText(id);
}
}  // namespace

CMenu* TrackedPopupMenu() { return g_popup.menu; }
UINT TrackedPromptId() { return g_popup.prompt; }

CPoint PopupPoint(CPoint asked, const CRect& ownerRect) {
  // Only -1 in both coordinates asks for the centre: (-1, 40) is used as given. An owner reaching
  // from 100 to 300 across gives x = 200.
  if (asked.x != -1 || asked.y != -1) return asked;
  return CPoint((ownerRect.left + ownerRect.right) / 2, (ownerRect.top + ownerRect.bottom) / 2);
}

// Loads the menu, tracks its first submenu and returns what the tracking call answers. With
// returnCommand the choice comes back to the caller without notifying the owner, and the owner is
// not asked to enable or check the items.
UINT ShowPopupMenu(CWnd* owner, CPoint point, UINT menuId, UINT defaultCommand,
                   bool returnCommand) {
  CRect ownerRect;
  if (owner != nullptr) owner->GetWindowRect(&ownerRect);
  point = PopupPoint(point, ownerRect);
  CMenu menu;
  menu.LoadMenu(menuId);  // a missing menu throws the framework's resource failure
  CMenu* popup = menu.GetSubMenu(0);
  if (popup == nullptr) throw CResourceException(0, int(menuId));
  // The record must be set before tracking, because UpdatePopupMenu compares its argument with it
  // and PopupMenuSelect finds the owner through it.
  g_popup = PopupState{popup, owner, kStrIdlePrompt};
  if (defaultCommand != 0) popup->SetDefaultItem(defaultCommand);
  UINT result = 0;
  try {
    if (!returnCommand) UpdatePopupMenu(popup);
    result = popup->TrackPopupMenu(
        TPM_LEFTALIGN | TPM_RIGHTBUTTON | (returnCommand ? TPM_RETURNCMD | TPM_NONOTIFY : 0),
        point.x, point.y, owner);
  } catch (...) {
    // The menu is local and is destroyed as the exception passes, so the record must not go on
    // pointing at it.
    g_popup = PopupState{};
    throw;
  }
  g_popup = PopupState{};
  // The last item's prompt would otherwise remain in the frame after the menu has closed.
  ShowPrompt(owner, kStrIdlePrompt);
  return result;
}

void UpdatePopupMenu(CMenu* menu) {
  if (menu == nullptr || menu != g_popup.menu || g_popup.owner == nullptr) return;
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    const UINT id = menu->GetMenuItemID(i);
    // Separators report id 0 and submenus -1; neither is a command that can be updated.
    if (id == 0 || id == UINT(-1)) continue;
    CCmdUI ui;
    ui.m_nID = id;
    // The owner's command handlers set the enabled and checked state in ui, which is then copied
    // to the menu item.
    ui.DoUpdate(g_popup.owner, true);
    menu->EnableMenuItem(id, ui.enabled ? MF_ENABLED : MF_GRAYED);
    menu->CheckMenuItem(id, ui.checked != 0 ? MF_CHECKED : MF_UNCHECKED);
  }
}

void PopupMenuSelect(UINT itemId, UINT flags) {
  if (g_popup.menu == nullptr) return;
  // Separators and submenus have no prompt of their own and show id 0.
  const bool none = (flags & (MF_SEPARATOR | MF_POPUP)) != 0;
  const UINT prompt = none ? 0 : itemId;
  // Repeated selection of the same item stops here, so the frame's text is not set again.
  if (prompt == g_popup.prompt) return;
  g_popup.prompt = prompt;
  ShowPrompt(g_popup.owner, prompt);
}

// ---- drags ----

bool WaitForDragStart(CWnd* wnd, const CRect& screenRect) {
  // If some window already holds the capture, another mouse operation is under way and no drag is
  // started.
  if (wnd == nullptr || CWnd::GetCapture() != nullptr) return false;
  // The framework's wait watches a square around a point: the rectangle's
  // centre with its smaller half-size.
  CPoint centre((screenRect.left + screenRect.right) / 2, (screenRect.top + screenRect.bottom) / 2);
  wnd->ScreenToClient(&centre);
  // A rectangle 40 by 20 gives a slop of 10, so along its longer side the drag can begin before
  // the mouse leaves the rectangle.
  const int slop = std::min(screenRect.Width(), screenRect.Height()) / 2;
  return ui::WaitForDragStart(wnd, centre, slop);
}

// ---- files ----

int ResolveShortcut(CWnd*, const std::string& shortcut, std::string* target) {
  target->clear();
  std::error_code ec;
  // canonical follows links and needs an existing path, so a broken link ends as an error: the
  // target stays empty and the negated system code is returned.
  const std::filesystem::path resolved = std::filesystem::canonical(shortcut, ec);
  if (ec) return -ec.value();
  *target = resolved.string();
  return 0;
}

// ---- bitmaps ----

void BlitBitmapPart(CDC* dc, CBitmap* bitmap, CPoint destination, CPoint sourceOffset, CSize size) {
  CDC source;
  if (!source.CreateCompatibleDC(dc)) throw CGenericException(kStrMemoryContextFailed, 0);
  source.SelectObject(bitmap);
  // The part is copied at its own size, without scaling.
  dc->BitBlt(destination.x, destination.y, size.cx, size.cy, &source, sourceOffset.x,
             sourceOffset.y, SRCCOPY);
}

// ---- window classes ----

namespace {
std::string RegisterCustomClass(UINT iconId, int background) {
  HICON icon = nullptr;
  // Id 0 asks for a class without an icon; any other id must load, or the failure is thrown before
  // the class is registered.
  if (iconId != 0) {
    icon = LoadIcon(iconId);
    if (icon == nullptr) throw CResourceException(0, int(iconId));
  }
  return AfxRegisterWndClass(CS_DBLCLKS, nullptr, background, icon);
}
}  // namespace

std::string RegisterFaceBrushWndClass(UINT iconId) {
  return RegisterCustomClass(iconId, COLOR_BTNFACE);
}

std::string RegisterNoBrushWndClass(UINT iconId) {
  return RegisterCustomClass(iconId, ui::detail::kNoBackground);
}

// ---- files from other programs ----

namespace {

// The local files of a drop from another program; empty when it carries
// none.
std::vector<std::string> LocalFilesOf(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (!mime || !mime->hasUrls()) return paths;
  // Addresses that are not local files are left out, so a mixed drop delivers just its local part.
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  return paths;
}

// Takes the desktop's drags of files over one view: they are copied in.
class FileDropFilter final : public QObject {
 public:
  FileDropFilter(QWidget* widget, FileDropHandler drop) : QObject(widget), drop_(std::move(drop)) {}
  // Answering true keeps the event from the widget itself. Drags without local files answer false
  // and go on to the widget's own handling.
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // The cast serves both cases, since Qt derives its drag-enter event from the drag-move
        // event.
        auto* move = static_cast<QDragMoveEvent*>(event);
        if (LocalFilesOf(move->mimeData()).empty()) return false;
        move->setDropAction(Qt::CopyAction);
        move->accept();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> paths = LocalFilesOf(drop->mimeData());
        if (paths.empty()) return false;
        // The action is set to copy whatever the source proposed, so a source that offered a move
        // is not told to remove its files.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        const QPoint at = drop->position().toPoint();
        // The handler runs after the event is accepted and receives the point in the widget's own
        // coordinates.
        drop_(paths, CPoint(at.x(), at.y()));
        return true;
      }
      default:
        return false;
    }
  }

 private:
  FileDropHandler drop_;
};

}  // namespace

void AcceptFileDrops(CWnd* wnd, FileDropHandler drop) {
  QWidget* widget = wnd ? wnd->GetSafeHwnd() : nullptr;
  if (!widget) return;
  widget->setAcceptDrops(true);
  // The filter is made a child of the widget, which destroys it along with itself, so no one else
  // may delete it.
  widget->installEventFilter(new FileDropFilter(widget, std::move(drop)));
}

