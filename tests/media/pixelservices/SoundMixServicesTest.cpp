// Mixing two sound buffers into the first: the mix of both, the first
// buffer's size never passed (a locked one is not grown), refusals, and no
// temporary movie left behind on either path.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "foundation/CPSPreferences.h"
#include "media/MediaErrors.h"
#include "media/movie/MovieUtilities.h"
#include "media/pixelservices/SoundMixServices.h"
#include "support/FakeDocument.h"
#include "support/TempFolder.h"
#include "toolbox/ByteOrder.h"

namespace fs = std::filesystem;

namespace {

class SoundMixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs.SetWorkFolder(folder.path());
    saved = gPreferences;
    gPreferences = &prefs;
  }
  void TearDown() override {
    gPreferences = saved;
    MoviesResetForTests();
  }
  // The temporary movie files in the work folder.
  int TempFiles() const {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder.path(), ec))
      if (e.path().filename().string().rfind("r-tempMovie", 0) == 0) ++n;
    return n;
  }

  testsupport::TempFolder folder{"soundmix"};
  CPSPreferences prefs;
  CPSPreferences* saved = nullptr;
};

// 16-bit mono sound of `frames` frames of one value.
Handle Constant(int frames, uint32_t rate, int16_t value) {
  Handle h = NewHandle(0);
  int16_t headerLen = 0;
  EXPECT_EQ(SetupSndHeader(h, 1, rate << 16, 16, kSoundNotCompressed, kMiddleC,
                           (unsigned long)(frames * 2), &headerLen),
            noErr);
  SetHandleSize(h, headerLen + frames * 2);
  for (int i = 0; i < frames; ++i)
    toolbox::WriteU16BE(reinterpret_cast<uint8_t*>(*h) + headerLen + 2 * i, uint16_t(value));
  return h;
}

struct Parsed {
  OSErr err = noErr;
  SoundDescription desc{};
  long offset = 0, frames = 0, frameSize = 0;
  int16_t Sample(Handle h, long frame, int channel) const {
    return int16_t(toolbox::ReadU16BE(reinterpret_cast<const uint8_t*>(*h) + offset +
                                      frame * frameSize + channel * 2));
  }
};
Parsed Parse(Handle h) {
  Parsed p;
  p.err = ParseSoundHeader(h, &p.desc, &p.offset, &p.frames, &p.frameSize);
  return p;
}

TEST_F(SoundMixTest, BothBuffersAreHeardInTheFirstAtTheProjectRate) {
  // A large first buffer: the whole mix fits, and the unlocked handle
  // shrinks to it. Half a second of 1000 with one second of 500.
  Handle first = Constant(4000, 8000, 1000);
  Handle second = Constant(8000, 8000, 500);
  SetHandleSize(first, 400000);
  ASSERT_EQ(HostMixSoundBuffers(first, second), 0);
  const Parsed p = Parse(first);
  ASSERT_EQ(p.err, noErr);
  // The description is a packed record: its fields are read by value.
  EXPECT_EQ(uint32_t(p.desc.sampleRate), 48000u << 16);  // no project: the fallback rate
  EXPECT_EQ(int(p.desc.numChannels), 2);
  EXPECT_EQ(p.frames, 48000) << "as long as the longer buffer";
  EXPECT_EQ(GetHandleSize(first), p.offset + p.frames * p.frameSize);
  const int16_t both = p.Sample(first, 12000, 0), alone = p.Sample(first, 36000, 0);
  EXPECT_GT(both, alone) << "where both sound, the mix is louder than the second alone";
  EXPECT_GT(alone, 0);
  EXPECT_EQ(TempFiles(), 0);
  DisposeHandle(first);
  DisposeHandle(second);
}

// The document keeps its rate in 16.16 fixed point: the mix takes it as it is.
TEST_F(SoundMixTest, AMixInAProjectIsAtTheProjectsRate) {
  testsupport::FakeDocument doc;
  doc.sampleRate = 32000u << 16;
  SetCurrentDocument(&doc);
  Handle first = Constant(8000, 8000, 1000);
  Handle second = Constant(8000, 8000, 500);
  SetHandleSize(first, 400000);
  const int32_t err = HostMixSoundBuffers(first, second);
  SetCurrentDocument(nullptr);
  ASSERT_EQ(err, 0);
  const Parsed p = Parse(first);
  ASSERT_EQ(p.err, noErr);
  EXPECT_EQ(uint32_t(p.desc.sampleRate), 32000u << 16);
  EXPECT_EQ(p.frames, 32000);
  EXPECT_GT(p.Sample(first, 16000, 0), 0);
  DisposeHandle(first);
  DisposeHandle(second);
}

TEST_F(SoundMixTest, AMixLongerThanTheFirstBufferIsCutToItAndALockedOneKeepsItsSize) {
  for (const bool locked : {true, false}) {
    Handle first = Constant(4000, 8000, 1000);
    Handle second = Constant(8000, 22050, 500);
    const long capacity = GetHandleSize(first);
    if (locked) HLock(first);
    ASSERT_EQ(HostMixSoundBuffers(first, second), 0) << locked;
    EXPECT_EQ(GetHandleSize(first), capacity) << "never grown";
    EXPECT_NE(HGetState(first) & kHandleLockedBit, locked ? 0 : 1);
    const Parsed p = Parse(first);
    ASSERT_EQ(p.err, noErr);
    EXPECT_EQ(p.frames, (capacity - p.offset) / 4) << "the whole frames that fit";
    EXPECT_LE(p.offset + p.frames * p.frameSize, capacity);
    EXPECT_GT(p.Sample(first, p.frames - 1, 1), 0);
    if (locked) HUnlock(first);
    DisposeHandle(first);
    DisposeHandle(second);
  }
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(SoundMixTest, BuffersThatAreNotSoundOrTooSmallAreRefusedWithNothingLeftBehind) {
  Handle sound = Constant(100, 8000, 1000);
  Handle tiny = NewHandle(8);
  std::memset(*tiny, 0x11, 8);
  Handle noise = NewHandle(64);
  std::memset(*noise, 0x7F, 64);
  EXPECT_EQ(HostMixSoundBuffers(nullptr, sound), paramErr);
  EXPECT_EQ(HostMixSoundBuffers(sound, nullptr), paramErr);
  EXPECT_NE(HostMixSoundBuffers(noise, sound), 0);
  EXPECT_NE(HostMixSoundBuffers(sound, noise), 0);
  EXPECT_NE(HostMixSoundBuffers(tiny, sound), 0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(*tiny)[7], 0x11) << "nothing written";

  // Room for the header and nothing more: a header without frames is
  // fine; less than a header is refused before anything is written.
  Handle small = Constant(1, 8000, 1000);
  const Parsed shape = Parse(small);
  SetHandleSize(small, shape.offset - 1);
  Handle copy = Constant(1, 8000, 1000);
  std::memcpy(*small, *copy, size_t(shape.offset - 1));
  EXPECT_NE(HostMixSoundBuffers(small, sound), 0);
  EXPECT_EQ(TempFiles(), 0);
  for (Handle h : {sound, tiny, noise, small, copy}) DisposeHandle(h);
}

}  // namespace
