/*
 * Formats a text with printf conversions after checking them against the arguments. Split cuts the
 * format into literals and conversions, KindsOf lists the arguments they consume, and Format
 * compares that list with the tagged arguments before it produces any output. Each conversion is
 * then rebuilt as a spec of its own and given to snprintf with a value cast to the type the spec
 * reads; %s is cut and padded here instead. A format that is refused or does not match comes back
 * as it was.
 */
#include "toolbox/ResourceFormat.h"

#include <cstdio>
#include <cstring>

namespace toolbox {
namespace {

constexpr int kMaxWidth = 4096;

enum class Length { kNone, kHH, kH, kL, kLL, kJ, kZ, kT, kBigL };

// One piece of a format: literal text, or a conversion.
struct Piece {
  // The view points into the caller's format text, so pieces must not outlive it.
  std::string_view literal;  // set for literal pieces (and "%%" as "%")
  bool conversion = false;
  std::string flags;
  int width = -1;      // -1 none; -2 taken from an argument
  int precision = -1;  // -1 none; -2 taken from an argument
  Length length = Length::kNone;
  char conv = 0;
};

// Reads digits from i and leaves i after them; false when there are none or the number exceeds
// kMaxWidth. Testing the limit at each digit keeps v below 41000, so a long run of digits cannot
// overflow it.
bool ReadNumber(std::string_view f, size_t& i, int& out) {
  long v = 0;
  size_t start = i;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
    v = v * 10 + (f[i] - '0');
    if (v > kMaxWidth) return false;
    ++i;
  }
  out = int(v);
  return i > start;
}

// One refused conversion refuses the whole format. The parts are read in printf's order: flags,
// width, precision, length, conversion. For example, "%-5.2f" gives flags "-", width 5, precision
// 2 and conversion 'f'.
std::optional<std::vector<Piece>> Split(std::string_view f) {
  std::vector<Piece> pieces;
  size_t i = 0;
  while (i < f.size()) {
    size_t pct = f.find('%', i);
    if (pct == std::string_view::npos) pct = f.size();
    if (pct > i) {
      Piece lit;
      lit.literal = f.substr(i, pct - i);
      pieces.push_back(lit);
    }
    if (pct == f.size()) break;
    i = pct + 1;
    if (i < f.size() && f[i] == '%') {
      Piece lit;
      lit.literal = "%";
      pieces.push_back(lit);
      ++i;
      continue;
    }
    Piece p;
    p.conversion = true;
    while (i < f.size() && std::strchr("-+ #0'", f[i])) p.flags += f[i++];
    if (i < f.size() && f[i] == '*') {
      p.width = -2;
      ++i;
    } else if (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      // A leading zero has already gone to the flags, so "%08d" arrives here with flags "0" and
      // reads width 8.
      if (!ReadNumber(f, i, p.width)) return std::nullopt;
      if (i < f.size() && f[i] == '$') return std::nullopt;  // positional arguments
    }
    if (i < f.size() && f[i] == '.') {
      ++i;
      if (i < f.size() && f[i] == '*') {
        p.precision = -2;
        ++i;
      } else {
        // A dot without digits means precision 0, as in printf, which differs from -1 for no
        // precision at all.
        p.precision = 0;
        if (i < f.size() && f[i] >= '0' && f[i] <= '9' && !ReadNumber(f, i, p.precision))
          return std::nullopt;
      }
    }
    if (i < f.size()) {
      switch (f[i]) {
        case 'h':
          ++i;
          if (i < f.size() && f[i] == 'h') {
            p.length = Length::kHH;
            ++i;
          } else {
            p.length = Length::kH;
          }
          break;
        case 'l':
          ++i;
          if (i < f.size() && f[i] == 'l') {
            p.length = Length::kLL;
            ++i;
          } else {
            p.length = Length::kL;
          }
          break;
        case 'j':
          p.length = Length::kJ;
          ++i;
          break;
        case 'z':
          p.length = Length::kZ;
          ++i;
          break;
        case 't':
          p.length = Length::kT;
          ++i;
          break;
        case 'L':
          p.length = Length::kBigL;
          ++i;
          break;
        default:
          break;
      }
    }
    if (i >= f.size()) return std::nullopt;  // a lone '%' at the end
    p.conv = f[i++];
    // Only pairs of length and conversion that the formatting code below can match with a value of
    // the right type get through. A mismatch between spec and value would be undefined behaviour
    // in snprintf, so a conversion added here needs its cast there too.
    switch (p.conv) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        if (p.length == Length::kBigL) return std::nullopt;
        break;
      case 'c':
      case 's':
        if (p.length != Length::kNone) return std::nullopt;  // wide characters
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (p.length != Length::kNone && p.length != Length::kL && p.length != Length::kBigL)
          return std::nullopt;
        break;
      case 'p':
        if (p.length != Length::kNone) return std::nullopt;
        break;
      default:
        return std::nullopt;  // %n, %m and anything unknown
    }
    pieces.push_back(std::move(p));
  }
  return pieces;
}

