/*
 * Edits a transition's length, cut point and alignment as pending values, and writes them to the
 * transition only on a valid commit. The model keeps the three consistent: a new length or
 * alignment recomputes the cut, and a new cut reselects the alignment. The dialog feeds each
 * keystroke or choice to the model and shows the result, with `showing_` raised while it fills
 * controls itself so that its own changes are not taken for the user's. OK runs the data exchange,
 * which validates, and then commits.
 */
#include "sequencer/TransitionSettings.h"

#include "base/Assert.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "editing/NLCompositionEditor.h"
#include "foundation/AppStrings.h"
#include "model/NLTransition.h"
#include "ui/Controls.h"
#include "ui/DataExchange.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

namespace {

// Codes start at 1, while positions in `items_` start at 0; the two agree in no case, so convert
// through SelectAlignment and Alignment.
constexpr int32_t kAlignStartCode = 1;
constexpr int32_t kAlignEndCode = 3;
// The combo box's texts, in the order of the alignment codes 1..4.
const char* const kAlignmentNames[] = {"Start", "Centre", "End", "Custom"};

}  // namespace

// ---------------------------------------------------------------- model

TransitionSettingsModel::TransitionSettingsModel(NLTransition* t) : transition_(t) {
  minLength_ = t->GetMinimumLength();
  int32_t max = t->GetMaximumLength();
  // An open maximum becomes the largest int, so the range test in Validate needs no special case.
  maxLength_ = max < 0 ? INT32_MAX : max;
  length_ = t->GetLengthCount();
  noOutgoing_ = t->GetOutgoingClip() == nullptr;
  noIncoming_ = t->GetIncomingClip() == nullptr;
  t->GetNeighbourLimits(length_, &cutFirst_, &cutLast_);
  cut_ = t->GetCutPoint();
  // With a clip absent on one side a single alignment is offered. The cut keeps its present value
  // here and moves to that alignment only when SetLength runs.
  if (noOutgoing_ || noIncoming_) {
    items_ = {noOutgoing_ ? kAlignStartCode : kAlignEndCode};
    selected_ = 0;
  } else {
    items_ = {1, 2, 3, 4};
    SelectAlignment(NLTransition::ClassifyCutPoint(cut_, length_));
  }
}

// A code that is not among the items leaves the selection as it was.
void TransitionSettingsModel::SelectAlignment(int32_t code) {
  auto at = std::find(items_.begin(), items_.end(), code);
  if (at != items_.end()) selected_ = int(at - items_.begin());
}

int32_t TransitionSettingsModel::Alignment() const {
  if (noOutgoing_) return kAlignStartCode;
  if (noIncoming_) return kAlignEndCode;
  MQ_ASSERT(selected_ >= 0 && size_t(selected_) < items_.size());
  return items_[size_t(selected_)];
}

// Takes any length, even one out of range; Validate reports that later. The cut limits are
// refreshed here because they depend on the length.
void TransitionSettingsModel::SetLength(int32_t length) {
  length_ = length;
  transition_->GetNeighbourLimits(length_, &cutFirst_, &cutLast_);
  // Custom keeps the cut point, cut back to the new length.
  int32_t cut = transition_->CutPointForAlignment(Alignment(), length_);
  // A custom cut of 30 becomes 25 when the length drops from 40 to 25, and stays 30 when the
  // length grows to 50.
  if (Alignment() == 4) cut = std::min(cut_, length_);
  cut_ = std::max(cut, 0);
}

void TransitionSettingsModel::SetCutPoint(int32_t cut) {
  cut_ = cut;
  // The limits need no refresh, since they follow the length alone.
  if (!CutPointReadOnly()) SelectAlignment(NLTransition::ClassifyCutPoint(cut_, length_));
}

// An index outside the list, such as the -1 of a combo box without a selection, is ignored.
// Setting the same length again is what moves the cut to the new alignment.
void TransitionSettingsModel::ChooseItem(int index) {
  if (index < 0 || index >= int(items_.size())) return;
  selected_ = index;
  SetLength(length_);
}

// Answers 0 when all is in range, otherwise the message's string id with its limits in `a` and
// `b`. The length is tested first, because the cut limits were derived from it.
UINT TransitionSettingsModel::Validate(long* a, long* b) const {
  if (length_ < minLength_ || length_ > maxLength_) {
    *a = minLength_, *b = maxLength_;
    return kStrTransitionLengthRange;
  }
  if (cut_ < cutFirst_ || cut_ > cutLast_) {
    *a = cutFirst_, *b = cutLast_;
    // When the limits coincide, only one cut is possible and the message names a single value.
    return cutFirst_ == cutLast_ ? kStrTransitionCutExact : kStrTransitionCutRange;
  }
  return 0;
}

std::string TransitionSettingsModel::Problem() const {
  long a = 0, b = 0;
  UINT id = Validate(&a, &b);
  if (id == 0) return {};
  std::string format = LoadAppString(long(id));
  char text[512];
  if (id == kStrTransitionCutExact)
    std::snprintf(text, sizeof text, format.c_str(), a);
  else
    std::snprintf(text, sizeof text, format.c_str(), a, b);
  return text;
}

