/*
 * Converts run lists to the marked-up text value and back. The writer joins equal neighbours, then
 * puts out for each run what differs from the style before it; the reader keeps one running style,
 * which the marks alter, and gives up on the first broken rule. Both start from a default
 * TextStyle, so changing those defaults changes what stored values mean. FitRunList shortens a
 * value by writing it again after each character it takes off.
 */
#include "controls/RichTextFormat.h"

#include <charconv>
#include <cstdio>

namespace controls {
namespace {

std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '<' || c == '>' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string SafeFamily(std::string_view family) {
  std::string out;
  for (char c : family)
    if (c != ';' && c != '<' && c != '>' && c != '\\' && c != '=' && c != '\n') out += c;
  if (out.size() > 63) out.resize(63);
  return out.empty() ? TextStyle().family : out;
}

namespace {

char AlignCode(TextAlign a) { return a == TextAlign::Centre ? 'c' : a == TextAlign::Right ? 'r' : 'l'; }

// The attributes that take `from` to `to`.
std::string Delta(const TextStyle& from, const TextStyle& to) {
  std::string out;
  auto add = [&](const std::string& pair) { out += (out.empty() ? "" : ";") + pair; };
  if (to.family != from.family) add("f=" + SafeFamily(to.family));
  if (to.points != from.points) add("s=" + std::to_string(to.points));
  if (to.bold != from.bold) add(std::string("b=") + (to.bold ? "1" : "0"));
  if (to.italic != from.italic) add(std::string("i=") + (to.italic ? "1" : "0"));
  if (to.underline != from.underline) add(std::string("u=") + (to.underline ? "1" : "0"));
  if (to.rgb != from.rgb) {
    char hex[8];
    // The mask keeps the colour to six digits, which with the terminating zero fit the buffer.
    std::snprintf(hex, sizeof hex, "%06X", unsigned(to.rgb & 0xFFFFFF));
    add(std::string("c=") + hex);
  }
  if (to.align != from.align) add(std::string("a=") + AlignCode(to.align));
  return out;
}

bool ParseInt(std::string_view s, int32_t* out, int base = 10) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, base);
  // from_chars stops at the first character it can't use, so the end is checked too: "12x" is
  // refused.
  return ec == std::errc() && end == s.data() + s.size();
}

bool ParseFlag(std::string_view s, bool* out) {
  if (s != "0" && s != "1") return false;
  *out = s == "1";
  return true;
}

// Unescapes text up to an unescaped stop character (or up to the next
// "<" or the end when there is none); false on a dangling "\" or a
// misplaced mark.
bool TakeText(std::string_view value, size_t* pos, std::optional<char> stop, std::string* out) {
  // For text, "a\<b<i=1>" gives "a<b" and leaves pos on the second "<". A stop character is
  // likewise left for the caller to step over.
  while (*pos < value.size()) {
    char c = value[*pos];
    if (c == '\\') {
      if (*pos + 1 >= value.size()) return false;
      *out += value[*pos + 1];
      *pos += 2;
      continue;
    }
    if (stop && c == *stop) return true;
    if (c == '<' || c == '>') return !stop && c == '<';
    *out += c;
    ++*pos;
  }
  // Text may run to the end of the value, but attributes without their ">" are an error.
  return !stop;
}

bool Apply(std::string_view attributes, TextStyle* style) {
  if (attributes.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t end = attributes.find(';', start);
    if (end == std::string_view::npos) end = attributes.size();
    std::string_view pair = attributes.substr(start, end - start);
    // A pair needs its one-letter key and "=". A trailing ";" leaves an empty pair, so "b=1;" is
    // refused.
    if (pair.size() < 2 || pair[1] != '=') return false;
    std::string_view v = pair.substr(2);
    int32_t n = 0;
    switch (pair[0]) {
      case 'f':
        // SafeFamily leaves an acceptable name as it is, so a difference means a forbidden
        // character or more than 63 bytes.
        if (v.empty() || SafeFamily(v) != v) return false;
        style->family = std::string(v);
        break;
      case 's':
        if (!ParseInt(v, &n) || n < 1 || n > kMaxTextPoints) return false;
        style->points = n;
        break;
      case 'b': if (!ParseFlag(v, &style->bold)) return false; break;
      case 'i': if (!ParseFlag(v, &style->italic)) return false; break;
      case 'u': if (!ParseFlag(v, &style->underline)) return false; break;
      case 'c':
        // Six characters could also be "-12345", which parses as a negative number; the sign test
        // turns it away.
        if (v.size() != 6 || !ParseInt(v, &n, 16) || n < 0) return false;
        style->rgb = uint32_t(n);
        break;
      case 'a':
        if (v == "l") style->align = TextAlign::Left;
        else if (v == "c") style->align = TextAlign::Centre;
        else if (v == "r") style->align = TextAlign::Right;
        else return false;
        break;
      default: return false;
    }
    if (end == attributes.size()) return true;
    start = end + 1;
  }
}

}  // namespace

RunList Normalised(const RunList& runs) {
  RunList out;
  for (const TextRun& run : runs) {
    // Empty runs go first, so that equal runs on either side of one meet and are joined.
    if (run.text.empty()) continue;
    if (!out.empty() && out.back().style == run.style)
      out.back().text += run.text;
    else
      out.push_back(run);
  }
  return out;
}

std::string WriteRunList(const RunList& runs) {
  std::string out;
  TextStyle current;
  // A default-style "Hi " followed by a bold "you" becomes "Hi <b=1>you".
  for (const TextRun& run : Normalised(runs)) {
    const std::string delta = Delta(current, run.style);
    // A run of the style before it (or of the default) needs no attributes,
    // but a new run after text needs a mark to start.
    if (!delta.empty() || !out.empty()) out += "<" + delta + ">";
    out += Escaped(run.text);
    current = run.style;
  }
  return out;
}

std::optional<RunList> ReadRunList(std::string_view value) {
  RunList runs;
  TextStyle style;
  size_t pos = 0;
  std::string text;
  if (!TakeText(value, &pos, std::nullopt, &text)) return std::nullopt;
  // This run is empty when the value starts with a mark; Normalised drops it at the end.
  runs.push_back({style, text});
  while (pos < value.size()) {
    // value[pos] is '<'.
    ++pos;
    std::string attributes;
    if (!TakeText(value, &pos, '>', &attributes) || pos >= value.size()) return std::nullopt;
    ++pos;
    if (!Apply(attributes, &style)) return std::nullopt;
    text.clear();
    if (!TakeText(value, &pos, std::nullopt, &text)) return std::nullopt;
    runs.push_back({style, text});
  }
  return Normalised(runs);
}

std::string FitRunList(RunList runs, size_t capacity) {
  std::string value = WriteRunList(runs);
  // The one added is the terminating zero: a value of 64 bytes needs a capacity of 65.
  while (!value.empty() && value.size() + 1 > capacity) {
    // Drops a last run that the cut has emptied, so the text below has at least one character and
    // size() - 1 can't wrap.
    runs = Normalised(runs);
    if (runs.empty()) return std::string();
    std::string& text = runs.back().text;
    // Leave off the last character, with its continuation bytes.
    size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    value = WriteRunList(runs);
  }
  return capacity == 0 ? std::string() : value;
}

std::string PlainText(const RunList& runs) {
  std::string out;
  for (const TextRun& run : runs) out += run.text;
  return out;
}

}  // namespace controls
