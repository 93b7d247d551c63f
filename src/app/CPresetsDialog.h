#pragma once
// The new-project dialog: the presets of the preset folder by name, the
// chosen one's description, and a button that makes a new preset. OK copies
// the chosen preset into the caller's settings block and makes it the
// engine's current preset; Cancel changes nothing at all.
#include <memory>
#include <string>

#include "app/CPresetsUtils.h"
#include "ui/CDialog.h"

constexpr UINT kDlgPresets = 513;
constexpr int kCtlPresetList = 1064;
constexpr int kCtlPresetDescription = 1065;
constexpr int kCtlNewPreset = 1066;

class CPresetsDialog : public CDialog {
 public:
  // `folder` empty: the program's preset folder.
  explicit CPresetsDialog(ProjectSettingsBlock& settings, std::string folder = {},
                          CWnd* parent = nullptr);
  ~CPresetsDialog() override;

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;

  NLPreset* GetSelectedPreset() const { return selected_; }
  CPresetsUtils& Utils() { return *utils_; }

 private:
  void FillList();
  // Selects the preset of a file name (with or without the extension)
  // when the list holds it.
  void SelectPreset(std::string fileName);
  void SelectionChanged();
  void NewPreset();

  ProjectSettingsBlock& settings_;
  std::unique_ptr<NLPreset> defaultPreset_;
  std::unique_ptr<CPresetsUtils> utils_;
  NLPreset* selected_ = nullptr;
};
