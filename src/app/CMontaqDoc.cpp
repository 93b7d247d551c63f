#include "app/CMontaqDoc.h"

#include "app/NLMonitor.h"

#include <QWidget>

#include "app/base/CGenericException.h"
#include "app/base/MonitorCommands.h"
#include "app/base/TimelineCommands.h"
#include "app/base/TransportCommands.h"
#include "app/CGraphicDebugWindow.h"
#include "app/CMontaqChildWnd.h"
#include "app/CMontaqApp.h"
#include "app/CPresetsDialog.h"
#include "app/DVDriver.h"
#include "app/ShellDirectors.h"
#include "dialogs/DialogLayer.h"
#include "editing/EditingServices.h"
#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "foundation/Preferences.h"
#include "model/NLHeader.h"
#include "model/NLProjectPreferences.h"
#include "movie/CodecLibraries.h"
#include "system/Paths.h"
#include "system/SettingsStore.h"
#include "ui/CFrameWnd.h"
#include "ui/Cursors.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

std::string gPresetFolder;
CPSInitDialog* gStatusWindow = nullptr;

// The status window of one new, open or save: shown at once, destroyed when
// the step ends, whichever way.
class StatusWindow {
 public:
  explicit StatusWindow(unsigned messageId) {
    RepaintMainWindowNow();
    auto* dialog = new CPSInitDialog();
    if (dialog->Create(kDlgInitStatus, AfxGetMainWnd())) {
      dialog->SetMessage(messageId);
      dialog->ShowNow();
      gStatusWindow = dialog;
    } else {
      delete dialog;
    }
  }
  ~StatusWindow() { Destroy(); }
  void SetMessage(unsigned id) {
    if (gStatusWindow) gStatusWindow->SetMessage(id);
  }
  static void Destroy() {
    if (!gStatusWindow) return;
    CDialog* dialog = gStatusWindow;
    gStatusWindow = nullptr;
    DestroyModelessDialog(&dialog);
  }
};

std::string ToLower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string LeafOf(const std::string& path) { return sys::NameOf(path); }

// "Show.mtq" -> ".mtq"; none -> "".
std::string ExtensionOf(const std::string& leaf) {
  size_t dot = leaf.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : leaf.substr(dot);
}

bool InList(UINT id, std::initializer_list<std::pair<UINT, UINT>> ranges) {
  for (auto [lo, hi] : ranges)
    if (id >= lo && id <= hi) return true;
  return false;
}

void ShowRefusal(unsigned formatId, const std::string& leaf) {
  const std::string text = FormatWithOneString(LoadAppString(long(formatId)), leaf);
  ShowErrorBox(text.c_str(), 0, kIconWarning, 0);
}

// A failure of a save, reported where the user sees it.
void ReportFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const CTCLException& e) {
    ReportError(e.error, e.message, 0);
  } catch (const CException& e) {
    e.ReportError();
  }
}

// A format with up to two "%s", filled in order; "%%" is a percent sign and
// anything else is copied as it stands.
std::string FillFormat(const std::string& format, const std::string& a, const std::string& b) {
  std::string out;
  int used = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (format[i + 1] == 's' && used < 2) {
        out += used++ == 0 ? a : b;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

int AskWithFormat(unsigned formatId, const std::string& title, unsigned actionId, UINT type) {
  std::string format = LoadAppString(long(formatId));
  if (format.empty()) format = "Save %s before %s?";
  return AfxMessageBox(FillFormat(format, title, LoadAppString(long(actionId))),
                       type | MB_ICONEXCLAMATION);
}

}  // namespace

CPSInitDialog* ProjectStatusWindow() { return gStatusWindow; }

// What the project editor asks of the document.
class CMontaqDoc::EditorServices : public NLProjectEditorServices {
 public:
  explicit EditorServices(CMontaqDoc& doc) : doc_(doc) {}
  std::string LoadString(long id) override { return LoadAppString(id); }
  // Nested pairs show one wait cursor.
  void BeginWaitCursor() override {
    if (depth_++ == 0) wait_ = std::make_unique<CWaitCursor>();
  }
  void EndWaitCursor() override {
    if (depth_ > 0 && --depth_ == 0) wait_.reset();
  }
  void SetModifiedFlag() override { doc_.SetModifiedFlag(true); }
  // The program pane lets go of the programme while media files go, and
  // takes a fresh copy of it afterwards.
  void ReloadMovieMedia(const std::function<void()>& change) override {
    if (NLMonitor* monitor = doc_.GetMonitor())
      monitor->ReloadMovieMedia(change);
    else
      change();
  }
  // The still-image dialog and conversion, when the program has them;
  // without them the picture is refused as no movie.
  std::string ConvertStillImage(const std::string& imagePath) override {
    const auto& import = GetShellWindowMakers().importStillImage;
    if (!import) return {};
    std::string movie = import(doc_, imagePath);
    if (movie.empty()) Failure(userCanceledErr, 0);
    return movie;
  }

 private:
  CMontaqDoc& doc_;
  std::unique_ptr<CWaitCursor> wait_;
  int depth_ = 0;
};

void CMontaqDoc::SetPresetFolder(std::string folder) { gPresetFolder = std::move(folder); }
const std::string& CMontaqDoc::PresetFolder() { return gPresetFolder; }

CMontaqDoc::CMontaqDoc() : editorServices_(std::make_unique<EditorServices>(*this)) {
  MapDocumentCommands();
}

CMontaqDoc::~CMontaqDoc() {
  StatusWindow::Destroy();
  InstallDVOutputHooks(false);
}

void CMontaqDoc::InstallDVOutputHooks(bool install) {
  if (!install) {
    SetDVOutputHooks({});
    return;
  }
  DVOutputHooks hooks;
  hooks.start = [this](bool prime) { StartDVOutput(prime); };
  hooks.stop = [this](bool giveBack) { StopDVOutput(giveBack); };
  hooks.postNullTask = [this] { NLOMFDoc::PostTask(nullptr); };
  SetDVOutputHooks(std::move(hooks));
}

NLProjectEditorServices* CMontaqDoc::ProjectEditorServices() { return editorServices_.get(); }

// ---- new ----

bool CMontaqDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  return NewProject();
}

