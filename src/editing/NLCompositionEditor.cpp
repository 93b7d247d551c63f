#include "editing/NLCompositionEditor.h"

#include <algorithm>
#include <limits>

#include "base/Assert.h"
#include "editing/EditingServices.h"
#include "editing/NLCompEditUndoList.h"
#include "editing/NLCompositionUndoTask.h"
#include "editing/NLKeyFrameUndoList.h"
#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "editing/NLTrimUndoList.h"
#include "model/ModelServices.h"
#include "model/TimelineCheck.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTrack.h"

namespace {
NLCompositionEditor* gCurrentEditor = nullptr;
}

NLCompositionEditor::NLCompositionEditor(NLModelDocument* document, NLNInputFilter* composition,
                                         NLUndoSlot* undoSlot, NLMonitorTrimState* monitor)
    : document_(document), composition_(composition), undoSlot_(undoSlot), monitor_(monitor) {
  gCurrentEditor = this;
}

NLCompositionEditor::~NLCompositionEditor() {
  // A document closed in trim mode: the monitor, which the document closes
  // after its editor, gets back the edit state set aside for the run.
  if (savedMonitorEditState_) RestoreMonitorEditState();
  // Another document's editor may have become current since.
  if (gCurrentEditor == this) gCurrentEditor = nullptr;
}

NLCompositionEditor* NLCompositionEditor::GetCurrent() { return gCurrentEditor; }

void NLCompositionEditor::SetSequencer(NLSequencer* sequencer) {
  sequencer_ = sequencer;
  keyFrameSelection_ = sequencer ? &sequencer->GetKeySelection() : nullptr;
}

void NLCompositionEditor::FillLocationRecord(NLEditLocation* location, NLOMFObject* object,
                                             int32_t track, int32_t row, int32_t time,
                                             int32_t extra, NLOMFObject* extraObject) {
  location->object = object;
  location->track = track;
  location->row = row;
  location->time = time;
  location->extra = extra;
  location->extraObject = extraObject;
  location->deltas = {};
}

void NLCompositionEditor::NotifyDependents(long reason, void* info) {
  if (collectingChanges_) NoteProgrammeChange(reason, info);
  NoteChange(true);
  CBureaucrat::NotifyDependents(reason, info);
}

void NLCompositionEditor::NoteProgrammeChange(long reason, const void* info) {
  if (reason != kNoticePlacedInsert && reason != kNoticePlaced && reason != kNoticeRemovedGap &&
      reason != kNoticeRemovedRipple)
    return;
  const NLEditLocation* location = EditLocationOf(reason, info);
  if (!location || !composition_ || location->track < 1 ||
      location->track > composition_->CountTracks())
    return;
  NLTrack* track = composition_->GetTrack(location->track);
  if (!track || track->IsAuxiliary()) return;
  const int32_t start = std::max(location->time, int32_t{0});
  int32_t end = std::numeric_limits<int32_t>::max();
  if (reason == kNoticePlaced || reason == kNoticeRemovedGap) {
    if (location->extra <= 0) return;
    end = location->time + location->extra;
  }
  if (end > start) changedRanges_.emplace_back(start, end);
}

void NLCompositionEditor::ClearRendersOverChanges(NLCompEditUndoList* group) {
  collectingChanges_ = false;
  std::vector<std::pair<int32_t, int32_t>> changed = std::move(changedRanges_);
  changedRanges_.clear();
  if (!composition_ || changed.empty()) return;
  // The ranges in time order, overlapping and touching ones joined.
  std::sort(changed.begin(), changed.end());
  std::vector<std::pair<int32_t, int32_t>> ranges;
  for (const auto& range : changed) {
    if (!ranges.empty() && range.first <= ranges.back().second)
      ranges.back().second = std::max(ranges.back().second, range.second);
    else
      ranges.push_back(range);
  }
  bool bracket = false;
  for (int32_t i = 1; i <= composition_->CountTracks(); ++i) {
    NLTrack* track = composition_->GetTrack(i);
    if (!track || !track->IsAuxiliary()) continue;
    for (int32_t r = 0; r <= composition_->GetTrackRowCount(i); ++r)
      for (const auto& [start, changedEnd] : ranges) {
        NLSequence* sequence = composition_->GetTrackSequence(i, r);
        if (!sequence) continue;
        const int32_t end = std::min(changedEnd, sequence->GetLengthCount());
        if (end <= start) continue;
        NLEditLocation location;
        FillLocationRecord(&location, sequence, i, r, -1, -1, nullptr);
        auto task = std::make_unique<NLCompositionUndoTask>(
            NLCompositionUndoTask::Params{.kind = NLCompositionUndoTask::kRemoveRange,
                                          .location = location,
                                          .start = start,
                                          .end = end,
                                          .linkRemap = group->GetLinkRemap()});
        task->SharePool(group->GetPool());
        // A performing group has closed its batch already.
        if (!bracket && !group->OpensBatchBracket()) {
          BeginBatch(1);
          bracket = true;
        }
        task->Do();
        group->AddTask(std::move(task));
      }
  }
  if (bracket) EndBatch(1);
}

