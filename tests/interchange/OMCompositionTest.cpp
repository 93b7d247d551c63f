// Building compositions and reading them back, in both file revisions; the
// datakind tests; edit-rate and pulldown conversions.
#include "interchange/OMCompBuild.h"
#include "interchange/OMCompRead.h"
#include "interchange/OMIterators.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMobBuild.h"
#include "OMTestSupport.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Shared fixture for the parameterised tests: the parameter is the file revision, and each test
// starts with an open scratch file of that revision. The helpers return values, and googletest's
// ASSERT macros need a void function, so they use EXPECT. After a failure they still return,
// giving null or an empty string, and the test runs on.
class CompositionTest : public testing::TestWithParam<omfFileRev_t>, public omtest::ScratchSession {
 public:
  void SetUp() override {
    // The 7 given here comes back as the prefix of every mob ID the tests check, so changing it
    // breaks the prefix check in TrackLabelsCountPerKindAndIdentityIsUnique.
    omfProductIdentification_t ident = {"Tests", "Composition", nullptr,
                                        7,       nullptr,       {1, 0, 0, 0, 1}};
    // The revision is part of the file name, so the 1.x and 2.x runs of one test do not write to
    // the same file.
    Start(omtest::ScratchPath("composition", "-" + std::to_string(GetParam()) + ".omf"), GetParam(),
          &ident);
  }
  bool Is2x() const { return GetParam() == kOmfRev2x; }
  // Looks a datakind up by name in the current file. Short names such as "Picture" work in 2.x
  // files only, so tests that also run on 1.x must pass the full "omfi:data:" form.
  omfDDefObj_t Kind(const char* name) {
    omfDDefObj_t kind = nullptr;
    omfErr_t error = OM_ERR_NONE;
    EXPECT_TRUE(omfiDatakindLookup(file, name, &kind, &error)) << name;
    return kind;
  }
  std::string KindName(omfDDefObj_t kind) {
    char name[64] = {};
    EXPECT_EQ(omfiDatakindGetName(file, kind, sizeof name, name), OM_ERR_NONE);
    return name;
  }
  // Returns the first mob the iterator yields and does not look for a second, so it suits only
  // files holding one mob. The mob handle stays in use after the iterator is disposed.
  omfMobObj_t OnlyMob() {
    omfIterHdl_t iter = nullptr;
    EXPECT_EQ(omfiIteratorAlloc(file, &iter), OM_ERR_NONE);
    omfMobObj_t mob = nullptr;
    EXPECT_EQ(omfiGetNextMob(iter, nullptr, &mob), OM_ERR_NONE);
    omfiIteratorDispose(file, iter);
    return mob;
  }

  const omfRational_t rate = {30, 1};
};

// One row a component kind: how to build it, and what reading it back gives.
struct KindCase {
  // Serves as the track name when building and as the failure label when reading back.
  const char* name;
  // False for kinds that a 1.x file cannot hold; the test skips those rows in both of its loops.
  bool in1x;
  // Returns a status rather than asserting, since ASSERT macros do not compile in a function that
  // returns a value. The caller asserts on the result.
  std::function<omfErr_t(CompositionTest&, omfHdl_t, omfCpntObj_t*)> build;
  // Returns void so that it can use ASSERT. A fatal failure leaves only this function, so the
  // remaining rows are still checked.
  std::function<void(CompositionTest&, omfHdl_t, omfCpntObj_t)> check;
};

