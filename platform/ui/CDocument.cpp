/*
 * Ties documents, their views and frames, and the templates that make them together, and drives
 * opening, saving and closing. An open request goes from the manager to a template, which makes
 * the document, then a frame with its view, then loads the content and sets the title. Links run
 * both ways: a document lists its views and knows its template, while a template lists its
 * documents without owning them, and the destructors of both clear the pointers held on the other
 * side. Closing runs through OnCloseDocument, which may delete the document, so a caller must not
 * touch an auto-deleted one afterwards.
 */
#include "ui/CDocument.h"

#include <algorithm>

#include "ui/CFileDialog.h"
#include "ui/CFrameWnd.h"
#include "ui/CWinApp.h"
#include "ui/MessageBox.h"
#include "ui/PeerLink.h"
#include "ui/UiResources.h"
#include "system/Paths.h"
#include "toolbox/ResourceModule.h"

namespace {

std::string FileNameOf(const std::string& path) { return sys::NameOf(path); }

// Views without a parent frame are skipped; a frame that holds several views of the document is
// refreshed once for each of them.
void UpdateTitles(CDocument* doc) {
  for (CView* v : doc->GetViews()) {
    if (CFrameWnd* f = v->GetParentFrame()) f->OnUpdateFrameTitle(true);
  }
}

}  // namespace

CDocument::~CDocument() {
  // Views can outlive the document, so their back pointers are cleared. RemoveView is not used
  // here: it would change views_ during the loop and could start a close from inside the
  // destructor.
  for (CView* v : views_) v->document_ = nullptr;
  if (template_ != nullptr) template_->RemoveDocument(this);
}

bool CDocument::OnNewDocument() {
  DeleteContents();
  SetModifiedFlag(false);
  return true;
}

bool CDocument::OnOpenDocument(const std::string&) {
  DeleteContents();
  SetModifiedFlag(false);
  return true;
}

bool CDocument::OnSaveDocument(const std::string&) {
  SetModifiedFlag(false);
  return true;
}

void CDocument::OnCloseDocument() {
  // Destroying the frames below can lead back here; the nested call must not destroy them or
  // delete the document a second time.
  if (closing_) return;
  closing_ = true;
  // Keep the document while its frames go (the last view going must not
  // delete it under us).
  const bool autoDelete = m_bAutoDelete;
  m_bAutoDelete = false;
  // Destroying a frame can take views out of views_, so the frames are gathered first, each one
  // once even when it holds several views.
  std::vector<CFrameWnd*> frames;
  for (CView* v : views_) {
    CFrameWnd* f = v->GetParentFrame();
    if (f != nullptr && std::find(frames.begin(), frames.end(), f) == frames.end())
      frames.push_back(f);
  }
  for (CFrameWnd* f : frames) f->DestroyWindow();
  DeleteContents();
  m_bAutoDelete = autoDelete;
  // Only a document that survives gets closing_ reset, so that it can be closed again later. After
  // the delete no member may be touched.
  if (m_bAutoDelete)
    delete this;
  else
    closing_ = false;
}

