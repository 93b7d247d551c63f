// Parameter values between key frames: eased lines, splines, holds, the
// times before the first and after the last key, and the rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "media/NLTweener.h"

namespace {

// Fields left out of the braces take these defaults: the ease method with both zones at zero,
// which is a straight line between keys.
struct Key {
  int32_t time;
  std::vector<uint8_t> value;
  int16_t method = kMethodEase;
  float easeIn = 0, easeOut = 0, tension = 0, continuity = 0, bias = 0;
};

// Packs the values end to end in the machine's own byte order, the raw form in which ListOf hands
// them to NLParameter.
template <class T>
std::vector<uint8_t> Bytes(std::initializer_list<T> values) {
  std::vector<uint8_t> b(values.size() * sizeof(T));
  size_t i = 0;
  for (T v : values) std::memcpy(b.data() + sizeof(T) * i++, &v, sizeof(T));
  return b;
}

std::unique_ptr<NLKeyFrameList> ListOf(int16_t type, const std::vector<Key>& keys) {
  auto list = std::make_unique<NLKeyFrameList>("P", type, 0, nullptr, 0);
  for (const Key& k : keys) {
    auto value = std::make_unique<NLParameter>(type, k.value.data(), int32_t(k.value.size()));
    // The argument order is not the field order of Key: the method comes third there but last
    // here. The key frame takes over the parameter, and the list takes over the key frame.
    list->InsertKeyFrame(std::make_unique<NLKeyFrame>(k.time, std::move(value), k.easeIn,
                                                      k.easeOut, k.tension, k.continuity, k.bias,
                                                      k.method));
  }
  return list;
}

// The element count comes from the parameter's own size, so comparing whole vectors also catches a
// result with too many or too few components.
template <class T>
std::vector<T> ValueAt(const NLKeyFrameList& list, int32_t time) {
  std::unique_ptr<NLParameter> p = media::TheTweener().Interpolate(list, time);
  EXPECT_NE(p, nullptr);
  // EXPECT_NE does not stop the function, so a null result must leave here before it is
  // dereferenced. The empty vector then fails the caller's comparison as well.
  if (!p) return {};
  std::vector<T> out(size_t(p->GetDataSize()) / sizeof(T));
  std::memcpy(out.data(), p->GetData(), out.size() * sizeof(T));
  return out;
}

}  // namespace

TEST(Tweener, IntegersEaseBetweenKeysAndHoldOutsideThem) {
  struct Case {
    const char* what;
    float easeIn, easeOut;
    int32_t time;
    int32_t expected;
  } cases[] = {
      {"midpoint", 0, 0, 50, 15},
      {"on the first key", 0, 0, 0, 10},
      {"on the last key", 0, 0, 100, 20},
      {"ease-in squares a quarter (10.625 rounds up)", 0.5f, 0, 25, 11},
      {"ease-out at 0.9 gives 0.99", 0, 0.2f, 90, 20},  // 10 + 9.9 = 19.9
      {"before the first key: the first key's value", 0, 0, -30, 10},
      {"after the last key: the last key's value", 0, 0, 500, 20},
  };
  for (const Case& c : cases) {
    // The zones under test sit on the first key and the second keeps zeros, so the segment must be
    // eased by the key that starts it. For ease-in, 0.25 squared is 0.0625, and 10 + 10 x 0.0625 =
    // 10.625.
    auto list = ListOf(kParamLong, {{0, Bytes<int32_t>({10}), kMethodEase, c.easeIn, c.easeOut},
                                    {100, Bytes<int32_t>({20})}});
    EXPECT_EQ(ValueAt<int32_t>(*list, c.time), std::vector<int32_t>{c.expected}) << c.what;
  }
  // Checked as a fraction too, because rounding to whole numbers hides small errors: 19.9 and 20
  // both end as 20. Here 0.9 lies in the last 0.2, and 1 - 0.1 squared = 0.99.
  EXPECT_FLOAT_EQ(media::EaseFraction(0.9f, 0, 0.2f), 0.99f);
  EXPECT_FLOAT_EQ(media::EaseFraction(0.25f, 0.5f, 0), 0.0625f);
  // A fraction inside both zones takes the ease-in branch.
  EXPECT_FLOAT_EQ(media::EaseFraction(0.5f, 0.6f, 0.6f), 0.25f);
}

