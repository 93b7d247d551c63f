/*
 * Implements picture buttons, sliders with readouts, a modal pop-up slider and combo boxes on top
 * of the window classes. Check boxes and radio buttons reuse the mouse tracking of
 * CBitmapPushButton and hook into it through ReleasedInside and Clicked. Results leave in two
 * ways: buttons send WM_COMMAND to their parent, while the notifying sliders and the pop-up call
 * NotifyDependents. A slider and its readout can update each other, so SetValue can leave the
 * readout out. A slider's window has to exist before Setup, since a range set without one reaches
 * only logic_.
 */
#include "app/toolkit/ToolkitControls.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QApplication>
#include <QWidget>
#include <QEvent>
#include <QSlider>
#include <algorithm>
#include <cstdlib>
#include <QSignalBlocker>

#include "app/base/CGenericException.h"
#include "app/base/InterfaceUtilities.h"
#include "app/base/StandardFonts.h"
#include "ui/CDC.h"
#include "ui/CGdiObject.h"
#include "ui/GdiConstants.h"
#include "ui/ModalLoop.h"
#include "ui/UiConstants.h"

// ---- buttons ----

bool CBitmapPushButton::CreateButton(std::string_view text, DWORD style, const CRect& rect,
                                     CWnd* parent, UINT id) {
  return CreateEx(0, kCustomWindowClass, text, style | WS_CHILD, rect, parent, id);
}

bool CBitmapPushButton::Setup(CBureaucrat* supervisor, UINT normalId, UINT pressedId,
                              UINT disabledId, bool mapFaceColour) {
  SetSupervisor(supervisor);
  normalBitmap_ = LoadCachedBitmap(normalId, mapFaceColour);
  // An id of 0 means there is no such picture and leaves its index untouched; DrawButton uses an
  // index only when it is 0 or more.
  if (pressedId != 0) pressedBitmap_ = LoadCachedBitmap(pressedId, mapFaceColour);
  if (disabledId != 0) disabledBitmap_ = LoadCachedBitmap(disabledId, mapFaceColour);
  return true;
}

void CBitmapPushButton::SetState(int state, bool update) {
  if (state == state_) return;
  state_ = state;
  if (!IsWindow()) return;
  Invalidate(false);
  if (update) UpdateWindow();
}

void CBitmapPushButton::DrawButton(CDC* dc, const CRect& rect) {
  int index = normalBitmap_;
  // The pressed picture wins over the disabled one, and a look without a picture of its own falls
  // back to normalBitmap_.
  if (pressedLook_ && pressedBitmap_ >= 0) {
    index = pressedBitmap_;
  } else if (!IsWindowEnabled() && disabledBitmap_ >= 0) {
    index = disabledBitmap_;
  }
  dc->FillSolidRect(rect, gStandardColors.face);
  if (index >= 0) DrawCachedBitmap(dc, index, rect.TopLeft());
}

void CBitmapPushButton::OnPaint() {
  CPaintDC dc(this);
  CRect rect;
  GetClientRect(&rect);
  DrawButton(&dc, rect);
}

void CBitmapPushButton::OnLButtonDown(UINT, CPoint point) {
  if (!hitAnyPixel_) {
    // Presses on the picture's background do not count.
    CDC* dc = GetDC();
    // Without a device context the pixel is CLR_INVALID, which is not the background colour, so
    // the press counts.
    const COLORREF pixel = dc != nullptr ? dc->GetPixel(point) : CLR_INVALID;
    if (dc != nullptr) ReleaseDC(dc);
    if (pixel == gStandardColors.background) return;
  }
  SetFocus();
  tracking_ = true;
  pressedLook_ = true;
  // The capture brings moves and the release here even when the pointer has left the button.
  SetCapture();
  Invalidate(false);
  UpdateWindow();
}

void CBitmapPushButton::OnMouseMove(UINT, CPoint point) {
  if (!tracking_) return;
  CRect client;
  GetClientRect(&client);
  const bool inside = client.PtInRect(point);
  if (inside != pressedLook_) {
    pressedLook_ = inside;
    Invalidate(false);
  }
}

