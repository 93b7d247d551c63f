#pragma once
// The waveforms of the track list's sound tracks, drawn from the
// composition movie's sound tracks: a track shows its sound over the times
// asked, one column a pixel, in black over the clips.
#include "sequencer/TrackListModel.h"

class NLNInputFilter;

namespace seq {

// The painter the track list installs for the composition; it draws
// nothing while the composition has no movie or the track no sound, and
// never throws (a movie error leaves the row as it was).
TrackListModel::WaveformPainter CompositionWaveformPainter(NLNInputFilter* composition);

}  // namespace seq
