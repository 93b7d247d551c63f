#include "dvlib/DeckControl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dvlib/DVFrame.h"
#include "dvlib/DVTicks.h"
#include "dvlib/DVTimecodes.h"
#include "foundation/Timecode.h"

using dvlib::FrameCount;
using dvlib::TimecodeFromCount;
using dvlib::TickBefore;
using dvlib::Ticks;

namespace {

struct DeckRecordObject final : DVSlotObject {
  uint32_t statusValidUntil = 0;
  int16_t cachedMode = kDeckUnknown;
  TimecodeContext* timecode = nullptr;
  bool cueActive = false;
  bool frameStep = false;
  uint8_t target[4] = {};
  uint8_t lastTimecode[4] = {};
  uint32_t lastTimecodeTick = 0;
  int16_t shuttle = 0;
  int16_t previousShuttle = 0;
  uint32_t lastMoveTick = 0;  // also the phase tick of the tape search
  uint32_t startTick = 0;
  uint32_t speedHoldUntil = 0;
  uint32_t slowDownTick = 0;
  uint8_t slowDownTimecode[4] = {};
  bool learnPending = false;
  bool firstLearn = true;
  int32_t thresholds[4] = {0, 30, 180, 1500};
  bool initialSearch = false;
  int16_t searchPhase = 0;
  DVFWRef cueDevice = 0;  // the deck the cue runs on
  // Blank tape met beyond an end of the recording near the target: the cue
  // plays back into the recording and, from there, never rolls towards
  // that blank again.
  int8_t travel = 0;         // which way the timecode last moved: 1 forward, -1 back
  int32_t lastDistance = 0;  // frames to the target at the last seek step
  int8_t blankSide = 0;      // the blank met: -1 before the recording, 1 after it
  bool fromBlank = false;    // playing out of the blank, no timecode read yet
  // Recordings that follow one another with no blank between each have a
  // timecode of their own: where the timecode jumps, the deck crossed into
  // another recording. The target's side is then that of the reading before
  // the jump (`across`, while the deck is beyond such a crossing; 0: the
  // timecode tells), and distances between recordings mean nothing, so the
  // rest of the cue goes no faster than play, whose coast stays short.
  bool haveReading = false;
  bool crossed = false;
  int8_t across = 0;
  // The timecode and play speed of the last frame that came during the
  // cue. Two frames (or readings) on either side of the target with a jump
  // of the timecode between them show that no frame of the tape there
  // holds the target: a cue with a limit then heads for the first frame
  // after the jump (`moved`), see TargetAcrossJump.
  bool haveFrame = false;
  int32_t lastFrame = 0;
  int32_t lastFrameSpeed = -1;  // 65536 for play speed, -1 unknown
  bool moved = false;
  int32_t gapLow = 0;  // the last timecode seen before the jump
  // The target as asked, and the latest frame the cue may move it to (the
  // point the pre-roll leads to); without a limit the target stays.
  int32_t asked = 0;
  bool haveLimit = false;
  int32_t limit = 0;
  // The limit lies in a rising jump: the target moved before the jump.
  bool limitInJump = false;
  // A frame between the target and the limit was seen.
  bool limitHeld = false;
};

DeckRecordObject* Deck(DVHandle h) { return DVSlotAs<DeckRecordObject>(h, kDVSlotDeck); }

struct Command {
  uint8_t opcode, operand;
  bool cacheBefore;
  int16_t onRejected;  // mode sent before trying once more; -1 none
};
constexpr Command kCommands[15] = {
    {0xC2, 0x75, true, -1},
    {0xC2, 0x7D, true, -1},
    {0xC3, 0x3F, false, kDeckPlay},
    {0xC3, 0x31, true, -1},
    {0xC3, 0x4F, false, kDeckPlayReverse},
    {0xC3, 0x41, true, -1},
    {0xC3, 0x75, false, kDeckStop},
    {0xC3, 0x7D, false, kDeckPlay},
    {0xC3, 0x65, false, kDeckPlay},
    {0xC3, 0x6D, false, kDeckPlayReverse},
    {0xC4, 0x60, true, -1},
    {0xC4, 0x65, true, -1},
    {0xC4, 0x75, true, -1},
    {0xC3, 0x30, false, -1},
    {0xC3, 0x40, false, -1},
};

int BcdByte(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// STATUS exchanges of `length` bytes (each built in a 40-byte buffer
// filled with 0xFF first) until `answer` says the loop is over, the 6-tick
// deadline has come or ten retries are spent; `answer` gets the driver's
// result, the response and the session and sets the result.
template <class Answer>
DVErr StatusLoop(DVHandle h, uint32_t length, uint8_t opcode, uint8_t operand, Answer answer) {
  const uint32_t deadline = Ticks() + 6;
  int tries = 10;
  DVErr result = kDVNoErr;
  for (;;) {
    const DVFWRef session = GetDeckSessionRef(h);
    if (session == 0) return kDVNoSession;
    uint8_t frame[40];
    std::memset(frame, 0xFF, sizeof frame);
    frame[0] = 0x01, frame[1] = 0x20, frame[2] = opcode, frame[3] = operand;
    const DVFWErr err = DoDVFWFCP(frame, length, 0, session);
    const bool ended = answer(err, frame, session, &result);
    --tries;
    if (ended || !TickBefore(Ticks(), deadline) || tries < 0) break;
  }
  return result;
}

}  // namespace

DVErr OpenDeckControl(DVHandle h) {
  return OpenDVSlot<DeckRecordObject>(h, kDVSlotDeck, [h](DeckRecordObject& d) -> DVErr {
    d.statusValidUntil = Ticks();
    if (OSErr err = NewTimecodeContext(&d.timecode)) return err;
    return SetTimecodeRate(d.timecode, h->pal ? 25 : 30, !h->pal);
  });
}

DVErr CloseDeckControl(DVHandle h) {
  return CloseDVSlot<DeckRecordObject>(
      h, kDVSlotDeck, [](DeckRecordObject& d) { DisposeTimecodeContext(&d.timecode); });
}

DVErr SendTapeCommand(DVFWRef session, uint8_t opcode, uint8_t operand) {
  if (session == 0) return kDVNoSession;
  uint8_t frame[40];
  const uint32_t deadline = Ticks() + 60;
  int tries = 10;
  DVErr result = kDVNoErr;
  for (;;) {
    std::memset(frame, 0xFF, sizeof frame);
    frame[0] = 0x00, frame[1] = 0x20, frame[2] = opcode, frame[3] = operand;
    const DVFWErr err = DoDVFWFCP(frame, 4, 0, session);
    bool ended = false;
    if (err == kDVFWNoErr) {
      result = frame[0] == kAVCNotImplemented ? kDVNotImplemented
               : frame[0] == kAVCRejected     ? kDVRejected
                                              : kDVNoErr;
      ended = result != kDVNoErr;
    } else {
      result = err;
      if (err == kDVFWBusy) dvlib::SpinTicks(3);
    }
    --tries;
    if (result == kDVNoErr || ended || !TickBefore(Ticks(), deadline) || tries < 0) break;
  }
  if (result == kDVBusy) {
    // A deck that stays busy for a second is taken to have accepted.
    std::fprintf(stderr, "DV deck stayed busy; command %02X %02X taken as accepted\n", opcode,
                 operand);
    result = kDVNoErr;
  }
  return result;
}

DVErr DeckCommand(DVHandle h, int16_t mode) {
  if (!h) return paramErr;
  if (mode < 0 || mode > kDeckPreviousFrame) return paramErr;
  const Command& c = kCommands[mode];
  DeckRecordObject* d = Deck(h);
  if (d && c.cacheBefore) d->cachedMode = mode;
  DVErr result = SendTapeCommand(GetDeckSessionRef(h), c.opcode, c.operand);
  if (result == kDVRejected && c.onRejected >= 0) {
    DeckCommand(h, c.onRejected);
    result = SendTapeCommand(GetDeckSessionRef(h), c.opcode, c.operand);
  } else if (result == kDVNotImplemented &&
             (mode == kDeckNextFrame || mode == kDeckPreviousFrame)) {
    // Without frame steps: the slowest speed, then pause.
    const bool forward = mode == kDeckNextFrame;
    DeckCommand(h, forward ? kDeckSlowForward : kDeckSlowReverse);
    result = DeckCommand(h, forward ? kDeckPlayPause : kDeckReversePause);
  }
  if (d && !c.cacheBefore) d->cachedMode = mode;
  return result;
}

DVErr DeckRecord(DVHandle h) { return DeckCommand(h, kDeckRecord); }
DVErr DeckRecordPause(DVHandle h) { return DeckCommand(h, kDeckRecordPause); }
DVErr DeckFastForwardPlay(DVHandle h) { return DeckCommand(h, kDeckFastForwardPlay); }
DVErr DeckSlowForward(DVHandle h) { return DeckCommand(h, kDeckSlowForward); }
DVErr DeckFastReversePlay(DVHandle h) { return DeckCommand(h, kDeckFastReversePlay); }
DVErr DeckSlowReverse(DVHandle h) { return DeckCommand(h, kDeckSlowReverse); }
DVErr DeckPlay(DVHandle h) { return DeckCommand(h, kDeckPlay); }
DVErr DeckPlayPause(DVHandle h) { return DeckCommand(h, kDeckPlayPause); }
DVErr DeckPlayReverse(DVHandle h) { return DeckCommand(h, kDeckPlayReverse); }
DVErr DeckReversePause(DVHandle h) { return DeckCommand(h, kDeckReversePause); }
DVErr DeckStop(DVHandle h) { return DeckCommand(h, kDeckStop); }
DVErr DeckRewind(DVHandle h) { return DeckCommand(h, kDeckRewind); }
DVErr DeckFastForward(DVHandle h) { return DeckCommand(h, kDeckFastForward); }
DVErr DeckNextFrame(DVHandle h) { return DeckCommand(h, kDeckNextFrame); }
DVErr DeckPreviousFrame(DVHandle h) { return DeckCommand(h, kDeckPreviousFrame); }

int16_t DecodeTransportState(uint8_t opcode, uint8_t operand) {
  if (opcode == 0xC2)
    return operand == 0x75 ? kDeckRecord : operand == 0x7D ? kDeckRecordPause : kDeckUnknown;
  if (opcode == 0xC4) {
    return operand == 0x60   ? kDeckStop
           : operand == 0x65 ? kDeckRewind
           : operand == 0x75 ? kDeckFastForward
                             : kDeckUnknown;
  }
  if (opcode != 0xC3) return kDeckUnknown;
  if (operand >= 0x39 && operand <= 0x3F) return kDeckFastForwardPlay;
  if (operand >= 0x31 && operand <= 0x37) return kDeckSlowForward;
  if (operand >= 0x49 && operand <= 0x4F) return kDeckFastReversePlay;
  if (operand >= 0x41 && operand <= 0x47) return kDeckSlowReverse;
  switch (operand) {
    case 0x75:
      return kDeckPlay;
    case 0x7D:
      return kDeckPlayPause;
    case 0x65:
      return kDeckPlayReverse;
    case 0x6D:
      return kDeckReversePause;
    case 0x30:
      return kDeckNextFrame;
    case 0x40:
      return kDeckPreviousFrame;
    default:
      return kDeckUnknown;  // PLAY X1 (0x38, 0x48) among them
  }
}

DVErr GetTransportMode(DVHandle h, int16_t* mode) {
  if (!h || !mode) return paramErr;
  DeckRecordObject* d = Deck(h);
  if (!d) return kDVNotOpen;
  if (TickBefore(Ticks(), d->statusValidUntil)) {
    *mode = d->cachedMode;
    return kDVNoErr;
  }
  d->statusValidUntil = Ticks() + 20;
  *mode = kDeckUnknown;
  const DVErr result = StatusLoop(
      h, 4, 0xD0, 0x7F, [&](DVFWErr err, const uint8_t* frame, DVFWRef session, DVErr* r) {
        if (err == kDVFWNoErr && frame[0] == kAVCStable) {
          *mode = d->cachedMode = DecodeTransportState(frame[2], frame[3]);
          *r = kDVNoErr;
          return true;
        }
        // Any other answer without a driver error also ends here, the mode unknown.
        *r = err;
        if (err != kDVFWNoErr && err != kDVFWBusy) *r = FlushDVFWGRF(session);
        if (err == kDVFWBusy) dvlib::SpinTicks(1);
        return *r == kDVNoErr;
      });
  return result == kDVBusy ? DVErr(kDVNoErr) : result;
}

DVErr GetCachedTransportMode(DVHandle h, int16_t* mode) {
  if (!h || !mode) return paramErr;
  DeckRecordObject* d = Deck(h);
  if (!d) {
    *mode = kDeckUnknown;
    return kDVNotOpen;
  }
  *mode = d->cachedMode;
  return kDVNoErr;
}

DVErr SetTransportMode(DVHandle h, int16_t mode, uint32_t timeout) {
  if (!h) return paramErr;
  int16_t current = kDeckUnknown;
  DVErr result = GetTransportMode(h, &current);
  if (current == mode) return result;
  if (mode >= 0 && mode <= kDeckPreviousFrame) {
    if (DVErr err = DeckCommand(h, mode)) return err;
  }
  const uint32_t start = Ticks();
  do {
    dvlib::DelayTicks(10);
    result = GetTransportMode(h, &current);
  } while (current != mode && result == kDVNoErr && TickBefore(Ticks(), start + timeout));
  return result;
}

DVErr ReadDeckTimecode(DVHandle h, uint8_t hmsf[4]) {
  if (!h || !hmsf) return paramErr;
  if (!Deck(h)) return kDVNotOpen;
  return StatusLoop(h, 8, 0x51, 0x71, [&](DVFWErr err, const uint8_t* frame, DVFWRef, DVErr* r) {
    if (err == kDVFWNoErr && frame[0] == kAVCStable) {
      if (frame[4] == 0xFF && frame[5] == 0xFF && frame[6] == 0xFF && frame[7] == 0xFF) {
        *r = kDVRejected;  // no timecode on the tape
      } else {
        hmsf[0] = uint8_t(BcdByte(frame[7])), hmsf[1] = uint8_t(BcdByte(frame[6]));
        hmsf[2] = uint8_t(BcdByte(frame[5])), hmsf[3] = uint8_t(BcdByte(frame[4]));
        *r = kDVNoErr;
      }
      return true;
    }
    if (err == kDVFWNoErr && frame[0] == kAVCNotImplemented) {
      *r = kDVNotImplemented;
      return true;
    }
    // REJECTED, and any answer that carries no timecode yet (interim, in
    // transition): no timecode this time; ask again until the deadline.
    *r = err == kDVFWNoErr ? DVErr(kDVRejected) : err;
    if (err == kDVFWBusy) dvlib::SpinTicks(1);
    return false;
  });
}

DVErr ReadDeckTapeEnd(DVHandle h, uint8_t hmsf[4]) {
  if (!h || !hmsf) return paramErr;
  if (!Deck(h)) return kDVNotOpen;
  const DVFWRef session = GetDeckSessionRef(h);
  if (session == 0) return kDVNoSession;
  switch (const DVFWErr err = GetDVFWTapeEnd(hmsf, session)) {
    case kDVFWNoErr: return kDVNoErr;
    case kDVFWUnsupported: return kDVNotImplemented;
    case kDVFWRegionError: return kDVRejected;
    default: return err;
  }
}

// ---------------------------------------------------------------- cueing

namespace {

int16_t SpeedForDistance(const DeckRecordObject& d, int32_t distance) {
  int16_t speed = 0;
  int32_t sum = 0;
  for (int i = 0; i < 4; ++i) {
    sum += d.thresholds[i];
    if (distance >= sum) speed = int16_t(i);
  }
  return speed;
}

void SetShuttleSpeed(DVHandle h, DeckRecordObject& d, int16_t speed, const uint8_t current[4]) {
  speed = std::clamp<int16_t>(speed, -3, 3);
  const uint32_t now = Ticks();
  if (TickBefore(now, d.speedHoldUntil) && speed == d.shuttle) return;
  d.speedHoldUntil = now + 60;
  if (std::abs(speed) < std::abs(d.shuttle)) {
    d.slowDownTick = now;
    std::memcpy(d.slowDownTimecode, current, 4);
    if (std::abs(speed) != 3) d.learnPending = true;
  }
  if (speed != d.shuttle) {
    // Winding stops before the next command.
    if (d.shuttle == 3) DeckPlayPause(h);
    if (d.shuttle == -3) DeckReversePause(h);
  }
  static const int16_t kModes[7] = {kDeckRewind, kDeckFastReversePlay, kDeckPlayReverse, -1,
                                    kDeckPlay,   kDeckFastForwardPlay, kDeckFastForward};
  const int16_t mode =
      speed == 0 ? int16_t(d.shuttle < 1 ? kDeckReversePause : kDeckPlayPause) : kModes[speed + 3];
  DeckCommand(h, mode);
  // The speed sent again each second is no change: the speed before the
  // last slow-down must survive it, or the coast is measured the wrong way.
  if (speed != d.shuttle) {
    d.previousShuttle = d.shuttle;
    d.shuttle = speed;
  }
}

// A jump of the timecode this large between two readings is no movement of
// the deck: it crossed from one recording into another.
constexpr int32_t kCrossingFrames = 25 * 60 * 2;

// The timecode jumped from `low` to `high` between two frames or readings
// that lie `step` frames of tape apart at most (`rising`: the timecode
// rose along the tape there). When the target as asked falls between them,
// no frame of the tape here holds it: the cue heads for the first frame
// after the jump instead, as near as the tape allows, when that is no later
// than the cue's limit. When the limit falls in a rising jump as well, no
// frame holds the in point either, and the first frame after the jump is
// the first of the range: the deck rolls into it from the run of timecode
// before the jump, as far before the jump as the target was before the
// limit, so that it comes as the tape plays.
void TargetAcrossJump(DeckRecordObject& d, int32_t low, int32_t high, int32_t step, bool rising) {
  // A frame seen between the target and the limit is on the tape: the
  // limit lies in no jump that comes before it.
  for (const int32_t seen : {low, high})
    if (d.haveLimit && d.asked < seen && seen <= d.limit) d.limitHeld = true;
  if (!d.haveLimit || d.limitInJump || !(low < d.asked && d.asked < high)) return;
  // The first frame after the jump lies within the last step before `high`.
  int32_t after = std::max(d.asked + 1, high - step + 1);
  if (d.moved) {
    // Each jump seen brings the target nearer the first frame after it:
    // up when it still fell in the jump, down when this one came closer.
    const int32_t current = FrameCount(d.timecode, d.target);
    if (low < current && current < high)
      after = std::max(current + 1, after);
    else if (high >= current)
      return;
  }
  if (after > d.limit) {
    if (!rising || d.limitHeld) return;
    d.limitInJump = true;
    d.moved = false;
    TimecodeFromCount(d.timecode, std::max(0, low - (d.limit - d.asked)), d.target);
  } else {
    d.gapLow = d.moved ? std::max(d.gapLow, low) : low;
    TimecodeFromCount(d.timecode, after, d.target);
    d.moved = true;
  }
  // Distances across the jump mean nothing: no faster than play from here
  // on, whose coast stays short.
  d.crossed = true;
  d.across = 0;
}

// `mode`: the deck's transport mode, read before this step.
void SeekStep(DVHandle h, DeckRecordObject& d, const uint8_t current[4], int16_t mode) {
  uint32_t now = Ticks();
  if (std::memcmp(current, d.lastTimecode, 4) != 0) d.lastMoveTick = now;
  const int32_t here = FrameCount(d.timecode, current);
  int32_t there = FrameCount(d.timecode, d.target);
  int32_t distance = 0;
  int16_t speed = 0;
  if (d.fromBlank) {
    d.fromBlank = false;
    if (d.blankSide < 0 ? here >= there : here <= there) {
      // The target lies in the blank or at the recording's very end: the
      // deck is as near it as the tape allows, rolling forward from the
      // recording's start, or held at its end.
      if (d.blankSide > 0) SetShuttleSpeed(h, d, 0, current);
      d.cueActive = false;
      std::memcpy(d.lastTimecode, current, 4);
      d.lastTimecodeTick = Ticks();
      return;
    }
  }
  const int32_t last = FrameCount(d.timecode, d.lastTimecode);
  if (d.haveReading && std::abs(here - last) > kCrossingFrames) {
    // Between two readings the deck may have wound any distance (the idles
    // come as the process gets its turn): where the timecode rose along the
    // tape, a reading past the cue's limit does not show that the first
    // frame after the jump is, too. It lies anywhere after the target then:
    // the cue heads back for it.
    const int32_t low = std::min(here, last), high = std::max(here, last);
    const bool rising = d.travel != 0 && (here > last) == (d.travel > 0);
    // Nor does it show that the limit lies in the jump: only frames that
    // come one after the other as the tape plays tell where a jump ends.
    TargetAcrossJump(d, low, high,
                     rising && !d.moved && d.haveLimit && high > d.limit
                         ? std::max(high - d.asked, 1)
                         : 1,
                     false);
  }
  there = FrameCount(d.timecode, d.target);
  if (d.haveReading && std::abs(here - last) > kCrossingFrames) {
    // Crossing back ends the detour; else, when the target lay the other way
    // from the reading before the jump, the deck heads back there.
    const int before = there > last ? 1 : there < last ? -1 : 0;
    const int after = there > here ? 1 : there < here ? -1 : 0;
    // Once the target is known to follow a jump, the timecode tells its
    // side on both sides of that jump.
    d.across = d.moved || d.across != 0 ? 0 : before != after ? int8_t(before) : 0;
    d.crossed = true;
  } else if (here != last) {
    d.travel = here > last ? 1 : -1;
  }
  d.haveReading = true;
  d.lastDistance = std::abs(there - here);
  if (d.across != 0) {
    SetShuttleSpeed(h, d, d.across, current);
    std::memcpy(d.lastTimecode, current, 4);
    d.lastTimecodeTick = Ticks();
    return;
  }
  if (here == there) {
    if (now - d.lastMoveTick > 60) d.cueActive = false;  // settled on the target
  } else if (here < there) {
    distance = there - here;
    // Before a jump of the timecode the target follows: the frames to go
    // are those up to the jump.
    if (d.moved && here <= d.gapLow) distance = d.gapLow - here + 1;
    // Near the blank the deck's coast would carry it onto it again: towards
    // it only by pausing and stepping.
    speed = d.blankSide > 0 ? int16_t(0) : SpeedForDistance(d, distance);
  } else {
    distance = here - there;
    if (mode == kDeckStop && now - d.lastMoveTick > 60) {
      // Going back, the deck stopped at the tape's beginning with the target
      // still before it (a pre-roll reaching back past a recording that
      // starts with the tape): that is as near as the tape allows; the deck
      // rolls forward from there.
      DeckPlay(h);
      d.cueActive = false;
      std::memcpy(d.lastTimecode, current, 4);
      d.lastTimecodeTick = Ticks();
      return;
    }
    speed = d.blankSide < 0 ? int16_t(0) : int16_t(-SpeedForDistance(d, distance));
  }
  if (d.crossed) speed = std::clamp<int16_t>(speed, -1, 1);
  SetShuttleSpeed(h, d, speed, current);
  if (speed == 0) {
    if (!d.frameStep) {
      d.cueActive = false;  // within the slow band counts as there
    } else if (distance > 0 && Ticks() - d.lastMoveTick > 60) {
      d.lastMoveTick = Ticks();
      for (int32_t i = 0; i < std::min(distance, 5); ++i) {
        if (here < there)
          DeckNextFrame(h);
        else
          DeckPreviousFrame(h);
      }
    }
  }
  std::memcpy(d.lastTimecode, current, 4);
  d.lastTimecodeTick = Ticks();
}

void LearnCoast(DeckRecordObject& d, const uint8_t current[4]) {
  const int32_t here = FrameCount(d.timecode, current),
                then = FrameCount(d.timecode, d.slowDownTimecode);
  const int32_t coast = d.previousShuttle > 0 ? here - then : then - here;
  const int index = std::abs(d.shuttle) + 1;
  const int32_t old = d.thresholds[index];
  int32_t value = coast;
  if (d.firstLearn) {
    d.firstLearn = false;
  } else {
    value = (coast + 3 * old) / 4;
  }
  value += value >> 3;
  if (value >= old - (old >> 1) && value <= old + (old >> 1)) d.thresholds[index] = value;
  d.learnPending = false;
}

}  // namespace

DVErr StartDeckCue(DVHandle h, const uint8_t target[4], bool frameStepAllowed) {
  if (!h || !target) return paramErr;
  DeckRecordObject* d = Deck(h);
  if (!d) return kDVNotOpen;
  const uint32_t now = Ticks();
  d->cueActive = true;
  d->frameStep = frameStepAllowed;
  std::memcpy(d->target, target, 4);
  d->shuttle = d->previousShuttle = 0;
  d->lastTimecodeTick = d->lastMoveTick = d->slowDownTick = d->startTick = d->speedHoldUntil = now;
  d->initialSearch = true;
  d->searchPhase = 0;
  d->cueDevice = h->driverRef;
  d->travel = 0;
  d->blankSide = 0;
  d->fromBlank = false;
  d->haveReading = d->crossed = false;
  d->across = 0;
  d->haveFrame = d->moved = d->haveLimit = d->limitInJump = d->limitHeld = false;
  d->asked = FrameCount(d->timecode, target);
  int16_t mode = kDeckUnknown;
  DVErr result = GetTransportMode(h, &mode);
  if (mode == kDeckStop) result = DeckPlayPause(h);
  return result;
}

DVErr DeckCueIdle(DVHandle h) {
  if (!h) return paramErr;
  DeckRecordObject* d = Deck(h);
  if (!d) return kDVNotOpen;
  if (!d->cueActive) return kDVNoErr;
  int16_t mode = kDeckUnknown;
  const DVErr status = GetTransportMode(h, &mode);
  // The cue ends with its deck: a removed device's session fails at once,
  // and another deck may be adopted before the next idle.
  if (status == kDVNoSession || status == kDVFWBadSession || h->driverRef != d->cueDevice) {
    d->cueActive = false;
    return kDVNoSession;
  }
  uint8_t tc[4];
  if (Ticks() - d->lastTimecodeTick > 3 && ReadDeckTimecode(h, tc) == kDVNoErr) {
    d->searchPhase = 0;
    SeekStep(h, *d, tc, mode);
    if (!d->cueActive) return kDVNoErr;
  }
  uint32_t now = Ticks();
  if (d->blankSide == 0 && !d->initialSearch && d->searchPhase == 0 && d->travel != 0 &&
      (d->travel < 0 || d->lastDistance < d->thresholds[1] + d->thresholds[2]) &&
      now - d->lastTimecodeTick > 60) {
    // On the last stretch to the target the deck's coast ran it off an end
    // of the recording onto blank tape, where no timecode answers: play back
    // into the recording and come to the target from the recording's side.
    // Going back, the blank may also be met however far the target still is
    // (a pre-roll reaching back past the recording's start): the recording's
    // start is then as near as the tape allows.
    d->blankSide = d->travel;
    d->fromBlank = true;
    if (d->blankSide < 0)
      DeckPlay(h);
    else
      DeckPlayReverse(h);
    d->previousShuttle = d->shuttle;
    d->shuttle = int16_t(-d->blankSide);
    d->speedHoldUntil = Ticks() + 60;
    d->learnPending = false;
    d->lastTimecodeTick = d->lastMoveTick = now = Ticks();
  }
  if (d->initialSearch && now - d->lastTimecodeTick > 180) {
    d->initialSearch = false;
    SetTransportMode(h, kDeckRewind, 600);
    d->searchPhase = 1;
    d->lastMoveTick = now = Ticks();
  }
  // Five minutes for the whole cue, searching included.
  if (now - d->startTick > 18000 || (d->searchPhase == 0 && now - d->lastTimecodeTick > 600)) {
    DeckStop(h);
    d->cueActive = false;
    return kDVCueTimeout;
  }
  switch (d->searchPhase) {
    case 0:
      break;
    case 1:
    case 2:
      if (now - d->lastMoveTick > 180 && mode == kDeckStop) {
        SetTransportMode(h, d->searchPhase == 1 ? kDeckFastForward : kDeckRewind, 600);
        ++d->searchPhase;
        d->lastMoveTick = Ticks();
      }
      break;
    default:
      if (now - d->lastMoveTick > 180 && mode != kDeckUnknown && mode != kDeckRewind) {
        DeckStop(h);
        d->cueActive = false;
        return kDVCueNoTimecode;
      }
      break;
  }
  return kDVNoErr;
}

DVErr DeckCueFrameArrived(DVHandle h, const uint8_t* frame) {
  if (!h || !frame) return paramErr;
  DeckRecordObject* d = Deck(h);
  if (!d || !d->timecode) return kDVNotOpen;
  if (!d->cueActive) return kDVNoErr;
  uint8_t tc[4];
  if (DVErr err = GetDVFrameTimecode(h, frame, tc)) return err;
  d->searchPhase = 0;
  d->initialSearch = false;
  const int32_t here = FrameCount(d->timecode, tc);
  int32_t frameSpeed = -1;
  if (GetDVPlaySpeed(h, frame, &frameSpeed) != kDVNoErr) frameSpeed = -1;
  if (d->haveFrame && frameSpeed >= 0 && d->lastFrameSpeed >= 0) {
    // The frames of a deck playing at n times its speed step n frames of
    // tape each; much more than that between two is a jump of the timecode.
    const int32_t step = std::max((std::max(frameSpeed, d->lastFrameSpeed) + 65535) / 65536, 1);
    const int32_t low = std::min(here, d->lastFrame), high = std::max(here, d->lastFrame);
    // The way the tape moves: as its timecode last did, else as the deck was told.
    const int direction = d->travel != 0 ? d->travel : d->shuttle > 0 ? 1 : d->shuttle < 0 ? -1 : 0;
    const bool rising = direction != 0 && (here > d->lastFrame) == (direction > 0);
    if (high - low > 2 * step + 2) TargetAcrossJump(*d, low, high, step, rising);
  }
  d->lastFrame = here;
  d->lastFrameSpeed = frameSpeed;
  d->haveFrame = true;
  if (d->learnPending) {
    int32_t speed = 0;
    if (GetDVPlaySpeed(h, frame, &speed) != kDVNoErr) return kDVNoErr;
    if ((d->shuttle == 0 && speed >= 0 && speed < 16384) ||
        (std::abs(d->shuttle) == 1 && speed == 65536)) {
      LearnCoast(*d, tc);
    }
  }
  return kDVNoErr;
}

DVErr SetDeckCueLimit(DVHandle h, const uint8_t limit[4]) {
  if (!h || !limit) return paramErr;
  DeckRecordObject* d = Deck(h);
  if (!d || !d->timecode) return kDVNotOpen;
  d->haveLimit = true;
  d->limit = FrameCount(d->timecode, limit);
  return kDVNoErr;
}

bool DeckCueLimitInJump(DVHandle h) {
  DeckRecordObject* d = Deck(h);
  return d && d->limitInJump;
}

bool IsDeckCueDone(DVHandle h) {
  DeckRecordObject* d = Deck(h);
  return !d || !d->cueActive;
}

DVErr CancelDeckCue(DVHandle h) {
  DeckRecordObject* d = Deck(h);
  if (!d) return 1;
  d->cueActive = false;
  return kDVNoErr;
}

DVErr GetDeckCueProgress(DVHandle h, DeckCueProgress* progress) {
  DeckRecordObject* d = Deck(h);
  if (!d || !progress) return kDVNotOpen;
  *progress = DeckCueProgress{};
  progress->active = d->cueActive;
  if (!d->cueActive) return kDVNoErr;
  std::memcpy(progress->target, d->target, 4);
  progress->read = d->lastTimecodeTick != d->startTick;
  if (progress->read) std::memcpy(progress->deck, d->lastTimecode, 4);
  progress->ticks = Ticks() - d->startTick;
  return kDVNoErr;
}

DVErr GetDeckCueThresholds(DVHandle h, int32_t thresholds[4]) {
  DeckRecordObject* d = Deck(h);
  if (!d || !thresholds) return kDVNotOpen;
  std::memcpy(thresholds, d->thresholds, sizeof d->thresholds);
  return kDVNoErr;
}
