/*
 * Turns a sound description into a flat sample layout, turns samples of that layout into floats,
 * adds them into a mix and packs the mix back into integers. PCMLayoutOf comes first, since
 * DecodePCM trusts the layout's width, format and byte order without checking them again. MixInto
 * adds onto what the buffer holds, so the caller clears it before the first source. Sums may pass
 * 1.0 on the way; only EncodePCM saturates them.
 */
#include "movie/SoundMix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "movie/SoundHeaders.h"
#include "toolbox/ByteOrder.h"

namespace movie {

// Balance only ever lowers one side: volume 0x80 with balance 64 gives volume 0.5, left 0.5, right
// 1. A balance of 127 still leaves 1/128 on the left, while -128 silences the right fully.
SoundGains TrackSoundGains(int16_t volume, int16_t balance) {
  SoundGains g;
  g.volume = volume > 0 ? float(volume) / 256.0f : 0.0f;
  const int b = std::clamp<int>(balance, -128, 128);
  g.left = b > 0 ? 1.0f - float(b) / 128.0f : 1.0f;
  g.right = b < 0 ? 1.0f + float(b) / 128.0f : 1.0f;
  return g;
}

void MixInto(const float* src, int srcChannels, size_t frames, const SoundGains& g, float* mix,
             int mixChannels) {
  // A silent track leaves the mix as it was, which is the same as adding zeros.
  if (!src || !mix || srcChannels < 1 || g.volume == 0.0f) return;
  const float v = g.volume;
  for (size_t i = 0; i < frames; ++i) {
    // Steps by the source's full channel count, so channels past the second are skipped and frames
    // stay aligned.
    const float* s = src + i * size_t(srcChannels);
    const float l = s[0];
    const float r = srcChannels > 1 ? s[1] : s[0];
    // A mono mix uses the volume alone; the balance gains apply only when there are two sides.
    if (mixChannels == 1) {
      mix[i] += (srcChannels > 1 ? (l + r) * 0.5f : l) * v;
    } else {
      mix[2 * i] += l * v * g.left;
      mix[2 * i + 1] += r * v * g.right;
    }
  }
}

namespace {

// Looks for an 'enda' atom (its 16-bit value non-zero: little-endian) in
// the atoms of [p, end), and one level down inside a 'wave' atom.
bool LittleEndianAtom(const uint8_t* p, const uint8_t* end, int depth = 0) {
  // Each atom starts with a 32-bit size, which counts its own 8-byte header, and a type, both
  // big-endian.
  while (end - p >= 8) {
    const uint32_t size = toolbox::ReadU32BE(p);
    const uint32_t type = toolbox::ReadU32BE(p + 4);
    // A size below 8 would not move past the header, and 0 would loop for good; a size past the
    // end would read outside the description. Either one ends the search.
    if (size < 8 || size > size_t(end - p)) return false;
    if (type == FOUR_CHAR("enda") && size >= 10) return toolbox::ReadU16BE(p + 8) != 0;
    if (type == FOUR_CHAR("wave") && depth == 0 && LittleEndianAtom(p + 8, p + size, 1))
      return true;
    p += size;
  }
  return false;
}

}  // namespace

// Fills a local layout and copies it out only on success, so *layout is untouched when this
// returns false.
bool PCMLayoutOf(const SoundDescription& d, size_t descLength, PCMLayout* layout) {
  PCMLayout l;
  l.format = d.dataFormat;
  l.channels = d.numChannels;
  l.sampleSize = d.sampleSize;
  // The rate is 16.16 fixed point: 0xAC440000 / 65536 is 44100.
  l.sampleRate = double(d.sampleRate) / 65536.0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&d);
  size_t fixed = sizeof(SoundDescription);
  if (d.version == 1) fixed = sizeof(SoundDescriptionV1);
  if (d.version == 2) {
    // The real rate, channel count and sample layout follow the record.
    fixed = sizeof(SoundDescription) + sizeof(SoundDescriptionV2Fields);
    if (descLength < fixed) return false;
    SoundDescriptionV2Fields v2;
    std::memcpy(&v2, bytes + sizeof(SoundDescription), sizeof v2);
    // Written as !(rate > 0) so that a NaN rate is refused too. The channel limit also keeps the
    // count within int16_t.
    if (v2.numAudioChannels < 1 || v2.numAudioChannels > 32 || !(v2.audioSampleRate > 0) ||
        v2.audioSampleRate > 1e6)
      return false;
    l.channels = int16_t(v2.numAudioChannels);
    l.sampleRate = v2.audioSampleRate;
    l.sampleSize = int16_t(v2.constBitsPerChannel);
    if (l.format == FOUR_CHAR("lpcm")) {
      constexpr uint32_t kIsFloat = 1u << 0, kIsBigEndian = 1u << 1, kIsSigned = 1u << 2;
      const uint32_t flags = v2.formatSpecificFlags;
      // Unsigned integers are taken only at 8 bits, where offset binary can express them.
      if (!(flags & kIsFloat) && !(flags & kIsSigned) && l.sampleSize != 8) return false;
      l.isFloat = flags & kIsFloat;
      l.littleEndian = !(flags & kIsBigEndian);
      if (l.isFloat) {
        if (l.sampleSize != 32 && l.sampleSize != 64) return false;
        l.format = l.sampleSize == 32 ? FOUR_CHAR("fl32") : FOUR_CHAR("fl64");
      } else {
        // Signed 8-bit samples go under the 16-bit format's code but keep sampleSize 8; DecodePCM
        // tells them from offset binary by the format.
        l.format = l.sampleSize == 8
                       ? (flags & kIsSigned ? k16BitBigEndianFormat : k8BitOffsetBinaryFormat)
                   : l.sampleSize == 24 ? FOUR_CHAR("in24")
                   : l.sampleSize == 32 ? FOUR_CHAR("in32")
                                        : k16BitBigEndianFormat;
      }
    }
  }
  if (l.channels < 1 || l.channels > 32) return false;
  // 'raw ' and 'NONE' hold 8-bit offset binary or 16-bit big-endian samples.
  if (l.format == kSoundNotCompressed)
    l.format = l.sampleSize == 8 ? k8BitOffsetBinaryFormat : k16BitBigEndianFormat;
  if (l.format == k8BitOffsetBinaryFormat && l.sampleSize != 8) l.format = k16BitBigEndianFormat;
  // For these formats the code fixes the width, whatever the size field says: 'in24' with a field
  // of 16 still becomes 24.
  if (l.format == FOUR_CHAR("in24")) l.sampleSize = 24;
  if (l.format == FOUR_CHAR("in32") || l.format == FOUR_CHAR("fl32")) l.sampleSize = 32;
  if (l.format == FOUR_CHAR("fl64")) l.sampleSize = 64;
  if (l.format == FOUR_CHAR("fl32") || l.format == FOUR_CHAR("fl64")) l.isFloat = true;
  if (l.format != k8BitOffsetBinaryFormat && l.format != k16BitBigEndianFormat &&
      l.format != k16BitLittleEndianFormat && l.format != FOUR_CHAR("in24") &&
      l.format != FOUR_CHAR("in32") && l.format != FOUR_CHAR("fl32") &&
      l.format != FOUR_CHAR("fl64"))
    return false;
  if (l.sampleSize != 8 && l.sampleSize != 16 && l.sampleSize != 24 && l.sampleSize != 32 &&
      l.sampleSize != 64)
    return false;
  // The width is a whole number of bytes by now: 24-bit stereo gives 3 x 2 = 6.
  l.bytesPerFrame = uint32_t(l.sampleSize / 8) * uint32_t(l.channels);
  // An atom can turn little-endian on but not off. The length test keeps the search from starting
  // past the end of a short description.
  l.littleEndian = l.littleEndian || l.format == k16BitLittleEndianFormat ||
                   (descLength > fixed && LittleEndianAtom(bytes + fixed, bytes + descLength));
  *layout = l;
  return true;
}