// The order of the rows matters: a row's position, counted from 1, becomes its track ID.
// SourceClip must stay first, because its check relies on picture track 1. The six kinds allowed
// in 1.x come before the others, so IDs in a 1.x file run from 1 to 6 without a gap.
std::vector<KindCase> Cases() {
  return {
      {"SourceClip", true,
       [](CompositionTest& t, omfHdl_t f, omfCpntObj_t* c) {
         // The test creates no mob with the ID {7, 8, 9}, so building the clip and reading it back
         // must both work without finding the source.
         omfSourceRef_t ref = {{7, 8, 9}, 1, 250};
         return omfiSourceClipNew(f, t.Kind("omfi:data:Picture"), 100, ref, c);
       },
       [](CompositionTest& t, omfHdl_t f, omfCpntObj_t c) {
         omfDDefObj_t kind = nullptr;
         omfLength_t length = 0;
         omfSourceRef_t ref = {};
         ASSERT_EQ(omfiSourceClipGetInfo(f, c, &kind, &length, &ref), OM_ERR_NONE);
         EXPECT_EQ(t.KindName(kind), "omfi:data:Picture");
         EXPECT_EQ(length, 100);
         EXPECT_EQ(ref.sourceID.minor, 9u);
         EXPECT_EQ(ref.startTime, 250);
         EXPECT_TRUE(omfiIsASourceClip(f, c, nullptr));
         // 1.x stores a label number; the first picture track of a mob is 1.
         EXPECT_EQ(ref.sourceTrackID, 1);
       }},
      {"Timecode", true,
       [](CompositionTest&, omfHdl_t f, omfCpntObj_t* c) {
         // The start frame 108000 does not fit in 16 bits (the limit is 65535), so a field stored
         // too narrow would show up when it is read back.
         return omfiTimecodeNew(f, 100, omfTimecode_t{108000, kTcDrop, 30}, c);
       },
       [](CompositionTest& t, omfHdl_t f, omfCpntObj_t c) {
         omfDDefObj_t kind = nullptr;
         omfTimecode_t tc = {};
         ASSERT_EQ(omfiTimecodeGetInfo(f, c, &kind, nullptr, &tc), OM_ERR_NONE);
         EXPECT_EQ(t.KindName(kind), "omfi:data:Timecode");
         EXPECT_EQ(tc.startFrame, 108000u);
         EXPECT_EQ(tc.drop, kTcDrop);
         EXPECT_EQ(tc.fps, 30);
       }},
      {"Edgecode", true,
       [](CompositionTest&, omfHdl_t f, omfCpntObj_t* c) {
         // The two 'x' bytes lie beyond the terminating zero. They must not reach the file, so the
         // check compares all eight bytes with memcmp; a string compare would stop at the zero and
         // miss them.
         omfEdgecode_t ec = {500, 1, 2, {'K', 'D', 0, 'x', 'x', 0, 0, 0}};
         return omfiEdgecodeNew(f, 100, ec, c);
       },
       [](CompositionTest&, omfHdl_t f, omfCpntObj_t c) {
         omfEdgecode_t ec = {};
         ASSERT_EQ(omfiEdgecodeGetInfo(f, c, nullptr, nullptr, &ec), OM_ERR_NONE);
         EXPECT_EQ(ec.startFrame, 500u);
         EXPECT_EQ(ec.filmKind, 1);
         EXPECT_EQ(ec.codeFormat, 2);
         EXPECT_EQ(std::memcmp(ec.header, "KD\0\0\0\0\0\0", 8), 0);  // cleared past the text
       }},
      {"Filler", true,
       [](CompositionTest& t, omfHdl_t f, omfCpntObj_t* c) {
         return omfiFillerNew(f, t.Kind("omfi:data:Sound"), 100, c);
       },
       [](CompositionTest& t, omfHdl_t f, omfCpntObj_t c) {
         omfDDefObj_t kind = nullptr;
         omfLength_t length = 0;
         ASSERT_EQ(omfiFillerGetInfo(f, c, &kind, &length), OM_ERR_NONE);
         EXPECT_EQ(t.KindName(kind), "omfi:data:Sound");
         EXPECT_TRUE(omfiIsAFiller(f, c, nullptr));
       }},
      {"Sequence", true,
       [](CompositionTest& t, omfHdl_t f, omfCpntObj_t* c) {
         omfDDefObj_t pict = t.Kind("omfi:data:Picture");
         omfErr_t s = omfiSequenceNew(f, pict, c);
         omfCpntObj_t a = nullptr, tr = nullptr, b = nullptr, eff = nullptr, def = nullptr;
         omfiFillerNew(f, pict, 100, &a);
         // In a 2.x file the transition carries an effect, which needs a definition first and has
         // the transition's own length of 10. In a 1.x file eff stays null and the transition is
         // built without one.
         if (t.Is2x()) {
           omfiEffectDefNew(f, "omfi:effect:SimpleVideoDissolve", "Dissolve", nullptr, nullptr, 0,
                            &def);
           omfiEffectNew(f, pict, 10, def, &eff);
         }
         omfiTransitionNew(f, pict, 10, 5, eff, &tr);
         omfiFillerNew(f, pict, 50, &b);
         // Append order is playing order, and the transition has to sit between two segments. Each
         // step runs only if the one before succeeded, so the status returned is that of the first
         // failure.
         if (s == OM_ERR_NONE) s = omfiSequenceAppendCpnt(f, *c, a);
         if (s == OM_ERR_NONE) s = omfiSequenceAppendCpnt(f, *c, tr);
         if (s == OM_ERR_NONE) s = omfiSequenceAppendCpnt(f, *c, b);
         return s;
       },
       [](CompositionTest&, omfHdl_t f, omfCpntObj_t c) {
         omfLength_t length = 0;
         ASSERT_EQ(omfiSequenceGetInfo(f, c, nullptr, &length), OM_ERR_NONE);
         // A transition overlaps its neighbours, so its length is taken off once: 100 + 50 - 10 =
         // 140.
         EXPECT_EQ(length, 140);
         omfInt32 n = 0;
         ASSERT_EQ(omfiSequenceGetNumCpnts(f, c, &n), OM_ERR_NONE);
         EXPECT_EQ(n, 3);
         omfIterHdl_t iter = nullptr;
         ASSERT_EQ(omfiIteratorAlloc(f, &iter), OM_ERR_NONE);
         std::vector<omfPosition_t> offsets;
         omfPosition_t at = 0;
         omfCpntObj_t part = nullptr;
         // The loop ends on any status other than success, so an early error looks like the end of
         // the list. The comparison of offsets below catches that, because entries would be
         // missing.
         while (omfiSequenceGetNextCpnt(iter, c, nullptr, &at, &part) == OM_ERR_NONE)
           offsets.push_back(at);
         omfiIteratorDispose(f, iter);
         // The transition starts 10 before the end of the first filler, at 100 - 10 = 90. The
         // second filler is reported at 90 + 10 = 100, where the transition ends, so the last
         // offset plus its length gives 150 and not the sequence length of 140.
         EXPECT_EQ(offsets, (std::vector<omfPosition_t>{0, 90, 100}));
       }},
      {"Selector", true,
       [](CompositionTest& t, omfHdl_t f, omfCpntObj_t* c) {
         omfDDefObj_t pict = t.Kind("omfi:data:Picture");
         omfCpntObj_t a = nullptr, b = nullptr;
         omfiFillerNew(f, pict, 20, &a);
         omfiFillerNew(f, pict, 20, &b);
         // The selector, its selected segment and its alternate all have length 20. The selected
         // segment is held apart from the alternates, which is why the check counts one alternate
         // and not two.
         omfErr_t s = omfiSelectorNew(f, pict, 20, c);
         if (s == OM_ERR_NONE) s = omfiSelectorSetSelected(f, *c, a);
         if (s == OM_ERR_NONE) s = omfiSelectorAddAlt(f, *c, b);
         return s;
       },
       [](CompositionTest&, omfHdl_t f, omfCpntObj_t c) {
         omfSegObj_t selected = nullptr;
         ASSERT_EQ(omfiSelectorGetInfo(f, c, nullptr, nullptr, &selected), OM_ERR_NONE);
         EXPECT_NE(selected, nullptr);
         omfInt32 alternates = 0;
         ASSERT_EQ(omfiSelectorGetNumAltSlots(f, c, &alternates), OM_ERR_NONE);
         EXPECT_EQ(alternates, 1);
       }},
      {"ConstValue", false,
       [](CompositionTest& t, omfHdl_t f, omfCpntObj_t* c) {
         // Four different bytes, so a value read back in the wrong byte order would not compare
         // equal.
         omfInt32 v = 0x01020304;
         return omfiConstValueNew(f, t.Kind("Int32"), 30, sizeof v, &v, c);
       },
       [](CompositionTest&, omfHdl_t f, omfCpntObj_t c) {
         omfInt32 v = 0;
         omfUInt32 got = 0;
         ASSERT_EQ(omfiConstValueGetInfo(f, c, nullptr, nullptr, sizeof v, &got, &v), OM_ERR_NONE);
         EXPECT_EQ(got, sizeof v);
         EXPECT_EQ(v, 0x01020304);
         omfInt64 size = 0;
         ASSERT_EQ(omfiDataValueGetSize(f, c, &size), OM_ERR_NONE);
         EXPECT_EQ(size, 4);
       }},
      {"VaryValue", false,
       [](CompositionTest& t, omfHdl_t f, omfCpntObj_t* c) {
         omfDDefObj_t r = t.Kind("Rational");
         omfErr_t s = omfiVaryValueNew(f, r, 30, 1, c);
         omfRational_t v = {1, 2};
         // Points are added out of order and with a repeated time: 1/2, 0, 1/2. They must be
         // stored as 0, 1/2, 1/2, with the duplicate kept, giving three points. The hint is 0 only
         // for the point at time 0, which lets the check tell which point came first.
         for (omfRational_t when : {omfRational_t{1, 2}, omfRational_t{0, 1}, omfRational_t{1, 2}})
           if (s == OM_ERR_NONE)
             s = omfiVaryValueAddPoint(f, *c, when, when.numerator == 0 ? 0 : 1, r, sizeof v, &v);
         return s;
       },
       [](CompositionTest&, omfHdl_t f, omfCpntObj_t c) {
         omfInterpKind_t interp = 0;
         ASSERT_EQ(omfiVaryValueGetInfo(f, c, nullptr, nullptr, &interp), OM_ERR_NONE);
         EXPECT_EQ(interp, 1);
         omfInt32 n = 0;
         ASSERT_EQ(omfiVaryValueGetNumPoints(f, c, &n), OM_ERR_NONE);
         ASSERT_EQ(n, 3);
         // Ordered by time; the first point at 0, the later one at 1/2 last.
         omfObject_t first = nullptr;
         omfRational_t when = {};
         omfEditHint_t hint = -1;
         // The last argument is a position counted from 1, so this fetches the earliest point. It
         // reads the stored array directly and so tests the stored order itself.
         ASSERT_EQ(omfsGetNthObjRefArray(f, c, 145, &first, 1), OM_ERR_NONE);
         ASSERT_EQ(omfiControlPtGetInfo(f, first, &when, &hint, nullptr, 0, nullptr, nullptr),
                   OM_ERR_NONE);
         EXPECT_EQ(when.numerator, 0);
         EXPECT_EQ(hint, 0);
       }},
      {"NestedScopeAndRef", false,
       [](CompositionTest& t, omfHdl_t f, omfCpntObj_t* c) {
         omfDDefObj_t pict = t.Kind("Picture");
         omfCpntObj_t fill = nullptr, ref = nullptr;
         omfiFillerNew(f, pict, 40, &fill);
         // Refers to scope 0, slot 1. The reference is itself appended as the second slot of the
         // nested scope, after the filler.
         omfiScopeRefNew(f, pict, 40, 0, 1, &ref);
         omfErr_t s = omfiNestedScopeNew(f, pict, 40, c);
         if (s == OM_ERR_NONE) s = omfiNestedScopeAppendSlot(f, *c, fill);
         if (s == OM_ERR_NONE) s = omfiNestedScopeAppendSlot(f, *c, ref);
         return s;
       },
       [](CompositionTest&, omfHdl_t f, omfCpntObj_t c) {
         omfInt32 n = 0;
         ASSERT_EQ(omfiNestedScopeGetNumSlots(f, c, &n), OM_ERR_NONE);
         EXPECT_EQ(n, 2);
         omfObject_t ref = nullptr;
         ASSERT_EQ(omfsGetNthObjRefArray(f, c, 150, &ref, 2), OM_ERR_NONE);
         // Both start at 9 so that the expected scope of 0 proves the call wrote a value.
         omfUInt32 scope = 9, slot = 9;
         ASSERT_EQ(omfiScopeRefGetInfo(f, ref, nullptr, nullptr, &scope, &slot), OM_ERR_NONE);
         EXPECT_EQ(scope, 0u);
         EXPECT_EQ(slot, 1u);
       }},
      {"Effect", false,
       [](CompositionTest& t, omfHdl_t f, omfCpntObj_t* c) {
         omfDDefObj_t pict = t.Kind("Picture");
         omfEDefObj_t def = nullptr;
         omfArgIDType_t bypass = -1;
         // The bypass argument is -1, the same ID the input slot is added under below. The flag of
         // 1 marks the definition as a time warp.
         omfErr_t s = omfiEffectDefNew(f, "omfi:effect:VideoSpeedControl", "Speed", "Warp", &bypass,
                                       1, &def);
         omfCpntObj_t input = nullptr;
         // The input is 80 long while the effect is 40.
         omfiFillerNew(f, pict, 80, &input);
         omfESlotObj_t slot = nullptr;
         if (s == OM_ERR_NONE) s = omfiEffectNew(f, pict, 40, def, c);
         if (s == OM_ERR_NONE)
           s = omfiEffectAddNewSlot(f, *c, -1, input, &slot);  // a time warp: lengths differ
         return s;
       },
       [](CompositionTest&, omfHdl_t f, omfCpntObj_t c) {
         omfEDefObj_t def = nullptr;
         ASSERT_EQ(omfiEffectGetInfo(f, c, nullptr, nullptr, &def), OM_ERR_NONE);
         char id[64] = {}, name[64] = {}, desc[64] = {};
         omfArgIDType_t bypass = 0;
         omfBool warp = 0;
         ASSERT_EQ(omfiEffectDefGetInfo(f, def, sizeof id, id, sizeof name, name, sizeof desc, desc,
                                        &bypass, &warp),
                   OM_ERR_NONE);
         EXPECT_STREQ(id, "omfi:effect:VideoSpeedControl");
         EXPECT_STREQ(name, "Speed");
         EXPECT_EQ(bypass, -1);
         EXPECT_TRUE(omfiEffectIsATimeWarp(f, c, nullptr));
         omfInt32 n = 0;
         ASSERT_EQ(omfiEffectGetNumSlots(f, c, &n), OM_ERR_NONE);
         EXPECT_EQ(n, 1);
       }},
      {"MediaGroup", false,
       [](CompositionTest& t, omfHdl_t f, omfCpntObj_t* c) {
         omfDDefObj_t pict = t.Kind("Picture");
         omfCpntObj_t choice = nullptr, still = nullptr;
         // The choice has the group's length of 60, while the still frame is a clip of length 1.
         // Both use a zeroed source reference, since only the group itself is read back.
         omfiSourceClipNew(f, pict, 60, omfSourceRef_t{}, &choice);
         omfiSourceClipNew(f, pict, 1, omfSourceRef_t{}, &still);
         omfErr_t s = omfiMediaGroupNew(f, pict, 60, c);
         if (s == OM_ERR_NONE) s = omfiMediaGroupAddChoice(f, *c, choice);
         if (s == OM_ERR_NONE) s = omfiMediaGroupSetStillFrame(f, *c, still);
         return s;
       },
       [](CompositionTest&, omfHdl_t f, omfCpntObj_t c) {
         omfLength_t length = 0;
         ASSERT_EQ(omfiMediaGroupGetInfo(f, c, nullptr, &length), OM_ERR_NONE);
         EXPECT_EQ(length, 60);
         EXPECT_TRUE(omfiIsAMediaGroup(f, c, nullptr));
       }},
  };
}

