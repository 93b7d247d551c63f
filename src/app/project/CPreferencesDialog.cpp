/*
 * Shows the preferences as a sheet of eight pages and writes the choices back to the program-wide
 * preferences, the open project and its document's editors. A page loads the stored values in its
 * constructor or in OnInitDialog, and writes them in OnApply; on most pages DoDataExchange moves
 * them between members and controls in between. ApplyAll drives this: it first has the active page
 * take over its controls, then calls the pages' OnApply in a fixed order and stops at the first
 * that refuses. Without a document or a preferences object the pages show defaults and skip what
 * they cannot write. The index of the page last open is kept for the next sheet of the same run.
 */
#include "app/project/CPreferencesDialog.h"

#include <QFontMetrics>
#include <QTabBar>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <strings.h>

#include "app/CMontaqDoc.h"
#include "app/CPresetsUtils.h"
#include "app/CaptureSound.h"
#include "app/project/CProjectWindow.h"
#include "dv/DVFW.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLProjectEditor.h"
#include "editing/NLSequencer.h"
#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "foundation/CPSPreferences.h"
#include "foundation/NLFSSpecArray.h"
#include "foundation/Utilities.h"
#include "media/codec/NLNoxDVCodec.h"
#include "model/NLNInputFilter.h"
#include "model/NLProjectPreferences.h"
#include "toolbox/FileSpec.h"
#include "ui/Controls.h"
#include "ui/DataExchange.h"
#include "ui/ModalAnswers.h"

