// The project document's command table: what each menu and key command of a
// project does, and when it is enabled. Commands of windows the program does
// not have yet stay disabled (no sequencer window: nothing "sequencer shown"
// is enabled).
#include "app/CMontaqDoc.h"

#include <QMdiArea>
#include <algorithm>

#include "app/CMontaqApp.h"
#include "app/CMontaqChildWnd.h"
#include "app/CaptureCommand.h"
#include "app/MediaImport.h"
#include "app/ShellDirectors.h"
#include "app/base/MonitorCommands.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "model/NLFilter.h"
#include "model/NLNInputFilter.h"
#include "model/NLTrack.h"
#include "ui/CFrameWnd.h"
#include "ui/Cursors.h"

namespace {

// The can-do questions whose answers are the most video and sound inputs
// the composition's effect takes.
constexpr int32_t kCapabilityMaxVideo = 20004;
constexpr int32_t kCapabilityMaxAudio = 20005;

}  // namespace

// Decides from the state alone, so GetTrackRuleState must fill it first. A default state has
// sequencerShown false and disables everything. With the sequencer shown, monitor mode 2 or a
// current track outside 1..trackCount still disables every command here, so the cases below can
// rely on a real current track.
bool CMontaqDoc::TrackCommandEnabled(UINT id, const TrackRuleState& s) {
  if (!s.sequencerShown || s.monitorMode == 2) return false;
  if (s.currentTrack < 1 || s.currentTrack > s.trackCount) return false;
  // The counts leave out a render track, so one never uses up room. With maxVideo 1 and one
  // ordinary video track, 1 < 1 fails and no second can be added, whether or not a render track
  // stands beside it.
  const bool videoRoom = s.videoCount < s.maxVideo;
  const bool audioRoom = s.audioCount < s.maxAudio;
  switch (id) {
    case ID_ADD_VIDEO_TRACK:
      return videoRoom;
    case ID_ADD_AUDIO_TRACK:
      return audioRoom;
    case ID_DELETE_TRACK_OF_TYPE:
      return s.currentType == 1 ? videoRoom : s.currentType == 2 ? audioRoom : false;
    case ID_DELETE_CURRENT_TRACK:
      // A render track may go whatever the counts say, since they leave it out. An ordinary track
      // must leave another of its type behind: two video tracks allow the delete, one refuses it.
      if (s.currentAuxiliary) return true;
      if (s.currentType == 1) return s.videoCount > 1;
      if (s.currentType == 2) return s.audioCount > 1;
      return false;
    case ID_ADD_EFFECT_TRACK:
      return !s.currentAuxiliary;
    case ID_REMOVE_EFFECT_TRACK:
      return s.currentRow > 0;
    default:
      return false;
  }
}

// A minimised window can still count as visible, so the placement is asked as well. A frame that
// is gone, or whose placement cannot be read, counts as not shown.
bool CMontaqDoc::IsSequencerShown() const {
  CFrameWnd* sequencer = sequencerFrame_;
  if (sequencer == nullptr || !sequencer->IsWindowVisible()) return false;
  WINDOWPLACEMENT placement;
  return GetWindowPlacement(sequencer, &placement) &&
         placement.showCmd != UINT(SW_SHOWMINIMIZED) && placement.showCmd != UINT(SW_MINIMIZE);
}

