/*
 * Compiles the text of a resource script into a list of typed, numbered binary entries. The lexer
 * first turns the whole text into tokens, then the parser reads them one statement at a time,
 * encodes each statement's content and files it under its type and id. Both stages add to the same
 * error list and carry on after a mistake, so one run can report several. Images are decoded far
 * enough to prove them whole before their bytes are taken in. Dialog references to images are
 * checked after the last statement, and a single error anywhere leaves the result without entries.
 */
#include "compiler/ResourceScript.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <set>

#include <zlib.h>

#include "toolbox/ByteOrder.h"

namespace mtqrc {

using namespace toolbox;
namespace {

// ---------------------------------------------------------------- styles

struct StyleName {
  const char* name = nullptr;
  uint32_t value = 0;
};

// Window styles, valid for dialogs and controls alike.
constexpr StyleName kWindowStyles[] = {
    {"popup", 0x80000000},      {"child", 0x40000000},        {"visible", 0x10000000},
    {"disabled", 0x08000000},   {"clipsiblings", 0x04000000}, {"clipchildren", 0x02000000},
    {"caption", 0x00C00000},    {"border", 0x00800000},       {"dlgframe", 0x00400000},
    {"vscroll", 0x00200000},    {"hscroll", 0x00100000},      {"sysmenu", 0x00080000},
    {"thickframe", 0x00040000}, {"group", 0x00020000},        {"tabstop", 0x00010000},
};
// Searched before the window styles when the context is a dialog.
constexpr StyleName kDialogStyles[] = {
    {"setfont", 0x40},
    {"modalframe", 0x80},
    {"control", 0x400},
    {"center", 0x800},
};
constexpr StyleName kExtendedStyles[] = {
    {"dlgmodalframe", 0x1}, {"transparent", 0x20}, {"toolwindow", 0x80},
    {"windowedge", 0x100},  {"clientedge", 0x200}, {"staticedge", 0x20000},
};
// The low values are numbered kinds, not separate bits, so joining two of them yields a third:
// center (0x1) with right (0x2) gives 0x3, which is icon. From noprefix (0x80) on, each is a bit
// of its own.
constexpr StyleName kStaticStyles[] = {
    {"left", 0x0},         {"center", 0x1},     {"right", 0x2},       {"icon", 0x3},
    {"blackrect", 0x4},    {"grayrect", 0x5},   {"whiterect", 0x6},   {"blackframe", 0x7},
    {"grayframe", 0x8},    {"whiteframe", 0x9}, {"simple", 0xB},      {"leftnowordwrap", 0xC},
    {"ownerdraw", 0xD},    {"bitmap", 0xE},     {"etchedhorz", 0x10}, {"etchedvert", 0x11},
    {"etchedframe", 0x12}, {"noprefix", 0x80},  {"notify", 0x100},    {"centerimage", 0x200},
    {"sunken", 0x1000},
};
constexpr StyleName kButtonStyles[] = {
    {"push", 0x0},      {"defpush", 0x1},    {"checkbox", 0x2}, {"autocheckbox", 0x3},
    {"radio", 0x4},     {"auto3state", 0x6}, {"groupbox", 0x7}, {"autoradio", 0x9},
    {"ownerdraw", 0xB}, {"icon", 0x40},      {"bitmap", 0x80},  {"multiline", 0x2000},
};
constexpr StyleName kEditStyles[] = {
    {"left", 0x0},          {"center", 0x1},       {"right", 0x2},        {"multiline", 0x4},
    {"password", 0x20},     {"autovscroll", 0x40}, {"autohscroll", 0x80}, {"readonly", 0x800},
    {"wantreturn", 0x1000}, {"number", 0x2000},
};
constexpr StyleName kComboStyles[] = {
    {"simple", 0x1},       {"dropdown", 0x2}, {"dropdownlist", 0x3},
    {"autohscroll", 0x40}, {"sort", 0x100},   {"hasstrings", 0x200},
};
constexpr StyleName kListStyles[] = {
    {"notify", 0x1},
    {"sort", 0x2},
    {"multiplesel", 0x8},
    {"hasstrings", 0x40},
    {"nointegralheight", 0x100},
    {"extendedsel", 0x800},
};
constexpr StyleName kProgressStyles[] = {{"smooth", 0x1}, {"vertical", 0x4}};

// Exact, case-sensitive lookup. A found zero and a missing name are different answers: "left"
// gives 0, an unknown name gives nullopt, so callers must test the optional and not the value.
template <size_t N>
std::optional<uint32_t> Find(const StyleName (&table)[N], std::string_view name) {
  for (const StyleName& s : table)
    if (name == s.name) return s.value;
  return std::nullopt;
}

// The size test comes first because std::equal with three iterators reads as many characters from
// b as a holds. The casts matter as well: tolower is undefined for a negative char.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The class name matches in any case, the style name only as written. A class without a table here
// gives nullopt, which lets StyleValue go on to the window styles.
std::optional<uint32_t> ClassStyle(std::string_view name, std::string_view cls) {
  if (EqualNoCase(cls, "static")) return Find(kStaticStyles, name);
  if (EqualNoCase(cls, "button")) return Find(kButtonStyles, name);
  if (EqualNoCase(cls, "edit")) return Find(kEditStyles, name);
  if (EqualNoCase(cls, "combobox")) return Find(kComboStyles, name);
  if (EqualNoCase(cls, "listbox")) return Find(kListStyles, name);
  if (EqualNoCase(cls, "msctls_progress32")) return Find(kProgressStyles, name);
  return std::nullopt;
}

// ---------------------------------------------------------------- tokens

enum class Tok { kEnd, kIdent, kNumber, kString, kFourCC, kLBrace, kRBrace, kPipe, kTilde };

// Which of text and number counts depends on kind; a four-character code fills both. A token whose
// text was bad keeps its kind, so its number may be 0 and its text empty or partial.
struct Token {
  Tok kind = Tok::kEnd;
  int line = 0;
  std::string text;    // identifier name, or the decoded bytes of a string
  int64_t number = 0;  // numbers and four-character codes
};

// Wording for "expected ..., found ..." messages; Expected puts an identifier's own text there
// instead.
const char* Describe(Tok k) {
  switch (k) {
    case Tok::kEnd:
      return "end of file";
    case Tok::kIdent:
      return "a name";
    case Tok::kNumber:
      return "a number";
    case Tok::kString:
      return "a text in quotes";
    case Tok::kFourCC:
      return "a type in single quotes";
    case Tok::kLBrace:
      return "'{'";
    case Tok::kRBrace:
      return "'}'";
    case Tok::kPipe:
      return "'|'";
    case Tok::kTilde:
      return "'~'";
  }
  return "?";
}

// Gives 0 to 15, or -1 for anything else; callers use the sign as their test for a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Checks the text sequence by sequence: the lead byte tells how many continuation bytes follow,
// and the assembled code point is then tested against its allowed range. Empty text is valid.
bool ValidUtf8(std::string_view s) {
  // Smallest code point that needs n continuation bytes, indexed by n. The bytes C0 80 decode to
  // 0, below the 0x80 required for n = 1, and are refused as overlong.
  static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead byte and its n followers need n + 1 bytes, so having n or fewer left means the
    // sequence is cut off. This keeps s[i + k] below in range.
    if (s.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // Each follower adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
      cp = cp << 6 | (d & 0x3F);
    }
    // No overlong forms, surrogates or values past the last code point.
    if (cp < kMinimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// Turns the script into tokens in one pass. It keeps a view of the source and references to the
// error list and file name, so all three must outlive it.
class Lexer {
 public:
  Lexer(std::string_view src, std::vector<ScriptError>& errors, const std::string& file)
      : src_(src), errors_(errors), file_(file) {}

  // The list ends with a kEnd token carrying the last line number. The parser depends on that: it
  // looks at the current token without a bounds check.
  std::vector<Token> Run() {
    std::vector<Token> out;
    for (;;) {
      SkipSpace();
      Token t;
      t.line = line_;
      if (pos_ >= src_.size()) {
        out.push_back(t);
        return out;
      }
      char c = src_[pos_];
      if (c == '{' || c == '}' || c == '|' || c == '~') {
        t.kind = c == '{'   ? Tok::kLBrace
                 : c == '}' ? Tok::kRBrace
                 : c == '|' ? Tok::kPipe
                            : Tok::kTilde;
        ++pos_;
      } else if (c == '"') {
        // A bad token still stands in its place (its error is recorded), so
        // the parser does not report a second error for the same spot.
        String(t);
      } else if (c == '\'') {
        FourCC(t);
      } else if (c == '-' || IsDigit(c)) {
        // A minus sign always starts a number here; one without digits after it is reported as a
        // bad number.
        Number(t);
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        size_t start = pos_;
        while (pos_ < src_.size() &&
               (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_'))
          ++pos_;
        t.kind = Tok::kIdent;
        t.text = std::string(src_.substr(start, pos_ - start));
      } else {
        // The character is dropped without a token, and only one byte is skipped. A multi-byte
        // UTF-8 character outside quotes therefore gives one error for each of its bytes.
        Error(std::string("unexpected character '") + Printable(c) + "'");
        ++pos_;
        continue;
      }
      out.push_back(std::move(t));
    }
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static std::string Printable(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) return std::string(1, c);
    const char* hex = "0123456789abcdef";
    return std::string("\\x") + hex[u >> 4] + hex[u & 15];
  }
  void Error(std::string message) { errors_.push_back({file_, line_, std::move(message)}); }

  // The one place where lines are counted. The other readers stop in front of a newline and leave
  // it for this loop, and a '#' comment does the same; a reader that consumed one would shift the
  // line of every later error.
  void SkipSpace() {
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
      } else {
        return;
      }
    }
  }

  // Skips the rest of a bad token so that lexing resumes after it.
  void SkipWord() {
    while (pos_ < src_.size() && !std::isspace(static_cast<unsigned char>(src_[pos_])) &&
           src_[pos_] != '{' && src_[pos_] != '}' && src_[pos_] != '|')
      ++pos_;
  }

  // Reads an optional minus and then decimal or 0x digits; "-0x10" gives -16. The magnitude may be
  // up to 0xFFFFFFFF here, and the parser narrows the range for each use. After an error the token
  // stays in the list with number 0.
  bool Number(Token& t) {
    t.kind = Tok::kNumber;
    size_t start = pos_;
    bool negative = false;
    if (src_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    uint64_t v = 0;
    bool any = false, overflow = false;
    if (pos_ + 1 < src_.size() && src_[pos_] == '0' &&
        (src_[pos_ + 1] == 'x' || src_[pos_ + 1] == 'X')) {
      pos_ += 2;
      while (pos_ < src_.size() && HexDigit(src_[pos_]) >= 0) {
        v = v * 16 + uint64_t(HexDigit(src_[pos_++]));
        // The flag sticks once set. It is raised by the first digit that takes the value past 32
        // bits, long before v itself could wrap, so a very long number cannot come back into
        // range.
        overflow |= v > 0xFFFFFFFFull;
        any = true;
      }
    } else {
      while (pos_ < src_.size() && IsDigit(src_[pos_])) {
        v = v * 10 + uint64_t(src_[pos_++] - '0');
        overflow |= v > 0xFFFFFFFFull;
        any = true;
      }
    }
    // A letter, digit or underscore right after the digits spoils the whole word: "12ab" is one
    // bad number, not 12 followed by a name. "0x" without digits ends up here too.
    if (pos_ < src_.size() &&
        (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_'))
      any = false;
    if (!any) {
      // Go back to the start so that the message shows the whole word, and lexing resumes behind
      // it.
      pos_ = start;
      SkipWord();
      Error("bad number '" + std::string(src_.substr(start, pos_ - start)) + "'");
      return false;
    }
    if (overflow) {
      Error("number out of range '" + std::string(src_.substr(start, pos_ - start)) + "'");
      return false;
    }
    t.number = negative ? -int64_t(v) : int64_t(v);
    return true;
  }

  // Reads a quoted literal into bytes; false (with an error) when it is not
  // closed on its line or holds a bad escape.
  bool Quoted(char quote, std::string& out) {
    ++pos_;
    // After a bad escape the scan goes on to the closing quote; stopping early would make lexing
    // resume inside the text. Only the first bad escape of a literal is reported.
    bool good = true;
    // Kept apart from out because \x escapes may deliberately produce bytes that are not UTF-8, as
    // binary data needs. Only characters typed directly are checked.
    std::string raw;  // source bytes, checked as UTF-8
    while (pos_ < src_.size() && src_[pos_] != quote) {
      char c = src_[pos_];
      if (c == '\n') break;
      if (c != '\\') {
        out += c;
        raw += c;
        ++pos_;
        continue;
      }
      // A backslash cannot continue a text onto the next line; at a line end it counts as not
      // closed.
      if (pos_ + 1 >= src_.size() || src_[pos_ + 1] == '\n') break;
      char e = src_[pos_ + 1];
      pos_ += 2;
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case '\\':
          out += '\\';
          break;
        case '"':
          out += '"';
          break;
        case '\'':
          out += '\'';
          break;
        case 'x': {
          int hi = pos_ < src_.size() ? HexDigit(src_[pos_]) : -1;
          int lo = pos_ + 1 < src_.size() ? HexDigit(src_[pos_ + 1]) : -1;
          if (hi < 0 || lo < 0) {
            if (good) Error("bad escape '\\x': two hex digits must follow");
            good = false;
          } else {
            // Two digits make one byte: \x41 gives 4 * 16 + 1 = 65, the letter A.
            out += char(hi * 16 + lo);
            pos_ += 2;
          }
          break;
        }
        default:
          if (good) Error(std::string("unknown escape '\\") + Printable(e) + "'");
          good = false;
          break;
      }
    }
    // The position stays at the newline, so the next line is lexed normally and the line count
    // stays right.
    if (pos_ >= src_.size() || src_[pos_] != quote) {
      Error(quote == '"' ? "text not closed on its line" : "type not closed on its line");
      return false;
    }
    ++pos_;
    if (good && !ValidUtf8(raw)) {
      Error("text is not valid UTF-8");
      good = false;
    }
    return good;
  }

  bool String(Token& t) {
    t.kind = Tok::kString;
    return Quoted('"', t.text);
  }

  // The length is counted after escapes are decoded, so '\x00abc' has four characters. On an error
  // number stays 0 and text stays empty.
  bool FourCC(Token& t) {
    t.kind = Tok::kFourCC;
    std::string s;
    if (!Quoted('\'', s)) return false;
    if (s.size() != 4) {
      Error("a type has four characters: '" + s + "'");
      return false;
    }
    // The first character becomes the highest byte: 'STR ' gives 0x53545220.
    t.number = int64_t(ReadU32BE(reinterpret_cast<const uint8_t*>(s.data())));
    t.text = s;
    return true;
  }

  std::string_view src_;
  std::vector<ScriptError>& errors_;
  const std::string& file_;
  size_t pos_ = 0;
  int line_ = 1;
};

// ---------------------------------------------------------------- images

struct PngInfo {
  uint32_t width = 0, height = 0;
};

// Decodes a PNG as far as needed to know it is whole: the chunks up to IEND
// with their checksums, a header of a kind PNG knows, and the image data
// inflated to exactly the rows the header calls for, each with a known
// filter. On failure `why` says what is wrong.
std::optional<PngInfo> DecodePng(const std::vector<uint8_t>& b, std::string* why) {
  // The text is worded to follow the quoted file name in ReadImage's message. It is stored through
  // why unchecked, so callers must pass a real string.
  auto fail = [&](std::string text) -> std::optional<PngInfo> {
    *why = std::move(text);
    return std::nullopt;
  };
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() < 8 || !std::equal(kSig, kSig + 8, b.begin())) return fail("is not a PNG image");
  PngInfo info;
  int depth = 0, colour = 0, interlace = 0;
  bool header = false, palette = false, ended = false;
  std::vector<uint8_t> data;
  // The size check above guarantees the eight signature bytes, and each chunk is checked before at
  // moves past it, so at never exceeds b.size() and the subtractions below cannot wrap. Bytes
  // after IEND are not looked at.
  for (size_t at = 8; !ended;) {
    // A chunk takes at least 12 bytes: length, type and checksum of four bytes each around an
    // empty body.
    if (b.size() - at < 12) return fail("is a truncated PNG image");
    const uint32_t length = ReadU32BE(&b[at]);
    const std::string type(b.begin() + long(at) + 4, b.begin() + long(at) + 8);
    // The length is compared with what is left rather than added to at, so a huge value cannot
    // overflow the test.
    if (length > b.size() - at - 12) return fail("is a truncated PNG image (chunk " + type + ")");
    const uint8_t* body = &b[at + 8];
    // The checksum covers the type and the body but not the length field, hence the start at
    // offset 4 and the four extra bytes.
    const uLong crc = crc32(0, &b[at + 4], uInt(length + 4));
    if (crc != ReadU32BE(body + length)) return fail("is a damaged PNG image (checksum of " + type + ")");
    at += 12 + size_t(length);
    // The checks on colour, depth and size below rely on the header having come first.
    if (!header && type != "IHDR") return fail("is a PNG image without a header");
    if (type == "IHDR") {
      if (header || length != 13) return fail("has a damaged PNG header");
      header = true;
      info = {ReadU32BE(body), ReadU32BE(body + 4)};
      depth = body[8];
      colour = body[9];
      interlace = body[12];
      const bool depthFits = colour == 0   ? (depth == 1 || depth == 2 || depth == 4 ||
                                              depth == 8 || depth == 16)
                             : colour == 3 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
                             : (colour == 2 || colour == 4 || colour == 6)
                                 ? (depth == 8 || depth == 16)
                                 : false;
      if (info.width == 0 || info.height == 0 || info.width > 0x7FFFFFFFu ||
          info.height > 0x7FFFFFFFu || !depthFits || body[10] != 0 || body[11] != 0 ||
          interlace > 1)
        return fail("has a damaged PNG header");
    } else if (type == "PLTE") {
      palette = true;
    } else if (type == "IDAT") {
      // The image data is one zlib stream that may be split across several IDAT chunks at any
      // byte, so the pieces are joined before inflating.
      data.insert(data.end(), body, body + length);
    } else if (type == "IEND") {
      ended = true;
    }
  }
  if (colour == 3 && !palette) return fail("is a PNG image without its palette");
  // The rows of each pass (one pass, or the seven of an interlaced image),
  // each a filter byte and its pixels.
  const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  // Bits for one pixel; below 8 when several pixels share a byte.
  const uint64_t bits = uint64_t(channels) * uint64_t(depth);
  struct Pass {
    uint32_t x, y, dx, dy;
  };
  static const Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  static const Pass kWhole[] = {{0, 0, 1, 1}};
  std::vector<std::pair<uint64_t, uint64_t>> passes;  // rows, bytes a row
  uint64_t expected = 0;
  for (int i = 0; i < (interlace ? 7 : 1); ++i) {
    const Pass& p = interlace ? kAdam7[i] : kWhole[0];
    // Pixels of this pass in a row, rounded up. For a start of 4 and a step of 8, a width of 5
    // gives (5 - 4 + 7) / 8 = 1, and a width of 4 gives none. The comparison keeps the unsigned
    // subtraction from wrapping.
    const uint64_t w = info.width > p.x ? (info.width - p.x + p.dx - 1) / p.dx : 0;
    const uint64_t h = info.height > p.y ? (info.height - p.y + p.dy - 1) / p.dy : 0;
    // A pass without pixels has no rows in the stream, not even filter bytes, so it must not count
    // towards the expected size.
    if (w == 0 || h == 0) continue;
    // One filter byte plus the pixels rounded up to whole bytes: 10 pixels of 1 bit take 1 + 17 /
    // 8 = 3 bytes.
    passes.push_back({h, 1 + (w * bits + 7) / 8});
    expected += h * passes.back().second;
  }
  // Resource pictures are small: anything past this is no picture of ours.
  constexpr uint64_t kLargest = uint64_t(64) << 20;
  // Tested before the buffer is allocated, since the size comes from the file's own header.
  if (expected > kLargest) return fail("is a PNG image too large for a resource");
  // The spare byte lets surplus data show: a stream that holds too much writes into it and makes
  // produced greater than expected, where an exact buffer would just look full.
  std::vector<uint8_t> pixels(size_t(expected) + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return fail("cannot be decoded");
  z.next_in = data.data();
  z.avail_in = uInt(data.size());
  z.next_out = pixels.data();
  z.avail_out = uInt(pixels.size());
  // Input and output are complete, so one call with Z_FINISH must reach the end of the stream; any
  // other result is a failure, sorted out below.
  const int result = inflate(&z, Z_FINISH);
  const uint64_t produced = z.total_out;
  const bool inputLeft = z.avail_in > 0;
  inflateEnd(&z);
  // Surplus is tested first, because a stream that is too long may or may not have reached its end
  // when the spare byte filled up.
  if (produced > expected) return fail("has damaged PNG image data (more than its size)");
  if (result == Z_STREAM_END && produced < expected)
    return fail("has truncated PNG image data (less than its size)");
  // Running out of input before the stream ends means the data was cut short; every other result
  // is reported as damage.
  if (result != Z_STREAM_END)
    return fail(result == Z_BUF_ERROR && !inputLeft ? "has truncated PNG image data"
                                                    : "has damaged PNG image data");
  // Walks the inflated rows in pass order. The first byte of each row names its filter, and 0 to 4
  // are the ones PNG knows.
  size_t at = 0;
  for (const auto& [rows, rowBytes] : passes) {
    for (uint64_t r = 0; r < rows; ++r, at += size_t(rowBytes)) {
      if (pixels[at] > 4) return fail("has damaged PNG image data (row filter)");
    }
  }
  return info;
}

// ---------------------------------------------------------------- parser

struct SyntaxError {};  // unwinds one statement; the message is already recorded

// Limits what the parser adds and ends its loop. Errors from the lexer count towards it, so a
// script that already has this many is not parsed at all.
constexpr size_t kMaxErrors = 100;

// Types that have a statement of their own, with its keyword for the message. Data refuses them,
// so such an entry can only come from the statement that encodes its layout.
const std::map<uint32_t, const char*>& ReservedTypes() {
  static const std::map<uint32_t, const char*> types = {
      {kStringType, "STRING"}, {kDialogType, "DIALOG"},
      {kMenuType, "MENU"},     {kAcceleratorType, "ACCELERATORS"},
      {kBitmapType, "BITMAP"}, {kCursorType, "CURSOR"},
      {kIconType, "ICON"}};
  return types;
}

// The words Recover may restart at. BITMAP is also a clause inside a dialog's CONTROL, which is
// why Recover looks at the brace depth as well.
bool IsStatementKeyword(const Token& t) {
  if (t.kind != Tok::kIdent) return false;
  static const std::set<std::string> words = {"STRING", "DIALOG", "MENU", "ACCELERATORS",
                                              "BITMAP", "CURSOR", "ICON", "DATA"};
  return words.count(t.text) != 0;
}

// Reads the tokens by recursive descent, looking one token ahead. Mistakes in grammar or number
// range throw SyntaxError and give up the statement; mistakes in content are only recorded, so the
// rest of the statement is still checked. File name, reader and result are held by reference and
// must outlive the parser.
class Parser {
 public:
  Parser(std::vector<Token> tokens, const std::string& file, const ScriptFileReader& reader,
         ScriptResult& out)
      : toks_(std::move(tokens)), file_(file), reader_(reader), out_(out) {}

  void Run() {
    while (Peek().kind != Tok::kEnd && out_.errors.size() < kMaxErrors) {
      size_t start = pos_;
      try {
        Statement();
      } catch (const SyntaxError&) {
        Recover(start);
      }
    }
    // Done last so that a dialog may name an image defined further down the script.
    CheckImageReferences();
  }

 private:
  struct Defined {
    int line = 0;
  };
  struct ImageRef {
    int32_t id = 0;
    int line = 0;
  };

  const Token& Peek() const { return toks_[pos_]; }
  // Never moves past the closing kEnd, so Peek stays in range however often this is called. The
  // reference stays good because the token list does not change after construction.
  const Token& Next() {
    const Token& t = toks_[pos_];
    if (t.kind != Tok::kEnd) ++pos_;
    return t;
  }

  // Records and returns; Fail records and unwinds. Use this one when the tokens can still be
  // followed after the mistake.
  void ErrorAt(int line, std::string message) {
    if (out_.errors.size() < kMaxErrors) out_.errors.push_back({file_, line, std::move(message)});
  }
  [[noreturn]] void Fail(const Token& at, std::string message) {
    ErrorAt(at.line, std::move(message));
    throw SyntaxError{};
  }
  [[noreturn]] void Expected(const char* what) {
    const Token& t = Peek();
    std::string got = t.kind == Tok::kIdent ? "'" + t.text + "'" : Describe(t.kind);
    Fail(t, std::string("expected ") + what + ", found " + got);
  }

  // After a syntax error: skip to the next statement keyword outside braces.
  void Recover(size_t start) {
    // The failed statement may have stopped inside braces, so the tokens it consumed are counted
    // again to find the depth at which skipping begins.
    int depth = 0;
    for (size_t i = start; i < pos_; ++i) {
      if (toks_[i].kind == Tok::kLBrace) ++depth;
      if (toks_[i].kind == Tok::kRBrace) --depth;
    }
    if (pos_ == start) Next();  // always make progress
    while (Peek().kind != Tok::kEnd) {
      // Zero or less, because a stray '}' takes the depth below zero and must not hide the
      // statements after it.
      if (depth <= 0 && IsStatementKeyword(Peek())) return;
      if (Peek().kind == Tok::kLBrace) ++depth;
      if (Peek().kind == Tok::kRBrace) --depth;
      Next();
    }
  }

  bool IsWord(const char* w) const { return Peek().kind == Tok::kIdent && Peek().text == w; }

  void Expect(Tok kind) {
    if (Peek().kind != kind) Expected(Describe(kind));
    Next();
  }

  // An out-of-range value ends the statement. The range is inclusive at both ends.
  int64_t Number(const char* what, int64_t lo, int64_t hi) {
    if (Peek().kind != Tok::kNumber) Expected(what);
    const Token& t = Next();
    if (t.number < lo || t.number > hi)
      Fail(t, std::string(what) + " out of range: " + std::to_string(t.number));
    return t.number;
  }
  // The lexer lets 0xFFFFFFFF through, but it is refused here; an id with all bits set has to be
  // written as -1.
  int32_t Int32(const char* what) {
    return int32_t(
        Number(what, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  }
  std::string Text(const char* what) {
    if (Peek().kind != Tok::kString) Expected(what);
    return Next().text;
  }

  // The same id may be used under different types; only the pair must be unique. The first
  // definition stays, and a later one is reported and dropped without stopping the parse.
  void Define(ResType type, int32_t id, int line, std::vector<uint8_t> data, const char* keyword) {
    auto key = std::make_pair(type, id);
    auto it = defined_.find(key);
    if (it != defined_.end()) {
      ErrorAt(line, std::string("duplicate ") + keyword + " " + std::to_string(id) +
                        " (first at line " + std::to_string(it->second.line) + ")");
      return;
    }
    defined_[key] = Defined{line};
    out_.entries.push_back({type, id, std::move(data)});
  }

  // The path is listed before reading, so files that cannot be read are in the result too. A
  // missing reader gives the same error as an unreadable file.
  std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, int line) {
    out_.files.push_back(path);
    std::optional<std::vector<uint8_t>> bytes = reader_ ? reader_(path) : std::nullopt;
    if (!bytes) ErrorAt(line, "cannot read file \"" + path + "\"");
    return bytes;
  }

  // Returns the file's bytes unchanged; decoding serves only to check them and to learn the size.
  // On failure the error is already recorded, so callers just leave out the entry.
  std::optional<std::vector<uint8_t>> ReadImage(const std::string& path, int line,
                                                PngInfo* info = nullptr) {
    auto bytes = ReadFile(path, line);
    if (!bytes) return std::nullopt;
    std::string why;
    auto png = DecodePng(*bytes, &why);
    if (!png) {
      ErrorAt(line, "\"" + path + "\" " + why);
      return std::nullopt;
    }
    if (info) *info = *png;
    return bytes;
  }

  // Reads one whole statement. The line of its keyword is passed on, so errors about a file or a
  // duplicate point to where the statement begins, even if it spans many lines.
  void Statement() {
    const Token& kw = Peek();
    if (kw.kind != Tok::kIdent) Expected("a statement (STRING, DIALOG, MENU, ...)");
    std::string word = kw.text;
    int line = kw.line;
    Next();
    if (word == "STRING") {
      int32_t id = Int32("a string id");
      std::string text = Text("the text");
      // The bytes of the text alone, with neither a length nor a closing zero.
      Define(kStringType, id, line, std::vector<uint8_t>(text.begin(), text.end()), "STRING");
    } else if (word == "DIALOG") {
      Dialog(line);
    } else if (word == "MENU") {
      int32_t id = Int32("a menu id");
      std::vector<MenuEntry> menu;
      MenuList(menu, 0);
      Define(kMenuType, id, line, EncodeMenu(menu), "MENU");
    } else if (word == "ACCELERATORS") {
      Accelerators(line);
    } else if (word == "BITMAP") {
      int32_t id = Int32("a bitmap id");
      std::string path = Text("a file name");
      if (auto bytes = ReadImage(path, line))
        Define(kBitmapType, id, line, std::move(*bytes), "BITMAP");
    } else if (word == "CURSOR") {
      Cursor(line);
    } else if (word == "ICON") {
      int32_t id = Int32("an icon id");
      std::vector<std::string> paths;
      paths.push_back(Text("a file name"));
      while (Peek().kind == Tok::kString) paths.push_back(Next().text);
      std::vector<std::vector<uint8_t>> images;
      bool good = true;
      // Every image is read even after one has failed, so that each bad file gets its message. The
      // icon is defined only if all are good.
      for (const std::string& p : paths) {
        auto bytes = ReadImage(p, line);
        if (bytes)
          images.push_back(std::move(*bytes));
        else
          good = false;
      }
      if (good) Define(kIconType, id, line, EncodeIcon(images), "ICON");
    } else if (word == "DATA") {
      Data(line);
    } else {
      Fail(kw, "unknown statement '" + word + "'");
    }
  }

  // Applies the terms from left to right to start, so a later term can undo an earlier one. For a
  // control starting at 0x50000000, "~visible | border" gives 0x40000000 and then 0x40800000.
  uint32_t StyleExpression(StyleContext context, const std::string& cls, uint32_t start) {
    uint32_t value = start;
    for (;;) {
      bool clear = false;
      if (Peek().kind == Tok::kTilde) {
        clear = true;
        Next();
      }
      uint32_t bits = 0;
      const Token& t = Peek();
      if (t.kind == Tok::kNumber) {
        bits = uint32_t(Number("a style number", 0, 0xFFFFFFFFll));
      } else if (t.kind == Tok::kIdent) {
        auto v = StyleValue(t.text, context, cls);
        if (!v) {
          std::string where = context == StyleContext::kDialog     ? "dialog"
                              : context == StyleContext::kExtended ? "extended"
                                                                   : "\"" + cls + "\" control";
          ErrorAt(t.line, "unknown " + where + " style '" + t.text + "'");
        }
        // An unknown name counts as no bits, so the remaining terms are still read and checked.
        bits = v.value_or(0);
        Next();
      } else {
        Expected("a style name or number");
      }
      value = clear ? value & ~bits : value | bits;
      if (Peek().kind != Tok::kPipe) return value;
      Next();
    }
  }

  void Dialog(int line) {
    DialogTemplate d;
    d.id = Int32("a dialog id");
    d.x = Int32("x");
    d.y = Int32("y");
    d.cx = Int32("width");
    d.cy = Int32("height");
    // The clauses may come in any order and may repeat. A second STYLE works on the value left by
    // the first, while a second FONT or CAPTION replaces it.
    for (;;) {
      if (IsWord("STYLE")) {
        Next();
        d.style = StyleExpression(StyleContext::kDialog, "", d.style);
      } else if (IsWord("FONT")) {
        Next();
        d.fontSize = int32_t(Number("a font size", 1, 144));
        d.fontName = Text("a font name");
      } else if (IsWord("CAPTION")) {
        Next();
        d.caption = Text("the caption");
      } else {
        break;
      }
    }
    Expect(Tok::kLBrace);
    while (IsWord("CONTROL")) {
      int itemLine = Next().line;
      DialogItem item;
      item.id = Int32("a control id");
      if (Peek().kind == Tok::kIdent || Peek().kind == Tok::kString)
        item.className = Next().text;
      else
        Expected("a control class");
      if (item.className.empty()) ErrorAt(itemLine, "empty control class");
      item.text = Text("the control text");
      item.x = Int32("x");
      item.y = Int32("y");
      item.cx = Int32("width");
      item.cy = Int32("height");
      // STYLE starts from these bits instead of replacing them, so a script hides a control with
      // "~visible" and need not repeat the defaults.
      item.style = 0x40000000u | 0x10000000u;  // child | visible
      for (;;) {
        if (IsWord("STYLE")) {
          Next();
          // The class has already been read at this point and decides what a name means, so it has
          // to stand before STYLE in the script.
          item.style = StyleExpression(StyleContext::kControl, item.className, item.style);
        } else if (IsWord("EXSTYLE")) {
          Next();
          item.exStyle = StyleExpression(StyleContext::kExtended, "", item.exStyle);
        } else if (IsWord("IMAGE") || IsWord("BITMAP")) {
          Next();
          item.imageId = Int32("an image id");
          // Only noted here; the image may be defined later in the script.
          imageRefs_.push_back({item.imageId, itemLine});
        } else {
          break;
        }
      }
      d.items.push_back(std::move(item));
    }
    if (Peek().kind != Tok::kRBrace) Expected("CONTROL or '}'");
    Next();
    Define(kDialogType, d.id, line, EncodeDialog(d), "DIALOG");
  }

  // Reads one braced list, including both braces, and calls itself for each POPUP. The depth check
  // bounds that recursion as well as the nesting of the finished menu.
  void MenuList(std::vector<MenuEntry>& list, int depth) {
    if (depth >= kMaxMenuDepth) Fail(Peek(), "menus nest too deep");
    Expect(Tok::kLBrace);
    for (;;) {
      if (IsWord("ITEM")) {
        Next();
        MenuEntry e;
        e.kind = MenuEntry::kItem;
        e.id = Int32("a command id");
        e.text = Text("the item text");
        list.push_back(std::move(e));
      } else if (IsWord("SEPARATOR")) {
        Next();
        MenuEntry e;
        e.kind = MenuEntry::kSeparator;
        list.push_back(std::move(e));
      } else if (IsWord("POPUP")) {
        Next();
        MenuEntry e;
        e.kind = MenuEntry::kPopup;
        e.text = Text("the popup text");
        MenuList(e.children, depth + 1);
        list.push_back(std::move(e));
      } else if (Peek().kind == Tok::kRBrace) {
        Next();
        return;
      } else {
        Expected("ITEM, SEPARATOR, POPUP or '}'");
      }
    }
  }

  // "Ctrl+Shift+F5": modifiers (each at most once) before one key name the
  // program knows (toolbox::ParseAcceleratorKey).
  static bool ValidKey(const std::string& key) { return ParseAcceleratorKey(key).has_value(); }

  void Accelerators(int line) {
    int32_t id = Int32("an accelerator table id");
    Expect(Tok::kLBrace);
    std::vector<Accelerator> keys;
    std::set<std::string> seen;
    while (IsWord("KEY")) {
      int keyLine = Next().line;
      Accelerator a;
      a.key = Text("a key such as \"Ctrl+Z\"");
      a.command = Int32("a command id");
      // A bad or repeated key is recorded but does not stop the table, so the keys after it are
      // checked too. Repeats are compared as written.
      if (!ValidKey(a.key))
        ErrorAt(keyLine, "bad key \"" + a.key + "\"");
      else if (!seen.insert(a.key).second)
        ErrorAt(keyLine, "key \"" + a.key + "\" given twice");
      keys.push_back(std::move(a));
    }
    if (Peek().kind != Tok::kRBrace) Expected("KEY or '}'");
    Next();
    Define(kAcceleratorType, id, line, EncodeAccelerators(keys), "ACCELERATORS");
  }

  void Cursor(int line) {
    CursorResource c;
    int32_t id = Int32("a cursor id");
    std::string path = Text("a file name");
    if (IsWord("HOTSPOT")) {
      Next();
      c.hotX = Int32("x");
      c.hotY = Int32("y");
    }
    PngInfo info;
    auto bytes = ReadImage(path, line, &info);
    if (!bytes) return;
    // Negative values are ruled out before the casts to unsigned. In a 32 by 32 image each
    // coordinate may be 0 to 31.
    if (c.hotX < 0 || c.hotY < 0 || uint32_t(c.hotX) >= info.width ||
        uint32_t(c.hotY) >= info.height) {
      ErrorAt(line, "hot spot " + std::to_string(c.hotX) + " " + std::to_string(c.hotY) +
                        " lies outside the " + std::to_string(info.width) + "x" +
                        std::to_string(info.height) + " image");
      return;
    }
    c.png = std::move(*bytes);
    Define(kCursorType, id, line, EncodeCursor(c), "CURSOR");
  }

  // Lowest byte first: 0x1234 in two bytes becomes 34 12. Negative values arrive in two's
  // complement, so -2 in two bytes becomes FE FF.
  void PutLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
  }

  // One DATA field; false when the next token starts no field.
  bool Field(std::vector<uint8_t>& out) {
    if (Peek().kind != Tok::kIdent) return false;
    const std::string w = Peek().text;
    int line = Peek().line;
    struct NumField {
      const char* name = nullptr;
      int bytes = 0;
      int64_t lo = 0, hi = 0;
    };
    // Each field name with its width and inclusive range. Number enforces the range before PutLe
    // cuts the value to that width, so no set bits are lost without an error.
    static const NumField kNums[] = {
        {"U8", 1, 0, 0xFF},
        {"U16", 2, 0, 0xFFFF},
        {"U32", 4, 0, 0xFFFFFFFFll},
        {"I8", 1, -128, 127},
        {"I16", 2, -32768, 32767},
        {"I32", 4, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
    };
    for (const NumField& f : kNums) {
      if (w == f.name) {
        Next();
        PutLe(out, uint64_t(Number((w + " value").c_str(), f.lo, f.hi)), f.bytes);
        return true;
      }
    }
    if (w == "FOURCC") {
      Next();
      if (Peek().kind != Tok::kFourCC) Expected("a type in single quotes");
      const std::string& s = Next().text;
      // The characters go out in written order, unlike the numeric fields, which are stored lowest
      // byte first.
      out.insert(out.end(), s.begin(), s.end());
    } else if (w == "PSTRING") {
      Next();
      std::string s = Text("the text");
      if (s.size() > 255) ErrorAt(line, "PSTRING longer than 255 bytes");
      // The length must fit in one byte. An overlong text is cut to 255 here so that length and
      // bytes still agree, next to the error just recorded.
      out.push_back(uint8_t(std::min<size_t>(s.size(), 255)));
      out.insert(out.end(), s.begin(), s.begin() + std::min<size_t>(s.size(), 255));
    } else if (w == "CSTRING") {
      Next();
      std::string s = Text("the text");
      // A \x00 escape can put a zero into the text, where it would look like the end of the
      // string.
      if (s.find('\0') != std::string::npos) ErrorAt(line, "CSTRING holds a zero byte");
      out.insert(out.end(), s.begin(), s.end());
      out.push_back(0);
    } else if (w == "TEXT") {
      Next();
      std::string s = Text("the text");
      out.insert(out.end(), s.begin(), s.end());
    } else if (w == "HEX") {
      Next();
      std::string s = Text("hex digits");
      // Holds the first digit of a pair, or -1 when none is waiting. Blanks are skipped even
      // inside a pair: "12 3" stores 0x12 and then ends with 3 waiting, which is the odd-digits
      // error.
      int hi = -1;
      for (char c : s) {
        if (c == ' ' || c == '\t') continue;
        const int d = HexDigit(c);
        if (d < 0) {
          ErrorAt(line, "HEX holds a character that is not a hex digit");
          // True although the field is bad: it was recognised and its tokens are used up, and
          // false would make Data report a second error.
          return true;
        }
        if (hi < 0) {
          hi = d;
        } else {
          out.push_back(uint8_t(hi * 16 + d));
          hi = -1;
        }
      }
      if (hi >= 0) ErrorAt(line, "HEX holds an odd number of digits");
    } else {
      return false;
    }
    return true;
  }

  void Data(int line) {
    if (Peek().kind != Tok::kFourCC) Expected("a type in single quotes such as 'STR '");
    const Token& typeTok = Next();
    ResType type = ResType(typeTok.number);
    int32_t id = Int32("an id");
    std::vector<uint8_t> bytes;
    // Braces take any number of fields, even none, which gives an entry without data. Without
    // braces exactly one field is read.
    if (Peek().kind == Tok::kLBrace) {
      Next();
      while (Field(bytes)) {
      }
      if (Peek().kind != Tok::kRBrace)
        Expected("a field (U8, U16, U32, I8, I16, I32, FOURCC, PSTRING, ...) or '}'");
      Next();
    } else if (!Field(bytes)) {
      Expected("a field (U8, U16, U32, I8, I16, I32, FOURCC, PSTRING, CSTRING, TEXT, HEX) or '{'");
    }
    // Checked after the fields are read, so the parser already stands at the next statement and
    // can go on without unwinding.
    auto reserved = ReservedTypes().find(type);
    if (reserved != ReservedTypes().end()) {
      ErrorAt(line, "type '" + typeTok.text + "' belongs to " + reserved->second +
                        "; DATA cannot make it");
      return;
    }
    Define(type, id, line, std::move(bytes), ("DATA '" + typeTok.text + "'").c_str());
  }

  // An image that could not be read was never defined, so references to it are reported here as
  // well, besides the error for its file.
  void CheckImageReferences() {
    for (const ImageRef& r : imageRefs_) {
      if (!defined_.count({kBitmapType, r.id}) && !defined_.count({kIconType, r.id}))
        ErrorAt(r.line, "IMAGE " + std::to_string(r.id) + " names no BITMAP or ICON");
    }
  }

  std::vector<Token> toks_;
  size_t pos_ = 0;
  const std::string& file_;
  const ScriptFileReader& reader_;
  ScriptResult& out_;
  // Where each type and id was first defined: finds duplicates, supplies the line for their
  // message and answers the image reference check.
  std::map<std::pair<ResType, int32_t>, Defined> defined_;
  std::vector<ImageRef> imageRefs_;
};

}  // namespace

// The same name can mean different bits in different contexts: "center" is 0x800 for a dialog and
// 0x1 for a static control. Extended styles have no fallback, so "visible" is unknown there.
std::optional<uint32_t> StyleValue(std::string_view name, StyleContext context,
                                   std::string_view className) {
  switch (context) {
    case StyleContext::kExtended:
      return Find(kExtendedStyles, name);
    case StyleContext::kDialog:
      if (auto v = Find(kDialogStyles, name)) return v;
      return Find(kWindowStyles, name);
    case StyleContext::kControl:
      // A class's own name wins over a window style of the same name.
      if (auto v = ClassStyle(name, className)) return v;
      return Find(kWindowStyles, name);
  }
  return std::nullopt;
}

std::string FormatScriptError(const ScriptError& error) {
  return error.file + ":" + std::to_string(error.line) + ": " + error.message;
}

ScriptResult CompileResourceScript(std::string_view text, const std::string& fileName,
                                   const ScriptFileReader& readFile) {
  ScriptResult result;
  std::vector<Token> tokens = Lexer(text, result.errors, fileName).Run();
  Parser(std::move(tokens), fileName, readFile, result).Run();
  // Lexer errors all come before parser errors in the list, so sorting by line merges the two.
  // Being stable, it keeps the order in which errors of the same line were found.
  std::stable_sort(result.errors.begin(), result.errors.end(),
                   [](const ScriptError& a, const ScriptError& b) { return a.line < b.line; });
  // All or nothing: entries built beside an error may be incomplete, so none are handed out. The
  // list of files stays filled in.
  if (!result.errors.empty()) result.entries.clear();
  return result;
}

}  // namespace mtqrc
