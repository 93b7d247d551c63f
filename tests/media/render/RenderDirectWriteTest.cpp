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
#include "toolbox/Alias.h"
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

// The header as the atom's real size asks: short while the atom can never
// pass the largest a 32-bit size says; else room for the long one is kept
// and Finish writes a 'wide' atom and the short header while the atom
// fits, the long header past it.
TEST(DirectDVWriter, FramesFollowTheHeaderEndToEndAndTheFileEndsWithThem) {
  testsupport::TempFolder folder("dvwrite");
  enum class Form { Short, WideThenShort, Long };
  struct Case {
    uint64_t largest;  // 0: the real 4 GiB less one
    uint64_t most;     // 0: the frames' own bytes
    Form form;
    int frames;
  };
  for (const Case& c : {Case{0, 0, Form::Short, 23}, Case{1000, 0, Form::Long, 23},
                        Case{0, uint64_t(5) << 30, Form::WideThenShort, 23},
                        Case{1 << 20, 4 << 20, Form::WideThenShort, 7}, Case{0, 0, Form::Short, 0}}) {
    WideThreshold wide(c.largest);
    const std::string path = folder.path() + "/f.dv";
    { std::ofstream(path, std::ios::binary); }
    NLDirectDVWriter writer;
    writer.Open(path, kDVFrame, c.most ? c.most : uint64_t(c.frames) * kDVFrame);
    const size_t header = c.form == Form::Short ? 8 : 16;
    ASSERT_EQ(writer.HeaderSize(), header);
    std::vector<uint8_t> want;
    for (int f = 0; f < c.frames; ++f) {
      EXPECT_EQ(writer.Offset(), header + want.size());
      // Small pieces too, which stay within one sector.
      const auto frame = Pattern(f % 5 == 4 ? 100 : kDVFrame, uint8_t(f));
      writer.Write(frame.data(), frame.size());
      want.insert(want.end(), frame.begin(), frame.end());
    }
    writer.Finish();
    const auto file = ReadFile(path);
    ASSERT_EQ(file.size(), header + want.size());
    switch (c.form) {
      case Form::Short:
        EXPECT_EQ(toolbox::ReadU32BE(file.data()), file.size());
        EXPECT_EQ(toolbox::ReadU32BE(file.data() + 4), FOUR_CHAR("mdat"));
        break;
      case Form::WideThenShort:
        EXPECT_EQ(toolbox::ReadU32BE(file.data()), 8u);
        EXPECT_EQ(toolbox::ReadU32BE(file.data() + 4), FOUR_CHAR("wide"));
        EXPECT_EQ(toolbox::ReadU32BE(file.data() + 8), file.size() - 8);
        EXPECT_EQ(toolbox::ReadU32BE(file.data() + 12), FOUR_CHAR("mdat"));
        break;
      case Form::Long:
        EXPECT_EQ(toolbox::ReadU32BE(file.data()), 1u);
        EXPECT_EQ(toolbox::ReadU32BE(file.data() + 4), FOUR_CHAR("mdat"));
        EXPECT_EQ(toolbox::ReadU32BE(file.data() + 8), 0u);
        EXPECT_EQ(toolbox::ReadU32BE(file.data() + 12), file.size());
        break;
    }
    EXPECT_TRUE(std::equal(want.begin(), want.end(), file.begin() + long(header)));
  }
}

// Bytes [at, at + n) of a file too big to read whole.
std::vector<uint8_t> ReadRange(const std::string& path, uint64_t at, size_t n) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(std::streamoff(at));
  std::vector<uint8_t> bytes(n);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(n));
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

// A source file of `count` patterned frames from offset `start`.
std::vector<uint8_t> WriteSource(const std::string& path, size_t start, int count) {
  std::vector<uint8_t> source = Pattern(start, 200);
  for (int f = 0; f < count; ++f) {
    const auto frame = Pattern(kDVFrame, uint8_t(100 + f));
    source.insert(source.end(), frame.begin(), frame.end());
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(source.data()), std::streamsize(source.size()));
  return source;
}