// Takes a fresh snapshot from the composition and sequencer at each call and keeps nothing between
// calls, so each menu update sees the tracks as they are at that moment.
TrackRuleState CMontaqDoc::GetTrackRuleState() const {
  TrackRuleState s;
  s.sequencerShown = IsSequencerShown();
  NLNInputFilter* comp = const_cast<CMontaqDoc*>(this)->GetTopComposition();
  NLSequencer* seq = GetSequencer();
  // Leaves currentTrack and trackCount at 0, which TrackCommandEnabled refuses, so a project
  // without a composition or sequencer has its track commands disabled without a further test.
  if (!comp || !seq) return s;
  s.trackCount = comp->CountTracks();
  s.currentTrack = seq->GetCurrentTrack();
  s.currentRow = seq->GetCurrentFilterTrack();
  bool renderVideo = false, renderAudio = false;
  for (int32_t i = 1; i <= s.trackCount; ++i) {
    const uint16_t type = comp->GetTrackType(i);
    NLTrack* track = comp->GetTrack(i);
    const bool aux = track && track->IsAuxiliary();
    // The comma joins both steps under the one condition: the track is counted, and an auxiliary
    // one is remembered for the correction after the loop.
    if (type == 1) ++s.videoCount, renderVideo |= aux;
    if (type == 2) ++s.audioCount, renderAudio |= aux;
  }
  // Takes off one at most for each type. Three video tracks of which one is auxiliary give
  // videoCount 2. This relies on there being a single render track per type, which the add
  // commands keep by being disabled once one exists.
  if (renderVideo) --s.videoCount;
  if (renderAudio) --s.audioCount;
  // The composition's effect says how many inputs of each kind it takes.
  const int32_t video = comp->CapabilityAnswer(kCapabilityMaxVideo);
  const int32_t audio = comp->CapabilityAnswer(kCapabilityMaxAudio);
  // An answer of zero or less gives no usable limit, so the defaults of TrackRuleState, one video
  // and two audio, are used instead.
  s.maxVideo = video > 0 ? video : 1;
  s.maxAudio = audio > 0 ? audio : 2;
  // The current track may be 0 or past the end. It is checked before the composition is asked
  // about it, and the type otherwise stays 0, which matches neither video nor audio.
  if (s.currentTrack >= 1 && s.currentTrack <= s.trackCount) {
    s.currentType = comp->GetTrackType(s.currentTrack);
    NLTrack* track = comp->GetTrack(s.currentTrack);
    s.currentAuxiliary = track && track->IsAuxiliary();
  }
  return s;
}

namespace {

// The sequencer window's default (and least) height, and the least width
// of the project window: its clip list's name column with a scroll bar.
constexpr int kSequencerDefaultHeight = 150;
constexpr int kProjectLeastWidth = 330;
// A monitor window whose frame cannot be asked (none made yet).
constexpr int kMonitorFallbackWidth = 650;
constexpr int kMonitorFallbackHeight = 415;

}  // namespace

// Lays all three windows out from the monitor's size, with 3 pixel gaps. In a 1280 by 800
// workspace with a 650 by 415 monitor, the monitor gets (627, 3)-(1277, 418), the project window
// (3, 3)-(624, 418) and the sequencer (3, 421)-(1277, 791). The rectangle is written only when the
// result is true.
bool CMontaqDoc::DefaultFrameRect(const CFrameWnd* frame, CRect* rect) const {
  auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  // The null test on the frame also matters further down: a project frame that is gone compares as
  // null and must not match a null argument.
  if (frame == nullptr || main == nullptr || main->Workspace() == nullptr) return false;
  const QSize area = main->Workspace()->viewport()->size();
  const int cw = area.width(), ch = area.height();
  // The monitor window cannot be resized: its frame knows its one size.
  int mw = kMonitorFallbackWidth, mh = kMonitorFallbackHeight;
  if (monitorFrame_ != nullptr) {
    MINMAXINFO info{};
    monitorFrame_->OnGetMinMaxInfo(&info);
    // Both sizes must be positive before either is taken, so the fallback width is never mixed
    // with an asked height.
    if (info.ptMinTrackSize.x > 0 && info.ptMinTrackSize.y > 0)
      mw = info.ptMinTrackSize.x, mh = info.ptMinTrackSize.y;
  }
  if (frame == monitorFrame_) {
    // When the workspace is narrower than the monitor the left edge stops at 0, so the window runs
    // off the right side and its left part stays reachable.
    const int left = std::max(0, cw - mw - 3);
    *rect = CRect(left, 3, left + mw, 3 + mh);
    return true;
  }
  if (frame == sequencerFrame_) {
    int y = mh + 6;
    const int h = std::max(kSequencerDefaultHeight, ch - y - 9);
    // In a low workspace the sequencer keeps its least height and moves up over the monitor
    // instead. With ch 500 and mh 415, y is 421 and h is 150, which ends at 571, so y becomes 347.
    if (y + h > ch) y = std::max(0, ch - h - 3);
    *rect = CRect(3, y, 3 + std::max(100, cw - 6), y + h);
    return true;
  }
  if (frame == projectFrame_) {
    // The width left beside the monitor, unless that is below the least width. With cw 800 and mw
    // 650 only 141 remain, so the window is 330 wide and overlaps the monitor.
    const int w = std::max({kProjectLeastWidth, cw - mw - 9, 100});
    // Stays as high as the monitor while the sequencer's least height fits below. With ch 500 it
    // shrinks to 341 and ends at 344, just above the sequencer moved up to 347.
    const int h = std::max(150, std::min(mh, ch - kSequencerDefaultHeight - 9));
    *rect = CRect(3, 3, 3 + w, 3 + h);
    return true;
  }
  return false;
}

