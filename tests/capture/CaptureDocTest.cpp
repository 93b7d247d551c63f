// Capture from the simulated deck in virtual time: capture now, a range
// from in to out, a stop while cueing, too little room to start; every
// capture a movie of the tape's frames byte for byte.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include "CaptureRun.h"
#include "SyncWatch.h"
#include "capture/NLRecordDocDV.h"
#include "dvlib/CaptureContext.h"
#include "dvlib/DVTimecodes.h"
#include "dvlib/DeckControl.h"
#include "system/DiskSpace.h"
#include "system/PartFiles.h"
#include "support/FileBytes.h"
#include "support/ReadMedia.h"

// A disk that fails to take what was written: while set, fsync (1) or both
// fsync and fdatasync (2) answer EIO, as after a failed writeback.
static std::atomic<int> gFailSyncs{0};
std::atomic<void (*)(int)> gWatchSync{nullptr};
extern "C" int fsync(int fd) {
  using Sync = int (*)(int);
  static const auto real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
  if (auto watch = gWatchSync.load()) watch(fd);
  if (gFailSyncs.load() >= 1) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}
extern "C" int fdatasync(int fd) {
  using Sync = int (*)(int);
  static const auto real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
  if (auto watch = gWatchSync.load()) watch(fd);
  if (gFailSyncs.load() >= 2) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

namespace {

namespace fs = std::filesystem;
using dvtest::Bench;

struct Doc {
  explicit Doc(Bench& b, std::string folder) : bench(b) {
    NLRecordDocDV::Services s;
    s.idle = [this] { bench.Run(15); };
    s.stopKey = [this] { return stop && stop(); };
    s.alert = [this](long dialog, long message, const std::vector<std::string>& args) {
      alerts.emplace_back(dialog, message);
      alertArgs.push_back(args.empty() ? std::string() : args[0]);
      alertTexts.push_back(args);
    };
    doc = std::make_unique<NLRecordDocDV>(b.Pal(), std::move(folder), s, 3);
  }
  Bench& bench;
  std::function<bool()> stop;
  std::vector<std::pair<long, long>> alerts;
  std::vector<std::string> alertArgs;
  std::vector<std::vector<std::string>> alertTexts;
  std::unique_ptr<NLRecordDocDV> doc;
};

// What ffprobe says of a file: the output of the entries asked for.
std::string Probe(const std::string& path, const std::string& entries,
                  const std::string& options = "") {
  std::string out = testsupport::Probe(path, entries, options);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

int64_t TapeFrameOfTimecode(const Bench& b, const uint8_t tc[4]) {
  return dvtest::TapeFrameOf(b, {tc[0], tc[1], tc[2], tc[3], !b.Pal()});
}

}  // namespace

TEST(CaptureDoc, CaptureNowKeepsEachCaptureUnderItsOwnName) {
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
  b.Run(1000);
  const NLCaptureResult first = d.doc->CaptureNow(40);
  EXPECT_FALSE(d.doc->IsCaptureRunning());
  ASSERT_EQ(first.error, 0);
  ASSERT_FALSE(first.path.empty());
  const NLCaptureResult second = d.doc->CaptureNow(40);
  ASSERT_EQ(second.error, 0);
  EXPECT_NE(first.path, second.path);
  EXPECT_TRUE(fs::exists(first.path));  // the earlier capture keeps its media

  dvtest::CapturedMovie m(second.path);
  Media video = m.Of(VideoMediaType);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(m.Samples(VideoMediaType), second.frames);
  // The movie's first frame tells where it started; every frame is the tape's.
  long offset = 0, size = 0;
  ASSERT_EQ(GetMediaSampleReference(video, &offset, &size, 0, nullptr, nullptr, nullptr, nullptr,
                                    1, nullptr, nullptr),
            noErr);
  uint8_t tc[4] = {};
  const auto frame0 = dvtest::ReadFileBytes(second.path, offset, size_t(size));
  ASSERT_EQ(GetDVFrameTimecode(b.Handle() ? d.doc->Device().Handle() : nullptr, frame0.data(), tc),
            0);
  dvtest::ExpectTapeFrames(b, second.path, TapeFrameOfTimecode(b, tc), int(second.frames));
  EXPECT_NE(m.Of(0x746D6364 /* 'tmcd' */), nullptr);  // the timecode track is written
  // Another reader sees the same: DV frames, as many, from the tape's timecode.
  EXPECT_EQ(
      Probe(second.path, "stream=codec_name,nb_read_frames", "-count_frames -select_streams v:0"),
      "dvvideo," + std::to_string(second.frames));
  char timecode[16];
  std::snprintf(timecode, sizeof timecode, "%02d:%02d:%02d:%02d", tc[0], tc[1], tc[2], tc[3]);
  EXPECT_NE(Probe(second.path, "stream_tags=timecode").find(timecode), std::string::npos);
}

// A capture ends under the name it chose when it began only when that is
// still free: a file another program (or another copy of this one) made
// under it meanwhile stays as it was, and the capture takes the first free
// name beside it. Its file is made as any program makes one: as the user's
// umask says.
TEST(CaptureDoc, ACaptureNeverEndsOverAFileMadeUnderItsNameMeanwhile) {
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
  b.Run(1000);
  const std::string taken = b.Path("Capture 1.mov");
  int polls = 0;
  d.stop = [&] {
    // Made while the capture runs, under the name it chose.
    if (++polls == 10) std::ofstream(taken) << "another program's file";
    return false;
  };
  const mode_t saved = ::umask(002);
  const NLCaptureResult r = d.doc->CaptureNow(40);
  ::umask(022);
  const NLCaptureResult second = d.doc->CaptureNow(20);
  ::umask(saved);
  ASSERT_GE(polls, 10);
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(testsupport::ReadFileText(taken), "another program's file");
  EXPECT_EQ(r.path, b.Path("Capture 1-1.mov"));
  EXPECT_EQ(dvtest::CapturedMovie(r.path).Samples(VideoMediaType), r.frames);
  struct stat st {};
  ASSERT_EQ(::stat(r.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  ASSERT_EQ(second.error, 0);
  ASSERT_EQ(::stat(second.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A capture an earlier run left cut short becomes a movie before the next
// capture, and the user is told its name; recovered once, it is told once.
TEST(CaptureDoc, CapturesCutShortAreRecoveredAndTheUserToldWhich) {
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
  b.Run(1000);
  const NLCaptureResult first = d.doc->CaptureNow(30);
  ASSERT_EQ(first.error, 0);
  // As a capture killed after its movie was complete, before its rename,
  // leaves it: under the temporary name of a process that is gone.
  fs::rename(first.path, b.Path(".montaq-Harbour.mov.99999999-a1B2c3D4e5.mqtmp"));
  EXPECT_TRUE(d.alerts.empty());
  const NLCaptureResult second = d.doc->CaptureNow(30);
  ASSERT_EQ(second.error, 0);
  ASSERT_EQ(d.alerts.size(), 1u);
  EXPECT_EQ(d.alerts[0], std::make_pair(19011L, 19107L));
  EXPECT_EQ(d.alertArgs[0], "\"Harbour.mov\"");
  EXPECT_EQ(dvtest::CapturedMovie(b.Path("Harbour.mov")).Samples(VideoMediaType), first.frames);
  d.doc->RecoverCaptures();
  EXPECT_EQ(d.alerts.size(), 1u);
}

TEST(CaptureDoc, RangeCaptureCuesAndTakesInToOut) {
  for (bool pal : {true, false}) {
    Bench b(pal);
    b.DeckWithTape(40).SetPosition(50 + b.Fps() * 30);  // well after the in point
    Doc d(b, b.Path(""));
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    TimecodeContext context;
    SetTimecodeRate(&context, short(b.Fps()), !pal);
    const uint8_t in[4] = {1, 0, 10, 0}, out[4] = {1, 0, 12, 0};
    d.doc->SetIn(dvlib::FrameCount(&context, in));
    d.doc->SetOut(dvlib::FrameCount(&context, out));
    const NLCaptureResult r = d.doc->CaptureRange();
    ASSERT_EQ(r.error, 0) << pal;
    ASSERT_FALSE(r.path.empty());
    dvtest::ExpectTapeFrames(b, r.path, TapeFrameOfTimecode(b, in), int(r.frames));
    EXPECT_NEAR(double(r.frames), double(b.Fps() * 2), pal ? 0 : 4) << pal;
  }
}

// Capture in to out takes the handles before the in point and after the out
// point, from frame 0 when the in point lies closer to the tape's start;
// the marked points stay as they were. A batch's range holds its handles
// already and gets none more.
TEST(CaptureDoc, ARangeCaptureTakesTheHandlesAroundItsPoints) {
  const struct {
    dv::TimecodeValue start;  // the recording's first timecode
    uint8_t in[4], out[4];
    int32_t handles;
    bool batch;
    uint8_t first[4];  // the first frame the capture asks for
    int frames;
    int slack;  // frames the deck may not show at the recording's very start
  } cases[] = {
      {{1, 0, 0, 0}, {1, 0, 10, 0}, {1, 0, 12, 0}, 5, false, {1, 0, 9, 20}, 60, 0},
      {{1, 0, 0, 0}, {1, 0, 10, 0}, {1, 0, 12, 0}, 0, false, {1, 0, 10, 0}, 50, 0},
      {{1, 0, 0, 0}, {1, 0, 10, 0}, {1, 0, 12, 0}, 5, true, {1, 0, 10, 0}, 50, 0},
      {{0, 0, 0, 0}, {0, 0, 0, 2}, {0, 0, 2, 2}, 5, false, {0, 0, 0, 0}, 57, 1},
  };
  TimecodeContext context;
  SetTimecodeRate(&context, 25, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.handles << (c.batch ? " batch " : " ") << int(c.in[3]));
    Bench b(true);
    b.DeckWithTape(40, 50, c.start).SetPosition(50 + 25 * 30);
    Doc d(b, b.Path(""));
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    d.doc->Device().SetPrerollSeconds(1);
    d.doc->SetHandles(c.handles);
    const int32_t in = dvlib::FrameCount(&context, c.in), out = dvlib::FrameCount(&context, c.out);
    d.doc->SetIn(in);
    d.doc->SetOut(out);
    const NLCaptureResult r = d.doc->CaptureRange(c.batch);
    ASSERT_EQ(r.error, 0);
    ASSERT_FALSE(r.path.empty());
    // Where the movie starts: its first frame's timecode.
    dvtest::CapturedMovie m(r.path);
    long offset = 0, size = 0;
    ASSERT_EQ(GetMediaSampleReference(m.Of(VideoMediaType), &offset, &size, 0, nullptr, nullptr,
                                      nullptr, nullptr, 1, nullptr, nullptr),
              noErr);
    uint8_t tc[4] = {};
    ASSERT_EQ(GetDVFrameTimecode(d.doc->Device().Handle(),
                                 dvtest::ReadFileBytes(r.path, offset, size_t(size)).data(), tc),
              0);
    const int64_t late = TapeFrameOfTimecode(b, tc) - TapeFrameOfTimecode(b, c.first);
    EXPECT_GE(late, 0);
    EXPECT_LE(late, c.slack);
    EXPECT_EQ(r.frames, c.frames - late);
    dvtest::ExpectTapeFrames(b, r.path, TapeFrameOfTimecode(b, tc), int(r.frames));
    EXPECT_EQ(d.doc->Range().in, in);
    EXPECT_EQ(d.doc->Range().out, out);
  }
}

// A pre-roll reaching back past the recording's start, by a little or by
// any number the preferences take (25 times this one passes 2^31), cues to
// the recording's start, from where the deck rolls into the range.
TEST(CaptureDoc, APreRollReachingPastTheRecordingsStartRollsFromIt) {
  TimecodeContext context;
  SetTimecodeRate(&context, 25, false);
  const uint8_t in[4] = {1, 0, 4, 0}, out[4] = {1, 0, 5, 0};
  for (int preroll : {10, 100000000}) {
    SCOPED_TRACE(preroll);
    Bench b(true);
    b.DeckWithTape(40).SetPosition(50 + 25 * 30);
    Doc d(b, b.Path(""));
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    d.doc->Device().SetPrerollSeconds(preroll);
    d.doc->SetIn(dvlib::FrameCount(&context, in));
    d.doc->SetOut(dvlib::FrameCount(&context, out));
    const NLCaptureResult r = d.doc->CaptureRange();
    ASSERT_EQ(r.error, 0);
    dvtest::ExpectTapeFrames(b, r.path, TapeFrameOfTimecode(b, in), int(r.frames));
    EXPECT_NEAR(double(r.frames), 25.0, 1);
  }
}

// A range whose in point lies in a forward jump of the tape's timecode
// (01:00:20:00 on to 01:00:30:00, the in point at 01:00:25:00): no frame of
// the tape holds it, but the frames after the jump up to the out point are
// the range's. They are captured from the first frame after the jump,
// whether the pre-roll's point lies in the jump too or before it, and the
// device tells where the range began.
TEST(CaptureDoc, ARangeWhoseInPointLiesInAJumpBeginsAtTheFirstFrameAfterIt) {
  for (bool pal : {true, false}) {
    for (int preroll : {3, 10}) {
      SCOPED_TRACE(testing::Message() << (pal ? "PAL" : "NTSC") << ", pre-roll " << preroll);
      Bench b(pal);
      const int64_t fps = b.Fps();
      b.DeckWithTape(40).SetPosition(50 + 35 * fps);
      b.recording->breaks = {{20 * fps, 10 * fps}};
      Doc d(b, b.Path(""));
      ASSERT_EQ(d.doc->OpenDevice(), 0);
      d.doc->Device().SetPrerollSeconds(preroll);
      TimecodeContext context;
      SetTimecodeRate(&context, short(fps), !pal);
      const uint8_t in[4] = {1, 0, 25, 0}, out[4] = {1, 0, 33, 0};
      d.doc->SetIn(dvlib::FrameCount(&context, in));
      d.doc->SetOut(dvlib::FrameCount(&context, out));
      const uint64_t start = b.clock.Now();
      const NLCaptureResult r = d.doc->CaptureRange();
      EXPECT_LT(b.clock.Now() - start, 60000u) << "the deck searched the tape";
      ASSERT_EQ(r.error, 0);
      ASSERT_FALSE(r.path.empty());
      // 01:00:30:00 to 01:00:32:xx: tape frames from 50 + 20 s on.
      EXPECT_EQ(r.frames, 3 * fps);
      dvtest::ExpectTapeFrames(b, r.path, 50 + 20 * fps, int(r.frames));
      uint8_t first[4] = {};
      ASSERT_TRUE(d.doc->Device().RangeBeganInJump(first));
      EXPECT_EQ(std::vector<uint8_t>(first, first + 4), (std::vector<uint8_t>{1, 0, 30, 0}));
    }
  }
  // A range whose in point the tape holds says nothing of the kind.
  Bench b(true);
  b.DeckWithTape(40).SetPosition(50 + 30 * 25);
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  d.doc->SetIn(25 * 3600 + 250);
  d.doc->SetOut(25 * 3600 + 300);
  const NLCaptureResult r = d.doc->CaptureRange();
  ASSERT_EQ(r.error, 0);
  uint8_t first[4] = {};
  EXPECT_FALSE(d.doc->Device().RangeBeganInJump(first));
}

TEST(CaptureDoc, AStopWhileCueingNeverRollsTheDeck) {
  Bench b;
  dv::SimDeck& deck = b.DeckWithTape(40);
  deck.SetPosition(50 + 25 * 30);
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  int polls = 0;
  d.stop = [&] { return ++polls > 5; };
  d.doc->SetIn(25 * 3600 + 250);
  d.doc->SetOut(25 * 3600 + 300);
  deck.ClearFcpLog();
  const NLCaptureResult r = d.doc->CaptureRange();
  EXPECT_EQ(r.error, 2);
  EXPECT_TRUE(r.path.empty());
  EXPECT_FALSE(d.doc->IsCaptureRunning());
  b.Run(2000);
  int16_t mode = kDeckUnknown;
  GetTransportMode(d.doc->Device().Handle(), &mode);
  EXPECT_NE(mode, kDeckPlay);
  EXPECT_TRUE(fs::is_empty(b.Path("")));
}

namespace {
struct SmallDisk : sys::FreeSpaceSource {
  uint32_t Query(const std::string&, sys::VolumeSpace* out) override {
    out->freeBytes = 9 * 1024 * 1024;
    out->totalBytes = 1ull << 30;
    out->sectorSize = 512;
    return 0;
  }
};
}  // namespace

TEST(CaptureDoc, TooLittleRoomStopsBeforeAnyFileIsMade) {
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  SmallDisk disk;
  sys::SetFreeSpaceSource(&disk);
  const NLCaptureResult r = d.doc->CaptureNow(10);
  sys::ResetFreeSpaceSource();
  EXPECT_EQ(r.error, -1);
  EXPECT_TRUE(r.diskFull);
  ASSERT_EQ(d.alerts.size(), 1u);
  EXPECT_EQ(d.alerts[0], std::make_pair(19009L, 19095L));
  EXPECT_TRUE(fs::is_empty(b.Path("")));
  EXPECT_FALSE(d.doc->IsCaptureRunning());
}

namespace {
struct NearlyFullDisk : sys::FreeSpaceSource {
  uint32_t Query(const std::string&, sys::VolumeSpace* out) override {
    out->freeBytes = 12 * 1024 * 1024;
    out->totalBytes = 1ull << 30;
    out->sectorSize = sector;
    return 0;
  }
  uint32_t sector = 512;
};
}  // namespace

TEST(CaptureDoc, AFullDiskKeepsWhatWasCapturedAndSaysSo) {
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
  b.Run(1000);
  NearlyFullDisk disk;
  sys::SetFreeSpaceSource(&disk);
  const NLCaptureResult r = d.doc->CaptureNow(1000);
  sys::ResetFreeSpaceSource();
  EXPECT_TRUE(r.diskFull);
  EXPECT_EQ(r.error, kDVDiskFull);
  EXPECT_FALSE(d.doc->IsCaptureRunning());
  ASSERT_EQ(d.alerts.size(), 1u);
  EXPECT_EQ(d.alerts[0], std::make_pair(19009L, 19095L));
  ASSERT_FALSE(r.path.empty());
  ASSERT_GT(r.frames, 0);
  EXPECT_LT(r.frames, 40);
  dvtest::CapturedMovie m(r.path);
  EXPECT_EQ(m.Samples(VideoMediaType), r.frames);
}

TEST(CaptureDoc, AnUnpluggedDeckLeavesAMovieOfTheFramesThatCame) {
  Bench b;
  dv::SimDeck& deck = b.DeckWithTape(30);
  deck.SetPosition(100);
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
  b.Run(1000);
  b.bus->ScheduleAt(b.clock.Now() + 2000, [&] { b.bus->Unplug(deck); });
  const NLCaptureResult r = d.doc->CaptureNow(25 * 20);
  EXPECT_FALSE(d.doc->IsCaptureRunning());
  ASSERT_FALSE(r.path.empty());
  EXPECT_GT(r.frames, 25);
  EXPECT_LT(r.frames, 25 * 20);
  dvtest::CapturedMovie m(r.path);
  EXPECT_EQ(m.Samples(VideoMediaType), r.frames);
}

TEST(CaptureDoc, BuffersFitTheSectorsOfTheCaptureFolder) {
  for (uint32_t sector : {512u, 4096u}) {
    for (bool pal : {true, false}) {
      Bench b(pal);
      b.DeckWithTape(30);
      NearlyFullDisk disk;
      disk.sector = sector;
      sys::SetFreeSpaceSource(&disk);
      Doc d(b, b.Path(""));
      const DVErr open = d.doc->OpenDevice();
      sys::ResetFreeSpaceSource();
      ASSERT_EQ(open, 0);
      EXPECT_EQ(d.doc->Device().FramesPerBuffer(), CaptureFramesPerBuffer(pal, sector))
          << sector << " " << pal;
    }
  }
}

TEST(CaptureDoc, FourChannelModesCaptureAllFourChannels) {
  for (int mode : {8, 9}) {
    Bench b;
    b.DeckWithTape(30).SetPosition(100);
    b.recording->audio = {32000, true};
    Doc d(b, b.Path(""));
    d.doc->SetAudioMode(mode);
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
    b.Run(1000);
    const NLCaptureResult r = d.doc->CaptureNow(30);
    ASSERT_EQ(r.error, 0) << mode;
    dvtest::CapturedMovie m(r.path);
    Media sound = m.Of(SoundMediaType);
    ASSERT_NE(sound, nullptr) << mode;
    auto desc = reinterpret_cast<SoundDescriptionHandle>(NewHandle(0));
    GetMediaSampleDescription(sound, 1, reinterpret_cast<SampleDescriptionHandle>(desc));
    EXPECT_EQ((**desc).numChannels, 4) << mode;
    DisposeHandle(reinterpret_cast<Handle>(desc));
    EXPECT_EQ(GetMediaSampleCount(sound), r.frames * 1280) << mode;
  }
}

TEST(CaptureDoc, ClosingTheDeckLetsGoOfEverything) {
  Bench b;
  b.DeckWithTape(30);
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  DVHandle h = d.doc->Device().Handle();
  EXPECT_NE(GetDVSlot(h, kDVSlotCapture), 0);
  EXPECT_NE(GetDVSlot(h, kDVSlotDeck), 0);
  d.doc->Device().Close();
  for (int slot = 0; slot < kDVObjectSlots; ++slot) EXPECT_EQ(h->slots[slot], nullptr) << slot;
  // And opens again.
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  EXPECT_NE(GetDVSlot(h, kDVSlotCapture), 0);
}

TEST(CaptureDoc, ClosingWhileTheDeckWindsLeavesItStopped) {
  Bench b;
  dv::SimDeck& deck = b.DeckWithTape(60);
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  ASSERT_EQ(d.doc->Device().Transport(capture::kCmdFastForward), 0);
  b.Run(3000);  // no pictures come while it winds
  ASSERT_EQ(d.doc->Device().GetTransportState(), 2);
  d.doc->Device().Close();
  b.Run(1000);
  EXPECT_EQ(deck.StateOpcode(), 0xC4);  // wind
  EXPECT_EQ(deck.StateOperand(), 0x60);  // stop
}

TEST(CaptureDoc, ACueThatNeverArrivesLeavesTheDeckStill) {
  Bench b;
  b.DeckWithTape(40).SetPosition(50 + 25 * 10);
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  d.doc->SetIn(25 * 3600 * 5);  // 05:00:00:00: not on the tape
  d.doc->SetOut(25 * 3600 * 5 + 50);
  const NLCaptureResult r = d.doc->CaptureRange();
  EXPECT_EQ(r.error, kDVCueTimeout);
  EXPECT_TRUE(r.path.empty());
  EXPECT_FALSE(d.doc->IsCaptureRunning());
  b.Run(2000);
  int16_t mode = kDeckUnknown;
  GetTransportMode(d.doc->Device().Handle(), &mode);
  EXPECT_NE(mode, kDeckPlay);
  EXPECT_TRUE(fs::is_empty(b.Path("")));
}

namespace {
// Hears the document's notices in order.
struct NoticeLog : CCollaborator {
  void OnProviderChange(CCollaborator*, long reason, void*) override { reasons.push_back(reason); }
  std::vector<long> reasons;
};
}  // namespace

TEST(CaptureDoc, RangeAndOptionChangesRaiseTheirNotices) {
  struct Case {
    const char* what;
    std::function<void(NLRecordDoc&)> before, act;
    std::vector<long> reasons;
    int32_t in, out;
  };
  auto range = [](int32_t in, int32_t out) {
    return [=](NLRecordDoc& d) { d.SetIn(in), d.SetOut(out); };
  };
  const int32_t palLimit = 14157;  // frames of PAL video with stereo in one movie file
  const std::vector<Case> cases = {
      {"only an in point", {}, [](NLRecordDoc& d) { d.SetIn(100); }, {26, 28}, 100, -9999},
      {"in and out", range(100, 200), [](NLRecordDoc& d) { d.SetOut(300); }, {27, 28}, 100, 300},
      {"out before in", range(100, 200), [](NLRecordDoc& d) { d.SetOut(50); }, {20, 27, 28}, 49,
       50},
      {"in typed after out", range(100, 200), [](NLRecordDoc& d) { d.SetIn(250); }, {20, 27, 28},
       199, 200},
      {"in marked after out", range(100, 200), [](NLRecordDoc& d) { d.SetInFromDeck(250); },
       {20, 21, 27, 28}, 250, 251},
      {"out marked before in", range(100, 200), [](NLRecordDoc& d) { d.SetOutFromDeck(50); },
       {21, 20, 27, 28}, 49, 50},
      {"out marked at the start", {}, [](NLRecordDoc& d) { d.SetOutFromDeck(0); }, {21, 26, 28},
       -9999, 1},
      {"a logged range past the last", range(0, 10),
       [](NLRecordDoc& d) { d.SetRange(500, 600); }, {27, 28}, 500, 600},
      {"longer than a file", {}, range(0, 20000), {26, 28, 49, 27, 28}, 0, palLimit},
      {"four channels shorten it", range(0, palLimit),
       [](NLRecordDoc& d) { d.SetAudioMode(8); }, {25, 27, 28, 29, 24}, 0, 13475},
      {"cleared", range(100, 200), [](NLRecordDoc& d) { d.ClearPoint(true); }, {26, 28}, -9999,
       200},
  };
  for (const Case& c : cases) {
    NLRecordDocDV doc(true, "/tmp", {});
    if (c.before) c.before(doc);
    NoticeLog log;
    log.AddDependency(&doc);
    c.act(doc);
    EXPECT_EQ(log.reasons, c.reasons) << c.what;
    EXPECT_EQ(doc.Range().in, c.in) << c.what;
    EXPECT_EQ(doc.Range().out, c.out) << c.what;
    log.RemoveDependency(&doc);
  }
}

TEST(CaptureDoc, QualityChecksReportOrDiscardAsTheirPolicySays) {
  NLRecordDocDV doc(false, "/tmp", {});
  doc.SetClipName("Take 3");
  NLCaptureResult r;
  r.frames = 250;
  r.stats.lost = 1;
  r.stats.dropped = 2;
  r.stats.damaged = 4;
  r.stats.timecodeBreak = true;
  const uint8_t at[4] = {1, 2, 3, 4};
  std::copy(at, at + 4, r.stats.breakTimecode);
  r.stats.audioChange = true;
  struct Case {
    NLCapturePolicy policy;
    std::string report;
    bool discard;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, false}, "", false},
      {{1, 0, 0, false}, "Frames dropped or lost: 7 of 250", false},
      {{0, 1, 1, false},
       "The timecode broke at 01:02:03;04.\nThe sound changed during the capture of Take 3.",
       false},
      // A check that discards says why as well.
      {{2, 1, 0, false}, "Frames dropped or lost: 7 of 250\nThe timecode broke at 01:02:03;04.",
       true},
      {{0, 0, 2, false}, "The sound changed during the capture of Take 3.", true},
  };
  for (const Case& c : cases) {
    doc.SetPolicy(c.policy);
    bool discard = false;
    EXPECT_EQ(doc.QualityReport(r, &discard), c.report);
    EXPECT_EQ(discard, c.discard) << c.report;
  }
  // A clean capture passes every check.
  doc.SetPolicy({2, 2, 2, false});
  bool discard = true;
  EXPECT_EQ(doc.QualityReport(NLCaptureResult{}, &discard), "");
  EXPECT_FALSE(discard);
}

// Frames lost in a gap whose count is not known are reported as such, and
// by themselves never discard the capture; a count that is known still does.
TEST(CaptureDoc, ALostFrameCountNotKnownIsReportedAndDiscardsNothing) {
  NLRecordDocDV doc(true, "/tmp", {});
  doc.SetPolicy({2, 0, 0, false});
  const struct {
    uint32_t lost, unknown;
    std::string report;
    bool discard;
  } cases[] = {{0, 1, "Frames dropped or lost: at least 0 of 250", false},
               {3, 2, "Frames dropped or lost: at least 3 of 250", true},
               {3, 0, "Frames dropped or lost: 3 of 250", true}};
  for (const auto& c : cases) {
    NLCaptureResult r;
    r.frames = 250;
    r.stats.lost = c.lost;
    r.stats.lostUnknown = c.unknown;
    bool discard = !c.discard;
    EXPECT_EQ(doc.QualityReport(r, &discard), c.report);
    EXPECT_EQ(discard, c.discard) << c.report;
  }
}

// Captures of a recorded stream whose counter misleads: a sender that
// starts its counter afresh lands on the blocks of a few whole frames, and
// none of them is lost; frames lost while the counter says otherwise are
// not known; the tape's own timecode jumps by whole periods of the counter
// while every packet comes, and nothing is lost. None of them discards the
// capture under a policy that discards on lost frames; frames known lost
// still do.
TEST(CaptureDoc, ACounterJumpWithNothingLostOrACountNotKnownKeepsTheCapture) {
  struct Case {
    std::string name;
    int lostFrames;   // from frame 30 on, lost whole
    int counterJump;  // the counter runs ahead by the blocks of this many frames after them
    uint32_t lost, unknown;
    bool discard;
    int timecodeJump = 0;  // the tape's timecode jumps by this many frames at frame 30
  };
  const Case rows[] = {
      {"the counter jumps by a frame's blocks", 0, 1, 0, 0, false},
      {"the counter jumps by two frames' blocks", 0, 2, 0, 0, false},
      {"the counter jumps by four frames' blocks", 0, 4, 0, 0, false},
      {"three frames lost while the counter says two", 3, -1, 0, 1, false},
      {"three frames lost", 3, 0, 3, 0, true},
  };
  for (bool pal : {true, false}) {
    std::vector<Case> cases(std::begin(rows), std::end(rows));
    for (int j : pal ? std::vector<int>{64, 128, 192, 256} : std::vector<int>{128, 256})
      cases.push_back({"the tape's timecode jumps by " + std::to_string(j) + " frames", 0, 0, 0, 0,
                       false, j});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(pal ? "PAL: " : "NTSC: ") + c.name);
      Bench b(pal);
      b.DeckWithTape(30);
      if (c.timecodeJump) b.recording->breaks = {{40, c.timecodeJump}};
      const int perFrame = int(dv::DataBlocksPerFrame(pal));
      b.ReplayTape(b.recording->start + 10, 70, [&](int frame, std::vector<uint8_t>& packet) {
        if (frame >= 30 && frame < 30 + c.lostFrames) return packet.size() == dv::kCipHeaderSize;
        if (frame >= 30) packet[3] = uint8_t(packet[3] + c.counterJump * perFrame);
        return true;
      });
      Doc d(b, b.Path(""));
      ASSERT_EQ(d.doc->OpenDevice(), 0);
      d.doc->SetPolicy({2, 0, 0, false});
      const NLCaptureResult r = d.doc->CaptureNow(0);
      ASSERT_EQ(r.error, 0);
      ASSERT_FALSE(r.path.empty());
      EXPECT_GT(r.frames, 30);
      EXPECT_EQ(r.stats.lost, c.lost);
      EXPECT_EQ(r.stats.lostUnknown, c.unknown);
      EXPECT_EQ(r.stats.damaged, 0u);
      bool discard = !c.discard;
      const std::string report = d.doc->QualityReport(r, &discard);
      EXPECT_EQ(discard, c.discard) << report;
      EXPECT_EQ(report.empty(), c.lost == 0 && c.unknown == 0) << report;
      // The jump is the tape's: the capture saw it as a break of the timecode.
      if (c.timecodeJump) {
        EXPECT_TRUE(r.stats.timecodeBreak);
      }
    }
  }
}

// A capture the user let the policy stop at a break in the timecode or a
// change of the sound: the deck pauses, the user is told where, the usual
// clean-up runs and nothing is kept. A batch's range capture goes on.
TEST(CaptureDoc, APolicyStopAtABreakOrASoundChangeIsToldAndKeepsNothing) {
  struct Case {
    bool soundChange;
    bool batch;
    long dialog, message;
  };
  const Case cases[] = {{false, false, 210, 19087}, {true, false, 214, 19090}, {false, true, 0, 0}};
  for (const Case& c : cases) {
    Bench b;
    b.DeckWithTape(30).SetPosition(100);
    if (c.soundChange) {
      b.recording->audioChangeAt = 150;
      b.recording->audioAfter.rate = 32000;
    } else {
      b.recording->breaks = {{150, 100}};
    }
    Doc d(b, b.Path(""));
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    d.doc->SetPolicy({0, 2, 2, false});
    d.doc->SetClipName("Harbour 2");
    int polls = 0;
    d.stop = [&] { return ++polls > 2000; };
    NLCaptureResult r;
    if (c.batch) {
      d.doc->SetIn(90000 + 100);
      d.doc->SetOut(90000 + 200);
      r = d.doc->CaptureRange(true);
    } else {
      ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
      b.Run(1000);
      r = d.doc->CaptureNow(0);
    }
    EXPECT_LT(polls, 2000) << "stopped by the policy, not the stop key";
    EXPECT_FALSE(d.doc->IsCaptureRunning());
    size_t movies = 0;
    for (const auto& entry : fs::directory_iterator(b.Path(""))) movies += entry.path().extension() == ".mov";
    if (c.batch) {
      EXPECT_EQ(r.error, 0);
      EXPECT_TRUE(d.alerts.empty());
      EXPECT_EQ(movies, 1u);
      continue;
    }
    EXPECT_EQ(r.error, -1) << c.dialog;
    EXPECT_TRUE(r.path.empty());
    EXPECT_EQ(movies, 0u) << c.dialog;
    ASSERT_EQ(d.alerts.size(), 1u) << c.dialog;
    EXPECT_EQ(d.alerts[0], std::make_pair(c.dialog, c.message));
    EXPECT_EQ(d.alertArgs[0].substr(0, c.soundChange ? 9 : 6), c.soundChange ? "Harbour 2" : "01:00:");
    int16_t mode = kDeckUnknown;
    b.Run(1000);
    GetTransportMode(d.doc->Device().Handle(), &mode);
    EXPECT_EQ(mode, kDeckPlayPause) << c.dialog;
  }
}

// The tape ends before the out point: the range capture ends by itself with
// the frames that came (a batch runs unattended), all of them the tape's.
TEST(CaptureDoc, ATapeEndingBeforeTheOutPointEndsTheRangeWithWhatCame) {
  Bench b;
  dv::SimDeckProfile profile;
  profile.pal = true;
  dv::SimDeck& deck = b.bus->AddDeck(profile);
  auto tape = std::make_shared<dv::Tape>("A", true, 50 + 25 * 10);  // it ends with the recording
  dv::Recording recording;
  recording.start = 50;
  recording.length = 25 * 10;
  recording.startTimecode = {1, 0, 0, 0};
  recording.when = {2003, 6, 14, 6, 10, 30, 0};
  b.recording = &tape->AddRecording(recording);
  b.tape = tape;
  deck.InsertTape(tape);
  deck.SetPosition(60);
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  d.doc->SetIn(90000 + 100);
  d.doc->SetOut(90000 + 500);  // 10 s after the end of the tape
  int polls = 0;
  d.stop = [&] { return ++polls > 5000; };
  const NLCaptureResult r = d.doc->CaptureRange();
  EXPECT_LT(polls, 5000) << "only the stop key ended it";
  EXPECT_EQ(r.error, kRecDeckStopped);
  EXPECT_FALSE(d.doc->IsCaptureRunning());
  ASSERT_FALSE(r.path.empty());
  EXPECT_NEAR(double(r.frames), 150.0, 2.0);
  dvtest::ExpectTapeFrames(b, r.path, 50 + 100, int(r.frames));
}

namespace {
// Files of this process may grow to `bytes` and no further while it lives:
// the file system refuses a longer file as it does a write to a full disk.
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);
  }
  rlimit saved{};
  void (*oldSignal)(int) = nullptr;
};
}  // namespace

