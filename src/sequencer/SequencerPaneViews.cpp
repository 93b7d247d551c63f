// The panes of the sequencer window: the track list, the time ruler, the
// track labels and the overview strip, each a thin view that hands its
// drawing and its answers to its model.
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
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

namespace seq {

namespace {

constexpr int kStandardFont = 0;

// The client rectangle of a scrolled view in document coordinates, cut to
// what the paint asks for.
CRect DocumentClip(CLargeScrollView* view, CDC* dc) {
  // Returns the area to paint and also shifts the device context, so that everything drawn
  // afterwards uses document coordinates. Scrolled by 100, a paint request for x 50 to 200 returns
  // 150 to 300. If the request misses the client area, the width or height comes out zero or
  // negative, and the track list and ruler test for that.
  CRect client;
  view->GetClientRect(&client);
  CRect box;
  dc->GetClipBox(&box);
  CRect clip(std::max(client.left, box.left), std::max(client.top, box.top),
             std::min(client.right, box.right), std::min(client.bottom, box.bottom));
  CPoint pos = view->GetScrollPosition();
  // The origin moves only after GetClipBox has been read, because that box is given in the
  // context's own coordinates and would already include the scroll.
  dc->SetViewportOrg(-pos.x, -pos.y);
  return CRect(clip.left + pos.x, clip.top + pos.y, clip.right + pos.x, clip.bottom + pos.y);
}

void SelectStandardFont(CDC* dc) { dc->SelectObject(&GetStandardFont(kStandardFont).font); }

}  // namespace

// ---------------------------------------------------------------- track list

void CTrackListView::OnDraw(CDC* dc) {
  SelectStandardFont(dc);
  CRect clip = DocumentClip(this, dc);
  if (clip.Width() <= 0 || clip.Height() <= 0) return;
  model_->Paint(*dc, clip);
}

void CTrackListView::Refresh() {
  // The rows are brought up to date before the size is asked for, since the document's height is
  // read from the model just after. Both dimensions are kept at 1 or more, even for an empty
  // composition or a window with no area.
  model_->RefreshRows(1);
  CRect client;
  GetClientRect(&client);
  model_->UpdateDocumentWidth(std::max(client.Width(), 1));
  SetDocSize(model_->GetDocumentWidth(), std::max(model_->DocumentHeight(), 1));
  Invalidate(false);
}


// The trim, zone and key frame handlers keep pointers to the model's sequencer and layout, so the
// model must outlive the view.
CTrackListView::CTrackListView(TrackListModel* model)
    : model_(model),
      trim_(model->Sequencer(), &model->Layout()),
      zones_(model->Sequencer(), &model->Layout(), &model->Converter()),
      keyFrames_(model->Sequencer(), &model->Layout()) {
  model_->SetDragSpanSource([this](int32_t track, int32_t row, int32_t* left, int32_t* right) {
    // While the model paints, it asks here where a block being dragged now lies. A drag task of
    // this view answers first; without one, the drop target answers for an object dragged over the
    // view.
    if (task_ != nullptr) return task_->GetEditedSpan(track, row, left, right);
    return dropTarget_ != nullptr && dropTarget_->GetDropExtent(track, row, left, right);
  });
}

CTrackListView::~CTrackListView() {
  // The span source captures this view, so it is taken from the model before the task and the drop
  // target it reads are gone.
  model_->SetDragSpanSource(nullptr);
  task_.reset();
  if (dropTarget_) dropTarget_->Revoke();
}

bool CTrackListView::RegisterDropTarget() {
  // The target needs a window to register with, so this belongs after the view's window has been
  // created. The view passes itself as the DropTargetView the target reports to.
  dropTarget_ = std::make_unique<CTrackOleDropTarget>(model_->Sequencer(), &model_->Layout(),
                                                      &model_->Converter(),
                                                      static_cast<DropTargetView*>(this));
  return dropTarget_->Register(this);
}

CPoint CTrackListView::ClientToDocument(CPoint client) const { return ClientToDoc(client); }

long CTrackListView::PopupDropMenu(long menu, long defaultItem, CPoint client) {
  // The menu is placed in screen coordinates, while the drop code works in client ones.
  CPoint screen = client;
  ClientToScreen(&screen);
  return long(ShowPopupMenu(this, screen, UINT(menu), UINT(defaultItem), true));
}

void CTrackListView::TellDropRefused(const std::string& text) {
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// The trim preview is asked first, then the slip display, and 1 stands in when neither is
// connected. The trim points and the zones both receive this mode, so a press and the cursor shown
// before it follow the same rule.
int32_t CTrackListView::MonitorMode() const {
  if (monitor_.trimPreview != nullptr) return monitor_.trimPreview->GetMonitorMode();
  if (monitor_.slipDisplay != nullptr) return monitor_.slipDisplay->GetMonitorMode();
  return 1;
}

// Offers the press to one handler after another: trim points first, then the resize and slip
// zones, then the ordinary press in ContinuePress. Whatever an earlier press left running is
// abandoned and monitor playback is stopped before anything is tested.
void CTrackListView::OnLButtonDown(UINT flags, CPoint point) {
  if (task_ != nullptr) EndTask(false);
  zones_.Cancel();
  NLSequencer* sequencer = model_->Sequencer();
  if (!sequencer) return;
  if (auto* doc = dynamic_cast<CMontaqDoc*>(idleSource_)) doc->StopMonitorPlayback();
  CPoint doc = ClientToDoc(point);
  TrackHit hit = model_->HitTest(doc);
  NLPoint at{doc.x, doc.y};
  if (hit.track > 0 && trim_.OnMouseDown(at, hit.track, hit.row, MonitorMode())) return;
  if (zones_.OnMouseDown(point, at, MonitorMode())) {
    // The drag starts once the pointer leaves the press's neighbourhood;
    // a release before that is an ordinary press.
    pressFlags_ = flags;
    // Kept with the flags so that OnLButtonUp can replay the press at its original place.
    pressPoint_ = point;
    // With the capture, moves and the release arrive even when the pointer leaves the view.
    SetCapture();
    return;
  }
  ContinuePress(flags, point, true);
}

namespace {
// Tells whether the drag ever left its start rectangle.
class StartedDropSource : public COleDropSource {
 public:
  // Feedback is asked for only once the drag is really under way, so the first call marks the
  // start. The base class still chooses the cursor.
  void GiveFeedback(DROPEFFECT effect) override {
    started = true;
    COleDropSource::GiveFeedback(effect);
  }
  bool started = false;
};
}  // namespace

// Runs a whole drag and drop before returning. True means that the drag began, whatever came of
// it; false means that nothing could be dragged or that the button went up inside the start
// rectangle, and the caller then treats the press as a click.
bool CTrackListView::DragSelection(CPoint point) {
  NLSequencer* sequencer = model_->Sequencer();
  NLClipSelectionList& selection = sequencer->GetClipSelection();
  if (sequencer->GetEditMode() != NLSequencer::kSelect || selection.CountItems() == 0 ||
      gSequencerObjectsFormat == 0)
    return false;
  const int32_t track = sequencer->GetCurrentTrack(), row = sequencer->GetCurrentFilterTrack();
  // Copied before the drag, because a drop target may change the selection while the loop runs.
  std::unique_ptr<NLClipSelectionList> before = selection.Copy();
  auto list = std::make_unique<CDragSequencerObjectList>(model_->Composition());
  selection.MakeDragList(*list, false);
  if (list->GetCount() == 0) return false;
  // Must come before the next statement, which moves the list into the data source and leaves the
  // pointer empty.
  if (dropTarget_) dropTarget_->SetGrabOffset(list->GetEarliestStart(), ClientToDoc(point));
  CCustomOleDataSource source(CLIPFORMAT(gSequencerObjectsFormat), std::move(list));
  // The drag begins outside this box of 11 by 11 pixels, five on each side of the press, since
  // right and bottom are exclusive. DoDragDrop expects it in screen coordinates.
  CRect start(point.x - 5, point.y - 5, point.x + 6, point.y + 6);
  ClientToScreen(&start);
  StartedDropSource feedback;
  DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &start, &feedback);
  // Dropped nowhere: what was selected is selected again.
  if (feedback.started && effect == DROPEFFECT_NONE && selection.CountItems() == 0)
    sequencer->ApplySelection(track, row, *before, true);
  Invalidate(false);
  return feedback.started;
}

// Handles a press that neither a trim point nor a zone has taken: key frames first, then the
// current track and row, then the selection. The drag argument is false when OnLButtonUp replays a
// press, because the button is already up and no drag may start.
void CTrackListView::ContinuePress(UINT flags, CPoint point, bool drag) {
  NLSequencer* sequencer = model_->Sequencer();
  CPoint doc = ClientToDoc(point);
  TrackHit hit = model_->HitTest(doc);
  // An NLQTFilter is never offered to the key frame handler. Empty space in a track still is, with
  // a null component.
  if (hit.track > 0 && dynamic_cast<NLQTFilter*>(hit.component) == nullptr) {
    CKeyFrameHandler::Context context{this, &model_->Converter(), idleSource_};
    std::unique_ptr<CTrackListDragTask> task;
    if (keyFrames_.OnMouseDown(NLPoint{doc.x, doc.y}, hit.track, hit.row, hit.component, true,
                               context, &task)) {
      // The key frame handler may take the press without starting a task; task_ then stays null
      // and later moves are treated as hovering.
      task_ = std::move(task);
      Invalidate(false);
      return;
    }
  }
  if (hit.track < 1) {
    sequencer->DeselectAll(true);
    return;
  }
  if (!(flags & (MK_SHIFT | MK_CONTROL))) {
    sequencer->SetCurrentTrack(hit.track);
    // Changing row drops the old selection before the new row becomes current.
    if (hit.row != sequencer->GetCurrentFilterTrack()) {
      sequencer->DeselectAll(true);
      sequencer->SetCurrentFilterTrack(hit.row);
    }
  }
  // A press on the selection may drag it.
  if (drag && hit.component && sequencer->IsSelected(hit.component) &&
      !(flags & (MK_SHIFT | MK_CONTROL))) {
    if (DragSelection(point)) return;
    drag = false;  // the button went up where it was pressed
  }
  // Empty space, or an edit mode other than kSelect, clears the selection.
  if (!hit.component || sequencer->GetEditMode() != NLSequencer::kSelect) {
    sequencer->DeselectAll(true);
  } else if (flags & MK_CONTROL) {
    // Control toggles the component under the pointer. A drag follows an addition only if the
    // component did end up selected.
    if (sequencer->IsSelected(hit.component)) {
      sequencer->RemoveFromSelection(hit.track, hit.row, hit.component, true, true);
    } else {
      sequencer->AddToSelection(hit.track, hit.row, hit.component, true, true);
      if (drag && sequencer->IsSelected(hit.component)) DragSelection(point);
    }
  } else {
    sequencer->SelectComponent(hit.track, hit.row, hit.component, true, true);
    if (drag) DragSelection(point);
  }
  Invalidate(false);
}

// The view is in one of three states: a running task follows the pointer, a waiting zone press may
// turn into a task, and otherwise only the cursor and the status text change.
void CTrackListView::OnMouseMove(UINT, CPoint point) {
  if (task_ != nullptr) {
    try {
      task_->MoveTo(point);
    } catch (...) {
      // If a move throws, the task is dropped unfinished and the capture released before the error
      // goes on, so the view is not left in a half-ended drag.
      EndTask(false);
      throw;
    }
    Invalidate(false);
    return;
  }
  if (!zones_.IsWaiting()) {
    ShowCursorAt(point);
    ShowLinkPrompt(point);
    return;
  }
  CResizeComponentHandler::Context context;
  context.view = this;
  context.converter = &model_->Converter();
  context.trimPreview = monitor_.trimPreview;
  context.slipDisplay = monitor_.slipDisplay;
  context.idleSource = idleSource_;
  context.sequenceLength = model_->GetSequenceLength();
  // Stays null until the pointer has moved far enough from the press; from then on the first
  // branch handles the moves.
  task_ = zones_.OnMouseMove(point, context);
  if (task_ != nullptr) Invalidate(false);
}

void CTrackListView::ShowLinkPrompt(CPoint point) {
  NLComponent* under = model_->HitTest(ClientToDoc(point)).component;
  // The status text changes only when the pointer reaches another component, not on every move.
  // The remembered pointer is only compared here, never followed.
  if (under == promptFor_) return;
  promptFor_ = under;
  NLLinkRegistry* registry = model_->Sequencer() ? model_->Sequencer()->GetLinkRegistry() : nullptr;
  std::string text;
  if (registry != nullptr && under != nullptr)
    text = LinkPrompt(*registry, under, *model_->Composition(),
                      [](long id) { return LoadAppString(id); });
  auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
  if (frame == nullptr) return;
  if (text.empty())
    frame->SetMessageText(UINT(kStrIdlePrompt));
  else
    frame->SetMessageText(text);
}

void CTrackListView::ShowCursorAt(CPoint point) {
  // The trim points' cursor in trim mode, else the zone's: a tail or a
  // head to trim, a body to slip or slide; the arrow elsewhere.
  CPoint doc = ClientToDoc(point);
  NLPoint at{doc.x, doc.y};
  UINT id = 0;
  // Asked in the same order as in OnLButtonDown, so the cursor announces what a press would do.
  if (trim_.WantsCursor(at, MonitorMode())) {
    id = 21050;
  } else {
    switch (zones_.ZoneAt(at, MonitorMode()).zone) {
      case CResizeComponentHandler::kTail: id = 21079; break;
      case CResizeComponentHandler::kHead: id = 21080; break;
      case CResizeComponentHandler::kSlip: id = 21078; break;
      case CResizeComponentHandler::kSlide: id = 21077; break;
      default: break;
    }
  }
  // An id of 0, or a cursor that cannot be loaded, falls back to the arrow.
  HCURSOR cursor = id != 0 ? LoadCursor(id) : nullptr;
  SetCursor(cursor != nullptr ? cursor : LoadStandardCursor(IDC_ARROW));
}

void CTrackListView::OnLButtonUp(UINT, CPoint point) {
  if (task_ != nullptr) {
    // The task is moved to the release point first, since no separate move need have arrived for
    // it.
    task_->MoveTo(point);
    EndTask(true);
    return;
  }
  if (zones_.IsWaiting()) {
    zones_.Cancel();
    if (GetCapture() == this) ReleaseCapture();
    // The button went up before the press became a drag, so it counts as a click where it first
    // went down, with the keys held then. Waiting and capture are ended first, as the replay may
    // start work of its own.
    ContinuePress(pressFlags_, pressPoint_, false);
  }
}

void CTrackListView::OnKeyDown(UINT vk, UINT, UINT) {
  if (vk == VK_ESCAPE) OnCancelMode();
}

// Ends both a waiting press and a running task. EndTask releases the capture itself; the test at
// the end serves a waiting press, which holds the capture without a task.
void CTrackListView::OnCancelMode() {
  zones_.Cancel();
  if (task_ != nullptr) EndTask(false);
  if (GetCapture() == this) ReleaseCapture();
}

void CTrackListView::EndTask(bool finish) {
  // The task is gone before its Finish's notices are answered by a repaint
  // that asks it for its span.
  std::unique_ptr<CTrackListDragTask> task = std::move(task_);
  // Cancelling means destroying the task without calling Finish.
  if (finish) task->Finish();
  task.reset();
  if (GetCapture() == this) ReleaseCapture();
  Invalidate(false);
}

void CTrackListView::OnRButtonDown(UINT flags, CPoint point) {
  // A right press during a left drag, or while one may still begin, must not change the selection
  // under it.
  if (task_ != nullptr || zones_.IsWaiting()) return;
  NLSequencer* sequencer = model_->Sequencer();
  if (!sequencer) return;
  if (auto* doc = dynamic_cast<CMontaqDoc*>(idleSource_)) doc->StopMonitorPlayback();
  CPoint doc = ClientToDoc(point);
  TrackHit hit = model_->HitTest(doc);
  bool plain = !(flags & (MK_SHIFT | MK_CONTROL));
  if (hit.track > 0 && dynamic_cast<NLQTFilter*>(hit.component) == nullptr) {
    CKeyFrameHandler::Context context{this, &model_->Converter(), idleSource_};
    std::unique_ptr<CTrackListDragTask> none;
    // The handler may take the press on a key frame, but the final false differs from the left
    // button's call and whatever task comes back is discarded: the right button starts no drag in
    // this view.
    if (keyFrames_.OnMouseDown(NLPoint{doc.x, doc.y}, hit.track, hit.row, hit.component, plain,
                               context, &none, false))
      return;
  }
  if (hit.track < 1) {
    sequencer->DeselectAll(true);
    return;
  }
  if (!plain) return;
  sequencer->SetCurrentTrack(hit.track);
  if (hit.row != sequencer->GetCurrentFilterTrack()) {
    sequencer->DeselectAll(true);
    sequencer->SetCurrentFilterTrack(hit.row);
  }
  // An item that is already selected keeps the whole selection, so the context menu that follows
  // applies to all of it. An unselected one becomes the selection.
  if (!hit.component)
    sequencer->DeselectAll(true);
  else if (!sequencer->IsSelected(hit.component))
    sequencer->SelectComponent(hit.track, hit.row, hit.component, true, true);
  Invalidate(false);
}

void CTrackListView::OnLButtonDblClk(UINT flags, CPoint point) {
  NLSequencer* sequencer = model_->Sequencer();
  if (!sequencer || task_ != nullptr || (flags & (MK_SHIFT | MK_CONTROL))) return;
  // The first click of the pair may have left a zone waiting, and a drag must not grow out of a
  // double click.
  zones_.Cancel();
  NLClipSelectionList& selection = sequencer->GetClipSelection();
  CWnd* target = GetParent();
  // With Alt, the command depends on the kind of thing selected, tried in the order clip,
  // transition, effect. It is posted rather than sent, so it runs after this handler has returned.
  if (IsKeyHeld(VK_MENU)) {
    UINT id = 0;
    if (selection.GetFirstSelectedClip(1 | 2) != nullptr)
      id = 32893;
    else if (selection.GetSelectedTransition() != nullptr)
      id = kCmdTransitionSettings;
    else if (selection.GetFirstSelectedFilter(false) != nullptr)
      id = 32895;
    if (id != 0 && target != nullptr) target->PostMessage(WM_COMMAND, id, 0);
    return;
  }
  // The item under the pointer, selected, opens.
  CPoint doc = ClientToDoc(point);
  TrackHit hit = model_->HitTest(doc);
  if (hit.component != nullptr && !sequencer->IsSelected(hit.component))
    sequencer->SelectComponent(hit.track, hit.row, hit.component, true, true);
  OpenSelection(*sequencer, dynamic_cast<CMontaqDoc*>(idleSource_));
}

void CTrackListView::OnContextMenu(CWnd*, CPoint point) {
  NLSequencer* sequencer = model_->Sequencer();
  if (!sequencer || task_ != nullptr) return;
  if (auto* doc = dynamic_cast<CMontaqDoc*>(idleSource_)) doc->StopMonitorPlayback();
  // A position of (-1, -1) means that the menu was asked for from the keyboard. Then, and when
  // Control or Shift is held, any selection is enough for the selection's menu.
  bool keyboard = point.x == -1 && point.y == -1;
  bool selected = sequencer->GetClipSelection().CountItems() > 0 ||
                  sequencer->GetKeySelection().CountItems() > 0;
  bool shows = selected;
  if (!keyboard && !IsKeyHeld(VK_CONTROL) && !IsKeyHeld(VK_SHIFT)) {
    // At the pointer, the item under it must be selected.
    CPoint client = point;
    ScreenToClient(&client);
    CPoint doc = ClientToDoc(client);
    TrackHit hit = model_->HitTest(doc);
    NLKeyFrame* key = nullptr;
    // Key frames are looked for only on an NLFilter. A selected key frame brings up the
    // selection's menu even when its effect is not selected.
    if (auto* effect = dynamic_cast<NLFilter*>(hit.component))
      key = model_->Layout().HitTestKeyFrame(NLPoint{doc.x, doc.y}, effect);
    shows = hit.component != nullptr &&
            (sequencer->IsSelected(hit.component) || (key != nullptr && sequencer->IsSelected(key)));
  }
  if (shows) {
    TrackMenuChoice choice = ChooseTrackListMenu(*sequencer);
    ShowPopupMenu(this, point, choice.menu, choice.defaultItem, false);
    return;
  }
  // Nothing suitable is selected, so the selection is cleared and the timeline's own menu appears.
  sequencer->DeselectAll(true);
  ShowPopupMenu(this, point, kMenuTimeline, 0, false);
}

bool CTrackListView::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  // The view and its base class come first; what they do not handle goes to the parent, so menu
  // commands chosen here reach the sequencer view.
  if (CScrollViewWHeader::OnCmdMsg(id, code, extra, info)) return true;
  CWnd* parent = GetParent();
  return parent != nullptr && parent->OnCmdMsg(id, code, extra, info);
}

