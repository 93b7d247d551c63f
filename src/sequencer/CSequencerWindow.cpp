/*
 * Assembles the timeline window and routes commands and notices between its parts. Build creates
 * the time converter and the models first, then the track list, ruler, labels, overview and ribbon
 * that work on them, and last the links to the sequencer, the document and the editor. Commands
 * enter through OnCmdMsg, which acts on the sequencer or editor or passes them to the linked
 * monitor; the changes come back as notices to OnProviderChange, which repaints. Most methods do
 * nothing until Build has succeeded, since the panes and models do not exist before.
 */
#include "sequencer/CSequencerWindow.h"

#include <algorithm>
#include <cstdlib>

#include "app/CMontaqDoc.h"
#include "app/MonitorHooks.h"
#include "app/NLOMFDoc.h"
#include "app/ShellDirectors.h"
#include "app/base/MonitorCommands.h"
#include "app/base/StandardFonts.h"
#include "app/base/TransportCommands.h"
#include "app/toolkit/ToolkitGeometry.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "foundation/AppStrings.h"
#include "foundation/CTCLArray.h"
#include "model/NLClip.h"
#include "model/NLNInputFilter.h"
#include "model/ModelUtilities.h"
#include "foundation/Failure.h"
#include "model/NLProjectPreferences.h"
#include "app/base/InterfaceUtilities.h"
#include "editing/NLSelectionList.h"
#include "model/NLFilter.h"
#include "model/NLLinkRegistry.h"
#include "model/NLQTFilter.h"
#include "model/NLTransition.h"
#include "sequencer/CDragSequencerObjectList.h"
#include "sequencer/SequencerCommands.h"
#include "sequencer/SequencerDialogs.h"
#include "sequencer/SequencerWaveforms.h"
#include "sequencer/TransitionSettings.h"
#include "sequencer/CSlipTask.h"
#include "sequencer/CTrimClipTask.h"
#include "model/NLSequence.h"
#include "model/NLTrack.h"
#include "ui/CDC.h"
#include "ui/CWinApp.h"
#include "ui/Cursors.h"
#include "ui/CGdiObject.h"
#include "ui/GdiConstants.h"
#include "ui/InputState.h"
#include "ui/UiConstants.h"

