/*
 * Disables a track around a render callback, and turns elapsed ticks into a frame number.
 */
#include "monitor/EffectPreview.h"

#include <cmath>

#include "model/NLTrack.h"

void RenderWithTrackSetAside(NLTrack* track, const std::function<void()>& render) {
  if (!track) {
    render();
    return;
  }
  struct Restore {
    NLTrack* track;
    bool was;
    ~Restore() { track->SetEnabled(was); }
  } restore{track, track->IsEnabled()};
  track->SetEnabled(false);
  render();
}

int32_t PlayThroughFrame(int32_t start, uint32_t ticks, double framesPerSecond) {
  if (!(framesPerSecond > 0)) return start;
  // At 30 frames a second a frame lasts 2 ticks, so 5 ticks give start + 2.
  return start + static_cast<int32_t>(std::floor(ticks / (60.0 / framesPerSecond)));
}