bool CMontaqDoc::NewProject() {
  projectFrame_ = GetViews().empty() ? nullptr : GetViews().front()->GetParentFrame();
  ProjectSettingsBlock settings{};
  {
    CPresetsDialog presets(settings, gPresetFolder);
    if (presets.DoModal() != IDOK) return false;
  }
  CWaitCursor wait;
  StatusWindow status(kStrStatusNewProject);
  try {
    NLOMFDoc::NewProject(settings);
    WriteTVStandard(!gProjectIsPAL);
    DoRenderCommand(kCmdAddRenderVideoTrack);
    DoRenderCommand(kCmdAddRenderAudioTrack);
    CreateDirectors(true);
    ShowDocumentWindows();
  } catch (...) {
    StatusWindow::Destroy();
    DestroyProjectFrames();
    throw;
  }
  SetModifiedFlag(false);
  NLOMFDoc::PostTask(nullptr);
  InstallDVOutputHooks(true);
  return true;
}

// ---- open ----

bool CMontaqDoc::RefusesToOpen(const std::string& path) {
  const std::string leaf = LeafOf(path);
  const std::string ext = ToLower(ExtensionOf(leaf));
  std::string projectExt = ToLower(LoadAppString(long(kStrProjectExtension)));
  if (projectExt.empty()) projectExt = ".mtq";
  if (ext != projectExt && ext != ".kpq" && ext != ".wpq") {
    ShowRefusal(kStrOpenWrongExtension, leaf);
    return true;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    ShowRefusal(kStrOpenMissingFile, leaf);
    return true;
  }
  return false;
}

bool CMontaqDoc::OnOpenDocument(const std::string& path) {
  RepaintMainWindowNow();
  if (RefusesToOpen(path)) return false;
  // Loaded while the project is read: its monitors will show pictures.
  if (CMontaqApp* app = TheMontaqApp(); app && app->MonitorTemplate()) movie::LoadCodecLibrariesAhead();
  struct stat st {};
  ::stat(path.c_str(), &st);
  if (st.st_size == 0) {
    // An empty project file: a new project that will be saved there.
    SetPathName(path);
    return NewProject();
  }
  projectFrame_ = GetViews().empty() ? nullptr : GetViews().front()->GetParentFrame();
  CWaitCursor wait;
  StatusWindow status(kStrStatusOpenProject);
  try {
    SetPathName(path);
    SetEnginePath(path);
    OpenProject(path);
    WriteTVStandard(!gProjectIsPAL);
    status.SetMessage(kStrStatusNewProject);
    CreateDirectors(false);
    ShowDocumentWindows();
  } catch (const CTCLException& e) {
    StatusWindow::Destroy();
    DestroyProjectFrames();
    if (e.error == memFullErr) throw CGenericException(kStrOpenOutOfMemory, memFullErr);
    throw;
  } catch (...) {
    StatusWindow::Destroy();
    DestroyProjectFrames();
    throw;
  }
  SetModifiedFlag(GetHeader() && GetHeader()->GetChangedWhileReading());
  InstallDVOutputHooks(true);
  return true;
}

