/*
 * Checks the sound resource code mainly by round trip: SetupSndHeader writes a header into a
 * handle, ParseSoundResource reads it back, and the fields must match what was asked for. The
 * damaged cases start from such a header and spoil one byte or cut the end, so they depend on the
 * byte positions the writer uses. Silent resources go through the same parser, while the search
 * for the header offset runs on bytes written out by hand, independent of the writer.
 */
#include "movie/SoundHeaders.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using movie::ParseSoundResource;
using movie::SoundHeaderInfo;

// Each length is the 20 bytes before the sound header plus the header itself: 22 bytes for stdSH
// give 42, and 64 for extSH or cmpSH give 84.
TEST(SetupSndHeader, WritesTheFormAndLengthForTheFormat) {
  struct Case {
    int16_t channels, size;
    OSType compression;
    unsigned long bytes;
    int16_t headerLen;
    uint8_t encode;
    OSType format;
    // Uncompressed frames are bytes divided by bytesPerFrame, so 400 bytes of 16-bit stereo are
    // 100 frames. The ima4 row has 3 packets of 34 bytes for each of 2 channels, at 64 frames a
    // packet: 192.
    uint32_t frames;
    // Zero for ima4, whose frames do not take a whole number of bytes.
    uint32_t bytesPerFrame;
  } cases[] = {
      {1, 8, kSoundNotCompressed, 1000, 42, stdSH, k8BitOffsetBinaryFormat, 1000, 1},
      {2, 8, kSoundNotCompressed, 1000, 84, extSH, k8BitOffsetBinaryFormat, 500, 2},
      {2, 16, kSoundNotCompressed, 400, 84, extSH, k16BitBigEndianFormat, 100, 4},
      {1, 16, k16BitBigEndianFormat, 400, 84, extSH, k16BitBigEndianFormat, 200, 2},
      {2, 16, FOUR_CHAR("ima4"), 34 * 2 * 3, 84, cmpSH, FOUR_CHAR("ima4"), 64 * 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << "ch " << c.size << " bits");
    Handle h = NewHandle(10);  // too short: the call grows it
    int16_t len = 0;
    ASSERT_EQ(
        SetupSndHeader(h, c.channels, 44100u << 16, c.size, c.compression, kMiddleC, c.bytes, &len),
        noErr);
    EXPECT_EQ(len, c.headerLen);
    long offset = 0;
    ASSERT_EQ(GetSoundHeaderOffset(h, &offset), noErr);
    EXPECT_EQ(offset, 20);
    // The parser reports only sample bytes that are present, so the handle must grow to the full
    // length before dataBytes can equal c.bytes. Growing may move the block, which is why *h is
    // read again afterwards.
    SetHandleSize(h, len + Size(c.bytes));
    SoundHeaderInfo info;
    ASSERT_EQ(ParseSoundResource(reinterpret_cast<uint8_t*>(*h), size_t(GetHandleSize(h)), &info),
              noErr);
    EXPECT_EQ(info.encode, c.encode);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.numChannels, c.channels);
    EXPECT_EQ(info.sampleSize, c.size);
    EXPECT_EQ(info.sampleRate, 44100u << 16);
    EXPECT_EQ(info.numFrames, c.frames);
    EXPECT_EQ(info.bytesPerFrame, c.bytesPerFrame);
    EXPECT_EQ(info.dataOffset, size_t(c.headerLen));
    EXPECT_EQ(info.dataBytes, size_t(c.bytes));
    DisposeHandle(h);
  }
  Handle h = NewHandle(0);
  EXPECT_EQ(SetupSndHeader(h, 0, 44100u << 16, 16, kSoundNotCompressed, kMiddleC, 0, nullptr),
            paramErr);
  EXPECT_EQ(SetupSndHeader(h, 2, 44100u << 16, 12, kSoundNotCompressed, kMiddleC, 0, nullptr),
            paramErr);
  EXPECT_EQ(SetupSndHeader(nullptr, 2, 44100u << 16, 16, kSoundNotCompressed, kMiddleC, 0, nullptr),
            nilHandleErr);
  DisposeHandle(h);
}

