/*
 * Checks 64-bit arithmetic and its 32-bit parts, numbers and timecodes as text, and rates as
 * fractions. The tests share no state; they run tables of cases through the functions and compare
 * status and result. Timecodes go both ways, text to frame count and back, with many cases placed
 * around the frame numbers that drop-frame counting skips.
 */
#include "storage/toolkit/OMInt64.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(OMInt64Test, WordsAndTruncation) {
  omfInt64 v = 0;
  const struct {
    omfInt32 high;
    // The value is high * 2^32 + low. With high -1 and low 0xFFFFFFFF that is -4294967296 +
    // 4294967295 = -1.
    omfUInt32 low;
    omfInt64 value;
  } words[] = {
      {0, 0xFFFFFFFFu, 0xFFFFFFFFll},  // the low word is unsigned: 4 GiB - 1
      {0, 0x80000000u, 0x80000000ll},  // 2 GiB stays positive
      {1, 5, 0x100000005ll},          {-1, 0xFFFFFFFFu, -1}, {INT32_MIN, 0, INT64_MIN},
  };
  for (const auto& w : words) {
    ASSERT_EQ(omfsMakeInt64(w.high, w.low, &v), OM_ERR_NONE);
    EXPECT_EQ(v, w.value);
    omfInt32 high = 0;
    omfUInt32 low = 0;
    omfsDecomposeInt64(v, &high, &low);
    EXPECT_EQ(high, w.high);
    EXPECT_EQ(low, w.low);
  }

  const struct {
    omfInt64 value;
    omfErr_t toInt32;
    omfErr_t toUInt32;
  } truncations[] = {
      {0, OM_ERR_NONE, OM_ERR_NONE},
      {-1, OM_ERR_NONE, OM_ERR_TRUNCATION},
      {INT32_MAX, OM_ERR_NONE, OM_ERR_NONE},
      {INT32_MIN, OM_ERR_NONE, OM_ERR_TRUNCATION},
      {0x80000000ll, OM_ERR_TRUNCATION, OM_ERR_NONE},
      {0xFFFFFFFFll, OM_ERR_TRUNCATION, OM_ERR_NONE},
      {0x100000000ll, OM_ERR_TRUNCATION, OM_ERR_TRUNCATION},  // 4 GiB is not 0
      {0x100000001ll, OM_ERR_TRUNCATION, OM_ERR_TRUNCATION},
      {-0x100000000ll, OM_ERR_TRUNCATION, OM_ERR_TRUNCATION},
      {INT64_MIN, OM_ERR_TRUNCATION, OM_ERR_TRUNCATION},
  };
  for (const auto& t : truncations) {
    omfInt32 i32 = 0;
    omfUInt32 u32 = 0;
    // The two conversions accept different ranges: -1 fits only the signed type, 0x80000000 only
    // the unsigned one, and 0x100000000 neither, though its low word is 0.
    EXPECT_EQ(omfsTruncInt64toInt32(t.value, &i32), t.toInt32) << t.value;
    EXPECT_EQ(omfsTruncInt64toUInt32(t.value, &u32), t.toUInt32) << t.value;
    if (t.toInt32 == OM_ERR_NONE) {
      EXPECT_EQ(i32, t.value);
    }
  }
  EXPECT_EQ(omfsTruncInt64toInt32(0, nullptr), OM_ERR_NULL_PARAM);
  EXPECT_EQ(omfsMakeInt64(0, 0, nullptr), OM_ERR_NULL_PARAM);
}

TEST(OMInt64Test, Arithmetic) {
  // One variable runs through the additions, subtractions and the mask, so each expected value is
  // the input of the next call and their order matters.
  omfInt64 v = -1;
  omfsAddInt32toInt64(0xFFFFFFFFu, &v);  // unsigned amount
  EXPECT_EQ(v, 0xFFFFFFFEll);
  omfsSubInt32fromInt64(-2, &v);  // signed amount
  EXPECT_EQ(v, 0x100000000ll);
  omfsAddInt64toInt64(-0x100000000ll, &v);
  EXPECT_EQ(v, 0);
  omfsSubInt64fromInt64(5, &v);
  EXPECT_EQ(v, -5);
  omfsInt64AndInt64(0xFF, &v);
  EXPECT_EQ(v, 0xFB);

  omfInt64 product = 0;
  EXPECT_EQ(omfsMultInt32byInt64(-3, 0x100000000ll, &product), OM_ERR_NONE);
  EXPECT_EQ(product, -0x300000000ll);
  // Four times INT64_MAX / 2 is about twice INT64_MAX, which must be reported instead of wrapping.
  EXPECT_EQ(omfsMultInt32byInt64(4, INT64_MAX / 2, &product), OM_ERR_OVERFLOW_64);

  const struct {
    omfInt64 dividend;
    // Quotients are cut toward zero and the remainder takes the dividend's sign: -7 / 2 is -3 with
    // -1 left, as -3 * 2 - 1 = -7. INT64_MIN / -1 would be 2^63, one above INT64_MAX, so it is
    // refused as overflow.
    omfInt32 divisor;
    omfErr_t status;
    omfInt64 quotient;
    omfInt32 remainder;
  } divisions[] = {
      {7, 2, OM_ERR_NONE, 3, 1},
      {-7, 2, OM_ERR_NONE, -3, -1},
      {7, -2, OM_ERR_NONE, -3, 1},
      {0x100000000ll, 10, OM_ERR_NONE, 429496729, 6},
      {INT64_MIN, 10, OM_ERR_NONE, INT64_MIN / 10, -8},
      {INT64_MIN, -1, OM_ERR_OVERFLOW_64, 0, 0},
      {5, 0, OM_ERR_ZERO_DIVIDE, 0, 0},
  };
  for (const auto& d : divisions) {
    omfInt64 q = 0;
    omfInt32 r = 0;
    EXPECT_EQ(omfsDivideInt64byInt32(d.dividend, d.divisor, &q, &r), d.status) << d.dividend;
    EXPECT_EQ(q, d.quotient);
    EXPECT_EQ(r, d.remainder);
  }
}

