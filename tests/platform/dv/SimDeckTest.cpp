#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "SimTestSupport.h"
#include "support/FileBytes.h"
#include "support/MakeMedia.h"
#include "support/ReadMedia.h"
#include "support/TempFolder.h"

namespace {

struct Row {
  const char* name;
  dv::SimDeckProfile profile;
  std::vector<uint8_t> setup;  // a CONTROL command sent first (empty: none)
  int64_t position;
  bool protect;
  std::vector<uint8_t> command;
  std::vector<uint8_t> response;  // the bytes expected back
};

dv::SimDeckProfile With(void (*change)(dv::SimDeckProfile&)) {
  dv::SimDeckProfile p;
  change(p);
  return p;
}

TEST(SimDeck, AnswersEachCommandByItsState) {
  const Row rows[] = {
      {"play from stop", {}, {}, 0, false, {0x00, 0x20, 0xC3, 0x75}, {0x09, 0x20, 0xC3, 0x75}},
      {"fast play from stop", {}, {}, 0, false, {0x00, 0x20, 0xC3, 0x3F}, {0x0A, 0x20, 0xC3, 0x3F}},
      {"fast play from play",
       {},
       {0x00, 0x20, 0xC3, 0x75},
       0,
       false,
       {0x00, 0x20, 0xC3, 0x3F},
       {0x09, 0x20, 0xC3, 0x3F}},
      {"frame step without steps",
       With([](auto& p) { p.noFrameStep = true; }),
       {},
       0,
       false,
       {0x00, 0x20, 0xC3, 0x30},
       {0x08, 0x20, 0xC3, 0x30}},
      {"record on a protected tape",
       {},
       {},
       0,
       true,
       {0x00, 0x20, 0xC2, 0x75},
       {0x0A, 0x20, 0xC2, 0x75}},
      {"unknown operand", {}, {}, 0, false, {0x00, 0x20, 0xC4, 0x11}, {0x08, 0x20, 0xC4, 0x11}},
      {"state at stop", {}, {}, 0, false, {0x01, 0x20, 0xD0, 0x7F}, {0x0C, 0x20, 0xC4, 0x60}},
      {"state while playing",
       {},
       {0x00, 0x20, 0xC3, 0x75},
       0,
       false,
       {0x01, 0x20, 0xD0, 0x7F},
       {0x0C, 0x20, 0xC3, 0x75}},
      {"play X1",
       With([](auto& p) { p.reportsX1 = true; }),
       {0x00, 0x20, 0xC3, 0x75},
       0,
       false,
       {0x01, 0x20, 0xD0, 0x7F},
       {0x0C, 0x20, 0xC3, 0x38}},
      {"timecode on blank tape",
       {},
       {},
       0,
       false,
       {0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF},
       {0x0C, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"timecode in a recording",
       {},
       {},
       100 + 25 * 41 + 7,
       false,
       {0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF},
       {0x0C, 0x20, 0x51, 0x71, 0x07, 0x41, 0x00, 0x10}},
      {"timecode while winding",
       With([](auto& p) { p.noTimecodeWhileWinding = true; }),
       {0x00, 0x20, 0xC4, 0x65},
       500,
       false,
       {0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF},
       {0x0A, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"another subunit", {}, {}, 0, false, {0x01, 0x28, 0xD0, 0x7F}, {0x08, 0x28, 0xD0, 0x7F}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dvsim::Bus b;
    dv::SimDeck& deck = b.Deck(row.profile);
    deck.CurrentTape()->writeProtected = row.protect;
    deck.SetPosition(row.position);
    ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
    ASSERT_EQ(StartDVFWSession(deck.Ref()), kDVFWNoErr);
    if (!row.setup.empty()) {
      std::vector<uint8_t> setup = row.setup;
      DoDVFWFCP(setup.data(), 4, 0, deck.Ref());
      b.clock.Advance(600);  // past the transition
    }
    std::vector<uint8_t> frame = row.command;
    ASSERT_EQ(DoDVFWFCP(frame.data(), uint32_t(frame.size()), 0, deck.Ref()), kDVFWNoErr);
    EXPECT_EQ(frame, row.response);
  }
}

TEST(SimDeck, ModesChangeAfterTheTransitionAndTheTapeCoastsWhenSlowing) {
  dvsim::Bus b;
  dv::SimDeck& deck = b.Deck();
  deck.SetPosition(1000);
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  StartDVFWSession(deck.Ref());
  uint8_t play[4] = {0x00, 0x20, 0xC3, 0x75};
  DoDVFWFCP(play, 4, 0, deck.Ref());
  b.clock.Advance(400);
  b.bus->CatchUp();
  EXPECT_EQ(deck.StateOperand(), 0x60);  // still stopped: the change takes half a second
  EXPECT_EQ(deck.Position(), 1000);
  b.clock.Advance(100 + 40 * 50);
  b.bus->CatchUp();
  EXPECT_EQ(deck.StateOperand(), 0x75);
  EXPECT_NEAR(deck.Position(), 1050, 1);
  uint8_t pause[4] = {0x00, 0x20, 0xC3, 0x7D};
  DoDVFWFCP(pause, 4, 0, deck.Ref());
  const double before = deck.Position();
  b.clock.Advance(5000);
  b.bus->CatchUp();
  // Half a second of play in transition, then 24 frames of coasting.
  EXPECT_NEAR(deck.Position() - before, 12.5 + 24, 1.5);
  // Winding emits no frames and runs to the end of the tape, where the deck stops.
  uint8_t wind[4] = {0x00, 0x20, 0xC4, 0x75};
  DoDVFWFCP(wind, 4, 0, deck.Ref());
  const uint64_t emitted = deck.FramesEmitted();
  b.clock.Advance(60000);
  b.bus->CatchUp();
  EXPECT_EQ(deck.Position(), 9999);
  EXPECT_EQ(deck.StateOperand(), 0x60);
  EXPECT_EQ(deck.FramesEmitted(), emitted);
}

// A deck stopped from play lets go of the tape: its timecode stands with the
// last picture it sent instead of running on without pictures.
TEST(SimDeck, AStopLeavesTheTimecodeWithTheLastPicture) {
  dvsim::Bus b;
  dv::SimDeck& deck = b.Deck();
  deck.SetPosition(1000);
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  StartDVFWSession(deck.Ref());
  uint8_t play[4] = {0x00, 0x20, 0xC3, 0x75};
  DoDVFWFCP(play, 4, 0, deck.Ref());
  b.clock.Advance(2500);
  b.bus->CatchUp();
  ASSERT_EQ(deck.StateOperand(), 0x75);
  uint8_t stop[4] = {0x00, 0x20, 0xC4, 0x60};
  DoDVFWFCP(stop, 4, 0, deck.Ref());
  const double before = deck.Position();
  b.clock.Advance(5000);
  b.bus->CatchUp();
  EXPECT_EQ(deck.StateOperand(), 0x60);
  // Half a second of play in transition (its pictures sent), then nothing.
  EXPECT_NEAR(deck.Position() - before, 12.5, 1.5);
}

// The simulated deck tells where its tape's recording ends: the timecode
// of the last frame recorded, also of frames a deck recorded past it; a
// blank tape has none.
TEST(SimDeck, TellsWhereTheTapesRecordingEnds) {
  dvsim::Bus b;
  dv::SimDeck& deck = b.Deck();  // 1500 frames from 10:00:00:00
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  ASSERT_EQ(StartDVFWSession(deck.Ref()), kDVFWNoErr);
  uint8_t hmsf[4] = {};
  ASSERT_EQ(GetDVFWTapeEnd(hmsf, deck.Ref()), kDVFWNoErr);
  EXPECT_EQ(std::vector<uint8_t>(hmsf, hmsf + 4), (std::vector<uint8_t>{10, 0, 59, 24}));
  EXPECT_EQ(GetDVFWTapeEnd(nullptr, deck.Ref()), kDVFWBadParam);
  deck.InsertTape(std::make_shared<dv::Tape>("blank", false, 5000));
  EXPECT_EQ(GetDVFWTapeEnd(hmsf, deck.Ref()), kDVFWRegionError);
}

TEST(SimDeck, FaultsAnswerBusyTimeoutAndLateResponsesUntilFlushed) {
  dvsim::Bus b;
  dv::SimDeck& deck = b.Deck();
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  StartDVFWSession(deck.Ref());
  deck.Busy({0x01, 0xD0, -1}, 2);
  uint8_t status[4] = {0x01, 0x20, 0xD0, 0x7F};
  EXPECT_EQ(DoDVFWFCP(status, 4, 0, deck.Ref()), kDVFWBusy);
  EXPECT_EQ(DoDVFWFCP(status, 4, 0, deck.Ref()), kDVFWBusy);
  EXPECT_EQ(DoDVFWFCP(status, 4, 0, deck.Ref()), kDVFWNoErr);
  EXPECT_EQ(b.clock.Now(), 6u);  // each exchange costs 2 ms

  deck.Timeout({0x01, 0xD0, -1}, 1, true);
  uint8_t first[4] = {0x01, 0x20, 0xD0, 0x7F};
  EXPECT_EQ(DoDVFWFCP(first, 4, 0, deck.Ref()), kDVFWFcpTimeout);
  EXPECT_EQ(b.clock.Now(), 106u);
  uint8_t tc[8] = {0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(DoDVFWFCP(tc, 8, 0, deck.Ref()), kDVFWNoErr);
  EXPECT_EQ(tc[2], 0xC4);  // the late status answer, not a timecode
  deck.Timeout({0x01, 0xD0, -1}, 1, true);
  DoDVFWFCP(first, 4, 0, deck.Ref());
  EXPECT_EQ(FlushDVFWGRF(deck.Ref()), kDVFWNoErr);
  uint8_t again[8] = {0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF};
  DoDVFWFCP(again, 8, 0, deck.Ref());
  EXPECT_EQ(again[2], 0x51);

  deck.Respond({0x01, 0x51, -1}, 0x0F, {}, 1);
  uint8_t interim[8] = {0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF};
  DoDVFWFCP(interim, 8, 0, deck.Ref());
  EXPECT_EQ(interim[0], 0x0F);
}

}  // namespace

namespace {

// Frames as another program writes them: timecode in every subcode sync
// block, the video packs repeated through the VAUX slots, all saying
// 12:34:56:07 recorded on 1999-01-02.
class ForeignSource final : public dv::FrameSource {
 public:
  explicit ForeignSource(bool pal) : pal_(pal) {}
  bool Pal() const override { return pal_; }
  void Frame(int64_t index, uint8_t* out) const override {
    dv::SyntheticSource(pal_)->Frame(index, out);
    const uint8_t timecode[5] = {0x13, 0x07, 0x56, 0x34, 0x12};
    const uint8_t vaux[4][5] = {{0x60, 0, 0, 0, 0},
                                {0x61, 0, 0, 0, 0},
                                {0x62, 0xFF, 0xC2, 0x01, 0x99},
                                {0x63, 0xFF, 0x80, 0x80, 0xC0}};
    for (int s = 0; s < dv::SequenceCount(pal_); ++s) {
      for (int i = 0; i < 12; ++i)
        std::memcpy(
            out + size_t(s) * dv::kSequenceSize + (1 + i / 6) * dv::kBlockSize + 6 + 8 * (i % 6),
            timecode, 5);
      for (int group : {0, 9, 15, 24, 30, 39}) {
        for (int k = 0; k < 4; ++k) {
          const int slot = group + k;
          std::memcpy(out + size_t(s) * dv::kSequenceSize + (3 + slot / 15) * dv::kBlockSize + 3 +
                          5 * (slot % 15),
                      vaux[k], 5);
        }
      }
    }
  }

 private:
  bool pal_;
};

TEST(SimTape, AFrameFromElsewhereCarriesOnlyTheTapesTimecodeAndDate) {
  for (bool pal : {true, false}) {
    for (bool hasTimecode : {true, false}) {
      dv::Tape tape("T", pal, 1000);
      dv::Recording r;
      r.length = 500;
      r.hasTimecode = hasTimecode;
      r.startTimecode = {1, 0, 0, 0, !pal};
      r.when = {2003, 6, 14, 6, 10, 30, 0};
      r.source = std::make_shared<ForeignSource>(pal);
      tape.AddRecording(r);
      std::vector<uint8_t> frame(dv::FrameSize(pal));
      tape.FrameAt(60, frame.data());
      // Every pack of these kinds says what the tape's own places say.
      int timecodes = 0;
      for (uint8_t id : {dv::kPackTimecode, dv::kPackVideoDate, dv::kPackVideoTime}) {
        const uint8_t* own = frame.data() + dv::PackPlaces(pal, id)[0];
        for (uint32_t at : dv::EveryPackPlace(pal)) {
          if (frame[at] != id) continue;
          timecodes += id == dv::kPackTimecode;
          EXPECT_EQ(std::memcmp(frame.data() + at, own, 5), 0)
              << (pal ? "PAL" : "NTSC") << " pack " << int(id) << " at " << at;
        }
      }
      // Restamped where they stood, but for the two sync blocks our date and time take.
      EXPECT_EQ(timecodes, hasTimecode ? 10 * dv::SequenceCount(pal) : 0);
      EXPECT_EQ(frame[dv::PackPlaces(pal, dv::kPackVideoDate)[0] + 4], 0x03);  // 2003
    }
  }
}

// A DV file on the tape plays as it is: its pictures and its own sound at
// its own rate, under the tape's timecode. What the deck sends, written out,
// reads as the file's sound.
TEST(SimTape, AFileOnTheTapePlaysItsOwnPicturesAndSound) {
  // (ffmpeg writes NTSC DV files at 48 kHz only.)
  for (const auto& [pal, rate] : {std::pair{true, 32000}, std::pair{false, 48000}}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    testsupport::TempFolder folder("simtape");
    const std::string source = folder / "source.dv";
    std::string said;
    ASSERT_TRUE(testsupport::MakeMedia(
        source, testsupport::DVStream(pal ? testsupport::kPAL : testsupport::kNTSC)
                    .Seconds("0.4")
                    .Sound(rate, 2)
                    .Tone(700)
                    .SoundResampledTo(rate),
        &said))
        << said;
    const std::vector<uint8_t> file = testsupport::ReadFileBytes(source);
    const size_t size = dv::FrameSize(pal);
    ASSERT_GE(file.size(), 10 * size);
    dv::Tape tape("T", pal, 1000);
    dv::Recording r;
    r.start = 20;
    r.length = 10;
    r.startTimecode = {1, 0, 0, 0, !pal};
    r.audio = {pal ? 48000 : 32000, false};  // the tape's own tone, at another rate
    r.source = dv::DvFileSource(source);
    ASSERT_NE(r.source, nullptr);
    tape.AddRecording(r);
    std::vector<uint8_t> played;
    std::vector<uint8_t> frame(size);
    for (int k = 0; k < 10; ++k) {
      ASSERT_TRUE(tape.FrameAt(20 + k, frame.data()));
      const uint8_t* want = file.data() + size_t(k) * size;
      for (size_t b = 0; b < size; b += dv::kBlockSize) {
        const int section = frame[b] >> 5;
        if (section == 4) {  // video
          ASSERT_EQ(std::memcmp(frame.data() + b, want + b, dv::kBlockSize), 0) << k << " " << b;
        } else if (section == 3) {  // sound: the samples
          ASSERT_EQ(std::memcmp(frame.data() + b + dv::kAudioDataOffset,
                                want + b + dv::kAudioDataOffset, dv::kAudioDataBytes),
                    0)
              << k << " " << b;
        }
      }
      dv::TimecodeValue tc;
      ASSERT_TRUE(tape.TimecodeAt(20 + k, &tc));
      EXPECT_EQ(tc.frames, k);
      played.insert(played.end(), frame.begin(), frame.end());
    }
    const std::string out =
        folder.File("played.dv", std::string(played.begin(), played.end()));
    EXPECT_EQ(testsupport::Probe(out, "stream=sample_rate", "-select_streams a:0"),
              std::to_string(rate) + "\n");
  }
}

}  // namespace

namespace {

// What a deck records onto the tape reads back from the file it is kept in
// as a DV stream: the frames recorded in tape order, the last one at a place
// standing.
TEST(SimTape, WhatIsRecordedReadsBackAsADvFile) {
  const struct {
    const char* what;
    std::vector<std::pair<int64_t, uint8_t>> recorded;  // place, the frame's fill
    std::vector<uint8_t> file;                           // the fills of the file's frames
  } cases[] = {
      {"in order", {{10, 1}, {11, 2}, {12, 3}}, {1, 2, 3}},
      {"a place before the first", {{20, 1}, {21, 2}, {19, 3}}, {3, 1, 2}},
      {"a place recorded again", {{10, 1}, {11, 2}, {10, 4}}, {4, 2}},
  };
  const size_t size = dv::FrameSize(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempFolder folder("recorded");
    const std::string path = folder / "recorded.dv";
    dv::Tape tape("T", true, 100);
    tape.KeepRecordedIn(path);
    for (const auto& [place, fill] : c.recorded) {
      const std::vector<uint8_t> frame(size, fill);
      tape.Record(place, frame.data());
    }
    std::vector<uint8_t> expected;
    for (uint8_t fill : c.file) expected.insert(expected.end(), size, fill);
    EXPECT_TRUE(testsupport::ReadFileBytes(path) == expected);
  }
}

}  // namespace
