/*
 * Packs typed entries into one flat table and reads such tables back, with an encode and decode
 * pair for each structured entry kind. ReadResourceTable goes through ParseTable, which checks the
 * header, the directory, overlaps and each known layout before a TableModule takes a copy of the
 * bytes. Lookups then search the sorted directory and slice or decode those bytes on demand. The
 * layouts carry no field tags, so each pair must handle the same fields in the same order.
 * ParseAcceleratorKey stands apart: it turns the text of a decoded accelerator into key numbers.
 */
#include "toolbox/ResourceTable.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace toolbox {
namespace {

constexpr uint8_t kMagic[4] = {'M', 'Q', 'R', 'T'};

class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U32(uint32_t v) {
    // The lowest byte goes first whatever the host's byte order: 0x01020304 is written as 04 03 02
    // 01.
    for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  }
  // The cast keeps the bit pattern, so -1 is written as four FF bytes and comes back as -1 through
  // the reader's I32.
  void I32(int32_t v) { U32(uint32_t(v)); }
  void Str(const std::string& s) {
    U32(uint32_t(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
  }
  void Bytes(const std::vector<uint8_t>& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads from a fixed range; any read past the end sets the failed flag and
// answers zeros, so callers check ok() once at the end of a record.
class ByteReader {
 public:
  // A null pointer gets size 0, so each read of one or more bytes fails in Need before it could
  // touch the pointer.
  ByteReader(const uint8_t* p, size_t size) : p_(p), size_(p ? size : 0) {}
  bool ok() const { return ok_; }
  size_t left() const { return size_ - pos_; }
  // Also false after a failed read, so one test at the end of a decoder catches both truncated
  // data and leftover bytes.
  bool AtEnd() const { return ok_ && pos_ == size_; }
  uint8_t U8() {
    if (!Need(1)) return 0;
    return p_[pos_++];
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = uint32_t(p_[pos_]) | uint32_t(p_[pos_ + 1]) << 8 | uint32_t(p_[pos_ + 2]) << 16 |
                 uint32_t(p_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  int32_t I32() { return int32_t(U32()); }
  std::string Str() {
    uint32_t n = U32();
    // The length is checked before the string is built, so a damaged count cannot ask for a huge
    // allocation. If the length itself was cut off, n is 0 but Need still refuses, because ok_ is
    // already false.
    if (!Need(n)) return {};
    std::string s(reinterpret_cast<const char*>(p_ + pos_), n);
    pos_ += n;
    return s;
  }
  std::vector<uint8_t> Bytes(size_t n) {
    if (!Need(n)) return {};
    std::vector<uint8_t> b(p_ + pos_, p_ + pos_ + n);
    pos_ += n;
    return b;
  }
  void Fail() { ok_ = false; }

 private:
  // Each read passes through here before it touches p_. A failure is sticky and leaves pos_ where
  // it was: with 3 bytes left a U32 fails, and a U8 after it answers 0 as well.
  bool Need(size_t n) {
    // pos_ never passes size_, so the subtraction cannot wrap, while pos_ + n could for a very
    // large n.
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      return false;
    }
    return true;
  }
  const uint8_t* p_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

void EncodeMenuList(ByteWriter& w, const std::vector<MenuEntry>& list) {
  w.U32(uint32_t(list.size()));
  for (const MenuEntry& e : list) {
    w.U8(e.kind);
    w.I32(e.id);
    w.Str(e.text);
    // A popup's list follows its text directly, depth first, without a length or end mark.
    // Children of other kinds are not written, and the decoder relies on the kind to know whether
    // a list follows.
    if (e.kind == MenuEntry::kPopup) EncodeMenuList(w, e.children);
  }
}

// The smallest encoded menu entry: kind, id and an empty text.
constexpr size_t kMinMenuEntry = 1 + 4 + 4;

// The top list is depth 0, so a list at depth kMaxMenuDepth is still read and a popup inside it is
// refused. This bounds the recursion on damaged data. On false, `out` may hold some entries
// already, which DecodeMenu throws away.
bool DecodeMenuList(ByteReader& r, std::vector<MenuEntry>& out, int depth) {
  if (depth > kMaxMenuDepth) return false;
  uint32_t n = r.U32();
  // Bounds the count before reserve: with 90 bytes left and at least 9 per entry, a count above 10
  // cannot be true and is refused.
  if (!r.ok() || n > r.left() / kMinMenuEntry) return false;
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    MenuEntry e;
    uint8_t kind = r.U8();
    // The raw byte is tested before the cast, so a Kind outside the three named values never gets
    // into an entry.
    if (kind < MenuEntry::kItem || kind > MenuEntry::kPopup) return false;
    e.kind = MenuEntry::Kind(kind);
    e.id = r.I32();
    e.text = r.Str();
    if (!r.ok()) return false;
    if (e.kind == MenuEntry::kPopup && !DecodeMenuList(r, e.children, depth + 1)) return false;
    out.push_back(std::move(e));
  }
  return r.ok();
}

// A table entry of the directory, as read.
struct DirEntry {
  ResType type = 0;
  int32_t id = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

// Types compare as unsigned numbers and ids as signed ones, so id -1 comes before 0. The writer
// sorts by the same rule; the two must stay alike, or written tables would be refused when read.
bool KeyLess(const DirEntry& a, ResType type, int32_t id) {
  return a.type != type ? a.type < type : a.id < id;
}

// Entries of the layouts above are checked when the table is read, so a
// damaged dialog or menu refuses the whole table rather than surfacing later.
bool EntryLayoutValid(ResType type, const uint8_t* p, size_t n) {
  switch (type) {
    case kDialogType:
      return DecodeDialog(p, n).has_value();
    case kMenuType:
      return DecodeMenu(p, n).has_value();
    case kAcceleratorType:
      return DecodeAccelerators(p, n).has_value();
    case kCursorType:
      return DecodeCursor(p, n).has_value();
    case kIconType:
      return DecodeIcon(p, n).has_value();
    // Types without a decoder in this switch, strings among them, are taken as plain bytes, so any
    // content passes.
    default:
      return true;
  }
}

// Owns the whole table, header included, because directory offsets count from its first byte. The
// methods slice without range checks: ParseTable has already shown that each entry lies inside the
// bytes. Results are copies and may outlive the module.
class TableModule : public ResourceModule {
 public:
  TableModule(std::vector<uint8_t> bytes, std::vector<DirEntry> dir)
      : bytes_(std::move(bytes)), dir_(std::move(dir)) {}

  std::optional<std::vector<uint8_t>> Data(ResType type, int32_t id) const override {
    const DirEntry* e = Find(type, id);
    if (!e) return std::nullopt;
    return std::vector<uint8_t>(bytes_.begin() + e->offset, bytes_.begin() + e->offset + e->size);
  }
  std::optional<std::string> String(int32_t id) const override {
    const DirEntry* e = Find(kStringType, id);
    if (!e) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes_.data()) + e->offset, e->size);
  }
  std::optional<DialogTemplate> Dialog(int32_t id) const override {
    const DirEntry* e = Find(kDialogType, id);
    if (!e) return std::nullopt;
    auto d = DecodeDialog(bytes_.data() + e->offset, e->size);
    // The id is not part of the encoded dialog, only of the directory, so it is filled in here.
    if (d) d->id = id;
    return d;
  }
  std::vector<int32_t> Ids(ResType type) const override {
    std::vector<int32_t> ids;
    // Comparing by type alone lands on the first entry of that type; the sort order then makes its
    // ids one ascending run. An absent type gives an empty list.
    auto it = std::lower_bound(dir_.begin(), dir_.end(), type,
                               [](const DirEntry& a, ResType t) { return a.type < t; });
    for (; it != dir_.end() && it->type == type; ++it) ids.push_back(it->id);
    return ids;
  }

 private:
  const DirEntry* Find(ResType type, int32_t id) const {
    // The searched value 0 is a placeholder: the comparison takes the wanted type and id from the
    // capture instead.
    auto it = std::lower_bound(dir_.begin(), dir_.end(), 0,
                               [&](const DirEntry& a, int) { return KeyLess(a, type, id); });
    // lower_bound answers the first entry not below the key, which may be the next larger one, so
    // equality has to be tested. The pointer handed out stays valid because dir_ is not changed
    // after construction.
    if (it == dir_.end() || it->type != type || it->id != id) return nullptr;
    return &*it;
  }

  std::vector<uint8_t> bytes_;
  std::vector<DirEntry> dir_;  // sorted by (type, id)
};

// Answers null for malformed input. The checks build on each other: the total is proved to fit the
// buffer before the directory is read, and the entry ranges are proved before the decoders look at
// the data.
std::unique_ptr<ResourceModule> ParseTable(const uint8_t* bytes, size_t size) {
  if (!bytes || size < kResourceTableHeaderSize) return nullptr;
  if (std::memcmp(bytes, kMagic, 4) != 0) return nullptr;
  ByteReader r(bytes + 4, kResourceTableHeaderSize - 4);
  uint32_t version = r.U32();
  uint32_t count = r.U32();
  uint32_t total = r.U32();
  if (version != kResourceTableVersion || total > size || total < kResourceTableHeaderSize)
    return nullptr;
  // Dividing instead of multiplying keeps the test free of overflow. A total of 64 leaves 48 bytes
  // after the header, so at most 3 entries are believed.
  if (count > (total - kResourceTableHeaderSize) / kResourceDirectoryEntrySize) return nullptr;
  const size_t dataStart = kResourceTableHeaderSize + size_t(count) * kResourceDirectoryEntrySize;

  std::vector<DirEntry> dir(count);
  ByteReader d(bytes + kResourceTableHeaderSize, size_t(count) * kResourceDirectoryEntrySize);
  for (DirEntry& e : dir) {
    e.type = d.U32();
    e.id = d.I32();
    e.offset = d.U32();
    e.size = d.U32();
    // The offset is compared with total first, so total - e.offset cannot wrap in the last test.
    if (e.offset < dataStart || e.offset > total || e.size > total - e.offset) return nullptr;
  }
  if (!d.ok()) return nullptr;
  // Find's binary search depends on this order. Comparing neighbours is enough, and demanding
  // strictly less also rules out equal keys.
  for (size_t i = 1; i < dir.size(); ++i)
    if (!KeyLess(dir[i - 1], dir[i].type, dir[i].id)) return nullptr;  // unsorted or duplicate

  // No two entries may share bytes: sort by offset and compare neighbours.
  std::vector<const DirEntry*> byOffset;
  byOffset.reserve(dir.size());
  for (const DirEntry& e : dir) byOffset.push_back(&e);
  std::sort(byOffset.begin(), byOffset.end(),
            [](const DirEntry* a, const DirEntry* b) { return a->offset < b->offset; });
  // The sum is taken in 64 bits, as an offset plus a size may pass 32. Touching entries are fine:
  // 16 bytes at offset 48 may be followed by an entry at 64.
  for (size_t i = 1; i < byOffset.size(); ++i)
    if (uint64_t(byOffset[i - 1]->offset) + byOffset[i - 1]->size > byOffset[i]->offset)
      return nullptr;

  for (const DirEntry& e : dir)
    if (!EntryLayoutValid(e.type, bytes + e.offset, e.size)) return nullptr;

  // Only the first `total` bytes are kept, so padding in the caller's buffer is left behind and
  // that buffer need not outlive the call.
  return std::make_unique<TableModule>(std::vector<uint8_t>(bytes, bytes + total), std::move(dir));
}

}  // namespace

std::vector<uint8_t> WriteResourceTable(std::vector<ResourceEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const ResourceEntry& a, const ResourceEntry& b) {
    return a.type != b.type ? a.type < b.type : a.id < b.id;
  });
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i - 1].type == entries[i].type && entries[i - 1].id == entries[i].id) return {};

  // Counted in 64 bits so that the limit test below sees the true sum. Two entries of 5 and 3
  // bytes give 16 + 32 + 8 = 56.
  uint64_t total =
      kResourceTableHeaderSize + uint64_t(entries.size()) * kResourceDirectoryEntrySize;
  for (const ResourceEntry& e : entries) total += e.data.size();
  if (total > std::numeric_limits<uint32_t>::max()) return {};

  ByteWriter w;
  for (uint8_t m : kMagic) w.U8(m);
  w.U32(kResourceTableVersion);
  w.U32(uint32_t(entries.size()));
  w.U32(uint32_t(total));
  uint32_t offset =
      uint32_t(kResourceTableHeaderSize + entries.size() * kResourceDirectoryEntrySize);
  for (const ResourceEntry& e : entries) {
    w.U32(e.type);
    w.I32(e.id);
    w.U32(offset);
    w.U32(uint32_t(e.data.size()));
    // Data is packed without gaps: in the example of 5 and 3 bytes the offsets are 48 and 53. The
    // sum cannot overflow, because it ends at the total checked above.
    offset += uint32_t(e.data.size());
  }
  // The data must follow in the directory's order, since the offsets were assigned that way.
  for (const ResourceEntry& e : entries) w.Bytes(e.data);
  // bytes() answers a reference to the writer's member, so without the move the whole buffer would
  // be copied.
  return std::move(w.bytes());
}

