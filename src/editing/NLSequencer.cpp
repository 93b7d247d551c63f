/*
 * Holds the editing state of a timeline: current track, row and time, marks, trim points, and the
 * selections of clips and key frames. A change is stored first and then announced to dependents
 * through a notice, which in several cases carries the old value or a copy of the record.
 * Selection changes share one path: remember the selected effect, alter the lists with or without
 * linked partners, then finish by handing over from the old effect to the new one. The searches
 * for edit points combine the selected item with the composition's tracks, and both marking and
 * snapping are built on them. Tracks, positions and trim point indexes count from 1, row 0 is a
 * track's own row, and -1 stands for no time.
 */
#include "editing/NLSequencer.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "editing/EditingServices.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSelectionList.h"
#include "editing/NLTimeConverter.h"
#include "model/EffectChanges.h"
#include "model/ModelServices.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLLinkRegistry.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLParameter.h"
#include "model/NLQTFilter.h"
#include "model/NLSuperTrack.h"
#include "model/NLTransition.h"
#include "model/ObjectFactory.h"

namespace {

// The copy of a trim point its notices carry.
TrimPointNotice NoticeOf(const NLTrimPoint& point) { return {point.track, point.row, point.time}; }

}  // namespace

// The composition is announced before the time is set, so dependents know what the first time
// notice refers to. With flags 0 that notice goes out even though the time may already be 0.
NLSequencer::NLSequencer(CBureaucrat* document, NLNInputFilter* composition,
                         NLCompositionEditor* editor, NLKeyboardState* keyboard)
    : CBureaucrat(document),
      composition_(composition),
      editor_(editor),
      keyboard_(keyboard),
      clipSelection_(std::make_unique<NLClipSelectionList>(this)),
      keySelection_(std::make_unique<NLKeySelectionList>(this)) {
  NotifyDependents(kNoticeComposition, nullptr);
  SetCurrentTime(0, 0);
}

// Defined here, where the selection list types are complete, as the unique_ptr members need to
// delete them.
NLSequencer::~NLSequencer() = default;

// An editor given at construction wins; otherwise whichever editor is current at the moment of the
// call is used, so the result should not be kept.
NLCompositionEditor* NLSequencer::GetEditor() const {
  return editor_ ? editor_ : NLCompositionEditor::GetCurrent();
}

// Looks for a document through the editor first and falls back to the current document. Null means
// there is no registry, and the selection methods then work on the given component alone.
NLLinkRegistry* NLSequencer::GetLinkRegistry() const {
  NLCompositionEditor* editor = GetEditor();
  NLModelDocument* document = editor ? editor->GetDocument() : nullptr;
  if (!document) document = GetCurrentDocument();
  return document ? &document->GetLinkRegistry() : nullptr;
}

// A track outside 1 to the composition's track count, or the track already current, is ignored
// without a notice.
void NLSequencer::SetCurrentTrack(int32_t track) {
  if (track == currentTrack_ || track < 1 || !composition_ || track > composition_->CountTracks())
    return;
  // The row goes back to 0 while the old track is still current, so no dependent sees the new
  // track paired with a row of the old one. The track notice itself carries the previous track.
  SetCurrentFilterTrack(0);
  CurrentTrackNotice notice{currentTrack_};
  currentTrack_ = track;
  DeselectAll(true);
  NotifyDependents(kNoticeCurrentTrack, &notice);
}

void NLSequencer::SetCurrentFilterTrack(int32_t row) {
  if (row == currentRow_) return;
  CurrentRowNotice notice{currentRow_};
  currentRow_ = row;
  NotifyDependents(kNoticeCurrentRow, &notice);
}

// During playback a repeated time is dropped and a lighter notice without flags is sent. Any other
// call is announced even when the time is unchanged, so setting the same time again works as a
// refresh.
void NLSequencer::SetCurrentTime(int32_t time, short flags) {
  if (flags & kTimeFromPlayback) {
    if (time == currentTime_) return;
    currentTime_ = time;
    NotifyDependents(kNoticePlaybackTime, nullptr);
    return;
  }
  currentTime_ = time;
  TimeNotice notice{flags};
  NotifyDependents(kNoticeCurrentTime, &notice);
}

// busy_ is set before the notice so that dependents already see it. It is one flag shared with
// playback, not a count: the end of either clears it.
void NLSequencer::BeginTimeTracking(long argument) {
  busy_ = true;
  TrackingNotice notice{argument};
  NotifyDependents(kNoticeBeginTracking, &notice);
}

void NLSequencer::EndTimeTracking(long argument) {
  busy_ = false;
  TrackingNotice notice{argument};
  NotifyDependents(kNoticeEndTracking, &notice);
}

// Uses the same busy_ flag as time tracking, again changed ahead of the notice.
void NLSequencer::BeginPlayback() {
  busy_ = true;
  NotifyDependents(kNoticeBeginPlayback, nullptr);
}

