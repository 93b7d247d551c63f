#pragma once
// The rules of trim mode that need no window: how far a drag may move the
// sides of an edit, the sliders' ranges, the picture drag's pixels to
// frames, the side cycle, and when a cancelled drag is undone.
#include <cstdint>

// Which side of the edit a trim moves: 1 the outgoing end, 2 the incoming
// start, 3 both (a roll).
enum TrimSide { kTrimOutgoing = 1, kTrimIncoming = 2, kTrimBoth = 3 };

// The editor's room over all trim points: A the outgoing end earlier, B
// later, C the incoming start earlier, D later (-1: none; kTrimUnlimited: no
// limit).
struct TrimLimits {
  int32_t a = 0, b = 0, c = 0, d = 0;
};
constexpr int32_t kTrimUnlimited = 2160000;

struct TrimDeltas {
  int32_t out = 0;
  int32_t in = 0;
};

// A drag step of `delta` frames on a side, limited to the room there is.
TrimDeltas TrimDragStep(int side, int32_t delta, TrimLimits limits);

struct TrimSliderRange {
  int32_t low = 0, high = 0, markIn = 0, markOut = 0;
  int32_t reference = 0;  // the slider value that means "no trim"
};
// Pane A's slider (outgoing) and pane B's (incoming).
TrimSliderRange OutgoingSlider(TrimLimits limits);
TrimSliderRange IncomingSlider(TrimLimits limits);

// What kept a trim from moving as far as asked, read from the room there
// was before it: the side whose room was the smallest of those short of
// the ask (kTrimNotShort when none was).
enum TrimShortfall {
  kTrimNotShort = 0,
  kTrimOutgoingMediaAfter,   // no media past an outgoing clip's out point
  kTrimOutgoingLength,       // an outgoing clip has no more frames to give
  kTrimIncomingMediaBefore,  // no media before an incoming clip's in point
  kTrimIncomingLength,       // an incoming clip has no more frames to give
};
TrimShortfall WhyTrimFellShort(TrimDeltas asked, TrimLimits roomBefore);

// The next side when the panes are toggled: 2 -> 1, 3 -> 2, else 3.
int ToggleTrimSide(int side);

// A picture drag moves one frame every two pixels, the same both ways: the
// pixels not yet worth a frame are kept for the next move, so a hand that
// wavers about one spot leaves the edit where it was.
class TrimPixelDrag {
 public:
  void Begin(int x) { lastX_ = x; }
  // The frames the move to x is worth (0: keep waiting).
  int32_t Move(int x);

 private:
  int lastX_ = 0;
};

// One interactive trim (a drag or a slider): it is undone when cancelled
// only when it filed an edit, so a cancelled drag that changed nothing
// never undoes the step before it.
class TrimSessionRecord {
 public:
  void Begin() { filed_ = false; }
  void Applied(TrimDeltas applied) { filed_ = filed_ || applied.out != 0 || applied.in != 0; }
  // Whether ending the session with a cancel must undo it.
  bool UndoOnCancel() const { return filed_; }

 private:
  bool filed_ = false;
};