TEST(CaptureDoc, AVolumeThatRefusesAWriteKeepsEveryFrameWrittenAsAMovie) {
  for (bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    Bench b(pal);
    b.DeckWithTape(30).SetPosition(100);
    Doc d(b, b.Path(""));
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
    b.Run(1000);
    constexpr uint64_t kMostBytes = 4 * 1024 * 1024;
    NLCaptureResult r;
    {
      FileSizeLimit limit(kMostBytes);
      r = d.doc->CaptureNow(1000);
    }
    EXPECT_TRUE(r.diskFull);
    EXPECT_EQ(r.error, kDVDiskFull);
    EXPECT_FALSE(d.doc->IsCaptureRunning());
    ASSERT_EQ(d.alerts.size(), 1u);
    EXPECT_EQ(d.alerts[0], std::make_pair(19009L, 19095L));
    ASSERT_FALSE(r.path.empty());
    ASSERT_TRUE(fs::exists(r.path));
    EXPECT_LE(fs::file_size(r.path), kMostBytes);
    // Nearly all the room went to frames; each one kept is the tape's, with its sound.
    EXPECT_GE(r.frames, long((kMostBytes - 1024 * 1024) / dv::FrameSize(pal)));
    dvtest::CapturedMovie m(r.path);
    Media video = m.Of(VideoMediaType);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(GetMediaSampleCount(video), r.frames);
    long offset = 0, size = 0;
    ASSERT_EQ(GetMediaSampleReference(video, &offset, &size, 0, nullptr, nullptr, nullptr, nullptr,
                                      1, nullptr, nullptr),
              noErr);
    uint8_t tc[4] = {};
    const auto frame0 = dvtest::ReadFileBytes(r.path, offset, size_t(size));
    ASSERT_EQ(GetDVFrameTimecode(d.doc->Device().Handle(), frame0.data(), tc), 0);
    dvtest::ExpectTapeFrames(b, r.path, TapeFrameOfTimecode(b, tc), int(r.frames));
    EXPECT_EQ(
        Probe(r.path, "stream=codec_name,nb_read_frames", "-count_frames -select_streams v:0"),
        "dvvideo," + std::to_string(r.frames));
  }
}

