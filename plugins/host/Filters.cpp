// Filters (one source) and the solid colour (none), and the factory of the
// effects that need no text drawing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "HostEffects.h"

namespace mqfx {

std::unique_ptr<mqsdk::EffectComponent> MakeTransition(uint32_t type);

namespace {

using mqsdk::ParameterSpec;
using mqsdk::PixelView;

class ColourTint final : public mqsdk::EffectComponent {
 public:
  ColourTint()
      : EffectComponent(
            kColourTint, 1,
            {ParameterSpec{kColourAtom, "Colour", kMQKindColour, 0, 0, 0, {65535, 51400, 30840}},
             ParameterSpec{kAmountAtom, "Amount", kMQKindNumber, 0, 100, 50}}) {}

 protected:
  // The picture's brightness in the tint colour, mixed in by the amount.
  int32_t Render(const PixelView& dest, const PixelView* a, const PixelView*, double) override {
    const mqsdk::Colour c = ColourOf(kColourAtom);
    const uint32_t tint[3] = {uint32_t(c.blue >> 8), uint32_t(c.green >> 8), uint32_t(c.red >> 8)};
    // An amount of 0 to 100 becomes a weight of 0 to 256, and w + ws is 256, so 0 leaves the
    // picture as it is and 100 replaces it with the tinted brightness.
    const uint32_t w = uint32_t(Number(kAmountAtom)) * 256 / 100;
    const uint32_t ws = 256 - w;
    for (int32_t y = 0; y < dest.height; ++y) {
      const uint8_t* s = a->Row(y);
      uint8_t* d = dest.Row(y);
      for (int32_t x = 0; x < dest.width; ++x, s += 4, d += 4) {
        // The weights add up to 256, so white keeps a brightness of 255.
        const uint32_t luma = (s[0] * 29u + s[1] * 150u + s[2] * 77u) >> 8;
        // Adding 128 rounds to nearest. With amount 50, a channel of 100, brightness 200 and tint
        // 120: 200 * 120 / 255 = 94, then (100 * 128 + 94 * 128 + 128) >> 8 = 97.
        for (int k = 0; k < 3; ++k)
          d[k] = uint8_t((s[k] * ws + (luma * tint[k] / 255) * w + 128) >> 8);
        d[3] = s[3];
      }
    }
    return 0;
  }
};

class Blur final : public mqsdk::EffectComponent {
 public:
  Blur()
      : EffectComponent(kBlur, 1, {ParameterSpec{kRadiusAtom, "Radius", kMQKindNumber, 0, 50, 4}}) {
  }

 protected:
  int32_t Render(const PixelView& dest, const PixelView* a, const PixelView*, double) override {
    BoxBlur(dest, *a, Number(kRadiusAtom));
    return 0;
  }
};

class SolidColour final : public mqsdk::EffectComponent {
 public:
  SolidColour()
      : EffectComponent(
            kSolidColour, 0,
            {ParameterSpec{kColourAtom, "Colour", kMQKindColour, 0, 0, 0, {0, 0, 65535}}}) {}

