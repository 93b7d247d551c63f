/*
 * Fills the batch capture dialogs from the records given to them and turns button presses into
 * small numeric answers. The progress dialog is modeless: the batch calls it repeatedly, it
 * remembers what it last showed so that unchanged text is not written again, and its cancel is a
 * flag for the batch to poll. The others fill their controls as they open and leave the answer in
 * a member or in the modal result. The folder editor is shared by the decision dialogs and has to
 * be set before one opens for its button to be enabled.
 */
#include "capture/CBatchDialogs.h"

#include <cstdio>

#include "capture/CaptureStrings.h"
#include "foundation/AppStrings.h"
#include "foundation/CPSPreferences.h"
#include "foundation/NLFSSpecArray.h"
#include "toolbox/FileSpec.h"
#include "toolbox/ResourceFormat.h"
#include "ui/CButton.h"
#include "ui/CProgressCtrl.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

namespace {
constexpr long kStrStatePrefix = 24632;
constexpr long kStrClips = 24625, kStrClip = 24627, kStrBatchDone = 24680, kStrBatchStopped = 24681;
constexpr long kStrRenamePrompt = 24585, kStrLogNamePrompt = 24785;
constexpr long kStrMissedClip = 25232, kStrMoreMissed = 25233, kStrOneMoreMissed = 25237;
constexpr long kStrInsertTapeStart = 24593, kStrInsertTapeEnd = 24594;

// Returned by reference so that SetFolderEditor can replace the one shared function. It is empty
// until then, and callers test it first.
std::function<bool(CWnd*)>& FolderEditor() {
  static std::function<bool(CWnd*)> editor;
  return editor;
}
}  // namespace

// ---- progress ----

bool CBatchCaptureProgressDialog::Create(CWnd* parent) {
  return CDialog::Create(kDlgBatchProgress, parent);
}

bool CBatchCaptureProgressDialog::OnInitDialog() {
  if (auto* bar = dynamic_cast<CProgressCtrl*>(GetDlgItem(kBar))) {
    bar->SetRange(0, 100);
    bar->SetPos(0);
  }
  return true;
}

void CBatchCaptureProgressDialog::Update(const NLCaptureStatus& status) {
  static constexpr int kLines[5] = {kLine1, kLine2, kLine3, kLine4, kLine5};
  // Each line as it changes: the clip being captured changes while the
  // state stays the same.
  for (int i = 0; i < 5; ++i) {
    const std::string& text = status.GetLine(i + 1);
    if (text == shown_[i]) continue;
    shown_[i] = text;
    SetDlgItemText(kLines[i], text);
  }
  if (status.GetState() != lastState_) {
    lastState_ = status.GetState();
    // A state without a word gives 0, and the line then shows the prefix alone.
    const long word = status.StateWordString();
    char line[600];
    std::snprintf(line, sizeof line, "%s  %s", LoadAppString(kStrStatePrefix).c_str(),
                  word ? LoadAppString(word).c_str() : "");
    // Kept apart from the text on screen, so that ShowSearch can put the state back after a
    // search.
    stateText_ = line;
    ShowState(stateText_);
  }
  int percent = 0;
  // lastPercent_ starts at 0, matching the position set when the dialog opened, so a first 0
  // percent moves nothing.
  if (percent_.Update(status.GetFraction(), &percent) && percent != lastPercent_) {
    lastPercent_ = percent;
    if (auto* bar = dynamic_cast<CProgressCtrl*>(GetDlgItem(kBar))) bar->SetPos(percent);
  }
  UpdateWindow();
}

void CBatchCaptureProgressDialog::ShowSearch(const std::string& text) {
  // Shown now: while the deck searches no paint event comes.
  if (ShowState(text.empty() ? stateText_ : LoadAppString(kStrStatePrefix) + "  " + text))
    UpdateWindow();
}

// Both the record's state and the search text are written through here, so shownState_ matches the
// control. The result tells ShowSearch whether a repaint is due.
bool CBatchCaptureProgressDialog::ShowState(const std::string& text) {
  if (text == shownState_) return false;
  shownState_ = text;
  SetDlgItemText(kStateLine, text);
  return true;
}

void CBatchCaptureProgressDialog::OnCancel() {
  // The batch stops at its next step; the window stays until it has.
  cancelled_ = true;
  // One press is enough. The base class's OnCancel is not called, as it would end the dialog while
  // the batch still runs.
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->EnableWindow(false);
}

// ---- batch decision ----

int CBatchDigDecisionDialog::ScopeOfChoice(int choice) {
  // Indexed by the button's place from 1: choice 3 gives scope 4. A choice outside 1 to 4 falls
  // back to scope 3.
  static constexpr int kScopes[4] = {3, 2, 4, 1};
  return choice >= 1 && choice <= 4 ? kScopes[choice - 1] : 3;
}

void CBatchDigDecisionDialog::SetFolderEditor(std::function<bool(CWnd*)> editor) {
  FolderEditor() = std::move(editor);
}

bool CBatchDigDecisionDialog::OnInitDialog() {
  if (auto* first = dynamic_cast<CButton*>(GetDlgItem(kFirstChoice + choice_ - 1)))
    first->SetCheck(1);
  if (CWnd* change = GetDlgItem(kChangeFolders)) change->EnableWindow(bool(FolderEditor()));
  ShowFolders();
  return true;
}

