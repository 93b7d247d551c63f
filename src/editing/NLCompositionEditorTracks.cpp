// The editor's operations on tracks, their flags and their effect rows.
#include <memory>

#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "editing/NLTrackUndoTasks.h"
#include "model/NLNInputFilter.h"

namespace {

// Changes tracks by two routes. Adding and deleting tracks or effect rows builds an undo task,
// runs it and posts it; flag changes are written directly to the track and announced with a
// notice, without a task. NoticeOfFlagKind links the two halves of a flag change by giving the
// notice for the flag kind written, and a kind it does not list gets the patched notice.
long NoticeOfFlagKind(int kind) {
  switch (kind) {
    case kTrackEnabled:
      return kNoticeTrackEnabled;
    case kTrackMonitored:
      return kNoticeTrackMonitored;
    default:
      return kNoticeTrackPatched;
  }
}

}  // namespace

void NLCompositionEditor::AddFilterTrack(int32_t track) {
  if (!composition_ || !composition_->GetSuperTrack(track)) return;
  NLEditLocation location;
  // The new effect row goes after the existing ones: with two rows the task is addressed to row 3.
  // No object is named, since the row does not exist yet.
  FillLocationRecord(&location, nullptr, track, composition_->GetTrackRowCount(track) + 1, -1, -1,
                     nullptr);
  auto task = std::make_unique<NLFXTrackUndoTask>(kCodeAddEffectRow, location);
  task->Do();
  PostTask(task.release());
}

void NLCompositionEditor::RemoveFilterTrack(int32_t track, int32_t row) {
  // Row 0 carries the clips and cannot be removed here; valid rows run from 1 to the row count.
  if (!composition_ || row < 1 || row > composition_->GetTrackRowCount(track)) return;
  NLEditLocation location;
  FillLocationRecord(&location, nullptr, track, row, -1, -1, nullptr);
  auto task = std::make_unique<NLFXTrackUndoTask>(kCodeRemoveEffectRow, location);
  task->Do();
  PostTask(task.release());
}

namespace {

// Shared by adding and deleting. An addition passes -1 as the track because there is none to name
// yet; the code tells the task which operation to carry out.
void RunTrackTask(NLCompositionEditor* editor, int32_t code, int32_t track, bool auxiliary) {
  editor->PostTask(nullptr);
  NLEditLocation location;
  NLCompositionEditor::FillLocationRecord(&location, nullptr, track, -1, -1, -1, nullptr);
  auto task = std::make_unique<NLSuperTrackUndoTask>(code, location, auxiliary);
  task->Do();
  editor->PostTask(task.release());
}

}  // namespace

void NLCompositionEditor::AddTrack(int16_t type) {
  if (!composition_) return;
  // Type 1 means video, and any other type is treated as audio.
  RunTrackTask(this, type == 1 ? kCodeAddVideoTrack : kCodeAddAudioTrack, -1, false);
}

void NLCompositionEditor::AddAuxiliaryTrack(int16_t type) {
  if (!composition_) return;
  RunTrackTask(this, type == 1 ? kCodeAddVideoTrack : kCodeAddAudioTrack, -1, true);
}

// The type argument is ignored. The code comes from the track itself, so a caller's mistaken type
// cannot mislabel the deletion.
void NLCompositionEditor::DeleteTrack(int16_t, int32_t track) {
  if (!composition_ || !composition_->GetTrack(track)) return;
  int32_t code =
      composition_->GetTrackType(track) == 1 ? kCodeDeleteVideoTrack : kCodeDeleteAudioTrack;
  RunTrackTask(this, code, track, false);
}

void NLCompositionEditor::DeleteTrack(long value) {
  // Only the low 16 bits are passed as the type, and the sequencer's current track decides what is
  // deleted.
  if (sequencer_) DeleteTrack(int16_t(value & 0xFFFF), sequencer_->GetCurrentTrack());
}

void NLCompositionEditor::DeleteTrackAt(int32_t track) {
  if (!composition_ || !composition_->GetTrack(track)) return;
  // Uses one code whatever the track's type, unlike DeleteTrack.
  RunTrackTask(this, kCodeDeleteTrack, track, false);
}

void NLCompositionEditor::SetTrackFlag(int32_t track, bool value, bool allOfType, int kind) {
  if (!composition_ || !composition_->GetTrack(track)) return;
  if (!batchActive_ && kind == 8) PostTask(nullptr);
  short code = short(NoticeOfFlagKind(kind));
  uint16_t type = composition_->GetTrackType(track);
  bool begun = false;
  auto write = [&](int32_t j, bool on) {
    // A track that already has the value is left alone and causes no notice.
    if (composition_->GetTrackFlag(j, kind) == on) return;
    composition_->SetTrackFlag(j, kind, on);
    // The batch is opened at the first real change, so a call that changes nothing opens none. An
    // enclosing batch is reused.
    if (!batchActive_) {
      BeginBatch(code);
      begun = true;
    }
    NLEditLocation location;
    FillLocationRecord(&location, composition_, j, -1, -1, -1, nullptr);
    NotifyDependents(code, &location);
  };
  if (allOfType) {
    // The named track gets the value and the others of its type get the opposite. With video
    // tracks 1 and 3, setting track 3 to true turns 1 off; setting it to false turns 1 on.
    for (int32_t j = 1; j <= composition_->CountTracks(); ++j)
      if (composition_->GetTrackType(j) == type) write(j, j == track ? value : !value);
  } else {
    write(track, value);
  }
  // Closes only a batch begun by this call; one that was already active stays open for whoever
  // started it.
  if (begun) EndBatch(code);
}

void NLCompositionEditor::SetTrackFlagByTypeOrdinal(NLTrackGroup* group, uint16_t type,
                                                    int32_t ordinal, bool value) {
  if (!group) return;
  NLTrack* track = group->GetIndexOfNthTrackOfType(ordinal, type);
  if (!track) return;
  int32_t index = group->GetTrackList().IndexOf(track);
  // The composition's own tracks go through SetTrackFlag for its batching. Any other track group
  // is written directly below, and there too an unchanged value sends no notice.
  if (group == composition_) {
    SetTrackFlag(index, value, false, kTrackPatched);
    return;
  }
  if (track->IsPatched() == value) return;
  track->SetPatched(value);
  NLEditLocation location;
  FillLocationRecord(&location, group, index, -1, -1, -1, nullptr);
  NotifyDependents(kNoticeTrackPatched, &location);
  PostTask(nullptr);
}
