#pragma once
// The sound service of the plug-in host: two sound buffers mixed into the
// first. It runs under the host's guard like the pixel services: 0, -50
// bad parameter, -108 out of memory, or a movie or sound error passed
// through; never a throw.
#include <cstdint>

#include "toolbox/Memory.h"

// Mixes the sound resources ('snd ') in two handles into the first: both
// are laid in parallel from time 0 into a temporary movie (time scale the
// larger of their rates), whose mixed sound becomes uncompressed samples at
// the project's sound rate. The first handle is never grown (a plug-in may
// hold it locked): a mix longer than it holds is cut to the whole frames
// that fit, its header saying so, and a handle too small for even the
// header is refused (-50) with nothing written. A shorter mix leaves the
// handle's size where the handle is locked and shrinks it otherwise. The
// temporary movie and its file are gone afterwards, whatever happens.
int32_t HostMixSoundBuffers(Handle first, Handle second);
