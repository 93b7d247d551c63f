/*
 * Checks a timecode record that can hold one time as digits, text, fields or a frame count, and
 * the context whose rate, drop-frame flag and separators decide how these forms relate. A fixture
 * gives each of its tests a fresh context, and helpers build a record in a chosen form or read one
 * back through the conversion under test. The tests go from lifetime and arguments through
 * conversion and wrapping at midnight to stepping, arithmetic and comparison. The rate has to be
 * set before a count is derived or compared, because the same digits stand for different counts at
 * different rates.
 */
#include "foundation/Timecode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "toolbox/Memory.h"

namespace {

using HMSF = std::array<int, 4>;

std::string Text(const TimecodeRecord& r) {
  return std::string((const char*)r.text + 1, r.text[0]);
}

// Used for failure messages only; the dot before the frames is no separator that a context
// supplies.
std::string Show(const HMSF& t) {
  char s[32];
  std::snprintf(s, sizeof s, "%02d:%02d:%02d.%02d", t[0], t[1], t[2], t[3]);
  return s;
}

// Sets the format that tells a conversion which form to produce. The tests rely on the other
// members starting at zero.
TimecodeRecord Empty(int16_t format) {
  TimecodeRecord r;
  r.format = format;
  return r;
}

// Fills only the member that belongs to the format, so a result can also be checked for stray
// writes to the others. t is ignored for a frame count, and count for the other three; the caller
// must keep the two consistent.
TimecodeRecord InFormat(int16_t format, const HMSF& t, int32_t count, char sep = ':',
                        char frameSep = ';') {
  TimecodeRecord r = Empty(format);
  switch (format) {
    case kTimecodeDigits:
      for (int i = 0; i < 4; ++i) {
        // Tens come before units: 23 hours becomes 2, 3.
        r.digits[2 * i] = t[i] / 10;
        r.digits[2 * i + 1] = t[i] % 10;
      }
      break;
    case kTimecodeText: {
      // Values must have at most two digits. The text is then 11 characters, which is what the
      // length byte says, and the terminator of s is not copied.
      char s[16];
      std::snprintf(s, sizeof s, "%02d%c%02d%c%02d%c%02d", t[0], sep, t[1], sep, t[2], frameSep,
                    t[3]);
      r.text[0] = 11;
      std::memcpy(r.text + 1, s, 11);
      break;
    }
    case kTimecodeFields:
      r.fields = {t[0], t[1], t[2], t[3]};
      break;
    case kTimecodeFrameCount:
      r.frameCount = count;
      break;
  }
  return r;
}

// Member by member: the record has padding that no conversion writes.
bool SameRecord(const TimecodeRecord& a, const TimecodeRecord& b) {
  // Members outside the record's own format are compared as well, so a conversion that writes more
  // than it was asked for is caught.
  return a.format == b.format && std::memcmp(a.digits, b.digits, sizeof a.digits) == 0 &&
         std::memcmp(a.text, b.text, sizeof a.text) == 0 && a.fields.hours == b.fields.hours &&
         a.fields.minutes == b.fields.minutes && a.fields.seconds == b.fields.seconds &&
         a.fields.frames == b.fields.frames && a.frameCount == b.frameCount;
}

// Owns one context per test. It starts at rate 30 with drop-frame on, and a test that needs
// anything else calls Use first.
class Timecode : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(NewTimecodeContext(&context), noErr); }
  void TearDown() override {
    // A test may have disposed of the context itself, which sets the pointer to null; a second
    // disposal would return an error.
    if (context) DisposeTimecodeContext(&context);
  }
  void Use(short rate, bool drop) { ASSERT_EQ(SetTimecodeRate(context, rate, drop), noErr); }

  // The record's time as fields, whatever its format.
  HMSF FieldsOf(const TimecodeRecord& r) {
    unsigned char b[4] = {};
    // ASSERT_EQ works only in functions returning void, so the helpers that return a value use
    // EXPECT_EQ and carry on after a failure.
    EXPECT_EQ(GetTimecodeFields(context, &r, b), noErr);
    return {b[0], b[1], b[2], b[3]};
  }
  // The count depends on the rate in force at the time of the call, so call Use before this.
  int32_t CountOf(const TimecodeRecord& r) {
    TimecodeRecord c = Empty(kTimecodeFrameCount);
    EXPECT_EQ(ConvertTimecode(context, &r, &c), noErr);
    return c.frameCount;
  }

  TimecodeContext* context = nullptr;
};

