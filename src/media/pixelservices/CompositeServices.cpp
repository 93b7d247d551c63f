/*
 * Combines two frames, or a frame and a solid colour, in fixed-point arithmetic. A request checks
 * its maps, locks them, turns them into views and hands these to one loop for 32-bit pixels or
 * another for planar maps, where luma is worked per pixel and chroma once per group with averaged
 * weights. The written map may share memory with an input, so weights and alphas are read before
 * they are overwritten. When the overlap is exchanged, the source map receives the result and the
 * returned holder tells the caller so. The outermost functions run the throwing code inside
 * RunPixelService.
 */
#include "media/pixelservices/CompositeServices.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "media/pixelservices/ColorServices.h"
#include "media/pixelservices/CopyServices.h"
#include "media/pixelservices/FillServices.h"
#include "media/MediaErrors.h"
#include "media/NLPixMap.h"

namespace {

using pixelservices::CopyPixMapContents;

// Callers go straight on to use what they have checked, so they rely on FailWithError not
// returning.
void Require(bool condition) {
  if (!condition) FailWithError(paramErr);
}

// An alpha map or mask seen as 8-bit rows, at least w x h.
PixelView EightBit(NLPixMap* map, int32_t w, int32_t h) {
  // The view stays usable only while the caller's lock on the map lasts, so the map must be locked
  // before this call. A larger map is accepted and its extra rows and columns are ignored.
  const PixelView v = ViewOf(map);
  Require(v.kind == PixelKind::k8Bit && v.width >= w && v.height >= h);
  return v;
}

// Both maps chunky 32-bit, or both in one planar format.
WorkerFormat SharedWorker(const PixelView& a, const PixelView& b) {
  // The chunky answer alone is not enough: the kinds are tested as well, so an 8-bit map, for
  // example, fails with paramErr instead of being walked as four-byte pixels.
  const WorkerFormat f = ChooseWorker({&a, &b});
  if (f == WorkerFormat::kChunky)
    Require(a.kind == PixelKind::k32Bit && b.kind == PixelKind::k32Bit);
  else
    Require(a.kind == b.kind);
  return f;
}

// Calls pixel(x, y) for every pixel of the region and chroma(gx, gy,
// pixels) for every group with chroma bytes, the group's chroma before its
// pixels so that it reads the weights as they were.
template <class Pixel, class Chroma>
void WalkGroups(const PlanarGroups& g, Pixel&& pixel, Chroma&& chroma) {
  for (int32_t gy = 0; gy < g.rows; ++gy)
    for (int32_t gx = 0; gx < g.columns; ++gx) {
      // A slot whose real flag is false still carries coordinates. The pixel step skips it, while
      // the chroma step may read through it.
      const PlanarGroups::Pixels p = g.Of(gx, gy);
      if (g.HasChroma(gx, gy)) chroma(gx, gy, p);
      for (int i = 0; i < 4; ++i)
        if (p.real[i]) pixel(p.x[i], p.y[i]);
    }
}

// All four slots are read, whatever their real flags say, so w must be readable at each coordinate
// the group gives. The callable decides what is averaged: plain alpha bytes, or weights already
// combined with a mask.
template <class Weight>
int32_t GroupAverage(const PlanarGroups::Pixels& p, Weight&& w) {
  return RoundedAverage(w(p.x[0], p.y[0]), w(p.x[1], p.y[1]), w(p.x[2], p.y[2]),
                        w(p.x[3], p.y[3]));
}

// ---------------------------------------------------------------- over

// Planar samples: d and s with the offset taken off (Y - 1, chroma - 128).
inline int32_t OverPlanar(int32_t d, int32_t s, int32_t as, int32_t ad, int32_t offset) {
  // The order of the tests matters when both alphas are 0: the destination sample is kept. Past
  // the second test both alphas are above 0, which keeps outA from being a zero divisor.
  if (as == 0) return d + offset;
  if (as == 255 || ad == 0) return s + offset;
  const int32_t a1 = WidenOver(as), d1 = WidenOver(ad);
  if (d1 == 256) return d + (((s - d) * a1) >> 8) + offset;
  // Worked case with offset 1: bytes 101 under 201 give d = 100 and s = 200. With a1 = 64 and d1 =
  // 128, p is 8192 and outA is 128 - 32 + 64 = 160. The sum 12800 - 3200 + 12800 = 22400 divided
  // by 160 is 140, and the offset makes it 141.
  const int32_t p = d1 * a1;
  const int32_t outA = d1 - (p >> 8) + a1;
  return Clamp254((d * d1 - ((p * d) >> 8) + s * a1) / outA + offset);
}

// Takes the same branches in the same order as OverPlanar, so the alpha stored for a pixel belongs
// to the sample computed for it.
inline int32_t OverAlpha(int32_t as, int32_t ad) {
  if (as == 0) return ad;
  if (as == 255 || ad == 0) return as;
  const int32_t a1 = WidenOver(as), d1 = WidenOver(ad);
  if (d1 == 256) return 255;
  const int32_t outA = d1 - ((d1 * a1) >> 8) + a1;
  // Brings the 0..256 scale back to a byte: 256 becomes 255 and 160 becomes 159, while 127 and
  // below stay as they are.
  return outA > 127 ? outA - 1 : outA;
}

// The source (front, its alpha fa) over the destination (back, ba), written
// into out (the destination, or the source when the roles are exchanged).
struct OverMaps {
  // These are views, not owners: they hold good only while the locks taken in OverWithAlpha last.
  // The out view equals front or back, and oa equals fa or ba accordingly, so the loops run in
  // place on one of their inputs.
  PixelView front, back, out, fa, ba, oa;
};

// 0x800000 / outA' for every outA' the general case can reach (1..512):
// the division once per value instead of once per pixel.
const int32_t* OverReciprocals() {
  // The table is filled on the first call, and C++ makes that initialisation safe between threads.
  // Entry 0 stays 0 only to let outA be used directly as the index.
  static const auto table = [] {
    std::array<int32_t, 513> t{};
    for (int32_t i = 1; i < 513; ++i) t[size_t(i)] = 0x800000 / i;
    return t;
  }();
  return table.data();
}

// Works row by row on five-way views whose output row is also an input row. The branches run from
// cheapest to dearest: clear source, opaque source or clear destination, opaque destination, then
// the full formula.
void Over32(const OverMaps& m, int32_t w, int32_t h) {
  const int32_t* reciprocal = OverReciprocals();
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* f = m.front.Row(y);
    const uint8_t* b = m.back.Row(y);
    uint8_t* o = m.out.Row(y);
    const uint8_t* fa = m.fa.Row(y);
    const uint8_t* ba = m.ba.Row(y);
    uint8_t* oa = m.oa.Row(y);
    // If the result goes to the back map, a clear source pixel needs no write at all. With the
    // roles exchanged the output is the front map, so the back's colour and alpha have to be
    // copied over it.
    const bool outIsBack = o == b;
    for (int32_t x = 0; x < w; ++x, f += 4, b += 4, o += 4) {
      const int32_t as = fa[x], ad = ba[x];
      if (as == 0) {
        if (outIsBack) continue;
        o[0] = b[0], o[1] = b[1], o[2] = b[2], o[3] = 0;
        oa[x] = uint8_t(ad);
        continue;
      }
      if (as == 255 || ad == 0) {
        o[0] = f[0], o[1] = f[1], o[2] = f[2], o[3] = 0;
        oa[x] = uint8_t(as);
        continue;
      }
      const int32_t a1 = WidenOver(as), d1 = WidenOver(ad);
      if (d1 == 256) {
        // Each byte depends only on the same byte of the two inputs, so writing in place is
        // harmless here without reading the pixel ahead.
        for (int i = 0; i < 3; ++i) o[i] = uint8_t(MixBy(b[i], f[i], a1));
        o[3] = 0;
        oa[x] = 255;
        continue;
      }
      const int32_t p = d1 * a1;
      const int32_t outA = d1 - (p >> 8) + a1;
      const int64_t r = reciprocal[outA];
      // Every byte read before any is written: the row written may be one
      // of those read.
      const int32_t f0 = f[0], f1 = f[1], f2 = f[2], b0 = b[0], b1 = b[1], b2 = b[2];
      // d x d1 - ((p x d) >> 8) is ceil(d x k / 256) with k = d1 x 256 - p
      // (never negative): one product fewer per byte.
      const int32_t k = d1 * (256 - a1);
      // With a1 = 64, d1 = 128, s = 200 and d = 100, k is 24576 and the sum is 12800 + 9600 =
      // 22400. outA is 160 and its reciprocal 52428, so the result is 139, where a true division
      // gives 140; swapping the two forms changes pixels. No clamp is needed: the sum never
      // exceeds 255 x outA, and the reciprocal is rounded down.
      const auto mixed = [&](int32_t s, int32_t d) {
        return uint8_t((int64_t(s * a1 + ((d * k + 255) >> 8)) * r) >> 23);
      };
      const uint8_t o0 = mixed(f0, b0), o1 = mixed(f1, b1), o2 = mixed(f2, b2);
      o[0] = o0, o[1] = o1, o[2] = o2, o[3] = 0;
      oa[x] = uint8_t(outA > 127 ? outA - 1 : outA);
    }
  }
}

