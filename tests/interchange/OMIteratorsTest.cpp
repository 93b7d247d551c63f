/*
 * Builds a small 1.x object tree by hand and checks the calls that walk, measure and patch it. The
 * fixture links a mob to a track, the track to a sequence and the sequence to three components,
 * and enters the mob and track in the session's mob cache as well as in the file. The tests then
 * step through the tree with an iterator, which has to be cleared before it is used for another
 * kind of walk or a new search. Patching is checked by the lengths and edit rates that the fixture
 * leaves unset or zero.
 */
#include "interchange/OMIterators.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMobBuild.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMInterchangeHooks.h"
#include "storage/toolkit/OMSession.h"
#include "OMTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A 1.x file with one composition mob whose only track holds a sequence of
// a 10-frame clip, a 5-frame transition and a 20-frame clip.
class OMIteratorsTest : public testing::Test, public omtest::ScratchSession {
 protected:
  void SetUp() override {
    omfProductIdentification_t ident = {"Tests", "Iterators", nullptr, 1, nullptr, {1, 0, 0, 0, 1}};
    // The wrapper ends SetUp when Start fails fatally; without it the lines below would run with
    // no open file.
    ASSERT_NO_FATAL_FAILURE(Start(omtest::ScratchPath("iterators"), kOmfRev1x, &ident));
    ASSERT_EQ(omfsGetHeadObject(file, &head), OM_ERR_NONE);

    ASSERT_EQ(omfsObjectNew(file, "MOBJ", &mob), OM_ERR_NONE);
    ASSERT_EQ(omfsWriteUID(file, mob, kOmPropMobID, mobID), OM_ERR_NONE);
    // Starts at zero on purpose: the patching test expects this property to become 25.
    ASSERT_EQ(omfsWriteInt32(file, mob, kOmPropGroupLength, 0), OM_ERR_NONE);
    // The mob is registered in the cache under the same ID that was written to the object, before
    // its track is added to the cache by that ID further down.
    ASSERT_EQ(omfsMobCacheAddMob(file, mob, mobID, kOmTableDupError), OM_ERR_NONE);
    omfObjIndexElement_t entry = {mobID, mob};
    ASSERT_EQ(omfsAppendObjIndex(file, head, 45, &entry), OM_ERR_NONE);

    ASSERT_EQ(omfsObjectNew(file, "SEQU", &sequence), OM_ERR_NONE);
    ASSERT_EQ(omfsWriteExactEditRate(file, sequence, kOmPropEditRate1x, 30, 1), OM_ERR_NONE);
    ASSERT_EQ(omfsWriteTrackType(file, sequence, kOmPropTrackKind, kTrackPicture), OM_ERR_NONE);
    // Clips and transitions keep their length under different properties, so the table names the
    // property next to the value.
    const struct {
      const char* cls;
      omfProperty_t lengthProp;
      omfInt32 length;
    } parts[] = {{"CLIP", kOmPropClipLength, 10},
                 {"TRAN", kOmPropGroupLength, 5},
                 {"CLIP", kOmPropClipLength, 20}};
    // Only the sequence has been given an edit rate. The components are created without one, which
    // is what the patching test relies on. They are appended in table order, so the transition
    // sits between the two clips it overlaps.
    for (const auto& p : parts) {
      omfObject_t c = nullptr;
      ASSERT_EQ(omfsObjectNew(file, p.cls, &c), OM_ERR_NONE);
      ASSERT_EQ(omfsWriteInt32(file, c, p.lengthProp, p.length), OM_ERR_NONE);
      ASSERT_EQ(omfsAppendObjRefArray(file, sequence, kOmPropSequence1x, c), OM_ERR_NONE);
      components.push_back(c);
    }
    ASSERT_EQ(omfsObjectNew(file, "TRAK", &track), OM_ERR_NONE);
    ASSERT_EQ(omfsWriteObjRef(file, track, kOmPropTrackComponent, sequence), OM_ERR_NONE);
    ASSERT_EQ(omfsWriteInt16(file, track, kOmPropLabelNumber, 1), OM_ERR_NONE);
    // The object in the file carries label number 1, while track ID 7 is entered only in the
    // cache. Using different numbers shows which of them a lookup returns.
    ASSERT_EQ(omfsMobCacheAddTrack(file, mobID, 7, 1, omfiFixedDatakind1x(kTrackPicture)),
              OM_ERR_NONE);
    ASSERT_EQ(omfsAppendObjRefArray(file, mob, kOmPropTracks, track), OM_ERR_NONE);
  }
  omfObject_t head = nullptr, mob = nullptr, sequence = nullptr, track = nullptr;
  std::vector<omfObject_t> components;
  omfUID_t mobID = {42, 1, 2};
};

