/*
 * Drives the program from start to end: it loads resources and settings, builds the frame, the
 * project template and the tool windows, handles the command line, and later takes it all down.
 * RunProgram calls InitInstance, which checks the basics and runs StartUpSteps inside one set of
 * exception handlers; a failed start goes through EndAfterFailedStart to ExitInstance. The outside
 * services come through providers_, and the window factories through g_makers, which must be set
 * before the start. Opening, creating and reverting all work on one project at a time, closing the
 * open one before the next is made. The menu handlers are bound once, in the constructor, and look
 * up the project and the directors on each call.
 */
#include "app/CMontaqApp.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <new>

#include "app/CAboutDlg.h"
#include "app/base/CGenericException.h"
#include "app/CGraphicDebugWindow.h"
#include "app/CMainFrame.h"
#include "app/HelpText.h"
#include "app/CMontaqChildWnd.h"
#include "app/CMontaqDoc.h"
#include "app/base/InterfaceUtilities.h"
#include "app/base/StandardFonts.h"
#include "dialogs/DialogLayer.h"
#include "foundation/AppStrings.h"
#include "foundation/CTask.h"
#include "foundation/Failure.h"
#include "foundation/Preferences.h"
#include "system/ProgramFolder.h"
#include "toolbox/ComponentRegistry.h"
#include "movie/EffectSequence.h"
#include "toolbox/ResourceModule.h"
#include "ui/CFileDialog.h"
#include "ui/Cursors.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

namespace {

// The first application object constructed claims this pointer, and only that object clears it
// again in its destructor. A second one made meanwhile leaves it alone.
CMontaqApp* g_montaqApp = nullptr;
// StartUpSteps reads these once while it builds the templates and directors, so makers set after
// the start do not change the windows already made.
ShellWindowMakers g_makers;

constexpr long kAccessViolation = long(0xC0000005);

}  // namespace

// An owning raw pointer: StartUpSteps fills it by releasing a unique_ptr, and ExitInstance deletes
// it. It is null before and after, so users test it first.
CToolWindowDirector* gControlsDirector = nullptr;

void SetShellWindowMakers(ShellWindowMakers makers) { g_makers = std::move(makers); }
const ShellWindowMakers& GetShellWindowMakers() { return g_makers; }

// Only the project document has a maker here. The start copes with the others being empty: plain
// child frames stand in for project frames, stub directors for the tool windows, and the sequencer
// and monitor templates are not made.
ShellWindowMakers ProgramWindowMakers() {
  ShellWindowMakers makers;
  makers.projectDocument = [] { return static_cast<CDocument*>(new CMontaqDoc()); };
  return makers;
}

CMontaqApp* TheMontaqApp() { return g_montaqApp; }

StartUpProviders StartUpProviders::Real() {
  StartUpProviders p;
  p.loadResources = [] { return toolbox::LoadProgramResources(); };
  p.freeResources = [] { toolbox::SetResourceSource(nullptr); };
  // Without an application object or a screen the answer is 32, which passes the 16-bit minimum in
  // CheckDisplayDepth, so a missing screen does not stop the start.
  p.displayDepth = [] {
    QScreen* screen = qApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
    return screen != nullptr ? screen->depth() : 32;
  };
  // Callers append file names directly, so the folder must end in a slash: "/opt/x" becomes
  // "/opt/x/". An empty folder stays empty, since a lone slash would turn "getmusic.txt" into a
  // path at the root.
  p.programFolder = [] {
    const std::string folder = sys::ProgramFolder();
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
  };
  p.registerEffectComponents = [](const std::string& folder) {
    return movie::RegisterHostEffects(folder);
  };
  // Turns Qt's yes or no into a number in the style of the Windows shell, where values up to 32
  // mean failure: 42 for opened, 2 for not opened. OnHelp relies on that limit.
  p.openWithDesktop = [](const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))) ? 42L : 2L;
  };
  return p;
}

CMontaqApp::CMontaqApp() : providers_(StartUpProviders::Real()) {
  if (g_montaqApp == nullptr) g_montaqApp = this;
  MapCommands();
}

CMontaqApp::~CMontaqApp() {
  if (g_montaqApp == this) g_montaqApp = nullptr;
}

// Null before the frame exists, and also when the main window is of another type, so callers must
// test the result.
CMainFrame* CMontaqApp::MainFrame() const { return dynamic_cast<CMainFrame*>(m_pMainWnd); }

