#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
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

// Runs a capture of `options` on the bench's tape for `frames` frames,
// taking the leftovers at their polls; the capture is finished after.
dvtest::CaptureRun CaptureWithLeftovers(Bench& b, uint8_t options, int frames,
                                        std::vector<Leftover>& leftovers) {
  dvtest::CaptureRun run = dvtest::BeginCapture(b, "capture.mov", options);
  EXPECT_EQ(run.begin, 0);
  if (run.begin) return run;
  int polls = 0;
  size_t next = 0;
  dvtest::RunCapture(b, run, frames, [&] {
    ++polls;
    for (; next < leftovers.size() && leftovers[next].polls == polls; ++next) {
      // Past five seconds of the capture its first index is written aside
      // (by a worker, in its own time).
      const std::string index = CaptureIndexPath(run.path);
      for (int wait = 0; polls > 400 && wait < 500 && !fs::exists(index); ++wait) ::usleep(10000);
      leftovers[next].folder = b.Path("kill" + std::to_string(next));
      TakeLeftover(run.path, leftovers[next]);
    }
  });
  EXPECT_EQ(run.idle, 0);
  dvtest::FinishCapture(b, run);
  EXPECT_EQ(run.finish, 0);
  return run;
}

// A capture killed before its first index, or after one, comes back with
// the sound its capture took of a tape's four channels: a pair, all four,
// one channel (on both sides), or none; sample for sample what the
// finished capture holds.
TEST(CaptureRecovery, ARecoveredCaptureKeepsTheChannelsItsCaptureTook) {
  struct Choice {
    const char* name;
    uint8_t options;
    int channels;  // of the movie's sound; 0: none
  } const choices[] = {
      {"channels 1 and 2", kDVCaptureCh12, 2},
      {"channels 3 and 4", kDVCaptureCh34, 2},
      {"all four", kDVCaptureCh12 | kDVCaptureCh34, 4},
      {"channel 1", kDVCaptureCh1, 2},
      {"channel 2", kDVCaptureCh2, 2},
      {"channel 3", kDVCaptureCh3, 2},
      {"channel 4", kDVCaptureCh4, 2},
      {"no sound", 0, 0},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.DeckWithTape(30).SetPosition(100);
    b.recording->audio = {32000, true};
    // A file of an older build has no options in its head: its sound is of
    // channels 1 and 2, or of all four after an index that has them, as
    // the recovery always made it.
    const auto older = [](std::vector<uint8_t>& f) { std::fill(f.begin() + 8, f.begin() + 16, 0); };
    std::vector<Leftover> leftovers = {
        {"killed before its first index", 100},
        {"an older build's, killed before its first index", 100, older},
        {"killed after an index", 420},
        {"an older build's, killed after an index", 420, older},
    };
    const auto olderKnows = [&c](const Leftover& l) {
      return c.options == kDVCaptureCh12 || (c.channels == 4 && l.polls > 400);
    };
    const dvtest::CaptureRun run = CaptureWithLeftovers(
        b, kDVCaptureVideo | kDVCaptureTimecode | c.options, int(9 * b.Fps()), leftovers);
    ASSERT_EQ(run.finish, 0);
    const std::vector<uint8_t> finished =
        c.channels ? dvtest::CapturedSound(run.path, c.channels) : std::vector<uint8_t>();
    ASSERT_EQ(finished.empty(), c.channels == 0);
    for (const Leftover& l : leftovers) {
      SCOPED_TRACE(l.what);
      ASSERT_FALSE(l.folder.empty());
      if (l.damage && !olderKnows(l)) continue;
      const std::string file = l.folder + "/" + kKilledCapture;
      EXPECT_EQ(fs::exists(CaptureIndexPath(file)), l.polls > 200);
      const std::vector<std::string> made = RecoverCaptureFiles(l.folder);
      ASSERT_EQ(made, std::vector<std::string>{l.folder + "/cut.mov"});
      dvtest::CapturedMovie movie(made[0]);
      ASSERT_GT(movie.Samples(VideoMediaType), 0);
      if (c.channels == 0) {
        EXPECT_EQ(movie.Of(SoundMediaType), nullptr);
        continue;
      }
      const std::vector<uint8_t> sound = dvtest::CapturedSound(made[0], c.channels);
      // Each video frame's sound: 1280 sample frames at 32 kHz.
      EXPECT_EQ(int64_t(sound.size()),
                int64_t(movie.Samples(VideoMediaType)) * 1280 * 2 * c.channels);
      ASSERT_LE(sound.size(), finished.size());
      EXPECT_TRUE(std::equal(sound.begin(), sound.end(), finished.begin()))
          << "the sound differs from the finished capture's";
    }
  }
}