void CBitmapPushButton::OnLButtonUp(UINT, CPoint point) {
  if (!tracking_) return;
  tracking_ = false;
  if (CWnd::GetCapture() == this) ReleaseCapture();
  CRect client;
  GetClientRect(&client);
  const bool click = client.PtInRect(point) && pressedLook_;
  // The order matters: ReleasedInside may change the state before the repaint, and Clicked comes
  // last because the parent's handler runs inside its SendMessage and then finds the button
  // released and painted.
  if (click) ReleasedInside();
  pressedLook_ = false;
  Invalidate(false);
  UpdateWindow();
  if (click) Clicked();
}

void CBitmapPushButton::Clicked() {
  if (CWnd* parent = GetParent()) {
    // The low word carries the id, so only its lower 16 bits reach the parent.
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID()), BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetSafeHwnd()));
  }
}

void CBitmapPushButton::OnSetFocus(CWnd*) { NotifyDependents(kNoticeFieldFocus, nullptr); }

void CBitmapCheckbox::StateChanged(int before) {
  // DrawButton shows normalBitmap_ for a button at rest, so the two pictures trade places with
  // each change of state. With pictures 5 and 6, going from 0 to 1 leaves 6 as the normal one and
  // 5 as the one shown while pressed.
  if (before != state_) std::swap(normalBitmap_, pressedBitmap_);
  if (pressedBitmap_ < 0) std::swap(normalBitmap_, pressedBitmap_);
}

void CBitmapCheckbox::SetState(int state, bool update) {
  const int before = state_;
  logic_.SetState(state);
  CBitmapPushButton::SetState(state, update);
  StateChanged(before);
}

void CBitmapCheckbox::ReleasedInside() {
  const int before = logic_.State();
  logic_.MouseReleasedInside();
  state_ = logic_.State();
  StateChanged(before);
}

void CBitmapCheckbox::Clicked() {
  const int before = logic_.State();
  logic_.Clicked();
  state_ = logic_.State();
  StateChanged(before);
  // OnLButtonUp has painted already, so a change made here needs its own repaint. The parent is
  // told after the new state is in place.
  Invalidate(false);
  CBitmapPushButton::Clicked();
}

// The extra call at the press goes to the push button's Clicked, which only sends the message and
// leaves the logic's state alone. It depends on hitAnyPixel_ because otherwise the press may have
// been ignored as background, which cannot be told from here.
void CBitmapCheckbox::OnLButtonDown(UINT flags, CPoint point) {
  CBitmapPushButton::OnLButtonDown(flags, point);
  // A check box that does not toggle acts at the press.
  if (!toggleOnClick_ && hitAnyPixel_) CBitmapPushButton::Clicked();
}

void CBitmapRadioButton::SetState(int state, bool update) {
  if (state != 0 && GetParent() != nullptr) {
    // Setting one clears the other radio buttons of its parent.
    for (CWnd* w = GetParent()->GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
      auto* other = dynamic_cast<CBitmapRadioButton*>(w);
      // The recursion ends here, because a state of 0 skips the loop. Other kinds of child windows
      // are passed over, and the radio buttons of one parent form one group.
      if (other != nullptr && other != this) other->SetState(0, update);
    }
  }
  CBitmapCheckbox::SetState(state, update);
}

void CBitmapRadioButton::Clicked() {
  if (state_ != 0) return;  // a set radio button ignores clicks
  SetState(1, true);
  // Calls the push button's version, not the check box's, which would pass the click on to the
  // logic after SetState has already set it.
  CBitmapPushButton::Clicked();
}

