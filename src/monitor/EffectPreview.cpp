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
  return start + static_cast<int32_t>(std::floor(ticks / (60.0 / framesPerSecond)));
}

MonitorGuides GuidesFor(int width, int height) {
  MonitorGuides g{};
  // Single precision, truncated, as the guides have always been placed.
  g.dx = static_cast<int>(0.05f * static_cast<float>(width));
  g.dy = static_cast<int>(0.05f * static_cast<float>(height));
  g.titleInset[0] = 2 * g.dx;
  g.titleInset[1] = 2 * g.dy;
  g.actionInset[0] = g.dx;
  g.actionInset[1] = g.dy;
  return g;
}