namespace seq {

namespace {

// Room kept to the right of and below the track list for its scroll bars; Layout subtracts it from
// both dimensions.
constexpr int kScrollBarExtent = 16;

// The static lives inside the function so that it is constructed on first use, which makes it
// usable even from another file's static initialisation.
SequencerMonitorLinkMaker& MonitorLinkMaker() {
  static SequencerMonitorLinkMaker maker;
  return maker;
}
}  // namespace

// Build calls the maker once and keeps the resulting link, so a maker set later has no effect on
// views already built.
void SetSequencerMonitorLinkMaker(SequencerMonitorLinkMaker maker) { MonitorLinkMaker() = std::move(maker); }
const SequencerMonitorLinkMaker& GetSequencerMonitorLinkMaker() { return MonitorLinkMaker(); }

// ---------------------------------------------------------------- view

CSequencerView::CSequencerView() = default;

CSequencerView::~CSequencerView() = default;

void CSequencerView::OnInitialUpdate() {
  // Build is tried here and again on each update, so a view whose document had no sequencer or
  // composition yet gets its panes on a later call.
  if (!IsBuilt()) Build();
  RefreshAll();
}

void CSequencerView::OnUpdate(CView*, LPARAM, void*) {
  if (!IsBuilt()) Build();
  RefreshAll();
}

// The order follows the pointers: the models hold the converter and the panes hold the models, so
// each is made before the thing that uses it. Without an engine document, a sequencer or a top
// composition it returns false before making anything.
bool CSequencerView::Build() {
  engineDoc_ = dynamic_cast<NLOMFDoc*>(GetDocument());
  if (!engineDoc_ || !engineDoc_->GetSequencer() || !engineDoc_->GetTopComposition()) return false;
  NLNInputFilter* composition = engineDoc_->GetTopComposition();
  NLSequencer* sequencer = engineDoc_->GetSequencer();
  converter_ = std::make_unique<NLSequencerTimeConverter>(composition);
  model_ = std::make_unique<TrackListModel>(composition, sequencer, converter_.get());
  rulerModel_ = std::make_unique<TimeRulerModel>(sequencer, converter_.get());
  model_->LoadTracks();

  CRect none(0, 0, 10, 10);
  trackList_ = std::make_unique<CTrackListView>(model_.get());
  if (!trackList_->CreateView(this, none, kTrackListId)) return false;
  trackList_->SetIdleSource(engineDoc_);
  trackList_->RegisterDropTarget();
  SequencerMonitorLink link;
  if (MonitorLinkMaker()) link = MonitorLinkMaker()(GetDocument());
  // Kept as a member because FollowMonitor, the source edits and the monitor commands use it long
  // after Build. With no maker set it stays a default link, and each of those tests the function
  // it needs before calling it.
  link_ = link;
  trackList_->SetMonitorLink(link);
  model_->SetWaveformPainter(CompositionWaveformPainter(composition, link.compositionMovie));
  trackList_->CreateWithBars(CRect(kLabelWidth, kRulerHeight, 0, kOverviewHeight), true, true);
  ruler_ = std::make_unique<CTimeRulerView>(rulerModel_.get());
  ruler_->CreateView(this, none, kRulerId);
  ruler_->AttachToView(trackList_.get(), false);
  ruler_->converter = converter_.get();
  ruler_->sequencer = sequencer;
  ruler_->idleSource = engineDoc_;
  ruler_->audioScrub = link.audioScrub;
  // The ruler passes the time to zoom about, which Zoom uses only when the current time is out of
  // sight.
  ruler_->onZoom = [this](UINT command, int32_t time) { Zoom(command, time); };
  labels_ = std::make_unique<CTrackLabelsView>(model_.get());
  labels_->CreateView(this, none, kTrackLabelsId);
  labels_->AttachToView(trackList_.get(), true);
  // A change of rows reaches the whole window, because the track list and the overview depend on
  // the same model as the labels.
  labels_->onRowsChanged = [this](int32_t) { RefreshAll(); };
  labels_->onCommand = [this](unsigned id) { OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); };
  overviewModel_ = std::make_unique<OverviewModel>(model_.get());
  overview_ = std::make_unique<COverviewView>(overviewModel_.get());
  overview_->CreateView(this, none, kOverviewId);
  // The overview moves the list sideways only; the vertical position is read back and passed
  // unchanged.
  overview_->onScroll = [this](int x) {
    trackList_->ScrollToPosition(x, trackList_->GetScrollPosition().y);
    RefreshAll();
  };
  // The monitors follow the time under the frame while it moves
  // (kNoticeDragTime), and hear when the preview ends (kNoticeDragEnded).
  overview_->onPreview = [sequencer](int32_t time) {
    // A negative time means that the preview is over, so the end notice goes out without a time.
    if (time >= 0) {
      DragTimeNotice notice{time};
      sequencer->NotifyDependents(kNoticeDragTime, &notice);
    } else {
      sequencer->NotifyDependents(kNoticeDragEnded, nullptr);
    }
  };

  // The ribbon bar along the frame's bottom: display, tool and edit
  // buttons and the timecode field.
  if (CFrameWnd* frame = GetParentFrame()) {
    // The bar is optional: if Init fails it is dropped, and later uses test ribbon_ first.
    ribbon_ = std::make_unique<CSequencerRibbonBar>();
    if (!ribbon_->Init(frame, sequencer, model_.get(), dynamic_cast<CMontaqDoc*>(engineDoc_)))
      ribbon_.reset();
  }

  FollowMonitor();

  // Linked only now, with the models and panes in place, because a notice makes OnProviderChange
  // use them directly.
  AddDependency(sequencer);
  AddDependency(trackList_.get());
  AddDependency(engineDoc_);
  if (NLCompositionEditor* editor = engineDoc_->GetCompositionEditor()) AddDependency(editor);
  // The panes get their sizes before the saved state is applied, since that ends by scrolling the
  // track list.
  Layout();
  RestoreState();
  return true;
}

