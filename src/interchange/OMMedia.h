// Media handles: the samples of a file mob, moved through its codec and
// stream. This part holds the handle, its place on the file's list of open
// media, closing, and the start of a session's media layer.
#pragma once

#include "interchange/OMCodec.h"
#include "interchange/OMStream.h"
#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef omfInt32 omfMediaOpenMode_t;
enum { kMediaOpenRead = 0, kMediaCreated = 1, kMediaOpenAppend = 2, kMediaModeUnset = 3 };

typedef struct omfSubChannel {
  omfInt64 dataOffset = 0;
  omfDDefObj_t mediaKind = nullptr;
  omfInt32 trackID = 0;
  omfInt16 physicalOutChan = 0;
  omfRational_t sampleRate = {};
  omfInt32 reserved = 0;
  omfInt64 numSamples = 0;
} omfSubChannel_t;

// The part of the codec record a media handle keeps: a codec found for the
// media has a non-zero interface version, and its close operation runs
// before the handle goes.
typedef struct omfMediaCodecCopy {
  omfInt32 interfaceVersion = 0;
  omfErr_t (*close)(omfMediaHdl_t media) = nullptr;
  omfMediaHdl_t nextOpenMedia = nullptr;
  omfInt64 repeatLength = 0;
  omfCodecRec_t codec = {};  // the media's own copy of its codec's entry
} omfMediaCodecCopy_t;

// One sample transfer of the multi-channel calls.
typedef struct {
  omfInt32 reserved;
  omfInt16 subTrackNum;  // physical channel, from 1
  omfInt32 numSamples;
  omfUInt32 buflen;
  void* buffer;
  omfUInt32 bytesXfered;
  omfUInt32 samplesXfered;
} omfmMultiXfer_t;

// One channel of omfmMediaMultiCreate.
typedef struct {
  omfDDefObj_t mediaKind;
  omfInt16 subTrackNum;
  omfTrackID_t trackID;
  omfRational_t sampleRate;
} omfmChannelDesc_t;

// Audio format lists: entries of a code and a value, ended by code 0.
typedef omfInt32 omfAudioFmtOp_t;
enum {
  kOmfAFmtEnd = 0,
  kOmfSampleSize = 1,
  kOmfSampleRate = 2,
  kOmfSampleFormat = 3,
  kOmfNumChannels = 4
};
// Sample formats: signed two's complement, or offset binary (8-bit WAVE).
enum { kOmfOffsetBinary = 0, kOmfSignedMagnitude = 1 };
typedef struct {
  omfAudioFmtOp_t opcode;
  union {
    omfInt16 sampleSize;
    omfRational_t sampleRate;
    omfInt32 format;
    omfInt16 numChannels;
    omfInt64 raw;
  } operand;
} omfAudioMemOp_t;

// Asked when no locator leads to a file mob's media: a file that holds it,
// or none.
typedef omfHdl_t (*omfLocatorFailureCB)(omfHdl_t file, omfObject_t fileMob);

struct omfMediaRec {
  omfMobObj_t masterMob = nullptr;
  omfTrackID_t masterTrackID = 0;
  omfMobObj_t fileMob = nullptr;
  omfObject_t mdes = nullptr;
  omfObject_t dataObj = nullptr;
  void* userData = nullptr;  // the codec's own state
  omfInt16 numChannels = 0;
  omfSubChannel_t* channels = nullptr;
  omfInt16 physicalOutChan = 0;
  omfInt64 dataStart = 0;
  char* variety = nullptr;
  omfInt32 compEnable = 0;
  omfHdl_t dataFile = nullptr;
  omfHdl_t mainFile = nullptr;
  omfUInt32 cookie = 0;  // 'MDIA'
  omfMediaOpenMode_t openType = kMediaModeUnset;
  omfDDefObj_t mediaKind = nullptr;
  omfDDefObj_t pictureKind = nullptr;
  omfDDefObj_t soundKind = nullptr;
  omfStream_t stream = nullptr;
  omfMediaCodecCopy_t* pvt = nullptr;
};

omfErr_t omfmInit(omfSessionHdl_t session);
// Sets up the standard JPEG tables (once a process); omfmInit does it.
omfErr_t omfmInitJPEGTables(void);
// Installs the interchange functions the toolkit core calls (datakinds,
// mob cache, raw files, media checks) and the media layer's start that the
// compatibility layer calls. omfmInit does it too.
void omfmInstallToolkitHooks(void);

omfErr_t omfmMediaClose(omfMediaHdl_t media);