TEST_F(Timecode, ContextLifetimeAndRate) {
  EXPECT_EQ(context->rate, 30);
  EXPECT_EQ(context->dropFrame, 1);
  EXPECT_EQ(context->separator, ':');
  EXPECT_EQ(context->frameSeparator, ';');

  // A rate of 0 selects the default of 30, but the drop flag is still taken from the call.
  EXPECT_EQ(SetTimecodeRate(context, 0, false), noErr);
  EXPECT_EQ(context->rate, 30);
  EXPECT_EQ(context->dropFrame, 0);
  EXPECT_EQ(SetTimecodeRate(context, 25, false), noErr);
  // A refused rate must leave both settings alone, or the context would be left with rate 25 and
  // drop-frame on.
  EXPECT_EQ(SetTimecodeRate(context, -5, true), paramErr);
  EXPECT_EQ(context->rate, 25);
  EXPECT_EQ(context->dropFrame, 0);

  EXPECT_EQ(DisposeTimecodeContext(&context), noErr);
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(DisposeTimecodeContext(&context), paramErr);

  MemoryTestFailAllocationsAfter(0);
  // Starts as a non-null pointer that is never followed, to prove that a failed creation
  // overwrites it with null.
  TimecodeContext* failed = reinterpret_cast<TimecodeContext*>(this);
  EXPECT_EQ(NewTimecodeContext(&failed), memFullErr);
  // Switches the forced failures off again before the fixture and later tests allocate.
  MemoryTestFailAllocationsAfter(-1);
  EXPECT_EQ(failed, nullptr);
}

TEST_F(Timecode, MissingArgumentsChangeNothing) {
  TimecodeRecord a = InFormat(kTimecodeFrameCount, {}, 100);
  TimecodeRecord out = Empty(kTimecodeFrameCount);
  // 77 and the nines below are markers: if a refused call wrote its output, they would change.
  out.frameCount = 77;
  unsigned char b[4] = {9, 9, 9, 9};
  EXPECT_EQ(NewTimecodeContext(nullptr), paramErr);
  EXPECT_EQ(DisposeTimecodeContext(nullptr), paramErr);
  EXPECT_EQ(SetTimecodeRate(nullptr, 30, true), paramErr);
  EXPECT_EQ(ConvertTimecode(nullptr, &a, &out), paramErr);
  EXPECT_EQ(ConvertTimecode(context, nullptr, &out), paramErr);
  EXPECT_EQ(ConvertTimecode(context, &a, nullptr), paramErr);
  EXPECT_EQ(AddTimecodes(context, &a, nullptr, &out), paramErr);
  EXPECT_EQ(SubtractTimecodes(nullptr, &a, &a, &out), paramErr);
  // The error comes back through the same return value as the order -1, 0 or 1, so callers have to
  // tell them apart.
  EXPECT_EQ(CompareTimecodes(context, nullptr, &a), paramErr);
  EXPECT_EQ(IncrementTimecode(context, &a, nullptr), paramErr);
  EXPECT_EQ(SetTimecodeFields(nullptr, b), paramErr);
  EXPECT_EQ(GetTimecodeFields(nullptr, &a, b), paramErr);
  EXPECT_EQ(out.frameCount, 77);
  EXPECT_EQ(b[0], 9);
}

