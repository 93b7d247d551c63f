// Source search over a chain composition -> master -> file -> tape, with a
// filler, an effect and a pulldown on the way, and over damaged chains.
#include "interchange/OMCompBuild.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "interchange/OMMobBuild.h"
#include "interchange/OMSourceSearch.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "OMTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Builds the chain that the tests walk: the composition refers to the master, the master to the
// file mob and the file mob to tape frame 100. The links start at different offsets, so a position
// found at the end tells which of them were followed.
class SourceSearchTest : public testing::Test, public omtest::ScratchSession {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Start(omtest::ScratchPath("search"), kOmfRev2x));
    pict = file->pictureKind;
    // Tape: 10000 frames. File mob: its track 1 is tape frames 100 on.
    ASSERT_EQ(omfmTapeMobNew(file, "Tape 1", &tape), OM_ERR_NONE);
    ASSERT_EQ(omfmMobAddNilReference(file, tape, 1, 10000, pict, rate), OM_ERR_NONE);
    ASSERT_EQ(omfmFileMobNew(file, "Take", rate, "WAVE", &fileMob), OM_ERR_NONE);
    // Track 1 of the file mob is 500 frames from position 100 of tape track 1, so file frame n is
    // tape frame 100 + n.
    ASSERT_EQ(omfmMobAddPhysSourceRef(file, fileMob, rate, 1, pict, tape, 100, 1, 500),
              OM_ERR_NONE);
    ASSERT_EQ(omfmMasterMobNew(file, "Take", 0, &master), OM_ERR_NONE);
    ASSERT_EQ(omfmMobAddMasterTrack(file, master, pict, 1, 1, "V1", fileMob), OM_ERR_NONE);
    // Composition: track 1 a 20-frame filler then frames 5..55 of the
    // master; track 2 an effect rendered from the master.
    ASSERT_EQ(omfiCompMobNew(file, "Cut", 0, &comp), OM_ERR_NONE);
    // Source clips name their mob by ID and not by handle, so the ID is read before the clips are
    // made.
    omfUID_t masterID = {};
    ASSERT_EQ(omfiMobGetMobID(file, master, &masterID), OM_ERR_NONE);
    omfCpntObj_t seq = nullptr, fill = nullptr, clip = nullptr;
    ASSERT_EQ(omfiSequenceNew(file, pict, &seq), OM_ERR_NONE);
    ASSERT_EQ(omfiFillerNew(file, pict, 20, &fill), OM_ERR_NONE);
    // Lies at composition frames 20 to 69, behind the filler, and starts at master frame 5:
    // composition frame 25 is master frame 10.
    ASSERT_EQ(omfiSourceClipNew(file, pict, 50, omfSourceRef_t{masterID, 1, 5}, &clip),
              OM_ERR_NONE);
    ASSERT_EQ(omfiSequenceAppendCpnt(file, seq, fill), OM_ERR_NONE);
    ASSERT_EQ(omfiSequenceAppendCpnt(file, seq, clip), OM_ERR_NONE);
    ASSERT_EQ(omfiMobAppendNewTrack(file, comp, rate, seq, 0, 1, nullptr, &track1), OM_ERR_NONE);
    omfEDefObj_t def = nullptr;
    ASSERT_EQ(omfiEffectDefNew(file, "Blur", nullptr, nullptr, nullptr, 0, &def), OM_ERR_NONE);
    omfCpntObj_t input = nullptr, render = nullptr;
    // Input and rendering both refer to the master but start at 0 and 200, so the position found
    // shows which of the two a search took.
    ASSERT_EQ(omfiSourceClipNew(file, pict, 30, omfSourceRef_t{masterID, 1, 0}, &input),
              OM_ERR_NONE);
    ASSERT_EQ(omfiSourceClipNew(file, pict, 30, omfSourceRef_t{masterID, 1, 200}, &render),
              OM_ERR_NONE);
    ASSERT_EQ(omfiEffectNew(file, pict, 30, def, &effect), OM_ERR_NONE);
    omfESlotObj_t slot = nullptr;
    ASSERT_EQ(omfiEffectAddNewSlot(file, effect, -1, input, &slot), OM_ERR_NONE);
    ASSERT_EQ(omfiEffectSetFinalRender(file, effect, render), OM_ERR_NONE);
    omfTrackObj_t track2 = nullptr;
    ASSERT_EQ(omfiMobAppendNewTrack(file, comp, rate, effect, 0, 2, nullptr, &track2), OM_ERR_NONE);
  }

 public:
  // Public because the table in the first test forms member pointers such as
  // &SourceSearchTest::master; the test classes derive from this one, and C++ refuses them that
  // form for a protected member of the base.
  omfDDefObj_t pict = nullptr;
  const omfRational_t rate = {30, 1};
  omfMobObj_t tape = nullptr, fileMob = nullptr, master = nullptr, comp = nullptr;
  omfTrackObj_t track1 = nullptr;
  omfEffObj_t effect = nullptr;
};