// The alpha written here is one of the two alphas read, so the averages for chroma hold only
// because WalkGroups visits a group's chroma before its pixels. Reversing that order would mix the
// group's chroma with alphas already composited.
void OverPlanarMaps(const OverMaps& m, WorkerFormat format, int32_t w, int32_t h) {
  const PlanarGroups g = GroupsOf(format, w, h, {&m.front, &m.back, &m.out});
  const auto as = [&](int32_t x, int32_t y) { return int32_t(m.fa.Row(y)[x]); };
  const auto ad = [&](int32_t x, int32_t y) { return int32_t(m.ba.Row(y)[x]); };
  WalkGroups(
      g,
      [&](int32_t x, int32_t y) {
        // Both alphas are copied out first because the last statement of this step overwrites one
        // of them.
        const int32_t a = as(x, y), d = ad(x, y);
        m.out.RowY(y)[x] =
            uint8_t(OverPlanar(m.back.RowY(y)[x] - 1, m.front.RowY(y)[x] - 1, a, d, 1));
        m.oa.Row(y)[x] = uint8_t(OverAlpha(a, d));
      },
      [&](int32_t gx, int32_t gy, const PlanarGroups::Pixels& p) {
        // U and V have one sample for the whole group, so they take the group's mean alphas
        // instead of those of a single pixel. Their zero point is 128, which is why that is the
        // offset, against 1 for luma.
        const int32_t a = GroupAverage(p, as), d = GroupAverage(p, ad);
        m.out.RowU(gy)[gx] =
            uint8_t(OverPlanar(m.back.RowU(gy)[gx] - 128, m.front.RowU(gy)[gx] - 128, a, d, 128));
        m.out.RowV(gy)[gx] =
            uint8_t(OverPlanar(m.back.RowV(gy)[gx] - 128, m.front.RowV(gy)[gx] - 128, a, d, 128));
      });
}