// Any table that ParseTable refuses is reported as resNotFound; running out of memory is caught
// here and becomes memFullErr. The module is null in both cases, and `err` may be null.
std::unique_ptr<ResourceModule> ReadResourceTable(const uint8_t* bytes, size_t size, OSErr* err) {
  std::unique_ptr<ResourceModule> module;
  OSErr result = noErr;
  try {
    module = ParseTable(bytes, size);
    if (!module) result = resNotFound;
  } catch (const std::bad_alloc&) {
    result = memFullErr;
  }
  if (err) *err = result;
  return module;
}

// dialog.id is left out, since the directory entry carries it; TableModule::Dialog puts it back.
std::vector<uint8_t> EncodeDialog(const DialogTemplate& dialog) {
  ByteWriter w;
  w.I32(dialog.x);
  w.I32(dialog.y);
  w.I32(dialog.cx);
  w.I32(dialog.cy);
  w.U32(dialog.style);
  w.I32(dialog.fontSize);
  w.Str(dialog.caption);
  w.Str(dialog.fontName);
  w.U32(uint32_t(dialog.items.size()));
  for (const DialogItem& item : dialog.items) {
    w.I32(item.id);
    w.Str(item.className);
    w.Str(item.text);
    w.U32(item.style);
    w.U32(item.exStyle);
    w.I32(item.x);
    w.I32(item.y);
    w.I32(item.cx);
    w.I32(item.cy);
    w.I32(item.imageId);
  }
  return std::move(w.bytes());
}

