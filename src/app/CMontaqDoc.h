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

#include "app/base/DocumentNotices.h"
#include "app/base/ShellCommands.h"
#include "app/MonitorHooks.h"
#include "app/NLOMFDoc.h"
#include "app/toolkit/DragDocument.h"
#include "ui/CDocument.h"
#include "ui/CWndRef.h"

class CFrameWnd;
class CPSInitDialog;
class NLPreset;

// String ids.
constexpr unsigned kStrStatusNewProject = 19014;
constexpr unsigned kStrStatusOpenProject = 19016;
constexpr unsigned kStrStatusSaveProject = 19020;
constexpr unsigned kStrConfirmSaveUntitled = 19053;
constexpr unsigned kStrConfirmSaveBeforeAction = 19103;
constexpr unsigned kStrOpenMissingFile = 541;
constexpr unsigned kStrOpenWrongExtension = 542;
constexpr unsigned kStrSaveChangesQuestion = 19054;  // %s: the project's title
constexpr unsigned kStrNoOfflineMediaInRange = 24679;
constexpr unsigned kStrBatchBinBase = 24684;  // the batch list's bin, before its number

// Where the TV standard of the open project is written for the DV tools.
constexpr char kDVSharedKey[] = "Software\\Nordix, Inc.\\DV Shared";
constexpr char kDVSharedNTSCValue[] = "NTSC";

// What the track commands' enabled state depends on.
struct TrackRuleState {
  bool sequencerShown = false;
  int monitorMode = 0;
  int32_t currentTrack = 0;  // 1-based; 0 none
  int32_t trackCount = 0;
  // Video and audio tracks, each without the render track of its type.
  int32_t videoCount = 0;
  int32_t audioCount = 0;
  int32_t maxVideo = 1;
  int32_t maxAudio = 2;
  uint16_t currentType = 0;  // 1 video, 2 audio
  bool currentAuxiliary = false;
  int32_t currentRow = 0;  // the current effect row; 0 the media row
};

// Command ids of the document (those other windows answer too are in
// app/base/ShellCommands.h).
enum : UINT {
  ID_SHOW_PROJECT_WINDOW = 32773,
  ID_SHOW_SEQUENCER_WINDOW = 32774,
  ID_CLOSE_PROJECT = 32776,
  ID_ADD_VIDEO_TRACK = 32798,
  ID_ADD_AUDIO_TRACK = 32799,
  ID_DELETE_TRACK_OF_TYPE = 32800,
  ID_DELETE_CURRENT_TRACK = 32801,
  ID_REMOVE_RANGE = 32833,
  ID_REMOVE_RANGE_RIPPLE = 32832,
  ID_NEXT_EDIT = 32834,
  ID_PREVIOUS_EDIT = 32835,
  ID_ADD_EFFECT_TRACK = 32877,
  ID_REMOVE_EFFECT_TRACK = 32878,
  ID_CLOSE_GAPS = 32879,
  ID_ADD_RENDER_VIDEO_TRACK = 32880,
  ID_ADD_RENDER_AUDIO_TRACK = 32881,
  ID_RENDER_VIDEO_CLIPS = 32886,  // .. ID_RENDER_BOTH: render commands kCmdRenderVideoClips..kCmdRenderBoth in order
  ID_RENDER_BOTH = 32891,
  ID_TOGGLE_RENDER_OPTION = 32892,
  ID_SHOW_VIDEO_FRAMES = 32896,
  ID_REFRESH_EFFECT = 32898,
  ID_TOOL_SELECT = 32949,
  ID_TOOL_SLIP = 32950,
  ID_TOOL_SLIDE = 32951,
  ID_TOOL_NEXT = 32952,
  ID_EXPORT_EDIT_LIST = 32948,
  ID_CAPTURE = 32932,
  ID_BATCH_LIST_FROM_SEQUENCE = 32954,
  // The timeline's: the selection marked, the current track stepped, the
  // last tracks' flags reset.
  ID_MARK_SELECTION = 32826,
  ID_PREVIOUS_TRACK = 32837,
  ID_NEXT_TRACK = 32838,
  ID_RESET_LAST_TRACK_FLAGS = 32923,
  // The selected effect's settings saved as a file of the effects window.
  ID_SAVE_EFFECT_SETTINGS = 32901,
  ID_FILE_SAVE_COPY = 57611,
  ID_DEFAULT_WINDOW_PLACES = 57651,
};

class CMontaqDoc : public CDocument, public NLOMFDoc, public DragDocument {
 public:
  CMontaqDoc();
  ~CMontaqDoc() override;

