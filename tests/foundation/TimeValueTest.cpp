/*
 * Checks frame-rate arithmetic and timecode text against tables of worked cases, backed by sweeps
 * that look for lopsided rounding or a lossy round trip. Rates are fractions, counts are whole
 * frames, and texts are length-prefixed byte strings that the small helpers build and read. Rate
 * conversion comes first, then sums across rates, then the errors for unusable rates, and last the
 * way from seconds or frames to text and back. The tests share no state, so their order does not
 * matter.
 */
#include "foundation/TimeValue.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "foundation/Failure.h"

namespace {

std::string PText(const unsigned char* p) { return std::string((const char*)p + 1, p[0]); }

// The length goes into a single byte, so s may have at most 255 characters, and p needs room for
// one byte more than s. No terminator is written.
void SetPText(unsigned char* p, const std::string& s) {
  p[0] = (unsigned char)s.size();
  s.copy((char*)p + 1, s.size());
}

TimeValue TV(int32_t count, int32_t num, int32_t den) {
  TimeValue v;
  v.count = count;
  v.rate = {num, den};
  return v;
}

TEST(TimeValue, FramesPerSecondAndMovieTimeScale) {
  struct Case {
    EditRate rate;
    long fps, scale, duration;
  };
  // 2997/100 counts as 30 frames per second and keeps its own scale, while 30000/1001 is cut down
  // to 29. With scale 600 the duration is cut to a whole number: 600 / 29 gives 20, and 600 /
  // 48000 gives 0.
  const Case cases[] = {
      {{2997, 100}, 30, 2997, 100}, {{30000, 1001}, 29, 600, 20}, {{25, 1}, 25, 600, 24},
      {{24, 1}, 24, 600, 25},       {{30, 1}, 30, 600, 20},       {{50, 2}, 25, 600, 24},
      {{1, 1}, 1, 600, 600},        {{48000, 1}, 48000, 600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate.numerator) + "/" + std::to_string(c.rate.denominator));
    long fps = -1, scale = -1, duration = -1;
    GetFramesPerSecond(&c.rate, &fps);
    EXPECT_EQ(fps, c.fps);
    GetQTTimeScale(&c.rate, &scale, &duration);
    EXPECT_EQ(scale, c.scale);
    EXPECT_EQ(duration, c.duration);
    scale = -1;
    // The duration pointer may be null; the scale must still be written.
    GetQTTimeScale(&c.rate, &scale, nullptr);
    EXPECT_EQ(scale, c.scale);
  }
}

TEST(TimeValue, ConvertRoundsToNearestOnBothSides) {
  struct Case {
    TimeValue from;
    EditRate to;
    int32_t count;
  };
  // One frame at 29.97 is 600 * 100 / 2997 = 20.02 units of 1/600 second, hence 20. The 0/0 row
  // passes only because both rates are equal; against a different rate it is an error. The last
  // two rows would leave 32 bits and stop at the limits.
  const Case cases[] = {
      {TV(30, 30, 1), {2997, 100}, 30},
      {TV(1, 2997, 100), {600, 1}, 20},
      {TV(-1, 30, 1), {60, 1}, -2},
      {TV(-3, 2997, 100), {600, 1}, -60},
      {TV(1, 60, 1), {30, 1}, 1},    // a half rounds away from zero...
      {TV(-1, 60, 1), {30, 1}, -1},  // ...on both sides
      {TV(-2, 60, 1), {30, 1}, -1},
      {TV(-5, 25, 1), {30, 1}, -6},
      {TV(7, 25, 1), {25, 1}, 7},
      {TV(7, 0, 0), {0, 0}, 7},  // equal rates: nothing to convert
      {TV(INT32_MAX, 1, 1), {30, 1}, INT32_MAX},
      {TV(INT32_MIN, 1, 1), {30, 1}, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.count) + " at " + std::to_string(c.from.rate.numerator) +
                 "/" + std::to_string(c.from.rate.denominator));
    TimeValue v = c.from;
    ConvertTimeRate(&v, &c.to);
    EXPECT_EQ(v.count, c.count);
    EXPECT_TRUE(EditRatesEqual(&v.rate, &c.to));
  }

  // A negative time is the mirror image of its positive counterpart.
  const EditRate rates[] = {{2997, 100}, {30, 1}, {25, 1}, {24, 1}, {600, 1}, {48000, 1}};
  for (const EditRate& from : rates)
    for (const EditRate& to : rates)
      for (int32_t n = 1; n < 400; n += 7) {
        // Rounding down instead of to the nearest would break this wherever a count lands between
        // two frames.
        TimeValue up = TV(n, from.numerator, from.denominator);
        TimeValue down = TV(-n, from.numerator, from.denominator);
        ConvertTimeRate(&up, &to);
        ConvertTimeRate(&down, &to);
        ASSERT_EQ(down.count, -up.count)
            << n << " from " << from.numerator << " to " << to.numerator;
      }

  long out = 0, count = -1, from = 30, to = 60;
  ConvertFrameCount(&count, &from, &out, &to);
  EXPECT_EQ(out, -2);
}