// ---- creating and opening ----
omfErr_t omfmMediaCreate(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t masterTrackID,
                         omfObject_t fileMob, omfDDefObj_t mediaKind, omfRational_t sampleRate,
                         omfInt32 compEnable, omfMediaHdl_t* media);
omfErr_t omfmMediaMultiCreate(omfHdl_t file, omfMobObj_t masterMob, omfObject_t fileMob,
                              omfInt16 numChannels, const omfmChannelDesc_t* channels,
                              omfRational_t sampleRate, omfInt32 compEnable, omfMediaHdl_t* media);
omfErr_t omfmAudioMediaCreate(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                              omfObject_t fileMob, omfRational_t sampleRate, omfInt32 compEnable,
                              omfInt16 sampleSize, omfInt16 numChannels, omfMediaHdl_t* media);
// Opens the media a master mob's track refers to (the first file mob down
// its source chain); mode 1 opens for appending.
omfErr_t omfmMediaOpen(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                       const void* mediaCrit, omfInt32 openMode, omfInt32 compEnable,
                       omfMediaHdl_t* media);
omfErr_t omfmLocatorFailureCallback(omfHdl_t file, omfLocatorFailureCB callback);
omfErr_t omfmSetBlockingSize(omfMediaHdl_t media, omfInt32 size);

// ---- moving samples ----
omfErr_t omfmWriteDataSamples(omfMediaHdl_t media, omfUInt32 numSamples, void* buffer,
                              omfUInt32 bufSize);
omfErr_t omfmReadDataSamples(omfMediaHdl_t media, omfUInt32 numSamples, omfUInt32 bufSize,
                             void* buffer, omfUInt32* bytesRead);
omfErr_t omfmWriteMultiSamples(omfMediaHdl_t media, omfInt16 numXfers, omfmMultiXfer_t* xfers);
omfErr_t omfmReadMultiSamples(omfMediaHdl_t media, omfInt16 numXfers, omfmMultiXfer_t* xfers);
omfErr_t omfmWriteRawData(omfMediaHdl_t media, omfUInt32 numSamples, void* buffer,
                          omfUInt32 bufSize);
omfErr_t omfmReadRawData(omfMediaHdl_t media, omfUInt32 numSamples, omfUInt32 bufSize, void* buffer,
                         omfUInt32* bytesRead, omfUInt32* samplesRead);
omfErr_t omfmGotoFrameNumber(omfMediaHdl_t media, omfInt64 frameNum);
omfErr_t omfmGotoShortFrameNumber(omfMediaHdl_t media, omfInt32 frameNum);

// ---- information ----
omfErr_t omfmGetSampleCount(omfMediaHdl_t media, omfLength_t* count);
omfErr_t omfmGetAudioInfo(omfMediaHdl_t media, omfRational_t* rate, omfInt32* sampleSize,
                          omfInt32* numChannels);
omfErr_t omfmGetAudioInfoArray(omfMediaHdl_t media, omfAudioMemOp_t* ops);
omfErr_t omfmPutAudioInfoArray(omfMediaHdl_t media, omfAudioMemOp_t* ops);
omfErr_t omfmSetAudioMemFormat(omfMediaHdl_t media, omfAudioMemOp_t* ops);
omfErr_t omfmGetLargestSampleSize(omfMediaHdl_t media, omfDDefObj_t mediaKind, omfInt32* size);
omfErr_t omfmIsMediaContiguous(omfMediaHdl_t media, omfBool* contiguous);
omfErr_t omfmMobGetMediaDescription(omfHdl_t file, omfMobObj_t mob, omfObject_t* mdes);
omfBool omfmIsMediaDataPresent(omfHdl_t file, omfUID_t fileMobID, omfBool raw);
// ---- video and the rest of the media information ----
omfErr_t omfmVideoMediaCreate(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                              omfObject_t fileMob, omfInt32 compEnable, omfRational_t editRate,
                              omfInt32 storedHeight, omfInt32 storedWidth, omfInt32 frameLayout,
                              omfRational_t aspectRatio, omfMediaHdl_t* media);
omfErr_t omfmMediaMultiOpen(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                            const void* mediaCrit, omfInt32 openMode, omfInt32 compEnable,
                            omfMediaHdl_t* media);