TEST(OMInt64Test, NumbersAsText) {
  const struct {
    omfInt64 value;
    // A digit is written as '0' plus its value, with no step to letters: 255 in base 16 is 15 and
    // 15, and '0' + 15 is '?'.
    omfUInt8 base;
    // Includes the terminator, so "-1234" needs 6. A number that doesn't fit is replaced by
    // "*err", itself cut to the size: size 2 leaves only "*".
    omfInt32 size;
    omfErr_t status;
    const char* text;
  } cases[] = {
      {-1234, 10, 6, OM_ERR_NONE, "-1234"},
      {-1234, 10, 5, OM_ERR_SMALL_BUFFER, "*err"},
      {-1234, 10, 2, OM_ERR_SMALL_BUFFER, "*"},
      {0, 10, 2, OM_ERR_NONE, "0"},
      {255, 16, 8, OM_ERR_NONE, "??"},  // digits above 9 follow '9'
      {5, 2, 8, OM_ERR_NONE, "101"},
      {INT64_MIN, 10, 30, OM_ERR_NONE, "-9223372036854775808"},
      {INT64_MAX, 10, 30, OM_ERR_NONE, "9223372036854775807"},
  };
  for (const auto& c : cases) {
    char buffer[32] = {};
    EXPECT_EQ(omfsInt64ToString(c.value, c.base, c.size, buffer), c.status) << c.value;
    EXPECT_STREQ(buffer, c.text);
  }
  char buffer[8];
  EXPECT_EQ(omfsInt64ToString(5, 1, 8, buffer), OM_ERR_INTERNAL_DIVIDE);  // would never end
  EXPECT_EQ(omfsInt64ToString(5, 0, 8, buffer), OM_ERR_INTERNAL_DIVIDE);
}

TEST(OMInt64Test, TimecodeFromText) {
  const struct {
    // Fields are counted from the right, so "5" is five frames and "1 00.00+01" is one hour and
    // one frame. Space, '.' and '+' separate as ':' does, but '-' is refused.
    const char* text;
    omfInt32 num, den;
    omfErr_t status;
    // Counts real frames. Drop counting skips two numbers each minute except every tenth, so an
    // hour loses 2 * 54 = 108 and gives 108000 - 108 = 107892. "00;01;00;00" names a skipped
    // number and lands on 1800, the same frame as "00;01;00;02".
    omfUInt32 frames;
    // Semicolons alone don't choose drop counting: at 25 frames a second the same marks give
    // kTcNonDrop.
    omfDropType_t drop;
    omfUInt16 fps;
  } cases[] = {
      {"01:00:00:00", 30, 1, OM_ERR_NONE, 108000, kTcNonDrop, 30},
      {"01;00;00;00", 30000, 1001, OM_ERR_NONE, 107892, kTcDrop, 30},
      {"00;01;00;00", 30000, 1001, OM_ERR_NONE, 1800, kTcDrop, 30},
      {"00;01;00;02", 30000, 1001, OM_ERR_NONE, 1800, kTcDrop, 30},
      {"00;10;00;00", 2997, 100, OM_ERR_NONE, 17982, kTcDrop, 30},
      {"10:00:00:00", 25, 1, OM_ERR_NONE, 900000, kTcNonDrop, 25},
      {"10;00;00;00", 25, 1, OM_ERR_NONE, 900000, kTcNonDrop, 25},
      {"00:00:01:00", 24, 1, OM_ERR_NONE, 24, kTcNonDrop, 24},  // a second is 24 frames
      {"01:00:00:00", 24000, 1001, OM_ERR_NONE, 86400, kTcNonDrop, 24},
      {"1 00.00+01", 30, 1, OM_ERR_NONE, 108001, kTcNonDrop, 30},
      {"5", 30, 1, OM_ERR_NONE, 5, kTcNonDrop, 30},
      {"", 30, 1, OM_ERR_INVALID_TIMECODE, 0, 0, 0},
      {"01:00:00:00:0", 30, 1, OM_ERR_INVALID_TIMECODE, 0, 0, 0},  // 13 characters
      {"123456789", 30, 1, OM_ERR_INVALID_TIMECODE, 0, 0, 0},      // 9 digits
      {"01-00-00-00", 30, 1, OM_ERR_INVALID_TIMECODE, 0, 0, 0},
      {"01:00:00:00", 15, 1, OM_ERR_INVALID_TIMECODE, 0, 0, 0},
      {"01:00:00:00", 30, 0, OM_ERR_INVALID_TIMECODE, 0, 0, 0},
      {"01:00:00:00", -30, 1, OM_ERR_INVALID_TIMECODE, 0, 0, 0},
  };
  for (const auto& c : cases) {
    omfTimecode_t tc = {};
    EXPECT_EQ(omfsStringToTimecode(c.text, c.num, c.den, &tc), c.status) << c.text;
    if (c.status != OM_ERR_NONE) continue;
    EXPECT_EQ(tc.startFrame, c.frames) << c.text;
    EXPECT_EQ(tc.drop, c.drop) << c.text;
    EXPECT_EQ(tc.fps, c.fps) << c.text;
  }
  EXPECT_EQ(omfsStringToTimecode(nullptr, 30, 1, nullptr), OM_ERR_NULL_PARAM);
}