void CMontaqDoc::MoveFramesToDefaultPlaces() {
  for (CFrameWnd* frame : {monitorFrame_, projectFrame_, sequencerFrame_}) {
    auto* child = dynamic_cast<CMontaqChildWnd*>(frame);
    // Skips a frame that is gone, is of another class or has no window handle, so the command can
    // run while only some of the windows exist.
    if (child == nullptr || child->GetSafeHwnd() == nullptr) continue;
    // A maximised window is given back its own frame first.
    if (QWidget* outer = child->PlacementWidget(); outer && outer->isMaximized())
      outer->showNormal();
    child->MoveToDefaultPosition();
  }
}

// Chooses between closing a foreign window, the whole project and a single project window, in that
// order. The foreign window is tested first so that closing it never counts against this project's
// windows.
void CMontaqDoc::OnWindowClose() {
  auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  CMDIChildWnd* active = CCustomChildWnd::FrameToClose(main);
  if (active && active->GetActiveDocument() != this) {
    active->SendMessage(WM_CLOSE);
    return;
  }
  int visible = 0;
  for (CFrameWnd* frame : {projectFrame_, sequencerFrame_, monitorFrame_})
    if (frame && frame->IsWindowVisible()) ++visible;
  // Hiding the last visible window would leave an open project with nothing on screen, so the
  // project itself closes. A false SaveModified, from a cancel or a failed save, leaves it open.
  if (visible <= 1 || !active) {
    if (SaveModified()) OnCloseDocument();
    return;
  }
  // The project's windows live as long as the project: closing one hides
  // it, and the Window menu brings it back as it was.
  if (auto* custom = dynamic_cast<CCustomChildWnd*>(active))
    custom->CloseFrame();
  else
    active->SendMessage(WM_CLOSE);
}

// The handlers capture this document's pointer, so the command table must not outlive the
// document.
void CMontaqDoc::MapDocumentCommands() {
  MapWindowCommands();
  MapFileCommands();
  MapTrackCommands();
  MapRenderCommands();
  MapTimelineCommands();
}

