/*
 * Changes pixel maps in place, or writes pixels from one or two maps into another, for fills,
 * ramps, matte products and channel copies. Each Host entry runs its work inside RunPixelService,
 * which turns a failure raised deep in a routine into the result code the caller gets. The
 * routines here share one order: lock the maps, take their views, check kind and size, and only
 * then write pixels, so a refused call leaves the pixels untouched. Pixel layouts are told apart
 * by the view's kind, and planar maps need separate handling for their coarser chroma.
 * MultiplyByMatte falls back on FillColor when a map has no alpha to apply; tinting is handed on
 * to TintThroughMatte.
 */
#include "media/pixelservices/FillServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/pixelservices/ColorServices.h"
#include "media/pixelservices/CompositeServices.h"
#include "media/MediaErrors.h"
#include "media/NLPixMap.h"

namespace {

// Raises paramErr (-50) when a precondition does not hold; the call does not return then, so the
// code after it may rely on the condition.
void RequireFill(bool condition) {
  if (!condition) FailWithError(paramErr);
}

// Colour records hold 16-bit components and the pixels 8-bit ones. The low byte is dropped without
// rounding: 0x80FF gives 128, 0xFFFF gives 255.
uint8_t HighByte(uint16_t component) { return uint8_t(component >> 8); }

// Edges are half-open and must already be clipped to the plane, since nothing is checked against
// its size here.
void FillBytes(uint8_t* base, int32_t stride, int32_t left, int32_t top, int32_t right,
               int32_t bottom, uint8_t value) {
  // A negative width would turn into a huge size_t in memset. Reversed rows need no such test,
  // because the loop then does not run.
  if (left >= right) return;
  for (int32_t y = top; y < bottom; ++y)
    std::memset(base + ptrdiff_t(y) * stride + left, value, size_t(right - left));
}

// The chroma extent of a planar view: bytes per row and rows.
int32_t ChromaWidth(const PixelView& v) {
  // Odd luma columns at the right have no chroma sample of their own: a width of 7 gives 1 sample
  // in N411 and 3 in the other layout.
  return v.kind == PixelKind::kN411 ? v.width / 4 : v.width / 2;
}

// Fills luma exactly and chroma to the nearest sample. Both edges round by the same rule, so two
// rectangles that share an edge neither leave a chroma gap nor overlap.
void FillPlanarRect(const PixelView& v, const HostColorRecord& c, const PixelArea& g) {
  FillBytes(v.d.planeY, v.d.strideY, g.left, g.top, g.right, g.bottom, HighByte(c.component[0]));
  PixelArea k = g;
  if (v.kind == PixelKind::kN411) {
    // N411 shares one chroma sample among four pixels of a row and keeps every row, so only left
    // and right are scaled. Luma 1 to 6 gives chroma 0 to 2, while luma 2 to 5 gives 1 to 1, which
    // is empty.
    k.left = (g.left + 2) >> 2;
    k.right = (g.right + 2) >> 2;
  } else {
    // Here chroma is halved both ways. A single column at x = 1 gives 1 to 1 and changes luma
    // only; one at x = 0 gives 0 to 1 and sets the sample.
    k.left = (g.left + 1) >> 1;
    k.right = (g.right + 1) >> 1;
    k.top = (g.top + 1) >> 1;
    k.bottom = (g.bottom + 1) >> 1;
  }
  // Rounding up can pass the end of the plane: with a width of 7, right becomes 4 but there are
  // only 3 samples.
  k.right = std::min(k.right, ChromaWidth(v));
  k.bottom = std::min(k.bottom, v.chromaRows);
  if (k.Empty()) return;
  FillBytes(v.d.planeU, v.d.strideU, k.left, k.top, k.right, k.bottom, HighByte(c.component[1]));
  FillBytes(v.d.planeV, v.d.strideV, k.left, k.top, k.right, k.bottom, HighByte(c.component[2]));
}

// ---------------------------------------------------------------- ramps

int32_t MergeCoverage(int32_t m, int32_t v) {
  // The union of two coverages, m + v - m * v with 255 as one. Full coverage stays full, and an
  // empty pixel takes v exactly, so a ramp drawn into a cleared map appears unchanged.
  if (m == 255) return 255;
  if (m == 0) return v;
  // Widening 128..255 to 129..256 lets the shift by 8 stand for a division by 255. With m = 128
  // and v = 128: 129 * 128 >> 8 is 64, and 128 - 64 + 128 gives 192.
  const int32_t v1 = v >= 128 ? v + 1 : v;
  return Clamp255(m - ((v1 * m) >> 8) + v);
}

// Modes 0 and 1 run left to right and back, 2 and 3 top to bottom and back, 4 to 7 spread from a
// corner. Values are merged with what the map holds, so repeated calls build up coverage and the
// result depends on the earlier contents.
void FillRamp(NLPixMap* map, const Rect* rect, int32_t start, int32_t end, int32_t mode) {
  RequireFill(mode >= 0 && mode <= 7);
  RequireFill(map != nullptr && rect != nullptr);
  PixelLocks locks;
  locks.Add(map);
  const PixelView v = ViewOf(map);
  RequireFill(v.kind == PixelKind::k8Bit && v.d.format == kFormatCode8Bit);
  const PixelArea g = ClipRectToView(v, *rect);
  if (g.Empty()) return;
  // Keeps each ramp value within a byte and the 16.16 arithmetic below within 32 bits.
  start = std::clamp(start, 0, 255);
  end = std::clamp(end, 0, 255);
  const int32_t w = g.Width(), h = g.Height();
  const auto apply = [&](int32_t x, int32_t y, int32_t value) {
    uint8_t& m = v.Row(g.top + y)[g.left + x];
    m = uint8_t(MergeCoverage(m, value));
  };
  if (mode <= 3) {
    const bool horizontal = mode <= 1;
    // The odd modes are the even ones with the two ends swapped.
    const int32_t from = (mode & 1) ? end : start, to = (mode & 1) ? start : end;
    const int32_t n = horizontal ? w : h;
    // The step is 16.16 fixed point over the n - 1 gaps between pixels; a single pixel divides by
    // 1 and takes the first value. From 0 to 255 over 5 pixels the step is 63.75, giving 0, 63,
    // 127, 191, 255.
    const int32_t step = int32_t((int64_t(to - from) << 16) / (n < 2 ? n : n - 1));
    for (int32_t y = 0; y < h; ++y) {
      int32_t acc = from << 16;
      // A vertical ramp has one value per row, so the accumulator starts at the row's value and
      // stays there across it.
      if (!horizontal) acc += step * y;
      for (int32_t x = 0; x < w; ++x) {
        apply(x, y, acc >> 16);
        if (horizontal) acc += step;
      }
    }
    return;
  }
  // As above, a side of one pixel divides by 1, which makes its fraction 0 instead of dividing by
  // zero.
  const double dw = w < 2 ? w : w - 1, dh = h < 2 ? h : h - 1;
  for (int32_t y = 0; y < h; ++y) {
    const double fy = y / dh;
    for (int32_t x = 0; x < w; ++x) {
      const double fx = x / dw;
      double t = 0;
      // t is 0 at one corner and 1 along the two edges opposite it: the corner is top left for
      // mode 4, bottom right for 5, bottom left for 6 and top right for 7. Taking the larger
      // fraction makes the bands of equal value L-shaped. In a 3 x 3 area, mode 4 from 0 to 200
      // gives the centre t = 0.5 and so 100.
      switch (mode) {
        case 4: t = std::max(fx, fy); break;
        case 5: t = std::max(1 - fx, 1 - fy); break;
        case 6: t = std::max(fx, 1 - fy); break;
        default: t = std::max(1 - fx, fy); break;
      }
      apply(x, y, int32_t(std::trunc(t * (end - start) + start)) & 255);
    }
  }
}

// ---------------------------------------------------------------- mattes

void MultiplyByMatte(NLPixMap* matte, NLPixMap* map, bool invert) {
  // Without a matte, the map's own alpha map is used and then detached, so the same alpha is not
  // applied twice. A null map answers memFullErr, unlike the other refusals here, which are
  // paramErr.
  if (!map) FailWithError(memFullErr);
  const bool ownAlpha = matte == nullptr;
  if (ownAlpha) {
    matte = map->GetAlphaMap(kAlphaOnlyValid);
    if (!matte) {
      // A map without alpha counts as opaque: multiplying by it changes nothing, while its inverse
      // is zero everywhere and blacks out the map. Black is 0 in 8-bit and 32-bit maps, and luma 1
      // with neutral chroma 128 in planar ones.
      if (!invert) return;
      PixelKind kind;
      {
        // The lock serves only to read the kind and ends with this block, before FillColor takes
        // its own.
        PixelLocks locks;
        locks.Add(map);
        kind = ViewOf(map).kind;
      }
      if (kind == PixelKind::k8Bit)
        pixelservices::FillColor(map, -1, -1, -1, 0);
      else if (kind == PixelKind::k32Bit)
        pixelservices::FillColor(map, 0, 0, 0, -1);
      else if (kind == PixelKind::kN411 || kind == PixelKind::kN420)
        pixelservices::FillColor(map, 1, 128, 128, -1);
      else
        FailWithError(paramErr);
      return;
    }
  }
  {
    // These locks end before the alpha map is detached below. The matte may be that very alpha
    // map, so detaching it must stay outside this block.
    PixelLocks locks;
    locks.Add(map);
    locks.Add(matte);
    const PixelView v = ViewOf(map), mt = ViewOf(matte);
    RequireFill(mt.kind == PixelKind::k8Bit && mt.width == v.width && mt.height == v.height);
    const uint8_t flip = invert ? 0xFF : 0;
    // Matte bytes from 128 up are raised by one, so that 255 weighs 256 and leaves a value exactly
    // as it was, and 0 clears it. A value of 200 under a matte byte of 128 becomes 200 * 129 >> 8
    // = 100.
    const auto weight = [&](int32_t x, int32_t y) {
      const int32_t m = mt.Row(y)[x] ^ flip;
      return m >= 128 ? m + 1 : m;
    };
    switch (v.kind) {
      case PixelKind::k8Bit:
        for (int32_t y = 0; y < v.height; ++y)
          for (int32_t x = 0; x < v.width; ++x) v.Row(y)[x] = uint8_t((v.Row(y)[x] * weight(x, y)) >> 8);
        break;
      case PixelKind::k32Bit:
        for (int32_t y = 0; y < v.height; ++y) {
          uint8_t* p = v.Row(y);
          for (int32_t x = 0; x < v.width; ++x, p += 4) {
            const int32_t m = weight(x, y);
            for (int i = 0; i < 3; ++i) p[i] = uint8_t((p[i] * m) >> 8);
            // The alpha byte is cleared, not scaled; a caller that needs one must write it
            // afterwards.
            p[3] = 0;
          }
        }
        break;
      case PixelKind::kN411:
      case PixelKind::kN420: {
        const WorkerFormat format =
            v.kind == PixelKind::kN411 ? WorkerFormat::kN411 : WorkerFormat::kN420;
        // Planar pixels are visited in groups of four that share a chroma sample.
        const PlanarGroups g = GroupsOf(format, v.width, v.height, {&v});
        const auto raw = [&](int32_t x, int32_t y) { return int32_t(mt.Row(y)[x] ^ flip); };
        for (int32_t gy = 0; gy < g.rows; ++gy)
          for (int32_t gx = 0; gx < g.columns; ++gx) {
            const PlanarGroups::Pixels p = g.Of(gx, gy);
            if (g.HasChroma(gx, gy)) {
              // The shared sample is weighted by the average of the matte over all four positions,
              // including those that are not real pixels.
              const int32_t m = WidenOver(RoundedAverage(raw(p.x[0], p.y[0]), raw(p.x[1], p.y[1]),
                                                         raw(p.x[2], p.y[2]), raw(p.x[3], p.y[3])));
              // Chroma is scaled about its neutral 128, so it fades to grey. With a weight of 129,
              // 228 becomes (100 * 129 >> 8) + 128 = 178.
              for (uint8_t* c : {&v.RowU(gy)[gx], &v.RowV(gy)[gx]})
                *c = Clamp254((((*c - 128) * m) >> 8) + 128);
            }
            for (int i = 0; i < 4; ++i)
              if (p.real[i]) {
                uint8_t& y = v.RowY(p.y[i])[p.x[i]];
                y = Clamp254((y * weight(p.x[i], p.y[i])) >> 8);
              }
          }
        break;
      }
      default:
        FailWithError(paramErr);
    }
  }
  // The map is premultiplied now: its alpha has been applied.
  if (ownAlpha) map->SetAlphaMap(nullptr);
}

// Channel numbers name components as 0 alpha, 1 red, 2 green, 3 blue
// (4..6 again red, green, blue); the pixels hold them as B, G, R, A.
int32_t ChannelByte(int32_t channel) {
  // Channel 5 becomes 2, green, and so byte 1 of the pixel.
  if (channel >= 4 && channel <= 6) channel -= 3;
  RequireFill(channel >= 0 && channel <= 3);
  return 3 - channel;
}

void CopyChannel(NLPixMap* source, int32_t channel, NLPixMap* destination) {
  if (!source || !destination) FailWithError(memFullErr);
  const int32_t byte = ChannelByte(channel);
  PixelLocks locks;
  locks.Add(source);
  locks.Add(destination);
  const PixelView s = ViewOf(source), d = ViewOf(destination);
  // A source of another kind is passed over without an error and the destination stays as it was.
  if (s.kind != PixelKind::k8Bit && s.kind != PixelKind::k32Bit) return;
  // A larger destination is written only in its top left part, of the source's size.
  RequireFill(d.kind == PixelKind::k32Bit && d.width >= s.width && d.height >= s.height);
  for (int32_t y = 0; y < s.height; ++y) {
    const uint8_t* in = s.Row(y);
    // Starting at the channel's byte lets steps of 4 reach the same channel in each pixel; the
    // other three bytes are kept.
    uint8_t* out = d.Row(y) + byte;
    if (s.kind == PixelKind::k8Bit)
      for (int32_t x = 0; x < s.width; ++x) out[x * 4] = uint8_t(~in[x]);
    else
      for (int32_t x = 0; x < s.width; ++x) out[x * 4] = in[x * 4 + byte];
  }
}

void CopyThroughMatte(NLPixMap* a, NLPixMap* b, NLPixMap* matte, NLPixMap* destination,
                      const Point* offset) {
  if (!a || !b || !destination) FailWithError(memFullErr);
  PixelLocks locks;
  for (NLPixMap* m : {a, b, matte, destination}) locks.Add(m);
  const PixelView va = ViewOf(a), vb = ViewOf(b), vd = ViewOf(destination);
  RequireFill(va.kind == PixelKind::k32Bit && vb.kind == PixelKind::k32Bit &&
              vd.kind == PixelKind::k32Bit);
  // The size is not reduced by the offset. With a and the destination both 100 wide, an offset of
  // 10 needs 110 columns and is refused.
  const int32_t w = std::min(va.width, vd.width), h = std::min(va.height, vd.height);
  const int32_t dx = offset ? offset->h : 0, dy = offset ? offset->v : 0;
  // The region at the offset lies inside the destination, and b holds it.
  RequireFill(dx >= 0 && dy >= 0 && dx + w <= vd.width && dy + h <= vd.height);
  RequireFill(vb.width >= w && vb.height >= h);
  PixelView vm;
  if (matte) {
    vm = ViewOf(matte);
    // The matte must match a in size, even where only part of it is read.
    RequireFill(vm.kind == PixelKind::k8Bit && vm.width == va.width && vm.height == va.height);
  }
  // wb, the weight of b: with a matte its byte (255 takes b, 0 keeps a);
  // without one a's alpha byte read the other way round (0 takes b, 255
  // keeps a), in the endpoints and in between alike.
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* pa = va.Row(y);
    const uint8_t* pb = vb.Row(y);
    const uint8_t* pm = matte ? vm.Row(y) : nullptr;
    // The offset moves only where pixels are written; a, b and the matte are read from their own
    // top left.
    uint8_t* out = vd.Row(dy + y) + ptrdiff_t(dx) * 4;
    for (int32_t x = 0; x < w; ++x, pa += 4, pb += 4, out += 4) {
      const int32_t wb = pm ? pm[x] : 255 - pa[3];
      const uint8_t alpha = pb[3];
      if (wb == 255) {
        out[0] = pb[0], out[1] = pb[1], out[2] = pb[2];
      } else if (wb == 0) {
        out[0] = pa[0], out[1] = pa[1], out[2] = pa[2];
      } else {
        // The two cases above give what this formula would at its ends and only spare the
        // division. With a = 100, b = 200 and a weight of 51: (20400 + 10200) / 255 = 120.
        for (int i = 0; i < 3; ++i) out[i] = uint8_t((pa[i] * (255 - wb) + pb[i] * wb) / 255);
      }
      out[3] = alpha;
    }
  }
}

}  // namespace

