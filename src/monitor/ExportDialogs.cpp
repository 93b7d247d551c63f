/*
 * Lets the user choose an export component, a set of settings and a file name, then runs the
 * export with progress. Settings travel as short "key=value" text: the same encoder and decoder
 * serve the program's settings store, the settings files and the check of typed values. The file
 * dialog loads the stored state and scans the settings folders in its constructor, fills its
 * controls once the window exists, and from then on works through current_ and the chosen
 * exporter's index. RunMovieExport ties it together: defaults first, then the dialog, then the
 * chosen settings, which are saved before the export starts.
 */
#include "monitor/ExportDialogs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/toolkit/ProgressProcs.h"
#include "model/ModelServices.h"
#include "monitor/MonitorText.h"
#include "system/PartFiles.h"
#include "system/Paths.h"
#include "system/ProgramFolder.h"
#include "system/UserFolders.h"
#include "system/SettingsStore.h"
#include "toolbox/ResourceFormat.h"
#include "ui/CButton.h"
#include "ui/Controls.h"
#include "ui/Cursors.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

namespace {

constexpr char kRegistryKey[] = "Software\\Montaq\\Export";
constexpr long kStrExportTitle = 20536;
constexpr long kStrExportProgress = 20537;
constexpr long kStrDefaultSettings = 20538;
constexpr long kStrCurrentSettings = 20539;
constexpr long kStrSettingsFolder = 20540;
constexpr long kStrSaveSettingsTitle = 20541;
constexpr long kStrSettingsFor = 20542;
constexpr long kStrIndexValue = 20543;
constexpr long kStrMovieTo = 20544;
constexpr long kStrSoundTo = 20545;
constexpr long kStrSettingsExtension = 20547;
constexpr long kStrDeleteSettingsQuestion = 20548;
constexpr long kStrExportFailed = 20550;
constexpr long kStrSettingsFilter = 21566;
constexpr long kStrExportFilter = 21567;

// One string for the whole process, built on first use; empty means that no override is set.
std::string& RootOverride() {
  static std::string root;
  return root;
}

bool IsSound(const ExportComponentInfo& c) { return c.kind == ExportKind::Wave || c.kind == ExportKind::Aiff; }

// The label of a component in the export combo box.
std::string Label(const ExportComponentInfo& c) { return Text(IsSound(c) ? kStrSoundTo : kStrMovieTo) + c.name; }

// A component's value names in the settings.
std::string ValueName(const ExportComponentInfo& c) { return std::string(c.name) + " " + (c.extension + 1); }

// A name that is safe as one folder name: '/' and NUL become '_'.
std::string FolderName(std::string name) {
  for (char& ch : name)
    if (ch == '/' || ch == '\0') ch = '_';
  // Either name would lead to the root itself or to its parent instead of a folder below the root.
  if (name == "." || name == "..") name = "_";
  return name;
}

// Null when the control is missing or is no combo box, so callers test the result before using it.
CComboBox* Combo(CWnd* dialog, int id) { return dynamic_cast<CComboBox*>(dialog->GetDlgItem(id)); }

// False leaves the bytes as they were; an empty file counts as read and gives an empty string.
bool ReadFile(const std::filesystem::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Writes beside the final name, then renames: a crash leaves the old file
// or the new one, never half of one.
bool WriteFileSafely(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path part = sys::TempPathFor(path.string());
  sys::HeldFile hold;
  // Without the hold nothing has been written yet, so there is nothing to clean up.
  if (!hold.Hold(part)) return false;
  std::error_code ec;
  {
    // The inner scope closes the stream before the file is synced and renamed.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out || !out.flush()) {
      // Closed by hand, because the stream would otherwise still have the file open while it is
      // removed.
      out.close();
      std::filesystem::remove(part, ec);
      return false;
    }
  }
  if (sys::SyncAndRename(part, path) == 0) return true;
  std::filesystem::remove(part, ec);
  return false;
}

}  // namespace

// ---------------------------------------------------------------- settings

std::string EncodeExportSettings(const ExportSettings& s) {
  std::ostringstream out;
  // The rate is a 16.16 fixed number and only its whole part is written: 48000 << 16 becomes
  // "rate=48000". A full result reads "standard=NTSC rate=48000 bits=16 channels=2". The export
  // kind and the timecode are not stored, so the caller has to supply them.
  out << "standard=" << (s.pal ? "PAL" : "NTSC") << " rate=" << (s.sound.sampleRate >> 16)
      << " bits=" << s.sound.sampleSize << " channels=" << s.sound.numChannels;
  return out.str();
}

