#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "CaptureRun.h"
#include "dvlib/IsoBuffers.h"
#include "dv/DifLayout.h"
#include "support/FileBytes.h"
#include "support/ForeignFiles.h"
#include "support/MakeMedia.h"
#include "support/ReadMedia.h"
#include "system/DiskSpace.h"
#include "system/PartFiles.h"

// A disk slow to take its syncs: while set, every fdatasync waits this many
// milliseconds first, as behind a busy disk's queue.
static std::atomic<int> gSlowSyncMs{0};
extern "C" int fdatasync(int fd) {
  using Sync = int (*)(int);
  static const auto real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
  if (const int ms = gSlowSyncMs.load()) usleep(useconds_t(ms) * 1000);
  return real(fd);
}

namespace {

using dvtest::Bench;
using dvtest::CapturedMovie;

constexpr uint8_t kVideoAndSound = kDVCaptureVideo | kDVCaptureCh12 | kDVCaptureTimecode;

class FakeVolume final : public sys::FreeSpaceSource {
 public:
  FakeVolume(uint64_t free, uint32_t sector) : free_(free), sector_(sector) {
    sys::SetFreeSpaceSource(this);
  }
  ~FakeVolume() override { sys::ResetFreeSpaceSource(); }
  uint32_t Query(const std::string&, sys::VolumeSpace* out) override {
    out->totalBytes = free_ * 2;
    out->freeBytes = free_;
    out->sectorSize = sector_;
    return 0;
  }

 private:
  uint64_t free_;
  uint32_t sector_;
};

// Runs the capture until `frames` frames came; answers the longest real
// time one step of it took.
double LongestStep(Bench& b, dvtest::CaptureRun& run, int frames) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  Clock::duration longest{};
  dvtest::RunCapture(b, run, frames, [&] {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
  });
  return std::chrono::duration<double>(longest).count();
}

TEST(CaptureContext, GeometryFollowsTheSectorSizeAndHoldsTheFirstGroup) {
  struct {
    bool pal;
    uint32_t sector;
    int framesPerBuffer;
    uint32_t unitFrames, head;
  } rows[] = {
      {true, 512, 4, 4, 576512},     {false, 512, 8, 8, 960512}, {true, 4096, 4, 32, 4612096},
      {false, 4096, 8, 64, 7684096}, {true, 512, 8, 4, 1152512},  // a buffer of 8 frames does not
                                                                  // fit 576512
      {false, 512, 15, 8, 1800192},
  };
  for (const auto& r : rows) {
    const CaptureGeometry g = ComputeCaptureGeometry(r.pal, r.sector, r.framesPerBuffer);
    EXPECT_EQ(g.unitFrames, r.unitFrames);
    EXPECT_EQ(g.headReserve, r.head);
    EXPECT_EQ(g.audioChunk, r.sector == 512 ? 128000u : 131072u);
    EXPECT_GE(g.headReserve, uint64_t(r.framesPerBuffer) * dv::FrameSize(r.pal) + 16);
  }
}

