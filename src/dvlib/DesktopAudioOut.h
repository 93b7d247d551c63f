#pragma once
// The audio monitor's sink on the desktop's sound server, through Qt's
// audio output. It plays the queued buffers in order and hands each back
// (its `done` runs on the interface thread) once every sample of it has been
// taken by the sound server.
#include <memory>

#include "dvlib/AudioOut.h"

// The sink on the default sound output, or null when the machine has no
// sound device (the monitor then keeps its recording sink and stays silent).
std::unique_ptr<AudioOut> MakeDesktopAudioOut();