// Bringing the document's windows forward.
void CMontaqDoc::MapWindowCommands() {
  // A closed (hidden) window comes back as it was: maximised, minimised or
  // at its place.
  auto showFrame = [](CFrameWnd* frame) {
    // CMontaqChildWnd brings back its own earlier state through ShowFrame. Other frames are simply
    // shown, and activated as well when they are MDI children.
    if (auto* child = dynamic_cast<CMontaqChildWnd*>(frame)) {
      child->ShowFrame();
      return;
    }
    if (frame == nullptr) return;
    frame->ShowWindow(SW_SHOW);
    if (auto* child = dynamic_cast<CMDIChildWnd*>(frame)) child->MDIActivate();
  };
  // The frame is read when the command runs and not when it is mapped, so a frame made or
  // destroyed in between is seen correctly.
  MapCommand(ID_SHOW_PROJECT_WINDOW, [this, showFrame] { showFrame(projectFrame_); });
  MapUpdate(ID_SHOW_PROJECT_WINDOW, [this](CCmdUI* ui) { ui->Enable(projectFrame_ != nullptr); });
  MapCommand(ID_SHOW_SEQUENCER_WINDOW, [this, showFrame] { showFrame(sequencerFrame_); });
  MapUpdate(ID_SHOW_SEQUENCER_WINDOW,
            [this](CCmdUI* ui) { ui->Enable(sequencerFrame_ != nullptr); });
  MapCommand(ID_SHOW_MONITOR_WINDOW, [this, showFrame] { showFrame(monitorFrame_); });
  MapUpdate(ID_SHOW_MONITOR_WINDOW, [this](CCmdUI* ui) { ui->Enable(monitorFrame_ != nullptr); });
}

// Closing, saving, importing, capturing and exporting the project.
void CMontaqDoc::MapFileCommands() {
  auto always = [](CCmdUI* ui) { ui->Enable(true); };
  MapCommand(ID_CLOSE_PROJECT, [this] {
    if (SaveModified()) OnCloseDocument();
  });
  MapUpdate(ID_CLOSE_PROJECT, always);
  MapCommand(ID_FILE_SAVE, [this] { DoFileSave(); });
  MapUpdate(ID_FILE_SAVE, always);
  MapCommand(ID_FILE_SAVE_AS, [this] { ReportedSave([&] { return DoSave(std::string(), true); }); });
  MapUpdate(ID_FILE_SAVE_AS, always);
  MapCommand(ID_FILE_SAVE_COPY, [this] { OnFileSaveCopy(); });
  MapUpdate(ID_FILE_SAVE_COPY, always);
  MapCommand(ID_FILE_CLOSE, [this] { OnWindowClose(); });
  MapUpdate(ID_FILE_CLOSE, always);
  MapCommand(ID_DEFAULT_WINDOW_PLACES, [this] { MoveFramesToDefaultPlaces(); });
  MapUpdate(ID_DEFAULT_WINDOW_PLACES, always);
  MapCommand(ID_IMPORT_MEDIA, [this] { ImportMedia(); });
  MapUpdate(ID_IMPORT_MEDIA, [this](CCmdUI* ui) { ui->Enable(GetProjectEditor() != nullptr); });
  // The capture function is installed from elsewhere and may be empty. The update disables the
  // item then, and the command tests again because calling an empty function would throw.
  MapCommand(ID_CAPTURE, [this] {
    if (const CaptureCommand& capture = GetCaptureCommand()) capture(*this);
  });
  MapUpdate(ID_CAPTURE, [this](CCmdUI* ui) {
    ui->Enable(GetCaptureCommand() && GetProjectEditor() != nullptr);
  });
  MapCommand(ID_EXPORT_EDIT_LIST, [this] {
    if (const auto& exportList = GetShellWindowMakers().exportEditList) exportList(*this);
  });
  MapUpdate(ID_EXPORT_EDIT_LIST, [this](CCmdUI* ui) {
    ui->Enable(GetShellWindowMakers().exportEditList && GetTopComposition() != nullptr);
  });

  MapCommand(ID_BATCH_LIST_FROM_SEQUENCE, [this] { BatchListFromSequence(); });
  MapCommand(ID_PREFERENCES, [this] {
    if (const auto& show = GetShellWindowMakers().showPreferences) show(*this);
  });
  MapUpdate(ID_PREFERENCES, [](CCmdUI* ui) {
    ui->Enable(GetShellWindowMakers().showPreferences != nullptr);
  });
}

