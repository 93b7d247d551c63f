/*
 * Undoable changes to single values of components: name and comments, markers, link IDs,
 * transition length and cut point, play rate, and effect settings. The text, link, transition and
 * play-rate tasks read old values in the constructor, then pass the new or the old ones to their
 * own Apply. The play-rate task saves more state in its first Do, and effect settings are copied
 * around a dialog run instead. A target of the wrong type gives a null cast, and the model is then
 * left alone.
 */
#include "editing/NLValueUndoTasks.h"

#include <cmath>

#include "editing/EditingServices.h"
#include "editing/NLSequencer.h"
#include "foundation/Failure.h"
#include "model/EffectChanges.h"
#include "model/ModelErrors.h"
#include "model/ModelServices.h"
#include "model/NLAttributeFilter.h"
#include "model/NLComponent.h"
#include "model/NLQTFilter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"

void NotifyCurrentEditor(long notice, NLEditLocation location) {
  if (NLCompositionEditor* editor = NLCompositionEditor::GetCurrent())
    editor->NotifyDependents(notice, &location);
}

NLEditLocation ObjectLocation(NLOMFObject* object) {
  NLEditLocation location;
  NLCompositionEditor::FillLocationRecord(&location, object, -1, -1, -1, -1, nullptr);
  return location;
}

namespace {

NLComponent* AsComponent(NLOMFObject* object) { return dynamic_cast<NLComponent*>(object); }

// Opens the current editor's batch bracket for one run and closes it
// however the run ends.
class BatchBracket {
 public:
  explicit BatchBracket(short code) : editor_(NLCompositionEditor::GetCurrent()), code_(code) {
    if (editor_) editor_->BeginBatch(code_);
  }
  ~BatchBracket() {
    if (editor_) editor_->EndBatch(code_);
  }
  BatchBracket(const BatchBracket&) = delete;
  BatchBracket& operator=(const BatchBracket&) = delete;

 private:
  // Kept from construction, so the batch closes on the editor that opened it even if another has
  // become current.
  NLCompositionEditor* editor_;
  short code_;
};

}  // namespace

// ---- name and comments ----

NLCompStringUndoTask::NLCompStringUndoTask(int32_t code, const NLEditLocation& location,
                                           const char* text)
    : NLCompEditUndoTask(code, location, code == kNoticeName ? 16 : 17) {
  NLComponent* component = AsComponent(location.object);
  // Both texts go into the task's own buffers, so later runs do not depend on the caller's string
  // or on what the component holds by then.
  if (component)
    CopyFixedText(oldText_, sizeof oldText_,
                  code == kNoticeName ? component->GetName().c_str() : component->GetComments());
  CopyFixedText(newText_, sizeof newText_, text ? text : "");
}

void NLCompStringUndoTask::Apply(const char* text) {
  NLComponent* component = AsComponent(location_.object);
  if (!component) return;
  if (code_ == kNoticeName)
    component->SetName(text);
  else
    component->SetComments(text);
  Broadcast(code_);
  NotifyCurrentEditor(kNoticeComponentChanged, ObjectLocation(component));
}

void NLCompStringUndoTask::Do() { Apply(newText_); }

bool NLCompStringUndoTask::Undo() {
  Apply(oldText_);
  return CTask::Undo();
}

// ---- markers ----

NLMarkerUndoTask::NLMarkerUndoTask(int32_t code, const NLEditLocation& location)
    : NLCompEditUndoTask(code, location, code == kNoticeMarkerAdded ? 25 : 26) {}

void NLMarkerUndoTask::Apply(bool add) {
  NLComponent* component = AsComponent(location_.object);
  if (component && changed_) {
    if (add)
      component->AddMarker(location_.time);
    else
      component->RemoveMarker(location_.time);
  }
  Broadcast(add ? kNoticeMarkerAdded : kNoticeMarkerRemoved);
}

void NLMarkerUndoTask::Do() {
  NLComponent* component = AsComponent(location_.object);
  // Adding a marker where one is replaces it, removing one where there is
  // none does nothing: undoing either must not take away or invent one.
  // What happened is judged by the count, not by looking for a marker at
  // the time: a play-rate wrapper shows its input's markers rounded into
  // its own time, so one it shows there need not be the one a removal
  // there takes away.
  const int32_t count = component ? component->CountMarkers() : 0;
  // Lets this first Apply through; the count then decides. With 3 markers, adding where one
  // already stands leaves 3, so changed_ becomes false and Undo removes nothing, though Apply
  // still sends its notice.
  changed_ = true;
  Apply(code_ == kNoticeMarkerAdded);
  changed_ = component && component->CountMarkers() != count;
}

