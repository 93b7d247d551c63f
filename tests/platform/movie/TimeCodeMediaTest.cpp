// Timecode media: frame numbers and timecodes under drop-frame, 24-hour,
// negative and counter definitions; the timecode at the movie's current
// time; display settings kept with the movie.
#include <gtest/gtest.h>

#include "MovieTestSupport.h"
#include "movie/TimeCodeMedia.h"

using namespace movietest;

namespace {

// Drop-frame skips frame numbers, not frames. At 30 a second two numbers go each minute except
// every tenth, so ten minutes hold 18000 - 9 * 2 = 17982 frames and an hour 107892. At 60 four go,
// so frame 3600 reads 00:01:00;04.
TEST(TimeCodeMedia, FrameNumbersAndTimeCodes) {
  struct Case {
    int32_t flags;
    uint8_t fps;
    long frame;
    TimeCodeTime tc;
    // False where the wrap loses information: 25 hours read as 01:00:00:00, which converts back to
    // 108000 rather than 2700000.
    bool roundTrips;
  } cases[] = {
      {0, 30, 108000, {1, 0, 0, 0}, true},
      {tcDropFrame, 30, 1799, {0, 0, 59, 29}, true},
      {tcDropFrame, 30, 1800, {0, 1, 0, 2}, true},    // 00:01:00;00 and ;01 do not exist
      {tcDropFrame, 30, 17982, {0, 10, 0, 0}, true},  // every tenth minute keeps them
      {tcDropFrame, 30, 107892, {1, 0, 0, 0}, true},
      {tcDropFrame, 60, 3600, {0, 1, 0, 4}, true},
      {0, 25, 90000 + 25 * 61 + 3, {1, 1, 1, 3}, true},
      {tc24HourMax, 30, 25 * 3600 * 30, {1, 0, 0, 0}, false},  // wraps at 24 hours
      {tcNegTimesOK, 25, -26, {0, tctNegFlag, 1, 1}, true},
  };
  for (const Case& c : cases) {
    TimeCodeDef def;
    def.flags = c.flags;
    def.fTimeScale = 2997;
    def.frameDuration = 100;
    // The expected timecodes follow this count, not the 29.97 rate that the two fields above give
    // for every row. Frame -26 at 25 is thus one second and one frame, with the sign kept as a
    // flag in the minutes.
    def.numFrames = c.fps;
    TimeCodeRecord rec;
    ASSERT_EQ(TCFrameNumberToTimeCode(nullptr, c.frame, &def, &rec), noErr) << c.frame;
    EXPECT_EQ(rec.t.hours, c.tc.hours) << c.frame;
    EXPECT_EQ(rec.t.minutes, c.tc.minutes) << c.frame;
    EXPECT_EQ(rec.t.seconds, c.tc.seconds) << c.frame;
    EXPECT_EQ(rec.t.frames, c.tc.frames) << c.frame;
    long back = 0;
    ASSERT_EQ(TCTimeCodeToFrameNumber(nullptr, &def, &rec, &back), noErr);
    if (c.roundTrips) {
      EXPECT_EQ(back, c.frame);
    }
  }
  TimeCodeDef def;
  def.numFrames = 30;
  TimeCodeRecord rec;
  EXPECT_EQ(TCFrameNumberToTimeCode(nullptr, -1, &def, &rec),
            paramErr);  // negative times not allowed
  // A counter keeps the frame number as it is, without splitting it into hours, minutes, seconds
  // and frames.
  def.flags = tcCounter;
  ASSERT_EQ(TCFrameNumberToTimeCode(nullptr, 123456, &def, &rec), noErr);
  EXPECT_EQ(rec.c, 123456);
  // With no frames per second there is nothing to divide by, so the definition is refused.
  def.flags = 0;
  def.numFrames = 0;
  EXPECT_EQ(TCFrameNumberToTimeCode(nullptr, 5, &def, &rec), paramErr);
}

TEST(TimeCodeMedia, TheTrackGivesTheTimeCodeAtAnyTimeAndKeepsItsDisplay) {
  Scratch s;
  const FSSpec spec = s.Spec("tc.mov");
  int16_t ref = 0;
  Movie m = nullptr;
  ASSERT_EQ(CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile, &ref, &m), noErr);
  // Movie and media share the scale 2997, so one frame of 100 units lasts 100 in movie time as
  // well.
  SetMovieTimeScale(m, 2997);
  Track tc = NewMovieTrack(m, 720 << 16, 20 << 16, 0);
  Media tm = NewTrackMedia(tc, TimeCodeMediaType, 2997, nullptr, 0);
  TimeCodeDescriptionHandle td = NewTimeCodeDescription(tcDropFrame | tc24HourMax, 2997, 100, 30);
  Handle start = HandleOf({0x00, 0x01, 0xA5, 0x74});  // 107892: 01:00:00;00
  // One sample covers the whole track: it stores only the first frame number, and later ones are
  // worked out from the time. 300000 units are 3000 frames.
  ASSERT_EQ(AddMediaSample(tm, start, 0, 4, 300000, reinterpret_cast<SampleDescriptionHandle>(td),
                           1, 0, nullptr),
            noErr);
  ASSERT_EQ(InsertMediaIntoTrack(tc, 0, 0, 300000, fixed1), noErr);
  MediaHandler mh = GetMediaHandler(tm);
  TCTextOptions options;
  options.txSize = 18;
  options.foreColor = {0xFFFF, 0, 0};
  options.backColor = {0, 0, 0xFFFF};
  ASSERT_EQ(TCSetDisplayOptions(mh, &options), noErr);
  ASSERT_EQ(TCSetTimeCodeFlags(mh, tcdfShowTimeCode, tcdfShowTimeCode), noErr);

