#pragma once
// Documents, document templates and the document manager. A template ties
// a document kind to the frame and view kinds that show it and to its
// document string (resource string of the template's id: "window
// title\ndocument name\nfile type\nfilter name\n.ext\n..."). Files are
// chosen through the file-dialog seam.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/CCmdTarget.h"
#include "ui/UiTypes.h"

class CDocTemplate;
class CFrameWnd;
class CView;

class CDocument : public CCmdTarget {
 public:
  CDocument() = default;
  ~CDocument() override;

  virtual bool OnNewDocument();
  // Reading and writing are the derived document's; the defaults succeed
  // without touching the file.
  virtual bool OnOpenDocument(const std::string& path);
  virtual bool OnSaveDocument(const std::string& path);
  // Closes every frame showing the document; deletes it when m_bAutoDelete.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  // Asks (Yes / No / Cancel) when the document is modified: Yes saves.
  // False when the user cancels or the save fails.
  virtual bool SaveModified();
  virtual bool CanCloseFrame(CFrameWnd* frame) { return SaveModified(); }
  // Saves to its path, or asks for one first (`replace`: a new path is
  // taken as the document's).
  virtual bool DoSave(const std::string& path, bool replace = true);
  bool DoFileSave();
  // Called by the application's idle pass.
  virtual void OnIdle() {}

  bool IsModified() const { return modified_; }
  virtual void SetModifiedFlag(bool modified = true);
  const std::string& GetTitle() const { return title_; }
  virtual void SetTitle(std::string_view title);
  const std::string& GetPathName() const { return path_; }
  // Sets the path and, from its file name, the title.
  virtual void SetPathName(const std::string& path, bool addToRecent = true);

  void AddView(CView* view);
  void RemoveView(CView* view);
  const std::vector<CView*>& GetViews() const { return views_; }
  // Tells every view but `sender` (OnUpdate).
  void UpdateAllViews(CView* sender, LPARAM hint = 0, void* hintObject = nullptr);
  void UpdateFrameCounts();

  CDocTemplate* GetDocTemplate() const { return template_; }
  bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

  // Deleted by OnCloseDocument (or when its last view goes) when set.
  bool m_bAutoDelete = true;

 private:
  friend class CDocTemplate;
  CDocTemplate* template_ = nullptr;
  std::vector<CView*> views_;
  std::string title_;
  std::string path_;
  bool modified_ = false;
  bool closing_ = false;
};

class CDocTemplate : public CCmdTarget {
 public:
  enum DocStringIndex {
    windowTitle,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName
  };
  using DocumentFactory = std::function<CDocument*()>;
  using FrameFactory = std::function<CFrameWnd*()>;
  using ViewFactory = std::function<CView*()>;

  CDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view);
  ~CDocTemplate() override;

  // One field of the document string; false when it is empty or missing.
  bool GetDocString(std::string* out, DocStringIndex index) const;
  UINT GetResourceId() const { return resourceId_; }

  CDocument* CreateNewDocument();
  // A frame with its view for `doc`, built from the template's resources.
  CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
  void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible = true);
  // Null path: a new document. Answers null when it cannot be opened.
  virtual CDocument* OpenDocumentFile(const char* path, bool makeVisible = true);
  void AddDocument(CDocument* doc);
  void RemoveDocument(CDocument* doc);
  const std::vector<CDocument*>& GetDocuments() const { return docs_; }
  // "Untitled", numbered when several are open ("Untitled2").
  std::string UntitledName();

 private:
  UINT resourceId_ = 0;
  DocumentFactory document_;
  FrameFactory frame_;
  ViewFactory view_;
  std::vector<CDocument*> docs_;
  int untitled_ = 0;
};

// Templates that make MDI child frames.
class CMultiDocTemplate : public CDocTemplate {
 public:
  using CDocTemplate::CDocTemplate;
};

// Makes a T with new (for template factories).
template <class T>
T* MakeNew() {
  return new T();
}

class CDocManager {
 public:
  ~CDocManager();
  // The manager owns its templates.
  void AddDocTemplate(CDocTemplate* tmpl);
  const std::vector<std::unique_ptr<CDocTemplate>>& Templates() const { return templates_; }
  void OnFileNew();
  void OnFileOpen();
  // An open document of that path is activated, not opened twice.
  CDocument* OpenDocumentFile(const std::string& path);
  // Asks for a file name through the file-dialog seam, with the filters of
  // the templates (or of `tmpl`). False when the user cancels.
  bool DoPromptFileName(std::string* path, UINT titleId, DWORD flags, bool open,
                        CDocTemplate* tmpl);
  void CloseAllDocuments(bool endSession);
  bool SaveAllModified();

 private:
  std::vector<std::unique_ptr<CDocTemplate>> templates_;
};

// Command ids the framework itself handles.
constexpr UINT ID_FILE_NEW = 0xE100;
constexpr UINT ID_FILE_OPEN = 0xE101;
constexpr UINT ID_FILE_CLOSE = 0xE102;
constexpr UINT ID_FILE_SAVE = 0xE103;
constexpr UINT ID_FILE_SAVE_AS = 0xE104;
constexpr UINT ID_FILE_MRU_FILE1 = 0xE110;
constexpr UINT ID_FILE_MRU_LAST = 0xE11F;
constexpr UINT ID_EDIT_CLEAR = 0xE120;
constexpr UINT ID_EDIT_COPY = 0xE122;
constexpr UINT ID_EDIT_CUT = 0xE123;
constexpr UINT ID_EDIT_PASTE = 0xE125;
constexpr UINT ID_EDIT_SELECT_ALL = 0xE12A;
constexpr UINT ID_EDIT_UNDO = 0xE12B;
constexpr UINT ID_EDIT_REDO = 0xE12C;
constexpr UINT ID_WINDOW_CASCADE = 0xE132;
constexpr UINT ID_APP_ABOUT = 0xE140;
constexpr UINT ID_APP_EXIT = 0xE141;
constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
