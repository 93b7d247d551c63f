/*
 * Lets the user choose the tape in the deck from the project's tapes, and add, rename or remove
 * tapes on the way. CTapeIDDialog shows the list and starts CChangeTapeIDDialog whenever a name
 * has to be typed. Each edit goes to the project's header first and to the list box afterwards, so
 * a refused edit leaves the list matching the project. Additions, renames and removals take effect
 * at once and are not taken back by cancelling; OK merely records which tape is selected.
 */
#include "capture/CTapeIDDialog.h"

#include "capture/CaptureStrings.h"
#include "editing/NLProjectEditor.h"
#include "foundation/AppStrings.h"
#include "foundation/TimeValue.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "ui/Controls.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

namespace {
constexpr long kStrNewTapeName = 24584;
constexpr long kStrNoTapesLeft = 24697, kStrTapeInUse = 24698;
}  // namespace

// The list is counted from 1. Entries that are not media objects or have no tape descriptor are
// skipped, so a position in the result need not match one in the project's list. Without a header
// the result is empty.
std::vector<std::string> ProjectTapeNames(NLProjectEditor& editor) {
  std::vector<std::string> names;
  NLHeader* header = editor.GetHeader();
  if (!header) return names;
  NLComponentBin& tapes = header->GetTapeList();
  for (int32_t i = 1; i <= tapes.Count(); ++i)
    if (auto* tape = dynamic_cast<NLMediaObject*>(tapes.Get(i)); tape && tape->HasTapeDescriptor())
      names.push_back(tape->GetTapeName());
  return names;
}

// ---- change tape identity ----

bool CChangeTapeIDDialog::OnInitDialog() {
  SetDlgItemText(kName, name_);
  if (CWnd* edit = GetDlgItem(kName)) edit->SetFocus();
  // False tells the dialog framework that the focus has been set here; true would let it move to
  // the default control.
  return false;
}

void CChangeTapeIDDialog::OnOK() {
  std::string name = GetDlgItemText(kName);
  if (name.size() > kNameChars) name.resize(kNameChars);
  // A tape without a name could never be asked for.
  if (name.empty()) {
    MessageBeep(0);
    return;
  }
  // Stored only once accepted, so after a cancel Name still gives the name the dialog was opened
  // with.
  name_ = name;
  // Callers compare the result of DoModal with this 1.
  EndDialog(1);
}

// ---- tape identity ----

bool CTapeIDDialog::OnInitDialog() {
  if (!reason_.empty()) SetDlgItemText(kReason, reason_);
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(kList));
  if (!list) return true;
  // The first tape is preselected when the current name is not in the list.
  int select = 0;
  for (const std::string& name : ProjectTapeNames(editor_)) {
    const int at = list->AddString(name);
    if (name == name_) select = at;
  }
  // An empty list has no row 0 to select, so the selection is cleared and the buttons that need a
  // tape go off.
  list->SetCurSel(list->GetCount() > 0 ? select : -1);
  EnableButtons(list->GetCount() > 0);
  return true;
}

// New is left out on purpose of these ids: with an empty list it is the way to get a tape at all.
void CTapeIDDialog::EnableButtons(bool on) {
  for (int id : {int(kRename), int(kRemove), int(IDOK)})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

// An empty result stands for no selection; renaming and removing both stop on it.
std::string CTapeIDDialog::Selected() const {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(kList));
  const int at = list ? list->GetCurSel() : -1;
  return at >= 0 ? list->GetText(at) : std::string();
}

bool CTapeIDDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The high word separates a click from the other notifications, such as those of the list box,
  // which go on to the base class.
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case kNew: NewTape(); return true;
      case kRename: RenameTape(); return true;
      case kRemove: RemoveTape(); return true;
      default: break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CTapeIDDialog::NewTape() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(kList));
  NLHeader* header = editor_.GetHeader();
  if (!list || !header) return;
  CChangeTapeIDDialog ask(LoadAppString(kStrNewTapeName), this);
  if (ask.DoModal() != 1) return;
  // A name the project has already is that tape chosen again.
  if (header->FindTapeByName(ask.Name().c_str())) {
    // The existing tape's row is selected and the project stays unchanged, so no second tape of
    // that name arises.
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetText(i) == ask.Name()) list->SetCurSel(i);
  } else {
    const EditRate rate = editor_.GetProjectRate();
    std::unique_ptr<NLMediaObject> tape =
        NewMediaObjectForFile(rate, rate.numerator == 2997, ask.Name().c_str());
    // Ownership passes to the header and `tape` is null afterwards; the list row is therefore made
    // from the typed name.
    header->AddToTapeList(std::move(tape));
    editor_.PostTask(nullptr);
    list->SetCurSel(list->AddString(ask.Name()));
  }
  // The list may have been empty until now, with these buttons off.
  EnableButtons(true);
  // The tape just named is the one wanted: Return now means OK, not New
  // again (the focus would stay on the button that opened the question).
  list->SetFocus();
}

void CTapeIDDialog::RenameTape() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(kList));
  NLHeader* header = editor_.GetHeader();
  const std::string old = Selected();
  if (!list || !header || old.empty()) return;
  CChangeTapeIDDialog ask(old, this);
  // Cancelling or confirming the same name ends here, before the project is touched.
  if (ask.DoModal() != 1 || ask.Name() == old) return;
  // Two tapes of one name could not be told apart: the project refuses it.
  if (!header->RenameTape(old.c_str(), ask.Name().c_str())) {
    MessageBeep(0);
    return;
  }
  // The row is read before the deletion, which clears the selection, so that the new name goes
  // back to the same place and is selected again.
  const int at = list->GetCurSel();
  list->DeleteString(at);
  list->SetCurSel(list->InsertString(at, ask.Name()));
  editor_.PostTask(nullptr);
  // The project window shows the tape names of its clips again.
  editor_.NotifyItem(kNoticeBinItemChanged, nullptr);
}

void CTapeIDDialog::RemoveTape() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(kList));
  NLHeader* header = editor_.GetHeader();
  const std::string name = Selected();
  if (!list || !header || name.empty()) return;
  // The tape of a logged or captured clip stays: the clip would lose it.
  if (!header->RemoveUnusedTape(name.c_str())) {
    AfxMessageBox(LoadAppString(kStrTapeInUse), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  editor_.PostTask(nullptr);
  // Reached once the project has let the tape go; the selected row is still the one whose name was
  // removed.
  list->DeleteString(list->GetCurSel());
  if (list->GetCount() > 0) {
    list->SetCurSel(0);
    // A tape is selected again, so the buttons can stay enabled.
    return;
  }
  EnableButtons(false);
  AfxMessageBox(LoadAppString(kStrNoTapesLeft), MB_OK | MB_ICONINFORMATION);
}

void CTapeIDDialog::OnOK() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(kList));
  // This is the row in the list box, or -1 when nothing is selected. It and the name are read
  // before EndDialog, while the controls still exist.
  index_ = list ? list->GetCurSel() : -1;
  name_ = Selected();
  if (name_.size() > kNameChars) name_.resize(kNameChars);
  EndDialog(IDOK);
}