FormatArgKind KindOf(char conv) {
  switch (conv) {
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      return FormatArgKind::kFloating;
    case 's':
      return FormatArgKind::kText;
    case 'p':
      return FormatArgKind::kPointer;
    // Split has refused unknown letters by now, so what is left is the integer conversions and %c.
    default:
      return FormatArgKind::kInteger;
  }
}

// The arguments the conversions consume, in order.
std::vector<FormatArgKind> KindsOf(const std::vector<Piece>& pieces) {
  std::vector<FormatArgKind> kinds;
  for (const Piece& p : pieces) {
    if (!p.conversion) continue;
    // Width, precision, value is the order in which Format takes its arguments, and the two must
    // stay alike. "%*.*f" consumes integer, integer, floating.
    if (p.width == -2) kinds.push_back(FormatArgKind::kInteger);
    if (p.precision == -2) kinds.push_back(FormatArgKind::kInteger);
    kinds.push_back(KindOf(p.conv));
  }
  return kinds;
}

// T must be exactly the type that spec reads, because the value goes through snprintf's variable
// arguments unchecked. If snprintf reports an error, nothing is appended.
template <class T>
void Append(std::string& out, const char* spec, T value) {
  char buf[128];
  int n = std::snprintf(buf, sizeof buf, spec, value);
  if (n < 0) return;
  // n leaves out the terminator, so 127 characters still fit in buf while 128 need the second pass
  // with a string of n + 1 bytes.
  if (size_t(n) < sizeof buf) {
    out.append(buf, size_t(n));
    return;
  }
  std::string big(size_t(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec, value);
  out.append(big.data(), size_t(n));
}

// Casts the stored long long to the type the spec names. Unsigned arguments were stored by their
// bits, so the cast back restores them: the largest size_t is held as -1 and prints in full with
// %zu.
void AppendInteger(std::string& out, const std::string& spec, const Piece& p, long long v) {
  const bool isSigned = p.conv == 'd' || p.conv == 'i';
  const char* s = spec.c_str();
  if (p.conv == 'c') return Append(out, s, int(v));
  switch (p.length) {
    case Length::kHH:
    case Length::kH:
    case Length::kNone:
      // Narrow lengths still take an int: printf narrows it itself.
      return isSigned ? Append(out, s, int(v)) : Append(out, s, unsigned(v));
    case Length::kL:
      return isSigned ? Append(out, s, long(v)) : Append(out, s, (unsigned long)(v));
    case Length::kLL:
      return isSigned ? Append(out, s, v) : Append(out, s, (unsigned long long)(v));
    case Length::kJ:
      return isSigned ? Append(out, s, intmax_t(v)) : Append(out, s, uintmax_t(v));
    case Length::kZ:
      return isSigned ? Append(out, s, (long)(v)) : Append(out, s, size_t(v));
    case Length::kT:
      return isSigned ? Append(out, s, ptrdiff_t(v)) : Append(out, s, (unsigned long)(v));
    // Split refuses L on integer conversions, so this case only completes the switch.
    case Length::kBigL:
      return;
  }
}

// %s is formatted here rather than by printf: the text need not be
// terminated, and precision counts bytes as printf's does.
void AppendText(std::string& out, bool left, int width, int precision, std::string_view text) {
  if (precision >= 0 && size_t(precision) < text.size()) text = text.substr(0, size_t(precision));
  // A width of -1 means none and gives no padding. For "%8.3s" with "abcdef" the text is first cut
  // to "abc", then gets 5 spaces.
  size_t pad = width > 0 && size_t(width) > text.size() ? size_t(width) - text.size() : 0;
  if (!left) out.append(pad, ' ');
  out.append(text);
  if (left) out.append(pad, ' ');
}

}  // namespace

