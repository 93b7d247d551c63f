// The editor's timeline edits: drops, three- and four-point edits, range
// removal, cuts and inserted space. Each builds row tasks and runs them at
// once (immediate) or leaves them to the performing group (deferred).
#include <cmath>

#include "base/Assert.h"
#include "editing/NLCompEditUndoList.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLCompositionUndoTask.h"
#include "editing/NLSequencer.h"
#include "model/ModelErrors.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLLinkRegistry.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLQTFilter.h"
#include "model/NLSequence.h"
#include "model/NLTrack.h"

namespace {

// Walks the composition's tracks from 1 and their rows from 0, skips tracks that are not patched
// and rows that are not editable, and gives each remaining row its own NLCompositionUndoTask or a
// call on the open group. For drops and three- or four-point edits, MakeClipForTrack picks the
// master clip's matching track and MakeAttributeFilter wraps the result before it is placed. Tasks
// made inside a group share its pool and link remap, so the group must be opened before they are
// built. DropComponent leaves its group open for the caller, while the edits that open a group for
// one command close it themselves.
constexpr int32_t kStillPictureStatus = 7;

// The row itself is the object of the record; the tasks here add their time range separately as
// start and end.
NLEditLocation RowLocation(NLSequence* row, int32_t track, int32_t rowIndex, int32_t time,
                           int32_t extra) {
  NLEditLocation location;
  NLCompositionEditor::FillLocationRecord(&location, row, track, rowIndex, time, extra, nullptr);
  return location;
}

// The composition track of the type and ordinal; 0 when it has none.
int32_t TrackOfTypeAndOrdinal(const NLNInputFilter& composition, uint16_t type, int32_t ordinal) {
  // Only tracks of the wanted type advance the count. With track types 1, 2, 1, asking for type 1
  // and ordinal 2 counts one at track 1, passes over track 2 and returns 3.
  int32_t seen = 0;
  for (int32_t i = 1; i <= composition.CountTracks(); ++i)
    if (composition.GetTrackType(i) == type && ++seen == ordinal) return i;
  return 0;
}

}  // namespace

// ---- look-ups ----

NLSequence* NLCompositionEditor::FindTrack(int32_t track, int32_t row) const {
  // Row 0 holds the track's clips and rows from 1 up are its effect rows. Without a composition
  // the answer is null, so callers must test it.
  return composition_ ? composition_->GetTrackSequence(track, row) : nullptr;
}

// Lets code that knows only the lookup interface find rows through the editor, under the same
// numbering and the same null result.
NLComponent* NLCompositionEditor::RowLookup::FindTrack(int32_t trackIndex,
                                                       int32_t filterTrackIndex) {
  return editor_->FindTrack(trackIndex, filterTrackIndex);
}

// The patched flag decides whether a track joins an edit. A missing track or composition counts as
// not taking part.
bool NLCompositionEditor::TrackTakesPart(int32_t track) const {
  NLTrack* t = composition_ ? composition_->GetTrack(track) : nullptr;
  return t && t->IsPatched();
}

// Returns the first auxiliary track of the type. Tracks are numbered from 1, which leaves 0 free
// to mean none.
int32_t NLCompositionEditor::FindAuxiliaryTrack(int16_t type) const {
  if (!composition_) return 0;
  for (int32_t i = 1; i <= composition_->CountTracks(); ++i) {
    NLTrack* track = composition_->GetTrack(i);
    if (track && track->IsAuxiliary() && track->GetType() == uint16_t(type)) return i;
  }
  return 0;
}

void NLCompositionEditor::GetEffectTimeRange(NLComponent* effect, int32_t* start, int32_t* end) {
  *start = -1;
  *end = -1;
  // Anything that is not one of these two effect kinds keeps -1 for both ends.
  if (!dynamic_cast<NLOneInputFilter*>(effect) && !dynamic_cast<NLQTFilter*>(effect)) return;
  *start = effect->GetStart();
  // The room the owner grants past the effect's end. Nobody answering
  // leaves it unknown (-1), which sets no limit: the effect may be
  // lengthened up to the end of the sequence.
  int32_t room = -1;
  if (NLOMFObject* owner = effect->GetOwner()) owner->Query(kQueryValue4, effect, &room);
  *end = room < 0 ? -1 : *start + effect->GetLengthCount() + room;
}