// The position of a hit is the start offset plus the offsets on the way: master frame 10 is file
// frame 10 and tape frame 110. No film is in the chain, so a search for one runs off its end,
// while kPrimaryMob as the target and a composition as the start are refused for their kind.
TEST_F(SourceSearchTest, OneShotSearchReachesEachKind) {
  struct Row {
    omfMobObj_t SourceSearchTest::*from;
    omfPosition_t offset;
    omfMobKind_t kind;
    omfErr_t status;
    omfMobObj_t SourceSearchTest::*found;
    omfPosition_t position;
  } rows[] = {
      {&SourceSearchTest::master, 10, kMasterMob, OM_ERR_NONE, &SourceSearchTest::master, 10},
      {&SourceSearchTest::master, 10, kFileMob, OM_ERR_NONE, &SourceSearchTest::fileMob, 10},
      {&SourceSearchTest::master, 10, kTapeMob, OM_ERR_NONE, &SourceSearchTest::tape, 110},
      {&SourceSearchTest::fileMob, 0, kTapeMob, OM_ERR_NONE, &SourceSearchTest::tape, 100},
      {&SourceSearchTest::master, 10, kFilmMob, OM_ERR_TRAVERSAL_FAILED, nullptr, 0},
      {&SourceSearchTest::master, 10, kPrimaryMob, OM_ERR_INVALID_MOB_KIND, nullptr, 0},
      {&SourceSearchTest::comp, 10, kTapeMob, OM_ERR_INVALID_MOB_KIND, nullptr, 0},
  };
  for (const Row& r : rows) {
    omfSourceInfo_t info = {};
    omfEffectChoice_t choice = 0;
    EXPECT_EQ(
        omfiMobSearchSource(file, this->*r.from, 1, r.offset, r.kind, 0, &choice, nullptr, &info),
        r.status)
        << "kind " << r.kind;
    // Failed rows stop here: their found is null, and a null member pointer must not be applied to
    // an object.
    if (r.status != OM_ERR_NONE) continue;
    EXPECT_EQ(info.mob, this->*r.found) << "kind " << r.kind;
    EXPECT_EQ(info.position, r.position) << "kind " << r.kind;
    EXPECT_EQ(info.editrate.numerator, 30);
  }
  omfUID_t id = {};
  omfTrackID_t trackID = 0;
  omfPosition_t position = 0;
  omfLength_t minLength = -1;
  omfMobObj_t found = nullptr;
  // This call accepts a composition as its start, which the table shows omfiMobSearchSource
  // refusing.
  ASSERT_EQ(omfiMobFindSource(file, comp, 1, 25, kTapeMob, 0, &id, &trackID, &position, &minLength,
                              &found),
            OM_ERR_NONE);
  EXPECT_EQ(found, tape);
  EXPECT_EQ(position, 110);  // 25 - 20 into the clip, from master frame 5, tape frame 100 on
  // The shortest stretch left along the chain: 50 - 5 = 45 frames of the clip, against 500 - 10 =
  // 490 in the file mob and 10000 - 110 = 9890 on the tape.
  EXPECT_EQ(minLength, 45);
}

