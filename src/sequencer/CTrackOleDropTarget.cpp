/*
 * Plans a drop while the drag moves and carries it out on release. OnDragEnter fetches the
 * source's object list, and OnDragOver turns the pointer into a track, a row and a snapped time,
 * asks the list whether it may land there and stores the spans to draw. OnDrop chooses the edit
 * mode from the keys or the right button's menu, then edits at the last planned place, not at the
 * point it receives. HideMarks discards the plan, and infosValid_ tells whether there is one.
 */
#include "sequencer/CTrackOleDropTarget.h"

#include <algorithm>
#include <exception>

#include "app/base/InterfaceUtilities.h"
#include "app/project/ProjectDrag.h"
#include "app/toolkit/DragPlugin.h"
#include "sequencer/CEditGroupScope.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"
#include "model/NLNInputFilter.h"
#include "model/NLTrack.h"
#include "sequencer/CDragSequencerObjectList.h"
#include "sequencer/CTrackListDragTask.h"
#include "sequencer/DropModes.h"
#include "sequencer/EffectPlacement.h"
#include "foundation/AppStrings.h"
#include "ui/PeerLink.h"
#include "ui/UiConstants.h"

namespace {
constexpr DWORD kRightButtonBit = 2;
constexpr short kMediaDropGroup = 34;
}  // namespace

int32_t DropMediaObjects(NLCompositionEditor* editor, const CDragMediaObjectList& list,
                         int32_t track, int32_t time, int16_t mode, bool onlyTarget) {
  // The scope also closes the group when DropComponent throws; the explicit Close below covers the
  // normal path.
  CEditGroupScope group(editor, kMediaDropGroup);
  int32_t position = time;
  // The list counts from 1. Entries that aren't media objects, or hold no item, are skipped and
  // leave no gap, because position moves on only after a placed one.
  for (long i = 1; i <= list.GetCount(); ++i) {
    auto* item = dynamic_cast<CDragMediaObject*>(list.GetAt(i));
    if (item == nullptr || item->Item() == nullptr) continue;
    editor->DropComponent(item->Item(), track, 0, position, mode, true, onlyTarget, false);
    // The length in the composition's rate: clips of another rate follow
    // one another without gaps or overlaps.
    position += item->GetLength();
  }
  group.Close();
  return position;
}

CTrackOleDropTarget::CTrackOleDropTarget(NLSequencer* sequencer, const NLTrackLayout* layout,
                                         const NLSequencerTimeConverter* converter,
                                         DropTargetView* view)
    : sequencer_(sequencer),
      layout_(layout),
      converter_(converter),
      view_(view),
      tracks_(sequencer->GetComposition()) {}

// Lets the object list ask for row rectangles through DropRowGeometry while it builds the drop
// spans. The rectangle is written even when the layout answers false, so the result must be
// checked.
bool CTrackOleDropTarget::GetTrackRowRect(CRect* rect, int32_t track, int32_t row, int32_t start,
                                          int32_t length) const {
  NLRect r;
  bool ok = layout_->GetTrackRowRect(&r, track, row, start, length);
  *rect = CRect(r.left, r.top, r.right, r.bottom);
  return ok;
}

DROPEFFECT CTrackOleDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState,
                                            CPoint point) {
  infosValid_ = false;
  list_ = nullptr;
  rightButton_ = (keyState & kRightButtonBit) != 0;
  // The first format the data offers wins, in this order. The loop stops there even if no list
  // comes back, and the drag is then refused.
  for (CLIPFORMAT format : {CLIPFORMAT(gMediaObjectsFormat), CLIPFORMAT(gSequencerObjectsFormat),
                            CLIPFORMAT(gEffectsObjectsFormat)}) {
    if (format == 0 || data == nullptr || !data->IsDataAvailable(format)) continue;
    format_ = format;
    list_ = CCustomOleDataSource::GetDragList(data, format);
    break;
  }
  if (list_ == nullptr) return DROPEFFECT_NONE;
  list_->SetTracks(&tracks_);
  // The offset set by SetGrabOffset has meaning only for dragged timeline clips. For other lists,
  // and for transitions alone, a value left from an earlier drag would shift the drop away from
  // the pointer.
  if (format_ != gSequencerObjectsFormat || list_->AllTransitions()) grabOffset_ = 0;
  return OnDragOver(wnd, data, keyState, point);
}