// ---- clips of a master clip ----

std::unique_ptr<NLComponent> NLCompositionEditor::MakeAttributeFilter(NLComponent* component) {
  MQ_ASSERT(composition_ != nullptr);
  auto filter = std::make_unique<NLAttributeFilter>(composition_->GetEditRate(), "Speed");
  // The filter is handed a bare pointer, and callers here release their own hold on the clip when
  // they pass it, so from then on the wrapper alone stands for the clip.
  filter->SetInput(component);
  return filter;
}

// Builds the clip that one composition track receives from a master clip, or null when the master
// has nothing for it. By type, the master's tracks are counted off from the target track;
// otherwise track numbers decide. The caller owns the result, which is not yet wrapped, trimmed or
// placed.
std::unique_ptr<NLComponent> NLCompositionEditor::MakeClipForTrack(NLComponent* masterClip,
                                                                   int32_t trackIndex,
                                                                   int32_t targetTrack, bool byType,
                                                                   bool onlyTarget) {
  auto* master = dynamic_cast<NLMediaObject*>(masterClip);
  if (!master || !composition_) return nullptr;
  if (byType) {
    // With onlyTarget set, just the target track gets a clip.
    if (onlyTarget && trackIndex != targetTrack) return nullptr;
    int32_t ordinal = 0, targetOrdinal = 0;
    uint16_t type = 0, targetType = 0;
    composition_->TracksHaveSameType(trackIndex, &ordinal, &type);
    composition_->TracksHaveSameType(targetTrack, &targetOrdinal, &targetType);
    // The target track gets the master's first track of the type and later tracks of that type get
    // the following ones. If the target is the second of its type, ordinal 2 gives n = 1 and
    // ordinal 3 gives n = 2.
    const int32_t n = ordinal - targetOrdinal + 1;
    NLTrack* track = master->GetIndexOfNthTrackOfType(n, type);
    auto* source = track ? dynamic_cast<NLSourceClip*>(track->GetComponent()) : nullptr;
    if (!source) return nullptr;
    int32_t index = 0;
    // The new clip stores its source track as a number, while the lookup above returned a pointer,
    // so the position is searched for here.
    for (int32_t j = 1; j <= master->CountTracks(); ++j)
      if (master->GetTrack(j) == track) index = j;
    // A clone is placed so that the master clip's own component stays untouched by trimming and
    // later edits. Its media object and source track are then pointed at this master clip.
    std::unique_ptr<NLSourceClip> clip(static_cast<NLSourceClip*>(source->Clone()));
    clip->SetMediaObject(master);
    clip->SetSourceTrack(int16_t(index));
    return clip;
  }
  if (!TrackTakesPart(trackIndex)) return nullptr;
  // A master clip whose tracks are not numbered yet goes to the composition
  // tracks of the same type and ordinal. The numbers are worked out here
  // and not written into the master clip: it belongs to the project's bins,
  // outside this edit's undo.
  NLTrack* first = master->GetTrack(1);
  // The first track speaks for the whole master clip: if its number is 0, the numbers on the
  // others are ignored as well.
  const bool numbered = first && first->GetTrackNumber() != 0;
  for (int32_t j = 1; j <= master->CountTracks(); ++j) {
    NLTrack* track = master->GetTrack(j);
    int32_t number = track->GetTrackNumber();
    if (!numbered) {
      int32_t ordinal = 0;
      uint16_t type = 0;
      master->TracksHaveSameType(j, &ordinal, &type);
      // Becomes 0 when the composition has no such track. Composition tracks count from 1, so 0
      // matches none of them.
      number = TrackOfTypeAndOrdinal(*composition_, type, ordinal);
    }
    // The patch is checked on both sides: TrackTakesPart covered the composition's track, and this
    // covers the master clip's.
    if (number != trackIndex || !track->IsPatched()) continue;
    auto* source = dynamic_cast<NLSourceClip*>(track->GetComponent());
    // The first matching track settles the outcome; later ones are not tried when it holds no
    // source clip.
    if (!source) return nullptr;
    // A still picture gets a clip type of its own, which callers recognize and place without the
    // attribute filter.
    if (master->HasMediaStatus(kStillPictureStatus))
      return std::make_unique<NLPictClip>(master, int16_t(j));
    std::unique_ptr<NLSourceClip> clip(static_cast<NLSourceClip*>(source->Clone()));
    clip->SetMediaObject(master);
    clip->SetSourceTrack(int16_t(j));
    return clip;
  }
  return nullptr;
}

