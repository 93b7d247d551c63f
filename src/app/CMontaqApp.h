#pragma once
// The program's one application object. It starts the system in a fixed
// order (resource library, framework services, display check, main frame,
// splash, engine, movie-layer check, effect components, document manager and
// templates, tool-window directors, command line), runs the message loop
// with a handler that turns a failure escaping a command into an alert,
// offers the application's commands and takes everything down again in a
// fixed order at exit.
//
// What start-up asks of the machine (the resource library, the display, the
// program folder and its component files) goes through StartUpProviders, the
// keys held through the framework's key state, and the engine's calls
// through EngineServices, so tests run every failure exit.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/ShellCommands.h"
#include "app/NLFramewrightApp.h"
#include "app/ShellDirectors.h"
#include "ui/CDocument.h"
#include "ui/CWinApp.h"

class CAboutDlg;
class CMainFrame;

// Command ids of the application's commands (the framework's in
// ui/CDocument.h, the shared ones in app/base/ShellCommands.h).
constexpr UINT ID_FILE_REVERT = 32792;
constexpr UINT ID_WINDOW_EFFECTS = 32882;
constexpr UINT ID_WINDOW_SOUND_MONITOR = 32905;
constexpr UINT ID_VIEW_TOOL_TIPS = 32870;
constexpr UINT ID_HELP_CONTENTS = 32921;

// String ids start-up and the commands use.
constexpr UINT kStrAppTitleLine = 130;  // the splash's first status line
constexpr UINT kStrPrefSection = 131;   // the preference section, and the version text
constexpr UINT kStrStatusShellTypes = 132;
constexpr UINT kStrProjectExtension = 136;  // ".mtq"
constexpr UINT kStrOpenFileTitle = 0xF000;  // the open dialog's title
constexpr UINT kStrSaveFilter = 137;
constexpr UINT kStrOpenFilter = 138;
constexpr UINT kStrUndoFormat = 500;  // %s: the task's name
constexpr UINT kStrUndoEndedFormat = 508;  // %s: the command that ended undo
constexpr UINT kStrRedoFormat = 501;
constexpr UINT kStrRegistryKey = 504;
constexpr UINT kStrOleFailed = 505;
constexpr UINT kStrRevertQuestion = 507;
constexpr UINT kStrStatusSplash = 510;
constexpr UINT kStrStatusToolTips = 511;
constexpr UINT kStrDisplayTooShallow = 512;
constexpr UINT kStrStatusDocManager = 517;
constexpr UINT kStrStatusTemplates = 518;
constexpr UINT kDlgNoCompression = 522;
constexpr UINT kStrHelpDocument = 546;
constexpr UINT kStrHelpFailed = 547;
constexpr UINT kStrHelpTitle = 549;
constexpr UINT kStrMovieLayerTooOld = 550;
constexpr UINT kStrMusicLinkMissing = 20059;
constexpr UINT kStrTaskNameBase = 18000;  // + a task's name index
constexpr UINT kStrStartUpFailedFormat = 19051;
constexpr UINT kStrSystemExceptionFormat = 21527;  // %s: the kind text
constexpr UINT kStrAccessViolation = 21528;
constexpr UINT kStrOtherException = 21544;
constexpr unsigned kPrefToolTips = 539;

// The resource library's name in the built-in message of step 1.
constexpr char kResourceLibraryName[] = "MontaqRes.so";

// What start-up asks of the machine. Each member has a real default.
struct StartUpProviders {
  // Loads the resource library and makes it the resource source.
  std::function<bool()> loadResources;
  // Frees it again at exit.
  std::function<void()> freeResources;
  // The display's bits per pixel.
  std::function<int()> displayDepth;
  // The program's folder, ending with '/'.
  std::function<std::string()> programFolder;
  // Registers the effect components of the component files under the
  // program folder ("Plug-Ins/Filters/", a fixed table of twelve files);
  // a missing file, or one that fails at any step, is skipped in silence.
  // Answers how many components were registered.
  std::function<int(const std::string& programFolder)> registerEffectComponents;
  // Hands a document to the desktop to open; > 32 when it was taken.
  std::function<long(const std::string& path)> openWithDesktop;
  static StartUpProviders Real();
};

class CMontaqApp : public CWinApp, public NLFramewrightApp {
 public:
  CMontaqApp();
  ~CMontaqApp() override;

  // Start-up: true to run the message loop, false to end the program.
  bool InitInstance() override;
  // Shut-down, in its fixed order; answers the framework's exit code.
  int ExitInstance() override;
  // The message loop: InitInstance, then Run; after a failed start
  // EndAfterFailedStart. Answers the program's exit code.
  int RunProgram();
  // What the framework does when start-up fails: the splash and the main
  // window go, then shut-down runs.
  int EndAfterFailedStart();

