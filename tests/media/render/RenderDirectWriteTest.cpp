// DV frames written straight into a render file: the frames laid end to end
// behind the atom header whatever the sector size, the 16-byte header of an
// atom past 4 GiB, a write that fails reported as the error, and the
// periodic flush that keeps the movie of a long render in a side file.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "RenderFixture.h"
#include "support/ReadMedia.h"
#include "foundation/Failure.h"
#include "media/render/DirectDVWriter.h"
#include "system/DirectIO.h"
#include "system/PartFiles.h"
#include "system/Paths.h"
#include "toolbox/ByteOrder.h"

using namespace rendertest;

namespace {


std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = uint8_t(seed * 31 + i * 7 + (i >> 9));
  return v;
}

struct WideThreshold {
  explicit WideThreshold(uint64_t bytes) { NLDirectDVWriter::SetWideThresholdForTests(bytes); }
  ~WideThreshold() { NLDirectDVWriter::SetWideThresholdForTests(0); }
};

TEST(DirectDVWriter, FramesFollowTheHeaderEndToEndAndTheFileEndsWithThem) {
  testsupport::TempFolder folder("dvwrite");
  struct Case {
    uint64_t wideFrom;  // 0: the real 4 GiB
    size_t header;
    int frames;
  };
  for (const Case& c : {Case{0, 8, 23}, Case{1000, 16, 23}, Case{0, 8, 0}}) {
    WideThreshold wide(c.wideFrom);
    const std::string path = folder.path() + "/f.dv";
    { std::ofstream(path, std::ios::binary); }
    NLDirectDVWriter writer;
    writer.Open(path, kDVFrame, uint64_t(c.frames) * kDVFrame);
    ASSERT_EQ(writer.HeaderSize(), c.header);
    std::vector<uint8_t> want;
    for (int f = 0; f < c.frames; ++f) {
      EXPECT_EQ(writer.Offset(), c.header + want.size());
      // Small pieces too, which stay within one sector.
      const auto frame = Pattern(f % 5 == 4 ? 100 : kDVFrame, uint8_t(f));
      writer.Write(frame.data(), frame.size());
      want.insert(want.end(), frame.begin(), frame.end());
    }
    writer.Finish();
    const auto file = ReadFile(path);
    ASSERT_EQ(file.size(), c.header + want.size());
    EXPECT_EQ(toolbox::ReadU32BE(file.data() + 4), FOUR_CHAR("mdat"));
    if (c.header == 8) {
      EXPECT_EQ(toolbox::ReadU32BE(file.data()), file.size());
    } else {
      EXPECT_EQ(toolbox::ReadU32BE(file.data()), 1u);
      EXPECT_EQ(toolbox::ReadU32BE(file.data() + 8), 0u);
      EXPECT_EQ(toolbox::ReadU32BE(file.data() + 12), file.size());
    }
    EXPECT_TRUE(std::equal(want.begin(), want.end(), file.begin() + long(c.header)));
  }
}

// A writer's records go to the next one: a render that follows another
// fills memory it has used before instead of new memory, and its file is
// the same as if the records were new.
TEST(DirectDVWriter, TheNextWriterTakesTheRecordsOfTheLastOne) {
  testsupport::TempFolder folder("dvwrite");
  sys::BufferPool::Clear();
  std::vector<uint8_t> files[2];
  for (int pass = 0; pass < 2; ++pass) {
    const std::string path = folder.path() + "/f" + std::to_string(pass) + ".dv";
    { std::ofstream(path, std::ios::binary); }
    {
      NLDirectDVWriter writer;
      const size_t kept = sys::BufferPool::KeptBytes();
      writer.Open(path, kDVFrame, 40 * kDVFrame);
      // Open takes one record: from the pool after the first writer.
      if (pass == 0) {
        EXPECT_EQ(sys::BufferPool::KeptBytes(), 0u);
      } else {
        EXPECT_LT(sys::BufferPool::KeptBytes(), kept);
      }
      for (int f = 0; f < 40; ++f) {
        const auto frame = Pattern(f % 3 == 2 ? 100 : kDVFrame, uint8_t(f));
        writer.Write(frame.data(), frame.size());
      }
      writer.Finish();
    }
    EXPECT_GE(sys::BufferPool::KeptBytes(), NLDirectDVWriter::kFramesPerRecord * kDVFrame);
    files[pass] = ReadFile(path);
  }
  EXPECT_TRUE(files[0] == files[1]);
  sys::BufferPool::Clear();
}