bool CTrackListView::OnMouseWheel(UINT flags, short delta, CPoint) {
  if (flags & MK_CONTROL) return false;  // the sequencer view zooms
  NLSequencer* sequencer = model_->Sequencer();
  if (!sequencer) return false;
  // One notch moves three frames, or thirty with Shift.
  int32_t frames = wheel_.Add(delta, 3, (flags & MK_SHIFT) != 0);
  // Part of a notch is kept in the accumulator; the message still counts as handled.
  if (frames == 0) return true;
  // Added in 64 bits, so the sum cannot overflow before it is clamped to the sequence.
  int64_t time = int64_t(sequencer->GetCurrentTime()) + frames;
  time = std::clamp<int64_t>(time, 0, model_->GetSequenceLength());
  sequencer->SetCurrentTime(int32_t(time), 3);
  return true;
}

// ---------------------------------------------------------------- ruler

void CTimeRulerView::OnDraw(CDC* dc) {
  SelectStandardFont(dc);
  CRect clip = DocumentClip(this, dc);
  if (clip.Width() <= 0 || clip.Height() <= 0) return;
  model_->Paint(*dc, clip);
}

// The task was given this view's pointer, so it goes before the view's other members do.
CTimeRulerView::~CTimeRulerView() { task_.reset(); }

