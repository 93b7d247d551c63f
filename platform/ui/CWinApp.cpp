/*
 * Holds the program-wide application object: the main loop, standard file commands, recent files,
 * profile settings and command line. The constructor registers the object for AfxGetApp and maps
 * menu commands to its virtual methods, which pass document work to a manager made on first use.
 * Profile calls build their path from the registry key and title each time, so SetRegistryKey
 * belongs before LoadStdProfileSettings. ParseCommandLine fills a CCommandLineInfo, and
 * ProcessShellCommand then acts on it.
 */
#include "ui/CWinApp.h"

#include <QWidget>
#include <QWindow>

#include <QCoreApplication>
#include <QStringList>
#include <cstdlib>

#include <QApplication>
#include <algorithm>

#include "system/SettingsStore.h"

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
  if (std::optional<std::string> s = toolbox::LoadResourceString(int32_t(AFX_IDS_APP_TITLE));
      s && !s->empty()) {
    return *s;
  }
  return "Montaq";
}
}  // namespace

CWinApp::CWinApp(std::string appName) : m_pszAppName(std::move(appName)) {
  // The first object made stays the registered one; a second does not replace it, and the
  // destructor clears the pointer only for the registered object.
  if (g_app == nullptr) g_app = this;
  // The handlers call virtual methods when the command arrives, so a derived program's overrides
  // run.
  MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  MapCommand(ID_APP_EXIT, [this] { OnAppExit(); });
  MapCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](UINT id) {
    const size_t i = id - ID_FILE_MRU_FILE1;
    if (i < recent_.size()) OpenDocumentFile(recent_[i]);
  });
  MapUpdateRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](CCmdUI* ui) {
    // The first id of the range stands for entry 0, whose text is "&1 " and the path, the digit
    // being its mnemonic. Items past the end of the list are disabled.
    const size_t i = ui->m_nID - ID_FILE_MRU_FILE1;
    ui->Enable(i < recent_.size());
    if (i < recent_.size()) ui->SetText("&" + std::to_string(i + 1) + " " + recent_[i]);
  });
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

int CWinApp::Run() {
  // Without a started Qt application there is no loop to enter, and the exit code comes straight
  // from ExitInstance.
  if (ui::ApplicationStarted()) QApplication::exec();
  return ExitInstance();
}

void CWinApp::OnPumpException(std::exception_ptr failure) {
  ui::detail::WriteHandlerFailure(failure);
}

std::string CWinApp::GetAppTitle() const {
  return !m_pszAppName.empty() ? m_pszAppName : ResourceAppTitle();
}

HICON CWinApp::LoadStandardIcon(UINT id) const { return ::LoadStandardIcon(id); }

CDocManager& CWinApp::DocManager() {
  if (!docManager_) docManager_ = std::make_unique<CDocManager>();
  return *docManager_;
}

void CWinApp::AddDocTemplate(CDocTemplate* tmpl) { DocManager().AddDocTemplate(tmpl); }
void CWinApp::OnFileNew() { DocManager().OnFileNew(); }
void CWinApp::OnFileOpen() { DocManager().OnFileOpen(); }
CDocument* CWinApp::OpenDocumentFile(const std::string& path) {
  return DocManager().OpenDocumentFile(path);
}

void CWinApp::OnAppExit() {
  // Asking comes before anything is closed, so a refusal leaves every document and the main window
  // as they were.
  if (!DocManager().SaveAllModified()) return;
  DocManager().CloseAllDocuments(true);
  if (m_pMainWnd != nullptr) m_pMainWnd->DestroyWindow();
  if (ui::ApplicationStarted()) QApplication::quit();
}

bool CWinApp::OnIdle(long count) {
  if (count == 0) {
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) frame->OnUpdateCmdUI();
    // Asks for another pass, since the documents get their turn only when count is above 0.
    return true;
  }
  // Uses the member rather than DocManager(), so idling does not create a manager for a program
  // without documents.
  if (docManager_) {
    for (const auto& t : docManager_->Templates()) {
      // Walks a copy, because OnIdle may change the template's own list.
      const std::vector<CDocument*> docs = t->GetDocuments();
      for (CDocument* d : docs) d->OnIdle();
    }
  }
  return false;
}

namespace {
constexpr const char* kRecentSection = "Recent File List";
}  // namespace

void CWinApp::AddToRecentFileList(const std::string& path) {
  if (path.empty()) return;
  // With a limit of 4, adding C to A, B, C, D gives C, A, B, D; adding E then gives E, C, A, B and
  // drops D. Paths match by exact text, so two spellings of one file are two entries.
  recent_.erase(std::remove(recent_.begin(), recent_.end(), path), recent_.end());
  recent_.insert(recent_.begin(), path);
  if (recent_.size() > maxRecent_) recent_.resize(maxRecent_);
  if (!recentInProfile_) return;
  // Every slot is written, not just the used ones: the empty text for a slot past the end removes
  // a stale entry.
  for (size_t i = 0; i < maxRecent_; ++i) {
    WriteProfileString(kRecentSection, "File" + std::to_string(i + 1),
                       i < recent_.size() ? recent_[i] : std::string());
  }
}