// The source over the destination with both alphas given (a map without
// alpha of its own is given an opaque one the service owns).
int16_t OverWithAlpha(NLPixMap* destination, NLPixMap* source, NLPixMap* destAlpha,
                      NLPixMap* sourceAlpha) {
  // The locks are declared before any view is taken and live to the end of the function, covering
  // the whole loop.
  PixelLocks locks;
  for (NLPixMap* m : {destination, source, destAlpha, sourceAlpha}) locks.Add(m);
  const PixelView d = ViewOf(destination), s = ViewOf(source);
  const WorkerFormat format = SharedWorker(d, s);
  // Each alpha map has to cover its own frame, not merely the overlap; a smaller one fails before
  // anything is written.
  const PixelView da = EightBit(destAlpha, d.width, d.height);
  const PixelView sa = EightBit(sourceAlpha, s.width, s.height);
  const Overlap o = OverlapOf(d, s);
  // Exchanging moves only the output: the source remains the front in both cases, so the picture
  // is the same and just its place differs.
  const OverMaps m{s, d, o.exchanged ? s : d, sa, da, o.exchanged ? sa : da};
  if (format == WorkerFormat::kChunky)
    Over32(m, o.width, o.height);
  else
    OverPlanarMaps(m, format, o.width, o.height);
  return o.ResultHolder();
}

// ---------------------------------------------------------------- blend

// The written map (target) moved towards the other by weight v (0 keeps,
// 255 copies), per pixel; alphas present only when both maps have them.
struct BlendMaps {
  // target is written and other is only read. With exchanged set, target is the source and other
  // the destination, and ta and oa follow them.
  PixelView target, other, mask;
  bool alpha = false;
  PixelView ta, oa;
  bool exchanged = false;
  NLPixMap* frontAlpha = nullptr;
};

// The weight of the source at (x, y), seen from the written map: with the
// roles exchanged the mask is read inverted.
struct BlendWeight {
  // Held by reference, so the BlendMaps must outlive this object. Nothing is cached: with
  // exchanged set, each call reads the alpha map being written, and must come before that pixel's
  // alpha is changed.
  const BlendMaps& m;
  int32_t operator()(int32_t x, int32_t y) const {
    int32_t w = m.mask.Row(y)[x];
    if (m.alpha) {
      // The source's alpha: the written map's when the roles are exchanged.
      const int32_t sa = (m.exchanged ? m.ta : m.oa).Row(y)[x];
      w = (WidenMask(sa) * w) >> 8;
    }
    // Moving the source towards the destination by the complement stands in for moving the
    // destination towards the source. A weight of 64 becomes 191, and a weight of 0 becomes 255,
    // which copies the destination.
    return m.exchanged ? 255 - w : w;
  }
};

void Blend32(const BlendMaps& m, int32_t w, int32_t h) {
  const BlendWeight weight{m};
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* t = m.target.Row(y);
    const uint8_t* o = m.other.Row(y);
    for (int32_t x = 0; x < w; ++x, t += 4, o += 4) {
      // Taken once per pixel, before the alpha is touched, and then used for colour and alpha
      // alike. At 0 even the fourth byte of the pixel is left as it was.
      const int32_t v = weight(x, y);
      if (v == 0) continue;
      if (v == 255) {
        t[0] = o[0], t[1] = o[1], t[2] = o[2], t[3] = 0;
        if (m.alpha) m.ta.Row(y)[x] = m.oa.Row(y)[x];
        continue;
      }
      const int32_t v1 = WidenMask(v);
      for (int i = 0; i < 3; ++i) t[i] = uint8_t(MixBy(t[i], o[i], v1));
      t[3] = 0;
      if (m.alpha) {
        uint8_t& a = m.ta.Row(y)[x];
        a = uint8_t(MixBy(a, m.oa.Row(y)[x], v1));
      }
    }
  }
}

void BlendPlanar(const BlendMaps& m, WorkerFormat format, int32_t w, int32_t h) {
  const PlanarGroups g = GroupsOf(format, w, h, {&m.target, &m.other});
  const BlendWeight weight{m};
  // The two ends bypass the arithmetic: 0 leaves the byte alone and 255 copies it exactly, so
  // neither is subject to the clamp that mixed samples go through.
  const auto chromaOf = [](uint8_t& t, uint8_t o, int32_t v) {
    if (v == 0) return;
    t = v == 255 ? o : Clamp254(MixBy(t, o, WidenMask(v)));
  };
  WalkGroups(
      g,
      [&](int32_t x, int32_t y) {
        const int32_t v = weight(x, y);
        if (v == 0) return;
        uint8_t& t = m.target.RowY(y)[x];
        const uint8_t o = m.other.RowY(y)[x];
        if (m.alpha) {
          uint8_t& a = m.ta.Row(y)[x];
          a = v == 255 ? m.oa.Row(y)[x] : uint8_t(MixBy(a, m.oa.Row(y)[x], WidenMask(v)));
        }
        t = v == 255 ? o : Clamp254(MixBy(t, o, WidenMask(v)));
      },
      [&](int32_t gx, int32_t gy, const PlanarGroups::Pixels& p) {
        // The average is taken over finished weights, after source alpha and inversion are
        // applied. Pixel weights 200, 200, 100 and 100 give the group 150.
        const int32_t v = GroupAverage(p, weight);
        chromaOf(m.target.RowU(gy)[gx], m.other.RowU(gy)[gx], v);
        chromaOf(m.target.RowV(gy)[gx], m.other.RowV(gy)[gx], v);
      });
}

