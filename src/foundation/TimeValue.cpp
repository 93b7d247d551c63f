/*
 * Arithmetic on counts of edit units, and the two-way trip between such counts and timecode text.
 * Conversions go through seconds in floating point, except the NTSC sound case, which uses exact
 * integers. Addition and subtraction first bring a copy of the second operand to the first one's
 * rate. Results stored in a 32-bit count are clamped instead of wrapping. Drop-frame text is made
 * by turning a frame count into a label count and then splitting that as if no labels were
 * skipped; parsing undoes the two steps in reverse order.
 */
#include "foundation/TimeValue.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "foundation/Failure.h"

namespace {

// A damaged project can hold any rate; refuse the ones that would divide by
// zero (or overflow a division) before any arithmetic is done with them.
void CheckEditRate(const EditRate& rate) {
  // The last test keeps whole frames per second at 1 or more: a rate of 1/2 would divide down to
  // 0, and GetQTTimeScale divides 600 by that result.
  if (rate.numerator <= 0 || rate.denominator <= 0 || rate.numerator < rate.denominator)
    Failure(kErrObjectRead, 0);
}

void CheckFramesPerSecond(short fps) {
  if (fps < 1) Failure(kErrObjectRead, 0);
}

int32_t SaturateCount(long long n) {
  if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (n < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(n);
}

// Nearest whole unit, halves away from zero, so that a negative time converts
// to the mirror image of its positive counterpart.
int32_t RoundToCount(double x) {
  // NaN fails every comparison below and would reach the integer cast, which is undefined for it.
  // The limits are likewise tested while the value is still a double, because casting an
  // out-of-range double is undefined too.
  if (std::isnan(x)) return 0;
  double r = x >= 0 ? std::trunc(x + 0.5) : -std::trunc(-x + 0.5);
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

unsigned char* StorePString(unsigned char* text, const char* c) {
  // The callers' buffers hold 16 bytes; only absurd input (negative seconds,
  // huge rates) comes near the cap.
  constexpr size_t kMaxText = 15;
  size_t n = std::strlen(c);
  if (n > kMaxText) n = kMaxText;
  text[0] = uint8_t(n);
  std::memcpy(text + 1, c, n);
  return text;
}

// sscanf's %ld, bounded: optional blanks and sign, then at least one digit.
// Values are capped so that the arithmetic that follows cannot overflow.
bool ScanNumber(const char*& p, long long& value, bool& negative) {
  const char* q = p;
  while (std::isspace(uint8_t(*q))) ++q;
  negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (!std::isdigit(uint8_t(*q))) return false;
  constexpr long long kLargest = 1000000000;
  long long v = 0;
  // The cap is applied after each digit, so v * 10 + 9 stays far inside 64 bits however long the
  // number is. The surplus digits are still consumed, which leaves p at the separator that
  // follows.
  for (; std::isdigit(uint8_t(*q)); ++q) v = std::min(v * 10 + (*q - '0'), kLargest);
  value = negative ? -v : v;
  // The caller's position moves only on success; on failure p and value keep what they held, so a
  // missing field in ParseTimecode stays 0.
  p = q;
  return true;
}

}  // namespace

constexpr uint64_t kDroppedPerMinute = 2;

uint64_t DropFrameLabelCount(uint64_t count, uint64_t fps) {
  // Real frames in a minute that skips labels, and in a block of ten minutes of which nine skip.
  // At 30 these are 1798 and 17982.
  const uint64_t perMinute = fps * 60 - kDroppedPerMinute;
  const uint64_t perTenMinutes = fps * 600 - 9 * kDroppedPerMinute;
  const uint64_t tens = count / perTenMinutes;
  const uint64_t rest = count % perTenMinutes;
  uint64_t labels = count + 9 * kDroppedPerMinute * tens;
  // The first minute of each block keeps its two extra labels, hence the shift by 2 before
  // dividing; the test stops the unsigned subtraction from wrapping. At 30, count 1799 gives 1797
  // / 1798 = 0 and stays 1799 (00:00:59;29), while count 1800 gives 1 and becomes 1802
  // (00:01:00;02).
  if (rest >= kDroppedPerMinute)
    labels += kDroppedPerMinute * ((rest - kDroppedPerMinute) / perMinute);
  return labels;
}

// Nothing is refused here: a zero or negative fps is stored as given and fails later, when a
// conversion checks the rate.
void MakeEditRate(long fps, EditRate* out) {
  out->numerator = SaturateCount(fps);
  out->denominator = 1;
}

void CopyEditRate(const EditRate* from, EditRate* to) { *to = *from; }

void CopyTimeValue(const TimeValue* from, TimeValue* to) { *to = *from; }

bool EditRatesEqual(const EditRate* a, const EditRate* b) {
  return a->numerator == b->numerator && a->denominator == b->denominator;
}

void GetFramesPerSecond(const EditRate* rate, long* fps) {
  CheckEditRate(*rate);
  // 2997/100 needs its own case because integer division would yield 29.
  if (rate->denominator == 1)
    *fps = rate->numerator;
  else if (rate->numerator == 2997 && rate->denominator == 100)
    *fps = 30;
  else
    *fps = rate->numerator / rate->denominator;
}

void ConvertTimeRate(TimeValue* value, const EditRate* target) {
  // Equal rates return before the checks, so the count is left exactly as it is and no rounding
  // takes place.
  if (EditRatesEqual(&value->rate, target)) return;
  CheckEditRate(value->rate);
  CheckEditRate(*target);
  const double seconds =
      double(value->rate.denominator) * double(value->count) / double(value->rate.numerator);
  // For example, 100 frames at 2997/100 last about 3.337 s, which is 80.08 frames at 24 and is
  // stored as 80.
  value->count = RoundToCount(double(target->numerator) / double(target->denominator) * seconds);
  value->rate = *target;
}

void ConvertFrameCount(const long* count, const long* fromFps, long* out, const long* toFps) {
  TimeValue value;
  value.count = SaturateCount(*count);
  MakeEditRate(*fromFps, &value.rate);
  EditRate target;
  MakeEditRate(*toFps, &target);
  ConvertTimeRate(&value, &target);
  *out = value.count;
}

int32_t CountInSoundScale(int32_t count, const EditRate& rate, int32_t scale) {
  if (rate.numerator == 2997 && (rate.denominator == 100 || rate.denominator == 1) && scale > 0) {
    // count x 1001 x scale / (30000 or 3000000), halves away from zero.
    const __int128 den = rate.denominator == 100 ? 30000 : 3000000;
    // The product can pass 64 bits (two 31-bit factors times 1001), hence the 128-bit type.
    // Doubling both sides adds half a unit before the truncating division: frame 1 at scale 48000
    // is 1601.6, and 96126000 / 60000 gives 1602.
    const __int128 num = __int128(count) * 1001 * scale;
    const __int128 rounded = (2 * num + (num < 0 ? -den : den)) / (2 * den);
    return SaturateCount((long long)rounded);
  }
  // A scale of 0 or less also ends up here, where the rate check in ConvertTimeRate refuses it.
  TimeValue value{count, rate};
  const EditRate target{scale, 1};
  ConvertTimeRate(&value, &target);
  return value.count;
}

void AddTimeValue(TimeValue* a, const TimeValue* b) {
  // Working on a copy leaves b unchanged and lets a and b be the same object.
  TimeValue other = *b;
  ConvertTimeRate(&other, &a->rate);
  a->count = SaturateCount((long long)a->count + other.count);
}

void SubtractTimeValue(TimeValue* a, const TimeValue* b) {
  TimeValue other = *b;
  ConvertTimeRate(&other, &a->rate);
  a->count = SaturateCount((long long)a->count - other.count);
}

void GetQTTimeScale(const EditRate* rate, long* scale, long* frameDuration) {
  long fps = 0;
  GetFramesPerSecond(rate, &fps);  // also refuses a damaged rate
  long duration;
  if (rate->numerator == 2997) {
    *scale = 2997;
    duration = rate->denominator;
  } else if (rate->numerator == 25) {
    *scale = 600;
    duration = 24;
  } else {
    *scale = 600;
    // Whole division: 600 / 24 is 25 units a frame, 600 / 30 is 20.
    duration = 600 / fps;
  }
  if (frameDuration) *frameDuration = duration;
}

void SecondsToTimecodeFields(double seconds, short fps, long* hours, long* minutes, long* secs,
                             long* frames) {
  if (!std::isfinite(seconds)) seconds = 0;
  const double whole = std::trunc(seconds);
  // The remainder is taken in floating point, before the cast, so very large times still fit a
  // long. Hours wrap at 60 here, not at 24.
  long h = long(std::fmod(std::trunc(seconds / 3600), 60));
  long m = long(std::fmod(std::trunc(seconds / 60), 60));
  long s = long(std::fmod(whole, 60));
  long f = long(std::trunc((seconds - whole) * fps + 0.5));
  // 59.99 s at 30 rounds to a whole next second, which must reach the
  // minutes too: a display of "60;00" is not a time.
  if (fps > 0 && f >= fps) {
    f = 0;
    if (++s == 60) {
      s = 0;
      if (++m == 60) {
        m = 0;
        if (++h == 60) h = 0;
      }
    }
  }
  *hours = h;
  *minutes = m;
  *secs = s;
  *frames = f;
}

unsigned char* FormatTimecode(double seconds, unsigned char* text, short fps, bool shortForm) {
  long h, m, s, f;
  SecondsToTimecodeFields(seconds, fps, &h, &m, &s, &f);
  char buf[64];
  // At 30 frames a second, 75.5 s reads "01:15;15" in the short form and "00:01:15;15" in the long
  // one.
  if (shortForm && h == 0 && m != 0)
    std::snprintf(buf, sizeof buf, "%02ld:%02ld;%02ld", m, s, f);
  else if (shortForm && h == 0)
    std::snprintf(buf, sizeof buf, "%02ld;%02ld", s, f);
  else
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld;%02ld", h, m, s, f);
  return StorePString(text, buf);
}

unsigned char* FramesToTimecodeText(long frames, unsigned char* text, short fps, bool dropFrame) {
  CheckFramesPerSecond(fps);
  // Work on the magnitude so that drop-frame numbering and the fields are the
  // same for a time and its negative, and the sign survives a zero hour.
  const bool negative = frames < 0;
  // Negating after the cast to unsigned is defined even for the smallest long, whose magnitude a
  // long cannot hold.
  uint64_t n = negative ? 0 - uint64_t(frames) : uint64_t(frames);
  const uint64_t rate = uint64_t(fps);
  if (dropFrame) n = DropFrameLabelCount(n, rate);
  const uint64_t s = n / rate;
  char buf[64];
  std::snprintf(buf, sizeof buf,
                dropFrame ? "%s%02llu:%02llu:%02llu;%02llu" : "%s%02llu:%02llu:%02llu:%02llu",
                negative ? "-" : "", (unsigned long long)(s / 3600 % 60),
                (unsigned long long)(s / 60 % 60), (unsigned long long)(s % 60),
                (unsigned long long)(n % rate));
  return StorePString(text, buf);
}

TimecodeFieldFault CheckTimecodeFields(long hours, long minutes, long seconds, long frames,
                                       short fps, bool dropFrame) {
  // Tested first, so that the cast of frames to unsigned further down never sees a negative value.
  // Only the first fault found is reported.
  if (hours < 0 || minutes < 0 || seconds < 0 || frames < 0) return TimecodeFieldFault::kNegative;
  if (hours > 23) return TimecodeFieldFault::kHours;
  if (minutes > 59) return TimecodeFieldFault::kMinutes;
  if (seconds > 59) return TimecodeFieldFault::kSeconds;
  if (frames >= fps) return TimecodeFieldFault::kFrames;
  // At 30, 00:01:00;00 is refused but 00:10:00;00 is accepted, since 10 % 10 is 0.
  if (dropFrame && minutes % 10 != 0 && seconds == 0 && uint64_t(frames) < kDroppedPerMinute)
    return TimecodeFieldFault::kSkipped;
  return TimecodeFieldFault::kNone;
}

void ParseTimecode(long* frames, const unsigned char* text, short fps, bool dropFrame) {
  CheckFramesPerSecond(fps);
  // The caller's length-prefixed text is left as it is.
  char c[256];
  // A length byte is at most 255, so the text and its terminator fit in the buffer.
  const size_t length = text[0];
  std::memcpy(c, text + 1, length);
  c[length] = 0;

  long long field[4] = {0, 0, 0, 0};
  bool negative = false;
  const char* p = c;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      // Parsing stops at the first unexpected character, and the fields read so far still count.
      if (*p == 0 || (!dropFrame && *p != ':')) break;
      ++p;
    }
    bool minus = false;
    if (!ScanNumber(p, field[i], minus)) break;
    // The sign is held apart from the hours, because in "-00:01:00:00" the hours are 0 and could
    // not carry it.
    if (i == 0 && minus) {
      negative = true;
      field[0] = -field[0];
    }
  }

  long long n = ((field[0] * 60 + field[1]) * 60 + field[2]) * fps + field[3];
  if (dropFrame) {
    // Here n is a label count, so minutes are fps * 60 labels long. Label 1802 at 30 is in minute
    // 1, loses 2 and gives frame 1800, the reverse of DropFrameLabelCount.
    const long long magnitude = n < 0 ? -n : n;
    const long long m = magnitude / (fps * 60LL);
    const long long dropped = 2 * (m - m / 10);
    n = n < 0 ? -(magnitude - dropped) : magnitude - dropped;
  }
  *frames = long(negative ? -n : n);
}