namespace {

void DrawButtonText(CBitmapPushButton& button, CDC* dc, CRect rect, bool pressed) {
  // The text moves one pixel right and one down while pressed, from offset (1, 0) to (2, 1).
  rect.OffsetRect(pressed ? 2 : 1, pressed ? 1 : 0);
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  CFont* oldFont = dc->SelectObject(&GetStandardFont(0).font);
  dc->SetTextColor(gStandardColors.buttonText);
  dc->DrawText(button.GetWindowText(), &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc->SelectObject(oldFont);
  dc->SetBkMode(oldMode);
}

}  // namespace

void CTextPushButton::DrawButton(CDC* dc, const CRect& rect) {
  CBitmapPushButton::DrawButton(dc, rect);
  DrawButtonText(*this, dc, rect, ShowsPressed());
}

void CTextCheckbox::DrawButton(CDC* dc, const CRect& rect) {
  CBitmapPushButton::DrawButton(dc, rect);
  // The text of a check box does not shift; only the picture shows the press.
  DrawButtonText(*this, dc, rect, false);
}

// Picks the button class by info.kind, then makes its window and loads its pictures. The caller
// owns the result; an unknown kind or a failed window throws CGenericException, and the unique_ptr
// then destroys the half-made button.
std::unique_ptr<CBitmapPushButton> CreateButtonFromInfo(const SButtonInfo& info, const CRect& rect,
                                                        CWnd* parent, CBureaucrat* supervisor,
                                                        std::string_view text) {
  std::unique_ptr<CBitmapPushButton> button;
  switch (info.kind) {
    case 0:
      button = std::make_unique<CBitmapPushButton>();
      break;
    case 1:
      button = std::make_unique<CBitmapCheckbox>();
      break;
    case 2:
      button = std::make_unique<CBitmapRadioButton>();
      break;
    case 3:
      button = std::make_unique<CTextPushButton>();
      break;
    case 4:
      button = std::make_unique<CTextCheckbox>();
      break;
    default:
      throw CGenericException(kStrButtonFailed, 0);
  }
  const DWORD style = DWORD(info.style) | WS_CHILD | BS_OWNERDRAW;
  if (!button->CreateButton(text, style, rect, parent, UINT(info.id)) ||
      !button->Setup(supervisor, UINT(info.normal), UINT(info.pressed), UINT(info.disabled),
                     false)) {
    throw CGenericException(kStrButtonFailed, 0);
  }
  return button;
}

// ---- sliders ----

namespace {

// Sees presses and keys before the track bar moves.
class BeforeChangeFilter final : public QObject {
 public:
  BeforeChangeFilter(QObject* parent, std::function<void()> before)
      : QObject(parent), before_(std::move(before)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress) before_();
    // False lets the event go on to the slider, so before_ runs while the old value can still be
    // read. It runs for any key, even one that does not move the slider.
    return false;
  }

 private:
  std::function<void()> before_;
};

}  // namespace

bool CSliderWithReadout::CreateSlider(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
  if (!Create("msctls_trackbar32", "", style | WS_CHILD, rect, parent, id)) return false;
  if (auto* q = qobject_cast<QSlider*>(GetSafeHwnd())) {
    q->installEventFilter(new BeforeChangeFilter(q, [this] { BeforeUserChange(); }));
    // The track bar tells its parent; the slider itself follows the moves.
    QObject::connect(q, &QAbstractSlider::valueChanged, q, [this, q](int) {
      // SB_LINEDOWN stands for every move that is not a drag, in both directions; OnSliderMoved
      // only tells TB_ENDTRACK apart.
      OnSliderMoved(q->isSliderDown() ? SB_THUMBTRACK : SB_LINEDOWN);
    });
  }
  return true;
}

void CSliderWithReadout::Setup(CBureaucrat* supervisor, CReadout* readout, float value, float min,
                               float max, float ticksPerUnit) {
  SetSupervisor(supervisor);
  const bool vertical = (GetStyle() & TBS_VERT) != 0;
  // logic_ comes first, as SetRange and SetValue convert through it.
  logic_.Setup(min, max, ticksPerUnit, vertical);
  SetRange(min, max);
  SetValue(value, false);
  SetLineSize(1);
  readout_ = readout;
  if (readout_ != nullptr) readout_->GetLogic().Setup(this, value, min, max);
}

void CSliderWithReadout::SetRange(float min, float max) {
  logic_.SetRange(min, max);
  if (!IsWindow()) return;
  CSliderCtrl::SetRange(0, logic_.RangeMax(), true);
  SetPageSize(logic_.PageSize());
}

