// Every size, rectangle, field number, position and level a plug-in passes
// to the copy, field, resample, filter and shadow services: whatever the
// numbers, a service answers a code and touches only the maps' pixels
// (the sanitizers catch any byte outside them). The input picks the
// service and the maps' sizes and formats (up to 40 x 40, with or without
// alpha, in any field mode), then its numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/ColorTables.h"
#include "media/pixelservices/CopyServices.h"
#include "media/pixelservices/FilterServices.h"
#include "media/NLPixMap.h"
#include "media/pixelservices/ResampleServices.h"
#include "media/pixelservices/ShadowServices.h"

namespace {

// Hands out the input in order through one cursor, so what a byte means depends on how many were
// read before it. Adding or dropping a read shifts every later value, and saved inputs then
// exercise something else.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Once the input is used up this gives 0 and the cursor stays put, so a short input still runs a
  // service, with zeros for the rest.
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int16_t Short() { return int16_t(uint16_t(Byte()) | uint16_t(Byte()) << 8); }
  // Low byte first: 01 02 00 00 gives 513. The sum is built unsigned so that a top byte of 0x80 or
  // more is not shifted into a sign bit.
  int32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
    return int32_t(v);
  }
  // The bits are taken as they are, so NaN, infinities and denormals reach the services too.
  float Float() {
    const uint32_t bits = uint32_t(Word());
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // Braces evaluate left to right, which fixes the order of the four reads. Nothing sorts the
  // edges, so inverted, empty and negative rectangles occur.
  Rect AnyRect() { return Rect{Short(), Short(), Short(), Short()}; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::unique_ptr<NLPixMap> Map(Input& in) {
  // Sides run from 1 to 40: byte 39 gives 40, byte 40 gives 1 again.
  const int16_t w = int16_t(1 + in.Byte() % 40), h = int16_t(1 + in.Byte() % 40);
  const uint8_t kind = in.Byte();
  std::unique_ptr<NLPixMap> m;
  if (kind & 1) {
    CTabHandle grey = GetCTable(kGreyTableID);
    m = std::make_unique<NLPixMap>(w, h, 8, grey);
    DisposeCTable(grey);
    m->SetFormatCode(kFormatCode8Bit);
  } else {
    m = std::make_unique<NLPixMap>(w, h, 32);
  }
  if (kind & 2) m->GetAlphaMap(0);
  // Bits 0 and 1 are spent on depth and alpha. A kind of 11 is 8-bit with alpha, and 11 >> 2 = 2
  // gives field mode 2.
  m->SetFieldMode((kind >> 2) % 3);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t service = in.Byte();
  // Separate statements keep the reads in order: three bytes for each map, after the service byte.
  auto a = Map(in);
  auto b = Map(in);
  // The second map is built even when unused, so the numbers start at the same byte either way.
  // The top bit also counts in the remainder: 0x85 is 133, service 3 on one map.
  NLPixMap* second = (service & 0x80) ? a.get() : b.get();  // sometimes one map twice
  switch (service % 10) {
    case 0: {
      const Rect s = in.AnyRect(), d = in.AnyRect();
      HostCopyPixMapRect(a.get(), second, &s, &d);
      break;
    }
    case 1:
      HostCopyField(a.get(), second, in.Word(), in.Word());
      break;
    case 2:
      HostDeinterlaceCopy(a.get(), second, in.Word());
      HostSwapFieldDominance(a.get(), second);
      break;
    case 3: {
      const Rect r = in.AnyRect();
      Rect out;
      HostRectToFieldLines(a.get(), &r, &out);
      HostCopyPixMapContents(a.get(), second);
      MatrixResamplePixMap(a.get(), second);
      break;
    }
    case 4: {
      const HostFloatRect r{in.Float(), in.Float(), in.Float(), in.Float()};
      HostResample(a.get(), second, &r);
      break;
    }
    case 5: {
      // Zero-filled beyond the 16 entries read below; 4096 entries exceed the 1600 pixels of the
      // largest map.
      std::vector<float> ys(64 * 64), xs(64 * 64);
      for (size_t i = 0; i < 16; ++i) {
        ys[i] = in.Float();
        xs[i] = in.Float();
      }
      HostWarpByCoordinateMaps(ys.data(), xs.data(), in.Short(), in.Short(), in.Byte(), 0, a.get(),
                               second);
      break;
    }
    case 6: {
      const Rect s = in.AnyRect(), d = in.AnyRect();
      HostStretchRect(a.get(), second, &s, &d);
      break;
    }
    case 7: {
      const float size = in.Float();
      const Rect r = in.AnyRect();
      // A zero byte, which used-up input also gives, passes no rectangle.
      HostMatteFilter(a.get(), &size, in.Word(), in.Short(), in.Byte(), in.Byte() ? &r : nullptr);
      break;
    }
    case 8: {
      const float size = in.Float();
      const Rect r = in.AnyRect();
      HostBoxFilterSum(a.get(), &size, in.Word(), in.Short(), in.Byte(), in.Byte() ? &r : nullptr);
      break;
    }
    default: {
      HostColorRecord c;
      // Chosen apart from the maps' own formats, so the colour may disagree with them.
      c.format = in.Byte() & 1 ? kFormatCode32Bit : kFormatCode8Bit;
      c.component[0] = uint16_t(in.Short());
      const float softness = in.Float(), opacity = in.Float();
      HostShadow(a.get(), second, in.Word(), in.Word(), &c, &softness, &opacity);
      break;
    }
  }
  // The services' codes are ignored, since a refusal is a valid answer.
  return 0;
}
