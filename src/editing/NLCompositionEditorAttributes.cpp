// The editor's operations on properties of components: names, comments,
// markers, transitions, play rates, audio levels, links, effect settings,
// in and out points.
#include <memory>

#include "editing/NLAudioUndoTasks.h"
#include "editing/NLCompEditUndoList.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLInOutUndoTasks.h"
#include "editing/NLValueUndoTasks.h"
#include "foundation/Failure.h"
#include "model/ModelErrors.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"

namespace {

// Turns each property change into an undo task addressed by an NLEditLocation record and hands it
// to the editor. Names, markers, transitions, rates, levels and links go through RunAndPost, which
// applies the task at once; effect settings, in and out points and resizing go through
// PostForGroup, which leaves the task unrun when the open group performs its own tasks. The
// drop-frame flag and the poster time take neither path: they are written straight to the model
// and announced with NotifyDependents, with no undo task. Location fields that a setter does not
// supply stay at -1.
NLEditLocation Location(NLOMFObject* object, int32_t track = -1, int32_t row = -1,
                        int32_t time = -1, int32_t extra = -1, NLOMFObject* extraObject = nullptr) {
  NLEditLocation location;
  NLCompositionEditor::FillLocationRecord(&location, object, track, row, time, extra, extraObject);
  return location;
}

// The component with its track and row when it lies on a track; a master
// clip never does.
NLEditLocation PlacedLocation(NLComponent* component) {
  // A null component falls through to the plain record, so the track and row calls are made only
  // on an attached component that is not a master clip.
  bool placed = component && component->IsAttached() && !dynamic_cast<NLMediaObject*>(component);
  return placed ? Location(component, component->GetTrackIndex(),
                           component->GetEnclosingFilterTrackIndex())
                : Location(component);
}

// False without a group, which sends the caller down the immediate path.
bool RunsChildren(const NLCompEditUndoList* group) { return group && group->PerformsChildren(); }

}  // namespace

// The immediate pattern: the task runs, then goes to the open group or up.
// A task whose run fails is not posted.
static void RunAndPost(NLCompositionEditor* editor, std::unique_ptr<CTask> task) {
  // Until release() the unique_ptr owns the task, so an exception from Do deletes it and PostTask
  // is not reached. Afterwards the raw pointer belongs to the editor.
  task->Do();
  editor->PostTask(task.release());
}

// Left to a group that runs its tasks when it closes; at once otherwise.
static void PostForGroup(NLCompositionEditor* editor, std::unique_ptr<CTask> task) {
  // Running the task here as well would apply it twice, now and again when the group closes. With
  // no open group, or with one that collects tasks already run, RunAndPost is the right path.
  if (editor->IsGroupOpen() && RunsChildren(editor->GetOpenGroup()))
    editor->PostTask(task.release());
  else
    RunAndPost(editor, std::move(task));
}

void NLCompositionEditor::SetComponentName(NLComponent* component, const char* text) {
  RunAndPost(this, std::make_unique<NLCompStringUndoTask>(kNoticeName, Location(component), text));
}

void NLCompositionEditor::SetComponentComments(NLComponent* component, const char* text) {
  RunAndPost(this,
             std::make_unique<NLCompStringUndoTask>(kNoticeComments, Location(component), text));
}

// All limits are tested before the task exists, so a refused change leaves no task behind. The cut
// point counts from the transition's start and may lie on either edge: with length 10, values 0 to
// 10 pass and 11 is refused.
void NLCompositionEditor::ChangeTransition(NLTransition* transition, int32_t length,
                                           int32_t cutPoint) {
  if (!transition) return;
  if (length < transition->GetMinimumLength()) Failure(kErrTransitionTooShort, 0);
  if (cutPoint < 0 || cutPoint > length) Failure(paramErr, 0);
  // Each clip beside it keeps at least a frame of its own, and their media
  // hold the frames it shows past them: a transition whose clips cannot
  // give it the frames would overlap them unshortened.
  if (!transition->Fits(length, cutPoint)) Failure(kErrTransitionTooShort, 0);
  NLEditLocation location =
      Location(transition, transition->GetTrackIndex(), transition->GetEnclosingFilterTrackIndex());
  RunAndPost(this,
             std::make_unique<NLTransUndoTask>(kNoticeTransition, location, length, cutPoint));
}

// The marker is identified by component and time alone; track and row stay at -1.
void NLCompositionEditor::AddMarker(NLComponent* component, int32_t time) {
  RunAndPost(this, std::make_unique<NLMarkerUndoTask>(kNoticeMarkerAdded,
                                                      Location(component, -1, -1, time)));
}

void NLCompositionEditor::RemoveMarker(NLComponent* component, int32_t time) {
  RunAndPost(this, std::make_unique<NLMarkerUndoTask>(kNoticeMarkerRemoved,
                                                      Location(component, -1, -1, time)));
}

// The rate belongs to the wrapping filter, not to the clip inside it, so the filter is the object
// of the location.
void NLCompositionEditor::SetPlayRate(NLAttributeFilter* filter, float rate, bool flag) {
  if (!filter) return;
  // The filter's own track and row: its input answers for the filter's
  // inner track.
  NLEditLocation location =
      Location(filter, filter->GetTrackIndex(), filter->GetEnclosingFilterTrackIndex());
  RunAndPost(this, std::make_unique<NLPlayRateUndoTask>(kNoticePlayRate, location, rate, flag));
}