// A search handle keeps its place in the track: omfiMobGetNextSource moves on by a part, while
// omfiMobGetThisSource asks again about the part it stands on, with another effect choice.
TEST_F(SourceSearchTest, SteppingOverATrackAndStoppingAtEffects) {
  omfSearchHdl_t search = nullptr;
  ASSERT_EQ(omfiMobOpenSearch(file, comp, track1, &search), OM_ERR_NONE);
  omfSourceInfo_t info = {};
  omfCpntObj_t part = nullptr;
  omfPosition_t at = -1;
  omfEffectChoice_t choice = 0;
  // A filler has no source, so it is reported with a code of its own; the search still moves past
  // it, as the next call shows.
  EXPECT_EQ(omfiMobGetNextSource(search, kTapeMob, 0, &choice, &part, &at, &info, nullptr),
            OM_ERR_FILL_FOUND);
  EXPECT_EQ(at, 0);
  ASSERT_EQ(omfiMobGetNextSource(search, kTapeMob, 0, &choice, &part, &at, &info, nullptr),
            OM_ERR_NONE);
  EXPECT_EQ(at, 20);
  EXPECT_EQ(info.mob, tape);
  // The source is that of the part's first frame: master frame 5, where the clip starts, plus 100.
  EXPECT_EQ(info.position, 105);
  EXPECT_EQ(omfiMobGetNextSource(search, kTapeMob, 0, &choice, &part, &at, &info, nullptr),
            OM_ERR_NO_MORE_OBJECTS);
  EXPECT_EQ(omfiMobCloseSearch(file, search), OM_ERR_NONE);
  EXPECT_EQ(omfiMobGetNextSource(nullptr, kTapeMob, 0, &choice, &part, &at, &info, nullptr),
            OM_ERR_SEARCH_ITER_REQUIRED);

  omfTrackObj_t track2 = nullptr;
  ASSERT_EQ(omfiMobFindTrackByID(file, comp, 2, &track2), OM_ERR_NONE);
  ASSERT_EQ(omfiMobOpenSearch(file, comp, track2, &search), OM_ERR_NONE);
  // Choice 0 names no branch of the effect, so the search stops and hands the effect back in info
  // for the caller to decide.
  EXPECT_EQ(omfiMobGetNextSource(search, kMasterMob, 0, &choice, &part, &at, &info, nullptr),
            OM_ERR_EFFECT_NEEDS_INFO);
  EXPECT_EQ(info.effeObject, effect);
  choice = 3;  // follow the rendering
  // Asks about the same effect again instead of moving on; the rendering clip starts at master
  // frame 200.
  ASSERT_EQ(omfiMobGetThisSource(search, kMasterMob, 0, &choice, &part, &at, &info, nullptr),
            OM_ERR_NONE);
  EXPECT_EQ(info.mob, master);
  EXPECT_EQ(info.position, 200);
  choice = 4;  // the slot with argument -1: the effect's input
  ASSERT_EQ(omfiMobGetThisSource(search, kMasterMob, 0, &choice, &part, &at, &info, nullptr),
            OM_ERR_NONE);
  EXPECT_EQ(info.position, 0);
  omfiMobCloseSearch(file, search);
}

TEST_F(SourceSearchTest, PulldownIsReportedOnOneSide) {
  // A film-to-tape pulldown in a second file mob track, over tape frames.
  omfUID_t tapeID = {};
  ASSERT_EQ(omfiMobGetMobID(file, tape, &tapeID), OM_ERR_NONE);
  omfCpntObj_t clip = nullptr;
  ASSERT_EQ(omfiSourceClipNew(file, pict, 50, omfSourceRef_t{tapeID, 1, 1000}, &clip), OM_ERR_NONE);
  omfObject_t pd = nullptr;
  ASSERT_EQ(omfsObjectNew(file, "PDWN", &pd), OM_ERR_NONE);
  ASSERT_EQ(omfsWriteObjRef(file, pd, kOmPropDataKind, pict), OM_ERR_NONE);
  // 40 frames at 24 a second last as long as the clip's 50 at 30, a ratio of 4 to 5, so offset 8
  // becomes 8 * 5 / 4 = 10 in the clip.
  ASSERT_EQ(omfsWriteLength(file, pd, kOmPropLength2x, 40), OM_ERR_NONE);
  ASSERT_EQ(omfsWritePulldownKindType(file, pd, 220, 0), OM_ERR_NONE);
  ASSERT_EQ(omfsWritePhaseFrameType(file, pd, 221, 0), OM_ERR_NONE);
  ASSERT_EQ(omfsWritePulldownDirectionType(file, pd, 223, 1), OM_ERR_NONE);
  ASSERT_EQ(omfsWriteObjRef(file, pd, 219, clip), OM_ERR_NONE);
  omfTrackObj_t track = nullptr;
  // The pulldown is a whole track at 24 frames a second, so offsets into it count film frames
  // although the clip inside counts tape frames.
  ASSERT_EQ(omfiMobAppendNewTrack(file, fileMob, {24, 1}, pd, 0, 2, nullptr, &track), OM_ERR_NONE);
  omfSourceInfo_t info = {};
  omfEffectChoice_t choice = 0;
  ASSERT_EQ(omfiMobSearchSource(file, fileMob, 2, 8, kTapeMob, 0, &choice, nullptr, &info),
            OM_ERR_NONE);
  EXPECT_EQ(info.mob, tape);
  EXPECT_EQ(info.filmTapePdwn, pd);
  // One pulldown lies on the way, so one of the two fields is set and the other stays null.
  EXPECT_EQ(info.tapeFilmPdwn, nullptr);
  EXPECT_EQ(info.position, 1000 + 10);  // 8 film frames are 10 tape frames
}

