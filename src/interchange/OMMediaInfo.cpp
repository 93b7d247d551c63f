// The media information calls: each builds the info block of its kind and
// hands it to the media's codec. Codecs that do not hold the kind (sound
// codecs asked for video) answer that the media is of the wrong type.
#include "interchange/OMCodec.h"
#include "interchange/OMCompRead.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaChannels.h"
#include "interchange/OMMediaMobs.h"
#include "interchange/OMLocal.h"
#include "interchange/OMProps.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"

#include <cstring>

namespace {

constexpr omfx::Source kMediaInfoSource{"omMediaInfo.cpp"};

// Video format codes the media interface itself asks for.
enum : omfInt32 {
  kVideoItem1 = 1,
  kVideoFrameLayout = 2,
  kVideoStoredRect = 4,
  kVideoDisplayRect = 5,
  kVideoSampledRect = 6,
  kVideoPixelSize = 7,
  kVideoAspectRatio = 8,
  kVideoLineMap = 12
};
enum : omfInt32 {
  kLayoutOneField = 1,
  kLayoutSeparateFields = 2,
  kLayoutSingleField = 3,
  kLayoutMixedFields = 4
};

// The tests run in this order because each makes the next one possible: the handle must be
// non-null before its cookie is read, and the file handle valid before its session is followed.
// The code comes back unraised, and the callers here pass it on as it is.
omfErr_t Check(omfMediaHdl_t media) {
  if (media == nullptr || media->cookie != omfx::kMediaMagic || media->pvt == nullptr)
    return OM_ERR_BAD_MEDIA_HDL;
  if (!omfsIsFileHandle(media->mainFile)) return OM_ERR_BAD_FHDL;
  return media->mainFile->session->mediaLayerReady ? OM_ERR_NONE : OM_ERR_MEDIA_NOT_INIT;
}

// ops is a list that the callers here close with a zeroed entry, and the codec answers in place in
// each entry's operand. The size handed over is that of one entry, not of the list, so the closing
// entry must not be dropped.
omfErr_t VideoGet(omfMediaHdl_t media, omfVideoMemOp_t* ops) {
  omfErr_t status = codecGetInfo(media, kMediaVideoFormat, media->pictureKind,
                                 omfInt32(sizeof(omfVideoMemOp_t)), ops);
  return status == OM_ERR_CODEC_OP_INVALID ? OM_ERR_WRONG_MEDIA_TYPE : status;
}

omfErr_t VideoPut(omfMediaHdl_t media, omfVideoMemOp_t* ops) {
  omfErr_t status = codecPutInfo(media, kMediaVideoFormat, media->pictureKind,
                                 omfInt32(sizeof(omfVideoMemOp_t)), ops);
  // A codec that has no such operation is reported as media of the wrong type; any other status
  // passes through unchanged.
  return status == OM_ERR_CODEC_OP_INVALID ? OM_ERR_WRONG_MEDIA_TYPE : status;
}

// Asks one question, so the list is the wanted code plus its closing entry. rect is written only
// on success and keeps the caller's values otherwise.
omfErr_t GetRect(omfMediaHdl_t media, omfInt32 code, omfInt32 rect[4]) {
  if (omfErr_t e = Check(media)) return e;
  if (rect == nullptr) return OM_ERR_NULL_PARAM;
  omfVideoMemOp_t ops[2] = {{code, {}}, {}};
  omfErr_t status = VideoGet(media, ops);
  // The byte count comes from operand, so operand must not grow beyond the four integers the
  // caller supplies.
  if (status == OM_ERR_NONE) std::memcpy(rect, ops[0].operand, sizeof ops[0].operand);
  return status;
}

omfErr_t SetRect(omfMediaHdl_t media, omfInt32 code, const omfInt32 rect[4]) {
  if (omfErr_t e = Check(media)) return e;
  if (rect == nullptr) return OM_ERR_NULL_PARAM;
  omfVideoMemOp_t ops[2] = {{code, {rect[0], rect[1], rect[2], rect[3]}}, {}};
  return VideoPut(media, ops);
}

}  // namespace

