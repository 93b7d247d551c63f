#include "interchange/OMMedia.h"

#include "interchange/OMInterchangeFile.h"
#include "interchange/OMIterators.h"
#include "interchange/OMMobBuild.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMInt64.h"
#include "storage/toolkit/OMInterchangeHooks.h"
#include "storage/toolkit/OMSession.h"

#include <cstdlib>
#include <new>

namespace {

constexpr omfUInt32 kMediaMagic = OMF_FOURCC('M', 'D', 'I', 'A');
constexpr const char* kSource = "omMedia.cpp";

omfErr_t FileOpened(omfHdl_t) { return OM_ERR_NONE; }
void SessionEnding(omfSessionHdl_t) {}

omfErr_t CheckRawFile(omfHdl_t file) {
  omfStreamRec stream;
  omfErr_t status = omfmStreamOpen(file, file, &stream, nullptr, 0, 0);
  if (status != OM_ERR_NONE)
    return status;
  return omfmStreamClose(&stream);
}

void FreeMedia(omfMediaHdl_t media) {
  if (media->stream != nullptr) {
    if (media->stream->cookie != 0)
      omfmStreamClose(media->stream);
    delete media->stream;
  }
  delete[] media->channels;
  std::free(media->variety);
  delete media->pvt;
  media->cookie = 0;
  delete media;
}

// Takes the handle off its file's list; true when it was there.
bool Unlink(omfMediaHdl_t media) {
  omfHdl_t file = media->mainFile;
  if (file == nullptr)
    return false;
  for (omfMediaHdl_t* at = &file->topMedia; *at != nullptr; at = &(*at)->pvt->nextOpenMedia) {
    if (*at == media) {
      *at = media->pvt->nextOpenMedia;
      media->pvt->nextOpenMedia = nullptr;
      return true;
    }
    if ((*at)->pvt == nullptr)
      break; // a damaged entry ends the walk
  }
  return false;
}

} // namespace

extern "C" {

void omfmInstallToolkitHooks(void) {
  omfsInterchangeHooks hooks = {};
  hooks.mediaInit = omfmInit;
  hooks.datakindNew = omfiDatakindNew;
  hooks.datakindLookup = omfiDatakindLookup;
  hooks.mobCacheAddMob = omfsMobCacheAddMob;
  hooks.mobCacheAddTrack = omfsMobCacheAddTrack;
  hooks.mobCacheDispose = omfsMobCacheDisposeRecord;
  hooks.trackTypeToDatakind = omfiTrackTypeToDatakind;
  hooks.patch1xMobs = omfmPatch1xMobs;
  hooks.checkRawFile = CheckRawFile;
  hooks.writeMediaOpen = omfmFileHasWriteMedia;
  hooks.fileClosing = omfmFileRecordRelease;
  omfsSetInterchangeHooks(&hooks);
}

omfErr_t omfmInit(omfSessionHdl_t session) {
  if (session == nullptr || session->magic != kOmfSessionMagic)
    return OM_ERR_BAD_SESSION;
  omfmInstallToolkitHooks();
  // The codec registry and JPEG tables join here when the codecs do.
  session->mediaLayerReady = 1;
  session->fileOpenedHook = FileOpened;
  session->sessionEndHook = SessionEnding;
  return OM_ERR_NONE;
}

omfErr_t omfmMediaSetup(omfHdl_t file, omfMobObj_t fileMob, omfMediaHdl_t* result) {
  if (result == nullptr)
    return OM_ERR_NULL_PARAM;
  *result = nullptr;
  if (!omfsIsFileHandle(file))
    return OM_ERR_BAD_FHDL;
  if (!file->session->mediaLayerReady)
    return OM_ERR_MEDIA_NOT_INIT;
  auto* media = new (std::nothrow) omfMediaRec();
  auto* pvt = new (std::nothrow) omfMediaCodecCopy_t();
  auto* stream = new (std::nothrow) omfStreamRec();
  if (media == nullptr || pvt == nullptr || stream == nullptr) {
    delete media;
    delete pvt;
    delete stream;
    omfRegErrDebug(file, OM_ERR_NO_MEMORY, kSource, __LINE__);
    return OM_ERR_NO_MEMORY;
  }
  media->mainFile = file;
  media->dataFile = file;
  media->cookie = kMediaMagic;
  media->openType = kMediaModeUnset;
  media->mediaKind = file->nilKind;
  media->pictureKind = file->pictureKind;
  media->soundKind = file->soundKind;
  media->fileMob = fileMob;
  pvt->repeatLength = 1;
  media->pvt = pvt;
  media->stream = stream;
  pvt->nextOpenMedia = file->topMedia;
  file->topMedia = media;
  file->closeMediaProc = omfmMediaClose;
  *result = media;
  return OM_ERR_NONE;
}

void omfmMediaAbandon(omfMediaHdl_t media) {
  if (media == nullptr || media->cookie != kMediaMagic)
    return;
  Unlink(media);
  FreeMedia(media);
}

omfErr_t omfmMediaClose(omfMediaHdl_t media) {
  if (media == nullptr || media->cookie != kMediaMagic || media->pvt == nullptr)
    return OM_ERR_BAD_MEDIA_HDL;
  omfHdl_t file = media->mainFile;
  if (!omfsIsFileHandle(file))
    return OM_ERR_BAD_FHDL;
  if (!file->session->mediaLayerReady)
    return OM_ERR_MEDIA_NOT_INIT;
  omfErr_t status = OM_ERR_NONE;
  if (media->pvt->interfaceVersion != 0 && media->pvt->close != nullptr)
    status = media->pvt->close(media);
  // Lengths are written back into the mobs by the media writers' close, which
  // arrives with the codecs. Whatever the codec answered, the handle leaves
  // the file's list: closing the file closes media until the list is empty.
  Unlink(media);
  if (media->dataFile != nullptr && media->dataFile != file && omfsIsFileHandle(media->dataFile))
    omfsCloseFile(media->dataFile);
  FreeMedia(media);
  if (status != OM_ERR_NONE)
    omfRegErrDebug(file, status, kSource, __LINE__);
  return status;
}

omfBool omfmFileHasWriteMedia(omfHdl_t file) {
  if (!omfsIsFileHandle(file))
    return 0;
  for (omfMediaHdl_t m = file->topMedia; m != nullptr && m->pvt != nullptr;
       m = m->pvt->nextOpenMedia)
    if (m->openType == kMediaCreated || m->openType == kMediaOpenAppend)
      return 1;
  return 0;
}

omfErr_t omfmFramesToTimecodeFields(omfUInt32 frames, omfUInt16 fps, omfBool drop,
                                    omfUInt16* hours, omfUInt16* minutes, omfUInt16* seconds,
                                    omfUInt16* framesField) {
  return omfsFramesToTimecodeFields(frames, fps, drop, hours, minutes, seconds, framesField);
}

} // extern "C"