// A folder function that was set wins over the preferences, even when it returns nothing. At most
// the first three folders are shown; with neither source the text is cleared.
void CBatchDigDecisionDialog::ShowFolders() {
  std::string text;
  if (folders_) {
    const std::vector<std::string> folders = folders_();
    for (size_t i = 0; i < folders.size() && i < 3; ++i) text += folders[i] + "\n";
  } else if (gPreferences) {
    const NLFSSpecArray* folders = gPreferences->GetFolderList();
    // The preferences' list counts from 1. An entry whose spec cannot be read is left out, but
    // still uses up one of the three places.
    for (long i = 1; folders && i <= folders->GetCount() && i <= 3; ++i) {
      FSSpec spec;
      if (folders->GetSpec(i, &spec)) text += FSSpecPath(spec) + "\n";
    }
  }
  SetDlgItemText(kFolders, text);
}

bool CBatchDigDecisionDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED && id >= kFirstChoice && id < kFirstChoice + 4) {
    // Button 1026 gives 1026 - 1024 + 1 = choice 3.
    choice_ = id - kFirstChoice + 1;
    return true;
  }
  if (HIWORD(wParam) == BN_CLICKED && id == kChangeFolders) {
    // The editor answers true when the user accepted, and only then is the list read again.
    if (FolderEditor() && FolderEditor()(this)) ShowFolders();
    return true;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CBatchDigDecisionDialog::OnOK() {
  // The buttons are read again here, since a selection may change without a click notice. With
  // none checked, the last choice stands.
  for (int i = 0; i < 4; ++i)
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(kFirstChoice + i)); b && b->GetCheck())
      choice_ = i + 1;
  // Set only on OK, so a cancelled dialog still reports its initial scope.
  scope_ = ScopeOfChoice(choice_);
  EndDialog(IDOK);
}

// ---- batch done ----

bool CBatchDoneDialog::OnInitDialog() {
  SetDlgItemText(kHeadline, LoadAppString(record_.stopped ? kStrBatchStopped : kStrBatchDone));
  // "1 clip", "2 clips".
  auto count = [](int n) {
    return std::to_string(n) + " " + LoadAppString(n == 1 ? kStrClip : kStrClips);
  };
  SetDlgItemText(kCaptured, count(record_.captured));
  SetDlgItemText(kNotCaptured, count(record_.notCaptured));
  // Which clips were not captured and why, then the totals and where the log is.
  const std::string missed = record_.MissedText();
  SetDlgItemText(kText, missed.empty() ? record_.text : missed + "\n" + record_.text);
  return true;
}

// With the default of 3, four missed clips give three lines and the "one more" text, while five
// give three lines and a count of 2. No missed clips give an empty text, which the dialog tests
// for.
std::string NLBatchDoneRecord::MissedText(size_t shown) const {
  std::string text;
  for (size_t i = 0; i < missed.size() && i < shown; ++i)
    text += (i ? "\n" : "") + toolbox::FormatResource(kStrMissedClip, missed[i].first,
                                                      missed[i].second);
  if (missed.size() == shown + 1)
    text += "\n" + LoadAppString(kStrOneMoreMissed);
  else if (missed.size() > shown)
    text += "\n" + toolbox::FormatResource(kStrMoreMissed, long(missed.size() - shown));
  return text;
}

// ---- capture error ----

bool CCaptureErrorDialog::OnInitDialog() {
  SetDlgItemText(kText, text_);
  return true;
}

// ---- capture rename ----

bool CCaptureRenameDialog::OnInitDialog() {
  const bool logged = purpose_ == Purpose::kLogged;
  SetDlgItemText(kPrompt, LoadAppString(logged ? kStrLogNamePrompt : kStrRenamePrompt));
  if (CWnd* discard = GetDlgItem(kDiscard)) discard->ShowWindow(logged ? SW_HIDE : SW_SHOW);
  SetDlgItemText(kName, name_);
  if (CWnd* edit = GetDlgItem(kName)) edit->SetFocus();
  // False tells the dialog manager that the focus is already set; true would let it move the focus
  // to its default control.
  return false;
}

bool CCaptureRenameDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      // This OK button has its own id rather than IDOK, so the base class would not bring its
      // click to OnOK.
      case kOK: OnOK(); return true;
      case kDiscard: EndDialog(2); return true;
      default: break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CCaptureRenameDialog::OnOK() {
  std::string name = GetDlgItemText(kName);
  // Cut before the checks, so the name that is tested is the one that is kept.
  if (name.size() > kNameChars) name.resize(kNameChars);
  std::string bad = LoadAppString(kStrBadNameChars);
  // Without the string resource, the characters Windows forbids in file names are used.
  if (bad.empty()) bad = "\\/:*?\"<>|";
  if (name.empty() || name.find_first_of(bad) != std::string::npos) {
    AfxMessageBox(LoadAppString(kStrBadName) + bad, MB_OK | MB_ICONEXCLAMATION);
    // The dialog stays open for another try and name_ keeps its earlier value.
    return;
  }
  name_ = name;
  EndDialog(1);
}

// ---- insert tape ----

bool CInsertTapeDialog::OnInitDialog() {
  char text[800];
  // snprintf cuts a very long tape name to fit the buffer instead of overrunning it.
  std::snprintf(text, sizeof text, "%s'%s'%s", LoadAppString(kStrInsertTapeStart).c_str(),
                tape_.c_str(), LoadAppString(kStrInsertTapeEnd).c_str());
  SetDlgItemText(kText, text);
  return true;
}

bool CInsertTapeDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      // The answer is stored before the dialog ends, because Ask returns answer_ and ignores the
      // modal result.
      case IDOK: answer_ = 1; EndDialog(IDOK); return true;
      case IDCANCEL: answer_ = 2; EndDialog(IDCANCEL); return true;
      case kSkip: answer_ = 3; EndDialog(0); return true;
      default: break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

int CInsertTapeDialog::Ask() {
  // Reset for every showing, so a dialog that closes without one of its buttons, or fails to open,
  // counts as Cancel and not as the previous answer.
  answer_ = 2;
  DoModal();
  return answer_;
}