 protected:
  int32_t Render(const PixelView& dest, const PixelView*, const PixelView*, double) override {
    const mqsdk::Colour c = ColourOf(kColourAtom);
    // Each 16-bit component keeps its high byte, 65535 giving 255, and the result is opaque.
    const uint8_t bgra[4] = {uint8_t(c.blue >> 8), uint8_t(c.green >> 8), uint8_t(c.red >> 8), 255};
    for (int32_t y = 0; y < dest.height; ++y) {
      uint8_t* d = dest.Row(y);
      for (int32_t x = 0; x < dest.width; ++x) std::memcpy(d + x * 4, bgra, 4);
    }
    return 0;
  }
};

// Sum * reciprocal in 8.24 fixed point; for windows of 3 or more the product
// stays below 2^32.
struct Divider {
  // The reciprocal is rounded to nearest: the remainder adds 1 when it is at least half the
  // window. A window of 3 gives 5592405, and the largest sum, 765, then yields exactly 255.
  explicit Divider(uint32_t window)
      : inverse((uint32_t(1) << 24) / window + ((uint32_t(1) << 24) % window * 2 >= window)) {}
  uint8_t operator()(uint32_t sum) const {
    return uint8_t((sum * inverse + (uint32_t(1) << 23)) >> 24);
  }
  uint32_t inverse;
};

// One row, four channels, running sums with the ends repeated.
void BlurRow(uint8_t* out, const uint8_t* in, int32_t width, int32_t r, const Divider& div) {
  uint32_t sum[4];
  for (int k = 0; k < 4; ++k) {
    // The window around pixel 0 holds it r + 1 times, for itself and the r places left of it. With
    // r = 1 and values 10, 40, 70 the sums run 60, 120, 180, giving 20, 40, 60.
    sum[k] = uint32_t(r + 1) * in[k];
    for (int32_t i = 1; i <= r; ++i) sum[k] += in[std::min(i, width - 1) * 4 + k];
  }
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* add = in + std::min(x + r + 1, width - 1) * 4;
    // This reads up to r pixels behind the one being written, so out must not be the same row as
    // in.
    const uint8_t* sub = in + std::max(x - r, 0) * 4;
    for (int k = 0; k < 4; ++k) {
      out[x * 4 + k] = div(sum[k]);
      sum[k] += add[k];
      sum[k] -= sub[k];
    }
  }
}

}  // namespace

void BoxBlur(const PixelView& dest, const PixelView& src, int32_t radius) {
  const int32_t w = dest.width, h = dest.height, n = w * 4;
  if (radius <= 0) {
    if (dest.base != src.base)
      for (int32_t y = 0; y < h; ++y) std::memmove(dest.Row(y), src.Row(y), size_t(n));
    return;
  }
  const Divider div(uint32_t(2 * radius + 1));
  // Rows first into a scratch picture, then columns, row by row, with a sum
  // per column: both passes walk memory in order.
  // Kept between frames: a frame-sized block each time costs more than the blur.
  thread_local std::vector<uint8_t> scratch;
  scratch.resize(size_t(n) * h);
  // All of src is read into scratch before dest is written, which is what lets both be the same
  // picture.
  for (int32_t y = 0; y < h; ++y)
    BlurRow(scratch.data() + size_t(y) * n, src.Row(y), w, radius, div);
  auto row = [&](int32_t y) { return scratch.data() + size_t(std::clamp(y, 0, h - 1)) * n; };
  thread_local std::vector<uint32_t> sums;
  // Cleared on each call, since the vector still holds the sums of the thread's last blur.
  sums.assign(size_t(n), 0);
  for (int32_t i = -radius; i <= radius; ++i) {
    const uint8_t* r = row(i);
    for (int32_t k = 0; k < n; ++k) sums[k] += r[k];
  }
  uint32_t* __restrict s = sums.data();
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* __restrict d = dest.Row(y);
    for (int32_t k = 0; k < n; ++k) d[k] = div(s[k]);
    const uint8_t* __restrict add = row(y + radius + 1);
    const uint8_t* __restrict sub = row(y - radius);
    // The difference may wrap below zero, but unsigned arithmetic brings the sum back to its true
    // value. The sums then cover the rows around y + 1.
    for (int32_t k = 0; k < n; ++k) s[k] += uint32_t(add[k]) - uint32_t(sub[k]);
  }
}

std::unique_ptr<mqsdk::EffectComponent> MakeHostEffect(uint32_t type) {
  switch (type) {
    case kColourTint:
      return std::make_unique<ColourTint>();
    case kBlur:
      return std::make_unique<Blur>();
    case kSolidColour:
      return std::make_unique<SolidColour>();
    default:
      // Other types are left to MakeTransition, whose answer is passed on unchanged.
      return MakeTransition(type);
  }
}

}  // namespace mqfx
