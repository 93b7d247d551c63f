/*
 * Shows the export options held in state_ and writes the list from them on OK. DoDataExchange
 * carries the format, title, tracks and check boxes both ways; the record start and the first
 * event number bypass it, being set up in OnInitDialog and read back in OnOK. OnOK then checks the
 * choices, asks for a file while the dialog is still open, exports, closes the dialog and reports.
 */
#include "edl/window/CEDLDialog.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/AppStrings.h"
#include "ui/CEdit.h"
#include "ui/CFileDialog.h"
#include "ui/Controls.h"
#include "ui/DataExchange.h"
#include "ui/MessageBox.h"

namespace {

constexpr int kFormats = 5;

}  // namespace

CEDLDialog::CEDLDialog(NLModelDocument* document, bool pal, CWnd* parent)
    : CDialog(UINT(kDlgEDLOptions), parent), state_(document, pal) {
  // The state gets its format before OnInitDialog copies it into the controls; the first in the
  // list is the default.
  state_.SelectFormat(0);
}

bool CEDLDialog::OnInitDialog() {
  if (auto* format = dynamic_cast<CComboBox*>(GetDlgItem(kEDLFormatCombo)))
    for (int i = 0; i < kFormats; ++i) format->AddString(LoadAppString(kStrEDLFirstFormat + i));
  // This entry goes first in the video list and each audio list, so index 0 is no track and the
  // first label has index 1.
  const std::string none = LoadAppString(kStrEDLNoTrack);
  if (auto* video = dynamic_cast<CComboBox*>(GetDlgItem(kEDLVideoCombo))) {
    video->AddString(none);
    for (const std::string& label : state_.videoLabels) video->AddString(label);
  }
  // The ids of the four audio lists must be consecutive, here and wherever a slot is added to the
  // first id.
  for (int slot = 0; slot < 4; ++slot)
    if (auto* audio = dynamic_cast<CComboBox*>(GetDlgItem(kEDLAudio1Combo + slot))) {
      audio->AddString(none);
      for (const std::string& label : state_.audioLabels) audio->AddString(label);
    }
  if (auto* title = dynamic_cast<CEdit*>(GetDlgItem(kEDLTitleEdit)))
    title->LimitText(int(kEdlTitleSize - 1));
  recordStart_.SubclassField(kEDLRecordStart, this);
  recordStart_.Setup(nullptr, state_.recordStart, 0, INT32_MAX, state_.fps, state_.dropFrame);
  firstEvent_.SubclassField(kEDLFirstEvent, this);
  firstEvent_.GetLogic().Setup(nullptr, float(state_.firstEventNumber), 1, 999);
  // Must come after the lists are filled, since an index selects nothing in an empty combo box.
  UpdateData(false);
  EnableAudioChoices();
  return true;
}

void CEDLDialog::DoDataExchange(CDataExchange* dx) {
  DDX_CBIndex(dx, kEDLFormatCombo, state_.formatIndex);
  DDX_Text(dx, kEDLTitleEdit, state_.title);
  DDV_MaxChars(dx, state_.title, int(kEdlTitleSize - 1));
  DDX_CBIndex(dx, kEDLVideoCombo, state_.videoIndex);
  for (int slot = 0; slot < 4; ++slot)
    DDX_CBIndex(dx, kEDLAudio1Combo + slot, state_.audioIndex[slot]);
  // DDX_Check works on int, so the flags pass through checks_ in both directions; when the
  // controls are being filled, the copy back changes nothing.
  checks_[0] = state_.merge, checks_[1] = state_.bRoll;
  checks_[2] = state_.levelNotes, checks_[3] = state_.clipNameNotes;
  DDX_Check(dx, kEDLMergeCheck, checks_[0]);
  DDX_Check(dx, kEDLBRollCheck, checks_[1]);
  DDX_Check(dx, kEDLLevelNotesCheck, checks_[2]);
  DDX_Check(dx, kEDLClipNameNotesCheck, checks_[3]);
  state_.merge = checks_[0], state_.bRoll = checks_[1];
  state_.levelNotes = checks_[2], state_.clipNameNotes = checks_[3];
}

