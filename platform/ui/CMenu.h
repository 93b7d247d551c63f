#pragma once
// Menus and accelerator tables from the resource library.
//
// A CMenu is a tree of items (command id, text with "&" markers and a tab
// before the shortcut text, separators, pop-ups) with per-item state
// (checked, grayed, default). Menus are shown as Qt menus; before a menu
// opens, each item's state comes from the command route (CCmdUI), and an
// item without any handler is disabled. TrackPopupMenu goes through the
// modal-answer seam, so tests script the user's choice.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/CCmdTarget.h"
#include "ui/ModalAnswers.h"
#include "ui/UiTypes.h"

class CWnd;
class QMenu;
class QWidget;

// AppendMenu / EnableMenuItem / CheckMenuItem flags.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_BYPOSITION = 0x0400;
// TrackPopupMenu flags.
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

class CMenu {
 public:
  CMenu() = default;
  ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // From the resource library; a missing menu throws CResourceException
  // (and is recorded among the misses).
  bool LoadMenu(UINT id);
  bool CreateMenu();
  bool CreatePopupMenu();
  bool DestroyMenu();
  bool IsLoaded() const { return loaded_; }

  int GetMenuItemCount() const { return int(items_.size()); }
  // The item's command id; 0 for a separator, UINT(-1) for a pop-up.
  UINT GetMenuItemID(int position) const;
  CMenu* GetSubMenu(int position) const;
  std::string GetMenuString(UINT idOrPosition, UINT flags) const;
  bool AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, std::string_view text = {});
  bool InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, std::string_view text = {});
  bool RemoveMenu(UINT idOrPosition, UINT flags);
  // Answer the previous state (MF_GRAYED / MF_CHECKED), or UINT(-1) when
  // there is no such item.
  UINT EnableMenuItem(UINT idOrPosition, UINT flags);
  UINT CheckMenuItem(UINT idOrPosition, UINT flags);
  UINT GetMenuState(UINT idOrPosition, UINT flags) const;
  // The default item is shown in bold; one per menu.
  bool SetDefaultItem(UINT idOrPosition, bool byPosition = false);
  UINT GetDefaultItem() const;

  // Shows the menu at a screen point. With TPM_RETURNCMD answers the
  // chosen id (0: none) and sends nothing; without it sends WM_COMMAND to
  // `owner` and answers whether something was chosen. Items take their
  // state from `owner`'s command route first.
  UINT TrackPopupMenu(UINT flags, int x, int y, CWnd* owner);

  // The menu as the user would see it, with states from `route` (null:
  // as stored), flattened for the modal-answer seam.
  std::vector<ui::MenuChoiceItem> Flatten(CCmdTarget* route) const;
  // A Qt menu bar or menu filled from this menu; the actions send WM_COMMAND
  // to `owner`, and each menu updates its items from `owner`'s route just
  // before it opens.
  void FillQMenu(QMenu* menu, CWnd* owner) const;

 private:
  struct Item {
    UINT id = 0;
    std::string text;
    UINT state = 0;  // MF_GRAYED | MF_CHECKED
    bool separator = false;
    std::unique_ptr<CMenu> popup;
  };
  Item* Find(UINT idOrPosition, UINT flags, CMenu** owner = nullptr);
  const Item* Find(UINT idOrPosition, UINT flags) const;
  void Flatten(CCmdTarget* route, int depth, const std::string& path,
               std::vector<ui::MenuChoiceItem>* out) const;

  std::vector<Item> items_;
  UINT default_ = UINT(-1);
  bool loaded_ = false;
};

// An accelerator table: keys to command ids.
struct AcceleratorEntry {
  UINT vk = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool keypad = false;  // the keypad's Enter (or digits)
  UINT command = 0;
};
struct AcceleratorTable {
  UINT id = 0;
  std::vector<AcceleratorEntry> keys;
};
using HACCEL = const AcceleratorTable*;

// From the resource library; tables live as long as the process (the same
// id answers the same table). Null (and a miss recorded) when missing.
HACCEL LoadAccelerators(UINT id);
// A key-down message that matches a key of the table (virtual key and the
// Shift, Ctrl and Alt state now) sends WM_COMMAND with code 1 to `wnd` and
// answers true. Frames call it from PreTranslateMessage, in their order.
bool TranslateAccelerator(CWnd* wnd, HACCEL table, MSG* msg);
