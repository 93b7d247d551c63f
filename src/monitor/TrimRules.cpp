/*
 * Plain arithmetic on frame counts, with no state but the last pixel that TrimPixelDrag keeps. Its
 * Move turns pixels into whole frames, the unit in which TrimDragStep cuts a step to the room on
 * the trimmed side. The slider functions lay the same four limits out as ranges, and
 * WhyTrimFellShort compares an ask with them to pick the tightest.
 */
#include "monitor/TrimRules.h"

#include <algorithm>
#include <cstdint>

namespace {

int32_t Room(int32_t limit, bool alsoMinusTwo) {
  if (limit == -1 || (alsoMinusTwo && limit == -2)) return 0;
  return limit;
}

}  // namespace

TrimDeltas TrimDragStep(int side, int32_t delta, TrimLimits limits) {
  const int32_t a = Room(limits.a, true), b = Room(limits.b, true), c = Room(limits.c, true),
                d = Room(limits.d, false);
  switch (side) {
    case kTrimOutgoing:
      // One frame of the room is held back: with a = 10 a delta of -20 becomes -9. A later move
      // passes uncut.
      if (delta < 0) delta = a == 0 ? 0 : std::max(delta, 1 - a);
      return {delta, 0};
    case kTrimIncoming:
      if (delta > 0) delta = d == 0 ? 0 : std::min(delta, d - 1);
      return {0, delta};
    default: {
      if (delta > 0) {
        // A roll gets the tighter side less one frame: b = 5 and d = 3 allow 2, while no room
        // gives -1 and so 0.
        const int32_t most = std::min(b, d) - 1;
        delta = most < 0 ? 0 : std::min(delta, most);
      } else if (delta < 0) {
        const int32_t most = std::min(a, c) - 1;
        delta = most < 0 ? 0 : std::max(delta, -most);
      }
      return {delta, delta};
    }
  }
}

TrimSliderRange OutgoingSlider(TrimLimits l) {
  TrimSliderRange r;
  if (l.a == -1 || l.b == -1) return r;
  r.high = l.b == kTrimUnlimited ? kTrimUnlimited : l.a + l.b;
  r.markIn = 0;
  r.markOut = l.a;
  r.reference = l.a;
  return r;
}

TrimSliderRange IncomingSlider(TrimLimits l) {
  TrimSliderRange r;
  if (l.c == -1 || l.d == -1) return r;
  int32_t c = l.c;
  if (c == kTrimUnlimited) {
    r.high = kTrimUnlimited;
    // The top stays fixed and the reference is counted back from it, which leaves d frames above
    // it.
    c = kTrimUnlimited - l.d;
  } else {
    r.high = c + l.d;
  }
  r.markIn = c;
  r.markOut = r.high;
  r.reference = c;
  return r;
}

TrimShortfall WhyTrimFellShort(TrimDeltas asked, TrimLimits room) {
  TrimShortfall why = kTrimNotShort;
  int64_t least = INT64_MAX;
  // A room below 0 is no limit (-1) or none at all (a clip already past
  // its media): the latter stops a trim that way as a room of 0 does.
  auto consider = [&](int64_t want, int32_t limit, TrimShortfall reason) {
    if (want <= 0 || limit == -1) return;
    const int64_t have = std::max<int32_t>(0, limit);
    // Strictly smaller, so on a tie the reason considered first stays.
    if (have < want && have < least) {
      least = have;
      why = reason;
    }
  };
  consider(asked.out, room.b, kTrimOutgoingMediaAfter);
  consider(-int64_t(asked.out), room.a, kTrimOutgoingLength);
  consider(-int64_t(asked.in), room.c, kTrimIncomingMediaBefore);
  consider(asked.in, room.d, kTrimIncomingLength);
  return why;
}

int ToggleTrimSide(int side) { return side == 2 ? 1 : side == 3 ? 2 : 3; }

int32_t TrimPixelDrag::Move(int x) {
  const int32_t frames = (x - lastX_) / 2;  // toward zero: the same both ways
  // From 100 to 105 gives 2 frames and leaves lastX_ at 104, so the odd pixel counts next time.
  lastX_ += frames * 2;
  return frames;
}
