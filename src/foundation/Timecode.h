#pragma once
// The timecode library: a timecode held as digits, text, fields or a frame
// count, converted between these forms under a context of frame rate,
// drop-frame flag and separators. The deck and capture code use it to show,
// compare, step and measure tape positions.
//
// Every function answers 0, or paramErr (-50) for a missing pointer or a
// text record that is not 11 characters long, or the memory layer's error.
// A time of day wraps at 24 hours: a frame count turned into digits, text or
// fields is taken modulo one day, and a negative difference wraps into the
// day before.
#include <cstdint>

#include "toolbox/ToolboxTypes.h"

// Record formats.
constexpr int16_t kTimecodeDigits = 1;
constexpr int16_t kTimecodeText = 2;
constexpr int16_t kTimecodeFields = 3;
constexpr int16_t kTimecodeFrameCount = 4;

constexpr uint8_t kTimecodeTextLength = 11;  // "hh:mm:ss;ff"

struct TimecodeContext {
  int16_t rate = 30;  // frames per second
  uint8_t dropFrame = 1;
  char separator = ':';       // between hours, minutes and seconds
  char frameSeparator = ';';  // before the frames
};

struct TimecodeFields {
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t frames = 0;
};

// Only the member named by format is meaningful.
struct TimecodeRecord {
  int16_t format = 0;
  // Hours tens, hours units, minutes tens, minutes units, seconds tens,
  // seconds units, frames tens, frames units.
  int32_t digits[8] = {};
  unsigned char text[kTimecodeTextLength + 1] = {};  // length-prefixed
  TimecodeFields fields;
  int32_t frameCount = 0;
};

OSErr NewTimecodeContext(TimecodeContext** out);
OSErr DisposeTimecodeContext(TimecodeContext** context);  // clears *context
// Rate 0 means 30; a negative rate is refused.
OSErr SetTimecodeRate(TimecodeContext* context, short rate, bool dropFrame);

// Converts from into the format already set in to.
OSErr ConvertTimecode(const TimecodeContext* context, const TimecodeRecord* from,
                      TimecodeRecord* to);
// Frame-count arithmetic; the result takes out's format.
OSErr AddTimecodes(const TimecodeContext* context, const TimecodeRecord* a, const TimecodeRecord* b,
                   TimecodeRecord* out);
OSErr SubtractTimecodes(const TimecodeContext* context, const TimecodeRecord* a,
                        const TimecodeRecord* b, TimecodeRecord* out);
// -1, 0 or 1 comparing the frame counts of a and b.
short CompareTimecodes(const TimecodeContext* context, const TimecodeRecord* a,
                       const TimecodeRecord* b);
// in plus one frame (with the drop-frame skips), in out's format.
OSErr IncrementTimecode(const TimecodeContext* context, const TimecodeRecord* in,
                        TimecodeRecord* out);

// Hours, minutes, seconds and frames as four bytes.
OSErr SetTimecodeFields(TimecodeRecord* record, const unsigned char hmsf[4]);
OSErr GetTimecodeFields(const TimecodeContext* context, const TimecodeRecord* record,
                        unsigned char hmsf[4]);

// Equality of two length-prefixed timecode texts (length byte and eleven
// characters).
bool TimecodeTextEqual(const unsigned char* a, const unsigned char* b);
bool Equal4Bytes(const void* a, const void* b);
bool Equal3Bytes(const void* a, const void* b);
// -1, 0 or 1 comparing hours, minutes, seconds and frames bytes in that order.
short CompareTimecodeBytes(const unsigned char a[4], const unsigned char b[4]);