TEST(TimeValue, AddAndSubtractKeepTheFirstRate) {
  TimeValue a = TV(10, 30, 1);
  const TimeValue ntsc = TV(3, 2997, 100);  // 3.003 frames at 30/1
  // The second operand is converted first: 3.003 rounds to 3, so 10 + 3 = 13.
  AddTimeValue(&a, &ntsc);
  EXPECT_EQ(a.count, 13);
  EXPECT_EQ(a.rate.numerator, 30);
  EXPECT_EQ(a.rate.denominator, 1);
  const TimeValue pal = TV(25, 25, 1);  // one second
  // One second is 30 frames at the first operand's rate, so 13 - 30 = -17.
  SubtractTimeValue(&a, &pal);
  EXPECT_EQ(a.count, -17);
  EXPECT_EQ(a.rate.numerator, 30);

  // Sums past the 32-bit range stop at its ends instead of wrapping to the other sign.
  TimeValue big = TV(INT32_MAX - 1, 30, 1);
  AddTimeValue(&big, &ntsc);
  EXPECT_EQ(big.count, INT32_MAX);
  TimeValue low = TV(INT32_MIN + 1, 30, 1);
  SubtractTimeValue(&low, &ntsc);
  EXPECT_EQ(low.count, INT32_MIN);
}

TEST(TimeValue, DamagedRatesFailWithANumberedError) {
  // Both parts must be positive, so -2997/-100 is refused although its quotient is. 1/2 gives less
  // than one frame per second, and the quotient of INT32_MIN and -1 does not fit in 32 bits.
  const EditRate bad[] = {{0, 1},   {30, 0},       {0, 0}, {-30, 1},
                          {30, -1}, {-2997, -100}, {1, 2}, {INT32_MIN, -1}};
  const EditRate good = {30, 1};
  // A call that returns normally must count as a failure too, or a missing exception would go
  // unnoticed.
  auto expectReadError = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no failure";
    } catch (const CTCLException& e) {
      EXPECT_EQ(e.error, kErrObjectRead);
    }
  };
  for (const EditRate& rate : bad) {
    SCOPED_TRACE(std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator));
    long out = 0;
    expectReadError([&] { GetFramesPerSecond(&rate, &out); });
    expectReadError([&] { GetQTTimeScale(&rate, &out, &out); });
    expectReadError([&] {
      TimeValue v = TV(5, rate.numerator, rate.denominator);
      ConvertTimeRate(&v, &good);
    });
    expectReadError([&] {
      TimeValue v = TV(5, 30, 1);
      ConvertTimeRate(&v, &rate);
    });
    expectReadError([&] {
      TimeValue a = TV(5, 30, 1);
      const TimeValue b = TV(5, rate.numerator, rate.denominator);
      AddTimeValue(&a, &b);
    });
  }
  unsigned char text[16];
  long frames = 0;
  SetPText(text, "00:00:01:00");
  expectReadError([&] { FramesToTimecodeText(30, text, 0, false); });
  expectReadError([&] { ParseTimecode(&frames, text, 0, true); });
  expectReadError([&] { ParseTimecode(&frames, text, -5, false); });
}

