// The pixel services as a plug-in may call them: maps of any small size and
// format (32-bit, 8-bit, 'N411' and 'N420' planar, in either field), with
// or without alpha maps, and any rectangle, offset, mode, channel, level and
// colour record. Every call answers a code; none writes or reads outside
// the maps (the sanitizers watch). The two services that change a map's
// format are left out: they are only the pixel map's own conversions
// through the DV codec's picture converter, not this target's subject.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "media/pixelservices/ColorServices.h"
#include "media/pixelservices/CompositeServices.h"
#include "media/pixelservices/FillServices.h"
#include "media/codec/NLNoxDVCodec.h"
#include "media/NLPixMap.h"
#include "movie/DVCodecComponents.h"

namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  int16_t I16() { return int16_t(U8() | (U8() << 8)); }
  int32_t I32() { return int32_t(uint32_t(U8()) | uint32_t(U8()) << 8 | uint32_t(U8()) << 16 |
                                 uint32_t(U8()) << 24); }
  float F32() {
    const int32_t bits = I32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

 private:
  const uint8_t* data_;
  size_t size_, pos_ = 0;
};

void OpenCodec(bool pal) {
  static bool registered = false;
  if (!registered) movie::RegisterDVCodecComponents();
  registered = true;
  NLNoxDVCodec& codec = EngineDVCodec();
  if (codec.IsOpen() && codec.GetPlanarFormat() == (pal ? kPlanarFormatN420 : kPlanarFormatN411))
    return;
  if (codec.IsOpen()) codec.Close();
  codec.Open(pal ? kDVCPALCodecType : kDVCNTSCCodecType);
}

// A map of the kind the byte says, its pixels from the input.
std::unique_ptr<NLPixMap> MakeMap(Bytes& in) {
  const uint8_t kind = in.U8();
  const int16_t w = int16_t(1 + in.U8() % 24), h = int16_t(1 + in.U8() % 12);
  std::unique_ptr<NLPixMap> m;
  try {
    m = std::make_unique<NLPixMap>(w, h, int16_t(kind % 4 == 1 ? 8 : kind % 4 == 2 ? 1 : 32));
    if (kind % 4 == 1) m->SetFormatCode(kFormatCode8Bit);
    if (kind % 4 == 3) m->AllocPlanarBuffer(720, EngineDVCodec().GetPlanarFormat() == kPlanarFormatN420 ? 576 : 480);
    if (kind & 4) m->GetAlphaMap(0);
    m->LockPixels();
    MQBufferDescriptor d;
    m->GetBufferDescriptor(d);
    const uint8_t fill = in.U8();
    if (d.planeY) {
      const movie::PlanarLayout& l = m->GetPlanarLayout();
      std::memset(d.planeY, fill, size_t(l.totalSize));
    } else if (d.base) {
      std::memset(d.base, fill, size_t(d.rowBytes) * size_t(h));
    }
    m->UnlockPixels();
    m->SetFieldMode((kind >> 3) % 3);
  } catch (...) {
    return nullptr;
  }
  return m;
}

HostColorRecord Colour(Bytes& in) {
  HostColorRecord c;
  const uint8_t f = in.U8() % 4;
  c.format = f == 0 ? kFormatCode32Bit : f == 1 ? kFormatCode8Bit : f == 2 ? kPlanarFormatN411
                                                                           : kPlanarFormatN420;
  for (uint16_t& v : c.component) v = uint16_t(in.I16());
  return c;
}

Rect AnyRect(Bytes& in) { return Rect{in.I16(), in.I16(), in.I16(), in.I16()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  OpenCodec(in.U8() & 1);
  auto a = MakeMap(in), b = MakeMap(in), c = MakeMap(in);
  if (!a || !b || !c) return 0;
  int16_t holder = 0;
  uint8_t tables[4][256];
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 256; ++i) tables[t][i] = uint8_t(i ^ (t * 37));
  for (int step = 0; step < 4; ++step) {
    const float level = in.F32();
    const HostColorRecord colour = Colour(in);
    const Rect r = AnyRect(in);
    const Point at{in.I16(), in.I16()};
    switch (in.U8() % 16) {
      case 0: HostCompositeOver(a.get(), b.get(), &holder); break;
      case 1: HostBlendThroughMask(a.get(), b.get(), c.get(), &holder); break;
      case 2: HostMixPixMaps(a.get(), b.get(), &level, c.get()); break;
      case 3: HostMixWithColor(a.get(), b.get(), &colour, in.U8(), &level); break;
      case 4: HostScaleAlpha(a.get(), &level); break;
      case 5: HostFillColor(a.get(), in.I16(), in.I16(), in.I16(), in.I32()); break;
      case 6: HostFillRect(a.get(), &colour, &r); break;
      case 7: HostFillAlphaRamp(c.get(), &r, in.I32(), in.I32(), in.I32()); break;
      case 8: HostInvertPixMap(a.get()); break;
      case 9: HostMultiplyByMatte(in.U8() & 1 ? c.get() : nullptr, a.get(), in.U8()); break;
      case 10: HostCopyChannel(a.get(), in.I32(), b.get()); break;
      case 11: HostTintThroughMatte(a.get(), b.get(), c.get(), &colour, in.U8()); break;
      case 12:
        HostCopyThroughMatte(a.get(), b.get(), in.U8() & 1 ? c.get() : nullptr, a.get(), 0, 0,
                             in.U8() & 1 ? &at : nullptr);
        break;
      case 13:
        HostApplyChannelTables(a.get(), in.U8() & 1 ? tables[0] : nullptr, tables[1],
                               in.U8() & 1 ? tables[2] : nullptr, tables[3], b.get());
        break;
      case 14: HostLimitToBroadcastLevels(a.get(), in.I16(), in.I16()); break;
      default: {
        HostColorRecord out = Colour(in);
        HostConvertColorRecord(&colour, &out);
        break;
      }
    }
    std::swap(a, in.U8() & 1 ? b : c);
  }
  return 0;
}