namespace {

// The ids are unique within one page only. 1079 is link-on-drop on the sequencer page and the
// first choice on the capture page, and 1089 is both the capture sound and the first live output
// box, so a lookup has to be made on the page that owns the control.
enum : int {
  kCtlGroupA = 1056,
  kCtlGroupB = 1059,
  kCtlGroupC = 1064,
  kCtlGroupD = 1067,
  kCtlPlaybackOption = 1070,
  kCtlBrowse = 1071,
  kCtlWorkFolder = 1072,
  kCtlWorkFree = 1073,
  kCtlFrameSkip = 1074,
  kCtlPreset = 1075,
  kCtlPresetDescription = 1076,
  kCtlDropFrame = 1077,
  kCtlShowVideoFrames = 1078,
  kCtlLinkOnDrop = 1079,
  kCtlCaptureChoice1 = 1079,
  kCtlCaptureChoice2 = 1080,
  kCtlCaptureChoice3 = 1081,
  kCtlCaptureNumber1 = 1082,
  kCtlCaptureNumber2 = 1083,
  kCtlCaptureLevel = 1085,
  kCtlCaptureOption = 1088,
  kCtlCaptureSound = 1089,
  kCtlLive1 = 1089,
  kCtlLive2 = 1090,
  kCtlLive3 = 1091,
  kCtlLiveMode = 1092,
  kCtlDrives = 1093,
  kCtlMoveUp = 1095,
  kCtlMoveDown = 1097,
  kCtlAdd = 1098,
  kCtlRemove = 1099,
  kCtlDVBackend = 1100,
};
constexpr long kStrChooseFolder = 19042;
constexpr long kStrFirstCaptureChoice = 23020;  // three texts for each combo box
constexpr int kCaptureChoices = 3;
// What serves the DV devices, shown on the capture page.
constexpr long kStrDVBackendNone = 23029;
constexpr long kStrDVBackendSimulated = 23030;
constexpr long kStrDVBackendFireWire = 23031;
constexpr long kStrDVBackendReplay = 23032;  // %s: the packet file's name

// Absent, and any value that is none of the listed ones, gives the text for no backend.
long DVBackendText(DVFWBackendKind kind) {
  switch (kind) {
    case DVFWBackendKind::FireWire:
      return kStrDVBackendFireWire;
    case DVFWBackendKind::Simulated:
      return kStrDVBackendSimulated;
    case DVFWBackendKind::Replay:
      return kStrDVBackendReplay;
    case DVFWBackendKind::Absent:
      break;
  }
  return kStrDVBackendNone;
}
constexpr int kDriveListExtent = 1000;

// The index of a page in the order in which the sheet adds them, so a change of that order changes
// what it means. It is not stored between runs.
int gLastPage = 0;

// A command message carries the control's id in the low word and the notification in the high
// word. The range includes both ends, so one call covers a whole run of ids.
bool Clicked(WPARAM wParam, int first, int last) {
  const int id = LOWORD(wParam);
  return HIWORD(wParam) == BN_CLICKED && id >= first && id <= last;
}
bool SelectionChanged(WPARAM wParam, int first, int last) {
  const int id = LOWORD(wParam);
  return HIWORD(wParam) == CBN_SELCHANGE && id >= first && id <= last;
}

// May be null; the pages test it before each use.
CPSPreferences* Prefs() { return gPreferences; }

// A path that gives no spec is tried again by its parent folder, so a folder not made yet can
// still show its volume's free space. When both fail the text is empty.
std::string FreeSpaceText(const std::string& path) {
  FSSpec spec{};
  if (PathToFSSpec(path, &spec) != noErr && PathToFSSpec(
          std::filesystem::path(path).parent_path().string(), &spec) != noErr)
    return {};
  unsigned char text[64] = {};
  FormatByteSize(text, int64_t(GetFreeDiskKB(&spec)));
  // The text is a Pascal string: its first byte is the length and the characters start at the
  // second.
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace

// ---- project window ----

CProjectWindowPrefs::CProjectWindowPrefs(CProjectDirector* director)
    : CPropertyPage(kDlgPrefsProjectWindow),
      values(director ? director->GetLayout() : SProjectLayout::Defaults()),
      director_(director) {}

// Runs in both directions. Each value is copied to a local of the type the exchange needs,
// exchanged, and copied back, so the same lines fill the controls and read them.
void CProjectWindowPrefs::DoDataExchange(CDataExchange* dx) {
  for (size_t i = 0; i < values.shown.size(); ++i) {
    int checked = values.shown[i] ? 1 : 0;
    DDX_Check(dx, ProjectWindowPrefs::kCheckBoxIds[i], checked);
    values.shown[i] = checked != 0;
  }
  unsigned columns = unsigned(values.gridColumns);
  DDX_Text(dx, ProjectWindowPrefs::kGridColumnsEdit, columns);
  DDV_MinMaxUInt(dx, columns, ProjectWindowPrefs::kMinGridColumns,
                 ProjectWindowPrefs::kMaxGridColumns);
  values.gridColumns = long(columns);
}

// False stops the sheet from closing. Without a director there is nothing to write and the page
// succeeds.
bool CProjectWindowPrefs::OnApply() {
  // The director marks the project modified only for a changed record.
  if (director_ && !values.Apply(*director_)) return false;
  return CPropertyPage::OnApply();
}

bool CProjectWindowPrefs::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (Clicked(wParam, 1049, 1056) ||
      (LOWORD(wParam) == ProjectWindowPrefs::kGridColumnsEdit && HIWORD(wParam) == EN_CHANGE))
    SetModified(true);
  return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- playback ----

CLuminoPlaybackPrefs::CLuminoPlaybackPrefs() : CPropertyPage(kDlgPrefsPlayback) {
  if (CPSPreferences* p = Prefs()) {
    // The stored number counts against the button order: 2 is button 0 and 1 is button 1. OnApply
    // uses the same subtraction, 2 - (2 - v) = v, so a value that was not touched comes back
    // unchanged. Group B counts upwards from 1 instead, so it takes 1 off here and adds 1 there.
    buttonA = int(2 - p->GetPlaybackA());
    buttonB = p->GetPlaybackB() - 1;
    buttonC = int(2 - p->GetPlaybackC());
    buttonD = int(2 - p->GetPlaybackD());
    option = p->GetPlaybackFlag();
  }
}

void CLuminoPlaybackPrefs::DoDataExchange(CDataExchange* dx) {
  DDX_Radio(dx, kCtlGroupA, buttonA);
  DDX_Radio(dx, kCtlGroupB, buttonB);
  DDX_Radio(dx, kCtlGroupC, buttonC);
  DDX_Radio(dx, kCtlGroupD, buttonD);
  DDX_Check(dx, kCtlPlaybackOption, option);
}

bool CLuminoPlaybackPrefs::OnApply() {
  if (CPSPreferences* p = Prefs()) {
    // A group with no button set keeps its value.
    if (buttonA >= 0) p->SetPlaybackA(2 - buttonA);
    if (buttonB >= 0) p->SetPlaybackB(short(buttonB + 1));
    if (buttonC >= 0) p->SetPlaybackC(2 - buttonC);
    if (buttonD >= 0) p->SetPlaybackD(2 - buttonD);
    p->SetPlaybackFlag(uint8_t(option != 0));
  }
  return CPropertyPage::OnApply();
}

bool CLuminoPlaybackPrefs::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (Clicked(wParam, 1056, 1070)) SetModified(true);
  return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- media drives ----

CMediaDrivePage::CMediaDrivePage(CMontaqDoc* document)
    : CPropertyPage(kDlgPrefsMediaDrives), document_(document) {
  // The project's own folder comes first; the program's folder is used only when the project has
  // none.
  NLProjectPreferences* project = document ? document->GetProjectPreferences() : nullptr;
  if (project) {
    workFolder_ = project->GetStoredMediaFolder().substr(0, 260);
    drives_ = project->GetSpecList();
  }
  if (workFolder_.empty() && Prefs()) workFolder_ = Prefs()->GetWorkFolder();
}

std::string CMediaDrivePage::DriveLine(const std::string& path) const {
  char line[600];
  // A very long path is cut to the buffer, but in the list's text only; drives_ keeps the path
  // whole.
  std::snprintf(line, sizeof line, "(%s)  %s", FreeSpaceText(path).c_str(), path.c_str());
  return line;
}

void CMediaDrivePage::ShowWorkFolder() {
  CWnd* label = GetDlgItem(kCtlWorkFolder);
  if (label) {
    CRect r;
    label->GetClientRect(&r);
    const QFontMetrics metrics(label->GetSafeHwnd()->font());
    // The shortened path is for the label alone, measured in the label's font with 10 pixels to
    // spare. workFolder_ stays complete, since OnApply writes it.
    label->SetWindowText(CompactPathForWindow(
        [&](const std::string& text) {
          return metrics.horizontalAdvance(QString::fromStdString(text));
        },
        r.Width() - 10, workFolder_));
  }
  SetDlgItemText(kCtlWorkFree, FreeSpaceText(workFolder_));
}

// Rebuilds the whole list from drives_ after each change, so lines and vector share their indexes
// and selected_ can be used on both.
void CMediaDrivePage::FillList(int select) {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(kCtlDrives));
  if (!list) return;
  list->ResetContent();
  list->SetHorizontalExtent(kDriveListExtent);
  for (const std::string& drive : drives_) list->AddString(DriveLine(drive));
  // The wanted index is brought into range: after the last of three drives is removed, 2 becomes
  // 1. An empty list needs its own case, because clamp requires a low bound that is not above the
  // high one.
  selected_ = drives_.empty() ? -1 : std::clamp(select, 0, int(drives_.size()) - 1);
  list->SetCurSel(selected_);
  EnableButtons();
}

void CMediaDrivePage::EnableButtons() {
  // The three buttons depend only on whether there is a drive at all. A move past either end is
  // caught in OnCommand.
  for (int id : {kCtlMoveUp, kCtlMoveDown, kCtlRemove})
    if (CWnd* button = GetDlgItem(id)) button->EnableWindow(!drives_.empty());
}

bool CMediaDrivePage::OnInitDialog() {
  ShowWorkFolder();
  // The program's current media folder is chosen when it still exists.
  int select = 0;
  const std::string current = Prefs() ? Prefs()->GetMediaFolder() : std::string();
  // With an error code is_directory answers false for a folder that cannot be reached, where it
  // would otherwise throw.
  std::error_code ec;
  if (!current.empty() && std::filesystem::is_directory(current, ec))
    for (size_t i = 0; i < drives_.size(); ++i)
      if (strcasecmp(drives_[i].c_str(), current.c_str()) == 0) select = int(i);
  // Without a match the first drive is selected.
  FillList(select);
  return true;
}

// Empty when no drive is selected, which makes OnApply leave the program's media folder as it is.
std::string CMediaDrivePage::GetMediaPath() const {
  return selected_ >= 0 && selected_ < int(drives_.size()) ? drives_[size_t(selected_)]
                                                           : std::string();
}

bool CMediaDrivePage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(kCtlDrives));
  if (id == kCtlDrives && HIWORD(wParam) == LBN_SELCHANGE && list) {
    selected_ = list->GetCurSel();
    return true;
  }
  if (HIWORD(wParam) != BN_CLICKED) return CPropertyPage::OnCommand(wParam, lParam);
  // An empty answer means that the user cancelled, and the cases below then change nothing. Browse
  // and Add both start from the work folder.
  auto chooseFolder = [&]() {
    ui::FolderChoiceRequest request;
    request.title = LoadAppString(kStrChooseFolder);
    request.initialFolder = workFolder_;
    return ui::CurrentModalAnswers().ChooseFolder(request);
  };
  switch (id) {
    case kCtlBrowse:
      if (auto folder = chooseFolder()) {
        workFolder_ = folder->substr(0, 260);
        ShowWorkFolder();
        SetModified(true);
      }
      return true;
    case kCtlAdd:
      if (auto folder = chooseFolder()) {
        drives_.push_back(*folder);
        // The new drive is the last one and becomes the selected one.
        FillList(int(drives_.size()) - 1);
        SetModified(true);
      }
      return true;
    case kCtlRemove:
      if (selected_ >= 0 && selected_ < int(drives_.size())) {
        drives_.erase(drives_.begin() + selected_);
        // The same index now names the drive that followed the removed one; FillList corrects it
        // when the last one went.
        FillList(selected_);
        SetModified(true);
      }
      return true;
    case kCtlMoveUp:
    case kCtlMoveDown: {
      const int other = selected_ + (id == kCtlMoveUp ? -1 : 1);
      // Up on the first drive gives -1 and down on the last gives the size, and both do nothing.
      // The test of selected_ is needed as well: with no selection, down would give 0 and look
      // valid.
      if (selected_ >= 0 && other >= 0 && other < int(drives_.size())) {
        std::swap(drives_[size_t(selected_)], drives_[size_t(other)]);
        FillList(other);
        SetModified(true);
      }
      return true;
    }
    default:
      return CPropertyPage::OnCommand(wParam, lParam);
  }
}