TEST(Tweener, AValueBeforeTheFirstKeyIsTheFirstKeysNotTheLasts) {
  // An effect whose first key is not at its start: the time before it used
  // to show the last key's value.
  auto list = ListOf(kParamLong, {{20, Bytes<int32_t>({1})}, {40, Bytes<int32_t>({2})},
                                  {60, Bytes<int32_t>({3})}});
  EXPECT_EQ(ValueAt<int32_t>(*list, 0), std::vector<int32_t>{1});
  // One step before the first key, where an off-by-one in the key search would show.
  EXPECT_EQ(ValueAt<int32_t>(*list, 19), std::vector<int32_t>{1});
  EXPECT_EQ(ValueAt<int32_t>(*list, 61), std::vector<int32_t>{3});
  // With a single key there is no segment to mix, so times before, on and after it all give its
  // value.
  auto single = ListOf(kParamLong, {{30, Bytes<int32_t>({7})}});
  for (int32_t t : {-5, 30, 99}) EXPECT_EQ(ValueAt<int32_t>(*single, t), std::vector<int32_t>{7});
}

TEST(Tweener, EveryMixableTypeEasesComponentWise) {
  auto point = ListOf(kParamPoint, {{0, Bytes<int32_t>({-10, 100})}, {4, Bytes<int32_t>({10, 0})}});
  // A quarter of the way: -10 + 20 / 4 = -5 and 100 - 100 / 4 = 75. The two components move in
  // opposite directions, so mixing them up would show.
  EXPECT_EQ(ValueAt<int32_t>(*point, 1), (std::vector<int32_t>{-5, 75}));
  auto floats = ListOf(kParamDoubleFloat, {{0, Bytes<float>({0.f, 1.f})}, {4, Bytes<float>({2.f, -1.f})}});
  // The float cases use halves and quarters, which binary holds exactly, so plain equality works.
  EXPECT_EQ(ValueAt<float>(*floats, 2), (std::vector<float>{1.f, 0.f}));
  auto real = ListOf(kParamFloat, {{0, Bytes<float>({1.f})}, {8, Bytes<float>({3.f})}});
  EXPECT_EQ(ValueAt<float>(*real, 2), std::vector<float>{1.5f});
  // Colours round half up per component.
  auto colour = ListOf(kParamColour, {{0, Bytes<uint16_t>({0, 65535, 1})}, {2, Bytes<uint16_t>({65535, 0, 2})}});
  // Halfway between 0 and 65535 is 32767.5, which becomes 32768 whichever way the component runs;
  // 1.5 becomes 2.
  EXPECT_EQ(ValueAt<uint16_t>(*colour, 1), (std::vector<uint16_t>{32768, 32768, 2}));
  auto pair = ListOf(kParamDoubleColour, {{0, Bytes<uint16_t>({0, 0, 0, 100, 100, 100})},
                                          {4, Bytes<uint16_t>({400, 800, 1200, 0, 0, 0})}});
  EXPECT_EQ(ValueAt<uint16_t>(*pair, 1), (std::vector<uint16_t>{100, 200, 300, 75, 75, 75}));
}

// These values cannot be mixed or are told not to be, so the earlier key's value lasts until the
// next key's exact time.
TEST(Tweener, TextsFlagsAndHeldMethodsKeepTheEarlierValue) {
  auto text = ListOf(kParamText, {{0, {'a', 0}}, {10, {'b', 'c', 0}}});
  // The parameter is a temporary that lives until the whole comparison is done, so the pointer
  // into it stays valid.
  EXPECT_STREQ(reinterpret_cast<const char*>(
                   media::TheTweener().Interpolate(*text, 9)->GetData()),
               "a");
  EXPECT_STREQ(reinterpret_cast<const char*>(
                   media::TheTweener().Interpolate(*text, 10)->GetData()),
               "bc");
  auto flag = ListOf(kParamBool, {{0, {1}}, {10, {0}}});
  EXPECT_EQ(ValueAt<uint8_t>(*flag, 5), std::vector<uint8_t>{1});
  // Both methods are set on the earlier key. At time 9 a straight line would give 19, so 10 shows
  // that the value was held.
  for (int16_t method : {int16_t(3), int16_t(kMethodConstant)}) {
    auto held = ListOf(kParamLong, {{0, Bytes<int32_t>({10}), method}, {10, Bytes<int32_t>({20})}});
    EXPECT_EQ(ValueAt<int32_t>(*held, 9), std::vector<int32_t>{10}) << method;
  }
}