// Frames passed through from a source file are read by the writer straight
// into its records: wherever they lie in their source (frames end to end
// from an offset within a sector, the last one ending the file), mixed with
// frames written from memory and small pieces, each lands with its own
// bytes at the offset the writer answers, and nothing written before or
// after it is disturbed. A frame read keeps its place within the file
// system's block, so the records' transfers are of whole blocks.
TEST(DirectDVWriter, FramesReadFromASourceLandWithTheirBytesAmongWrittenOnes) {
  testsupport::TempFolder folder("dvwritefrom");
  constexpr int kSourceFrames = 12;
  for (const size_t start : {size_t(0), size_t(8), size_t(511), size_t(1234), size_t(2900)}) {
    const std::string sourcePath = folder.path() + "/source.dv";
    std::vector<uint8_t> source = Pattern(start, 200);
    for (int f = 0; f < kSourceFrames; ++f) {
      const auto frame = Pattern(kDVFrame, uint8_t(100 + f));
      source.insert(source.end(), frame.begin(), frame.end());
    }
    {
      std::ofstream out(sourcePath, std::ios::binary);
      out.write(reinterpret_cast<const char*>(source.data()), std::streamsize(source.size()));
    }
    auto file = std::make_shared<sys::DirectIOFile>();
    ASSERT_EQ(file->Open(sourcePath, sys::kFileRead), 0u);
    const std::string path = folder.path() + "/f.dv";
    { std::ofstream(path, std::ios::binary); }
    uint64_t block = 0;
    {
      sys::DirectIOFile probe;
      ASSERT_EQ(probe.Open(path, sys::kFileRead), 0u);
      block = probe.BlockSize();
      EXPECT_EQ(block % probe.SectorSize(), 0u);
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      if (st.st_blksize <= 4096) {
        EXPECT_EQ(block, uint64_t(st.st_blksize));
      }
    }
    NLDirectDVWriter writer;
    writer.Open(path, kDVFrame, 64 * kDVFrame);
    ASSERT_TRUE(writer.CanWriteFrom(*file));
    struct Placed {
      uint64_t at;
      std::vector<uint8_t> bytes;
    };
    std::vector<Placed> placed;
    // Runs of following frames, frames out of turn, the file's last frame,
    // frames from memory and pieces smaller than a sector between them.
    const int order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 3, -2, 11, 10, 0, -1, -2, 5, 6, 7, -1};
    int written = 0;
    for (const int f : order) {
      if (f < 0) {
        const auto bytes = Pattern(f == -1 ? kDVFrame : 100, uint8_t(written++));
        placed.push_back({writer.Offset(), bytes});
        writer.Write(bytes.data(), bytes.size());
        continue;
      }
      const uint64_t at = start + uint64_t(f) * kDVFrame;
      const uint64_t before = writer.Offset();
      const uint64_t where = writer.WriteFrom(file, at, kDVFrame);
      EXPECT_GE(where, before);
      EXPECT_LT(where - before, 4096u);
      EXPECT_EQ(where % block, at % block) << "source frames from " << start;
      EXPECT_EQ(writer.Offset(), where + kDVFrame);
      placed.push_back({where, std::vector<uint8_t>(source.begin() + long(at),
                                                    source.begin() + long(at + kDVFrame))});
    }
    const uint64_t end = writer.Offset();
    writer.Finish();
    const auto out = ReadFile(path);
    ASSERT_EQ(out.size(), end) << "source frames from " << start;
    EXPECT_EQ(toolbox::ReadU32BE(out.data()), out.size());
    EXPECT_EQ(toolbox::ReadU32BE(out.data() + 4), FOUR_CHAR("mdat"));
    for (size_t i = 0; i < placed.size(); ++i) {
      const Placed& p = placed[i];
      ASSERT_LE(p.at + p.bytes.size(), out.size());
      EXPECT_TRUE(std::equal(p.bytes.begin(), p.bytes.end(), out.begin() + long(p.at)))
          << "piece " << i << ", source frames from " << start;
    }
  }
}

TEST(DirectDVWriter, AWriteThatFailsIsTheRendersError) {
  // Every write to this device finds the disk full.
  NLDirectDVWriter writer;
  writer.Open("/dev/full", kDVFrame, 40 * kDVFrame);
  const auto frame = Pattern(kDVFrame, 1);
  long error = 0;
  try {
    for (int f = 0; f < 40; ++f) writer.Write(frame.data(), frame.size());
    writer.Finish();
  } catch (const CTCLException& e) {
    error = e.error;
  }
  EXPECT_EQ(error, -34);
}