TEST(OMInt64Test, TimecodeToText) {
  const struct {
    // Whole days are taken off: UINT32_MAX modulo 2592000 is 23295, which is 776 seconds and 15
    // frames, or 00:12:56:15. In drop counting a day is 24 * 107892 = 2589408 frames.
    omfUInt32 frames;
    omfDropType_t drop;
    omfUInt16 fps;
    const char* text;
  } cases[] = {
      {108000, kTcNonDrop, 30, "01:00:00:00"},
      {1799, kTcDrop, 30, "00:00:59;29"},
      {1800, kTcDrop, 30, "00:01:00;02"},
      {3597, kTcDrop, 30, "00:01:59;29"},
      {3598, kTcDrop, 30, "00:02:00;02"},
      {17982, kTcDrop, 30, "00:10:00;00"},
      {107892, kTcDrop, 30, "01:00:00;00"},
      {2589407, kTcDrop, 30, "23:59:59;29"},
      {2589408, kTcDrop, 30, "00:00:00;00"},  // a day wraps
      {2592000, kTcNonDrop, 30, "00:00:00:00"},
      {2 * 2592000 + 31, kTcNonDrop, 30, "00:00:01:01"},  // two days wrap too
      {90000 + 24, kTcNonDrop, 25, "01:00:00:24"},
      {86399, kTcNonDrop, 24, "00:59:59:23"},
      {UINT32_MAX, kTcNonDrop, 30, "00:12:56:15"},
  };
  for (const auto& c : cases) {
    omfTimecode_t tc = {c.frames, c.drop, c.fps};
    char buffer[12];
    ASSERT_EQ(omfsTimecodeToString(tc, sizeof buffer, buffer), OM_ERR_NONE) << c.frames;
    std::string text = buffer;
    // The template marks drop-frame with ';' everywhere; only the frames
    // separator matters to readers, so compare the digits and that one.
    std::string expected = c.text;
    // The table writes ';' only before the frames. Positions 2 and 5 hold the other separators, so
    // "00:01:00;02" becomes "00;01;00;02" before the whole text is compared.
    if (c.drop == kTcDrop) expected = std::string(c.text).replace(2, 1, ";").replace(5, 1, ";");
    EXPECT_EQ(text, expected) << c.frames;
  }
  omfTimecode_t tc = {108000, kTcNonDrop, 30};
  char small[11];
  EXPECT_EQ(omfsTimecodeToString(tc, sizeof small, small), OM_ERR_SMALL_BUFFER);
  EXPECT_EQ(omfsTimecodeToString(tc, 12, nullptr), OM_ERR_SMALL_BUFFER);
  char buffer[12];
  tc.fps = 0;
  EXPECT_EQ(omfsTimecodeToString(tc, sizeof buffer, buffer), OM_ERR_INVALID_TIMECODE);
}

TEST(OMInt64Test, RatesAndRationals) {
  EXPECT_DOUBLE_EQ(omfsRationalToFloat(30000, 1001), 30000.0 / 1001.0);
  EXPECT_EQ(omfsRationalToFloat(30, 0), 0.0);
  const struct {
    double rate;
    // The denominator is a power of ten and the fraction isn't reduced: 0.5 gives 5/10. 1e12 is
    // held at INT32_MAX / 1. 300000.2345 stops at 1000; over 10000 its numerator would be
    // 3000002345, above INT32_MAX.
    omfInt32 num, den;
  } cases[] = {
      {44100.0, 44100, 1},   {29.97, 2997, 100},   {29.965, 2997, 100},
      {22050.5, 220505, 10}, {1.005, 1005, 1000},  {0.5, 5, 10},
      {23.976, 23976, 1000}, {1e12, INT32_MAX, 1}, {300000.2345, 300000234, 1000},
  };
  for (const auto& c : cases) {
    omfRational_t r = omfsFloatToRational(c.rate);
    EXPECT_EQ(r.numerator, c.num) << c.rate;
    EXPECT_EQ(r.denominator, c.den) << c.rate;
  }
}

}  // namespace