// ---- save ----

bool CMontaqDoc::OnSaveDocument(const std::string& path) {
  CWnd* foreground = AfxGetMainWnd();
  const std::string previous = CDocument::GetPathName();
  CWaitCursor wait;
  StatusWindow status(kStrStatusSaveProject);
  NotifyDependents(kNoticeStoreWindowState, nullptr);
  // While the project is written its path is the target, where the media
  // paths stored relative to it start; the framework takes the new path
  // itself once the save succeeded.
  const std::string title = GetTitle();
  auto restore = [&] {
    SetPathName(previous, false);
    SetTitle(title);
  };
  SetPathName(path, false);
  try {
    SaveProject(path);
  } catch (...) {
    // The path stays; the document stays modified.
    restore();
    StatusWindow::Destroy();
    throw;
  }
  restore();
  NLOMFDoc::PostTask(nullptr);
  SetModifiedFlag(false);
  StatusWindow::Destroy();
  if (foreground && foreground->GetSafeHwnd()) foreground->SetFocus();
  return true;
}

bool CMontaqDoc::ReportedSave(const std::function<bool()>& save) {
  try {
    return save();
  } catch (...) {
    ReportFailure(std::current_exception());
    return false;
  }
}

bool CMontaqDoc::DoFileSave() {
  const std::string path = CDocument::GetPathName();
  // The file's read-only attribute: no one may write it (whoever runs us).
  struct stat st {};
  const bool readOnly = !path.empty() && ::stat(path.c_str(), &st) == 0 &&
                        (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return ReportedSave([&] { return DoSave(readOnly ? std::string() : path, true); });
}

bool CMontaqDoc::SaveModified() {
  if (!IsModified()) return true;
  const std::string name = GetTitle().empty() ? std::string("Untitled") : GetTitle();
  std::string format = LoadAppString(long(kStrSaveChangesQuestion));
  if (format.empty()) format = "Save changes to %s?";
  switch (AfxMessageBox(FillFormat(format, name, {}), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
      return false;
    case IDYES:
      return DoFileSave();
    default:
      return true;
  }
}

void CMontaqDoc::OnFileSaveCopy() {
  const bool modified = IsModified();
  ReportedSave([&] { return DoSave(std::string(), false); });
  SetModifiedFlag(modified);
}

bool CMontaqDoc::ConfirmSaveUntitled(unsigned actionStringId) {
  if (!CDocument::GetPathName().empty()) return true;
  switch (AskWithFormat(kStrConfirmSaveUntitled, GetTitle(), actionStringId, MB_YESNOCANCEL)) {
    case IDYES:
      return DoFileSave();
    case IDNO:
      return true;
    default:
      return false;
  }
}

bool CMontaqDoc::ConfirmSaveBeforeAction(unsigned actionStringId) {
  if (!IsModified()) return true;
  if (AskWithFormat(kStrConfirmSaveBeforeAction, GetTitle(), actionStringId, MB_OKCANCEL) != IDOK)
    return false;
  return DoFileSave();
}

// ---- close ----

void CMontaqDoc::OnCloseDocument() {
  {
    CWaitCursor wait;
    CloseGraphicDebugWindow();
    NLOMFDoc::PostTask(nullptr);
    NotifyDependents(kNoticeDocumentClosing, nullptr);
    InstallDVOutputHooks(false);
    try {
      CloseProject();
    } catch (const CTCLException&) {
      // The project goes whatever its codec says.
    }
  }
  sequencerFrame_ = nullptr;
  monitorFrame_ = nullptr;
  projectFrame_ = nullptr;
  RepaintMainWindowNow();
  CDocument::OnCloseDocument();  // may delete this
}

void CMontaqDoc::DestroyProjectFrames() {
  for (CWndRef<CFrameWnd>* frame : {&monitorFrame_, &sequencerFrame_}) {
    if (CFrameWnd* window = *frame) window->DestroyWindow();
    *frame = nullptr;
  }
}

// ---- windows ----

void CMontaqDoc::CreateDirectors(bool) {
  CMontaqApp* app = TheMontaqApp();
  // The sequencer and monitor windows come from the templates the program
  // installs at start-up; without them (the shell on its own, as in its
  // tests) a project has its project window only.
  if (app && app->SequencerTemplate()) {
    sequencerFrame_ = app->SequencerTemplate()->CreateNewFrame(this, nullptr);
    if (!sequencerFrame_) throw CGenericException(kStrSequencerFrameFailed, errno);
  }
  if (app && app->MonitorTemplate()) {
    // The monitors' first picture should not wait for the codec libraries.
    movie::LoadCodecLibrariesAhead();
    monitorFrame_ = app->MonitorTemplate()->CreateNewFrame(this, nullptr);
    if (!monitorFrame_) throw CGenericException(kStrMonitorFrameFailed, errno);
  }
  // The controls window follows this project from now on.
  if (gControlsDirector != nullptr) gControlsDirector->SetDocument(this);
  StatusWindow::Destroy();
}

void CMontaqDoc::ShowDocumentWindows() {
  RepaintMainWindowNow();
  for (CFrameWnd* frame : {sequencerFrame_, monitorFrame_}) {
    if (auto* child = dynamic_cast<CMontaqChildWnd*>(frame))
      child->InitialShow(this);
    else if (frame)
      frame->InitialUpdateFrame(this, true);
    // A window that could not show the project ends the open (the failure
    // is held, not shown, while the project opens).
    if (const std::exception_ptr failed = CMontaqApp::HeldFailure()) std::rethrow_exception(failed);
  }
  EnableToolTips(GetPrefInt(kPrefToolTips, 1) != 0);
}

void CMontaqDoc::EnableToolTips(bool enable) {
  // Every window of the project's three frames: ribbons, buttons and the
  // views that draw their own buttons.
  for (CFrameWnd* frame : {projectFrame_, monitorFrame_, sequencerFrame_}) {
    QWidget* peer = frame != nullptr ? frame->GetSafeHwnd() : nullptr;
    if (peer == nullptr) continue;
    // The tip is found by the nearest window that takes tips, asked for
    // the tool under the pointer: the windows that hold controls, and the
    // views, take them; the controls themselves leave them to those.
    auto holdsControls = [](QWidget* w) {
      for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (CWnd::FromHandle(c) != nullptr) return true;
      return false;
    };
    frame->EnableToolTips(enable);
    for (QWidget* child : peer->findChildren<QWidget*>()) {
      CWnd* window = CWnd::FromHandle(child);
      if (window != nullptr && (dynamic_cast<CView*>(window) != nullptr || holdsControls(child)))
        window->EnableToolTips(enable);
    }
  }
}

namespace {
MonitorHooks& InstalledMonitorHooks() {
  static MonitorHooks hooks;
  return hooks;
}
}  // namespace

void SetMonitorHooks(MonitorHooks hooks) { InstalledMonitorHooks() = std::move(hooks); }
const MonitorHooks& GetMonitorHooks() { return InstalledMonitorHooks(); }

void CMontaqDoc::StopMonitorPlayback() {
  if (const auto& stop = GetMonitorHooks().stopPlayback) stop(*this);
}

void CMontaqDoc::ShowSourceClip(NLComponent* clip, const ShowSourceOptions& options) {
  std::vector<NLComponent*> one;
  if (clip) one.push_back(clip);
  ShowSourceClips(one, options);
}

void CMontaqDoc::ShowSourceClips(const std::vector<NLComponent*>& clips,
                                 const ShowSourceOptions& options) {
  if (const auto& show = GetMonitorHooks().showSourceClips) show(*this, clips, options);
}

void CMontaqDoc::ApplyProjectPreset(const NLPreset& preset) {
  NLProjectPreferences* project = GetProjectPreferences();
  if (!project) return;
  project->SetFromPreset(preset);
  ProjectSettingsBlock settings{};
  GetProjectSettings(settings);
  ApplyFormatGlobals(settings);
  WriteTVStandard(!gProjectIsPAL);
  SetModifiedFlag(true);
}

bool CMontaqDoc::WriteTVStandard(bool ntsc) {
  sys::SettingsKey key;
  if (sys::CreateSettingsKey(kDVSharedKey, &key) != 0) return false;
  return key.SetInt(kDVSharedNTSCValue, ntsc ? 1 : 0) == 0;
}

std::string CMontaqDoc::GetProjectFileTitle() const {
  std::string leaf = LeafOf(CDocument::GetPathName());
  size_t dot = leaf.rfind('.');
  if (dot != std::string::npos && dot > 0) leaf.resize(dot);
  return leaf;
}

// ---- tasks, idle, pre-routing ----

void CMontaqDoc::PostTask(CTask* task) {
  if (task) SetModifiedFlag(true);
  NLOMFDoc::PostTask(task);
}

void CMontaqDoc::OnIdle() {
  long zero = 0;
  NotifyDependents(kNoticeIdleTick, &zero);
}

bool CMontaqDoc::IsPreRouted(UINT id) {
  return InList(id, {{32773, 43999}, {57600, 57855}});
}

bool CMontaqDoc::KeepsPlaybackRunning(UINT id) {
  return InList(id, {{32774, 32775},
                     {kCmdPlay, kCmdStop},
                     {kCmdClearIn, kCmdClearMarks},
                     {32837, 32841},
                     {32864, 32864},
                     {57642, 57642}});
}

bool CMontaqDoc::KeepsUndoSlot(UINT id) {
  return InList(id, {{32773, 32775}, {32782, 32782}, {32809, 32820}, {32834, 32836},
                     {32839, 32840}, {32843, 32844}, {32854, 32854}, {32861, 32864},
                     {32868, 32868}, {32882, 32882}, {32905, 32905}, {32908, 32909},
                     {32912, 32913}, {32926, 32929}, {32931, 32931}, {32938, 32939},
                     {57642, 57644}, {57664, 57664}});
}

void CMontaqDoc::PreRouteCommand(UINT id) {
  if (!IsPreRouted(id)) return;
  if (!KeepsPlaybackRunning(id)) StopMonitorPlayback();
  if (KeepsUndoSlot(id)) return;
  NLFramewrightApp* app = TheFramewrightApp();
  const bool held = app != nullptr && app->GetCurrentTask() != nullptr;
  NLOMFDoc::PostTask(nullptr);
  if (held && app->GetCurrentTask() == nullptr) app->NoteUndoEndedBy(id);
}

namespace {

// Commands of the timeline's view that are the project's: they work from
// every window of the project while the timeline is shown.
bool IsTimelineCommand(UINT id) {
  switch (id) {
    case seq::kCmdShowSourceAtTime:
    case seq::kCmdRemoveClosingGaps:
    case seq::kCmdThreePointEdit:
    case seq::kCmdMarker:
    case seq::kCmdSpeedSettings:
    case seq::kCmdTransitionSettings:
    case seq::kCmdSetFilterLength:
    case seq::kCmdInsertFiller:
    case seq::kCmdFourPointEdit:
    case ID_SHOW_SELECTED_EFFECT:
    case kCmdTrimPreviousEdit:
    case kCmdTrimNextEdit:
      return true;
    default:
      return id >= ID_TIMELINE_BAR_FIRST && id <= ID_TIMELINE_BAR_LAST;
  }
}

// The monitor's commands, from whichever window of the project they come:
// the programme's save and export, the transport (play, play in to out,
// play to the next mark, stop), print to tape, the display modes, the
// stepping option and the programme's rebuild.
bool IsMonitorCommand(UINT id) {
  return id == ID_SAVE_MOVIE || id == ID_EXPORT_MOVIE || (id >= kCmdPlay && id <= kCmdStop) ||
         id == ID_PRINT_TO_TAPE || id == ID_MONITOR_OPTION || id == ID_REBUILD_PROGRAM ||
         (id >= kCmdProgramMode && id <= kCmdEffectMode);
}

}  // namespace

bool CMontaqDoc::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  if (code == CN_COMMAND && info == nullptr && !routingToWindow_) PreRouteCommand(id);
  if (CDocument::OnCmdMsg(id, code, extra, info)) return true;
  // A window asked on the project's behalf passes what it does not take
  // back here: it must not be asked again.
  if (routingToWindow_) return false;
  if (CFrameWnd* monitor = monitorFrame_; IsMonitorCommand(id) && monitor != nullptr) {
    // The monitor view's own table only: its route leads back here.
    if (CView* view = monitor->GetActiveView())
      return view->CWnd::OnCmdMsg(id, code, extra, info);
  }
  if (CFrameWnd* sequencer = sequencerFrame_; IsTimelineCommand(id) && sequencer != nullptr) {
    if (!IsSequencerShown()) {
      if (code != CN_UPDATE_COMMAND_UI) return false;
      static_cast<CCmdUI*>(extra)->Enable(false);
      return true;
    }
    // The selected effect shown: the timeline opens it, as its own Open
    // does, when an effect is what is selected.
    UINT routed = id;
    if (id == ID_SHOW_SELECTED_EFFECT) {
      NLSequencer* seq = GetSequencer();
      const bool effect = seq && seq->GetClipSelection().GetSelectedFilter();
      if (!effect && code == CN_UPDATE_COMMAND_UI) {
        static_cast<CCmdUI*>(extra)->Enable(false);
        return true;
      }
      if (!effect && code == CN_COMMAND && info == nullptr) return true;
      routed = ID_OPEN_SELECTION;
    }
    routingToWindow_ = true;
    bool handled = false;
    try {
      handled = sequencer->OnCmdMsg(routed, code, extra, info);
    } catch (...) {
      routingToWindow_ = false;
      throw;
    }
    routingToWindow_ = false;
    return handled;
  }
  return false;
}
