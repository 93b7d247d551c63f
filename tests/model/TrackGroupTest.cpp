// Track groups (typed, labelled tracks) and the play-rate wrapper.
#include "ModelTestSupport.h"

#include "model/ModelErrors.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLMediaObject.h"

#include <cmath>

using namespace modeltest;

namespace {

// A group with tracks of the given types ("VAVA"), each holding a filler.
std::unique_ptr<NLTrackGroup> Group(const std::string& types) {
  auto group = std::make_unique<NLTrackGroup>(EditRate{30, 1}, "g");
  for (char c : types)
    group->AddTrackForComponent(new NLFillerClip(EditRate{30, 1}, "f", 10), true,
                                c == 'V'   ? 1
                                : c == 'A' ? 2
                                           : 3);
  return group;
}

// The reverse of Group, so a test can compare the order of tracks as text. Tracks count from 1,
// and a type other than 1 or 2 shows as X.
std::string Types(const NLTrackGroup& group) {
  std::string s;
  for (int32_t i = 1; i <= group.CountTracks(); ++i)
    s += group.GetTrackType(i) == 1 ? 'V' : group.GetTrackType(i) == 2 ? 'A' : 'X';
  return s;
}

// Answers requests with a fixed word and remembers the time it was asked at.
class Echo : public NLFillerClip {
 public:
  using NLFillerClip::NLFillerClip;
  void DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time,
                      TimeValue* duration, NLRequest* record) override {
    // Reads time unchecked, while out may be null, as in the play-rate test that passes no place
    // for a result.
    asked.push_back(time->count);
    if (out) *out = 77;
  }
  std::vector<int32_t> asked;
};

}  // namespace

TEST(TrackGroups, TypesOrdinalsAndLabels) {
  auto group = Group("VAVA");
  int32_t ordinal = 0;
  uint16_t type = 0;
  // Track 3 of VAVA is the second of type 1, so both the type and its place among its own kind
  // come back.
  group->TracksHaveSameType(3, &ordinal, &type);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(ordinal, 2);
  EXPECT_EQ(group->GetTypeOrdinal(2, 2), 4);
  // Nothing in VAVA matches these arguments, yet the answer is 1, while GetIndexOfNthTrackOfType
  // gives null for the same pair. A result of 1 is therefore no proof of a match.
  EXPECT_EQ(group->GetTypeOrdinal(3, 1), 1);
  EXPECT_EQ(group->GetIndexOfNthTrackOfType(3, 1), nullptr);
  EXPECT_EQ(group->GetIndexOfNthTrackOfType(0, 1), nullptr);
  std::vector<std::string> labels;
  for (int32_t i = 1; i <= 4; ++i) labels.push_back(group->GetTrackLabel(i));
  EXPECT_EQ(labels, (std::vector<std::string>{"V1", "A1", "V2", "A2"}));
  // The mark replaces the whole label: the track that was V2 becomes VP, without a number.
  group->GetTrack(3)->SetAuxiliary(true);
  EXPECT_EQ(group->GetTrackLabel(3), "VP");
  // Labels number each type separately, so the second track, the first of type 3, is X1.
  EXPECT_EQ(Group("AX")->GetTrackLabel(2), "X1");
}

TEST(TrackGroups, AddingAndRemovingTracksKeepsVideoBeforeAudio) {
  auto group = Group("AA");
  // The arguments are a count and a type. The new video track goes in front of the audio already
  // there.
  group->AddTracks(1, 1);
  EXPECT_EQ(Types(*group), "VAA");
  group->AddTracks(1, 2);
  EXPECT_EQ(Types(*group), "VAAA");

  // Kept to show which track goes: after one audio track is removed from VAAA, the component at 3
  // must still be this one.
  NLComponent* third = group->GetTrackComponent(3);
  group->RemoveTracks(1, 2);  // the last audio track goes first
  EXPECT_EQ(Types(*group), "VAA");
  EXPECT_EQ(group->GetTrackComponent(3), third);
  group->RemoveTracks(2, 2);
  EXPECT_EQ(Types(*group), "V");
  EXPECT_EQ(Group("")->GetLength().count, 0);
}

TEST(TrackGroups, ReusingATrackSetsItsOwnershipNotItsFlags) {
  auto group = Group("V");
  // Lives on the stack, so the group must never delete it; that is why ownership is passed as
  // false.
  NLFillerClip shared(EditRate{30, 1}, "row below", 50);
  // The form with a leading index changes the component of track 1 and adds no track.
  group->AddTrackForComponent(1, &shared, false);  // a filter row's input: not owned
  NLTrack* track = group->GetTrack(1);
  EXPECT_EQ(track->GetComponent(), &shared);
  EXPECT_FALSE(track->OwnsComponent());
  EXPECT_EQ(track->GetFlags(), uint32_t(kTrackDefaultFlags));  // requests still reach it
  group->AddTrackForComponent(1, nullptr, false);
  EXPECT_EQ(group->GetTrack(1)->GetComponent(), nullptr);
}