// ---------------------------------------------------------------- mixes

void MixRows(uint8_t* out, int32_t outStride, const uint8_t* a, int32_t aStride, const uint8_t* b,
             int32_t bStride, int32_t bytes, int32_t rows, int32_t level) {
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* o = out + ptrdiff_t(y) * outStride;
    const uint8_t* p = a + ptrdiff_t(y) * aStride;
    const uint8_t* q = b + ptrdiff_t(y) * bStride;
    for (int32_t x = 0; x < bytes; ++x) o[x] = uint8_t(p[x] + (((q[x] - p[x]) * level) >> 8));
  }
}

// Same arithmetic as MixRows, but pixels are stepped in fours so that the fourth byte is set to 0
// instead of mixed.
void Mix32Rows(const PixelView& out, const PixelView& a, const PixelView& b, int32_t level) {
  for (int32_t y = 0; y < out.height; ++y) {
    uint8_t* o = out.Row(y);
    const uint8_t* p = a.Row(y);
    const uint8_t* q = b.Row(y);
    for (int32_t x = 0; x < out.width * 4; x += 4) {
      o[x] = uint8_t(p[x] + (((q[x] - p[x]) * level) >> 8));
      o[x + 1] = uint8_t(p[x + 1] + (((q[x + 1] - p[x + 1]) * level) >> 8));
      o[x + 2] = uint8_t(p[x + 2] + (((q[x + 2] - p[x + 2]) * level) >> 8));
      o[x + 3] = 0;
    }
  }
}

void MixWithoutAlpha(NLPixMap* first, NLPixMap* second, int32_t level, NLPixMap* destination) {
  PixelLocks locks;
  for (NLPixMap* m : {first, second, destination}) locks.Add(m);
  const PixelView a = ViewOf(first), b = ViewOf(second), d = ViewOf(destination);
  // The rows are walked with one width and height for all three maps, so any difference in kind,
  // format or size is refused before the first write.
  for (const PixelView* v : {&b, &d})
    Require(v->kind == a.kind && v->d.format == a.d.format && v->width == a.width &&
            v->height == a.height);
  switch (a.kind) {
    case PixelKind::kN411:
    case PixelKind::kN420: {
      const bool n411 = a.kind == PixelKind::kN411;
      // Chroma planes are narrower than luma by 4 in N411 and by 2 in N420; their height comes
      // from chromaRows.
      const int32_t cw = n411 ? a.width / 4 : a.width / 2;
      MixRows(d.d.planeY, d.d.strideY, a.d.planeY, a.d.strideY, b.d.planeY, b.d.strideY, a.width,
              a.height, level);
      MixRows(d.d.planeU, d.d.strideU, a.d.planeU, a.d.strideU, b.d.planeU, b.d.strideU, cw,
              a.chromaRows, level);
      MixRows(d.d.planeV, d.d.strideV, a.d.planeV, a.d.strideV, b.d.planeV, b.d.strideV, cw,
              a.chromaRows, level);
      break;
    }
    case PixelKind::k8Bit:
      MixRows(d.d.base, d.d.rowBytes, a.d.base, a.d.rowBytes, b.d.base, b.d.rowBytes, a.width,
              a.height, level);
      break;
    case PixelKind::k32Bit:
      Mix32Rows(d, a, b, level);
      break;
    default:
      FailWithError(paramErr);
  }
}

PixelKind ViewKindOf(NLPixMap* map) {
  // The lock ends with the function; only the kind, a plain value, leaves it.
  PixelLocks locks;
  locks.Add(map);
  return ViewOf(map).kind;
}

bool HasValidAlpha(NLPixMap* map) { return map->GetAlphaMap(kAlphaOnlyValid) != nullptr; }

// ---------------------------------------------------------------- mix with a colour

// The colour as the map's samples: B, G, R for 32-bit, Y, Cb, Cr planar.
struct SampleColor {
  int32_t c[3];
  int32_t wide[3];  // 32-bit: the 16-bit components, for the premultiplied colour
};

// Expresses the colour once in the map's own terms, so the loops need no conversion. For planar
// maps wide stays zero, and only the 32-bit path reads it.
SampleColor ColorFor(const PixelView& v, const HostColorRecord& record) {
  SampleColor s{};
  if (v.IsPlanar()) {
    const HostColorRecord c = pixelservices::ConvertColorRecord(record, uint32_t(v.d.format));
    for (int i = 0; i < 3; ++i) s.c[i] = c.component[i] >> 8;
    return s;
  }
  Require(v.kind == PixelKind::k32Bit);
  const HostColorRecord c =
      record.format == uint32_t(kFormatCode32Bit)
          ? record
          : pixelservices::ConvertColorRecord(record, uint32_t(kFormatCode32Bit));
  // Byte order of the pixels: blue, green, red.
  for (int i = 0; i < 3; ++i) {
    // The record runs red, green, blue and the pixel the other way, hence the index 2 - i. A
    // component of 0x8040 gives the sample 0x80, and wide keeps all its bits for a finer product
    // with the level.
    s.c[i] = c.component[2 - i] >> 8;
    s.wide[i] = c.component[2 - i];
  }
  return s;
}

