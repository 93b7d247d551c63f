/*
 * Builders lock a new map, take its plane pointers and strides from GetBufferDescriptor and store
 * what a callback returns for each position; the readers go the same way for one value at a time.
 * Planar maps also depend on the shared engine codec, so a PlanarCodec has to be alive before
 * MakePlanar is called. For picture tests a map becomes a QImage through those readers, then PNG
 * bytes, then a comparison in ExpectGolden.
 */
#pragma once
// Small maps for the pixel-service tests: 32-bit, grey 8-bit and planar maps
// filled by a function of the position, pixel reads, and golden pictures
// (PNG written by the test, compared byte for byte with the kept one; run
// with MONTAQ_UPDATE_GOLDEN=1 to write them anew after a change that is
// meant).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "graphics/ColorTables.h"
#include "graphics/GWorld.h"
#include "media/codec/NLNoxDVCodec.h"
#include "media/NLPixMap.h"
#include "media/PlanarBufferCache.h"
#include "movie/DVCodecComponents.h"
#include "toolbox/Memory.h"
#include "support/FileBytes.h"
#include "support/TestPaths.h"

namespace pixtest {

using Pixel = std::array<uint8_t, 4>;  // B, G, R, A
using PixelAt = std::function<Pixel(int x, int y)>;
using ByteAt = std::function<uint8_t(int x, int y)>;

// Without a function the map is returned as its constructor left it. Sizes are narrowed to
// int16_t, so they must stay within 32767.
inline std::unique_ptr<NLPixMap> Make32(int w, int h, const PixelAt& f = nullptr) {
  auto m = std::make_unique<NLPixMap>(int16_t(w), int16_t(h), 32);
  if (!f) return m;
  m->LockPixels();
  MQBufferDescriptor d;
  m->GetBufferDescriptor(d);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Pixel p = f(x, y);
      // Rows are stepped by rowBytes, not by 4 * w, because a row may be longer than its visible
      // pixels.
      std::memcpy(d.base + y * d.rowBytes + x * 4, p.data(), 4);
    }
  m->UnlockPixels();
  return m;
}

inline std::unique_ptr<NLPixMap> MakeGrey(int w, int h, const ByteAt& f = nullptr) {
  CTabHandle grey = GetCTable(kGreyTableID);
  auto m = std::make_unique<NLPixMap>(int16_t(w), int16_t(h), 8, grey);
  DisposeCTable(grey);
  m->SetFormatCode(kFormatCode8Bit);
  if (!f) return m;
  m->LockPixels();
  MQBufferDescriptor d;
  m->GetBufferDescriptor(d);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d.base[y * d.rowBytes + x] = f(x, y);
  m->UnlockPixels();
  return m;
}

// Gives the map an alpha map filled by the function.
inline void SetAlpha(NLPixMap& m, const ByteAt& f) {
  const Rect b = m.GetBounds();
  // release() gives up the unique_ptr's ownership, so the alpha map is not deleted when this
  // function returns. It has the size of the bounds, and f counts from 0 even if the bounds do
  // not.
  NLPixMap* alpha = MakeGrey(b.right - b.left, b.bottom - b.top, f).release();
  m.SetAlphaMap(&alpha);
}

inline Pixel PixelOf(NLPixMap& m, int x, int y) {
  m.LockPixels();
  MQBufferDescriptor d;
  m.GetBufferDescriptor(d);
  Pixel p;
  std::memcpy(p.data(), d.base + y * d.rowBytes + x * 4, 4);
  m.UnlockPixels();
  return p;
}

// For maps of one byte per pixel only: x is not scaled by the depth, so x = 5 on a 32-bit map
// would read the green of pixel 1.
inline uint8_t ByteOf(NLPixMap& m, int x, int y) {
  m.LockPixels();
  MQBufferDescriptor d;
  m.GetBufferDescriptor(d);
  const uint8_t v = d.base[y * d.rowBytes + x];
  m.UnlockPixels();
  return v;
}

inline uint8_t AlphaOf(NLPixMap& m, int x, int y) {
  NLPixMap* a = m.GetAlphaMap(kAlphaOnlyValid);
  // A 0 means either a transparent pixel or no valid alpha map; a test that must tell them apart
  // has to ask the map itself.
  return a ? ByteOf(*a, x, y) : uint8_t(0);
}