// A capture whose movie the disk fails to take (its sync fails) is a failed
// capture, said so; its frames go under the movie's own name, where the
// user finds them, and no temporary file of ours is left for a later
// recovery to take away.
TEST(CaptureDoc, AMovieTheDiskFailsToTakeIsAFailedCaptureKeptUnderItsName) {
  const struct {
    const char* what;
    int fail;
  } cases[] = {{"the movie's sync fails", 2}, {"the sync before its name fails", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.DeckWithTape(30).SetPosition(100);
    Doc d(b, b.Path(""));
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
    b.Run(1000);
    gFailSyncs = c.fail;
    const NLCaptureResult r = d.doc->CaptureNow(60);
    gFailSyncs = 0;
    EXPECT_EQ(r.error, kDVNotOnDisk);
    ASSERT_EQ(d.alerts.size(), 1u);
    EXPECT_EQ(d.alerts[0], std::make_pair(19009L, 19093L));
    ASSERT_FALSE(r.path.empty());
    EXPECT_EQ(d.alertArgs[0], fs::path(r.path).filename().string());
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(b.Path(""))) left.insert(e.path().filename());
    EXPECT_EQ(left, std::set<std::string>{fs::path(r.path).filename().string()});
    EXPECT_EQ(r.frames, 60);
    dvtest::CapturedMovie m(r.path);
    EXPECT_EQ(m.Samples(VideoMediaType), 60);
  }
}