// ---- drops ----

void NLCompositionEditor::DropComponent(NLComponent* object, int32_t track, int32_t row,
                                        int32_t time, int16_t mode, bool byType, bool onlyTarget,
                                        bool ripple) {
  if (!object) return;
  auto* group = dynamic_cast<NLCompositionUndoList*>(openGroup_.get());
  // The drop is carried out by an NLCompositionUndoList. If none is open, one is begun here, and
  // it is still open on return, so that further drops can join it and the caller decides when it
  // closes.
  if (!groupOpen_ || !group) {
    PostTask(nullptr);
    BeginUndoGroup(34);
    group = static_cast<NLCompositionUndoList*>(openGroup_.get());
  }
  auto* master = dynamic_cast<NLMediaObject*>(object);
  if (!master) {
    // An object that is not a master clip is moved as it is, to the given track and row only. No
    // clip is built and no other track is visited.
    group->MoveComponent(object, track, row, time, mode, ripple);
    return;
  }
  NLLinkRegistry* registry = document_ ? &document_->GetLinkRegistry() : nullptr;
  // One link ID serves the whole drop, so the pieces placed on different tracks end up registered
  // under the same link.
  const LinkID link = registry ? registry->MakeNewLinkID() : LinkID{};
  const int32_t length = master->GetLengthCount();
  group->SetReselectPlaced(false);
  for (int32_t i = 1; i <= composition_->CountTracks(); ++i) {
    if (!TrackTakesPart(i)) continue;
    // Made once per track, before the rows, because row 0 consumes it and the rows after it then
    // find it null.
    std::unique_ptr<NLComponent> clip = MakeClipForTrack(object, i, track, byType, onlyTarget);
    // The upper bound is included: row 0 comes on top of the counted effect rows, so a track with
    // two of them is visited at 0, 1 and 2.
    for (int32_t r = 0; r <= composition_->GetTrackRowCount(i); ++r) {
      NLSequence* sequence = composition_->GetTrackSequence(i, r);
      if (!sequence || !sequence->IsEditable()) continue;
      if (r == 0 && clip) {
        // The wrapper, not the clip inside it, is what goes on the row.
        std::unique_ptr<NLComponent> placed = std::move(clip);
        // Still pictures go on the row bare and are not registered with the link.
        if (!dynamic_cast<NLPictClip*>(placed.get())) {
          placed = MakeAttributeFilter(placed.release());
          if (linkOnDrop_ && registry) registry->Register(link, placed.get());
        }
        // A true result means the group has taken the component, so the pointer is let go. On
        // false, the unique_ptr deletes it at the end of the block.
        if (group->MoveComponent(placed.get(), i, 0, time, mode, ripple)) placed.release();
      } else if (mode == 1 && sequence->ContainsTime(time)) {
        group->PlaceGap(i, r, time, length, 1, ripple);
      }
    }
  }
}

// ---- three- and four-point edits ----

