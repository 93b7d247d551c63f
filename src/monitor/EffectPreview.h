#pragma once
// The effect preview's rules that need no window: the frame rendered for
// the preview with the top track's flag 1 set aside for the render, and
// the frame play-through shows at each tick.
#include <cstdint>
#include <functional>

class NLTrack;

// Renders one preview frame with the track's flag 1 (its enabled bit)
// cleared; the flag is given back however the render ends, so a failed
// render never leaves the track changed in the project. A null track
// renders with nothing set aside. Failures of the render go on to the
// caller.
void RenderWithTrackSetAside(NLTrack* track, const std::function<void()>& render);

// The frame play-through shows `ticks` sixtieths of a second after it
// began at `start`, at `framesPerSecond`; a rate that is not positive
// stays on the start frame.
int32_t PlayThroughFrame(int32_t start, uint32_t ticks, double framesPerSecond);