TEST_F(SourceSearchTest, DamagedChainsEndWithAnError) {
  // Two masters that refer to each other: the search must not go round.
  omfMobObj_t a = nullptr, b = nullptr;
  ASSERT_EQ(omfmMasterMobNew(file, "A", 0, &a), OM_ERR_NONE);
  ASSERT_EQ(omfmMasterMobNew(file, "B", 0, &b), OM_ERR_NONE);
  omfUID_t idA = {}, idB = {};
  // Both IDs are needed before either clip exists, since each clip names the other mob.
  omfiMobGetMobID(file, a, &idA);
  omfiMobGetMobID(file, b, &idB);
  omfCpntObj_t toB = nullptr, toA = nullptr;
  omfTrackObj_t t = nullptr;
  ASSERT_EQ(omfiSourceClipNew(file, pict, 10, omfSourceRef_t{idB, 1, 0}, &toB), OM_ERR_NONE);
  ASSERT_EQ(omfiSourceClipNew(file, pict, 10, omfSourceRef_t{idA, 1, 0}, &toA), OM_ERR_NONE);
  ASSERT_EQ(omfiMobAppendNewTrack(file, a, rate, toB, 0, 1, nullptr, &t), OM_ERR_NONE);
  ASSERT_EQ(omfiMobAppendNewTrack(file, b, rate, toA, 0, 1, nullptr, &t), OM_ERR_NONE);
  omfSourceInfo_t info = {};
  omfEffectChoice_t choice = 0;
  EXPECT_EQ(omfiMobSearchSource(file, a, 1, 0, kFileMob, 0, &choice, nullptr, &info),
            OM_ERR_TRAVERSAL_FAILED);
  // A clip naming a mob the file does not hold.
  omfMobObj_t c = nullptr;
  ASSERT_EQ(omfmMasterMobNew(file, "C", 0, &c), OM_ERR_NONE);
  omfCpntObj_t lost = nullptr;
  // The ID 9, 9, 9 belongs to no mob made here, so the search ends with the code for a missing mob
  // and not with the one for a chain that stops too soon.
  ASSERT_EQ(omfiSourceClipNew(file, pict, 10, omfSourceRef_t{{9, 9, 9}, 1, 0}, &lost), OM_ERR_NONE);
  ASSERT_EQ(omfiMobAppendNewTrack(file, c, rate, lost, 0, 1, nullptr, &t), OM_ERR_NONE);
  EXPECT_EQ(omfiMobSearchSource(file, c, 1, 0, kFileMob, 0, &choice, nullptr, &info),
            OM_ERR_MOB_NOT_FOUND);
  // The tape ends the chain: nothing below it.
  EXPECT_EQ(omfiMobSearchSource(file, tape, 1, 0, kFileMob, 0, &choice, nullptr, &info),
            OM_ERR_TRAVERSAL_FAILED);
}