void CSequencerView::FollowMonitor() {
  // Cheap to call repeatedly: it stops at once when a monitor is already watched. Build tries it
  // first, and the idle notice tries again until a director turns up.
  if (!ribbon_ || ribbon_->WatchedMonitor() != nullptr || !link_.monitorDirector) return;
  // Without a trim preview to ask, mode 1 is shown until the monitor sends a notice of its own.
  if (CCollaborator* director = link_.monitorDirector())
    ribbon_->WatchMonitor(director, link_.trimPreview != nullptr ? link_.trimPreview->GetMonitorMode() : 1);
}

void CSequencerView::RestoreState() {
  NLProjectPreferences* prefs = engineDoc_->GetProjectPreferences();
  if (!prefs) return;
  uint8_t block[kSequencerBlockSize] = {};
  prefs->GetSequencerBlock(block);
  SequencerState state;
  // A block that cannot be unpacked leaves the window in its starting state.
  if (!SequencerState::Unpack(block, sizeof block, &state)) return;
  CPoint scroll;
  // The state goes to the sequencer and the converter, while the scroll position comes back
  // separately. The panes are refreshed before it is used, because pixel positions and the
  // document's width depend on the converter.
  ApplySequencerState(state, model_->Sequencer(), converter_.get(), &scroll);
  RefreshAll();
  trackList_->ScrollToPosition(scroll.x, scroll.y);
}

void CSequencerView::StoreState() {
  NLProjectPreferences* prefs = engineDoc_ ? engineDoc_->GetProjectPreferences() : nullptr;
  if (!prefs || !IsBuilt()) return;
  uint8_t block[kSequencerBlockSize] = {};
  // The stored block is read first and serves as the base for the capture. The packed result is
  // copied over the front of the same buffer, so any bytes past its length go back as they were.
  prefs->GetSequencerBlock(block);
  SequencerState base;
  SequencerState::Unpack(block, sizeof block, &base);
  auto bytes = CaptureSequencerState(base, *model_->Sequencer(), *converter_,
                                     trackList_->GetScrollPosition())
                   .Pack();
  std::copy(bytes.begin(), bytes.end(), block);
  prefs->SetSequencerBlock(block);
}

// Nothing is saved here; the state is stored when kNoticeStoreWindowState arrives, which needs the
// links that this removes.
void CSequencerView::OnDestroy() {
  // The panes go with the window; the notices stop with them.
  while (Providers() && Providers()->GetCount() > 0) RemoveDependency(Providers()->GetItem(1));
}

void CSequencerView::Layout() {
  if (!IsBuilt()) return;
  CRect client;
  GetClientRect(&client);
  // Both sizes are held to at least 1, so a window smaller than its fixed strips never gives a
  // pane a zero or negative size.
  int width = std::max<int>(client.Width() - kLabelWidth - kScrollBarExtent, 1);
  // A hidden overview takes no height and the track list grows into its place.
  const int overview = overview_->IsWindowVisible() ? kOverviewHeight : 0;
  int height = std::max<int>(client.Height() - kRulerHeight - kScrollBarExtent - overview, 1);
  ruler_->MoveWindow(kLabelWidth, 0, width, kRulerHeight);
  labels_->MoveWindow(0, kRulerHeight, kLabelWidth, height);
  trackList_->MoveWindow(kLabelWidth, kRulerHeight, width, height);
  trackList_->LayoutBars();
  // Moved even while hidden, so it is already in the right place when it is shown again.
  overview_->MoveWindow(0, std::max<int>(client.Height() - kOverviewHeight, 0), client.Width(), kOverviewHeight);
}

void CSequencerView::OnSize(UINT, int, int) {
  // The panes are placed before the refresh, because the overview's frame is computed from the
  // track list's new width. Layout and RefreshAll both return early if the size arrives before
  // Build.
  Layout();
  if (ribbon_) ribbon_->Relayout();
  RefreshAll();
}

