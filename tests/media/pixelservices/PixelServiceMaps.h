#pragma once
// Maps for the pixel-service tests: 32-bit maps painted pixel by pixel,
// alpha maps and mattes from values, planar maps of the engine's DV codec
// with their planes read and written through the buffer descriptor.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "graphics/GWorld.h"
#include "media/codec/NLNoxDVCodec.h"
#include "media/NLPixMap.h"
#include "media/PlanarBufferCache.h"
#include "movie/DVCodecComponents.h"

namespace pixmaps {

using Px = std::array<uint8_t, 4>;  // B, G, R, A

inline std::unique_ptr<NLPixMap> Map(int w, int h, int depth = 32) {
  return std::make_unique<NLPixMap>(int16_t(w), int16_t(h), int16_t(depth));
}

inline MQBufferDescriptor Desc(NLPixMap& m) {
  MQBufferDescriptor d;
  m.GetBufferDescriptor(d);
  return d;
}

inline uint8_t* At(NLPixMap& m, int x, int y) {
  const MQBufferDescriptor d = Desc(m);
  return d.base + ptrdiff_t(y) * d.rowBytes + ptrdiff_t(x) * (d.bitsPerPixel / 8);
}

inline Px Get(NLPixMap& m, int x, int y) {
  const uint8_t* p = At(m, x, y);
  return Px{p[0], p[1], p[2], p[3]};
}

inline void Put(NLPixMap& m, int x, int y, Px v) {
  uint8_t* p = At(m, x, y);
  for (int i = 0; i < 4; ++i) p[i] = v[size_t(i)];
}

inline void PaintAll(NLPixMap& m, Px v) {
  const Rect b = m.GetBounds();
  for (int y = 0; y < b.bottom; ++y)
    for (int x = 0; x < b.right; ++x) Put(m, x, y, v);
}

// Every byte of an 8-bit map, or of the map's alpha map (made when missing).
inline NLPixMap& AlphaOf(NLPixMap& m) { return *m.GetAlphaMap(0); }
inline void FillBytes(NLPixMap& eight, uint8_t v) {
  const Rect b = eight.GetBounds();
  for (int y = 0; y < b.bottom; ++y)
    for (int x = 0; x < b.right; ++x) *At(eight, x, y) = v;
}
inline uint8_t Byte(NLPixMap& eight, int x, int y) { return *At(eight, x, y); }

// Planes of a planar map.
inline uint8_t& Y(NLPixMap& m, int x, int y) {
  const MQBufferDescriptor d = Desc(m);
  return d.planeY[ptrdiff_t(y) * d.strideY + x];
}
inline uint8_t& U(NLPixMap& m, int x, int y) {
  const MQBufferDescriptor d = Desc(m);
  return d.planeU[ptrdiff_t(y) * d.strideU + x];
}
inline uint8_t& V(NLPixMap& m, int x, int y) {
  const MQBufferDescriptor d = Desc(m);
  return d.planeV[ptrdiff_t(y) * d.strideV + x];
}

// Opens the engine's DV codec for 'N411' (NTSC) or 'N420' (PAL).
inline void OpenCodec(OSType planarFormat) {
  movie::RegisterDVCodecComponents();
  NLNoxDVCodec& codec = EngineDVCodec();
  if (codec.IsOpen()) codec.Close();
  codec.Open(planarFormat == kPlanarFormatN411 ? kDVCNTSCCodecType : kDVCPALCodecType);
}

// A w x h map with a planar buffer of the open codec, every plane filled.
inline std::unique_ptr<NLPixMap> PlanarMap(int w, int h, uint8_t y, uint8_t u, uint8_t v) {
  auto m = Map(w, h);
  const OSType f = EngineDVCodec().GetPlanarFormat();
  m->AllocPlanarBuffer(720, f == kPlanarFormatN411 ? 480 : 576);
  const MQBufferDescriptor d = Desc(*m);
  const int cw = f == kPlanarFormatN411 ? w / 4 : w / 2, ch = f == kPlanarFormatN411 ? h : h / 2;
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) d.planeY[r * d.strideY + x] = y;
  for (int r = 0; r < ch; ++r)
    for (int x = 0; x < cw; ++x) {
      d.planeU[r * d.strideU + x] = u;
      d.planeV[r * d.strideV + x] = v;
    }
  return m;
}

class PixelServiceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DisposeEngineDVCodec();
    ClearPlanarBufferCache();
    GraphicsResetForTests();
  }
};

}  // namespace pixmaps