void NLSequencer::EndPlayback() {
  busy_ = false;
  NotifyDependents(kNoticeEndPlayback, nullptr);
}

void NLSequencer::SetShowVideoFrames(bool show) {
  if (show == showVideoFrames_) return;
  showVideoFrames_ = show;
  NotifyDependents(kNoticeShowVideoFrames, nullptr);
}

// Announced even when the mode is the one already set, unlike the switch for video frames.
void NLSequencer::SetEditMode(EditMode mode) {
  editMode_ = mode;
  EditModeNotice notice{mode};
  NotifyDependents(kNoticeEditMode, &notice);
}

// The mode is remembered in either case; it reaches the codec at once just when apply is set and a
// codec exists.
void NLSequencer::SetPlaybackQuality(int32_t mode, bool apply) {
  playbackQuality_ = mode;
  if (apply && dvCodec_) dvCodec_->SetDVDecompressMode(mode);
}

// The mark out must lie after the mark in, otherwise it is dropped: SetMarks(100, 40) leaves in at
// 100 and out at -1. Clearing both with -1 takes the same branch, so it is announced even if
// nothing was set.
void NLSequencer::SetMarks(int32_t in, int32_t out) {
  bool changed = in != markIn_ || out != markOut_;
  markIn_ = in;
  markOut_ = out;
  if (markOut_ <= markIn_) {
    markOut_ = -1;
    changed = true;  // a mark out that was refused is always announced
  }
  if (changed) NotifyDependents(kNoticeMarks, nullptr);
}

// The mark set last wins: a mark out at or before the new mark in is cleared rather than the new
// value refused. With out at 80, setting in to 80 clears out.
void NLSequencer::SetMarkIn(int32_t time) {
  markIn_ = time;
  if (markOut_ != -1 && markOut_ <= markIn_) markOut_ = -1;
  NotifyDependents(kNoticeMarks, nullptr);
}

// Mirror of SetMarkIn: here the mark in gives way when it is not before the new mark out.
void NLSequencer::SetMarkOut(int32_t time) {
  markOut_ = time;
  if (markIn_ != -1 && markIn_ >= markOut_) markIn_ = -1;
  NotifyDependents(kNoticeMarks, nullptr);
}

// The index counts from 1. Outside the list the result is false and the caller's record is left as
// it was.
bool NLSequencer::GetTrimPoint(int32_t index, NLTrimPoint* point) const {
  if (index < 1 || index > CountTrimPoints()) return false;
  *point = trimPoints_[size_t(index - 1)];
  return true;
}

// The notices carry a copy: the list may move or shrink while a dependent
// still looks at the record.
void NLSequencer::AddTrimPoint(int32_t track, int32_t row, int32_t time) {
  // A track and row hold at most one trim point, so an existing one is first removed and announced
  // as removed, even if its time is the same.
  const NLTrimPoint point{track, row, time};
  auto same = std::find_if(trimPoints_.begin(), trimPoints_.end(),
                           [&](const NLTrimPoint& p) { return p.track == track && p.row == row; });
  if (same != trimPoints_.end()) {
    TrimPointNotice removed = NoticeOf(*same);
    trimPoints_.erase(same);
    NotifyDependents(kNoticeTrimPointRemoved, &removed);
  }
  // The list is kept sorted by track, then row: with points on (1, 0) and (3, 0), a new one on (2,
  // 1) goes between them. The place is looked up after the removal notice, because the erase, or a
  // dependent changing the list, would make an earlier iterator invalid.
  auto at = std::find_if(trimPoints_.begin(), trimPoints_.end(), [&](const NLTrimPoint& p) {
    return p.track > track || (p.track == track && p.row > row);
  });
  trimPoints_.insert(at, point);
  TrimPointNotice added = NoticeOf(point);
  NotifyDependents(kNoticeTrimPointAdded, &added);
}

void NLSequencer::RemoveTrimPoint(int32_t track, int32_t row) {
  auto it = std::find_if(trimPoints_.begin(), trimPoints_.end(),
                         [&](const NLTrimPoint& p) { return p.track == track && p.row == row; });
  if (it == trimPoints_.end()) return;
  TrimPointNotice removed = NoticeOf(*it);
  trimPoints_.erase(it);
  NotifyDependents(kNoticeTrimPointRemoved, &removed);
}

// Works from the back and tests the list afresh on each pass, so it stays valid if a dependent
// removes points during a notice. Each point is off the list before its removal is announced.
void NLSequencer::ClearTrimPoints() {
  while (!trimPoints_.empty()) {
    TrimPointNotice removed = NoticeOf(trimPoints_.back());
    trimPoints_.pop_back();
    NotifyDependents(kNoticeTrimPointRemoved, &removed);
  }
}

void NLSequencer::SetSingleTrimPoint(int32_t track, int32_t row, int32_t time) {
  ClearTrimPoints();
  AddTrimPoint(track, row, time);
}

