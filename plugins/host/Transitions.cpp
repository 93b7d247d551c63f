// The six transitions: two sources, progress 0 shows A, 1 shows B.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "HostEffects.h"

namespace mqfx {
namespace {

using mqsdk::Colour;
using mqsdk::ParameterSpec;
using mqsdk::PixelView;

constexpr double kPi = 3.14159265358979323846;

// A choice is stored as its index in this list, so the order must follow the values of the
// direction constants.
const std::vector<std::string> kDirections = {"Left to Right", "Right to Left", "Top to Bottom",
                                              "Bottom to Top"};

// Weight of B in 1/256 steps: 0 is all A, 256 all B.
uint32_t Weight(double progress) {
  // Rounding makes the ends exact slightly early: progress 0.001 is 0.256 steps and gives 0, while
  // 0.5 gives 128.
  return uint32_t(std::lround(std::clamp(progress, 0.0, 1.0) * 256.0));
}

// Copies only the pixels, so padding after a row is left alone and the row lengths may differ.
// memcpy requires that the views do not overlap.
void CopyRows(const PixelView& dest, const PixelView& src) {
  for (int32_t y = 0; y < dest.height; ++y)
    std::memcpy(dest.Row(y), src.Row(y), size_t(dest.width) * 4);
}

// Mixes a whole row with a colour (the colour's alpha is opaque).
void MixRowWithColour(uint8_t* d, const uint8_t* s, int32_t width, const uint8_t bgra[4],
                      uint32_t w) {
  // The two weights add up to 256, so a byte equal to the colour's stays unchanged and the result
  // cannot pass 255.
  const uint32_t ws = 256 - w;
  // i & 3 picks the channel, as a pixel is four bytes. Adding 128 rounds to nearest: 200 mixed
  // with 0 at w 64 is (200 * 192 + 128) >> 8 = 150.
  for (int32_t i = 0; i < width * 4; ++i) d[i] = uint8_t((s[i] * ws + bgra[i & 3] * w + 128) >> 8);
}

// Fills the pixels from `from` up to but not including `to`; an empty or inverted range writes
// nothing.
void FillRow(uint8_t* d, int32_t from, int32_t to, const uint8_t bgra[4]) {
  for (int32_t x = from; x < to; ++x) std::memcpy(d + x * 4, bgra, 4);
}

// Gives the memory order of the pixels, blue first, and keeps the high byte of each 16-bit
// channel.
void ColourBytes(const Colour& c, uint8_t out[4]) {
  out[0] = uint8_t(c.blue >> 8);
  out[1] = uint8_t(c.green >> 8);
  out[2] = uint8_t(c.red >> 8);
  out[3] = 255;
}

// Has no parameters of its own; the mixing is in Dissolve, which stands outside the unnamed
// namespace.
class CrossDissolve final : public mqsdk::EffectComponent {
 public:
  CrossDissolve() : EffectComponent(kCrossDissolve, 2, {}) {}

 protected:
  int32_t Render(const PixelView& dest, const PixelView* a, const PixelView* b,
                 double progress) override {
    Dissolve(dest, *a, *b, progress);
    return 0;
  }
};

class DipToColour final : public mqsdk::EffectComponent {
 public:
  DipToColour()
      : EffectComponent(kDipToColour, 2,
                        {ParameterSpec{kColourAtom, "Colour", kMQKindColour, 0, 0, 0, {0, 0, 0}}}) {
  }

 protected:
  // The first half fades A into the colour, the second the colour into B.
  int32_t Render(const PixelView& dest, const PixelView* a, const PixelView* b,
                 double progress) override {
    uint8_t colour[4];
    ColourBytes(ColourOf(kColourAtom), colour);
    // The source changes at 0.5, exactly where the colour's weight is 256 and hides both pictures,
    // so the switch cannot be seen.
    const bool first = progress < 0.5;
    const PixelView& src = first ? *a : *b;
    // Weight of the colour, not of B: it climbs from 0 to 256 and falls back. Progress 0.25 and
    // 0.75 both give 128.
    const uint32_t w = first ? Weight(progress * 2) : 256 - Weight((progress - 0.5) * 2);
    for (int32_t y = 0; y < dest.height; ++y)
      MixRowWithColour(dest.Row(y), src.Row(y), dest.width, colour, w);
    return 0;
  }
};

class EdgeWipeEffect final : public mqsdk::EffectComponent {
 public:
  EdgeWipeEffect()
      : EffectComponent(kEdgeWipe, 2,
                        {ParameterSpec{kDirectionAtom,
                                       "Direction",
                                       kMQKindChoice,
                                       0,
                                       3,
                                       kLeftToRight,
                                       {},
                                       {},
                                       kDirections},
                         ParameterSpec{kBorderAtom, "Border", kMQKindNumber, 0, 32, 0},
                         ParameterSpec{kBorderColourAtom,
                                       "Border Colour",
                                       kMQKindColour,
                                       0,
                                       0,
                                       0,
                                       {65535, 65535, 65535}}}) {}