void MixColor32(const PixelView& s, const PixelView& d, const SampleColor& c, int32_t level) {
  for (int32_t y = 0; y < s.height; ++y) {
    const uint8_t* in = s.Row(y);
    uint8_t* out = d.Row(y);
    for (int32_t x = 0; x < s.width; ++x, in += 4, out += 4) {
      for (int i = 0; i < 3; ++i) out[i] = Clamp255(MixBy(in[i], c.c[i], level));
      out[3] = in[3];
    }
  }
}

void MixColorPlanar(const PixelView& s, const PixelView& d, const SampleColor& c, int32_t level) {
  const bool n411 = s.kind == PixelKind::kN411;
  const int32_t cw = n411 ? s.width / 4 : s.width / 2;
  // The row accessor is passed as a member pointer, so one loop serves Y, U and V and always
  // addresses the same plane in source and destination.
  const auto plane = [&](uint8_t* (PixelView::*row)(int32_t) const, int32_t bytes, int32_t rows,
                         int32_t color) {
    for (int32_t y = 0; y < rows; ++y) {
      const uint8_t* in = (s.*row)(y);
      uint8_t* out = (d.*row)(y);
      for (int32_t x = 0; x < bytes; ++x) out[x] = Clamp254(MixBy(in[x], color, level));
    }
  };
  plane(&PixelView::RowY, s.width, s.height, c.c[0]);
  plane(&PixelView::RowU, cw, s.chromaRows, c.c[1]);
  plane(&PixelView::RowV, cw, s.chromaRows, c.c[2]);
}

// The colour (alpha `level`) laid over a sample v of alpha a; offsets are
// taken off v and c, and colourTerm is the colour's weighted share (the
// premultiplied colour x 256, or the level x the colour).
inline int32_t ColorOverSample(int32_t v, int32_t c, int32_t colourTerm, int32_t a, int32_t level,
                               int32_t offset, bool planar) {
  // With nothing underneath, the plain colour is returned and ColorOverAlpha carries its strength.
  // This test also guards the division: alpha 0 with level 0 would make outA 0.
  if (a == 0) return c + offset;
  const int32_t a1 = WidenOver(a);
  if (a1 == 256) {
    const int32_t out = MixBy(v, c, level) + offset;
    return planar ? Clamp254(out) : Clamp255(out);
  }
  // For v = 50, a1 = 192, level = 64 and colourTerm = 9600, p is 12288 and outA is 192 - 48 + 64 =
  // 208. The sum 9600 - 2400 + 9600 = 16800 gives 80 before the offset.
  const int32_t p = a1 * level;
  const int32_t outA = a1 - (p >> 8) + level;
  // 32-bit: the reciprocal form, bytes not clamped (they cannot pass 255).
  if (!planar) return int32_t((int64_t(v * a1 - ((p * v) >> 8) + colourTerm) * (0x800000 / outA)) >> 23);
  return Clamp254((v * a1 - ((p * v) >> 8) + colourTerm) / outA + offset);
}

inline int32_t ColorOverAlpha(int32_t a, int32_t level) {
  // The level is on the 0..256 scale and must be brought down to a byte: 256 is stored as 255 and
  // 64 as 64.
  if (a == 0) return level >= 128 ? level - 1 : level;
  const int32_t a1 = WidenOver(a);
  if (a1 == 256) return 255;
  const int32_t outA = a1 - ((a1 * level) >> 8) + level;
  return outA > 127 ? outA - 1 : outA;
}

// The colour laid over a source with alpha. levelAt(x, y) gives the
// colour's alpha (0..256) at a pixel and groupLevel(pixels) that of a
// chroma group; term(i, level, offset) gives the colour's weighted share of
// sample i (B, G, R or Y, Cb, Cr) with the offset taken off.
template <class Level, class GroupLevel, class Term>
void ColorOverAlphaViews(const PixelView& s, const PixelView& sa, const PixelView& d,
                         const PixelView& da, const SampleColor& c, Level&& levelAt,
                         GroupLevel&& groupLevel, Term&& term) {
  // The source's alpha is first cut by the share the colour leaves: alpha 200 at level 64 becomes
  // 200 x 192 >> 8 = 150. At level 256 it becomes 0, and ColorOverSample then returns the colour
  // alone.
  const auto alphaAt = [&](int32_t x, int32_t y) {
    return int32_t((sa.Row(y)[x] * (256 - levelAt(x, y))) >> 8);
  };
  if (!s.IsPlanar()) {
    for (int32_t y = 0; y < s.height; ++y) {
      const uint8_t* in = s.Row(y);
      uint8_t* out = d.Row(y);
      for (int32_t x = 0; x < s.width; ++x, in += 4, out += 4) {
        // Source and destination may be the same map, sharing one alpha map. Level and alpha are
        // therefore read before the pixel's alpha is stored.
        const int32_t level = levelAt(x, y), a = alphaAt(x, y);
        for (int i = 0; i < 3; ++i)
          out[i] = uint8_t(ColorOverSample(in[i], c.c[i], term(i, level, 0), a, level, 0, false));
        out[3] = 0;
        da.Row(y)[x] = uint8_t(ColorOverAlpha(a, level));
      }
    }
    return;
  }
  const WorkerFormat format =
      s.kind == PixelKind::kN411 ? WorkerFormat::kN411 : WorkerFormat::kN420;
  WalkGroups(
      GroupsOf(format, s.width, s.height, {&s, &d}),
      [&](int32_t x, int32_t y) {
        const int32_t level = levelAt(x, y), a = alphaAt(x, y);
        d.RowY(y)[x] = uint8_t(
            ColorOverSample(s.RowY(y)[x] - 1, c.c[0] - 1, term(0, level, 1), a, level, 1, true));
        da.Row(y)[x] = uint8_t(ColorOverAlpha(a, level));
      },
      [&](int32_t gx, int32_t gy, const PlanarGroups::Pixels& p) {
        // The alpha is averaged from values already scaled pixel by pixel, while the level comes
        // from its own callable, since a matte averages its bytes before widening them.
        const int32_t a = GroupAverage(p, alphaAt), level = groupLevel(p);
        const auto chroma = [&](uint8_t v, int i) {
          return uint8_t(
              ColorOverSample(v - 128, c.c[i] - 128, term(i, level, 128), a, level, 128, true));
        };
        d.RowU(gy)[gx] = chroma(s.RowU(gy)[gx], 1);
        d.RowV(gy)[gx] = chroma(s.RowV(gy)[gx], 2);
      });
}