extern "C" {

// Opens the media through omfmMediaCreate with the file's picture kind, then sends the codec the
// frame layout, stored rectangle and aspect ratio in one request. *result stays null until that
// request has succeeded, so a caller never receives half-configured media.
omfErr_t omfmVideoMediaCreate(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                              omfObject_t fileMob, omfInt32 compEnable, omfRational_t editRate,
                              omfInt32 storedHeight, omfInt32 storedWidth, omfInt32 frameLayout,
                              omfRational_t aspectRatio, omfMediaHdl_t* result) {
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  *result = nullptr;
  if (!omfsIsFileHandle(file)) return kMediaInfoSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  omfMediaHdl_t media = nullptr;
  omfErr_t status = omfmMediaCreate(file, masterMob, trackID, fileMob, file->pictureKind, editRate,
                                    compEnable, &media);
  if (status != OM_ERR_NONE) return status;
  // Four entries hold the three operations below and the one that closes the list; another
  // operation needs a larger array and a larger limit in each append.
  omfVideoMemOp_t ops[4] = {};
  omfmVideoOpInit(file, ops);
  omfmVideoOpAppend(file, 1, {kVideoFrameLayout, {frameLayout, 0, 0, 0}}, ops, 4);
  // A rectangle is x, y, width, height. The parameters of this function come height first, so the
  // two are swapped here; omfmGetVideoInfo reads them back from operands 2 and 3.
  omfmVideoOpAppend(file, 1, {kVideoStoredRect, {0, 0, storedWidth, storedHeight}}, ops, 4);
  omfmVideoOpAppend(
      file, 1, {kVideoAspectRatio, {aspectRatio.numerator, aspectRatio.denominator, 0, 0}}, ops, 4);
  // The media is already open at this point, so a refusal has to close the codec and then give up
  // the handle before the error is returned.
  if ((status = VideoPut(media, ops)) != OM_ERR_NONE) {
    codecClose(media);
    omfmMediaAbandon(media);
    return kMediaInfoSource.Raise(file, status, __LINE__);
  }
  *result = media;
  return OM_ERR_NONE;
}

omfErr_t omfmMediaMultiOpen(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                            const void* mediaCrit, omfInt32 openMode, omfInt32 compEnable,
                            omfMediaHdl_t* media) {
  // The track's own kind opens first; a codec that also keeps channels of
  // the other kind gets them all.
  omfErr_t status = omfmMediaOpen(file, masterMob, trackID, mediaCrit, openMode, compEnable, media);
  // If the further channels cannot be opened, the media opened above is closed again and the
  // handle cleared, so the caller gets all the channels or none.
  if (status == OM_ERR_NONE && (status = omfx::OpenAllChannels(*media, trackID)) != OM_ERR_NONE) {
    omfmMediaClose(*media);
    *media = nullptr;
  }
  return status;
}

omfErr_t omfmGetVideoInfoArray(omfMediaHdl_t media, void* ops) {
  if (omfErr_t e = Check(media)) return e;
  return ops == nullptr ? OM_ERR_NULL_PARAM : VideoGet(media, static_cast<omfVideoMemOp_t*>(ops));
}

omfErr_t omfmPutVideoInfoArray(omfMediaHdl_t media, void* ops) {
  if (omfErr_t e = Check(media)) return e;
  return ops == nullptr ? OM_ERR_NULL_PARAM : VideoPut(media, static_cast<omfVideoMemOp_t*>(ops));
}

// These entries go out under kVideoMemFormat, not kMediaVideoFormat, so VideoPut cannot serve and
// its change of error code is repeated here.
omfErr_t omfmSetVideoMemFormat(omfMediaHdl_t media, void* ops) {
  if (omfErr_t e = Check(media)) return e;
  omfErr_t status = codecPutInfo(media, kVideoMemFormat, media->pictureKind,
                                 omfInt32(sizeof(omfVideoMemOp_t)), ops);
  return status == OM_ERR_CODEC_OP_INVALID ? OM_ERR_WRONG_MEDIA_TYPE : status;
}

// Each output may be null when the caller does not want it. The edit rate comes from the
// descriptor and the rest from the codec, and since the rate is read first it may be filled in
// even when the codec then fails.
omfErr_t omfmGetVideoInfo(omfMediaHdl_t media, omfInt32* frameLayout, omfInt32* width,
                          omfInt32* height, omfRational_t* editRate, omfInt16* bitsPerPixel,
                          omfInt32* item1) {
  if (omfErr_t e = Check(media)) return e;
  omfHdl_t file = media->mainFile;
  if (editRate != nullptr) {
    *editRate = {0, 1};
    // Files of revision 2.x hold the sample rate as a rational, earlier ones as an exact edit
    // rate, so the reader must match the revision.
    if (file->setrev == kOmfRev2x)
      omfsReadRational(file, media->mdes, omfx::prop::kPropSampleRate, editRate);
    else
      omfsReadExactEditRate(file, media->mdes, omfx::prop::kPropSampleRate, editRate);
  }
  // One request carries four questions. The answers below are picked by position, so the order of
  // these entries and the indexes into ops must change together.
  omfVideoMemOp_t ops[5] = {{kVideoFrameLayout, {}},
                            {kVideoStoredRect, {}},
                            {kVideoPixelSize, {}},
                            {kVideoItem1, {}},
                            {}};
  omfErr_t status = VideoGet(media, ops);
  if (status != OM_ERR_NONE) return status;
  if (frameLayout != nullptr) *frameLayout = ops[0].operand[0];
  if (width != nullptr) *width = ops[1].operand[2];
  if (height != nullptr) *height = ops[1].operand[3];
  if (bitsPerPixel != nullptr) *bitsPerPixel = omfInt16(ops[2].operand[0]);
  if (item1 != nullptr) *item1 = ops[3].operand[0];
  return OM_ERR_NONE;
}

omfErr_t omfmGetDisplayRect(omfMediaHdl_t media, omfInt32 rect[4]) {
  return GetRect(media, kVideoDisplayRect, rect);
}
omfErr_t omfmSetDisplayRect(omfMediaHdl_t media, const omfInt32 rect[4]) {
  return SetRect(media, kVideoDisplayRect, rect);
}
omfErr_t omfmGetSampledRect(omfMediaHdl_t media, omfInt32 rect[4]) {
  return GetRect(media, kVideoSampledRect, rect);
}
omfErr_t omfmSetSampledRect(omfMediaHdl_t media, const omfInt32 rect[4]) {
  return SetRect(media, kVideoSampledRect, rect);
}

// Answers 0 or 1 for layouts that keep two fields and 2 for the others, where the question has no
// meaning.
omfErr_t omfmGetVideoTopField(omfMediaHdl_t media, omfInt32* topField) {
  if (topField == nullptr) return OM_ERR_NULL_PARAM;
  *topField = 0;
  if (omfErr_t e = Check(media)) return e;
  omfVideoMemOp_t ops[3] = {{kVideoLineMap, {}}, {kVideoFrameLayout, {}}, {}};
  omfErr_t status = VideoGet(media, ops);
  if (status != OM_ERR_NONE) return status;
  omfInt32 layout = ops[1].operand[0];
  if (layout != kLayoutSeparateFields && layout != kLayoutMixedFields)
    *topField = 2;
  else
    *topField = ops[0].operand[0] >= ops[0].operand[1] ? 1 : 0;
  return OM_ERR_NONE;
}

// Works out the pair of line numbers for the two fields and stores it as the line map. The current
// layout is fetched first, because a one-field layout has no pair to set and a single-field layout
// refuses selector 1.
omfErr_t omfmSetVideoLineMap(omfMediaHdl_t media, omfInt16 startLine, omfInt32 selector) {
  if (omfErr_t e = Check(media)) return e;
  omfVideoMemOp_t ops[2] = {{kVideoFrameLayout, {}}, {}};
  omfErr_t status = VideoGet(media, ops);
  if (status != OM_ERR_NONE) return status;
  omfInt32 layout = ops[0].operand[0];
  if (layout == kLayoutOneField || (layout == kLayoutSingleField && selector == 1))
    return kMediaInfoSource.Raise(media->mainFile, OM_ERR_INVALID_OBJECT, __LINE__);
  omfInt32 first = 0, second = 0;
  // With no start line the map records only the field order: selector 1 gives {1, 0} and selector
  // 0 gives {0, 1}, the pairs omfmGetVideoTopField turns back into 1 and 0. Any other selector
  // gives {0, 0} here, while the branch below refuses it.
  if (startLine == 0) {
    first = selector == 1 ? 1 : 0;
    second = selector == 0 ? 1 : 0;
  } else {
    omfVideoSignalType_t signal = 0;
    omfmSourceGetVideoSignalType(media, &signal);
    // The distance between the fields depends on the signal, so a start line is accepted only for
    // NTSC and PAL; 0 marks every other signal and leads to the error below.
    omfInt32 fieldOffset = signal == kNTSCSignal ? 263 : signal == kPALSignal ? 312 : 0;
    if (fieldOffset == 0 || (selector != 0 && selector != 1))
      return kMediaInfoSource.Raise(media->mainFile, OM_ERR_INVALID_VIDEO_SIGNAL, __LINE__);
    first = startLine;
    second = startLine + fieldOffset + (selector == 0 ? 1 : 0);
  }
  omfVideoMemOp_t put[2] = {{kVideoLineMap, {first, second, 0, 0}}, {}};
  return VideoPut(media, put);
}

// Lines can be written only to media that was created or opened for appending, and only where the
// file mob has a picture channel. The byte count is cleared first, so it reads 0 when one of these
// tests refuses the call.
omfErr_t omfmWriteDataLines(omfMediaHdl_t media, omfInt32 numLines, void* buffer,
                            omfInt32* bytesWritten) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  if (omfErr_t e = Check(media)) return e;
  if (media->openType != kMediaCreated && media->openType != kMediaOpenAppend)
    return kMediaInfoSource.Raise(media->mainFile, OM_ERR_MEDIA_OPEN_MODE, __LINE__);
  omfInt16 pictures = 0;
  // The status is not looked at: a count still at 0 is what turns the call away.
  codecGetNumChannels(media->mainFile, media->fileMob, media->pictureKind, &pictures);
  if (pictures == 0)
    return kMediaInfoSource.Raise(media->mainFile, OM_ERR_LINES_COMMON_FORMAT_ONLY, __LINE__);
  if (buffer == nullptr)
    return kMediaInfoSource.Raise(media->mainFile, OM_ERR_NULL_DATA_ADDRESS, __LINE__);
  return codecWriteLines(media, buffer, numLines, bytesWritten);
}