// One time written in all four forms converts from each form into each form.
TEST_F(Timecode, ConvertsBetweenAllFormats) {
  struct Case {
    short rate;
    bool drop;
    HMSF time;
    int32_t count;
  };
  // 00:01:00 frame 2 is count 1800 with drop-frame and 1802 without. At 25, 01:02:03 is 3723
  // seconds, so 3723 * 25 + 4 = 93079.
  const Case cases[] = {
      {30, true, {0, 1, 0, 2}, 1800},         {30, false, {0, 1, 0, 2}, 1802},
      {30, true, {0, 0, 1, 10}, 40},          {30, true, {0, 0, 59, 29}, 1799},
      {30, true, {0, 10, 0, 0}, 17982},       {30, true, {16, 42, 0, 2}, 1801798},
      {30, true, {23, 59, 59, 29}, 2589407},  {25, false, {1, 2, 3, 4}, 93079},
      {25, false, {23, 59, 59, 24}, 2159999}, {24, false, {12, 0, 0, 23}, 1036823},
      {30, false, {0, 0, 0, 0}, 0},
  };
  const int16_t formats[] = {kTimecodeDigits, kTimecodeText, kTimecodeFields, kTimecodeFrameCount};
  for (const Case& c : cases) {
    Use(c.rate, c.drop);
    for (int16_t from : formats)
      for (int16_t to : formats) {
        SCOPED_TRACE(Show(c.time) + " from " + std::to_string(from) + " to " + std::to_string(to));
        const TimecodeRecord source = InFormat(from, c.time, c.count);
        // The expected text uses ':' and ';', the separators of a fresh context, even for rates
        // without drop-frame.
        const TimecodeRecord expected = InFormat(to, c.time, c.count);
        TimecodeRecord result = Empty(to);
        ASSERT_EQ(ConvertTimecode(context, &source, &result), noErr);
        EXPECT_TRUE(SameRecord(result, expected));
      }
  }
}

TEST_F(Timecode, FrameCountsWrapIntoTheDay) {
  struct Case {
    int32_t count;
    HMSF time;
  };
  // A drop-frame day has 24 * 107892 = 2589408 frames, and negative counts go back from midnight.
  // INT32_MIN leaves 1724992 after adding 830 days: 15 hours, 5 blocks of ten minutes and 16702
  // frames, which is minute 9, second 17, frame 10.
  const Case cases[] = {{-1, {23, 59, 59, 29}},
                        {2589408, {0, 0, 0, 0}},
                        {2589408 + 1800, {0, 1, 0, 2}},
                        {-2589408 * 3 - 30, {23, 59, 59, 0}},
                        {INT32_MIN, {15, 59, 17, 10}}};
  for (const Case& c : cases) {
    TimecodeRecord count = InFormat(kTimecodeFrameCount, {}, c.count);
    EXPECT_EQ(FieldsOf(count), c.time) << c.count;
  }
}

TEST_F(Timecode, TextTakesTheContextSeparatorsAndMustBeWhole) {
  Use(30, false);
  context->separator = '.';
  context->frameSeparator = ',';
  // Separators in the input are not checked against the context; the output gets the context's
  // own, even from text to text.
  TimecodeRecord text = InFormat(kTimecodeText, {1, 2, 3, 4}, 0, '/', ':');
  TimecodeRecord out = Empty(kTimecodeText);
  ASSERT_EQ(ConvertTimecode(context, &text, &out), noErr);
  EXPECT_EQ(Text(out), "01.02.03,04");

  // A text of any other length is refused, and the output left alone.
  for (unsigned char length : {0, 10, 12, 255}) {
    TimecodeRecord bad = text;
    bad.text[0] = length;
    for (int16_t to : {kTimecodeDigits, kTimecodeText, kTimecodeFields, kTimecodeFrameCount}) {
      TimecodeRecord result = Empty(to);
      EXPECT_EQ(ConvertTimecode(context, &bad, &result), paramErr) << int(length) << " to " << to;
      EXPECT_EQ(result.frameCount, 0);
      EXPECT_EQ(result.text[0], 0);
    }
    TimecodeRecord result = Empty(kTimecodeFields);
    // Stepping and comparing pass on the error from reading the text.
    EXPECT_EQ(IncrementTimecode(context, &bad, &result), paramErr);
    EXPECT_EQ(CompareTimecodes(context, &bad, &text), paramErr);
  }

  // Formats outside the four are left alone.
  TimecodeRecord unknown = Empty(7);
  TimecodeRecord count = InFormat(kTimecodeFrameCount, {}, 55);
  EXPECT_EQ(ConvertTimecode(context, &unknown, &count), noErr);
  EXPECT_EQ(count.frameCount, 55);
  EXPECT_EQ(ConvertTimecode(context, &count, &unknown), noErr);
  EXPECT_TRUE(SameRecord(unknown, Empty(7)));
}

