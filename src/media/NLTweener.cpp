/*
 * Finds the value of a key-framed parameter at a given time. Interpolate searches for the two keys
 * around the time, lets the earlier key's method choose the way, has a mixing function write raw
 * bytes into a small buffer and wraps them as a parameter through CopyKeyValue. The mixing
 * functions read values through ValueOf, which refuses data too short for the type, and they write
 * nothing for a refused value. The key list must be sorted by time.
 */
#include "media/NLTweener.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace media {

namespace {

// Bytes per value, indexed by parameter type; a 0 makes ValueOf refuse the type. The largest size,
// 12, has to fit the 16-byte buffer in Interpolate.
constexpr int32_t kTypeSizes[] = {0, 4, 4, 0, 1, 6, 8, 12, 0, 8};

int32_t SizeOf(int16_t type) { return type >= 1 && type <= 9 ? kTypeSizes[type] : 0; }

// A key's value bytes when they hold at least the type's size.
const uint8_t* ValueOf(const NLKeyFrame& key, int16_t type) {
  const NLParameter* p = key.GetParameter();
  if (!p || !p->GetData()) return nullptr;
  const int32_t need = SizeOf(type);
  return need > 0 && p->GetDataSize() >= need ? p->GetData() : nullptr;
}

template <class T>
T Read(const uint8_t* bytes, int i) {
  T v;
  std::memcpy(&v, bytes + i * sizeof(T), sizeof(T));
  return v;
}
template <class T>
void Write(void* out, int i, T v) {
  std::memcpy(static_cast<uint8_t*>(out) + i * sizeof(T), &v, sizeof(T));
}

uint16_t RoundColour(double v) {
  if (!(v >= 0)) return 0;  // also a non-number
  // Adding 0.5 before truncation rounds halves up: 99.5 gives 100. The limit is tested on the
  // double, since converting an out-of-range double to uint16_t is undefined.
  const double r = std::trunc(v + 0.5);
  return r >= 65535 ? uint16_t(65535) : uint16_t(r);
}

// The index of the first key whose time is at or after t (n + 1 when none).
int32_t FirstKeyAtOrAfter(const NLKeyFrameList& list, int32_t t) {
  // Halves the range lo..hi, where hi starts one past the last key. With keys at 0, 10 and 20 and
  // t = 15, key 2 is too early, so lo becomes 3; key 3 is late enough, and the answer is 3. Of
  // several keys at the same time the first is found.
  int32_t lo = 1, hi = list.Count() + 1;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (list.Get(mid)->GetTime() < t)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The four values around the segment index..index+1 as floats: component
// c of keys index-1 .. index+2, the ends repeated at the first and last
// segment.
bool SegmentPoints(const NLKeyFrameList& list, int32_t index, int16_t type, int c,
                   float points[4]) {
  const int32_t n = list.Count();
  // With three keys, segment 1 reads keys 1, 1, 2, 3 and segment 2 reads keys 1, 2, 3, 3.
  const int32_t keys[4] = {index > 1 ? index - 1 : index, index, index + 1,
                           index + 1 < n ? index + 2 : index + 1};
  for (int k = 0; k < 4; ++k) {
    if (keys[k] < 1 || keys[k] > n) return false;
    const uint8_t* v = ValueOf(*list.Get(keys[k]), type);
    if (!v) return false;
    switch (type) {
      case kParamLong:
        points[k] = float(Read<int32_t>(v, 0));
        break;
      case kParamFloat:
        points[k] = Read<float>(v, 0);
        break;
      case kParamColour:
        points[k] = float(Read<uint16_t>(v, c));
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

float SegmentFraction(int32_t a, int32_t b, int32_t t) {
  // Guards the division when both keys have the same time.
  if (b == a) return 0.0f;
  // The 64-bit differences cannot overflow even for keys at opposite ends of the 32-bit range.
  // Keys at 10 and 20 with t = 15 give 1 - 5 / 10 = 0.5.
  return 1.0f - float(int64_t(b) - t) / float(int64_t(b) - a);
}

float EaseFraction(float f, float easeIn, float easeOut) {
  // The ease-in range is tested first, so it wins where the two ranges overlap. With 0.25 for both
  // eases, f = 0.2 gives 0.04, f = 0.5 stays 0.5 and f = 0.8 gives 1 - 0.04 = 0.96.
  if (f < easeIn) return f * f;
  if (f > 1.0f - easeOut) return 1.0f - (1.0f - f) * (1.0f - f);
  return f;
}

float EvaluateSplineSegment(const float p[4], float t, int kind, float tension, float bias) {
  float m[4][4];
  // Rows belong to t cubed, t squared, t and 1, columns to the four points. At t = 0 the last row
  // leaves p[1], and at t = 1 the columns add up to p[2] alone, so the curve passes through both
  // keys.
  if (kind == 2) {
    const float a = tension;
    const float rows[4][4] = {{-a, 2 - a, a - 2, a},
                              {2 * a, a - 3, 3 - 2 * a, -a},
                              {-a, 0, a, 0},
                              {0, 1, 0, 0}};
    std::memcpy(m, rows, sizeof m);
  } else if (kind == 1) {
    const float b1 = bias, b2 = tension;
    if (b1 == 0.0f && b2 == 0.0f) return 0.0f;
    const float b13 = b1 * b1 * b1, b12 = b1 * b1;
    // Dividing by d makes the four weights add up to 1. With b1 = 1 and b2 = 0 it is 12, and at t
    // = 0 the points weigh 2/12, 8/12, 2/12 and 0.
    const float d = 2 * b13 + 4 * b12 + 4 * b1 + b2 + 2;
    if (d == 0.0f) return 0.0f;
    const float rows[4][4] = {
        {-2 * b13, 2 * (b2 + b13 + b12 + b1), -2 * (b2 + b12 + b1 + 1), 2},
        {6 * b13, -3 * (b2 + 2 * b13 + 2 * b12), 3 * (b2 + 2 * b12), 0},
        {-6 * b13, 6 * (b13 - b1), 6 * b1, 0},
        {2 * b13, b2 + 4 * (b12 + b1), 2, 0}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) m[r][c] = rows[r][c] / d;
  } else {
    return 0.0f;
  }
  const float s[4] = {t * t * t, t * t, t, 1};
  float value = 0;
  for (int r = 0; r < 4; ++r) {
    float row = 0;
    for (int c = 0; c < 4; ++c) row += m[r][c] * p[c];
    value += s[r] * row;
  }
  return value;
}

float EvaluateTCBSegment(const float p[4], const TCBParams& q) {
  // ts is the slope leaving p[1] and td the slope reaching p[2], both a mix of the value steps on
  // either side of the point. With tension, continuity and bias at 0 a slope is the mean of its
  // two steps; a tension of 1 makes it 0. Key times do not enter, so uneven spacing leaves the
  // slopes as they are.
  const float ts = 0.5f * ((p[1] - p[0]) * (1 + q.continuityA) * (1 + q.biasA) * (1 - q.tensionA) +
                           (p[2] - p[1]) * (1 - q.continuityA) * (1 - q.biasA) * (1 - q.tensionA));
  const float td = 0.5f * ((p[3] - p[2]) * (1 - q.biasB) * (1 + q.continuityB) * (1 - q.tensionB) +
                           (p[2] - p[1]) * (1 - q.continuityB) * (1 + q.biasB) * (1 - q.tensionB));
  const float s = q.s, s2 = s * s, s3 = s2 * s;
  // Hermite weights. For points 0, 10, 20, 30, s = 0.5 and the other parameters 0, both slopes are
  // 10 and the value is 5 + 10 + 1.25 - 1.25 = 15.
  const float h00 = 2 * s3 - 3 * s2 + 1, h01 = 3 * s2 - 2 * s3, h10 = s3 - 2 * s2 + s,
              h11 = s3 - s2;
  return h00 * p[1] + h01 * p[2] + h10 * ts + h11 * td;
}

int32_t NLTweener::RoundToInt(double x) const {
  // A NaN is taken out first, since it would slip past both range tests below and its conversion
  // to an integer is undefined.
  if (std::isnan(x)) return 0;
  const double r = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
  if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

std::unique_ptr<NLParameter> NLTweener::CopyKeyValue(const NLKeyFrame& key, const void* value) {
  const NLParameter* own = key.GetParameter();
  if (!own) return nullptr;
  const int32_t size = own->GetDataSize();
  // With no bytes to replace, the whole parameter is copied and value is ignored. Otherwise value,
  // when given, must point to at least size bytes.
  if (size <= 0) return std::make_unique<NLParameter>(*own);
  return std::make_unique<NLParameter>(own->GetType(), value ? value : own->GetData(), size);
}

void NLTweener::InterpolateEased(const NLKeyFrame& a, const NLKeyFrame& b, int32_t time,
                                 int16_t type, void* out) {
  const uint8_t* va = ValueOf(a, type);
  const uint8_t* vb = ValueOf(b, type);
  if (!va || !vb) return;
  const double f =
      EaseFraction(SegmentFraction(a.GetTime(), b.GetTime(), time), a.GetEaseIn(), a.GetEaseOut());
  auto integer = [&](int i) {
    // Widened to 64 bits so that y - x cannot overflow. From 10 to 20 at f = 0.25 the sum 12.5 is
    // rounded to 13.
    const int64_t x = Read<int32_t>(va, i), y = Read<int32_t>(vb, i);
    Write<int32_t>(out, i, RoundToInt(double(x) + double(y - x) * f));
  };
  auto real = [&](int i) {
    const float x = Read<float>(va, i), y = Read<float>(vb, i);
    Write<float>(out, i, float((y - x) * f + x));
  };
  auto colour = [&](int i) {
    const int32_t x = Read<uint16_t>(va, i), y = Read<uint16_t>(vb, i);
    Write<uint16_t>(out, i, RoundColour(x + (y - x) * f));
  };
  switch (type) {
    case kParamLong:
      integer(0);
      break;
    case kParamFloat:
      real(0);
      break;
    case kParamColour:
      for (int i = 0; i < 3; ++i) colour(i);
      break;
    case kParamPoint:
      integer(0);
      integer(1);
      break;
    case kParamDoubleColour:
      for (int i = 0; i < 6; ++i) colour(i);
      break;
    case kParamDoubleFloat:
      real(0);
      real(1);
      break;
    default:
      break;
  }
}

void NLTweener::InterpolateSpline(const NLKeyFrameList& list, int32_t time, int32_t index,
                                  void* out) {
  const int16_t type = list.Get(index)->GetParameter() ? list.Get(index)->GetParameter()->GetType()
                                                       : list.GetType();
  const NLKeyFrame& a = *list.Get(index);
  const NLKeyFrame& b = *list.Get(index + 1);
  TCBParams q{EaseFraction(SegmentFraction(a.GetTime(), b.GetTime(), time), a.GetEaseIn(),
                           a.GetEaseOut()),
              a.GetTension(),
              b.GetTension(),
              a.GetContinuity(),
              b.GetContinuity(),
              a.GetBias(),
              b.GetBias()};
  float points[4];
  switch (type) {
    case kParamLong:
      if (SegmentPoints(list, index, type, 0, points))
        Write<int32_t>(out, 0, RoundToInt(EvaluateTCBSegment(points, q)));
      break;
    case kParamFloat:
      if (SegmentPoints(list, index, type, 0, points))
        Write<float>(out, 0, EvaluateTCBSegment(points, q));
      break;
    case kParamColour:
      for (int c = 0; c < 3; ++c)
        if (SegmentPoints(list, index, type, c, points))
          Write<uint16_t>(out, c, RoundColour(EvaluateTCBSegment(points, q)));
      break;
    default:
      break;
  }
}

void NLTweener::InterpolateCardinal(const NLKeyFrameList& list, int32_t time, int32_t index,
                                    void* out) {
  const NLKeyFrame& a = *list.Get(index);
  const NLKeyFrame& b = *list.Get(index + 1);
  const int16_t type = a.GetParameter() ? a.GetParameter()->GetType() : list.GetType();
  const float f = SegmentFraction(a.GetTime(), b.GetTime(), time);
  float points[4];
  if (!SegmentPoints(list, index, type, 0, points)) return;
  // Kind 2 takes the first 0.8 as its tension and does not read the bias argument.
  const float value = EvaluateSplineSegment(points, f, 2, 0.8f, 0.8f);
  if (type == kParamLong) Write<int32_t>(out, 0, RoundToInt(value));
  if (type == kParamFloat) Write<float>(out, 0, value);
}

std::unique_ptr<NLParameter> NLTweener::Interpolate(const NLKeyFrameList& list, int32_t time) {
  const int32_t n = list.Count();
  // A key without a parameter, or an empty list, falls back to a copy of the list's default value,
  // or to null when there is none.
  auto held = [&](int32_t i) -> std::unique_ptr<NLParameter> {
    if (i >= 1 && i <= n && list.Get(i)->GetParameter()) return CopyKeyValue(*list.Get(i), nullptr);
    const NLParameter* fallback = list.GetDefaultValue();
    return fallback ? std::make_unique<NLParameter>(*fallback) : nullptr;
  };
  if (n < 2) return held(1);
  const int32_t j = FirstKeyAtOrAfter(list, time);
  // Before the first key its value holds (not the last key's).
  if (j == 1) return held(1);
  if (j > n) return held(n);
  // Past this test the time lies strictly between keys j - 1 and j, so their times differ.
  if (list.Get(j)->GetTime() == time) return held(j);
  const NLKeyFrame& a = *list.Get(j - 1);
  const NLKeyFrame& b = *list.Get(j);
  const NLParameter* value = a.GetParameter();
  if (!value || !b.GetParameter()) return held(j - 1);
  const int16_t type = value->GetType();
  uint8_t buffer[16] = {};
  const int32_t size = SizeOf(type);
  // A value shorter than its type cannot be mixed: it holds.
  if (size > 0 && (!ValueOf(a, type) || !ValueOf(b, type))) return held(j - 1);
  switch (a.GetMethod()) {
    case kMethodEase:
      if (type == kParamText || type == kParamBool) return held(j - 1);
      if (size == 0) return held(n);
      InterpolateEased(a, b, time, type, buffer);
      break;
    case kMethodTCB:
      if (type == kParamText || type == kParamBool) return held(j - 1);
      if (type == kParamLong || type == kParamFloat || type == kParamColour)
        InterpolateSpline(list, time, j - 1, buffer);
      else if (size > 0)
        InterpolateEased(a, b, time, type, buffer);
      else
        return held(n);
      break;
    case 3:
    case kMethodConstant:
      return held(j - 1);
    default:
      return held(n);
  }
  // The type and size come from the later key, the data from the buffer.
  if (b.GetParameter()->GetDataSize() != size) return held(j - 1);
  return CopyKeyValue(b, buffer);
}

std::vector<std::unique_ptr<NLParameter>> NLTweener::InterpolateList(
    const NLComplexParamList& lists, int32_t time) {
  std::vector<std::unique_ptr<NLParameter>> values;
  values.reserve(size_t(lists.Count()));
  // Positions are kept: values[i - 1] belongs to list i, and a list that yields no value leaves a
  // null there.
  for (int32_t i = 1; i <= lists.Count(); ++i) values.push_back(Interpolate(*lists.Get(i), time));
  return values;
}

NLTweener& TheTweener() {
  static NLTweener tweener;
  return tweener;
}

void InstallTweener() { SetTweener(&TheTweener()); }

}  // namespace media
