#pragma once
// The sequencer window of a project: a child frame whose view lays out the
// time ruler (above), the track labels (left) and the track list with its
// scroll bars. The panes are thin adapters: what they draw and answer comes
// from TrackListModel and TimeRulerModel; the view listens to the
// sequencer and the composition editor and repaints what their notices
// touch.
#include <functional>
#include <memory>

#include "app/base/ShellCommands.h"
#include "app/CMontaqChildWnd.h"
#include "app/toolkit/CLargeScrollView.h"
#include "editing/NLSequencerTimeConverter.h"
#include "foundation/CCollaborator.h"
#include "sequencer/CKeyFrameHandler.h"
#include "sequencer/CProgramAudioScrubTask.h"
#include "sequencer/CResizeComponentHandler.h"
#include "sequencer/CSequencerRibbonBar.h"
#include "sequencer/CTimelineDragTask.h"
#include "sequencer/CTrackOleDropTarget.h"
#include "sequencer/CTrimHandler.h"
#include "sequencer/SequencerGeometry.h"
#include "sequencer/SequencerPanes.h"
#include "sequencer/TimeRulerModel.h"
#include "sequencer/TrackListModel.h"

class CMultiDocTemplate;
class NLCompositionMovie;
class NLOMFDoc;

class NLComponent;

namespace seq {

constexpr UINT kSequencerTemplateId = 21000;
constexpr UINT kPrefSequencerPlacement = 21000;
constexpr int kLabelWidth = 98;  // the labels' strip, its line at x 97
constexpr int kOverviewHeight = 34;
constexpr UINT kOverviewId = 604;

// What the track list's drags ask of the monitor window; the program
// installs it (without one the monitor counts as showing the sequence and
// the drags preview nothing).
// What the source pane of the monitor window shows, for an edit from it:
// the clip, its marks (-1: unset), its first and last frames, the current
// frame and the kind of its media that is edited in (1 video, 2 sound).
struct SourceMonitorRange {
  NLComponent* clip = nullptr;
  int32_t in = -1, out = -1;
  int32_t first = 0, last = 0;
  int32_t current = 0;
  int32_t kind = 1;
  bool windowShown = false;
  bool trimMode = false;  // the monitor shows trim mode
};

struct SequencerMonitorLink {
  TrimPreviewHost* trimPreview = nullptr;
  SlipDisplayHost* slipDisplay = nullptr;
  std::shared_ptr<void> owner;  // keeps the two alive as long as the link
  // The composition movie the program monitor plays (null while it has
  // none); the waveforms are drawn from its sound.
  std::function<NLCompositionMovie*()> compositionMovie;
  // A scrub of the program's sound (null: the monitor has no movie).
  std::function<std::unique_ptr<ProgramScrubHost>()> audioScrub;
  // The monitor window's own commands (its display, trim mode), routed
  // there from the ribbon bar's buttons; false when it takes none.
  std::function<bool(UINT id, int code, void* extra, CmdHandlerInfo* info)> monitorCommand;
  // The monitor window's director, which tells of its display mode changes
  // (kNoticeMonitorMode); null while the document has no monitor window. The ribbon
  // bar's display buttons follow it.
  std::function<CCollaborator*()> monitorDirector;
  // The source pane's clip and marks; false while there is no monitor.
  std::function<bool(SourceMonitorRange*)> sourceRange;
};
using SequencerMonitorLinkMaker = std::function<SequencerMonitorLink(CDocument*)>;
void SetSequencerMonitorLinkMaker(SequencerMonitorLinkMaker maker);
const SequencerMonitorLinkMaker& GetSequencerMonitorLinkMaker();

class CTrackListView : public CScrollViewWHeader, private DropTargetView {
 public:
  explicit CTrackListView(TrackListModel* model);
  ~CTrackListView() override;
  void OnDraw(CDC* dc) override;
  // A press is offered to the trim points (trim mode), the edge and tool
  // zones (which wait for the drag to start), then the key frames; one
  // none of them takes selects.
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnCancelMode() override;
  bool OnMouseWheel(UINT flags, short delta, CPoint point) override;
  // A right press selects what it is on (key frames, or a clip with its
  // links) without trims or drags; the menu follows.
  void OnRButtonDown(UINT flags, CPoint point) override;
  // With Alt, the selection's settings dialog (speed, transition, effect
  // length); otherwise the item under the pointer opens.
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  // The menu of the selection (at the pointer, or from the keyboard at the
  // window's centre when something is selected); without one, the
  // selection is cleared and the timeline's menu shows.
  void OnContextMenu(CWnd* wnd, CPoint point) override;
  // Commands go to this view, then to the sequencer view around it.
  bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
  // Rows and document size from the model.
  void Refresh();
  TrackListModel& Model() { return *model_; }

