/*
 * Converts colour records and maps between 32-bit RGB and the DV codec's planar format, remaps
 * bytes through lookup tables and limits luminance and chroma in place. The Host functions run
 * their bodies inside RunPixelService, which supplies their int32_t result, so the helpers report
 * failure by throwing. Records are converted here in integer arithmetic, while map conversion is
 * handed to NLPixMap. Both kinds ask the codec for its planar format, so it has to be open first;
 * the table and limiter paths do not use it. The limiter's tables are built on first use and kept
 * for later calls.
 */
#include "media/pixelservices/ColorServices.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "media/MediaErrors.h"
#include "media/codec/NLNoxDVCodec.h"
#include "media/NLPixMap.h"

namespace {

constexpr uint32_t kRGBFormat = uint32_t(kFormatCode32Bit);

uint8_t High(uint16_t component) { return uint8_t(component >> 8); }

// Works on the high byte of each 16-bit component, so the low bytes are lost. Weights are in 1/256
// and the added 128 rounds.
HostColorRecord RGBToYCbCr(const HostColorRecord& in, uint32_t planar) {
  const int32_t r = High(in.component[0]), g = High(in.component[1]), b = High(in.component[2]);
  const int32_t y = Clamp254((77 * r + 150 * g + 29 * b + 128) >> 8);
  // The chroma weights sum to zero, so any grey gives exactly 128. Pure red gives cr = (131 * 255
  // + 128 >> 8) + 128 = 258, which is why the clamp is needed.
  const int32_t cb = Clamp254(((131 * b - 87 * g - 44 * r + 128) >> 8) + 128);
  const int32_t cr = Clamp254(((131 * r - 110 * g - 21 * b + 128) >> 8) + 128);
  HostColorRecord out;
  out.format = planar;
  out.component[0] = uint16_t(y << 8);
  out.component[1] = uint16_t(cb << 8);
  out.component[2] = uint16_t(cr << 8);
  return out;
}

// Chroma is centred on zero before weighting. Valid Y/Cb/Cr triples can still land outside a byte
// in RGB, hence the clamp on each sum.
HostColorRecord YCbCrToRGB(const HostColorRecord& in) {
  const int32_t y = Clamp254(High(in.component[0]));
  const int32_t cb = Clamp254(High(in.component[1])) - 128;
  const int32_t cr = Clamp254(High(in.component[2])) - 128;
  HostColorRecord out;
  out.format = kRGBFormat;
  out.component[0] = uint16_t(Clamp255(((351 * cr + 128) >> 8) + y) << 8);
  out.component[1] = uint16_t(Clamp255(((-86 * cb - 179 * cr + 128) >> 8) + y) << 8);
  out.component[2] = uint16_t(Clamp255(((443 * cb + 128) >> 8) + y) << 8);
  return out;
}

// ---------------------------------------------------------------- the limiter

// Y, I and Q contributions of a gamma-corrected byte of red, green and blue,
// in units of 1/8192.
struct LimiterTables {
  std::array<int32_t, 256> t[9];  // Yr Yg Yb Ir Ig Ib Qr Qg Qb
};

const LimiterTables& Tables() {
  static const LimiterTables tables = [] {
    static const float kCoefficients[9] = {0.2989f, 0.5866f, 0.1143f,  0.5959f, -0.2741f,
                                           -0.3218f, 0.2113f, -0.5227f, 0.3113f};
    LimiterTables t;
    for (int i = 0; i < 256; ++i) {
      // The factor is 1/255 and the exponent 1/2.2, so the weights apply to gamma-corrected
      // values; LimitMap undoes this with the power 2.2.
      const float g = float(std::pow(double(float(i) * 0.003921569f), 0.45454543828964233));
      for (int k = 0; k < 9; ++k) t.t[k][size_t(i)] = int32_t(g * 8192.0f * kCoefficients[k] + 0.5f);
    }
    return t;
  }();
  return tables;
}

// Scales one linear byte and rounds to nearest: f = 0.5 turns 200 into 100.
uint8_t Scaled(double f, uint8_t byte) {
  const float product = float(f * double(byte) / 255.0);
  const float v = product * 255.0f + 0.5f;
  // Limits below zero give no scale at all (not a number): black.
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : uint8_t(v);
}

void LimitMap(NLPixMap* map, int16_t chromaLimit, int16_t lumaLimit) {
  PixelLocks locks;
  locks.Add(map);
  const PixelView v = ViewOf(map);
  if (v.kind != PixelKind::k32Bit) FailWithError(paramErr);
  const LimiterTables& t = Tables();
  const float chromaMax = float(chromaLimit) * 0.010810811f;
  // The factor is 1/92.5, and luma is measured from 7.5, so a luma limit of 100 becomes 1.0, or
  // 8192 in table units. The chroma limit has no such offset.
  const float lumaMax = (float(lumaLimit) - 7.5f) * 0.010810811f;
  const int64_t c = int64_t(chromaMax * 8192.0f + 0.5f);
  const int64_t c2 = c * c;
  const int64_t l = int64_t(lumaMax * 8192.0f + 0.5f);
  const float k = 1.4901161e-8f;
  for (int32_t y = 0; y < v.height; ++y) {
    uint8_t* p = v.Row(y);
    // Remembers the last scaled colour of the row, so runs of equal pixels skip the square root
    // and power. Starting with zeros is correct because black scales to black.
    uint8_t last[3] = {0, 0, 0}, lastOut[3] = {0, 0, 0};
    for (int32_t x = 0; x < v.width; ++x, p += 4) {
      // 'BGRA': byte 0 blue, 1 green, 2 red.
      const uint8_t b = p[0], g = p[1], r = p[2];
      const int64_t Y = t.t[0][r] + t.t[1][g] + t.t[2][b];
      const int64_t I = t.t[3][r] + t.t[4][g] + t.t[5][b];
      const int64_t Q = t.t[6][r] + t.t[7][g] + t.t[8][b];
      const int64_t s = I * I + Q * Q;
      // Comparing squares keeps the common case in integers. A pixel without chroma (s = 0) always
      // leaves here, so cf below is never zero.
      if (s <= c2 && s <= (l - Y) * (l - Y)) continue;
      if (b == last[0] && g == last[1] && r == last[2]) {
        p[0] = lastOut[0];
        p[1] = lastOut[1];
        p[2] = lastOut[2];
        continue;
      }
      const float yf = float(Y) / 8192.0f;
      const float cf = std::sqrt(float(I * I) * k + float(Q * Q) * k);
      // The smaller ratio satisfies both limits. Yellow (255, 255, 0) with a luma limit of 100 has
      // Y near 0.886 and chroma near 0.448, so the scale is about 0.75; its power 2.2 is about
      // 0.531, and 255 becomes 135.
      const float scale = std::min(chromaMax / cf, lumaMax / (cf + yf));
      const double f = std::pow(double(scale), 2.200000047683716);
      last[0] = b;
      last[1] = g;
      last[2] = r;
      lastOut[0] = p[0] = Scaled(f, b);
      lastOut[1] = p[1] = Scaled(f, g);
      lastOut[2] = p[2] = Scaled(f, r);
    }
  }
}

void ApplyTables(NLPixMap* source, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                 const uint8_t* alpha, NLPixMap* destination) {
  if (!destination) FailWithError(memFullErr);
  PixelLocks locks;
  locks.Add(source);
  locks.Add(destination);
  const PixelView s = ViewOf(source), d = ViewOf(destination);
  // Other pixel kinds are left untouched without an error.
  if (s.kind != PixelKind::k8Bit && s.kind != PixelKind::k32Bit) return;
  // The destination is written pixel for pixel as the source is read.
  if (d.kind != s.kind || d.width < s.width || d.height < s.height) FailWithError(paramErr);
  if (s.kind == PixelKind::k8Bit) {
    if (!red) FailWithError(paramErr);
    uint8_t table[256];
    // Inverts both the index and the result: if red[255] is 240, an input of 0 becomes 15.
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - red[255 - i]);
    for (int32_t y = 0; y < s.height; ++y) {
      const uint8_t* in = s.Row(y);
      uint8_t* out = d.Row(y);
      for (int32_t x = 0; x < s.width; ++x) out[x] = table[in[x]];
    }
    return;
  }
  // Ordered by byte position in the pixel, not by parameter order.
  const uint8_t* tables[4] = {blue, green, red, alpha};
  for (int32_t y = 0; y < s.height; ++y) {
    const uint8_t* in = s.Row(y);
    uint8_t* out = d.Row(y);
    for (int32_t x = 0; x < s.width; ++x)
      for (int b = 0; b < 4; ++b)
        if (tables[b]) out[x * 4 + b] = tables[b][in[x * 4 + b]];
  }
}

