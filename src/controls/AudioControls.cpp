/*
 * Turns slider reports and typed readout text into whole-number audio levels, and sends real
 * changes to an AudioTarget. The caller supplies the model's present values, which serve both to
 * detect a change and as the old values of the edit. EditorAudioTarget passes the calls on to
 * whichever composition editor is current at that moment. Each edit runs in the same order: null
 * task, setter, then the rebuild of the change times.
 */
#include "controls/AudioControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controls/WidgetLogic.h"
#include "editing/NLCompositionEditor.h"
#include "media/movie/SoundTrackUtilities.h"

namespace controls {

bool ReportAudioSlider(AudioTarget& target, int32_t item, float reported,
                       const AudioLevels& levels) {
  // Rounded first, so the comparisons below are between whole numbers and a fraction of a step
  // does not by itself make an edit.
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
    // An unchanged track volume posts no edit but still reaches RebuildChangeTimes below, whereas
    // an unchanged clip value returns before it.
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
  // The factor is 100 / 128: a pan of 64 reads 50, and -128 reads -100.
  std::snprintf(text, sizeof text, "%d", RoundHalfAway(pan * 0.78125));
  return text;
}

namespace {

// strtod also accepts "inf" and "-inf", which pass through here for the callers to judge; NaN is
// refused. "-6 dB" gives -6, while "6x" gives nothing.
std::optional<double> NumberOfText(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end == begin || std::isnan(value)) return std::nullopt;
  // Only blanks or the unit may follow the number.
  for (; *end != 0; ++end)
    if (*end != ' ' && *end != 'd' && *end != 'D' && *end != 'b' && *end != 'B') return std::nullopt;
  return value;
}

}  // namespace

std::optional<int32_t> LevelOfDecibelText(const std::string& text) {
  const std::optional<double> decibels = NumberOfText(text);
  if (!decibels) return std::nullopt;
  if (*decibels <= -100.0) return 0;
  // 0 dB gives 256 and 6 dB gives 511; 10 dB would be about 810 and is held at 512, as is "inf".
  return RoundHalfAway(std::clamp(256.0 * std::pow(10.0, *decibels * 0.05), 0.0, 512.0));
}

std::optional<int32_t> PanOfText(const std::string& text) {
  const std::optional<double> shown = NumberOfText(text);
  // Unlike a level, a pan has no meaning for infinity, so it is refused instead of being clamped
  // to one side.
  if (!shown || !std::isfinite(*shown)) return std::nullopt;
  return RoundHalfAway(std::clamp(*shown / 0.78125, -128.0, 128.0));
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