// Reads words split at white space, in any order, into a copy that replaces the caller's settings
// only when every word was accepted. Fields that do not appear keep the value the caller passed
// in, so callers fill in their defaults first. If a key is repeated, the last one counts.
bool DecodeExportSettings(const std::string& bytes, ExportSettings* settings) {
  ExportSettings s = *settings;
  std::istringstream in(bytes);
  std::string word;
  int fields = 0;
  while (in >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    // The whole value has to be a number: "48k" stops at the k and is refused. The test for an
    // empty value is needed because strtol then also ends on the closing NUL.
    const bool numeric = !value.empty() && *end == '\0';
    if (key == "standard" && (value == "PAL" || value == "NTSC")) {
      s.pal = value == "PAL";
    } else if (key == "rate" && numeric && number >= 1000 && number <= 192000) {
      s.sound.sampleRate = static_cast<UnsignedFixed>(number) << 16;
    } else if (key == "bits" && numeric && (number == 8 || number == 16)) {
      s.sound.sampleSize = static_cast<int16_t>(number);
    } else if (key == "channels" && numeric && (number == 1 || number == 2)) {
      s.sound.numChannels = static_cast<int16_t>(number);
    } else {
      // One unknown key or one value out of range rejects the whole text, including the fields
      // already read.
      return false;
    }
    ++fields;
  }
  // Empty or blank text would otherwise pass as valid settings that change nothing.
  if (fields == 0) return false;
  *settings = s;
  return true;
}

CExportSettingsDialog::CExportSettingsDialog(ExportSettings settings, CWnd* parent)
    : CDialog(kDlgExportSettings, parent), settings_(settings) {}

// The fields show the values for every kind, but only those that matter to the kind can be edited:
// the standard for a DV stream, the sound fields for WAVE and AIFF.
bool CExportSettingsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  const bool dv = settings_.kind == ExportKind::DVStream;
  const bool sound = settings_.kind == ExportKind::Wave || settings_.kind == ExportKind::Aiff;
  if (auto* pal = dynamic_cast<CButton*>(GetDlgItem(kCtlSettingsPal))) {
    pal->SetCheck(settings_.pal ? 1 : 0);
    pal->EnableWindow(dv);
  }
  SetDlgItemText(kCtlSettingsRate, std::to_string(settings_.sound.sampleRate >> 16));
  SetDlgItemText(kCtlSettingsBits, std::to_string(settings_.sound.sampleSize));
  SetDlgItemText(kCtlSettingsChannels, std::to_string(settings_.sound.numChannels));
  for (int id : {kCtlSettingsRate, kCtlSettingsBits, kCtlSettingsChannels})
    if (CWnd* field = GetDlgItem(id)) field->EnableWindow(sound);
  return true;
}