bool CMediaDrivePage::OnApply() {
  // An untouched page writes nothing, so that pressing OK does not mark the project modified.
  if (!IsModified()) return CPropertyPage::OnApply();
  FSSpec spec{};
  MakeFileSpecFromPath(workFolder_, &spec);  // a missing folder is fine
  if (document_ && document_->GetProjectEditor()) document_->GetProjectEditor()->SetWorkFolder(workFolder_);
  if (NLProjectPreferences* project = document_ ? document_->GetProjectPreferences() : nullptr)
    project->SetSpecList(drives_);
  // The program's preferences get the same folders, so a project without a work folder of its own
  // starts from this one.
  if (CPSPreferences* p = Prefs()) {
    p->SetWorkFolder(workFolder_);
    NLFSSpecArray list;
    for (const std::string& drive : drives_) {
      FSSpec drive_spec{};
      // A drive whose path gives no spec is missing from the program's list; the project's list
      // above keeps it.
      if (PathToFSSpec(drive, &drive_spec) == noErr) list.AddSpec(drive_spec);
    }
    p->SetFolderList(&list);
    const std::string chosen = GetMediaPath();
    if (!chosen.empty()) p->SetMediaFolder(chosen.c_str());
  }
  if (document_) document_->SetModifiedFlag(true);
  return CPropertyPage::OnApply();
}

