#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CaptureRun.h"
#include "dvlib/CaptureRecovery.h"
#include "dv/DifLayout.h"
#include "support/FileBytes.h"
#include "system/PartFiles.h"
#include "toolbox/ByteOrder.h"

// Named: the test files are built together.
namespace capture_recovery_test {

namespace fs = std::filesystem;
using dvtest::Bench;
using dvtest::CapturedMovie;

constexpr uint8_t kVideoAndSound = kDVCaptureVideo | kDVCaptureCh12 | kDVCaptureTimecode;

// The temporary name a killed capture of "cut.mov" left: its process (99999999) is gone.
constexpr char kKilledCapture[] = ".montaq-cut.mov.99999999-a1B2c3D4e5.mqtmp";

void PutFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// How many of the tape's frames from `first` on the bytes hold whole, one
// after another in the order they came: what a recovery owes.
int WholeTapeFramesIn(const Bench& b, const std::vector<uint8_t>& bytes, int64_t first) {
  std::vector<uint8_t> frame(dv::FrameSize(b.Pal()));
  auto from = bytes.begin();
  int n = 0;
  for (;; ++n) {
    b.tape->FrameAt(first + n, frame.data());
    const auto at = std::search(from, bytes.end(),
                                std::boyer_moore_horspool_searcher(frame.begin(), frame.end()));
    if (at == bytes.end()) return n;
    from = at + std::ptrdiff_t(frame.size());
  }
}

// The frame number a movie's timecode sample holds; -1 without one.
int64_t TimecodeSample(const std::string& path) {
  CapturedMovie m(path);
  Media tc = m.Of(TimeCodeMediaType);
  long offset = 0, size = 0;
  if (!tc || GetMediaSampleCount(tc) != 1 ||
      GetMediaSampleReference(tc, &offset, &size, 0, nullptr, nullptr, nullptr, nullptr, 1,
                              nullptr, nullptr) != noErr ||
      size != 4)
    return -1;
  const std::vector<uint8_t> bytes = dvtest::ReadFileBytes(path, offset, 4);
  return bytes.size() == 4 ? int64_t(toolbox::ReadU32BE(bytes.data())) : -1;
}

// What a capture killed at some moment leaves: its file and its index (and
// one being written) as they stood, copied into a folder of their own under
// the temporary name of a process that is gone. `damage` changes the file
// as the kill left it (a write cut short, the movie's end not written).
struct Leftover {
  std::string what;
  int polls = 0;  // of the capture before the kill; 0: once its movie was complete
  std::function<void(std::vector<uint8_t>&)> damage = {};
  bool keepIndex = true;
  std::string folder = {};
};

void TakeLeftover(const std::string& capture, const Leftover& l) {
  fs::create_directories(l.folder);
  const std::string file = l.folder + "/" + kKilledCapture;
  // The index first: the file only grows after it.
  for (const char* tail : {"", ".new"}) {
    const std::string index = CaptureIndexPath(capture) + tail;
    if (l.keepIndex && fs::exists(index))
      PutFile(CaptureIndexPath(file) + tail, testsupport::ReadFileBytes(index));
  }
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(capture);
  if (l.damage) l.damage(bytes);
  PutFile(file, bytes);
}

// The end of what was written: the room set aside ahead of the writes is zeros.
size_t WrittenEnd(const std::vector<uint8_t>& bytes) {
  size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == 0) --end;
  return end;
}

// A write cut short by the kill: the file's last frames stop part-way, at a
// page of the page cache, the room after them still zeros.
void CutLastWrite(std::vector<uint8_t>& bytes) {
  const size_t cut = (WrittenEnd(bytes) - 100000) / 4096 * 4096;
  std::fill(bytes.begin() + std::ptrdiff_t(cut), bytes.end(), 0);
}

// The 'moov' atom at the end of a finished capture, and its 'mdat' size.
size_t MovieAtomAt(const std::vector<uint8_t>& bytes) {
  const uint32_t mdat = toolbox::ReadU32BE(bytes.data());
  return mdat + toolbox::ReadU32BE(bytes.data() + mdat);
}

struct KillCase {
  const char* name;
  bool pal;
  bool range;
};

void PrintTo(const KillCase& k, std::ostream* os) { *os << k.name; }

class KilledCapture : public testing::TestWithParam<KillCase> {};