// Adding and removing tracks, and the timeline's edits that need it shown.
void CMontaqDoc::MapTrackCommands() {
  struct TrackCommand {
    UINT id;
    long code;
  };
  for (TrackCommand c : {TrackCommand{ID_ADD_VIDEO_TRACK, kCmdAddVideoTrack},
                         {ID_ADD_AUDIO_TRACK, kCmdAddAudioTrack},
                         {ID_DELETE_TRACK_OF_TYPE, kCmdDeleteTrack},
                         {ID_DELETE_CURRENT_TRACK, kCmdDeleteAnyTrack},
                         {ID_ADD_EFFECT_TRACK, kCmdAddEffectTrack},
                         {ID_REMOVE_EFFECT_TRACK, kCmdRemoveEffectTrack}}) {
    // Copies the table entry into the handler, because the loop variable is gone by the time the
    // command runs. The wait cursor lasts until DoCommand returns.
    MapCommand(c.id, [this, c] {
      CWaitCursor wait;
      NLOMFDoc::DoCommand(c.code);
    });
    MapUpdate(c.id,
              [this, c](CCmdUI* ui) { ui->Enable(TrackCommandEnabled(c.id, GetTrackRuleState())); });
  }
  auto sequencerShown = [this](CCmdUI* ui) { ui->Enable(IsSequencerShown()); };
  MapCommand(ID_CLOSE_GAPS, [this] { NLOMFDoc::DoCommand(kCmdCloseGaps); });
  MapUpdate(ID_CLOSE_GAPS, sequencerShown);
  // Marks the project modified directly and does not count on an undoable task reaching PostTask.
  MapCommand(ID_SHOW_VIDEO_FRAMES, [this] {
    NLOMFDoc::DoCommand(kCmdShowVideoFrames);
    SetModifiedFlag(true);
  });
  MapUpdate(ID_SHOW_VIDEO_FRAMES, [this](CCmdUI* ui) {
    ui->Enable(IsSequencerShown());
    ui->SetCheck(GetSequencer() && GetSequencer()->GetShowVideoFrames() ? 1 : 0);
  });
  MapCommand(ID_REFRESH_EFFECT, [this] { NLOMFDoc::DoCommand(kCmdRefreshEffect); });
  MapUpdate(ID_REFRESH_EFFECT, [this](CCmdUI* ui) {
    NLSequencer* seq = GetSequencer();
    NLFilter* effect = seq ? seq->GetClipSelection().GetSelectedFilter() : nullptr;
    // A non-null effect implies a non-null sequencer, since it was read from its selection. The
    // order of the tests therefore keeps the last call from using a null pointer.
    ui->Enable(IsSequencerShown() && effect && seq->IsCurrentTimeInComponent(effect));
  });
  MapCommand(ID_REMOVE_RANGE, [this] { DoRangeCommand(kCmdRemoveRange); });
  MapCommand(ID_REMOVE_RANGE_RIPPLE, [this] { DoRangeCommand(kCmdRemoveRangeRipple); });
  MapCommand(ID_NEXT_EDIT, [this] { NLOMFDoc::DoCommand(kCmdNextEditPoint); });
  MapCommand(ID_PREVIOUS_EDIT, [this] { NLOMFDoc::DoCommand(kCmdPreviousEditPoint); });
}

