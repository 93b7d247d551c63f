#include "controls/AudioControls.h"

#include <cstdio>

#include "controls/WidgetLogic.h"
#include "editing/NLCompositionEditor.h"
#include "media/movie/SoundTrackUtilities.h"

namespace controls {

bool ReportAudioSlider(AudioTarget& target, int32_t item, float reported,
                       const AudioLevels& levels) {
  const int32_t value = RoundHalfAway(reported);
  bool edited = false;
  if (item == kPanItem && levels.clipPan) {
    if (*levels.clipPan == value) return false;
    target.PostNullTask();
    target.SetClipPan(value, *levels.clipPan);
    edited = true;
  } else if (item == kClipVolumeItem && levels.clipVolume) {
    if (*levels.clipVolume == value) return false;
    target.PostNullTask();
    target.SetClipVolume(value, *levels.clipVolume);
    edited = true;
  } else if (item == kTrackVolumeItem) {
    if (levels.trackVolume != value) {
      target.PostNullTask();
      target.SetTrackVolume(value, levels.trackVolume);
      edited = true;
    }
  } else {
    return false;  // a clip control without a clip
  }
  target.RebuildChangeTimes();
  return edited;
}

void ResetAudioControls(AudioTarget& target) {
  target.PostNullTask();
  target.SetAudioControls();
}

const std::vector<int32_t>& ClipOnlyItems() {
  static const std::vector<int32_t> items = {1025, 1030, 1046, 1026, 1028, 1047, 1048};
  return items;
}

std::string PanText(int32_t pan) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", RoundHalfAway(pan * 0.78125));
  return text;
}

void EditorAudioTarget::PostNullTask() {
  if (NLCompositionEditor* editor = NLCompositionEditor::GetCurrent()) editor->PostTask(nullptr);
}

void EditorAudioTarget::SetClipPan(int32_t newPan, int32_t oldPan) {
  if (NLCompositionEditor* editor = NLCompositionEditor::GetCurrent(); editor && clip_)
    editor->SetClipPan(clip_, newPan, oldPan);
}

void EditorAudioTarget::SetClipVolume(int32_t newLevel, int32_t oldLevel) {
  if (NLCompositionEditor* editor = NLCompositionEditor::GetCurrent(); editor && clip_)
    editor->SetClipVolume(clip_, newLevel, oldLevel, enclosing_);
}

void EditorAudioTarget::SetTrackVolume(int32_t newLevel, int32_t oldLevel) {
  if (NLCompositionEditor* editor = NLCompositionEditor::GetCurrent())
    editor->SetTrackVolume(composition_, track_, newLevel, oldLevel);
}

void EditorAudioTarget::SetAudioControls() {
  if (NLCompositionEditor* editor = NLCompositionEditor::GetCurrent())
    editor->SetAudioControls(track_);
}

void EditorAudioTarget::RebuildChangeTimes() { BuildAudioChangeTimes(); }

}  // namespace controls