DROPEFFECT CTrackOleDropTarget::OnDragOver(CWnd* /*wnd*/, COleDataObject* /*data*/, DWORD keyState,
                                           CPoint point) {
  if (list_ == nullptr) return DROPEFFECT_NONE;
  CPoint doc = view_->ClientToDocument(point);
  int32_t track = -1, row = -1;
  layout_->HitTestTrack(NLPoint{doc.x, doc.y}, &track, &row);
  bool trackChanged =
      track != sequencer_->GetCurrentTrack() || row != sequencer_->GetCurrentFilterTrack();
  // The track stays -1 unless the hit test sets it, and only numbers from 1 up can take a drop.
  // Row 0 is the track itself; other rows are its filter tracks.
  bool accepted = track > 0 && (row == 0 ? list_->CanDropOnTrackOf(track)
                                         : list_->CanDropOnFilterTrackOf(track, row));
  int32_t dropTime = 0;
  int32_t effectLength = 0;
  if (accepted) {
    int32_t x = std::min(int32_t(doc.x) + grabOffset_,
                         view_->DocumentWidth() - NLSequencerTimeConverter::kLeftMargin);
    int32_t time = converter_->PixelToTime(x);
    if (row != 0 && format_ == gEffectsObjectsFormat && list_->GetTotalLength() == 0) {
      // An effect of no length of its own covers what 10 pixels show.
      effectLength = converter_->PixelToTime(x + 10) - time;
      dropTime = time;
      accepted = effectLength > 0;
    } else {
      int32_t start = 0, length = 0, snapped = 0, snappedLength = 0;
      list_->GetDropSpan(track, row, time, &start, &length);
      sequencer_->SnapDropSpan(track, row, start, length, &snapped, &snappedLength, *converter_);
      // Snapping is done on the span's start, but the drop time is the pointer's, so only the
      // shift is carried over. With time 100, a span start of 90 and a snapped start of 95, the
      // drop time is 105.
      dropTime = std::max(0, time + (snapped - start));
    }
  }
  // Kept for OnDropRefused, which gets a point but doesn't hit-test it again.
  refusedTrack_ = accepted ? -1 : track;
  refusedRow_ = accepted ? -1 : row;
  if (!accepted) {
    HideMarks();
    if (track > 0) sequencer_->SetCurrentTrack(track);
    sequencer_->NotifyDependents(kNoticeDragEnded, nullptr);
    return DROPEFFECT_NONE;
  }
  if (sequencer_->GetClipSelection().CountItems() > 0) sequencer_->DeselectAll(true);
  // Drag-over calls can repeat with nothing moved, so the spans are rebuilt, redrawn and announced
  // only when the plan is missing or its time, track or row differs.
  if (!infosValid_ || trackChanged || dropTime != lastTime_ || track != lastTrack_ ||
      row != lastRow_) {
    // The old marks are invalidated before infos_ is replaced, and the new ones after it is built,
    // so both areas are redrawn.
    HideMarks();
    if (trackChanged) {
      sequencer_->SetCurrentTrack(track);
      sequencer_->SetCurrentFilterTrack(row);
    }
    lastTime_ = dropTime;
    lastTrack_ = track;
    lastRow_ = row;
    effectLength_ = effectLength;
    infos_.clear();
    list_->BuildDropTrackInfos(track, row, dropTime, *this, effectLength, &infos_);
    infosValid_ = true;
    view_->InvalidateDropMarks();
    DragTimeNotice notice{dropTime};
    sequencer_->NotifyDependents(kNoticeDragTime, &notice);
  }
  bool sequencerList = format_ == gSequencerObjectsFormat;
  return TimelineDropEffect(true, sequencerList, keyState);
}

