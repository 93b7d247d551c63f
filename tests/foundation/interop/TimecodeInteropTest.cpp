// Our timecode texts and frame counts against libavutil's timecode routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/TimeValue.h"
#include "foundation/Timecode.h"

extern "C" {
#include <libavutil/timecode.h>
}

namespace {

// Holds timecode text, parsing and record conversion to libavutil's answers. The tests cross the
// rates in kRates with frame numbers, from Counts() or a short list; Reference() gives the text
// libavutil makes for a frame, and ReferenceCount() the frame it reads back from a text. Counts go
// to text and back directly in one test and through a shared context in another, with negative
// non-drop counts checked apart.
struct Rate {
  AVRational rational;
  short fps;
  bool drop;
};

// 30000/1001 and 30/1 both appear with an fps of 30: our calls get only fps and the drop flag,
// while libavutil gets the exact ratio.
const Rate kRates[] = {
    {{30000, 1001}, 30, true}, {{30000, 1001}, 30, false}, {{30, 1}, 30, true},
    {{30, 1}, 30, false},      {{25, 1}, 25, false},
};

std::string Trace(const Rate& r, long n) {
  return std::to_string(r.rational.num) + "/" + std::to_string(r.rational.den) +
         (r.drop ? " drop" : "") + " frame " + std::to_string(n);
}

// Frame boundaries where drop-frame numbering goes wrong first, long counts
// past 17 hours, and a stride over two days.
std::vector<long> Counts(short fps) {
  // At 30 fps drop-frame, ten minutes are 10 * 1800 - 9 * 2 = 17982 frames, an hour is 107892, and
  // a day 2589408, so the last entry is the final frame of a day.
  std::vector<long> counts = {0,       1,       2,       29,      30,      1797,    1798,
                              1799,    1800,    1801,    1802,    17981,   17982,   17983,
                              35964,   107891,  107892,  1801796, 1801797, 1801798, 1801799,
                              1801800, 1835000, 2000000, 2400000, 2589407};
  for (long n = 0; n < 48L * 3600 * fps; n += 7919) counts.push_back(n);
  return counts;
}

std::string Reference(const Rate& r, long n, int extraFlags) {
  AVTimecode tc;
  const int flags = (r.drop ? AV_TIMECODE_FLAG_DROPFRAME : 0) | extraFlags;
  EXPECT_EQ(av_timecode_init(&tc, r.rational, flags, 0, nullptr), 0);
  char buf[AV_TIMECODE_STR_SIZE];
  return av_timecode_make_string(&tc, buf, int(n));
}

long ReferenceCount(const Rate& r, const std::string& text) {
  AVTimecode tc;
  EXPECT_EQ(av_timecode_init_from_string(&tc, r.rational, text.c_str(), nullptr), 0) << text;
  return tc.start;
}

// The first byte is the length and the characters follow it, so the text is cut by that count and
// not by a terminator.
std::string PText(const unsigned char* p) { return std::string((const char*)p + 1, p[0]); }

TEST(TimecodeInterop, FrameCountTextMatchesLibavutil) {
  for (const Rate& r : kRates)
    for (long n : Counts(r.fps)) {
      SCOPED_TRACE(Trace(r, n));
      const std::string expected = Reference(r, n, 0);
      unsigned char text[16];
      FramesToTimecodeText(n, text, r.fps, r.drop);
      ASSERT_EQ(PText(text), expected);

      long back = 0;
      ParseTimecode(&back, text, r.fps, r.drop);
      ASSERT_EQ(back, ReferenceCount(r, expected));
      ASSERT_EQ(back, n);
    }
}

TEST(TimecodeInterop, NegativeNonDropTextMatchesLibavutil) {
  for (const Rate& r : kRates) {
    if (r.drop) continue;
    for (long n : {1L, 29L, 30L, 1800L, 107999L, 108000L, 2000001L}) {
      SCOPED_TRACE(Trace(r, -n));
      unsigned char text[16];
      FramesToTimecodeText(-n, text, r.fps, false);
      // The flag makes libavutil keep the minus sign.
      EXPECT_EQ(PText(text), Reference(r, -n, AV_TIMECODE_FLAG_ALLOWNEGATIVE));
    }
  }
}

// Records wrap at 24 hours, as libavutil does with its 24-hour flag.
TEST(TimecodeInterop, RecordsMatchLibavutil) {
  TimecodeContext* context = nullptr;
  ASSERT_EQ(NewTimecodeContext(&context), noErr);
  for (const Rate& r : kRates) {
    ASSERT_EQ(SetTimecodeRate(context, r.fps, r.drop), noErr);
    context->frameSeparator = r.drop ? ';' : ':';
    for (long n : Counts(r.fps)) {
      SCOPED_TRACE(Trace(r, n));
      const std::string expected = Reference(r, n, AV_TIMECODE_FLAG_24HOURSMAX);
      TimecodeRecord count;
      count.format = kTimecodeFrameCount;
      count.frameCount = int32_t(n);
      TimecodeRecord text;
      text.format = kTimecodeText;
      ASSERT_EQ(ConvertTimecode(context, &count, &text), noErr);
      ASSERT_EQ(PText(text.text), expected);

      TimecodeRecord back;
      back.format = kTimecodeFrameCount;
      ASSERT_EQ(ConvertTimecode(context, &text, &back), noErr);
      // Compared with the wrapped text, not with n: 2597432 at 30 fps non-drop is 2592000 + 5432,
      // so it must come back as 5432.
      ASSERT_EQ(back.frameCount, ReferenceCount(r, expected));
    }
  }
  DisposeTimecodeContext(&context);
}

}  // namespace