  // ---- framework document ----
  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  // A path that is no project file (by its extension) or names no file is
  // refused with a box that names it: true. Nothing is read.
  static bool RefusesToOpen(const std::string& path);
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
  using NLOMFDoc::NewProject;  // with the settings already chosen
  bool ConfirmSaveUntitled(unsigned actionStringId);
  bool ConfirmSaveBeforeAction(unsigned actionStringId);
  // The registry value "NTSC" of the DV tools' shared key; true when written.
  static bool WriteTVStandard(bool ntsc);
  void CreateDirectors(bool newProject);
  void ShowDocumentWindows();
  // Stops the monitor window's playback (through the installed hook).
  void StopMonitorPlayback() override;
  // Shows the clip or media object (null clears the pane), or the list, in
  // the source monitor (through the installed hook).
  void ShowSourceClip(NLComponent* clip, const ShowSourceOptions& options = {});
  void ShowSourceClips(const std::vector<NLComponent*>& clips,
                       const ShowSourceOptions& options = {});
  void EnableToolTips(bool enable);
  // The path's file name without folder and extension.
  std::string GetProjectFileTitle() const;
  const std::vector<std::string>& GetStringList() const { return stringList_; }

  // The pre-step of a command about to run (stops playback, empties the
  // undo slot, except for the listed ids).
  void PreRouteCommand(UINT id);
  // Which ids the pre-routing leaves alone.
  static bool KeepsPlaybackRunning(UINT id);
  static bool KeepsUndoSlot(UINT id);
  static bool IsPreRouted(UINT id);

  // Where the presets dialog looks (tests; empty: the program's folder).
  static void SetPresetFolder(std::string folder);
  static const std::string& PresetFolder();

  // The enabled state of the track commands (ID_ADD_VIDEO_TRACK to
  // ID_DELETE_CURRENT_TRACK, ID_ADD_EFFECT_TRACK, ID_REMOVE_EFFECT_TRACK).
  static bool TrackCommandEnabled(UINT id, const TrackRuleState& state);
  TrackRuleState GetTrackRuleState() const;
  // The sequencer window is visible and not minimised.
  bool IsSequencerShown() const;
  // The default place of one of the project's windows in the workspace as
  // it is now: the monitor at the top right at its fixed size, the project
  // window left of it, the sequencer below both across the whole width.
  // False for another frame or without a workspace.
  bool DefaultFrameRect(const CFrameWnd* frame, CRect* rect) const;
  // Moves the three windows to their default places (ID_DEFAULT_WINDOW_PLACES).
  void MoveFramesToDefaultPlaces();
  // Runs the media import loop for this project.
  void ImportMedia();

  // Gives the preset's settings to the open project: the program's format
  // globals and the DV tools' TV standard follow them, as they would when
  // the project is opened again; the project is modified.
  void ApplyProjectPreset(const NLPreset& preset);
  // Batch list from the sequence: the clips of the marked range whose media
  // is on tape become logged clips of a new bin, and play from them.
  void BatchListFromSequence();
  // The name of the batch list's bin: the base, a gap that lines the
  // numbers up (three spaces up to 9, two up to 99, else one), the number.
  static std::string BatchBinName(const std::string& base, long number);

  // Save a copy: a new name, the document's path and modified flag kept.
  void OnFileSaveCopy();
  // Close (ID_FILE_CLOSE): the project when at most one of its windows is visible,
  // else the active window alone.
  void OnWindowClose();

 protected:
  NLProjectEditorServices* ProjectEditorServices() override;

 private:
  class EditorServices;
  void MapDocumentCommands();
  // Its steps, one group of commands each.
  void MapWindowCommands();
  void MapFileCommands();
  void MapTrackCommands();
  void MapRenderCommands();
  void MapTimelineCommands();
  // The previous (ID_PREVIOUS_TRACK) or next track becomes current; nothing
  // past the first or the last.
  void StepCurrentTrack(UINT id);
  void ResetLastTrackFlags();
  void DestroyProjectFrames();
  void InstallDVOutputHooks(bool install);
  bool ReportedSave(const std::function<bool()>& save);

  // The project's three frames: each can go before the project does (the
  // main window destroys its children first), and is never touched after.
  CWndRef<CFrameWnd> projectFrame_;
  CWndRef<CFrameWnd> sequencerFrame_;
  CWndRef<CFrameWnd> monitorFrame_;
  std::unique_ptr<EditorServices> editorServices_;
  std::vector<std::string> stringList_;
  // Set while a command is asked of one of the project's windows.
  bool routingToWindow_ = false;
};

// The status window of new, open and save while one of them runs; null
// otherwise.
CPSInitDialog* ProjectStatusWindow();
