#pragma once
// Process-wide helpers every window uses: the private drag-and-drop
// formats of this run, the mouse-wheel line count, the standard colours
// with their brush and pens, key routing to controls and the dialog-data
// checks with the program's error box.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/UiTypes.h"

class CBitmap;
class CBrush;
class CDC;
class CMenu;
class CWnd;
class CPen;
class CDataExchange;

// ---- clipboard formats ----
// The four formats of this run, in order: media objects, converted media
// objects, sequencer objects, effects objects.
extern uint16_t gMediaObjectsFormat;
extern uint16_t gConvertedMediaObjectsFormat;
extern uint16_t gSequencerObjectsFormat;
extern uint16_t gEffectsObjectsFormat;
// Registers them, each name carrying the tick count of this moment, so a
// drag from another running copy is never taken for one of ours.
void RegisterSessionClipboardFormats();
// The name of one of them for a tick count ("Montaq Media Objects %x").
std::string SessionFormatName(int index, uint32_t ticks);

// ---- mouse wheel ----
// Reads again the lines a wheel notch scrolls (the framework's
// GetWheelScrollLines answers them); 0 when the desktop gives no number.
void InitWheelScrollLines();
int WheelScrollLinesRead();

// ---- standard colours ----
struct StandardColors {
  bool lowColor = false;
  COLORREF background = 0;
  COLORREF face = 0;
  COLORREF shadow = 0;
  COLORREF midpoint = 0;
  COLORREF buttonText = 0;
  COLORREF grayText = 0;
  COLORREF highlight = 0;
  COLORREF highlightText = 0;
};
extern StandardColors gStandardColors;
extern CBrush* gBackgroundBrush;
extern CPen* gBackgroundPen;
extern CPen* gFacePen;
extern CPen* gShadowPen;
// The system colours the standard colours are chosen from.
struct SystemColorSet {
  int bitsPerPixel = 32;
  COLORREF light3d = 0, scrollBar = 0, highlight3d = 0, face = 0, shadow = 0;
  COLORREF buttonText = 0, grayText = 0, highlight = 0, highlightText = 0;
};
// The choice itself: background = the first of 3D-light, scroll-bar and
// 3D-highlight that is neither the face colour nor white, else halfway from
// the face to white; midpoint = the mean of face and shadow.
StandardColors ChooseStandardColors(const SystemColorSet& system);
// From the desktop's palette; the brush and pens are made again
// (CGenericException kStrBrushFailed / kStrPenFailed when they cannot be).
void InitStandardColors();
void FreeStandardColors();

// ---- pop-up menus ----
constexpr UINT kStrIdlePrompt = 57345;
// Shows the first pop-up of menu resource `menuId` at a screen point ((-1,
// -1): the centre of the owner), its items enabled and checked as in the
// menu bar, `defaultCommand` in bold. With `returnCommand` answers the
// chosen command (0: none) without sending it (its items are choices no
// handler takes, every one of them on); else sends it to the owner.
UINT ShowPopupMenu(CWnd* owner, CPoint point, UINT menuId, UINT defaultCommand, bool returnCommand);
// Gives the items of the menu being shown the states the owner's command
// route answers (items without a handler are disabled).
void UpdatePopupMenu(CMenu* menu);
// The pointer is on an item of the menu being shown (0: a separator, a
// submenu or none): its prompt goes to the status bar when it changed.
void PopupMenuSelect(UINT itemId, UINT flags);
// The menu being shown, or null; the last prompt id shown for it.
CMenu* TrackedPopupMenu();
UINT TrackedPromptId();
// Where a pop-up asked at (-1, -1) is shown: the centre of the owner.
CPoint PopupPoint(CPoint asked, const CRect& ownerRect);

// ---- drags ----
// After a press: true once the pointer leaves `screenRect`, false when a
// button is pressed or released, Esc is typed, or a window holds the
// capture already. Input is waited for, not polled.
bool WaitForDragStart(CWnd* wnd, const CRect& screenRect);

// ---- files ----
// The target of a symbolic link (resolved to the end); 0 with the target's
// path, or the system's error (negative errno) with the target empty.
int ResolveShortcut(CWnd* owner, const std::string& shortcut, std::string* target);

// ---- bitmaps ----
// Copies part of a bitmap: `size` pixels from `sourceOffset` to
// `destination` (CGenericException kStrMemoryContextFailed when no memory context can be
// made).
void BlitBitmapPart(CDC* dc, CBitmap* bitmap, CPoint destination, CPoint sourceOffset, CSize size);

// ---- window classes ----
// Classes of the program's custom windows: double clicks, the arrow cursor,
// the face colour (or no) background, and the icon of that id from the
// resource library (none for 0; a missing icon throws the framework's
// resource failure). The same arguments answer the same class name.
std::string RegisterFaceBrushWndClass(UINT iconId);
std::string RegisterNoBrushWndClass(UINT iconId);

// ---- keys ----
// Whether a control of that window class takes the key itself rather than
// letting the window handle it as a command key.
bool ControlWantsKey(const std::string& className, CWnd* wnd, const MSG* msg);
bool IsEditClassName(const std::string& className);
bool IsWindowClass(const CWnd* wnd, const std::string& className);

// ---- colours ----
// A colour of three 16-bit channels: the high byte of each.
COLORREF RGBColorToCOLORREF(uint16_t red, uint16_t green, uint16_t blue);

// ---- dialog-data checks with the program's error box ----
// Each checks only while the dialog's data are saved; a failure shows the
// message (id, or the default when 0) and fails the exchange.
void DDV_MinValue(CDataExchange* dx, long value, long minimum, UINT messageId);
void DDV_Range(CDataExchange* dx, long value, long minimum, long maximum, UINT messageId);
void DDV_Equals(CDataExchange* dx, long value, long expected, UINT messageId);

// ---- files from other programs ----
// Files dragged from other programs onto a window (their local paths, and
// the client point of the drop) go to the handler; the drag shows a copy.
// A drag that carries no local file is left to the window's parents.
using FileDropHandler = std::function<void(const std::vector<std::string>& paths, CPoint point)>;
void AcceptFileDrops(CWnd* wnd, FileDropHandler drop);