// Video format lists are omfVideoMemOp_t arrays (OMMediaMobs.h).
omfErr_t omfmGetVideoInfoArray(omfMediaHdl_t media, void* ops);
omfErr_t omfmPutVideoInfoArray(omfMediaHdl_t media, void* ops);
omfErr_t omfmSetVideoMemFormat(omfMediaHdl_t media, void* ops);
omfErr_t omfmGetVideoInfo(omfMediaHdl_t media, omfInt32* frameLayout, omfInt32* width,
                          omfInt32* height, omfRational_t* editRate, omfInt16* bitsPerPixel,
                          omfInt32* item1);
omfErr_t omfmGetDisplayRect(omfMediaHdl_t media, omfInt32 rect[4]);
omfErr_t omfmSetDisplayRect(omfMediaHdl_t media, const omfInt32 rect[4]);
omfErr_t omfmGetSampledRect(omfMediaHdl_t media, omfInt32 rect[4]);
omfErr_t omfmSetSampledRect(omfMediaHdl_t media, const omfInt32 rect[4]);
omfErr_t omfmGetVideoTopField(omfMediaHdl_t media, omfInt32* topField);
omfErr_t omfmSetVideoLineMap(omfMediaHdl_t media, omfInt16 startLine, omfInt32 selector);
omfErr_t omfmWriteDataLines(omfMediaHdl_t media, omfInt32 numLines, void* buffer,
                            omfInt32* bytesWritten);
omfErr_t omfmReadDataLines(omfMediaHdl_t media, omfInt32 numLines, omfInt32 bufSize, void* buffer,
                           omfInt32* bytesRead);
// A JPEG table set of one component (0 luminance, else chrominance).
typedef struct {
  omfInt32 component;
  omfUInt8* quantTable;
  omfUInt8* acTable;
  omfUInt8* dcTable;
  omfInt16 quantLength;
  omfInt16 acLength;
  omfInt16 dcLength;
} omfJPEGTables_t;

// Tables for the frames a JPEG media writes next: quantization (64 bytes,
// zigzag order), AC and DC Huffman tables (16 counts, then the values).
omfErr_t omfmSetJPEGTables(omfMediaHdl_t media, omfInt32 component, omfUInt8* quantTable,
                           omfUInt8* acTable, omfUInt8* dcTable, omfInt16 quantLength,
                           omfInt16 acLength, omfInt16 dcLength);
omfErr_t omfmSetAudioCompressParms(omfMediaHdl_t media, omfInt16 value);
omfErr_t omfmGetAudioCompressParms(omfMediaHdl_t media, omfInt16* value);
omfErr_t omfmCodecSendPrivateData(omfMediaHdl_t media, omfInt32 size, void* data);
omfErr_t omfmGetPrivateMediaData(omfMediaHdl_t media, omfInt32 size, void* data);
omfErr_t omfmGetNumChannels(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                            const void* mediaCrit, omfDDefObj_t mediaKind, omfInt16* count);
omfErr_t omfmGetSampleFrameSize(omfMediaHdl_t media, omfDDefObj_t mediaKind, omfPosition_t frameNum,
                                omfLength_t* size);
omfErr_t omfmGetMediaFilePos(omfMediaHdl_t media, omfInt64* position);
omfErr_t omfmGetNumMediaSegments(omfMediaHdl_t media, omfInt32* count);
omfErr_t omfmGetMediaSegmentInfo(omfMediaHdl_t media, omfInt32 index, omfInt64* start,
                                 omfInt64* length, omfInt64* dataStart, omfInt64* dataLength);

// Attaches a media file outside the interchange file (named by locator data
// as for omfsOpenRawFile) to a file mob: its header becomes the descriptor's.
omfErr_t omfmImportRawRef(omfHdl_t file, omfObject_t fileMob, const void* locatorData,
                          omfInt32 size);

// Set-up shared by every create and open: a cleared handle on the file's
// list of open media, with its stream and codec copy. A create or open that
// fails afterwards hands it to omfmMediaAbandon, which takes it off the list
// and frees it.
omfErr_t omfmMediaSetup(omfHdl_t file, omfMobObj_t fileMob, omfMediaHdl_t* result);
void omfmMediaAbandon(omfMediaHdl_t media);

// Whether the file has media open for writing (created or appending).
omfBool omfmFileHasWriteMedia(omfHdl_t file);

// Splits a frame count into timecode fields (drop-frame when drop is set).
omfErr_t omfmFramesToTimecodeFields(omfUInt32 frames, omfUInt16 fps, omfBool drop, omfUInt16* hours,
                                    omfUInt16* minutes, omfUInt16* seconds, omfUInt16* framesField);

#ifdef __cplusplus
}  // extern "C"
#endif