void CEDLDialog::EnableAudioChoices() {
  for (int slot = 2; slot < 4; ++slot)
    if (CWnd* combo = GetDlgItem(kEDLAudio1Combo + slot))
      combo->EnableWindow(state_.AudioEnabled(slot));
}

bool CEDLDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kEDLFormatCombo && HIWORD(wParam) == CBN_SELCHANGE) {
    if (auto* format = dynamic_cast<CComboBox*>(GetDlgItem(kEDLFormatCombo))) {
      // Taken over at once, not on OK, so that the audio 3 and 4 lists can be enabled or greyed
      // for the new format.
      state_.SelectFormat(format->GetCurSel());
      EnableAudioChoices();
    }
    return true;
  }
  return CDialog::OnCommand(wParam, lParam);
}

bool CEDLDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    for (int id : {kEDLTitleEdit, kEDLRecordStart, kEDLFirstEvent}) {
      CWnd* field = GetDlgItem(id);
      // A key message carries the window that has the focus, which tells whether Enter was typed
      // in this field.
      if (field && field->GetSafeHwnd() == msg->hwnd) {
        if (CWnd* format = GetDlgItem(kEDLFormatCombo)) format->SetFocus();
        return true;
      }
    }
  }
  return CDialog::PreTranslateMessage(msg);
}

void CEDLDialog::OnOK() {
  // A title over the limit fails the exchange, and the dialog stays open.
  if (!UpdateData(true)) return;
  // The value is rounded, then clamped while still a double, so the cast cannot overflow: 1799.6
  // gives 1800, -3 gives 0.
  if (recordStart_.IsWindow())
    state_.recordStart =
        int32_t(std::clamp<double>(std::lround(recordStart_.GetLogic().GetValue()), 0, INT32_MAX));
  if (firstEvent_.IsWindow()) {
    // A number typed but not yet taken over has to be committed before the value is read.
    firstEvent_.GetLogic().CommitIfModified();
    state_.firstEventNumber = firstEvent_.GetLogic().GetSourceValue();
  }
  // Choices that cannot make a list are refused: the user is told why and
  // the dialog stays open to change them.
  if (const long refusal = state_.RefusalError()) {
    AfxMessageBox(LoadAppString(refusal), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  FrameworkFileChooser chooser(this);
  // The dialog closes whatever the file dialog answered; a failure of the
  // export passes on once it is closed.
  bool written = false;
  // Files of an earlier export into the folder that stopped half way are
  // named first, whatever becomes of this one.
  auto tellRecoveries = [this] {
    if (const std::string text = state_.RecoveryReport(); !text.empty())
      AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  };
  try {
    written = state_.Accept(chooser);
  } catch (...) {
    EndDialog(IDOK);
    tellRecoveries();
    throw;
  }
  // The result is IDOK after a cancelled file dialog too, so the answer of DoModal does not tell
  // whether a list was written.
  EndDialog(IDOK);
  tellRecoveries();
  // The list is written: what it holds other than the sequence has it.
  const std::string report = written ? state_.ExportReport() : std::string();
  if (!report.empty()) AfxMessageBox(report, MB_OK | MB_ICONASTERISK);
}

bool FrameworkFileChooser::ChooseSaveFile(const std::string& extension, const std::string& filter,
                                          std::string* path) {
  // The save dialog takes its default extension without the dot: ".edl" becomes "edl". The test
  // for empty comes before the look at the first character.
  const std::string bare =
      !extension.empty() && extension[0] == '.' ? extension.substr(1) : extension;
  CFileDialog dialog(false, bare.c_str(), nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     filter.c_str(), parent_);
  // On cancel the caller's path is left as it was.
  if (dialog.DoModal() != IDOK) return false;
  *path = dialog.GetPathName();
  return !path->empty();
}
