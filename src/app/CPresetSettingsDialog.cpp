/*
 * Builds a new preset from a copy of an existing one and saves it in the preset folder. Settings
 * pass through three shapes: the dialog's controls, the Radios indexes and a PresetFormat, which
 * is written back into the copied preset. OnOK drives the path: it reads the controls, checks the
 * name, converts the radios, writes format and description, then calls Save. MakeDVPreset converts
 * fixed radio states in the same way, without a dialog or a file.
 */
#include "app/CPresetSettingsDialog.h"

#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "model/NLPreset.h"
#include "movie/CodecTable.h"
#include "movie/MovieErrors.h"
#include "ui/CEdit.h"
#include "ui/DataExchange.h"
#include "ui/MessageBox.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace ps = project_settings;

namespace {

// Rates in 16.16 fixed point, indexed by the rate radio: 0x7D00 is 32000, 0xAC44 is 44100 and
// 0xBB80 is 48000.
constexpr uint32_t kRates[3] = {0x7D000000, 0xAC440000, 0xBB800000};

std::string StringOr(unsigned id, const char* fallback) {
  std::string s = LoadAppString(long(id));
  return s.empty() ? fallback : s;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The compressor's name as the codec lists give it; empty for a codec the
// machine does not have.
std::string CompressorName(uint32_t codecType) {
  CodecInfo info;
  const OSErr err = GetCodecInfo(&info, codecType, nullptr);
  if (err == noCodecErr || err == codecOpenErr) return {};
  if (err != noErr) Failure(err, 0);
  // typeName is a Pascal string: its first byte is the length, limited here so that the copy stays
  // inside the array.
  const size_t length = std::min<size_t>(info.typeName[0], sizeof info.typeName - 1);
  return std::string(reinterpret_cast<const char*>(info.typeName + 1), length);
}

}  // namespace

CPresetSettingsDialog::CPresetSettingsDialog(const NLPreset& preset, CPresetsUtils& utils,
                                             CWnd* parent)
    : CDialog(kDlgPresetSettings, parent),
      preset_(std::make_unique<NLPreset>(preset)),
      utils_(utils),
      radios_(RadiosFor(ReadPresetFormat(preset))),
      name_(StringOr(unsigned(kStrDefaultPresetName), "Untitled Preset")) {}

CPresetSettingsDialog::~CPresetSettingsDialog() = default;

CPresetSettingsDialog::Radios CPresetSettingsDialog::RadiosFor(const PresetFormat& f) {
  Radios r;
  r.standard = (f.flags & ps::kFlagPAL) ? 1 : 0;
  r.aspect = (f.flags & ps::kFlagWide) ? 1 : 0;
  r.rate = -1;
  for (int i = 0; i < 3; ++i)
    if (f.sampleRate == kRates[i]) r.rate = i;
  // Any setting other than 0 selects radio 0, which FormatFor turns into 2.
  r.fields = f.fieldSetting == 0 ? 1 : 0;
  return r;
}

// Starts from base so that what the radios do not cover, such as depth, spatial quality and the
// other flag bits, is carried over. PAL gives 720 x 576 at 600/24 = 25 frames a second, NTSC 720 x
// 480 at 2997/100 = 29.97.
PresetFormat CPresetSettingsDialog::FormatFor(const Radios& r, const PresetFormat& base) {
  PresetFormat f = base;
  f.sampleSize = 16;
  f.channels = 2;
  const bool pal = r.standard == 1, wide = r.aspect == 1;
  f.codecType = ps::DVCodecTypeFor(pal, wide);
  f.width = 720;
  f.height = pal ? 576 : 480;
  f.rateNumerator = pal ? 600 : 2997;
  f.rateDenominator = pal ? 24 : 100;
  f.flags = (f.flags & ~(ps::kFlagPAL | ps::kFlagWide)) | (pal ? ps::kFlagPAL : 0) |
            (wide ? ps::kFlagWide : 0);
  if (r.rate >= 0 && r.rate < 3) f.sampleRate = kRates[r.rate];
  f.fieldSetting = r.fields == 0 ? 2 : 0;
  return f;
}

std::unique_ptr<NLPreset> CPresetSettingsDialog::MakeDVPreset(bool pal, int rate,
                                                               const std::string& name) {
  auto preset = MakeDefaultPreset();
  Radios radios;
  radios.standard = pal ? 1 : 0;
  radios.aspect = 0;
  radios.rate = rate;
  radios.fields = 0;
  const PresetFormat f = FormatFor(radios, ReadPresetFormat(*preset));
  WritePresetFormat(*preset, f);
  SetPresetDescription(*preset, BuildPresetDescription(f, CompressorName(f.codecType)));
  preset->SetPresetName(name.c_str());
  return preset;
}

std::string CPresetSettingsDialog::FileNameFor(const std::string& name) {
  const std::string ext = CPresetsUtils::Extension();
  // With the extension ".mtp", "Trip" becomes "Trip.mtp" and "Trip.mtp" stays as it is; the
  // comparison is case-sensitive.
  if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
    return name;
  return name + ext;
}

bool CPresetSettingsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* edit = static_cast<CEdit*>(GetDlgItem(kCtlPresetName))) {
    edit->LimitText(256);
    edit->SetFocus();
  }
  // False because the focus was set here; true would let the dialog choose the focus itself.
  return false;
}

void CPresetSettingsDialog::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kCtlPresetName, name_);
  DDX_Radio(dx, kCtlPresetStandard, radios_.standard);
  DDX_Radio(dx, kCtlPresetAspect, radios_.aspect);
  DDX_Radio(dx, kCtlPresetRate, radios_.rate);
  DDX_Radio(dx, kCtlPresetFields, radios_.fields);
}

void CPresetSettingsDialog::OnOK() {
  if (!UpdateData(true)) return;
  // The name becomes a file name, so an empty one or one with a path character is refused and the
  // dialog stays open.
  const std::string bad = StringOr(kStrPresetBadChars, "\\/:*?\"<>|");
  if (name_.empty() || name_.find_first_of(bad) != std::string::npos) {
    AfxMessageBox(StringOr(kStrPresetBadName, "A preset name cannot hold these characters: ") +
                      bad,
                  MB_OK | MB_ICONEXCLAMATION);
    if (CWnd* edit = GetDlgItem(kCtlPresetName)) edit->SetFocus();
    return;
  }
  PresetFormat f = FormatFor(radios_, ReadPresetFormat(*preset_));
  WritePresetFormat(*preset_, f);
  SetPresetDescription(*preset_, BuildPresetDescription(f, CompressorName(f.codecType)));
  fileName_ = FileNameFor(name_);
  preset_->SetPresetName(name_.c_str());
  // A refused replacement leaves saved_ false, yet the dialog still ends with IDOK, so callers ask
  // Saved() and not the dialog's result.
  saved_ = Save(fileName_);
  EndDialog(IDOK);
}

bool CPresetSettingsDialog::Save(const std::string& fileName) {
  std::string path = utils_.GetFolderPath();
  if (!path.empty() && path.back() != '/') path += '/';
  path += fileName;
  if (FileExists(path)) {
    // fileName comes from FileNameFor and so ends with the extension; the subtraction cannot go
    // below zero.
    std::string shown = fileName.substr(0, fileName.size() - CPresetsUtils::Extension().size());
    char tail[300];
    std::snprintf(tail, sizeof tail, " '%s'?", shown.c_str());
    if (AfxMessageBox(StringOr(kStrPresetReplace, "Replace the preset") + tail,
                      MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return false;
  }
  NLPresetFile file(path);
  file.SavePreset(*preset_);
  utils_.RescanPresetFolder();
  return true;
}