// Every frame of the first hour and around midnight, at 30 with drop-frame:
// the digits of a count lead back to it, and one frame on is the next count.
TEST_F(Timecode, DropFrameCountsRoundTripFrameByFrame) {
  Use(30, true);
  const int32_t day = 2589408;
  // Each turn compares the digits of n with the step taken from n - 1, and only then overwrites
  // next with the step for the following turn.
  auto check = [&](int32_t first, int32_t last) {
    TimecodeRecord count = InFormat(kTimecodeFrameCount, {}, 0);
    TimecodeRecord digits = Empty(kTimecodeDigits);
    TimecodeRecord next = Empty(kTimecodeDigits);
    TimecodeRecord back = Empty(kTimecodeFrameCount);
    for (int32_t n = first; n <= last; ++n) {
      count.frameCount = n;
      ConvertTimecode(context, &count, &digits);
      // On the first turn next has not been filled yet.
      if (n > first) {
        ASSERT_EQ(std::memcmp(next.digits, digits.digits, sizeof digits.digits), 0) << n;
      }
      ConvertTimecode(context, &digits, &back);
      ASSERT_EQ(back.frameCount, n % day) << n;
      IncrementTimecode(context, &digits, &next);
    }
  };
  check(0, 107892 + 100);
  // Counts of a full day and above must come back reduced: day + 100 returns as 100.
  check(day - 20000, day + 100);
}

TEST_F(Timecode, IncrementStepsOneFrameInEveryFormat) {
  struct Case {
    short rate;
    bool drop;
    HMSF from, to;
  };
  // The drop-frame rows cover a minute that skips two numbers, a tenth minute and a full hour that
  // do not, and midnight. Others carry from 9 to 10 within a field, where digits and text have to
  // change two places.
  const Case cases[] = {
      {30, true, {0, 0, 59, 29}, {0, 1, 0, 2}},   {30, true, {0, 9, 59, 29}, {0, 10, 0, 0}},
      {30, true, {3, 59, 59, 29}, {4, 0, 0, 0}},  {30, true, {23, 59, 59, 29}, {0, 0, 0, 0}},
      {30, true, {9, 59, 59, 29}, {10, 0, 0, 0}}, {30, true, {0, 1, 0, 9}, {0, 1, 0, 10}},
      {30, false, {0, 0, 59, 29}, {0, 1, 0, 0}},  {25, false, {0, 0, 0, 24}, {0, 0, 1, 0}},
      {25, false, {0, 0, 0, 19}, {0, 0, 0, 20}},  {24, false, {19, 59, 59, 23}, {20, 0, 0, 0}},
  };
  const int16_t formats[] = {kTimecodeDigits, kTimecodeText, kTimecodeFields, kTimecodeFrameCount};
  for (const Case& c : cases) {
    Use(c.rate, c.drop);
    // Only the frame-count form uses this; it has to be computed after Use, at the rate of the
    // case.
    const int32_t count = CountOf(InFormat(kTimecodeFields, c.from, 0));
    for (int16_t from : formats)
      for (int16_t to : formats) {
        SCOPED_TRACE(Show(c.from) + " in " + std::to_string(from) + " out " + std::to_string(to));
        const TimecodeRecord in = InFormat(from, c.from, count);
        TimecodeRecord out = Empty(to);
        ASSERT_EQ(IncrementTimecode(context, &in, &out), noErr);
        EXPECT_EQ(FieldsOf(out), c.to);
      }
  }
  // The same record may be both input and output.
  Use(30, true);
  TimecodeRecord r = InFormat(kTimecodeText, {0, 0, 59, 29}, 0);
  ASSERT_EQ(IncrementTimecode(context, &r, &r), noErr);
  EXPECT_EQ(Text(r), "00:01:00;02");
}