// Where the timecode broke is the break's place, the last timecode before
// it, whether the sound's rate changes at the break, before it or after it
// (the next recording's sound).
TEST(CaptureDoc, TheBreaksPlaceIsNotMovedByASoundChange) {
  const struct {
    const char* what;
    int64_t soundChange;  // recording offset; the break is at 150
  } cases[] = {{"at the break", 150}, {"before it", 140}, {"after it", 160}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.DeckWithTape(30).SetPosition(100);
    b.recording->breaks = {{150, 100}};
    b.recording->audioChangeAt = c.soundChange;
    b.recording->audioAfter.rate = b.recording->audio.rate == 48000 ? 32000 : 48000;
    Doc d(b, b.Path(""));
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    d.doc->SetPolicy({0, 1, 1, false});
    ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
    b.Run(1000);
    const NLCaptureResult r = d.doc->CaptureNow(200);
    ASSERT_EQ(r.error, 0);
    ASSERT_TRUE(r.stats.timecodeBreak && r.stats.audioChange);
    bool discard = true;
    const std::string report = d.doc->QualityReport(r, &discard);
    EXPECT_NE(report.find("The timecode broke at 01:00:05:24."), std::string::npos) << report;
  }
}

// A range follows the tape's timecode across a jump: a jump within the range
// goes on to the out point, one past it ends the range there, one back (a
// section recorded over) keeps each frame of the range once, as the tape
// first gave it, and the user is told; a recording that ends inside the
// range runs into blank tape: the recording's frames are kept, not the blank
// after it, and the user is told that the recording ended and the tape's
// last timecode before the blank.
TEST(CaptureDoc, ARangeEndsAtItsOutPointAcrossJumpsAndBlankTape) {
  const struct {
    const char* what;
    int seconds;    // of the recording
    int64_t jump;   // at 01:00:12:00, frames
    long error;
    std::vector<dvtest::TapeRun> kept;
    std::string report;
  } cases[] = {
      {"jump within", 40, 25, 0, {{50 + 250, 75}}, ""},
      {"jump past the out point", 40, 25 * 60, 0, {{50 + 250, 50}}, ""},
      {"jump back", 40, -50, 0, {{50 + 250, 50}, {50 + 350, 50}},
       "Each frame of the range was kept once, as the tape first gave it: the tape's timecode "
       "went back after 01:00:11:24."},
      {"blank tape", 12, 0, kRecDeckStopped, {{50 + 250, 50}}, ""},
  };
  TimecodeContext context;
  SetTimecodeRate(&context, 25, false);
  const uint8_t in[4] = {1, 0, 10, 0}, out[4] = {1, 0, 14, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b(true);
    b.DeckWithTape(c.seconds).SetPosition(50 + 25 * 5);
    if (c.jump) b.recording->breaks = {{25 * 12, c.jump}};
    Doc d(b, b.Path(""));
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    int polls = 0;
    d.stop = [&] { return ++polls > 3000; };
    d.doc->SetIn(dvlib::FrameCount(&context, in));
    d.doc->SetOut(dvlib::FrameCount(&context, out));
    const NLCaptureResult r = d.doc->CaptureRange();
    EXPECT_LT(polls, 3000) << "only the stop key ended it";
    EXPECT_EQ(r.error, c.error);
    ASSERT_FALSE(r.path.empty());
    EXPECT_TRUE(fs::exists(r.path));
    int frames = 0;
    for (const auto& run : c.kept) frames += run.frames;
    EXPECT_EQ(r.frames, frames);
    dvtest::ExpectTapeRuns(b, r.path, c.kept);
    EXPECT_EQ(
        Probe(r.path, "stream=codec_name,nb_read_frames", "-count_frames -select_streams v:0"),
        "dvvideo," + std::to_string(frames));
    bool discard = true;
    EXPECT_EQ(d.doc->QualityReport(r, &discard), c.report);
    EXPECT_FALSE(discard);
    if (c.error == kRecDeckStopped) {
      ASSERT_EQ(d.alerts.size(), 1u);
      EXPECT_EQ(d.alerts[0], std::make_pair(210L, 19097L));
      EXPECT_EQ(d.alertArgs[0], "01:00:11:24");
      EXPECT_TRUE(r.stats.recordingEnded);
    }
  }
}