long NLCompositionEditor::InsertOrOverwrite(int32_t command, int16_t mode, NLComponent* masterClip,
                                            const int32_t* sourceIn, const int32_t* sourceOut,
                                            const int32_t* destIn, const int32_t* destOut,
                                            bool byType, bool onlyTarget) {
  // Lengths are out minus in, so the out point is exclusive: 100 to 150 is 50 frames.
  const int32_t destLength = *destOut - *destIn;
  const int32_t sourceLength = *sourceOut - *sourceIn;
  // An empty or reversed destination has no length to fit the source into
  // (and a four-point edit would divide by it); an empty or reversed
  // four-point source gives no usable rate.
  if (destLength <= 0 || (command == kFourPointEdit && sourceLength <= 0)) return paramErr;
  // Source frames per destination frame: 100 source frames over 50 destination frames play at 2.0,
  // and 25 over 50 at 0.5. A three-point edit keeps 1.0, and its length comes from the destination
  // alone.
  const float rate = command == kFourPointEdit ? float(sourceLength) / float(destLength) : 1.0f;
  if (!std::isfinite(rate)) return paramErr;

  if (sequencer_) sequencer_->DeselectAll(true);
  NLLinkRegistry* registry = document_ ? &document_->GetLinkRegistry() : nullptr;
  const LinkID link = registry ? registry->MakeNewLinkID() : LinkID{};
  PostTask(nullptr);
  BeginUndoGroup(27);
  // A borrowed pointer, good only while the group is open. It is not used after EndUndoGroup or
  // DropOpenGroup.
  NLCompEditUndoList* group = openGroup_.get();
  // Without a sequencer to name the current track, the first track is the target.
  const int32_t target = sequencer_ ? sequencer_->GetCurrentTrack() : 1;
  // Nothing of the group has run yet: a failure while it is built drops it
  // and leaves the composition as it was.
  try {
    for (int32_t i = 1; i <= composition_->CountTracks(); ++i) {
      if (!TrackTakesPart(i)) continue;
      std::unique_ptr<NLComponent> clip =
          MakeClipForTrack(masterClip, i, target, byType, onlyTarget);
      for (int32_t r = 0; r <= composition_->GetTrackRowCount(i); ++r) {
        NLSequence* sequence = composition_->GetTrackSequence(i, r);
        if (!sequence || !sequence->IsEditable()) continue;
        NLEditLocation location = RowLocation(sequence, i, r, -1, -1);
        if (r == 0 && clip) {
          // The range is set on the bare clip, before wrapping, because it is expressed in source
          // frames; the wrapper's length is in destination frames.
          clip->SetStart(*sourceIn);
          clip->SetLengthCount(sourceLength);
          std::unique_ptr<NLComponent> placed = std::move(clip);
          if (!dynamic_cast<NLPictClip*>(placed.get())) {
            placed = MakeAttributeFilter(placed.release());
            if (linkOnDrop_ && registry) registry->Register(link, placed.get());
          }
          if (rate != 1.0f)
            if (auto* filter = dynamic_cast<NLAttributeFilter*>(placed.get())) {
              // The rate goes in before the length is worked out from the input, since the length
              // depends on it.
              filter->SetPlayRate(rate);
              filter->UpdateLengthFromInput();
            }
          // Comes last so that the piece fills the destination exactly, whatever length the rate
          // conversion gave.
          placed->SetLengthCount(destLength);
          // The task owns the wrapper from here on.
          location.extraObject = placed.release();
          auto task = std::make_unique<NLCompositionUndoTask>(
              NLCompositionUndoTask::Params{.kind = NLCompositionUndoTask::kInsertOrOverwrite,
                                            .location = location,
                                            .mode = mode,
                                            .start = *destIn,
                                            .end = *destOut,
                                            .linkRemap = group->GetLinkRemap()});
          task->SharePool(group->GetPool());
          // Posted without Do. The group runs its tasks when it closes, and running this one here
          // would apply it twice.
          PostTask(task.release());
        } else if (mode == 1 && sequence->ContainsTime(*destIn)) {
          auto task = std::make_unique<NLCompositionUndoTask>(
              NLCompositionUndoTask::Params{.kind = NLCompositionUndoTask::kInsertGap,
                                            .location = location,
                                            .mode = 1,
                                            .start = *destIn,
                                            .end = *destOut,
                                            .linkRemap = group->GetLinkRemap()});
          task->SharePool(group->GetPool());
          PostTask(task.release());
        }
      }
    }
  } catch (...) {
    // The open group must go before the exception leaves, or the next edit would find it half
    // built.
    DropOpenGroup();
    throw;
  }
  // Asked before EndUndoGroup, while the pointer to the group still holds. If no row took part,
  // the current time stays where it was.
  if (!group->IsEmpty() && sequencer_) sequencer_->SetCurrentTime(*destOut, 1);
  EndUndoGroup();
  return 0;
}