float CSliderWithReadout::GetValue() const { return logic_.ValueAt(GetPos()); }

void CSliderWithReadout::SetValue(float value, bool tellReadout) {
  if (auto* q = qobject_cast<QSlider*>(GetSafeHwnd())) {
    // A blocked valueChanged keeps OnSliderMoved from treating this as the user's move, which
    // would write the value read back from the position to the readout and, in CNotifySlider,
    // notify the dependents.
    QSignalBlocker quiet(q);
    SetPos(logic_.PositionFor(value));
  }
  if (tellReadout && readout_ != nullptr) readout_->GetLogic().SetValue(value, true);
}

void CSliderWithReadout::SetScale(float ticksPerUnit) {
  // Has to be read with the old scale; afterwards the same position would stand for another value.
  const float value = GetValue();
  const int32_t pos = logic_.SetScale(ticksPerUnit, value);
  if (!IsWindow()) return;
  // The range goes before the position, because the slider would cut off a position beyond its old
  // maximum.
  CSliderCtrl::SetRange(0, logic_.RangeMax(), true);
  SetPageSize(logic_.PageSize());
  if (auto* q = qobject_cast<QSlider*>(GetSafeHwnd())) {
    QSignalBlocker quiet(q);
    SetPos(pos);
  }
}

void CSliderWithReadout::OnSliderMoved(UINT code) {
  if (code == TB_ENDTRACK || readout_ == nullptr) return;
  readout_->GetLogic().SetValue(GetValue(), true);
  readout_->UpdateWindow();
}

void CNotifySlider::OnSliderMoved(UINT code) {
  CSliderWithReadout::OnSliderMoved(code);
  // The pair lives on the stack, so dependents have to copy what they want to keep.
  FieldValuePair pair{valueBefore_, GetValue()};
  NotifyDependents(kNoticeSliderMoved, &pair);
}

void CDecibelSlider::SetupDecibels(CBureaucrat* supervisor, CReadout* readout, float value,
                                   float min, float max, UINT labelBaseId) {
  Setup(supervisor, readout, value, min, max, 100.0f);
  // Replaces the line size of 1 from Setup. For a range of 0 to 4 an arrow key moves 4 ticks, or
  // 0.04 at 100 ticks per unit.
  SetLineSize(int(max - min));
  labelBaseId_ = labelBaseId;
  PlaceLabels();
}

void CDecibelSlider::PlaceLabels() {
  CWnd* parent = GetParent();
  if (parent == nullptr || readout_ == nullptr || labelBaseId_ == 0) return;
  CRect slider;
  GetWindowRect(&slider);
  parent->ScreenToClient(&slider);
  // The track bar's channel and thumb as the platform draws them.
  const int channelOffset = 8;
  const int thumb = 10;
  const int top = slider.top + channelOffset;
  // The distance the thumb can travel: a slider 200 high gives 200 - 16 - 10 = 174.
  const int span = slider.Height() - 2 * channelOffset - thumb;
  DecibelReadoutLogic reader;
  for (UINT i = 0; i < 7; ++i) {
    CWnd* label = parent->GetDlgItem(int(labelBaseId_ + i));
    if (label == nullptr) continue;
    // The first six labels are placed by the decibel number in their own text, the seventh at the
    // slider's minimum whatever it says.
    const double gain = i < 6 ? reader.FromDisplay(std::strtof(label->GetWindowText().c_str(), nullptr))
                              : logic_.Min();
    CRect r;
    label->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    const int centre = DecibelLabelCentre(top, span, thumb, logic_.Min(), logic_.Max(), gain);
    label->MoveWindow(r.left, centre - r.Height() / 2, r.Width(), r.Height());
  }
}