// The time pointer may be null when the caller just wants to know whether a point exists. It is
// written only on success.
bool NLSequencer::FindTrimPoint(int32_t track, int32_t row, int32_t* time) const {
  for (const NLTrimPoint& p : trimPoints_)
    if (p.track == track && p.row == row) {
      if (time) *time = p.time;
      return true;
    }
  return false;
}

// Moves an existing point; it does not create one, and an unchanged time is silent. The return
// right after the notice matters: a dependent may change the list, after which the loop could not
// go on.
void NLSequencer::SetTrimPointTime(int32_t track, int32_t row, int32_t time) {
  for (NLTrimPoint& p : trimPoints_)
    if (p.track == track && p.row == row && p.time != time) {
      p.time = time;
      TrimPointNotice moved = NoticeOf(p);
      NotifyDependents(kNoticeTrimPointMoved, &moved);
      return;
    }
}

// Drops the trim points that no longer have a component on either side of their time, as can
// happen after an edit.
void NLSequencer::PruneTrimPoints() {
  NLCompositionEditor* editor = GetEditor();
  if (!editor) return;
  // Runs backwards so that a removal does not shift the points still to be visited. The removal
  // notice may let a dependent shrink the list further, hence the check of the index against the
  // current count and the copy of the point.
  for (int32_t i = CountTrimPoints(); i >= 1; --i) {
    if (i > CountTrimPoints()) continue;
    NLTrimPoint point = trimPoints_[size_t(i - 1)];
    NLComponent* outgoing = nullptr;
    NLComponent* incoming = nullptr;
    editor->GetEditNeighbours(point.track, point.time, &outgoing, &incoming);
    if (!outgoing && !incoming) RemoveTrimPoint(point.track, point.row);
  }
}

// ---- composition notices ----

void NLSequencer::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  const NLEditLocation* location = EditLocationOf(reason, info);
  switch (reason) {
    case kNoticeRowEdited:
      // Just an edit on the track's own row makes its cache stale here; a track of -1 names no
      // single track to release.
      if (location && composition_ && location->track != -1 && location->row == 0)
        if (NLSuperTrack* track = composition_->GetSuperTrack(location->track))
          track->ReleaseTrackCache();
      return;
    case kNoticeTrackPatched:
      // A track that has lost its patch loses the trim point on its own row. Points on its other
      // rows stay.
      if (location && composition_ && CountTrimPoints() > 0)
        if (NLTrack* track = composition_->GetTrack(location->track))
          if (!track->IsPatched()) RemoveTrimPoint(location->track, 0);
      return;
    case kNoticeTrackEnabled: {
      if (!location || !composition_) return;
      int32_t track = location->track;
      // Switching a track matters here when its number is lower than the current track's and both
      // have the same type, compared by the low 16 bits. The selected effect is then told to
      // refresh, provided the current time lies in it. A current track past the track count has no
      // type to compare.
      if (track < 1 || track >= currentTrack_ || currentTrack_ > composition_->CountTracks())
        return;
      if (int16_t(composition_->GetTrackType(track)) !=
          int16_t(composition_->GetTrackType(currentTrack_)))
        return;
      NLFilter* effect = SelectedEffect();
      if (effect && IsCurrentTimeInComponent(effect)) effect->NotifyChange(kChangeRefresh, 0, kFullQuality);
      return;
    }
    default:
      CBureaucrat::OnProviderChange(provider, reason, info);
  }
}

// ---- selection ----

NLFilter* NLSequencer::SelectedEffect() const { return clipSelection_->GetSelectedFilter(); }

// Finds an item's position on a row, with 0 meaning that it is not there. If the composition has
// no such row, the sequence owning the item is asked instead, so an item outside the composition
// can still get a position.
int32_t NLSequencer::PositionOnRow(int32_t track, int32_t row, const NLOMFObject* item) const {
  NLSequence* sequence = composition_ ? composition_->GetTrackSequence(track, row) : nullptr;
  if (!sequence) {
    auto* component = dynamic_cast<const NLComponent*>(item);
    sequence = component ? dynamic_cast<NLSequence*>(component->GetOwner()) : nullptr;
  }
  return sequence ? sequence->IndexOfComponent(dynamic_cast<const NLComponent*>(item)) : 0;
}

NLComponent* NLSequencer::ComponentOnRow(int32_t track, int32_t row, int32_t position) const {
  NLSequence* sequence = composition_ ? composition_->GetTrackSequence(track, row) : nullptr;
  return sequence ? sequence->GetNthComponent(position) : nullptr;
}

// Clears the key frames in any case, but the clips just when hold_ is off. With no clips selected
// it ends after the clearing notice, without announcing that the selection is done.
void NLSequencer::DeselectAll(bool notify) {
  ClearingSelectionNotice clearing{notify};
  NotifyDependents(kNoticeClearingSelection, &clearing);
  keySelection_->RemoveAll(notify);
  if (clipSelection_->CountItems() == 0) return;
  NLFilter* previous = SelectedEffect();
  if (!hold_) clipSelection_->RemoveAll(notify);
  // The full finish releases the old effect's controls, so it is kept for a real change of effect.
  // If the effect is still selected, as under hold_, dependents just get the closing notice.
  if (SelectedEffect() != previous)
    FinishSelectionChange(previous);
  else
    NotifyDependents(kNoticeSelectionDone, nullptr);
}