TEST(CaptureContext, TheByteLimitKeepsTheVolumesReserveAndTheFileLimit) {
  EXPECT_EQ(CaptureByteLimit(5'000'000), 0u);
  EXPECT_EQ(CaptureByteLimit(110'485'760), 100'000'000u);
  EXPECT_EQ(CaptureByteLimit(3'000'000'000), 0x7F5FFFFFu);
  EXPECT_EQ(CaptureByteLimit(uint64_t(1) << 40), 0x7FFFFFFFu - 10485760);
}

TEST(CaptureContext, EveryWriteAfterTheFirstGroupStartsOnASector) {
  // Buffers of 8 PAL frames are twice the aligned unit: the head still holds
  // the first. NTSC buffers hold 8 frames too, the aligned unit, rather than
  // the 15 a buffer may hold, whose bytes do not fill whole sectors.
  const struct {
    bool pal;
    uint32_t head;
  } rows[] = {{true, 1152512}, {false, 960512}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.pal ? "PAL" : "NTSC");
    FakeVolume volume(uint64_t(1) << 34, 512);
    Bench b(r.pal);
    b.DeckWithTape(30).SetPosition(100);
    dvtest::CaptureRun run = dvtest::CaptureFrames(b, "cap.mov", kVideoAndSound, 100);
    ASSERT_EQ(run.finish, 0);
    EXPECT_EQ(run.framesPerBuffer, 8);
    CaptureGeometry g;
    ASSERT_EQ(GetCaptureGeometry(b.Handle(), &g), 0);
    EXPECT_EQ(g.headReserve, r.head);
    EXPECT_GE(g.mdatPosition, 8u);
    CapturedMovie m(run.path);
    // Each group of frames after the first starts on a sector.
    Media video = m.Of(VideoMediaType);
    ASSERT_NE(video, nullptr);
    long previous = 0;
    for (long i = 0; i < GetMediaSampleCount(video); ++i) {
      long offset = 0, size = 0;
      ASSERT_EQ(GetMediaSampleReference(video, &offset, &size, MovieTime(i * (r.pal ? 1 : 100)),
                                        nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
                noErr);
      if (offset >= long(g.headReserve) && offset != previous + size) {
        EXPECT_EQ(offset % 512, 0) << "frame " << i;
      }
      previous = offset;
    }
    // Audio chunks follow whole groups and whole chunks: each lands on a sector.
    Media sound = m.Of(SoundMediaType);
    ASSERT_NE(sound, nullptr);
    std::vector<long> offsets;
    for (MovieTime t = 0; t < GetMediaDuration(sound);) {
      long offset = 0, size = 0, count = 0;
      MovieTime start = 0;
      ASSERT_EQ(GetMediaSampleReference(sound, &offset, &size, t, &start, nullptr, nullptr,
                                        nullptr, 100000, &count, nullptr),
                noErr);
      EXPECT_GE(uint64_t(offset), g.headReserve);
      offsets.push_back(offset);
      t = start + MovieTime(count);
    }
    ASSERT_GE(offsets.size(), 5u);
    offsets.pop_back();  // the last chunk follows the last, partial, group
    for (long offset : offsets) EXPECT_EQ(offset % 512, 0) << offset;
  }
}

TEST(CaptureContext, AFullDiskStopsTheCaptureWithItsCode) {
  FakeVolume volume(10485760 + 5'000'000, 512);
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  dvtest::CaptureRun run = dvtest::BeginCapture(b, "cap.mov", kVideoAndSound);
  ASSERT_EQ(run.begin, 0);
  dvtest::RunCapture(b, run, 500);
  EXPECT_EQ(run.idle, kDVDiskFull);
  EXPECT_TRUE(IsCaptureStopped(b.Handle()));
  EXPECT_LT(run.frames, 60);
  dvtest::FinishCapture(b, run);
  EXPECT_EQ(run.finish, 0);
  EXPECT_GT(CapturedMovie(run.path).Samples(VideoMediaType), 20);
}

TEST(CaptureContext, ARangeStartsAtTheInPointAndEndsTheFrameBeforeTheOutPoint) {
  Bench b;
  b.DeckWithTape(30).SetPosition(60);
  DVHandle h = b.Handle();
  OpenCaptureContext(h, false);
  const uint8_t in[4] = {1, 0, 2, 0}, out[4] = {1, 0, 4, 0};
  EXPECT_EQ(PrepareCapture(h, true), paramErr);  // no points yet
  SetCaptureInPoint(h, in);
  SetCaptureOutPoint(h, out);
  dvtest::CaptureRun run = dvtest::BeginCapture(b, "range.mov", kVideoAndSound, true);
  ASSERT_EQ(run.begin, 0);
  dvtest::RunCapture(b, run, 1000);
  EXPECT_EQ(run.idle, 0);
  EXPECT_TRUE(IsCaptureStopped(h));
  dvtest::FinishCapture(b, run);
  ASSERT_EQ(run.finish, 0);
  CapturedMovie m(run.path);
  EXPECT_EQ(m.Samples(VideoMediaType), 50);  // 01:00:02:00 .. 01:00:03:24
  EXPECT_EQ(m.Samples(SoundMediaType), 50 * 1920);
  CloseCaptureContext(h);
}

TEST(CaptureContext, ARangeAcrossMidnightHoldsEveryFrameOfIt) {
  for (bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    Bench b(pal);
    b.DeckWithTape(30, 50, {23, 59, 50, 0}).SetPosition(50 + 2 * b.Fps());
    // 23:59:55:00 up to 00:00:05:00: ten seconds.
    const int frames = int(10 * b.Fps());
    const dv::TimecodeValue in{23, 59, 55, 0, !pal};
    const auto run = dvtest::CaptureRange(b, "midnight.mov", in, frames, kVideoAndSound);
    ASSERT_EQ(run.finish, 0);
    dvtest::ExpectTapeFrames(b, run.path, dvtest::TapeFrameOf(b, in), frames);
  }
}

// A range across a place where the tape's timecode goes back (a section
// recorded over): the movie holds each frame of the range once, as the tape
// first gives it, none from before the in point, and the status tells where
// the timecode went back.
TEST(CaptureContext, ARangeWhereTheTimecodeGoesBackHoldsEachOfItsFramesOnce) {
  for (bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    Bench b(pal);
    const int64_t fps = b.Fps();
    b.DeckWithTape(60).SetPosition(50 + 12 * fps);
    // 01:00:15:00 .. 01:00:19:xx, then 01:00:10:00 .. 01:00:24:xx again.
    b.recording->breaks = {{20 * fps, -10 * fps}};
    const dv::TimecodeValue in{1, 0, 15, 0, !pal};
    const auto run = dvtest::CaptureRange(b, "back.mov", in, int(10 * fps), kVideoAndSound);
    ASSERT_EQ(run.begin, 0);
    ASSERT_EQ(run.finish, 0);
    dvtest::ExpectTapeRuns(b, run.path,
                           {{50 + 15 * fps, int(5 * fps)}, {50 + 30 * fps, int(5 * fps)}});
    EXPECT_TRUE(run.status.timecodeBreak);
    EXPECT_TRUE(run.status.timecodeWentBack);
    EXPECT_EQ(std::vector<uint8_t>(run.status.wentBackTimecode, run.status.wentBackTimecode + 4),
              (std::vector<uint8_t>{1, 0, 19, uint8_t(fps - 1)}));
  }
}

// A range whose recording ends before its out point (here one frame before
// it) holds the recording's frames up to its end, pictures and sound, and
// not the blank tape the capture ran on to see it ended; frames without
// timecode within the recording (a stretch the deck could not read) stay.
TEST(CaptureContext, ARangeHoldsNoBlankTapeAfterTheRecordingsEnd) {
  for (bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    Bench b(pal);
    const int64_t fps = b.Fps();
    b.DeckWithTape(12).SetPosition(50 + 5 * fps);  // 01:00:00:00 .. 01:00:11:xx
    const dv::TimecodeValue in{1, 0, 10, 0, !pal};
    const auto run = dvtest::CaptureRange(b, "end.mov", in, int(2 * fps + 1), kVideoAndSound);
    ASSERT_EQ(run.finish, 0);
    dvtest::ExpectTapeFrames(b, run.path, 50 + 10 * fps, int(2 * fps));
    EXPECT_TRUE(run.status.recordingEnded);
    EXPECT_TRUE(run.status.tooManyBreaks);
    EXPECT_FALSE(run.status.timecodeWentBack);
  }
  for (bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL, unreadable timecode" : "NTSC, unreadable timecode");
    Bench b(pal);
    const int64_t fps = b.Fps();
    b.DeckWithTape(30).SetPosition(50 + 5 * fps);
    // Three frames at 01:00:11:00 carry no timecode; the recording goes on.
    dv::Recording& first = *b.recording;
    dv::Recording rest = first;
    first.length = 11 * fps;
    dv::Recording gap = first;
    gap.start = first.start + first.length;
    gap.length = 3;
    gap.hasTimecode = false;
    rest.start = gap.start + 3;
    rest.length -= 11 * fps + 3;
    rest.startTimecode = dv::TimecodeFromFrameNumber(
        pal, dv::FrameNumberFromTimecode(pal, first.startTimecode) + 11 * fps + 3);
    b.tape->AddRecording(gap);
    b.tape->AddRecording(rest);
    const dv::TimecodeValue in{1, 0, 10, 0, !pal};
    const auto run = dvtest::CaptureRange(b, "gap.mov", in, int(2 * fps), kVideoAndSound);
    ASSERT_EQ(run.finish, 0);
    CapturedMovie m(run.path);
    EXPECT_EQ(m.Samples(VideoMediaType), 2 * fps);
    EXPECT_NEAR(double(dvtest::CapturedSound(run.path).size() / 4),
                double(dv::AudioSampleStart(pal, 48000, 2 * fps)), 2);
  }
}

// A range across blank tape between two recordings whose timecode runs on
// from the one to the other (the first ends at 01:00:09:xx, two seconds
// blank, the second starts at 01:00:10:00): the movie holds the range's
// frames by their timecode, none of the blank, so each frame sits at its
// own timecode; the timecode neither broke nor went back.
TEST(CaptureContext, ARangeAcrossBlankTapeWhereTheTimecodeRunsOnHoldsNoBlank) {
  for (bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    Bench b(pal);
    const int64_t fps = b.Fps();
    b.DeckWithTape(30).SetPosition(50 + 5 * fps);
    // Seconds 10 and 11 of the recording recorded over with blank tape; the
    // timecode after them takes up where it stopped.
    std::vector<uint8_t> blank(dv::FrameSize(pal));
    ASSERT_FALSE(b.tape->FrameAt(0, blank.data()));
    for (int64_t k = 10 * fps; k < 12 * fps; ++k) b.tape->Record(50 + k, blank.data());
    b.recording->breaks = {{12 * fps, -2 * fps}};
    const dv::TimecodeValue in{1, 0, 8, 0, !pal};
    const auto run = dvtest::CaptureRange(b, "blank.mov", in, int(4 * fps), kVideoAndSound);
    ASSERT_EQ(run.begin, 0);
    ASSERT_EQ(run.finish, 0);
    dvtest::ExpectTapeRuns(b, run.path,
                           {{50 + 8 * fps, int(2 * fps)}, {50 + 12 * fps, int(2 * fps)}});
    EXPECT_FALSE(run.status.timecodeWentBack);
    EXPECT_FALSE(run.status.timecodeBreak);
    EXPECT_FALSE(run.status.recordingEnded);
  }
}

TEST(CaptureContext, BreaksAreSeenAndARunOfThemStopsARange) {
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  // A glitch of one frame at 01:00:04:00, in step again after it; from
  // 01:00:08:00 on the timecode stands still.
  b.recording->breaks = {{100, 50}, {101, -50}};
  for (int k = 200; k < 400; ++k) b.recording->breaks.push_back({k, -1});
  DVHandle h = b.Handle();
  OpenCaptureContext(h, false);
  const uint8_t in[4] = {1, 0, 3, 0}, out[4] = {2, 0, 0, 0};
  SetCaptureInPoint(h, in);
  SetCaptureOutPoint(h, out);
  dvtest::CaptureRun run = dvtest::BeginCapture(b, "breaks.mov", kVideoAndSound, true);
  ASSERT_EQ(run.begin, 0);
  dvtest::RunCapture(b, run, 1000);
  CaptureStatus status;
  GetCaptureStatus(h, &status);
  EXPECT_TRUE(status.timecodeBreak);
  EXPECT_TRUE(status.tooManyBreaks);
  EXPECT_TRUE(IsCaptureStopped(h));
  // The break is named by the last timecode in step before the run: the tape's.
  EXPECT_EQ(std::vector<uint8_t>(status.breakTimecode, status.breakTimecode + 4),
            (std::vector<uint8_t>{1, 0, 7, 24}));
  dvtest::FinishCapture(b, run);
  ASSERT_EQ(run.finish, 0);
  // Each timecode of the range once, from the in point (recording frame 75)
  // to where the timecode stood still (199): the glitch took 01:00:06:00,
  // so the frame that later has it is not kept, nor is any of the run, all
  // 01:00:07:24.
  EXPECT_EQ(CapturedMovie(run.path).Samples(VideoMediaType), 124);
  CloseCaptureContext(h);
}

TEST(CaptureContext, AChangeOfSampleRateIsReported) {
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  b.recording->audio = {32000, false};
  b.recording->audioChangeAt = 100;
  b.recording->audioAfter = {48000, false};
  dvtest::CaptureRun run = dvtest::BeginCapture(b, "rate.mov", kVideoAndSound);
  ASSERT_EQ(run.begin, 0);
  dvtest::RunCapture(b, run, 100);
  CaptureStatus status;
  GetCaptureStatus(b.Handle(), &status);
  EXPECT_TRUE(status.audioChange);
  EXPECT_FALSE(status.timecodeBreak);
  dvtest::FinishCapture(b, run);
}

TEST(CaptureContext, TheSoundTakesItsRateFromTheFirstFrameThatCarriesSound) {
  // When the capture begins the deck is stopped, or plays the blank tape
  // before a 48 kHz recording.
  for (bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "deck stopped" : "blank tape");
    Bench b;
    b.DeckWithTape(30).SetPosition(stopped ? 100 : 0);
    dvtest::CaptureRun run = dvtest::BeginCapture(b, "rate.mov", kVideoAndSound, false, !stopped);
    ASSERT_EQ(run.begin, 0);
    dvtest::RunCapture(b, run, 150);
    dvtest::FinishCapture(b, run);
    ASSERT_EQ(run.finish, 0);
    EXPECT_EQ(dvtest::SoundRate(run.path), 48000);
    if (stopped) {
      const dv::TimecodeValue first{run.firstTimecode[0], run.firstTimecode[1],
                                    run.firstTimecode[2], run.firstTimecode[3]};
      dvtest::ExpectTapeFrames(b, run.path, dvtest::TapeFrameOf(b, first),
                               int(CapturedMovie(run.path).Samples(VideoMediaType)));
    }
  }
}

TEST(CaptureContext, BlankTapeInACaptureIsSilenceThatKeepsTheSoundInStep) {
  for (bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    Bench b(pal);
    const int64_t fps = b.Fps();
    // Three seconds recorded, two blank, three recorded again.
    b.DeckWithTape(3).SetPosition(50 + fps);
    const dv::Recording a = *b.recording;
    dv::Recording second = a;
    second.start = a.start + 5 * fps;
    second.startTimecode = {2, 0, 0, 0, !pal};
    b.tape->AddRecording(second);
    const auto run = dvtest::CaptureFrames(b, "gap.mov", kVideoAndSound, int(5 * fps));
    ASSERT_EQ(run.finish, 0);
    const dv::TimecodeValue tc{run.firstTimecode[0], run.firstTimecode[1], run.firstTimecode[2],
                               run.firstTimecode[3], !pal};
    const int64_t first = a.start + dv::FrameNumberFromTimecode(pal, tc) -
                          dv::FrameNumberFromTimecode(pal, a.startTimecode);
    const long frames = CapturedMovie(run.path).Samples(VideoMediaType);
    ASSERT_GT(first + frames, second.start + fps);  // a second of the second recording came
    const double perFrame = pal ? 1920.0 : 48000.0 * 1001 / 30000;
    const std::vector<uint8_t> sound = dvtest::CapturedSound(run.path);
    const long samples = long(sound.size() / 4);
    EXPECT_NEAR(double(samples), double(frames) * perFrame, 2);
    // The first recording's sound, silence, then the second's from where its pictures start.
    const long firstEnd = long(dv::AudioSampleStart(pal, 48000, a.length) -
                               dv::AudioSampleStart(pal, 48000, first - a.start));
    dvtest::ExpectTone(sound.data(), firstEnd, dv::AudioSampleStart(pal, 48000, first - a.start),
                       48000);
    long secondStart = firstEnd;
    while (secondStart < samples && sound[4 * size_t(secondStart)] == 0 &&
           sound[4 * size_t(secondStart) + 1] == 0)
      ++secondStart;
    --secondStart;  // the tone starts at zero
    EXPECT_NEAR(double(secondStart), double(second.start - first) * perFrame, 2);
    ASSERT_GT(secondStart, firstEnd);
    dvtest::ExpectTone(sound.data() + 4 * size_t(secondStart), samples - secondStart, 0, 48000);
  }
}

// A deck unplugged, or one whose connection the driver could not make
// again after a bus reset, ends the capture with the reason; what came is kept.
TEST(CaptureContext, AnUnpluggedDeckEndsTheCaptureAndKeepsWhatCame) {
  for (const bool unplug : {true, false}) {
    SCOPED_TRACE(unplug ? "unplugged" : "connection not restored");
    Bench b;
    dv::SimDeck& deck = b.DeckWithTape(30);
    deck.SetPosition(100);
    dvtest::CaptureRun run = dvtest::BeginCapture(b, "unplug.mov", kVideoAndSound);
    ASSERT_EQ(run.begin, 0);
    b.bus->ScheduleAt(b.clock.Now() + 3000, [&] {
      if (unplug) {
        b.bus->Unplug(deck);
      } else if (dv::IsoRing::Set* rx = b.bus->RunningSet(deck.Ref(), kDVFWReceive)) {
        rx->shared.connectionLost = 1;
        rx->running = false;
      }
    });
    dvtest::RunCapture(b, run, 1000);
    EXPECT_EQ(run.idle, unplug ? kDVNoSession : kDVConnectionLost);
    EXPECT_TRUE(IsCaptureStopped(b.Handle()));
    dvtest::FinishCapture(b, run);
    ASSERT_EQ(run.finish, 0);
    const long frames = CapturedMovie(run.path).Samples(VideoMediaType);
    EXPECT_GT(frames, 60);
    EXPECT_LE(frames, run.frames);
  }
}

TEST(CaptureContext, BothPairsOfFourChannelSoundMakeAFourChannelTrack) {
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  b.recording->audio = {32000, true};
  const auto run = dvtest::CaptureFrames(b, "four.mov", kVideoAndSound | kDVCaptureCh34, 50);
  ASSERT_EQ(run.finish, 0);
  CapturedMovie m(run.path);
  Media sound = m.Of(SoundMediaType);
  ASSERT_NE(sound, nullptr);
  auto desc = reinterpret_cast<SoundDescriptionHandle>(NewHandle(0));
  GetMediaSampleDescription(sound, 1, reinterpret_cast<SampleDescriptionHandle>(desc));
  EXPECT_EQ((**desc).numChannels, 4);
  EXPECT_EQ((**desc).sampleRate, UnsignedFixed(32000) << 16);
  DisposeHandle(reinterpret_cast<Handle>(desc));
  EXPECT_EQ(GetMediaSampleCount(sound), m.Samples(VideoMediaType) * 1280);
}

// The data rate is the movie's: DV's 3.4 MiB of frames a second (120000
// bytes 29.97 times, 144000 bytes 25 times), and its sound's bytes on top,
// however fast the disk took them.
TEST(CaptureContext, TheDataRateIsTheMoviesBytesOverTheTimeTheyPlay) {
  const struct {
    bool pal;
    uint8_t options;
    int least, most;  // tenths of a MiB a second
  } rows[] = {{false, kDVCaptureVideo, 34, 34},
              {true, kDVCaptureVideo, 34, 34},
              {false, kVideoAndSound, 35, 36},
              {true, kVideoAndSound, 35, 36}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.pal ? "PAL" : "NTSC") + (r.options == kDVCaptureVideo ? "" : " with sound"));
    Bench b(r.pal);
    b.DeckWithTape(30).SetPosition(100);
    const auto run = dvtest::CaptureFrames(b, "rate.mov", r.options, 90);
    ASSERT_EQ(run.finish, 0);
    const int32_t rate = GetCaptureDataRate(b.Handle());
    EXPECT_GE(rate, r.least);
    EXPECT_LE(rate, r.most);
  }
}