void CTrackOleDropTarget::HideMarks() {
  // With no plan nothing is drawn, so repeated refusals cause no redraw. lastTime_ and list_ are
  // left alone; OnDropRefused still reads the list after a refusal has come through here.
  if (!infosValid_) return;
  view_->InvalidateDropMarks();
  lastTrack_ = lastRow_ = -1;
  infos_.clear();
  infosValid_ = false;
}

void CTrackOleDropTarget::OnDragLeave(CWnd* /*wnd*/) {
  HideMarks();
  sequencer_->NotifyDependents(kNoticeDragEnded, nullptr);
}

bool CTrackOleDropTarget::OnDrop(CWnd* wnd, COleDataObject* /*data*/, DROPEFFECT effect,
                                 CPoint point) {
  dropSucceeded_ = false;
  // After a refused drag-over there is no valid plan, so the drop ends here before a menu opens.
  if (list_ == nullptr || !infosValid_) return false;
  auto* timeline =
      format_ == gSequencerObjectsFormat ? dynamic_cast<CDragSequencerObjectList*>(list_) : nullptr;
  auto* plugins =
      format_ == gEffectsObjectsFormat ? dynamic_cast<CDragPluginObjectList*>(list_) : nullptr;
  auto* media =
      format_ == gMediaObjectsFormat ? dynamic_cast<CDragMediaObjectList*>(list_) : nullptr;
  SMediaDrop mediaDrop;
  if (timeline != nullptr) {
    SDropMode mode = ChooseTimelineDropMode(list_->AllTransitions(), effect == DROPEFFECT_COPY,
                                            IsKeyHeld(VK_CAPITAL), IsKeyHeld(VK_SHIFT));
    // The button state comes from OnDragEnter, as this call receives no key state. The mode the
    // keys chose becomes the menu's default item, and a choice that yields no mode abandons the
    // drop before an edit is made.
    if (rightButton_) {
      long menu = list_->AllTransitions() ? kMenuDropTransitions : kMenuDropTimeline;
      long item = view_->PopupDropMenu(menu, DefaultTimelineDropItem(mode), point);
      if (!TimelineDropModeFromItem(item, &mode)) {
        OnDragLeave(wnd);
        return false;
      }
    }
    timeline->SetDropOptions(mode.mode, mode.copy, mode.ripple);
  } else if (plugins != nullptr) {
    int16_t mode = CDragPluginObjectList::ModeFor(list_->AllTransitions(), IsKeyHeld(VK_SHIFT));
    if (rightButton_ &&
        !CDragPluginObjectList::ModeFromMenuItem(
            view_->PopupDropMenu(CDragPluginObjectList::kDropMenu,
                                 CDragPluginObjectList::DefaultMenuItem(mode), point),
            &mode)) {
      OnDragLeave(wnd);
      return false;
    }
    plugins->SetDropMode(mode);
  } else if (media != nullptr) {
    media->ChooseDropMode();
    mediaDrop.mode = int16_t(media->EditMode());
    mediaDrop.onlyTarget = media->CapsFlag() != 0;
    if (rightButton_) {
      // The menu depends on the track under the drop, so lastTrack_ is read here while the plan
      // still exists.
      const SMediaDropMenu menu = MediaDropMenuAt(*media, lastTrack_, mediaDrop);
      if (!MediaDropFromItem(menu.menu, view_->PopupDropMenu(menu.menu, menu.defaultItem, point), &mediaDrop)) {
        OnDragLeave(wnd);
        return false;
      }
    }
  } else if (list_->ChooseDropMode() == 0) {
    OnDragLeave(wnd);
    return false;
  }
  // Copied first because OnDragLeave, through HideMarks, resets the last track and row to -1. The
  // marks are then gone from the plan before the composition changes.
  int32_t track = lastTrack_, row = lastRow_, time = lastTime_, effectLength = effectLength_;
  OnDragLeave(wnd);
  NLCompositionEditor* editor = sequencer_->GetEditor();
  if (editor == nullptr) return false;
  try {
    if (timeline != nullptr) {
      dropSucceeded_ = timeline->Drop(editor, time, track, row);
    } else if (plugins != nullptr) {
      plugins->DropEffects(editor, time, effectLength, track, row);
      dropSucceeded_ = true;
    } else if (media != nullptr) {
      int32_t end = DropMediaObjects(editor, *media, track, time, mediaDrop.mode, mediaDrop.onlyTarget);
      // The current time moves to the end of the last placed object, so it follows what was just
      // dropped.
      sequencer_->SetCurrentTime(end, 3);
      dropSucceeded_ = true;
    } else {
      editor->PostTask(nullptr);
      list_->Drop();
      dropSucceeded_ = true;
    }
  } catch (...) {
    // The drop's group was closed on the way out; nothing is left open.
    // The user hears why nothing was placed (a transition the clips have
    // no room for ...), as from any command that fails.
    dropSucceeded_ = false;
    ui::detail::ReportPumpException(std::current_exception());
  }
  return dropSucceeded_;
}