// Replaces the whole selection by one component and, if asked, its linked partners. If that
// component is already the sole selected clip nothing happens: no notice goes out, and selected
// key frames stay.
void NLSequencer::SelectComponent(int32_t track, int32_t row, NLComponent* component,
                                  bool withLinks, bool notify) {
  if (clipSelection_->CountItems() == 1 && clipSelection_->Contains(component)) return;
  // Must be read before the lists are emptied, since it is looked up through the selection.
  NLFilter* previous = SelectedEffect();
  ClearingSelectionNotice clearing{notify};
  NotifyDependents(kNoticeClearingSelection, &clearing);
  keySelection_->RemoveAll(notify);
  clipSelection_->RemoveAll(notify);
  clipSelection_->AddToTrack(track, row, component, notify);
  NLLinkRegistry* registry = withLinks && component ? GetLinkRegistry() : nullptr;
  if (registry && registry->HasLinkedPartner(component, true)) {
    NLLinkIterator it(*registry, component, true);
    NLComponent* partner = nullptr;
    int32_t partnerTrack = 0, partnerRow = 0;
    // A partner on a deleted track still has its row, but that row is out
    // of the composition, and the task holding it may free it any time.
    while (it.Next(&partner, &partnerTrack, &partnerRow)) {
      NLSequence* sequence =
          composition_ ? composition_->GetTrackSequence(partnerTrack, partnerRow) : nullptr;
      if (sequence && sequence->IndexOfComponent(partner) > 0)
        clipSelection_->AddToTrack(partnerTrack, partnerRow, partner, notify);
    }
  }
  FinishSelectionChange(previous);
}

// Extends the selection and leaves the key frames selected. The closing step runs once here, after
// the linked additions, not for each item.
void NLSequencer::AddToSelection(int32_t track, int32_t row, NLComponent* component, bool withLinks,
                                 bool notify) {
  if (!component || clipSelection_->Contains(component)) return;
  NLFilter* previous = SelectedEffect();
  AddWithLinks(track, row, component, withLinks, notify);
  FinishSelectionChange(previous);
}

// Adds the component before looking at its partners. That order ends the recursion through
// SelectRangeOnTrack: a partner whose link leads back finds the component already selected and
// skips it.
void NLSequencer::AddWithLinks(int32_t track, int32_t row, NLComponent* component, bool withLinks,
                               bool notify) {
  if (!component) return;
  clipSelection_->AddToTrack(track, row, component, notify);
  NLLinkRegistry* registry = withLinks ? GetLinkRegistry() : nullptr;
  if (!registry) return;
  NLLinkIterator it(*registry, component, true);
  NLComponent* partner = nullptr;
  int32_t partnerTrack = 0, partnerRow = 0;
  while (it.Next(&partner, &partnerTrack, &partnerRow)) {
    if (clipSelection_->Contains(partner)) continue;
    // A partner that cannot be found on its row is skipped. Going through the range method, not a
    // direct add, keeps the partner row's run unbroken as well.
    int32_t at = PositionOnRow(partnerTrack, partnerRow, partner);
    if (at > 0) SelectRangeOnTrack(partnerTrack, partnerRow, at, at, withLinks, notify);
  }
}

// The run grows outward from its ends one neighbour at a time, so it stays
// one unbroken run whatever the range asked for.
void NLSequencer::SelectRangeOnTrack(int32_t track, int32_t row, int32_t lo, int32_t hi,
                                     bool withLinks, bool notify) {
  // With positions 2 to 3 selected and 6 asked for, the second loop adds 4, 5 and 6. Positions
  // already inside the run are not touched. With nothing selected on the row, the range is added
  // as asked.
  int32_t first = -1, last = -1;
  if (!clipSelection_->GetSelectedPositions(track, row, &first, &last)) {
    for (int32_t p = lo; p <= hi; ++p)
      AddWithLinks(track, row, ComponentOnRow(track, row, p), withLinks, notify);
    return;
  }
  for (int32_t p = first - 1; p >= lo; --p)
    AddWithLinks(track, row, ComponentOnRow(track, row, p), withLinks, notify);
  for (int32_t p = last + 1; p <= hi; ++p)
    AddWithLinks(track, row, ComponentOnRow(track, row, p), withLinks, notify);
}