std::optional<DialogTemplate> DecodeDialog(const uint8_t* bytes, size_t size) {
  // The smallest item: id, two empty strings, styles, rectangle, image id.
  constexpr size_t kMinItem = 4 + 4 + 4 + 4 + 4 + 16 + 4;
  ByteReader r(bytes, size);
  DialogTemplate d;
  d.x = r.I32();
  d.y = r.I32();
  d.cx = r.I32();
  d.cy = r.I32();
  d.style = r.U32();
  d.fontSize = r.I32();
  d.caption = r.Str();
  d.fontName = r.Str();
  uint32_t n = r.U32();
  // An item takes at least 40 bytes, so with 100 left a count above 2 is refused before memory is
  // reserved for it.
  if (!r.ok() || n > r.left() / kMinItem) return std::nullopt;
  d.items.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    DialogItem item;
    item.id = r.I32();
    item.className = r.Str();
    item.text = r.Str();
    item.style = r.U32();
    item.exStyle = r.U32();
    item.x = r.I32();
    item.y = r.I32();
    item.cx = r.I32();
    item.cy = r.I32();
    item.imageId = r.I32();
    if (!r.ok()) return std::nullopt;
    d.items.push_back(std::move(item));
  }
  // Trailing bytes mean the data does not follow this layout, so they refuse the dialog just as a
  // short read does.
  if (!r.AtEnd()) return std::nullopt;
  return d;
}