 protected:
  int32_t Render(const PixelView& dest, const PixelView* a, const PixelView* b,
                 double progress) override {
    const int32_t direction = Number(kDirectionAtom);
    // The plain wipe is drawn first because the border is painted over its result.
    EdgeWipe(dest, *a, *b, progress, direction);
    const int32_t border = Number(kBorderAtom);
    // At both ends no border is drawn, so the first frame is all A and the last all B.
    if (border <= 0 || progress <= 0.0 || progress >= 1.0) return 0;
    // The border runs along the edge on B's side.
    uint8_t colour[4];
    ColourBytes(ColourOf(kBorderColourAtom), colour);
    const bool across = direction == kLeftToRight || direction == kRightToLeft;
    const int32_t extent = across ? dest.width : dest.height;
    // Must round the same way as EdgeWipe, or the border would come loose from the edge.
    const int32_t edge = int32_t(std::lround(progress * extent));
    const bool forward = direction == kLeftToRight || direction == kTopToBottom;
    // At extent 720, progress 0.5 and border 10, the border covers 350 to 359 going forward and
    // 360 to 369 going back. The limits cut it off at the picture's side while the edge is still
    // closer than the border is wide.
    const int32_t from = std::max(0, forward ? edge - border : extent - edge);
    const int32_t to = std::min(extent, forward ? edge : extent - edge + border);
    if (across) {
      for (int32_t y = 0; y < dest.height; ++y) FillRow(dest.Row(y), from, to, colour);
    } else {
      for (int32_t y = from; y < to; ++y) FillRow(dest.Row(y), 0, dest.width, colour);
    }
    return 0;
  }
};

class IrisWipe final : public mqsdk::EffectComponent {
 public:
  IrisWipe()
      : EffectComponent(kIrisWipe, 2,
                        {ParameterSpec{kReverseAtom, "Reverse", kMQKindSwitch, 0, 1, 0}}) {}

 protected:
  // A circle from the centre: B inside while it opens; reversed, A inside
  // a closing circle.
  int32_t Render(const PixelView& dest, const PixelView* a, const PixelView* b,
                 double progress) override {
    const bool reverse = Number(kReverseAtom) != 0;
    // Half the diagonal, so the full circle reaches the corners: about 1101 for 1920 by 1080. Half
    // the width would leave the corners uncovered.
    const double full = std::hypot(dest.width / 2.0, dest.height / 2.0);
    // Reversed, the radius shrinks and the sources swap places, so progress 0 still shows A and 1
    // shows B.
    const double radius = (reverse ? 1.0 - progress : progress) * full;
    const PixelView& inside = reverse ? *a : *b;
    const PixelView& outside = reverse ? *b : *a;
    const double cx = dest.width / 2.0, cy = dest.height / 2.0;
    for (int32_t y = 0; y < dest.height; ++y) {
      // Measured from the middle of the pixel row, which keeps the circle symmetric about the
      // centre.
      const double dy = y + 0.5 - cy;
      int32_t from = 0, to = 0;
      // A row the circle misses keeps from and to at 0, so the last copy below takes it whole from
      // the outside picture.
      if (std::abs(dy) < radius) {
        const double dx = std::sqrt(radius * radius - dy * dy);
        // dx is half the circle's width in this row. With width 8 and dx 2.6 the span is 1.4 to
        // 6.6, so from is 1 and to is 7. Limiting `to` from below by `from` keeps the copy lengths
        // from going negative.
        from = std::clamp(int32_t(std::lround(cx - dx)), 0, dest.width);
        to = std::clamp(int32_t(std::lround(cx + dx)), from, dest.width);
      }
      uint8_t* d = dest.Row(y);
      // The three copies meet at from and to and together fill the row exactly once; any of them
      // may be empty.
      std::memcpy(d, outside.Row(y), size_t(from) * 4);
      std::memcpy(d + from * 4, inside.Row(y) + from * 4, size_t(to - from) * 4);
      std::memcpy(d + to * 4, outside.Row(y) + to * 4, size_t(dest.width - to) * 4);
    }
    return 0;
  }
};

class ClockWipe final : public mqsdk::EffectComponent {
 public:
  ClockWipe()
      : EffectComponent(kClockWipe, 2,
                        {ParameterSpec{kClockwiseAtom, "Clockwise", kMQKindSwitch, 0, 1, 1}}) {}

