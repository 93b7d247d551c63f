#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "DVTestBench.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DeckControl.h"
#include "dvlib/IsoBuffers.h"

namespace {

using dvtest::Bench;

struct Deck {
  // The tape's recording: `seconds` long from tape frame `start` on.
  Deck(dv::SimDeckProfile profile = {}, int seconds = 60, int64_t start = 50)
      : deck(b.DeckWithTape(seconds, start, {1, 0, 0, 0}, profile)) {
    h = b.Handle();
    OpenDeckControl(h);
    AcquireDVFrameLayout(h);
    GetDeckSessionRef(h);
    deck.ClearFcpLog();
  }
  ~Deck() {
    ReleaseDVFrameLayout(h);
    CloseDeckControl(h);
  }
  size_t Exchanges() const { return deck.FcpLog().size(); }
  Bench b;
  dv::SimDeck& deck;
  DVHandle h = nullptr;
};

TEST(DeckControl, ADeckThatStaysBusyTakesElevenExchangesAndCountsAsAccepted) {
  Deck d;
  d.deck.Busy({}, 100);
  const uint64_t start = d.b.clock.Now();
  EXPECT_EQ(DeckPlay(d.h), 0);
  EXPECT_EQ(d.Exchanges(), 11u);
  EXPECT_LT(d.b.clock.Now() - start, 1000u);
}

TEST(DeckControl, RefusedCommandsFallBackThenTryOnceMore) {
  Deck d;
  // Fast play from stop is refused: play, then fast play again.
  EXPECT_EQ(DeckFastForwardPlay(d.h), 0);
  ASSERT_EQ(d.Exchanges(), 3u);
  EXPECT_EQ(d.deck.FcpLog()[0].response[0], kAVCRejected);
  EXPECT_EQ(d.deck.FcpLog()[1].command[3], 0x75);
  EXPECT_EQ(d.deck.FcpLog()[2].command[3], 0x3F);
  int16_t mode = 0;
  GetCachedTransportMode(d.h, &mode);
  EXPECT_EQ(mode, kDeckFastForwardPlay);
}

TEST(DeckControl, WithoutFrameStepsNextFrameIsSlowestSpeedThenPause) {
  dv::SimDeckProfile p;
  p.noFrameStep = true;
  Deck d(p);
  EXPECT_EQ(DeckNextFrame(d.h), 0);
  ASSERT_EQ(d.Exchanges(), 3u);
  EXPECT_EQ(d.deck.FcpLog()[1].command[3], 0x31);
  EXPECT_EQ(d.deck.FcpLog()[2].command[3], 0x7D);
}

TEST(DeckControl, TransportStateIsCachedForTwentyTicks) {
  Deck d;
  int16_t mode = 0;
  EXPECT_EQ(GetTransportMode(d.h, &mode), 0);
  EXPECT_EQ(mode, kDeckStop);
  DeckRewind(d.h);  // stores its mode in the cache before sending
  EXPECT_EQ(GetTransportMode(d.h, &mode), 0);
  EXPECT_EQ(mode, kDeckRewind);
  EXPECT_EQ(d.Exchanges(), 2u);  // one status query, one command
  d.b.Run(400);
  EXPECT_EQ(GetTransportMode(d.h, &mode), 0);
  EXPECT_EQ(d.Exchanges(), 3u);
}

// The AV/C frames of the tape recorder subunit (subunit type 4, id 0): a
// CONTROL command per deck command, STATUS for the transport state and the
// timecode. Commands are ACCEPTED and questions answered STABLE here, so
// each call is one exchange.
TEST(DeckControl, EveryDeckCommandSendsTheAVCFrameOfTheTapeSubunit) {
  const struct {
    const char* what;
    std::function<DVErr(DVHandle)> call;
    std::vector<uint8_t> frame;  // ctype, subunit, opcode, operands
  } rows[] = {
      {"RECORD", DeckRecord, {0x00, 0x20, 0xC2, 0x75}},
      {"RECORD PAUSE", DeckRecordPause, {0x00, 0x20, 0xC2, 0x7D}},
      {"PLAY FASTEST FORWARD", DeckFastForwardPlay, {0x00, 0x20, 0xC3, 0x3F}},
      {"PLAY SLOWEST FORWARD", DeckSlowForward, {0x00, 0x20, 0xC3, 0x31}},
      {"PLAY FASTEST REVERSE", DeckFastReversePlay, {0x00, 0x20, 0xC3, 0x4F}},
      {"PLAY SLOWEST REVERSE", DeckSlowReverse, {0x00, 0x20, 0xC3, 0x41}},
      {"PLAY FORWARD", DeckPlay, {0x00, 0x20, 0xC3, 0x75}},
      {"PLAY FORWARD PAUSE", DeckPlayPause, {0x00, 0x20, 0xC3, 0x7D}},
      {"PLAY REVERSE", DeckPlayReverse, {0x00, 0x20, 0xC3, 0x65}},
      {"PLAY REVERSE PAUSE", DeckReversePause, {0x00, 0x20, 0xC3, 0x6D}},
      {"WIND STOP", DeckStop, {0x00, 0x20, 0xC4, 0x60}},
      {"WIND REWIND", DeckRewind, {0x00, 0x20, 0xC4, 0x65}},
      {"WIND FAST FORWARD", DeckFastForward, {0x00, 0x20, 0xC4, 0x75}},
      {"PLAY NEXT FRAME", DeckNextFrame, {0x00, 0x20, 0xC3, 0x30}},
      {"PLAY PREVIOUS FRAME", DeckPreviousFrame, {0x00, 0x20, 0xC3, 0x40}},
      {"TRANSPORT STATE status",
       [](DVHandle h) {
         int16_t mode;
         return GetTransportMode(h, &mode);
       },
       {0x01, 0x20, 0xD0, 0x7F}},
      {"TIME CODE status",
       [](DVHandle h) {
         uint8_t tc[4];
         ReadDeckTimecode(h, tc);
         return DVErr(kDVNoErr);
       },
       {0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& r : rows) {
    Deck d;
    d.deck.Respond({}, r.frame[0] == 0x01 ? kAVCStable : kAVCAccepted);
    EXPECT_EQ(r.call(d.h), 0) << r.what;
    ASSERT_EQ(d.Exchanges(), 1u) << r.what;
    EXPECT_EQ(d.deck.FcpLog()[0].command, r.frame) << r.what;
  }
}

// What the library makes of a deck's answers. (An INTERIM answer never
// reaches it: the driver waits on for the final one.)
TEST(DeckControl, AnswersOfTheDeckReadAsResults) {
  enum Ask { kCommand, kState, kTimecode };
  const struct {
    const char* what;
    Ask ask;
    uint8_t code;
    std::vector<uint8_t> bytes;  // from the subunit byte on
    DVErr result;
    int16_t mode;         // kState
    std::vector<int> tc;  // kTimecode: hours, minutes, seconds, frames
  } rows[] = {
      {"accepted", kCommand, kAVCAccepted, {}, kDVNoErr, 0, {}},
      {"rejected", kCommand, kAVCRejected, {}, kDVRejected, 0, {}},
      {"not implemented", kCommand, kAVCNotImplemented, {}, kDVNotImplemented, 0, {}},
      {"in transition", kCommand, kAVCInTransition, {}, kDVNoErr, 0, {}},
      {"state: play", kState, kAVCStable, {0x20, 0xC3, 0x75}, kDVNoErr, kDeckPlay, {}},
      {"state: rewind", kState, kAVCStable, {0x20, 0xC4, 0x65}, kDVNoErr, kDeckRewind, {}},
      {"state: in transition",
       kState,
       kAVCInTransition,
       {0x20, 0xC3, 0x75},
       kDVNoErr,
       kDeckUnknown,
       {}},
      {"state: not implemented", kState, kAVCNotImplemented, {}, kDVNoErr, kDeckUnknown, {}},
      {"timecode in BCD",
       kTimecode,
       kAVCStable,
       {0x20, 0x51, 0x71, 0x24, 0x59, 0x59, 0x23},
       kDVNoErr,
       0,
       {23, 59, 59, 24}},
      {"timecode: none on the tape",
       kTimecode,
       kAVCStable,
       {0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF},
       kDVRejected,
       0,
       {}},
      {"timecode: not implemented", kTimecode, kAVCNotImplemented, {}, kDVNotImplemented, 0, {}},
      {"timecode: in transition", kTimecode, kAVCInTransition, {}, kDVRejected, 0, {}},
      {"timecode: rejected", kTimecode, kAVCRejected, {}, kDVRejected, 0, {}},
  };
  for (const auto& r : rows) {
    Deck d;
    d.deck.Respond({}, r.code, r.bytes);
    if (r.ask == kCommand) {
      EXPECT_EQ(SendTapeCommand(GetDeckSessionRef(d.h), 0xC3, 0x75), r.result) << r.what;
    } else if (r.ask == kState) {
      int16_t mode = 99;
      EXPECT_EQ(GetTransportMode(d.h, &mode), r.result) << r.what;
      EXPECT_EQ(mode, r.mode) << r.what;
    } else {
      uint8_t tc[4] = {99, 99, 99, 99};
      EXPECT_EQ(ReadDeckTimecode(d.h, tc), r.result) << r.what;
      if (!r.tc.empty())
        EXPECT_EQ(std::vector<int>(tc, tc + 4), r.tc) << r.what;
      else
        EXPECT_EQ(tc[0], 99) << r.what << ": the caller's timecode is left alone";
    }
  }
}

TEST(DeckControl, StatesDecodeToModes) {
  struct {
    uint8_t opcode, operand;
    int16_t mode;
  } rows[] = {{0xC2, 0x75, 0},  {0xC2, 0x7D, 1},  {0xC3, 0x3C, 2},  {0xC3, 0x31, 3},
              {0xC3, 0x4F, 4},  {0xC3, 0x47, 5},  {0xC3, 0x75, 6},  {0xC3, 0x7D, 7},
              {0xC3, 0x65, 8},  {0xC3, 0x6D, 9},  {0xC4, 0x60, 10}, {0xC4, 0x65, 11},
              {0xC4, 0x75, 12}, {0xC3, 0x30, 13}, {0xC3, 0x40, 14}, {0xC3, 0x38, -1},
              {0xC3, 0x48, -1}, {0xC4, 0x00, -1}, {0x51, 0x75, -1}};
  for (const auto& r : rows)
    EXPECT_EQ(DecodeTransportState(r.opcode, r.operand), r.mode) << std::hex << int(r.operand);
}

TEST(DeckControl, PlayXOneReadsAsUnknown) {
  dv::SimDeckProfile p;
  p.reportsX1 = true;
  Deck d(p);
  EXPECT_EQ(SetTransportMode(d.h, kDeckPlay, 120), 0);
  d.b.Run(400);
  int16_t mode = 0;
  EXPECT_EQ(GetTransportMode(d.h, &mode), 0);
  EXPECT_EQ(mode, kDeckUnknown);
}

TEST(DeckControl, TimecodeReadsAnswerOnlyWhatTheDeckSaid) {
  Deck d;
  uint8_t tc[4] = {9, 9, 9, 9};
  // Blank tape: no timecode at once.
  EXPECT_EQ(ReadDeckTimecode(d.h, tc), kDVRejected);
  EXPECT_EQ(d.Exchanges(), 1u);
  d.deck.SetPosition(50 + 25 * 41 + 3);
  EXPECT_EQ(ReadDeckTimecode(d.h, tc), 0);
  const uint8_t expected[4] = {1, 0, 41, 3};
  EXPECT_EQ(std::memcmp(tc, expected, 4), 0);
  // A refusal is asked again until the deadline of 6 ticks.
  d.deck.ClearFcpLog();
  d.deck.Respond({0x01, 0x51, -1}, kAVCRejected);
  EXPECT_EQ(ReadDeckTimecode(d.h, tc), kDVRejected);
  EXPECT_GT(d.Exchanges(), 1u);
  EXPECT_LE(d.Exchanges(), 11u);
  // An answer that is not yet final never reads as a timecode.
  Deck e;
  e.deck.SetPosition(100);
  e.deck.Respond({0x01, 0x51, -1}, kAVCInterim);
  uint8_t untouched[4] = {7, 7, 7, 7};
  EXPECT_EQ(ReadDeckTimecode(e.h, untouched), kDVRejected);
  EXPECT_EQ(untouched[0], 7);
}

TEST(DeckControl, SetTransportModeWaitsForTheDeck) {
  Deck d;
  EXPECT_EQ(SetTransportMode(d.h, kDeckPlay, 600), 0);
  int16_t mode = 0;
  GetCachedTransportMode(d.h, &mode);
  EXPECT_EQ(mode, kDeckPlay);
  d.b.Run(600);  // the commanded mode answers from the cache while the deck still changes over
  EXPECT_EQ(d.deck.StateOperand(), 0x75);
}

// Runs cueing as idle processing would, feeding it the frames that arrive.
// A cue to the target, or (target null) the one already started.
// `pause`: the milliseconds to the next idle (30 when none is given).
DVErr Cue(Deck& d, const uint8_t target[4], bool frameStep, uint64_t maxMs,
          const std::function<uint64_t()>& pause = {}) {
  DVErr err = target ? StartDeckCue(d.h, target, frameStep) : DVErr(kDVNoErr);
  const uint64_t end = d.b.clock.Now() + maxMs;
  while (err == 0 && !IsDeckCueDone(d.h) && d.b.clock.Now() < end) {
    err = DeckCueIdle(d.h);
    uint32_t token = 0;
    uint8_t* frame = nullptr;
    while (GetDMAFrameOut(d.h, &token, &frame, nullptr) == 0) {
      DeckCueFrameArrived(d.h, frame);
      PutDMAFrameIn(d.h, token);
    }
    d.b.Run(pause ? pause() : 30);
  }
  return err;
}

TEST(DeckControl, CueingTwentyFramesAheadStepsAtMostFiveFramesASecond) {
  Deck d;
  d.deck.SetPosition(50 + 25 * 10);  // 01:00:10:00, paused
  SetTransportMode(d.h, kDeckPlayPause, 600);
  d.b.Run(1000);
  d.deck.ClearFcpLog();
  const uint8_t target[4] = {1, 0, 10, 20};
  EXPECT_EQ(Cue(d, target, true, 60000), 0);
  EXPECT_TRUE(IsDeckCueDone(d.h));
  EXPECT_EQ(int64_t(d.deck.Position()), 50 + 25 * 10 + 20);
  // Steps come in bursts of at most five, at least a second apart.
  uint64_t lastBurst = 0;
  int inBurst = 0, steps = 0;
  for (const auto& e : d.deck.FcpLog()) {
    if (e.command[0] != 0x00 || e.command[3] != 0x30) continue;
    ++steps;
    if (e.ms - lastBurst > 900) {
      inBurst = 0;
      EXPECT_GE(e.ms - lastBurst, 1000u);
      lastBurst = e.ms;
    }
    EXPECT_LE(++inBurst, 5);
  }
  EXPECT_EQ(steps, 20);
}

TEST(DeckControl, CueingATapeWithoutTimecodeSearchesThenGivesUp) {
  Deck d;
  d.b.recording->hasTimecode = false;
  const uint8_t target[4] = {1, 0, 30, 0};
  EXPECT_EQ(Cue(d, target, true, 30 * 60 * 1000), kDVCueNoTimecode);
  EXPECT_EQ(d.deck.StateOperand(), 0x60);
}

TEST(DeckControl, UnpluggingTheDeckEndsACueInEveryPhaseOfItsSearch) {
  // On a tape without timecode the cue searches: it waits, rewinds, winds
  // forward, rewinds again; the deck goes at a second from 1 to 12.
  for (int second = 1; second <= 12; ++second) {
    Deck d;
    d.b.recording->hasTimecode = false;
    d.deck.SetPosition(1000);
    const uint64_t unplugAt = d.b.clock.Now() + uint64_t(second) * 1000;
    d.b.bus->ScheduleAt(unplugAt, [&] { d.b.bus->Unplug(d.deck); });
    const uint8_t target[4] = {1, 0, 30, 0};
    EXPECT_EQ(Cue(d, target, true, 60000), kDVNoSession) << second << " s";
    EXPECT_TRUE(IsDeckCueDone(d.h));
    EXPECT_LT(d.b.clock.Now(), unplugAt + 1000) << second << " s";
  }
}

TEST(DeckControl, ACueSearchingALongBlankTapeGivesUpAfterFiveMinutes) {
  Deck d({}, 3 * 3600);  // three hours to wind through
  d.b.recording->hasTimecode = false;
  d.deck.SetPosition(100000);
  const uint64_t start = d.b.clock.Now();
  const uint8_t target[4] = {1, 0, 30, 0};
  EXPECT_EQ(Cue(d, target, true, 30 * 60 * 1000), kDVCueTimeout);
  EXPECT_GE(d.b.clock.Now() - start, 300000u);
  EXPECT_LT(d.b.clock.Now() - start, 302000u);
  d.b.Run(1000);
  EXPECT_EQ(d.deck.StateOperand(), 0x60);
}

// Receives frames, so cueing sees what the deck plays.
void Receive(Deck& d) {
  AllocateIsoBuffers(d.h, 4, 4);
  SetupIsoReceive(d.h);
  StartIsoDMA(d.h);
}

TEST(DeckControl, CueingFarAheadShuttlesAndLearnsOnlyCoastsInsideTheBand) {
  Deck d;
  Receive(d);
  d.deck.SetPosition(60);
  const uint8_t target[4] = {1, 0, 40, 0};
  EXPECT_EQ(Cue(d, target, true, 120000), 0);
  EXPECT_EQ(int64_t(d.deck.Position()), 50 + 25 * 40);
  // Both slow-downs were learned from the deck's coasting, within half the old values.
  int32_t t[4];
  GetDeckCueThresholds(d.h, t);
  EXPECT_EQ(t[0], 0);
  EXPECT_NE(t[1], 30);
  EXPECT_GE(t[1], 15);
  EXPECT_LE(t[1], 45);
  EXPECT_NE(t[2], 180);
  EXPECT_GE(t[2], 90);
  EXPECT_LE(t[2], 270);
  FreeIsoBuffers(d.h);

  dv::SimDeckProfile sloppy = dv::SimDeckProfile::Sloppy();
  Deck s(sloppy);
  Receive(s);
  s.deck.SetPosition(60);
  Cue(s, target, true, 120000);
  int32_t st[4];
  GetDeckCueThresholds(s.h, st);
  EXPECT_EQ(st[1], 30);  // coasts of hundreds of frames are not believed
  EXPECT_EQ(st[2], 180);
  FreeIsoBuffers(s.h);
}

// A target within the deck's coast of an end of the recording: the coast
// runs the tape onto the blank beyond it, where no timecode answers; the
// cue plays back into the recording and comes to the target from its side.
TEST(DeckControl, CueingNearAnEndOfTheRecordingComesBackOffTheBlank) {
  dv::SimDeckProfile profile;
  profile.coastPlayToStill = 28;
  struct Case {
    uint8_t target[4];
    int64_t from;      // where the deck starts
    int64_t position;  // where the cue leaves the deck; -1: rolling from the recording's start
  };
  // The recording: 01:00:00:00 to 01:00:59:24 at tape frames 50 to 1549.
  const Case cases[] = {{{1, 0, 0, 10}, 550, 60},
                        {{1, 0, 0, 0}, 550, -1},
                        {{0, 59, 57, 10}, 550, -1},
                        {{1, 0, 59, 15}, 1050, 1540}};
  for (const Case& c : cases) {
    Deck d(profile);
    Receive(d);
    d.deck.SetPosition(double(c.from));
    const uint64_t start = d.b.clock.Now();
    EXPECT_EQ(Cue(d, c.target, true, 10 * 60 * 1000), 0) << int(c.target[3]);
    EXPECT_TRUE(IsDeckCueDone(d.h));
    EXPECT_LT(d.b.clock.Now() - start, 60000u) << int(c.target[3]);
    if (c.position >= 0) {
      EXPECT_EQ(int64_t(d.deck.Position()), c.position);
    } else {
      EXPECT_EQ(d.deck.StateOperand(), 0x75);  // playing forward
      EXPECT_GE(d.deck.Position(), 50);  // the recording's first frames
      EXPECT_LT(d.deck.Position(), 60);
    }
    FreeIsoBuffers(d.h);
  }
}

// A target far before the recording (a long pre-roll from near its start):
// the deck winds back onto the blank before it, or to the tape's beginning
// when the recording starts with the tape, and rolls from the recording's
// first frames, however far back the target lies.
TEST(DeckControl, CueingFarBeforeTheRecordingRollsFromItsStart) {
  struct Case {
    int64_t recordingStart;  // tape frames of blank before the recording
    uint8_t seconds;         // how far before 01:00:00:00 the target lies
  };
  for (const Case c : {Case{50, 40}, Case{50, 15}, Case{0, 15}, Case{0, 2}}) {
    SCOPED_TRACE(testing::Message() << c.recordingStart << " " << int(c.seconds));
    Deck d({}, 60, c.recordingStart);
    Receive(d);
    d.deck.SetPosition(double(c.recordingStart + 500));  // 01:00:20:00
    const uint8_t target[4] = {0, 59, uint8_t(60 - c.seconds), 0};
    EXPECT_EQ(Cue(d, target, true, 10 * 60 * 1000), 0);
    EXPECT_TRUE(IsDeckCueDone(d.h));
    EXPECT_GE(d.deck.Position(), double(c.recordingStart));  // the recording's first frames
    EXPECT_LT(d.deck.Position(), double(c.recordingStart + 10));
    d.b.Run(1000);  // a deck at the tape's beginning starts from a stop
    EXPECT_EQ(d.deck.StateOperand(), 0x75);  // playing forward
    FreeIsoBuffers(d.h);
  }
}

// A pre-roll reaching back from an in point just after a jump of the
// timecode: its target falls in the jump, on no frame of the tape. The cue
// comes to the first frame after the jump, within the run of timecode that
// holds the in point, at most a few frames into it; jumps of seconds and
// of an hour alike, from either side. An in point that falls in the jump
// as well lies on no frame either, and the first frame after the jump is
// the nearest to it the tape holds: the cue comes to the run before the
// jump, the pre-roll's length before its end (tape frame 975), so that the
// deck rolls into that frame as the tape plays, and says so.
TEST(DeckControl, APrerollTargetWhereTheTimecodeJumpsCuesToTheFirstFrameAfterIt) {
  struct Case {
    int64_t jump;  // frames the timecode jumps by at 01:00:40:00 (tape frame 1050)
    uint8_t target[4], in[4];
    int64_t from;  // where the deck starts
    bool inInJump = false;
  };
  const Case cases[] = {
      {250, {1, 0, 48, 0}, {1, 0, 51, 0}, 550},  // on from 01:00:50:00
      {250, {1, 0, 48, 0}, {1, 0, 51, 0}, 1300},
      {25 * 3600, {2, 0, 38, 0}, {2, 0, 41, 0}, 550},  // on from 02:00:40:00
      {25 * 3600, {2, 0, 38, 0}, {2, 0, 41, 0}, 1300},
      {250, {1, 0, 42, 0}, {1, 0, 45, 0}, 550, true},
      {250, {1, 0, 42, 0}, {1, 0, 45, 0}, 1300, true},
      {25 * 3600, {1, 30, 0, 0}, {1, 30, 3, 0}, 550, true},
      {25 * 3600, {1, 30, 0, 0}, {1, 30, 3, 0}, 1300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.jump << " from " << c.from);
    Deck d;
    d.b.recording->breaks = {{1000, c.jump}};
    Receive(d);
    d.deck.SetPosition(double(c.from));
    const uint64_t start = d.b.clock.Now();
    ASSERT_EQ(StartDeckCue(d.h, c.target, true), 0);
    ASSERT_EQ(SetDeckCueLimit(d.h, c.in), 0);
    EXPECT_EQ(Cue(d, nullptr, true, 10 * 60 * 1000), 0);
    EXPECT_TRUE(IsDeckCueDone(d.h));
    EXPECT_LT(d.b.clock.Now() - start, 60000u);
    if (c.inInJump) {
      EXPECT_GE(d.deck.Position(), 965.0);
      EXPECT_LE(d.deck.Position(), 975.0);
    } else {
      // Within the run after the jump, a pre-roll before the in point (tape
      // frame 1075) left.
      EXPECT_GE(d.deck.Position(), 1050.0);
      EXPECT_LT(d.deck.Position(), 1065.0);
    }
    EXPECT_EQ(DeckCueLimitInJump(d.h), c.inInJump);
    FreeIsoBuffers(d.h);
  }
}

// A process starved of processor time idles the cue at long, uneven
// intervals while the deck moves on in its own time. A pre-roll from the
// second recording's first seconds (its timecode starts at 02:00:00 after
// half a minute of blank tape) still comes to the first frame after that
// blank, from anywhere on the tape, within seconds.
TEST(DeckControl, AStarvedCueAcrossBlankTapeComesToTheFirstFrameAfterIt) {
  struct Case {
    int64_t from;    // where the deck starts
    uint64_t every;  // the idles' spacing: from `every` to three times that, in ms
  };
  // The first recording: tape frames 0 to 7499 (01:00:00:00 on); the
  // second: 8250 to 8849 (02:00:00:00 on).
  const Case cases[] = {{100, 30}, {100, 50}, {100, 100}, {4000, 100}, {8700, 100},
                        {8700, 50}, {100, 150}, {4000, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " every " << c.every << " ms");
    Deck d({}, 300, 0);
    dv::Recording second = *d.b.recording;
    second.start = 8250;
    second.length = 600;
    second.startTimecode = {2, 0, 0, 0};
    d.b.tape->AddRecording(second);
    Receive(d);
    d.deck.SetPosition(double(c.from));
    uint64_t seed = 12345;
    auto pause = [&] {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      return c.every + (seed >> 33) % (2 * c.every + 1);
    };
    const uint8_t target[4] = {1, 59, 58, 0}, in[4] = {2, 0, 1, 0};
    const uint64_t start = d.b.clock.Now();
    ASSERT_EQ(StartDeckCue(d.h, target, false), 0);
    ASSERT_EQ(SetDeckCueLimit(d.h, in), 0);
    EXPECT_EQ(Cue(d, nullptr, false, 10 * 60 * 1000, pause), 0);
    EXPECT_TRUE(IsDeckCueDone(d.h));
    EXPECT_LT(d.b.clock.Now() - start, 90000u);
    EXPECT_GE(d.deck.Position(), 8250.0);
    EXPECT_LT(d.deck.Position(), 8275.0);
    FreeIsoBuffers(d.h);
  }
}

}  // namespace
