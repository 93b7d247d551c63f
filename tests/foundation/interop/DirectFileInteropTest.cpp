// Raw DV written through the direct file layer must come out byte for byte
// as it went in, and stay readable by FFmpeg's DV demuxer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "foundation/DirectFile.h"
#include "system/DirectIO.h"
#include "system/Files.h"
#include "support/FileBytes.h"
#include "support/MakeMedia.h"
#include "support/ReadMedia.h"

namespace {

using testsupport::HaveTool;

std::vector<uint8_t> ReadFile(const std::string& path) {
  return testsupport::ReadFileBytes(path);
}

TEST(DirectFileInterop, RawDVWrittenInSectorChunksIsIdenticalAndReadable) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
  const testsupport::TempFolder folder("dvinterop");
  ASSERT_TRUE(folder.ok());
  const std::string source = folder / "source.dv";
  const std::string copy = folder / "copy.dv";

  // One second of PAL DV with sound: 25 frames of 144000 bytes, which is
  // not a whole number of sectors, so the last chunk takes the buffered way.
  std::string said;
  ASSERT_TRUE(testsupport::MakeMedia(
      source,
      testsupport::DVMovie(testsupport::kPAL).Sound(48000, 2).Tone(1000).Codec("pcm_s16le").Seconds("1").Format("dv"),
      &said))
      << said;
  const std::vector<uint8_t> dv = ReadFile(source);
  ASSERT_EQ(dv.size(), 25u * 144000u);

  {
    sys::File create;
    ASSERT_EQ(create.Create(copy), sys::kNoError);
  }
  uint32_t err = 0;
  DirectFile* f = DirectFileOpen(copy.c_str(), kDirectFileWrite, &err);
  ASSERT_NE(f, nullptr) << err;
  const size_t chunk = 64 * 1024;
  ASSERT_EQ(chunk % f->sectorSize, 0u);
  sys::AlignedBuffer buf(chunk);
  int unbuffered = 0, buffered = 0;
  for (size_t at = 0; at < dv.size(); at += chunk) {
    const size_t n = std::min(chunk, dv.size() - at);
    std::memcpy(buf.data(), dv.data() + at, n);
    ASSERT_EQ(DirectFileWrite(f, buf.data(), uint32_t(n), kDirectSeekCurrent, 0, nullptr, nullptr),
              sys::kNoError);
    (f->lastHandle == DirectFileHandle::Unbuffered ? unbuffered : buffered)++;
  }
  EXPECT_EQ(unbuffered, int(dv.size() / chunk));
  EXPECT_EQ(buffered, 1);
  EXPECT_EQ(DirectFileFlush(f), sys::kNoError);
  EXPECT_EQ(DirectFileClose(f), sys::kNoError);

  EXPECT_TRUE(ReadFile(copy) == dv) << "the copy differs from the source";
  const std::string probe =
      testsupport::Probe(copy, "stream=codec_name,width,height,nb_read_frames", "-f dv -count_frames -select_streams v");
  EXPECT_EQ(probe, "dvvideo,720,576,25\n");
}

}  // namespace
