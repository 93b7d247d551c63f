/*
 * Builds menus as trees of items, from a resource or call by call, and turns them into what the
 * user sees. LoadMenu decodes a resource and fills the tree through AppendMenu and InsertMenu;
 * each item owns its pop-up, so a whole tree goes with its root. The state setters reach an item
 * through Find, then FillQMenu copies the tree into a Qt menu, or TrackPopupMenu flattens it and
 * asks the modal answers for a choice. Either way a choice can become a WM_COMMAND to the owner
 * window. Accelerator tables are loaded and matched here too, and send the same message.
 */
#include "ui/CMenu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <map>

#include "toolbox/ResourceTable.h"
#include "ui/CException.h"
#include "ui/CDocument.h"
#include "ui/CFrameWnd.h"
#include "ui/CWnd.h"
#include "ui/InputState.h"
#include "ui/InputRouting.h"
#include "ui/PeerLink.h"
#include "ui/UiResources.h"
#include "ui/WindowClasses.h"

namespace {

// Works depth first: a pop-up is filled completely before it is appended. AppendMenu then takes
// ownership of it through the integer parameter, so the raw new needs no delete here.
void Fill(CMenu* menu, const std::vector<toolbox::MenuEntry>& entries) {
  for (const toolbox::MenuEntry& e : entries) {
    switch (e.kind) {
      case toolbox::MenuEntry::kSeparator:
        menu->AppendMenu(MF_SEPARATOR);
        break;
      case toolbox::MenuEntry::kPopup: {
        auto* popup = new CMenu();
        popup->CreatePopupMenu();
        Fill(popup, e.children);
        menu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup), e.text);
        break;
      }
      default:
        menu->AppendMenu(MF_STRING, UINT_PTR(e.id), e.text);
        break;
    }
  }
}

// Cuts the shortcut text off at the first tab, so "Open\tCtrl+O" gives "Open". Flatten builds its
// paths from this, which keeps them free of shortcuts.
std::string WithoutMarkers(const std::string& text) {
  std::string t = ui::detail::StripMnemonics(text);
  const size_t tab = t.find('\t');
  return tab == std::string::npos ? t : t.substr(0, tab);
}

}  // namespace

CMenu::~CMenu() = default;

// A missing resource and one that cannot be decoded both throw, and they do so before DestroyMenu,
// so a failed load leaves the present items as they were.
bool CMenu::LoadMenu(UINT id) {
  const std::optional<std::vector<uint8_t>> data =
      ui::FindResourceData(toolbox::kMenuType, int32_t(id));
  std::optional<std::vector<toolbox::MenuEntry>> entries;
  if (data) entries = toolbox::DecodeMenu(data->data(), data->size());
  if (!entries) throw CResourceException(toolbox::kMenuType, int(id));
  DestroyMenu();
  loaded_ = true;
  Fill(this, *entries);
  return true;
}

bool CMenu::CreateMenu() {
  DestroyMenu();
  loaded_ = true;
  return true;
}

bool CMenu::CreatePopupMenu() { return CreateMenu(); }

// Clearing the items deletes the pop-ups they own, at every depth, so a pointer got earlier from
// GetSubMenu must not be used afterwards.
bool CMenu::DestroyMenu() {
  items_.clear();
  default_ = UINT(-1);
  loaded_ = false;
  return true;
}

// A position out of range answers 0, the same as a separator, so 0 alone does not prove that an
// item exists.
UINT CMenu::GetMenuItemID(int position) const {
  if (position < 0 || position >= int(items_.size())) return 0;
  const Item& item = items_[size_t(position)];
  if (item.popup) return UINT(-1);
  return item.separator ? 0 : item.id;
}

CMenu* CMenu::GetSubMenu(int position) const {
  if (position < 0 || position >= int(items_.size())) return nullptr;
  return items_[size_t(position)].popup.get();
}

// UINT(-1) as a position lies past the end of the list, which InsertMenu treats as "append".
bool CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, std::string_view text) {
  return InsertMenu(UINT(-1), flags | MF_BYPOSITION, idOrPopup, text);
}

