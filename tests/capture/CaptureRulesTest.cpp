// The capture's arithmetic: file limits, the options of each audio mode,
// the deck's transport and shuttle tables, the logging rate, free-space
// texts, the timecode view's day cells, the range upkeep and the margins
// the preferences give a batch.
#include <gtest/gtest.h>

#include "capture/CaptureRules.h"
#include "capture/NLRecordDoc.h"
#include "foundation/CPSPreferences.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DeckControl.h"

using namespace capture;

// Checks the capture layer's pure rules by feeding them tables of inputs and comparing the
// results, with no deck or movie involved. The cases sit on the edges where a rule changes its
// answer, so moving a threshold by one shows up as a failure. Mode numbers, command numbers and
// deck modes build on one another: a shuttle position gives a command number, and that number
// indexes the deck mode table. The last tests build preferences objects and read the capture
// margins and naming policy from them. The tests share no state and can run in any order.
TEST(CaptureRules, FileLimitKeepsAMovieUnderTwoGigabytes) {
  struct Case {
    bool pal, video;
    int mode;
    int32_t frames;
  } cases[] = {{false, true, 2, 16988}, {true, true, 2, 14157}, {false, true, 1, 17895},
               {true, true, 1, 14913},  {true, true, 8, 13475}, {true, false, 1, 0}};
  // The limits agree with 2^31 bytes divided by the size of a frame. PAL video at 144000 bytes
  // fits 14913 times; 7680 bytes of 48 kHz 16-bit stereo per frame lower that to 14157, and a
  // second pair to 13475. Without video the limit is 0.
  for (const Case& c : cases) {
    EXPECT_EQ(FileLimitFrames(c.pal, c.video, c.mode), c.frames) << c.pal << c.video << c.mode;
  }
}

TEST(CaptureRules, EveryModeCapturesItsChannelsAndTheTimecodeTrack) {
  struct Case {
    int mode;
    uint8_t audio;
  } cases[] = {{1, 0},
               {2, kDVCaptureCh12},
               {3, kDVCaptureCh34},
               {4, kDVCaptureCh1},
               {7, kDVCaptureCh4},
               {8, kDVCaptureCh12 | kDVCaptureCh34},
               {9, kDVCaptureCh12 | kDVCaptureCh34}};
  for (const Case& c : cases) {
    const uint8_t options = CaptureOptionsFor(true, c.mode);
    EXPECT_EQ(options & kDVCaptureAudioMask, c.audio) << c.mode;
    EXPECT_TRUE(options & kDVCaptureTimecode) << c.mode;
    // Mode 1 has no audio bits, so the channel count is compared just for the modes that capture
    // sound.
    if (c.audio) {
      EXPECT_EQ(DVCaptureChannels(options), AudioChannelsOfMode(c.mode)) << c.mode;
    }
  }
  // An audio mode must not bring the video bit in when video is switched off.
  EXPECT_FALSE(CaptureOptionsFor(false, 2) & kDVCaptureVideo);
}

TEST(CaptureRules, TransportCommandsAndShuttleBandsReachTheirDeckModes) {
  const int16_t modes[16] = {kDeckStop,         kDeckPlay,          kDeckSlowForward,
                             kDeckSlowForward,  kDeckPlayPause,     kDeckFastForward,
                             kDeckRewind,       kDeckUnknown,       kDeckUnknown,
                             kDeckNextFrame,    kDeckPreviousFrame, kDeckPlayReverse,
                             kDeckSlowReverse,  kDeckSlowReverse,   kDeckFastForwardPlay,
                             kDeckFastReversePlay};
  for (int16_t c = 0; c < 16; ++c) EXPECT_EQ(DeckModeForCommand(c), modes[c]) << c;
  // 16 is the first number past the table and -1 the last before it; both must give the unknown
  // mode rather than index outside the table.
  EXPECT_EQ(DeckModeForCommand(16), kDeckUnknown);
  EXPECT_EQ(DeckModeForCommand(-1), kDeckUnknown);

  struct Case {
    int position;
    bool slow;
    int16_t command;
  } cases[] = {{-100, false, kCmdNone}, {-80, false, 15}, {-79, false, 11}, {-45, false, 12},
               {-20, false, 13},        {-19, false, 4},  {0, false, 4},    {19, false, 4},
               {20, false, 3},          {40, false, 2},   {60, false, 1},   {99, false, 14},
               {100, false, kCmdNone},  {11, true, 2},    {10, true, kCmdNone},
               {0, true, kCmdNone},     {-10, true, kCmdNone},      {-11, true, 12}};
  // The bands are tested at their edges: -80 gives command 15 but -79 gives 11, and from -19 to 19
  // the deck pauses (command 4). Both ends, -100 and 100, send nothing. In slow mode a position
  // must pass 10 either way to send a command.
  for (const Case& c : cases) EXPECT_EQ(ShuttleCommand(c.position, c.slow), c.command) << c.position;
}

TEST(CaptureRules, LoggingRateNeverHasAZeroDenominator) {
  struct Case {
    LogRate in, out;
  } cases[] = {{{25, 1}, {600, 24}},       {{2500, 100}, {600, 24}}, {{30000, 1001}, {600, 20}},
               {{2997, 100}, {2997, 100}}, {{600, 20}, {600, 20}},   {{0, 0}, {600, 20}},
               {{100000, 1}, {600, 1}}};
  for (const Case& c : cases) {
    // The results follow 600 * denominator / numerator, cut to a whole number: 30000/1001 gives
    // 20.02, so 600/20. At 100000/1 the quotient falls to 0 and is raised to 1; 0/0 gives 600/20,
    // and 2997/100 passes through unchanged.
    const LogRate r = LoggingRate(c.in.numerator, c.in.denominator);
    EXPECT_EQ(r.numerator, c.out.numerator) << c.in.numerator << "/" << c.in.denominator;
    EXPECT_EQ(r.denominator, c.out.denominator) << c.in.numerator << "/" << c.in.denominator;
  }
}

