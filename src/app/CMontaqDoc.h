#pragma once
// The framework document of a project: it joins the framework's document
// (path, title, modified flag, recent files, the save questions) to the
// engine document, which holds the project itself. It creates, opens,
// saves and closes projects with a status window and clean-up on failure,
// makes the project's windows, writes the project's TV standard where the
// DV tools read it, stops playback and empties the undo slot before
// commands, and marks itself modified when an undoable task finishes.
//
// A save that fails is reported and leaves the document modified, its path
// unchanged and the project file on disk as it was.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/NLOMFDoc.h"
#include "ui/CDocument.h"

class CFrameWnd;
class CPSInitDialog;

// String ids.
constexpr unsigned kStrStatusNewProject = 19014;
constexpr unsigned kStrStatusOpenProject = 19016;
constexpr unsigned kStrStatusSaveProject = 19020;
constexpr unsigned kStrConfirmSaveUntitled = 19053;
constexpr unsigned kStrConfirmSaveBeforeAction = 19103;
constexpr unsigned kStrOpenMissingFile = 541;
constexpr unsigned kStrOpenWrongExtension = 542;
constexpr unsigned kStrSaveChangesQuestion = 19054;  // %s: the project's title

// Notices the document sends its dependents.
constexpr long kNoticeStoreWindowState = 8001;  // before a save: windows store their state
constexpr long kNoticeDocumentClosing = 8002;
constexpr long kNoticeIdleTick = 8003;

// Where the TV standard of the open project is written for the DV tools.
constexpr char kDVSharedKey[] = "Software\\Nordix, Inc.\\DV Shared";
constexpr char kDVSharedNTSCValue[] = "NTSC";

class CMontaqDoc : public CDocument, public NLOMFDoc {
 public:
  CMontaqDoc();
  ~CMontaqDoc() override;

  // ---- framework document ----
  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  bool OnSaveDocument(const std::string& path) override;
  void OnCloseDocument() override;
  // Yes saves; a save that fails is reported and the action stops.
  bool SaveModified() override;
  // A read-only project file (or none yet) is saved under a new name. False
  // when the user cancels or the save failed (reported).
  bool DoFileSave();
  void OnIdle() override;
  // Pre-routing: before a command in 32773..43999 or 57600..57855 runs,
  // playback stops and the undo slot empties, except for the listed ids.
  bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

  // ---- engine side ----
  // A finished undoable task marks the project modified, then goes up.
  void PostTask(CTask* task) override;
  std::string GetPathName() const override { return CDocument::GetPathName(); }

  // Runs the presets dialog, then makes the project; false when cancelled.
  bool NewProject();
  bool ConfirmSaveUntitled(unsigned actionStringId);
  bool ConfirmSaveBeforeAction(unsigned actionStringId);
  // The registry value "NTSC" of the DV tools' shared key; true when written.
  static bool WriteTVStandard(bool ntsc);
  void CreateDirectors(bool newProject);
  void ShowDocumentWindows();
  void StopMonitorPlayback();
  void EnableToolTips(bool enable);
  // The path's file name without folder and extension.
  std::string GetProjectFileTitle() const;
  const std::vector<std::string>& GetStringList() const { return stringList_; }

  // Which ids the pre-routing leaves alone.
  static bool KeepsPlaybackRunning(UINT id);
  static bool KeepsUndoSlot(UINT id);
  static bool IsPreRouted(UINT id);

  // Where the presets dialog looks (tests; empty: the program's folder).
  static void SetPresetFolder(std::string folder);

  // Save a copy: a new name, the document's path and modified flag kept.
  void OnFileSaveCopy();
  // Close (57602): the project when at most one of its windows is visible,
  // else the active window alone.
  void OnWindowClose();

 protected:
  NLProjectEditorServices* ProjectEditorServices() override;

 private:
  class EditorServices;
  void MapDocumentCommands();
  void DestroyProjectFrames();
  bool ReportedSave(const std::function<bool()>& save);

  CFrameWnd* projectFrame_ = nullptr;
  CFrameWnd* sequencerFrame_ = nullptr;
  CFrameWnd* monitorFrame_ = nullptr;
  std::unique_ptr<EditorServices> editorServices_;
  std::vector<std::string> stringList_;
};

// The status window of new, open and save while one of them runs; null
// otherwise.
CPSInitDialog* ProjectStatusWindow();
