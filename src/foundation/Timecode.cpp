/*
 * Converts timecodes between four record formats (digits, text, numeric fields and a frame count)
 * and does arithmetic on them. Eight decimal digits are the common ground: Convert reads the
 * source record into digits and writes them out in the format already set in the target, so
 * callers must set that format first. Sums, differences and comparisons turn both operands into
 * frame counts. Stepping by one frame instead works directly on the digits or fields. The context
 * supplies the rate, the drop-frame flag and the separators, and its rate must be at least 1 for
 * the conversions.
 */
#include "foundation/Timecode.h"

#include <cstring>
#include <limits>
#include <new>

#include "foundation/TimeValue.h"
#include "toolbox/Memory.h"

namespace {

// Digits are carried in 64 bits: text characters and fields can hold any
// value, and the arithmetic on them must not overflow.
using Digits = int64_t[8];

enum {
  kHoursTens,
  kHoursUnits,
  kMinutesTens,
  kMinutesUnits,
  kSecondsTens,
  kSecondsUnits,
  kFramesTens,
  kFramesUnits
};

// Text positions of the eight digits, after the length byte.
constexpr int kTextDigitPos[8] = {1, 2, 4, 5, 7, 8, 10, 11};

// Never leaves this file: Convert turns it into noErr, and IncrementTimecode reads digits only
// from formats that cannot produce it.
constexpr OSErr kFormatNotHandled = 1;  // internal: a pair the table leaves alone

int32_t Saturate(int64_t n) {
  if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (n < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(n);
}

// Splitting a count divides by the rate, so the entry points test this before converting.
bool RateUsable(const TimecodeContext* context) { return context->rate >= 1; }

int64_t DigitsToCount(const TimecodeContext* context, const Digits d) {
  const int64_t rate = context->rate;
  const int64_t hours = d[kHoursTens] * 10 + d[kHoursUnits];
  const int64_t minutes = hours * 60 + d[kMinutesTens] * 10 + d[kMinutesUnits];
  int64_t count = minutes * 60 * rate;
  // Two labels are skipped in every minute but each tenth. At 30, 00:10:00;00 is 18000 - 2 * (10 -
  // 1) = 17982 frames.
  if (context->dropFrame) count -= 2 * (minutes - minutes / 10);
  // Digits are weighted without a range check, so oversized ones simply carry: 90 seconds count as
  // a minute and a half.
  return count + (d[kSecondsTens] * 10 + d[kSecondsUnits]) * rate + d[kFramesTens] * 10 +
         d[kFramesUnits];
}

int64_t FramesPerDay(const TimecodeContext* context) {
  // 24:00:00:00, the first count past the day's last frame. At 30 that is 2592000, or 2589408 with
  // drop-frame.
  const Digits day = {2, 4, 0, 0, 0, 0, 0, 0};
  return DigitsToCount(context, day);
}

void SplitInto(int64_t value, int64_t* tens, int64_t* units) {
  *tens = value / 10;
  *units = value % 10;
}

// Computed directly rather than searched for, so every count of the day gets
// its exact digits.
void CountToDigits(const TimecodeContext* context, int64_t count, Digits d) {
  const int64_t rate = context->rate;
  const int64_t day = FramesPerDay(context);
  // Wraps the count into one day. The second remainder is needed because % keeps the sign: -1
  // becomes day - 1, the last frame before midnight.
  int64_t labels = (count % day + day) % day;
  // From here on the value counts labels, in which each minute is a full rate * 60 long, so plain
  // division splits it.
  if (context->dropFrame) labels = int64_t(DropFrameLabelCount(uint64_t(labels), uint64_t(rate)));
  SplitInto(labels / (rate * 3600), &d[kHoursTens], &d[kHoursUnits]);
  labels %= rate * 3600;
  SplitInto(labels / (rate * 60), &d[kMinutesTens], &d[kMinutesUnits]);
  labels %= rate * 60;
  SplitInto(labels / rate, &d[kSecondsTens], &d[kSecondsUnits]);
  SplitInto(labels % rate, &d[kFramesTens], &d[kFramesUnits]);
}

OSErr TextToDigits(const unsigned char* text, Digits d) {
  // Only a text of exactly the record's length is read: the positions of a
  // shorter or longer one do not hold the digits.
  if (text[0] != kTimecodeTextLength) return paramErr;
  // Characters are not checked to be digits. A blank becomes -16, and adding '0' again in
  // DigitsToText gives the blank back.
  for (int i = 0; i < 8; ++i) d[i] = int64_t(text[kTextDigitPos[i]]) - '0';
  return noErr;
}

OSErr RecordToDigits(const TimecodeContext* context, const TimecodeRecord* record, Digits d) {
  switch (record->format) {
    case kTimecodeDigits:
      for (int i = 0; i < 8; ++i) d[i] = record->digits[i];
      return noErr;
    case kTimecodeText:
      return TextToDigits(record->text, d);
    case kTimecodeFields: {
      const TimecodeFields& f = record->fields;
      // Fields are taken as they are, without wrapping. A value over 99 puts more than 9 in the
      // tens (123 splits into 12 and 3), and tens * 10 + units restores it exactly.
      SplitInto(f.hours, &d[kHoursTens], &d[kHoursUnits]);
      SplitInto(f.minutes, &d[kMinutesTens], &d[kMinutesUnits]);
      SplitInto(f.seconds, &d[kSecondsTens], &d[kSecondsUnits]);
      SplitInto(f.frames, &d[kFramesTens], &d[kFramesUnits]);
      return noErr;
    }
    case kTimecodeFrameCount:
      CountToDigits(context, record->frameCount, d);
      return noErr;
    default:
      return kFormatNotHandled;
  }
}

void DigitsToText(const TimecodeContext* context, const Digits d, unsigned char* text) {
  text[0] = kTimecodeTextLength;
  for (int i = 0; i < 8; ++i) text[kTextDigitPos[i]] = (unsigned char)(d[i] + '0');
  // The separators come from the context, not from the record that was read.
  text[3] = (unsigned char)context->separator;
  text[6] = (unsigned char)context->separator;
  text[9] = (unsigned char)context->frameSeparator;
}

// Writes the digits into record in its own format; false when the format is
// not one of the four.
bool DigitsToRecord(const TimecodeContext* context, const Digits d, TimecodeRecord* record) {
  switch (record->format) {
    case kTimecodeDigits:
      for (int i = 0; i < 8; ++i) record->digits[i] = Saturate(d[i]);
      return true;
    case kTimecodeText:
      DigitsToText(context, d, record->text);
      return true;
    case kTimecodeFields:
      record->fields.hours = Saturate(d[kHoursTens] * 10 + d[kHoursUnits]);
      record->fields.minutes = Saturate(d[kMinutesTens] * 10 + d[kMinutesUnits]);
      record->fields.seconds = Saturate(d[kSecondsTens] * 10 + d[kSecondsUnits]);
      record->fields.frames = Saturate(d[kFramesTens] * 10 + d[kFramesUnits]);
      return true;
    case kTimecodeFrameCount:
      record->frameCount = Saturate(DigitsToCount(context, d));
      return true;
    default:
      return false;
  }
}

OSErr Convert(const TimecodeContext* context, const TimecodeRecord& from, TimecodeRecord* to) {
  // Count to count is a plain copy. Going through digits would wrap it into one day and lose
  // negative or longer counts.
  if (from.format == kTimecodeFrameCount && to->format == kTimecodeFrameCount) {
    to->frameCount = from.frameCount;
    return noErr;
  }
  // An unknown target format is not an error: the record is left alone and noErr returned. The
  // range test relies on the digits format having the lowest value and the frame count the
  // highest.
  if (to->format < kTimecodeDigits || to->format > kTimecodeFrameCount) return noErr;
  Digits d = {};
  OSErr err = RecordToDigits(context, &from, d);
  // An unknown source format is passed over in the same way, with the target untouched.
  if (err == kFormatNotHandled) return noErr;
  if (err != noErr) return err;
  DigitsToRecord(context, d, to);
  return noErr;
}

// The frame count of a record; a record of an unknown format counts as 0.
OSErr RecordToCount(const TimecodeContext* context, const TimecodeRecord* record, int64_t* count) {
  TimecodeRecord asCount;
  asCount.format = kTimecodeFrameCount;
  // The count passes through a record, so it is clamped to 32 bits before any arithmetic is done
  // with it.
  OSErr err = Convert(context, *record, &asCount);
  *count = asCount.frameCount;
  return err;
}

// The frame counts of a and b, after the checks every operation makes.
OSErr CountsOf(const TimecodeContext* context, const TimecodeRecord* a, const TimecodeRecord* b,
               int64_t* ca, int64_t* cb) {
  if (!context || !a || !b || !RateUsable(context)) return paramErr;
  OSErr err = RecordToCount(context, a, ca);
  if (err == noErr) err = RecordToCount(context, b, cb);
  return err;
}

OSErr StoreCount(const TimecodeContext* context, int64_t count, TimecodeRecord* out) {
  TimecodeRecord result;
  // The format written to is that of out. Digits, text and fields wrap at midnight, while a frame
  // count keeps the sum as it is: 23 hours plus 2 hours gives 01:00:00:00 as fields but 25 hours'
  // worth of frames as a count.
  result.format = kTimecodeFrameCount;
  result.frameCount = Saturate(count);
  return Convert(context, result, out);
}

// One frame on, digit by digit, as a deck's counter steps.
void IncrementDigits(const TimecodeContext* context, Digits d) {
  const int64_t rate = context->rate;
  // At 24 frames a second there are 23 / 10 + 1 = 3 tens values (0 to 2) and 23 % 10 + 1 = 4 units
  // values in the last of them, so 23 is the highest frame.
  const int64_t frameTens = (rate - 1) / 10 + 1;  // values of the frames tens
  const int64_t lastUnits = (rate - 1) % 10 + 1;  // values of the units in the last tens

  // The units roll over after 9, or earlier inside the last tens: at 24, frame 23 steps to units 4
  // with tens 2, and both digits return to 0 with a carry into the seconds.
  if (++d[kFramesUnits] >= 10 ||
      (d[kFramesUnits] >= lastUnits && d[kFramesTens] == frameTens - 1)) {
    d[kFramesUnits] = 0;
    if (++d[kFramesTens] >= frameTens) {
      d[kFramesTens] = 0;
      if (++d[kSecondsUnits] >= 10) {
        d[kSecondsUnits] = 0;
        if (++d[kSecondsTens] >= 6) {
          d[kSecondsTens] = 0;
          if (++d[kMinutesUnits] >= 10) {
            d[kMinutesUnits] = 0;
            if (++d[kMinutesTens] >= 6) {
              d[kMinutesTens] = 0;
              ++d[kHoursUnits];
              // 23 goes to 00. This has to be tested before the ordinary carry, which waits for
              // the units to reach 10.
              if (d[kHoursTens] == 2 && d[kHoursUnits] >= 4) {
                d[kHoursTens] = 0;
                d[kHoursUnits] = 0;
              } else if (d[kHoursUnits] >= 10) {
                d[kHoursUnits] = 0;
                ++d[kHoursTens];
              }
            }
          }
        }
      }
    }
  }
  // Runs after the carries, since a skipped label is reached only by rolling into a new minute.
  // With drop-frame at 30, 00:00:59;29 steps to 00:01:00;00 and is moved on to 00:01:00;02. The
  // minutes' units digit is 0 just in each tenth minute, which skips nothing.
  if (context->dropFrame && d[kMinutesUnits] != 0 && d[kSecondsTens] == 0 &&
      d[kSecondsUnits] == 0 && d[kFramesTens] == 0 &&
      (d[kFramesUnits] == 0 || d[kFramesUnits] == 1))
    d[kFramesUnits] = 2;
}

void IncrementFields(const TimecodeContext* context, TimecodeFields* f) {
  // Stepped in 64 bits, so that a field holding the largest 32-bit value does not overflow.
  int64_t frames = int64_t(f->frames) + 1, seconds = f->seconds, minutes = f->minutes,
          hours = f->hours;
  // A frame number already at or past the rate also goes to 0 with a single carry.
  if (frames >= context->rate) {
    frames = 0;
    if (++seconds >= 60) {
      seconds = 0;
      if (++minutes >= 60) {
        minutes = 0;
        if (++hours >= 24) hours = 0;
      }
    }
  }
  if (context->dropFrame && minutes % 10 != 0 && seconds == 0 && (frames == 0 || frames == 1))
    frames = 2;
  f->frames = Saturate(frames);
  f->seconds = Saturate(seconds);
  f->minutes = Saturate(minutes);
  f->hours = Saturate(hours);
}

}  // namespace

OSErr NewTimecodeContext(TimecodeContext** out) {
  if (!out) return paramErr;
  *out = nullptr;
  Ptr block = NewPtr(Size(sizeof(TimecodeContext)));
  if (!block) {
    OSErr err = MemError();
    // MemError may report no error although no block came back; the caller must still get a
    // failure code.
    return err != noErr ? err : memFullErr;
  }
  *out = new (block) TimecodeContext{};
  return noErr;
}

OSErr DisposeTimecodeContext(TimecodeContext** context) {
  if (!context || !*context) return paramErr;
  // The block came from NewPtr, so it goes back through DisposePtr and must not be deleted.
  // Clearing the caller's pointer makes a second call return paramErr.
  DisposePtr(reinterpret_cast<Ptr>(*context));
  *context = nullptr;
  return noErr;
}

OSErr SetTimecodeRate(TimecodeContext* context, short rate, bool dropFrame) {
  if (!context || rate < 0) return paramErr;
  // A rate of 0 selects 30 frames a second.
  context->rate = rate == 0 ? 30 : rate;
  context->dropFrame = dropFrame ? 1 : 0;
  return noErr;
}

OSErr ConvertTimecode(const TimecodeContext* context, const TimecodeRecord* from,
                      TimecodeRecord* to) {
  if (!context || !from || !to) return paramErr;
  if (!RateUsable(context)) return paramErr;
  // Convert reads the target's format and then writes to the target, so the source must be a
  // separate copy.
  const TimecodeRecord source = *from;  // from and to may be the same record
  return Convert(context, source, to);
}

OSErr AddTimecodes(const TimecodeContext* context, const TimecodeRecord* a, const TimecodeRecord* b,
                   TimecodeRecord* out) {
  if (!out) return paramErr;
  int64_t ca = 0, cb = 0;
  if (OSErr err = CountsOf(context, a, b, &ca, &cb)) return err;
  return StoreCount(context, ca + cb, out);
}

OSErr SubtractTimecodes(const TimecodeContext* context, const TimecodeRecord* a,
                        const TimecodeRecord* b, TimecodeRecord* out) {
  if (!out) return paramErr;
  int64_t ca = 0, cb = 0;
  if (OSErr err = CountsOf(context, a, b, &ca, &cb)) return err;
  int64_t difference = ca - cb;
  if (difference < 0) {
    // Going back past midnight lands in the day before, as every other
    // timecode sum does.
    const int64_t day = FramesPerDay(context);
    difference = (difference % day + day) % day;
  }
  return StoreCount(context, difference, out);
}

short CompareTimecodes(const TimecodeContext* context, const TimecodeRecord* a,
                       const TimecodeRecord* b) {
  // The result shares its type with the error codes: a caller has to tell a failure such as
  // paramErr from -1, 0 and 1. Counts are compared without wrapping, so 24:00:00:00 ranks after
  // 00:00:00:00.
  int64_t ca = 0, cb = 0;
  if (OSErr err = CountsOf(context, a, b, &ca, &cb)) return err;
  return ca < cb ? -1 : ca > cb ? 1 : 0;
}

OSErr IncrementTimecode(const TimecodeContext* context, const TimecodeRecord* in,
                        TimecodeRecord* out) {
  if (!context || !in || !out) return paramErr;
  if (!RateUsable(context)) return paramErr;
  TimecodeRecord next = *in;
  switch (in->format) {
    case kTimecodeDigits:
    case kTimecodeText: {
      Digits d = {};
      OSErr err = RecordToDigits(context, in, d);
      if (err != noErr) return err;
      IncrementDigits(context, d);
      if (in->format == kTimecodeDigits) {
        DigitsToRecord(context, d, &next);
      } else {
        // Stepped on the characters: the text keeps its own separators.
        for (int i = 0; i < 8; ++i) next.text[kTextDigitPos[i]] = (unsigned char)(d[i] + '0');
      }
      break;
    }
    case kTimecodeFields:
      IncrementFields(context, &next.fields);
      break;
    case kTimecodeFrameCount:
      // No midnight wrap happens on the count itself; it applies only when Convert writes another
      // format. At the 32-bit limit the count stays where it is.
      next.frameCount = Saturate(int64_t(in->frameCount) + 1);
      break;
    default:
      return noErr;
  }
  return Convert(context, next, out);
}

OSErr SetTimecodeFields(TimecodeRecord* record, const unsigned char hmsf[4]) {
  if (!record || !hmsf) return paramErr;
  record->format = kTimecodeFields;
  // Bytes are stored in the order hours, minutes, seconds, frames, with no check of their ranges.
  record->fields.hours = hmsf[0];
  record->fields.minutes = hmsf[1];
  record->fields.seconds = hmsf[2];
  record->fields.frames = hmsf[3];
  return noErr;
}

OSErr GetTimecodeFields(const TimecodeContext* context, const TimecodeRecord* record,
                        unsigned char hmsf[4]) {
  if (!context || !record || !hmsf) return paramErr;
  TimecodeRecord fields;
  fields.format = kTimecodeFields;
  // Fields are copied without a conversion, so this path works even when the context's rate is
  // unusable.
  if (record->format == kTimecodeFields) {
    fields = *record;
  } else {
    OSErr err = ConvertTimecode(context, record, &fields);
    if (err != noErr) return err;
  }
  // Narrowing keeps the low 8 bits, so a field of 256 comes out as 0.
  hmsf[0] = (unsigned char)fields.fields.hours;
  hmsf[1] = (unsigned char)fields.fields.minutes;
  hmsf[2] = (unsigned char)fields.fields.seconds;
  hmsf[3] = (unsigned char)fields.fields.frames;
  return noErr;
}

bool TimecodeTextEqual(const unsigned char* a, const unsigned char* b) {
  if (a[0] != b[0]) return false;
  // Never past the shorter of a full record text and the string itself.
  const size_t n = a[0] >= kTimecodeTextLength ? kTimecodeTextLength + 1 : size_t(a[0]) + 1;
  return std::memcmp(a, b, n) == 0;
}

bool Equal4Bytes(const void* a, const void* b) { return std::memcmp(a, b, 4) == 0; }

// On the four bytes GetTimecodeFields fills, this compares hours, minutes and seconds and ignores
// the frames.
bool Equal3Bytes(const void* a, const void* b) { return std::memcmp(a, b, 3) == 0; }

short CompareTimecodeBytes(const unsigned char a[4], const unsigned char b[4]) {
  // The first differing byte decides, which orders times correctly because hours come first: {1,
  // 0, 0, 0} ranks after {0, 59, 59, 29}.
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}