// Puts the typed values into the stored text form, so that the decoder's range checks apply here
// too. The standard is left out of that text because the check box has already set it in the copy.
// An empty field gives, for example, "rate=", which the decoder refuses.
void CExportSettingsDialog::OnOK() {
  ExportSettings s = settings_;
  if (auto* pal = dynamic_cast<CButton*>(GetDlgItem(kCtlSettingsPal))) s.pal = pal->GetCheck() != 0;
  const std::string text = "rate=" + GetDlgItemText(kCtlSettingsRate) + " bits=" + GetDlgItemText(kCtlSettingsBits) +
                           " channels=" + GetDlgItemText(kCtlSettingsChannels);
  // A value out of range keeps the dialog open.
  if (!DecodeExportSettings(text, &s)) {
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  // Reached only with accepted values; until then Settings() still returns what the dialog was
  // opened with.
  settings_ = s;
  EndDialog(IDOK);
}

// ---------------------------------------------------------------- dialog

std::string CCustomExportFile::SettingsRoot() {
  if (!RootOverride().empty()) return RootOverride();
  // The user's own, beside the presets: the program's folder may not be
  // writable.
  const std::string data = sys::UserDataFolder();
  return (data.empty() ? sys::ProgramFolder() : data) + "/" + Text(kStrSettingsFolder);
}

// An empty folder brings back the normal root. Set it before a dialog is constructed, because the
// constructor already scans the settings folders.
void CCustomExportFile::SetSettingsRoot(std::string folder) { RootOverride() = std::move(folder); }

std::string CCustomExportFile::SettingsFolder(const Exporter& exporter) const {
  return SettingsRoot() + "/" + FolderName(exporter.component->name);
}

CCustomExportFile::CCustomExportFile(const std::string& path, CWnd* parent)
    : CFileDialog(false, nullptr, path.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  Text(kStrExportFilter).c_str(), parent) {
  // The template and title must be in place before DoModal; the exporters are loaded here too, so
  // that OnInitDone finds them ready.
  m_ofn.templateId = kDlgExportPanel;
  m_ofn.title = Text(kStrExportTitle);
  LoadExporters();
}

void CCustomExportFile::LoadExporters() {
  exporters_.clear();
  sys::SettingsKey key;
  // When the key cannot be opened, each component starts with the defaults chosen and no current
  // settings.
  const bool haveKey = sys::OpenSettingsKey(kRegistryKey, &key) == 0;
  for (const ExportComponentInfo& c : ExportComponents()) {
    Exporter e;
    // Only the address is kept, so the component list has to outlive the dialog.
    e.component = &c;
    if (haveKey) {
      std::string bytes;
      ExportSettings probe;
      // Stored text that does not decode is ignored; the probe serves only as a test, and the
      // bytes themselves are kept.
      if (key.GetString(ValueName(c), &bytes) == 0 && DecodeExportSettings(bytes, &probe)) e.current = bytes;
      int32_t index = 0;
      // Only the lower bound is enforced here. FillSettings limits the upper end once the
      // component is chosen, since files may have gone since the index was stored.
      if (key.GetInt(ValueName(c) + " " + Text(kStrIndexValue), &index) == 0) e.index = std::max(0, index);
    }
    ScanSettingsFolder(e);
    exporters_.push_back(std::move(e));
  }
  // Sorted before current_ is set, because current_ and the combo box items are positions in this
  // vector.
  std::sort(exporters_.begin(), exporters_.end(),
            [](const Exporter& a, const Exporter& b) { return std::string(a.component->name) < b.component->name; });
}

// Rebuilds the file list from disk, creating the folder if needed. Since this may shift positions,
// callers that scan again follow with FillSettings to bring the index and the combo box into line.
void CCustomExportFile::ScanSettingsFolder(Exporter& exporter) {
  exporter.files.clear();
  const std::filesystem::path folder = SettingsFolder(exporter);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::filesystem::remove(folder, ec);  // a file of that name
    if (!std::filesystem::create_directories(folder, ec)) {
      MessageBeep(0);
      // The component stays usable with an empty file list; only the defaults and the current
      // settings are then offered.
      return;
    }
  }
  std::string extension = Text(kStrSettingsExtension);
  // Both extensions are lowered, so the comparison ignores case.
  std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec) || entry.file_size(ec) == 0) continue;
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext != extension) continue;
    Exporter::File file;
    file.name = entry.path().stem().string();
    if (!ReadFile(entry.path(), &file.bytes)) break;
    exporter.files.push_back(std::move(file));
  }
  // A directory is listed in no fixed order, while the index counts into this list; sorting gives
  // the same files the same positions each time.
  std::sort(exporter.files.begin(), exporter.files.end(),
            [](const Exporter::File& a, const Exporter::File& b) { return a.name < b.name; });
}

void CCustomExportFile::OnInitDone() {
  CComboBox* combo = Combo(this, kCtlExporter);
  if (!combo) return;
  combo->ResetContent();
  // Items are added in vector order, so an item number can be used directly as a position in
  // exporters_.
  for (const Exporter& e : exporters_) combo->AddString(Label(*e.component));
  // The component last used, or the first.
  const std::string last = LastExportComponent();
  int item = 0;
  for (size_t i = 0; i < exporters_.size(); ++i)
    if (last == exporters_[i].component->name) item = static_cast<int>(i);
  combo->SetCurSel(item);
  // This call sets current_, which the other handlers depend on. With no exporters, item 0 is
  // refused and current_ stays at -1.
  ChooseExporter(item);
}