omfErr_t omfmReadDataLines(omfMediaHdl_t media, omfInt32 numLines, omfInt32 bufSize, void* buffer,
                           omfInt32* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (omfErr_t e = Check(media)) return e;
  if (buffer == nullptr)
    return kMediaInfoSource.Raise(media->mainFile, OM_ERR_NULL_DATA_ADDRESS, __LINE__);
  // The codec call takes the buffer size before the line count, the reverse of this function's own
  // parameters.
  return codecReadLines(media, buffer, bufSize, numLines, bytesRead);
}

omfErr_t omfmSetJPEGTables(omfMediaHdl_t media, omfInt32 component, omfUInt8* quantTable,
                           omfUInt8* acTable, omfUInt8* dcTable, omfInt16 quantLength,
                           omfInt16 acLength, omfInt16 dcLength) {
  if (omfErr_t e = Check(media)) return e;
  // The record is a local that carries the caller's table pointers, so the codec has to take what
  // it needs from it before the call returns.
  omfJPEGTables_t record = {component,   quantTable, acTable, dcTable,
                            quantLength, acLength,   dcLength};
  return codecPutInfo(media, kJPEGTables, media->pictureKind, omfInt32(sizeof record), &record);
}

omfErr_t omfmSetAudioCompressParms(omfMediaHdl_t media, omfInt16 value) {
  if (omfErr_t e = Check(media)) return e;
  // The 2 is the size in bytes of the omfInt16 value and has to change with its type.
  return codecPutInfo(media, kAudioCompressParms, media->soundKind, 2, &value);
}