void CDecibelSlider::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  if (readout_ != nullptr && provider == &readout_->GetLogic() && reason == kNoticeFieldTyped &&
      info != nullptr) {
    const FieldValuePair* pair = NoticePayload<kNoticeFieldTyped>(reason, info);
    // The value came from the readout, so it is not sent back there; dependents then hear the same
    // notice as for a drag.
    SetValue(float(pair->after), false);
    FieldValuePair copy = *pair;
    NotifyDependents(kNoticeSliderMoved, &copy);
    return;
  }
  // The readout's revert notice is not turned into an Undo of whatever the
  // program did last: a readout reverts nothing of the project.
  CBureaucrat::OnProviderChange(provider, reason, info);
}

// ---- pop-up slider ----

bool CPopupSlider::TrackPopup(const CRect& screenRect, int min, int max, int* value, int tickStep,
                              long notifyInfo, CWnd* owner) {
  notifyInfo_ = notifyInfo;
  tickStep_ = tickStep;
  CWnd* focus = CWnd::FromHandle(QApplication::focusWidget());
  if (!IsWindow() && !CreateEx(0, kCustomWindowClass, "", WS_POPUP | WS_BORDER, screenRect, owner, 0)) {
    throw CGenericException(kStrWindowFailed, 0);
  }
  CRect client;
  GetClientRect(&client);
  geometry_ = PopupSliderGeometry::For(client.Size(), min, max);
  const int start = value != nullptr ? *value : min;
  // Each call starts a new tracker, at the caller's value or at min when value is null.
  tracker_ = std::make_unique<PopupSliderTracker>(geometry_, start, client.Width());
  tracker_->onChange = [this](int) {
    Invalidate(false);
    UpdateWindow();
    Notify();
  };
  ShowWindow(SW_SHOW);
  UpdateWindow();
  // The keys are the slider's while it tracks.
  if (QWidget* peer = GetSafeHwnd()) peer->activateWindow();
  SetFocus();

  ui::ModalLoop loop;
  bool accepted = false;
  loop.onInput = [&](CWnd*, const MSG& msg) {
    PopupSliderTracker::Verdict v = PopupSliderTracker::kGoOn;
    switch (msg.message) {
      case WM_KEYDOWN:
        v = tracker_->KeyDown(UINT(msg.wParam), false);
        break;
      case WM_SYSKEYDOWN:
        v = tracker_->KeyDown(UINT(msg.wParam), true);
        break;
      case WM_MOUSEMOVE:
        // The coordinates are relative to msg.hwnd, so moves over other windows mean nothing to
        // the tracker; they are still consumed.
        if (msg.hwnd == GetSafeHwnd()) {
          v = tracker_->MouseMove(CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)));
        }
        break;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        v = tracker_->Button(msg.message);
        break;
      default:
        return ui::ModalLoop::Pass;
    }
    if (v == PopupSliderTracker::kAccept) {
      accepted = true;
      loop.End(1);
    } else if (v == PopupSliderTracker::kCancel) {
      loop.End(0);
    }
    return ui::ModalLoop::Consume;
  };
  loop.Run(this);
  if (accepted) {
    if (value != nullptr) *value = tracker_->Value();
  } else {
    // A cancel leaves *value untouched and puts a fresh tracker at the start value. Notify then
    // tells dependents that followed the drag; it fills the notice from notifyInfo_ alone, so the
    // tracker has to hold the start value by then.
    if (tracker_->Value() != start) {
      tracker_->onChange = nullptr;
      tracker_ = std::make_unique<PopupSliderTracker>(geometry_, start, client.Width());
    }
    Notify();
  }
  ShowWindow(SW_HIDE);
  if (focus != nullptr && focus->IsWindow()) {
    focus->GetSafeHwnd()->activateWindow();
    focus->SetFocus();
  }
  return accepted;
}

void CPopupSlider::Notify() {
  PopupSliderNotice notice{notifyInfo_};
  NotifyDependents(kNoticePopupSlider, &notice);
}

