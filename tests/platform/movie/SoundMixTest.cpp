/*
 * Checks the arithmetic between stored samples and the mix: track volume and balance become gains,
 * MixInto applies them while adding to a float buffer, and PCM samples are decoded to and encoded
 * from floats around -1 to 1. Decoding takes two steps, since PCMLayoutOf must first turn a sound
 * description into the layout that DecodePCM reads by. The rounding test compares the converters
 * with a slow reference, and the last test covers layouts that depend on data after the basic
 * description.
 */
#include "movie/SoundMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "movie/SoundHeaders.h"

namespace {

using movie::MixInto;
using movie::SoundGains;
using movie::TrackSoundGains;

// Volume is 8.8 fixed point, so 0x80 is 0.5, and a negative volume counts as silence. Balance
// lowers only the side it moves away from: 64 gives left (128 - 64) / 128 = 0.5 and leaves right
// at 1, while 127 still leaves 1/128 on the left.
TEST(TrackSoundGains, VolumeAndBalance) {
  struct Case {
    int16_t volume, balance;
    float volumeGain, left, right;
  } cases[] = {
      {0x100, 0, 1.0f, 1.0f, 1.0f},         {0x80, 0, 0.5f, 1.0f, 1.0f},
      {0x200, 0, 2.0f, 1.0f, 1.0f},         {0, 0, 0.0f, 1.0f, 1.0f},
      {-0x100, 0, 0.0f, 1.0f, 1.0f},        {0x100, -128, 1.0f, 1.0f, 0.0f},
      {0x100, 127, 1.0f, 1.0f / 128, 1.0f}, {0x100, -64, 1.0f, 1.0f, 0.5f},
      {0x100, 64, 1.0f, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    const SoundGains g = TrackSoundGains(c.volume, c.balance);
    EXPECT_FLOAT_EQ(g.volume, c.volumeGain) << c.volume << " " << c.balance;
    EXPECT_FLOAT_EQ(g.left, c.left) << c.volume << " " << c.balance;
    EXPECT_FLOAT_EQ(g.right, c.right) << c.volume << " " << c.balance;
  }
}

// Mono feeds both sides of a stereo mix, each with its own gain: 0.5 at balance -64 adds 0.5 on
// the left and 0.25 on the right. Stereo to mono takes the average, (0.4 - 0.2) / 2 = 0.1. Mono to
// mono ignores balance, and a third source channel is dropped.
TEST(MixInto, ChannelMappingAndGains) {
  struct Case {
    int srcChannels, mixChannels;
    std::vector<float> src;
    int16_t volume, balance;
    std::vector<float> want;  // added to a mix that held 0.1 everywhere
  } cases[] = {
      {1, 2, {0.5f}, 0x100, 0, {0.6f, 0.6f}},
      {1, 2, {0.5f}, 0x100, -64, {0.6f, 0.35f}},
      {2, 2, {0.4f, -0.2f}, 0x80, 0, {0.3f, 0.0f}},
      {2, 2, {0.4f, -0.2f}, 0x100, 128, {0.1f, -0.1f}},
      {2, 1, {0.4f, -0.2f}, 0x100, 0, {0.2f}},
      {1, 1, {0.5f}, 0x100, 100, {0.6f}},
      {3, 2, {0.2f, 0.3f, 0.9f}, 0x100, 0, {0.3f, 0.4f}},
      {2, 2, {0.4f, -0.2f}, 0, 0, {0.1f, 0.1f}},
  };
  for (const Case& c : cases) {
    // Holds one frame, as want has one value per mix channel. The starting 0.1 shows that MixInto
    // adds rather than overwrites.
    std::vector<float> mix(c.want.size(), 0.1f);
    MixInto(c.src.data(), c.srcChannels, 1, TrackSoundGains(c.volume, c.balance), mix.data(),
            c.mixChannels);
    for (size_t i = 0; i < mix.size(); ++i)
      EXPECT_NEAR(mix[i], c.want[i], 1e-6) << c.srcChannels << "->" << c.mixChannels << " v"
                                           << c.volume << " b" << c.balance << " [" << i << "]";
  }
}

// Sample size matters as much as the format code, since the same code can mean different encodings
// at 8 and 16 bits. Values scale by half the sample range: 0xC0 in offset binary is (192 - 128) /
// 128 = 0.5.
TEST(PCM, DecodeEncodeFormats) {
  struct Case {
    OSType format;
    int16_t size;
    std::vector<uint8_t> bytes;
    std::vector<float> want;
  } cases[] = {
      {k8BitOffsetBinaryFormat, 8, {0x80, 0xC0, 0x00}, {0.0f, 0.5f, -1.0f}},
      {kSoundNotCompressed, 8, {0x80, 0x40}, {0.0f, -0.5f}},
      {k16BitBigEndianFormat, 8, {0x40, 0xC0}, {0.5f, -0.5f}},  // 8-bit 'twos' is signed
      {k16BitBigEndianFormat, 16, {0x40, 0x00, 0x80, 0x00}, {0.5f, -1.0f}},
      {k8BitOffsetBinaryFormat, 16, {0x40, 0x00}, {0.5f}},  // 16-bit 'raw ' is big-endian
      {k16BitLittleEndianFormat, 16, {0x00, 0x40}, {0.5f}},
      {FOUR_CHAR("in24"), 24, {0xC0, 0x00, 0x00}, {-0.5f}},
      {FOUR_CHAR("fl32"),
       32,
       {0x3F, 0x00, 0x00, 0x00, 0x7F, 0xC0, 0x00, 0x00},
       {0.5f, 0.0f}},  // NaN is silence
  };
  for (const Case& c : cases) {
    SoundDescription d;
    d.dataFormat = c.format;
    d.sampleSize = c.size;
    d.numChannels = 1;
    movie::PCMLayout l;
    ASSERT_TRUE(movie::PCMLayoutOf(d, sizeof d, &l));
    std::vector<float> out(c.want.size());
    // With one channel the frame count equals the number of output values.
    movie::DecodePCM(l, c.bytes.data(), out.size(), out.data());
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_FLOAT_EQ(out[i], c.want[i]) << std::hex << c.format << " " << i;
  }
  // Compressed data has no fixed bytes per sample, so no PCM layout is given for it.
  SoundDescription d;
  d.dataFormat = FOUR_CHAR("ima4");
  d.sampleSize = 16;
  d.numChannels = 2;
  movie::PCMLayout l;
  EXPECT_FALSE(movie::PCMLayoutOf(d, sizeof d, &l));

  // One scale both ways: -1 is the lowest sample, +1 saturates at the highest.
  const float in[] = {0.0f, 1.0f, -1.0f, 2.0f, -0.5f};
  uint8_t b8[5], b16[10];
  // 8-bit output is offset binary: -0.5 becomes -64 + 128 = 0x40.
  movie::EncodePCM(in, 5, 8, b8);
  EXPECT_EQ(std::vector<uint8_t>(b8, b8 + 5), (std::vector<uint8_t>{0x80, 0xFF, 0x00, 0xFF, 0x40}));
  // 16-bit output is big-endian, two bytes a sample: -0.5 is 0xC000, and both 1 and 2 end at
  // 0x7FFF.
  movie::EncodePCM(in, 5, 16, b16);
  EXPECT_EQ(std::vector<uint8_t>(b16, b16 + 10),
            (std::vector<uint8_t>{0x00, 0x00, 0x7F, 0xFF, 0x80, 0x00, 0x7F, 0xFF, 0xC0, 0x00}));
}

// Floats back to samples round to the nearest (ties to even) and saturate,
// as lrint of the clamped value does; NaN is silence. Every half step of a
// 16-bit sample from -2 to 2, and the floats either side of each.
TEST(PCM, FloatsRoundToTheNearestSample) {
  // NaN has to be caught before the clamp, which would pass it on to lrint. The min is needed
  // because 1.0 * 32768 is one more than the highest 16-bit sample. lrint follows the current
  // rounding mode, by default nearest with ties to even.
  auto reference = [](float f, float scale) -> long {
    if (std::isnan(f)) return 0;
    return std::min(std::lrint(std::clamp(f, -1.0f, 1.0f) * scale), long(scale) - 1);
  };
  std::vector<float> values = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min(),
                               -0.0f};
  // A half step is 1/65536, and each k / 65536 is exact in a float, so the ties are real ones: k =
  // 1 is 0.5 of a sample and goes to 0, k = 3 is 1.5 and goes to 2. Multiples of 256 hit the 8-bit
  // half steps too.
  for (int k = -(1 << 17); k <= (1 << 17); ++k) {
    const float f = float(k) / 65536.0f;
    // The targets -3 and 3 lie outside the range of f, so each call moves one float down or up.
    values.insert(values.end(), {f, std::nextafter(f, -3.0f), std::nextafter(f, 3.0f)});
  }
  // Mismatches are counted, not reported one by one, because there are over 780,000 values.
  size_t wrong16 = 0, wrong8 = 0;
  for (float f : values) {
    wrong16 += movie::FloatToSample16(f) != reference(f, 32768.0f);
    // The 8-bit result is signed here, from -128 to 127, unlike the offset bytes EncodePCM stores.
    wrong8 += movie::FloatToSample8(f) != reference(f, 128.0f);
  }
  EXPECT_EQ(wrong16, 0u);
  EXPECT_EQ(wrong8, 0u);
}

// The layouts of the descriptions FFmpeg writes: version 1 with an 'enda'
// atom inside 'wave' for little-endian samples, version 2 'lpcm' with the
// rate, channels and sample kind in its own fields.
TEST(PCM, LayoutOfVersion1And2Descriptions) {
  std::vector<uint8_t> v1(sizeof(SoundDescriptionV1));
  auto* d1 = reinterpret_cast<SoundDescriptionV1*>(v1.data());
  d1->desc.version = 1;
  d1->desc.dataFormat = FOUR_CHAR("in24");
  d1->desc.numChannels = 2;
  d1->desc.sampleSize = 16;  // what the record says; the format decides
  d1->desc.sampleRate = 48000u << 16;
  // Each size includes its own 8-byte atom header: 'enda' is 8 + 2 = 10, and 'wave' is 8 + 10 =
  // 18.
  const uint8_t wave[] = {0, 0, 0, 18, 'w', 'a', 'v', 'e', 0, 0, 0, 10, 'e', 'n', 'd', 'a', 0, 1};
  movie::PCMLayout l;
  ASSERT_TRUE(movie::PCMLayoutOf(d1->desc, v1.size(), &l));
  EXPECT_FALSE(l.littleEndian);
  v1.insert(v1.end(), wave, wave + sizeof wave);
  // The insert may have moved the vector's storage, so the old pointer must not be used.
  d1 = reinterpret_cast<SoundDescriptionV1*>(v1.data());
  ASSERT_TRUE(movie::PCMLayoutOf(d1->desc, v1.size(), &l));
  EXPECT_TRUE(l.littleEndian);
  EXPECT_EQ(l.sampleSize, 24);
  EXPECT_EQ(l.bytesPerFrame, 6u);
  EXPECT_EQ(l.sampleRate, 48000);
  // Low byte first: 00 00 C0 is 0xC00000, which is -0.5.
  const uint8_t le24[] = {0x00, 0x00, 0xC0, 0x00, 0x00, 0x40};
  float out[2];
  movie::DecodePCM(l, le24, 1, out);
  EXPECT_FLOAT_EQ(out[0], -0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  // A damaged atom length is not followed.
  v1[sizeof(SoundDescriptionV1) + 3] = 200;
  // The 'wave' size now says 200 with only 18 bytes there. The atom is ignored, and the call still
  // succeeds with big-endian samples.
  ASSERT_TRUE(
      movie::PCMLayoutOf(reinterpret_cast<SoundDescriptionV1*>(v1.data())->desc, v1.size(), &l));
  EXPECT_FALSE(l.littleEndian);

  // The vector is zero-filled, so the channels and rate found below can come only from the version
  // 2 fields placed right after the description.
  std::vector<uint8_t> v2(sizeof(SoundDescription) + sizeof(SoundDescriptionV2Fields));
  auto* d2 = reinterpret_cast<SoundDescription*>(v2.data());
  d2->version = 2;
  d2->dataFormat = FOUR_CHAR("lpcm");
  SoundDescriptionV2Fields f;
  f.audioSampleRate = 96000;
  f.numAudioChannels = 3;
  f.constBitsPerChannel = 32;
  f.formatSpecificFlags = 1;  // float, little-endian
  std::memcpy(v2.data() + sizeof(SoundDescription), &f, sizeof f);
  ASSERT_TRUE(movie::PCMLayoutOf(*d2, v2.size(), &l));
  EXPECT_TRUE(l.isFloat);
  EXPECT_TRUE(l.littleEndian);
  EXPECT_EQ(l.channels, 3);
  EXPECT_EQ(l.sampleRate, 96000);
  // 3 channels of 32 bits are 12 bytes.
  EXPECT_EQ(l.bytesPerFrame, 12u);
  EXPECT_FALSE(movie::PCMLayoutOf(*d2, sizeof(SoundDescription), &l));  // the fields are missing
  f.numAudioChannels = 0;
  std::memcpy(v2.data() + sizeof(SoundDescription), &f, sizeof f);
  EXPECT_FALSE(movie::PCMLayoutOf(*d2, v2.size(), &l));
}

}  // namespace