// A capture left by a process whose number a live process has by now (the
// numbers are handed out again after a restart) is recovered all the same:
// no process holds its file.
TEST(CaptureRecovery, ACaptureUnderTheNumberOfALiveProcessIsRecovered) {
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  dvtest::CaptureRun run = dvtest::CaptureFrames(b, "capture.mov", kVideoAndSound, 20);
  ASSERT_EQ(run.finish, 0);
  const std::string folder = b.Path("live");
  fs::create_directories(folder);
  // This test's own number, and no lock on the file.
  const std::string part =
      folder + "/.montaq-cut.mov." + std::to_string(::getpid()) + "-a1B2c3D4e5.mqtmp";
  fs::copy_file(run.path, part);
  // An empty file of a live process, not yet locked by its writer (which
  // may be any of the program's), is no capture's to take.
  const std::string empty =
      folder + "/.montaq-other.mov." + std::to_string(::getpid()) + "-f6G7h8I9j0.mqtmp";
  PutFile(empty, {});
  const CaptureRecoveryReport report = RecoverCaptureFolder(folder);
  ASSERT_EQ(report.movies, std::vector<std::string>{folder + "/cut.mov"});
  EXPECT_EQ(dvtest::CapturedMovie(report.movies[0]).Samples(VideoMediaType), run.frames);
  EXPECT_FALSE(fs::exists(part));
  EXPECT_TRUE(report.removed.empty());
  EXPECT_TRUE(fs::exists(empty));
}

// A capture whose file a kill (or a damaged disk) left cut to a few bytes,
// or whose head no longer reads as a capture's, is not left hidden: with
// no footage it goes, and the caller hears which; with footage it becomes
// a movie under its name.
TEST(CaptureRecovery, ACaptureWithItsHeadCutOrDamagedIsRemovedOrNamed) {
  Bench b;
  b.DeckWithTape(60).SetPosition(100);
  std::vector<Leftover> leftovers = {
      {"cut to a few bytes", 420, [](std::vector<uint8_t>& f) { f.resize(5); }},
      {"its head damaged", 420,
       [](std::vector<uint8_t>& f) { std::fill(f.begin(), f.begin() + 8, 0xEE); }},
  };
  const dvtest::CaptureRun run =
      CaptureWithLeftovers(b, kVideoAndSound, int(9 * b.Fps()), leftovers);
  if (HasFailure()) return;
  {
    const Leftover& cut = leftovers[0];
    ASSERT_TRUE(fs::exists(CaptureIndexPath(cut.folder + "/" + kKilledCapture)));
    const CaptureRecoveryReport report = RecoverCaptureFolder(cut.folder);
    EXPECT_TRUE(report.movies.empty());
    EXPECT_TRUE(report.keptAsData.empty());
    EXPECT_EQ(report.removed, std::vector<std::string>{cut.folder + "/cut.mov"});
    EXPECT_TRUE(fs::is_empty(cut.folder));
  }
  {
    const Leftover& damaged = leftovers[1];
    const std::string file = damaged.folder + "/" + kKilledCapture;
    const int frames = WholeTapeFramesIn(b, testsupport::ReadFileBytes(file),
                                         dvtest::TapeFrameOf(b, {run.firstTimecode[0],
                                                                 run.firstTimecode[1],
                                                                 run.firstTimecode[2],
                                                                 run.firstTimecode[3], false}));
    ASSERT_GT(frames, 0);
    const CaptureRecoveryReport report = RecoverCaptureFolder(damaged.folder);
    ASSERT_EQ(report.movies, std::vector<std::string>{damaged.folder + "/cut.mov"});
    EXPECT_TRUE(report.removed.empty());
    EXPECT_EQ(dvtest::CapturedMovie(report.movies[0]).Samples(VideoMediaType), frames);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(damaged.folder)) left.insert(e.path().filename());
    EXPECT_EQ(left, std::set<std::string>{"cut.mov"});
  }
}

}  // namespace capture_recovery_test