// Locks and describes the source, its alpha map, the destination with an
// alpha map of its own, and the matte when there is one, for worker(source,
// source alpha, destination, destination alpha, matte).
template <class Worker>
void WithAlphaViews(NLPixMap* source, NLPixMap* sourceAlpha, NLPixMap* destination,
                    NLPixMap* matte, Worker&& worker) {
  // The destination's alpha map is obtained before locking so that it can be locked with the rest.
  // All locks last until worker returns, so worker must not keep the views. Sizes of source and
  // destination are not compared here; the callers have done that already.
  NLPixMap* destAlpha = destination->GetAlphaMap(0);
  FailIfNull(destAlpha);
  PixelLocks locks;
  for (NLPixMap* m : {source, destination, sourceAlpha, destAlpha, matte}) locks.Add(m);
  const PixelView s = ViewOf(source), d = ViewOf(destination);
  const PixelView mt = matte ? ViewOf(matte) : PixelView{};
  worker(s, EightBit(sourceAlpha, s.width, s.height), d, EightBit(destAlpha, d.width, d.height),
         mt);
}

void MixWithColor(NLPixMap* source, NLPixMap* destination, const HostColorRecord* color,
                  bool alphaFlag, int32_t level) {
  if (!source || !destination) FailWithError(memFullErr);
  Require(color != nullptr);
  level = std::clamp(level, 0, 256);
  SampleColor c;
  {
    // This block only checks the maps and converts the colour. Its locks end before the alpha maps
    // are requested or the copy and fill services are called; what survives is the colour, held by
    // value.
    PixelLocks locks;
    locks.Add(source);
    locks.Add(destination);
    const PixelView s = ViewOf(source), d = ViewOf(destination);
    Require(s.kind == d.kind && s.d.format == d.d.format && s.width == d.width &&
            s.height == d.height);
    c = ColorFor(s, *color);
  }
  NLPixMap* sourceAlpha = alphaFlag ? source->GetAlphaMap(kAlphaOnlyValid) : nullptr;
  if (sourceAlpha) {
    // The colour premultiplied by the level, as the samples hold it.
    const auto premultiplied = [&](int i, int32_t lv, int32_t offset) {
      // An offset of 0 marks 32-bit samples, as planar ones pass 1 or 128. The product is cut to a
      // whole byte and then scaled by 256. Using the 16-bit component matters: 511 at level 255
      // gives 1, where its upper byte alone would give 0.
      if (offset == 0) return (((c.wide[i] * lv) >> 8) >> 8) * 256;
      return (Clamp254((((c.c[i] - offset) * lv) >> 8) + offset) - offset) * 256;
    };
    const auto constant = [level](auto&&...) { return level; };
    WithAlphaViews(source, sourceAlpha, destination, nullptr,
                   [&](const PixelView& s, const PixelView& sa, const PixelView& d,
                       const PixelView& da, const PixelView&) {
                     ColorOverAlphaViews(s, sa, d, da, c, constant, constant, premultiplied);
                   });
    return;
  }
  // Without a source alpha to respect, the two end levels need no mixing and become a plain copy
  // or fill.
  if (level == 0) {
    CopyPixMapContents(source, destination);
  } else if (level == 256) {
    if (ViewKindOf(destination) == PixelKind::k32Bit)  // the samples are blue, green, red
      pixelservices::FillColor(destination, int16_t(c.c[2]), int16_t(c.c[1]), int16_t(c.c[0]), 255);
    else
      pixelservices::FillColor(destination, int16_t(c.c[0]), int16_t(c.c[1]), int16_t(c.c[2]), 255);
  } else {
    PixelLocks locks;
    locks.Add(source);
    locks.Add(destination);
    const PixelView s = ViewOf(source), d = ViewOf(destination);
    if (s.IsPlanar())
      MixColorPlanar(s, d, c, level);
    else
      MixColor32(s, d, c, level);
  }
  // Reached when the flag is set but the source has no valid alpha: the result is opaque, so a
  // valid alpha map on the destination must say so too.
  if (alphaFlag)
    if (NLPixMap* destAlpha = destination->GetAlphaMap(kAlphaOnlyValid))
      FillEightBitMap(destAlpha, 255);
}


// ---------------------------------------------------------------- tint through a matte

void Tint32(const PixelView& s, const PixelView& d, const PixelView& mt, const SampleColor& c) {
  for (int32_t y = 0; y < s.height; ++y) {
    const uint8_t* in = s.Row(y);
    uint8_t* out = d.Row(y);
    const uint8_t* mrow = mt.Row(y);
    for (int32_t x = 0; x < s.width; ++x, in += 4, out += 4) {
      const int32_t m = mrow[x];
      if (m == 0) {
        // All four bytes are carried over, unlike a tinted pixel, whose fourth byte becomes 0.
        // memmove allows in and out to be the same pixel.
        std::memmove(out, in, 4);
        continue;
      }
      for (int i = 0; i < 3; ++i) out[i] = m == 255 ? uint8_t(c.c[i]) : Clamp255(MixBy(in[i], c.c[i], WidenOver(m)));
      out[3] = 0;
    }
  }
}