void CSequencerView::OnDraw(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  // Fills what the panes leave uncovered, such as the corner beside the ruler and above the
  // labels.
  dc->FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
}

void CSequencerView::RefreshAll() {
  if (!IsBuilt()) return;
  // The list is refreshed first and the other panes follow from it: the ruler takes the document's
  // width from the shared model, and the overview takes the list's width and scroll position.
  trackList_->Refresh();
  rulerModel_->SetDocumentWidth(model_->GetDocumentWidth());
  if (NLNInputFilter* composition = model_->Composition()) rulerModel_->SetDropFrame(composition->IsDropFrame());
  ruler_->Invalidate(false);
  labels_->Invalidate(false);
  CRect list;
  trackList_->GetClientRect(&list);
  overviewModel_->SetList(list.Width(), trackList_->GetScrollPosition().x);
  overview_->Invalidate(false);
}

// Changes the zoom by one level while one moment, the anchor, stays at the same place on screen.
// The anchor is the current time if it is visible, else aboutTime. Returns false, with nothing
// moved, when the converter refuses the level.
bool CSequencerView::Zoom(UINT command, int32_t aboutTime) {
  if (!IsBuilt()) return false;
  // Higher levels show more time in a pixel: zooming in goes down a level.
  int32_t level = converter_->GetZoomLevel() + (command == ID_ZOOM_IN ? -1 : 1);
  CRect visible;
  trackList_->GetVisibleDocRect(&visible);
  int32_t current = model_->Sequencer()->GetCurrentTime();
  int32_t anchor = converter_->TimeToPixel(current) >= visible.left &&
                           converter_->TimeToPixel(current) <= visible.right
                       ? current
                       : aboutTime;
  // Must be measured before the level changes, because TimeToPixel gives other results afterwards.
  // With the left edge at 200 and the anchor at pixel 500 this is 300; if zooming in puts the
  // anchor at 1000, the list scrolls to 700.
  int screenX = converter_->TimeToPixel(anchor) - visible.left;
  if (!converter_->SetZoomLevel(level)) return false;
  RefreshAll();
  // Read after the refresh, so that the vertical position passed back is the one in force now.
  CPoint pos = trackList_->GetScrollPosition();
  trackList_->ScrollToPosition(std::max(0, converter_->TimeToPixel(anchor) - screenX), pos.y);
  trackList_->Invalidate(false);
  ruler_->Invalidate(false);
  return true;
}