// A range across two seconds of blank tape between two recordings whose
// timecode runs on (the first ends at 01:00:09:24, the second starts at
// 01:00:10:00): the clip holds the range's frames by their timecode, none
// of the blank, and the report, set to tell of breaks, tells nothing: the
// timecode neither broke nor went back.
TEST(CaptureDoc, ARangeAcrossBlankTapeWhereTheTimecodeRunsOnIsWholeAndUntold) {
  Bench b(true);
  b.DeckWithTape(30).SetPosition(50 + 25 * 2);
  std::vector<uint8_t> blank(dv::FrameSize(true));
  ASSERT_FALSE(b.tape->FrameAt(0, blank.data()));
  for (int64_t k = 250; k < 300; ++k) b.tape->Record(50 + k, blank.data());
  b.recording->breaks = {{300, -50}};
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  d.doc->SetPolicy({1, 1, 1, false});
  TimecodeContext context;
  SetTimecodeRate(&context, 25, false);
  const uint8_t in[4] = {1, 0, 8, 0}, out[4] = {1, 0, 12, 0};
  d.doc->SetIn(dvlib::FrameCount(&context, in));
  d.doc->SetOut(dvlib::FrameCount(&context, out));
  const NLCaptureResult r = d.doc->CaptureRange();
  ASSERT_EQ(r.error, 0);
  ASSERT_FALSE(r.path.empty());
  EXPECT_EQ(r.frames, 100);
  dvtest::ExpectTapeRuns(b, r.path, {{50 + 200, 50}, {50 + 300, 50}});
  bool discard = true;
  EXPECT_EQ(d.doc->QualityReport(r, &discard), "");
  EXPECT_FALSE(discard);
}

