#pragma once
// The isochronous buffer set (slot 6): frame regions of our own memory that
// the driver fills (receive) or sends (transmit), grouped in buffers of
// consecutive frames so a whole buffer can go to disk in one write.
#include <cstdint>

#include "dvlib/DVHandle.h"

constexpr int kMaxFramesPerBuffer = 15;
// The most frames a buffer of the system holds.
constexpr int16_t MaxFramesPerBuffer(bool pal) { return pal ? 8 : 15; }

// The frames of one buffer taken so far, to be written as one piece.
struct DVFrameGroup {
  int16_t buffer = -1;       // index of the buffer, -1 when empty
  uint8_t* first = nullptr;  // its first frame
  int16_t frames = 0;
  uint32_t bytes = 0;
  bool full = false;  // the buffer's last frame is in
};

struct DVDMAStatistics {
  uint32_t damaged = 0;  // the shared record's word at 20
  uint32_t lost = 0;     // at 32
  uint32_t dropped = 0;  // at 36
  uint32_t taken = 0;    // frames we took
  uint32_t lostUnknown = 0;  // gaps of which it is not known how many frames they lost (at 4)
};

// Buffers of `framesPerBuffer` frames, at most 8 (PAL) or 15 (NTSC).
// kDVNoSession when no session runs yet: the buffers stay, and are
// registered when one starts.
DVErr AllocateIsoBuffers(DVHandle h, int16_t bufferCount, int16_t framesPerBuffer);
DVErr FreeIsoBuffers(DVHandle h);
DVErr BuildIsoSet(DVHandle h);
DVErr SetupIsoReceive(DVHandle h);
DVErr SetupIsoTransmit(DVHandle h);
DVErr StartIsoDMA(DVHandle h);
DVErr StopIsoDMA(DVHandle h);
DVErr ShutdownIsoTransfer(DVHandle h);
// After a new session: the set is made again, and the direction and DMA
// that ran before are set up and started again.
DVErr RestoreIsoTransfer(DVHandle h);
// The device went away: nothing of the driver's is kept.
DVErr ClearIsoDriverFields(DVHandle h);
// False once the device of the set went away (or was let go) until a new
// session builds the set again.
bool IsIsoSetLive(DVHandle h);
// Whether the driver could not make the receiving set's connection again
// after a bus reset: no frame will come.
bool IsIsoConnectionLost(DVHandle h);
DVErr GetIsoBufferCount(DVHandle h, int16_t* count);
int16_t GetIsoFramesPerBuffer(DVHandle h);
int32_t GetPendingDMAInterrupts(DVHandle h);
// One frame from the driver (kDVNoPack when none). The header's DSF bit is
// set to the handle's system on the way.
DVErr GetDMAFrameOut(DVHandle h, uint32_t* token, uint8_t** frame, uint32_t* length);
DVErr PutDMAFrameIn(DVHandle h, uint32_t token);
// Keeps a frame taken out with GetDMAFrameOut for the next group, which
// starts with it (a frame looked at before a capture is not lost to it);
// the next GetDMAFrameOut gives it back instead.
DVErr KeepDMAFrame(DVHandle h, uint32_t token, uint8_t* frame);
DVErr TakeFrameIntoGroup(DVHandle h, DVFrameGroup* group);
DVErr ReleaseFrameGroup(DVHandle h, DVFrameGroup* group);
DVErr DrainDMAFrames(DVHandle h);
DVErr SnapshotDMAStatistics(DVHandle h);
// Counts since the last snapshot.
DVErr GetDMAStatistics(DVHandle h, DVDMAStatistics* out);
