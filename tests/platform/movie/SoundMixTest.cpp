#include "movie/SoundMix.h"

#include <gtest/gtest.h>

#include <vector>

#include "movie/SoundHeaders.h"

namespace {

using movie::MixInto;
using movie::SoundGains;
using movie::TrackSoundGains;

TEST(TrackSoundGains, VolumeAndBalance) {
  struct Case {
    int16_t volume, balance;
    float volumeGain, left, right;
  } cases[] = {
      {0x100, 0, 1.0f, 1.0f, 1.0f},     {0x80, 0, 0.5f, 1.0f, 1.0f},     {0x200, 0, 2.0f, 1.0f, 1.0f},
      {0, 0, 0.0f, 1.0f, 1.0f},         {-0x100, 0, 0.0f, 1.0f, 1.0f},   {0x100, -128, 1.0f, 1.0f, 0.0f},
      {0x100, 127, 1.0f, 1.0f / 128, 1.0f}, {0x100, -64, 1.0f, 1.0f, 0.5f}, {0x100, 64, 1.0f, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    const SoundGains g = TrackSoundGains(c.volume, c.balance);
    EXPECT_FLOAT_EQ(g.volume, c.volumeGain) << c.volume << " " << c.balance;
    EXPECT_FLOAT_EQ(g.left, c.left) << c.volume << " " << c.balance;
    EXPECT_FLOAT_EQ(g.right, c.right) << c.volume << " " << c.balance;
  }
}

TEST(MixInto, ChannelMappingAndGains) {
  struct Case {
    int srcChannels, mixChannels;
    std::vector<float> src;
    int16_t volume, balance;
    std::vector<float> want;   // added to a mix that held 0.1 everywhere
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
    std::vector<float> mix(c.want.size(), 0.1f);
    MixInto(c.src.data(), c.srcChannels, 1, TrackSoundGains(c.volume, c.balance), mix.data(), c.mixChannels);
    for (size_t i = 0; i < mix.size(); ++i)
      EXPECT_NEAR(mix[i], c.want[i], 1e-6) << c.srcChannels << "->" << c.mixChannels << " v" << c.volume
                                           << " b" << c.balance << " [" << i << "]";
  }
}

TEST(PCM, DecodeEncodeFormats) {
  struct Case {
    OSType format;
    int16_t size;
    std::vector<uint8_t> bytes;
    std::vector<float> want;
  } cases[] = {
      {k8BitOffsetBinaryFormat, 8, {0x80, 0xC0, 0x00}, {0.0f, 0.5f, -1.0f}},
      {kSoundNotCompressed, 8, {0x80, 0x40}, {0.0f, -0.5f}},
      {k16BitBigEndianFormat, 8, {0x40, 0xC0}, {0.5f, -0.5f}},   // 8-bit 'twos' is signed
      {k16BitBigEndianFormat, 16, {0x40, 0x00, 0x80, 0x00}, {0.5f, -1.0f}},
      {k8BitOffsetBinaryFormat, 16, {0x40, 0x00}, {0.5f}},        // 16-bit 'raw ' is big-endian
      {k16BitLittleEndianFormat, 16, {0x00, 0x40}, {0.5f}},
      {FOUR_CHAR("in24"), 24, {0xC0, 0x00, 0x00}, {-0.5f}},
      {FOUR_CHAR("fl32"), 32, {0x3F, 0x00, 0x00, 0x00, 0x7F, 0xC0, 0x00, 0x00}, {0.5f, 0.0f}},   // NaN is silence
  };
  for (const Case& c : cases) {
    SoundDescription d;
    d.dataFormat = c.format;
    d.sampleSize = c.size;
    d.numChannels = 1;
    movie::PCMLayout l;
    ASSERT_TRUE(movie::PCMLayoutOf(d, sizeof d, &l));
    std::vector<float> out(c.want.size());
    movie::DecodePCM(l, c.bytes.data(), out.size(), out.data());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], c.want[i]) << std::hex << c.format << " " << i;
  }
  SoundDescription d;
  d.dataFormat = FOUR_CHAR("ima4");
  d.sampleSize = 16;
  d.numChannels = 2;
  movie::PCMLayout l;
  EXPECT_FALSE(movie::PCMLayoutOf(d, sizeof d, &l));

  const float in[] = {0.0f, 1.0f, -1.0f, 2.0f, -0.5f};
  uint8_t b8[5], b16[10];
  movie::EncodePCM(in, 5, 8, b8);
  EXPECT_EQ(std::vector<uint8_t>(b8, b8 + 5), (std::vector<uint8_t>{0x80, 0xFF, 0x01, 0xFF, 0x40}));
  movie::EncodePCM(in, 5, 16, b16);
  EXPECT_EQ(std::vector<uint8_t>(b16, b16 + 10),
            (std::vector<uint8_t>{0x00, 0x00, 0x7F, 0xFF, 0x80, 0x01, 0x7F, 0xFF, 0xC0, 0x00}));
}

}  // namespace