// Puts one track per component kind into a single composition mob, reopens the file and runs each
// row's check on the segment found under the same track ID, so what is compared comes from the
// file and not from objects still in memory.
TEST_P(CompositionTest, EveryComponentKindReadsBackAsBuilt) {
  omfMobObj_t mob = nullptr;
  ASSERT_EQ(omfiCompMobNew(file, "Cut", 1, &mob), OM_ERR_NONE);
  std::vector<KindCase> cases = Cases();
  omfTrackID_t id = 0;
  for (KindCase& c : cases) {
    // The count goes up before the skip, here and in the reading loop, so a row has the same ID in
    // both loops whichever rows are left out.
    ++id;
    if (!Is2x() && !c.in1x) continue;
    omfCpntObj_t component = nullptr;
    ASSERT_EQ(c.build(*this, file, &component), OM_ERR_NONE) << c.name;
    omfTrackObj_t track = nullptr;
    ASSERT_EQ(omfiMobAppendNewTrack(file, mob, rate, component, 0, id, c.name, &track), OM_ERR_NONE)
        << c.name;
  }
  Reopen();
  // The mob is looked up again because the handle from before Reopen belongs to the closed file.
  mob = OnlyMob();
  ASSERT_NE(mob, nullptr);
  EXPECT_TRUE(omfiIsACompositionMob(file, mob, nullptr));
  char name[16] = {};
  ASSERT_EQ(omfiMobGetInfo(file, mob, nullptr, sizeof name, name, nullptr, nullptr), OM_ERR_NONE);
  EXPECT_STREQ(name, "Cut");
  // The mob was created with the primary flag set, but only a 2.x file reports it; a 1.x file
  // answers 0.
  EXPECT_EQ(omfiIsAPrimaryMob(file, mob, nullptr), Is2x() ? 1 : 0);
  id = 0;
  for (KindCase& c : cases) {
    ++id;
    if (!Is2x() && !c.in1x) continue;
    SCOPED_TRACE(c.name);
    omfTrackObj_t track = nullptr;
    ASSERT_EQ(omfiMobFindTrackByID(file, mob, id, &track), OM_ERR_NONE);
    omfSegObj_t segment = nullptr;
    omfRational_t r = {};
    ASSERT_EQ(omfiMobSlotGetInfo(file, track, &r, &segment), OM_ERR_NONE);
    EXPECT_EQ(r.numerator, 30);
    c.check(*this, file, segment);
  }
}

