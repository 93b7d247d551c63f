#pragma once
// The application object. One lives at a time; AfxGetApp answers it. The Qt
// application under it is started by ui::StartApplication (UiApplication.h)
// before the program's CWinApp runs.
#include <exception>
#include <string>

#include "ui/CCmdTarget.h"
#include "ui/UiTypes.h"

class CWnd;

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

  CWnd* m_pMainWnd = nullptr;
  std::string m_pszAppName;
};

CWinApp* AfxGetApp();
// The application's main window, or null.
CWnd* AfxGetMainWnd();
// The program's title (with no application object: the resource string,
// else "Montaq").
std::string AfxGetAppTitle();