// Goes through the same two steps as Format, so the list returned is the one Format will hold the
// arguments against.
std::optional<std::vector<FormatArgKind>> FormatConversions(std::string_view format) {
  auto pieces = Split(format);
  if (!pieces) return std::nullopt;
  return KindsOf(*pieces);
}

namespace format_detail {

// args must hold count entries and may be null when count is 0.
std::string Format(std::string_view format, const Arg* args, size_t count) {
  const auto pieces = Split(format);
  if (!pieces) return std::string(format);
  const std::vector<FormatArgKind> kinds = KindsOf(*pieces);
  // Once the count and the kinds agree, each args[next++] below stays in range and finds the field
  // that belongs to its kind.
  if (kinds.size() != count) return std::string(format);
  for (size_t i = 0; i < count; ++i)
    if (kinds[i] != args[i].kind) return std::string(format);

  std::string out;
  size_t next = 0;
  for (const Piece& p : *pieces) {
    if (!p.conversion) {
      out.append(p.literal);
      continue;
    }
    int width = p.width;
    int precision = p.precision;
    std::string flags = p.flags;
    if (width == -2) {
      long long w = args[next++].integer;
      // The range is checked before the negation and the narrowing to int, since the lowest long
      // long has no positive counterpart. An argument of -12 becomes the flag '-' and width 12.
      // Output built so far is dropped when the width is refused.
      if (w < -kMaxWidth || w > kMaxWidth) return std::string(format);
      if (w < 0) {  // a negative width from an argument means left-justified
        flags += '-';
        w = -w;
      }
      width = int(w);
    }
    if (precision == -2) {
      long long pr = args[next++].integer;
      if (pr > kMaxWidth) return std::string(format);
      // Any negative precision from an argument counts as none, as in printf, so no lower limit is
      // needed.
      precision = pr < 0 ? -1 : int(pr);
    }
    const Arg& a = args[next++];
    if (p.conv == 's') {
      AppendText(out, flags.find('-') != std::string::npos, width, precision, a.text);
      continue;
    }
    // Widths and precisions taken from arguments are written in as digits, so snprintf gets
    // exactly one value per spec: "%*d" with a width of 6 becomes "%6d".
    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    switch (p.length) {
      case Length::kHH:
        spec += "hh";
        break;
      case Length::kH:
        spec += "h";
        break;
      case Length::kL:
        spec += "l";
        break;
      case Length::kLL:
        spec += "ll";
        break;
      case Length::kJ:
        spec += "j";
        break;
      case Length::kZ:
        spec += "z";
        break;
      case Length::kT:
        spec += "t";
        break;
      case Length::kBigL:
        spec += "L";
        break;
      case Length::kNone:
        break;
    }
    spec += p.conv;
    switch (a.kind) {
      case FormatArgKind::kInteger:
        AppendInteger(out, spec, p, a.integer);
        break;
      case FormatArgKind::kFloating:
        // Floating arguments are held as long double, but only an L spec reads that type; the
        // others, with or without l, read a double.
        if (p.length == Length::kBigL)
          Append(out, spec.c_str(), a.floating);
        else
          Append(out, spec.c_str(), double(a.floating));
        break;
      case FormatArgKind::kPointer:
        Append(out, spec.c_str(), a.pointer);
        break;
      case FormatArgKind::kText:
        break;
    }
  }
  return out;
}

}  // namespace format_detail
}  // namespace toolbox
