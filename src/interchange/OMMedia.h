// Media handles: the samples of a file mob, moved through its codec and
// stream. This part holds the handle, its place on the file's list of open
// media, closing, and the start of a session's media layer.
#pragma once

#include "interchange/OMStream.h"
#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef omfInt32 omfMediaOpenMode_t;
enum { kMediaOpenRead = 0, kMediaCreated = 1, kMediaOpenAppend = 2, kMediaModeUnset = 3 };

typedef struct {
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
typedef struct {
  omfInt32 interfaceVersion = 0;
  omfErr_t (*close)(omfMediaHdl_t media) = nullptr;
  omfMediaHdl_t nextOpenMedia = nullptr;
  omfInt64 repeatLength = 0;
} omfMediaCodecCopy_t;

struct omfMediaRec {
  omfMobObj_t masterMob = nullptr;
  omfTrackID_t masterTrackID = 0;
  omfMobObj_t fileMob = nullptr;
  omfObject_t mdes = nullptr;
  omfObject_t dataObj = nullptr;
  void* userData = nullptr; // the codec's own state
  omfInt16 numChannels = 0;
  omfSubChannel_t* channels = nullptr;
  omfInt16 physicalOutChan = 0;
  omfInt64 dataStart = 0;
  char* variety = nullptr;
  omfInt32 compEnable = 0;
  omfHdl_t dataFile = nullptr;
  omfHdl_t mainFile = nullptr;
  omfUInt32 cookie = 0; // 'MDIA'
  omfMediaOpenMode_t openType = kMediaModeUnset;
  omfDDefObj_t mediaKind = nullptr;
  omfDDefObj_t pictureKind = nullptr;
  omfDDefObj_t soundKind = nullptr;
  omfStream_t stream = nullptr;
  omfMediaCodecCopy_t* pvt = nullptr;
};

omfErr_t omfmInit(omfSessionHdl_t session);
// Installs the interchange functions the toolkit core calls (datakinds,
// mob cache, raw files, media checks) and the media layer's start that the
// compatibility layer calls. omfmInit does it too.
void omfmInstallToolkitHooks(void);

omfErr_t omfmMediaClose(omfMediaHdl_t media);

// Set-up shared by every create and open: a cleared handle on the file's
// list of open media, with its stream and codec copy. A create or open that
// fails afterwards hands it to omfmMediaAbandon, which takes it off the list
// and frees it.
omfErr_t omfmMediaSetup(omfHdl_t file, omfMobObj_t fileMob, omfMediaHdl_t* result);
void omfmMediaAbandon(omfMediaHdl_t media);

// Whether the file has media open for writing (created or appending).
omfBool omfmFileHasWriteMedia(omfHdl_t file);

// Splits a frame count into timecode fields (drop-frame when drop is set).
omfErr_t omfmFramesToTimecodeFields(omfUInt32 frames, omfUInt16 fps, omfBool drop,
                                    omfUInt16* hours, omfUInt16* minutes, omfUInt16* seconds,
                                    omfUInt16* framesField);

#ifdef __cplusplus
} // extern "C"
#endif
