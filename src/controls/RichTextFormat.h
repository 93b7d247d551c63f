#pragma once
// The formatted text of a text parameter (a title's text): a run list, the
// form the host hands effect modules and stores in the project.
//
// A value is UTF-8 text. "<" starts a run's attributes, which run to the
// next ">"; the characters up to the next "<" are the run's text, in which
// "\<", "\>" and "\\" stand for "<", ">" and "\", and a line feed ends a
// paragraph. Attributes are "key=value" pairs separated by ";" and change
// only what they name; the others carry over from the run before (the
// first run starts from the default style):
//   f=family   s=points (1..500)   b=0|1 bold   i=0|1 italic   u=0|1 underline
//   c=RRGGBB colour (hex)   a=l|c|r the paragraph's alignment
// So "<s=36;c=FFFF00;a=c>Hello <b=1>world" is a centred, yellow, 36-point
// line whose second word is bold. Text before any "<" is in the default
// style. Writing and reading give back the same runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace controls {

enum class TextAlign : uint8_t { Left, Centre, Right };

struct TextStyle {
  std::string family = "Sans";
  int32_t points = 24;
  bool bold = false, italic = false, underline = false;
  uint32_t rgb = 0xFFFFFF;
  TextAlign align = TextAlign::Left;
  bool operator==(const TextStyle&) const = default;
};

struct TextRun {
  TextStyle style;
  std::string text;
  bool operator==(const TextRun&) const = default;
};

using RunList = std::vector<TextRun>;

constexpr int32_t kMaxTextPoints = 500;

// The value of the runs; neighbouring runs of one style are joined and
// empty runs left out.
std::string WriteRunList(const RunList& runs);
// The runs of a value; nullopt for a value that breaks the rules (an
// unknown key, a bad number, an unclosed "<", a dangling "\").
std::optional<RunList> ReadRunList(std::string_view value);
// A family name as a value can carry it (at most 63 bytes, none of the
// format's marks); the default family for none.
std::string SafeFamily(std::string_view family);
// The value of the runs in at most capacity bytes with its terminating
// zero: characters are left off the end (whole characters) until it fits.
std::string FitRunList(RunList runs, size_t capacity);
// The text alone.
std::string PlainText(const RunList& runs);
// Joins neighbours of one style and drops empty runs.
RunList Normalised(const RunList& runs);

}  // namespace controls
