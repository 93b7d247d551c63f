#include "media/pixelservices/ShadowServices.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/Failure.h"
#include "graphics/ColorTables.h"
#include "graphics/Rects.h"
#include "media/pixelservices/ColorServices.h"
#include "media/pixelservices/CopyServices.h"
#include "media/pixelservices/FilterServices.h"
#include "media/MediaErrors.h"
#include "media/NLPixMap.h"

namespace {

// The shadow's colour as the bytes of a 32-bit pixel (B, G, R): a
// format-5 record as it is, a grey one on all three, a Y/Cb/Cr one of the
// engine's codec converted.
void ShadowColour(const HostColorRecord& given, uint8_t bgr[3]) {
  if (given.format == uint32_t(kFormatCode8Bit)) {
    bgr[0] = bgr[1] = bgr[2] = uint8_t(given.component[0] >> 8);
    return;
  }
  const HostColorRecord c = given.format == uint32_t(kFormatCode32Bit)
                                ? given
                                : pixelservices::ConvertColorRecord(given, kFormatCode32Bit);
  bgr[0] = uint8_t(c.component[2] >> 8);
  bgr[1] = uint8_t(c.component[1] >> 8);
  bgr[2] = uint8_t(c.component[0] >> 8);
}

std::unique_ptr<NLPixMap> NewMatte(int32_t width, int32_t height) {
  CTabHandle grey = GetCTable(kGreyTableID);
  if (!grey) FailWithError(memFullErr);
  std::unique_ptr<NLPixMap> matte;
  try {
    matte = std::make_unique<NLPixMap>(int16_t(width), int16_t(height), 8, grey);
  } catch (const std::bad_alloc&) {
    DisposeCTable(grey);
    FailWithError(memFullErr);
  } catch (...) {
    DisposeCTable(grey);
    throw;
  }
  DisposeCTable(grey);
  matte->SetFormatCode(kFormatCode8Bit);
  return matte;
}

// The shadow under the picture. With the picture's alpha a and the
// shadow's s (the matte scaled by the opacity level), the result covers
// a + (255 - a) x s' >> 8 (s' widened above 127, the 'over' rule of the
// compositing services), and its colour is the shadow colour moved towards
// the picture's by the picture's share of that coverage, a x 256 / result
// rounded: an opaque picture keeps its colour, a transparent one takes the
// shadow's, partial ones mix. Byte 3 of the pixels is left; the coverage
// goes to the alpha map.
void Composite(const PixelView& picture, const PixelView& alpha, const PixelView& matte,
               const uint8_t colour[3], int32_t level) {
  for (int32_t y = 0; y < picture.height; ++y) {
    uint8_t* p = picture.Row(y);
    uint8_t* a = alpha.Row(y);
    const uint8_t* m = matte.Row(y);
    for (int32_t x = 0; x < picture.width; ++x) {
      const int32_t pa = a[x];
      if (pa == 255) continue;
      const int32_t s = (m[x] * level) >> 8;
      const int32_t cover = pa + (((255 - pa) * WidenOver(s)) >> 8);
      const int32_t share = cover > 0 ? (pa * 256 + cover / 2) / cover : 0;
      uint8_t* q = p + ptrdiff_t(x) * 4;
      for (int b = 0; b < 3; ++b) q[b] = uint8_t(MixBy(colour[b], q[b], share));
      a[x] = uint8_t(std::min(cover, 255));
    }
  }
}

void DropShadow(NLPixMap* map, NLPixMap* shape, int32_t dx, int32_t dy,
                const HostColorRecord* color, const float* softness, const float* opacity) {
  if (!map || !shape) FailWithError(memFullErr);
  if (!color || !opacity) FailWithError(paramErr);
  PixelView picture, outline;
  {
    PixelLocks locks;
    locks.Add(map);
    locks.Add(shape);
    picture = ViewOf(map);
    outline = ViewOf(shape);
  }
  if (picture.kind != PixelKind::k32Bit || picture.d.format != kFormatCode32Bit ||
      outline.kind != PixelKind::k8Bit || outline.d.format != kFormatCode8Bit)
    FailWithError(paramErr);
  uint8_t colour[3];
  ShadowColour(*color, colour);
  float soft = 0;
  if (softness) {
    soft = *softness;
    if (!(soft >= 0) || !(soft <= float(kMaxFilterRadius))) FailWithError(paramErr);
  }
  const double percent = double(*opacity);
  if (!(percent * 2.56 >= 1)) return;  // also not a number
  const int32_t level = percent >= 100 ? 256 : int32_t(percent * 2.56);

  // The shape where it falls, in frame lines; nothing when it misses the map.
  const int64_t sl = int64_t(outline.d.left) + dx, sr = int64_t(outline.d.right) + dx;
  const int64_t st = int64_t(outline.d.top) + dy, sb = int64_t(outline.d.bottom) + dy;
  const Rect frame = map->GetBounds();
  if (sr <= frame.left || sl >= frame.right || sb <= frame.top || st >= frame.bottom) return;
  const auto clip16 = [](int64_t v) { return int16_t(std::clamp<int64_t>(v, -32767, 32767)); };
  const Rect placed{clip16(st), clip16(sl), clip16(sb), clip16(sr)};
  const Rect whole{int16_t(outline.d.top), int16_t(outline.d.left), int16_t(outline.d.bottom),
                   int16_t(outline.d.right)};

  NLPixMap* pictureAlpha = map->GetAlphaMap(kAlphaOnlyValid);
  if (!pictureAlpha) return;  // an opaque picture hides every shadow

  std::unique_ptr<NLPixMap> matte = NewMatte(picture.width, picture.height);
  FillEightBitMap(matte.get(), 0);
  Rect into = pixelservices::RectToFieldLines(map, placed);
  pixelservices::CopyPixMapRect(shape, matte.get(), whole, into);
  if (soft > 0) {
    // A blur of the matte as it is: value 0 singles out no pixel.
    // The rectangle grows by the blur's reach, so the soft edge is whole.
    const int32_t radius = pixelservices::FilterRadius(&soft, 0.49f);
    into = Rect{clip16(int64_t(into.top) - radius), clip16(int64_t(into.left) - radius),
                clip16(int64_t(into.bottom) + radius), clip16(int64_t(into.right) + radius)};
    pixelservices::BoxFilter(matte.get(), radius, 0, kFilterCountMatching, false, &into, false);
  }

  PixelLocks locks;
  locks.Add(map);
  locks.Add(pictureAlpha);
  locks.Add(matte.get());
  const PixelView p = ViewOf(map), a = ViewOf(pictureAlpha), m = ViewOf(matte.get());
  if (p.width != m.width || p.height != m.height || a.kind != PixelKind::k8Bit ||
      a.width < p.width || a.height < p.height)
    FailWithError(paramErr);
  Composite(p, a, m, colour, level);
}

}  // namespace

int32_t HostShadow(NLPixMap* map, NLPixMap* shape, int32_t dx, int32_t dy,
                      const HostColorRecord* color, const float* softness, const float* opacity) {
  return RunPixelService([&] { DropShadow(map, shape, dx, dy, color, softness, opacity); });
}
