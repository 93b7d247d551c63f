#pragma once
// The toolkit's small controls as windows: bitmap and text buttons drawn
// from the bitmap cache, sliders with a companion readout, and the pop-up
// slider that tracks the mouse in its own loop. Their rules live in
// ControlLogic.h.
#include <cstdint>
#include <memory>
#include <string>

#include "app/toolkit/ControlLogic.h"
#include "app/toolkit/Fields.h"
#include "foundation/CBureaucrat.h"
#include "ui/CWnd.h"
#include "ui/Controls.h"

// ---- buttons ----

class CBitmapPushButton : public CWnd, public CBureaucrat {
 public:
  // A custom-drawn child window; clicks reach the parent as BN_CLICKED.
  bool CreateButton(std::string_view text, DWORD style, const CRect& rect, CWnd* parent, UINT id);
  // Bitmap ids (0: none) from the bitmap cache.
  virtual bool Setup(CBureaucrat* supervisor, UINT normalId, UINT pressedId, UINT disabledId,
                     bool mapFaceColour);
  virtual void SetState(int state, bool update);
  int GetState() const { return state_; }
  // 0: presses on background-coloured pixels are ignored.
  void SetHitAnyPixel(bool on) { hitAnyPixel_ = on; }
  bool ShowsPressed() const { return pressedLook_; }

  void OnPaint() override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override { OnLButtonDown(flags, point); }
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnSetFocus(CWnd* oldWnd) override;

 protected:
  virtual void DrawButton(CDC* dc, const CRect& rect);
  // The release inside a pressed button, before the click notice.
  virtual void ReleasedInside() {}
  // The click notice (the parent's BN_CLICKED).
  virtual void Clicked();

  int normalBitmap_ = -1;
  int pressedBitmap_ = -1;
  int disabledBitmap_ = -1;
  int state_ = 0;
  bool hitAnyPixel_ = true;
  bool pressedLook_ = false;
  bool tracking_ = false;
};

class CBitmapCheckbox : public CBitmapPushButton {
 public:
  void SetState(int state, bool update) override;
  void SetToggleOnClick(bool on) { logic_.SetToggleOnClick(on); toggleOnClick_ = on; }

 protected:
  void ReleasedInside() override;
  void Clicked() override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  // The state changed: the normal and pressed pictures change places.
  void StateChanged(int before);

  CheckboxLogic logic_;
  bool toggleOnClick_ = true;
};

class CBitmapRadioButton : public CBitmapCheckbox {
 public:
  void SetState(int state, bool update) override;

 protected:
  void ReleasedInside() override {}
  void Clicked() override;
};

class CTextPushButton : public CBitmapPushButton {
 protected:
  void DrawButton(CDC* dc, const CRect& rect) override;
};

class CTextCheckbox : public CBitmapCheckbox {
 protected:
  void DrawButton(CDC* dc, const CRect& rect) override;
};

// One record of a button table: kind (0 bitmap push button, 1 bitmap check
// box, 2 bitmap radio button, 3 text push button, 4 text check box),
// control id, the three bitmap ids, extra window style.
struct SButtonInfo {
  int32_t kind;
  int32_t id;
  int32_t normal, pressed, disabled;
  int32_t style;
};
// Makes and sets up the button; CGenericException kStrButtonFailed when it cannot.
std::unique_ptr<CBitmapPushButton> CreateButtonFromInfo(const SButtonInfo& info, const CRect& rect,
                                                        CWnd* parent, CBureaucrat* supervisor,
                                                        std::string_view text);

// ---- sliders ----

class CSliderWithReadout : public CSliderCtrl, public CBureaucrat {
 public:
  bool CreateSlider(DWORD style, const CRect& rect, CWnd* parent, UINT id);
  // The readout (not owned, may be null) is set up with this slider as its
  // supervisor.
  virtual void Setup(CBureaucrat* supervisor, CReadout* readout, float value, float min, float max,
                     float ticksPerUnit);
  void SetRange(float min, float max);
  float GetValue() const;
  void SetValue(float value, bool tellReadout);
  void SetScale(float ticksPerUnit);
  void SetSquareLaw(bool on) { logic_.SetSquareLaw(on); }
  // Every move but the end of a track updates the readout.
  virtual void OnSliderMoved(UINT code);
  const SliderLogic& Logic() const { return logic_; }

 protected:
  // Pressing or a key: the value before a change.
  virtual void BeforeUserChange() {}

  SliderLogic logic_;
  CReadout* readout_ = nullptr;
};

// Tells its listeners of each user move (kNoticeSliderMoved with the value before it).
class CNotifySlider : public CSliderWithReadout {
 public:
  void OnSliderMoved(UINT code) override;

 protected:
  void BeforeUserChange() override { valueBefore_ = GetValue(); }
  float valueBefore_ = 0;
};

// A gain slider with a decibel readout and seven scale labels beside it.
class CDecibelSlider : public CNotifySlider {
 public:
  void SetupDecibels(CBureaucrat* supervisor, CReadout* readout, float value, float min, float max,
                     UINT labelBaseId);
  // Typing in the readout moves the slider (kNoticeSliderMoved with the typed pair).
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;
  // Places the labels along the channel.
  void PlaceLabels();

 private:
  UINT labelBaseId_ = 0;
};

// The pop-up slider: a small floating window over `rect` that follows the
// mouse until a release accepts or Escape cancels. Answers whether the
// value was accepted; cancelling restores the starting value.
class CPopupSlider : public CWnd, public CBureaucrat {
 public:
  bool TrackPopup(const CRect& screenRect, int min, int max, int* value, int tickStep,
                  long notifyInfo, CWnd* owner);
  void OnPaint() override;
  int Value() const { return tracker_ != nullptr ? tracker_->Value() : 0; }

 private:
  void Notify();

  PopupSliderGeometry geometry_;
  std::unique_ptr<PopupSliderTracker> tracker_;
  long notifyInfo_ = 0;
  int tickStep_ = 0;
};

// ---- combo boxes ----

// Black on the program's grey; Escape, Return and Tab hand the focus back
// to the frame's first pane.
class CGrayComboBox : public CComboBox, public CBureaucrat {
 public:
  bool CreateCombo(DWORD style, const CRect& rect, CWnd* parent, UINT id);
  virtual void Setup(CBureaucrat* supervisor);
  CBrush* CtlColor(CDC* dc, UINT ctlColor) override;

 protected:
  // The user chose an entry or edited the text.
  virtual void TextChanged(const std::string& text) {}
};

class CNumberComboBox : public CGrayComboBox {
 public:
  void SetupNumber(CBureaucrat* supervisor, long value, long min, long max);
  void SetValue(long value) { logic_.SetValue(value); }
  long GetValue() const { return logic_.GetValue(); }
  NumberComboLogic& Logic() { return logic_; }

 protected:
  void TextChanged(const std::string& text) override { logic_.ApplyText(text); }
  void Show(const std::string& text);

  NumberComboLogic logic_;
};
