#pragma once
// The waveforms of the track list's sound tracks, drawn from the
// composition movie's sound tracks: a track shows its sound over the times
// asked, one column a pixel, in black over the clips.
#include <functional>

#include "sequencer/TrackListModel.h"

class NLCompositionMovie;
class NLNInputFilter;

namespace seq {

// The painter the track list installs for the composition; `movie` finds
// the composition movie (empty: the one the composition keeps). It draws
// nothing while there is no movie or the track has no sound, and never
// throws (a movie error leaves the row as it was).
TrackListModel::WaveformPainter CompositionWaveformPainter(
    NLNInputFilter* composition, std::function<NLCompositionMovie*()> movie = {});

}  // namespace seq