// A capture killed at any moment, from its first frames to the moment its
// movie was complete but not yet named, with or without its index, loses
// no frame it wrote: after the restart, every whole frame on the disk at
// the kill is in a visible movie, in order, with its sound sample for
// sample and the timecode track a finished capture has.
TEST_P(KilledCapture, KeepsEveryWholeFrameOnTheDisk) {
  const KillCase& k = GetParam();
  Bench b(k.pal);
  b.DeckWithTape(60).SetPosition(100);
  DVHandle h = b.Handle();
  dv::TimecodeValue in{};
  if (k.range) {
    OpenCaptureContext(h, false);
    in = dv::TimecodeFromFrameNumber(
        k.pal, dv::FrameNumberFromTimecode(k.pal, b.recording->startTimecode) + 3 * b.Fps() + 5);
    const dv::TimecodeValue out = dv::TimecodeFromFrameNumber(
        k.pal, dv::FrameNumberFromTimecode(k.pal, in) + 10 * b.Fps());
    const uint8_t inBytes[4] = {uint8_t(in.hours), uint8_t(in.minutes), uint8_t(in.seconds),
                                uint8_t(in.frames)};
    const uint8_t outBytes[4] = {uint8_t(out.hours), uint8_t(out.minutes), uint8_t(out.seconds),
                                 uint8_t(out.frames)};
    SetCaptureInPoint(h, inBytes);
    SetCaptureOutPoint(h, outBytes);
  }
  dvtest::CaptureRun run = dvtest::BeginCapture(b, "capture.mov", kVideoAndSound, k.range);
  ASSERT_EQ(run.begin, 0);
  // Kills during the capture: after so many polls of 15 ms (an index is
  // written aside every five seconds), the last write whole or cut short.
  std::vector<Leftover> leftovers;
  for (int polls : {2, 6, 12, 25, 50, 100, 200, 300, 330, 345, 360, 400, 500, 600, 680}) {
    const std::string after = std::to_string(polls) + " polls";
    leftovers.push_back({"after " + after, polls});
    if (polls == 50 || polls == 400)
      leftovers.push_back({"a write cut short after " + after, polls, CutLastWrite});
  }
  int polls = 0;
  size_t next = 0;
  dvtest::RunCapture(b, run, k.range ? INT_MAX : int(12 * b.Fps()), [&] {
    ++polls;
    for (; next < leftovers.size() && leftovers[next].polls == polls; ++next) {
      leftovers[next].folder = b.Path("kill" + std::to_string(next));
      TakeLeftover(run.path, leftovers[next]);
    }
  });
  ASSERT_EQ(run.idle, 0);
  dvtest::FinishCapture(b, run);
  ASSERT_EQ(run.finish, 0);
  // Kills once the movie was complete, before it took its name.
  const std::vector<uint8_t> finished = testsupport::ReadFileBytes(run.path);
  const size_t moov = MovieAtomAt(finished);
  ASSERT_LT(moov, finished.size());
  auto movieCut = [moov](size_t part) {
    return [moov, part](std::vector<uint8_t>& f) { f.resize(moov + (f.size() - moov) * part / 2); };
  };
  const std::vector<Leftover> late = {
      {"complete, its index beside it"},
      {"complete, its index gone", 0, {}, false},
      {"complete but for its movie", 0, movieCut(0)},
      {"complete but for its movie, no index", 0, movieCut(0), false},
      {"its movie written half", 0, movieCut(1)},
      {"its movie written half, no index", 0, movieCut(1), false},
  };
  for (Leftover l : late) {
    l.folder = b.Path("late" + std::to_string(leftovers.size()));
    TakeLeftover(run.path, l);
    leftovers.push_back(l);
  }
  const int64_t first =
      k.range ? dvtest::TapeFrameOf(b, in)
              : dvtest::TapeFrameOf(b, {run.firstTimecode[0], run.firstTimecode[1],
                                        run.firstTimecode[2], run.firstTimecode[3], !k.pal});
  const int64_t timecode = TimecodeSample(run.path);
  ASSERT_GE(timecode, 0);

  for (const Leftover& l : leftovers) {
    if (l.folder.empty()) continue;  // the range ended before
    SCOPED_TRACE(l.what);
    const std::string file = l.folder + "/" + kKilledCapture;
    const int frames = WholeTapeFramesIn(b, testsupport::ReadFileBytes(file), first);
    std::vector<std::string> data;
    const std::vector<std::string> made = RecoverCaptureFiles(l.folder, &data);
    EXPECT_TRUE(data.empty());
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(l.folder)) left.insert(e.path().filename());
    if (frames == 0) {
      EXPECT_TRUE(made.empty());
      EXPECT_TRUE(left.empty() || left == std::set<std::string>{kKilledCapture});
      continue;
    }
    const std::string movie = l.folder + "/cut.mov";
    ASSERT_EQ(made, std::vector<std::string>{movie}) << frames << " frames on the disk";
    EXPECT_EQ(left, std::set<std::string>{"cut.mov"});
    dvtest::ExpectTapeFrames(b, movie, first, frames);
    EXPECT_EQ(TimecodeSample(movie), timecode);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Captures, KilledCapture,
                         testing::Values(KillCase{"PalNow", true, false},
                                         KillCase{"PalRange", true, true},
                                         KillCase{"NtscNow", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A recovered movie takes the first name no file has: the user's movie of
// that name, and a link of that name to a file that is gone (an unmounted
// disk's, say), are passed over and left as they were.
TEST(CaptureRecovery, ARecoveredMovieReplacesNoFile) {
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  dvtest::CaptureRun run = dvtest::CaptureFrames(b, "capture.mov", kVideoAndSound, 20);
  ASSERT_EQ(run.finish, 0);
  const std::string folder = b.Path("taken");
  fs::create_directories(folder);
  // Complete but never named: the capture was killed before its rename.
  fs::copy_file(run.path, folder + "/" + kKilledCapture);
  const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
  PutFile(folder + "/cut.mov", mine);
  const fs::path gone = fs::path(folder) / "unmounted" / "cut.mov";
  fs::create_symlink(gone, folder + "/cut-1.mov");

  std::vector<std::string> data;
  const std::vector<std::string> made = RecoverCaptureFiles(folder, &data);
  ASSERT_EQ(made, std::vector<std::string>{folder + "/cut-2.mov"});
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(testsupport::ReadFileBytes(folder + "/cut.mov"), mine);
  ASSERT_TRUE(fs::is_symlink(folder + "/cut-1.mov"));
  EXPECT_EQ(fs::read_symlink(folder + "/cut-1.mov"), gone);
  EXPECT_EQ(dvtest::CapturedMovie(made[0]).Samples(VideoMediaType), run.frames);
  EXPECT_FALSE(fs::exists(folder + "/" + kKilledCapture));
}

}  // namespace capture_recovery_test
