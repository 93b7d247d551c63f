// Effect parameters: values of every type, key frames and their lists, and
// what they store.
#include "ModelTestSupport.h"

#include "model/ModelErrors.h"
#include "model/NLParameter.h"

#include <cstring>

using namespace modeltest;

namespace {

// Lists count from 1, so the loop includes Count() itself.
std::vector<int32_t> Times(const NLKeyFrameList& list) {
  std::vector<int32_t> times;
  for (int32_t i = 1; i <= list.Count(); ++i) times.push_back(list.Get(i)->GetTime());
  return times;
}

// Sets the value ten times the time at each given time, in the order given, which need not be
// ascending. Setting a value is what creates the key frames, so these lists count as animated and
// each frame has a four-byte value.
NLKeyFrameList ListAt(std::vector<int32_t> times) {
  NLKeyFrameList list("p", kParamLong, 0, nullptr, 4);
  for (int32_t t : times) {
    int32_t value = t * 10;
    list.SetValueAtTime(&value, t);
  }
  return list;
}

class ParameterFile : public ModelTest {
 protected:
  void SetUp() override {
    // Has to come first: creating the file needs the session and the scratch folder that the base
    // sets up.
    ModelTest::SetUp();
    head_ = omfsCompatCreateFile(Path("p.mtq").c_str());
  }
  omfObject_t head_ = nullptr;
};

}  // namespace

TEST(Parameters, SizesFollowTheTypeAndTextsTheirLength) {
  // Entry 0 is a filler, so that the type can be used as index. The zeros at 3 and 8 are types
  // without a fixed size, whose length comes from the value.
  const int32_t sizes[] = {0, 4, 4, 0, 1, 6, 8, 12, 0, 8};
  for (int16_t type = 1; type <= 9; ++type)
    EXPECT_EQ(NLParameter::SizeOfType(type), sizes[type]) << type;
  NLParameter text(kParamText, "abc", 0);
  // A text is measured from its characters and its closing zero is counted, 3 + 1 = 4, although
  // the size passed was 0.
  EXPECT_EQ(text.GetDataSize(), 4);
  text.SetValue("abcdef");
  EXPECT_EQ(text.GetDataSize(), 7);
  char out[16] = {};
  text.GetValue(out);
  EXPECT_STREQ(out, "abcdef");
  // A block has no end mark, so its size must be given and nothing is added to it.
  NLParameter block(kParamBlock, "xyz", 3);
  EXPECT_EQ(block.GetDataSize(), 3);
}

TEST(KeyFrames, InsertingKeepsTimeOrderAndReplacesSameTimes) {
  NLKeyFrameList list = ListAt({20, 0, 10});
  EXPECT_EQ(Times(list), (std::vector<int32_t>{0, 10, 20}));
  auto frame = std::make_unique<NLKeyFrame>(10);
  // Taken before the move, to show below that the list now holds this very frame.
  NLKeyFrame* raw = frame.get();
  // False says that a frame at time 10 was replaced and none added, so the count stays 3.
  EXPECT_FALSE(list.InsertKeyFrame(std::move(frame)));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(2), raw);

  // The time 25 is passed in, but a constant key frame always sits at 0.
  NLKeyFrame constant(25, nullptr, 0, 0, 0, 0, 0, kMethodConstant);
  EXPECT_EQ(constant.GetTime(), 0);

  list.DeleteKeyFrameAt(0);  // the first key frame stays
  EXPECT_EQ(Times(list), (std::vector<int32_t>{0, 10, 20}));
  list.DeleteKeyFrameAt(20);
  EXPECT_EQ(Times(list), (std::vector<int32_t>{0, 10}));
}

TEST(KeyFrames, NotAnimatedListsNeverGainKeyFrames) {
  NLKeyFrameList list("p", kParamLong, 0, nullptr, 4);
  int32_t v = 5;
  // A first key frame with the constant method makes the list one that is not animated. Later
  // values go into this frame, whatever time they are set for.
  list.InsertKeyFrame(std::make_unique<NLKeyFrame>(
      0, std::make_unique<NLParameter>(kParamLong, &v, 4), 0, 0, 0, 0, 0, kMethodConstant));
  for (int32_t time : {0, 7, 300}) {
    v = time + 1;
    list.SetValueAtTime(&v, time);
  }
  ASSERT_EQ(list.Count(), 1);
  int32_t got = 0;
  list.Get(1)->GetParameter()->GetValue(&got);
  // The values set were 1, 8 and 301, and the last one wins.
  EXPECT_EQ(got, 301);
}