// ---- draft mode ----

CPenciloPage::CPenciloPage() : CPropertyPage(kDlgPrefsDraft) {}

// -1 for a value that is not in the table. The combo box then shows no entry, and OnApply leaves
// the stored value alone.
int CPenciloPage::EntryOf(long frameSkip) {
  for (size_t i = 0; i < std::size(kFrameSkips); ++i)
    if (kFrameSkips[i] == frameSkip) return int(i);
  return -1;
}

bool CPenciloPage::OnInitDialog() {
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kCtlFrameSkip))) {
    combo->ResetContent();
    // OnApply uses the combo box's index directly in kFrameSkips, so the entries have to stand in
    // the table's order.
    for (int skip : kFrameSkips) combo->AddString(std::to_string(skip));
    combo->SetCurSel(Prefs() ? EntryOf(Prefs()->GetDraftFrameSkip()) : -1);
  }
  return true;
}

bool CPenciloPage::OnApply() {
  auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kCtlFrameSkip));
  const int entry = combo ? combo->GetCurSel() : -1;
  // No entry chosen (a stored value not in the list): nothing is written.
  if (entry >= 0 && entry < int(std::size(kFrameSkips)) && Prefs())
    Prefs()->SetDraftFrameSkip(kFrameSkips[entry]);
  return CPropertyPage::OnApply();
}

bool CPenciloPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (SelectionChanged(wParam, kCtlFrameSkip, kCtlFrameSkip)) SetModified(true);
  return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- project ----