TEST(Tweener, SplinesPassThroughTheKeysAndColoursAreClamped) {
  // Evenly spaced values on a line: the spline keeps to the line.
  std::vector<Key> keys;
  // Keys at 0, 10, 20 and 30 hold 0, 100, 200 and 300. Time 15 falls inside the middle segment,
  // with a neighbour on each side, and time 20 is a key itself.
  for (int i = 0; i < 4; ++i) keys.push_back({i * 10, Bytes<int32_t>({i * 100}), kMethodTCB});
  auto line = ListOf(kParamLong, keys);
  EXPECT_EQ(ValueAt<int32_t>(*line, 15), std::vector<int32_t>{150});
  EXPECT_EQ(ValueAt<int32_t>(*line, 20), std::vector<int32_t>{200});
  // A colour swinging hard overshoots its keys and is clamped.
  auto swing = ListOf(kParamColour, {{0, Bytes<uint16_t>({65535, 0, 0}), kMethodTCB},
                                     {10, Bytes<uint16_t>({0, 65535, 0}), kMethodTCB},
                                     {20, Bytes<uint16_t>({65535, 0, 0}), kMethodTCB},
                                     {30, Bytes<uint16_t>({0, 65535, 0}), kMethodTCB}});
  swing->Get(2)->SetTCB(-1.f, 1.f, 0.f);
  swing->Get(3)->SetTCB(-1.f, 1.f, 0.f);
  bool sawLow = false, sawHigh = false;
  // The keys at 10 and 20 are left out on purpose: their components are already 0 and 65535, and
  // would satisfy the flags with no overshoot at all.
  for (int32_t t = 11; t < 20; ++t) {
    std::vector<uint16_t> v = ValueAt<uint16_t>(*swing, t);
    ASSERT_EQ(v.size(), 3u);
    sawLow = sawLow || v[0] == 0 || v[1] == 0;
    sawHigh = sawHigh || v[0] == 65535 || v[1] == 65535;
  }
  EXPECT_TRUE(sawLow && sawHigh);
  // The cardinal evaluator meets the inner points at the segment's ends.
  const float p[4] = {0, 10, 20, 30};
  EXPECT_FLOAT_EQ(media::EvaluateSplineSegment(p, 0, 2, 0.8f, 0.8f), 10);
  EXPECT_FLOAT_EQ(media::EvaluateSplineSegment(p, 1, 2, 0.8f, 0.8f), 20);
  // The points are the same, but with 1 or 3 as the third argument the answer is a plain 0 and not
  // a value on the curve.
  EXPECT_EQ(media::EvaluateSplineSegment(p, 0.5f, 1, 0, 0), 0.f);
  EXPECT_EQ(media::EvaluateSplineSegment(p, 0.5f, 3, 0.8f, 0.8f), 0.f);
  int32_t out = 0;
  // The result comes back through the pointer; out starts at 0, so a call that wrote nothing would
  // fail the check.
  media::TheTweener().InterpolateCardinal(*line, 15, 2, &out);
  EXPECT_EQ(out, 150);
}

TEST(Tweener, RoundingIsHalfAwayFromZeroAndBounded) {
  const media::NLTweener& t = media::TheTweener();
  EXPECT_EQ(t.RoundToInt(2.5), 3);
  // Adding a half and taking the floor would give -2 here.
  EXPECT_EQ(t.RoundToInt(-2.5), -3);
  EXPECT_EQ(t.RoundToInt(2.49), 2);
  // Converting a double outside the int range is undefined in C++, so the bounds must be applied
  // before the cast. NaN compares false with both bounds and needs an answer of its own.
  EXPECT_EQ(t.RoundToInt(1e300), INT32_MAX);
  EXPECT_EQ(t.RoundToInt(-1e300), INT32_MIN);
  EXPECT_EQ(t.RoundToInt(std::nan("")), 0);
  // Integers at the ends of the range do not overflow between keys.
  auto wide = ListOf(kParamLong, {{0, Bytes<int32_t>({INT32_MIN})}, {2, Bytes<int32_t>({INT32_MAX})}});
  // The distance between the keys is 4294967295, too large for int32_t. Half of it added to
  // INT32_MIN is -0.5, a fraction that single precision would lose.
  EXPECT_EQ(ValueAt<int32_t>(*wide, 1), std::vector<int32_t>{-1});  // -0.5 rounds away from 0
}

TEST(Tweener, ListsAreTweenedInOrderAndTheModelUsesTheInstalledTweener) {
  NLComplexParamList lists;
  lists.Append(ListOf(kParamLong, {{0, Bytes<int32_t>({0})}, {10, Bytes<int32_t>({100})}}));
  lists.Append(ListOf(kParamFloat, {{0, Bytes<float>({1.f})}, {10, Bytes<float>({2.f})}}));
  media::InstallTweener();
  // Time -4 is before both lists' first keys, so each gives its first value. The lists differ in
  // type and value, so a swapped order would show.
  std::vector<std::unique_ptr<NLParameter>> values = Tweener().InterpolateList(lists, -4);
  // The installed tweener is global, so it is removed before the ASSERT below, which could return
  // early and leave it set for later tests.
  SetTweener(nullptr);
  ASSERT_EQ(values.size(), 2u);
  // The starting values differ from the expected ones, so a GetValue that wrote nothing cannot
  // pass.
  int32_t first = -1;
  float second = 0;
  values[0]->GetValue(&first);
  values[1]->GetValue(&second);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1.f);
}
