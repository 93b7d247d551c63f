#include "ui/CWinApp.h"

#include <QApplication>

#include "toolbox/ResourceModule.h"
#include "ui/Icons.h"
#include "ui/PeerLink.h"
#include "ui/UiApplication.h"
#include "ui/UiConstants.h"

namespace {
CWinApp* g_app = nullptr;

// The title without a name given: the resource string, else "Montaq".
std::string ResourceAppTitle() {
  if (std::optional<std::string> s = toolbox::LoadResourceString(int32_t(AFX_IDS_APP_TITLE)); s && !s->empty()) {
    return *s;
  }
  return "Montaq";
}
}  // namespace

CWinApp::CWinApp(std::string appName) : m_pszAppName(std::move(appName)) {
  if (g_app == nullptr) g_app = this;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

int CWinApp::Run() {
  if (ui::ApplicationStarted()) QApplication::exec();
  return ExitInstance();
}

void CWinApp::OnPumpException(std::exception_ptr failure) { ui::detail::WriteHandlerFailure(failure); }

std::string CWinApp::GetAppTitle() const { return !m_pszAppName.empty() ? m_pszAppName : ResourceAppTitle(); }

HICON CWinApp::LoadStandardIcon(UINT id) const { return ::LoadStandardIcon(id); }

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }

std::string AfxGetAppTitle() { return g_app != nullptr ? g_app->GetAppTitle() : ResourceAppTitle(); }