// The argument is not used, and the task is built from its notice code alone.
void NLCompositionEditor::SetAudioControls(int32_t) {
  RunAndPost(this, std::make_unique<NLAudioControlsUndoTask>(kNoticeAudioControls));
}

// The old level comes from the caller and is not read from the model here, so it must be the level
// in force before the change began, for instance before a slider was dragged.
void NLCompositionEditor::SetTrackVolume(NLOMFObject* object, int32_t track, int32_t newLevel,
                                         int32_t oldLevel) {
  RunAndPost(this, std::make_unique<NLTrackAudioUndoTask>(
                       kNoticeTrackVolume, Location(object, track), newLevel, oldLevel));
}

void NLCompositionEditor::SetClipVolume(NLComponent* clip, int32_t newLevel, int32_t oldLevel,
                                        NLComponent* enclosing) {
  // The clip may sit inside another component. Then the track number is the enclosing component's,
  // and that component travels along as the extra object; without one the track stays at -1.
  NLEditLocation location =
      Location(clip, enclosing ? enclosing->GetTrackIndex() : -1, -1, -1, -1, enclosing);
  RunAndPost(
      this, std::make_unique<NLClipAudioUndoTask>(kNoticeClipVolume, location, newLevel, oldLevel));
}

void NLCompositionEditor::SetClipPan(NLComponent* clip, int32_t newPan, int32_t oldPan) {
  RunAndPost(this,
             std::make_unique<NLClipPanUndoTask>(kNoticeClipPan, Location(clip), newPan, oldPan));
}

void NLCompositionEditor::SetLink(NLComponent* component, uint32_t idFirst, uint32_t idSecond) {
  RunAndPost(this, std::make_unique<NLChangeLinkTask>(51, Location(component), idFirst, idSecond));
}

// Deferred under a performing group, so the settings may be applied later than this call returns.
void NLCompositionEditor::SetQTFilterSettings(NLFilter* effect, bool keep) {
  PostForGroup(this, std::make_unique<NLQTFilterSettingsUndoTask>(
                         kNoticeEffectSettings, Location(effect), keep, effectSettingsDialog_));
}

void NLCompositionEditor::SetComponentInOut(NLComponent* component, int32_t newStart,
                                            int32_t newEnd, bool deselect) {
  auto task = std::make_unique<NLCompInOutUndoTask>(kNoticeInOut, PlacedLocation(component),
                                                    newStart, newEnd);
  // Must precede PostForGroup, which may run the task at once and gives up ownership of it in
  // either case.
  task->SetDeselect(deselect);
  PostForGroup(this, std::move(task));
}

// Uses the same notice and placement as SetComponentInOut but a different task, and it has no
// deselect choice.
void NLCompositionEditor::ResizeComponent(NLComponent* component, int32_t newStart,
                                          int32_t newEnd) {
  PostForGroup(this, std::make_unique<NLResizeComponentTask>(
                         kNoticeInOut, PlacedLocation(component), newStart, newEnd));
}

void NLCompositionEditor::SetCompositionDropFrame(bool value) {
  // An unchanged value returns early, so dependents are not notified for nothing.
  if (!composition_ || composition_->IsDropFrame() == value) return;
  composition_->SetDropFrame(value);
  NLEditLocation location = Location(composition_);
  NotifyDependents(kNoticeCompositionDropFrame, &location);
  PostTask(nullptr);
}

void NLCompositionEditor::SetPosterTime(NLComponent* component, int32_t time) {
  // Only a master clip takes the time, yet the notice below goes out for whatever component was
  // passed.
  if (auto* master = dynamic_cast<NLMediaObject*>(component)) master->SetPosterTime(time);
  NLEditLocation location = Location(component);
  NotifyDependents(kNoticePosterTime, &location);
  PostTask(nullptr);
}

void NLCompositionEditor::NotifyMasterClipUses(NLComponent* masterClip) {
  if (!composition_ || !masterClip) return;
  BeginBatch(1);
  // Ends the batch from a destructor, so that it is also closed when a model call in the loop
  // throws something the inner catch does not take.
  struct CloseBatch {
    NLCompositionEditor* editor;
    ~CloseBatch() { editor->EndBatch(1); }
  } closeBatch{this};
  for (int32_t track = 1; track <= composition_->CountTracks(); ++track) {
    // Only row 0 of each track is searched; effect rows are left out.
    NLSequence* row = composition_->GetTrackSequence(track, 0);
    for (int32_t n = 1; row && n <= row->CountComponents(); ++n) {
      NLComponent* component = row->GetNthComponent(n);
      // A clip lies on the row either bare or inside an attribute filter. For a filter the clip is
      // its input, and a filter without a source clip input gives null and is skipped.
      auto* clip = dynamic_cast<NLSourceClip*>(component);
      if (auto* filter = dynamic_cast<NLAttributeFilter*>(component))
        clip = filter->GetSourceClipInput();
      if (!clip) continue;
      NLMediaObject* master = nullptr;
      try {
        NLMediaObject* media = clip->GetMediaObject();
        master = media ? media->GetMaster() : nullptr;
      } catch (const CTCLException&) {
        continue;  // media that cannot be found is no use of this master clip
      }
      if (master != masterClip) continue;
      int32_t in = 0, out = 0;
      // Asked of the component on the row, the wrapper if there is one, because its extent is what
      // the track shows. The notice carries start and length: edit points 100 and 148 become time
      // 100 and extra 48.
      component->GetEditPointsInSequence(&in, &out);
      NLEditLocation location = Location(row, track, 0, in, out - in);
      NotifyDependents(kNoticePlaced, &location);
    }
  }
}
