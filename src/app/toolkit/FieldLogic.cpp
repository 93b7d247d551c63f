/*
 * Converts numbers, levels and timecodes to field text and back, and tells dependents when a field
 * gains focus, is typed in or is committed. The owner feeds in characters, keys, focus changes and
 * edited text; the logic answers through return values and callbacks such as onTextSet. While a
 * field writes its own text, settingText_ is raised so that an echo from the control is not taken
 * for typing. NumberEditLogic and SmpteEditLogic take a typed value at once, whereas the readouts
 * and the edit views report it and keep the old one until commit.
 */
#include "app/toolkit/FieldLogic.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/TimeValue.h"
#include "ui/UiConstants.h"

namespace {

std::string Printf(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Reads a leading decimal number and ignores what follows: "12abc" gives 12 with ok true. With no
// digits, as in "abc" or an empty text, ok is false.
long ReadLong(const std::string& text, bool* ok) {
  const char* s = text.c_str();
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  *ok = end != s;
  return v;
}

bool IsDigit(UINT c) { return c >= '0' && c <= '9'; }

// The frame base the timecode library can take; a base below 1 would
// fail there, so such fields count plain frames.
bool UsableBase(short base) { return base >= 1; }

}  // namespace

std::string FormatRoundedInteger(double value) {
  // NaN fails the comparison and so shows the largest number, like positive infinity.
  if (!std::isfinite(value)) return value < 0 ? "-2147483648" : "2147483647";
  const double r = std::round(value);  // halves away from zero
  // Limiting comes before the cast because converting a double outside the int range is undefined;
  // 3e9 shows as 2147483647.
  const double limited = std::fmax(std::fmin(r, 2147483647.0), -2147483648.0);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d", int(limited));
  return buffer;
}

std::string FramesToTimecodeString(long frames, short base, bool dropFrame) {
  if (!UsableBase(base)) return std::to_string(frames);
  // The library text is length-prefixed: byte 0 holds the count and the characters start at byte
  // 1.
  unsigned char text[256] = {};
  FramesToTimecodeText(frames, text, base, dropFrame);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The cast is needed because ispunct is undefined for negative char values. Any punctuation counts
// as a separator, not just the colon.
bool IsTimecodePunctuation(char c) {
  return std::ispunct(static_cast<unsigned char>(c)) != 0;
}

bool TimecodeCharFits(const std::string& text, UINT c, bool hasSelection) {
  // The 0x80 test runs before c is narrowed to char, so a wide character cannot turn into
  // punctuation by losing its upper bits.
  if (!IsDigit(c) && !(c < 0x80 && IsTimecodePunctuation(char(c)))) return false;
  // The new character replaces the selection, so the counts of the present text do not apply.
  if (hasSelection) return true;
  int digits = 0, punctuation = 0;
  for (char ch : text) {
    if (IsDigit(UINT(static_cast<unsigned char>(ch)))) {
      ++digits;
    } else if (IsTimecodePunctuation(ch)) {
      ++punctuation;
    }
  }
  // A full timecode such as 01:02:03:04 has eight digits and three separators.
  return IsDigit(c) ? digits < 8 : punctuation < 3;
}

long ParseTimecodeText(const std::string& text, short base, bool dropFrame) {
  bool hasPunctuation = false;
  for (char c : text) hasPunctuation = hasPunctuation || IsTimecodePunctuation(c);
  // Text without punctuation is a plain frame count, so "150" means 150 frames; unreadable text
  // gives 0.
  if (!hasPunctuation || !UsableBase(base)) {
    bool ok = false;
    const long v = ReadLong(text, &ok);
    return ok ? v : 0;
  }
  // Frames, seconds, minutes, hours, split from the end.
  std::string fields[4];
  // Each pass takes up to two digits from the end and then skips one separator if there is one.
  // "1:2:15" yields 15, 2, 1 and an empty field, which the loop below turns into 00:01:02:15.
  // Digits without separators between them still split in pairs, so "1:0215" reads the same.
  size_t pos = text.size();
  for (std::string& field : fields) {
    size_t start = pos;
    while (start > 0 && pos - start < 2 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) {
      --start;
    }
    field = text.substr(start, pos - start);
    pos = start;
    if (pos > 0 && IsTimecodePunctuation(text[pos - 1])) --pos;
  }
  std::string normal;
  const char separator = dropFrame ? ';' : ':';
  for (int i = 3; i >= 0; --i) {
    const std::string& f = fields[i];
    if (f.size() < 2) normal.append(2 - f.size(), '0');
    normal += f;
    if (i > 0) normal += separator;
  }
  unsigned char pascal[256] = {};
  // Each field is padded to two digits, so the text is 11 characters long and its length fits the
  // prefix byte.
  pascal[0] = static_cast<unsigned char>(normal.size());
  std::memcpy(pascal + 1, normal.data(), normal.size());
  long frames = 0;
  ParseTimecode(&frames, pascal, base, dropFrame);
  return frames;
}

// ---- NumberEditLogic ----

void NumberEditLogic::Setup(CBureaucrat* supervisor, float value, float min, float max) {
  SetSupervisor(supervisor);
  SetRange(min, max);
  value_ = value;
  Display(false);
}

void NumberEditLogic::SetRange(float min, float max) {
  min_ = min;
  max_ = max;
}

void NumberEditLogic::SetValue(float value, bool redisplay) {
  // An equal value returns early, which leaves text the user is typing untouched.
  if (value == value_) return;
  value_ = value;
  if (redisplay) Display(hasFocus_);
}

std::string NumberEditLogic::FormatValue(float value, bool) const {
  return FormatRoundedInteger(value);
}

float NumberEditLogic::ParseText(const std::string& text) const {
  float v = 0;
  // Unreadable or infinite input falls back to the minimum, not to 0. With a range of 10 to 99,
  // "abc" gives 10, "250" gives 99 and "12x" gives 12.
  if (std::sscanf(text.c_str(), "%f", &v) != 1 || !std::isfinite(v)) v = min_;
  if (v < min_) v = min_;
  if (v > max_) v = max_;
  return v;
}

void NumberEditLogic::Display(bool hasFocus) { SetOwnText(FormatValue(value_, hasFocus)); }

// Both ends are measured because a negative minimum can be the longer one: -100 to 50 needs four
// characters.
int NumberEditLogic::TextLimit() const {
  const size_t a = FormatValue(min_, false).size(), b = FormatValue(max_, false).size();
  return int(a > b ? a : b);
}

void NumberEditLogic::SetOwnText(const std::string& text) {
  // The flag must cover the callback, since the control may report the new text through
  // OnTextEdited before the callback returns.
  settingText_ = true;
  text_ = text;
  if (onTextSet) onTextSet(text);
  settingText_ = false;
}

void NumberEditLogic::OnFocusGained() {
  hasFocus_ = true;
  NotifyDependents(kNoticeFieldFocus, nullptr);
  // Cleared after the notice, so a mark left by a handler is dropped and the visit starts
  // unmodified.
  modified_ = false;
}

void NumberEditLogic::OnTextEdited(const std::string& text) {
  text_ = text;
  if (settingText_) return;
  FieldValuePair pair{value_, 0};
  // The limited value is taken at once but the text is not rewritten: "250" can stay on show while
  // the value is 99.
  value_ = ParseText(text);
  pair.after = value_;
  NotifyDependents(kNoticeFieldTyped, &pair);
  modified_ = true;
}

bool NumberEditLogic::OnChar(UINT c, bool control, bool) {
  return c == VK_BACK || control || c < 0x20 || IsAcceptedChar(c);
}

// ---- ReadoutLogic ----

void ReadoutLogic::Setup(CBureaucrat* supervisor, float value, float min, float max) {
  SetSupervisor(supervisor);
  source_ = value;
  SetRange(min, max);
  Display(false);
}

// The readout holds min_, max_ and value_ in display units and source_ in source units. A negative
// scale reverses the ends, hence the swap: scale -1 turns 0 to 10 into -10 to 0.
void ReadoutLogic::SetRange(float min, float max) {
  float a = ToDisplay(min), b = ToDisplay(max);
  if (a > b) std::swap(a, b);
  min_ = a;
  max_ = b;
}

void ReadoutLogic::SetValue(float source, bool redisplay) {
  if (source == source_) return;
  source_ = source;
  if (redisplay) Display(hasFocus_);
}

void ReadoutLogic::Display(bool hasFocus) {
  value_ = ToDisplay(source_);
  NumberEditLogic::Display(hasFocus);
}

float ReadoutLogic::ToDisplay(float source) const { return source * scale_; }

float ReadoutLogic::FromDisplay(float shown) const {
  // A zero scale cannot be reversed, so the present source is kept instead of dividing by zero.
  if (scale_ == 0.0f) return source_;
  return shown / scale_;
}

bool ReadoutLogic::IsAcceptedChar(UINT c) const { return IsDigit(c) || (c == '-' && min_ < 0); }

void ReadoutLogic::OnTextEdited(const std::string& text) {
  text_ = text;
  if (settingText_) return;
  // The pair is in source units, and source_ itself stays as it was until CommitText.
  FieldValuePair pair{source_, FromDisplay(ParseText(text))};
  NotifyDependents(kNoticeFieldTyped, &pair);
  modified_ = true;
}

void ReadoutLogic::CommitText() {
  value_ = ParseText(text_);
  const float source = FromDisplay(value_);
  SetOwnText(FormatValue(value_, false));
  // Stored before the notice so that handlers asking the field find the committed value. With
  // scale 100, "50" commits 0.5.
  source_ = source;
  FieldValueNotice committed{source_};
  NotifyDependents(kNoticeFieldCommitted, &committed);
}

void ReadoutLogic::CommitIfModified() {
  // Leaving an untouched field must not commit, because the shown text is rounded: with scale 100
  // a source of 0.504 shows "50" and would come back as 0.5.
  if (!modified_) return;
  CommitText();
  modified_ = false;
}

void ReadoutLogic::OnFocusLost() {
  hasFocus_ = false;
  CommitIfModified();
}

// ---- FloatReadoutLogic ----

std::string FloatReadoutLogic::FormatValue(float value, bool hasFocus) const {
  if (decimals_ <= 0) return NumberEditLogic::FormatValue(value, hasFocus);
  char format[16];
  // The doubled percent sign prints one, so two decimals build the format "%.2f". The cap of 9
  // keeps the precision to a single digit.
  std::snprintf(format, sizeof format, "%%.%df", int(decimals_ > 9 ? 9 : decimals_));
  return Printf(format, value);
}

void FloatReadoutLogic::Display(bool hasFocus) {
  value_ = ToDisplay(source_);
  SetOwnText(plain_ ? NumberEditLogic::FormatValue(value_, hasFocus) : FormatValue(value_, hasFocus));
}

bool FloatReadoutLogic::IsAcceptedChar(UINT c) const {
  return ReadoutLogic::IsAcceptedChar(c) || (c == '.' && decimals_ >= 1);
}

void FloatReadoutLogic::SetDecimals(short decimals, bool redisplay) {
  if (decimals == decimals_) return;
  decimals_ = decimals;
  if (redisplay) Display(hasFocus_);
}

// ---- DecibelReadoutLogic ----

float DecibelReadoutLogic::ToDisplay(float gain) const {
  // Written as a negated test so that NaN is caught along with zero and negative gains, before the
  // logarithm. A gain of 256 is 0 dB and 128 is about -6.0 dB.
  if (!(gain > 0.0f)) return -INFINITY;
  return 20.0f * std::log10(gain / 256.0f);
}

float DecibelReadoutLogic::FromDisplay(float decibels) const {
  // The inverse of ToDisplay, 0.05 being 1/20: -20 dB gives 25.6.
  return 256.0f * std::pow(10.0f, decibels * 0.05f);
}

std::string DecibelReadoutLogic::FormatValue(float value, bool hasFocus) const {
  if (std::isfinite(value)) return Printf("%.1f", value);
  // With the focus a silent level needs a number the user can edit, so minus infinity appears as
  // -100.0.
  if (hasFocus) return "-100.0";
  return minusInfinityText ? minusInfinityText() : "-inf";
}

bool DecibelReadoutLogic::IsAcceptedChar(UINT c) const {
  return IsDigit(c) || c == '.' || (c == '-' && min_ < 0);
}

void DecibelReadoutLogic::OnFocusGained() {
  NumberEditLogic::OnFocusGained();
  if (!std::isfinite(ToDisplay(source_))) Display(true);
}

void DecibelReadoutLogic::OnFocusLost() {
  ReadoutLogic::OnFocusLost();
  // A level this low becomes gain 0 and shows as minus infinity again. This also restores a silent
  // field whose text OnFocusGained had changed to a number.
  if (ToDisplay(source_) <= -100.0f) {
    source_ = 0;
    Display(false);
  }
}

// ---- SmpteEditLogic ----

void SmpteEditLogic::SetupTimecode(CBureaucrat* supervisor, long value, long min, long max,
                                   short base, bool dropFrame) {
  // The base and drop-frame flag must be set before Setup, which already formats the first text
  // with them.
  base_ = base;
  dropFrame_ = dropFrame;
  Setup(supervisor, float(value), float(min), float(max));
}

std::string SmpteEditLogic::FormatValue(float value, bool) const {
  if (value == kNoTimecodeValue) return kNoTimecodeText;
  return FramesToTimecodeString(long(value), base_, dropFrame_);
}

int SmpteEditLogic::TextLimit() const {
  // The field writes the no-time text itself; a shorter limit would cut it.
  const int limit = NumberEditLogic::TextLimit();
  return limit > int(sizeof kNoTimecodeText - 1) ? limit : int(sizeof kNoTimecodeText - 1);
}

float SmpteEditLogic::ParseText(const std::string& text) const {
  float v = float(ParseTimecodeText(text, base_, dropFrame_));
  if (v < min_) v = min_;
  if (v > max_) v = max_;
  return v;
}

bool SmpteEditLogic::OnChar(UINT c, bool control, bool hasSelection) {
  if (c == '+' || c == '-') {
    // Plus and minus step one frame within the range and are not inserted as characters.
    // SetOwnText suppresses the control's echo, so OnTextEdited is called directly to take the
    // value and send the typed notice. The text is already in standard form, hence modified_ is
    // cleared.
    float v = value_;
    if (c == '+' && v < max_) v += 1;
    if (c == '-' && v > min_) v -= 1;
    const std::string text = FormatValue(v, true);
    SetOwnText(text);
    OnTextEdited(text);
    modified_ = false;
    return false;
  }
  if (c == VK_BACK || control) return true;
  return TimecodeCharFits(text_, c, hasSelection);
}

bool SmpteEditLogic::OnKeyDown(UINT vk, bool readOnly) {
  selectAll_ = false;
  if ((vk != VK_RETURN && vk != VK_SPACE) || !modified_ || readOnly) return false;
  // The value was taken while typing, so Return or Space just rewrites the text in full form. With
  // forwardReturn_ set, the key is then reported as unhandled and nothing is selected.
  Display(true);
  modified_ = false;
  if (forwardReturn_) return false;
  selectAll_ = true;
  return true;
}

void SmpteEditLogic::OnFocusLost() {
  hasFocus_ = false;
  // No commit is needed here, as OnTextEdited has already stored the value; the text is merely put
  // in standard form.
  if (modified_) Display(false);
  modified_ = false;
}

// ---- NumberEditViewLogic ----

void NumberEditViewLogic::Setup(CBureaucrat* supervisor, long value, long min, long max) {
  SetSupervisor(supervisor);
  value_ = value;
  min_ = min;
  max_ = max;
  Display();
}

void NumberEditViewLogic::SetValue(long value) {
  if (value == value_) return;
  value_ = value;
  Display();
}

std::string NumberEditViewLogic::FormatValue(long value) const { return std::to_string(value); }

long NumberEditViewLogic::ParseText(const std::string& text) const {
  bool ok = false;
  long v = ReadLong(text, &ok);
  // Unreadable text counts as 0 and is then limited: with a range of 5 to 20 it gives 5.
  if (!ok) v = 0;
  if (v < min_) v = min_;
  if (v > max_) v = max_;
  return v;
}

bool NumberEditViewLogic::IsAcceptedChar(UINT c) const {
  return IsDigit(c) || (c == '-' && min_ < 0);
}

void NumberEditViewLogic::Display() {
  settingText_ = true;
  text_ = FormatValue(value_);
  if (onTextSet) onTextSet(text_);
  settingText_ = false;
  needsRedraw_ = true;
}

int NumberEditViewLogic::TextLimit() const {
  const size_t a = FormatValue(min_).size(), b = FormatValue(max_).size();
  return int(a > b ? a : b);
}

void NumberEditViewLogic::PostNullTask() { PostTask(nullptr); }

void NumberEditViewLogic::CommitText() {
  value_ = ParseText(text_);
  // Rewrites the text from the parsed value, so a number that was limited shows what was really
  // committed.
  Display();
  FieldValueNotice committed{double(value_)};
  NotifyDependents(kNoticeFieldCommitted, &committed);
}

void NumberEditViewLogic::Revert() {
  // Typing leaves value_ alone, so showing it again is enough to undo the edit.
  Display();
  FieldValueNotice reverted{double(value_)};
  NotifyDependents(kNoticeFieldReverted, &reverted);
  PostNullTask();
}

bool NumberEditViewLogic::OnKeyDown(UINT vk) {
  if (vk == VK_TAB || vk == VK_RETURN) {
    CommitText();
    return true;
  }
  if (vk == VK_ESCAPE) {
    Revert();
    return true;
  }
  return false;
}

void NumberEditViewLogic::OnFocusGained() {
  PostNullTask();
  NotifyDependents(kNoticeFieldFocus, nullptr);
}

void NumberEditViewLogic::OnTextEdited(const std::string& text) {
  text_ = text;
  if (settingText_) return;
  // Reports the value the text would give without storing it, which is what lets Escape restore
  // the old one.
  FieldValuePair pair{double(value_), double(ParseText(text))};
  NotifyDependents(kNoticeFieldTyped, &pair);
  needsRedraw_ = true;
}

bool NumberEditViewLogic::OnChar(UINT c, bool control, bool) {
  return c == VK_BACK || control || IsAcceptedChar(c);
}

// ---- SmpteEditViewLogic ----

std::string SmpteEditViewLogic::FormatValue(long frames) const {
  return FramesToTimecodeString(frames, base_, dropFrame_);
}

long SmpteEditViewLogic::ParseText(const std::string& text) const {
  return ParseTimecodeText(text, base_, dropFrame_);
}

void SmpteEditViewLogic::SetTimecodeBase(short base) {
  if (base == base_) return;
  // value_ is a frame count and does not change with the base; only its text does. 75 frames read
  // 00:00:03:00 at base 25 and 00:00:02:15 at base 30.
  base_ = base;
  Display();
}

void SmpteEditViewLogic::SetDropFrame(bool dropFrame) {
  if (dropFrame == dropFrame_) return;
  dropFrame_ = dropFrame;
  Display();
}

bool SmpteEditViewLogic::OnChar(UINT c, bool control, bool hasSelection) {
  if (c == '+' || c == '-') {
    // Steps from the text on show, so typing not yet committed is included, and the result is
    // committed at once.
    value_ = ParseText(text_) + (c == '+' ? 1 : -1);
    Display();
    PostNullTask();
    FieldValueNotice committed{double(value_)};
    NotifyDependents(kNoticeFieldCommitted, &committed);
    return false;
  }
  if (c == VK_BACK || control) return true;
  return TimecodeCharFits(text_, c, hasSelection);
}

// ---- NumberComboLogic ----

void NumberComboLogic::Setup(CBureaucrat* supervisor, long value, long min, long max) {
  SetSupervisor(supervisor);
  min_ = min;
  max_ = max;
  value_ = value;
  if (show) show(FormatValue(value_));
}

void NumberComboLogic::SetValue(long value) {
  if (value == value_) return;
  value_ = value;
  if (show) show(FormatValue(value_));
}

long NumberComboLogic::ParseText(const std::string& text) const {
  bool ok = false;
  long v = ReadLong(text, &ok);
  // Unreadable text gives the minimum here, where the edit view starts from 0.
  if (!ok) v = min_;
  if (v < min_) v = min_;
  if (v > max_) v = max_;
  return v;
}

int NumberComboLogic::TextLimit() const {
  const size_t a = FormatValue(min_).size(), b = FormatValue(max_).size();
  return int(a > b ? a : b);
}

void NumberComboLogic::ApplyText(const std::string& text) {
  const long v = ParseText(text);
  if (v == value_) return;
  FieldValuePair pair{double(value_), double(v)};
  // Stored before the notice so that handlers see the new value. With a range of 1 to 100 and a
  // value of 20, "250" sends the pair 20 and 100.
  value_ = v;
  NotifyDependents(kNoticeFieldTyped, &pair);
}