bool TransitionSettingsModel::Commit(NLCompositionEditor* editor) const {
  long a = 0, b = 0;
  // Validates again, so a caller that skipped the check still cannot write values out of range.
  if (editor == nullptr || Validate(&a, &b) != 0) return false;
  editor->PostTask(nullptr);
  editor->ChangeTransition(transition_, length_, cut_);
  return true;
}

// ---------------------------------------------------------------- dialog

CTransitionSettingsDialog::CTransitionSettingsDialog(NLTransition* transition,
                                                     NLCompositionEditor* editor, CWnd* parent)
    : CDialog(kDlgTransitionSettings, parent), model_(transition), editor_(editor) {}

bool CTransitionSettingsDialog::OnInitDialog() {
  // Filling an edit control sends EN_CHANGE at once, which OnCommand would otherwise feed back
  // into the model.
  showing_ = true;
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kTransitionAlignmentCombo))) {
    for (int32_t code : model_.Items()) combo->AddString(kAlignmentNames[code - 1]);
    combo->SetCurSel(model_.SelectedItem());
  }
  if (CWnd* length = GetDlgItem(kTransitionLengthEdit))
    length->SetWindowText(std::to_string(model_.Length()));
  ShowCut();
  if (CWnd* cut = GetDlgItem(kTransitionCutEdit)) cut->EnableWindow(!model_.CutPointReadOnly());
  showing_ = false;
  if (CWnd* length = GetDlgItem(kTransitionLengthEdit)) length->SetFocus();
  // False tells the framework that the focus has been set here, so it does not move it.
  return false;
}

void CTransitionSettingsDialog::ShowCut() {
  // Saved and restored rather than cleared, because OnInitDialog calls this with the flag already
  // raised and still needs it afterwards.
  bool was = showing_;
  showing_ = true;
  shownCut_ = model_.CutPoint();
  if (CWnd* cut = GetDlgItem(kTransitionCutEdit)) cut->SetWindowText(std::to_string(shownCut_));
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kTransitionAlignmentCombo)))
    combo->SetCurSel(model_.SelectedItem());
  showing_ = was;
}

void CTransitionSettingsDialog::DoDataExchange(CDataExchange* dx) {
  int length = model_.Length(), cut = model_.CutPoint();
  DDX_Text(dx, kTransitionLengthEdit, length);
  DDX_Text(dx, kTransitionCutEdit, cut);
  if (!dx->m_bSaveAndValidate) return;
  // A cut point typed counts; one left as shown follows the new length.
  bool cutTyped = cut != shownCut_;
  // The length goes first: SetLength recomputes the cut, so a typed cut applied before it could be
  // overwritten, and would be classified against the old length.
  if (length != model_.Length()) model_.SetLength(length);
  if (cutTyped) model_.SetCutPoint(cut);
  long a = 0, b = 0;
  if (UINT problem = model_.Validate(&a, &b)) {
    // The control is named before failing so that the focus returns to the field at fault. Fail
    // throws, which makes UpdateData answer false.
    dx->PrepareCtrl(problem == kStrTransitionLengthRange ? kTransitionLengthEdit : kTransitionCutEdit);
    AfxMessageBox(model_.Problem(), MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
  }
}

bool CTransitionSettingsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (!showing_ && id == kTransitionLengthEdit && code == EN_CHANGE) {
    if (CWnd* edit = GetDlgItem(id)) {
      std::string text = edit->GetWindowText();
      char* end = nullptr;
      long value = std::strtol(text.c_str(), &end, 10);
      // Text without leading digits, such as a field just emptied, leaves the model at its last
      // value.
      if (end != text.c_str() && value > 0 && value <= INT32_MAX) {
        model_.SetLength(int32_t(value));
        ShowCut();
      }
    }
    return true;
  }
  if (!showing_ && id == kTransitionCutEdit && code == EN_CHANGE) {
    if (CWnd* edit = GetDlgItem(id)) {
      std::string text = edit->GetWindowText();
      char* end = nullptr;
      long value = std::strtol(text.c_str(), &end, 10);
      if (end != text.c_str() && value >= 0 && value <= INT32_MAX) {
        model_.SetCutPoint(int32_t(value));
        // Marks the cut as already taken over, so DoDataExchange does not count it as typed again.
        // Only the combo box is updated; rewriting the edit's text would disturb the caret while
        // typing.
        shownCut_ = model_.CutPoint();
        bool was = showing_;
        showing_ = true;
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kTransitionAlignmentCombo)))
          combo->SetCurSel(model_.SelectedItem());
        showing_ = was;
      }
    }
    return true;
  }
  if (!showing_ && id == kTransitionAlignmentCombo && code == CBN_SELCHANGE) {
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(id))) {
      model_.ChooseItem(combo->GetCurSel());
      ShowCut();
    }
    return true;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CTransitionSettingsDialog::OnOK() {
  // A failed validation keeps the dialog open with its values for correction.
  if (!UpdateData(true)) return;
  model_.Commit(editor_);
  EndDialog(IDOK);
}