bool NLMarkerUndoTask::Undo() {
  // The opposite of the task's code: a removal puts the marker back, an addition takes it out.
  Apply(code_ != kNoticeMarkerAdded);
  return CTask::Undo();
}

bool NLMarkerUndoTask::Redo() {
  Apply(code_ == kNoticeMarkerAdded);
  return CTask::Redo();
}

// ---- links ----

NLChangeLinkTask::NLChangeLinkTask(int32_t code, const NLEditLocation& location, uint32_t idFirst,
                                   uint32_t idSecond)
    : NLCompEditUndoTask(code, location, 15), newID_{idFirst, idSecond} {
  if (NLComponent* component = AsComponent(location.object)) oldID_ = component->GetLinkID();
}

void NLChangeLinkTask::Apply(const LinkID& id) {
  NLComponent* component = AsComponent(location_.object);
  NLModelDocument* document = GetCurrentDocument();
  if (!component || !document) return;
  NLLinkRegistry& registry = document->GetLinkRegistry();
  // A zero ID stands for no link, so undoing a link on a component whose old ID was zero
  // unregisters it.
  if (id.IsZero())
    registry.Unregister(component);
  else
    registry.Register(id, component);
}

void NLChangeLinkTask::Do() { Apply(newID_); }

bool NLChangeLinkTask::Undo() {
  Apply(oldID_);
  return CTask::Undo();
}

// ---- transitions ----

NLTransUndoTask::NLTransUndoTask(int32_t code, const NLEditLocation& location, int32_t newLength,
                                 int32_t newCutPoint)
    : NLCompEditUndoTask(code, location, 15),
      transition_(dynamic_cast<NLTransition*>(AsComponent(location.object))),
      row_(transition_ ? dynamic_cast<NLSequence*>(transition_->GetOwner()) : nullptr),
      oldLength_(transition_ ? transition_->GetLengthCount() : 0),
      oldCutPoint_(transition_ ? transition_->GetCutPoint() : 0),
      newLength_(newLength),
      newCutPoint_(newCutPoint) {}

void NLTransUndoTask::Apply(int32_t length, int32_t cutPoint) {
  if (!transition_) return;
  BatchBracket batch(1);
  transition_->SetLengthCount(length);
  transition_->SetCutPoint(cutPoint);
  // Positions are recomputed after both values are set and before the notices, so dependents that
  // read the row find the new layout.
  if (row_) row_->UpdatePositions();
  Broadcast(kNoticeTransition);
  Broadcast(kNoticeRowEdited);
}

void NLTransUndoTask::Do() { Apply(newLength_, newCutPoint_); }

bool NLTransUndoTask::Undo() {
  Apply(oldLength_, oldCutPoint_);
  return CTask::Undo();
}

// ---- play rate ----

NLPlayRateUndoTask::NLPlayRateUndoTask(int32_t code, const NLEditLocation& location, float newRate,
                                       bool newFlag)
    : NLCompEditUndoTask(code, location, 21),
      filter_(dynamic_cast<NLAttributeFilter*>(AsComponent(location.object))),
      row_(filter_ ? dynamic_cast<NLSequence*>(filter_->GetOwner()) : nullptr),
      oldRate_(filter_ ? filter_->GetPlayRate() : 1.0f),
      newRate_(newRate),
      oldFlag_(filter_ && filter_->IsFrozen()),
      newFlag_(newFlag),
      oldLength_(filter_ ? filter_->GetLengthCount() : 0),
      effectiveLength_(filter_ ? filter_->GetEffectiveLengthCount() : 0) {
  if (row_) location_.object = row_;
  if (filter_) {
    int32_t start = 0, end = 0;
    filter_->GetExtentInSequence(&start, &end);
    location_.time = start;
    location_.extra = end - start;
  }
}