// Reads frames x bytesPerFrame bytes and writes frames x channels floats; both buffers must be
// that large.
void DecodePCM(const PCMLayout& l, const uint8_t* b, size_t frames, float* out) {
  const size_t n = frames * size_t(l.channels);
  const bool little = l.littleEndian;
  switch (l.sampleSize) {
    case 8:
      for (size_t i = 0; i < n; ++i) {
        // 'raw ' is offset binary; 'twos' 8-bit is signed.
        const int v = l.format == k8BitOffsetBinaryFormat ? int(b[i]) - 128 : int(int8_t(b[i]));
        out[i] = float(v) / 128.0f;
      }
      break;
    case 16:
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = b + 2 * i;
        const int16_t v = little ? int16_t(p[0] | (p[1] << 8)) : int16_t((p[0] << 8) | p[1]);
        out[i] = Sample16ToFloat(v);
      }
      break;
    case 24:
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = b + 3 * i;
        const uint8_t hi = little ? p[2] : p[0], mid = p[1], lo = little ? p[0] : p[2];
        // The three bytes go to the top of the word so that the shift down by 8 carries the sign:
        // FF FF FF becomes -1, not 16777215.
        const int32_t v =
            int32_t((uint32_t(hi) << 24) | (uint32_t(mid) << 16) | (uint32_t(lo) << 8)) >> 8;
        out[i] = float(v) / 8388608.0f;
      }
      break;
    case 32:
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = b + 4 * i;
        const uint32_t u =
            little ? (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0])
                   : toolbox::ReadU32BE(p);
        if (l.isFloat) {
          float f;
          std::memcpy(&f, &u, 4);
          // A NaN or infinity would stay in the sum once mixed and spoil the other sources, so it
          // becomes silence.
          out[i] = std::isfinite(f) ? f : 0.0f;
        } else {
          out[i] = float(double(int32_t(u)) / 2147483648.0);
        }
      }
      break;
    case 64:
      for (size_t i = 0; i < n; ++i) {
        uint64_t u = 0;
        // Gathers the most significant byte first in either order, by walking little-endian bytes
        // from the last to the first.
        for (int k = 0; k < 8; ++k) u = (u << 8) | b[8 * i + (little ? 7 - k : k)];
        double d;
        std::memcpy(&d, &u, 8);
        out[i] = std::isfinite(d) ? float(d) : 0.0f;
      }
      break;
    default:
      std::fill(out, out + n, 0.0f);
  }
}

void EncodePCM(const float* in, size_t samples, int16_t sampleSize, uint8_t* out) {
  if (sampleSize == 8) {
    for (size_t i = 0; i < samples; ++i) out[i] = uint8_t(FloatToSample8(in[i]) + 128);
    return;
  }
  for (size_t i = 0; i < samples; ++i)
    toolbox::WriteU16BE(out + 2 * i, uint16_t(FloatToSample16(in[i])));
}

}  // namespace movie