// Each block answers three kinds of call: an update request, where extra is the CCmdUI to enable
// or check; a query with info set, which only asks whether a handler exists and must not run the
// command; and the command itself. Returning true ends the routing, and anything not answered
// falls through to the later blocks and finally to CView.
bool CSequencerView::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  if ((id == ID_ZOOM_IN || id == ID_ZOOM_OUT) && IsBuilt()) {
    int32_t next = converter_->GetZoomLevel() + (id == ID_ZOOM_IN ? -1 : 1);
    // The menu item is greyed at either end of the range, by the same level step that Zoom takes.
    bool possible = next >= NLSequencerTimeConverter::kMinZoom && next <= NLSequencerTimeConverter::kMaxZoom;
    if (code == CN_UPDATE_COMMAND_UI) {
      static_cast<CCmdUI*>(extra)->Enable(possible);
      return true;
    }
    if (info) return true;
    if (code == CN_COMMAND) {
      // The current time is the anchor even when it is out of sight; it then keeps its distance
      // from the left edge.
      Zoom(id, model_->Sequencer()->GetCurrentTime());
      return true;
    }
  }
  if (id >= kCmdBack10 && id <= kCmdClearMarks && IsBuilt()) {
    if (code == CN_UPDATE_COMMAND_UI) {
      static_cast<CCmdUI*>(extra)->Enable(true);
      return true;
    }
    if (info) return true;
    if (code == CN_COMMAND) {
      bool marksChanged = false;
      RunNavigationCommand(id, *model_->Sequencer(), model_->GetSequenceLength(),
                           model_->Composition()->GetLengthCount(), &marksChanged);
      // Only changed marks count as a change to the document; moving the current time does not.
      if (marksChanged && GetDocument()) GetDocument()->SetModifiedFlag(true);
      return true;
    }
  }
  if (IsBuilt() && id >= ID_TOOL_SELECT && id <= ID_TOOL_NEXT) {
    NLSequencer& sequencer = *model_->Sequencer();
    if (code == CN_UPDATE_COMMAND_UI) {
      auto* ui = static_cast<CCmdUI*>(extra);
      ui->Enable(true);
      // The tool commands must stay consecutive and in the order of EditMode, since the mode is
      // found by subtracting ID_TOOL_SELECT. The next-tool command stands for no mode and gets no
      // check mark.
      if (id != ID_TOOL_NEXT) ui->SetCheck(UINT(sequencer.GetEditMode()) == id - ID_TOOL_SELECT ? 1 : 0);
      return true;
    }
    if (info) return true;
    if (code == CN_COMMAND) {
      // The next-tool command goes round the three modes: from mode 2, (2 + 1) % 3 gives 0, the
      // first again.
      auto mode = id == ID_TOOL_NEXT ? NLSequencer::EditMode((int(sequencer.GetEditMode()) + 1) % 3)
                                     : NLSequencer::EditMode(id - ID_TOOL_SELECT);
      if (mode != sequencer.GetEditMode()) {
        sequencer.SetEditMode(mode);
        // The slip and slide tools work on one clip at a time.
        if (mode != NLSequencer::kSelect) sequencer.DeselectAll(true);
      }
      return true;
    }
  }
  if (IsBuilt() && TrackFlagOfCommand(id) != 0) {
    NLNInputFilter& composition = *model_->Composition();
    // Zero means that the composition has no track for this command; the item is then disabled and
    // its flag is not looked up.
    int32_t track = TrackOfFlagCommand(id, composition);
    if (code == CN_UPDATE_COMMAND_UI) {
      auto* ui = static_cast<CCmdUI*>(extra);
      ui->Enable(track != 0);
      ui->SetCheck(track != 0 && composition.GetTrackFlag(track, TrackFlagOfCommand(id)) ? 1 : 0);
      return true;
    }
    if (info) return true;
    if (code == CN_COMMAND) {
      NLCompositionEditor* editor = model_->Sequencer()->GetEditor();
      // The document is marked as changed and repainted only if the command reports that it did
      // something. The state of Shift is read here, at the moment the command runs.
      if (editor != nullptr && RunTrackFlagCommand(id, composition, *editor, IsKeyHeld(VK_SHIFT))) {
        if (GetDocument()) GetDocument()->SetModifiedFlag(true);
        if (labels_) labels_->Invalidate(false);
        trackList_->Invalidate(false);
      }
      return true;
    }
  }
  if (IsBuilt() && id == ID_OPEN_SELECTION) {
    if (code == CN_UPDATE_COMMAND_UI) {
      static_cast<CCmdUI*>(extra)->Enable(CanOpenSelection(*model_->Sequencer()));
      return true;
    }
    if (info) return true;
    if (code == CN_COMMAND) {
      OpenSelection(*model_->Sequencer(), dynamic_cast<CMontaqDoc*>(engineDoc_));
      return true;
    }
  }
  if (IsBuilt() && (id == kCmdSpeedSettings || id == kCmdSetFilterLength || id == kCmdInsertFiller)) {
    NLClipSelectionList& selection = model_->Sequencer()->GetClipSelection();
    if (code == CN_UPDATE_COMMAND_UI) {
      // A selected transition's length is set in its own settings.
      const bool selected = selection.GetFirstSelectedClip(1 | 2) != nullptr ||
                            selection.GetFirstSelectedFilter(false) != nullptr ||
                            (id == kCmdSetFilterLength && selection.GetSelectedTransition() != nullptr);
      // Filler goes in at the current time and needs no selection, so it is always enabled; the
      // other two need something selected.
      static_cast<CCmdUI*>(extra)->Enable(id == kCmdInsertFiller || selected);
      return true;
    }
    if (info) return true;
    if (code == CN_COMMAND) {
      RunSequencerDialog(id);
      return true;
    }
  }
  if (IsBuilt() && id == kCmdShowSourceAtTime) {
    NLSequencer& sequencer = *model_->Sequencer();
    bool marker = false;
    int32_t frame = -1;
    // Looked up before the kind of call is known, because both the enabled state and the command
    // need it. The frame found goes along, so the source opens at the matching place.
    NLSourceClip* source = sequencer.FindSourceAtCurrentTime(&marker, &frame);
    if (code == CN_UPDATE_COMMAND_UI) {
      static_cast<CCmdUI*>(extra)->Enable(source != nullptr);
      return true;
    }
    if (info) return true;
    if (code == CN_COMMAND) {
      auto* document = dynamic_cast<CMontaqDoc*>(engineDoc_);
      // Needs a source, a project document and an installed hook; if one is missing the command
      // still counts as handled and does nothing.
      if (source != nullptr && document != nullptr && GetMonitorHooks().showSourceClips) {
        ShowSourceOptions options;
        options.frame = frame;
        GetMonitorHooks().showSourceClips(*document, {source}, options);
      }
      return true;
    }
  }
  if (IsBuilt() && (id == kCmdThreePointEdit || id == kCmdFourPointEdit)) {
    if (code == CN_UPDATE_COMMAND_UI) {
      static_cast<CCmdUI*>(extra)->Enable(CanEditFromSource(id));
      return true;
    }
    if (info) return true;
    if (code == CN_COMMAND) {
      EditFromSourceMonitor(id);
      return true;
    }
  }
  if (IsBuilt() && (IsSequencerEditCommand(id) || id == kCmdTransitionSettings)) {
    NLSequencer& sequencer = *model_->Sequencer();
    if (code == CN_UPDATE_COMMAND_UI) {
      auto* ui = static_cast<CCmdUI*>(extra);
      std::string text;
      bool enabled = id == kCmdTransitionSettings
                         ? sequencer.GetClipSelection().GetSelectedTransition() != nullptr
                         : SequencerEditEnabled(id, sequencer, &text);
      ui->Enable(enabled);
      if (!text.empty()) ui->SetText(text);
      return true;
    }
    if (info) return true;
    if (code == CN_COMMAND) {
      if (id == kCmdTransitionSettings)
        EditTransitionSettings();
      else
        RunSequencerEdit(id, sequencer);
      return true;
    }
  }
  // The control bars: the ribbon (32912) and the overview strip (the
  // others of 32912..32920), each shown or hidden.
  if (IsBuilt() && id >= ID_TIMELINE_BAR_FIRST && id <= ID_TIMELINE_BAR_LAST) {
    // Without a ribbon the cast keeps the null pointer, so its item is disabled and the command
    // falls through.
    CWnd* bar = id == ID_TIMELINE_BAR_FIRST ? static_cast<CWnd*>(ribbon_.get()) : overview_.get();
    if (code == CN_UPDATE_COMMAND_UI) {
      auto* ui = static_cast<CCmdUI*>(extra);
      ui->Enable(bar != nullptr);
      ui->SetCheck(bar != nullptr && bar->IsWindowVisible() ? 1 : 0);
      return true;
    }
    if (info) return true;
    if (code == CN_COMMAND && bar != nullptr) {
      bar->ShowWindow(bar->IsWindowVisible() ? SW_HIDE : SW_SHOW);
      // Showing or hiding the overview changes the track list's height, so all panes are placed
      // again before they are refreshed.
      Layout();
      if (ribbon_) ribbon_->Relayout();
      RefreshAll();
      return true;
    }
  }
  // The ribbon's monitor buttons: the display (movie, effects, trim; the
  // effects button's plain form) and trim mode at the selection.
  if (link_.monitorCommand && ((id >= kCmdProgramMode && id <= kCmdEffectMode) || id == kCmdFXRender ||
                               id == kCmdTrimPreviousEdit || id == kCmdTrimNextEdit)) {
    UINT routed = id == kCmdFXRender ? UINT(kCmdEffectMode) : id;
    // The monitor sees the render button as the effects command. If it does not take the command,
    // routing goes on with the original id, not the replaced one.
    if (link_.monitorCommand(routed, code, extra, info)) return true;
  }
  return CView::OnCmdMsg(id, code, extra, info);
}