// A separate fixture, so that its tests can be instantiated for 1.x alone. Deriving from
// CompositionTest brings in the helpers but does not run that fixture's tests again.
class OneXCompositionTest : public CompositionTest {};

TEST_P(OneXCompositionTest, TwoXOnlyBuildersRefuseOneXFiles) {
  omfCpntObj_t c = nullptr;
  omfDDefObj_t pict = Kind("omfi:data:Picture");
  EXPECT_EQ(omfiNestedScopeNew(file, pict, 1, &c), OM_ERR_NOT_IN_1X);
  EXPECT_EQ(omfiMediaGroupNew(file, pict, 1, &c), OM_ERR_NOT_IN_1X);
  // The object passed is a datakind and not a nested scope, yet the answer is still the 1.x error,
  // so the revision is tested before the object's class.
  EXPECT_EQ(omfiNestedScopeGetInfo(file, pict, nullptr, nullptr), OM_ERR_NOT_IN_1X);
  omfErr_t error = OM_ERR_NONE;
  EXPECT_FALSE(omfiDatakindLookup(file, "Picture", &c, &error));  // 1.x: only full names
  omfEDefObj_t def = nullptr;
  EXPECT_FALSE(omfiEffectDefLookup(file, "x", &def, &error));
  EXPECT_EQ(error, OM_ERR_NOT_IN_1X);
}