omfErr_t omfmGetAudioCompressParms(omfMediaHdl_t media, omfInt16* value) {
  if (value == nullptr) return OM_ERR_NULL_PARAM;
  if (omfErr_t e = Check(media)) return e;
  return codecGetInfo(media, kAudioCompressParms, media->soundKind, 2, value);
}

omfErr_t omfmCodecSendPrivateData(omfMediaHdl_t media, omfInt32 size, void* data) {
  if (omfErr_t e = Check(media)) return e;
  // Private data goes under the media's own kind, so one call serves picture and sound codecs
  // alike; the size and content are a matter between caller and codec.
  return codecPutInfo(media, kCodecPrivateData, media->mediaKind, size, data);
}

omfErr_t omfmGetPrivateMediaData(omfMediaHdl_t media, omfInt32 size, void* data) {
  if (omfErr_t e = Check(media)) return e;
  return codecGetInfo(media, kCodecPrivateData, media->mediaKind, size, data);
}

// The count comes from the file mob, which is found by opening the media, so the media is opened
// for this one question and closed again. An error from the count takes precedence over one from
// the close.
omfErr_t omfmGetNumChannels(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                            const void* mediaCrit, omfDDefObj_t mediaKind, omfInt16* count) {
  if (count == nullptr) return OM_ERR_NULL_PARAM;
  *count = 0;
  omfMediaHdl_t media = nullptr;
  omfErr_t status = omfmMediaOpen(file, masterMob, trackID, mediaCrit, 0, 0, &media);
  if (status != OM_ERR_NONE) return status;
  status = codecGetNumChannels(file, media->fileMob, mediaKind, count);
  omfErr_t closed = omfmMediaClose(media);
  return status != OM_ERR_NONE ? status : closed;
}