  SetMovieTimeValue(m, 1800 * 100);  // 1800 frames in: 01:01:00;02
  long frame = 0;
  TimeCodeRecord rec;
  // The stored start plus 180000 / 100 frames gives 109692. The minute from 01:00 to 01:01 drops
  // two numbers, hence frame 2.
  ASSERT_EQ(TCGetCurrentTimeCode(mh, &frame, nullptr, &rec, nullptr), noErr);
  EXPECT_EQ(frame, 107892 + 1800);
  EXPECT_EQ(rec.t.minutes, 1);
  EXPECT_EQ(rec.t.frames, 2);
  long flags = 0;
  TCGetTimeCodeFlags(mh, &flags);
  EXPECT_EQ(flags, tcdfShowTimeCode);
  // The track's end is not part of it: times run from 0 to 299999.
  EXPECT_EQ(TCGetTimeCodeAtTime(mh, 300000, &frame, nullptr, nullptr, nullptr), invalidTime);
  EXPECT_EQ(TCGetTimeCodeFlags(GetMediaHandler(nullptr), &flags), invalidMedia);

  // Display settings are kept with the movie.
  Handle flat = NewHandle(0);
  ASSERT_EQ(PutMovieIntoHandle(m, flat), noErr);
  Movie back = nullptr;
  ASSERT_EQ(NewMovieFromHandle(&back, flat, 0, nullptr), noErr);
  TCTextOptions got;
  // Reads from the restored movie's own handler, so the values must have travelled through the
  // flattened data.
  ASSERT_EQ(TCGetDisplayOptions(GetMediaHandler(GetTrackMedia(GetMovieIndTrack(back, 1))), &got),
            noErr);
  EXPECT_EQ(got.txSize, 18);
  EXPECT_EQ(got.foreColor.red, 0xFFFF);
  EXPECT_EQ(got.backColor.blue, 0xFFFF);
  DisposeMovie(back);
  CloseMovieFile(ref);
  DisposeMovie(m);
  for (Handle h : {start, flat, reinterpret_cast<Handle>(td)}) DisposeHandle(h);
}

}  // namespace