class DirectRender : public RenderFixture {
 protected:
  void Build() {
    Source('A', "testsrc", 90);
    Source('B', "mandelbrot", 90);
    Row("A0:60 D20 B10:60");
  }
  void Render(NLQTRenderer& renderer, const std::string& out, NLRenderHost* host = nullptr) {
    if (host) renderer.SetHost(host);
    NLCompositionRenderTarget target(root_, renderer, 720, 480);
    renderer.BeginRender(target, out, 0, root_.GetLengthCount(),
                         kRenderNoAudio | kRenderSilent | kRenderNoNaming);
  }
  void ExpectCutFrames(const std::string& out) {
    EXPECT_EQ(testsupport::DecodeComplaints(out), "");
    auto rendered = RawFrames(out);
    auto a = RawFrames(paths_['A']);
    auto b = RawFrames(paths_['B']);
    ASSERT_EQ(rendered.size(), 120u);
    for (int f = 0; f < 50; ++f) EXPECT_TRUE(rendered[f] == a[f]) << "frame " << f;
    for (int f = 70; f < 120; ++f) EXPECT_TRUE(rendered[f] == b[f - 50]) << "frame " << f;
  }
};

TEST_F(DirectRender, AnAtomPastItsLimitTakesTheLongHeaderAndStillPlays) {
  Build();
  WideThreshold wide(1 << 20);
  const std::string out = Path("Wide-pr001.mov");
  NLQTRenderer renderer;
  Render(renderer, out);
  ASSERT_TRUE(renderer.IsReady());
  EXPECT_TRUE(renderer.IsDirectDV());
  const auto head = ReadFile(out);
  ASSERT_GT(head.size(), 16u);
  EXPECT_EQ(toolbox::ReadU32BE(head.data()), 1u);
  EXPECT_EQ(toolbox::ReadU32BE(head.data() + 4), FOUR_CHAR("mdat"));
  const uint64_t mdat =
      uint64_t(toolbox::ReadU32BE(head.data() + 8)) << 32 | toolbox::ReadU32BE(head.data() + 12);
  // Every frame, with a few bytes of padding before each run passed through.
  EXPECT_GE(mdat, 16 + 120 * kDVFrame);
  EXPECT_LT(mdat, 16 + 121 * kDVFrame);
  ASSERT_GT(head.size(), mdat + 8);
  const uint32_t next = toolbox::ReadU32BE(head.data() + mdat + 4);
  EXPECT_TRUE(next == FOUR_CHAR("moov") || next == FOUR_CHAR("wide")) << next;
  ExpectCutFrames(out);
}

// A clock that jumps past the flush interval at every look, and a host that
// reads the side file while the render runs.
class SideFileWatch : public NLRenderHost {
 public:
  explicit SideFileWatch(std::string folder) : folder_(std::move(folder)) {}
  bool UserAborted() override {
    ++frames;
    std::string side;
    for (const std::string& name : sys::TempFilesIn(folder_))
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".#Res") == 0) side = folder_ + "/" + name;
    if (side.empty()) return false;
    const auto bytes = ReadFile(side);
    Handle h = NewHandle(long(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    Movie m = nullptr;
    if (NewMovieFromHandle(&m, h, newMovieDontResolveDataRefs, nullptr) == noErr && m) {
      longest = std::max<long>(longest, GetMovieDuration(m));
      DisposeMovie(m);
    }
    DisposeHandle(h);
    return false;
  }
  std::string folder_;
  int frames = 0;
  long longest = 0;
};

TEST_F(DirectRender, ALongRenderKeepsItsMovieBesideTheGrowingDataAndEndsWithoutIt) {
  Build();
  const std::string out = Path("Long-pr001.mov");
  NLQTRenderer renderer;
  uint32_t now = 0;
  renderer.SetTickSource([&] { return now += 9001; });
  SideFileWatch watch(sys::FolderOf(out));
  Render(renderer, out, &watch);
  ASSERT_TRUE(renderer.IsReady());
  EXPECT_GT(renderer.FlushCount(), 10);
  // The side file named the frames written so far, never more.
  EXPECT_GT(watch.longest, 0);
  EXPECT_LE(watch.longest, 120 * 100);
  EXPECT_TRUE(sys::TempFilesIn(sys::FolderOf(out)).empty());
  ExpectCutFrames(out);
}

}  // namespace

namespace {

TEST_F(DirectRender, FramesTheCacheCannotReadComeThroughTheMovieLayer) {
  Build();
  const std::string out = Path("Miss-pr001.mov");
  NLQTRenderer renderer;
  // No media file opens for the cache: every frame misses it.
  renderer.SetSampleCacheHookForTests([](NLSampleCache& cache) {
    cache.Files().SetOpenerForTests([](const std::string&, sys::DirectIOFile*) { return -42L; });
  });
  Render(renderer, out);
  ASSERT_TRUE(renderer.IsReady());
  EXPECT_EQ(renderer.FramesPassedThrough(), 100);
  ExpectCutFrames(out);
}

}  // namespace
