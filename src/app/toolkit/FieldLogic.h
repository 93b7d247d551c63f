#pragma once
// The number and timecode fields without their windows: parsing,
// formatting, the typed-character filters, and when the field tells its
// listeners about focus, typing, reverts and commits. Each logic object is
// a bureaucrat: its owner is its supervisor, and it sends
//   kNoticeFieldFocus focus gained (no info), kNoticeFieldTyped typed (FieldValuePair*),
//   kNoticeFieldReverted reverted, kNoticeFieldCommitted committed (FieldValueNotice*).
// The window adapters (Fields.h) show `Text()` and feed user input back.
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/CBureaucrat.h"
#include "ui/UiTypes.h"

// The controls window's "commit what is typed" message (first parameter 0).
constexpr UINT kMsgCommitEdits = 1375;

struct FieldValuePair {
  double before = 0;
  double after = 0;
};
// The value a field committed or reverted to.
struct FieldValueNotice {
  double value = 0;
};
inline constexpr NoticeName<void> kNoticeFieldFocus{8100};
inline constexpr NoticeName<const FieldValuePair> kNoticeFieldTyped{8101};
inline constexpr NoticeName<const FieldValueNotice> kNoticeFieldReverted{8102};
inline constexpr NoticeName<const FieldValueNotice> kNoticeFieldCommitted{8103};

// The text of a timecode field that holds no time.
constexpr char kNoTimecodeText[] = "----:----:----:---";
constexpr float kNoTimecodeValue = -9999.0f;
// String shown by a decibel readout for a gain of 0 when not focused.
constexpr UINT kStrMinusInfinityDecibels = 21504;

// "%d" of the value rounded half away from zero.
std::string FormatRoundedInteger(double value);
// A frame count as timecode text ("hh:mm:ss:ff", ';' with drop-frame).
std::string FramesToTimecodeString(long frames, short base, bool dropFrame);
// Reads typed timecode: without punctuation a plain frame count; otherwise
// fields of up to two digits split from the end by any punctuation
// ("1:2345" is 00:01:23:45, "1:2" is 00:00:01:02). Unreadable gives 0.
long ParseTimecodeText(const std::string& text, short base, bool dropFrame);
bool IsTimecodePunctuation(char c);
// Whether a typed digit or punctuation character fits a timecode text:
// with nothing selected at most 8 digits and 3 punctuation characters.
bool TimecodeCharFits(const std::string& text, UINT c, bool hasSelection);

// ---- dialog fields (a float with a range) ----

class NumberEditLogic : public CBureaucrat {
 public:
  NumberEditLogic() = default;
  ~NumberEditLogic() override = default;

  virtual void Setup(CBureaucrat* supervisor, float value, float min, float max);
  virtual void SetRange(float min, float max);
  // Nothing when equal; redisplays when asked.
  virtual void SetValue(float value, bool redisplay);
  virtual std::string FormatValue(float value, bool hasFocus) const;
  // "%f"; unreadable gives the minimum; limited to the range.
  virtual float ParseText(const std::string& text) const;
  virtual void Display(bool hasFocus);
  // The longer of the formatted minimum and maximum.
  virtual int TextLimit() const;
  // Typed characters the field takes (Backspace and Control characters
  // always pass in the adapter).
  virtual bool IsAcceptedChar(UINT c) const { return true; }

  // ---- input from the window ----
  virtual void OnFocusGained();
  virtual void OnFocusLost() {}
  // The user changed the text.
  virtual void OnTextEdited(const std::string& text);
  // A key-down the field may eat (true).
  virtual bool OnKeyDown(UINT vk, bool readOnly) { return false; }
  // A typed character; answers whether the window should type it.
  // `hasSelection`: part of the text is selected.
  virtual bool OnChar(UINT c, bool control, bool hasSelection);

  float GetValue() const { return value_; }
  float GetMin() const { return min_; }
  float GetMax() const { return max_; }
  bool IsModified() const { return modified_; }
  const std::string& Text() const { return text_; }
  bool HasFocus() const { return hasFocus_; }
  // Called with the new text whenever the field writes its own text.
  std::function<void(const std::string&)> onTextSet;

 protected:
  void SetOwnText(const std::string& text);

  float value_ = 0;
  float min_ = 0;
  float max_ = 0;
  bool settingText_ = false;
  bool modified_ = false;
  bool hasFocus_ = false;
  std::string text_;
};

// Shows its owner's value times a scale.
class ReadoutLogic : public NumberEditLogic {
 public:
  explicit ReadoutLogic(float scale = 1.0f) : scale_(scale) {}

  void Setup(CBureaucrat* supervisor, float value, float min, float max) override;
  // In source units; converted and put in order.
  void SetRange(float min, float max) override;
  // The source value.
  void SetValue(float source, bool redisplay) override;
  void Display(bool hasFocus) override;
  // A zero scale cannot be undone: the source stays what it was.
  virtual float FromDisplay(float shown) const;
  virtual float ToDisplay(float source) const;
  bool IsAcceptedChar(UINT c) const override;
  void OnTextEdited(const std::string& text) override;
  void OnFocusLost() override;
  // Takes the typed text as the new value (kNoticeFieldCommitted), when typed since the
  // last commit. Also run by the commit-edits message.
  void CommitIfModified();
  virtual void CommitText();

  float GetSourceValue() const { return source_; }
  float GetScale() const { return scale_; }

