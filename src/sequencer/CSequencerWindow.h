#pragma once
// The sequencer window of a project: a child frame whose view lays out the
// time ruler (above), the track labels (left) and the track list with its
// scroll bars. The panes are thin adapters: what they draw and answer comes
// from TrackListModel and TimeRulerModel; the view listens to the
// sequencer and the composition editor and repaints what their notices
// touch.
#include <functional>
#include <memory>

#include "app/CMontaqChildWnd.h"
#include "app/toolkit/CLargeScrollView.h"
#include "editing/NLSequencerTimeConverter.h"
#include "foundation/CCollaborator.h"
#include "sequencer/SequencerGeometry.h"
#include "sequencer/SequencerPanes.h"
#include "sequencer/TimeRulerModel.h"
#include "sequencer/TrackListModel.h"

class CMultiDocTemplate;
class NLOMFDoc;

namespace seq {

constexpr UINT kSequencerTemplateId = 21000;
constexpr UINT kPrefSequencerPlacement = 21000;
constexpr UINT kCmdZoomIn = 32843;
constexpr UINT kCmdZoomOut = 32844;
constexpr int kLabelWidth = 98;  // the labels' strip, its line at x 97
constexpr int kOverviewHeight = 34;
constexpr UINT kOverviewId = 604;

class CTrackListView : public CScrollViewWHeader {
 public:
  explicit CTrackListView(TrackListModel* model) : model_(model) {}
  void OnDraw(CDC* dc) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  bool OnMouseWheel(UINT flags, short delta, CPoint point) override;
  // Rows and document size from the model.
  void Refresh();
  TrackListModel& Model() { return *model_; }

 private:
  TrackListModel* model_;
  WheelAccumulator wheel_;
};

class CTimeRulerView : public CScrollHeader {
 public:
  explicit CTimeRulerView(TimeRulerModel* model) : model_(model) {}
  void OnDraw(CDC* dc) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  // Zoom requests go to the sequencer view.
  std::function<void(UINT command, int32_t aboutTime)> onZoom;
  std::function<void(int32_t time)> onTime;
  NLSequencerTimeConverter* converter = nullptr;

 private:
  TimeRulerModel* model_;
};

class CTrackLabelsView : public CScrollHeader {
 public:
  explicit CTrackLabelsView(TrackListModel* model) : model_(model) {}
  void OnDraw(CDC* dc) override;
  // The effect-rows and waveform buttons run their label commands.
  void OnLButtonDown(UINT flags, CPoint point) override;
  std::function<void(int32_t track)> onRowsChanged;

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
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

  bool IsBuilt() const { return trackList_ != nullptr; }
  // Zoom in (32843) or out (32844), keeping the time at the same place in
  // the window: the current time when it is visible, else `aboutTime`.
  bool Zoom(UINT command, int32_t aboutTime);
  CTrackListView* TrackList() const { return trackList_.get(); }
  CTimeRulerView* Ruler() const { return ruler_.get(); }
  CTrackLabelsView* Labels() const { return labels_.get(); }
  COverviewView* Overview() const { return overview_.get(); }
  OverviewModel* OverviewLogic() const { return overviewModel_.get(); }
  NLSequencerTimeConverter* Converter() const { return converter_.get(); }
  TrackListModel* Model() const { return model_.get(); }
  const PlayHeadState& PlayHead() const { return playHead_; }

 private:
  bool Build();
  // The state kept in the project: read when the panes are built, written
  // when the document is about to save (8001).
  void RestoreState();
  void StoreState();
  void Layout();
  void RefreshAll();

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