CProjectPrefs::CProjectPrefs(CMontaqDoc* document)
    : CPropertyPage(kDlgPrefsProject),
      document_(document),
      presets_(std::make_unique<CPresetsUtils>(CMontaqDoc::PresetFolder())) {}

CProjectPrefs::~CProjectPrefs() = default;

// The combo box shows names without the extension, while the folder's list has them with it, so it
// is added back before comparing.
NLPreset* CProjectPrefs::FindPreset(const std::string& name) {
  const std::string file = name + CPresetsUtils::Extension();
  const auto& names = presets_->GetNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == file) return presets_->GetPreset(i);
  return nullptr;
}

// Finds the listed preset that would give the project the settings it already has. It compares
// contents and not names, so a renamed preset still matches; of several equal ones the first is
// returned.
NLPreset* CProjectPrefs::FindProjectPreset() {
  NLProjectPreferences* project = document_ ? document_->GetProjectPreferences() : nullptr;
  if (!project) return nullptr;
  // A preset's parts of the settings block, as the project holds them.
  ProjectSettingsBlock own{};
  project->MakePreset()->CopyToProjectSettings(own);
  for (size_t i = 0; i < presets_->GetNames().size(); ++i) {
    NLPreset* preset = presets_->GetPreset(i);
    if (!preset) continue;
    // Both blocks start as zeros, so the parts a preset does not write are equal and memcmp can
    // compare the blocks whole. A fresh block for each preset keeps the last one's values out.
    ProjectSettingsBlock listed{};
    preset->CopyToProjectSettings(listed);
    if (std::memcmp(own, listed, sizeof own) == 0) return preset;
  }
  return nullptr;
}

namespace {
std::string NameWithoutExtension(const std::string& file) {
  const std::string ext = CPresetsUtils::Extension();
  // The name must be longer than the extension, so a file called by the extension alone keeps its
  // name and does not become an empty entry.
  if (file.size() > ext.size() && file.compare(file.size() - ext.size(), ext.size(), ext) == 0)
    return file.substr(0, file.size() - ext.size());
  return file;
}
}  // namespace

bool CProjectPrefs::OnInitDialog() {
  NLProjectPreferences* project = document_ ? document_->GetProjectPreferences() : nullptr;
  auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kCtlPreset));
  const NLPreset* own = FindProjectPreset();
  if (combo) {
    for (size_t i = 0; i < presets_->GetNames().size(); ++i) {
      combo->AddString(NameWithoutExtension(presets_->GetNames()[i]));
      // Compares pointers, which works because FindProjectPreset returns an object of this same
      // list. When no preset matches, the combo box stays without a selection.
      if (own && presets_->GetPreset(i) == own) combo->SetCurSel(int(i));
    }
  }
  // The project's own description, whether or not a listed preset holds it.
  std::string text = project ? project->GetFirstName() : std::string();
  if (CWnd* description = GetDlgItem(kCtlPresetDescription)) description->SetWindowText(text);
  return true;
}

// Only remembers the preset and shows its description; the project changes in OnApply. chosen_
// belongs to presets_, which lives as long as the page.
bool CProjectPrefs::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (SelectionChanged(wParam, kCtlPreset, kCtlPreset)) {
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kCtlPreset));
    const int index = combo ? combo->GetCurSel() : -1;
    if (index >= 0) {
      chosen_ = FindPreset(combo->GetLBText(index));
      if (chosen_)
        if (CWnd* description = GetDlgItem(kCtlPresetDescription))
          description->SetWindowText(chosen_->GetDescription());
      SetModified(true);
    }
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

bool CProjectPrefs::OnApply() {
  NLProjectPreferences* project = document_ ? document_->GetProjectPreferences() : nullptr;
  // Only a preset the user chose, and only when it changes the project.
  if (chosen_ && project && chosen_ != FindProjectPreset()) document_->ApplyProjectPreset(*chosen_);
  return CPropertyPage::OnApply();
}

// ---- sequencer ----

CSequencerPrefs::CSequencerPrefs(CMontaqDoc* document)
    : CPropertyPage(kDlgPrefsSequencer), document_(document) {
  if (document && document->GetSequencer())
    showVideoFrames = document->GetSequencer()->GetShowVideoFrames() ? 1 : 0;
  if (NLNInputFilter* composition = document ? document->GetTopComposition() : nullptr)
    dropFrame = composition->IsDropFrame() ? 1 : 0;
  if (NLCompositionEditor* editor = document ? document->GetCompositionEditor() : nullptr)
    linkOnDrop = editor->GetLinkOnDrop() ? 1 : 0;
}