omfErr_t omfmGetSampleFrameSize(omfMediaHdl_t media, omfDDefObj_t mediaKind, omfPosition_t frameNum,
                                omfLength_t* size) {
  if (size == nullptr) return OM_ERR_NULL_PARAM;
  *size = 0;
  if (omfErr_t e = Check(media)) return e;
  // The codec receives the kind in slot 0 and the frame number in slot 1, and leaves the size in
  // slot 2. All three travel as 64-bit integers, which is why the kind's pointer is cast.
  omfInt64 record[3] = {reinterpret_cast<omfInt64>(mediaKind), frameNum, 0};
  omfErr_t status = codecGetInfo(media, kSampleFrameSize, mediaKind, sizeof record, record);
  if (status == OM_ERR_CODEC_OP_INVALID) {
    // Sound codecs keep frames of one size: the sample size of every channel.
    omfInt32 bytes = 0;
    if ((status = omfmGetLargestSampleSize(media, mediaKind, &bytes)) == OM_ERR_NONE)
      *size = omfLength_t(bytes) * media->numChannels;
    return status;
  }
  if (status == OM_ERR_NONE) *size = record[2];
  return status;
}

omfErr_t omfmGetMediaFilePos(omfMediaHdl_t media, omfInt64* position) {
  if (position == nullptr) return OM_ERR_NULL_PARAM;
  if (omfErr_t e = Check(media)) return e;
  return omfmStreamGetFilePos(media->stream, position);
}

omfErr_t omfmGetNumMediaSegments(omfMediaHdl_t media, omfInt32* count) {
  if (count == nullptr) return OM_ERR_NULL_PARAM;
  if (omfErr_t e = Check(media)) return e;
  return omfmStreamGetNumSegments(media->stream, count);
}

// Reports a segment twice: as it lies in the file, and as the part of it that holds samples.
// Segments count from 1, and any output may be null.
omfErr_t omfmGetMediaSegmentInfo(omfMediaHdl_t media, omfInt32 index, omfInt64* start,
                                 omfInt64* length, omfInt64* dataStart, omfInt64* dataLength) {
  if (omfErr_t e = Check(media)) return e;
  omfInt64 s = 0, l = 0;
  omfErr_t status = omfmStreamGetSegmentInfo(media->stream, index, &s, &l);
  if (status != OM_ERR_NONE) return status;
  if (start != nullptr) *start = s;
  if (length != nullptr) *length = l;
  // The first segment begins with the header: the samples start after it.
  omfInt64 offset = index == 1 && media->dataStart < l ? media->dataStart : 0;
  if (dataStart != nullptr) *dataStart = s + offset;
  if (dataLength != nullptr) *dataLength = l - offset;
  return OM_ERR_NONE;
}

}  // extern "C"