// The render tracks and the renders, each enabled by the tracks it needs.
void CMontaqDoc::MapRenderCommands() {
  auto sequencerShown = [this](CCmdUI* ui) { ui->Enable(IsSequencerShown()); };
  // Despite its name it takes a track type, 1 for video or 2 for audio, and looks for an auxiliary
  // track of that type. Track numbers start at 1.
  auto hasTrackWithId = [this](uint16_t type) {
    NLNInputFilter* comp = GetTopComposition();
    if (!comp) return false;
    for (int32_t i = 1; i <= comp->CountTracks(); ++i)
      if (comp->GetTrackType(i) == type && comp->GetTrack(i) && comp->GetTrack(i)->IsAuxiliary())
        return true;
    return false;
  };
  MapCommand(ID_ADD_RENDER_VIDEO_TRACK, [this] { DoRenderCommand(kCmdAddRenderVideoTrack); });
  MapUpdate(ID_ADD_RENDER_VIDEO_TRACK, [this, hasTrackWithId](CCmdUI* ui) {
    ui->Enable(IsSequencerShown() && !hasTrackWithId(1));
  });
  MapCommand(ID_ADD_RENDER_AUDIO_TRACK, [this] { DoRenderCommand(kCmdAddRenderAudioTrack); });
  MapUpdate(ID_ADD_RENDER_AUDIO_TRACK, [this, hasTrackWithId](CCmdUI* ui) {
    ui->Enable(IsSequencerShown() && !hasTrackWithId(2));
  });
  // Renders: ID_RENDER_VIDEO_CLIPS..ID_RENDER_BOTH are kCmdRenderVideoClips..kCmdRenderBoth; video needs the video render track,
  // audio the audio one, the "both" kinds both.
  MapCommandRange(ID_RENDER_VIDEO_CLIPS, ID_RENDER_BOTH, [this](UINT id) {
    // Keeps the distance from the first id, so the ids and the engine's codes must stay in the
    // same order without gaps. 32889 is 3 past 32886 and runs kCmdRenderVideoClips + 3.
    DoRenderCommand(kCmdRenderVideoClips + long(id - ID_RENDER_VIDEO_CLIPS));
  });
  for (UINT id = ID_RENDER_VIDEO_CLIPS; id <= ID_RENDER_BOTH; ++id) {
    // The six ids are two runs of the same three kinds: 32886 and 32889 need the video render
    // track, 32887 and 32890 the audio one, 32888 and 32891 both.
    const int kind = int(id - ID_RENDER_VIDEO_CLIPS) % 3;  // 0 video, 1 audio, 2 both
    MapUpdate(id, [this, hasTrackWithId, kind](CCmdUI* ui) {
      const bool video = hasTrackWithId(1), audio = hasTrackWithId(2);
      ui->Enable(IsSequencerShown() &&
                 (kind == 0 ? video : kind == 1 ? audio : video && audio));
    });
  }
  MapCommand(ID_TOGGLE_RENDER_OPTION, [this] {
    DoRenderCommand(kCmdToggleRenderOption);
    SetModifiedFlag(true);
  });
  MapUpdate(ID_TOGGLE_RENDER_OPTION, sequencerShown);
}