  // The pump: the failure globals are cleared before each message; a C++
  // failure escaping a message becomes an alert and the loop goes on.
  // Processor faults are not caught (memory may be corrupt: the program
  // ends as the system ends it).
  void OnBeginMessage() override;
  void OnPumpException(std::exception_ptr failure) override;
  // While a project opens, a failure of a handler of its windows (their
  // first update, say) is not shown under the half-made windows: the first
  // one is held here, and the open ends with it once (HeldFailure).
  class HoldFailures {
   public:
    HoldFailures();
    ~HoldFailures();
    HoldFailures(const HoldFailures&) = delete;
    HoldFailures& operator=(const HoldFailures&) = delete;
    std::exception_ptr failure;

   private:
    HoldFailures* outer_;
  };
  // The failure the innermost HoldFailures holds (null: none, or none held).
  static std::exception_ptr HeldFailure();
  // The alert for a failure that has no error number of its own: format
  // kStrSystemExceptionFormat with the kind text (kStrAccessViolation for an access violation).
  static void ShowSystemException(long code);

  // One project is open at a time: the open one is asked to save and
  // closed first; a refusal opens nothing.
  CDocument* OpenDocumentFile(const std::string& path) override;
  void OnFileNew() override;
  void OnFileOpen() override;
  // Null brings back the menu of the main frame without a project.
  void SetCurrentDocument(NLOMFDoc* document) override;
  // The open project's framework document, or null.
  CDocument* OpenProjectDocument() const;

  // The text of the Undo (or Redo) menu item.
  std::string UndoMenuText(bool redo);

  // Commands.
  void OnAppAbout();
  void OnFileRevert();
  void OnEditUndo();
  void OnEditRedo();
  void OnToolTips();
  void OnCloseWindow();
  void OnHelp();
  // The music link: the text of "getmusic.txt" in the program folder (its
  // first 260 bytes) is handed to the desktop to open; a missing or empty
  // file shows error box 20059. The process's current folder is never
  // changed.
  void OnMusicLink();

  bool ToolTipsEnabled() const { return toolTipsEnabled_; }
  CAboutDlg* Splash() const { return splash_; }
  CMainFrame* MainFrame() const;
  CMultiDocTemplate* ProjectTemplate() const { return projectTemplate_; }
  CMultiDocTemplate* SequencerTemplate() const { return sequencerTemplate_.get(); }
  CMultiDocTemplate* MonitorTemplate() const { return monitorTemplate_.get(); }
  CToolWindowDirector* EffectsDirector() const { return effectsDirector_.get(); }
  CToolWindowDirector* SoundMonitorDirector() const { return soundMonitorDirector_.get(); }
  // Whether start-up ran to its end.
  bool StartedUp() const { return startedUp_; }

  // Tests: the providers, the command line (instead of the process's
  // arguments), and the record of the steps start-up and shut-down took.
  void SetStartUpProviders(StartUpProviders providers) { providers_ = std::move(providers); }
  void SetCommandLine(std::vector<std::string> args) {
    args_ = std::move(args);
    argsGiven_ = true;
  }
  const std::vector<std::string>& Trace() const { return trace_; }

 private:
  bool StartUpSteps();
  bool CheckDisplayDepth();
  void RegisterEffectComponents();
  void SetSplashStatus(UINT id);
  void DestroySplash();
  void Step(const char* name) { trace_.push_back(name); }
  bool AskToCloseOpenProject();
  void MapCommands();

  CMultiDocTemplate* projectTemplate_ = nullptr;  // the document manager owns it
  std::unique_ptr<CMultiDocTemplate> monitorTemplate_;
  std::unique_ptr<CMultiDocTemplate> sequencerTemplate_;
  std::unique_ptr<CToolWindowDirector> effectsDirector_;
  std::unique_ptr<CToolWindowDirector> soundMonitorDirector_;
  bool resourcesLoaded_ = false;
  bool toolTipsEnabled_ = true;
  bool startedUp_ = false;
  CAboutDlg* splash_ = nullptr;
  StartUpProviders providers_;
  std::vector<std::string> args_;
  bool argsGiven_ = false;
  std::vector<std::string> trace_;
};

// The application object, or null.
CMontaqApp* TheMontaqApp();

// The program's file dialog for projects: the filter of string kStrOpenFilter (open)
// or kStrSaveFilter (save), the extension of string kStrProjectExtension, with hide-read-only and
// the overwrite question. True when the user chose a file.
class CMontaqDocManager {
 public:
  static bool DoPromptFileName(std::string* fileName, UINT titleId, DWORD flags, bool open,
                               CDocTemplate* tmpl);
};