TEST_F(SourceSearchTest, StandardTapeAndDescriptors) {
  omfMobObj_t std = nullptr;
  ASSERT_EQ(omfmStandardTapeMobNew(file, {30, 1}, {48000, 1}, "Reel 7", 1, 2, &std), OM_ERR_NONE);
  for (omfTrackID_t id = 1; id <= 4; id++) {
    omfTrackObj_t t = nullptr;
    omfSegObj_t seg = nullptr;
    ASSERT_EQ(omfiMobFindTrackByID(file, std, id, &t), OM_ERR_NONE) << id;
    ASSERT_EQ(omfiMobSlotGetInfo(file, t, nullptr, &seg), OM_ERR_NONE);
    omfLength_t length = 0;
    ASSERT_EQ(omfiComponentGetLength(file, seg, &length), OM_ERR_NONE);
    // 24 hours at 30 frames a second: 24 * 60 * 60 * 30 = 2592000. Tracks 1 to 4 share this
    // length, whatever the sound rate of 48000 passed above.
    EXPECT_EQ(length, 2592000) << id;
  }
  omfVideoSignalType_t signal = kPALSignal;
  omfLength_t length = 60 * 60 * 30;
  ASSERT_EQ(
      omfmTapeMobSetDescriptor(file, std, nullptr, &signal, nullptr, &length, "Maker", nullptr),
      OM_ERR_NONE);
  omfVideoSignalType_t back = 0;
  // The format starts at -1 and the model at 'x', so the 0 and the empty string expected below
  // must have been written by the call.
  omfTapeFormatType_t format = -1;
  omfLength_t lengthBack = 0;
  char maker[16] = {}, model[16] = {'x'};
  ASSERT_EQ(omfmTapeMobGetDescriptor(file, std, nullptr, &back, &format, &lengthBack, sizeof maker,
                                     maker, sizeof model, model),
            OM_ERR_NONE);
  EXPECT_EQ(back, kPALSignal);
  EXPECT_EQ(format, 0);  // not stored
  EXPECT_EQ(lengthBack, length);
  EXPECT_STREQ(maker, "Maker");
  EXPECT_STREQ(model, "");
  EXPECT_EQ(omfmTapeMobGetDescriptor(file, master, nullptr, &back, nullptr, nullptr, 0, nullptr, 0,
                                     nullptr),
            OM_ERR_INVALID_MOB_KIND);
  char tapeName[32] = {};
  // The name is found through the chain: from master track 1 over the file mob to the fixture's
  // tape.
  ASSERT_EQ(omfmMobGetTapeName(file, master, 1, sizeof tapeName, tapeName), OM_ERR_NONE);
  EXPECT_STREQ(tapeName, "Tape 1");
  omfInt32 count = 0;
  // A track with a plain source clip counts as one representation, so asking for number 2 is past
  // the end.
  ASSERT_EQ(omfmGetNumRepresentations(file, master, 1, &count), OM_ERR_NONE);
  EXPECT_EQ(count, 1);
  omfCpntObj_t clip = nullptr;
  EXPECT_EQ(omfmGetRepresentationSourceClip(file, master, 1, 2, &clip),
            OM_ERR_REPRESENTATION_MISSING);
}

TEST_F(SourceSearchTest, TapeTimecodeAndOffsetsConvertBothWays) {
  // A tape with a timecode track starting at 01:00:00:00 and a file mob
  // whose track starts 300 frames into it.
  omfMobObj_t reel = nullptr, take = nullptr;
  // The start of 108000 is one hour at 30 frames a second, 60 * 60 * 30. The reel has its timecode
  // on track 1 and its picture on track 2, so the take refers to track 2 while its timecode has to
  // come from track 1.
  ASSERT_EQ(omfmTapeMobNew(file, "Reel", &reel), OM_ERR_NONE);
  ASSERT_EQ(omfmMobAddTimecodeClip(file, reel, rate, 1, omfTimecode_t{108000, kTcNonDrop, 30},
                                   omfLength_t(0xFFFFFFFFu)),
            OM_ERR_NONE);
  ASSERT_EQ(omfmMobAddNilReference(file, reel, 2, 100000, pict, rate), OM_ERR_NONE);
  ASSERT_EQ(omfmFileMobNew(file, "Take", rate, "WAVE", &take), OM_ERR_NONE);
  ASSERT_EQ(omfmMobAddPhysSourceRef(file, take, rate, 1, pict, reel, 300, 2, 600), OM_ERR_NONE);
  omfTimecode_t tc = {};
  ASSERT_EQ(omfmOffsetToTimecode(file, take, 1, 10, &tc), OM_ERR_NONE);
  // Offset 10 in the take, which starts at reel frame 300, lies 310 frames past the hour; the call
  // below goes back the same way to 10.
  EXPECT_EQ(tc.startFrame, 108000u + 310u);
  omfPosition_t offset = 0;
  ASSERT_EQ(
      omfmTimecodeToOffset(file, omfTimecode_t{108000 + 310, kTcNonDrop, 30}, take, 1, &offset),
      OM_ERR_NONE);
  EXPECT_EQ(offset, 10);
  // Pulldown references: a bad direction, and no one-to-one kinds in 1.x.
  EXPECT_EQ(omfmMobAddPulldownRef(file, take, rate, 3, pict, reel, 0, 2, 10, 0, 0, 2),
            OM_ERR_BAD_PULLDOWN_DIRECTION);
  ASSERT_EQ(omfmMobAddPulldownRef(file, take, {24, 1}, 3, pict, reel, 0, 2, 50, 0, 0, 0),
            OM_ERR_NONE);
  omfInt32 renders = -1;
  ASSERT_EQ(omfiEffectGetNumFinalRenders(file, effect, &renders), OM_ERR_NONE);
  EXPECT_EQ(renders, 1);
  omfIterHdl_t iter = nullptr;
  ASSERT_EQ(omfiIteratorAlloc(file, &iter), OM_ERR_NONE);
  omfMobObj_t rendered = nullptr;
  ASSERT_EQ(omfiEffectGetNextFinalRender(iter, effect, nullptr, &rendered), OM_ERR_NONE);
  // The rendering clip names the master, yet the mob handed back is the file mob beneath it.
  EXPECT_EQ(rendered, fileMob);
  EXPECT_EQ(omfiEffectGetNextFinalRender(iter, effect, nullptr, &rendered), OM_ERR_NO_MORE_OBJECTS);
  omfiIteratorDispose(file, iter);
}