std::vector<uint8_t> EncodeMenu(const std::vector<MenuEntry>& menu) {
  ByteWriter w;
  EncodeMenuList(w, menu);
  return std::move(w.bytes());
}

std::optional<std::vector<MenuEntry>> DecodeMenu(const uint8_t* bytes, size_t size) {
  ByteReader r(bytes, size);
  std::vector<MenuEntry> menu;
  if (!DecodeMenuList(r, menu, 0) || !r.AtEnd()) return std::nullopt;
  return menu;
}

std::vector<uint8_t> EncodeAccelerators(const std::vector<Accelerator>& keys) {
  ByteWriter w;
  w.U32(uint32_t(keys.size()));
  for (const Accelerator& k : keys) {
    w.Str(k.key);
    w.I32(k.command);
  }
  return std::move(w.bytes());
}

std::optional<std::vector<Accelerator>> DecodeAccelerators(const uint8_t* bytes, size_t size) {
  ByteReader r(bytes, size);
  uint32_t n = r.U32();
  // The smallest key is 8 bytes: the length of an empty text and the command. This bounds the
  // allocation and the loop, so reads in the loop need no check of their own; AtEnd reports a
  // failure among them.
  if (!r.ok() || n > r.left() / 8) return std::nullopt;
  std::vector<Accelerator> keys(n);
  for (Accelerator& k : keys) {
    k.key = r.Str();
    k.command = r.I32();
  }
  if (!r.AtEnd()) return std::nullopt;
  return keys;
}