// Makes the run on the row match the range from anchor to clicked, in whichever order they lie. If
// either is not on the row, the selection stays as it is.
void NLSequencer::SelectRange(int32_t track, int32_t row, NLComponent* clicked, NLComponent* anchor,
                              bool withLinks, bool notify) {
  int32_t a = PositionOnRow(track, row, anchor), b = PositionOnRow(track, row, clicked);
  if (a == 0 || b == 0) return;
  int32_t lo = std::min(a, b), hi = std::max(a, b);
  NLFilter* previous = SelectedEffect();
  int32_t first = -1, last = -1;
  if (clipSelection_->GetSelectedPositions(track, row, &first, &last)) {
    // Cuts the old run to the part the new range shares, working inward from both ends so that
    // what remains is one run. With 2 to 6 selected and a range of 3 to 4, the first loop takes 2,
    // the second 6 and 5. If the old run lies wholly before the range, the first loop takes all of
    // it, with mode 2.
    int32_t upTo = std::min(lo - 1, last);
    int mode = upTo == last ? 2 : 0;
    for (int32_t p = first; p <= upTo; ++p)
      RemoveWithLinks(track, row, ComponentOnRow(track, row, p), withLinks, notify, mode);
    for (int32_t p = last; p >= std::max(hi + 1, first); --p)
      RemoveWithLinks(track, row, ComponentOnRow(track, row, p), withLinks, notify, 1);
  }
  SelectRangeOnTrack(track, row, lo, hi, withLinks, notify);
  FinishSelectionChange(previous);
}

// Takes out one component and as much of its run as is needed to keep the rest together. Does
// nothing if it is not selected on that row.
void NLSequencer::RemoveFromSelection(int32_t track, int32_t row, NLComponent* component,
                                      bool withLinks, bool notify) {
  NLClipList* list = clipSelection_->FindList(track, row);
  if (!component || !list || !list->Contains(component)) return;
  NLFilter* previous = SelectedEffect();
  // Mode 1 cuts from the end of the run, mode 0 from its start. A component other than the first
  // gives 1, so removing position 4 from 2 to 6 takes 6, 5 and 4 and leaves 2 and 3. The first of
  // several gives 0, a sole item 2. For an end item, which goes alone, the mode matters just for
  // its linked partners.
  int mode = component != list->GetItem(1)                    ? 1
             : component == list->GetItem(list->CountItems()) ? 2
                                                              : 0;
  RemoveWithLinks(track, row, component, withLinks, notify, mode);
  FinishSelectionChange(previous);
}

// A component inside its row's run is not taken out alone, which would
// leave two runs (and a later deletion of the selection would take the
// unselected items between them): the run is cut back from the end the
// mode names (mode 2: the nearer end) up to the component.
void NLSequencer::RemoveWithLinks(int32_t track, int32_t row, NLComponent* component,
                                  bool withLinks, bool notify, int mode) {
  TrimRunTo(track, row, component, withLinks, notify, mode);
}

// Does the cutting for RemoveWithLinks and calls itself for linked partners, whose runs are cut on
// their own rows. A component that is no longer selected returns at once, which ends the recursion
// when links lead back.
void NLSequencer::TrimRunTo(int32_t track, int32_t row, NLComponent* component, bool withLinks,
                            bool notify, int mode) {
  NLClipList* list = clipSelection_->FindList(track, row);
  if (!component || !list || !list->Contains(component)) return;
  // Removes the item from the selection before following its links; in the other order two
  // partners would keep calling each other.
  auto removeOne = [&](NLComponent* item, int itemMode) {
    clipSelection_->RemoveFromTrack(track, row, item, notify);
    NLLinkRegistry* registry = withLinks ? GetLinkRegistry() : nullptr;
    if (!registry) return;
    NLLinkIterator it(*registry, item, true);
    NLComponent* partner = nullptr;
    int32_t partnerTrack = 0, partnerRow = 0;
    while (it.Next(&partner, &partnerTrack, &partnerRow))
      TrimRunTo(partnerTrack, partnerRow, partner, withLinks, notify, itemMode);
  };
  if (list->IsEndItem(component)) {
    removeOne(component, mode);
    return;
  }
  // These are positions on the row, not in the selection, so removing items from the selection
  // while the loops run does not shift them.
  int32_t first = -1, last = -1;
  clipSelection_->GetSelectedPositions(track, row, &first, &last);
  int32_t at = PositionOnRow(track, row, component);
  // Chooses the nearer end, with a tie going to the tail. In a run of 2 to 6, position 3 is 1 from
  // the start and 3 from the end, so 2 and 3 go; position 4 is 2 from both, so 6, 5 and 4 go.
  if (mode == 2) mode = at - first >= last - at ? 1 : 0;
  if (mode == 1) {
    for (int32_t p = last; p >= at; --p) removeOne(ComponentOnRow(track, row, p), mode);
  } else {
    for (int32_t p = first; p <= at; ++p) removeOne(ComponentOnRow(track, row, p), mode);
  }
}

