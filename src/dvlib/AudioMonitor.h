#pragma once
// The audio monitor (slot 7): the incoming sound of a capture played as it
// arrives, through three buffers that go round between us and the sink.
#include <cstdint>

#include "dvlib/DVHandle.h"

DVErr OpenAudioMonitor(DVHandle h);
DVErr CloseAudioMonitor(DVHandle h);
// Queues `frames` stereo sample frames (16-bit big-endian, as captured);
// when all three buffers are still playing the sound is skipped.
DVErr QueueMonitorSound(DVHandle h, const uint8_t* samples, int32_t frames, int32_t rate);
DVErr StopAudioMonitor(DVHandle h);
// Buffers free for the next sound (3 when nothing plays).
int AudioMonitorFreeBuffers(DVHandle h);