void CWinApp::SetRegistryKey(const std::string& key) { registryKey_ = key; }

// A key "K" and a title "T" give "Software\K\T". Changing the key or the name later moves all
// further reads and writes to another place.
std::string CWinApp::ProfilePath() const {
  const std::string company = registryKey_.empty() ? std::string("Montaq") : registryKey_;
  return "Software\\" + company + "\\" + GetAppTitle();
}

int CWinApp::GetProfileInt(const std::string& section, const std::string& entry,
                           int defaultValue) const {
  sys::SettingsKey key;
  int32_t value = 0;
  if (sys::OpenSettingsKey(ProfilePath() + "\\" + section, &key) != sys::kNoError)
    return defaultValue;
  if (key.TypeOf(entry) == sys::SettingType::Integer && key.GetInt(entry, &value) == sys::kNoError)
    return value;
  // A number written as text counts too.
  std::string text;
  if (key.GetString(entry, &text) == sys::kNoError) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number: "12" gives 12, while "12px" and an empty text give the
    // default.
    if (end != text.c_str() && *end == '\0') return int(v);
  }
  return defaultValue;
}

std::string CWinApp::GetProfileString(const std::string& section, const std::string& entry,
                                      const std::string& defaultValue) const {
  sys::SettingsKey key;
  std::string value;
  if (sys::OpenSettingsKey(ProfilePath() + "\\" + section, &key) != sys::kNoError)
    return defaultValue;
  // An entry stored as an integer is not turned into text; the default is answered instead.
  if (key.TypeOf(entry) == sys::SettingType::String &&
      key.GetString(entry, &value) == sys::kNoError)
    return value;
  return defaultValue;
}

bool CWinApp::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
  sys::SettingsKey key;
  return sys::CreateSettingsKey(ProfilePath() + "\\" + section, &key) == sys::kNoError &&
         key.SetInt(entry, value) == sys::kNoError;
}

// Removing an entry that does not exist counts as success, so callers may clear slots without
// checking them.
bool CWinApp::WriteProfileString(const std::string& section, const std::string& entry,
                                 const std::string& value) {
  sys::SettingsKey key;
  if (sys::CreateSettingsKey(ProfilePath() + "\\" + section, &key) != sys::kNoError) return false;
  // An empty text removes the entry, as the old profile calls did.
  if (value.empty())
    return key.TypeOf(entry) == sys::SettingType::None || key.DeleteValue(entry) == sys::kNoError;
  return key.SetString(entry, value) == sys::kNoError;
}

void CWinApp::LoadStdProfileSettings(UINT maxRecent) {
  // A limit of 0 becomes 1.
  maxRecent_ = std::max<size_t>(1, maxRecent);
  recent_.clear();
  for (size_t i = 0; i < maxRecent_; ++i) {
    const std::string path = GetProfileString(kRecentSection, "File" + std::to_string(i + 1));
    // Gaps are closed up and a repeated path keeps its first place, so "File3" may end up as the
    // second entry.
    if (!path.empty() && std::find(recent_.begin(), recent_.end(), path) == recent_.end())
      recent_.push_back(path);
  }
  recentInProfile_ = true;
}

// Without a file argument the command keeps its starting value, which is FileNew unless the caller
// set another.
void CCommandLineInfo::ParseParam(const std::string& param, bool flag, bool) {
  if (flag || m_nShellCommand == FileOpen)
    return;  // flags mean nothing here; the first file counts
  m_strFileName = param;
  m_nShellCommand = FileOpen;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  std::vector<std::string> args;
  const QStringList all = QCoreApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) args.push_back(all[i].toStdString());
  ParseCommandLine(info, args);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    // "-x" and "/x" become the flag "x". "/home/a" has a second slash and "/a.txt" has a dot, so
    // both are files; a lone "-" is not a flag either.
    const std::string& a = args[i];
    // "-x" and "/x" are flags, except a path from the root ("/home/...").
    const bool flag =
        a.size() > 1 && (a[0] == '-' || (a[0] == '/' && a.find('/', 1) == std::string::npos &&
                                         a.find('.') == std::string::npos));
    info.ParseParam(flag ? a.substr(1) : a, flag, i + 1 == args.size());
  }
}

// Only opening a file can report failure; a new document answers true whatever OnFileNew did.
bool CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      OnFileNew();
      return true;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FileNothing:
      return true;
  }
  return false;
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }

void KeepAboveMainWindow(QWidget* window) {
  CWnd* main = AfxGetMainWnd();
  QWidget* mainPeer = main != nullptr ? main->GetSafeHwnd() : nullptr;
  if (window == nullptr || mainPeer == nullptr) return;
  mainPeer = mainPeer->window();
  if (mainPeer == window) return;
  // Asking for the window id makes Qt create the native window; before that windowHandle() may be
  // null and there would be nothing to link.
  window->winId();
  mainPeer->winId();
  if (QWindow* handle = window->windowHandle())
    handle->setTransientParent(mainPeer->windowHandle());
}

std::string AfxGetAppTitle() {
  return g_app != nullptr ? g_app->GetAppTitle() : ResourceAppTitle();
}