TEST(KeyFrames, NearestKeyFrameTimes) {
  NLKeyFrameList list = ListAt({0, 10, 20});
  struct Case {
    int32_t time;
    uint32_t flags;
    // Bit 1 looks for a later key frame, bit 2 for an earlier one, and bit 8 accepts one exactly
    // at the time. So at 10, flags 9 stop at 10 while flag 1 goes on to 20. -1 means that none was
    // found, also when no bit is set.
    int32_t want;
  } cases[] = {{10, 1, 20}, {10, 9, 10}, {10, 2, 0}, {0, 2, -1},
               {20, 1, -1}, {10, 0, -1}, {10, 8, 10}};
  for (const Case& c : cases)
    EXPECT_EQ(list.FindNearestKeyFrameTime(c.time, c.flags), c.want) << c.time << "/" << c.flags;
}

TEST(KeyFrames, MovingAndScalingKeepTheFirstKeyFrame) {
  NLComplexParamList lists;
  lists.Append(std::make_unique<NLKeyFrameList>(ListAt({0, 15, 30})));
  lists.Append(std::make_unique<NLKeyFrameList>(ListAt({0, 30})));
  // 15 * 0.5 = 7.5 is cut to 7, not rounded up.
  lists.ScaleKeyFrameTimes(0.5f);
  EXPECT_EQ(Times(*lists.Get(1)), (std::vector<int32_t>{0, 7, 15}));
  // The move goes to every list that has a key frame at the old time. After scaling both lists
  // have one at 15, so both end at 40.
  lists.MoveKeyFrameTime(15, 40);
  EXPECT_EQ(Times(*lists.Get(1)), (std::vector<int32_t>{0, 7, 40}));
  EXPECT_EQ(Times(*lists.Get(2)), (std::vector<int32_t>{0, 40}));
  lists.MoveKeyFrameTime(0, 5);  // never the first
  EXPECT_EQ(Times(*lists.Get(2)), (std::vector<int32_t>{0, 40}));
}

TEST(KeyFrames, ValueSizesOfListsWithoutValuesAreTheListsOwn) {
  // Master key frames and added key frames carry no value.
  NLKeyFrameList master("Master", kParamLong, 0, nullptr, 0);
  // The list has no value to measure, so the size reported is the one it was made with, until
  // SetValueSize changes it.
  master.AddKeyFrameAt(0);
  master.AddKeyFrameAt(12);
  EXPECT_EQ(master.GetValueSize(), 0);
  master.SetValueSize(8);
  EXPECT_EQ(master.GetValueSize(), 8);
  NLKeyFrameList values = ListAt({0, 5});
  values.AddKeyFrameAt(9);
  // Changes the values already there from four bytes to eight and has to pass over the frame at 9,
  // which has none.
  values.SetValueSize(8);
  EXPECT_EQ(values.Get(2)->GetParameter()->GetDataSize(), 8);
  EXPECT_EQ(values.GetValueSize(), 8);
}

TEST_F(ParameterFile, EveryTypeRoundTrips) {
  struct Case {
    int16_t type;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {kParamLong, {1, 2, 3, 4}},
      {kParamFloat, {0, 0, 0xC0, 0x3F}},  // 1.5f
      {kParamText, {'h', 'i', 0}},
      {kParamBool, {1}},
      {kParamColour, {1, 2, 3, 4, 5, 6}},
      {kParamPoint, {1, 2, 3, 4, 5, 6, 7, 8}},
      {kParamDoubleColour, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {kParamBlock, {9, 8, 7, 6, 5}},
      {kParamDoubleFloat, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}},
  };
  for (const Case& c : cases) {
    // Only a block needs its size passed in; for the others it follows from the type or the text.
    NLParameter value(c.type, c.bytes.data(), c.type == kParamBlock ? int32_t(c.bytes.size()) : 0);
    omfObject_t object = nullptr;
    value.Write(head_, &object);
    NLParameter back;
    back.Read(nullptr, object);
    EXPECT_EQ(back.GetType(), c.type);
    ASSERT_EQ(back.GetDataSize(), int32_t(c.bytes.size())) << c.type;
    EXPECT_EQ(0, std::memcmp(back.GetData(), c.bytes.data(), c.bytes.size())) << c.type;
  }
  // Two floats go as their eight raw bytes.
  NLParameter pair(kParamDoubleFloat, cases[8].bytes.data(), 0);
  omfObject_t object = nullptr;
  pair.Write(head_, &object);
  EXPECT_EQ(LengthPrivateBytes(object, kParmDFloat), 8);
}