 protected:
  float source_ = 0;
  float scale_;
};

class FloatReadoutLogic : public ReadoutLogic {
 public:
  FloatReadoutLogic(short decimals, float scale) : ReadoutLogic(scale), decimals_(decimals) {}
  std::string FormatValue(float value, bool hasFocus) const override;
  void Display(bool hasFocus) override;
  bool IsAcceptedChar(UINT c) const override;
  void SetDecimals(short decimals, bool redisplay);
  void SetPlainFormat(bool plain) { plain_ = plain; }
  short GetDecimals() const { return decimals_; }

 private:
  short decimals_;
  bool plain_ = false;
};

// A linear gain (256 = 0 dB) shown in decibels.
class DecibelReadoutLogic : public ReadoutLogic {
 public:
  DecibelReadoutLogic() : ReadoutLogic(1.0f) {}
  // A gain of 0 or less is minus infinity.
  float ToDisplay(float gain) const override;
  float FromDisplay(float decibels) const override;
  std::string FormatValue(float value, bool hasFocus) const override;
  bool IsAcceptedChar(UINT c) const override;
  void OnFocusGained() override;
  // Commits; a shown value of -100 or less then sets the gain to 0.
  void OnFocusLost() override;
  // The text shown for minus infinity without the focus.
  std::function<std::string()> minusInfinityText;
};

// A frame count shown as timecode in a dialog.
class SmpteEditLogic : public NumberEditLogic {
 public:
  void SetupTimecode(CBureaucrat* supervisor, long value, long min, long max, short base,
                     bool dropFrame);
  std::string FormatValue(float value, bool hasFocus) const override;
  float ParseText(const std::string& text) const override;
  int TextLimit() const override;
  void ClearValue() { SetValue(kNoTimecodeValue, true); }
  bool OnChar(UINT c, bool control, bool hasSelection) override;
  bool OnKeyDown(UINT vk, bool readOnly) override;
  void OnFocusLost() override;
  void SetForwardReturnKey(bool on) { forwardReturn_ = on; }
  void SetForwardKillFocus(bool on) { forwardKillFocus_ = on; }
  bool ForwardsKillFocus() const { return forwardKillFocus_; }
  // Set when the last Return or Space should select the whole text.
  bool WantsSelectAll() const { return selectAll_; }

  short base_ = 30;
  bool dropFrame_ = false;

 private:
  bool forwardReturn_ = false;
  bool forwardKillFocus_ = false;
  bool selectAll_ = false;
};

// ---- view fields (a 32-bit integer in a ribbon) ----

class NumberEditViewLogic : public CBureaucrat {
 public:
  void Setup(CBureaucrat* supervisor, long value, long min, long max);
  void SetValue(long value);
  virtual std::string FormatValue(long value) const;
  // "%ld"; unreadable gives 0; limited to the range.
  virtual long ParseText(const std::string& text) const;
  virtual bool IsAcceptedChar(UINT c) const;
  void Display();
  int TextLimit() const;

  // Tab and Return commit (kNoticeFieldCommitted), Escape reverts (kNoticeFieldReverted); true when
  // the key was one of them (the focus then leaves the field).
  virtual bool OnKeyDown(UINT vk);
  void CommitText();
  // Back to the last committed value; a null task empties the undo slot.
  void Revert();
  virtual void OnFocusGained();
  virtual void OnTextEdited(const std::string& text);
  // Whether the window should type the character.
  virtual bool OnChar(UINT c, bool control, bool hasSelection);

  long GetValue() const { return value_; }
  const std::string& Text() const { return text_; }
  bool NeedsRedraw() const { return needsRedraw_; }
  void ClearRedraw() { needsRedraw_ = false; }
  std::function<void(const std::string&)> onTextSet;

 protected:
  void PostNullTask();

  long value_ = 0;
  long min_ = 0;
  long max_ = 0;
  bool settingText_ = false;
  bool needsRedraw_ = true;
  std::string text_;
};

class SmpteEditViewLogic : public NumberEditViewLogic {
 public:
  std::string FormatValue(long frames) const override;
  long ParseText(const std::string& text) const override;
  // Digits, punctuation and Backspace; with nothing selected at most 8
  // digits and 3 punctuation characters. '+' and '-' step one frame and
  // commit.
  bool OnChar(UINT c, bool control, bool hasSelection) override;
  void SetTimecodeBase(short base);
  void SetDropFrame(bool dropFrame);

  short base_ = 30;
  bool dropFrame_ = false;
};

// ---- number combo box ----

// A number typed or chosen in a combo box: "%ld", unreadable gives the
// minimum, limited to the range; a change tells kNoticeFieldTyped with (old, new).
class NumberComboLogic : public CBureaucrat {
 public:
  void Setup(CBureaucrat* supervisor, long value, long min, long max);
  // Nothing when equal; else shows it.
  void SetValue(long value);
  std::string FormatValue(long value) const { return std::to_string(value); }
  long ParseText(const std::string& text) const;
  int TextLimit() const;
  // The edited text or the chosen entry's.
  void ApplyText(const std::string& text);
  long GetValue() const { return value_; }
  // Shows a value: selects the list entry that reads exactly so, or
  // writes the text.
  std::function<void(const std::string&)> show;

 private:
  long value_ = 0;
  long min_ = 0;
  long max_ = 0;
};
