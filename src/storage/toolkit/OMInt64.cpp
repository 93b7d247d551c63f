/*
 * Does 64-bit integer arithmetic, converts frame counts to timecode text and back, and turns frame
 * rates into fractions, all without state kept between calls. Add, subtract and multiply work on
 * unsigned copies and return through one bit-copying helper, so overflow wraps. Functions with an
 * omfErr_t result write through caller pointers and report bad input by status. Frame counts split
 * into fields first, then into text; parsing goes the other way with per-rate digit weights. In
 * drop-frame, both directions must agree on the same frames per minute, ten minutes and hour.
 */
#include "storage/toolkit/OMInt64.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Reinterprets the bits as signed by copying them. Callers compute in unsigned arithmetic, where
// overflow is defined to wrap, because the same overflow in signed arithmetic would be undefined.
omfInt64 Wrap(omfUInt64 v) {
  omfInt64 r;
  std::memcpy(&r, &v, sizeof r);
  return r;
}

// Frames per second that a timecode text is parsed at: the edit rate rounded
// up, when it is one of the three timecode rates.
omfInt32 TimecodeRate(omfInt32 numerator, omfInt32 denominator) {
  if (denominator == 0) return 0;
  // 2997/100 is 29.97 and rounds up to 30, while 60/1 matches no timecode rate and yields 0, which
  // the parser rejects.
  double r = std::ceil(static_cast<double>(numerator) / static_cast<double>(denominator));
  if (r == 24.0 || r == 25.0 || r == 30.0) return static_cast<omfInt32>(r);
  return 0;
}

// Frames that one unit of each digit is worth, indexed from the rightmost digit: frames, seconds,
// minutes, hours, ones before tens. In drop-frame a minute is 60 * 30 - 2 = 1798, ten minutes are
// 10 * 1798 + 2 = 17982 because one minute in ten drops nothing, and an hour is 6 * 17982 =
// 107892.
constexpr omfInt32 kWeightsDrop[8] = {1, 10, 30, 300, 1798, 17982, 107892, 1078920};
constexpr omfInt32 kWeights30[8] = {1, 10, 30, 300, 1800, 18000, 108000, 1080000};
constexpr omfInt32 kWeights25[8] = {1, 10, 25, 250, 1500, 15000, 90000, 900000};
constexpr omfInt32 kWeights24[8] = {1, 10, 24, 240, 1440, 14400, 86400, 864000};

}  // namespace

