/*
 * Fills each dialog from the model, reads the typed values back and hands them to the commit
 * functions. The three classes share one sequence: OnInitDialog sets the frame rate, the starting
 * values and the time-code fields, DoDataExchange stores what was typed on a saving pass only, and
 * OnOK runs that pass, posts a null task to the editor and commits. The speed dialog also ties two
 * of its fields together in OnCommand, with showing_ keeping one field's update from triggering
 * the other. The clip and effect lists are collected from the selection again at commit time.
 */
#include "sequencer/SequencerDialogs.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app/base/InterfaceUtilities.h"
#include "app/toolkit/Fields.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSelectionList.h"
#include "foundation/TimeValue.h"
#include "model/NLAttributeFilter.h"
#include "model/NLComponent.h"
#include "model/NLFilter.h"
#include "model/NLNInputFilter.h"
#include "sequencer/SequencerDialogCommits.h"
#include "sequencer/SpeedSettingsModel.h"
#include "ui/CButton.h"
#include "ui/Controls.h"
#include "ui/DataExchange.h"

namespace {

// A rate with a zero or negative term leaves the default of 30. The clamp keeps the result within
// a short and above zero.
short WholeFramesPerSecond(const EditRate& rate) {
  long fps = 30;
  if (rate.numerator > 0 && rate.denominator > 0) GetFramesPerSecond(&rate, &fps);
  return short(std::clamp(fps, 1L, 1000L));
}

// Whether the composition counts its time in drop-frame timecode: the
// dialogs write times as the timeline does.
bool DropFrameOf(NLNInputFilter* composition) {
  return composition != nullptr && composition->IsDropFrame();
}

// A null editor, or one without a composition, reads as non-drop, so the dialogs pass theirs
// unchecked.
bool DropFrameOf(const NLCompositionEditor* editor) {
  return editor != nullptr && DropFrameOf(editor->GetComposition());
}

// A time-code field over the template's edit control; only 30 frames a
// second drop frames.
std::unique_ptr<CSMPTEdit> TimeField(CDialog* dialog, int id, long value, long max, short fps,
                                     bool dropFrame) {
  auto field = std::make_unique<CSMPTEdit>();
  // The field has to be attached to the dialog's control before it is given its range and its
  // text.
  field->SubclassField(UINT(id), dialog);
  field->Setup(nullptr, value, 0, max, fps, dropFrame && fps == 30);
  field->GetLogic().SetValue(float(value), true);
  return field;
}

// The frames a time-code field reads now, rounded half away from zero.
long FieldFrames(CSMPTEdit& field) {
  // Converting to long cuts toward zero, so half a frame is added first: 29.6 becomes 30.1 and
  // gives 30, while -0.6 becomes -1.1 and gives -1.
  const float value = field.GetLogic().ParseText(field.GetWindowText());
  return value < 0 ? long(value - 0.5f) : long(value + 0.5f);
}

// Null is ignored, so a GetDlgItem result can be passed straight in. Only a CFieldEditBase has its
// text selected, ready to be typed over; other windows just get the focus.
void FocusField(CWnd* field) {
  if (field == nullptr) return;
  field->SetFocus();
  if (auto* edit = dynamic_cast<CFieldEditBase*>(field)) edit->SelectAll();
}

}  // namespace

// ---------------------------------------------------------------- insert filler

CInsertFillerDialog::CInsertFillerDialog(int32_t position, NLNInputFilter* composition,
                                         NLCompositionEditor* editor, CWnd* parent)
    : CDialog(kDlgInsertFiller, parent),
      position_(position),
      composition_(composition),
      editor_(editor) {}

// Defined here because the header only forward-declares CSMPTEdit, and deleting through unique_ptr
// needs the complete type. The other two dialogs' destructors are here for the same reason.
CInsertFillerDialog::~CInsertFillerDialog() = default;

bool CInsertFillerDialog::OnInitDialog() {
  // The frame rate comes first: the proposed length and both fields depend on it. Without a
  // composition it stays at 30.
  if (composition_) fps_ = WholeFramesPerSecond(composition_->GetEditRate());
  length_ = CInsertFillerModel::ProposedLength(fps_);
  const bool drop = DropFrameOf(composition_);
  positionField_ = TimeField(this, kFillerPositionEdit, position_, INT32_MAX, fps_, drop);
  lengthField_ = TimeField(this, kFillerLengthEdit, length_, INT32_MAX, fps_, drop);
  FocusField(lengthField_.get());
  // By the MFC convention, false says that the focus has already been placed.
  return false;
}

// Only the length is read back; position_ keeps the constructor's value for the commit. The null
// test covers an exchange that runs before OnInitDialog has made the field.
void CInsertFillerDialog::DoDataExchange(CDataExchange* dx) {
  if (!dx->m_bSaveAndValidate || !lengthField_) return;
  const long length = FieldFrames(*lengthField_);
  // The length was not read through a DDX call, so PrepareCtrl names the control that a failed
  // check below belongs to.
  dx->PrepareCtrl(kFillerLengthEdit);
  DDV_MinValue(dx, length, 1, 0);
  // Where long has 64 bits, the cap keeps the narrowing from wrapping.
  length_ = int32_t(std::min<long>(length, INT32_MAX));
}