// Planar maps need the engine's codec open in the matching standard.
struct PlanarCodec {
  explicit PlanarCodec(OSType codecType) {
    movie::RegisterDVCodecComponents();
    ClearPlanarBufferCache();
    NLNoxDVCodec& codec = EngineDVCodec();
    // The engine codec is shared, so one left open in another standard is closed before the wanted
    // one is opened.
    if (codec.IsOpen()) codec.Close();
    codec.Open(codecType);
  }
  ~PlanarCodec() {
    DisposeEngineDVCodec();
    ClearPlanarBufferCache();
  }
};

enum class PlaneId { kY, kU, kV };

// A planar map whose planes are filled by functions of the plane's own
// coordinates.
inline std::unique_ptr<NLPixMap> MakePlanar(int w, int h, const ByteAt& y, const ByteAt& u,
                                            const ByteAt& v) {
  auto m = std::make_unique<NLPixMap>(int16_t(w), int16_t(h), 32);
  const bool n411 = EngineDVCodec().GetPlanarFormat() == kPlanarFormatN411;
  // The buffer has full frame size whatever w and h are; only its top left w x h part is filled
  // below.
  m->AllocPlanarBuffer(720, n411 ? 480 : 576);
  m->LockPixels();
  MQBufferDescriptor d;
  m->GetBufferDescriptor(d);
  // A 16 x 8 map has 4 x 8 chroma samples in N411 and 8 x 4 otherwise. The division drops
  // remainders, so a ragged last group keeps unfilled chroma.
  const int cw = n411 ? w / 4 : w / 2, ch = n411 ? h : h / 2;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) d.planeY[r * d.strideY + c] = y(c, r);
  for (int r = 0; r < ch; ++r)
    for (int c = 0; c < cw; ++c) {
      d.planeU[r * d.strideU + c] = u(c, r);
      d.planeV[r * d.strideV + c] = v(c, r);
    }
  m->UnlockPixels();
  return m;
}

// Takes the plane's own coordinates: the chroma of pixel (8, 4) is at (2, 4) in N411 and at (4, 2)
// otherwise.
inline uint8_t PlaneByte(NLPixMap& m, PlaneId plane, int x, int y) {
  m.LockPixels();
  MQBufferDescriptor d;
  m.GetBufferDescriptor(d);
  uint8_t v = 0;
  switch (plane) {
    case PlaneId::kY: v = d.planeY[y * d.strideY + x]; break;
    case PlaneId::kU: v = d.planeU[y * d.strideU + x]; break;
    case PlaneId::kV: v = d.planeV[y * d.strideV + x]; break;
  }
  m.UnlockPixels();
  return v;
}

// ------------------------------------------------------------------ golden pictures

inline QImage ImageOf32(NLPixMap& m, bool withAlphaMap) {
  const Rect b = m.GetBounds();
  const int w = b.right - b.left, h = b.bottom - b.top;
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Pixel p = PixelOf(m, x, y);
      // The pixel's own fourth byte never reaches the picture, so a golden test does not notice a
      // change in it. Asking for alpha on a map without a valid alpha map gives a fully
      // transparent picture.
      const uint8_t a = withAlphaMap ? AlphaOf(m, x, y) : uint8_t(255);
      image.setPixel(x, y, qRgba(p[2], p[1], p[0], a));
    }
  return image;
}

inline QImage ImageOfGrey(NLPixMap& m) {
  const Rect b = m.GetBounds();
  const int w = b.right - b.left, h = b.bottom - b.top;
  QImage image(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.scanLine(y)[x] = ByteOf(m, x, y);
  return image;
}

inline std::vector<uint8_t> PngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline void ExpectGolden(const QImage& image, const std::string& name) {
  const std::string path =
      std::string(testsupport::SourceDir()) + "/tests/media/golden/" + name + ".png";
  const std::vector<uint8_t> png = PngBytes(image);
  // Only the variable's presence counts, so even a value of 0 rewrites the picture. The stream's
  // scope ends before the file is read back, which flushes and closes it first.
  if (std::getenv("MONTAQ_UPDATE_GOLDEN")) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }
  const std::vector<uint8_t> kept = testsupport::ReadFileBytes(path);
  EXPECT_FALSE(kept.empty()) << "no kept picture " << path;
  // Encoded bytes are compared, not pixels, so a PNG encoder that packs differently also fails
  // here. EXPECT_TRUE keeps the byte vectors out of the failure message.
  EXPECT_TRUE(png == kept) << name << " differs from " << path;
}

}  // namespace pixtest