bool CSequencerPrefs::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // PAL timecode has no drop frames.
  if (CWnd* box = GetDlgItem(kCtlDropFrame)) box->EnableWindow(gProjectIsPAL == 0);
  return true;
}

void CSequencerPrefs::DoDataExchange(CDataExchange* dx) {
  DDX_Check(dx, kCtlDropFrame, dropFrame);
  DDX_Check(dx, kCtlShowVideoFrames, showVideoFrames);
  DDX_Check(dx, kCtlLinkOnDrop, linkOnDrop);
}

bool CSequencerPrefs::OnApply() {
  NLSequencer* sequencer = document_ ? document_->GetSequencer() : nullptr;
  // Set only when it differs, so an unchanged box leaves the sequencer alone.
  if (sequencer && sequencer->GetShowVideoFrames() != (showVideoFrames != 0))
    sequencer->SetShowVideoFrames(showVideoFrames != 0);
  NLCompositionEditor* editor = document_ ? document_->GetCompositionEditor() : nullptr;
  NLNInputFilter* composition = document_ ? document_->GetTopComposition() : nullptr;
  // A disabled box still delivers its state through the data exchange, so PAL is tested again here
  // before the flag is written.
  if (editor && composition && !gProjectIsPAL && composition->IsDropFrame() != (dropFrame != 0)) {
    editor->SetCompositionDropFrame(dropFrame != 0);
    document_->SetModifiedFlag(true);  // the flag is saved with the project
  }
  if (editor) editor->SetLinkOnDrop(linkOnDrop != 0);
  return CPropertyPage::OnApply();
}

bool CSequencerPrefs::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (Clicked(wParam, 1077, 1079)) SetModified(true);
  return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- live output ----

CPrestoPrefs::CPrestoPrefs() : CPropertyPage(kDlgPrefsLiveOutput) {
  if (CPSPreferences* p = Prefs()) {
    option1 = p->GetLiveOutput1();
    option2 = p->GetLiveOutput2();
    option3 = p->GetLiveOutput3();
    mode = int(p->GetLiveOutputMode());
  }
}

void CPrestoPrefs::DoDataExchange(CDataExchange* dx) {
  DDX_Check(dx, kCtlLive1, option1);
  DDX_Check(dx, kCtlLive2, option2);
  DDX_Check(dx, kCtlLive3, option3);
  // The id is that of the group's first button and `mode` is the index within the group, -1 when
  // none is set; OnApply writes the mode only from 0 up.
  DDX_Radio(dx, kCtlLiveMode, mode);
}

bool CPrestoPrefs::OnApply() {
  if (CPSPreferences* p = Prefs()) {
    p->SetLiveOutput1(uint8_t(option1 != 0));
    p->SetLiveOutput2(uint8_t(option2 != 0));
    p->SetLiveOutput3(uint8_t(option3 != 0));
    // The first box is the DV output option: the decoded frames follow it
    // at once.
    SetDVOutputOption(option1 != 0);
    // The two bytes derived from the mode follow the loader's rule.
    if (mode >= 0) p->SetLiveOutputMode(mode);
  }
  return CPropertyPage::OnApply();
}

bool CPrestoPrefs::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (Clicked(wParam, 1089, 1094)) SetModified(true);
  return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- capture ----

int CCapturePrefs::LevelButton(long level) { return level < 33 ? 0 : level < 66 ? 1 : 2; }
// The three buttons stand for fixed levels, chosen so that each one reads back as itself: 0 is
// below 33, 65 is below 66, and 100 is above both. A stored level in between shows the nearest
// band's button and becomes that button's level when applied: 50 shows the middle one and is
// written as 65. No button counts as the first.
long CCapturePrefs::LevelOfButton(int button) { return button <= 0 ? 0 : button == 1 ? 65 : 100; }

CCapturePrefs::CCapturePrefs(CMontaqDoc*) : CPropertyPage(kDlgPrefsCapture) {
  if (CPSPreferences* p = Prefs()) {
    choice1 = int(p->GetCaptureChoice1());
    choice2 = int(p->GetCaptureChoice2());
    choice3 = int(p->GetCaptureChoice3());
    number1 = std::to_string(p->GetCaptureNumber1());
    number2 = std::to_string(p->GetCaptureNumber2());
    level = LevelButton(p->GetCaptureLevel());
    // The check box asks for each captured clip's name (what capture reads).
    option = p->GetCaptureCheck() != 0 ? 1 : 0;
    sound = CaptureSoundChoiceOfMode(p->GetCaptureSound());
  }
}