void CTimeRulerView::SetModifiedFlag() {
  if (auto* doc = dynamic_cast<CMontaqDoc*>(idleSource)) doc->SetModifiedFlag(true);
}

void CTimeRulerView::OnLButtonDown(UINT, CPoint point) {
  if (!converter || !sequencer || task_) return;
  CPoint pos = GetScrollPosition();
  // Only x follows the scroll; the ruler's bands are at fixed heights in the window.
  CPoint doc(point.x + pos.x, point.y);
  RulerKeys keys{IsKeyHeld(VK_CONTROL), IsKeyHeld(VK_SHIFT), IsKeyHeld(VK_MENU)};
  RulerPress press = model_->Classify(doc, keys);
  int32_t time = converter->PixelToTime(doc.x);
  if (press == RulerPress::kZoomIn || press == RulerPress::kZoomOut) {
    if (onZoom) onZoom(press == RulerPress::kZoomIn ? ID_ZOOM_IN : ID_ZOOM_OUT, time);
    return;
  }
  if (press == RulerPress::kAudioScrub && audioScrub) {
    // If no scrub host is supplied, the press falls through to the default case below and drags
    // the current time instead.
    if (std::unique_ptr<ProgramScrubHost> host = audioScrub()) {
      task_ = std::make_unique<CProgramAudioScrubTask>(this, point, sequencer, converter,
                                                       std::move(host), idleSource);
      task_->Begin();
      Invalidate(false);
      return;
    }
  }
  // The kind of drag and how far the pointer is from what it holds.
  int32_t kind = CTimelineDragTask::kCurrentTime, grab = 0;
  const int inX = model_->MarkInX(), outX = model_->MarkOutX();
  // An indicator is nine pixels wide. With the in mark at 200, a press at 204 keeps a grab of 4,
  // so the mark does not jump under the pointer; a press beside it gives 0 and brings the mark to
  // the pointer.
  auto onIndicator = [&](int x) { return doc.x >= x && doc.x < x + 9; };
  switch (press) {
    case RulerPress::kMarkIn:
      kind = CTimelineDragTask::kMarkIn;
      grab = sequencer->GetMarkIn() >= 0 && onIndicator(inX) ? doc.x - inX : 0;
      break;
    case RulerPress::kMarkOut:
      kind = CTimelineDragTask::kMarkOut;
      // The out mark is held three pixels further right: at 300, a press at 305 gives a grab of 2.
      grab = sequencer->GetMarkOut() >= 0 && onIndicator(outX) ? doc.x - outX - 3 : 0;
      break;
    case RulerPress::kMarkRange:
      kind = CTimelineDragTask::kMarkedRange;
      // The range is held by its in mark, however far from it the press was.
      grab = doc.x - inX;
      break;
    default: {
      // The play head's triangle is held where it was pressed.
      int nowX = converter->TimeToPixel(sequencer->GetCurrentTime());
      // Within five pixels of the play head the distance is kept; elsewhere the grab stays 0 and
      // the time goes to the pointer.
      if (doc.y < kRulerMarksTop && std::abs(doc.x - nowX) <= 5) grab = doc.x - nowX;
      break;
    }
  }
  task_ = std::make_unique<CTimelineDragTask>(this, point, kind, converter, grab, sequencer,
                                              static_cast<TimelineDragHost*>(this), idleSource);
  task_->Begin();
  Invalidate(false);
}

