#pragma once
// The DV playback component: prints a movie to tape on the first DV deck.
// It is found by type, subtype and maker, opened, given its settings one
// call at a time and run; it is closed whatever happened.
//
//   call                  selector  params[0]          params[1]
//   kDVPlaybackSetSelect  0x0A      a setting (below)  its value (pointer-sized)
//   kDVPlaybackRunSelect  0x06      -                  -
//
//   setting                     value                                    unset
//   kDVPlaybackMovie      7000  Handle: the flattened movie (the movie   no movie: Run
//                               atom; it is read at once and the handle  answers
//                               stays the caller's)                      invalidMovie
//   kDVPlaybackRangeStart 7001  movie time where printing starts (>= 0)  0
//   kDVPlaybackRangeLength 7002 movie time printed (>= 1)                to the end
//   kDVPlaybackLeadIn     7003  black frames before the movie (>= 0)     0
//   kDVPlaybackLeadOut    7004  black frames after it (>= 0)             0
//   kDVPlaybackSound      7005  0: silence, else the movie's sound       the sound
//   kDVPlaybackHeldFrames 7006  uint32_t*: gets how often the deck       not told
//                               held a frame because the next was late
//
// Set answers paramErr for an unknown setting or a value out of its range,
// and the movie layer's code for a handle that holds no movie (or one whose
// media files cannot be found). Run blocks until the range is printed:
// noErr; invalidMovie without a movie; invalidTime for a range that is not
// inside the movie; kDVOutDeviceGone when there is no deck, it goes or it
// stops taking frames; userCanceledErr on the abort key; or the movie,
// graphics or codec code of a frame that could not be made. The standard
// (PAL or NTSC) is the movie's (MovieIsPal). Live DV output, when it is on,
// is held off the deck while the print runs. The component never puts the
// deck into record: the user does, before running it.
#include <cstdint>

#include "dv/DVOutput.h"
#include "movie/DVCodecComponents.h"
#include "toolbox/ToolboxTypes.h"

// Its identity, selectors and settings are in movie/DVCodecComponents.h,
// where the engine's call glue reaches them.

namespace dv {

// Registers the playback component (idempotent).
void RegisterDVComponents();

// What the component asks once a frame whether the user pressed the abort
// key; none by default (printing is then stopped only by the deck going).
using AbortPoll = bool (*)();
void SetDVPrintAbortPoll(AbortPoll poll);

}  // namespace dv
