#pragma once
// The application object. One lives at a time; AfxGetApp answers it. The Qt
// application under it is started by ui::StartApplication (UiApplication.h)
// before the program's CWinApp runs.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ui/CCmdTarget.h"
#include "ui/UiTypes.h"

class CWnd;
class QWidget;
class CDocManager;
class CDocTemplate;
class CDocument;

// What the command line asks for: a new document, a file to open, or
// nothing. ParseParam sees each argument in turn (flags without their
// leading '-' or '/').
class CCommandLineInfo {
 public:
  enum ShellCommand { FileNew, FileOpen, FileNothing };
  virtual ~CCommandLineInfo() = default;
  virtual void ParseParam(const std::string& param, bool flag, bool last);
  ShellCommand m_nShellCommand = FileNew;
  std::string m_strFileName;
};

class CWinApp : public CCmdTarget {
 public:
  // An empty name: the title is the resource string AFX_IDS_APP_TITLE.
  explicit CWinApp(std::string appName = {});
  ~CWinApp() override;

  virtual bool InitInstance() { return true; }
  virtual int ExitInstance() { return 0; }
  // The message loop, until the program quits. Answers ExitInstance's code.
  virtual int Run();

  // Before each message that starts at the outermost level (the program
  // clears its last-failure state here).
  virtual void OnBeginMessage() {}
  // A handler threw while a message was delivered; the loop goes on. The
  // default writes the failure to standard error.
  virtual void OnPumpException(std::exception_ptr failure);

  // The program's title: the name given, else the resource string, else
  // "Montaq".
  std::string GetAppTitle() const;
  HICON LoadStandardIcon(UINT id) const;

  // Documents: the manager owns the templates added.
  void AddDocTemplate(CDocTemplate* tmpl);
  CDocManager& DocManager();
  virtual void OnFileNew();
  virtual void OnFileOpen();
  virtual CDocument* OpenDocumentFile(const std::string& path);
  // Asks every modified document, then ends the program.
  virtual void OnAppExit();

  // Idle processing, once the input queue has drained: pass 0 updates the
  // main frame's interface, later passes tell each document (OnIdle).
  // Answers whether another pass is wanted.
  virtual bool OnIdle(long count);

  // The most recent files first, at most four; a file already listed moves
  // to the front. Each entry is routed as ID_FILE_MRU_FILE1 + index.
  // Kept in the profile (section "Recent File List") once the profile
  // settings are loaded.
  void AddToRecentFileList(const std::string& path);
  const std::vector<std::string>& RecentFiles() const { return recent_; }

  // The profile: the user's settings under "Software\<key>\<app name>",
  // by section and entry.
  void SetRegistryKey(const std::string& key);
  std::string ProfilePath() const;
  int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) const;
  std::string GetProfileString(const std::string& section, const std::string& entry,
                               const std::string& defaultValue = {}) const;
  bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
  bool WriteProfileString(const std::string& section, const std::string& entry,
                          const std::string& value);
  // Reads the recent-file list (at most `maxRecent` entries) from the
  // profile; from then on the list is written back as it changes.
  void LoadStdProfileSettings(UINT maxRecent = 4);

  // The program's arguments (after its own name), or `args` given.
  void ParseCommandLine(CCommandLineInfo& info);
  void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& args);
  // Carries out what the command line asked; false when it failed.
  virtual bool ProcessShellCommand(CCommandLineInfo& info);

  CWnd* m_pMainWnd = nullptr;
  std::string m_pszAppName;

 private:
  std::unique_ptr<CDocManager> docManager_;
  std::vector<std::string> recent_;
  std::string registryKey_;
  size_t maxRecent_ = 4;
  bool recentInProfile_ = false;
};

CWinApp* AfxGetApp();
// The application's main window, or null.
CWnd* AfxGetMainWnd();
// Keeps a top-level window (a tool window, a modeless report) above the
// main window, as the desktop's window manager keeps a window transient
// for another; nothing without a main window.
void KeepAboveMainWindow(QWidget* window);
// The program's title (with no application object: the resource string,
// else "Montaq").
std::string AfxGetAppTitle();
