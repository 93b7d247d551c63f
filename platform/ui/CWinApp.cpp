#include "ui/CWinApp.h"

#include <QApplication>
#include <cstdio>

#include "toolbox/ResourceModule.h"
#include "ui/Icons.h"
#include "ui/UiApplication.h"
#include "ui/UiConstants.h"

namespace {
CWinApp* g_app = nullptr;
}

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

void CWinApp::OnPumpException(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Montaq: a handler failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Montaq: a handler failed\n");
  }
}

std::string CWinApp::GetAppTitle() const {
  if (!m_pszAppName.empty()) return m_pszAppName;
  if (std::optional<std::string> s = toolbox::LoadResourceString(int32_t(AFX_IDS_APP_TITLE)); s && !s->empty()) {
    return *s;
  }
  return "Montaq";
}

HICON CWinApp::LoadStandardIcon(UINT id) const { return ::LoadStandardIcon(id); }

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }

std::string AfxGetAppTitle() {
  if (g_app != nullptr) return g_app->GetAppTitle();
  if (std::optional<std::string> s = toolbox::LoadResourceString(int32_t(AFX_IDS_APP_TITLE)); s && !s->empty()) {
    return *s;
  }
  return "Montaq";
}