TEST(CaptureContext, OptionsThatCannotGoTogetherAreRefused) {
  Bench b;
  b.DeckWithTape();
  DVHandle h = b.Handle();
  ASSERT_EQ(OpenCaptureContext(h, false), 0);
  const struct {
    uint8_t options;
    DVErr result;
  } rows[] = {{kDVCaptureVideo, 0},
              {kDVCaptureCh1, 0},
              {kDVCaptureCh12 | kDVCaptureCh34, 0},
              {kDVCaptureCh1 | kDVCaptureCh2, paramErr},
              {kDVCaptureCh3 | kDVCaptureCh4, paramErr},
              {kDVCaptureCh12 | kDVCaptureCh3, paramErr},
              {kDVCaptureTimecode, paramErr}};
  for (const auto& r : rows) {
    SetCaptureOptions(h, r.options);
    EXPECT_EQ(PrepareCapture(h, false), r.result) << int(r.options);
  }
  EXPECT_EQ(CloseCaptureContext(h), 0);
  EXPECT_EQ(CloseCaptureContext(h), kDVNotOpen);
  EXPECT_EQ(GetDVSlot(h, kDVSlotIsoBuffers), 0);
}

}  // namespace

namespace {

TEST(CaptureContext, AFileCutOffMidCaptureStillReadsAsAtomsWithItsFrames) {
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  dvtest::CaptureRun run = dvtest::BeginCapture(b, "cut.mov", kVideoAndSound);
  ASSERT_EQ(run.begin, 0);
  dvtest::RunCapture(b, run, 60);
  // As a crash would leave it: never finished.
  CaptureGeometry g;
  GetCaptureGeometry(b.Handle(), &g);
  std::vector<uint8_t> head(8), mdat(8);
  FILE* f = std::fopen(run.path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fread(head.data(), 1, 8, f);
  std::fseek(f, long(g.mdatPosition), SEEK_SET);
  std::fread(mdat.data(), 1, 8, f);
  std::fclose(f);
  EXPECT_EQ(std::string(head.begin() + 4, head.end()), "free");
  EXPECT_EQ(uint32_t(head[0] << 24 | head[1] << 16 | head[2] << 8 | head[3]), g.mdatPosition);
  EXPECT_EQ(std::string(mdat.begin() + 4, mdat.end()), "mdat");
  EXPECT_EQ(mdat[0] | mdat[1] | mdat[2] | mdat[3], 0);  // to the end of the file
  EXPECT_GT(GetCaptureDataRate(b.Handle()), 0);
  dvtest::FinishCapture(b, run);
  EXPECT_EQ(run.finish, 0);
}

// The temporary name a killed capture of "cut.mov" left: its process (99999999) is gone.
constexpr char kKilledCapture[] = ".montaq-cut.mov.99999999-a1B2c3D4e5.mqtmp";

// What recovery finds beside a capture killed part-way: its index, one
// being written (whole or torn), or an empty capture file. It makes the
// movie from the last whole index, or from the frames the file holds when
// there is none, and leaves nothing else behind.
TEST(CaptureContext, RecoveryUsesTheLastWholeIndexAndLeavesNothingElse) {
  namespace fs = std::filesystem;
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  dvtest::CaptureRun run = dvtest::BeginCapture(b, "cut.mov.part", kVideoAndSound);
  ASSERT_EQ(run.begin, 0);
  dvtest::RunCapture(b, run, 160);  // an index is written aside after five seconds
  const auto part = testsupport::ReadFileBytes(run.path);
  dvtest::FinishCapture(b, run);  // the index is on the disk when the movie is
  const auto index = testsupport::ReadFileBytes(CaptureIndexPath(run.path));
  ASSERT_GT(index.size(), 24u);
  const std::vector<uint8_t> torn(index.begin(), index.begin() + std::ptrdiff_t(index.size() / 2));
  const std::vector<uint8_t> none;
  const struct {
    const char* what;
    std::vector<uint8_t> part;
    const std::vector<uint8_t>*index, *pending;  // null: no such file
    bool movie;
  } cases[] = {
      {"the index", part, &index, nullptr, true},
      {"the index and a torn one after it", part, &index, &torn, true},
      {"the first index written whole, not yet named", part, nullptr, &index, true},
      // Footage no whole index names is found by its frames.
      {"the first index torn", part, nullptr, &torn, true},
      {"an empty capture file", none, nullptr, nullptr, false},
      {"an empty capture file and a torn index", none, nullptr, &torn, false},
  };
  long frames = -1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = b.Path(std::string("case") + std::to_string(&c - cases));
    fs::create_directories(folder);
    // Left by a capture whose process is gone.
    const std::string file = folder + "/" + kKilledCapture;
    auto put = [](const std::string& path, const std::vector<uint8_t>& bytes) {
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    put(file, c.part);
    if (c.index) put(CaptureIndexPath(file), *c.index);
    if (c.pending) put(CaptureIndexPath(file) + ".new", *c.pending);
    const std::vector<std::string> made = RecoverCaptureFiles(folder);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.insert(e.path().filename());
    EXPECT_EQ(left, c.movie ? std::set<std::string>{"cut.mov"} : std::set<std::string>{});
    EXPECT_EQ(made.size(), c.movie ? 1u : 0u);
    if (!c.movie) continue;
    CapturedMovie m(folder + "/cut.mov");
    const long n = m.Samples(VideoMediaType);
    EXPECT_GE(n, 100);
    if (frames < 0) frames = n;
    EXPECT_EQ(n, frames) << "each finds every whole frame on the disk";
  }
}

// A power cut can leave the capture file shorter than its last index says
// (or longer: frames written after it). Recovery makes a movie of the frames
// and sound the file holds whole, each where the index put it, and keeps
// the bytes written after the index's end inside the movie's data.
TEST(CaptureContext, RecoveryKeepsTheWholeFramesOfAFileShorterOrLongerThanItsIndex) {
  namespace fs = std::filesystem;
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  dvtest::CaptureRun run = dvtest::BeginCapture(b, "cut.mov.part", kVideoAndSound);
  ASSERT_EQ(run.begin, 0);
  dvtest::RunCapture(b, run, 160);  // an index after five seconds, frames after it
  std::vector<uint8_t> part = testsupport::ReadFileBytes(run.path);
  dvtest::FinishCapture(b, run);
  const auto index = testsupport::ReadFileBytes(CaptureIndexPath(run.path));
  ASSERT_GT(index.size(), 24u);
  const uint32_t indexEnd = uint32_t(index[12] << 24 | index[13] << 16 | index[14] << 8 | index[15]);
  size_t written = part.size();
  while (written > 0 && part[written - 1] == 0) --written;  // the room set aside ahead
  ASSERT_GT(written, size_t(indexEnd));
  const uint32_t frame = uint32_t(dv::FrameSize(true));
  const struct {
    const char* what;
    size_t size;  // of the file the cut left
  } cases[] = {
      {"longer than its index", part.size()},
      {"cut inside the last frames", indexEnd - 3 * frame - 1000},
      {"cut far back", indexEnd / 3},
  };
  long longest = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = b.Path(std::string("cut") + std::to_string(&c - cases));
    fs::create_directories(folder);
    const std::string file = folder + "/" + kKilledCapture;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(part.data()), std::streamsize(c.size));
    std::ofstream(CaptureIndexPath(file), std::ios::binary)
        .write(reinterpret_cast<const char*>(index.data()), std::streamsize(index.size()));
    const std::vector<std::string> made = RecoverCaptureFiles(folder);
    ASSERT_EQ(made.size(), 1u);
    const std::string movie = folder + "/cut.mov";
    ASSERT_EQ(made[0], movie);
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(movie);
    // What was written stays, up to the end of what the file held.
    const size_t kept = std::min(c.size, written);
    ASSERT_GE(bytes.size(), kept);
    const std::ptrdiff_t data = (index[8] << 24 | index[9] << 16 | index[10] << 8 | index[11]) + 8;
    EXPECT_TRUE(std::equal(part.begin() + data, part.begin() + std::ptrdiff_t(kept), bytes.begin() + data));
    CapturedMovie m(movie);
    Media video = m.Of(VideoMediaType);
    ASSERT_NE(video, nullptr);
    const long n = m.Samples(VideoMediaType);
    EXPECT_GT(n, 0);
    for (long i = 0; i < n; ++i) {
      long offset = 0, size = 0;
      ASSERT_EQ(GetMediaSampleReference(video, &offset, &size, MovieTime(i), nullptr, nullptr,
                                        nullptr, nullptr, 1, nullptr, nullptr),
                noErr);
      ASSERT_LE(uint64_t(offset) + uint64_t(size), c.size) << "frame " << i;
    }
    if (&c == cases) {
      longest = n;
    } else {
      EXPECT_LT(n, longest);
      EXPECT_GE(n, long(c.size / frame) - 40);  // no more lost than the last group and chunk
    }
  }
}