TEST_F(OMIteratorsTest, WalksMobsAndTracksAndMeasuresASequence) {
  // Starting at -1 means that a call which succeeds without setting the count still fails the
  // check.
  omfInt32 count = -1;
  ASSERT_EQ(omfiGetNumMobs(file, kAllMob, &count), OM_ERR_NONE);
  EXPECT_EQ(count, 1);

  omfIterHdl_t iter = nullptr;
  ASSERT_EQ(omfiIteratorAlloc(file, &iter), OM_ERR_NONE);
  omfMobObj_t found = nullptr;
  ASSERT_EQ(omfiGetNextMob(iter, nullptr, &found), OM_ERR_NONE);
  EXPECT_EQ(found, mob);
  EXPECT_EQ(omfiGetNextMob(iter, nullptr, &found), OM_ERR_NO_MORE_OBJECTS);
  omfObject_t slot = nullptr;
  // Reaching the end does not free the iterator for other work: it still belongs to the mob walk,
  // and a track walk is refused until it is cleared.
  EXPECT_EQ(omfiMobGetNextTrack(iter, mob, nullptr, &slot), OM_ERR_WRONG_ITER_KIND);
  ASSERT_EQ(omfiIteratorClear(file, iter), OM_ERR_NONE);

  ASSERT_EQ(omfiMobGetNumTracks(file, mob, &count), OM_ERR_NONE);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(omfiMobGetNextTrack(iter, mob, nullptr, &slot), OM_ERR_NONE);
  EXPECT_EQ(slot, track);
  omfRational_t rate = {};
  omfTrackID_t trackID = 0;
  omfSegObj_t segment = nullptr;
  // The rate of 30 was written on the sequence and not on the track, so it has to be found through
  // the track's component. The ID must be the cached 7, not the label number 1.
  ASSERT_EQ(omfiTrackGetInfo(file, mob, slot, &rate, 0, nullptr, nullptr, &trackID, &segment),
            OM_ERR_NONE);
  EXPECT_EQ(segment, sequence);
  EXPECT_EQ(trackID, 7);
  EXPECT_EQ(rate.numerator, 30);
  EXPECT_EQ(omfiMobGetNextTrack(iter, mob, nullptr, &slot), OM_ERR_NO_MORE_OBJECTS);
  EXPECT_EQ(omfiIteratorDispose(file, iter), OM_ERR_NONE);

  omfLength_t length = 0;
  ASSERT_EQ(omfiComponentGetLength(file, sequence, &length), OM_ERR_NONE);
  EXPECT_EQ(length, 25);  // 10 + 20 with 5 shared by the transition
  // A track is not a component and has no length of its own to give, even though it holds a
  // sequence that does.
  EXPECT_EQ(omfiComponentGetLength(file, track, &length), OM_ERR_INVALID_OBJECT);

  omfInt32 matches = 0;
  // The match function accepts whatever it is handed, so the count equals the number of objects
  // visited. The callback has to report success, and it captures nothing so that it can convert to
  // a plain function pointer.
  ASSERT_EQ(omfiMobMatchAndExecute(
                file, mob, 0, ReturnBoolTrue, nullptr,
                [](omfHdl_t, omfObject_t, omfInt32, void*) { return omfErr_t(OM_ERR_NONE); },
                nullptr, &matches),
            OM_ERR_NONE);
  EXPECT_EQ(matches, 6);  // mob, track, sequence and its three components
}

TEST_F(OMIteratorsTest, PatchingGivesComponentsTheTrackRateAndTheMobItsLength) {
  // The patch step is reached through a table of function pointers, so the entry is checked before
  // it is called.
  const omfsInterchangeHooks* hooks = omfsGetInterchangeHooks();
  ASSERT_NE(hooks->patch1xMobs, nullptr);
  ASSERT_EQ(hooks->patch1xMobs(file), OM_ERR_NONE);
  omfInt32 groupLength = 0;
  // The mob's length is worked out from its track: 10 + 20 - 5 = 25, in place of the zero written
  // by the fixture.
  ASSERT_EQ(omfsReadInt32(file, mob, kOmPropGroupLength, &groupLength), OM_ERR_NONE);
  EXPECT_EQ(groupLength, 25);
  // Each component, the transition included, must now carry the sequence's 30/1.
  for (omfObject_t c : components) {
    omfRational_t rate = {};
    ASSERT_EQ(omfsReadExactEditRate(file, c, kOmPropEditRate1x, &rate), OM_ERR_NONE);
    EXPECT_EQ(rate.numerator, 30);
    EXPECT_EQ(rate.denominator, 1);
  }
}

TEST_F(OMIteratorsTest, BadHandlesAndCriteria) {
  omfIterHdl_t iter = nullptr;
  omfMobObj_t found = nullptr;
  EXPECT_EQ(omfiGetNextMob(nullptr, nullptr, &found), OM_ERR_BAD_ITER_HDL);
  ASSERT_EQ(omfiIteratorAlloc(file, &iter), OM_ERR_NONE);
  // Searching mobs by class is refused as a criterion, which is a different result from a valid
  // search that finds nothing. The same iterator then goes on to the ID search without being
  // cleared.
  omfSearchCrit_t byClass = {};
  byClass.searchTag = kByClass;
  EXPECT_EQ(omfiGetNextMob(iter, &byClass, &found), OM_ERR_BAD_SEARCH_CRITERIA);
  omfSearchCrit_t byID = {};
  byID.searchTag = kByMobID;
  byID.tags.mobID = omfUID_t{1, 1, 1};
  EXPECT_EQ(omfiGetNextMob(iter, &byID, &found), OM_ERR_NO_MORE_OBJECTS);
  // The failed search ran to the end of the mobs, so the iterator must be cleared before a search
  // with the right ID can start from the beginning.
  ASSERT_EQ(omfiIteratorClear(file, iter), OM_ERR_NONE);
  byID.tags.mobID = mobID;
  EXPECT_EQ(omfiGetNextMob(iter, &byID, &found), OM_ERR_NONE);
  EXPECT_EQ(found, mob);
  EXPECT_EQ(omfiIteratorDispose(file, iter), OM_ERR_NONE);
  // Disposing of a null iterator counts as success, so cleanup code need not test for one.
  // Allocating without a file is an error.
  EXPECT_EQ(omfiIteratorDispose(file, nullptr), OM_ERR_NONE);
  EXPECT_EQ(omfiIteratorAlloc(nullptr, &iter), OM_ERR_BAD_FHDL);
}

}  // namespace