// Appends components to one sequence in an order that hits each refusal in turn. A refused append
// must leave the sequence as it was, because each later step is judged against the last component
// that was accepted.
TEST_P(CompositionTest, SequenceRulesForTransitions) {
  omfDDefObj_t pict = Kind("omfi:data:Picture");
  omfEffObj_t effect = nullptr;
  if (Is2x()) {
    omfEDefObj_t def = nullptr;
    ASSERT_EQ(omfiEffectDefNew(file, "Wipe", nullptr, nullptr, nullptr, 0, &def), OM_ERR_NONE);
    ASSERT_EQ(omfiEffectNew(file, pict, 12, def, &effect), OM_ERR_NONE);
  }
  omfCpntObj_t sequence = nullptr, transition = nullptr, other = nullptr, clip = nullptr;
  ASSERT_EQ(omfiSequenceNew(file, pict, &sequence), OM_ERR_NONE);
  ASSERT_EQ(omfiTransitionNew(file, pict, 12, 0, effect, &transition), OM_ERR_NONE);
  ASSERT_EQ(omfiTransitionNew(file, pict, 12, 0, effect, &other), OM_ERR_NONE);
  // The sequence is still empty, so the transition would come first. The same object is accepted
  // later, once a clip of 20, longer than the transition's 12, stands before it.
  EXPECT_EQ(omfiSequenceAppendCpnt(file, sequence, transition), OM_ERR_LEADING_TRANSITION);
  ASSERT_EQ(omfiFillerNew(file, pict, 20, &clip), OM_ERR_NONE);
  ASSERT_EQ(omfiSequenceAppendCpnt(file, sequence, clip), OM_ERR_NONE);
  ASSERT_EQ(omfiSequenceAppendCpnt(file, sequence, transition), OM_ERR_NONE);
  EXPECT_EQ(omfiSequenceAppendCpnt(file, sequence, other), OM_ERR_ADJACENT_TRANSITIONS);
  ASSERT_EQ(omfiFillerNew(file, pict, 10, &clip), OM_ERR_NONE);
  // The transition needs 12 units from the segment after it and this filler has only 10.
  EXPECT_EQ(omfiSequenceAppendCpnt(file, sequence, clip), OM_ERR_SHORT_TRANSITION_INPUT);
  omfCpntObj_t sound = nullptr;
  // With a length of 30 this filler is long enough for the transition, so the datakind is the only
  // reason left to refuse it.
  ASSERT_EQ(omfiFillerNew(file, Kind("omfi:data:Sound"), 30, &sound), OM_ERR_NONE);
  EXPECT_EQ(omfiSequenceAppendCpnt(file, sequence, sound), OM_ERR_INVALID_DATAKIND);
}

TEST_P(CompositionTest, TrackLabelsCountPerKindAndIdentityIsUnique) {
  omfMobObj_t mob = nullptr, other = nullptr;
  ASSERT_EQ(omfiCompMobNew(file, nullptr, 0, &mob), OM_ERR_NONE);
  ASSERT_EQ(omfiCompMobNew(file, nullptr, 0, &other), OM_ERR_NONE);
  omfUID_t a = {}, b = {};
  ASSERT_EQ(omfiMobGetMobID(file, mob, &a), OM_ERR_NONE);
  ASSERT_EQ(omfiMobGetMobID(file, other, &b), OM_ERR_NONE);
  EXPECT_NE(a.minor, b.minor);
  EXPECT_EQ(a.prefix, 7);
  // Giving the second mob the first one's ID is refused, so IDs stay unique within the file.
  EXPECT_EQ(omfiMobSetIdentity(file, other, a), OM_ERR_DUPLICATE_MOBID);

  // The label column holds the number a 1.x file stores, counted separately for each datakind.
  // Track 3 is the second sound track and gets label 2; track 4 is the second picture track and
  // also gets label 2.
  struct Row {
    const char* kind;
    omfTrackID_t id;
    omfInt16 label;
  } rows[] = {{"omfi:data:Picture", 1, 1},
              {"omfi:data:Sound", 2, 1},
              {"omfi:data:Sound", 3, 2},
              {"omfi:data:Picture", 4, 2}};
  for (const Row& r : rows) {
    omfCpntObj_t fill = nullptr;
    omfTrackObj_t track = nullptr;
    ASSERT_EQ(omfiFillerNew(file, Kind(r.kind), 10, &fill), OM_ERR_NONE);
    ASSERT_EQ(omfiMobAppendNewTrack(file, mob, rate, fill, 0, r.id, nullptr, &track), OM_ERR_NONE);
    // The label property is read in 1.x files only. For 2.x the rows just check that the appends
    // succeed.
    if (!Is2x()) {
      omfInt16 label = 0;
      ASSERT_EQ(omfsReadInt16(file, track, kOmPropLabelNumber, &label), OM_ERR_NONE);
      EXPECT_EQ(label, r.label) << r.id;
    }
  }
  omfInt32 count = 0;
  ASSERT_EQ(omfiGetNumMobs(file, kCompMob, &count), OM_ERR_NONE);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(omfiGetNumMobs(file, kMasterMob, &count), OM_ERR_NONE);
  // Asking for a mob kind the file does not contain gives a count of 0 and no error.
  EXPECT_EQ(count, 0);
  ASSERT_EQ(omfiMobAppendComment(file, mob, "Note", "first take"), OM_ERR_NONE);
  ASSERT_EQ(omfiMobGetNumComments(file, mob, &count), OM_ERR_NONE);
  EXPECT_EQ(count, 1);
}