// An index that cannot be written aside (a folder in the way of its file)
// never holds the capture up: no step of it waits for the index, the
// capture keeps every frame, and its status says the index failed.
TEST(CaptureContext, AnIndexThatCannotBeWrittenNeverStallsTheCapture) {
  namespace fs = std::filesystem;
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  const std::string path = b.Path("noindex.mov");
  fs::create_directories(CaptureIndexPath(path) + ".new");
  dvtest::CaptureRun run = dvtest::BeginCapture(b, "noindex.mov", kVideoAndSound);
  ASSERT_EQ(run.begin, 0);
  const double longest = LongestStep(b, run, 25 * 16);  // three index times
  EXPECT_EQ(run.idle, 0);
  EXPECT_LT(longest, 3.0) << "a step waited for the index";
  CaptureStatus status;
  ASSERT_EQ(GetCaptureStatus(b.Handle(), &status), 0);
  EXPECT_TRUE(status.indexFailed);
  dvtest::FinishCapture(b, run);
  EXPECT_EQ(run.finish, 0);
  CapturedMovie m(path);
  EXPECT_GE(m.Samples(VideoMediaType), 25 * 16);
}

// A disk slow to sync holds up only the worker that writes the index
// aside, never the capture: no step of it waits (the bus ring holds some
// three seconds of frames). The newest index is still written whole and
// named once the frames it names are on the disk, and recovery makes a
// movie of them.
TEST(CaptureContext, ADiskSlowToSyncNeverHoldsTheCaptureUp) {
  namespace fs = std::filesystem;
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  dvtest::CaptureRun run = dvtest::BeginCapture(b, "slow.mov.part", kVideoAndSound);
  ASSERT_EQ(run.begin, 0);
  // Indexes at five and ten seconds: the second comes while the worker
  // still syncs the first.
  gSlowSyncMs = 1500;
  const double longest = LongestStep(b, run, 25 * 10 + 12);
  const auto part = testsupport::ReadFileBytes(run.path);
  dvtest::FinishCapture(b, run);  // waits for the worker
  gSlowSyncMs = 0;
  EXPECT_EQ(run.idle, 0);
  EXPECT_LT(longest, 1.0) << "a step waited for the index's syncs";
  ASSERT_EQ(run.finish, 0);
  const auto index = testsupport::ReadFileBytes(CaptureIndexPath(run.path));
  EXPECT_FALSE(fs::exists(CaptureIndexPath(run.path) + ".new"));
  // Left as a capture killed then would leave them.
  const std::string folder = b.Path("killed");
  fs::create_directories(folder);
  const std::string file = folder + "/" + kKilledCapture;
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(part.data()), std::streamsize(part.size()));
  std::ofstream(CaptureIndexPath(file), std::ios::binary)
      .write(reinterpret_cast<const char*>(index.data()), std::streamsize(index.size()));
  ASSERT_EQ(RecoverCaptureFiles(folder), std::vector<std::string>{folder + "/cut.mov"});
  // The index of ten seconds, not the one of five.
  EXPECT_GE(CapturedMovie(folder + "/cut.mov").Samples(VideoMediaType), 25 * 9);
}

