/*
 * Builds the sequencer's strip of buttons and its timecode field, and keeps both in step with the
 * program through notices. Init creates the controls and links the bar to the sequencer and its
 * editor; WatchMonitor adds a monitor later. From then on OnProviderChange is the way in: mode
 * notices set the radio buttons, time notices set the field, and a time typed in the field goes
 * out to the track list. Layout runs separately, from the frame's width to the field's place at
 * the right end.
 */
#include "sequencer/CSequencerRibbonBar.h"

#include <algorithm>
#include <climits>

#include <QWidget>

#include "app/CMontaqDoc.h"
#include "app/MonitorHooks.h"
#include "app/base/MonitorCommands.h"
#include "app/base/StandardFonts.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "foundation/CTCLArray.h"
#include "foundation/AppStrings.h"
#include "model/NLNInputFilter.h"
#include "sequencer/SequencerGeometry.h"
#include "sequencer/SequencerPanes.h"
#include "sequencer/TrackListModel.h"
#include "ui/UiConstants.h"

namespace seq {

namespace {

constexpr int kBarHeight = 34;
constexpr int kTimecodeFont = 3;
constexpr UINT kStrRibbonTitle = 21001;

// The order matters: entries 0 to 2 are the display radio buttons and 3 to 5 the tool radio
// buttons, and the Checked and Show methods loop over exactly those indexes. The same index also
// picks the button's offset in kRibbonButtonOffsets, so a new entry needs an offset and a larger
// buttons_ array.
const SButtonInfo kButtons[14] = {
    {2, kCmdProgramMode, 21046, 21047, 0, int32_t(WS_VISIBLE | WS_GROUP)},
    {2, kCmdEffectMode, 21048, 21049, 0, int32_t(WS_VISIBLE)},
    {2, kCmdTrimMode, 21050, 21051, 0, int32_t(WS_VISIBLE)},
    {2, ID_TOOL_SELECT, 21075, 21076, 0, int32_t(WS_VISIBLE | WS_GROUP)},
    {2, ID_TOOL_SLIP, 21077, 21078, 0, int32_t(WS_VISIBLE)},
    {2, ID_TOOL_SLIDE, 21079, 21080, 0, int32_t(WS_VISIBLE)},
    {0, kCmdFXRender, 21054, 21055, 0, int32_t(WS_VISIBLE | WS_GROUP)},
    {0, kCmdFXPlayThrough, 21056, 21057, 0, int32_t(WS_VISIBLE | WS_GROUP)},
    {0, kCmdTrimPreviousEdit, 21504, 21505, 0, int32_t(WS_VISIBLE | WS_GROUP)},
    {0, kCmdTrimNextEdit, 21502, 21503, 0, int32_t(WS_VISIBLE | WS_GROUP)},
    {0, ID_NEXT_EDIT, 21006, 21007, 0, int32_t(WS_VISIBLE | WS_GROUP)},
    {0, ID_PREVIOUS_EDIT, 21008, 21009, 0, int32_t(WS_VISIBLE | WS_GROUP)},
    {0, ID_REMOVE_RANGE_RIPPLE, 21012, 21013, 0, int32_t(WS_VISIBLE | WS_GROUP)},
    {0, ID_REMOVE_RANGE, 21010, 21011, 0, int32_t(WS_VISIBLE | WS_GROUP)},
};

}  // namespace

CSequencerRibbonBar::CSequencerRibbonBar() = default;

// Item numbers in the provider list start at 1, so the first link is dropped again and again until
// the list is empty.
CSequencerRibbonBar::~CSequencerRibbonBar() {
  while (Providers() && Providers()->GetCount() > 0) RemoveDependency(Providers()->GetItem(1));
}

bool CSequencerRibbonBar::Init(CFrameWnd* frame, NLSequencer* sequencer, TrackListModel* list,
                               CMontaqDoc* document) {
  sequencer_ = sequencer;
  list_ = list;
  document_ = document;
  frameWnd_ = frame;
  if (!Create(frame, kRibbonTemplateId, CBRS_BOTTOM, kRibbonBarId)) return false;
  for (size_t i = 0; i < buttons_.size(); ++i)
    buttons_[i] = CreateButtonFromInfo(
        kButtons[i], CRect(CPoint(10 + kRibbonButtonOffsets[i], 6), CSize(24, 22)), this, nullptr, "");
  // The timecode field: light blue on black, as wide as a full timecode
  // (a one-line edit: the text is centred in its own height).
  if (!field_.CreateField(WS_CHILD | WS_VISIBLE | WS_GROUP | ES_CENTER,
                          CRect(0, 0, 90, 20), this, kTimecodeFieldId))
    return false;
  field_.SetFont(&GetStandardFont(kTimecodeFont).font);
  field_.SetColours(RGB(0, 156, 255), RGB(0, 0, 0));
  NLNInputFilter* composition = sequencer_ ? sequencer_->GetComposition() : nullptr;
  SmpteEditViewLogic& logic = field_.GetLogic();
  if (composition) {
    logic.SetTimecodeBase(short(composition->GetFramesPerSecond()));
    logic.SetDropFrame(composition->IsDropFrame());
  }
  logic.Setup(this, sequencer_ ? sequencer_->GetCurrentTime() : 0, -INT32_MAX, INT32_MAX);
  // The field gets its final size here, once its font is set, because PlaceField later moves it
  // but keeps whatever width and height it has.
  CSize text = field_.GetTextExtent("00:00:00:00");
  field_.MoveWindow(0, 0, field_.GetPreferredWidth(), text.cy + 2);
  SetWindowText(LoadAppString(long(kStrRibbonTitle)));
  // Starting state for both radio groups; with a sequencer, ShowTool below replaces the tool
  // choice by the mode really in force.
  buttons_[0]->SetState(1, true);
  buttons_[3]->SetState(1, true);
  if (sequencer_) {
    AddDependency(sequencer_);
    ShowTool(int(sequencer_->GetEditMode()));
    if (NLCompositionEditor* editor = sequencer_->GetEditor()) AddDependency(editor);
  }
  Relayout();
  return true;
}

void CSequencerRibbonBar::Relayout() {
  // A length of -1 never wins over the computed floating width, and mode 0 keeps a floating bar
  // from reusing its last width.
  CSize size = CalcDynamicLayout(-1, IsFloating() ? 0 : 0x7C);
  // The dock gives the bar at least the width its layout asks for.
  if (QWidget* widget = GetSafeHwnd()) widget->setMinimumSize(size.cx, size.cy);
}

CSize CSequencerRibbonBar::CalcDynamicLayout(int length, DWORD mode) {
  CRect field;
  field_.GetWindowRect(&field);
  int fieldWidth = field_.IsWindow() ? field.Width() : 90;
  int width = 0;
  if (IsFloating()) {
    width = std::max(RibbonFloatingWidth(fieldWidth), length);
    // With all bits of 0x7C set, a floating bar keeps the width it was last laid out with,
    // whatever length was passed. On the first layout lastWidth_ is still 0 and the computed width
    // stands.
    if ((mode & 0x7C) == 0x7C && lastWidth_ > 0) width = lastWidth_;
  } else {
    CRect frame;
    if (frameWnd_ != nullptr) frameWnd_->GetClientRect(&frame);
    width = RibbonDockedWidth(fieldWidth, frame.Width());
  }
  lastWidth_ = width;
  PlaceField(width);
  return CSize(width, kBarHeight);
}

void CSequencerRibbonBar::PlaceField(int width) {
  if (!field_.IsWindow()) return;
  CRect r;
  field_.GetWindowRect(&r);
  // Right-aligned with a margin of 10 and centred in height: in a bar 800 wide, a field of 90 by
  // 20 goes to x 700, y 7.
  field_.MoveWindow(width - r.Width() - 10, (kBarHeight - r.Height()) / 2, r.Width(), r.Height());
}

UINT CSequencerRibbonBar::CheckedDisplay() const {
  for (int i = 0; i < 3; ++i)
    if (buttons_[size_t(i)] && buttons_[size_t(i)]->GetState() != 0) return UINT(kButtons[i].id);
  return 0;
}

UINT CSequencerRibbonBar::CheckedTool() const {
  for (int i = 3; i < 6; ++i)
    if (buttons_[size_t(i)] && buttons_[size_t(i)]->GetState() != 0) return UINT(kButtons[i].id);
  return 0;
}

void CSequencerRibbonBar::ShowTool(int tool) {
  UINT id = ToolRadioForTool(tool);
  // Every button of the group is set, not just the chosen one, so the earlier choice is cleared by
  // the same loop.
  for (int i = 3; i < 6; ++i)
    if (buttons_[size_t(i)]) buttons_[size_t(i)]->SetState(UINT(kButtons[i].id) == id ? 1 : 0, true);
}

void CSequencerRibbonBar::ShowDisplayMode(int mode) {
  UINT id = DisplayRadioForMode(mode);
  for (int i = 0; i < 3; ++i)
    if (buttons_[size_t(i)]) buttons_[size_t(i)]->SetState(UINT(kButtons[i].id) == id ? 1 : 0, true);
}

void CSequencerRibbonBar::WatchMonitor(CCollaborator* source, int mode) {
  // Watching the same source again does nothing, not even show the mode, so repeated calls add no
  // second link.
  if (source == nullptr || source == monitor_) return;
  if (monitor_ != nullptr) RemoveDependency(monitor_);
  monitor_ = source;
  AddDependency(source);
  ShowDisplayMode(mode);
}

void CSequencerRibbonBar::UnlinkProvider(CCollaborator* provider) {
  // Forgetting the monitor here keeps WatchMonitor from unlinking a provider that is gone, and
  // lets the view's FollowMonitor look for a new one.
  if (provider == monitor_) monitor_ = nullptr;
  CBureaucrat::UnlinkProvider(provider);
}

void CSequencerRibbonBar::ShowTime(int32_t time) {
  field_.GetLogic().SetValue(time);
  // Paints at once instead of waiting for the next paint message, so the digits keep up with a
  // drag or playback.
  if (field_.IsWindow()) field_.UpdateWindow();
}

void CSequencerRibbonBar::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  switch (reason) {
    case kNoticeEditMode:
      if (const EditModeNotice* mode = NoticePayload<kNoticeEditMode>(reason, info)) ShowTool(mode->mode);
      return;
    case kNoticeMonitorMode:
      if (const MonitorModeChange* change = NoticePayload<kNoticeMonitorMode>(reason, info)) ShowDisplayMode(change->mode);
      return;
    case kNoticeFieldCommitted: {
      // Only this bar's own field may set the time, and the payload is read further down without a
      // test, so a null one must stop here.
      if (provider != &field_.GetLogic() || !list_ || !info) return;
      if (document_) document_->StopMonitorPlayback();
      auto typed = static_cast<int64_t>(NoticePayload<kNoticeFieldCommitted>(reason, info)->value);
      typed = std::clamp<int64_t>(typed, INT32_MIN, INT32_MAX);
      CRect frame;
      if (frameWnd_ != nullptr) frameWnd_->GetClientRect(&frame);
      CommitTypedTime(int32_t(typed), *list_, std::max<int>(frame.Width(), 1));
      return;
    }
    case kNoticeCurrentTime:
    case kNoticePlaybackTime:
    case kNoticeDragEnded:
      // The time is read back from the sequencer, not from the notice, so the end of a drag
      // replaces the previewed time by the real one.
      if (sequencer_) ShowTime(sequencer_->GetCurrentTime());
      return;
    case kNoticeDragTime:
      if (const DragTimeNotice* drag = NoticePayload<kNoticeDragTime>(reason, info)) ShowTime(drag->time);
      return;
    case kNoticeCompositionDropFrame:
      if (sequencer_ && sequencer_->GetComposition())
        field_.GetLogic().SetDropFrame(sequencer_->GetComposition()->IsDropFrame());
      return;
    default:
      CBureaucrat::OnProviderChange(provider, reason, info);
  }
}

}  // namespace seq