 protected:
  // A hand sweeps from twelve o'clock; B shows where it has passed.
  int32_t Render(const PixelView& dest, const PixelView* a, const PixelView* b,
                 double progress) override {
    const bool clockwise = Number(kClockwiseAtom) != 0;
    // The angle the hand has covered, in radians: a quarter of the progress is a quarter turn.
    const double sweep = progress * 2 * kPi;
    const double cx = dest.width / 2.0, cy = dest.height / 2.0;
    for (int32_t y = 0; y < dest.height; ++y) {
      // Rows may start anywhere (any row length): pixels are copied as bytes.
      uint8_t* d = dest.Row(y);
      const uint8_t* pa = a->Row(y);
      const uint8_t* pb = b->Row(y);
      const double dy = y + 0.5 - cy;
      for (int32_t x = 0; x < dest.width; ++x) {
        const double dx = x + 0.5 - cx;
        // The arguments are swapped from the usual y, x so that zero points up; dy is negated
        // because rows grow downwards. Negating dx mirrors the sweep for the other direction.
        double angle =
            std::atan2(clockwise ? dx : -dx, -dy);  // 0 at twelve, growing with the sweep
        // atan2 answers from -pi to pi, so the second half of the turn comes out negative. Nine
        // o'clock going clockwise is -pi/2 and becomes 3pi/2, passed once progress exceeds 0.75.
        if (angle < 0) angle += 2 * kPi;
        // The comparison is strict, so at progress 0 no pixel is taken from B.
        std::memcpy(d + x * 4, (angle < sweep ? pb : pa) + x * 4, 4);
      }
    }
    return 0;
  }
};

class Push final : public mqsdk::EffectComponent {
 public:
  Push()
      : EffectComponent(kPush, 2,
                        {ParameterSpec{kDirectionAtom,
                                       "Direction",
                                       kMQKindChoice,
                                       0,
                                       3,
                                       kLeftToRight,
                                       {},
                                       {},
                                       kDirections}}) {}