// Every child step walks its own list once, then answers 150; a step of
// another kind on the same iterator is refused until it is cleared.
TEST_P(CompositionTest, ChildIteratorsWalkTheirLists) {
  omfDDefObj_t pict = Kind("omfi:data:Picture");
  omfCpntObj_t a = nullptr, b = nullptr, c = nullptr, selector = nullptr;
  ASSERT_EQ(omfiFillerNew(file, pict, 10, &a), OM_ERR_NONE);
  ASSERT_EQ(omfiFillerNew(file, pict, 10, &b), OM_ERR_NONE);
  ASSERT_EQ(omfiFillerNew(file, pict, 10, &c), OM_ERR_NONE);
  ASSERT_EQ(omfiSelectorNew(file, pict, 10, &selector), OM_ERR_NONE);
  ASSERT_EQ(omfiSelectorSetSelected(file, selector, a), OM_ERR_NONE);
  ASSERT_EQ(omfiSelectorAddAlt(file, selector, b), OM_ERR_NONE);
  ASSERT_EQ(omfiSelectorAddAlt(file, selector, c), OM_ERR_NONE);
  omfIterHdl_t iter = nullptr;
  ASSERT_EQ(omfiIteratorAlloc(file, &iter), OM_ERR_NONE);
  std::vector<omfObject_t> alts;
  omfObject_t alt = nullptr;
  while (omfiSelectorGetNextAltSlot(iter, selector, nullptr, &alt) == OM_ERR_NONE)
    alts.push_back(alt);
  // The selected segment a is not part of this walk; only the alternates come back, in the order
  // they were added.
  EXPECT_EQ(alts, (std::vector<omfObject_t>{b, c}));
  omfPosition_t offset = 0;
  // The iterator still belongs to the selector walk even though that walk has ended. Its kind is
  // what gets reported here, although the object passed is not a sequence either.
  EXPECT_EQ(omfiSequenceGetNextCpnt(iter, selector, nullptr, &offset, &alt),
            OM_ERR_WRONG_ITER_KIND);
  // Clearing lets one iterator serve the next kind of walk, so a single allocation is enough for
  // the whole test.
  ASSERT_EQ(omfiIteratorClear(file, iter), OM_ERR_NONE);

  omfMobObj_t mob = nullptr;
  ASSERT_EQ(omfiCompMobNew(file, "Notes", 0, &mob), OM_ERR_NONE);
  ASSERT_EQ(omfiMobAppendComment(file, mob, "Scene", "12"), OM_ERR_NONE);
  ASSERT_EQ(omfiMobAppendComment(file, mob, "Take", "3"), OM_ERR_NONE);
  char name[8] = {}, text[8] = {};
  ASSERT_EQ(omfiMobGetNextComment(iter, mob, sizeof name, name, sizeof text, text), OM_ERR_NONE);
  EXPECT_STREQ(name, "Scene");
  EXPECT_STREQ(text, "12");
  ASSERT_EQ(omfiMobGetNextComment(iter, mob, sizeof name, name, sizeof text, text), OM_ERR_NONE);
  EXPECT_STREQ(name, "Take");
  EXPECT_EQ(omfiMobGetNextComment(iter, mob, sizeof name, name, sizeof text, text),
            OM_ERR_NO_MORE_OBJECTS);
  ASSERT_EQ(omfiIteratorClear(file, iter), OM_ERR_NONE);
  if (Is2x()) {
    omfCpntObj_t scope = nullptr;
    ASSERT_EQ(omfiNestedScopeNew(file, pict, 10, &scope), OM_ERR_NONE);
    // Filler a is already the selector's selected segment and is accepted here as a slot too. The
    // walk must return that same handle.
    ASSERT_EQ(omfiNestedScopeAppendSlot(file, scope, a), OM_ERR_NONE);
    omfObject_t slot = nullptr;
    EXPECT_EQ(omfiNestedScopeGetNextSlot(iter, scope, nullptr, &slot), OM_ERR_NONE);
    EXPECT_EQ(slot, a);
    EXPECT_EQ(omfiNestedScopeGetNextSlot(iter, scope, nullptr, &slot), OM_ERR_NO_MORE_OBJECTS);
  } else {
    omfObject_t slot = nullptr;
    EXPECT_EQ(omfiNestedScopeGetNextSlot(iter, a, nullptr, &slot), OM_ERR_NOT_IN_1X);
  }
  omfiIteratorDispose(file, iter);
}

// Googletest needs a unique suffix made of letters, digits or underscores for each parameter,
// hence "v1" and "v2".
INSTANTIATE_TEST_SUITE_P(Revisions, CompositionTest, testing::Values(kOmfRev1x, kOmfRev2x),
                         [](const auto& info) { return info.param == kOmfRev2x ? "v2" : "v1"; });
