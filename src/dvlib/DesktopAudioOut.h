#pragma once
// The audio monitor's sink on the desktop's sound server, through Qt's
// audio output. It plays the queued buffers in order and hands each back
// (its `done` runs on the interface thread) once every sample of it has been
// taken by the sound server.
#include <memory>

#include "dvlib/AudioOut.h"

// The sound module beside the program that makes the sink: it alone links
// Qt's multimedia libraries, loaded with it on the first call.
inline constexpr char kSoundModuleName[] = "MontaqSound.so";

// The module's maker of sinks, the module loaded on the first call; null
// when it cannot be loaded.
using DesktopSinkMaker = AudioOut* (*)();
DesktopSinkMaker FindDesktopSinkMaker();

// The sink on the default sound output, or null when the machine has no
// sound device or the sound module cannot be loaded (the monitor then plays
// no sound).
std::unique_ptr<AudioOut> MakeDesktopAudioOut();
