#pragma once
// Makes a new preset from a copy of the chosen one: its name, TV standard,
// picture shape, sound rate and fields; the preset is written into the
// preset folder (asking before it replaces a preset of that name).
#include <memory>
#include <string>

#include "app/CPresetsUtils.h"
#include "ui/CDialog.h"

constexpr UINT kDlgPresetSettings = 515;
constexpr int kCtlPresetName = 1079;
constexpr int kCtlPresetStandard = 1070;  // 0 NTSC, 1 PAL
constexpr int kCtlPresetAspect = 1072;    // 0 4:3, 1 16:9
constexpr int kCtlPresetRate = 1074;      // 0 32 kHz, 1 44.1 kHz, 2 48 kHz
constexpr int kCtlPresetFields = 1077;    // 0: field setting 2, 1: field setting 0

class CPresetSettingsDialog : public CDialog {
 public:
  CPresetSettingsDialog(const NLPreset& preset, CPresetsUtils& utils, CWnd* parent = nullptr);
  ~CPresetSettingsDialog() override;

  bool OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange* dx) override;

  bool Saved() const { return saved_; }
  // The file name the preset was saved under (with the extension).
  const std::string& SavedFileName() const { return fileName_; }
  const NLPreset& GetPreset() const { return *preset_; }

  // The radio states of a format: standard, aspect, rate (-1 when the rate is
  // none of the three) and fields.
  struct Radios {
    int standard = 0, aspect = 0, rate = 0, fields = 0;
  };
  static Radios RadiosFor(const PresetFormat& format);
  // The format the radios choose; a rate radio left unset keeps the rate the
  // preset had.
  static PresetFormat FormatFor(const Radios& radios, const PresetFormat& base);
  // The file name: the typed name with the preset extension, never twice.
  static std::string FileNameFor(const std::string& name);
  // A DV preset (4:3, lower field first, 16-bit stereo sound at the rate of
  // radio `rate`) named and described as this dialog makes one.
  static std::unique_ptr<NLPreset> MakeDVPreset(bool pal, int rate, const std::string& name);

 private:
  bool Save(const std::string& fileName);

  std::unique_ptr<NLPreset> preset_;
  CPresetsUtils& utils_;
  Radios radios_;
  std::string name_;
  std::string fileName_;
  bool saved_ = false;
};
