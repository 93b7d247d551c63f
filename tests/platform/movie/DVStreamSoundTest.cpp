// The sound of a raw DV stream's frames, from frames made here: a frame
// whose sound pack cannot be read lasts its share of the standard's run of
// sample counts (48 kHz NTSC: 1600, 1602, 1602, 1602, 1602), so the sound
// keeps step with the pictures.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "movie/DVStreams.h"
#include "support/TempFolder.h"

namespace {

// An NTSC frame whose blocks stand in their places; with `samples`, its
// source packs say it carries that many sample frames of 48 kHz 16-bit
// sound, and without, it has no pack at all.
std::vector<uint8_t> NtscFrame(int samples = 0) {
  std::vector<uint8_t> frame(movie::kDVNtscFrameBytes, 0);
  for (int s = 0; s < 10; ++s)
    for (int b = 0; b < 150; ++b) {
      const int section = b == 0 ? 0 : b < 3 ? 1 : b < 6 ? 2 : (b - 6) % 16 == 0 ? 3 : 4;
      uint8_t* id = &frame[size_t(s) * 12000 + size_t(b) * 80];
      id[0] = uint8_t(section << 5);
      id[1] = uint8_t(s << 4);
    }
  if (samples)
    for (int s = 0; s < 5; ++s) {
      uint8_t* pack = &frame[size_t(s) * 12000 + size_t(6 + 16 * (s % 2 == 0 ? 3 : 0)) * 80 + 3];
      pack[0] = 0x50;
      pack[1] = uint8_t(samples - 1580);  // above the fewest a frame carries
      pack[4] = 0;                        // 48 kHz, 16-bit
    }
  return frame;
}

TEST(DVStreamSound, FramesWhosePackCannotBeReadLastTheStandardsShare) {
  testsupport::TempFolder folder("dv-stream-sound");
  ASSERT_TRUE(folder.ok());
  const std::string path = folder / "run.dv";
  {
    std::ofstream out(path, std::ios::binary);
    for (int k = 0; k < 7; ++k) {
      const std::vector<uint8_t> frame = NtscFrame(k == 0 ? 1600 : 0);
      out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    }
  }
  movie::DVStreamFacts facts;
  ASSERT_EQ(movie::ReadDVStreamFacts(path, &facts), noErr);
  EXPECT_EQ(facts.frames, 7);
  EXPECT_EQ(facts.audioRate, 48000);
  EXPECT_EQ(facts.samples, (std::vector<uint16_t>{1600, 1602, 1602, 1602, 1602, 1600, 1602}));
}

}  // namespace