// Works only on a selected transition. False covers a cancelled dialog as well as having nothing
// to edit; OnCmdMsg ignores the result, while RunSequencerDialog passes it on.
bool CSequencerView::EditTransitionSettings() {
  if (!IsBuilt()) return false;
  NLTransition* transition = model_->Sequencer()->GetClipSelection().GetSelectedTransition();
  if (transition == nullptr) return false;
  CTransitionSettingsDialog dialog(transition, engineDoc_->GetCompositionEditor(), this);
  return dialog.DoModal() == IDOK;
}

bool CSequencerView::CanEditFromSource(UINT command) const {
  SourceMonitorRange source;
  if (!IsBuilt() || !link_.sourceRange || !link_.sourceRange(&source)) return false;
  if (source.clip == nullptr || source.trimMode) return false;
  // A three-point edit needs no more than a clip outside trim mode, as missing points are worked
  // out when it runs. A four-point edit also wants the source window shown and its marks set; -1
  // stands for a mark that is not set.
  if (command == kCmdThreePointEdit) return true;
  return source.windowShown && source.in != -1 && source.out != -1 &&
         model_->Sequencer()->GetMarkOut() != -1;
}

void CSequencerView::EditFromSourceMonitor(UINT command) {
  SourceMonitorRange source;
  // The range is fetched anew rather than taken from the enabling test, since the source window
  // may have changed in between.
  if (!IsBuilt() || engineDoc_ == nullptr || !link_.sourceRange || !link_.sourceRange(&source))
    return;
  if (source.clip == nullptr || source.trimMode) return;
  NLSequencer& sequencer = *model_->Sequencer();
  NLCompositionEditor* editor = engineDoc_->GetCompositionEditor();
  if (editor == nullptr) return;
  // These are copies: the steps below get their addresses and may change them without touching the
  // marks in the sequencer.
  int32_t sourceIn = source.in, sourceOut = source.out;
  int32_t recordIn = sequencer.GetMarkIn(), recordOut = sequencer.GetMarkOut();
  int32_t code = NLCompositionEditor::kFourPointEdit;
  if (command == kCmdFourPointEdit) {
    // Not all four marks set: the range commands' message.
    if (sourceIn == -1 || sourceOut == -1 || recordIn == -1 || recordOut == -1)
      FailIfError(kErrRangeNeedsMarks);
  } else {
    code = NLCompositionEditor::kThreePointEdit;
    // Takes all four points by address, with the source's first and last frame and the current
    // time to work from. No result is tested afterwards, so the code counts on FailIfError leaving
    // the function when there is an error.
    FailIfError(ResolveThreePointEdit(&sourceIn, &sourceOut, source.first, source.last,
                                      &recordIn, &recordOut, sequencer.GetCurrentTime(), 0));
  }
  constexpr int16_t kOverwrite = 2;
  FailIfError(editor->InsertOrOverwrite(code, kOverwrite, source.clip, &sourceIn, &sourceOut,
                                        &recordIn, &recordOut, true, false));
  // Reached only after the edit has gone through, so a failed one leaves the document's changed
  // flag alone.
  if (GetDocument()) GetDocument()->SetModifiedFlag(true);
  RefreshAll();
}