// A capture from in to out whose recording ends before the out point, with
// "stop on a timecode break" set: running onto blank tape is no break of the
// recording. What came is kept, becomes a clip, and the user is told where
// the recording ended; a capture now stops there the same way. A deck
// rolled from its still picture for a capture now is no break either: its
// run-up of the same picture again goes into the movie, and the capture runs
// on to the break that does come.
TEST(CaptureDoc, RunningOntoBlankTapeOrTheDecksRunUpIsNoBreak) {
  struct Case {
    const char* what;
    bool range;
    bool runUp;  // the capture now starts with the deck paused, then plays
  } cases[] = {{"range", true, false}, {"capture now", false, false}, {"run-up", false, true}};
  TimecodeContext context;
  SetTimecodeRate(&context, 25, false);
  const uint8_t in[4] = {1, 0, 10, 0}, out[4] = {1, 0, 14, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b(true);
    b.DeckWithTape(12).SetPosition(50 + 25 * (c.range ? 5 : 9));
    if (c.runUp) b.recording->breaks = {{25 * 11, 50}};
    Doc d(b, b.Path(""));
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    d.doc->SetPolicy({0, 2, 0, false});
    int polls = 0;
    d.stop = [&] {
      // The deck still shows its picture when the capture starts and is played a moment later.
      if (++polls == 20 && c.runUp) d.doc->Device().Transport(capture::kCmdPlay);
      return polls > 3000;
    };
    NLCaptureResult r;
    if (c.range) {
      d.doc->SetIn(dvlib::FrameCount(&context, in));
      d.doc->SetOut(dvlib::FrameCount(&context, out));
      r = d.doc->CaptureRange();
    } else {
      if (!c.runUp) {
        ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
        b.Run(1000);
      }
      r = d.doc->CaptureNow(0);
    }
    EXPECT_LT(polls, 3000) << "only the stop key ended it";
    ASSERT_EQ(d.alerts.size(), 1u);
    if (c.runUp) {
      // The real break, at the end of second 11, stops it: not the run-up.
      EXPECT_EQ(d.alerts[0], std::make_pair(210L, 19087L));
      EXPECT_EQ(d.alertArgs[0], "01:00:10:24");
      EXPECT_TRUE(r.path.empty());
      continue;
    }
    EXPECT_EQ(d.alerts[0], std::make_pair(210L, 19097L));
    EXPECT_EQ(d.alertArgs[0], "01:00:11:24");
    EXPECT_EQ(r.error, c.range ? kRecDeckStopped : 0);
    ASSERT_FALSE(r.path.empty());
    EXPECT_TRUE(fs::exists(r.path));
    EXPECT_TRUE(r.stats.recordingEnded);
    EXPECT_GE(r.frames, 25 * 2);
    // The movie ends where the recording does, as the user is told: the
    // blank tape that showed it is not in it.
    const int64_t end = 50 + 25 * 12;
    dvtest::ExpectTapeFrames(b, r.path, end - r.frames, int(r.frames));
    if (c.range) {
      EXPECT_EQ(r.frames, 50);
    }
    // The break the policy looks for at naming is not this one.
    bool discard = true;
    EXPECT_EQ(d.doc->QualityReport(r, &discard), "");
    EXPECT_FALSE(discard);
  }
}

// A capture killed at any moment leaves nothing under its name; when its
// folder is next used, every whole frame it wrote becomes a movie another
// reader plays, each frame and sample the tape's, before the first index
// was written aside as after it.
// The index is written aside by a worker in real time, while the capture
// here runs in virtual time, far faster: a capture killed a second after an
// index was due gives the worker the time a real one would have given it.
TEST(CaptureDoc, ACaptureKilledAtAnyMomentLeavesAPlayableMovieOrNothing) {
  const auto indexWritten = [](const std::string& folder) {
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.ends_with(sys::kCaptureIndexTail)) return true;
    }
    return false;
  };
  for (int polls : {5, 200, 420, 800}) {  // a poll each 15 ms of the capture
    SCOPED_TRACE(polls);
    Bench b;
    b.DeckWithTape(60).SetPosition(100);
    const pid_t child = fork();
    if (child == 0) {
      Doc d(b, b.Path(""));
      if (d.doc->OpenDevice() != 0 || d.doc->Device().Transport(capture::kCmdPlay) != 0) _exit(2);
      b.Run(1000);
      int n = 0;
      d.stop = [&] {
        if (++n == polls) {
          for (int wait = 0; polls * 15 > 6000 && wait < 1000 && !indexWritten(b.Path("")); ++wait)
            usleep(10000);
          raise(SIGKILL);
        }
        return false;
      };
      d.doc->CaptureNow(0);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::string movie = b.Path("Capture 1.mov");
    EXPECT_FALSE(fs::exists(movie));

    Doc d(b, b.Path(""));
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
    b.Run(1000);
    const NLCaptureResult next = d.doc->CaptureNow(10);  // the folder is used again
    ASSERT_EQ(next.error, 0);
    if (!fs::exists(movie)) {
      // Cut short before its first frames were written: nothing came of it.
      EXPECT_LT(polls * 15, 500);
      EXPECT_EQ(next.path, movie);
      EXPECT_EQ(std::distance(fs::directory_iterator(b.Path("")), fs::directory_iterator()), 1);
      continue;
    }
    ASSERT_TRUE(fs::exists(movie));
    EXPECT_EQ(next.path, b.Path("Capture 2.mov"));
    for (const auto& entry : fs::directory_iterator(b.Path("")))
      EXPECT_EQ(entry.path().extension(), ".mov") << entry.path();
    dvtest::CapturedMovie m(movie);
    Media video = m.Of(VideoMediaType);
    ASSERT_NE(video, nullptr);
    const long frames = GetMediaSampleCount(video);
    EXPECT_GE(frames, polls * 15 / 40 - 20);  // all but the frames not yet written
    EXPECT_EQ(Probe(movie, "stream=codec_name,nb_read_frames", "-count_frames -select_streams v:0"),
              "dvvideo," + std::to_string(frames));
    long offset = 0, size = 0;
    ASSERT_EQ(GetMediaSampleReference(video, &offset, &size, 0, nullptr, nullptr, nullptr, nullptr,
                                      1, nullptr, nullptr),
              noErr);
    uint8_t tc[4] = {};
    ASSERT_EQ(GetDVFrameTimecode(d.doc->Device().Handle(),
                                 dvtest::ReadFileBytes(movie, offset, size_t(size)).data(), tc),
              0);
    const int64_t first = TapeFrameOfTimecode(b, tc);
    std::vector<uint8_t> expected(dv::kPalFrameSize);
    for (long i = 0; i < frames; ++i) {
      ASSERT_EQ(GetMediaSampleReference(video, &offset, &size, MovieTime(i), nullptr, nullptr,
                                        nullptr, nullptr, 1, nullptr, nullptr),
                noErr);
      b.tape->FrameAt(first + i, expected.data());
      ASSERT_TRUE(dvtest::ReadFileBytes(movie, offset, size_t(size)) == expected) << i;
    }
    // The sound so far, in step from the first frame on.
    const std::vector<uint8_t> sound = dvtest::CapturedSound(movie);
    const int64_t start = dv::AudioSampleStart(true, 48000, first - b.recording->start);
    EXPECT_GT(sound.size(), 0u);
    EXPECT_LE(int64_t(sound.size() / 4),
              dv::AudioSampleStart(true, 48000, first - b.recording->start + frames) - start);
    dvtest::ExpectTone(sound.data(), long(sound.size() / 4), start, 48000);
  }
}

