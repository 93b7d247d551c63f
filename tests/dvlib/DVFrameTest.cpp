/*
 * Decodes and builds DV frames held in memory and checks the results against values worked out by
 * hand. Most tests start from a synthetic tape frame, overwrite or erase single packs in it, and
 * ask the library to read them back, so each expectation depends on the bytes just stamped. The
 * audio tests extract samples and compare them with the tape's tones, and the last one queues them
 * to a recording sink. The parsing tests need no driver, only a handle whose layout and audio
 * tables were opened first and are closed before it is disposed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DVTestBench.h"
#include "dvlib/AudioMonitor.h"
#include "dvlib/AudioOut.h"
#include "dvlib/DVFrame.h"
#include "dv/DifStamp.h"

namespace {

// A driverless handle with the frame layout and audio tables, and a frame
// from a tape recorded on 2003-06-14 from 01:00:00:00.
struct Frames {
  // The handle must exist before the layout and tables can be attached to it; the destructor
  // undoes the three steps in reverse.
  explicit Frames(bool pal = true, dv::AudioFormat audio = {})
      : pal(pal), tape("T", pal, 1000), frame(dv::FrameSize(pal)) {
    NewDVHandle(&h, false, pal);
    AcquireDVFrameLayout(h);
    OpenDVAudioTables(h);
    dv::Recording r;
    r.length = 900;
    // The last field is the drop-frame flag, set for NTSC only.
    r.startTimecode = {1, 0, 0, 0, !pal};
    r.when = {2003, 6, 14, 6, 10, 30, 0};
    r.audio = audio;
    tape.AddRecording(r);
    tape.FrameAt(0, frame.data());
  }
  ~Frames() {
    CloseDVAudioTables(h);
    ReleaseDVFrameLayout(h);
    DisposeDVHandle(&h);
  }
  void Pack(const std::vector<uint8_t>& bytes) { dv::StampPack(frame, pal, bytes.data()); }
  bool pal;
  dv::Tape tape;
  std::vector<uint8_t> frame;
  DVHandle h = nullptr;
};

// Packs are repeated through the frame and the reader takes a vote. With 10 odd copies of 36 the
// tape's hour 0x01 wins, with 26 the odd hour 0x02 does.
TEST(DVFrame, APackIsWhatMostPlacesSay) {
  Frames f;
  const auto places = dv::PackPlaces(true, dv::kPackTimecode);
  const uint8_t odd[5] = {0x13, 0x05, 0x00, 0x00, 0x02};
  for (size_t i = 0; i < 10; ++i)
    std::memcpy(f.frame.data() + places[i], odd, 5);  // 10 of 36 disagree
  uint8_t pack[5];
  bool found = false;
  ASSERT_EQ(FindDVPack(f.h, f.frame.data(), dv::kPackTimecode, pack, &found), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(pack[4], 0x01);
  for (size_t i = 10; i < 26; ++i) std::memcpy(f.frame.data() + places[i], odd, 5);  // 26 of 36 now
  FindDVPack(f.h, f.frame.data(), dv::kPackTimecode, pack, &found);
  EXPECT_EQ(pack[4], 0x02);
  // Filling 8 of the odd copies with 0xFF leaves 18 odd ones against 10 originals.
  for (size_t i = 0; i < 8; ++i)
    std::memset(f.frame.data() + places[i], 0xFF, 5);  // 18 against 18: the first wins
  FindDVPack(f.h, f.frame.data(), dv::kPackTimecode, pack, &found);
  EXPECT_EQ(pack[4], 0x02);
  dv::ClearPack(f.frame, true, dv::kPackTimecode);
  // A pack erased everywhere shows in found, so callers have to look at it.
  FindDVPack(f.h, f.frame.data(), dv::kPackTimecode, pack, &found);
  EXPECT_FALSE(found);
}

// Pack bytes after the id are frames, seconds, minutes and hours in BCD. In 0x44 the bit 0x40 is
// the drop-frame flag, leaving frame 04. The 0x29 row lacks that bit and still expects a
// semicolon, so the separator follows the handle's format.
TEST(DVFrame, TimecodesOutsideTheDayOrTheSecondAreRefused) {
  struct {
    bool pal;
    std::vector<uint8_t> pack;
    DVErr result;
    const char* text;
  } rows[] = {
      {true, {0x13, 0x04, 0x03, 0x02, 0x01}, 0, "01:02:03:04"},
      {false, {0x13, 0x44, 0x03, 0x02, 0x01}, 0, "01:02:03;04"},
      {false, {0x13, 0x29, 0x59, 0x59, 0x23}, 0, "23:59:59;29"},
      {true, {0x13, 0x00, 0x00, 0x00, 0x24}, kDVNoPack, nullptr},  // 24:00:00:00
      {true, {0x13, 0x25, 0x00, 0x00, 0x01}, kDVNoPack, nullptr},  // no 25th frame in PAL
      {true, {0x13, 0x00, 0x60, 0x00, 0x01}, kDVNoPack, nullptr},
      {true, {0x13, 0x0A, 0x00, 0x00, 0x01}, kDVNoPack, nullptr},  // not a decimal digit
  };
  for (const auto& r : rows) {
    Frames f(r.pal);
    f.Pack(r.pack);
    uint8_t tc[4];
    // A Pascal string: a length byte and eleven characters fill the twelve bytes exactly.
    unsigned char text[12] = {};
    ASSERT_EQ(GetDVFrameTimecode(f.h, f.frame.data(), tc, text), r.result)
        << std::hex << int(r.pack[1]);
    if (r.text) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), r.text);
    }
  }
}

TEST(DVFrame, RecordingDateAndTimeFallBackToTheVideoPacks) {
  Frames f;
  uint8_t date[4], time[4];
  ASSERT_EQ(GetDVRecordingDate(f.h, f.frame.data(), date), 0);
  EXPECT_EQ(std::vector<uint8_t>(date, date + 4), (std::vector<uint8_t>{14, 6, 6, 3}));
  ASSERT_EQ(GetDVRecordingTime(f.h, f.frame.data(), time), 0);
  EXPECT_EQ(std::vector<uint8_t>(time, time + 4), (std::vector<uint8_t>{10, 30, 0, 100}));
  dv::ClearPack(f.frame, true, dv::kPackAudioDate);
  // Day and month of 0xFF read as 0, while the weekday's three bits, all set, read as 7. The year
  // alone is enough for success.
  f.Pack({0x62, 0xFF, 0xFF, 0xFF, 0x04});  // a date with only its year
  ASSERT_EQ(GetDVRecordingDate(f.h, f.frame.data(), date), 0);
  EXPECT_EQ(std::vector<uint8_t>(date, date + 4), (std::vector<uint8_t>{0, 7, 0, 4}));
  dv::ClearPack(f.frame, true, dv::kPackVideoDate);
  EXPECT_EQ(GetDVRecordingDate(f.h, f.frame.data(), date), kDVNoPack);
  dv::ClearPack(f.frame, true, dv::kPackAudioTime);
  // Unlike the date above, a time pack with no field filled in counts as no pack.
  f.Pack({0x63, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(GetDVRecordingTime(f.h, f.frame.data(), time), kDVNoPack);
}

// The low six bits of af are added to a minimum for the format and rate: 1896 + 0x18 (24) = 1920
// for PAL at 48000, 1580 + 0x14 (20) = 1600 for NTSC. Sums beyond the largest legal count are cut
// to it.
TEST(DVFrame, AudioInfoStaysWithinTheStandardsBounds) {
  struct {
    bool pal;
    uint8_t af, rateCode;
    DVErr result;
    int32_t rate, frames;
  } rows[] = {
      {true, 0x18, 0, 0, 48000, 1920},
      {false, 0x14, 0, 0, 48000, 1600},
      {true, 0x10, 2, 0, 32000, 1280},
      {true, 0x3F, 0, 0, 48000, 1944},  // 1896 + 63 would run past the shuffle table
      {false, 0x3F, 1, 0, 44100, 1489},
      {true, 0x00, 3, kDVNoPack, 0, 0},
  };
  for (const auto& r : rows) {
    Frames f(r.pal);
    // The rate code sits in bits 3 to 5 of the last byte, so code 2 gives 0x90.
    f.Pack({0x50, uint8_t(0xC0 | r.af), 0x00, 0xE0, uint8_t(0x80 | r.rateCode << 3)});
    DVAudioInfo info;
    ASSERT_EQ(GetDVAudioInfo(f.h, f.frame.data(), &info), r.result);
    // A refused pack gives no values to compare.
    if (r.result) continue;
    EXPECT_EQ(info.rate, r.rate);
    EXPECT_EQ(info.sampleFrames, r.frames);
  }
}

// Speeds are 16.16 fixed point: 65536 is normal speed, 16384 a quarter, 229376 is 3.5 and 1114112
// is 17 times. 0x20 and 0xA0 differ in the top bit only and give the same speed. Code 0x7F
// succeeds with -1, so a caller must check the value as well as the result.
TEST(DVFrame, PlaySpeedDecodesTheSourceControlPack) {
  struct {
    uint8_t code;
    int32_t speed;
  } rows[] = {{0x20, 65536}, {0xA0, 65536},  {0x78, 65536},   {0x00, 0}, {0x01, 2048},
              {0x0E, 16384}, {0x3C, 229376}, {0x61, 1114112}, {0x7F, -1}};
  for (const auto& r : rows) {
    Frames f;
    f.Pack({0x51, 0xFF, 0xFF, r.code, 0xFF});
    int32_t speed = 0;
    ASSERT_EQ(GetDVPlaySpeed(f.h, f.frame.data(), &speed), 0);
    EXPECT_EQ(speed, r.speed) << std::hex << int(r.code);
  }
  Frames f;
  dv::ClearPack(f.frame, true, dv::kPackAudioControl);
  int32_t speed = 0;
  EXPECT_EQ(GetDVPlaySpeed(f.h, f.frame.data(), &speed), kDVNoPack);
}

// Extracted audio is big-endian. The cast restores the sign: bytes FF FE make 65534, which becomes
// -2.
int16_t BE(const uint8_t* p) { return int16_t(p[0] << 8 | p[1]); }

TEST(DVFrame, AudioComesOutInTheChannelsTheOptionsAsk) {
  Frames stereo(true, {48000, false});
  // Room for the largest PAL count with four 16-bit channels, so every call below can share it.
  std::vector<uint8_t> out(1944 * 8);
  ASSERT_EQ(ExtractDVAudio(stereo.h, out.data(), stereo.frame.data(), 1920, 48000, kDVCaptureCh12),
            0);
  for (int n = 0; n < 1920; n += 7) {
    ASSERT_EQ(BE(&out[4 * size_t(n)]), dv::Tape::Tone(0, n, 48000));
    ASSERT_EQ(BE(&out[4 * size_t(n) + 2]), dv::Tape::Tone(1, n, 48000));
  }
  // One channel alone still gives stereo output, with the same sample on both sides; byte 40 is
  // sample frame 10 at four bytes each.
  ExtractDVAudio(stereo.h, out.data(), stereo.frame.data(), 1920, 48000, kDVCaptureCh2);
  EXPECT_EQ(BE(&out[40]), dv::Tape::Tone(1, 10, 48000));
  EXPECT_EQ(BE(&out[42]), dv::Tape::Tone(1, 10, 48000));

  Frames four(true, {32000, true});
  // Four-channel sound is stored in 12 bits, so the expected tone must go through the same lossy
  // round trip.
  auto twelve = [](int c, int n) {
    return dv::Expand12To16(dv::Compress16To12(dv::Tape::Tone(c, n, 32000)));
  };
  ExtractDVAudio(four.h, out.data(), four.frame.data(), 1280, 32000, kDVCaptureCh34);
  EXPECT_EQ(BE(&out[4 * 100]), twelve(2, 100));
  EXPECT_EQ(BE(&out[4 * 100 + 2]), twelve(3, 100));
  // Both pairs (the two-pair audio modes): four channels a sample frame.
  ASSERT_EQ(DVCaptureChannels(kDVCaptureCh12 | kDVCaptureCh34), 4);
  ExtractDVAudio(four.h, out.data(), four.frame.data(), 1280, 32000,
                 kDVCaptureCh12 | kDVCaptureCh34);
  // Four channels take 8 bytes a sample frame; 1279 is the last one, which shows the whole count
  // was written.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(BE(&out[8 * 1279 + 2 * size_t(c)]), twelve(c, 1279));
}

TEST(DVFrame, ErrorSamplesAndOversizedCountsAreHandledSafely) {
  Frames f(true, {48000, false});
  const uint32_t at = dv::AudioSampleOffset16(true, 0, 5);
  // 0x8000 is the DV error code for a 16-bit sample, here in sample frame 5 of the first channel;
  // it must come out as silence.
  f.frame[at] = 0x80, f.frame[at + 1] = 0x00;
  // 5000 sample frames would need 20000 bytes, and this holds 7776. The 0xAA fill proves that the
  // zero read at byte 20 was written.
  std::vector<uint8_t> out(1944 * 4, 0xAA);
  // A count beyond the frame's table is cut to it.
  ASSERT_EQ(ExtractDVAudio(f.h, out.data(), f.frame.data(), 5000, 48000, kDVCaptureCh12), 0);
  EXPECT_EQ(BE(&out[20]), 0);
}

// State 2 is tape and 1 is camera; tape is also the answer before a frame has been seen.
TEST(DVFrame, TapeStateTurnsToCameraWhenTheClockRunsAndTheTimecodeStands) {
  dvtest::Bench b;
  dv::SimDeckProfile camera;
  camera.camera = true;
  b.bus->AddDeck(camera);
  DVHandle h = nullptr;
  NewDVHandle(&h, false, true);
  AcquireDVFrameLayout(h);
  EXPECT_EQ(GetDVTapeState(h), 2);
  std::vector<uint8_t> frame(dv::kPalFrameSize);
  dv::SyntheticSource(true)->Frame(0, frame.data());
  // The recording clock gains a second each time while the timecode stays put. The first frame
  // only gives a reference, so the third advance, at i = 3, turns the state.
  for (int i = 0; i < 4; ++i) {
    dv::StampTimecode(frame, true, {0, 0, 5, 0});
    dv::StampRecording(frame, true, {2003, 6, 14, 6, 10, 30, i});
    UpdateDVTapeState(h, frame.data(), kDVNoErr);
    EXPECT_EQ(GetDVTapeState(h), i > 2 ? 1 : 2) << i;
  }
  UpdateDVTapeState(h, frame.data(), 2);  // fast play forward reads as tape
  EXPECT_EQ(GetDVTapeState(h), 2);
  dv::StampRecording(frame, true, {2003, 6, 14, 6, 10, 31, 0});
  UpdateDVTapeState(h, frame.data(), 7);
  EXPECT_EQ(GetDVTapeState(h), 1);
  // At 60 ticks a second this is 126 ticks, past the limit, and the state falls back to tape.
  b.Run(2100);  // no frame for more than 120 ticks
  EXPECT_EQ(GetDVTapeState(h), 2);
  ReleaseDVFrameLayout(h);
  DisposeDVHandle(&h);
}

TEST(DVFrame, HeaderBlocksAreWrittenPerSequence) {
  std::vector<uint8_t> frame(dv::kNtscFrameSize);
  // Flips on each call, so the caller must carry it from one frame to the next.
  uint16_t toggle = 0;
  ASSERT_EQ(InitDVFrameHeaders(frame.data(), &toggle, false), 0);
  EXPECT_EQ(toggle, 1);
  const uint8_t first[8] = {0x1F, 0x07, 0x00, 0x3F, 0x18, 0x78, 0x78, 0x78};
  const uint8_t third[8] = {0x1F, 0x27, 0x00, 0x3F, 0x08, 0x78, 0x78, 0x78};
  EXPECT_EQ(std::memcmp(frame.data(), first, 8), 0);
  EXPECT_EQ(std::memcmp(frame.data() + 2 * dv::kSequenceSize, third, 8), 0);
  std::vector<uint8_t> pal(dv::kPalFrameSize);
  InitDVFrameHeaders(pal.data(), &toggle, true);
  EXPECT_EQ(toggle, 0);
  EXPECT_EQ(pal[3], 0xBF);
  // The sequence number fills the high four bits: the last of PAL's twelve, 11, gives 0xB7.
  EXPECT_EQ(pal[11 * dv::kSequenceSize + 1], 0xB7);
}

TEST(AudioMonitor, ThreeBuffersGoRoundAndStopTakesThemBack) {
  RecordingAudioOut sink;
  // The sink keeps what it is given until Release, which makes the monitor run out of buffers.
  sink.SetHolding(true);
  SetAudioOut(&sink);
  Frames f(true, {48000, false});
  ASSERT_EQ(OpenAudioMonitor(f.h), 0);
  std::vector<uint8_t> pcm(1920 * 4);
  ExtractDVAudio(f.h, pcm.data(), f.frame.data(), 1920, 48000, kDVCaptureCh12);
  // A sound that finds no free buffer is dropped and still returns 0.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(QueueMonitorSound(f.h, pcm.data(), 1920, 48000), 0);
  EXPECT_EQ(sink.Buffers(), 3u);  // the fourth found no free buffer
  EXPECT_EQ(AudioMonitorFreeBuffers(f.h), 0);
  // Index 3 is the right channel of sample frame 1, read without BE.
  EXPECT_EQ(sink.Samples()[3], dv::Tape::Tone(1, 1, 48000));  // native order now
  EXPECT_EQ(sink.LastRate(), 48000);
  sink.Release();
  EXPECT_EQ(AudioMonitorFreeBuffers(f.h), 1);
  EXPECT_EQ(StopAudioMonitor(f.h), 0);
  EXPECT_EQ(AudioMonitorFreeBuffers(f.h), 3);
  EXPECT_EQ(sink.Held(), 0u);
  EXPECT_EQ(CloseAudioMonitor(f.h), 0);
  // The sink is a local, so it must be detached before it goes out of scope.
  SetAudioOut(nullptr);
}

}  // namespace
