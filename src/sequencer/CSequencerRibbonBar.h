#pragma once
// The sequencer window's ribbon bar, docked along its bottom: buttons for
// the monitor's display (movie, effects, trim), the timeline's tool
// (select, slip, slide) and editing commands, and at its right end the
// timecode field that shows the current time (or a time being previewed)
// and sets it when a time is typed.
#include <array>
#include <memory>

#include "app/toolkit/Fields.h"
#include "app/toolkit/ToolkitControls.h"
#include "foundation/CBureaucrat.h"
#include "ui/CSplitterWnd.h"

class CMontaqDoc;
class NLNInputFilter;
class NLSequencer;

namespace seq {

class TrackListModel;

constexpr UINT kTimecodeFieldId = 32908;
constexpr UINT kRibbonTemplateId = 21501;

class CSequencerRibbonBar : public CDialogBar, public CBureaucrat {
 public:
  CSequencerRibbonBar();
  ~CSequencerRibbonBar() override;

  // Docks the bar in `frame` with its buttons and field; false when a
  // control cannot be made. `document` may be null (no playback to stop).
  bool Init(CFrameWnd* frame, NLSequencer* sequencer, TrackListModel* list, CMontaqDoc* document);
  CSize CalcDynamicLayout(int length, DWORD mode) override;
  // The bar's size and the field's place for the frame's present width.
  void Relayout();
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

  CBitmapPushButton* Button(int n) const { return buttons_[size_t(n)].get(); }
  CSMPTEditView& Field() { return field_; }
  // The checked radio buttons' commands.
  UINT CheckedDisplay() const;
  UINT CheckedTool() const;
  // The monitor's display mode changed (kNoticeMonitorMode from the monitor).
  void ShowDisplayMode(int mode);
  // Follows the display mode of the monitor window whose director is
  // `source` (its kNoticeMonitorMode notices), showing `mode` at once. The bar lets go
  // of it when the director goes away.
  void WatchMonitor(CCollaborator* source, int mode);
  CCollaborator* WatchedMonitor() const { return monitor_; }
  void UnlinkProvider(CCollaborator* provider) override;

 private:
  void ShowTool(int tool);
  void ShowTime(int32_t time);
  void PlaceField(int width);

  NLSequencer* sequencer_ = nullptr;
  TrackListModel* list_ = nullptr;
  CMontaqDoc* document_ = nullptr;
  CFrameWnd* frameWnd_ = nullptr;
  CCollaborator* monitor_ = nullptr;
  std::array<std::unique_ptr<CBitmapPushButton>, 14> buttons_;
  CSMPTEditView field_;
  int lastWidth_ = 0;
};

}  // namespace seq