TEST_F(ParameterFile, DamagedValuesAreReadErrorsBeforeAnyAllocation) {
  // Stores just the type, so each case below adds exactly the damage it is about.
  auto stored = [&](int16_t type) {
    omfObject_t object = omfsCompatObjectNew(head_, "PARM");
    WritePrivateInt16(object, kParmType, type);
    return object;
  };
  omfObject_t huge = stored(kParamBlock);
  // Claims almost 2 GB with four bytes stored. The claimed size has to be checked against the
  // stored length before memory is asked for.
  WritePrivateInt32(huge, kParmPtrSize, 0x7FFFFFF0);
  uint8_t four[4] = {};
  WritePrivateBytes(huge, kParmPtr, four, 4);
  omfObject_t shortBlock = stored(kParamBlock);
  // Eight bytes claimed, four stored: reading on would run past the data.
  WritePrivateInt32(shortBlock, kParmPtrSize, 8);
  WritePrivateBytes(shortBlock, kParmPtr, four, 4);
  omfObject_t negative = stored(kParamBlock);
  WritePrivateInt32(negative, kParmPtrSize, -1);
  // A colour takes six bytes, so four are too few even though no size is stored with it.
  omfObject_t colour = stored(kParamColour);
  WritePrivateBytes(colour, kParmRGBColor, four, 4);
  omfObject_t missing = stored(kParamLong);
  omfObject_t untyped = omfsCompatObjectNew(head_, "PARM");
  // The last two lack the value and the type altogether. All six have to end in the same read
  // error.
  for (omfObject_t object : {huge, shortBlock, negative, colour, missing, untyped}) {
    NLParameter value;
    EXPECT_EQ(ErrorOf([&] { value.Read(nullptr, object); }), kErrObjectRead);
  }
}

TEST_F(ParameterFile, InterpolationSettingsAreSetAndStoredTogether) {
  struct Case {
    int16_t method;
    // What survives storing depends on the method: ease keeps the first two numbers, TCB all five,
    // constant none. A number that is left out reads back as 0.
    float stored[5];  // ease in, ease out, tension, continuity, bias read back
  } cases[] = {{kMethodEase, {0.25f, 0.5f, 0, 0, 0}},
               {kMethodTCB, {0.25f, 0.5f, 1, 2, 3}},
               {kMethodConstant, {0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    int32_t v = 3;
    NLKeyFrame frame(5);
    frame.SetParameter(std::make_unique<NLParameter>(kParamLong, &v, 4));
    frame.SetInterpolation(c.method, 0.25f, 0.5f, 1, 2, 3);
    float got[5];
    int16_t method = 0;
    frame.GetInterpolation(&got[0], &got[1], &got[2], &got[3], &got[4], &method);
    EXPECT_EQ(method, c.method);
    // In memory all five are kept whatever the method; the choice is made only on writing.
    EXPECT_EQ(std::vector<float>(got, got + 5), (std::vector<float>{0.25f, 0.5f, 1, 2, 3}));
    omfObject_t object = nullptr;
    frame.Write(head_, &object);
    NLKeyFrame back;
    back.Read(nullptr, object);
    back.GetInterpolation(&got[0], &got[1], &got[2], &got[3], &got[4], &method);
    EXPECT_EQ(method, c.method);
    EXPECT_EQ(std::vector<float>(got, got + 5), std::vector<float>(c.stored, c.stored + 5))
        << c.method;
  }
}

TEST_F(ParameterFile, KeyFramesStoreOnlyTheSettingsTheirMethodUses) {
  int32_t v = 3;
  NLKeyFrameList list("Opacity", kParamLong, 0x0102, &v, 4);
  // This frame uses ease but with both amounts 0, and a zero is not stored, as the check on the
  // first frame shows. Reading it back gives 0 all the same.
  list.InsertKeyFrame(std::make_unique<NLKeyFrame>(
      0, std::make_unique<NLParameter>(kParamLong, &v, 4), 0, 0, 0, 0, 0, kMethodEase));
  list.InsertKeyFrame(std::make_unique<NLKeyFrame>(
      10, std::make_unique<NLParameter>(kParamLong, &v, 4), 0.25f, 0.5f, 1, 2, 3, kMethodTCB));
  // Adds a time without a value; the parameter has to be null again after reading, not a value of
  // zero.
  list.AddKeyFrameAt(20);
  omfObject_t object = nullptr;
  list.Write(head_, &object);
  omfObject_t first = nullptr;
  // References in the stored list are counted from 1, like the key frames themselves.
  ASSERT_TRUE(GetNthPrivateObjRef(object, kKeflKeyFrames, 1, &first));
  float ease = -1;
  EXPECT_FALSE(ReadPrivateFloat(first, kKeyfEIn, &ease));

  NLKeyFrameList back;
  back.Read(nullptr, object);
  EXPECT_EQ(back.GetName(), "Opacity");
  EXPECT_EQ(back.GetControlID(), 0x0102);
  EXPECT_EQ(Times(back), (std::vector<int32_t>{0, 10, 20}));
  // The frame with TCB is the one that needs all five settings back, each different so that a
  // mix-up would show.
  NLKeyFrame* second = back.Get(2);
  EXPECT_EQ(second->GetMethod(), kMethodTCB);
  EXPECT_EQ(second->GetEaseIn(), 0.25f);
  EXPECT_EQ(second->GetEaseOut(), 0.5f);
  EXPECT_EQ(second->GetTension(), 1.0f);
  EXPECT_EQ(second->GetContinuity(), 2.0f);
  EXPECT_EQ(second->GetBias(), 3.0f);
  EXPECT_EQ(back.Get(1)->GetEaseIn(), 0.0f);
  EXPECT_EQ(back.Get(3)->GetParameter(), nullptr);
}
