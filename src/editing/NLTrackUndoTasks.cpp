#include "editing/NLTrackUndoTasks.h"

#include "editing/NLSequencer.h"
#include "model/CompositionMovieSteps.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"

namespace {

NLNInputFilter* Composition() {
  NLCompositionEditor* editor = NLCompositionEditor::GetCurrent();
  return editor ? editor->GetComposition() : nullptr;
}

NLSequencer* TrackUndoSequencer() {
  NLCompositionEditor* editor = NLCompositionEditor::GetCurrent();
  return editor ? editor->GetSequencer() : nullptr;
}

void ClearSelections() {
  if (NLSequencer* sequencer = TrackUndoSequencer()) sequencer->DeselectAll(true);
}

void SetCurrentPlace(int32_t track, int32_t row) {
  NLSequencer* sequencer = TrackUndoSequencer();
  if (!sequencer) return;
  if (track >= 1) sequencer->SetCurrentTrack(track);
  sequencer->SetCurrentFilterTrack(row);
}

short NameIndexOfTrackCode(int32_t code) {
  switch (code) {
    case kCodeAddVideoTrack:
      return 30;
    case kCodeAddAudioTrack:
      return 31;
    case kCodeDeleteTrack:
      return 32;
    case kCodeDeleteVideoTrack:
      return 40;
    default:
      return 41;
  }
}

}  // namespace

// ---- effect rows ----

NLFXTrackUndoTask::NLFXTrackUndoTask(int32_t code, const NLEditLocation& location)
    : NLCompEditUndoTask(code, location, code == kCodeAddEffectRow ? 19 : 20) {}

NLFXTrackUndoTask::~NLFXTrackUndoTask() = default;

void NLFXTrackUndoTask::Insert() {
  NLNInputFilter* composition = Composition();
  NLSuperTrack* track = composition ? composition->GetSuperTrack(location_.track) : nullptr;
  if (!track) return;
  // A collapsed track opens to show the row.
  if (track->IsCollapsed()) track->SetCollapsed(false);
  if (heldRow_)
    track->InsertFilterTrack(std::move(heldRow_), location_.row);
  else
    track->EnsureFilterTrackList();
  Broadcast(kCodeAddEffectRow);
  SetCurrentPlace(location_.track, location_.row);
}

void NLFXTrackUndoTask::TakeOut() {
  NLNInputFilter* composition = Composition();
  NLSuperTrack* track = composition ? composition->GetSuperTrack(location_.track) : nullptr;
  if (!track || !track->GetFilterTrack(location_.row)) return;
  heldRow_ = track->RemoveFilterTrackAt(location_.row);
  Broadcast(kCodeRemoveEffectRow);
  SetCurrentPlace(-1, location_.row - 1);
}

void NLFXTrackUndoTask::Do() {
  ClearSelections();
  if (code_ == kCodeAddEffectRow)
    Insert();
  else
    TakeOut();
  itsUndone = false;
}

bool NLFXTrackUndoTask::Undo() {
  // The row's effects may be selected: the selection must not outlive them.
  ClearSelections();
  if (code_ == kCodeAddEffectRow)
    TakeOut();
  else
    Insert();
  return CTask::Undo();
}

bool NLFXTrackUndoTask::Redo() {
  ClearSelections();
  if (code_ == kCodeAddEffectRow)
    Insert();
  else
    TakeOut();
  return CTask::Redo();
}

// ---- tracks ----

NLSuperTrackUndoTask::NLSuperTrackUndoTask(int32_t code, const NLEditLocation& location,
                                           bool auxiliary)
    : NLCompEditUndoTask(code, location, NameIndexOfTrackCode(code)), auxiliary_(auxiliary) {}

NLSuperTrackUndoTask::~NLSuperTrackUndoTask() { DisposeHeldTrack(); }

void NLSuperTrackUndoTask::DisposeHeldTrack() {
  if (!heldTrack_) return;
  // The composition movie must not keep a track that names the super track.
  try {
    DisposeCompositionTrack(dynamic_cast<NLSuperTrack*>(heldTrack_.get()));
  } catch (...) {
    // A movie error here cannot stop the deletion; the movie is rebuilt
    // from the composition when it is next needed.
  }
  heldTrack_.reset();
}

template <typename Step>
void NLSuperTrackUndoTask::InBatch(short code, Step step) {
  NLCompositionEditor* editor = NLCompositionEditor::GetCurrent();
  bool own = editor && !editor->IsBatchActive();
  if (own) editor->BeginBatch(code);
  try {
    step();
  } catch (...) {
    if (own) editor->EndBatch(code);
    throw;
  }
  if (own) editor->EndBatch(code);
}