// ---- start-up ----

bool CMontaqApp::InitInstance() {
  Step("resources");
  if (!providers_.loadResources()) {
    // This text is spelled out in the code because the program's string resources are just what
    // failed to load.
    const std::string text =
        "Cannot find the " + std::string(kResourceLibraryName) +
        " file - please make sure that you have installed the application properly.";
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // Tells ExitInstance that there is something to free; a start that failed above leaves the
  // resources alone.
  resourcesLoaded_ = true;
  // Rich text and the object services need no start here; the settings
  // live under the registry key of string 504.
  Step("framework");
  // The key and profile are set before the steps below that read stored settings, and they need
  // the loaded resources for their names.
  SetRegistryKey(LoadAppString(kStrRegistryKey));
  SetPreferenceProfile(LoadAppString(kStrRegistryKey), GetAppTitle());
  Step("display");
  if (!CheckDisplayDepth()) return false;
  Step("profile");
  LoadStdProfileSettings(4);
  Step("preferences");
  InitPreferenceSections(kStrPrefSection);
  Step("drawing");
  InitStandardFonts();
  InitStandardColors();
  RegisterSessionClipboardFormats();
  InitWheelScrollLines();
  try {
    // The flag is set only when StartUpSteps returns; an exception skips the assignment.
    // ExitInstance hands it to Shutdown. Each handler below takes the splash down before it shows
    // its message.
    startedUp_ = StartUpSteps();
    return startedUp_;
  } catch (const CException& e) {
    DestroySplash();
    e.ReportError();
    return false;
  } catch (const CTCLException& e) {
    DestroySplash();
    if (e.error == kErrNoCompressionComponent)
      ShowMessageDialog(kDlgNoCompression, 1, nullptr);
    else
      ReportError(e.error, e.message, kStrStartUpFailedFormat);
    return false;
  } catch (const std::bad_alloc&) {
    DestroySplash();
    ReportError(memFullErr, 0, kStrStartUpFailedFormat);
    return false;
  } catch (...) {
    // Whatever else ends the start is reported too: the program must not
    // end without a word.
    DestroySplash();
    ReportError(gLastError, gLastMessage, kStrStartUpFailedFormat);
    return false;
  }
}

bool CMontaqApp::CheckDisplayDepth() {
  if (providers_.displayDepth() >= 16) return true;
  AfxMessageBox(kStrDisplayTooShallow, MB_OK | MB_ICONEXCLAMATION);
  return false;
}

// Returning false or throwing both count as a failed start. What was built until then stays in the
// members, and EndAfterFailedStart and ExitInstance clear it up.
bool CMontaqApp::StartUpSteps() {
  Step("main frame");
  auto* frame = new CMainFrame();
  // Stored before LoadFrame, so that when loading fails EndAfterFailedStart can still find the
  // frame and destroy it.
  m_pMainWnd = frame;
  if (!frame->LoadFrame(kMainFrameResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) return false;
  // Maximised when it was when it last closed.
  WINDOWPLACEMENT shown;
  // Reads the whole placement first so that only the show command changes and the rectangle set by
  // LoadFrame is kept. Any stored command other than maximised, such as 2 for minimised, comes
  // back as a normal window.
  GetWindowPlacement(frame, &shown);
  shown.showCmd =
      frame->RestoredShowCommand() == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  SetWindowPlacement(frame, &shown);
  frame->UpdateWindow();

  Step("splash");
  splash_ = new CAboutDlg(true);
  // The start goes on without a splash when it cannot be created. The null pointer then makes
  // SetSplashStatus and DestroySplash do nothing.
  if (!splash_->Create(kDlgAbout, frame)) {
    delete splash_;
    splash_ = nullptr;
  }
  SetSplashStatus(kStrStatusSplash);
  // Tool tips are on when no preference has been stored. The value must be known before the
  // directors are initialised, as each is given it.
  toolTipsEnabled_ = GetPrefInt(kPrefToolTips, 1) != 0;
  SetSplashStatus(kStrStatusToolTips);

  Step("engine");
  if (!Init(LoadAppString(kStrPrefSection))) {
    DestroySplash();
    return false;
  }

  Step("movie layer version");
  // Holding Ctrl and Shift together lets the start go on with an older movie layer. The high bit
  // of each key state means the key is down, and both are needed.
  if (gQuickTimeVersion < 0x04000000 &&
      !((GetKeyState(VK_CONTROL) & 0x8000) && (GetKeyState(VK_SHIFT) & 0x8000))) {
    AfxMessageBox(kStrMovieLayerTooOld, MB_OK | MB_ICONEXCLAMATION);
    DestroySplash();
    return false;
  }

  Step("effect components");
  RegisterEffectComponents();

  Step("document manager");
  SetSplashStatus(kStrStatusDocManager);

  Step("project template");
  // Without a document maker no project template is made here, so the document methods test
  // projectTemplate_ before they use it.
  if (g_makers.projectDocument) {
    projectTemplate_ = new CMontaqMultiDocTemplate(
        129, g_makers.projectDocument,
        g_makers.projectFrame ? g_makers.projectFrame
                              : CDocTemplate::FrameFactory(&MakeNew<CMDIChildWnd>),
        &MakeNew<CView>);
    AddDocTemplate(projectTemplate_);
  }
  SetSplashStatus(kStrStatusTemplates);

  // Desktop file-type registration belongs to the installer on this
  // system; the step keeps its place and its status line.
  Step("shell types");
  SetSplashStatus(kStrStatusShellTypes);

  Step("window templates");
  if (g_makers.sequencerTemplate) sequencerTemplate_.reset(g_makers.sequencerTemplate());
  if (g_makers.monitorTemplate) monitorTemplate_.reset(g_makers.monitorTemplate());

  Step("directors");
  // The result is never null: a stub takes the place of a director whose maker is missing or
  // returns nothing. The Initialize calls below depend on this.
  auto makeDirector = [](ToolWindow which) -> std::unique_ptr<CToolWindowDirector> {
    std::unique_ptr<CToolWindowDirector> d;
    if (g_makers.director) d = g_makers.director(which);
    if (!d) d = std::make_unique<CStubDirector>();
    return d;
  };
  // The smart pointer gives up ownership here, so ExitInstance has to delete this director by
  // hand, unlike the two held as members.
  gControlsDirector = makeDirector(ToolWindow::Controls).release();
  gControlsDirector->Initialize(splash_, toolTipsEnabled_);
  effectsDirector_ = makeDirector(ToolWindow::Effects);
  effectsDirector_->Initialize(splash_, toolTipsEnabled_);
  soundMonitorDirector_ = makeDirector(ToolWindow::SoundMonitor);
  soundMonitorDirector_->Initialize(nullptr, toolTipsEnabled_);

  Step("command line");
  CCommandLineInfo info;
  if (argsGiven_)
    ParseCommandLine(info, args_);
  else
    ParseCommandLine(info);

  Step("splash gone");
  // The directors were given the splash in Initialize, so it has to live until here. It is deleted
  // now, and no director may use that pointer afterwards.
  DestroySplash();
  frame->Invalidate();
  frame->UpdateWindow();

  Step("after start");
  if (g_makers.afterStart) g_makers.afterStart();

  // Caps Lock held at start: no project, even one named on the command
  // line (a way out of a project that cannot be opened).
  if (GetKeyState(VK_CAPITAL) & 0x8000) {
    Step("command line skipped");
    return true;
  }
  Step("process command line");
  // Media files, or several files: as a drop of them on the main window (a
  // project among them opens; media go into the open project, into a new
  // one when the command line names none).
  if (argsGiven_ && (args_.size() > 1 ||
                     (args_.size() == 1 && !CMainFrame::IsProjectFileName(args_[0])))) {
    // A single project path does not get here and goes to ProcessShellCommand. For a lone "a.mov"
    // no project is named, so a new one is made first to receive it. With "a.mov" and a project
    // file, OnFileNew is skipped and the drop opens the project.
    const bool namesProject =
        std::any_of(args_.begin(), args_.end(), [](const std::string& path) {
          return CMainFrame::IsProjectFileName(path);
        });
    if (!namesProject) OnFileNew();
    frame->OnDropFiles(args_);
    return true;
  }
  return ProcessShellCommand(info);
}

void CMontaqApp::RegisterEffectComponents() {
  // A missing or unreadable file is skipped in silence.
  (void)providers_.registerEffectComponents(providers_.programFolder());
}

void CMontaqApp::SetSplashStatus(UINT id) {
  if (splash_ != nullptr) splash_->SetStatusTextId(id);
}

// May be called any number of times, as the normal start, the failure paths and the exception
// handlers all do. Clearing the pointer makes each later call do nothing.
void CMontaqApp::DestroySplash() {
  if (splash_ == nullptr) return;
  splash_->DestroyWindow();
  delete splash_;
  splash_ = nullptr;
}

// ---- shut-down ----

int CMontaqApp::ExitInstance() {
  // Runs after a failed start too, so each member here may still be empty; deleting or resetting
  // null does nothing. The directors go before the engine is shut down, and the program's
  // resources are freed only after the windows' templates.
  Step("exit: controls director");
  delete gControlsDirector;
  gControlsDirector = nullptr;
  Step("exit: effects and sound monitor directors");
  effectsDirector_.reset();
  soundMonitorDirector_.reset();
  Step("exit: engine");
  // Preferences read during a start that did not finish may be defaults:
  // they are not written over the user's.
  Shutdown(startedUp_);
  Step("exit: window templates");
  sequencerTemplate_.reset();
  monitorTemplate_.reset();
  Step("exit: resources");
  if (resourcesLoaded_) {
    providers_.freeResources();
    resourcesLoaded_ = false;
  }
  Step("exit: colours and bitmaps");
  FreeStandardColors();
  FreeBitmapCache();
  Step("exit: framework");
  return CWinApp::ExitInstance();
}

// Works from any point of failure: the splash may be gone already and the main window may not
// exist yet. The frame must be told not to store its placement before DestroyWindow, which is
// where it would be written.
int CMontaqApp::EndAfterFailedStart() {
  DestroySplash();
  // Nothing of a failed start is written over the user's settings.
  if (CMainFrame* frame = MainFrame()) frame->SetStorePlacement(false);
  if (m_pMainWnd != nullptr) m_pMainWnd->DestroyWindow();
  return ExitInstance();
}

// A failed start returns 1 whatever ExitInstance answered, and the message loop is never entered.
int CMontaqApp::RunProgram() {
  if (!InitInstance()) {
    EndAfterFailedStart();
    return 1;
  }
  return Run();
}

// ---- the pump ----

void CMontaqApp::OnBeginMessage() { ClearLastFailure(); }

namespace {
// The innermost live holder, or null when failures are to be reported at once. Holders form a
// chain through outer_.
CMontaqApp::HoldFailures* gHeldFailures = nullptr;
}  // namespace

// Holders nest: each remembers the one before it, and the destructor puts that one back. They must
// therefore end in the reverse order of their making, as local variables do.
CMontaqApp::HoldFailures::HoldFailures() : outer_(gHeldFailures) { gHeldFailures = this; }

CMontaqApp::HoldFailures::~HoldFailures() { gHeldFailures = outer_; }

// Gives the failure kept by the innermost holder; null means either that nothing failed or that no
// holder is active.
std::exception_ptr CMontaqApp::HeldFailure() {
  return gHeldFailures ? gHeldFailures->failure : nullptr;
}

// While a holder is active nothing is shown: the first failure is kept and later ones are dropped,
// since the first is nearest the cause. Otherwise the failure is thrown again here, so that the
// handlers can tell its type and choose the report.
void CMontaqApp::OnPumpException(std::exception_ptr failure) {
  if (gHeldFailures) {
    if (!gHeldFailures->failure) gHeldFailures->failure = failure;
    return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const CException& e) {
    // The framework's own family reports itself.
    e.ReportError();
  } catch (const CTCLException& e) {
    // The error and the message fall back separately to the last recorded ones. With e.error 0 and
    // gLastError -50, -50 is reported, while a message number in the exception is still used.
    ReportError(e.error != 0 ? e.error : gLastError, e.message != 0 ? e.message : gLastMessage, 0);
  } catch (const std::bad_alloc&) {
    ReportError(memFullErr, 0, 0);
  } catch (...) {
    // An exception of unknown type carries no code to read, so a recorded error is preferred;
    // without one the general system text is shown.
    if (gLastError != 0)
      ReportError(gLastError, gLastMessage, 0);
    else
      ShowSystemException(0);
  }
}

// The code chooses only between two descriptions, which is then put into the format string.
// OnPumpException passes 0 and so gets the general one.
void CMontaqApp::ShowSystemException(long code) {
  const std::string kind =
      LoadAppString(code == kAccessViolation ? kStrAccessViolation : kStrOtherException);
  const std::string text = FormatWithOneString(LoadAppString(kStrSystemExceptionFormat), kind);
  ShowErrorBox(text.c_str(), code, 3, 1);
}

// ---- documents ----

CDocument* CMontaqApp::OpenProjectDocument() const {
  // The first document is the project, as opening and creating both close the old one beforehand.
  // Null before the template is made and while no project is open.
  if (projectTemplate_ == nullptr || projectTemplate_->GetDocuments().empty()) return nullptr;
  return projectTemplate_->GetDocuments().front();
}

// True means the way is free: nothing was open, or the project has been closed. False means
// SaveModified refused, for instance on Cancel, and the project is still open and the caller must
// stop.
bool CMontaqApp::AskToCloseOpenProject() {
  CDocument* doc = OpenProjectDocument();
  if (doc == nullptr) return true;
  if (!doc->SaveModified()) return false;
  doc->OnCloseDocument();
  return true;
}

// The old project is closed before the new one is read, so when opening fails no project is left
// open. Null is returned for a refusal as well as for a failure.
CDocument* CMontaqApp::OpenDocumentFile(const std::string& path) {
  if (!AskToCloseOpenProject()) return nullptr;
  if (projectTemplate_ == nullptr) return nullptr;
  return projectTemplate_->OpenDocumentFile(path.c_str());
}

// A null path asks the template for a new, empty document instead of reading a file.
void CMontaqApp::OnFileNew() {
  if (!AskToCloseOpenProject()) return;
  if (projectTemplate_ != nullptr) projectTemplate_->OpenDocumentFile(nullptr);
}

void CMontaqApp::OnFileOpen() {
  std::string path;
  // The prompt comes before anything is closed, so cancelling it leaves the open project as it
  // was.
  if (!CMontaqDocManager::DoPromptFileName(&path, kStrOpenFileTitle, 0, true, projectTemplate_))
    return;
  OpenDocumentFile(path);
}

// The base class records the change first. When no document is current any more, the frame is told
// to look again at its active child, but only if its window exists, since this can also be called
// while the frame is being made or destroyed.
void CMontaqApp::SetCurrentDocument(NLOMFDoc* document) {
  NLFramewrightApp::SetCurrentDocument(document);
  if (document == nullptr) {
    if (auto* frame = dynamic_cast<CMDIFrameWnd*>(m_pMainWnd); frame && frame->GetSafeHwnd())
      frame->OnActiveChildChanged();
  }
}

// fileName goes both ways: it supplies the suggested name and receives the chosen one, cut to 259
// characters. On Cancel it is left unchanged and the result is false.
bool CMontaqDocManager::DoPromptFileName(std::string* fileName, UINT titleId, DWORD flags,
                                         bool open, CDocTemplate*) {
  const std::string filter = LoadAppString(open ? kStrOpenFilter : kStrSaveFilter);
  std::string ext = LoadAppString(kStrProjectExtension);
  // The dialog takes the extension without its leading dot, so the first character is cut: ".abc"
  // becomes "abc".
  if (!ext.empty()) ext.erase(0, 1);
  // The name is edited in place in a buffer of 260 characters.
  std::string name = fileName->substr(0, 259);
  CCustomFileDialog dialog(open, ext.c_str(), name.c_str(),
                           flags | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str());
  // Filter indexes count from 1, so this preselects the first entry.
  dialog.m_ofn.nFilterIndex = 1;
  dialog.m_ofn.title = LoadAppString(long(titleId));
  if (dialog.DoModal() != IDOK) return false;
  *fileName = dialog.GetPathName().substr(0, 259);
  return true;
}

// ---- commands ----

void CMontaqApp::MapCommands() {
  // The handlers capture this object, so it must outlive the command map. They run long after the
  // constructor, and so read members such as the directors when called, not when mapped.
  auto always = [](CCmdUI* ui) { ui->Enable(true); };
  MapCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
  MapUpdate(ID_APP_ABOUT, always);
  MapCommand(ID_FILE_REVERT, [this] { OnFileRevert(); });
  // Reverting needs changes to drop and a file to read again, so a project never saved keeps the
  // item disabled. OnFileRevert itself checks only that a project is open.
  MapUpdate(ID_FILE_REVERT, [this](CCmdUI* ui) {
    CDocument* doc = OpenProjectDocument();
    ui->Enable(doc != nullptr && doc->IsModified() && !doc->GetPathName().empty());
  });
  MapCommand(ID_EDIT_UNDO, [this] { OnEditUndo(); });
  // One task is held, and it is either done or undone, so at most one of Undo and Redo is enabled
  // at a time.
  MapUpdate(ID_EDIT_UNDO, [this](CCmdUI* ui) {
    ui->Enable(GetCurrentTask() != nullptr && !IsTaskUndone());
    ui->SetText(UndoMenuText(false));
  });
  MapCommand(ID_EDIT_REDO, [this] { OnEditRedo(); });
  MapUpdate(ID_EDIT_REDO, [this](CCmdUI* ui) {
    ui->Enable(GetCurrentTask() != nullptr && IsTaskUndone());
    ui->SetText(UndoMenuText(true));
  });
  // The tool windows: shown by their directors; a window not built yet
  // keeps its command disabled.
  auto director = [](CToolWindowDirector* d) { return d != nullptr && d->IsAvailable(); };
  // The handler tests the director again instead of trusting the menu state, because a command can
  // arrive without its item having been updated first.
  MapCommand(ID_WINDOW_CONTROLS, [this, director] {
    if (director(gControlsDirector)) gControlsDirector->ShowWindow(toolTipsEnabled_);
  });
  MapUpdate(ID_WINDOW_CONTROLS,
            [director](CCmdUI* ui) { ui->Enable(director(gControlsDirector)); });
  MapCommand(ID_WINDOW_EFFECTS, [this, director] {
    if (director(effectsDirector_.get())) effectsDirector_->ShowWindow(toolTipsEnabled_);
  });
  MapUpdate(ID_WINDOW_EFFECTS,
            [this, director](CCmdUI* ui) { ui->Enable(director(effectsDirector_.get())); });
  MapCommand(ID_WINDOW_SOUND_MONITOR, [this, director] {
    if (director(soundMonitorDirector_.get())) soundMonitorDirector_->ShowWindow(toolTipsEnabled_);
  });
  MapUpdate(ID_WINDOW_SOUND_MONITOR,
            [this, director](CCmdUI* ui) { ui->Enable(director(soundMonitorDirector_.get())); });
  MapCommand(ID_VIEW_TOOL_TIPS, [this] { OnToolTips(); });
  MapUpdate(ID_VIEW_TOOL_TIPS, [this](CCmdUI* ui) {
    ui->Enable(true);
    ui->SetCheck(toolTipsEnabled_ ? 1 : 0);
  });
  MapCommand(ID_FILE_CLOSE, [this] { OnCloseWindow(); });
  MapUpdate(ID_FILE_CLOSE, [this](CCmdUI* ui) {
    auto* frame = dynamic_cast<CMDIFrameWnd*>(m_pMainWnd);
    ui->Enable(frame != nullptr && frame->MDIGetActive() != nullptr);
  });
  MapCommand(ID_HELP_CONTENTS, [this] { OnHelp(); });
  MapUpdate(ID_HELP_CONTENTS, always);
  MapCommand(ID_MUSIC_LINK, [this] { OnMusicLink(); });
  MapUpdate(ID_MUSIC_LINK, always);
  MapUpdate(ID_PREFERENCES, always);
}

// Builds the item text from the held task's name. A task with name index 3 uses string
// kStrTaskNameBase + 3; no task, or index 0, leaves the name empty in the format.
std::string CMontaqApp::UndoMenuText(bool redo) {
  std::string name;
  // Nothing to undo because a command ended undo: the item says which.
  if (!redo && GetCurrentTask() == nullptr && GetUndoEndedBy() != 0) {
    std::string prompt = LoadAppString(long(GetUndoEndedBy()));
    // A command's prompt string holds a long text, a line break and a short name. From "Removes
    // the clip\nRemove" the menu takes "Remove"; a prompt without a part after the break falls
    // through to the ordinary text.
    const size_t tip = prompt.find('\n');
    if (tip != std::string::npos && tip + 1 < prompt.size())
      return FormatWithOneString(LoadAppString(kStrUndoEndedFormat), prompt.substr(tip + 1));
  }
  if (CTask* task = GetCurrentTask(); task != nullptr && task->GetNameIndex() != 0)
    name = LoadAppString(long(kStrTaskNameBase) + task->GetNameIndex());
  return FormatWithOneString(LoadAppString(redo ? kStrRedoFormat : kStrUndoFormat), name);
}

void CMontaqApp::OnAppAbout() {
  CAboutDlg about(false);
  about.DoModal();
}

void CMontaqApp::OnFileRevert() {
  CDocument* doc = OpenProjectDocument();
  if (doc == nullptr) return;
  if (AfxMessageBox(kStrRevertQuestion, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return;
  // The path is copied before the document closes, as it is needed afterwards to open the file
  // again. Clearing the modified flag first marks the changes as given up.
  const std::string path = doc->GetPathName();
  doc->SetModifiedFlag(false);
  doc->OnCloseDocument();
  OpenDocumentFile(path);
}

void CMontaqApp::OnEditUndo() {
  CWaitCursor wait;
  if (GetCurrentTask() == nullptr) return;
  UndoHeldTask();
  // Undoing also marks the project as modified, even if it brings back the saved state, so closing
  // it will ask about saving. Redo does the same.
  if (CDocument* doc = OpenProjectDocument()) doc->SetModifiedFlag(true);
}

void CMontaqApp::OnEditRedo() {
  CWaitCursor wait;
  if (GetCurrentTask() == nullptr) return;
  RedoHeldTask();
  if (CDocument* doc = OpenProjectDocument()) doc->SetModifiedFlag(true);
}

void CMontaqApp::OnToolTips() {
  toolTipsEnabled_ = !toolTipsEnabled_;
  // The choice is stored at once, then passed to whichever directors exist and to the open
  // project. The cast gives null when none is open.
  WritePrefInt(kPrefToolTips, toolTipsEnabled_ ? 1 : 0);
  if (gControlsDirector != nullptr) gControlsDirector->SetToolTips(toolTipsEnabled_);
  if (effectsDirector_) effectsDirector_->SetToolTips(toolTipsEnabled_);
  if (soundMonitorDirector_) soundMonitorDirector_->SetToolTips(toolTipsEnabled_);
  if (auto* project = dynamic_cast<CMontaqDoc*>(OpenProjectDocument()))
    project->EnableToolTips(toolTipsEnabled_);
}

void CMontaqApp::OnCloseWindow() {
  CMDIChildWnd* child = CCustomChildWnd::FrameToClose(dynamic_cast<CMDIFrameWnd*>(m_pMainWnd));
  if (child == nullptr) return;
  // The debug window is tested before the general case because it is destroyed, not hidden. The
  // null test above must stay first, or a null child would match a debug window that does not
  // exist.
  if (child == GraphicDebugWindow()) {
    child->DestroyWindow();
  } else if (auto* custom = dynamic_cast<CCustomChildWnd*>(child)) {
    // A project's frames hide; the project stays open.
    custom->CloseFrame();
  } else {
    child->OnClose();
  }
}

void CMontaqApp::OnMusicLink() {
  std::string link;
  if (std::FILE* file = std::fopen((providers_.programFolder() + "getmusic.txt").c_str(), "rb")) {
    char text[260];
    // At most 260 bytes are read, and the count from fread sets the length, so the buffer needs no
    // end mark. A missing file leaves the link empty and gets the same message as an empty one.
    link.assign(text, std::fread(text, 1, sizeof text, file));
    std::fclose(file);
  }
  // A text file's line end is no part of the link.
  while (!link.empty() && (link.back() == '\n' || link.back() == '\r')) link.pop_back();
  if (link.empty()) {
    ShowErrorBoxId(0, kStrMusicLinkMissing, 0, 1, 0);
    return;
  }
  providers_.openWithDesktop(link);
}

void CMontaqApp::OnHelp() {
  const std::string folder = providers_.programFolder();
  // The manual page the program ships, shown in the help window.
  if (const std::string page = FindManualPage(folder); !page.empty()) {
    std::ifstream in(page, std::ios::binary);
    std::ostringstream roff;
    roff << in.rdbuf();
    // A page that could not be opened or is empty is not an error: control falls through to the
    // help document below.
    if (in && !roff.str().empty()) {
      ShowHelpWindow(LoadAppString(kStrHelpTitle), ManualPageText(roff.str()));
      return;
    }
  }
  // Else a help document beside the program, opened by the desktop; none
  // at all is said.
  const std::string document = folder + LoadAppString(kStrHelpDocument);
  std::error_code ec;
  // The error_code form does not throw; a missing file or an unreadable path simply gives false
  // and the message.
  if (!std::filesystem::is_regular_file(document, ec)) {
    ShowErrorBoxId(0, kStrHelpFailed, 0, 1, 0);
    return;
  }
  const long result = providers_.openWithDesktop(document);
  // The provider's 42 passes, while its 2 is shown to the user as the error number.
  if (result <= 32) ShowErrorBoxId(0, kStrHelpFailed, result, 1, 0);
}