namespace pixelservices {

void FillColor(NLPixMap* map, int16_t c1, int16_t c2, int16_t c3, int32_t alpha) {
  if (!map) FailWithError(memFullErr);
  NLPixMap* alphaMap = nullptr;
  // An 8-bit map holds alpha in its own pixels and gets no alpha map. For 255 none is created,
  // because a map without one already counts as opaque.
  if (map->GetFormatCode() != kFormatCode8Bit && alpha >= 0)
    alphaMap = map->GetAlphaMap((alpha & 0xFF) == 255 ? kAlphaOnlyValid : 0);
  {
    PixelLocks locks;
    locks.Add(map);
    const PixelView v = ViewOf(map);
    switch (v.kind) {
      case PixelKind::kN411:
      case PixelKind::kN420: {
        const int32_t cw = ChromaWidth(v);
        if (c1 >= 0) FillBytes(v.d.planeY, v.d.strideY, 0, 0, v.width, v.height, uint8_t(c1));
        if (c2 >= 0) FillBytes(v.d.planeU, v.d.strideU, 0, 0, cw, v.chromaRows, uint8_t(c2));
        if (c3 >= 0) FillBytes(v.d.planeV, v.d.strideV, 0, 0, cw, v.chromaRows, uint8_t(c3));
        break;
      }
      // The pixels of a 1-bit map are left alone without an error.
      case PixelKind::k1Bit:
        break;
      case PixelKind::k8Bit:
        if (alpha >= 0) FillBytes(v.d.base, v.d.rowBytes, 0, 0, v.width, v.height, uint8_t(alpha));
        break;
      case PixelKind::k32Bit: {
        int32_t a = alpha;
        // When all three colours are given, no alpha is, and the map has no valid alpha map, the
        // pixels become opaque. So 10, 20, 30, -1 writes bytes 30, 20, 10, 255, while 10, -1, 30,
        // -1 changes only bytes 0 and 2.
        if (c1 >= 0 && c2 >= 0 && c3 >= 0 && a < 0 && !map->GetAlphaMap(kAlphaOnlyValid)) a = 255;
        // B, G, R, A; a negative value leaves its byte.
        const int32_t values[4] = {c3, c2, c1, a};
        for (int32_t y = 0; y < v.height; ++y) {
          uint8_t* p = v.Row(y);
          for (int32_t x = 0; x < v.width; ++x, p += 4)
            for (int i = 0; i < 4; ++i)
              if (values[i] >= 0) p[i] = uint8_t(values[i]);
        }
        break;
      }
      default:
        FailWithError(paramErr);
    }
  }
  if (alpha >= 0 && alphaMap) FillEightBitMap(alphaMap, uint8_t(alpha));
}

// Unlike FillColor this leaves the map's separate alpha map alone. An empty clipped rectangle
// succeeds without writing, but the format checks and colour conversion still apply.
void FillRect(NLPixMap* map, const HostColorRecord& color, const Rect& rect) {
  if (!map) FailWithError(memFullErr);
  PixelLocks locks;
  locks.Add(map);
  const PixelView v = ViewOf(map);
  const PixelArea g = ClipRectToView(v, rect);
  switch (v.kind) {
    case PixelKind::kN411:
    case PixelKind::kN420: {
      const HostColorRecord c =
          color.format == uint32_t(v.d.format)
              ? color
              : pixelservices::ConvertColorRecord(color, uint32_t(v.d.format));
      if (!g.Empty()) FillPlanarRect(v, c, g);
      return;
    }
    case PixelKind::k32Bit: {
      RequireFill(v.d.format == kFormatCode32Bit);
      const HostColorRecord c =
          color.format == uint32_t(kFormatCode32Bit)
              ? color
              : pixelservices::ConvertColorRecord(color, uint32_t(kFormatCode32Bit));
      const uint8_t pixel[4] = {HighByte(c.component[2]), HighByte(c.component[1]),
                                HighByte(c.component[0]), 0xFF};
      for (int32_t y = g.top; y < g.bottom; ++y) {
        uint8_t* row = v.Row(y);
        for (int32_t x = g.left; x < g.right; ++x) std::memcpy(row + ptrdiff_t(x) * 4, pixel, 4);
      }
      return;
    }
    case PixelKind::k8Bit:
      // No conversion is tried for 8-bit maps: a colour record in another format is refused.
      RequireFill(v.d.format == kFormatCode8Bit && color.format == uint32_t(kFormatCode8Bit));
      if (!g.Empty())
        FillBytes(v.d.base, v.d.rowBytes, g.left, g.top, g.right, g.bottom,
                  HighByte(color.component[0]));
      return;
    default:
      FailWithError(paramErr);
  }
}

void InvertPixMap(NLPixMap* map) {
  if (!map) FailWithError(memFullErr);
  PixelLocks locks;
  locks.Add(map);
  const PixelView v = ViewOf(map);
  const bool is32 = v.kind == PixelKind::k32Bit && v.d.format == kFormatCode32Bit;
  const bool is8 = v.kind == PixelKind::k8Bit && v.d.format == kFormatCode8Bit;
  RequireFill(is32 || is8);
  // All four bytes of a 32-bit pixel are inverted, alpha included, so opaque pixels become
  // transparent. A second call restores the map.
  const int32_t bytes = is32 ? v.width * 4 : v.width;
  for (int32_t y = 0; y < v.height; ++y) {
    uint8_t* row = v.Row(y);
    for (int32_t x = 0; x < bytes; ++x) row[x] = uint8_t(~row[x]);
  }
}

}  // namespace pixelservices