extern "C" {

omfErr_t omfsMakeInt64(omfInt32 high, omfUInt32 low, omfInt64* result) {
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  // The low word is unsigned: offsets from 2 GiB upward keep their value.
  *result = Wrap((static_cast<omfUInt64>(static_cast<omfUInt32>(high)) << 32) | low);
  return OM_ERR_NONE;
}

// Inverse of omfsMakeInt64; either output may be null when only one half is wanted. A value of -1
// splits into high -1 and low 0xFFFFFFFF.
omfErr_t omfsDecomposeInt64(omfInt64 value, omfInt32* high, omfUInt32* low) {
  omfUInt64 v = static_cast<omfUInt64>(value);
  if (high != nullptr) *high = static_cast<omfInt32>(static_cast<omfUInt32>(v >> 32));
  if (low != nullptr) *low = static_cast<omfUInt32>(v);
  return OM_ERR_NONE;
}

// The amount is unsigned, so a negative int passed here adds its value plus 2^32.
omfErr_t omfsAddInt32toInt64(omfUInt32 amount, omfInt64* value) {
  if (value == nullptr) return OM_ERR_NULL_PARAM;
  *value = Wrap(static_cast<omfUInt64>(*value) + amount);
  return OM_ERR_NONE;
}

// Here the amount is signed and is sign-extended before the unsigned subtraction, so subtracting
// -5 from 10 gives 15.
omfErr_t omfsSubInt32fromInt64(omfInt32 amount, omfInt64* value) {
  if (value == nullptr) return OM_ERR_NULL_PARAM;
  *value =
      Wrap(static_cast<omfUInt64>(*value) - static_cast<omfUInt64>(static_cast<omfInt64>(amount)));
  return OM_ERR_NONE;
}

omfErr_t omfsAddInt64toInt64(omfInt64 amount, omfInt64* value) {
  if (value == nullptr) return OM_ERR_NULL_PARAM;
  *value = Wrap(static_cast<omfUInt64>(*value) + static_cast<omfUInt64>(amount));
  return OM_ERR_NONE;
}

omfErr_t omfsSubInt64fromInt64(omfInt64 amount, omfInt64* value) {
  if (value == nullptr) return OM_ERR_NULL_PARAM;
  *value = Wrap(static_cast<omfUInt64>(*value) - static_cast<omfUInt64>(amount));
  return OM_ERR_NONE;
}

omfErr_t omfsMultInt32byInt64(omfInt32 factor, omfInt64 value, omfInt64* product) {
  if (product == nullptr) return OM_ERR_NULL_PARAM;
  omfInt64 exact = 0;
  // The builtin only detects the overflow; the product is stored either way, so on
  // OM_ERR_OVERFLOW_64 the caller holds the low 64 bits of the true result.
  bool overflow = __builtin_mul_overflow(static_cast<omfInt64>(factor), value, &exact);
  *product =
      Wrap(static_cast<omfUInt64>(static_cast<omfInt64>(factor)) * static_cast<omfUInt64>(value));
  return overflow ? OM_ERR_OVERFLOW_64 : OM_ERR_NONE;
}

omfErr_t omfsDivideInt64byInt32(omfInt64 dividend, omfInt32 divisor, omfInt64* quotient,
                                omfInt32* remainder) {
  if (divisor == 0) return OM_ERR_ZERO_DIVIDE;
  // The one quotient that does not fit.
  if (dividend == INT64_MIN && divisor == -1) return OM_ERR_OVERFLOW_64;
  // Division truncates toward zero and the remainder takes the dividend's sign: -7 by 2 gives -3
  // and -1. The remainder is smaller in magnitude than the divisor, so it fits 32 bits. Both
  // outputs stay untouched on the error returns above.
  if (quotient != nullptr) *quotient = dividend / divisor;
  if (remainder != nullptr) *remainder = static_cast<omfInt32>(dividend % divisor);
  return OM_ERR_NONE;
}

omfErr_t omfsTruncInt64toInt32(omfInt64 value, omfInt32* result) {
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  *result = static_cast<omfInt32>(static_cast<omfUInt32>(static_cast<omfUInt64>(value)));
  // The low 32 bits are stored even when they lose information: 2^32 + 5 leaves 5 with
  // OM_ERR_TRUNCATION.
  return value < INT32_MIN || value > INT32_MAX ? OM_ERR_TRUNCATION : OM_ERR_NONE;
}

omfErr_t omfsTruncInt64toUInt32(omfInt64 value, omfUInt32* result) {
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  *result = static_cast<omfUInt32>(static_cast<omfUInt64>(value));
  return value < 0 || value > static_cast<omfInt64>(UINT32_MAX) ? OM_ERR_TRUNCATION : OM_ERR_NONE;
}

omfErr_t omfsInt64AndInt64(omfInt64 mask, omfInt64* value) {
  if (value == nullptr) return OM_ERR_NULL_PARAM;
  *value &= mask;
  return OM_ERR_NONE;
}

omfErr_t omfsInt64ToString(omfInt64 value, omfUInt8 base, omfInt32 bufferSize, char* buffer) {
  if (buffer == nullptr) return OM_ERR_NULL_PARAM;
  if (base < 2 || base > 36) return OM_ERR_INTERNAL_DIVIDE;
  if (bufferSize <= 0) return OM_ERR_SMALL_BUFFER;
  // Digits of the magnitude, kept unsigned so the most negative value has one.
  char digits[70];
  int n = 0;
  bool negative = value < 0;
  omfUInt64 magnitude =
      negative ? 0 - static_cast<omfUInt64>(value) : static_cast<omfUInt64>(value);
  // Digits come out lowest first. Testing at the end makes zero produce one digit, and base 2
  // needs at most 64 digits plus a sign, within the array.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % base);
    magnitude /= base;
  } while (magnitude != 0);
  if (negative) digits[n++] = '-';
  // Equality fails too, since the terminator needs a byte. The marker is cut to fit: a size of 4
  // yields "*er", a size of 1 an empty string.
  if (n >= bufferSize) {
    const char* err = "*err*";
    size_t cut = static_cast<size_t>(bufferSize) - 1 < 5 ? static_cast<size_t>(bufferSize) - 1 : 5;
    std::memcpy(buffer, err, cut);
    buffer[cut] = 0;
    return OM_ERR_SMALL_BUFFER;
  }
  for (int i = 0; i < n; i++) buffer[i] = digits[n - 1 - i];
  buffer[n] = 0;
  return OM_ERR_NONE;
}