// Files of other programs beside captures are no captures: a download in
// progress ("movie.mov.part", empty yet or holding bytes, with or without a
// file named like an index beside it) is neither recovered nor removed,
// while a capture of ours cut short beside them is made a movie.
TEST(CaptureContext, RecoveryLeavesOtherProgramsFilesAlone) {
  namespace fs = std::filesystem;
  Bench b;
  b.DeckWithTape(30).SetPosition(100);
  dvtest::CaptureRun run = dvtest::BeginCapture(b, "cut.mov.part", kVideoAndSound);
  ASSERT_EQ(run.begin, 0);
  dvtest::RunCapture(b, run, 160);
  const auto part = testsupport::ReadFileBytes(run.path);
  dvtest::FinishCapture(b, run);
  const auto index = testsupport::ReadFileBytes(CaptureIndexPath(run.path));
  const std::string folder = b.Path("mixed");
  fs::create_directories(folder);
  const testsupport::ForeignFiles foreign(folder);
  auto put = [&](const std::string& leaf, const std::vector<uint8_t>& bytes) {
    std::ofstream(folder + "/" + leaf, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  const std::set<std::string> theirs = {"empty.mov.part", "film.mov.part", "film.mov.part.index",
                                        "film.mov.part.#Cix"};
  put("empty.mov.part", {});
  put("film.mov.part", part);
  put("film.mov.part.index", index);
  put("film.mov.part.#Cix", index);
  put(kKilledCapture, part);
  put(std::string(kKilledCapture) + ".#Cix", index);
  const std::vector<std::string> made = RecoverCaptureFiles(folder);
  EXPECT_EQ(made, std::vector<std::string>{folder + "/cut.mov"});
  EXPECT_EQ(foreign.Missing(), "");
  for (const std::string& leaf : theirs) EXPECT_TRUE(fs::exists(folder + "/" + leaf)) << leaf;
  EXPECT_EQ(testsupport::ReadFileBytes(folder + "/film.mov.part"), part);
  EXPECT_FALSE(fs::exists(folder + "/" + kKilledCapture));
}

// Another reader plays every sample of a range once: a capture long
// enough to be written aside on its way holds its pictures and its sound as
// one edit each, in both systems.
TEST(CaptureContext, AnotherReaderPlaysEverySampleOnce) {
  for (const bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    Bench b(pal);
    b.DeckWithTape(30).SetPosition(100);
    const dv::TimecodeValue in = dv::TimecodeFromFrameNumber(
        pal, dv::FrameNumberFromTimecode(pal, b.recording->startTimecode) + 3 * b.Fps() + 7);
    const dvtest::CaptureRun run = dvtest::CaptureRange(b, "long.mov", in, 250, kVideoAndSound);
    ASSERT_EQ(run.begin, 0);
    ASSERT_EQ(run.finish, 0);
    const long samples = long(dvtest::CapturedSound(run.path).size() / 4);
    ASSERT_GT(samples, 0);
    bool ok = false;
    const std::vector<uint8_t> sound = testsupport::DecodedSound(run.path, "0:a", "s16le", "", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(long(sound.size() / 4), samples);
    // One edit a track: edits joined within the sound would each start at a
    // whole unit of the movie's scale, between samples (2997 a second).
    const std::string trace = testsupport::Probe(run.path, "format=nb_streams", "-v trace");
    EXPECT_FALSE(std::regex_search(trace, std::regex("edit list [1-9]")))
        << "a track has more than one edit";
    const std::string frames =
        testsupport::Probe(run.path, "stream=nb_read_frames", "-count_frames -select_streams v:0");
    EXPECT_EQ(std::stol(frames), CapturedMovie(run.path).Samples(VideoMediaType));
  }
}

// An NTSC frame's sound starts up to a sample and a half before its time,
// by its place in the 48 kHz cadence; the movie counts a frame's sound from
// the sample nearest its time. A capture starting at any place of the
// cadence plays each frame that is on time (the frame of 1600 samples) from
// its own first sample, at the movie's sample of that frame's time.
TEST(CaptureContext, AFrameOnTimePlaysFromItsFirstSampleWhereverTheCaptureStarts) {
  constexpr int kFrames = 12;
  for (int place = 0; place < 5; ++place) {
    SCOPED_TRACE(testing::Message() << "first frame at place " << place << " of the cadence");
    Bench b(false);
    b.DeckWithTape(30).SetPosition(100);
    const int64_t first = 3 * 30 + place;  // from the recording's start, where its cadence starts
    const dv::TimecodeValue in = dv::TimecodeFromFrameNumber(
        false, dv::FrameNumberFromTimecode(false, b.recording->startTimecode) + first);
    const auto run = dvtest::CaptureRange(b, "cadence.mov", in, kFrames, kVideoAndSound);
    ASSERT_EQ(run.begin, 0);
    ASSERT_EQ(run.finish, 0);
    ASSERT_EQ(dvtest::TapeFrameOf(b, in), b.recording->start + first);
    const std::vector<uint8_t> sound = dvtest::CapturedSound(run.path);
    for (int64_t k = 0; k < kFrames; ++k) {
      if ((first + k) % 5 != 0) continue;
      const int64_t at = (k * 1001 * 48000 + 15000) / 30000;  // the movie's sample of frame k's time
      ASSERT_GT(int64_t(sound.size() / 4), at) << "frame " << k;
      dvtest::ExpectTone(sound.data() + 4 * size_t(at), 1, dv::AudioSampleStart(false, 48000, first + k), 48000);
    }
  }
}

// The frame the capture looks at for the sound's rate is its first, kept:
// a stream that starts with the capture is captured from its first frame.
TEST(CaptureContext, AStreamIsCapturedFromItsFirstFrame) {
  Bench b;
  b.DeckWithTape(30);
  const int64_t first = b.recording->start + 10;
  b.ReplayTape(first, 40);
  const dvtest::CaptureRun run = dvtest::CaptureFrames(b, "first.mov", kVideoAndSound, 20);
  ASSERT_EQ(run.begin, 0);
  ASSERT_EQ(run.finish, 0);
  dvtest::ExpectTapeFrames(b, run.path, first, run.frames);
}

TEST(CaptureContext, FramesLostOnTheBusAndDamagedAreCounted) {
  // Over the simulated bus, and over a replay of packets with the frames
  // lost and damaged on their way.
  for (bool replay : {false, true}) {
    SCOPED_TRACE(replay ? "replay" : "simulated bus");
    Bench b;
    dv::SimDeck& deck = b.DeckWithTape(30);
    deck.SetPosition(100);
    int frames = 150;
    if (replay) {
      frames = 35;
      b.ReplayTape(100, 45, [](int frame, std::vector<uint8_t>& packet) {
        if (frame >= 15 && frame < 18) return packet.size() == dv::kCipHeaderSize;
        if ((frame == 25 || frame == 26) && packet.size() > dv::kCipHeaderSize &&
            packet[9] >> 4 == 3) {
          packet.resize(200);  // the packets of its fourth DIF sequence cut short
        }
        return true;
      });
    } else {
      deck.LoseFrames(200, 3);
      deck.DamageFrames(210, 2);
    }
    dvtest::CaptureRun run = dvtest::BeginCapture(b, "lost.mov", kVideoAndSound);
    ASSERT_EQ(run.begin, 0);
    dvtest::RunCapture(b, run, frames);
    EXPECT_EQ(run.frames, frames);
    DVDMAStatistics stats;
    ASSERT_EQ(GetDMAStatistics(b.Handle(), &stats), 0);
    EXPECT_EQ(stats.lost, 3u);
    EXPECT_EQ(stats.damaged, 2u);
    EXPECT_EQ(stats.dropped, 0u);
    CaptureStatus status;
    GetCaptureStatus(b.Handle(), &status);
    EXPECT_TRUE(status.timecodeBreak);  // the timecode jumps over what was lost
    dvtest::FinishCapture(b, run);
  }
}

}  // namespace

namespace {

// Ranges of 1 to 20 frames, starting at every place in a buffer in turn:
// those that end before the capture's first buffer is full once wrote their
// sound where the first group then went.
class ShortRange : public testing::TestWithParam<bool> {};

TEST_P(ShortRange, HoldsEveryFrameAndItsSound) {
  const bool pal = GetParam();
  for (int frames = 1; frames <= 20; ++frames) {
    Bench b(pal);
    b.DeckWithTape(30).SetPosition(100);  // 2 s into the recording
    const int offset = frames * 3;        // some place in a buffer, another each time
    const dv::TimecodeValue in = dv::TimecodeFromFrameNumber(
        pal, dv::FrameNumberFromTimecode(pal, b.recording->startTimecode) + 3 * b.Fps() + offset);
    const auto run = dvtest::CaptureRange(b, "short.mov", in, frames, kVideoAndSound);
    SCOPED_TRACE(testing::Message() << frames << " frames");
    ASSERT_EQ(run.begin, 0);
    ASSERT_EQ(run.finish, 0);
    dvtest::ExpectTapeFrames(b, run.path, dvtest::TapeFrameOf(b, in), frames);
    if (HasFatalFailure()) return;
  }
  // And over a replay of the packets the deck sent, from a second before the in point.
  SCOPED_TRACE("replay");
  Bench b(pal);
  b.DeckWithTape(30);
  const int frames = 9;
  const dv::TimecodeValue in = dv::TimecodeFromFrameNumber(
      pal, dv::FrameNumberFromTimecode(pal, b.recording->startTimecode) + 2 * b.Fps() + 5);
  b.ReplayTape(b.recording->start + b.Fps(), int(b.Fps()) * 2, {});
  const auto run = dvtest::CaptureRange(b, "short.mov", in, frames, kVideoAndSound);
  ASSERT_EQ(run.begin, 0);
  ASSERT_EQ(run.finish, 0);
  dvtest::ExpectTapeFrames(b, run.path, dvtest::TapeFrameOf(b, in), frames);
}

INSTANTIATE_TEST_SUITE_P(Standards, ShortRange, testing::Bool(),
                         [](const auto& info) { return info.param ? "Pal" : "Ntsc"; });

}  // namespace
