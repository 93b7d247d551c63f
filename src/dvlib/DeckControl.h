#pragma once
// Tape-deck commands over AV/C (the tape recorder/player subunit), the
// transport state with a short cache, the deck's timecode, and cueing: a
// shuttle to a target timecode that learns how far the deck coasts after
// each slow-down. Time is counted in 1/60-second ticks of the clock seam.
#include <cstdint>

#include "dvlib/DVHandle.h"

// The library's transport modes.
enum DeckMode : int16_t {
  kDeckUnknown = -1,
  kDeckRecord = 0,
  kDeckRecordPause = 1,
  kDeckFastForwardPlay = 2,
  kDeckSlowForward = 3,
  kDeckFastReversePlay = 4,
  kDeckSlowReverse = 5,
  kDeckPlay = 6,
  kDeckPlayPause = 7,
  kDeckPlayReverse = 8,
  kDeckReversePause = 9,
  kDeckStop = 10,
  kDeckRewind = 11,
  kDeckFastForward = 12,
  kDeckNextFrame = 13,
  kDeckPreviousFrame = 14,
};

// AV/C response codes.
enum AVCResponse : uint8_t {
  kAVCNotImplemented = 0x08,
  kAVCAccepted = 0x09,
  kAVCRejected = 0x0A,
  kAVCInTransition = 0x0B,
  kAVCStable = 0x0C,
  kAVCInterim = 0x0F,
};

DVErr OpenDeckControl(DVHandle h);
DVErr CloseDeckControl(DVHandle h);
DVErr SendTapeCommand(DVFWRef session, uint8_t opcode, uint8_t operand);

DVErr DeckRecord(DVHandle h);
DVErr DeckRecordPause(DVHandle h);
DVErr DeckFastForwardPlay(DVHandle h);
DVErr DeckSlowForward(DVHandle h);
DVErr DeckFastReversePlay(DVHandle h);
DVErr DeckSlowReverse(DVHandle h);
DVErr DeckPlay(DVHandle h);
DVErr DeckPlayPause(DVHandle h);
DVErr DeckPlayReverse(DVHandle h);
DVErr DeckReversePause(DVHandle h);
DVErr DeckStop(DVHandle h);
DVErr DeckRewind(DVHandle h);
DVErr DeckFastForward(DVHandle h);
DVErr DeckNextFrame(DVHandle h);
DVErr DeckPreviousFrame(DVHandle h);
// The command of a mode (0..14); paramErr for another.
DVErr DeckCommand(DVHandle h, int16_t mode);

// The mode of a STABLE transport-state answer (opcode, operand).
int16_t DecodeTransportState(uint8_t opcode, uint8_t operand);
DVErr GetTransportMode(DVHandle h, int16_t* mode);
DVErr GetCachedTransportMode(DVHandle h, int16_t* mode);
DVErr SetTransportMode(DVHandle h, int16_t mode, uint32_t timeoutTicks);
// Hours, minutes, seconds, frames; kDVRejected when the tape has no timecode.
DVErr ReadDeckTimecode(DVHandle h, uint8_t hmsf[4]);
// The timecode of the last frame recorded on the tape, where the device can
// tell it; kDVNotImplemented when it cannot, kDVRejected when the tape
// holds no recording.
DVErr ReadDeckTapeEnd(DVHandle h, uint8_t hmsf[4]);

DVErr StartDeckCue(DVHandle h, const uint8_t target[4], bool frameStepAllowed);
DVErr DeckCueIdle(DVHandle h);
DVErr DeckCueFrameArrived(DVHandle h, const uint8_t* frame);
// For a cue to a pre-roll point: the in point the pre-roll leads to. Where
// the target falls in a jump of the timecode (on no frame of the tape), the
// cue comes to the first frame after the jump instead, when that is no later
// than this; without it the cue keeps to its target.
// When the limit falls in that jump as well (no frame of the tape holds the
// in point either), the first frame after the jump is the nearest to it:
// the cue comes to the run of timecode before the jump instead, as far
// before the jump as the target lies before the limit, so that the deck
// rolls into that frame as the tape plays.
DVErr SetDeckCueLimit(DVHandle h, const uint8_t limit[4]);
// Whether the cue found its limit in a jump so.
bool DeckCueLimitInJump(DVHandle h);
bool IsDeckCueDone(DVHandle h);
DVErr CancelDeckCue(DVHandle h);
// How a cue under way goes, for its display: the timecode it heads for,
// the deck's last reading (when one came since it started: over blank tape
// none does) and how long it has run, in ticks (60 a second); `active`
// false when no cue runs. kDVNotOpen without a deck.
struct DeckCueProgress {
  bool active = false;
  uint8_t target[4] = {};
  bool read = false;
  uint8_t deck[4] = {};
  uint32_t ticks = 0;
};
DVErr GetDeckCueProgress(DVHandle h, DeckCueProgress* progress);
// The learned distance thresholds (frames), for the deck panel and tests.
DVErr GetDeckCueThresholds(DVHandle h, int32_t thresholds[4]);