omfErr_t omfsFramesToTimecodeFields(omfUInt32 frames, omfUInt16 fps, omfBool drop, omfUInt16* hours,
                                    omfUInt16* minutes, omfUInt16* seconds,
                                    omfUInt16* framesField) {
  if (hours == nullptr || minutes == nullptr || seconds == nullptr || framesField == nullptr)
    return OM_ERR_NULL_PARAM;
  *hours = *minutes = *seconds = *framesField = 0;
  // Drop-frame counting drops two labels a minute, which needs more than two.
  if (fps == 0 || (drop && fps <= 2)) return OM_ERR_INVALID_TIMECODE;
  // M, H and D are frames in a full minute, a full hour and a minute with two labels dropped. T is
  // ten drop-frame minutes, one full and nine short: M + 9 * D = 10 * D + 2. The 64-bit type
  // matters because a day at high rates exceeds 32 bits.
  const omfUInt64 f = fps;
  const omfUInt64 M = 60 * f;
  const omfUInt64 H = 3600 * f;
  const omfUInt64 D = 60 * f - 2;
  const omfUInt64 T = 10 * D + 2;
  const omfUInt64 hour = drop ? 6 * T : H;
  // Counts of two days or more wrap as often as needed, not just once.
  omfUInt64 n = frames % (24 * hour);
  omfUInt64 h = 0, m = 0, s = 0, fr = 0;
  if (!drop) {
    h = n / H;
    n %= H;
    m = n / M;
    n %= M;
    s = n / f;
    fr = n % f;
  } else {
    h = n / hour;
    omfUInt64 r = n % hour;
    omfUInt64 tens = r / T;
    r %= T;
    // The first minute of each ten keeps all its labels; later ones start at label 2. At 30 fps,
    // frame 1799 is 00;00;59;29 and frame 1800 leaves r = 0, giving 00;01;00;02.
    if (r >= M) {
      r -= M;
      m = tens * 10 + 1 + r / D;
      r %= D;
      s = r / f;
      fr = r % f + 2;
      // Adding 2 can pass the end of a second: at 30 fps, r = 28 gives label 30, which becomes
      // frame 0 of the next second.
      if (fr >= f) {
        fr -= f;
        s++;
      }
    } else {
      m = tens * 10;
      s = r / f;
      fr = r % f;
    }
  }
  *hours = static_cast<omfUInt16>(h);
  *minutes = static_cast<omfUInt16>(m);
  *seconds = static_cast<omfUInt16>(s);
  *framesField = static_cast<omfUInt16>(fr);
  return OM_ERR_NONE;
}

omfErr_t omfsTimecodeToString(omfTimecode_t timecode, omfInt32 bufferSize, char* buffer) {
  if (buffer == nullptr || bufferSize < 12) return OM_ERR_SMALL_BUFFER;
  bool drop = timecode.drop == kTcDrop;
  // Copies eleven characters and the terminator. Only digits are overwritten later, so a rate
  // rejected below leaves a zero timecode in the buffer.
  std::memcpy(buffer, drop ? "00;00;00;00" : "00:00:00:00", 12);
  omfUInt16 fields[4] = {};
  omfErr_t status = omfsFramesToTimecodeFields(timecode.startFrame, timecode.fps, drop ? 1 : 0,
                                               &fields[0], &fields[1], &fields[2], &fields[3]);
  if (status != OM_ERR_NONE) return status;
  for (int i = 0; i < 4; i++) {
    // A field of three digits (frames above 99 at odd rates) keeps its last two.
    buffer[3 * i] = static_cast<char>('0' + fields[i] / 10 % 10);
    buffer[3 * i + 1] = static_cast<char>('0' + fields[i] % 10);
  }
  return OM_ERR_NONE;
}