// Sets flag, rate and length together, and puts back what it had set when a check fails. With
// rescale the length follows from the rate; without it, as in Undo, the saved length, start and
// input length are written back. Callers must have made sure that filter_ is not null.
void NLPlayRateUndoTask::Apply(float rate, bool flag, bool rescale) {
  BatchBracket batch(1);
  bool flagBefore = filter_->IsFrozen();
  float rateBefore = filter_->GetPlayRate();
  filter_->SetFrozen(flag);
  int32_t inBefore = 0, outBefore = 0;
  filter_->GetEditPointsInSequence(&inBefore, &outBefore);
  try {
    filter_->SetPlayRate(rate);
  } catch (...) {
    // Only the flag has been changed by this task so far, so it is all there is to put back.
    filter_->SetFrozen(flagBefore);
    throw;
  }
  int32_t length = oldLength_;
  // A clip of 75 frames going from rate 1 to 2 gives 37.5 + 0.5, cut to 38. The same sum on the
  // way back would give 76, which is why Undo uses oldLength_ instead. The absolute values keep
  // the length positive when a rate is negative.
  if (rescale)
    length = int32_t(std::trunc(
        double(filter_->GetLengthCount()) * std::fabs(rateBefore) / std::fabs(rate) + 0.5));
  // Kept in a local because firstDo_ is cleared just below, while the transition check comes
  // later. A Redo repeats a change that has already passed, so it skips both checks.
  const bool checkFit = firstDo_ && rescale;
  if (firstDo_ && rescale) {
    firstDo_ = false;
    // The frames not in the effective length must still fit, with one to spare: of 100 frames with
    // 80 effective, 20 are taken, so a new length of 20 fails and 21 passes.
    if (length < oldLength_ - effectiveLength_ + 1) {
      filter_->SetPlayRate(rateBefore);
      // The qualified call bypasses any override, so the stored start goes back as it was read,
      // without rescaling.
      filter_->NLComponent::SetStart(oldStoredStart_);
      filter_->SetFrozen(flagBefore);
      Failure(kErrPlayRateTooShort, 0);
    }
  }
  filter_->SetLengthCount(length);
  if (!rescale) {
    // Rescaling the start twice rounds it; put back exactly what was there.
    filter_->NLComponent::SetStart(oldStoredStart_);
    if (NLComponent* input = filter_->GetFirstTrackComponent())
      input->SetLengthCount(oldInputLength_);
  }
  if (row_) row_->UpdatePositions();
  if (checkFit) {
    // A faster clip runs through more of its media beside a transition: one
    // that fitted must still find the frames it shows past the clip.
    for (NLTransition* t : fitting_) {
      if (t->Fits(t->GetLengthCount(), t->GetCutPoint())) continue;
      // The length and the row's positions have changed by now, so there is more to restore here
      // than in the check above.
      filter_->SetPlayRate(rateBefore);
      filter_->NLComponent::SetStart(oldStoredStart_);
      filter_->SetFrozen(flagBefore);
      filter_->SetLengthCount(oldLength_);
      if (NLComponent* input = filter_->GetFirstTrackComponent())
        input->SetLengthCount(oldInputLength_);
      if (row_) row_->UpdatePositions();
      Failure(kErrTransitionTooShort, 0);
    }
  }
  int32_t inAfter = 0, outAfter = 0;
  filter_->GetEditPointsInSequence(&inAfter, &outAfter);
  // Dependents see a ripple removal of the old range, then an insert of the new one. A clip at 200
  // going from 75 to 38 frames sends 200 and 75, then 200 and 38.
  location_.time = inBefore;
  location_.extra = outBefore - inBefore;
  Broadcast(kNoticeRemovedRipple);
  location_.time = inAfter;
  location_.extra = outAfter - inAfter;
  Broadcast(kNoticePlacedInsert);
  Broadcast(kNoticeRowEdited);
}