// Converts the map to `format` (5 or the codec's planar format).
void ConvertMap(NLPixMap* map, uint32_t format) {
  // The codec is asked even when the target is RGB, so either direction throws while it is closed.
  if (format == pixelservices::CodecPlanarFormat())
    map->RGBToPlanar();
  else
    map->PlanarToRGB();
}

}  // namespace

namespace pixelservices {

uint32_t CodecPlanarFormat() {
  NLNoxDVCodec& codec = EngineDVCodec();
  if (!codec.IsOpen()) FailWithError(invalidComponentID);
  return codec.GetPlanarFormat();
}

HostColorRecord ConvertColorRecord(const HostColorRecord& source, uint32_t format) {
  // Asked before the formats are compared, so a closed codec fails even a request that needs no
  // conversion.
  const uint32_t planar = CodecPlanarFormat();
  const auto accepted = [&](uint32_t f) { return f == kRGBFormat || f == planar; };
  if (!accepted(source.format) || !accepted(format)) FailWithError(paramErr);
  // Returned whole, low bytes included.
  if (source.format == format) return source;
  return format == planar ? RGBToYCbCr(source, planar) : YCbCrToRGB(source);
}

}  // namespace pixelservices

// The destination is input as well as output: its format is read first, and the record is
// overwritten only once conversion has succeeded.
int32_t HostConvertColorRecord(const HostColorRecord* source, HostColorRecord* destination) {
  return RunPixelService([&] {
    if (!source || !destination) FailWithError(paramErr);
    *destination = pixelservices::ConvertColorRecord(*source, destination->format);
  });
}