int32_t HostFillColor(NLPixMap* map, int16_t c1, int16_t c2, int16_t c3, int32_t alpha) {
  return RunPixelService([&] { pixelservices::FillColor(map, c1, c2, c3, alpha); });
}

int32_t HostFillRect(NLPixMap* map, const HostColorRecord* color, const Rect* rect) {
  return RunPixelService([&] {
    // The pointers are tested inside the service so that a null one comes back as a result code,
    // before either is dereferenced.
    if (!color || !rect) FailWithError(paramErr);
    pixelservices::FillRect(map, *color, *rect);
  });
}

int32_t HostFillAlphaRamp(NLPixMap* map, const Rect* rect, int32_t start, int32_t end,
                          int32_t mode) {
  return RunPixelService([&] { FillRamp(map, rect, start, end, mode); });
}

int32_t HostInvertPixMap(NLPixMap* map) {
  return RunPixelService([&] { pixelservices::InvertPixMap(map); });
}

int32_t HostMultiplyByMatte(NLPixMap* matte, NLPixMap* map, uint8_t invert) {
  return RunPixelService([&] { MultiplyByMatte(matte, map, invert != 0); });
}

int32_t HostCopyChannel(NLPixMap* source, int32_t channel, NLPixMap* destination) {
  return RunPixelService([&] { CopyChannel(source, channel, destination); });
}

int32_t HostTintThroughMatte(NLPixMap* source, NLPixMap* destination, NLPixMap* matte,
                      const HostColorRecord* color, uint8_t alphaFlag) {
  return RunPixelService([&] {
    pixelservices::TintThroughMatte(source, destination, matte, color, alphaFlag != 0);
  });
}

// The two unnamed arguments are ignored; they only keep the entry's parameter list.
int32_t HostCopyThroughMatte(NLPixMap* a, NLPixMap* b, NLPixMap* matte, NLPixMap* destination,
                             intptr_t, intptr_t, const Point* offset) {
  return RunPixelService([&] { CopyThroughMatte(a, b, matte, destination, offset); });
}