// A timecode track of fillers only has no place for a new clip: the call
// says so instead of answering success with the clip placed nowhere.
TEST_F(SourceSearchTest, TimecodeClipOnFillersOnlyIsRefused) {
  omfDDefObj_t tcKind = nullptr;
  omfErr_t error = OM_ERR_NONE;
  ASSERT_TRUE(omfiDatakindLookup(file, "omfi:data:Timecode", &tcKind, &error));
  omfCpntObj_t seq = nullptr, gap = nullptr;
  ASSERT_EQ(omfiSequenceNew(file, tcKind, &seq), OM_ERR_NONE);
  ASSERT_EQ(omfiFillerNew(file, tcKind, 100, &gap), OM_ERR_NONE);
  ASSERT_EQ(omfiSequenceAppendCpnt(file, seq, gap), OM_ERR_NONE);
  omfMobObj_t reel = nullptr;
  ASSERT_EQ(omfmTapeMobNew(file, "Empty reel", &reel), OM_ERR_NONE);
  omfTrackObj_t track = nullptr;
  ASSERT_EQ(omfiMobAppendNewTrack(file, reel, rate, seq, 0, 1, nullptr, &track), OM_ERR_NONE);
  // The clip of 10 frames is shorter than the filler of 100, yet the call does not cut it into the
  // filler.
  EXPECT_EQ(omfmMobAddTimecodeClip(file, reel, rate, 1, omfTimecode_t{0, kTcNonDrop, 30}, 10),
            OM_ERR_FILL_FOUND);
  omfInt32 n = 0;
  ASSERT_EQ(omfiSequenceGetNumCpnts(file, seq, &n), OM_ERR_NONE);
  // The refused clip must leave the sequence as it was, with the filler as its one component.
  EXPECT_EQ(n, 1);
}

TEST_F(SourceSearchTest, VideoFormatListsStopAtTheirCapacity) {
  // A capacity of 4 holds three operations, as one entry is kept for the end of the list.
  omfVideoMemOp_t list[4] = {};
  ASSERT_EQ(omfmVideoOpInit(file, list), OM_ERR_NONE);
  for (omfInt32 code : {2, 4, 8})
    ASSERT_EQ(omfmVideoOpAppend(file, 0, omfVideoMemOp_t{code, {1, 2, 3, 4}}, list, 4),
              OM_ERR_NONE);
  EXPECT_EQ(omfmVideoOpCount(file, list), 3);
  EXPECT_EQ(omfmVideoOpAppend(file, 0, omfVideoMemOp_t{12, {}}, list, 4), OM_ERR_OP_LIST_OVERFLOW);
  // Code 4 is in the list already, so no room is needed and the call succeeds on a full list. With
  // force, in the next append, the operands are replaced in place at index 1.
  ASSERT_EQ(omfmVideoOpAppend(file, 0, omfVideoMemOp_t{4, {9, 9, 9, 9}}, list, 4), OM_ERR_NONE);
  EXPECT_EQ(list[1].operand[0], 1);  // kept without force
  ASSERT_EQ(omfmVideoOpAppend(file, 1, omfVideoMemOp_t{4, {9, 9, 9, 9}}, list, 4), OM_ERR_NONE);
  EXPECT_EQ(list[1].operand[0], 9);
}

}  // namespace