int32_t HostSetPixMapFormat(NLPixMap* map, const MQBufferDescriptor* wanted) {
  return RunPixelService([&] {
    // A null map is accepted as nothing to do, before the codec is consulted.
    if (!map) return;
    const uint32_t planar = pixelservices::CodecPlanarFormat();
    const uint32_t format = wanted ? uint32_t(wanted->format) : kRGBFormat;
    if (format != kRGBFormat && format != planar) FailWithError(paramErr);
    MQBufferDescriptor d;
    map->GetBufferDescriptor(d);
    const uint32_t current = uint32_t(d.format);
    if (current == format) return;
    // A map in some third format stays as it is, and no error is raised.
    if (current == kRGBFormat || current == planar) ConvertMap(map, format);
  });
}

int32_t HostMatchPixMapFormat(NLPixMap* a, NLPixMap* b, int32_t format) {
  return RunPixelService([&] {
    if (!a || !b) FailWithError(memFullErr);
    MQBufferDescriptor da, db;
    a->GetBufferDescriptor(da);
    b->GetBufferDescriptor(db);
    // Maps that already agree are left alone, even if their shared format is not the one named.
    if (da.format == db.format) return;
    // At most one map is converted. With a planar, b in 5 and format 5, a is converted; b is
    // chosen only when a already has the format.
    NLPixMap* convert = da.format != format ? a : b;
    ConvertMap(convert, uint32_t(format));
  });
}

int32_t HostApplyChannelTables(NLPixMap* source, const uint8_t* red, const uint8_t* green,
                               const uint8_t* blue, const uint8_t* alpha, NLPixMap* destination) {
  return RunPixelService([&] { ApplyTables(source, red, green, blue, alpha, destination); });
}

// Changes the map in place; one that is not 32-bit is refused with paramErr before any pixel is
// written.
int32_t HostLimitToBroadcastLevels(NLPixMap* map, int16_t chromaLimit, int16_t lumaLimit) {
  return RunPixelService([&] { LimitMap(map, chromaLimit, lumaLimit); });
}