void TintPlanar(const PixelView& s, const PixelView& d, const PixelView& mt, const SampleColor& c) {
  const WorkerFormat format = s.kind == PixelKind::kN411 ? WorkerFormat::kN411 : WorkerFormat::kN420;
  const auto matteAt = [&](int32_t x, int32_t y) { return int32_t(mt.Row(y)[x]); };
  WalkGroups(
      GroupsOf(format, s.width, s.height, {&s, &d}),
      [&](int32_t x, int32_t y) {
        const int32_t m = matteAt(x, y);
        const uint8_t v = s.RowY(y)[x];
        d.RowY(y)[x] = m == 0 ? v : m == 255 ? uint8_t(c.c[0]) : Clamp254(MixBy(v, c.c[0], WidenOver(m)));
      },
      [&](int32_t gx, int32_t gy, const PlanarGroups::Pixels& p) {
        const int32_t sum = matteAt(p.x[0], p.y[0]) + matteAt(p.x[1], p.y[1]) +
                            matteAt(p.x[2], p.y[2]) + matteAt(p.x[3], p.y[3]);
        const int32_t m = (sum + 2) >> 2;
        // The test is on the sum, not on the average. A sum of 1 rounds to m = 0 yet still goes
        // through the mix and its clamp. At the other end 1018 already rounds to 255 and gives the
        // full colour, though not every matte byte is 255.
        const auto chroma = [&](uint8_t v, int32_t color) {
          return sum == 0 ? v : m == 255 ? uint8_t(color) : Clamp254(MixBy(v, color, WidenOver(m)));
        };
        d.RowU(gy)[gx] = chroma(s.RowU(gy)[gx], c.c[1]);
        d.RowV(gy)[gx] = chroma(s.RowV(gy)[gx], c.c[2]);
      });
}

}  // namespace