omfErr_t omfsStringToTimecode(const char* text, omfInt32 rateNumerator, omfInt32 rateDenominator,
                              omfTimecode_t* timecode) {
  if (timecode == nullptr) return OM_ERR_NULL_PARAM;
  if (text == nullptr) return OM_ERR_INVALID_TIMECODE;
  // The scan stops at 13 characters, enough to tell that a text is too long without reading
  // further.
  size_t length = strnlen(text, 13);
  if (length < 1 || length > 12) return OM_ERR_INVALID_TIMECODE;
  omfInt32 fps = TimecodeRate(rateNumerator, rateDenominator);
  if (fps == 0) return OM_ERR_INVALID_TIMECODE;
  // Only 30-frame timecode drops frames; a ';' elsewhere is a separator.
  bool drop = fps == 30 && std::memchr(text, ';', length) != nullptr;
  const omfInt32* weights = drop        ? kWeightsDrop
                            : fps == 30 ? kWeights30
                            : fps == 25 ? kWeights25
                                        : kWeights24;
  omfInt32 total = 0;
  int digits = 0;
  // Reading from the right lets short texts omit leading fields: "1:15" at 25 fps is 5 + 10 + 25 =
  // 40 frames.
  for (size_t i = length; i-- > 0;) {
    char c = text[i];
    if (c == ' ' || c == '+' || c == '.' || c == ':' || c == ';') continue;
    if (c < '0' || c > '9') return OM_ERR_INVALID_TIMECODE;
    if (digits == 8) return OM_ERR_INVALID_TIMECODE;  // more digits than hh mm ss ff
    // Minutes not divisible by ten start at frame label 2 in drop-frame.
    if (digits == 4 && c != '0' && drop && (total == 0 || total == 1)) total = 2;
    // With the adjustment above, "00;01;00;00" becomes 2 + 1798 = 1800, the same frame as
    // "00;01;00;02".
    total += (c - '0') * weights[digits];
    digits++;
  }
  // Written only once the whole text has parsed, so a failure leaves the caller's timecode
  // unchanged.
  timecode->startFrame = static_cast<omfUInt32>(total);
  timecode->drop = drop ? kTcDrop : kTcNonDrop;
  timecode->fps = static_cast<omfUInt16>(fps);
  return OM_ERR_NONE;
}

double omfsRationalToFloat(omfInt32 numerator, omfInt32 denominator) {
  if (denominator == 0) return 0.0;
  return static_cast<double>(numerator) / static_cast<double>(denominator);
}

omfRational_t omfsFloatToRational(double rate) {
  omfRational_t result = {0, 1};
  if (std::isnan(rate)) return result;
  // Catches 30000/1001 as well, which would otherwise scale to a different fraction.
  if (std::fabs(rate - 29.97) < 0.01) {
    result.numerator = 2997;
    result.denominator = 100;
    return result;
  }
  // Scale by ten until the fraction vanishes, at most four times and never
  // past what the numerator can hold. A value a hair below a whole number
  // (1.005 scales to 1004.9999...) counts as that number.
  auto nearWhole = [](double v) {
    double frac = v - std::floor(v);
    return frac <= 0.001 || frac >= 0.999;
  };
  double scaled = rate;
  omfInt32 denominator = 1;
  // 23.976 scales three times to 23976/1000. The fraction is not reduced: 12.5 becomes 125/10.
  for (int i = 0; i < 4 && !nearWhole(scaled) && std::fabs(scaled * 10) <= INT32_MAX; i++) {
    scaled *= 10;
    denominator *= 10;
  }
  double whole = nearWhole(scaled) ? std::round(scaled) : std::trunc(scaled);
  // Clamping must precede the cast, which is undefined for a double out of range; infinity also
  // ends here, over a denominator of 1.
  if (whole > INT32_MAX) whole = INT32_MAX;
  if (whole < INT32_MIN) whole = INT32_MIN;
  result.numerator = static_cast<omfInt32>(whole);
  result.denominator = denominator;
  return result;
}

}  // extern "C"