bool CDocument::SaveModified() {
  if (!IsModified()) return true;
  const std::string name = title_.empty() ? std::string("Untitled") : title_;
  switch (AfxMessageBox("Save changes to " + name + "?", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
      return false;
    case IDYES:
      return DoFileSave();
    // "No" lets the caller go on; the changes stay unsaved and the modified flag stays set.
    default:
      return true;
  }
}

// An empty path_, as in a document that was never saved, makes DoSave ask for a name.
bool CDocument::DoFileSave() { return DoSave(path_, true); }

bool CDocument::DoSave(const std::string& path, bool replace) {
  std::string target = path;
  if (target.empty()) {
    CWinApp* app = AfxGetApp();
    // The title is offered as the file name. Without an application there is no manager to ask,
    // which counts as a cancelled save.
    target = title_;
    if (app == nullptr ||
        !app->DocManager().DoPromptFileName(&target, 0, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                                            false, template_)) {
      return false;
    }
  }
  if (!OnSaveDocument(target)) return false;
  // Path and title change only after OnSaveDocument succeeded, so a failed save leaves the
  // document under its old name. With `replace` false the document keeps its path.
  if (replace) SetPathName(target);
  return true;
}

void CDocument::SetModifiedFlag(bool modified) {
  // Setting the same state again returns early, so repeated edits do not refresh the frame titles
  // each time.
  if (modified_ == modified) return;
  modified_ = modified;
  UpdateTitles(this);
}

void CDocument::SetTitle(std::string_view title) {
  title_ = std::string(title);
  UpdateTitles(this);
}

void CDocument::SetPathName(const std::string& path, bool addToRecent) {
  path_ = path;
  SetTitle(FileNameOf(path));
  if (addToRecent && AfxGetApp() != nullptr) AfxGetApp()->AddToRecentFileList(path);
}

void CDocument::AddView(CView* view) {
  // A view is listed at most once, so a single RemoveView takes it out completely.
  if (view == nullptr || std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  views_.push_back(view);
  view->document_ = this;
}

void CDocument::RemoveView(CView* view) {
  auto it = std::find(views_.begin(), views_.end(), view);
  // Leaving here for an unknown view also keeps such a call from closing a document that has no
  // views yet.
  if (it == views_.end()) return;
  views_.erase(it);
  view->document_ = nullptr;
  // A document whose last view goes is closed with it.
  if (views_.empty() && m_bAutoDelete && !closing_) OnCloseDocument();
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, void* hintObject) {
  // The loop runs over a copy, so an OnUpdate that adds or removes views does not invalidate it; a
  // view added meanwhile is not told.
  const std::vector<CView*> views = views_;
  for (CView* v : views) {
    if (v != sender) v->OnUpdate(sender, hint, hintObject);
  }
}

void CDocument::UpdateFrameCounts() { UpdateTitles(this); }

bool CDocument::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  // The document's own handlers come first; the template sees only the commands they left
  // unhandled.
  if (CCmdTarget::OnCmdMsg(id, code, extra, info)) return true;
  return template_ != nullptr && template_->OnCmdMsg(id, code, extra, info);
}

CDocTemplate::CDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame,
                           ViewFactory view)
    : resourceId_(resourceId),
      document_(std::move(document)),
      frame_(std::move(frame)),
      view_(std::move(view)) {}

CDocTemplate::~CDocTemplate() {
  for (CDocument* d : docs_) d->template_ = nullptr;
}

bool CDocTemplate::GetDocString(std::string* out, DocStringIndex index) const {
  if (out == nullptr) return false;
  out->clear();
  const std::optional<std::string> s = toolbox::LoadResourceString(int32_t(resourceId_));
  if (!s) return false;
  size_t start = 0;
  // Skips `index` line breaks to reach the field. In "A\nB\nC", index 1 gives start 2 and end 3,
  // hence "B"; index 3 runs out of line breaks and fails. The last field needs no line break after
  // it.
  for (int i = 0; i < int(index); ++i) {
    const size_t nl = s->find('\n', start);
    if (nl == std::string::npos) return false;
    start = nl + 1;
  }
  const size_t end = s->find('\n', start);
  *out = s->substr(start, end == std::string::npos ? std::string::npos : end - start);
  return !out->empty();
}

void CDocTemplate::AddDocument(CDocument* doc) {
  if (doc == nullptr || std::find(docs_.begin(), docs_.end(), doc) != docs_.end()) return;
  docs_.push_back(doc);
  doc->template_ = this;
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
  auto it = std::find(docs_.begin(), docs_.end(), doc);
  if (it != docs_.end()) docs_.erase(it);
  if (doc != nullptr) doc->template_ = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (!document_) return nullptr;
  CDocument* doc = document_();
  // A null document from the factory is ignored by AddDocument and handed on to the caller as the
  // failure.
  AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd*) {
  if (!frame_) return nullptr;
  CFrameWnd* frame = frame_();
  if (frame == nullptr) return nullptr;
  // The frame is loaded before view_ is called, so a failed load leaves only the frame to delete.
  if (!frame->LoadFrame(resourceId_, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, AfxGetMainWnd())) {
    delete frame;
    return nullptr;
  }
  if (view_) frame->CreateView(view_(), doc);
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible) {
  if (frame != nullptr) frame->InitialUpdateFrame(doc, makeVisible);
}

std::string CDocTemplate::UntitledName() {
  std::string name;
  if (!GetDocString(&name, docName)) name = "Untitled";
  // The counter only goes up, also after documents are closed: the first name is "Untitled", the
  // second "Untitled2", the third "Untitled3".
  ++untitled_;
  return untitled_ > 1 ? name + std::to_string(untitled_) : name;
}

