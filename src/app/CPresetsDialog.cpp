/*
 * Lets the user pick a preset and, on OK, publishes it to the settings block, the project globals
 * and the preferences. The list shows file names without their extension; SelectionChanged puts
 * the extension back to find the preset in CPresetsUtils. selected_ owns nothing: it points either
 * at defaultPreset_ or at a preset held by utils_.
 */
#include "app/CPresetsDialog.h"

#include "app/CPresetSettingsDialog.h"
#include "app/NLOMFDoc.h"
#include "foundation/Preferences.h"
#include "ui/Controls.h"

CPresetsDialog::CPresetsDialog(ProjectSettingsBlock& settings, std::string folder, CWnd* parent)
    : CDialog(kDlgPresets, parent),
      settings_(settings),
      defaultPreset_(MakeDefaultPreset()),
      utils_(std::make_unique<CPresetsUtils>(std::move(folder))) {
  // From here on selected_ is never null, which NewPreset relies on when it dereferences it, even
  // if the folder is empty.
  selected_ = defaultPreset_.get();
}

CPresetsDialog::~CPresetsDialog() = default;

bool CPresetsDialog::OnInitDialog() {
  FillList();
  // Comes after FillList, which needs to have put the names in the list; if the remembered preset
  // is gone, the first row stays selected.
  SelectPreset(GetPrefString(kPrefLastPreset));
  return true;
}

void CPresetsDialog::SelectPreset(std::string fileName) {
  auto* list = static_cast<CListBox*>(GetDlgItem(kCtlPresetList));
  if (!list || fileName.empty()) return;
  const std::string ext = CPresetsUtils::Extension();
  if (fileName.size() > ext.size() &&
      fileName.compare(fileName.size() - ext.size(), ext.size(), ext) == 0)
    fileName.resize(fileName.size() - ext.size());
  for (int i = 0; i < list->GetCount(); ++i)
    if (list->GetText(i) == fileName) {
      // A list box sends no LBN_SELCHANGE for a selection set by the program, so the update is
      // called by hand.
      list->SetCurSel(i);
      SelectionChanged();
      return;
    }
}

void CPresetsDialog::FillList() {
  auto* list = static_cast<CListBox*>(GetDlgItem(kCtlPresetList));
  if (!list) return;
  list->ResetContent();
  const std::string ext = CPresetsUtils::Extension();
  for (std::string name : utils_->GetNames()) {
    if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
      name.resize(name.size() - ext.size());
    list->AddString(name);
  }
  if (list->GetCount() > 0) {
    list->SetCurSel(0);
    SelectionChanged();
  } else {
    SetDlgItemText(kCtlPresetDescription, defaultPreset_->GetDescription());
  }
}

void CPresetsDialog::SelectionChanged() {
  auto* list = static_cast<CListBox*>(GetDlgItem(kCtlPresetList));
  if (!list || list->GetCurSel() < 0) return;
  const std::string name = list->GetText(list->GetCurSel()) + CPresetsUtils::Extension();
  // Looked up by name, so the rows need not be in the same order as the names in utils_.
  const auto& names = utils_->GetNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] != name) continue;
    NLPreset* preset = utils_->GetPreset(i);
    if (!preset) {
      // Unreadable: nothing to show, and it cannot be chosen.
      SetDlgItemText(kCtlPresetDescription, "");
      return;
    }
    selected_ = preset;
    SetDlgItemText(kCtlPresetDescription, preset->GetDescription());
    return;
  }
}

void CPresetsDialog::NewPreset() {
  CPresetSettingsDialog dialog(*selected_, *utils_, this);
  dialog.DoModal();
  if (!dialog.Saved()) return;
  // The new preset is the one the user goes on with.
  FillList();
  // FillList has gone back to the first row, so the new preset is selected afterwards.
  SelectPreset(dialog.SavedFileName());
}

bool CPresetsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  if (id == kCtlPresetList && code == LBN_SELCHANGE) {
    SelectionChanged();
    return true;
  }
  if (id == kCtlPresetList && code == LBN_DBLCLK) {
    // Brings selected_ in line with the clicked row before OnOK uses it.
    SelectionChanged();
    OnOK();
    return true;
  }
  if (id == kCtlNewPreset && code == BN_CLICKED) {
    NewPreset();
    return true;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CPresetsDialog::OnOK() {
  // The order matters: ApplyPreset copies the current preset, and the two globals are then read
  // from the filled block.
  utils_->SetCurrentPreset(selected_);
  utils_->ApplyPreset(settings_);
  gProjectIsPAL = project_settings::IsPAL(settings_);
  gProjectIsWide = project_settings::IsWide(settings_);
  // The default preset has no file, so there is no name to remember for it.
  if (selected_ != defaultPreset_.get())
    if (auto* list = static_cast<CListBox*>(GetDlgItem(kCtlPresetList)); list && list->GetCurSel() >= 0)
      WritePrefString(kPrefLastPreset,
                      (list->GetText(list->GetCurSel()) + CPresetsUtils::Extension()).c_str());
  EndDialog(IDOK);
}

void CPresetsDialog::OnCancel() {
  // Nothing chosen: no current preset, no format, no compression settings
  // change; the caller's block stays as it was.
  EndDialog(IDCANCEL);
}