// Puts a stored selection back. The order counts: changing the track resets the row and clears the
// selection, so track comes before row and the items are added last. The list passed in must not
// be this object's own selection, which the first step empties.
void NLSequencer::ApplySelection(int32_t track, int32_t row, const NLClipSelectionList& selection,
                                 bool notify) {
  DeselectAll(notify);
  SetCurrentTrack(track);
  SetCurrentFilterTrack(row);
  for (int32_t i = 1; i <= selection.CountLists(); ++i) {
    NLClipList* list = selection.GetList(i);
    for (int32_t k = 1; k <= list->CountItems(); ++k)
      clipSelection_->AddToTrack(list->GetTrack(), list->GetFilterTrack(), list->GetItem(k),
                                 notify);
  }
  // No previous effect is passed, because DeselectAll has already dealt with the one that was
  // selected.
  FinishSelectionChange(nullptr);
}

// Closes a selection change and must run after the lists are final. The old effect gives up its
// controls before the new one is brought to the current time, and dependents hear of it last. The
// old effect may be null, and may also still be the selected one; it is then released and synced
// again.
void NLSequencer::FinishSelectionChange(NLFilter* previousEffect) {
  if (previousEffect) previousEffect->ReleaseControls();
  // A selection change keeps the last command's undo: a user who clicks a
  // clip after an edit can still take the edit back.
  if (NLFilter* effect = SelectedEffect()) effect->SyncWithCurrentTime();
  NotifyDependents(kNoticeSelectionDone, nullptr);
}

bool NLSequencer::IsSelected(const NLOMFObject* object) const {
  return clipSelection_->Contains(object) || keySelection_->Contains(object);
}

// Null unless exactly one key is selected, so a caller can treat the result as the one key to
// edit.
NLKeyFrame* NLSequencer::GetSingleSelectedKeyFrame() const {
  return keySelection_->CountItems() == 1 ? dynamic_cast<NLKeyFrame*>(keySelection_->GetItem(1))
                                          : nullptr;
}

void NLSequencer::GetRunRange(int32_t* start, int32_t* length) const {
  clipSelection_->GetRange(start, length);
}

// ---- edit points and snapping ----

namespace {

// Bits the composition's own search takes: 8 as the callers pass it, 32 only
// tracks that take part in edits.
constexpr uint32_t kTrackBits = 8 | 32;
// Snapping looks both ways from the time, which counts itself, and inside
// the selected item only at its own points.
constexpr uint32_t kSnapNext = kFindForward | kFindIncludeTime | kFindInnerPoints | kTrackBits;
constexpr uint32_t kSnapPrevious =
    kFindFallBackToStart | kFindIncludeTime | kFindInnerPoints | kTrackBits;
// Within a component: the selected item's points alone.
constexpr uint32_t kInnerNext = kFindForward | kFindIncludeTime | kFindInnerPoints | kFindItemOnly;
constexpr uint32_t kInnerPrevious =
    kFindFallBackToStart | kFindIncludeTime | kFindInnerPoints | kFindItemOnly;
// The marks around the current time: the edit at or before it, the next one
// after it.
constexpr uint32_t kMarkInSearch = kFindFallBackToStart | kFindIncludeTime | kTrackBits;
constexpr uint32_t kMarkOutSearch = kFindForward | kTrackBits;
// The same flag word is passed on to the composition's search, so the sums are pinned. They also
// fix the single flags: 41 less the track bits 40 leaves 1 for forward, 62 less 46 gives 16 for
// inner points, and 61 - 40 - 1 - 16 gives 4 for including the time.
static_assert(kSnapNext == 61 && kSnapPrevious == 62 && kInnerNext == 149 &&
              kInnerPrevious == 150 && kMarkInSearch == 46 && kMarkOutSearch == 41);

// Markers with a negative time do not count, as in FindMarker.
bool HasMarkers(const NLComponent* component) {
  for (int32_t n = 1; n <= component->CountMarkers(); ++n)
    if (component->GetNthMarker(n) >= 0) return true;
  return false;
}

// The nearest marker of the component from a local time: mode 1 later, 2
// earlier, 8 the time itself counts. -1 when none.
int32_t FindMarker(const NLComponent* component, int32_t time, uint32_t mode) {
  // Goes through all markers, so they need not be sorted. With markers at 5, 12 and 20 and a time
  // of 12, mode 1 gives 20, mode 2 gives 5, and adding 8 to either gives 12.
  int32_t best = -1;
  for (int32_t n = 1; n <= component->CountMarkers(); ++n) {
    int32_t t = component->GetNthMarker(n);
    if (t < 0) continue;
    if ((mode & 8) && t == time) return t;
    if ((mode & 1) && t > time && (best == -1 || t < best)) best = t;
    if (!(mode & 1) && (mode & 2) && t < time && (best == -1 || t > best)) best = t;
  }
  return best;
}

}  // namespace

// ---- marks of the selection ----

void NLSequencer::MarkSelection() {
  if (NLTransition* transition = clipSelection_->GetSelectedTransition()) {
    int32_t start = 0, end = 0;
    transition->GetExtentInSequence(&start, &end);
    SetMarks(start, end);
    return;
  }
  if (clipSelection_->CountItems() > 0) {
    int32_t start = -1, length = -1;
    clipSelection_->GetRange(&start, &length);
    // A range without a start clears both marks; adding the length to -1 would produce a false
    // mark out.
    SetMarks(start, start == -1 ? -1 : start + length);
    return;
  }
  int32_t in = FindEditPoint(currentTime_, kMarkInSearch);
  int32_t out = FindEditPoint(currentTime_, kMarkOutSearch);
  if (in != -1 && out != -1 && in >= out) out = -1;
  SetMarks(in, out);
}

