#pragma once
// The number and timecode fields as edit controls. Each one owns its logic
// object (FieldLogic.h), which is also the bureaucrat its owner listens
// to; the control shows the logic's text and hands it the user's typing,
// keys and focus changes.
//
//   CNumberEdit, CReadout, CFloatReadout, CDecibelReadout, CSMPTEdit
//       dialog and panel fields (a float with a range)
//   CNumberEditView, CSMPTEditView
//       ribbon fields (a 32-bit integer); Tab and Return commit, Escape
//       reverts, and the focus goes back to the frame's first pane
#include <functional>
#include <string>

#include "app/toolkit/FieldLogic.h"
#include "ui/CEdit.h"

// What the adapter hands its logic.
struct FieldInputHooks {
  std::function<void()> focusIn;
  std::function<void()> focusOut;
  std::function<void(const std::string&)> edited;
  // Whether to type the character (control: Control held; selection: part
  // of the text selected).
  std::function<bool(UINT c, bool control, bool selection)> acceptChar;
  // A key-down; true eats it.
  std::function<bool(UINT vk)> keyDown;
  // The commit-edits message.
  std::function<void()> commitEdits;
};

class CFieldEditBase : public CEdit {
 public:
  // Makes the edit control and binds it.
  bool CreateField(DWORD style, const CRect& rect, CWnd* parent, UINT id);
  // Binds a control a dialog template made.
  bool SubclassField(UINT id, CWnd* parent);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Shows text the field writes itself (no typing notice follows).
  void ShowText(const std::string& text);
  void SelectAll();
  void SetTextLimit(int chars) { LimitText(chars); }
  bool IsReadOnly() const;
  // Text colour on a background colour.
  void SetColours(COLORREF text, COLORREF background);

 protected:
  virtual FieldInputHooks Hooks() = 0;
  // After binding: the logic shows its first text.
  virtual void Bound() {}
  void Bind();

 private:
  class Filter;
  Filter* filter_ = nullptr;  // owned by the control's window
};

// A field whose logic is `Logic` (a NumberEditLogic).
template <class Logic>
class CDialogField : public CFieldEditBase {
 public:
  template <class... Args>
  explicit CDialogField(Args&&... args) : logic_(std::forward<Args>(args)...) {
    // The limit first: a control cuts text longer than its limit.
    logic_.onTextSet = [this](const std::string& text) {
      if (!IsWindow()) return;
      SetTextLimit(logic_.TextLimit());
      ShowText(text);
    };
  }
  Logic& GetLogic() { return logic_; }
  const Logic& GetLogic() const { return logic_; }

 protected:
  FieldInputHooks Hooks() override {
    FieldInputHooks h;
    h.focusIn = [this] { logic_.OnFocusGained(); };
    h.focusOut = [this] { logic_.OnFocusLost(); };
    h.edited = [this](const std::string& text) { logic_.OnTextEdited(text); };
    h.acceptChar = [this](UINT c, bool control, bool selection) {
      return logic_.OnChar(c, control, selection);
    };
    h.keyDown = [this](UINT vk) { return KeyDown(vk); };
    h.commitEdits = [this] { CommitEdits(); };
    return h;
  }
  void Bound() override {
    SetTextLimit(logic_.TextLimit());
    ShowText(logic_.Text());
  }
  virtual bool KeyDown(UINT vk) { return logic_.OnKeyDown(vk, IsReadOnly()); }
  virtual void CommitEdits() {}

  Logic logic_;
};

class CNumberEdit : public CDialogField<NumberEditLogic> {};

class CReadout : public CDialogField<ReadoutLogic> {
 public:
  explicit CReadout(float scale = 1.0f) : CDialogField<ReadoutLogic>(scale) {}

 protected:
  void CommitEdits() override { logic_.CommitIfModified(); }
};

class CFloatReadout : public CDialogField<FloatReadoutLogic> {
 public:
  CFloatReadout(short decimals, float scale) : CDialogField<FloatReadoutLogic>(decimals, scale) {}

 protected:
  void CommitEdits() override { logic_.CommitIfModified(); }
};

class CDecibelReadout : public CDialogField<DecibelReadoutLogic> {
 public:
  CDecibelReadout();

 protected:
  void CommitEdits() override { logic_.CommitIfModified(); }
};

class CSMPTEdit : public CDialogField<SmpteEditLogic> {
 public:
  // Base and drop flag, then the numbers; light blue text on black.
  void Setup(CBureaucrat* supervisor, long value, long min, long max, short base, bool dropFrame);

 protected:
  bool KeyDown(UINT vk) override;
};

// The ribbon fields.
template <class Logic>
class CViewField : public CFieldEditBase {
 public:
  CViewField() {
    logic_.onTextSet = [this](const std::string& text) {
      if (!IsWindow()) return;
      SetTextLimit(logic_.TextLimit());
      ShowText(text);
    };
  }
  Logic& GetLogic() { return logic_; }

 protected:
  FieldInputHooks Hooks() override {
    FieldInputHooks h;
    h.focusIn = [this] { logic_.OnFocusGained(); };
    h.edited = [this](const std::string& text) { logic_.OnTextEdited(text); };
    h.acceptChar = [this](UINT c, bool control, bool selection) {
      return logic_.OnChar(c, control, selection);
    };
    h.keyDown = [this](UINT vk) {
      if (!logic_.OnKeyDown(vk)) return false;
      LeaveField();
      return true;
    };
    return h;
  }
  void Bound() override {
    SetTextLimit(logic_.TextLimit());
    ShowText(logic_.Text());
  }
  // The focus goes to the frame's first pane when it is a view, else to
  // the parent.
  void LeaveField();

  Logic logic_;
};

class CNumberEditView : public CViewField<NumberEditViewLogic> {};
class CSMPTEditView : public CViewField<SmpteEditViewLogic> {
 public:
  // Room for a full timecode in the field's font.
  int GetPreferredWidth() const { return GetTextExtent("00:00:00:00").cx + 8; }
};

// Where CViewField sends the focus after a commit or revert.
void LeaveFieldFocus(CWnd* field);

template <class Logic>
void CViewField<Logic>::LeaveField() {
  LeaveFieldFocus(this);
}