TEST(TrackGroups, RequestsReachOnlyTracksWithFlag1AndAComponent) {
  auto group = Group("");
  auto* echo = new Echo(EditRate{30, 1}, "e", 10);
  group->AddTrackForComponent(echo, true, 1);
  intptr_t out = -1;
  int16_t kind = 0;
  // The request is passed on to the track's component, and the plain count 4 arrives there as the
  // time.
  group->GetTrackEndInRate(1, kSelectVideo, &kind, &out, 4, nullptr, nullptr);
  EXPECT_EQ(out, 77);
  EXPECT_EQ(echo->asked, std::vector<int32_t>{4});
  group->GetTrack(1)->SetEnabled(false);
  // Reset so that the 0 expected below must have been written by the call; a disabled track clears
  // the result instead of leaving the old one.
  out = -1;
  group->GetTrackEndInRate(1, kSelectVideo, &kind, &out, 4, nullptr, nullptr);
  EXPECT_EQ(out, 0);
}

TEST(TrackGroups, CopiesKeepAttributeCodesButNotValues) {
  auto group = Group("VA");
  group->SetAttribute(1, 2, 1234);
  group->SetRequestValue(9);
  NLTrackGroup copy(*group);
  int16_t code = 0;
  // Starts at -1, so 0 shows that the copy reported an empty value for a code it did keep.
  intptr_t value = -1;
  copy.GetAttribute(1, &code, &value);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(copy.GetRequestValue(), 9);
  EXPECT_EQ(Types(copy), "VA");
  // The components are copied too; sharing them would leave two groups holding the same one.
  EXPECT_NE(copy.GetTrackComponent(1), group->GetTrackComponent(1));
  EXPECT_EQ(copy.GetLength().count, 10);
}

// ---- play rate ----

TEST(AttributeFilters, TimesRoundHalfAwayFromZero) {
  NLAttributeFilter filter(EditRate{30, 1}, "speed");
  struct Case {
    float rate;
    int32_t count, to, from;
  } cases[] = {{0.5f, 3, 2, 6},
               {2.0f, -3, -6, -2},
               {2.0f, 100, 200, 50},
               {-1.0f, 7, 7, 7},
               {0.5f, -3, -2, -6}};
  // To multiplies by the rate and From divides by it: 3 at 0.5 gives 1.5, rounded to 2, and 6 the
  // other way. -1.5 goes to -2, away from zero. At -1 a count of 7 stays 7, so direction plays no
  // part here.
  for (const Case& c : cases) {
    filter.SetPlayRate(c.rate);
    EXPECT_EQ(filter.ToSourceTime(c.count), c.to) << c.rate << " " << c.count;
    EXPECT_EQ(filter.FromSourceTime(c.count), c.from) << c.rate << " " << c.count;
  }
}

TEST(AttributeFilters, ARateOfZeroIsRefusedWhenSetAndWhenRead) {
  NLAttributeFilter filter(EditRate{30, 1}, "speed");
  // The base class call stores 100 as it is, so the 50 read back at rate 2 comes from GetStart
  // dividing by the rate.
  filter.NLComponent::SetStart(100);
  filter.SetPlayRate(2.0f);
  EXPECT_EQ(filter.GetStart(), 50);
  EXPECT_EQ(ErrorOf([&] { filter.SetPlayRate(0.0f); }), -50);
  // NaN compares unequal to 0, so a test for zero alone would let it in. After either refusal the
  // old rate and start must still stand.
  EXPECT_EQ(ErrorOf([&] { filter.SetPlayRate(NAN); }), -50);
  EXPECT_EQ(filter.GetPlayRate(), 2.0f);
  EXPECT_EQ(filter.GetStart(), 50);
}

TEST(AttributeFilters, SlowAndFastMotionPickFramesAndFields) {
  NLAttributeFilter filter(EditRate{30, 1}, "speed");
  struct Case {
    float rate;
    bool freeze;
    int request, frame, field, wantFrame, wantField;
  } cases[] = {
      {0.5f, false, 1, 3, 1, 1, 2},  // x = 1.5
      {0.5f, false, 1, 2, 1, 1, 1},  // x = 1.0
      {0.5f, false, 2, 3, 2, 1, 1},  {2.0f, false, 1, 3, 1, 6, 1},
      {2.0f, false, 1, 3, 2, 7, 1},  // (3 + 0.5) x 2
      {-0.5f, false, 1, 3, 1, 1, 2}, {0.5f, true, 2, 9, 1, 0, 2},
  };
  for (const Case& c : cases) {
    filter.SetPlayRate(c.rate);
    filter.SetFrozen(c.freeze);
    int32_t frame = -1;
    int field = -1;
    // In the cases with request 1, x is the frame, plus a half for field 2, times the rate without
    // its sign. The whole part is the frame, and a remainder of a half picks field 2: 3 x 0.5 =
    // 1.5 gives frame 1, field 2. Request 2 gives field 1 for the same frame, and the frozen case
    // gives frame 0 although 9 was asked for.
    filter.MapTime(c.request, c.frame, c.field, &frame, &field);
    EXPECT_EQ(frame, c.wantFrame) << c.rate << " frame " << c.frame;
    EXPECT_EQ(field, c.wantField) << c.rate << " frame " << c.frame;
  }
}