bool CCapturePrefs::OnInitDialog() {
  // The id runs on through the three boxes: box b, entry i has text 23020 + 3 * b + i, so the last
  // is 23028. It advances only while a box is being filled, so the numbering relies on all three
  // being in the template.
  long id = kStrFirstCaptureChoice;
  for (int combo : {kCtlCaptureChoice1, kCtlCaptureChoice2, kCtlCaptureChoice3})
    if (auto* box = dynamic_cast<CComboBox*>(GetDlgItem(combo)))
      for (int i = 0; i < kCaptureChoices; ++i) box->AddString(LoadAppString(id++));
  if (auto* box = dynamic_cast<CComboBox*>(GetDlgItem(kCtlCaptureSound)))
    FillCaptureSoundChoices(*box);
  const DVFWBackendKind backend = DVFWSelectedBackend();
  std::string devices = LoadAppString(DVBackendText(backend));
  // Only this text has a place for a name. The folder is dropped so that the line stays short.
  if (backend == DVFWBackendKind::Replay) {
    devices = FormatWithOneString(
        devices, std::filesystem::path(DVFWSelectedReplayFile()).filename().string());
  }
  SetDlgItemText(kCtlDVBackend, devices);
  // Comes after the boxes are filled, since an index can be selected only once its entry exists.
  UpdateData(false);
  return true;
}

void CCapturePrefs::DoDataExchange(CDataExchange* dx) {
  DDX_CBIndex(dx, kCtlCaptureChoice1, choice1);
  DDX_CBIndex(dx, kCtlCaptureChoice2, choice2);
  DDX_CBIndex(dx, kCtlCaptureChoice3, choice3);
  DDX_CBIndex(dx, kCtlCaptureSound, sound);
  DDX_Text(dx, kCtlCaptureNumber1, number1);
  DDX_Text(dx, kCtlCaptureNumber2, number2);
  DDX_Radio(dx, kCtlCaptureLevel, level);
  DDX_Check(dx, kCtlCaptureOption, option);
}

bool CCapturePrefs::OnApply() {
  if (CPSPreferences* p = Prefs()) {
    p->SetCaptureChoice1(choice1);
    p->SetCaptureChoice2(choice2);
    p->SetCaptureChoice3(choice3);
    // Text that is no number gives 0.
    p->SetCaptureNumber1(std::strtol(number1.c_str(), nullptr, 10));
    p->SetCaptureNumber2(std::strtol(number2.c_str(), nullptr, 10));
    // Writes one of the three fixed levels, even when the stored one lay between them.
    p->SetCaptureLevel(LevelOfButton(level));
    p->SetCaptureCheck(option != 0 ? 1 : 0);
    // The choice that shows the stored channels keeps them as stored (two
    // modes take all four); no choice keeps them too.
    if (sound >= 0 && sound != CaptureSoundChoiceOfMode(p->GetCaptureSound()))
      p->SetCaptureSound(CaptureSoundModeOfChoice(sound));
  }
  return CPropertyPage::OnApply();
}

bool CCapturePrefs::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (Clicked(wParam, 1084, 1088) || SelectionChanged(wParam, 1079, 1081) ||
      SelectionChanged(wParam, kCtlCaptureSound, kCtlCaptureSound))
    SetModified(true);
  return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- the sheet ----

namespace {
// Takes the director from the first view that sits in a project window. Without such a window the
// result is null, and the project window page shows the default layout and applies nothing.
CProjectDirector* DirectorOf(CMontaqDoc* document) {
  if (!document) return nullptr;
  for (CView* view : document->GetViews())
    if (auto* frame = dynamic_cast<CProjectWindow*>(view->GetParentFrame()))
      return frame->Director();
  return nullptr;
}
}  // namespace

// The pages are members and are built here, before any window exists, so their constructors read
// the stored values now. A page can therefore be applied without ever having been shown.
CPreferencesDialog::CPreferencesDialog(CMontaqDoc* document, unsigned captionId, CWnd* parent,
                                       int firstPage)
    : CPropertySheet(LoadAppString(long(captionId)), parent, UINT(gLastPage)),
      projectWindow_(DirectorOf(document)),
      mediaDrives_(document),
      project_(document),
      sequencer_(document),
      capture_(document) {
  (void)firstPage;  // the page last closed on wins
  // This order gives the tabs their places and the indexes that gLastPage and SelectPage use.
  for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{
           &projectWindow_, &playback_, &mediaDrives_, &draft_, &project_, &sequencer_,
           &liveOutput_, &capture_})
    AddPage(page);
}