// Capture now across a change of the sound's rate and across a blank
// stretch: the sound stays in step with the pictures, the recorded sound
// sample for sample where it keeps the movie's rate.
TEST(CaptureDoc, TheSoundStaysInStepAcrossARateChangeAndABlankStretch) {
  const struct {
    bool blank;
    int after;  // the rate of the sound after the change or the blank
  } cases[] = {{false, 48000}, {true, 48000}, {true, 32000}};
  for (const auto& c : cases) {
    const bool blank = c.blank;
    SCOPED_TRACE(testing::Message() << (blank ? "blank stretch, then " : "32 kHz, then ") << c.after);
    Bench b;
    b.DeckWithTape(blank ? 4 : 30).SetPosition(50 + 25);
    const dv::Recording first = *b.recording;
    int64_t changeAt = 0;  // tape frame where the first sound ends
    if (blank) {
      // Four seconds recorded, four blank, then another recording.
      dv::Recording second = first;
      second.start = first.start + 8 * 25;
      second.length = 25 * 20;
      second.audio = {c.after, false};
      second.startTimecode = {2, 0, 0, 0};
      b.tape->AddRecording(second);
      b.recording = const_cast<dv::Recording*>(b.tape->RecordingAt(first.start));
      changeAt = first.start + first.length;
    } else {
      b.recording->audio = {32000, false};
      b.recording->audioChangeAt = 25 * 3;
      b.recording->audioAfter = {c.after, false};
      changeAt = first.start + 25 * 3;
    }
    Doc d(b, b.Path(""));
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
    b.Run(1000);
    const NLCaptureResult r = d.doc->CaptureNow(300);
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.frames, 300);
    dvtest::CapturedMovie m(r.path);
    Media video = m.Of(VideoMediaType);
    long offset = 0, size = 0;
    ASSERT_EQ(GetMediaSampleReference(video, &offset, &size, 0, nullptr, nullptr, nullptr, nullptr,
                                      1, nullptr, nullptr),
              noErr);
    uint8_t tc[4] = {};
    ASSERT_EQ(GetDVFrameTimecode(d.doc->Device().Handle(),
                                 dvtest::ReadFileBytes(r.path, offset, size_t(size)).data(), tc),
              0);
    const int64_t at = TapeFrameOfTimecode(b, tc);
    ASSERT_LT(at, changeAt);
    const int rate = blank ? 48000 : 32000;
    EXPECT_EQ(dvtest::SoundRate(r.path), rate);
    // As long as the pictures, by another reader as well (PAL: as many samples each frame).
    const int64_t perFrame = rate / 25;
    const std::vector<uint8_t> sound = dvtest::CapturedSound(r.path);
    EXPECT_EQ(int64_t(sound.size() / 4), 300 * perFrame);
    const std::string seconds = Probe(r.path, "stream=duration", "-select_streams a:0");
    EXPECT_NEAR(std::atof(seconds.c_str()), 12.0, 0.05) << seconds;
    // The first sound as recorded up to the change.
    dvtest::ExpectTone(sound.data(), long((changeAt - at) * perFrame),
                       (at - first.start) * perFrame, rate);
    if (blank) {
      // Silence over the blank, then the second recording's sound from its first frame on.
      const size_t firstEnd = size_t(4 * (changeAt - at) * perFrame);
      const size_t from = size_t(4 * (first.start + 8 * 25 - at) * perFrame);
      ASSERT_LT(from, sound.size());
      EXPECT_TRUE(std::all_of(sound.begin() + long(firstEnd), sound.begin() + long(from),
                              [](uint8_t v) { return v == 0; }));
      if (c.after == rate)
        dvtest::ExpectTone(sound.data() + from, long((sound.size() - from) / 4), 0, rate);
    }
  }
}

// The deck stops sending frames during a capture now (the tape ejected, the
// deck still connected): the window hears that no signal comes and the
// capture ends by itself with the frames that came, each the tape's.
TEST(CaptureDoc, ACaptureNowWithoutSignalEndsWithWhatCame) {
  Bench b;
  dv::SimDeck& deck = b.DeckWithTape(60);
  deck.SetPosition(100);
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
  b.Run(1000);
  NoticeLog log;
  log.AddDependency(d.doc.get());
  int polls = 0;
  d.stop = [&] { return ++polls > 4000; };
  b.bus->ScheduleAt(b.clock.Now() + 2000, [&] { deck.EjectTape(); });
  const NLCaptureResult r = d.doc->CaptureNow(0);
  log.RemoveDependency(d.doc.get());
  EXPECT_LT(polls, 4000) << "only the stop key ended it";
  EXPECT_TRUE(r.noSignal);
  EXPECT_EQ(r.error, 0);
  const auto at = std::find(log.reasons.begin(), log.reasons.end(), long(kRecNoSignal));
  ASSERT_NE(at, log.reasons.end());
  EXPECT_EQ(at[1], long(kRecNoSignalShown));
  ASSERT_FALSE(r.path.empty());
  EXPECT_GE(r.frames, 50);  // two seconds, and what the ring held as the capture began
  EXPECT_LT(r.frames, 100);
  dvtest::CapturedMovie m(r.path);
  long offset = 0, size = 0;
  ASSERT_EQ(GetMediaSampleReference(m.Of(VideoMediaType), &offset, &size, 0, nullptr, nullptr,
                                    nullptr, nullptr, 1, nullptr, nullptr),
            noErr);
  uint8_t tc[4] = {};
  ASSERT_EQ(GetDVFrameTimecode(d.doc->Device().Handle(),
                               dvtest::ReadFileBytes(r.path, offset, size_t(size)).data(), tc),
            0);
  dvtest::ExpectTapeFrames(b, r.path, TapeFrameOfTimecode(b, tc), int(r.frames));
}

// The deck is ready once open; suspending it pauses it and lets go of the
// driver until it is resumed; the range goes to the capture only when set.
TEST(CaptureDoc, TheDeckIsSuspendedPausedAndTakesOnlyASetRange) {
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  Doc d(b, b.Path(""));
  EXPECT_FALSE(d.doc->IsDeviceReady());
  EXPECT_EQ(d.doc->SuspendDevice(), kDVNotOpen);
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  EXPECT_TRUE(d.doc->IsDeviceReady());
  EXPECT_EQ(d.doc->SendInOutToDevice(), paramErr);
  d.doc->SetIn(90000 + 100);
  d.doc->SetOut(90000 + 150);
  EXPECT_EQ(d.doc->SendInOutToDevice(), 0);
  ASSERT_EQ(d.doc->Device().Transport(capture::kCmdPlay), 0);
  b.Run(1000);
  EXPECT_EQ(d.doc->SuspendDevice(), 0);
  int16_t mode = kDeckUnknown;
  EXPECT_NE(GetTransportMode(d.doc->Device().Handle(), &mode), 0);  // the driver is let go
  b.Run(1000);
  EXPECT_EQ(d.doc->ResumeDevice(), 0);
  b.Run(500);
  ASSERT_EQ(GetTransportMode(d.doc->Device().Handle(), &mode), 0);
  EXPECT_EQ(mode, kDeckPlayPause);
  // Captured again after resuming: the range as sent.
  const NLCaptureResult r = d.doc->CaptureRange();
  ASSERT_EQ(r.error, 0);
  dvtest::ExpectTapeFrames(b, r.path, 50 + 100, int(r.frames));
  EXPECT_NEAR(double(r.frames), 50.0, 1.0);
}

