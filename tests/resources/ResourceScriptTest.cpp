/*
 * Compiles small resource scripts against an in-memory set of files and checks both the resources
 * that come out and the wording and place of the errors. Png builds real images with zlib by way
 * of Chunk, Files keeps them under the paths the scripts name, and Compile hands their reader to
 * the script compiler. For a good script, Module writes the entries to a table and reads it back,
 * so the expectations cover that round trip as well. Every Compile call shares one Files object,
 * built on the first call.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <map>

#include "compiler/ResourceScript.h"

using namespace toolbox;
using namespace mtqrc;

namespace {

// Appends one PNG chunk: length, type, body, checksum, with both numbers written high byte first.
// The length counts the body alone, while the checksum covers type and body together, which is why
// those two are joined in `typed` first. A chunk thus takes 12 bytes more than its body, and
// `type` must point to at least four characters.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(body.size() >> s));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  const uLong crc = crc32(0, typed.data(), uInt(typed.size()));
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(crc >> s));
}

// A whole PNG of the given size (8-bit RGBA, clear): `rows` of image data
// (all of them by default), each with filter byte `filter`.
std::vector<uint8_t> Png(uint32_t w, uint32_t h, int rows = -1, uint8_t filter = 0) {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  // Width and height go in high byte first, so 64 becomes 0 0 0 64. With the five bytes that
  // follow, the header body is 13 bytes and its chunk 25.
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) header.push_back(uint8_t(v >> s));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // depth, colour, methods
  Chunk(b, "IHDR", header);
  std::vector<uint8_t> raw;
  // A negative `rows` means all `h` of them. The header keeps promising `h` rows whatever is
  // written here, and the damaged pictures depend on that mismatch. For an 8x8 image each row is 1
  // + 8 * 4 = 33 bytes, so five rows give 165 of the 264 expected.
  for (uint32_t y = 0; y < (rows < 0 ? h : uint32_t(rows)); ++y) {
    raw.push_back(filter);
    raw.insert(raw.end(), size_t(w) * 4, 0);
  }
  // compressBound gives the worst-case size, so compress cannot run out of room. `size` goes in as
  // the capacity and comes back as the bytes used; without the resize, the IDAT chunk would carry
  // unused zero bytes at its end.
  std::vector<uint8_t> packed(compressBound(uLong(raw.size())));
  uLongf size = uLongf(packed.size());
  compress(packed.data(), &size, raw.data(), uLong(raw.size()));
  packed.resize(size);
  Chunk(b, "IDAT", packed);
  Chunk(b, "IEND", {});
  return b;
}

// The files a script can name, from path to bytes. Paths must match exactly, and a test that needs
// a new picture adds it here.
struct Files {
  std::map<std::string, std::vector<uint8_t>> files = {
      {"bitmaps/about.png", Png(64, 48)}, {"cursors/trim.png", Png(16, 16)},
      {"icons/app16.png", Png(16, 16)},   {"icons/app32.png", Png(32, 32)},
      {"notes.txt", {'h', 'i'}},
  };
  Files() {
    // Damaged pictures: each decodes no further than its fault.
    std::vector<uint8_t> whole = Png(8, 8);
    files["bad/truncated.png"] = {whole.begin(), whole.begin() + long(whole.size() / 2)};
    // Drops exactly the IEND chunk, which has an empty body and so takes 12 bytes. All the image
    // data is still there; only the end marker is gone.
    files["bad/no-end.png"] = {whole.begin(), whole.end() - 12};
    std::vector<uint8_t> flipped = whole;
    // The signature (8) and the IHDR chunk (25) end at 33, the IDAT length and type take 8 more,
    // and 2 steps over the zlib header. The chunk's stored checksum is left as it was.
    flipped[33 + 8 + 2] ^= 0x40;  // inside the image data: its checksum no longer holds
    files["bad/checksum.png"] = flipped;
    // Five rows and nine rows under a header that says eight. The chunks and their checksums are
    // correct in both, so only a decoder that counts the unpacked rows can notice.
    files["bad/short.png"] = Png(8, 8, 5);
    files["bad/long.png"] = Png(8, 8, 9);
    // PNG defines row filters 0 to 4, so 7 is invalid although the data unpack to the right
    // length.
    files["bad/filter.png"] = Png(8, 8, -1, 7);
  }
  // The returned function keeps a pointer to this object and must not outlive it. A path that is
  // not in the map gives nullopt, which the compiler reports as a file it cannot read.
  ScriptFileReader Reader() {
    return [this](const std::string& path) -> std::optional<std::vector<uint8_t>> {
      auto it = files.find(path);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
  }
};

ScriptResult Compile(const std::string& script) {
  // Static, so the pictures are compressed once and not for each of the many scripts. The reader
  // only looks files up, so no test can change what another one sees.
  static Files files;
  return CompileResourceScript(script, "test.mrc", files.Reader());
}

// Sends the compiled entries through the binary table and back. The result may be null, so callers
// assert it before use.
std::unique_ptr<ResourceModule> Module(const ScriptResult& r) {
  auto bytes = WriteResourceTable(r.entries);
  return ReadResourceTable(bytes.data(), bytes.size());
}

// Being a raw string, this reaches the compiler with its backslashes intact: `\n` and `\x41` are
// escapes for the script compiler to decode, not for C++. Ids repeat across types on purpose: 128
// names a menu, an icon and two kinds of data, and 0x4E20 is 20000, the id the bitmap has too.
// GoodScriptCompiles checks these statements value by value, so change the two together.
const char kGoodScript[] = R"(# every statement once
STRING 20520 "Snap to edit points\nSnap"   # prompt \n tip
STRING 0x4E20 "hex id, \"quoted\", tab\there, \x41, Über"
STRING -3 ""
MENU 128 { POPUP "&File" { ITEM 57600 "&New\tCtrl+N"  SEPARATOR  ITEM 57601 "&Open..." }
           ITEM 57602 "E&xit" }
ACCELERATORS 513 { KEY "Ctrl+Z" 57643  KEY "Shift+Left" 32814  KEY "NumEnter" 32809  KEY "Ctrl++" 1 }
DIALOG 500 0 0 222 140 STYLE popup|caption|sysmenu|center FONT 9 "Arial" CAPTION "About" {
  CONTROL 1081 static "" 0 0 222 120 STYLE bitmap IMAGE 20000
  CONTROL 1080 static "Version" 0 122 222 16 STYLE center|0x100
  CONTROL 1082 static "" 0 0 1 1 STYLE left|~visible
  CONTROL 1    button "OK" 86 122 50 14 STYLE defpush|tabstop EXSTYLE clientedge
  CONTROL 7    WidgetSlider "" -4 -5 6 7 STYLE 0x81 BITMAP 128
}
BITMAP 20000 "bitmaps/about.png"      CURSOR 21050 "cursors/trim.png" HOTSPOT 8 15
ICON 128 "icons/app16.png" "icons/app32.png"
DATA 'STR ' 128 PSTRING "Dissolve"
DATA 'thng' 128 { FOURCC 'imdc' U32 0x01020304 I16 -2 U8 255 CSTRING "Entry" HEX "0a Ff" TEXT "ab" I8 -1 U16 513 I32 -1 }
STRING 500 "a string and a dialog may share an id"
)";

}  // namespace

TEST(ResourceScript, GoodScriptCompiles) {
  ScriptResult r = Compile(kGoodScript);
  // Prints each error with its line before the assertion below stops the test; otherwise a failure
  // would say only that the script did not compile.
  for (const ScriptError& e : r.errors) ADD_FAILURE() << FormatScriptError(e);
  ASSERT_TRUE(r.ok());
  // The files read are listed in the order the script names them, and an icon adds one for each of
  // its images.
  EXPECT_EQ(r.files, (std::vector<std::string>{"bitmaps/about.png", "cursors/trim.png",
                                               "icons/app16.png", "icons/app32.png"}));
  auto m = Module(r);
  ASSERT_TRUE(m);

  EXPECT_EQ(m->String(20520), "Snap to edit points\nSnap");
  EXPECT_EQ(m->String(20000), "hex id, \"quoted\", tab\there, A, Über");
  EXPECT_EQ(m->String(-3), "");
  EXPECT_EQ(m->String(500), "a string and a dialog may share an id");

  auto d = m->Dialog(500);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->x, 0);
  EXPECT_EQ(d->cx, 222);
  EXPECT_EQ(d->cy, 140);
  // In order: popup, caption, sysmenu and the dialog's own center. Nothing is added to what the
  // script names, whereas controls get default bits.
  EXPECT_EQ(d->style, 0x80000000u | 0x00C00000u | 0x00080000u | 0x800u);
  EXPECT_EQ(d->fontSize, 9);
  EXPECT_EQ(d->fontName, "Arial");
  EXPECT_EQ(d->caption, "About");
  ASSERT_EQ(d->items.size(), 5u);
  // Child (0x40000000) and visible (0x10000000), which the compiler adds to each control unasked.
  // Item 2 takes the second bit away again with `~visible`, and its `left` adds no bit, so
  // 0x40000000 is left over.
  const uint32_t childVisible = 0x50000000;
  EXPECT_EQ(d->items[0].id, 1081);
  EXPECT_EQ(d->items[0].className, "static");
  EXPECT_EQ(d->items[0].style, childVisible | 0xE);
  EXPECT_EQ(d->items[0].imageId, 20000);
  EXPECT_EQ(d->items[1].text, "Version");
  EXPECT_EQ(d->items[1].style, childVisible | 0x1 | 0x100);  // a static's center, not the dialog's
  EXPECT_EQ(d->items[2].style, 0x40000000u);                 // starts hidden
  EXPECT_EQ(d->items[3].style, childVisible | 0x1 | 0x10000);
  EXPECT_EQ(d->items[3].exStyle, 0x200u);
  EXPECT_EQ(d->items[3].x, 86);
  EXPECT_EQ(d->items[3].cy, 14);
  EXPECT_EQ(d->items[4].className, "WidgetSlider");
  EXPECT_EQ(d->items[4].x, -4);
  EXPECT_EQ(d->items[4].y, -5);
  EXPECT_EQ(d->items[4].style, childVisible | 0x81);
  EXPECT_EQ(d->items[4].imageId, 128);  // an ICON serves as image too

  auto menuBytes = m->Data(kMenuType, 128);
  ASSERT_TRUE(menuBytes);
  auto menu = DecodeMenu(menuBytes->data(), menuBytes->size());
  ASSERT_TRUE(menu);
  // Only the top level is counted: the popup and the exit item. The separator is an entry of its
  // own among the popup's children, so the second ITEM in there has index 2.
  ASSERT_EQ(menu->size(), 2u);
  EXPECT_EQ((*menu)[0].kind, MenuEntry::kPopup);
  EXPECT_EQ((*menu)[0].text, "&File");
  ASSERT_EQ((*menu)[0].children.size(), 3u);
  EXPECT_EQ((*menu)[0].children[0].id, 57600);
  EXPECT_EQ((*menu)[0].children[0].text, "&New\tCtrl+N");
  EXPECT_EQ((*menu)[0].children[1].kind, MenuEntry::kSeparator);
  EXPECT_EQ((*menu)[1].id, 57602);

  auto accBytes = m->Data(kAcceleratorType, 513);
  ASSERT_TRUE(accBytes);
  auto keys = DecodeAccelerators(accBytes->data(), accBytes->size());
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->size(), 4u);
  EXPECT_EQ((*keys)[1].key, "Shift+Left");
  EXPECT_EQ((*keys)[1].command, 32814);
  // The first plus joins the modifier and the second is the key itself. The error table below
  // holds the counterpart, where "Ctrl+" names no key and is refused.
  EXPECT_EQ((*keys)[3].key, "Ctrl++");

  // A picture is stored as the bytes of its PNG file, not re-encoded. The same holds for the image
  // in a cursor and for those in an icon, which keep the order of the script.
  EXPECT_EQ(m->Data(kBitmapType, 20000), Png(64, 48));
  auto curBytes = m->Data(kCursorType, 21050);
  ASSERT_TRUE(curBytes);
  auto cursor = DecodeCursor(curBytes->data(), curBytes->size());
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->hotX, 8);
  EXPECT_EQ(cursor->hotY, 15);
  EXPECT_EQ(cursor->png, Png(16, 16));
  auto iconBytes = m->Data(kIconType, 128);
  ASSERT_TRUE(iconBytes);
  auto icon = DecodeIcon(iconBytes->data(), iconBytes->size());
  ASSERT_TRUE(icon);
  EXPECT_EQ(*icon, (std::vector<std::vector<uint8_t>>{Png(16, 16), Png(32, 32)}));

  // PSTRING puts a length byte before the text and no zero after it.
  EXPECT_EQ(m->Data(FOUR_CHAR("STR "), 128),
            (std::vector<uint8_t>{8, 'D', 'i', 's', 's', 'o', 'l', 'v', 'e'}));
  // The fields follow one another without padding. FOURCC keeps its letters in reading order,
  // while numbers go low byte first: 0x01020304 gives 4 3 2 1, -2 as I16 gives FE FF, and 513
  // gives 1 2. CSTRING ends with a zero byte and TEXT does not.
  EXPECT_EQ(m->Data(FOUR_CHAR("thng"), 128),
            (std::vector<uint8_t>{'i', 'm',  'd', 'c', 4,    3,    2,    1,    0xFE, 0xFF,
                                  255, 'E',  'n', 't', 'r',  'y',  0,    0x0A, 0xFF, 'a',
                                  'b', 0xFF, 1,   2,   0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(ResourceScript, EachErrorIsReportedAtItsLine) {
  struct Case {
    const char* script;
    int line;
    const char* message;  // a part of the message
  };
  const Case cases[] = {
      {"STRING 1 \"a\"\nSTRNG 2 \"b\"", 2, "unknown statement 'STRNG'"},
      {"STRING 1\nSTRING 2 \"b\"", 2, "expected the text"},
      {"\n\nSTRING 3000000000 \"x\"", 3, "string id out of range"},
      {"STRING 99999999999 \"x\"", 1, "number out of range"},
      {"STRING 12ab \"x\"", 1, "bad number '12ab'"},
      {"STRING 1 \"open\nSTRING 2 \"b\"", 1, "text not closed on its line"},
      {"STRING 1 \"bad \\q escape\"", 1, "unknown escape '\\q'"},
      {"STRING 1 \"\\x4\"", 1, "two hex digits"},
      {"STRING 1 \"\xC3\x28\"", 1, "not valid UTF-8"},
      {"STRING 1 \"a\" @", 1, "unexpected character '@'"},
      {"STRING 7 \"a\"\n\nSTRING 7 \"b\"", 3, "duplicate STRING 7 (first at line 1)"},
      {"DIALOG 1 0 0 10 10 STYLE popup|defpush {\n}", 1, "unknown dialog style 'defpush'"},
      {"DIALOG 1 0 0 10 10 {\n CONTROL 2 static \"\" 0 0 1 1 STYLE defpush\n}", 2,
       "unknown \"static\" control style 'defpush'"},
      {"DIALOG 1 0 0 10 10 {\n CONTROL 2 button \"\" 0 0 1 1 EXSTYLE popup\n}", 2,
       "unknown extended style"},
      {"DIALOG 1 0 0 10 10 {\n CONTROL 2 static \"\" 0 0 1 1\n CONTROL 3 static \"\" 0 0 1 1 IMAGE "
       "5\n}",
       3, "IMAGE 5 names no BITMAP or ICON"},
      {"DIALOG 1 0 0 10 10 FONT 0 \"Arial\" {\n}", 1, "font size out of range"},
      {"DIALOG 1 0 0 10 10 {\n CONTROL 2 static \"\" 0 0 1\n}", 3, "expected height"},
      {"DIALOG 1 0 0 10 10 {\n CONTROL 2 static \"\" 0 0 1 1 STYLE |\n}", 2,
       "expected a style name or number"},
      {"DIALOG 1 0 0 10 10 {\n CONTROL 2 static \"\" 0 0 1 1\n BUTTON 3\n}", 3,
       "expected CONTROL or '}'"},
      {"\nBITMAP 1 \"missing.png\"", 2, "cannot read file \"missing.png\""},
      {"BITMAP 1 \"notes.txt\"", 1, "\"notes.txt\" is not a PNG image"},
      {"ICON 1 \"icons/app16.png\" \"notes.txt\"", 1, "not a PNG image"},
      {"CURSOR 1 \"cursors/trim.png\" HOTSPOT 16 0", 1,
       "hot spot 16 0 lies outside the 16x16 image"},
      {"CURSOR 1 \"cursors/trim.png\" HOTSPOT -1 0", 1, "lies outside"},
      {"MENU 1 { ITEM 2 \"a\"\n  ENTRY 3 \"b\" }", 2, "expected ITEM, SEPARATOR, POPUP or '}'"},
      {"MENU 1 { POPUP \"a\" { ITEM 2 \"b\" }\n", 2,
       "expected ITEM, SEPARATOR, POPUP or '}', found end of file"},
      {"ACCELERATORS 1 {\n KEY \"Ctrl+\" 2 }", 2, "bad key \"Ctrl+\""},
      {"ACCELERATORS 1 {\n KEY \"Hyper+X\" 2 }", 2, "bad key"},
      {"ACCELERATORS 1 {\n KEY \"Ctrl+Ctrl+X\" 2 }", 2, "bad key"},
      {"ACCELERATORS 1 { KEY \"F1\" 2\n KEY \"F1\" 3 }", 2, "key \"F1\" given twice"},
      {"DATA 'DLOG' 1 HEX \"00\"", 1, "type 'DLOG' belongs to DIALOG"},
      {"DATA 'STR' 1 HEX \"00\"", 1, "a type has four characters"},
      {"DATA 'vers' 1 U8 256", 1, "U8 value out of range"},
      {"DATA 'vers' 1 U16 -1", 1, "U16 value out of range"},
      {"DATA 'vers' 1 HEX \"abc\"", 1, "odd number of digits"},
      {"DATA 'vers' 1 HEX \"zz\"", 1, "not a hex digit"},
      {"DATA 'vers' 1 { U8 1 WORD 2 }", 1, "or '}'"},
      {"DATA 'vers' 1\nSTRING 1 \"x\"", 2, "expected a field"},
      {"DATA 'vers' 1 CSTRING \"a\\x00b\"", 1, "CSTRING holds a zero byte"},
      {"DATA 'vers' 1 U8 1\nDATA 'vers' 1 U8 2", 2, "duplicate DATA 'vers' 1"},
  };
  for (const Case& c : cases) {
    ScriptResult r = Compile(c.script);
    ASSERT_FALSE(r.ok()) << c.script;
    // One error is enough to leave no entries at all, so a half-compiled script cannot be written
    // out as a table.
    EXPECT_TRUE(r.entries.empty()) << c.script;
    // Only the first error is compared, so a case may cause further ones.
    const ScriptError& e = r.errors.front();
    EXPECT_EQ(e.line, c.line) << c.script << "\n" << FormatScriptError(e);
    EXPECT_NE(e.message.find(c.message), std::string::npos) << c.script << "\n"
                                                            << FormatScriptError(e);
    EXPECT_EQ(e.file, "test.mrc");
  }
  // One character more than the length byte of a PSTRING can count.
  std::string longText(256, 'x');
  ScriptResult r = Compile("DATA 'STR ' 1 PSTRING \"" + longText + "\"");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_NE(r.errors[0].message.find("longer than 255"), std::string::npos);
}

// Every picture is decoded when compiled: a damaged one is refused with its
// file and line, whichever statement names it.
TEST(ResourceScript, DamagedPicturesAreRefusedWithTheirFileAndLine) {
  struct Case {
    const char* statement;
    const char* message;  // a part of the message
  };
  // The wording tells two kinds of fault apart. "is a truncated" or "is a damaged PNG image" means
  // the chunks themselves are broken; "has truncated" or "has damaged PNG image data" means the
  // chunks are sound but the rows inside are not. The icon case puts a good image first, so the
  // message must name the second file.
  const Case cases[] = {
      {"BITMAP 1 \"bad/truncated.png\"", "\"bad/truncated.png\" is a truncated PNG image"},
      {"BITMAP 1 \"bad/no-end.png\"", "\"bad/no-end.png\" is a truncated PNG image"},
      {"BITMAP 1 \"bad/checksum.png\"", "\"bad/checksum.png\" is a damaged PNG image"},
      {"BITMAP 1 \"bad/short.png\"", "\"bad/short.png\" has truncated PNG image data"},
      {"BITMAP 1 \"bad/long.png\"", "\"bad/long.png\" has damaged PNG image data"},
      {"BITMAP 1 \"bad/filter.png\"", "\"bad/filter.png\" has damaged PNG image data"},
      {"ICON 1 \"icons/app16.png\" \"bad/short.png\"", "\"bad/short.png\" has truncated"},
      {"CURSOR 1 \"bad/filter.png\" HOTSPOT 0 0", "\"bad/filter.png\" has damaged"},
  };
  for (const Case& c : cases) {
    ScriptResult r = Compile(std::string("STRING 1 \"a\"\n\n") + c.statement);
    ASSERT_EQ(r.errors.size(), 1u) << c.statement;
    EXPECT_EQ(r.errors[0].line, 3) << c.statement;
    EXPECT_NE(r.errors[0].message.find(c.message), std::string::npos)
        << c.statement << "\n" << FormatScriptError(r.errors[0]);
  }
  // Without this, a decoder that refused every picture would still pass the cases above.
  EXPECT_TRUE(Compile("BITMAP 1 \"bitmaps/about.png\"").ok()) << "a whole picture";
}

// After an error the compiler goes on, so one run shows every mistake.
TEST(ResourceScript, ReportsEveryErrorInOneRun) {
  ScriptResult r = Compile(
      "STRING 1 \"ok\"\n"
      "STRING 2 oops\n"
      "DIALOG 3 0 0 10 10 {\n"
      "  CONTROL 4 static \"\" 0 0 1 1 STYLE nosuchstyle\n"
      "  CONTROL 5 static \"\" 0 0 1 x\n"
      "  CONTROL 6 static \"\" 0 0 1 1\n"
      "}\n"
      "STRING 1 \"again\"\n"
      "BITMAP 9 \"gone.png\"\n");
  std::vector<int> lines;
  for (const ScriptError& e : r.errors) lines.push_back(e.line);
  EXPECT_EQ(lines, (std::vector<int>{2, 4, 5, 8, 9}));
  EXPECT_EQ(FormatScriptError(r.errors[0]), "test.mrc:2: expected the text, found 'oops'");
}

TEST(ResourceScript, StyleNamesDependOnTheirPlace) {
  struct Case {
    const char* name;
    StyleContext context;
    const char* cls;
    std::optional<uint32_t> value;
  };
  // nullopt means the name is unknown in that place. A class without names of its own, such as
  // WidgetSlider, still takes the general ones like tabstop, but not center. The pair group and
  // groupbox shows that whole names are compared, not beginnings.
  const Case cases[] = {
      {"center", StyleContext::kDialog, "", 0x800},
      {"center", StyleContext::kControl, "static", 0x1},
      {"center", StyleContext::kControl, "Static", 0x1},  // class names compare without case
      {"center", StyleContext::kControl, "WidgetSlider", std::nullopt},
      {"tabstop", StyleContext::kControl, "WidgetSlider", 0x10000},
      {"group", StyleContext::kControl, "button", 0x20000},
      {"groupbox", StyleContext::kControl, "button", 0x7},
      {"bitmap", StyleContext::kControl, "static", 0xE},
      {"bitmap", StyleContext::kControl, "button", 0x80},
      {"modalframe", StyleContext::kDialog, "", 0x80},
      {"modalframe", StyleContext::kControl, "static", std::nullopt},
      {"smooth", StyleContext::kControl, "msctls_progress32", 0x1},
      {"clientedge", StyleContext::kExtended, "", 0x200},
      {"popup", StyleContext::kExtended, "", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StyleValue(c.name, c.context, c.cls), c.value) << c.name << " " << c.cls;
}
