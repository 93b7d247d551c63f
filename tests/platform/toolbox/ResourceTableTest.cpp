/*
 * Checks the binary resource table: a header, a directory sorted by type and id, then the data of
 * the entries. Tables are written from entries in any order, read back and compared, and then
 * damaged one field at a time to show that the reader refuses them as a whole. The dialog, menu,
 * accelerator, cursor and icon layouts stored inside entries get their own round trips. The tests
 * rely on fixed byte offsets, so a change of layout has to be made here as well.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "toolbox/ResourceTable.h"

using namespace toolbox;

namespace {

// The first item carries an image and no text, the second text and an extended style, so both
// kinds of optional content take part in the round trip. The negative y checks that signs survive.
// The id is left unset because it belongs to the table's key, not to the encoded dialog.
DialogTemplate SampleDialog() {
  DialogTemplate d;
  d.x = 1;
  d.y = -2;
  d.cx = 222;
  d.cy = 140;
  d.style = 0x80C80880u;
  d.caption = "Über";
  d.fontSize = 9;
  d.fontName = "Arial";
  DialogItem a;
  a.id = 1081;
  a.className = "static";
  a.style = 0x5000000E;
  a.x = 0;
  a.y = 0;
  a.cx = 222;
  a.cy = 120;
  a.imageId = 20000;
  DialogItem b;
  b.id = 1;
  b.className = "button";
  b.text = "OK";
  b.style = 0x50010001;
  b.exStyle = 0x200;
  b.x = 86;
  b.y = 122;
  b.cx = 50;
  b.cy = 14;
  d.items = {a, b};
  return d;
}

// The id is left to the caller, since only a dialog read from a table has a meaningful one. The
// ASSERT on the item count returns from this helper alone, which keeps the loop from indexing past
// the shorter list.
void ExpectSameDialog(const DialogTemplate& a, const DialogTemplate& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.cx, b.cx);
  EXPECT_EQ(a.cy, b.cy);
  EXPECT_EQ(a.style, b.style);
  EXPECT_EQ(a.caption, b.caption);
  EXPECT_EQ(a.fontSize, b.fontSize);
  EXPECT_EQ(a.fontName, b.fontName);
  ASSERT_EQ(a.items.size(), b.items.size());
  for (size_t i = 0; i < a.items.size(); ++i) {
    const DialogItem& x = a.items[i];
    const DialogItem& y = b.items[i];
    EXPECT_EQ(x.id, y.id);
    EXPECT_EQ(x.className, y.className);
    EXPECT_EQ(x.text, y.text);
    EXPECT_EQ(x.style, y.style);
    EXPECT_EQ(x.exStyle, y.exStyle);
    EXPECT_EQ(x.x, y.x);
    EXPECT_EQ(x.y, y.y);
    EXPECT_EQ(x.cx, y.cx);
    EXPECT_EQ(x.cy, y.cy);
    EXPECT_EQ(x.imageId, y.imageId);
  }
}

// The bytes carry no terminator; the length in the directory is what ends a string.
std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// Three strings, a dialog and a raw entry, given out of order.
std::vector<uint8_t> SampleTable() {
  return WriteResourceTable({
      {kStringType, 19036, Text("An unknown error occurred.")},
      {kDialogType, 19001, EncodeDialog(SampleDialog())},
      {kStringType, -5, Text("negative id")},
      {FOUR_CHAR("STR "), 128, {8, 'D', 'i', 's', 's', 'o', 'l', 'v', 'e'}},
      {kStringType, 19001, Text("")},
  });
}

// Reads the bytes one by one, so the result does not depend on the byte order of the machine. Each
// byte is widened to unsigned first, because shifting a promoted int by 24 could reach its sign
// bit.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

TEST(ResourceTable, RoundTripByTypeAndId) {
  std::vector<uint8_t> bytes = SampleTable();
  ASSERT_FALSE(bytes.empty());
  // Starts as a value other than noErr, so the check below proves that success writes it too.
  OSErr err = 1;
  auto m = ReadResourceTable(bytes.data(), bytes.size(), &err);
  ASSERT_TRUE(m);
  EXPECT_EQ(err, noErr);

  EXPECT_EQ(m->String(19036), "An unknown error occurred.");
  EXPECT_EQ(m->String(-5), "negative id");
  EXPECT_EQ(m->String(19001), "");  // present but empty
  EXPECT_FALSE(m->String(19002).has_value());
  // One id space per type: string 19001 and dialog 19001 both exist.
  auto d = m->Dialog(19001);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->id, 19001);
  ExpectSameDialog(*d, SampleDialog());
  EXPECT_FALSE(m->Dialog(19036).has_value());

  auto raw = m->Data(FOUR_CHAR("STR "), 128);
  ASSERT_TRUE(raw);
  // The length byte and the eight characters of "Dissolve": raw data comes back without being
  // interpreted.
  EXPECT_EQ(raw->size(), 9u);
  EXPECT_EQ((*raw)[0], 8);
  // Ids are ordered as signed numbers. Compared as unsigned, -5 would be a huge value and come
  // last.
  EXPECT_EQ(m->Ids(kStringType), (std::vector<int32_t>{-5, 19001, 19036}));
  EXPECT_EQ(m->Ids(kDialogType), (std::vector<int32_t>{19001}));
  EXPECT_TRUE(m->Ids(kMenuType).empty());

  // The module keeps its own copy of the bytes.
  std::fill(bytes.begin(), bytes.end(), 0);
  EXPECT_EQ(m->String(19036), "An unknown error occurred.");
}

TEST(ResourceTable, LayoutIsLittleEndianAndSorted) {
  std::vector<uint8_t> b = WriteResourceTable(
      {{kStringType, 2, Text("bb")}, {kDialogType, 7, {}}, {kStringType, 1, Text("a")}});
  // A header of 16 bytes, three directory entries of 16 bytes, and the 3 data bytes of "a" and
  // "bb" with no padding: 67 in all.
  ASSERT_EQ(b.size(), 16u + 3 * 16u + 3u);
  EXPECT_EQ(std::memcmp(b.data(), "MQRT", 4), 0);
  EXPECT_EQ(Le32(b, 4), 1u);
  EXPECT_EQ(Le32(b, 8), 3u);
  EXPECT_EQ(Le32(b, 12), b.size());
  // 'DLOG' sorts before 'STR#'; within a type by id.
  EXPECT_EQ(Le32(b, 16), kDialogType);
  EXPECT_EQ(Le32(b, 20), 7u);
  EXPECT_EQ(Le32(b, 32), kStringType);
  EXPECT_EQ(Le32(b, 36), 1u);
  // 16 + 3 * 16 = 64. The dialog before it is empty and takes no space, so the data of string 1
  // comes first.
  EXPECT_EQ(Le32(b, 40), 64u);  // first data byte after the directory
  EXPECT_EQ(Le32(b, 44), 1u);
  EXPECT_EQ(b[64], 'a');
}

// The key is type and id together: the same id twice under one type yields an empty result, while
// the same id under two types is accepted.
TEST(ResourceTable, WriterRefusesDuplicates) {
  EXPECT_TRUE(
      WriteResourceTable({{kStringType, 1, Text("a")}, {kStringType, 1, Text("b")}}).empty());
  EXPECT_FALSE(WriteResourceTable({{kStringType, 1, Text("a")}, {kDialogType, 1, {}}}).empty());
}

TEST(ResourceTable, DamagedTablesAreRefused) {
  const std::vector<uint8_t> good = SampleTable();
  // In sorted order the entries are the dialog, 'STR ' 128, then the strings -5, 19001 and 19036.
  // So dir + 16 is the second entry, and dir + 32 and dir + 48 are the first two strings, whose
  // ids the duplicate case makes equal. Being a constant, dir can be used in the lambdas without a
  // capture, which they need to convert to function pointers.
  const size_t dir = 16;  // first directory entry
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"header cut", [](std::vector<uint8_t>& b) { b.resize(15); }},
      {"directory cut", [](std::vector<uint8_t>& b) { b.resize(40); }},
      {"data cut", [](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"bad magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
      {"unknown version", [](std::vector<uint8_t>& b) { PutLe32(b, 4, 2); }},
      {"huge count", [](std::vector<uint8_t>& b) { PutLe32(b, 8, 0xFFFFFFFFu); }},
      {"count past table", [](std::vector<uint8_t>& b) { PutLe32(b, 8, Le32(b, 8) + 1); }},
      {"size past buffer", [](std::vector<uint8_t>& b) { PutLe32(b, 12, uint32_t(b.size() + 1)); }},
      {"size below header", [](std::vector<uint8_t>& b) { PutLe32(b, 12, 8); }},
      {"offset past end",
       [](std::vector<uint8_t>& b) { PutLe32(b, dir + 8, uint32_t(b.size() + 4)); }},
      {"offset into directory", [](std::vector<uint8_t>& b) { PutLe32(b, dir + 8, 20); }},
      {"length past end", [](std::vector<uint8_t>& b) { PutLe32(b, dir + 12, 0xFFFFFFF0u); }},
      {"offset plus length wraps",
       [](std::vector<uint8_t>& b) {
         // In 32 bits 0xFFFFFFF0 + 0x20 gives 0x10, which looks well inside the table. A bounds
         // check on the plain sum would accept it.
         PutLe32(b, dir + 8, 0xFFFFFFF0u);
         PutLe32(b, dir + 12, 0x20);
       }},
      {"overlapping entries",
       [](std::vector<uint8_t>& b) { PutLe32(b, dir + 16 + 8, Le32(b, dir + 8)); }},
      {"unsorted directory",
       [](std::vector<uint8_t>& b) {
         // Swaps all sixteen bytes of the first two entries. Each still points at its own valid
         // data, so only the order is wrong.
         for (int i = 0; i < 16; ++i) std::swap(b[dir + i], b[dir + 16 + i]);
       }},
      {"duplicate key",
       [](std::vector<uint8_t>& b) { PutLe32(b, dir + 48 + 4, Le32(b, dir + 32 + 4)); }},
      // The dialog is the first entry ('DLOG' < 'STR '): its item count.
      {"dialog with huge item count",
       [](std::vector<uint8_t>& b) {
         // The 24 bytes are four for each of x, y, cx, cy, style and font size. Two strings
         // follow, each a four-byte length and its characters, so every step adds 4 plus the
         // length; "Arial" takes 9 bytes. The item count comes next.
         size_t at = Le32(b, dir + 8) + 24;  // past rectangle, style, font size
         at += 4 + Le32(b, at);              // caption
         at += 4 + Le32(b, at);              // font name
         PutLe32(b, at, 0x7FFFFFFF);
       }},
      {"dialog with string past its entry",
       [](std::vector<uint8_t>& b) { PutLe32(b, Le32(b, dir + 8) + 24, 0x10000); }},
  };
  for (const Case& c : cases) {
    // Every case damages a fresh copy, so a failure points to a single fault.
    std::vector<uint8_t> b = good;
    c.damage(b);
    OSErr err = noErr;
    EXPECT_EQ(ReadResourceTable(b.data(), b.size(), &err), nullptr) << c.what;
    EXPECT_EQ(err, resNotFound) << c.what;
  }
  EXPECT_EQ(ReadResourceTable(nullptr, 100), nullptr);
  // Trailing bytes past the recorded size (section padding) are fine.
  std::vector<uint8_t> padded = good;
  // The recorded size still has the old value, so the reader must go by that and not by the
  // buffer's length.
  padded.resize(good.size() + 7, 0);
  EXPECT_NE(ReadResourceTable(padded.data(), padded.size()), nullptr);
}

TEST(ResourceTable, RawLayoutsRoundTrip) {
  std::vector<MenuEntry> menu(2);
  menu[0].kind = MenuEntry::kPopup;
  menu[0].text = "&File";
  // The three children cover an item with a shortcut after a tab, a separator and a plain item, so
  // nesting and all three kinds pass through the encoder.
  menu[0].children.resize(3);
  menu[0].children[0] = {MenuEntry::kItem, 57600, "&New\tCtrl+N", {}};
  menu[0].children[1].kind = MenuEntry::kSeparator;
  menu[0].children[2] = {MenuEntry::kItem, 57601, "&Open...", {}};
  menu[1] = {MenuEntry::kItem, 5, "&Help", {}};
  auto m = EncodeMenu(menu);
  auto back = DecodeMenu(m.data(), m.size());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  ASSERT_EQ((*back)[0].children.size(), 3u);
  EXPECT_EQ((*back)[0].children[0].text, "&New\tCtrl+N");
  EXPECT_EQ((*back)[0].children[2].id, 57601);
  EXPECT_EQ((*back)[0].children[1].kind, MenuEntry::kSeparator);
  EXPECT_EQ((*back)[1].id, 5);
  // With one byte missing the last field is incomplete, and the whole menu is refused; no partial
  // menu comes back.
  m.pop_back();
  EXPECT_FALSE(DecodeMenu(m.data(), m.size()));

  auto a = EncodeAccelerators({{"Ctrl+Z", 57643}, {"NumEnter", 32809}});
  auto keys = DecodeAccelerators(a.data(), a.size());
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->size(), 2u);
  EXPECT_EQ((*keys)[1].key, "NumEnter");
  EXPECT_EQ((*keys)[1].command, 32809);

  auto c = EncodeCursor({8, 9, {1, 2, 3}});
  auto cur = DecodeCursor(c.data(), c.size());
  ASSERT_TRUE(cur);
  EXPECT_EQ(cur->hotX, 8);
  EXPECT_EQ(cur->hotY, 9);
  EXPECT_EQ(cur->png, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(DecodeCursor(c.data(), 7));

  auto i = EncodeIcon({{1}, {2, 3}});
  auto icons = DecodeIcon(i.data(), i.size());
  ASSERT_TRUE(icons);
  EXPECT_EQ(icons->at(1), (std::vector<uint8_t>{2, 3}));
  i[4] = 0xFF;  // first image claims more bytes than there are
  EXPECT_FALSE(DecodeIcon(i.data(), i.size()));
}

TEST(ResourceTable, DeeplyNestedMenuIsRefused) {
  std::vector<MenuEntry> menu(1);
  MenuEntry* level = &menu[0];
  // The loop makes kMaxMenuDepth + 2 popups, each inside the one before. The pointer stays valid
  // because a children list is not resized again once the loop has stepped into it.
  for (int depth = 0; depth <= kMaxMenuDepth + 1; ++depth) {
    level->kind = MenuEntry::kPopup;
    level->children.resize(1);
    level = &level->children[0];
  }
  auto bytes = EncodeMenu(menu);
  EXPECT_FALSE(DecodeMenu(bytes.data(), bytes.size()));
  // The same menu is refused inside a table as well: the reader checks the content of entries, not
  // just the directory, so one bad menu rejects the table.
  auto table = WriteResourceTable({{kMenuType, 1, bytes}});
  EXPECT_EQ(ReadResourceTable(table.data(), table.size()), nullptr);
}