// Bytes from outside: every count and offset is checked; the samples
// reported never reach past the resource.
TEST(ParseSoundResource, DamagedResources) {
  Handle h = NewHandle(0);
  int16_t len = 0;
  // 4000 bytes of 16-bit stereo make the header count 1000 frames.
  ASSERT_EQ(SetupSndHeader(h, 2, 48000u << 16, 16, kSoundNotCompressed, kMiddleC, 4000, &len),
            noErr);
  std::vector<uint8_t> good(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + len);
  DisposeHandle(h);
  good.resize(good.size() + 100);  // far fewer sample bytes than the header counts

  SoundHeaderInfo info;
  ASSERT_EQ(ParseSoundResource(good.data(), good.size(), &info), noErr);
  EXPECT_EQ(info.dataBytes, 100u);

  struct Case {
    const char* what;
    // Index of the byte to overwrite. Fields are big-endian: the format is at 0, the synth count
    // at 2, the command at 12, its offset at 16, and the sound header starts at 20. A value of
    // 0xFF at 3 thus claims 255 synth entries of 6 bytes, far more than the resource holds.
    size_t at;
    uint8_t value;
    size_t truncate;  // 0: keep the size
  } cases[] = {
      {"format 3", 1, 3, 0},
      {"negative synth count", 2, 0x80, 0},
      {"huge synth count", 3, 0xFF, 0},
      {"offset past the end", 16, 0x7F, 0},
      {"no command with an offset", 12, 0x00, 0},
      {"unknown header form", 40, 0x42, 0},
      {"no channels", 27, 0, 0},
      {"channel count 33", 27, 33, 0},
      {"sample size 7", 69, 7, 0},
      {"ends inside the header", 0, 1, 60},
      {"ends inside the resource header", 0, 0, 14},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.truncate)
      bad.resize(c.truncate);
    else
      bad[c.at] = c.value;
    // The channel count takes four bytes from 24, so with the upper three cleared byte 27 alone is
    // the count.
    if (std::string(c.what) == "no channels" || std::string(c.what) == "channel count 33") {
      bad[24] = bad[25] = bad[26] = 0;
    }
    EXPECT_EQ(ParseSoundResource(bad.data(), bad.size(), &info), badFormat) << c.what;
  }
}

TEST(SilentSoundResource, HoldsSilenceOfTheFormat) {
  struct Case {
    int16_t size, channels;
    uint8_t silence;
  } cases[] = {{16, 2, 0}, {8, 1, 0x80}, {8, 2, 0x80}};
  for (const Case& c : cases) {
    // Starts as a non-zero value so that the check proves the call stores noErr.
    OSErr err = 1;
    Handle h = movie::MakeSilentSoundResource(100, 44100u << 16, c.size, c.channels, &err);
    ASSERT_EQ(err, noErr);
    ASSERT_NE(h, nullptr);
    SoundHeaderInfo info;
    ASSERT_EQ(ParseSoundResource(reinterpret_cast<uint8_t*>(*h), size_t(GetHandleSize(h)), &info),
              noErr);
    EXPECT_EQ(info.numFrames, 100u);
    EXPECT_EQ(info.dataBytes, size_t(100 * c.channels * c.size / 8));
    EXPECT_EQ(size_t(GetHandleSize(h)), info.dataOffset + info.dataBytes);
    // 8-bit samples are offset binary, with silence at 0x80; the cast keeps that byte from
    // comparing as negative where char is signed.
    for (size_t i = info.dataOffset; i < size_t(GetHandleSize(h)); ++i)
      ASSERT_EQ(uint8_t((*h)[i]), c.silence);
    DisposeHandle(h);
  }
  OSErr err = noErr;
  EXPECT_EQ(movie::MakeSilentSoundResource(-1, 44100u << 16, 16, 2, &err), nullptr);
  EXPECT_EQ(err, paramErr);
}

}  // namespace

TEST(SoundHeaderOffset, FindsTheHeaderOfEitherFormWithinTheBytes) {
  // Format 1 (one synthesiser) and format 2 (a reference count), each with
  // one buffer command whose offset names the header.
  const std::vector<uint8_t> format1 = {0, 1, 0, 1, 0, 5, 0, 0, 0, 0x80, 0, 1,
                                        0x80, 81, 0, 0, 0, 0, 0, 20};
  const std::vector<uint8_t> format2 = {0, 2, 0, 0, 0, 1, 0x80, 81, 0, 0, 0, 0, 0, 14};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // At 21 one byte exists at offset 20, which is enough; at 20 the offset equals the size and is
    // refused.
    size_t keep;  // bytes given to the call
    OSErr err;
    long offset;
  } cases[] = {
      {"format 1", format1, 21, noErr, 20},
      {"format 2", format2, 15, noErr, 14},
      {"header at the very end", format1, 20, badFormat, 0},
      {"command cut short", format1, 16, badFormat, 0},
      {"too short for a form", format1, 5, badFormat, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.bytes;
    bytes.resize(c.keep, 0);
    // Starts at -1 so that the failing rows show the call setting the offset to 0.
    long offset = -1;
    EXPECT_EQ(movie::SoundHeaderOffset(bytes.data(), bytes.size(), &offset), c.err);
    EXPECT_EQ(offset, c.offset);
  }
  EXPECT_EQ(movie::SoundHeaderOffset(nullptr, 0, nullptr), paramErr);

  // Packet sizes are for one channel; 'twos' is plain PCM and has no packets.
  uint32_t frames = 0, bytes = 0;
  EXPECT_TRUE(movie::CompressedPacketSize(FOUR_CHAR("ima4"), &frames, &bytes));
  EXPECT_EQ(frames, 64u);
  EXPECT_EQ(bytes, 34u);
  EXPECT_TRUE(movie::CompressedPacketSize(FOUR_CHAR("MAC3"), &frames, &bytes));
  EXPECT_EQ(frames, 6u);
  EXPECT_EQ(bytes, 2u);
  EXPECT_FALSE(movie::CompressedPacketSize(FOUR_CHAR("twos"), &frames, &bytes));
}