// Recordings that follow one another with no blank between, each with a
// timecode of its own: a range in a later one is found from an earlier one,
// from inside its own recording, and without a recording after it.
TEST(CaptureDoc, ARangeIsFoundAcrossRecordingsWithNoBlankBetween) {
  const struct {
    const char* what;
    int64_t from;   // tape frame the deck stands at
    bool followed;  // a third recording follows the one of the range
  } cases[] = {
      {"from the recording before", 50 + 25 * 5, true},
      {"from inside", 50 + 25 * 25, true},
      {"nothing after", 50 + 25 * 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    dv::SimDeck& deck = b.DeckWithTape(20);  // 01:00:00:00 from tape frame 50
    dv::Recording second = *b.recording;
    second.start = 50 + 25 * 20;
    second.startTimecode = {2, 0, 0, 0};
    b.tape->AddRecording(second);
    if (c.followed) {
      dv::Recording third = second;
      third.start = second.start + second.length;
      third.startTimecode = {0, 30, 0, 0};
      b.tape->AddRecording(third);
    }
    b.recording = const_cast<dv::Recording*>(b.tape->RecordingAt(second.start));
    deck.SetPosition(c.from);
    Doc d(b, b.Path(""));
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    d.doc->Device().SetPrerollSeconds(1);
    d.doc->SetIn(25 * 7200 + 25 * 10);
    d.doc->SetOut(25 * 7200 + 25 * 12);
    const NLCaptureResult r = d.doc->CaptureRange();
    EXPECT_EQ(r.error, 0);
    if (r.path.empty()) continue;
    dvtest::ExpectTapeFrames(b, r.path, second.start + 25 * 10, int(r.frames));
    EXPECT_NEAR(double(r.frames), 50.0, 1.0);
  }
}

// The deck controller as the capture document opens it: its settings
// record, the deck paused, the tape state read, and a deck plugged in or
// unplugged told once each.
TEST(CaptureDoc, TheDeckControllerKeepsItsSettingsAndTellsOfTheDeck) {
  for (bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    Bench b(pal);
    dv::SimDeck& deck = b.DeckWithTape(30);
    deck.SetPosition(100);
    Doc d(b, b.Path(""));
    NoticeLog log;
    log.AddDependency(d.doc.get());
    NLDevCtrlDV& device = d.doc->Device();
    ASSERT_EQ(device.Transport(capture::kCmdPlay), paramErr) << "no deck before it is opened";
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    const NLDeviceSettings* settings = device.GetSettingsHandle();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->frameRate, pal ? 25 : 30);
    EXPECT_EQ(settings->dropFrame, pal ? 0 : 1);
    EXPECT_EQ(device.GetSettingsRate(), 0xFF70);
    EXPECT_EQ(device.GetFrameRate(), pal ? 25 : 30);
    EXPECT_EQ(device.GetExpectedRate(), pal ? 25 : 30);
    EXPECT_EQ(device.SetUserValue(7), 7);
    EXPECT_EQ(device.SetDeviceValue(9000), 9000);
    EXPECT_EQ(device.GetDeviceValue(), 9000);
    ASSERT_EQ(device.Transport(capture::kCmdPlay), 0);
    b.Run(500);
    NLDeckStatus status;
    status.transportMode = kDeckUnknown;
    int16_t mode = kDeckUnknown;
    ASSERT_EQ(device.QueryStatus(&status), 0);
    ASSERT_EQ(GetTransportMode(device.Handle(), &mode), 0);
    EXPECT_EQ(status.transportMode, mode) << "the deck's transport mode as the library reads it";

    const auto found = std::count(log.reasons.begin(), log.reasons.end(), kDevNoticeSessionFound);
    EXPECT_EQ(found, 1) << "the deck's session is told when it is opened";
    log.reasons.clear();
    EXPECT_EQ(device.GetTransportState(), 2) << "a tape playing";
    device.CheckDevice();
    EXPECT_EQ(log.reasons, std::vector<long>{kDevNoticeTapeState}) << "the same session, not again";
    b.bus->Unplug(deck);
    b.Run(500);
    log.reasons.clear();
    device.CheckDevice();
    device.CheckDevice();
    EXPECT_EQ(log.reasons, std::vector<long>{kDevNoticeSessionGone});
    log.RemoveDependency(d.doc.get());
  }
}

// Commands that name no deck mode do nothing and answer 0; a slow shuttle
// near the centre leaves the deck as it is; a cue is not heard (the audio
// monitor is off while it winds, on again after); an exact seek tells each
// of its polls.
TEST(CaptureDoc, TheDeckControllerKeepsToItsCommandsCuesAndSeeks) {
  Bench b;
  dv::SimDeck& deck = b.DeckWithTape(60);
  deck.SetPosition(100);
  Doc d(b, b.Path(""));
  ASSERT_EQ(d.doc->OpenDevice(), 0);
  NLDevCtrlDV& device = d.doc->Device();
  ASSERT_EQ(device.Transport(capture::kCmdPlay), 0);
  b.Run(500);
  auto mode = [&] {
    int16_t m = kDeckUnknown;
    EXPECT_EQ(GetTransportMode(device.Handle(), &m), 0);
    return m;
  };
  for (int16_t command : {7, 8, 16, -1}) EXPECT_EQ(device.Transport(command), 0) << command;
  for (long position : {0L, 10L, -10L}) EXPECT_EQ(device.Shuttle(position, 1), 0) << position;
  b.Run(500);
  EXPECT_EQ(mode(), capture::DeckModeForCommand(capture::kCmdPlay)) << "the deck plays on";

  NoticeLog log;
  log.AddDependency(d.doc.get());
  device.SetAudioMonitor(1);
  std::vector<uint8_t> heard;
  d.stop = [&] {
    heard.push_back(device.AudioMonitor());
    return false;
  };
  TimecodeContext context;
  SetTimecodeRate(&context, 25, false);
  const uint8_t cueTo[4] = {1, 0, 20, 0}, seekTo[4] = {1, 0, 10, 0};
  ASSERT_EQ(device.CueWithPreroll(dvlib::FrameCount(&context, cueTo)), 0);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(std::count(heard.begin(), heard.end(), 1), 0) << "the monitor is off while cueing";
  EXPECT_EQ(device.AudioMonitor(), 1);
  EXPECT_EQ(std::count(log.reasons.begin(), log.reasons.end(), kDevNoticeSeekPoll), 0);
  ASSERT_EQ(device.SeekExact(dvlib::FrameCount(&context, seekTo), 0), 0);
  EXPECT_GT(std::count(log.reasons.begin(), log.reasons.end(), kDevNoticeSeekPoll), 0);
  EXPECT_EQ(device.AudioMonitor(), 1);
  log.RemoveDependency(d.doc.get());
}

// A deck whose rate is not the project's is told to the user once the
// deck's settings are read (message 143: the deck's rate, the project's);
// the rates agreeing, as when the window opens the deck, nothing is shown.
TEST(CaptureDoc, ADeckAtAnotherRateThanTheProjectIsTold) {
  for (bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    Bench b(pal);
    b.DeckWithTape(10);
    Doc d(b, b.Path(""));
    ASSERT_EQ(d.doc->OpenDevice(), 0);
    EXPECT_TRUE(d.alerts.empty());
    NLDevCtrlDV& device = d.doc->Device();
    device.SetExpectedRate(pal ? 30 : 25);
    EXPECT_EQ(device.GetDeviceInfo(0), 0);
    ASSERT_EQ(d.alerts.size(), 1u);
    EXPECT_EQ(d.alerts[0], std::make_pair(143L, 143L));
    EXPECT_EQ(d.alertTexts[0],
              (pal ? std::vector<std::string>{"25", "30"} : std::vector<std::string>{"30", "25"}));
  }
}