namespace pixelservices {

void TintThroughMatte(NLPixMap* source, NLPixMap* destination, NLPixMap* matte,
                      const HostColorRecord* color, bool alphaFlag) {
  if (!source || !destination || !matte) FailWithError(memFullErr);
  Require(color != nullptr);
  SampleColor c;
  {
    PixelLocks locks;
    for (NLPixMap* m : {source, destination, matte}) locks.Add(m);
    const PixelView s = ViewOf(source), d = ViewOf(destination), mt = ViewOf(matte);
    Require(s.kind == d.kind && s.d.format == d.d.format && s.width == d.width &&
            s.height == d.height);
    // Unlike the mask of BlendThroughMask, the matte must have exactly the source's size.
    Require(mt.kind == PixelKind::k8Bit && mt.width == s.width && mt.height == s.height);
    c = ColorFor(s, *color);
  }
  if (NLPixMap* sourceAlpha = alphaFlag ? source->GetAlphaMap(kAlphaOnlyValid) : nullptr) {
    // The matte is the colour's alpha, widened per pixel and per group.
    WithAlphaViews(
        source, sourceAlpha, destination, matte,
        [&](const PixelView& s, const PixelView& sa, const PixelView& d, const PixelView& da,
            const PixelView& mt) {
          // Level and colour share are derived from the matte at each pixel. The share is the full
          // product lv x (c - offset), without the cut to a whole sample that MixWithColor applies
          // to its premultiplied colour.
          const auto matteAt = [&](int32_t x, int32_t y) { return int32_t(mt.Row(y)[x]); };
          ColorOverAlphaViews(
              s, sa, d, da, c, [&](int32_t x, int32_t y) { return WidenOver(matteAt(x, y)); },
              [&](const PlanarGroups::Pixels& p) { return WidenOver(GroupAverage(p, matteAt)); },
              [&](int i, int32_t lv, int32_t offset) { return lv * (c.c[i] - offset); });
        });
    return;
  }
  {
    PixelLocks locks;
    for (NLPixMap* m : {source, destination, matte}) locks.Add(m);
    const PixelView s = ViewOf(source), d = ViewOf(destination), mt = ViewOf(matte);
    if (s.IsPlanar())
      TintPlanar(s, d, mt, c);
    else
      Tint32(s, d, mt, c);
  }
  if (alphaFlag)
    if (NLPixMap* a = destination->GetAlphaMap(kAlphaOnlyValid)) FillEightBitMap(a, 255);
}

int16_t CompositeOver(NLPixMap* destination, NLPixMap* source) {
  if (!destination || !source) FailWithError(memFullErr);
  NLPixMap* da = destination->GetAlphaMap(kAlphaOnlyValid);
  NLPixMap* sa = source->GetAlphaMap(kAlphaOnlyValid);
  if (!da && !sa) {
    CopyPixMapContents(source, destination);
    return 1;
  }
  // A map without alpha is opaque: it takes part through an opaque alpha
  // map the service owns, and its owner stays without one. Only the
  // destination having alpha thus gives the source wherever it lies.
  OwnedAlphaMap opaqueD, opaqueS;
  if (!da) {
    opaqueD.reset(destination->GetAlphaMap(kAlphaDetached));
    da = opaqueD.get();
  }
  if (!sa) {
    opaqueS.reset(source->GetAlphaMap(kAlphaDetached));
    sa = opaqueS.get();
  }
  FailIfNull(da);
  FailIfNull(sa);
  return OverWithAlpha(destination, source, da, sa);
}

int16_t BlendThroughMask(NLPixMap* destination, NLPixMap* source, NLPixMap* mask) {
  if (!destination || !source || !mask) FailWithError(memFullErr);
  NLPixMap* da = destination->GetAlphaMap(kAlphaOnlyValid);
  NLPixMap* sa = source->GetAlphaMap(kAlphaOnlyValid);
  // If just one map has a valid alpha, the other is asked for one as well, because alpha is
  // blended only in pairs. When neither has one, none is requested and only the mask sets the
  // weight.
  if (da && !sa) sa = source->GetAlphaMap(0);
  if (sa && !da) da = destination->GetAlphaMap(0);
  PixelLocks locks;
  for (NLPixMap* m : {destination, source, mask, da, sa}) locks.Add(m);
  const PixelView d = ViewOf(destination), s = ViewOf(source);
  const WorkerFormat format = SharedWorker(d, s);
  const Overlap o = OverlapOf(d, s);
  BlendMaps m;
  m.exchanged = o.exchanged;
  m.target = o.exchanged ? s : d;
  m.other = o.exchanged ? d : s;
  // The mask need only cover the overlap, whereas each alpha map must cover its own frame.
  m.mask = EightBit(mask, o.width, o.height);
  m.alpha = da && sa;
  if (m.alpha) {
    const PixelView dav = EightBit(da, d.width, d.height), sav = EightBit(sa, s.width, s.height);
    m.ta = o.exchanged ? sav : dav;
    m.oa = o.exchanged ? dav : sav;
  }
  if (format == WorkerFormat::kChunky)
    Blend32(m, o.width, o.height);
  else
    BlendPlanar(m, format, o.width, o.height);
  return o.ResultHolder();
}

void ScaleAlpha(NLPixMap* map, int32_t level) {
  if (!map) FailWithError(memFullErr);
  // Full level returns before an alpha map is requested, so the map is left entirely as it was.
  if (level >= 256) return;
  level = std::max(level, 0);
  // An 8-bit map is its own alpha and has its pixels scaled; any other map has its alpha map
  // scaled instead. At level 128 a byte of 200 becomes 100.
  NLPixMap* bytes = map->GetFormatCode() == kFormatCode8Bit ? map : map->GetAlphaMap(0);
  FailIfNull(bytes);
  PixelLocks locks;
  locks.Add(bytes);
  const PixelView v = ViewOf(bytes);
  Require(v.kind == PixelKind::k8Bit);
  for (int32_t y = 0; y < v.height; ++y) {
    uint8_t* row = v.Row(y);
    for (int32_t x = 0; x < v.width; ++x) row[x] = uint8_t((row[x] * level) >> 8);
  }
}

void MixPixMaps(NLPixMap* first, NLPixMap* second, int32_t level, NLPixMap* destination) {
  if (!first || !second || !destination) FailWithError(memFullErr);
  if (level <= 0) return CopyPixMapContents(first, destination);
  if (level >= 256) return CopyPixMapContents(second, destination);
  if (!HasValidAlpha(first) && !HasValidAlpha(second) && !HasValidAlpha(destination))
    return MixWithoutAlpha(first, second, level, destination);
  // From here the mix is an over composite of two weighted frames. The weights go into the alpha
  // of first and second themselves, so both inputs are changed by this call.
  ScaleAlpha(first, 256 - level);
  ScaleAlpha(second, level);
  // The under map must be the destination. If that is second, the layers swap and first is laid
  // over it; otherwise under starts out as first, copied in when the destination is a third map.
  NLPixMap* under = destination == second ? second : destination;
  NLPixMap* over = destination == second ? first : second;
  if (destination != first && destination != second) CopyPixMapContents(first, destination);
  // Holder 2 means the composite was left in the larger over map, so it still has to be copied to
  // where the caller expects it.
  if (CompositeOver(under, over) == 2) CopyPixMapContents(over, destination);
}

}  // namespace pixelservices

int32_t HostCompositeOver(NLPixMap* destination, NLPixMap* source, int16_t* resultHolder) {
  return RunPixelService([&] {
    const int16_t holder = pixelservices::CompositeOver(destination, source);
    // Written only after the composite has succeeded, so on an error the caller's holder keeps its
    // old value. The pointer may be null.
    if (resultHolder) *resultHolder = holder;
  });
}

int32_t HostBlendThroughMask(NLPixMap* destination, NLPixMap* source, NLPixMap* mask,
                             int16_t* resultHolder) {
  return RunPixelService([&] {
    const int16_t holder = pixelservices::BlendThroughMask(destination, source, mask);
    if (resultHolder) *resultHolder = holder;
  });
}

int32_t HostMixPixMaps(NLPixMap* first, NLPixMap* second, const float* level,
                       NLPixMap* destination) {
  return RunPixelService(
      [&] { pixelservices::MixPixMaps(first, second, LevelFromPercent(level), destination); });
}

int32_t HostMixWithColor(NLPixMap* source, NLPixMap* destination, const HostColorRecord* color,
                         uint8_t alphaFlag, const float* level) {
  return RunPixelService(
      [&] { MixWithColor(source, destination, color, alphaFlag != 0, LevelFromPercent(level)); });
}

int32_t HostScaleAlpha(NLPixMap* map, const float* level) {
  return RunPixelService([&] { pixelservices::ScaleAlpha(map, LevelFromPercent(level)); });
}