void CTimeRulerView::OnMouseMove(UINT, CPoint point) {
  if (!task_) {
    // Ctrl shows the zoom-in cursor over the upper band, Shift zoom-out.
    RulerKeys keys{IsKeyHeld(VK_CONTROL), IsKeyHeld(VK_SHIFT), IsKeyHeld(VK_MENU)};
    // The cursor is chosen only while no task runs, so it stays put during a drag.
    unsigned id = TimeRulerModel::CursorFor(point, keys);
    HCURSOR cursor = id != 0 ? LoadCursor(id) : nullptr;
    SetCursor(cursor != nullptr ? cursor : LoadStandardCursor(IDC_ARROW));
    return;
  }
  task_->MoveTo(point);
  Invalidate(false);
}

void CTimeRulerView::OnLButtonUp(UINT, CPoint point) {
  if (!task_) return;
  // The release point counts as the last move before Finish makes the result final.
  task_->MoveTo(point);
  task_->Finish();
  task_.reset();
  if (GetCapture() == this) ReleaseCapture();
  Invalidate(false);
}

void CTimeRulerView::OnKeyDown(UINT vk, UINT, UINT) {
  if (vk == VK_ESCAPE) OnCancelMode();
}

void CTimeRulerView::OnCancelMode() {
  if (!task_) return;
  task_.reset();  // what it moved goes back
  if (GetCapture() == this) ReleaseCapture();
  Invalidate(false);
}