void CCustomExportFile::ChooseExporter(int item) {
  // Also catches the -1 a combo box gives when nothing is selected.
  if (item < 0 || item >= static_cast<int>(exporters_.size())) return;
  current_ = item;
  // The file name takes the component's extension.
  if (IsOpen()) {
    const std::string name = GetFileName();
    if (!name.empty()) SetControlText(edt1, ApplyExportExtension(name, *exporters_[item].component));
    // The file list shows the kind's files.
    if (const int filter = ExportFilterIndex(Text(kStrExportFilter), *exporters_[item].component))
      SelectFilter(filter);
  }
  // The empty name keeps the index this component already had, so switching between components
  // does not lose their choices.
  FillSettings({});
  // Every component here has its settings dialog.
  if (CWnd* options = GetDlgItem(kCtlExportOptions)) options->EnableWindow(true);
}

// Refills the settings combo box and settles the index. A name selects that file, or the defaults
// if it is not listed; an empty name keeps the index within the list.
void CCustomExportFile::FillSettings(const std::string& selectName) {
  Exporter* e = Current();
  CComboBox* combo = Combo(this, kCtlExportSettings);
  if (!e) return;
  const int count = static_cast<int>(e->files.size());
  if (!selectName.empty()) {
    e->index = 0;
    // Items 0 and 1 are the defaults and the current settings, so files[0] is item 2.
    for (int i = 0; i < count; ++i)
      if (e->files[i].name == selectName) e->index = i + 2;
  } else {
    // With 3 files the last item is 4, which is count + 1.
    e->index = std::clamp(e->index, 0, count + 1);
  }
  if (combo) {
    combo->ResetContent();
    combo->AddString(Text(kStrDefaultSettings));
    combo->AddString(Text(kStrCurrentSettings));
    for (const Exporter::File& f : e->files) combo->AddString(f.name);
    combo->SetCurSel(e->index);
  }
  SetButtons();
}

void CCustomExportFile::SetButtons() {
  Exporter* e = Current();
  if (!e) return;
  // The defaults cannot be saved, nor can item 1 before any current settings exist. Deleting needs
  // a file.
  const bool save = e->index >= 2 || (e->index == 1 && e->current.has_value());
  if (CWnd* b = GetDlgItem(kCtlExportSaveSettings)) b->EnableWindow(save);
  if (CWnd* b = GetDlgItem(kCtlExportDeleteSettings)) b->EnableWindow(e->index >= 2);
}

// Starts from 48 kHz and replaces it with the first usable rate found. Without a movie, that
// starting value and the struct's own defaults are returned.
ExportSettings DefaultExportSettings(Movie movie) {
  ExportSettings s;
  // The unsigned literal matters: 48000 << 16 is 3145728000, more than a signed 32-bit int can
  // hold.
  s.sound.sampleRate = 48000u << 16;
  if (!movie) return s;
  s.pal = GetMovieTimeScale(movie) == 25;
  if (Track video = GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType)) {
    Fixed w = 0, h = 0;
    GetTrackDimensions(video, &w, &h);
    // Track dimensions are 16.16 fixed numbers, so the shift gives whole lines.
    if ((h >> 16) == 576) s.pal = true;
  }
  // The project's rate; else the rate the programme's sound plays at.
  const NLModelDocument* document = GetCurrentDocument();
  // Without a document the rate is 0, which fails the range test and lets the movie's sound track
  // decide.
  const uint32_t project = document ? document->GetSoundSampleRate() >> 16 : 0;
  if (project >= 1000 && project <= 192000) {
    s.sound.sampleRate = UnsignedFixed(project) << 16;
  } else if (Track sound = GetMovieIndTrackType(movie, 1, SoundMediaType, movieTrackMediaType)) {
    // A sound medium's time scale normally equals its sample rate.
    const TimeScale rate = GetMediaTimeScale(GetTrackMedia(sound));
    if (rate >= 1000 && rate <= 192000) s.sound.sampleRate = UnsignedFixed(rate) << 16;
  }
  return s;
}