TEST_F(Timecode, ArithmeticAndComparisonOnFrameCounts) {
  Use(30, true);
  const TimecodeRecord lastOfMinute = InFormat(kTimecodeText, {0, 0, 59, 29}, 0);
  const TimecodeRecord minute = InFormat(kTimecodeDigits, {0, 1, 0, 2}, 0);
  const TimecodeRecord one = InFormat(kTimecodeFrameCount, {}, 1);
  const TimecodeRecord midnight = InFormat(kTimecodeFields, {0, 0, 0, 0}, 0);

  TimecodeRecord out = Empty(kTimecodeFields);
  ASSERT_EQ(AddTimecodes(context, &lastOfMinute, &one, &out), noErr);
  EXPECT_EQ(FieldsOf(out), (HMSF{0, 1, 0, 2}));

  // The output's format chooses the form of the result, so out is made anew for each form wanted.
  out = Empty(kTimecodeFrameCount);
  // 1800 - 1799 = 1: the skipped numbers are not counted as frames.
  ASSERT_EQ(SubtractTimecodes(context, &minute, &lastOfMinute, &out), noErr);
  EXPECT_EQ(out.frameCount, 1);

  // Going back past midnight wraps into the day before.
  ASSERT_EQ(SubtractTimecodes(context, &midnight, &one, &out), noErr);
  EXPECT_EQ(out.frameCount, 2589407);
  out = Empty(kTimecodeText);
  ASSERT_EQ(SubtractTimecodes(context, &lastOfMinute, &minute, &out), noErr);
  EXPECT_EQ(Text(out), "23:59:59;29");
  // The day's length follows the rate: at 25 it is 2160000 frames, so one frame before midnight is
  // 2159999.
  Use(25, false);
  out = Empty(kTimecodeFrameCount);
  ASSERT_EQ(SubtractTimecodes(context, &midnight, &one, &out), noErr);
  EXPECT_EQ(out.frameCount, 25 * 86400 - 1);

  Use(30, true);
  const TimecodeRecord sameAsMinute = InFormat(kTimecodeFrameCount, {}, 1800);
  EXPECT_EQ(CompareTimecodes(context, &minute, &sameAsMinute), 0);
  EXPECT_EQ(CompareTimecodes(context, &lastOfMinute, &minute), -1);
  EXPECT_EQ(CompareTimecodes(context, &minute, &lastOfMinute), 1);
}

TEST_F(Timecode, FieldBytes) {
  const unsigned char hmsf[4] = {1, 2, 3, 4};
  TimecodeRecord r;
  // r gets no format beforehand; the call has to set it along with the fields.
  ASSERT_EQ(SetTimecodeFields(&r, hmsf), noErr);
  EXPECT_EQ(r.format, kTimecodeFields);
  Use(25, false);
  TimecodeRecord count = Empty(kTimecodeFrameCount);
  ASSERT_EQ(ConvertTimecode(context, &r, &count), noErr);
  EXPECT_EQ(count.frameCount, 93079);
  unsigned char back[4] = {};
  ASSERT_EQ(GetTimecodeFields(context, &count, back), noErr);
  EXPECT_EQ(std::memcmp(back, hmsf, 4), 0);
}

TEST(TimecodeBytes, EqualityAndOrder) {
  const unsigned char a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 5}, c[4] = {0x80, 0, 0, 0},
                      d[4] = {0x7f, 59, 59, 29};
  EXPECT_TRUE(Equal4Bytes(a, a));
  EXPECT_FALSE(Equal4Bytes(a, b));
  // The fourth byte, the frames, is left out, so 4 and 5 there still compare equal.
  EXPECT_TRUE(Equal3Bytes(a, b));
  EXPECT_EQ(CompareTimecodeBytes(a, b), -1);
  EXPECT_EQ(CompareTimecodeBytes(b, a), 1);
  EXPECT_EQ(CompareTimecodeBytes(a, a), 0);
  // As signed bytes 0x80 would be -128 and sort before 0x7f.
  EXPECT_EQ(CompareTimecodeBytes(c, d), 1);  // bytes are unsigned

  const unsigned char t1[12] = {11, '0', '1', ':', '0', '2', ':', '0', '3', ';', '0', '4'};
  unsigned char t2[12];
  std::memcpy(t2, t1, 12);
  EXPECT_TRUE(TimecodeTextEqual(t1, t2));
  t2[11] = '5';
  EXPECT_FALSE(TimecodeTextEqual(t1, t2));
  // Short strings are compared only as far as they go.
  const unsigned char s1[3] = {2, 'a', 'b'}, s2[3] = {2, 'a', 'b'}, s3[2] = {1, 'a'};
  EXPECT_TRUE(TimecodeTextEqual(s1, s2));
  EXPECT_FALSE(TimecodeTextEqual(s1, s3));
}

}  // namespace
