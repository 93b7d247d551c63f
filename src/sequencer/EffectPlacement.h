#pragma once
// Where a title or filter dragged from the effects window can go, and what
// the user is told on letting go of one where it cannot: why, and where it
// can. A filter goes on an effect row (FX) of an ordinary track of its own
// kind; the render tracks (VP, AP) take none.
#include <cstdint>
#include <functional>
#include <string>

class NLNInputFilter;

namespace seq {

// The texts of the advice (resource strings; "%s" a track's label).
enum : long {
  kStrFilterOnRenderTrack = 21033,   // %s is a render track
  kStrVideoFilterOnSound = 21034,    // %s is a sound track
  kStrSoundFilterOnVideo = 21035,    // %s is a video track
  kStrFilterAmongClips = 21036,      // the clips' row of %s
  kStrFilterGoesOnFxOf = 21037,      // the FX row of %s takes it
  kStrFilterAddEffectTrack = 21038,  // %s can be given an FX row
  kStrFilterAddVideoTrack = 21039,   // no ordinary video track
  kStrFilterAddSoundTrack = 21040,   // no ordinary sound track
};

// What to tell a user who let go of a filter of `kind` (1 video, 2 sound)
// on row `row` (0 the clips' row) of track `track`: empty when it can go
// there, or when no track is there (nothing to say).
std::string EffectPlacementAdvice(const NLNInputFilter& composition, int32_t track, int32_t row,
                                  short kind, const std::function<std::string(long)>& loadString);

}  // namespace seq