void CPreferencesDialog::SelectPage(int index) { SetActivePage(index); }

bool CPreferencesDialog::OnInitDialog() {
  // The base class goes first, because the tabs can be measured only once they exist.
  const bool result = CPropertySheet::OnInitDialog();
  // The sheet is as wide as its widest page; its eight tabs need more. It
  // widens until they all show in one row (a row that scrolls hides pages
  // a user then does not find), and its buttons keep to its right edge.
  CTabCtrl* tabs = GetTabControl();
  auto* bar = tabs ? qobject_cast<QTabBar*>(tabs->GetSafeHwnd()) : nullptr;
  if (!bar || bar->count() == 0) return result;
  // The width from the left edge of the first tab to the right edge of the last. Tabs from 0 to
  // 519 need 520 pixels; in a bar of 450 that gives 520 - 450 + 4 = 74 more.
  const int need = bar->tabRect(bar->count() - 1).right() + 1 - bar->tabRect(0).left();
  const int more = need - bar->width() + 4;
  if (more <= 0) return result;
  QWidget* sheet = GetSafeHwnd();
  bar->setUsesScrollButtons(false);
  bar->resize(bar->width() + more, bar->height());
  for (int id : {int(IDOK), int(IDCANCEL), int(ID_APPLY_NOW)})
    if (CWnd* button = GetDlgItem(id))
      button->GetSafeHwnd()->move(button->GetSafeHwnd()->pos() + QPoint(more, 0));
  // A sheet of fixed size ignores a resize beyond its limits, so these are lifted, the sheet is
  // widened, and the new size is fixed again.
  sheet->setMinimumSize(0, 0);
  sheet->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  sheet->resize(sheet->width() + more, sheet->height());
  sheet->setFixedSize(sheet->size());
  return result;
}

int CPreferencesDialog::LastPage() { return gLastPage; }
void CPreferencesDialog::SetLastPage(int index) { gLastPage = index; }

bool CPreferencesDialog::ApplyAll() {
  CPropertyPage* current = GetActivePage();
  // The active page's controls may hold entries that its members do not have yet. This takes them
  // over, and a refused entry ends the call before a page has written.
  if (current && current->GetSafeHwnd() && !current->OnKillActive()) return false;
  // The project window and playback pages hold their values from the
  // start and always write; the others write only once shown.
  const std::initializer_list<CPropertyPage*> order = {
      &projectWindow_, &playback_, &mediaDrives_, &draft_,
      &project_,       &sequencer_, &liveOutput_, &capture_};
  for (CPropertyPage* page : order) {
    const bool always = page == &projectWindow_ || page == &playback_;
    // A page without a window has never been opened, so the user cannot have changed it.
    if (!always && !page->GetSafeHwnd()) continue;
    if (!page->OnApply()) {
      // The refusing page is brought to the front so that the entry can be corrected. Pages
      // earlier in the order have written by then and are not undone.
      SetActivePage(page);
      return false;
    }
  }
  // Only after every page has succeeded; UpdateApply then sets the Apply button from the cleared
  // flags.
  for (int i = 0; i < GetPageCount(); ++i) GetPage(i)->SetModified(false);
  UpdateApply();
  return true;
}

void CPreferencesDialog::OnOK() {
  // Taken before ApplyAll, which can switch to another page when one refuses.
  gLastPage = GetActiveIndex();
  if (ApplyAll()) EndDialog(IDOK);
}

void CPreferencesDialog::OnCancel() {
  gLastPage = GetActiveIndex();
  CPropertySheet::OnCancel();
}

bool CPreferencesDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Apply leaves the sheet open whether or not the pages accept.
  if (LOWORD(wParam) == ID_APPLY_NOW && HIWORD(wParam) == BN_CLICKED) {
    ApplyAll();
    return true;
  }
  return CPropertySheet::OnCommand(wParam, lParam);
}

void ShowPreferences(CMontaqDoc* document, CWnd* parent) {
  CPreferencesDialog sheet(document, kStrPreferencesCaption, parent);
  // The result is not needed: by the time OK closes the sheet the pages have written their values
  // themselves.
  sheet.DoModal();
}