void CInsertFillerDialog::OnOK() {
  // A refused value leaves the dialog open with nothing committed.
  if (!UpdateData(true)) return;
  if (editor_) {
    editor_->PostTask(nullptr);
    CInsertFillerModel::Commit(editor_, position_, length_);
  }
  EndDialog(IDOK);
}

// ---------------------------------------------------------------- effect length

CSetFilterLengthDialog::CSetFilterLengthDialog(NLClipSelectionList& selection,
                                               NLCompositionEditor* editor, CWnd* parent)
    : CDialog(kDlgSetFilterLength, parent), selection_(selection), editor_(editor) {}

CSetFilterLengthDialog::~CSetFilterLengthDialog() = default;

// Walks the effects of the selection and returns borrowed pointers; the model keeps ownership.
// NextEffect also reports track and row, which are not needed here.
std::vector<NLComponent*> CSetFilterLengthDialog::SelectedEffects(NLClipSelectionList& selection) {
  std::vector<NLComponent*> effects;
  NLClipSelectionIterator it(selection);
  NLOMFObject* item = nullptr;
  int32_t track = 0, row = 0;
  while (it.NextEffect(&item, &track, &row))
    if (auto* effect = dynamic_cast<NLComponent*>(item); effect && !dynamic_cast<NLFillerFilter*>(item))
      effects.push_back(effect);
  return effects;
}

bool CSetFilterLengthDialog::OnInitDialog() {
  effect_ = selection_.GetFirstSelectedFilter(false);
  // With no effect selected the dialog closes itself before lengthField_ exists, which is why
  // DoDataExchange tests that pointer.
  if (effect_ == nullptr) {
    EndDialog(IDCANCEL);
    return true;
  }
  fps_ = WholeFramesPerSecond(effect_->GetEditRate());
  int32_t start = -1, end = -1;
  NLCompositionEditor::GetEffectTimeRange(effect_, &start, &end);
  // A range of 100 to 160 allows 60 frames. If either end is still -1 there is no limit, and the
  // floor of 1 keeps the limit from falling below the smallest length DoDataExchange accepts.
  maximum_ = start == -1 || end == -1 ? INT32_MAX : std::max(1, end - start);
  length_ = effect_->GetLengthCount();
  lengthField_ =
      TimeField(this, kFilterLengthEdit, length_, maximum_, fps_, DropFrameOf(editor_));
  lengthField_->SetFocus();
  return false;
}

void CSetFilterLengthDialog::DoDataExchange(CDataExchange* dx) {
  if (!dx->m_bSaveAndValidate || !lengthField_) return;
  // Too long a length is shortened rather than refused: with a maximum of 60, typing 90 stores 60.
  // Typing 0 still fails the check below.
  const long length = std::min<long>(FieldFrames(*lengthField_), maximum_);
  dx->PrepareCtrl(kFilterLengthEdit);
  DDV_MinValue(dx, length, 1, 0);
  length_ = int32_t(length);
}

void CSetFilterLengthDialog::OnOK() {
  if (!UpdateData(true)) return;
  if (editor_) {
    editor_->PostTask(nullptr);
    CommitFilterLength(editor_, SelectedEffects(selection_), length_);
  }
  EndDialog(IDOK);
}

// ---------------------------------------------------------------- speed

CSpeedSettingsDialog::CSpeedSettingsDialog(NLClipSelectionList& selection,
                                           NLCompositionEditor* editor, CWnd* parent)
    : CDialog(kDlgSpeedSettings, parent), selection_(selection), editor_(editor) {}

CSpeedSettingsDialog::~CSpeedSettingsDialog() = default;

// Items that are not an NLAttributeFilter are passed over. The pointers are borrowed from the
// model.
std::vector<NLAttributeFilter*> CSpeedSettingsDialog::SelectedClips(NLClipSelectionList& selection) {
  std::vector<NLAttributeFilter*> clips;
  NLClipSelectionIterator it(selection);
  NLOMFObject* item = nullptr;
  int32_t track = 0;
  while (it.NextClip(&item, &track))
    if (auto* clip = dynamic_cast<NLAttributeFilter*>(item)) clips.push_back(clip);
  return clips;
}