TEST(AttributeFilters, RequestsReachTheInputInItsOwnTime) {
  NLAttributeFilter filter(EditRate{30, 1}, "speed");
  auto* echo = new Echo(EditRate{30, 1}, "e", 40);
  filter.SetInput(echo);
  // The wrapper has no length of its own set here; it reports its input's.
  EXPECT_EQ(filter.GetLengthCount(), 40);
  NLRequest record;
  struct Case {
    float rate;
    bool freeze;
    int32_t time, asked;
    int16_t kind;
  } cases[] = {{1.0f, false, 5, 5, 0},
               {2.0f, false, 5, 10, 2},
               {-1.0f, false, 0, 39, 2},
               {1.0f, true, 5, 5, 2}};
  // At rate 2, time 5 asks the input for 10. Backwards, time 0 asks for the last of the 40 frames,
  // 39. The kind stays 0 only at rate 1 and not frozen; a frozen clip at rate 1 still gets kind 2,
  // and flag 4 as well.
  for (const Case& c : cases) {
    filter.SetPlayRate(c.rate);
    filter.SetFrozen(c.freeze);
    echo->asked.clear();
    // A fresh record for each case, or the kind and flags of the case before could pass for this
    // one's.
    record = NLRequest{};
    TimeValue time{c.time, EditRate{30, 1}};
    filter.DispatchAtTime(kSelectRenderKind, nullptr, nullptr, &time, nullptr, &record);
    ASSERT_EQ(echo->asked.size(), 1u);
    EXPECT_EQ(echo->asked[0], c.asked) << c.rate;
    EXPECT_EQ(record.kind, c.kind) << c.rate;
    EXPECT_EQ((record.flags & 4) != 0, c.freeze);
  }
}

class AttributeFilterFile : public ModelTest {};

TEST_F(AttributeFilterFile, StoredRateRoundTripsAndZeroIsDamage) {
  omfObject_t head = omfsCompatCreateFile(Path("attf.mtq").c_str());
  NLAttributeFilter filter(EditRate{30, 1}, "speed");
  filter.SetInput(new NLFillerClip(EditRate{30, 1}, "f", 20));
  // A negative fraction, so that losing either the sign or the part below one would show.
  filter.SetPlayRate(-0.5f);
  omfObject_t object = nullptr;
  filter.Write(head, &object);
  NLAttributeFilter back;
  back.Read(nullptr, object);
  EXPECT_EQ(back.GetPlayRate(), -0.5f);

  // Overwrites the rate in the object just written. Reading must fail with the read error, not
  // with the -50 that SetPlayRate gives for the same value.
  ASSERT_TRUE(WritePrivateFloat(object, kAttfPlayRate, 0.0f));
  NLAttributeFilter damaged;
  EXPECT_EQ(ErrorOf([&] { damaged.Read(nullptr, object); }), kErrObjectRead);
}

// A drop-frame clip (108012 at 29.97) in a 30 fps sequence: the wrapper and
// its input change rate together, so the input's start and its room in the
// media are counted in the rate of the wrapper's start; a file that holds
// the input in the other rate reads back the same way.
TEST_F(AttributeFilterFile, TheInputCountsInTheWrappersRateAfterARateChangeAndARead) {
  const EditRate ntsc{2997, 100}, thirty{30, 1};
  NLMediaObject media(ntsc, "Harbour", 108012, 60, nullptr);
  media.NLComponent::SetPhysStart(108012);
  media.NLComponent::SetPhysLength(60);
  NLAttributeFilter filter(ntsc, "Harbour");
  auto* clip = new NLSourceClip(ntsc, "Harbour", 60, 108012, &media, 1);
  // The input is in place before the rate changes, so that one call on the wrapper has to convert
  // both.
  filter.SetInput(clip);
  filter.ChangeEditRate(thirty);
  for (NLComponent* c : {static_cast<NLComponent*>(&filter), static_cast<NLComponent*>(clip)}) {
    EXPECT_EQ(c->GetEditRate().numerator, 30);
    // 108012 frames at 29.97 last about 3604.004 seconds, which is 108120.12 frames at 30 and
    // rounds to 108120. The length of 60 becomes 60.06 and stays 60.
    EXPECT_EQ(c->GetStart(), 108120);
    EXPECT_EQ(c->GetPhysStart(), 108120);
    EXPECT_EQ(c->GetPhysLength(), 60);
  }

  omfObject_t head = omfsCompatCreateFile(Path("attf-rate.mtq").c_str());
  clip->SetEditRate(ntsc);  // as a file of an input left in its own rate holds it
  // With the rate put back as well, this start is a 29.97 count, while the wrapper stays at 30.
  // The object written next therefore holds two rates, and Read has to bring the input to the
  // wrapper's.
  clip->SetStart(108012);
  omfObject_t object = nullptr;
  filter.Write(head, &object);
  NLAttributeFilter back;
  back.Read(nullptr, object);
  NLComponent* input = back.GetFirstTrackComponent();
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->GetEditRate().numerator, 30);
  EXPECT_EQ(input->GetStart(), 108120);
  EXPECT_EQ(back.GetStart(), 108120);
}