void CTrackOleDropTarget::OnDropRefused(CWnd* /*wnd*/, COleDataObject* /*data*/, CPoint /*point*/) {
  // Advice is given only for effect lists with filter track items; other refused drags end
  // silently.
  if (list_ == nullptr || format_ != gEffectsObjectsFormat || !list_->HasFilterTrackItems()) return;
  NLNInputFilter* composition = sequencer_->GetComposition();
  if (composition == nullptr) return;
  const std::string text = seq::EffectPlacementAdvice(*composition, refusedTrack_, refusedRow_,
                                                      list_->HasVideo() ? 1 : 2,
                                                      [](long id) { return LoadAppString(id); });
  if (!text.empty()) view_->TellDropRefused(text);
}

SMediaDropMenu CTrackOleDropTarget::MediaDropMenuAt(const CDragObjectList& list, int32_t track,
                                                    const SMediaDrop& keys) const {
  bool picture = false, sound = false;
  // The flags gather over the whole list, so one clip with picture and another with sound count as
  // both.
  for (long i = 1; i <= list.GetCount(); ++i)
    if (const CDragObject* item = list.GetAt(i)) {
      picture = picture || item->HasVideo();
      sound = sound || item->HasAudio();
    }
  NLNInputFilter* composition = sequencer_->GetComposition();
  bool pointedIsPicture = false, partnerUsable = false;
  if (composition && track >= 1 && track <= composition->CountTracks()) {
    int32_t ordinal = 0;
    uint16_t type = 0;
    composition->TracksHaveSameType(track, &ordinal, &type);
    pointedIsPicture = type == 1;
    // The partner is the track with the same ordinal among those of the other type. If the pointed
    // track is the second of type 1, this looks up the second of type 2; a missing or disabled one
    // isn't usable.
    const NLTrack* partner = composition->GetIndexOfNthTrackOfType(ordinal, pointedIsPicture ? 2 : 1);
    partnerUsable = partner != nullptr && partner->IsEnabled();
  }
  return ChooseMediaDropMenu(picture && sound, pointedIsPicture, partnerUsable, keys);
}

void CTrackOleDropTarget::SetGrabOffset(int32_t time, CPoint documentPoint) {
  // A pixel distance, negative when the clip was grabbed to the right of its start. With the start
  // at pixel 300 and the pointer at 340 it is -40, so OnDragOver places the start at 460 when the
  // pointer reaches 500.
  grabOffset_ = converter_->TimeToPixel(time) - documentPoint.x;
}

bool CTrackOleDropTarget::GetDropExtent(int32_t track, int32_t row, int32_t* left,
                                        int32_t* right) const {
  if (!infosValid_) return false;
  for (const SDropTrackInfo& info : infos_) {
    if (info.track == track && info.row == row) {
      *left = info.left;
      *right = info.right;
      return true;
    }
  }
  return false;
}