void NLPlayRateUndoTask::Do() {
  if (!filter_) return;
  // A rate of 0 (or not a number) stops time: every length divided by it.
  if (newRate_ == 0.0f || !std::isfinite(newRate_)) Failure(paramErr, 0);
  // Taken once, before Apply changes anything; Undo and the rollbacks in Apply write these values
  // back.
  if (firstDo_) {
    oldStoredStart_ = filter_->NLComponent::GetStart();
    if (NLComponent* input = filter_->GetFirstTrackComponent())
      oldInputLength_ = input->GetLengthCount();
    fitting_.clear();
    if (row_) {
      auto* before = dynamic_cast<NLTransition*>(row_->GetPreviousComponent(filter_));
      auto* after = dynamic_cast<NLTransition*>(row_->GetNextComponent(filter_));
      if (before && before->GetIncomingClip() != filter_) before = nullptr;
      if (after && after->GetOutgoingClip() != filter_) after = nullptr;
      // A transition that does not fit even now is left out, so it cannot block the rate change.
      for (NLTransition* t : {before, after})
        if (t && t->Fits(t->GetLengthCount(), t->GetCutPoint())) fitting_.push_back(t);
    }
  }
  Apply(newRate_, newFlag_, true);
}

bool NLPlayRateUndoTask::Undo() {
  if (filter_) Apply(oldRate_, oldFlag_, false);
  return CTask::Undo();
}

bool NLPlayRateUndoTask::Redo() {
  // Undo has put the old length back, so rescaling from it arrives at the same length as the first
  // Do.
  if (filter_) Apply(newRate_, newFlag_, true);
  return CTask::Redo();
}

// ---- movie-layer effect settings ----

NLQTFilterSettingsUndoTask::NLQTFilterSettingsUndoTask(int32_t code, const NLEditLocation& location,
                                                       bool keep, NLEffectSettingsDialog* dialog)
    : NLCompEditUndoTask(code, location, 49),
      effect_(dynamic_cast<NLFilter*>(AsComponent(location.object))),
      keep_(keep),
      dialog_(dialog) {}

// The task owns both settings copies, whether or not it was ever undone.
NLQTFilterSettingsUndoTask::~NLQTFilterSettingsUndoTask() {
  QTEffect::DisposeSettingsCopy(before_);
  QTEffect::DisposeSettingsCopy(after_);
}

// Null when the target is neither kind, including a null effect_. RefreshIfCurrent uses effect_
// unchecked because its callers have tested this result first.
QTEffect* NLQTFilterSettingsUndoTask::Effect() const {
  if (auto* transition = dynamic_cast<NLQTTransition*>(effect_)) return transition->GetEffect();
  if (auto* filter = dynamic_cast<NLQTFilter*>(effect_)) return filter->GetEffect();
  return nullptr;
}

void NLQTFilterSettingsUndoTask::Do() {
  QTEffect* effect = Effect();
  if (!effect) return;
  QTEffect::DisposeSettingsCopy(before_);
  before_ = effect->CopySettings();
  int answer = dialog_ ? dialog_->RunSettingsDialog(effect_, effect_->GetPlugInName().c_str()) : 0;
  if (dialog_) dialog_->UpdateMainWindow();
  // Any answer but 1 counts as a cancel, and so does a missing dialog, which leaves 0; keep_ lets
  // the task stand regardless. The main window has been updated by then, on a cancel too.
  if (answer != 1 && !keep_) Failure(kErrUserCancelled, 0);
}

bool NLQTFilterSettingsUndoTask::Undo() {
  if (QTEffect* effect = Effect(); effect && before_) {
    // Do keeps no copy of the outcome, so the first Undo takes one just before overwriting it.
    // Later undos leave that copy alone, and Redo applies it.
    if (!after_) after_ = effect->CopySettings();
    effect->SetSettingsCopy(before_);
    RefreshIfCurrent();
  }
  return CTask::Undo();
}

bool NLQTFilterSettingsUndoTask::Redo() {
  if (QTEffect* effect = Effect(); effect && after_) {
    effect->SetSettingsCopy(after_);
    RefreshIfCurrent();
  }
  return CTask::Redo();
}

void NLQTFilterSettingsUndoTask::RefreshIfCurrent() {
  NLCompositionEditor* editor = NLCompositionEditor::GetCurrent();
  NLSequencer* sequencer = editor ? editor->GetSequencer() : nullptr;
  if (!sequencer) return;
  int32_t start = 0, end = 0;
  effect_->GetExtentInSequence(&start, &end);
  int32_t now = sequencer->GetCurrentTime();
  // The end is exclusive: for an effect from 100 to 150, time 149 sends the change and 150 does
  // not.
  if (now >= start && now < end) effect_->NotifyChange(kChangeKeyFrames, 0, kFullQuality);
}