// Finds the nearest edit point from a sequence time in the direction the flags give, or -1. The
// primary selected item offers a candidate from its key frames or markers, then the composition's
// tracks offer theirs. Filler does not count as an effect, so it takes part just when it has
// markers.
int32_t NLSequencer::FindEditPoint(int32_t time, uint32_t flags) {
  bool forward = flags & kFindForward;
  int32_t item = -1;
  auto* primary = dynamic_cast<NLComponent*>(clipSelection_->GetPrimarySelection());
  auto* effect = dynamic_cast<NLFilter*>(primary);
  if (dynamic_cast<NLFillerFilter*>(primary)) effect = nullptr;
  if (primary && (effect || HasMarkers(primary))) {
    int32_t start = 0, end = 0;
    primary->GetExtentInSequence(&start, &end);
    // For these one-input effects the last frame, end - 1, stands for the end of the item.
    if (dynamic_cast<NLOneInputFilter*>(primary) || dynamic_cast<NLQTOneInputFilter*>(primary))
      end -= 1;
    // 5 and 6 are the forward and backward modes, with 8 added when the time itself counts. The
    // search runs in the item's local time, which is why start is subtracted here and added back
    // to a hit.
    uint32_t mode = (forward ? 5u : 6u) | ((flags & kFindIncludeTime) ? 8u : 0u);
    int32_t hit = -1;
    if (effect) {
      std::string name;
      hit = effect->FindKeyFrameTime(&name, time - start, mode, true);
    } else if (auto* wrapper = dynamic_cast<NLAttributeFilter*>(primary)) {
      NLSourceClip* clip = wrapper->GetSourceClipInput();
      int32_t found = clip ? FindMarker(clip, wrapper->ToSourceTime(time - start), mode) : -1;
      hit = found == -1 ? -1 : wrapper->FromSourceTime(found);
      if (hit < 0) hit = -1;
    } else {
      hit = FindMarker(primary, time - start, mode);
    }
    // With inner points asked for, a hit is the sole candidate. Otherwise the item's ends stand
    // in: for a plain clip from 100 to 150 with a marker at local 20, a time of 130 gives 150
    // forward, as no marker is later, and 120 backward. Searching backward from beyond the item
    // gives its end, ahead of any marker.
    if (flags & kFindInnerPoints) {
      item = hit == -1 ? -1 : hit + start;
    } else if (((flags & kFindIncludeTime) && time == end) ||
               ((flags & kFindFallBackToStart) && end < time)) {
      item = end;
    } else if (hit != -1) {
      item = hit + start;
    } else if (forward && end > time) {
      item = end;
    } else if ((flags & kFindFallBackToStart) && time > start) {
      item = start;
    }
  }
  if (flags & kFindItemOnly) return item;
  int32_t whole = composition_ ? composition_->FindEditPointInTracks(time, flags) : -1;
  // -1 has to be sorted out before the comparison, since it would win any minimum. Of two real
  // points the one nearer in the search direction is taken.
  if (item == -1) return whole;
  if (whole == -1) return item;
  return forward ? std::min(item, whole) : std::max(item, whole);
}

// Moves the time to the nearest edit point within reach and returns whether it changed. A time
// already on an edit point therefore returns false.
bool NLSequencer::SnapToEditPoint(int32_t* time, const NLTimeConverter& converter) {
  int32_t t = *time;
  int32_t next = FindEditPoint(t, kSnapNext);
  int32_t previous = FindEditPoint(t, kSnapPrevious);
  // The reach is a width of 10 turned into a duration by the converter, so it follows the scale of
  // the view. At an equal distance the earlier point wins: with edits at 96 and 104, a time of 100
  // goes to 96.
  int32_t tolerance = converter.WidthToDuration(10);
  bool nextCounts = next != -1 && std::abs(next - t) <= tolerance;
  bool previousCounts = previous != -1 && std::abs(previous - t) <= tolerance;
  if (nextCounts && previousCounts)
    *time = std::abs(next - t) < std::abs(previous - t) ? next : previous;
  else if (nextCounts)
    *time = next;
  else if (previousCounts)
    *time = previous;
  return *time != t;
}

