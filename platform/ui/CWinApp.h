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
class CDocManager;
class CDocTemplate;
class CDocument;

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
  void AddToRecentFileList(const std::string& path);
  const std::vector<std::string>& RecentFiles() const { return recent_; }

  CWnd* m_pMainWnd = nullptr;
  std::string m_pszAppName;

 private:
  std::unique_ptr<CDocManager> docManager_;
  std::vector<std::string> recent_;
};

CWinApp* AfxGetApp();
// The application's main window, or null.
CWnd* AfxGetMainWnd();
// The program's title (with no application object: the resource string,
// else "Montaq").
std::string AfxGetAppTitle();
