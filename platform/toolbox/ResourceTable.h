#pragma once
// The compiled resource table: the bytes the resource compiler writes into
// the resource library and into effect modules, and the layouts of the
// entries it knows. Everything is little-endian and read through explicit
// byte helpers; a reader checks every count, length and offset.
//
// Table:
//   0   'M' 'Q' 'R' 'T'   magic
//   4   u32 version (1)
//   8   u32 entry count n
//   12  u32 table size in bytes (header, directory and data); bytes past it
//       (section padding) are ignored
//   16  n directory entries of 16 bytes, sorted by (type, id) without
//       duplicates: u32 type, i32 id, u32 offset, u32 size
//   ... entry data; each entry lies after the directory and inside the
//       table, and no two entries overlap.
//
// Strings below ("str") are a u32 byte count followed by UTF-8 bytes.
//
// 'STR#'  the text's UTF-8 bytes (no terminator).
// 'DLOG'  i32 x, y, cx, cy; u32 style; i32 font size; str caption;
//         str font name; u32 item count; per item: i32 id; str class;
//         str text; u32 style; u32 ex-style; i32 x, y, cx, cy; i32 image id.
// 'MENU'  a list: u32 count, then per entry: u8 kind (1 item, 2 separator,
//         3 popup); i32 id; str text; a popup is followed by its own list.
// 'ACCL'  u32 count, then per key: str key text ("Ctrl+Z"); i32 command.
// 'BITM'  PNG bytes.
// 'CURS'  i32 hot-spot x, i32 hot-spot y, then PNG bytes.
// 'ICON'  u32 image count, then per image: u32 size, PNG bytes.
// Other types are raw bytes laid out by the script (typed DATA).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/ResourceModule.h"

namespace toolbox {

constexpr uint32_t kResourceTableVersion = 1;
constexpr size_t kResourceTableHeaderSize = 16;
constexpr size_t kResourceDirectoryEntrySize = 16;

struct ResourceEntry {
  ResType type = 0;
  int32_t id = 0;
  std::vector<uint8_t> data;
};

// Builds a table from entries in any order. Answers an empty vector when two
// entries share a type and id, or when the table would not fit 32-bit offsets.
std::vector<uint8_t> WriteResourceTable(std::vector<ResourceEntry> entries);

struct MenuEntry {
  enum Kind : uint8_t { kItem = 1, kSeparator = 2, kPopup = 3 };
  Kind kind = kItem;
  int32_t id = 0;                   // command id of an item
  std::string text;                 // items and popups
  std::vector<MenuEntry> children;  // popups
};

struct Accelerator {
  std::string key;  // "Ctrl+Z", "Shift+Left", "NumEnter"
  int32_t command = 0;
};

// An accelerator's key text parsed: modifiers ("Ctrl+", "Shift+", "Alt+",
// each at most once) before one key name: a letter or digit, F1..F24, Left,
// Right, Up, Down, Home, End, PageUp, PageDown, Insert, Delete, Backspace,
// Tab, Enter, Escape, Space, Pause, Plus, Minus, Comma, Period, the brackets
// "[" and "]", and the keypad's NumEnter, Num0..Num9, NumPlus, NumMinus,
// NumMultiply, NumDivide, NumDecimal. `vk` is the virtual-key number; the keypad's Enter shares
// VK_RETURN with the main one and is told apart by `keypad`.
struct AcceleratorKey {
  uint32_t vk = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool keypad = false;
};
std::optional<AcceleratorKey> ParseAcceleratorKey(std::string_view text);

struct CursorResource {
  int32_t hotX = 0, hotY = 0;
  std::vector<uint8_t> png;
};

// Menus nest at most this deep; deeper data is refused.
constexpr int kMaxMenuDepth = 8;

std::vector<uint8_t> EncodeDialog(const DialogTemplate& dialog);
std::optional<DialogTemplate> DecodeDialog(const uint8_t* bytes, size_t size);
std::vector<uint8_t> EncodeMenu(const std::vector<MenuEntry>& menu);
std::optional<std::vector<MenuEntry>> DecodeMenu(const uint8_t* bytes, size_t size);
std::vector<uint8_t> EncodeAccelerators(const std::vector<Accelerator>& keys);
std::optional<std::vector<Accelerator>> DecodeAccelerators(const uint8_t* bytes, size_t size);
std::vector<uint8_t> EncodeCursor(const CursorResource& cursor);
std::optional<CursorResource> DecodeCursor(const uint8_t* bytes, size_t size);
std::vector<uint8_t> EncodeIcon(const std::vector<std::vector<uint8_t>>& images);
std::optional<std::vector<std::vector<uint8_t>>> DecodeIcon(const uint8_t* bytes, size_t size);

}  // namespace toolbox