  // The running drag task (null when none).
  CTrackListDragTask* Task() const { return task_.get(); }
  void SetMonitorLink(const SequencerMonitorLink& link) { monitor_ = link; }
  // The document whose idle passes pace the drags' auto-scroll.
  void SetIdleSource(CBureaucrat* source) { idleSource_ = source; }
  // Takes drops of media objects, timeline objects and effects (once the
  // window exists).
  bool RegisterDropTarget();
  CTrackOleDropTarget* DropTarget() const { return dropTarget_.get(); }

 private:
  int32_t MonitorMode() const;
  // The pointer's shape over a point: what a press there would do.
  void ShowCursorAt(CPoint point);
  // The status bar describes the links of the clip under the pointer
  // (the idle prompt over one without links), when that clip changes.
  void ShowLinkPrompt(CPoint point);
  // ---- DropTargetView ----
  CPoint ClientToDocument(CPoint client) const override;
  int32_t DocumentWidth() const override { return model_->GetDocumentWidth(); }
  void InvalidateDropMarks() override { Invalidate(false); }
  long PopupDropMenu(long menu, long defaultItem, CPoint client) override;
  void TellDropRefused(const std::string& text) override;
  // What a press does after the zones declined it (or a zone press ended
  // before its drag started): key frames, then the selection.
  // `drag`: the button is still down, so a press on the selection may
  // start dragging it.
  void ContinuePress(UINT flags, CPoint point, bool drag);
  // Drags the selection once the pointer leaves 5 pixels around the
  // press; a drag that dropped nowhere gives the selection back. Whether a
  // drag took place.
  bool DragSelection(CPoint point);
  void EndTask(bool finish);

  TrackListModel* model_;
  WheelAccumulator wheel_;
  CTrimHandler trim_;
  CResizeComponentHandler zones_;
  CKeyFrameHandler keyFrames_;
  std::unique_ptr<CTrackListDragTask> task_;
  std::unique_ptr<CTrackOleDropTarget> dropTarget_;
  SequencerMonitorLink monitor_;
  CBureaucrat* idleSource_ = nullptr;
  NLComponent* promptFor_ = nullptr;  // only compared, never followed
  // A zone press waiting for its drag: its flags and point.
  UINT pressFlags_ = 0;
  CPoint pressPoint_;
};

class CTimeRulerView : public CScrollHeader, private TimelineDragHost {
 public:
  explicit CTimeRulerView(TimeRulerModel* model) : model_(model) {}
  ~CTimeRulerView() override;
  void OnDraw(CDC* dc) override;
  // A press zooms (Ctrl, Shift) or starts dragging the current time, a
  // mark or the marked range; the drag follows the pointer until the
  // button goes up, and Esc puts back what it moved.
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override { OnLButtonDown(flags, point); }
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnCancelMode() override;
  // Zoom requests go to the sequencer view.
  std::function<void(UINT command, int32_t aboutTime)> onZoom;
  NLSequencerTimeConverter* converter = nullptr;
  NLSequencer* sequencer = nullptr;
  CBureaucrat* idleSource = nullptr;
  // Ctrl+Alt presses scrub the program's sound through it (empty: they
  // drag the current time).
  std::function<std::unique_ptr<ProgramScrubHost>()> audioScrub;
  CTrackListDragTask* Task() const { return task_.get(); }

 private:
  // ---- TimelineDragHost ----
  void SetModifiedFlag() override;

