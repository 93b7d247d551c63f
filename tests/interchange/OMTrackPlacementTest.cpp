// Source references placed into tracks a mob already has: ranges reserved
// one after another on a tape track, and pulldowns in front of a track's
// clip, in both file revisions.
#include "interchange/OMCompBuild.h"
#include "interchange/OMCompRead.h"
#include "interchange/OMIterators.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include "OMTestSupport.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class TrackPlacementTest : public testing::TestWithParam<omfFileRev_t>,
                           public omtest::ScratchSession {
 protected:
  void SetUp() override {
    Start(omtest::ScratchPath("placement-" + std::to_string(GetParam())), GetParam());
    if (!HasFatalFailure()) pict = file->pictureKind;
  }
  omfSegObj_t Segment(omfMobObj_t mob, omfTrackID_t id) {
    omfTrackObj_t track = nullptr;
    omfSegObj_t segment = nullptr;
    EXPECT_EQ(omfiMobFindTrackByID(file, mob, id, &track), OM_ERR_NONE);
    EXPECT_EQ(omfiMobSlotGetInfo(file, track, nullptr, &segment), OM_ERR_NONE);
    return segment;
  }
  // The class and length of each component of a sequence.
  std::vector<std::pair<std::string, omfLength_t>> Parts(omfSegObj_t sequence) {
    std::vector<std::pair<std::string, omfLength_t>> parts;
    omfIterHdl_t iter = nullptr;
    EXPECT_EQ(omfiIteratorAlloc(file, &iter), OM_ERR_NONE);
    omfCpntObj_t c = nullptr;
    while (omfiSequenceGetNextCpnt(iter, sequence, nullptr, nullptr, &c) == OM_ERR_NONE) {
      omfLength_t length = 0;
      omfiComponentGetLength(file, c, &length);
      omfErr_t ignored = OM_ERR_NONE;
      std::string kind = omfiIsAFiller(file, c, &ignored)       ? "FILL"
                         : omfiIsASourceClip(file, c, &ignored) ? "SCLP"
                                                                : "other";
      parts.push_back({kind, length});
    }
    omfiIteratorDispose(file, iter);
    return parts;
  }
  omfDDefObj_t pict = nullptr;
  const omfRational_t rate = {30, 1};
};

TEST_P(TrackPlacementTest, TapeRangesFollowOneAnother) {
  omfMobObj_t tape = nullptr;
  ASSERT_EQ(omfmTapeMobNew(file, "Reel", &tape), OM_ERR_NONE);
  ASSERT_EQ(omfmMobAddTimecodeClip(file, tape, rate, 1, omfTimecode_t{0, kTcNonDrop, 30}, 1000),
            OM_ERR_NONE);
  struct Row {
    omfPosition_t offset;
    omfLength_t length;
    omfErr_t status;
  } rows[] = {
      {0, 100, OM_ERR_NONE},                  // makes the track
      {100, 50, OM_ERR_NONE},                 // right behind the first range
      {400, 100, OM_ERR_NONE},                // further on, a filler before it
      {20, 10, OM_ERR_NOT_IMPLEMENTED},       // inside a range already taken
      {900, 200, OM_ERR_SAMPLE_INDEX_RANGE},  // past the tape's timecode
  };
  for (const Row& r : rows)
    EXPECT_EQ(omfmMobValidateTimecodeRange(file, tape, pict, 2, rate, r.offset, r.length), r.status)
        << r.offset;
  std::vector<std::pair<std::string, omfLength_t>> expect = {
      {"FILL", 0},   {"SCLP", 100}, {"FILL", 0},  {"SCLP", 50},
      {"FILL", 250}, {"SCLP", 100}, {"FILL", 500}};
  omfSegObj_t sequence = Segment(tape, 2);
  EXPECT_EQ(Parts(sequence), expect);
  omfLength_t total = 0;
  ASSERT_EQ(omfiComponentGetLength(file, sequence, &total), OM_ERR_NONE);
  EXPECT_EQ(total, 1000);
}