// With MF_BYPOSITION, position is an index; otherwise it is the command id to insert in front of.
// The id is looked for at this level only, not inside pop-ups, and when nothing matches the item
// goes to the end.
bool CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup, std::string_view text) {
  Item item;
  item.separator = (flags & MF_SEPARATOR) != 0;
  item.text = std::string(text);
  // Only the state bits are kept. Whether the item is a separator or a pop-up is held in its own
  // fields, and GetMenuState puts those flags back together.
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  if (flags & MF_POPUP) {
    // The menu takes the pop-up over, as a menu owns its sub-menus.
    item.popup.reset(reinterpret_cast<CMenu*>(idOrPopup));
  } else if (!item.separator) {
    item.id = UINT(idOrPopup);
  }
  size_t at = items_.size();
  if (flags & MF_BYPOSITION) {
    if (position < items_.size()) at = position;
  } else {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (!items_[i].popup && !items_[i].separator && items_[i].id == position) at = i;
    }
  }
  items_.insert(items_.begin() + long(at), std::move(item));
  loaded_ = true;
  return true;
}

// By position this touches only this menu, and the caller must delete a pop-up removed that way.
// By command the search goes down into the pop-ups and removes the first match; a pop-up itself
// has no command id to match, so it can only be removed by position.
bool CMenu::RemoveMenu(UINT idOrPosition, UINT flags) {
  if (flags & MF_BYPOSITION) {
    if (idOrPosition >= items_.size()) return false;
    items_[idOrPosition].popup.release();  // removing gives a pop-up back to its maker
    items_.erase(items_.begin() + long(idOrPosition));
    return true;
  }
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i].popup && !items_[i].separator && items_[i].id == idOrPosition) {
      items_.erase(items_.begin() + long(i));
      return true;
    }
    if (items_[i].popup && items_[i].popup->RemoveMenu(idOrPosition, flags)) return true;
  }
  return false;
}

// By position only this menu is looked at; by command the tree is searched depth first and the
// first match wins. owner receives the menu that directly holds the item. The answer points into
// items_, so inserting or removing items makes it invalid.
CMenu::Item* CMenu::Find(UINT idOrPosition, UINT flags, CMenu** owner) {
  if (flags & MF_BYPOSITION) {
    if (owner != nullptr) *owner = this;
    return idOrPosition < items_.size() ? &items_[idOrPosition] : nullptr;
  }
  for (Item& item : items_) {
    if (!item.popup && !item.separator && item.id == idOrPosition) {
      if (owner != nullptr) *owner = this;
      return &item;
    }
    if (item.popup) {
      if (Item* found = item.popup->Find(idOrPosition, flags, owner)) return found;
    }
  }
  return nullptr;
}

// The cast is sound because the other overload changes nothing itself; the result is handed on as
// const.
const CMenu::Item* CMenu::Find(UINT idOrPosition, UINT flags) const {
  return const_cast<CMenu*>(this)->Find(idOrPosition, flags, nullptr);
}

std::string CMenu::GetMenuString(UINT idOrPosition, UINT flags) const {
  const Item* item = Find(idOrPosition, flags);
  return item != nullptr ? item->text : std::string();
}