int32_t NLSuperTrackUndoTask::ChoosePosition() const {
  NLNInputFilter* composition = Composition();
  int32_t count = composition->CountTracks();
  if (code_ == kCodeAddVideoTrack) {
    // After the last video track that is not auxiliary, else first: video
    // tracks stay in front of the audio tracks.
    for (int32_t i = count; i >= 1; --i)
      if (composition->GetTrackType(i) == 1 && !composition->GetTrack(i)->IsAuxiliary())
        return i + 1;
    return 1;
  }
  for (int32_t i = count; i >= 1; --i)
    if (composition->GetTrackType(i) == 2 && !composition->GetTrack(i)->IsAuxiliary()) return i + 1;
  return count + 1;
}

void NLSuperTrackUndoTask::AddNewTrack() {
  NLNInputFilter* composition = Composition();
  uint16_t type = code_ == kCodeAddVideoTrack ? 1 : 2;
  std::unique_ptr<NLTrack> track = composition->CreateTrack(type);
  track->SetMonitored(false);
  if (auxiliary_)
    track->SetAuxiliary(true);
  else if (type == 1)
    if (auto* super = dynamic_cast<NLSuperTrack*>(track.get())) super->EnsureFilterTrackList();
  if (location_.track == -1) location_.track = ChoosePosition();
  heldTrack_ = std::move(track);
  Insert();
}

void NLSuperTrackUndoTask::Insert() {
  NLNInputFilter* composition = Composition();
  if (!heldTrack_ || !composition) return;
  uint16_t type = heldTrack_->GetType();
  composition->InsertTrack(std::move(heldTrack_), location_.track);
  Broadcast(type == 1 ? kCodeAddVideoTrack : kCodeAddAudioTrack);
  SetCurrentPlace(location_.track, 0);
}

void NLSuperTrackUndoTask::TakeOut(bool moveMonitored) {
  NLNInputFilter* composition = Composition();
  int32_t position = location_.track;
  if (!composition || position < 1 || position > composition->CountTracks()) return;
  heldTrack_ = composition->RemoveTrack(position);
  Broadcast(kCodeDeleteTrack);
  if (position > composition->CountTracks()) SetCurrentPlace(position - 1, 0);
  monitoredTrack_ = 0;
  if (!moveMonitored || heldTrack_->GetType() != 1 || !heldTrack_->IsMonitored()) return;
  // The flag goes to the video track now at the position, or to the one
  // before when the deleted track was the last video track. Without such a
  // track the deleted one keeps it and gets it back on Undo.
  int32_t p = position;
  if (p > composition->CountTracksOfType(1)) --p;
  if (p < 1 || composition->GetTrackType(p) != 1) return;
  monitoredBefore_.clear();
  for (int32_t j = 1; j <= composition->CountTracks(); ++j)
    monitoredBefore_.push_back(composition->GetTrackFlag(j, kTrackMonitored));
  heldTrack_->SetMonitored(false);
  monitoredTrack_ = p;
  NLCompositionEditor::GetCurrent()->SetTrackFlag(p, true, true, kTrackMonitored);
}

void NLSuperTrackUndoTask::Do() {
  InBatch(1, [this] {
    ClearSelections();
    if (IsAdd())
      AddNewTrack();
    else
      TakeOut(true);
  });
  itsUndone = false;
}

bool NLSuperTrackUndoTask::Undo() {
  InBatch(2, [this] {
    ClearSelections();
    if (IsAdd()) {
      TakeOut(false);
      return;
    }
    Insert();
    if (monitoredTrack_ == 0) return;
    NLCompositionEditor* editor = NLCompositionEditor::GetCurrent();
    if (!editor) return;
    // The others first, as they were before the move; then the track
    // that comes back takes its own flag again.
    for (size_t k = 0; k < monitoredBefore_.size(); ++k) {
      int32_t j = int32_t(k) + 1;
      if (j >= location_.track) ++j;
      editor->SetTrackFlag(j, monitoredBefore_[k], false, kTrackMonitored);
    }
    editor->SetTrackFlag(location_.track, true, false, kTrackMonitored);
  });
  return CTask::Undo();
}

bool NLSuperTrackUndoTask::Redo() {
  InBatch(3, [this] {
    ClearSelections();
    if (IsAdd())
      Insert();
    else
      TakeOut(true);
  });
  return CTask::Redo();
}