// Lays the chosen bytes over the defaults. Item 0, item 1 without current settings, and bytes that
// do not decode all end with the defaults and the component's kind.
ExportSettings CCustomExportFile::ChosenSettings() {
  ExportSettings s = defaults_;
  Exporter* e = Current();
  if (!e) return s;
  s.kind = e->component->kind;
  if (e->index == 1 && e->current) {
    DecodeExportSettings(*e->current, &s);
  } else if (e->index >= 2 && e->index - 2 < static_cast<int>(e->files.size())) {
    // The scan does not check what a file contains, so a listed file may fail here; the decoder
    // then leaves the defaults untouched.
    DecodeExportSettings(e->files[e->index - 2].bytes, &s);
  }
  s.kind = e->component->kind;
  return s;
}

void CCustomExportFile::OnOptions() {
  Exporter* e = Current();
  if (!e) return;
  // The dialog opens with whatever is chosen now, so a settings file can be the starting point for
  // new current settings.
  CExportSettingsDialog dialog(ChosenSettings(), this);
  if (dialog.DoModal() != IDOK) return;
  // The result becomes the current settings even when a file was chosen; the file itself is not
  // changed. It stays in memory until SaveRegistry.
  e->current = EncodeExportSettings(dialog.Settings());
  e->index = 1;
  if (CComboBox* combo = Combo(this, kCtlExportSettings)) combo->SetCurSel(1);
  SetButtons();
}

// Saves a copy of the chosen bytes, either the current settings or an existing file, under a name
// the user picks. The defaults have no bytes of their own, so nothing happens for them.
void CCustomExportFile::OnSaveSettings() {
  Exporter* e = Current();
  if (!e) return;
  std::string bytes, name;
  if (e->index == 1 && e->current) {
    bytes = *e->current;
    name = Text(kStrCurrentSettings);
  } else if (e->index >= 2 && e->index - 2 < static_cast<int>(e->files.size())) {
    bytes = e->files[e->index - 2].bytes;
    name = e->files[e->index - 2].name;
  } else {
    return;
  }
  const std::filesystem::path folder = SettingsFolder(*e);
  std::error_code ec;
  // The folder may have gone since it was last scanned, and the save dialog is about to open in
  // it.
  if (!std::filesystem::is_directory(folder, ec)) {
    std::filesystem::remove(folder, ec);
    if (!std::filesystem::create_directories(folder, ec)) {
      MessageBeep(0);
      return;
    }
  }
  const std::string extension = Text(kStrSettingsExtension);
  // The dialog takes its default extension without the leading character. The text must not be
  // empty, as substr(1) would then throw.
  CFileDialog save(false, extension.substr(1).c_str(),
                   (folder / (Text(kStrSettingsFor) + name + extension)).string().c_str(),
                   OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, Text(kStrSettingsFilter).c_str(), this);
  save.m_ofn.title = Text(kStrSaveSettingsTitle);
  if (save.DoModal() != IDOK) return;
  const std::filesystem::path chosen = save.GetPathName();
  if (std::filesystem::is_directory(chosen, ec) || !WriteFileSafely(chosen, bytes)) {
    MessageBeep(0);
    return;
  }
  ScanSettingsFolder(*e);
  // Selects the new file by its name without extension. If it was saved in another folder, the
  // scan does not list it, and the defaults are chosen unless a file of that name is here as well.
  FillSettings(chosen.stem().string());
}

void CCustomExportFile::OnDeleteSettings() {
  Exporter* e = Current();
  if (!e || e->index < 2 || e->index - 2 >= static_cast<int>(e->files.size())) return;
  // Remembered so that the selection can stay near the same place after the list is rebuilt.
  const int position = e->index - 2;
  const std::string name = e->files[position].name;
  const std::filesystem::path path =
      std::filesystem::path(SettingsFolder(*e)) / (name + Text(kStrSettingsExtension));
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) {
    const std::string question = toolbox::FormatResource(kStrDeleteSettingsQuestion, name);
    // The second button is the default, so pressing Enter at once does not delete.
    if (AfxMessageBox(question, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES) return;
    std::filesystem::remove(path, ec);
  }
  // The list comes from disk again, so a file that could not be removed appears once more.
  ScanSettingsFolder(*e);
  const int count = static_cast<int>(e->files.size());
  // Moves to the file that took the deleted one's place, or to the new last one. Deleting position
  // 2 of 3 leaves count 2 and gives min(2, 1) + 2 = 3.
  e->index = count == 0 ? 1 : std::min(position, count - 1) + 2;
  // With no files left, the choice falls to the current settings if there are any, else to the
  // defaults.
  if (count == 0) e->index = e->current ? 1 : 0;
  FillSettings({});
}