void NLCompositionEditor::DropOpenGroup() {
  std::unique_ptr<NLCompEditUndoList> group = std::move(openGroup_);
  groupOpen_ = false;
  collectingChanges_ = false;
  changedRanges_.clear();
  // A plain group opened a batch bracket; the windows must see it closed
  // even though nothing of the group is kept.
  if (group && group->OpensBatchBracket()) EndBatch(1);
}

void NLCompositionEditor::PostTask(CTask* task) {
  if (!task) {
    DropOpenGroup();
    // A selection change made by a task's own Undo or Redo would otherwise
    // empty the undo slot and delete the task that is running.
    if (undoSlot_ && undoSlot_->IsRunningTask()) return;
    CBureaucrat::PostTask(nullptr);
    return;
  }
  // A key-frame drag interrupted by any other edit loses its group.
  if (groupOpen_ && openGroup_ && openGroup_.get() != task &&
      dynamic_cast<NLKeyFrameUndoList*>(openGroup_.get()))
    DropOpenGroup();
  if (groupOpen_ && openGroup_ && !dynamic_cast<NLCompEditUndoList*>(task)) {
    openGroup_->AddTask(std::unique_ptr<CTask>(task));
    return;
  }
  CBureaucrat::PostTask(task);
}

void NLCompositionEditor::BeginUndoGroup(short nameIndex) {
  DropOpenGroup();
  switch (nameIndex) {
    case 12:
    case 27:
    case 34:
      openGroup_ = std::make_unique<NLCompositionUndoList>(nameIndex, this, true, true);
      break;
    case 22:
      openGroup_ = std::make_unique<NLKeyFrameUndoList>(nameIndex, this);
      break;
    case 39:
      openGroup_ = std::make_unique<NLTrimUndoList>(nameIndex, this);
      break;
    case 49:
    case 52:
    case 53:
      openGroup_ = std::make_unique<NLCompositionUndoList>(nameIndex, this, false, false);
      break;
    default:
      openGroup_ = std::make_unique<NLCompEditUndoList>(nameIndex, this);
      BeginBatch(1);
      break;
  }
  groupOpen_ = true;
  collectingChanges_ = true;
  changedRanges_.clear();
}

void NLCompositionEditor::EndUndoGroup() {
  groupOpen_ = false;
  if (!openGroup_) return;
  if (openGroup_->IsEmpty()) {
    DropOpenGroup();
    return;
  }
  // The group leaves the editor before its tasks run: a task that posts an
  // empty task (a selection change) must not reach the running group.
  std::unique_ptr<NLCompEditUndoList> group = std::move(openGroup_);
  try {
    if (group->PerformsChildren()) group->Do();  // undoes what it ran when a child fails
  } catch (...) {
    collectingChanges_ = false;
    throw;
  }
  ClearRendersOverChanges(group.get());
  // Trim mode holds its first trim group back; the run becomes one undo
  // step when trim mode ends.
  if (trimModeActive_ && TakeTrimModeGroup(group)) return;
  bool plain = group->OpensBatchBracket();
  PostTask(group.release());
  if (plain) EndBatch(1);
}

void NLCompositionEditor::BeginBatch(short code) {
  batchActive_ = true;
  BatchNotice notice{code};
  NotifyDependents(kNoticeBeginBatch, &notice);
}

void NLCompositionEditor::EndBatch(short code) {
  batchActive_ = false;
  // A batch ends where an edit, an undo or a redo is whole: the windows
  // hear of it next, and the timeline must be sound by then.
  if (composition_)
    MQ_CHECK_TIMELINE(*composition_, document_ ? &document_->GetLinkRegistry() : nullptr,
                      "an edit, undo or redo");
  BatchNotice notice{code};
  NotifyDependents(kNoticeEndBatch, &notice);
}
