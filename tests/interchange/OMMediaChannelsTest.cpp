// Media opened with all its channels: a codec of the test's own that keeps
// one picture and two sound channels in one file mob, and the built-in
// codecs, which keep one kind.
#include "interchange/OMCodec.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include "OMTestSupport.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Serves the operations whose work the test does not look at: it touches none of its arguments and
// reports success, so opening, creating and closing leave nothing behind.
omfErr_t Nothing(omfCodecParms_t*, omfMediaHdl_t, omfHdl_t) { return OM_ERR_NONE; }

// Answers how many channels of one data kind the media holds: the file comes in args[0], the kind
// in args[2], and the count goes out in args[3]. Kinds are compared by pointer with the handles
// the file keeps, so picture gives 1, sound gives 2 and a foreign kind gives 0 with no error.
omfErr_t MixedChannels(omfCodecParms_t* parms, omfMediaHdl_t, omfHdl_t) {
  auto* file = static_cast<omfHdl_t>(parms->args[0].ptr);
  parms->args[3].num = parms->args[2].ptr == file->pictureKind ? 1
                       : parms->args[2].ptr == file->soundKind ? 2
                                                               : 0;
  return OM_ERR_NONE;
}

omfErr_t MixedDispatch(omfInt32 message, omfCodecParms_t* parms) {
  switch (message) {
    case kCodecMsgInit:
      parms->args[1].ptr = nullptr;
      return OM_ERR_NONE;
    case kCodecMsgGetInfo:
      return omfx::CodecAnswerInfo(parms, "Mixed",
                                   {"WAVD", "WAVE", "MIXD", kCodecInterfaceVersion,
                                    "omfi:data:Picture omfi:data:Sound", kOmfRev2x, 0, 0});
    case kCodecMsgFillOps:
      return omfx::CodecFillOps(parms, {{kCodecOpen, Nothing},
                                        {kCodecCreate, Nothing},
                                        {kCodecClose, Nothing},
                                        {kCodecGetNumChannels, MixedChannels},
                                        {kCodecInitDescriptor, Nothing}});
    default:
      return OM_ERR_CODEC_OP_INVALID;
  }
}

TEST(MediaChannels, MultiOpenTakesEveryChannelOfTheCodec) {
  omtest::ScratchSession scratch;
  scratch.Begin();
  // The codec is registered on the session before the file is created, so the mob calls below can
  // find it by its ID.
  ASSERT_EQ(omfmRegisterCodec(scratch.session, MixedDispatch, 0), OM_ERR_NONE);
  scratch.Create(omtest::ScratchPath("channels"), kOmfRev2x);
  ASSERT_FALSE(HasFatalFailure());
  omfHdl_t file = scratch.file;
  struct Row {
    const char* codec;
    omfDDefObj_t kind;
    // Physical channel numbers start again at 1 for each kind, while track IDs run on: for MIXD
    // the tracks 1, 2, 3 have channels 1, 1, 2.
    std::vector<std::pair<bool, omfInt16>> channels;  // picture?, physical channel
  } rows[] = {
      {"MIXD", file->pictureKind, {{true, 1}, {false, 1}, {false, 2}}},
      {"RGBA", file->pictureKind, {{true, 1}}},
      {"WAVE", file->soundKind, {{false, 1}, {false, 2}}},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.codec);
    omfMobObj_t master = nullptr, fileMob = nullptr;
    ASSERT_EQ(omfmMasterMobNew(file, r.codec, 0, &master), OM_ERR_NONE);
    ASSERT_EQ(omfmFileMobNew(file, r.codec, {25, 1}, r.codec, &fileMob), OM_ERR_NONE);
    omfMediaHdl_t media = nullptr;
    // MIXD is created with the picture kind alone, so its two sound channels can come from nowhere
    // but the codec's own count.
    if (std::string(r.codec) == "RGBA")
      ASSERT_EQ(omfmVideoMediaCreate(file, master, 1, fileMob, 0, {25, 1}, 8, 8, 1, {4, 3}, &media),
                OM_ERR_NONE);
    else if (std::string(r.codec) == "WAVE")
      ASSERT_EQ(omfmAudioMediaCreate(file, master, 1, fileMob, {48000, 1}, 0, 16, 2, &media),
                OM_ERR_NONE);
    else
      ASSERT_EQ(omfmMediaCreate(file, master, 1, fileMob, r.kind, {25, 1}, 0, &media), OM_ERR_NONE);
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
    ASSERT_EQ(omfmMediaMultiOpen(file, master, 1, nullptr, 0, 0, &media), OM_ERR_NONE);
    // Fatal on a mismatch, since the loop below indexes the media's channels by the expected
    // count.
    ASSERT_EQ(media->numChannels, omfInt16(r.channels.size()));
    for (size_t i = 0; i < r.channels.size(); i++) {
      EXPECT_EQ(media->channels[i].mediaKind == file->pictureKind, r.channels[i].first) << i;
      EXPECT_EQ(media->channels[i].physicalOutChan, r.channels[i].second) << i;
      EXPECT_EQ(media->channels[i].trackID, omfInt32(1 + i)) << i;
    }
    ASSERT_EQ(omfmMediaClose(media), OM_ERR_NONE);
  }
}

}  // namespace