bool CCustomExportFile::OnFileNameOK() {
  // A name without the kind's extension gets it; the name so changed is
  // shown, and only a second OK takes it (and asks before replacing a file
  // of that name), so no file is written under a name nobody saw.
  const Exporter* e = Current();
  if (!e) return false;
  const std::string path = GetPathName();
  const std::string wanted = ApplyExportExtension(path, *e->component);
  // False lets the dialog go on. The second OK ends here, because the name then already has the
  // extension.
  if (path.empty() || wanted == path) return false;
  SetControlText(edt1, sys::NameOf(wanted));
  if (const int filter = ExportFilterIndex(Text(kStrExportFilter), *e->component)) SelectFilter(filter);
  MessageBeep(0);
  // True keeps the dialog open.
  return true;
}

bool CCustomExportFile::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The low word holds the control's id and the high word its notification code.
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (id == kCtlExporter && code == CBN_SELCHANGE) {
    if (CComboBox* combo = Combo(this, kCtlExporter)) ChooseExporter(combo->GetCurSel());
    return true;
  }
  if (id == kCtlExportSettings && code == CBN_SELCHANGE) {
    // The index is stored with the component, and no selection (-1) counts as the defaults.
    if (Exporter* e = Current())
      if (CComboBox* combo = Combo(this, kCtlExportSettings)) e->index = std::max(0, combo->GetCurSel());
    SetButtons();
    return true;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case kCtlExportOptions: OnOptions(); return true;
      case kCtlExportSaveSettings: OnSaveSettings(); return true;
      case kCtlExportDeleteSettings: OnDeleteSettings(); return true;
      default: break;
    }
  }
  // Everything else, OK and Cancel included, goes to the base dialog.
  return CFileDialog::OnCommand(wParam, lParam);
}

// Writes the values under the same names LoadExporters reads, for all components and not just the
// chosen one.
void CCustomExportFile::SaveRegistry() {
  sys::SettingsKey key;
  if (sys::CreateSettingsKey(kRegistryKey, &key) != 0) return;
  for (const Exporter& e : exporters_) {
    // A component without current settings writes none, which leaves any stored value as it is.
    if (e.current) key.SetString(ValueName(*e.component), *e.current);
    key.SetInt(ValueName(*e.component) + " " + Text(kStrIndexValue), e.index);
  }
  if (const Exporter* e = const_cast<CCustomExportFile*>(this)->Current())
    RememberExportComponent(e->component->name);
}

// ---------------------------------------------------------------- export

bool RunMovieExport(Movie movie, MovieTime start, MovieTime duration, MovieTime unitsPerFrame,
                    const std::string& defaultPath, CWnd* parent, const ExportTimecode& timecode) {
  CCustomExportFile dialog(defaultPath, parent);
  // Has to come before ChosenSettings, which builds on these defaults.
  dialog.SetDefaultSettings(DefaultExportSettings(movie));
  if (dialog.DoModal() != IDOK || !dialog.Current()) return false;
  const ExportComponentInfo& component = *dialog.Current()->component;
  const std::string path = ApplyExportExtension(dialog.GetPathName(), component);
  ExportSettings settings = dialog.ChosenSettings();
  // Set after the settings were chosen, since the timecode belongs to this export and is not part
  // of the stored text.
  settings.timecode = timecode;
  // Saved before the export runs, so the choices are remembered even when it fails or is
  // cancelled.
  dialog.SaveRegistry();

  ExportResult result;
  {
    // The wait cursor and the progress dialog end with this block, before any failure message
    // appears.
    CWaitCursor wait;
    FractionProgress progress(static_cast<UINT>(kStrExportProgress));
    // The callback hands the result of Report back to ExportMovie with each fraction.
    result = ExportMovie(movie, start, duration, unitsPerFrame, path, settings,
                         [&](double fraction) { return progress.Report(fraction); });
  }
  if (result.ok()) return true;
  // A cancel is the user's own choice: no message.
  if (result.error != userCanceledErr)
    AfxMessageBox(ExportFailureText(kStrExportFailed, result),
                  MB_OK | MB_ICONEXCLAMATION);
  return false;
}
