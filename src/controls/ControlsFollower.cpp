#include "controls/ControlsFollower.h"

#include "controls/ControlsWindow.h"
#include "controls/FilterPages.h"
#include "controls/WidgetLogic.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "editing/NLSelectionList.h"
#include "model/NLFilter.h"
#include "model/NLQTFilter.h"

namespace controls {
namespace {

// Renders of a shown effect are never held here: a change inside it is
// told as kChangeShown.

bool TimeInside(NLFilter& effect, const NLSequencer& sequencer) {
  int32_t start = 0, end = 0;
  effect.GetExtentInSequence(&start, &end);
  const int32_t now = sequencer.GetCurrentTime();
  return now >= start && now < end;
}

}  // namespace

ControlsFollower::~ControlsFollower() { Follow(nullptr); }

void ControlsFollower::Follow(NLCompositionEditor* editor) {
  NLSequencer* sequencer = editor ? editor->GetSequencer() : nullptr;
  if (editor == editor_ && sequencer == sequencer_) return;
  if (editor_) RemoveDependency(editor_);
  if (sequencer_) RemoveDependency(sequencer_);
  editor_ = editor;
  sequencer_ = sequencer;
  if (editor_) AddDependency(editor_);
  if (sequencer_) AddDependency(sequencer_);
}

void ControlsFollower::UnlinkProvider(CCollaborator* provider) {
  if (provider != nullptr && provider == editor_) editor_ = nullptr;
  if (provider != nullptr && provider == sequencer_) sequencer_ = nullptr;
  CCollaborator::UnlinkProvider(provider);
}

void ControlsFollower::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  if (provider == editor_ && reason == kNoticeEndBatch) {
    EndOfBatch();
    return;
  }
  if (provider == editor_ && reason == kNoticeKeyFramesChanged) {
    // Values changed under the window (undone or redone key frames).
    ShowValuesIfInside();
    return;
  }
  if (provider != sequencer_ || sequencer_ == nullptr) return;
  if ((reason == kNoticeCurrentTrack || reason == kNoticeSelectionDone) && pagesToChoose_) {
    pagesToChoose_(editor_);
    return;
  }
  uint32_t flags = 0;
  if (reason == kNoticeCurrentTime) {
    // The time's flags are a 16-bit word.
    if (const TimeNotice* time = NoticePayload<kNoticeCurrentTime>(reason, info))
      flags = static_cast<uint16_t>(time->flags);
  } else if (reason == kNoticeBeginTracking || reason == kNoticeEndTracking) {
    if (const TrackingNotice* tracking = NoticePayload<kNoticeBeginTracking>(reason, info))
      flags = static_cast<uint32_t>(tracking->argument);
    flags |= 2;
  }
  if (std::optional<TimeNoticeAction> action = state_.OnNotice(reason, flags))
    EffectStep(*action, flags);
}

void ControlsFollower::EffectStep(const TimeNoticeAction& action, uint32_t flags) {
  ControlsWindow* window = window_ ? window_() : nullptr;
  FilterPageList* list = window ? window->Shown() : nullptr;
  if (!(flags & 2) || !sequencer_) return;
  // The single selected effect, when the time comes inside it, refreshes
  // its controls first: an effect of the program's own then shows its pages
  // (its selection may have come while the time lay outside it, or before
  // the window was there to show them).
  NLFilter* selected = sequencer_->GetClipSelection().GetSelectedFilter();
  if (selected && window && (!list || &list->Effect() != selected) && TimeInside(*selected, *sequencer_) &&
      !dynamic_cast<NLQTFilter*>(selected) && !dynamic_cast<NLQTTransition*>(selected)) {
    selected->UpdateControls();
    list = window->Shown();
  }
  if (!list) return;
  NLFilter& effect = list->Effect();
  if (TimeInside(effect, *sequencer_)) {
    list->LoadValues();
    window->Refresh();
    effect.NotifyChange(kChangeShown, 0, action.quality);
  } else {
    effect.SendParameterChanged(kChangeOutside, 0);
    window->Refresh();
  }
}

void ControlsFollower::ShowValuesIfInside() {
  ControlsWindow* window = window_ ? window_() : nullptr;
  FilterPageList* list = window ? window->Shown() : nullptr;
  if (!list || !sequencer_ || !TimeInside(list->Effect(), *sequencer_)) return;
  list->LoadValues();
  window->Refresh();
}

void ControlsFollower::EndOfBatch() {
  ControlsWindow* window = window_ ? window_() : nullptr;
  FilterPageList* list = window ? window->Shown() : nullptr;
  if (!list || !sequencer_) return;
  NLFilter& effect = list->Effect();
  if (TimeInside(effect, *sequencer_)) {
    list->LoadValues();
    window->Refresh();
    effect.NotifyChange(kChangeShown, 0, kFullQuality);
  } else {
    window->Refresh();
  }
}

}  // namespace controls