// ---- ranges, cuts and space ----

void NLCompositionEditor::RemoveRangeAllTracks(int32_t start, int32_t end, bool ripple) {
  PostTask(nullptr);
  // The group gathers the removals on all rows into one undo step. Its number differs with ripple,
  // so the two commands stay distinct.
  BeginUndoGroup(ripple ? 29 : 28);
  for (int32_t i = 1; composition_ && i <= composition_->CountTracks(); ++i) {
    if (!TrackTakesPart(i)) continue;
    for (int32_t r = 0; r <= composition_->GetTrackRowCount(i); ++r)
      RemoveRangeOnTrack(i, r, start, end, ripple, false, false);
  }
  EndUndoGroup();
}

namespace {

// The row of a range removal, or null when it is skipped.
NLSequence* RangeRow(NLNInputFilter* composition, int32_t track, int32_t row, int32_t start,
                     bool force) {
  NLSequence* sequence = composition ? composition->GetTrackSequence(track, row) : nullptr;
  if (!sequence) return nullptr;
  // Force lifts the patch and editable tests only. The row must still exist and reach the start.
  if (!force) {
    NLTrack* t = composition->GetTrack(track);
    if (!t || !t->IsPatched() || !sequence->IsEditable()) return nullptr;
  }
  // A row that ends exactly at the start still passes: with length 100, a start of 100 is accepted
  // and 101 is skipped.
  if (sequence->GetLengthCount() < start) return nullptr;
  return sequence;
}

}  // namespace

// Runs at once, with or without an open group; outside a group the task has no link remap and no
// shared pool. Because the task is posted already applied, an open group has to be one that
// collects, and a performing group needs RemoveRangeOnTrackDeferred instead.
void NLCompositionEditor::RemoveRangeOnTrack(int32_t track, int32_t row, int32_t start, int32_t end,
                                             bool ripple, bool force, bool clearSelection) {
  NLSequence* sequence = RangeRow(composition_, track, row, start, force);
  if (!sequence) return;
  NLCompEditUndoList* group = groupOpen_ ? openGroup_.get() : nullptr;
  auto task = std::make_unique<NLCompositionUndoTask>(
      NLCompositionUndoTask::Params{.kind = ripple ? NLCompositionUndoTask::kRemoveRangeRipple
                                                   : NLCompositionUndoTask::kRemoveRange,
                                    .location = RowLocation(sequence, track, row, -1, -1),
                                    .start = start,
                                    .end = end,
                                    .linkRemap = group ? group->GetLinkRemap() : nullptr,
                                    .ripple = ripple,
                                    .clearSelection = clearSelection});
  if (group) task->SharePool(group->GetPool());
  task->Do();
  PostTask(task.release());
}

// Builds the same task as RemoveRangeOnTrack but never runs it, so the row is unchanged on return.
// The row tests are made now, against the state before the group's earlier tasks have run.
void NLCompositionEditor::RemoveRangeOnTrackDeferred(int32_t track, int32_t row, int32_t start,
                                                     int32_t end, bool ripple, bool force) {
  auto* group = groupOpen_ ? dynamic_cast<NLCompositionUndoList*>(openGroup_.get()) : nullptr;
  MQ_ASSERT(group != nullptr && "a deferred edit needs an open performing group");
  // Where the assertion is compiled out, the call does nothing without a performing group.
  if (!group) return;
  NLSequence* sequence = RangeRow(composition_, track, row, start, force);
  if (!sequence) return;
  auto task = std::make_unique<NLCompositionUndoTask>(
      NLCompositionUndoTask::Params{.kind = ripple ? NLCompositionUndoTask::kRemoveRangeRipple
                                                   : NLCompositionUndoTask::kRemoveRange,
                                    .location = RowLocation(sequence, track, row, -1, -1),
                                    .start = start,
                                    .end = end,
                                    .linkRemap = group->GetLinkRemap(),
                                    .ripple = ripple});
  task->SharePool(group->GetPool());
  PostTask(task.release());
}