INSTANTIATE_TEST_SUITE_P(V1, OneXCompositionTest, testing::Values(kOmfRev1x));

// ---- datakind tests ----

class DatakindTest : public CompositionTest {};

// Each row asks one kind test about one kind in one direction. Conversion is not symmetric: Color
// converts to Picture but not from it, while Rational and Color convert both ways.
TEST_P(DatakindTest, ConversionTablesAreNotMirrorImages) {
  struct Row {
    const char* kind;
    omfBool (*test)(omfHdl_t, omfDDefObj_t, omfDatakindDirection_t, omfErr_t*);
    omfDatakindDirection_t direction;
    bool expected;
  } rows[] = {
      {"Color", omfiIsPictureKind, kConvertTo, true},
      {"Color", omfiIsPictureKind, kConvertFrom, false},
      {"Int16", omfiIsRationalKind, kConvertTo, true},
      {"Int16", omfiIsRationalKind, kConvertFrom, false},
      {"Rational", omfiIsColorKind, kConvertTo, true},
      {"Rational", omfiIsColorKind, kConvertFrom, true},
      {"Picture", omfiIsColorKind, kConvertFrom, true},
      {"Picture", omfiIsColorKind, kConvertTo, false},
      {"StereoSound", omfiIsSoundKind, kConvertFrom, true},
      {"Sound", omfiIsSoundKind, kExactMatch, true},
      {"Sound", omfiIsSoundKind, 3, false},
  };
  for (const Row& r : rows) {
    // Starts at -1 to prove that the call sets the error to OM_ERR_NONE on every row, including
    // those where the answer is false.
    omfErr_t error = -1;
    EXPECT_EQ(r.test(file, Kind(r.kind), r.direction, &error), r.expected)
        << r.kind << " direction " << r.direction;
    EXPECT_EQ(error, OM_ERR_NONE);
  }
  omfErr_t error = OM_ERR_NONE;
  EXPECT_FALSE(omfiIsSoundKind(file, nullptr, kExactMatch, &error));
  EXPECT_EQ(error, OM_ERR_NULL_OBJ);
}

// The standard kinds of a new 2.x file are found by name, so a second
// definition of one is refused and the file's cached kinds are set.
TEST_P(DatakindTest, StandardKindsAreFoundAndNotDefinedTwice) {
  EXPECT_NE(file->pictureKind, nullptr);
  EXPECT_EQ(file->soundKind, Kind("Sound"));
  omfDDefObj_t again = nullptr;
  EXPECT_EQ(omfiDatakindNew(file, "omfi:data:Picture", &again), OM_ERR_DATAKIND_EXISTS);
  Reopen();
  // The cached kind must be filled when an existing file is opened as well as when one is created,
  // and must be the same handle that a lookup by name returns.
  EXPECT_EQ(file->pictureKind, Kind("omfi:data:Picture"));
}

TEST_P(DatakindTest, OneXFixedHandlesHaveNames) {
  // The fixture opened a 2.x file, so this test closes and removes it and creates a 1.x file at
  // the same path. The new handle goes into file, so helpers such as KindName work on the 1.x file
  // from here on.
  omfsCloseFile(file);
  std::remove(path.c_str());
  ASSERT_EQ(omfsCreateFile(path.c_str(), session, kOmfRev1x, &file), OM_ERR_NONE);
  EXPECT_EQ(KindName(omfiFixedDatakind1x(kTrackPicture)), "omfi:data:Picture");
  // Eight bytes hold seven characters and the terminator, which is why the name is cut after
  // "omfi:da" while the call still reports success.
  char small[8] = {};
  ASSERT_EQ(omfiDatakindGetName(file, omfiFixedDatakind1x(kTrackSound), sizeof small, small),
            OM_ERR_NONE);
  EXPECT_STREQ(small, "omfi:da");  // cut short and terminated
  char name[64] = {};
  // The address of a local variable serves as a handle that is not null and yet is no datakind.
  int notAKind = 0;
  EXPECT_EQ(omfiDatakindGetName(file, reinterpret_cast<omfDDefObj_t>(&notAKind), sizeof name, name),
            OM_ERR_INVALID_DATAKIND);
  omfObject_t def = nullptr;
  EXPECT_EQ(omfiEffectGetFinalRender(file, omfiFixedDatakind1x(kTrackSound), &def),
            OM_ERR_EFFECT_RENDERING_MISSING);
  // The -1 shows that an unrecognised mob kind such as 7 still writes a count of 0.
  omfInt32 count = -1;
  EXPECT_EQ(omfiGetNumMobs(file, 7, &count), OM_ERR_NONE);
  EXPECT_EQ(count, 0);
}

INSTANTIATE_TEST_SUITE_P(V2, DatakindTest, testing::Values(kOmfRev2x));

// ---- conversions ----

TEST(EditRateConversion, RoundsAndKeepsEqualRates) {
  struct Row {
    omfInt32 sn, sd;
    omfPosition_t pos;
    omfInt32 dn, dd;
    omfRounding_t rounding;
    omfErr_t status;
    omfPosition_t expected;
  } rows[] = {
      {30000, 1001, 1, 48000, 1, kRoundFloor, OM_ERR_NONE, 1601},
      {30000, 1001, 1, 48000, 1, kRoundCeiling, OM_ERR_NONE, 1602},
      {30, 1, 101, 24, 1, kRoundFloor, OM_ERR_NONE, 80},
      {30, 1, 101, 24, 1, kRoundCeiling, OM_ERR_NONE, 81},
      {30, 1, 7, 60, 2, kRoundCeiling, OM_ERR_NONE, 7},  // equal rates pass through
      {30, 1, 7, 24, 1, 2, OM_ERR_BAD_RATE_ROUNDING, 0},
      // Products beyond 32 bits (both rates with large parts) stay exact.
      {2000000000, 1, 3, 1999999999, 2, kRoundFloor, OM_ERR_NONE, 1},
  };
  for (const Row& r : rows) {
    // Starts at -1, so the row with the bad rounding value also proves that the output is set to 0
    // on that failure.
    omfPosition_t out = -1;
    EXPECT_EQ(omfiConvertEditRate(r.sn, r.sd, r.pos, r.dn, r.dd, r.rounding, &out), r.status);
    EXPECT_EQ(out, r.expected) << r.sn << "/" << r.sd << " " << r.pos;
  }
}