std::vector<uint8_t> EncodeCursor(const CursorResource& cursor) {
  ByteWriter w;
  w.I32(cursor.hotX);
  w.I32(cursor.hotY);
  w.Bytes(cursor.png);
  return std::move(w.bytes());
}

std::optional<CursorResource> DecodeCursor(const uint8_t* bytes, size_t size) {
  ByteReader r(bytes, size);
  CursorResource c;
  c.hotX = r.I32();
  c.hotY = r.I32();
  if (!r.ok()) return std::nullopt;
  // The image has no length of its own and takes whatever is left, possibly nothing, so no AtEnd
  // test is needed.
  c.png = r.Bytes(r.left());
  return c;
}

std::vector<uint8_t> EncodeIcon(const std::vector<std::vector<uint8_t>>& images) {
  ByteWriter w;
  w.U32(uint32_t(images.size()));
  for (const auto& image : images) {
    w.U32(uint32_t(image.size()));
    w.Bytes(image);
  }
  return std::move(w.bytes());
}

std::optional<std::vector<std::vector<uint8_t>>> DecodeIcon(const uint8_t* bytes, size_t size) {
  ByteReader r(bytes, size);
  uint32_t n = r.U32();
  // Each image has at least its 4-byte size, which limits how many the remaining bytes can hold.
  if (!r.ok() || n > r.left() / 4) return std::nullopt;
  std::vector<std::vector<uint8_t>> images(n);
  for (auto& image : images) {
    uint32_t len = r.U32();
    image = r.Bytes(len);
  }
  if (!r.AtEnd()) return std::nullopt;
  return images;
}