 protected:
  // B slides in from one side and pushes A out the other.
  int32_t Render(const PixelView& dest, const PixelView* a, const PixelView* b,
                 double progress) override {
    const int32_t direction = Number(kDirectionAtom);
    const bool across = direction == kLeftToRight || direction == kRightToLeft;
    const int32_t extent = across ? dest.width : dest.height;
    // Number of columns or rows of B in view. The limits keep the copy lengths and row numbers
    // below within the picture.
    const int32_t shift = std::clamp(int32_t(std::lround(progress * extent)), 0, extent);
    if (across) {
      const bool right = direction == kLeftToRight;
      for (int32_t y = 0; y < dest.height; ++y) {
        uint8_t* d = dest.Row(y);
        const uint8_t* ra = a->Row(y);
        const uint8_t* rb = b->Row(y);
        if (right) {  // B's right part enters at the left
          // At width 720 and shift 180, B's columns 540 to 719 land at 0 to 179, and A's columns 0
          // to 539 follow from 180.
          std::memcpy(d, rb + size_t(extent - shift) * 4, size_t(shift) * 4);
          std::memcpy(d + size_t(shift) * 4, ra, size_t(extent - shift) * 4);
        } else {
          // The mirror case: with the same numbers A's columns 180 to 719 move to 0, and B's
          // columns 0 to 179 start at 540.
          std::memcpy(d, ra + size_t(shift) * 4, size_t(extent - shift) * 4);
          std::memcpy(d + size_t(extent - shift) * 4, rb, size_t(shift) * 4);
        }
      }
    } else {
      const bool down = direction == kTopToBottom;
      for (int32_t y = 0; y < dest.height; ++y) {
        // Vertically whole rows are chosen. At height 480 and shift 120, going down takes row 0
        // from B's row 360 and row 120 from A's row 0; going up takes row 0 from A's row 120 and
        // row 360 from B's row 0.
        const uint8_t* src =
            down ? (y < shift ? b->Row(extent - shift + y) : a->Row(y - shift))
                 : (y < extent - shift ? a->Row(y + shift) : b->Row(y - (extent - shift)));
        std::memcpy(dest.Row(y), src, size_t(dest.width) * 4);
      }
    }
    return 0;
  }
};

}  // namespace

// All four channels are mixed, alpha included. The sources must have at least the destination's
// size, as only dest's width and height are used.
void Dissolve(const PixelView& dest, const PixelView& a, const PixelView& b, double progress) {
  const uint16_t wb = uint16_t(Weight(progress));
  const uint16_t wa = uint16_t(256 - wb);
  // The mix would give the same bytes at these weights; the plain copy just saves the arithmetic.
  if (wb == 0 || wb == 256) {
    CopyRows(dest, wb == 0 ? a : b);
    return;
  }
  const int32_t n = dest.width * 4;
  for (int32_t y = 0; y < dest.height; ++y) {
    // __restrict promises the compiler that writes to d never change pa or pb, so dest must not
    // share memory with a source. RenderFrame sees to that for effects; a direct caller has to do
    // it.
    uint8_t* __restrict d = dest.Row(y);
    const uint8_t* __restrict pa = a.Row(y);
    const uint8_t* __restrict pb = b.Row(y);
    // 16-bit lanes: 255 * 256 + 128 still fits.
    for (int32_t i = 0; i < n; ++i) d[i] = uint8_t(uint16_t(pa[i] * wa + pb[i] * wb + 128) >> 8);
  }
}

void EdgeWipe(const PixelView& dest, const PixelView& a, const PixelView& b, double progress,
              int32_t direction) {
  const bool across = direction == kLeftToRight || direction == kRightToLeft;
  const int32_t extent = across ? dest.width : dest.height;
  // The limits keep every copy length below inside the row, even for a progress outside 0 to 1.
  const int32_t edge = std::clamp(int32_t(std::lround(progress * extent)), 0, extent);
  const bool forward = direction == kLeftToRight || direction == kTopToBottom;
  // B covers [0, edge) going forward, [extent - edge, extent) going back.
  const int32_t from = forward ? 0 : extent - edge;
  const int32_t to = forward ? edge : extent;
  for (int32_t y = 0; y < dest.height; ++y) {
    uint8_t* d = dest.Row(y);
    if (across) {
      // The left part is B going forward and A going back, and the second copy fills the remainder
      // from the other source. At width 720 and progress 0.25, B takes columns 0 to 179 forward,
      // or 540 to 719 back.
      std::memcpy(d, (forward ? b : a).Row(y), size_t(forward ? to : from) * 4);
      const int32_t rest = forward ? to : from;
      std::memcpy(d + size_t(rest) * 4, (forward ? a : b).Row(y) + size_t(rest) * 4,
                  size_t(extent - rest) * 4);
    } else {
      // For the vertical directions a row belongs wholly to one source, so the range is tested
      // once per row.
      const bool inB = y >= from && y < to;
      std::memcpy(d, (inB ? b : a).Row(y), size_t(dest.width) * 4);
    }
  }
}

// The caller owns the result; a type that is not a transition gives null.
std::unique_ptr<mqsdk::EffectComponent> MakeTransition(uint32_t type) {
  switch (type) {
    case kCrossDissolve:
      return std::make_unique<CrossDissolve>();
    case kDipToColour:
      return std::make_unique<DipToColour>();
    case kEdgeWipe:
      return std::make_unique<EdgeWipeEffect>();
    case kIrisWipe:
      return std::make_unique<IrisWipe>();
    case kClockWipe:
      return std::make_unique<ClockWipe>();
    case kPush:
      return std::make_unique<Push>();
    default:
      return nullptr;
  }
}

}  // namespace mqfx