  TimeRulerModel* model_;
  std::unique_ptr<CTrackListDragTask> task_;
};

class CTrackLabelsView : public CScrollHeader {
 public:
  explicit CTrackLabelsView(TrackListModel* model) : model_(model) {}
  void OnDraw(CDC* dc) override;
  // The effect-rows and waveform buttons run their label commands.
  void OnLButtonDown(UINT flags, CPoint point) override;
  // The track menu (add, delete, effect rows) for the label under the
  // pointer, which becomes the current track.
  void OnContextMenu(CWnd* wnd, CPoint point) override;
  std::function<void(int32_t track)> onRowsChanged;
  // The name, enable and monitor buttons' commands (the track flag commands).
  std::function<void(unsigned id)> onCommand;

 private:
  TrackListModel* model_;
};

// The overview strip along the window's bottom.
class COverviewView : public CLargeScrollView {
 public:
  explicit COverviewView(OverviewModel* model) : model_(model) {}
  void OnDraw(CDC* dc) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnCancelMode() override;
  // The list scrolls to the x when a drag ends; the time under the frame
  // while it is dragged (-1: the drag ended).
  std::function<void(int scrollX)> onScroll;
  std::function<void(int32_t time)> onPreview;

 private:
  OverviewModel* model_;
};

// The frame's view: builds the panes once the document has its sequencer.
class CSequencerView : public CView, public CCollaborator {
 public:
  CSequencerView();
  ~CSequencerView() override;
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, void* hintObject) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnDraw(CDC* dc) override;
  bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
  void OnDestroy() override;
  // The selected transition's settings dialog (kCmdTransitionSettings), run modally.
  bool EditTransitionSettings();
  // The speed (kCmdSpeedSettings), effect length (kCmdSetFilterLength) or insert-space
  // (kCmdInsertFiller) dialog, run modally; the speed command on effects alone sets their length.
  bool RunSequencerDialog(UINT id);
  // The source pane's clip edited in by its marks and the sequencer's:
  // kCmdFourPointEdit a four-point edit (all four marks), kCmdThreePointEdit a three-point edit
  // whose missing mark is worked out; failures are raised.
  void EditFromSourceMonitor(UINT command);
  bool CanEditFromSource(UINT command) const;
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

  bool IsBuilt() const { return trackList_ != nullptr; }
  // Zoom in (ID_ZOOM_IN) or out (ID_ZOOM_OUT), keeping the time at the same place in
  // the window: the current time when it is visible, else `aboutTime`.
  bool Zoom(UINT command, int32_t aboutTime);
  CTrackListView* TrackList() const { return trackList_.get(); }
  CTimeRulerView* Ruler() const { return ruler_.get(); }
  CTrackLabelsView* Labels() const { return labels_.get(); }
  COverviewView* Overview() const { return overview_.get(); }
  CSequencerRibbonBar* Ribbon() const { return ribbon_.get(); }
  OverviewModel* OverviewLogic() const { return overviewModel_.get(); }
  NLSequencerTimeConverter* Converter() const { return converter_.get(); }
  TrackListModel* Model() const { return model_.get(); }
  const PlayHeadState& PlayHead() const { return playHead_; }

 private:
  bool Build();
  // The state kept in the project: read when the panes are built, written
  // when the document is about to save (kNoticeStoreWindowState).
  void RestoreState();
  void StoreState();
  void Layout();
  void RefreshAll();
  // The ribbon bar follows the monitor window's display once there is one.
  void FollowMonitor();

  NLOMFDoc* engineDoc_ = nullptr;
  std::unique_ptr<NLSequencerTimeConverter> converter_;
  std::unique_ptr<TrackListModel> model_;
  std::unique_ptr<TimeRulerModel> rulerModel_;
  std::unique_ptr<CTrackListView> trackList_;
  std::unique_ptr<CTimeRulerView> ruler_;
  std::unique_ptr<CTrackLabelsView> labels_;
  std::unique_ptr<OverviewModel> overviewModel_;
  PlayHeadState playHead_;
  std::unique_ptr<COverviewView> overview_;
  std::unique_ptr<CSequencerRibbonBar> ribbon_;
  SequencerMonitorLink link_;
};

class CSequencerWindow : public CMontaqChildWnd {
 public:
  UINT GetPlacementPrefId() const override { return kPrefSequencerPlacement; }
  void OnGetMinMaxInfo(MINMAXINFO* info) override;
  CSequencerView* View() const;
};

}  // namespace seq

// Makes the sequencer window's template the shell's (its sequencer
// template maker); answers the maker it installed.
std::function<CMultiDocTemplate*()> InstallSequencerWindows();