void CPopupSlider::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(client, gStandardColors.face);
  // The groove: 4 pixels wide at the centre, sunken.
  const int cx = client.Width() / 2;
  CRect groove(cx - 2, 1, cx + 2, client.Height() - 1);
  dc.Draw3dRect(groove, gStandardColors.shadow, GetSysColor(COLOR_3DHILIGHT));
  // A tickStep_ of 0 draws no marks and must not reach the division.
  if (tickStep_ > 0 && geometry_.max > geometry_.min) {
    // From 0 to 100 in steps of 25 this gives 4, and the loop marks 25, 50 and 75; the ends get
    // none.
    const int ticks = (geometry_.max - geometry_.min) / tickStep_;
    for (int k = 1; k < ticks; ++k) {
      // The centre of the thumb at that value: the same 1 pixel offset as the thumb below, plus
      // half its height.
      const int y = geometry_.ThumbY(geometry_.min + k * tickStep_) + 1 + geometry_.thumbHeight / 2;
      dc.FillSolidRect(CRect(0, y, 2, y + 1), gStandardColors.shadow);
      dc.FillSolidRect(CRect(client.right - 2, y, client.right, y + 1), gStandardColors.shadow);
    }
  }
  // The window is created before the first tracker, so a paint may find none.
  if (tracker_ != nullptr) {
    const int top = tracker_->ThumbY() + 1;
    CRect thumb(1, top, client.right - 1, top + geometry_.thumbHeight);
    dc.FillSolidRect(thumb, gStandardColors.face);
    dc.Draw3dRect(thumb, GetSysColor(COLOR_3DHILIGHT), gStandardColors.shadow);
  }
}

// ---- combo boxes ----

namespace {

// Escape, Return and Tab leave the combo box.
class LeaveKeysFilter final : public QObject {
 public:
  LeaveKeysFilter(QObject* parent, CWnd* combo) : QObject(parent), combo_(combo) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter &&
        key != Qt::Key_Tab) {
      return false;
    }
    LeaveFieldFocus(combo_);
    // Returning true eats the key, so Tab does not also move the focus and Return does not reach
    // the combo box.
    return true;
  }

 private:
  CWnd* combo_;
};

}  // namespace

bool CGrayComboBox::CreateCombo(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
  if (!Create("combobox", "", style | WS_CHILD, rect, parent, id)) return false;
  auto* box = qobject_cast<QComboBox*>(GetSafeHwnd());
  if (box == nullptr) return true;
  box->installEventFilter(new LeaveKeysFilter(box, this));
  // activated and textEdited come from the user only, so text set by Show does not end up in
  // TextChanged.
  QObject::connect(box, QOverload<int>::of(&QComboBox::activated), box,
                   [this, box](int index) { TextChanged(box->itemText(index).toStdString()); });
  if (QLineEdit* line = box->lineEdit()) {
    // In an editable box the keys go to the line edit, which therefore needs a filter of its own.
    line->installEventFilter(new LeaveKeysFilter(line, this));
    QObject::connect(line, &QLineEdit::textEdited, box,
                     [this](const QString& text) { TextChanged(text.toStdString()); });
  }
  return true;
}

void CGrayComboBox::Setup(CBureaucrat* supervisor) {
  SetSupervisor(supervisor);
  SetFont(&GetStandardFont(0).font);
}

CBrush* CGrayComboBox::CtlColor(CDC* dc, UINT) {
  dc->SetTextColor(RGB(0, 0, 0));
  dc->SetBkColor(gStandardColors.background);
  return gBackgroundBrush;
}

void CNumberComboBox::SetupNumber(CBureaucrat* supervisor, long value, long min, long max) {
  Setup(supervisor);
  logic_.show = [this](const std::string& text) { Show(text); };
  logic_.Setup(supervisor, value, min, max);
  if (auto* box = qobject_cast<QComboBox*>(GetSafeHwnd())) {
    if (QLineEdit* line = box->lineEdit()) {
      line->setMaxLength(logic_.TextLimit());
      // Numbers only, as typed.
      line->setValidator(new QIntValidator(line));
    }
  }
}

void CNumberComboBox::Show(const std::string& text) {
  const int exact = FindStringExact(-1, text);
  if (exact >= 0) {
    SetCurSel(exact);
  } else {
    // The selection is cleared before the text is set, because clearing it empties the edit field.
    SetCurSel(-1);
    SetWindowText(text);
  }
}