// Frames passed through from a source are padded to their place within a
// sector: frames whose own bytes just fit below 4 GiB come, with that
// padding, to an atom past it. The file (sparse: a hole stands in for most
// of the frames) says the atom's real size, and the movie appended after
// it is found and plays its frames in our reader and in ffmpeg's.
TEST(DirectDVWriter, PaddingThatTakesTheAtomPast4GiBGivesTheLongHeader) {
  testsupport::TempFolder folder("dvbig");
  constexpr int kSourceFrames = 12, kFrames = 24;
  const auto source = WriteSource(folder.path() + "/source.dv", 1234, kSourceFrames);
  auto file = std::make_shared<sys::DirectIOFile>();
  ASSERT_EQ(file->Open(folder.path() + "/source.dv", sys::kFileRead), 0u);
  const std::string path = folder.path() + "/big.mov";
  { std::ofstream(path, std::ios::binary); }
  // The frames' own bytes: 64 below what a short header says.
  const uint64_t most = 0xFFFFFFFFull - 8 - 64;
  std::vector<uint64_t> offsets;
  std::vector<uint8_t> pictures;
  uint64_t end = 0;
  {
    NLDirectDVWriter writer;
    writer.Open(path, kDVFrame, most);
    ASSERT_TRUE(writer.CanWriteFrom(*file));
    for (int i = 0; i < kFrames; ++i) {
      // Most of the frames' bytes, as a hole, after the first few.
      if (i == 4) writer.SkipForTests(most - uint64_t(kFrames) * kDVFrame);
      // Frames out of their order in the source: each is padded.
      const uint64_t at = 1234 + uint64_t(i * 5 % kSourceFrames) * kDVFrame;
      offsets.push_back(writer.WriteFrom(file, at, kDVFrame));
      pictures.insert(pictures.end(), source.begin() + long(at), source.begin() + long(at + kDVFrame));
    }
    end = writer.Offset();
    ASSERT_GT(end, 0xFFFFFFFFull) << "the padding takes the atom past 4 GiB";
    writer.Finish();
  }
  const auto head = ReadRange(path, 0, 16);
  ASSERT_EQ(head.size(), 16u);
  EXPECT_EQ(toolbox::ReadU32BE(head.data()), 1u);
  EXPECT_EQ(toolbox::ReadU32BE(head.data() + 4), FOUR_CHAR("mdat"));
  EXPECT_EQ(uint64_t(toolbox::ReadU32BE(head.data() + 8)) << 32 | toolbox::ReadU32BE(head.data() + 12),
            end);

  // The movie of the frames, appended to the file.
  FSSpec spec;
  ASSERT_EQ(PathToFSSpec(path, &spec), noErr);
  {
    AliasHandle alias = nullptr;
    ASSERT_EQ(NewAlias(nullptr, &spec, &alias), noErr);
    Movie m = NewMovie(0);
    SetMovieTimeScale(m, 2997);
    Track t = NewMovieTrack(m, 720 << 16, 480 << 16, 0);
    Media md = NewTrackMedia(t, VideoMediaType, 2997, reinterpret_cast<Handle>(alias), rAliasType);
    Handle desc = NewHandleClear(long(kImageDescriptionSize));
    auto* d = reinterpret_cast<ImageDescription*>(*desc);
    d->idSize = int32_t(kImageDescriptionSize);
    d->cType = FOUR_CHAR("dvc ");
    d->dataRefIndex = 1;
    d->width = 720;
    d->height = 480;
    d->dataSize = int32_t(kDVFrame);
    d->frameCount = 1;
    d->depth = 24;
    d->clutID = -1;
    for (const uint64_t offset : offsets)
      ASSERT_EQ(AddMediaSampleReference(md, long(offset), kDVFrame, 100,
                                        reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr),
                noErr);
    ASSERT_EQ(InsertMediaIntoTrack(t, 0, 0, kFrames * 100, fixed1), noErr);
    int16_t ref = 0;
    ASSERT_EQ(OpenMovieFile(&spec, &ref, fsRdWrPerm), noErr);
    ASSERT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
    CloseMovieFile(ref);
    DisposeMovie(m);
    DisposeHandle(desc);
    DisposeHandle(reinterpret_cast<Handle>(alias));
  }
  const auto moov = ReadRange(path, end, 1 << 20);
  ASSERT_GE(moov.size(), 8u);
  EXPECT_EQ(toolbox::ReadU32BE(moov.data() + 4), FOUR_CHAR("moov"));

  int16_t ref = 0;
  ASSERT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), noErr);
  Movie back = nullptr;
  const OSErr err = NewMovieFromFile(&back, ref, nullptr, nullptr, 0, nullptr);
  CloseMovieFile(ref);
  ASSERT_EQ(err, noErr) << "the movie after the frames is found";
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(GetMovieDuration(back), kFrames * 100);
  Media media = GetTrackMedia(GetMovieIndTrack(back, 1));
  for (int i = 0; i < kFrames; ++i) {
    Handle h = NewHandle(0);
    long size = 0;
    ASSERT_EQ(GetMediaSample(media, h, 0, &size, i * 100, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                             nullptr),
              noErr);
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    EXPECT_TRUE(size == long(kDVFrame) && std::equal(p, p + kDVFrame, pictures.begin() + long(i) * long(kDVFrame)))
        << "frame " << i;
    DisposeHandle(h);
  }
  DisposeMovie(back);

  if (!testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  bool ok = false;
  EXPECT_TRUE(testsupport::StreamBytes(path, "0:v", "", &ok) == pictures);
  EXPECT_TRUE(ok);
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

// More frames than the writer opened for never go under a short header
// that cannot say their size: the frame that would pass it fails.
TEST(DirectDVWriter, FramesPastWhatItOpenedForFailRatherThanOverflowTheShortHeader) {
  testsupport::TempFolder folder("dvwrite");
  WideThreshold wide(1 << 20);
  const std::string path = folder.path() + "/f.dv";
  { std::ofstream(path, std::ios::binary); }
  NLDirectDVWriter writer;
  writer.Open(path, kDVFrame, 2 * kDVFrame);
  ASSERT_EQ(writer.HeaderSize(), 8u);
  const auto frame = Pattern(kDVFrame, 1);
  int written = 0;
  long error = 0;
  try {
    for (; written < 20; ++written) writer.Write(frame.data(), frame.size());
    writer.Finish();
  } catch (const CTCLException& e) {
    error = e.error;
  }
  EXPECT_EQ(error, fsDataTooBigErr);
  EXPECT_EQ(written, int((1 << 20) - 8) / int(kDVFrame));
  writer.Abandon();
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