bool CSpeedSettingsDialog::OnInitDialog() {
  std::vector<NLAttributeFilter*> clips = SelectedClips(selection_);
  // The first clip supplies the rate and the hold state, and its first track component supplies
  // the length, edit rate and type. If either is missing the dialog cancels itself.
  clip_ = clips.empty() ? nullptr : clips.front();
  source_ = clip_ ? clip_->GetFirstTrackComponent() : nullptr;
  if (source_ == nullptr) {
    EndDialog(IDCANCEL);
    return true;
  }
  // Raised while the controls are filled, so that their change notices do not make OnCommand
  // recalculate.
  showing_ = true;
  const float rate = clip_->GetPlayRate();
  fps_ = WholeFramesPerSecond(source_->GetEditRate());
  const int32_t duration = SpeedDuration(source_->GetLengthCount(), double(rate) * 100.0);
  // The edit shows the size of the rate and the reverse box its sign: a rate of -0.5 gives 50 with
  // the box checked.
  percent_ = int(std::lround(std::fabs(double(rate)) * 100.0));
  const bool drop = DropFrameOf(editor_);
  durationField_ = TimeField(this, kSpeedDurationEdit, duration, INT32_MAX, fps_, drop);
  newDurationField_ = TimeField(this, kSpeedNewDurationEdit, duration, INT32_MAX, fps_, drop);
  char text[32];
  std::snprintf(text, sizeof text, "%ld %%", long(percent_));
  SetDlgItemText(kSpeedPercentText, text);
  SetDlgItemText(kSpeedPercentEdit, std::to_string(percent_));
  SetCheck(kSpeedReverseCheck, rate < 0);
  SetCheck(kSpeedHoldCheck, clip_->IsFrozen());
  // Sound cannot be played backwards or held on one frame.
  const bool sound = source_->GetType() == 2;
  for (int id : {kSpeedReverseCheck, kSpeedHoldCheck})
    if (CWnd* box = GetDlgItem(id)) box->EnableWindow(!sound);
  showing_ = false;
  // The percent is a plain edit, which tells nobody of its typing: its
  // changes come to OnCommand as the duration's do.
  if (CWnd* percent = GetDlgItem(kSpeedPercentEdit))
    if (auto* line = qobject_cast<QLineEdit*>(percent->GetSafeHwnd()))
      QObject::connect(line, &QLineEdit::textChanged, line, [this] {
        // Packed as OnCommand unpacks it, with the control id in the low word and the notice in
        // the high word. Connecting after the fields are filled means the starting text sends
        // nothing.
        OnCommand(MAKEWPARAM(kSpeedPercentEdit, EN_CHANGE), 0);
      });
  FocusField(GetDlgItem(kSpeedPercentEdit));
  return false;
}

// Links percent and new duration in both directions. While showing_ is set, change notices skip
// both branches and go to the base class.
bool CSpeedSettingsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A new duration typed gives the percent that plays the source in it.
  if (!showing_ && LOWORD(wParam) == kSpeedNewDurationEdit && HIWORD(wParam) == EN_CHANGE &&
      newDurationField_ && source_) {
    int64_t percent = 0;
    const long duration = FieldFrames(*newDurationField_);
    // A duration that is too large, or that yields no percent, leaves the percent field as it was.
    if (duration <= INT32_MAX &&
        SpeedPercentForDuration(source_->GetLengthCount(), int32_t(duration), &percent)) {
      // Without the flag, setting the percent would come straight back through the branch below
      // and rewrite the duration being typed.
      showing_ = true;
      SetDlgItemText(kSpeedPercentEdit, std::to_string(percent));
      showing_ = false;
    }
    return true;
  }
  // A speed typed gives the new duration it plays the source in.
  if (!showing_ && LOWORD(wParam) == kSpeedPercentEdit && HIWORD(wParam) == EN_CHANGE &&
      newDurationField_ && source_) {
    const std::string text = GetDlgItem(kSpeedPercentEdit) != nullptr
                                 ? GetDlgItem(kSpeedPercentEdit)->GetWindowText()
                                 : std::string();
    char* end = nullptr;
    const long percent = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number within the limits: "150%" stops at the percent sign and
    // changes nothing, so half-typed input does not disturb the duration.
    if (!text.empty() && end != nullptr && *end == '\0' && percent >= kMinSpeedPercent &&
        percent <= kMaxSpeedPercent) {
      showing_ = true;
      newDurationField_->GetLogic().SetValue(
          float(SpeedDuration(source_->GetLengthCount(), double(percent))), true);
      showing_ = false;
    }
    return true;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CSpeedSettingsDialog::DoDataExchange(CDataExchange* dx) {
  if (!dx->m_bSaveAndValidate) return;
  // Checked in a local copy, so a refused value leaves percent_ unchanged. The new duration is not
  // read, because it counts only through the percent it produced.
  int percent = percent_;
  DDX_Text(dx, kSpeedPercentEdit, percent);
  DDV_MinMaxInt(dx, percent, kMinSpeedPercent, kMaxSpeedPercent);
  percent_ = percent;
}

void CSpeedSettingsDialog::OnOK() {
  if (!UpdateData(true)) return;
  if (editor_) {
    editor_->PostTask(nullptr);
    // The percent carries no sign; direction and hold travel as separate flags read from the
    // boxes.
    CommitSpeed(editor_, SelectedClips(selection_), percent_, Checked(kSpeedReverseCheck),
                Checked(kSpeedHoldCheck));
  }
  EndDialog(IDOK);
}

void CSpeedSettingsDialog::SetCheck(int id, bool on) {
  if (auto* box = dynamic_cast<CButton*>(GetDlgItem(id))) box->SetCheck(on ? 1 : 0);
}

bool CSpeedSettingsDialog::Checked(int id) {
  auto* box = dynamic_cast<CButton*>(GetDlgItem(id));
  // A missing control, or one that is not a CButton, counts as unchecked.
  return box != nullptr && box->GetCheck() == 1;
}