TEST_P(TrackPlacementTest, PulldownsGoInFrontOfTheTracksClip) {
  omfMobObj_t film = nullptr, tape = nullptr;
  ASSERT_EQ(omfmFilmMobNew(file, "Film", &film), OM_ERR_NONE);
  ASSERT_EQ(omfmMobAddNilReference(file, film, 1, 1000, pict, {24, 1}), OM_ERR_NONE);
  ASSERT_EQ(omfmTapeMobNew(file, "Tape", &tape), OM_ERR_NONE);
  const char* pulldown = GetParam() == kOmfRev2x ? "PDWN" : "MASK";
  // A track whose segment is the clip itself: the pulldown takes its place.
  ASSERT_EQ(omfmMobAddNilReference(file, tape, 1, 50, pict, rate), OM_ERR_NONE);
  ASSERT_EQ(omfmMobAddPulldownRef(file, tape, rate, 1, pict, film, 0, 1, 40, 0, 0, 0), OM_ERR_NONE);
  omfErr_t ignored = OM_ERR_NONE;
  EXPECT_TRUE(omfsIsTypeOf(file, Segment(tape, 1), pulldown, &ignored));
  // A sequence: its first clip of non-zero length is replaced; the filler
  // in front stays.
  omfCpntObj_t sequence = nullptr, filler = nullptr, clip = nullptr;
  omfTrackObj_t track = nullptr;
  ASSERT_EQ(omfiSequenceNew(file, pict, &sequence), OM_ERR_NONE);
  ASSERT_EQ(omfiFillerNew(file, pict, 0, &filler), OM_ERR_NONE);
  ASSERT_EQ(omfiSourceClipNew(file, pict, 60, omfSourceRef_t{}, &clip), OM_ERR_NONE);
  ASSERT_EQ(omfiSequenceAppendCpnt(file, sequence, filler), OM_ERR_NONE);
  ASSERT_EQ(omfiSequenceAppendCpnt(file, sequence, clip), OM_ERR_NONE);
  ASSERT_EQ(omfiMobAppendNewTrack(file, tape, rate, sequence, 0, 2, nullptr, &track), OM_ERR_NONE);
  ASSERT_EQ(omfmMobAddPulldownRef(file, tape, rate, 2, pict, film, 0, 1, 48, 0, 0, 0), OM_ERR_NONE);
  omfIterHdl_t iter = nullptr;
  ASSERT_EQ(omfiIteratorAlloc(file, &iter), OM_ERR_NONE);
  omfCpntObj_t first = nullptr, second = nullptr;
  ASSERT_EQ(omfiSequenceGetNextCpnt(iter, sequence, nullptr, nullptr, &first), OM_ERR_NONE);
  ASSERT_EQ(omfiSequenceGetNextCpnt(iter, sequence, nullptr, nullptr, &second), OM_ERR_NONE);
  omfiIteratorDispose(file, iter);
  EXPECT_TRUE(omfiIsAFiller(file, first, &ignored));
  EXPECT_TRUE(omfsIsTypeOf(file, second, pulldown, &ignored));
  // The sequence is as long as what it now holds (in 2.x, 48 film frames
  // through 2:3 pulldown are 60 video frames).
  omfLength_t length = 0, pulldownLength = 0;
  ASSERT_EQ(omfiComponentGetLength(file, sequence, &length), OM_ERR_NONE);
  ASSERT_EQ(omfiComponentGetLength(file, second, &pulldownLength), OM_ERR_NONE);
  EXPECT_EQ(length, pulldownLength);
  if (GetParam() == kOmfRev2x) {
    EXPECT_EQ(length, 60);
  }
  // A sequence without a clip to put it in front of.
  omfCpntObj_t onlyFill = nullptr, gap = nullptr;
  ASSERT_EQ(omfiSequenceNew(file, pict, &onlyFill), OM_ERR_NONE);
  ASSERT_EQ(omfiFillerNew(file, pict, 30, &gap), OM_ERR_NONE);
  ASSERT_EQ(omfiSequenceAppendCpnt(file, onlyFill, gap), OM_ERR_NONE);
  ASSERT_EQ(omfiMobAppendNewTrack(file, tape, rate, onlyFill, 0, 3, nullptr, &track), OM_ERR_NONE);
  EXPECT_EQ(omfmMobAddPulldownRef(file, tape, rate, 3, pict, film, 0, 1, 48, 0, 0, 0),
            OM_ERR_NOT_SOURCE_CLIP);
}

INSTANTIATE_TEST_SUITE_P(Revisions, TrackPlacementTest, testing::Values(kOmfRev1x, kOmfRev2x),
                         [](const testing::TestParamInfo<omfFileRev_t>& info) {
                           return info.param == kOmfRev1x ? std::string("Rev1x")
                                                          : std::string("Rev2x");
                         });

}  // namespace