// Picks the dialog from the command and the selection together, and the order of the tests
// decides. The speed command with no suitable clip goes on to the effect length dialog, and the
// length command prefers a selected transition to selected effects. False means cancelled or
// nothing suitable selected.
bool CSequencerView::RunSequencerDialog(UINT id) {
  if (!IsBuilt() || engineDoc_ == nullptr) return false;
  NLSequencer& sequencer = *model_->Sequencer();
  NLCompositionEditor* editor = engineDoc_->GetCompositionEditor();
  NLClipSelectionList& selection = sequencer.GetClipSelection();
  if (id == kCmdInsertFiller) {
    CInsertFillerDialog dialog(sequencer.GetCurrentTime(), model_->Composition(), editor, this);
    return dialog.DoModal() == IDOK;
  }
  if (id == kCmdSpeedSettings && !CSpeedSettingsDialog::SelectedClips(selection).empty()) {
    CSpeedSettingsDialog dialog(selection, editor, this);
    return dialog.DoModal() == IDOK;
  }
  if (id == kCmdSetFilterLength && selection.GetSelectedTransition() != nullptr)
    return EditTransitionSettings();
  // Without a clip to speed up, the selected effects' length.
  if (selection.GetFirstSelectedFilter(false) != nullptr) {
    CSetFilterLengthDialog dialog(selection, editor, this);
    return dialog.DoModal() == IDOK;
  }
  return false;
}