// Strips modifiers from the left, then tries a single character, a function key, a keypad digit
// and the named keys in turn. Modifier and key names are case-sensitive, so "ctrl+Z" is refused. A
// letter gives the same number in either case, and a capital does not imply Shift.
std::optional<AcceleratorKey> ParseAcceleratorKey(std::string_view text) {
  AcceleratorKey k;
  // Modifiers; a lone '+' at the end is the plus key itself.
  for (;;) {
    const size_t plus = text.find('+');
    // "Ctrl++" has its first plus at 4 with one character after it, so "Ctrl" is stripped; the
    // remaining "+" ends the text and is kept as the key.
    if (plus == std::string_view::npos || plus + 1 == text.size()) break;
    const std::string_view m = text.substr(0, plus);
    bool* flag = m == "Ctrl" ? &k.ctrl : m == "Shift" ? &k.shift : m == "Alt" ? &k.alt : nullptr;
    // Refuses an unknown modifier, a repeated one, and the empty one in "+A".
    if (flag == nullptr || *flag) return std::nullopt;
    *flag = true;
    text.remove_prefix(plus + 1);
  }
  if (text.size() == 1) {
    const char c = text[0];
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      k.vk = uint32_t(c);
      return k;
    }
    if (c >= 'a' && c <= 'z') {
      k.vk = uint32_t(c - 'a' + 'A');
      return k;
    }
    if (c == '+') {
      k.vk = 0xBB;
      return k;
    }
    if (c == '[' || c == ']') {
      k.vk = c == '[' ? 0xDB : 0xDD;
      return k;
    }
    return std::nullopt;
  }
  // At most two digits get through, so stoi can neither throw nor overflow.
  if (text.size() >= 2 && text[0] == 'F' &&
      text.find_first_not_of("0123456789", 1) == std::string_view::npos && text.size() <= 3) {
    const int n = std::stoi(std::string(text.substr(1)));
    if (n < 1 || n > 24) return std::nullopt;
    // F1 is 0x70 and the rest follow in sequence: F5 gives 0x70 + 5 - 1 = 0x74.
    k.vk = uint32_t(0x70 + n - 1);
    return k;
  }
  if (text.size() == 4 && text.substr(0, 3) == "Num" && text[3] >= '0' && text[3] <= '9') {
    // Keypad digits are numbered from 0x60, so Num7 gives 0x67, while the main row's 7 keeps its
    // character code and leaves `keypad` false.
    k.vk = uint32_t(0x60 + (text[3] - '0'));
    k.keypad = true;
    return k;
  }
  struct Named {
    const char* name;
    uint32_t vk;
    bool keypad;
  };
  static const Named kNames[] = {
      {"Backspace", 0x08, false},  {"Tab", 0x09, false},      {"Enter", 0x0D, false},
      {"NumEnter", 0x0D, true},    {"Pause", 0x13, false},    {"Escape", 0x1B, false},
      {"Esc", 0x1B, false},        {"Space", 0x20, false},    {"PageUp", 0x21, false},
      {"PageDown", 0x22, false},   {"End", 0x23, false},      {"Home", 0x24, false},
      {"Left", 0x25, false},       {"Up", 0x26, false},       {"Right", 0x27, false},
      {"Down", 0x28, false},       {"Insert", 0x2D, false},   {"Delete", 0x2E, false},
      {"NumMultiply", 0x6A, true}, {"NumPlus", 0x6B, true},   {"NumMinus", 0x6D, true},
      {"NumDecimal", 0x6E, true},  {"NumDivide", 0x6F, true}, {"Plus", 0xBB, false},
      {"Comma", 0xBC, false},      {"Minus", 0xBD, false},    {"Period", 0xBE, false},
  };
  for (const Named& n : kNames) {
    if (text == n.name) {
      k.vk = n.vk;
      k.keypad = n.keypad;
      return k;
    }
  }
  return std::nullopt;
}

}  // namespace toolbox