// ---------------------------------------------------------------- labels

void CTrackLabelsView::OnDraw(CDC* dc) {
  SelectStandardFont(dc);
  CRect clip = DocumentClip(this, dc);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  dc->FillSolidRect(clip, face);
  NLNInputFilter* composition = model_->Composition();
  dc->SetBkMode(TRANSPARENT);
  // Tracks count from 1. Each one draws its name button, two flag images, a line for every shown
  // effect row, and a dividing line at its top.
  for (int32_t t = 1; t <= model_->CountRows(); ++t) {
    NLTrack* track = composition->GetTrack(t);
    bool sound = track && track->GetType() == 2;
    // The track's own label: a render track reads "VP" or "AP".
    const std::string name = composition->GetTrackLabel(t);
    int top = model_->GetTrackTop(t);
    // The name button, pressed in while the track is patched.
    CRect box = NameButtonRect(top);
    bool patched = composition->GetTrackFlag(t, kTrackPatched);
    if (patched) dc->FillSolidRect(box, RGB(255, 255, 255));
    dc->Draw3dRect(box, patched ? RGB(64, 64, 64) : RGB(255, 255, 255),
                   patched ? RGB(255, 255, 255) : RGB(64, 64, 64));
    dc->DrawText(name, &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    // Enabled (flag 1) and seen or heard (flag 8): the up or down image.
    auto image = [&](const CRect& r, UINT up, bool down) {
      CBitmap bitmap;
      // Images come in pairs, with the pressed one numbered directly after the other: 21058 up,
      // 21059 down.
      if (bitmap.LoadBitmap(down ? up + 1 : up)) DrawBitmapPart(dc, &bitmap, r.TopLeft(), CPoint(0, 0));
    };
    image(EnableButtonRect(top), 21058, composition->GetTrackFlag(t, kTrackEnabled));
    image(MonitorButtonRect(top), sound ? 21000 : 21002, composition->GetTrackFlag(t, kTrackMonitored));
    // A collapsed or missing track draws no effect rows.
    int32_t rows = track && !track->IsCollapsed() ? composition->GetTrackRowCount(t) : 0;
    for (int32_t r = 1; r <= rows; ++r) {
      NLRect row;
      model_->Layout().GetTrackRowRect(&row, t, r, 0, 0);
      CRect rowBox(14, row.top, kLabelWidth - 8, row.top + 17);
      dc->DrawText("FX " + std::to_string(r), &rowBox, DT_SINGLELINE | DT_VCENTER);
    }
    // The first track's divider takes the background colour, so no line shows above it.
    dc->FillSolidRect(CRect(clip.left, top, clip.right, top + 1), t == 1 ? face : RGB(64, 64, 64));
  }
  dc->FillSolidRect(CRect(kLabelWidth - 1, clip.top, kLabelWidth, clip.bottom), RGB(64, 64, 64));
  // The buttons: effect rows shown (checked) and, on sound tracks, the
  // waveform shown.
  CBrush black(RGB(0, 0, 0));
  for (const TrackLabelInfo& label : TrackLabelsFor(*composition)) {
    int top = model_->GetTrackTop(label.track);
    NLTrack* track = composition->GetTrack(label.track);
    // The effect-rows button only on tracks that have effect rows.
    if (composition->GetTrackRowCount(label.track) > 0) {
      CRect rows = EffectRowsButtonRect(top);
      dc->FillSolidRect(rows, track && !track->IsCollapsed() ? RGB(255, 255, 255) : face);
      dc->FrameRect(rows, &black);
    }
    if (label.audio) {
      CRect wave = WaveformButtonRect(top);
      NLSequence* media = composition->GetTrackSequence(label.track, 0);
      // A sound track may have no media sequence; its button is then drawn as off.
      bool shown = media && (media->GetCompFlags() & kSequenceShowsWaveform);
      dc->FillSolidRect(wave, shown ? RGB(0, 0, 160) : face);
      dc->FrameRect(wave, &black);
    }
  }
}

// Tests the buttons with the same rectangles OnDraw uses, so both must change together. A press
// that no button takes selects the track at that height.
void CTrackLabelsView::OnLButtonDown(UINT, CPoint point) {
  CPoint pos = GetScrollPosition();
  CPoint doc(point.x + pos.x, point.y + pos.y);
  NLNInputFilter* composition = model_->Composition();
  for (const TrackLabelInfo& label : TrackLabelsFor(*composition)) {
    int top = model_->GetTrackTop(label.track);
    unsigned id = 0;
    // The effect rows button answers only where it is drawn, on tracks that have such rows.
    if (composition->GetTrackRowCount(label.track) > 0 && EffectRowsButtonRect(top).PtInRect(doc))
      id = label.ids.effectRows;
    if (label.audio && WaveformButtonRect(top).PtInRect(doc)) id = label.ids.media;
    // These two buttons are handled at once, and the owner is told that the rows have changed. If
    // the command is not carried out, the flag buttons are still tried.
    if (id && RunLabelCommand(id, *composition, model_->Sequencer())) {
      if (onRowsChanged) onRowsChanged(label.track);
      return;
    }
    // The flag buttons send their commands to the sequencer view.
    id = NameButtonRect(top).PtInRect(doc)     ? label.ids.name
         : EnableButtonRect(top).PtInRect(doc) ? label.ids.flag1
         : MonitorButtonRect(top).PtInRect(doc) ? label.ids.flag8
                                                 : 0;
    // Without an onCommand handler the search goes on, and the press ends by choosing the track.
    if (id && onCommand) {
      onCommand(id);
      Invalidate(false);
      return;
    }
  }
  // A press on a label makes its track current.
  int32_t track = model_->TrackAtY(doc.y);
  if (track > 0 && model_->Sequencer()) model_->Sequencer()->SetCurrentTrack(track);
}

void CTrackLabelsView::OnContextMenu(CWnd*, CPoint point) {
  // Opened with the mouse, the menu first makes the track under the pointer current, so that its
  // commands apply there. From the keyboard the current track stays.
  if (point.x != -1 || point.y != -1) {
    CPoint client = point;
    ScreenToClient(&client);
    const CPoint pos = GetScrollPosition();
    const int32_t track = model_->TrackAtY(client.y + pos.y);
    if (track > 0 && model_->Sequencer()) model_->Sequencer()->SetCurrentTrack(track);
  }
  // The view's route reaches the document, which owns the track commands.
  ShowPopupMenu(GetParent() != nullptr ? GetParent() : this, point, kMenuTrackLabel, 0, false);
}

// ---------------------------------------------------------------- overview

void COverviewView::OnDraw(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
  CRect sunken(client.left + 9, client.top + 5, client.right - 9, client.bottom - 5);
  dc->Draw3dRect(sunken, GetSysColor(COLOR_BTNSHADOW), RGB(255, 255, 255));
  // The inner rectangle is worked out afresh at each paint, and the mouse handlers below measure
  // from it. For a client from 0 to 200 the sunken frame spans 9 to 191 and the inner area 10 to
  // 190.
  model_->SetInner(CRect(sunken.left + 1, sunken.top + 1, sunken.right - 1, sunken.bottom - 1));
  model_->Paint(*dc);
}

void COverviewView::OnLButtonDown(UINT, CPoint point) {
  // The model takes x from the left of the inner rectangle, not from the window's edge.
  model_->BeginFrameDrag(point.x - model_->Inner().left);
  SetCapture();
}

void COverviewView::OnMouseMove(UINT, CPoint point) {
  if (!model_->Dragging()) return;
  int32_t time = model_->DragFrame(point.x - model_->Inner().left);
  // Only the preview follows the drag; onScroll is not called until the button is released.
  if (onPreview) onPreview(time);
  Invalidate(false);
}

void COverviewView::OnLButtonUp(UINT, CPoint) {
  if (!model_->Dragging()) return;
  ReleaseCapture();
  // The drag ends with the scroll position it leads to. The -1 closes the preview before that
  // position is passed on.
  int x = model_->EndFrameDrag();
  if (onPreview) onPreview(-1);
  if (onScroll) onScroll(x);
  Invalidate(false);
}

void COverviewView::OnKeyDown(UINT vk, UINT, UINT) {
  if (vk == VK_ESCAPE) OnCancelMode();
}

void COverviewView::OnCancelMode() {
  if (!model_->Dragging()) return;
  // A cancelled drag closes the preview but never calls onScroll, so the track list stays where it
  // was.
  model_->CancelFrameDrag();
  ReleaseCapture();
  if (onPreview) onPreview(-1);
  Invalidate(false);
}

}  // namespace seq