void NLCompositionEditor::SplitAllTracksAtTime(int32_t time) {
  PostTask(nullptr);
  BeginUndoGroup(33);
  NLCompEditUndoList* group = openGroup_.get();
  for (int32_t i = 1; composition_ && i <= composition_->CountTracks(); ++i) {
    if (!TrackTakesPart(i)) continue;
    for (int32_t r = 0; r <= composition_->GetTrackRowCount(i); ++r) {
      NLSequence* sequence = composition_->GetTrackSequence(i, r);
      if (!sequence || !sequence->IsEditable()) continue;
      // Nothing to cut where a component starts or where none plays.
      int32_t local = 0;
      // The local offset is the distance into the component. For one starting at 100, time 112
      // gives 12 and is cut, while time 100 gives 0 and is passed over.
      if (!sequence->GetComponentAtTimeEx(time, &local, nullptr) || local == 0) continue;
      auto task = std::make_unique<NLCompositionUndoTask>(
          NLCompositionUndoTask::Params{.kind = NLCompositionUndoTask::kSplit,
                                        .location = RowLocation(sequence, i, r, time, -1),
                                        .start = time,
                                        .linkRemap = group->GetLinkRemap(),
                                        .clearSelection = true});
      task->SharePool(group->GetPool());
      // Each row is cut before the next is looked at. The cuts do not disturb one another, as each
      // task addresses a single row.
      task->Do();
      PostTask(task.release());
    }
  }
  EndUndoGroup();
}

void NLCompositionEditor::InsertGap(int32_t time, int32_t length) {
  PostTask(nullptr);
  BeginUndoGroup(23);
  // The length test sits in the loop condition, so a zero or negative length opens and closes the
  // group without adding a task.
  for (int32_t i = 1; length > 0 && composition_ && i <= composition_->CountTracks(); ++i) {
    if (!TrackTakesPart(i)) continue;
    for (int32_t r = 0; r <= composition_->GetTrackRowCount(i); ++r) {
      NLSequence* sequence = composition_->GetTrackSequence(i, r);
      if (sequence && sequence->IsEditable()) InsertGapOnTrack(i, r, time, length);
    }
  }
  EndUndoGroup();
}

// Checks only that the row exists, the length is positive and the time lies inside the row.
// Patched and editable are for the caller to test, as InsertGap does. A gap of 24 at time 100
// gives the task start 100 and end 124.
void NLCompositionEditor::InsertGapOnTrack(int32_t track, int32_t row, int32_t time,
                                           int32_t length) {
  NLSequence* sequence = FindTrack(track, row);
  if (!sequence || length <= 0 || !sequence->ContainsTime(time)) return;
  NLCompEditUndoList* group = groupOpen_ ? openGroup_.get() : nullptr;
  auto task = std::make_unique<NLCompositionUndoTask>(
      NLCompositionUndoTask::Params{.kind = NLCompositionUndoTask::kInsertGap,
                                    .location = RowLocation(sequence, track, row, time, length),
                                    .mode = 1,
                                    .start = time,
                                    .end = time + length,
                                    .linkRemap = group ? group->GetLinkRemap() : nullptr,
                                    .clearSelection = true});
  if (group) task->SharePool(group->GetPool());
  // Run before posting, so any open group must be one that collects applied tasks; PlaceGap serves
  // the performing kind.
  task->Do();
  PostTask(task.release());
}

void NLCompositionEditor::PlaceGap(int32_t track, int32_t row, int32_t time, int32_t length,
                                   int16_t mode, bool ripple) {
  auto* group = groupOpen_ ? dynamic_cast<NLCompositionUndoList*>(openGroup_.get()) : nullptr;
  MQ_ASSERT(group != nullptr && "space is placed into an open performing group");
  // The group makes the task and decides when it runs; nothing is posted from here.
  if (group) group->PlaceGap(track, row, time, length, mode, ripple);
}
