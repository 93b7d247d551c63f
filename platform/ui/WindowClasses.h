#pragma once
// Framework-internal: the table of window classes. Each entry makes the Qt
// peer of its class from the creation styles, and the object a dialog
// template control gets when nobody subclasses it.
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/UiTypes.h"

class QPixmap;

class CWnd;

namespace ui::detail {

struct CreateParams {
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string_view text;
  UINT id = 0;
};

// A class without a background: its windows paint everything themselves.
constexpr int kNoBackground = INT_MIN;

struct WindowClass {
  std::string name;
  QWidget* (*makePeer)(QWidget* parent, const CreateParams& params,
                       const WindowClass* cls) = nullptr;
  std::function<std::unique_ptr<CWnd>()> makeObject;
  UINT classStyle = 0;             // CS_ bits
  int background = kNoBackground;  // a COLOR_ index, or none
  HCURSOR cursor = nullptr;        // null: the arrow
};

// Case-insensitive; null for a class nobody registered.
const WindowClass* FindWindowClass(std::string_view name);
// Adds a class; a name already known (without case) keeps its first entry.
const WindowClass* AddWindowClass(WindowClass cls);
// Peers of the list, choice, slider, scroll, tab, report-list and rich-text
// controls (Controls.cpp).
QWidget* MakeComboPeer(QWidget* parent, const CreateParams& params, const WindowClass* cls);
QWidget* MakeListBoxPeer(QWidget* parent, const CreateParams& params, const WindowClass* cls);
QWidget* MakeSliderPeer(QWidget* parent, const CreateParams& params, const WindowClass* cls);
QWidget* MakeScrollBarPeer(QWidget* parent, const CreateParams& params, const WindowClass* cls);
QWidget* MakeTabPeer(QWidget* parent, const CreateParams& params, const WindowClass* cls);
QWidget* MakeListViewPeer(QWidget* parent, const CreateParams& params, const WindowClass* cls);
QWidget* MakeRichEditPeer(QWidget* parent, const CreateParams& params, const WindowClass* cls);
// The peer of custom-drawn classes (WndPeer).
QWidget* MakeCustomPeer(QWidget* parent, const CreateParams& params, const WindowClass* cls);

// What a control's own window procedure does with the messages callers send
// it (STM_, BM_, PBM_); 0 for messages it does not know.
class PeerLink;
QPixmap IconPixmap(HICON icon, int size);
LRESULT DefControlProc(PeerLink* link, UINT message, WPARAM wParam, LPARAM lParam);

// Old window texts show "&x" as an underlined x and "&&" as "&"; plain labels
// show the text without the markers.
std::string StripMnemonics(std::string_view text);
// The text a static shows: as set with SS_NOPREFIX, else without the markers.
std::string StaticText(const PeerLink& link);

}  // namespace ui::detail