// The timeline's marks, current track, track flags, effect settings and
// tool mode.
void CMontaqDoc::MapTimelineCommands() {
  MapCommand(ID_MARK_SELECTION, [this] {
    if (NLSequencer* seq = GetSequencer()) {
      seq->MarkSelection();
      SetModifiedFlag(true);
    }
  });
  MapUpdate(ID_MARK_SELECTION, [this](CCmdUI* ui) { ui->Enable(GetSequencer() != nullptr); });
  MapCommandRange(ID_PREVIOUS_TRACK, ID_NEXT_TRACK, [this](UINT id) { StepCurrentTrack(id); });
  for (UINT id : {ID_PREVIOUS_TRACK, ID_NEXT_TRACK}) {
    MapUpdate(id, [this, id](CCmdUI* ui) {
      NLSequencer* seq = GetSequencer();
      NLNInputFilter* comp = GetTopComposition();
      // Without a sequencer this is 0, which the range test below turns into a disabled item.
      const int32_t next =
          seq ? seq->GetCurrentTrack() + (id == ID_NEXT_TRACK ? 1 : -1) : 0;
      ui->Enable(comp != nullptr && next >= 1 && next <= comp->CountTracks());
    });
  }
  MapCommand(ID_RESET_LAST_TRACK_FLAGS, [this] { ResetLastTrackFlags(); });
  MapUpdate(ID_RESET_LAST_TRACK_FLAGS,
            [this](CCmdUI* ui) { ui->Enable(GetCompositionEditor() != nullptr); });
  MapCommand(ID_SAVE_EFFECT_SETTINGS, [this] {
    NLSequencer* seq = GetSequencer();
    NLFilter* effect = seq ? seq->GetClipSelection().GetSelectedFilter() : nullptr;
    auto* app = dynamic_cast<CMontaqApp*>(AfxGetApp());
    CToolWindowDirector* effects = app ? app->EffectsDirector() : nullptr;
    if (effect && effects) effects->SaveEffectSettings(*effect);
  });
  MapUpdate(ID_SAVE_EFFECT_SETTINGS, [this](CCmdUI* ui) {
    NLSequencer* seq = GetSequencer();
    auto* app = dynamic_cast<CMontaqApp*>(AfxGetApp());
    CToolWindowDirector* effects = app ? app->EffectsDirector() : nullptr;
    // Stricter than the command itself, which asks only for an effect and an effects window: here
    // that window must also be active and the sequencer shown.
    ui->Enable(IsSequencerShown() && seq && seq->GetClipSelection().GetSelectedFilter() &&
               effects && effects->IsWindowActive());
  });

  // The sequencer's tool mode.
  MapCommandRange(ID_TOOL_SELECT, ID_TOOL_NEXT, [this](UINT id) {
    NLSequencer* seq = GetSequencer();
    if (!seq) return;
    const int current = int(seq->GetEditMode());
    // The next-tool command wraps round the three modes, so mode 2 goes to (2 + 1) % 3 = 0. The
    // other ids give their mode directly: 32950 gives 1.
    const int mode = id == ID_TOOL_NEXT ? (current + 1) % 3 : int(id - ID_TOOL_SELECT);
    // Choosing the tool already in use stops here, so it does not drop the selection.
    if (mode == current) return;
    seq->SetEditMode(NLSequencer::EditMode(mode));
    if (mode != 0) seq->DeselectAll(true);
  });
}

// Tests the range again, as the update does, so a call that did not pass through an enabled menu
// item still cannot leave 1..CountTracks. On track 3 of 3, next does nothing.
void CMontaqDoc::StepCurrentTrack(UINT id) {
  NLSequencer* seq = GetSequencer();
  NLNInputFilter* comp = GetTopComposition();
  if (!seq || !comp) return;
  const int32_t next = seq->GetCurrentTrack() + (id == ID_NEXT_TRACK ? 1 : -1);
  if (next < 1 || next > comp->CountTracks()) return;
  seq->SetCurrentTrack(next);
}

void CMontaqDoc::ResetLastTrackFlags() {
  NLNInputFilter* comp = GetTopComposition();
  NLCompositionEditor* editor = GetCompositionEditor();
  NLSequencer* seq = GetSequencer();
  if (!comp || !editor || !seq) return;
  // The last track of each kind: when it is the one heard or seen (flag
  // 4), every track of its kind is monitored again.
  for (uint16_t type : {uint16_t(1), uint16_t(2)}) {
    int32_t last = 0;
    // Runs through all tracks so that the highest number of the type wins. A type without tracks
    // leaves 0, which is skipped below.
    for (int32_t i = 1; i <= comp->CountTracks(); ++i)
      if (comp->GetTrackType(i) == type) last = i;
    if (last != 0 && comp->GetTrackFlag(last, 4)) editor->SetTrackFlag(last, true, true, 8);
  }
  seq->DeselectAll(true);
  // Posted, not sent, so the main window handles the mode change after this handler has returned
  // and the project is already marked modified.
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, MAKEWPARAM(kCmdProgramMode, 0), 0);
  SetModifiedFlag(true);
}

void CMontaqDoc::ImportMedia() {
  if (!GetProjectEditor()) return;
  RunMediaImport(*this);
}