TEST(CaptureRules, FreeSpaceBeyondFourGigabytesIsNotWrapped) {
  EXPECT_EQ(FreeSpaceText(1023 * 1024, "KB", "MB", "GB"), "1023 KB");
  EXPECT_EQ(FreeSpaceText(5 * 1024 * 1024 + 512 * 1024, "KB", "MB", "GB"), "5.5 MB");
  // The ull suffix makes the product 64-bit; 2097152 * 1024 is 2^31, one more than an int holds.
  EXPECT_EQ(FreeSpaceText(2097152ull * 1024, "KB", "MB", "GB"), "2.00 GB");
  // 600 GB is an exact multiple of 4 GB, so a 32-bit byte count would wrap to 0 here.
  EXPECT_EQ(FreeSpaceText(600ull << 30, "KB", "MB", "GB"), "600.00 GB");
  // A PAL frame counts as 140 units and an NTSC frame as 117, which fits kilobytes, whereas
  // FreeSpaceText takes bytes. An hour of PAL is 90000 frames, or 12600000 units.
  EXPECT_EQ(CaptureFramesForFreeSpace(140 * 25 * 3600ull, true), 25 * 3600);
  EXPECT_EQ(CaptureFramesForFreeSpace(117 * 30ull, false), 30);
}

TEST(CaptureRules, SundayHasACellAndNoInformationDrawsNothing) {
  for (int d = 0; d <= 6; ++d) EXPECT_EQ(DayNameCell(d), d);
  // Callers must treat -1 as no cell; it is never a valid index.
  EXPECT_EQ(DayNameCell(7), -1);
  EXPECT_EQ(DayNameCell(-1), -1);
}

TEST(CaptureRules, RangeUpkeepKeepsInBeforeOutAndClampsToTheLimit) {
  struct Case {
    int32_t in, out;
    int32_t wantIn, wantOut;
    bool inMoved, outMoved, clamped;
  } cases[] = {
      {100, 50, 49, 50, true, false, false},     // in after out: in becomes out - 1
      {100, 100, 99, 100, true, false, false},   // in on out
      {0, 0, 0, 1, true, true, false},           // out at the tape's start: out moves on
      {10, 5000, 10, 1010, false, false, true},  // longer than a file holds
      {10, 20, 10, 20, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << ".." << c.out);
    CaptureRange r;
    r.in = c.in;
    r.out = c.out;
    // The range is changed in place and the result tells what moved. With a limit of 1000,
    // 10..5000 ends at 1010 and reports clamped, not outMoved. For 0..0 inMoved is set although in
    // ends at 0 again.
    const RangeUpkeep u = UpkeepRange(r, 1000);
    EXPECT_EQ(r.in, c.wantIn);
    EXPECT_EQ(r.out, c.wantOut);
    // The duration is refreshed by the upkeep too, as out minus in, so the out frame itself is not
    // counted.
    EXPECT_EQ(r.duration, c.wantOut - c.wantIn);
    EXPECT_EQ(u.inMoved, c.inMoved);
    EXPECT_EQ(u.outMoved, c.outMoved);
    EXPECT_EQ(u.clamped, c.clamped);
  }
}

// The capture page's first number is the handles in frames, its second the
// pre-roll in seconds; as the page stores any number typed, one below 0
// counts as 0 (negative handles would capture less than the clip).
TEST(CaptureRules, TheCapturePagesNumbersAreTheHandlesAndThePreRoll) {
  CPSPreferences untouched;
  const NLCaptureMargins byDefault = NLCaptureMargins::FromPreferences(untouched);
  EXPECT_EQ(byDefault.handles, 3);
  EXPECT_EQ(byDefault.prerollSeconds, 15);
  const struct {
    long number1, number2;
    int32_t handles;
    int preroll;
  } cases[] = {{12, 4, 12, 4}, {0, 0, 0, 0}, {-5, -1, 0, 0}};
  for (const auto& c : cases) {
    CPSPreferences prefs;
    prefs.SetCaptureNumber1(c.number1);
    prefs.SetCaptureNumber2(c.number2);
    const NLCaptureMargins m = NLCaptureMargins::FromPreferences(prefs);
    EXPECT_EQ(m.handles, c.handles) << c.number1;
    EXPECT_EQ(m.prerollSeconds, c.preroll) << c.number2;
  }
}

// Whether a capture asks for its clip's name is the capture page's check
// box (19073, on unless changed); 19071, which no page edits, has no say.
TEST(CaptureRules, TheCapturePagesCheckBoxDecidesWhetherEachClipIsNamed) {
  CPSPreferences untouched;
  EXPECT_TRUE(NLCapturePolicy::FromPreferences(untouched).askClipName);
  const struct {
    long check;
    uint8_t flag;
    bool ask;
  } cases[] = {{1, 0, true}, {0, 0, false}, {0, 1, false}, {1, 1, true}};
  for (const auto& c : cases) {
    CPSPreferences prefs;
    prefs.SetCaptureCheck(c.check);
    prefs.SetCaptureFlag(c.flag);
    // The cast prints the flag as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(NLCapturePolicy::FromPreferences(prefs).askClipName, c.ask) << c.check << int(c.flag);
  }
}