// Keeps the time within the component and moves it to the nearest inner point, with no limit on
// distance. The points come from the primary selected item, whichever component is passed, so
// those outside the component are discarded.
void NLSequencer::SnapWithinComponent(int32_t* time, NLComponent* component) {
  if (!component) return;
  int32_t start = 0, end = 0;
  component->GetExtentInSequence(&start, &end);
  // The end is exclusive: for a component from 100 to 150, a time of 170 becomes 149. This limit
  // holds even if no point is found.
  int32_t t = std::max(start, std::min(*time, end - 1));
  auto inside = [&](int32_t point) {
    return point != -1 && point >= start && point < end ? point : -1;
  };
  int32_t next = inside(FindEditPoint(t, kInnerNext));
  int32_t previous = inside(FindEditPoint(t, kInnerPrevious));
  // Here a tie goes to the later point, unlike in SnapToEditPoint.
  if (next != -1 && previous != -1)
    t = std::abs(previous - t) < std::abs(next - t) ? previous : next;
  else if (next != -1)
    t = next;
  else if (previous != -1)
    t = previous;
  *time = t;
}

// Fits a dropped item to the edit points by its start or, if the start does not move, by its end.
// The length is passed through unchanged, and holding Alt turns snapping off.
void NLSequencer::SnapDropPosition(int32_t start, int32_t length, int32_t* outStart,
                                   int32_t* outLength, const NLTimeConverter& converter) {
  *outStart = start;
  *outLength = length;
  if (keyboard_ && keyboard_->IsAltKeyDown()) return;
  int32_t snapped = start;
  if (SnapToEditPoint(&snapped, converter)) {
    *outStart = snapped;
    return;
  }
  if (length <= 0) return;
  // When the end snaps, the start moves by the same amount: start 95 with length 50 ends at 145,
  // and an edit at 150 gives a start of 100. A start that would fall before the composition's own
  // start is refused.
  int32_t end = start + length;
  int32_t origin = composition_ ? composition_->GetStart() : 0;
  if (SnapToEditPoint(&end, converter) && end - length >= origin) *outStart = end - length;
}

// The end is exclusive, so at a cut between two items the time belongs to the later one alone.
bool NLSequencer::IsTimeInComponent(int32_t time, NLComponent* component) {
  if (!component) return false;
  int32_t start = 0, end = 0;
  component->GetExtentInSequence(&start, &end);
  return start <= time && time < end;
}

// ---- sources ----

NLSourceClip* NLSequencer::FindSourceAtCurrentTime(bool* markerExists, int32_t* sourceTime) {
  NLSequence* row = composition_ ? composition_->GetTrackSequence(currentTrack_, 0) : nullptr;
  auto* wrapper =
      dynamic_cast<NLAttributeFilter*>(row ? row->GetComponentAtTime(currentTime_) : nullptr);
  NLSourceClip* clip = wrapper ? wrapper->GetSourceClipInput() : nullptr;
  if (!clip) return nullptr;
  int32_t start = 0, end = 0;
  wrapper->GetExtentInSequence(&start, &end);
  // The time under the wrapper, through its play rate, into the clip's
  // media (the part a transition takes counts from the wrapper's in point).
  int32_t time =
      clip->GetStart() + wrapper->ToSourceTime(currentTime_ - start + wrapper->GetEffStartOff());
  if (sourceTime) *sourceTime = time;
  if (markerExists) {
    *markerExists = false;
    for (int32_t n = 1; n <= clip->CountMarkers(); ++n)
      if (clip->GetNthMarker(n) == time) *markerExists = true;
  }
  return clip;
}

// Finds the source clip under a time on any track, bare or inside a wrapper. The outputs are set
// to null and -1 first, and they stay so for filler, an empty row or a wrapper without a clip.
void NLSequencer::FindSourceAtTime(int32_t track, int32_t time, int32_t* sourceTime,
                                   NLSourceClip** sourceClip) {
  *sourceClip = nullptr;
  *sourceTime = -1;
  auto* row = dynamic_cast<NLMediaTrack*>(composition_ ? composition_->GetTrackSequence(track, 0)
                                                       : nullptr);
  NLComponent* component = row ? row->FindClipAtTime(time) : nullptr;
  if (!component || dynamic_cast<NLFillerClip*>(component)) return;
  int32_t start = 0, end = 0;
  component->GetEffectiveExtent(&start, &end);
  // The effective extent decides, end excluded. With an extent of 100 to 150 and a bare clip
  // starting at 500 in its media, time 130 gives 530; under a wrapper the 30 goes through
  // ToSourceTime first.
  if (time < start || time >= end) return;
  if (auto* clip = dynamic_cast<NLSourceClip*>(component)) {
    *sourceTime = clip->GetStart() + (time - start);
    *sourceClip = clip;
  } else if (auto* wrapper = dynamic_cast<NLAttributeFilter*>(component)) {
    NLSourceClip* clip = wrapper->GetSourceClipInput();
    if (!clip) return;
    *sourceTime = clip->GetStart() + wrapper->ToSourceTime(time - start);
    *sourceClip = clip;
  }
}

// False when either side is missing, so a clip without a media object does not match a null
// argument.
bool NLSequencer::IsSourceOf(NLComponent* component, NLMediaObject* mediaObject) {
  NLSourceClip* clip = component ? GetSourceClip(component) : nullptr;
  return clip && mediaObject && clip->GetMediaObject() == mediaObject;
}