// Both bits are replaced together, and MF_ENABLED is 0, so passing it clears them. For example, a
// state of 0x0009 (checked and grayed) with flags 0 becomes 0x0008 and the call answers 0x0001.
UINT CMenu::EnableMenuItem(UINT idOrPosition, UINT flags) {
  Item* item = Find(idOrPosition, flags);
  if (item == nullptr) return UINT(-1);
  const UINT old = item->state & (MF_GRAYED | MF_DISABLED);
  item->state = (item->state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

// Works like EnableMenuItem on the check bit alone; MF_UNCHECKED is 0 and clears it, while the
// grayed and disabled bits stay.
UINT CMenu::CheckMenuItem(UINT idOrPosition, UINT flags) {
  Item* item = Find(idOrPosition, flags);
  if (item == nullptr) return UINT(-1);
  const UINT old = item->state & MF_CHECKED;
  item->state = (item->state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

UINT CMenu::GetMenuState(UINT idOrPosition, UINT flags) const {
  const Item* item = Find(idOrPosition, flags);
  if (item == nullptr) return UINT(-1);
  return item->state | (item->separator ? MF_SEPARATOR : 0) | (item->popup ? MF_POPUP : 0);
}

// The default is stored as a command id even when given by position, so it stays with its item
// when others are inserted before it. UINT(-1) clears it. Only this level is searched, and a
// failed call keeps the old default.
bool CMenu::SetDefaultItem(UINT idOrPosition, bool byPosition) {
  if (idOrPosition == UINT(-1)) {
    default_ = UINT(-1);
    return true;
  }
  if (byPosition) {
    if (idOrPosition >= items_.size() || items_[idOrPosition].popup ||
        items_[idOrPosition].separator)
      return false;
    default_ = items_[idOrPosition].id;
    return true;
  }
  for (const Item& item : items_) {
    if (!item.popup && !item.separator && item.id == idOrPosition) {
      default_ = idOrPosition;
      return true;
    }
  }
  return false;
}

UINT CMenu::GetDefaultItem() const { return default_; }

// Writes the items in display order, a pop-up's own entry directly before its children. path names
// the pop-ups above an item, not the item: an entry inside "Recent" under "File" has the path
// "File/Recent" and depth 2.
void CMenu::Flatten(CCmdTarget* route, int depth, const std::string& path,
                    std::vector<ui::MenuChoiceItem>* out) const {
  for (const Item& item : items_) {
    ui::MenuChoiceItem m;
    m.depth = depth;
    m.path = path;
    m.text = item.text;
    if (item.separator) {
      m.separator = true;
      out->push_back(m);
      continue;
    }
    if (item.popup) {
      out->push_back(m);
      item.popup->Flatten(
          route, depth + 1,
          path.empty() ? WithoutMarkers(item.text) : path + "/" + WithoutMarkers(item.text), out);
      continue;
    }
    m.id = item.id;
    m.enabled = (item.state & (MF_GRAYED | MF_DISABLED)) == 0;
    m.checked = (item.state & MF_CHECKED) ? 1 : 0;
    m.isDefault = item.id == default_;
    // The route starts from the stored state and may override it, including the text. Without a
    // route the stored state stands.
    if (route != nullptr) {
      CCmdUI ui;
      ui.m_nID = item.id;
      ui.enabled = m.enabled;
      ui.checked = m.checked;
      ui.DoUpdate(route, true);
      m.enabled = ui.enabled;
      m.checked = ui.checked;
      if (ui.textSet) m.text = ui.text;
    }
    out->push_back(m);
  }
}

std::vector<ui::MenuChoiceItem> CMenu::Flatten(CCmdTarget* route) const {
  std::vector<ui::MenuChoiceItem> out;
  Flatten(route, 0, std::string(), &out);
  return out;
}

UINT CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner) {
  // A pop-up takes the capture away from whoever was tracking the mouse.
  ui::detail::SetCapturePeer(nullptr, true);
  ui::MenuChoiceRequest request;
  // Without notifications the items are not offered to the command route
  // (their states stand as the menu holds them): the menu only answers
  // which choice was made.
  request.items = Flatten((flags & TPM_NONOTIFY) ? nullptr : owner);
  request.screenPoint = CPoint(x, y);
  // The answer 0 means that nothing was chosen, so an item with id 0 cannot be told apart from no
  // choice.
  const UINT chosen = ui::CurrentModalAnswers().ChooseMenuItem(request);
  if (flags & TPM_RETURNCMD) return chosen;
  if (chosen != 0 && owner != nullptr)
    owner->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(chosen), 0), 0);
  return chosen != 0 ? 1 : 0;
}

// Copies the tree as it is now; items added to or removed from this CMenu later do not appear in
// the Qt menu. Each pop-up is filled by a recursive call, which also gives it its own show and
// hide handlers.
void CMenu::FillQMenu(QMenu* menu, CWnd* owner) const {
  if (menu == nullptr) return;
  for (const Item& item : items_) {
    if (item.separator) {
      menu->addSeparator();
      continue;
    }
    QString text = QString::fromStdString(item.text);
    if (item.popup) {
      QMenu* sub = menu->addMenu(text);
      item.popup->FillQMenu(sub, owner);
      continue;
    }
    // "Text\tCtrl+N": Qt shows the part after the tab as the shortcut text
    // without binding a key (accelerators are ours).
    QAction* action = menu->addAction(text);
    // The handlers capture the id by value and the window through a QPointer, because they may run
    // after this CMenu or the owner is gone. The QPointer turns null when the widget is destroyed,
    // where a plain pointer would dangle.
    const UINT id = item.id;
    QPointer<QWidget> target = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    QObject::connect(action, &QAction::triggered, action, [id, target] {
      if (CWnd* w = CWnd::FromHandle(target.data())) {
        ui::detail::Guarded([&] { w->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0); });
      }
    });
    // The handler that runs before the menu opens reads the command id back from here.
    action->setData(id);
    // The status line shows the command's prompt while it is pointed at.
    QObject::connect(action, &QAction::hovered, action, [id, target] {
      if (auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(target.data())))
        frame->SetMessageText(id);
    });
    if (item.id == default_) {
      QFont f = action->font();
      f.setBold(true);
      action->setFont(f);
    }
  }
  QPointer<QWidget> target = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
  QObject::connect(menu, &QMenu::aboutToHide, menu, [target] {
    if (auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(target.data())))
      frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
  });
  // Just before the menu opens, its items ask the route.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, target] {
    CWnd* w = CWnd::FromHandle(target.data());
    if (w == nullptr) return;
    // Separators have no command, and a sub-menu's items are brought up to date by the handler of
    // that sub-menu when it opens.
    for (QAction* a : menu->actions()) {
      if (a->menu() != nullptr || a->isSeparator()) continue;
      CCmdUI ui;
      ui.m_nID = a->data().toUInt();
      ui::detail::Guarded([&] { ui.DoUpdate(w, true); });
      a->setEnabled(ui.enabled);
      // Only a checkable action can show a check mark, so this has to come before setChecked.
      a->setCheckable(ui.checked != 0);
      a->setChecked(ui.checked != 0);
      if (ui.textSet) a->setText(QString::fromStdString(ui.text));
    }
  });
}