CDocument* CDocTemplate::OpenDocumentFile(const char* path, bool makeVisible) {
  CDocument* doc = CreateNewDocument();
  if (doc == nullptr) return nullptr;
  // The document must not go with a failed frame.
  const bool autoDelete = doc->m_bAutoDelete;
  doc->m_bAutoDelete = false;
  CFrameWnd* frame = CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  if (frame == nullptr) {
    delete doc;
    return nullptr;
  }
  bool ok = false;
  // `ok` starts false, so a handler that throws before answering counts as a failed open.
  ui::detail::Guarded(
      [&] { ok = path == nullptr ? doc->OnNewDocument() : doc->OnOpenDocument(path); });
  if (!ok) {
    // With auto-delete on, the last view leaving would close and delete the document, and the
    // delete below would then hit it a second time.
    doc->m_bAutoDelete = false;
    frame->DestroyWindow();
    delete doc;
    return nullptr;
  }
  if (path == nullptr) {
    doc->SetTitle(UntitledName());
  } else {
    // Reached only after a successful load, so a file that failed to open does not enter the
    // recent list.
    doc->SetPathName(path);
  }
  // The initial update comes last, when content and title are both in place.
  InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

CDocManager::~CDocManager() = default;

void CDocManager::AddDocTemplate(CDocTemplate* tmpl) {
  if (tmpl != nullptr) templates_.emplace_back(tmpl);
}

void CDocManager::OnFileNew() {
  if (!templates_.empty()) templates_.front()->OpenDocumentFile(nullptr);
}

void CDocManager::OnFileOpen() {
  std::string path;
  if (!DoPromptFileName(&path, 0, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, true, nullptr)) return;
  OpenDocumentFile(path);
}

CDocument* CDocManager::OpenDocumentFile(const std::string& path) {
  for (const auto& t : templates_) {
    for (CDocument* d : t->GetDocuments()) {
      // Paths are compared as plain strings, so two spellings of one file count as different
      // documents. Only MDI child frames are activated; with other frames the open document is
      // just returned.
      if (d->GetPathName() == path) {
        for (CView* v : d->GetViews()) {
          if (auto* child = dynamic_cast<CMDIChildWnd*>(v->GetParentFrame())) child->MDIActivate();
        }
        return d;
      }
    }
  }
  if (templates_.empty()) return nullptr;
  // The first template opens the file, whatever its extension.
  return templates_.front()->OpenDocumentFile(path.c_str());
}

// `path` goes in as the suggested name and comes back as the choice; a cancelled dialog leaves it
// unchanged.
bool CDocManager::DoPromptFileName(std::string* path, UINT titleId, DWORD flags, bool open,
                                   CDocTemplate* tmpl) {
  if (path == nullptr) return false;
  // "Name (*.ext)|*.ext|" per template, then all files.
  std::string filter, ext;
  for (const auto& t : templates_) {
    if (tmpl != nullptr && t.get() != tmpl) continue;
    std::string name, e;
    // A template lacking either field adds no filter. The first one that has both also supplies
    // the default extension: "Text" and ".txt" add "Text|*.txt|" and set ".txt".
    if (t->GetDocString(&name, CDocTemplate::filterName) &&
        t->GetDocString(&e, CDocTemplate::filterExt)) {
      filter += name + "|*" + e + "|";
      if (ext.empty()) ext = e;
    }
  }
  filter += "All Files (*)|*||";
  CFileDialog dialog(open, ext.empty() ? nullptr : ext.c_str(), path->c_str(), flags,
                     filter.c_str());
  if (titleId != 0) dialog.m_ofn.title = LoadString(titleId);
  if (dialog.DoModal() != IDOK) return false;
  *path = dialog.GetPathName();
  return true;
}

void CDocManager::CloseAllDocuments(bool) {
  for (const auto& t : templates_) {
    // Closing can delete a document, which removes it from the template's list, so the loop needs
    // its own copy.
    const std::vector<CDocument*> docs = t->GetDocuments();
    for (CDocument* d : docs) d->OnCloseDocument();
  }
}

bool CDocManager::SaveAllModified() {
  for (const auto& t : templates_) {
    for (CDocument* d : t->GetDocuments()) {
      // The first cancel or failed save ends the pass; documents saved before it stay saved.
      if (!d->SaveModified()) return false;
    }
  }
  return true;
}
