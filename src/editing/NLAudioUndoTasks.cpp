#include "editing/NLAudioUndoTasks.h"

#include "editing/NLSequencer.h"
#include "editing/NLValueUndoTasks.h"
#include "model/ModelServices.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"
#include "model/ObjectFactory.h"

namespace {

// The source clip behind the location's object: the clip itself or the
// input of its speed filter.
NLSourceClip* ClipOf(NLOMFObject* object) {
  return GetSourceClip(dynamic_cast<NLComponent*>(object));
}

NLNInputFilter* CurrentComposition() {
  NLModelDocument* document = GetCurrentDocument();
  return document ? document->GetTopComposition() : nullptr;
}

// The speed-filtered source clip playing at the time on the track's media
// row; null when there is none.
NLSourceClip* ClipAtTime(NLNInputFilter* composition, int32_t track, int32_t time) {
  NLSuperTrack* superTrack = composition ? composition->GetSuperTrack(track) : nullptr;
  NLMediaTrack* media = superTrack ? superTrack->GetMediaTrack() : nullptr;
  auto* filter = media ? dynamic_cast<NLAttributeFilter*>(media->FindClipAtTime(time)) : nullptr;
  return filter ? filter->GetSourceClipInput() : nullptr;
}

}  // namespace

// ---- track level ----

void NLTrackAudioUndoTask::Apply(int32_t level) {
  if (NLNInputFilter* composition = CurrentComposition())
    composition->SetTrackAudioLevel(location_.track, level);
  Broadcast(code_);
}

// ---- clip level ----

void NLClipAudioUndoTask::Apply(int32_t level) {
  if (NLSourceClip* clip = ClipOf(location_.object)) clip->SetAudioLevel(level);
  NotifyCurrentEditor(code_, ObjectLocation(location_.object));
  Broadcast(kNoticeClipAudioChanged);
}

// ---- clip pan ----

void NLClipPanUndoTask::Apply(int32_t pan) {
  if (NLSourceClip* clip = ClipOf(location_.object)) clip->SetAudioPan(pan);
  NotifyCurrentEditor(code_, ObjectLocation(location_.object));
}

// ---- reset of the audio controls ----

NLAudioControlsUndoTask::NLAudioControlsUndoTask(int32_t) : CTask(45) {
  if (NLCompositionEditor* editor = NLCompositionEditor::GetCurrent()) {
    composition_ = editor->GetComposition();
    sequencer_ = editor->GetSequencer();
  }
  if (!composition_ || !sequencer_) return;
  track_ = sequencer_->GetCurrentTrack();
  oldTrackLevel_ = composition_->GetTrackAudioLevel(track_);
  clip_ = ClipAtTime(composition_, track_, sequencer_->GetCurrentTime());
  if (clip_) {
    oldClipLevel_ = clip_->GetAudioLevel();
    oldPan_ = clip_->GetAudioPan();
  }
}

void NLAudioControlsUndoTask::Locate() {
  if (!composition_ || !sequencer_) return;
  int32_t track = sequencer_->GetCurrentTrack();
  // The values kept for Undo must be those of the track and clip the
  // reset is applied to, should the current track or time have moved
  // since the task was made.
  if (track != track_) {
    track_ = track;
    oldTrackLevel_ = composition_->GetTrackAudioLevel(track_);
  }
  NLSourceClip* clip = ClipAtTime(composition_, track_, sequencer_->GetCurrentTime());
  if (clip && clip != clip_) {
    clip_ = clip;
    oldClipLevel_ = clip_->GetAudioLevel();
    oldPan_ = clip_->GetAudioPan();
  }
}

void NLAudioControlsUndoTask::Apply(int32_t trackLevel, int32_t clipLevel, int32_t pan) {
  if (!composition_) return;
  if (clip_) {
    clip_->SetAudioLevel(clipLevel);
    NotifyCurrentEditor(kNoticeClipVolume, ObjectLocation(clip_));
    clip_->SetAudioPan(pan);
    NotifyCurrentEditor(kNoticeClipPan, ObjectLocation(clip_));
  }
  composition_->SetTrackAudioLevel(track_, trackLevel);
  NLEditLocation location;
  NLCompositionEditor::FillLocationRecord(&location, composition_, track_, -1, -1, -1, nullptr);
  NotifyCurrentEditor(kNoticeTrackVolume, location);
}

void NLAudioControlsUndoTask::Do() {
  Locate();
  Apply(kUnityLevel, kUnityLevel, 0);
}

bool NLAudioControlsUndoTask::Undo() {
  Apply(oldTrackLevel_, oldClipLevel_, oldPan_);
  return CTask::Undo();
}

bool NLAudioControlsUndoTask::Redo() {
  Apply(kUnityLevel, kUnityLevel, 0);
  return CTask::Redo();
}