class PulldownTest : public CompositionTest {
 protected:
  // Builds a bare pulldown object by writing its kind, direction and phase properties directly. It
  // has no input segment, datakind or length, which is enough for mapping offsets; a test that
  // places it in a mob must add those itself.
  omfObject_t Pulldown(omfInt32 kind, omfInt32 direction, omfInt32 phase) {
    omfObject_t p = nullptr;
    EXPECT_EQ(omfsObjectNew(file, "PDWN", &p), OM_ERR_NONE);
    EXPECT_EQ(omfsWritePulldownKindType(file, p, 220, kind), OM_ERR_NONE);
    EXPECT_EQ(omfsWritePulldownDirectionType(file, p, 223, direction), OM_ERR_NONE);
    EXPECT_EQ(omfsWritePhaseFrameType(file, p, 221, phase), OM_ERR_NONE);
    return p;
  }
};

// Kind 0 pairs 5 units on one side with 4 on the other. Direction 0 takes 7 to 6 and direction 1
// takes 6 back to 7. Negative offsets mirror positive ones, and the reverse flag makes direction 1
// act like direction 0, so 7 gives 6 again.
TEST_P(PulldownTest, MapsOffsetsThroughThePattern) {
  struct Row {
    omfInt32 kind, direction;
    omfPosition_t offset;
    omfBool reverse;
    omfErr_t status;
    omfPosition_t result;
  } rows[] = {
      {0, 0, 7, 0, OM_ERR_NONE, 6},
      {0, 1, 6, 0, OM_ERR_NONE, 7},
      {0, 0, -7, 0, OM_ERR_NONE, -6},
      {0, 1, 7, 1, OM_ERR_NONE, 6},
      {2, 0, 123, 0, OM_ERR_NONE, 123},
      {1, 0, 25, 0, OM_ERR_NONE, 24},
      {5, 0, 1, 0, OM_ERR_BAD_PULLDOWN_KIND, -1},
  };
  for (const Row& r : rows) {
    // The row with the unknown kind 5 expects -1, so the output must be left untouched on that
    // error, unlike in the edit-rate conversion.
    omfPosition_t out = -1;
    EXPECT_EQ(omfiPulldownMapOffset(file, Pulldown(r.kind, r.direction, 0), r.offset, r.reverse,
                                    &out, nullptr),
              r.status);
    EXPECT_EQ(out, r.result) << "kind " << r.kind << " offset " << r.offset;
  }
  omfInt32 phase = -1;
  omfPosition_t out = 0;
  ASSERT_EQ(omfiPulldownMapOffset(file, Pulldown(0, 0, 0), 7, 0, &out, &phase), OM_ERR_NONE);
  // Offset 7 is one full group of 5 plus 2, which gives the phase of 2.
  EXPECT_EQ(phase, 2);
}

TEST_P(PulldownTest, TimecodeUnderAPulldownIsMapped) {
  omfCpntObj_t tc = nullptr;
  ASSERT_EQ(omfiTimecodeNew(file, 1000, omfTimecode_t{1000, kTcNonDrop, 30}, &tc), OM_ERR_NONE);
  omfObject_t pd = Pulldown(0, 0, 0);
  // The pulldown was made property by property, so its input, datakind and length are written by
  // hand before it goes into a slot. The length of 1250 is the 1000 of the timecode scaled by 5/4.
  ASSERT_EQ(omfsWriteObjRef(file, pd, 219, tc), OM_ERR_NONE);
  ASSERT_EQ(omfsWriteObjRef(file, pd, kOmPropDataKind, Kind("Timecode")), OM_ERR_NONE);
  ASSERT_EQ(omfsWriteLength(file, pd, kOmPropLength2x, 1250), OM_ERR_NONE);
  omfMobObj_t mob = nullptr;
  ASSERT_EQ(omfiCompMobNew(file, "Tape", 0, &mob), OM_ERR_NONE);
  omfMSlotObj_t slot = nullptr;
  ASSERT_EQ(omfiMobAppendNewSlot(file, mob, rate, pd, &slot), OM_ERR_NONE);
  omfTimecode_t result = {};
  ASSERT_EQ(omfiOffsetToMobTimecode(file, mob, nullptr, 10, &result), OM_ERR_NONE);
  // Offset 10 passes through the pulldown as 10 x 4 / 5 = 8, which is added to the timecode's
  // start of 1000.
  EXPECT_EQ(result.startFrame, 1008u);
  EXPECT_EQ(result.fps, 30);
  // A mob without slots has no timecode to find, and that is reported as an error.
  omfMobObj_t empty = nullptr;
  ASSERT_EQ(omfiCompMobNew(file, "Empty", 0, &empty), OM_ERR_NONE);
  EXPECT_EQ(omfiOffsetToMobTimecode(file, empty, nullptr, 10, &result),
            OM_ERR_TIMECODE_NOT_IN_CHAIN);
}

INSTANTIATE_TEST_SUITE_P(V2, PulldownTest, testing::Values(kOmfRev2x));

}  // namespace
