#include "ui/CWinApp.h"

#include <QApplication>

#include <algorithm>

#include "toolbox/ResourceModule.h"
#include "ui/CDocument.h"
#include "ui/CFrameWnd.h"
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
  MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  MapCommand(ID_APP_EXIT, [this] { OnAppExit(); });
  MapCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](UINT id) {
    const size_t i = id - ID_FILE_MRU_FILE1;
    if (i < recent_.size()) OpenDocumentFile(recent_[i]);
  });
  MapUpdateRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](CCmdUI* ui) {
    const size_t i = ui->m_nID - ID_FILE_MRU_FILE1;
    ui->Enable(i < recent_.size());
    if (i < recent_.size()) ui->SetText("&" + std::to_string(i + 1) + " " + recent_[i]);
  });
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

CDocManager& CWinApp::DocManager() {
  if (!docManager_) docManager_ = std::make_unique<CDocManager>();
  return *docManager_;
}

void CWinApp::AddDocTemplate(CDocTemplate* tmpl) { DocManager().AddDocTemplate(tmpl); }
void CWinApp::OnFileNew() { DocManager().OnFileNew(); }
void CWinApp::OnFileOpen() { DocManager().OnFileOpen(); }
CDocument* CWinApp::OpenDocumentFile(const std::string& path) { return DocManager().OpenDocumentFile(path); }

void CWinApp::OnAppExit() {
  if (!DocManager().SaveAllModified()) return;
  DocManager().CloseAllDocuments(true);
  if (m_pMainWnd != nullptr) m_pMainWnd->DestroyWindow();
  if (ui::ApplicationStarted()) QApplication::quit();
}

bool CWinApp::OnIdle(long count) {
  if (count == 0) {
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) frame->OnUpdateCmdUI();
    return true;
  }
  if (docManager_) {
    for (const auto& t : docManager_->Templates()) {
      const std::vector<CDocument*> docs = t->GetDocuments();
      for (CDocument* d : docs) d->OnIdle();
    }
  }
  return false;
}

void CWinApp::AddToRecentFileList(const std::string& path) {
  if (path.empty()) return;
  recent_.erase(std::remove(recent_.begin(), recent_.end(), path), recent_.end());
  recent_.insert(recent_.begin(), path);
  if (recent_.size() > 4) recent_.resize(4);
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }

std::string AfxGetAppTitle() { return g_app != nullptr ? g_app->GetAppTitle() : ResourceAppTitle(); }
