#pragma once
// The dialogs of movie export: the export file dialog with its panel (the
// export component, its settings: the defaults, the current settings, or a
// named settings file of the component's settings folder; the Options
// button runs the component's settings dialog), the settings dialog of the
// components, and the export itself with its progress dialog. A
// component's current settings and chosen index are remembered per
// component in the program's settings, the component last used as well.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/MovieExport.h"
#include "ui/CDialog.h"
#include "ui/CFileDialog.h"

// Panel and settings dialog templates and their controls.
constexpr UINT kDlgExportPanel = 20704;
constexpr UINT kDlgExportSettings = 20706;
constexpr int kCtlExportSaveSettings = 20500;
constexpr int kCtlExportDeleteSettings = 20501;
constexpr int kCtlExporter = 20700;
constexpr int kCtlExportOptions = 20701;
constexpr int kCtlExportSettings = 20702;
constexpr int kCtlSettingsPal = 20710;
constexpr int kCtlSettingsRate = 20711;
constexpr int kCtlSettingsBits = 20712;
constexpr int kCtlSettingsChannels = 20713;

// A component's settings as the bytes stored for them.
std::string EncodeExportSettings(const ExportSettings& settings);
// False (and `settings` as it was) for bytes that are no settings.
bool DecodeExportSettings(const std::string& bytes, ExportSettings* settings);

// The settings dialog of an export component: the pictures' standard for a
// DV stream, the sound format for WAVE and AIFF.
class CExportSettingsDialog : public CDialog {
 public:
  CExportSettingsDialog(ExportSettings settings, CWnd* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
  const ExportSettings& Settings() const { return settings_; }

 private:
  ExportSettings settings_;
};

class CCustomExportFile : public CFileDialog {
 public:
  // One export component as the dialog keeps it.
  struct Exporter {
    const ExportComponentInfo* component = nullptr;
    int index = 0;                       // 0 defaults, 1 current, 2.. files
    std::optional<std::string> current;  // the current settings' bytes
    struct File {
      std::string name;
      std::string bytes;
    };
    std::vector<File> files;  // the settings files, sorted by name
  };

  explicit CCustomExportFile(const std::string& path, CWnd* parent = nullptr);

  // The settings "Default" stands for: the programme's own TV standard and
  // sound rate (a DV stream of a PAL programme is PAL).
  void SetDefaultSettings(const ExportSettings& settings) { defaults_ = settings; }

  void OnInitDone() override;
  bool OnFileNameOK() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;

  const std::vector<Exporter>& Exporters() const { return exporters_; }
  Exporter* Current() { return current_ >= 0 ? &exporters_[current_] : nullptr; }
  // The settings the chosen index stands for.
  ExportSettings ChosenSettings();
  // Every component's current settings and index, and the one last used.
  void SaveRegistry();

  // The settings root: a folder of the program's folder (tests set their own).
  static std::string SettingsRoot();
  static void SetSettingsRoot(std::string folder);
  std::string SettingsFolder(const Exporter& exporter) const;

 private:
  void LoadExporters();
  void ScanSettingsFolder(Exporter& exporter);
  void ChooseExporter(int item);
  void FillSettings(const std::string& selectName);
  void SetButtons();
  void OnOptions();
  void OnSaveSettings();
  void OnDeleteSettings();

  std::vector<Exporter> exporters_;
  int current_ = -1;
  ExportSettings defaults_;
};

// The export settings that suit the programme's movie: PAL when its
// pictures are 576 lines high or it counts 25 frames a second; the current
// project's sound rate (else that of the movie's first sound track, else
// 48 kHz).
ExportSettings DefaultExportSettings(Movie movie);

// The whole export of [start, start + duration) of the movie: the export
// dialog at `defaultPath`, the chosen component's settings, the export
// with its progress dialog; a failure is reported naming its step. A DV
// stream's frames carry the timecode given. True when a file was written.
bool RunMovieExport(Movie movie, MovieTime start, MovieTime duration, MovieTime unitsPerFrame,
                    const std::string& defaultPath, CWnd* parent = nullptr,
                    const ExportTimecode& timecode = {});