void CSequencerView::OnProviderChange(CCollaborator*, long reason, void*) {
  if (!IsBuilt()) return;
  switch (reason) {
    case kNoticeCurrentTime:
    case kNoticePlaybackTime:
    case kNoticeMarks:
      // Time and mark changes leave the rows alone, so the panes are only repainted, without the
      // full refresh that edits need. This case runs constantly during playback.
      rulerModel_->SetDocumentWidth(model_->GetDocumentWidth());
      ruler_->Invalidate(false);
      trackList_->Invalidate(false);
      overview_->Invalidate(false);
      break;
    case kNoticeBeginTracking:
    case kNoticeEndTracking:
    case kNoticeBeginPlayback:
    case kNoticeEndPlayback:
      // While playing, the track list shows no play-head line.
      playHead_.OnNotice(reason);
      model_->SetPlayHeadVisible(playHead_.ShowsTrackListLine());
      trackList_->Invalidate(false);
      ruler_->Invalidate(false);
      break;
    case kNoticeStoreWindowState:
      StoreState();
      break;
    case kNoticeIdleTick:
      // A monitor window made after this one is found on the next idle pass.
      FollowMonitor();
      break;
    case kNoticeViewScrolled:
    case kNoticeViewDocSize:
    case kNoticeViewResized: {
      // The list scrolled or changed size: only the overview's frame moves.
      CRect list;
      trackList_->GetClientRect(&list);
      overviewModel_->SetList(list.Width(), trackList_->GetScrollPosition().x);
      overview_->Invalidate(false);
      break;
    }
    default:
      // Edits, tracks, rows and selection: the rows' heights and the
      // document may have changed.
      RefreshAll();
      break;
  }
}

// ---------------------------------------------------------------- frame

void CSequencerWindow::OnGetMinMaxInfo(MINMAXINFO* info) {
  info->ptMinTrackSize = CPoint(kMinimumWidth, kMinimumHeight);
}

// Null when no view is active or the active one is of another class, so callers must test it.
CSequencerView* CSequencerWindow::View() const { return dynamic_cast<CSequencerView*>(GetActiveView()); }

}  // namespace seq

// Registers how sequencer windows are made and returns the same maker to the caller. Nothing is
// created yet: each call of the maker allocates a new template, which in turn makes frames and
// views on demand.
std::function<CMultiDocTemplate*()> InstallSequencerWindows() {
  std::function<CMultiDocTemplate*()> maker = [] {
    return new CMontaqMultiDocTemplate(
        seq::kSequencerTemplateId, GetShellWindowMakers().projectDocument,
        [] { return static_cast<CFrameWnd*>(new seq::CSequencerWindow()); },
        [] { return static_cast<CView*>(new seq::CSequencerView()); });
  };
  // The whole set is read, one entry replaced and the set written back, so makers installed by
  // others are kept.
  ShellWindowMakers makers = GetShellWindowMakers();
  makers.sequencerTemplate = maker;
  SetShellWindowMakers(std::move(makers));
  return maker;
}