TEST(TimeValue, FormatTimecodeCarriesRoundedFramesUpward) {
  struct Case {
    double seconds;
    short fps;
    bool shortForm;
    const char* text;
  };
  // Rounding to frames has to happen before the split into fields: 59.99 s at 30 is 1799.7, so
  // 1800 frames and a full minute, not second 59 with frame 30. The short form leaves out leading
  // hours and minutes that are zero.
  const Case cases[] = {
      {59.99, 30, true, "01:00;00"},     {3599.99, 30, true, "01:00:00;00"},
      {3661.5, 30, true, "01:01:01;15"}, {3661.5, 30, false, "01:01:01;15"},
      {5.5, 30, true, "05;15"},          {65.0, 25, true, "01:05;00"},
      {65.0, 25, false, "00:01:05;00"},  {0.0, 30, true, "00;00"},
      {7.2, 25, false, "00:00:07;05"},
  };
  for (const Case& c : cases) {
    unsigned char text[16];
    EXPECT_EQ(FormatTimecode(c.seconds, text, c.fps, c.shortForm), text);
    EXPECT_EQ(PText(text), c.text) << c.seconds << " at " << c.fps;
  }
  long h, m, s, f;
  SecondsToTimecodeFields(59.99, 30, &h, &m, &s, &f);
  // Folds the four fields into one number, hhmmssff, so 10000 means one minute exactly.
  EXPECT_EQ(h * 1000000 + m * 10000 + s * 100 + f, 10000);
}

TEST(TimeValue, FramesToTextAndBack) {
  struct Case {
    long frames;
    short fps;
    bool drop;
    const char* text;
  };
  // Drop-frame skips numbers 00 and 01 in each minute not divisible by ten, so ten minutes hold
  // 18000 - 9 * 2 = 17982 frames and an hour 107892.
  const Case cases[] = {
      {1800, 30, true, "00:01:00;02"},      {1800, 30, false, "00:01:00:00"},
      {1799, 30, true, "00:00:59;29"},      {17982, 30, true, "00:10:00;00"},
      {107892, 30, true, "01:00:00;00"},    {1801798, 30, true, "16:42:00;02"},
      {2589407, 30, true, "23:59:59;29"},   {40, 30, true, "00:00:01;10"},
      {-30, 30, false, "-00:00:01:00"},     {-1800, 30, true, "-00:01:00;02"},
      {-108000, 30, false, "-01:00:00:00"}, {25 * 7200 + 13, 25, false, "02:00:00:13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    unsigned char text[16];
    EXPECT_EQ(FramesToTimecodeText(c.frames, text, c.fps, c.drop), text);
    EXPECT_EQ(PText(text), c.text);
    long frames = 0;
    ParseTimecode(&frames, text, c.fps, c.drop);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(PText(text), c.text);  // the caller's text is left as it was
  }

  // Every 997th frame over more than a day, both ways.
  for (const short fps : {25, 30})
    for (const bool drop : {false, true})
      for (long n = -3000000; n < 3000000; n += 997) {
        // A day at 30 without drop is 2592000 frames, so hours must run past 24 here for the count
        // to come back.
        unsigned char text[16];
        long back = 0;
        FramesToTimecodeText(n, text, fps, drop);
        ParseTimecode(&back, text, fps, drop);
        ASSERT_EQ(back, n) << PText(text) << " at " << fps << (drop ? " drop" : "");
      }
}

TEST(TimeValue, ParseTimecodeReadsWhatItCan) {
  struct Case {
    const char* text;
    short fps;
    bool drop;
    long frames;
  };
  // Missing fields count as zero from the right, so "00:01" is one minute. The sign covers the
  // whole time: -(108000 + 5). Hours too large to hold stop at 1000000000.
  const Case cases[] = {
      {"00:01:00;02", 30, true, 1800},
      {"00.10.00,00", 30, true, 17982},
      {"00:01:00:00", 30, false, 1800},
      {" 1:2:3:4", 25, false, 93079},
      {"00:01", 30, false, 1800},
      {"00:00:01;05", 30, false, 30},
      {"", 30, true, 0},
      {"ab:cd", 30, false, 0},
      {"-1:00:00:05", 30, false, -108005},
      {"99999999999999999999:0:0:0", 30, false, 1000000000LL * 108000},
  };
  for (const Case& c : cases) {
    unsigned char text[256];
    SetPText(text, c.text);
    long frames = -7;
    ParseTimecode(&frames, text, c.fps, c.drop);
    EXPECT_EQ(frames, c.frames) << '"' << c.text << '"';
  }
  // A full 255-character text is read without running past it.
  unsigned char text[256];
  SetPText(text, std::string(255, '7'));
  long frames = 0;
  ParseTimecode(&frames, text, 30, true);
  EXPECT_GT(frames, 0);
}

}  // namespace