HACCEL LoadAccelerators(UINT id) {
  // A table per id and contents: the same id of another resource module
  // (or a module that replaced it) gets its own table, and a handle once
  // given out stays valid.
  struct Cached {
    std::vector<uint8_t> bytes;
    AcceleratorTable table;
  };
  // The cache is never freed and multimap nodes do not move, so the table addresses given out as
  // handles stay valid while other tables are added.
  static auto* cache = new std::multimap<UINT, Cached>();
  const std::optional<std::vector<uint8_t>> data =
      ui::FindResourceData(toolbox::kAcceleratorType, int32_t(id));
  if (!data) return nullptr;
  // Several tables may share an id; only one made from identical bytes is reused.
  for (auto [it, end] = cache->equal_range(id); it != end; ++it) {
    if (it->second.bytes == *data) return &it->second.table;
  }
  const std::optional<std::vector<toolbox::Accelerator>> keys =
      toolbox::DecodeAccelerators(data->data(), data->size());
  if (!keys) return nullptr;
  Cached c;
  c.bytes = *data;
  c.table.id = id;
  for (const toolbox::Accelerator& a : *keys) {
    const std::optional<toolbox::AcceleratorKey> k = toolbox::ParseAcceleratorKey(a.key);
    if (!k) continue;  // a key this program does not know cannot be typed
    c.table.keys.push_back(
        AcceleratorEntry{k->vk, k->ctrl, k->shift, k->alt, k->keypad, UINT(a.command)});
  }
  return &cache->emplace(id, std::move(c))->second.table;
}

// The modifiers must match exactly: with Ctrl and Shift held, an entry for Ctrl+S is passed over.
// The first matching entry wins.
bool TranslateAccelerator(CWnd* wnd, HACCEL table, MSG* msg) {
  if (wnd == nullptr || table == nullptr || msg == nullptr) return false;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return false;
  const ui::InputState& in = ui::CurrentInputState();
  const bool ctrl = in.IsDown(VK_CONTROL), shift = in.IsDown(VK_SHIFT);
  // A WM_SYSKEYDOWN counts as Alt being held, even if the input state does not show the key as
  // down.
  const bool alt = in.IsDown(VK_MENU) || msg->message == WM_SYSKEYDOWN;
  // Bit 24 of lParam is the extended-key flag, which is set for the keypad's Enter and clear for
  // the main one.
  const bool extended = (uint32_t(msg->lParam) & (1u << 24)) != 0;
  for (const AcceleratorEntry& k : table->keys) {
    if (k.vk != UINT(msg->wParam) || k.ctrl != ctrl || k.shift != shift || k.alt != alt) continue;
    // The keypad's Enter is a key of its own.
    if (k.vk == VK_RETURN && k.keypad != extended) continue;
    // The 1 in the high word marks the command as coming from an accelerator; menu choices send 0
    // there.
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(k.command), 1), 0);
    return true;
  }
  return false;
}
