// A master track that is a media group: the representation the media
// criteria pick, for the criteria call, for opening the media and for the
// source search alike.
#include "interchange/OMCodec.h"
#include "interchange/OMCompBuild.h"
#include "interchange/OMCompRead.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "interchange/OMSourceSearch.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include "OMTestSupport.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

omfInt16 PreferJpeg(omfHdl_t, omfObject_t, const char* codecID) {
  return std::strcmp(codecID, "JPEG") == 0 ? 5 : 1;
}

class MediaChoiceTest : public testing::Test, public omtest::ScratchSession {
 protected:
  void SetUp() override {
    Start(omtest::ScratchPath("choice"), kOmfRev2x);
    if (HasFatalFailure()) return;
    // Three representations of one picture: without media, JPEG, RGBA.
    missing = FileMob("RGBA", false);
    jpeg = FileMob("JPEG", true);
    rgba = FileMob("RGBA", true);
    ASSERT_EQ(omfmMasterMobNew(file, "Group", 0, &master), OM_ERR_NONE);
    omfCpntObj_t group = nullptr;
    ASSERT_EQ(omfiMediaGroupNew(file, file->pictureKind, 1, &group), OM_ERR_NONE);
    for (omfMobObj_t mob : {missing, jpeg, rgba}) {
      omfSourceRef_t ref = {};
      ASSERT_EQ(omfiMobGetMobID(file, mob, &ref.sourceID), OM_ERR_NONE);
      ref.sourceTrackID = 1;
      omfCpntObj_t clip = nullptr;
      ASSERT_EQ(omfiSourceClipNew(file, file->pictureKind, 1, ref, &clip), OM_ERR_NONE);
      ASSERT_EQ(omfiMediaGroupAddChoice(file, group, clip), OM_ERR_NONE);
    }
    omfTrackObj_t track = nullptr;
    ASSERT_EQ(omfiMobAppendNewTrack(file, master, {25, 1}, group, 0, 1, nullptr, &track),
              OM_ERR_NONE);
  }
  // A file mob of the codec, with one 16 x 16 frame when `withMedia`.
  omfMobObj_t FileMob(const char* codec, bool withMedia) {
    omfMobObj_t own = nullptr, fileMob = nullptr;
    EXPECT_EQ(omfmMasterMobNew(file, codec, 0, &own), OM_ERR_NONE);
    EXPECT_EQ(omfmFileMobNew(file, codec, {25, 1}, codec, &fileMob), OM_ERR_NONE);
    if (!withMedia) {
      EXPECT_EQ(omfmMobAddNilReference(file, fileMob, 1, 1, file->pictureKind, {25, 1}),
                OM_ERR_NONE);
      return fileMob;
    }
    omfMediaHdl_t media = nullptr;
    EXPECT_EQ(omfmVideoMediaCreate(file, own, 1, fileMob, 0, {25, 1}, 16, 16, 1, {4, 3}, &media),
              OM_ERR_NONE);
    std::vector<uint8_t> frame(16 * 16 * 3, 128);
    EXPECT_EQ(omfmWriteDataSamples(media, 1, frame.data(), omfUInt32(frame.size())), OM_ERR_NONE);
    EXPECT_EQ(omfmMediaClose(media), OM_ERR_NONE);
    return fileMob;
  }
  omfMobObj_t master = nullptr, missing = nullptr, jpeg = nullptr, rgba = nullptr;
};

TEST_F(MediaChoiceTest, CriteriaPickTheRepresentation) {
  struct Row {
    const char* name;
    omfMediaCriteria_s criteria;
    omfMobObj_t expect;
    const char* codec;
  } rows[] = {
      // Equal scores: the first whose media is here, not the first choice.
      {"no preference", {0, nullptr}, jpeg, "JPEG"},
      {"best quality", {kOmfBestFidelityRepresentation, nullptr}, rgba, "RGBA"},
      {"caller's score", {kOmfAnyRepresentation, PreferJpeg}, jpeg, "JPEG"},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    omfUID_t want = {};
    ASSERT_EQ(omfiMobGetMobID(file, r.expect, &want), OM_ERR_NONE);
    omfCpntObj_t clip = nullptr;
    ASSERT_EQ(omfmGetCriteriaSourceClip(file, master, 1, &r.criteria, &clip), OM_ERR_NONE);
    omfSourceRef_t ref = {};
    ASSERT_EQ(omfiSourceClipGetRef(file, clip, &ref), OM_ERR_NONE);
    EXPECT_EQ(ref.sourceID.minor, want.minor);
    // Opening the master track opens that representation's media.
    omfMediaHdl_t media = nullptr;
    ASSERT_EQ(omfmMediaOpen(file, master, 1, &r.criteria, 0, 0, &media), OM_ERR_NONE);
    const char* codec = nullptr;
    ASSERT_EQ(omfmMediaGetCodecID(media, &codec), OM_ERR_NONE);
    EXPECT_STREQ(codec, r.codec);
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
    // Both source searches walk the group through the same choice (they
    // take a criteria kind alone: without the caller's score, the first
    // with media, which is the same here).
    omfSourceInfo_t info = {};
    omfCpntObj_t found = nullptr;
    ASSERT_EQ(
        omfiMobSearchSource(file, master, 1, 0, kFileMob, r.criteria.type, nullptr, &found, &info),
        OM_ERR_NONE);
    EXPECT_EQ(info.mob, r.expect);
    omfMobObj_t foundMob = nullptr;
    ASSERT_EQ(omfiMobFindSource(file, master, 1, 0, kFileMob, r.criteria.type, nullptr, nullptr,
                                nullptr, nullptr, &foundMob),
              OM_ERR_NONE);
    EXPECT_EQ(foundMob, r.expect);
  }
}

}  // namespace
