/*
 * Creates, opens and closes media handles and moves samples through them, leaving the sample
 * format to the codec bound to the handle. A create or open sets up the handle, fills its channel
 * records, picks a codec and starts it; transfer and information calls check the handle and pass
 * the work to that codec. Open handles form a list headed by the file's topMedia. Closing takes
 * the handle off that list first, then ends the codec, writes the final lengths and frees the
 * handle. omfmInit must succeed for the session before media can be created or opened.
 */
#include "interchange/OMProps.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaChoice.h"

#include "interchange/OMCompBuild.h"
#include "interchange/OMInterchangeFile.h"
#include "interchange/OMMediaMobs.h"
#include "interchange/OMIterators.h"
#include "interchange/OMMobBuild.h"
#include "interchange/OMLocal.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMInt64.h"
#include "storage/toolkit/OMInterchangeHooks.h"
#include "storage/toolkit/OMSession.h"
#include "storage/toolkit/OMTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <new>

namespace {

using namespace omfx::prop;

constexpr omfx::Source kMediaSource{"omMedia.cpp"};

// Installed by omfmInit as the session's file-opened hook; an opened file needs no work here, so
// it just agrees.
omfErr_t FileOpened(omfHdl_t) { return OM_ERR_NONE; }

using omfx::Is1x;

bool MediaOK(omfMediaHdl_t media) {
  return media != nullptr && media->cookie == omfx::kMediaMagic && media->pvt != nullptr;
}

// The common checks of the calls that take a media handle.
omfErr_t CheckMedia(omfMediaHdl_t media) {
  // The order matters: the handle has to pass before mainFile is read, and the file before its
  // session is.
  if (!MediaOK(media)) return OM_ERR_BAD_MEDIA_HDL;
  if (!omfsIsFileHandle(media->mainFile)) return OM_ERR_BAD_FHDL;
  if (!media->mainFile->session->mediaLayerReady) return OM_ERR_MEDIA_NOT_INIT;
  return OM_ERR_NONE;
}

// The same readiness test for calls that start from a file. It just returns the code; the callers
// report it with no file, since the handle may not be a live one.
omfErr_t CheckFileReady(omfHdl_t file) {
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  return file->session->mediaLayerReady ? OM_ERR_NONE : OM_ERR_MEDIA_NOT_INIT;
}

// The codec record is copied into the handle's private part. A nonzero interfaceVersion later
// tells omfmMediaClose that there is a codec to close, so a handle that fails before this point is
// dropped without a codec call.
void BindCodec(omfMediaHdl_t media, const omfCodecRec_t& codec) {
  media->pvt->codec = codec;
  media->pvt->interfaceVersion = codec.rev;
  media->pvt->close = codecClose;
}

// The codec a file mob's descriptor names ("ID" or "ID:variety"), or the
// one chosen for the descriptor when it names none.
omfErr_t ChooseCodec(omfMediaHdl_t media, bool firstOfClass) {
  // firstOfClass matters only for a descriptor that names no codec; it is handed on inverted to
  // omfmCodecForDescriptor. A raw file and a named codec take no notice of it.
  omfHdl_t file = media->mainFile;
  char id[64] = {};
  omfCodecRec_t codec = {};
  if (file->isRaw) {
    // A raw file has no descriptor: its codec is the one it was opened with.
    if (!omfmCodecFindByID(file->session, file->rawCodecID.c_str(), &codec))
      return OM_ERR_CODEC_INVALID;
    BindCodec(media, codec);
    return OM_ERR_NONE;
  }
  if (omfsReadString(file, media->mdes, kPropKitCodecID, id, sizeof id) == OM_ERR_NONE) {
    // An ID such as "ABC:xy" is cut at the colon: "ABC" is looked up as the codec and "xy" is kept
    // as the variety. Without a colon the variety stays null.
    if (char* colon = std::strchr(id, ':')) {
      *colon = 0;
      // The handle owns this string and FreeMedia releases it with free(), so it has to come from
      // malloc and not from new.
      media->variety = static_cast<char*>(std::malloc(std::strlen(colon + 1) + 1));
      if (media->variety == nullptr) return OM_ERR_NO_MEMORY;
      std::strcpy(media->variety, colon + 1);
    }
    // A codec that is named but not registered is an error. There is no falling back to a codec
    // chosen by descriptor, which could misread the data.
    if (!omfmCodecFindByID(file->session, id, &codec)) return OM_ERR_CODEC_INVALID;
  } else if (omfErr_t e = omfmCodecForDescriptor(file, media->mdes, !firstOfClass, &codec)) {
    return e;
  }
  BindCodec(media, codec);
  return OM_ERR_NONE;
}

// A track of the file mob for each channel, made as a nil reference when
// the mob has none yet.
omfErr_t EnsureFileMobTrack(omfHdl_t file, omfObject_t fileMob, omfTrackID_t trackID,
                            omfDDefObj_t kind, omfRational_t rate) {
  omfTrackObj_t track = nullptr;
  omfErr_t status = omfiMobFindTrackByID(file, fileMob, trackID, &track);
  // Only a missing track is made. Any other lookup error goes back to the caller, and a track that
  // exists keeps its own kind and rate. The new track's length is provisional: WriteLengths sets
  // the real one on close.
  if (status == OM_ERR_TRACK_NOT_FOUND)
    status = omfmMobAddNilReference(file, fileMob, trackID, 1, kind, rate);
  return status;
}

// The rate of a file mob's tracks: the rate it was made with.
omfRational_t FileMobRate(omfHdl_t file, omfObject_t fileMob, omfRational_t fallback) {
  omfUID_t id = {};
  // A 1.x mob carries its rate as a property. For later revisions the rate comes from the mob
  // cache, found by mob ID, and a cached rate with a zero numerator or denominator counts as not
  // known. In either case the fallback is used when nothing is found.
  if (Is1x(file)) {
    omfRational_t rate = {};
    if (omfsReadExactEditRate(file, fileMob, kOmPropEditRate1x, &rate) == OM_ERR_NONE) return rate;
    return fallback;
  }
  if (omfsReadUID(file, fileMob, kOmPropMobID, &id) == OM_ERR_NONE)
    if (omfMobCacheRec_t* rec = omfsMobCacheFind(file, id);
        rec != nullptr && rec->sampleRate.denominator != 0 && rec->sampleRate.numerator != 0)
      return rec->sampleRate;
  return fallback;
}

// The media data object of a new media, entered in the head's lists and the
// file's media-data table.
omfErr_t MakeMediaData(omfMediaHdl_t media, bool enterInTable) {
  omfHdl_t file = media->mainFile;
  omfCodecInfo_t info = {};
  // The codec decides the class of the data object. Its class ID is four characters with no
  // terminator, which is why cls has a fifth, zeroed byte.
  omfErr_t status = omfmCodecGetInfo(&media->pvt->codec, nullptr, 0, &info);
  if (status != OM_ERR_NONE) return status;
  char cls[5] = {};
  std::memcpy(cls, info.dataClassID, 4);
  omfUID_t id = {};
  omfObject_t head = nullptr;
  omfTimeStamp_t now = {};
  omfsGetDateTime(&now);
  // The chain stops at the first failure, so the object is not made unless the mob's ID and the
  // head object are both at hand.
  if ((status = omfsReadUID(file, media->fileMob, kOmPropMobID, &id)) != OM_ERR_NONE ||
      (status = omfsGetHeadObject(file, &head)) != OM_ERR_NONE ||
      (status = omfsObjectNew(file, cls, &media->dataObj)) != OM_ERR_NONE)
    return status;
  // A 1.x head links mob and data through an index entry holding the ID and the object, and also
  // lists the object in its spine. Later revisions keep the mob ID in the data object itself and
  // need just the head's media data list.
  if (Is1x(file)) {
    omfObjIndexElement_t entry = {id, media->dataObj};
    if ((status = omfsWriteTimeStamp(file, head, kPropLastModified1x, now)) == OM_ERR_NONE &&
        (status = omfsAppendObjIndex(file, head, kPropMediaData1x, &entry)) == OM_ERR_NONE)
      status = omfsAppendObjRefArray(file, head, kOmPropObjectSpine, media->dataObj);
  } else {
    if ((status = omfsWriteTimeStamp(file, head, kPropLastModified2x, now)) == OM_ERR_NONE &&
        (status = omfsWriteUID(file, media->dataObj, kPropMDATMobID, id)) == OM_ERR_NONE)
      status = omfsAppendObjRefArray(file, head, kPropMediaData2x, media->dataObj);
  }
  // CoreOpen finds the data through this table, keyed by the file mob's ID. With the replace flag,
  // new data for a mob already in the table takes the place of the old entry.
  if (status == OM_ERR_NONE && enterInTable)
    status = omfsTableAddUID(file->mdata, id, media->dataObj, kOmTableDupReplace);
  return status;
}

// Where a file mob's media lies: this file when its media-data table holds
// the mob, else the file a locator names, else what the locator-failure
// callback gives. None when nothing holds it.
omfHdl_t LocateMediaData(omfHdl_t file, omfObject_t fileMob, omfObject_t mdes, omfUID_t id) {
  if (file->mdata != nullptr && omfsTableIncludesUID(file->mdata, id)) return file;
  // The flag starts at 1 and keeps that value when the property cannot be read. Locators are
  // therefore opened only when the descriptor plainly says that its media is not in an interchange
  // file.
  omfBool isOMFI = 1;
  omfsReadBoolean(file, mdes, kPropIsOMFI, &isOMFI);
  omfInt32 n = omfsLengthObjRefArray(file, mdes, kPropLocator);
  for (omfInt32 i = 1; i <= n; i++) {
    omfObject_t loc = nullptr;
    // Locators are numbered from 1. One that cannot be read is passed over so that a later one
    // still gets its chance.
    if (omfsGetNthObjRefArray(file, mdes, kPropLocator, &loc, i) != OM_ERR_NONE) continue;
    std::string path = omfx::LocatorPath(file, loc);
    if (path.empty() || isOMFI)
      continue;  // interchange files named by locators are not opened here
    // The length handed over counts the terminating zero. The first path that opens wins, without
    // a look at its contents. The opened file then belongs to the media handle, which closes it on
    // a failed open or on close.
    omfHdl_t raw = nullptr;
    if (omfsOpenRawFile(path.c_str(), omfInt32(path.size() + 1), file->session, &raw) ==
        OM_ERR_NONE)
      return raw;
  }
  omfInterchangeFileRec* rec = omfmFileRecord(file);
  if (rec != nullptr && rec->locatorFailure != nullptr) {
    // The callback's answer is checked before it is used: it must be a live file that is raw or
    // whose table holds this mob. Anything else counts as not found. A file accepted here is
    // closed along with the media when it differs from the main file.
    omfHdl_t other = rec->locatorFailure(file, fileMob);
    if (omfsIsFileHandle(other) &&
        (other->isRaw || (other->mdata != nullptr && omfsTableIncludesUID(other->mdata, id))))
      return other;
  }
  return nullptr;
}

// The first file mob down a master mob's track: its source clips are
// followed mob by mob. A chain longer than any real one, or one that comes
// back to itself, ends with an error instead of looping.
omfErr_t FindFileMob(omfHdl_t file, omfMobObj_t mob, omfTrackID_t trackID, omfObject_t* fileMob,
                     const omfMediaCriteria_s* criteria = nullptr) {
  *fileMob = nullptr;
  // At most 64 mobs are looked at. The test for a file mob comes first in each round, so a call
  // that starts on a file mob returns it at once and never looks at the track.
  for (int depth = 0; depth < 64; depth++) {
    omfErr_t status = OM_ERR_NONE;
    if (omfiIsAFileMob(file, mob, &status)) {
      *fileMob = mob;
      return OM_ERR_NONE;
    }
    omfTrackObj_t track = nullptr;
    omfSegObj_t segment = nullptr;
    if ((status = omfiMobFindTrackByID(file, mob, trackID, &track)) != OM_ERR_NONE ||
        (status = omfiMobSlotGetInfo(file, track, nullptr, &segment)) != OM_ERR_NONE)
      return status;
    if (omfiIsASequence(file, segment, nullptr)) {
      // Only the first component of a sequence is followed. The iterator is disposed of before the
      // status is tested, so a failed step does not leave it behind.
      omfIterHdl_t iter = nullptr;
      omfCpntObj_t first = nullptr;
      if ((status = omfiIteratorAlloc(file, &iter)) != OM_ERR_NONE) return status;
      status = omfiSequenceGetNextCpnt(iter, segment, nullptr, nullptr, &first);
      omfiIteratorDispose(file, iter);
      if (status != OM_ERR_NONE) return status;
      segment = first;
    }
    // A media group: the representation the criteria pick.
    if (omfsIsTypeOf(file, segment, "MGRP", &status)) {
      omfObject_t choice = nullptr;
      if ((status = omfx::ChooseRepresentation(file, segment, criteria, &choice)) != OM_ERR_NONE)
        return status;
      // Choosing can succeed and still pick nothing; that is reported as media not found and must
      // not reach the source clip test below with a null segment.
      if (choice == nullptr) return OM_ERR_MEDIA_NOT_FOUND;
      segment = choice;
    }
    if (!omfiIsASourceClip(file, segment, nullptr)) return OM_ERR_NOT_SOURCE_CLIP;
    omfSourceRef_t ref = {};
    if ((status = omfiSourceClipGetRef(file, segment, &ref)) != OM_ERR_NONE) return status;
    // Source IDs 0.0.0 and 1.0.1 are taken as the end of the chain. Reaching either one means that
    // no file mob lies below, so the reference is not resolved.
    if ((ref.sourceID.prefix == 0 && ref.sourceID.major == 0 && ref.sourceID.minor == 0) ||
        (ref.sourceID.prefix == 1 && ref.sourceID.major == 0 && ref.sourceID.minor == 1))
      return OM_ERR_TRAVERSAL_FAILED;
    if ((status = omfiSourceClipResolveRef(file, segment, &mob)) != OM_ERR_NONE) return status;
    // Mob and track ID move on together: the next round looks in the mob just resolved for the
    // track that the clip named, which need not have the number of the track above it.
    trackID = ref.sourceTrackID;
  }
  return OM_ERR_TRAVERSAL_FAILED;
}

// Writes the samples counted back into the descriptor and the mobs.
omfErr_t WriteLengths(omfMediaHdl_t media) {
  // Called on close for media that was written. The sample count lives in the channel records
  // until then, and here it reaches the descriptor, the file mob and the master mob.
  omfHdl_t file = media->mainFile;
  omfErr_t status = OM_ERR_NONE;
  // The first channel's rate is the starting value and stays in use when the descriptor's own rate
  // cannot be read.
  omfRational_t sampleRate = media->channels[0].sampleRate;
  if (Is1x(file))
    omfsReadExactEditRate(file, media->mdes, kPropSampleRate, &sampleRate);
  else
    omfsReadRational(file, media->mdes, kPropSampleRate, &sampleRate);
  // Every channel writes the same descriptor length: channels of one media
  // move together, so the last one written stands for all.
  for (omfInt16 i = 0; i < media->numChannels && status == OM_ERR_NONE; i++)
    status = Is1x(file) ? omfsWriteInt32(file, media->mdes, kPropMDFLLength,
                                         omfInt32(media->channels[i].numSamples))
                        : omfsWriteLength(file, media->mdes, kPropMDFLLength,
                                          media->channels[i].numSamples);
  if (status != OM_ERR_NONE) return status;
  // The file mob's tracks and the master mob's tracks take the length in
  // their own edit rates.
  auto fitTracks = [&](omfMobObj_t mob) -> omfErr_t {
    // Media may have been created without a master mob; there is then nothing to fit, and that is
    // not an error.
    if (mob == nullptr) return OM_ERR_NONE;
    omfIterHdl_t iter = nullptr;
    omfErr_t s = omfiIteratorAlloc(file, &iter);
    omfObject_t track = nullptr;
    omfInt32 groupLength = 0;
    while (s == OM_ERR_NONE && omfiMobGetNextTrack(iter, mob, nullptr, &track) == OM_ERR_NONE) {
      omfRational_t rate = {};
      omfSegObj_t segment = nullptr;
      // The sample count is converted from the sample rate to the track's edit rate and rounded
      // down. 48100 samples at 48000/1 on a track at 25/1 come to 25.05 edit units and are written
      // as 25, so the track never claims a unit that is not fully there.
      omfPosition_t length = 0;
      if ((s = omfiTrackGetInfo(file, mob, track, &rate, 0, nullptr, nullptr, nullptr, &segment)) !=
              OM_ERR_NONE ||
          (s = omfiConvertEditRate(sampleRate.numerator, sampleRate.denominator,
                                   media->channels[0].numSamples, rate.numerator, rate.denominator,
                                   kRoundFloor, &length)) != OM_ERR_NONE)
        break;
      // A 1.x file keeps 32-bit lengths, written only into segments that are clips. The longest
      // track is remembered as well, because a 1.x mob has a group length of its own: tracks of 25
      // and 30 units give 30.
      if (Is1x(file)) {
        if (omfsIsTypeOf(file, segment, "CLIP", &s))
          s = omfsWriteInt32(file, segment, kOmPropClipLength, omfInt32(length));
        groupLength = std::max<omfInt32>(groupLength, omfInt32(length));
      } else {
        s = omfsWriteLength(file, segment, kOmPropLength2x, length);
      }
    }
    // A break out of the loop also arrives here, so the iterator is released on failure as well as
    // at the end of the walk.
    omfiIteratorDispose(file, iter);
    if (s == OM_ERR_NONE && Is1x(file))
      s = omfsWriteInt32(file, mob, kOmPropGroupLength, groupLength);
    return s;
  };
  // The master mob is touched only after the file mob has been fitted without error.
  status = fitTracks(media->fileMob);
  if (status == OM_ERR_NONE) status = fitTracks(media->masterMob);
  return status;
}

omfErr_t CoreOpen(omfHdl_t file, omfObject_t fileMob, omfTrackID_t firstTrack, omfInt32 mode,
                  omfDDefObj_t mediaKind, omfInt32 compEnable, omfMediaHdl_t* result) {
  // Builds a handle on existing media. Each stage runs only while the status is clean, and every
  // failure after the setup meets in one cleanup block near the end, so a new stage must set
  // status and not return by itself.
  if (fileMob == nullptr) return OM_ERR_BAD_FILE_MOB;
  omfMediaHdl_t media = nullptr;
  omfErr_t status = omfmMediaSetup(file, fileMob, &media);
  if (status != OM_ERR_NONE) return status;
  // Mode 1 opens for appending; any other value opens for reading.
  media->openType = mode == 1 ? kMediaOpenAppend : kMediaOpenRead;
  media->compEnable = compEnable;
  media->mediaKind = mediaKind;
  // For reading, the track number doubles as the channel to take: SingleTransfer uses it as the
  // sub-track, so opening track 2 of a stereo recording reads the second channel.
  media->physicalOutChan = omfInt16(firstTrack);
  omfInt16 n = 0;
  omfUID_t id = {};
  // A channel count of zero means that the file mob has no media of the wanted kind, which is
  // reported as a wrong data kind. It also keeps the code below from using channels[0] of an empty
  // array.
  if ((status = omfmMobGetMediaDescription(file, fileMob, &media->mdes)) == OM_ERR_NONE &&
      (status = codecGetNumChannels(file, fileMob, mediaKind, &n)) == OM_ERR_NONE && n <= 0)
    status = OM_ERR_INVALID_DATAKIND;
  if (status == OM_ERR_NONE) {
    media->channels = new (std::nothrow) omfSubChannel_t[n];
    if (media->channels == nullptr) status = OM_ERR_NO_MEMORY;
  }
  if (status == OM_ERR_NONE) {
    media->numChannels = n;
    omfRational_t rate = {};
    if (Is1x(file))
      omfsReadExactEditRate(file, media->mdes, kPropSampleRate, &rate);
    else
      omfsReadRational(file, media->mdes, kPropSampleRate, &rate);
    // Track IDs run on from firstTrack while physical channels count from 1. With firstTrack 3 and
    // two channels, the records hold tracks 3 and 4 on channels 1 and 2. The sample counts start
    // at 0.
    for (omfInt16 i = 0; i < n; i++)
      media->channels[i] = {0, mediaKind, firstTrack + i, omfInt16(i + 1), rate, 0, 0};
    status = omfsReadUID(file, fileMob, kOmPropMobID, &id);
  }
  if (status == OM_ERR_NONE) {
    media->dataFile = LocateMediaData(file, fileMob, media->mdes, id);
    if (media->dataFile == nullptr) {
      // Puts the main file back, so the cleanup below sees no separate data file to close.
      media->dataFile = file;
      status = OM_ERR_MEDIA_NOT_FOUND;
    }
  }
  if (status == OM_ERR_NONE) status = ChooseCodec(media, false);
  // A raw data file has no objects, so there is no media data object to look up and dataObj stays
  // null.
  if (status == OM_ERR_NONE && !media->dataFile->isRaw) {
    omfHdl_t data = media->dataFile;
    media->dataObj = static_cast<omfObject_t>(omfsTableUIDLookupPtr(data->mdata, id));
    if (media->dataObj == nullptr && id.prefix == 444) {
      // Media made by an older writer is kept under a different prefix.
      omfUID_t alt = id;
      alt.prefix = 1;
      media->dataObj = static_cast<omfObject_t>(omfsTableUIDLookupPtr(data->mdata, alt));
    }
    if (media->dataObj == nullptr) status = OM_ERR_MEDIA_NOT_FOUND;
  }
  if (status == OM_ERR_NONE) status = codecOpen(media);
  // Frames are numbered from 1, so appending starts one past the last: after 100 samples the codec
  // is moved to frame 101. This has to follow codecOpen, as the channel records were set up with a
  // count of 0.
  if (status == OM_ERR_NONE && media->openType == kMediaOpenAppend)
    status = codecSetFrameNum(media, media->channels[0].numSamples + 1);
  if (status != OM_ERR_NONE) {
    // The codec's own state goes with it; the handle leaves the file's list.
    if (media->userData != nullptr && media->pvt->interfaceVersion == kCodecInterfaceVersion)
      codecClose(media);
    // Must come before omfmMediaAbandon, which frees the handle that holds dataFile. The caller's
    // own file is left open.
    if (media->dataFile != file && omfsIsFileHandle(media->dataFile))
      omfsCloseFile(media->dataFile);
    omfmMediaAbandon(media);
    return status;
  }
  *result = media;
  return OM_ERR_NONE;
}

omfErr_t SingleTransfer(omfMediaHdl_t media, bool write, omfInt32 mode, omfUInt32 numSamples,
                        void* buffer, omfUInt32 bufSize, omfUInt32* bytes, omfUInt32* samples) {
  // Wraps a transfer on a single channel as a one-entry list for the codec. Mode 1 is the raw
  // transfer and uses sub-track 1; otherwise a write goes to the first channel's physical channel
  // and a read to the one chosen at open.
  omfmMultiXfer_t xfer = {};
  xfer.subTrackNum = mode == 1 ? 1
                     : write   ? media->channels[0].physicalOutChan
                               : media->physicalOutChan;
  // A number outside the channels falls back to 1. Mono media opened through master track 2, for
  // example, asks for sub-track 2 of a single channel and gets the first.
  if (xfer.subTrackNum < 1 || xfer.subTrackNum > media->numChannels) xfer.subTrackNum = 1;
  xfer.numSamples = omfInt32(numSamples);
  xfer.buflen = bufSize;
  xfer.buffer = buffer;
  omfErr_t status =
      write ? codecWriteSamples(media, 1, &xfer, mode) : codecReadSamples(media, 1, &xfer, mode);
  // The counts are handed back whatever the status, so a caller whose read stopped early can still
  // learn how much arrived.
  if (bytes != nullptr) *bytes = xfer.bytesXfered;
  if (samples != nullptr) *samples = xfer.samplesXfered;
  return status;
}

// The end of every create: the media data object, the codec's own start,
// and the handle handed out; or, after a failure, the handle taken back.
omfErr_t FinishCreate(omfMediaHdl_t media, omfErr_t status, omfMediaHdl_t* result) {
  // The caller passes in the status it has reached, so an earlier failure skips both steps and
  // goes straight to the cleanup. The file is kept in a local because the handle is gone by the
  // time the error is raised.
  omfHdl_t file = media->mainFile;
  // A raw file holds the samples itself, with no objects around them.
  if (status == OM_ERR_NONE && !file->isRaw) status = MakeMediaData(media, true);
  // Runs after MakeMediaData so that the codec finds dataObj in place when it starts.
  if (status == OM_ERR_NONE) status = codecCreate(media);
  if (status != OM_ERR_NONE) {
    // userData is set once the codec has state of its own; without it there is nothing for the
    // codec to release.
    if (media->userData != nullptr) codecClose(media);
    omfmMediaAbandon(media);
    return kMediaSource.Raise(file, status, __LINE__);
  }
  // Only now is the media open for writing: from here on the file refuses
  // property writes that would break up the media's data.
  media->openType = kMediaCreated;
  *result = media;
  return OM_ERR_NONE;
}

// Installed as the session's end hook; gives back what omfmInitCodecs set up for the session.
void SessionEnding(omfSessionHdl_t session) { omfmCodecsRelease(session); }

// Tests that a raw file can be opened as a stream by opening and closing one, with no media handle
// involved. The toolkit core reaches it through the checkRawFile hook.
omfErr_t CheckRawFile(omfHdl_t file) {
  omfStreamRec stream;
  omfErr_t status = omfmStreamOpen(file, file, &stream, nullptr, 0, 0);
  if (status != OM_ERR_NONE) return status;
  return omfmStreamClose(&stream);
}

// Frees what the handle owns and nothing more: no codec call and no closing of files. The caller
// must have taken the handle off its file's list, or the list would keep a pointer to freed
// memory.
void FreeMedia(omfMediaHdl_t media) {
  if (media->stream != nullptr) {
    // A nonzero cookie means that the stream is still open, so it is closed before its record is
    // deleted.
    if (media->stream->cookie != 0) omfmStreamClose(media->stream);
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
  if (file == nullptr) return false;
  // The walk holds the address of the link and not the entry itself, so removing the head and
  // removing an entry further down are the same assignment.
  for (omfMediaHdl_t* at = &file->topMedia; *at != nullptr; at = &(*at)->pvt->nextOpenMedia) {
    if (*at == media) {
      *at = media->pvt->nextOpenMedia;
      media->pvt->nextOpenMedia = nullptr;
      return true;
    }
    if ((*at)->pvt == nullptr) break;  // a damaged entry ends the walk
  }
  return false;
}

}  // namespace

extern "C" {

// Gives the toolkit core its way into this layer as a table of functions. Hooks that are not set
// here stay null.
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
  if (session == nullptr || session->magic != kOmfSessionMagic) return OM_ERR_BAD_SESSION;
  // The hooks go in before the tables and codecs are set up.
  omfmInstallToolkitHooks();
  omfErr_t status = omfmInitJPEGTables();
  if (status == OM_ERR_NONE) status = omfmInitCodecs(session);
  if (status != OM_ERR_NONE) return status;
  // Set after the tables and the codecs are both ready. CheckFileReady and CheckMedia test this
  // flag, so a first initialization that fails leaves the media calls refused.
  session->mediaLayerReady = 1;
  session->fileOpenedHook = FileOpened;
  session->sessionEndHook = SessionEnding;
  return OM_ERR_NONE;
}

omfErr_t omfmMediaSetup(omfHdl_t file, omfMobObj_t fileMob, omfMediaHdl_t* result) {
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  *result = nullptr;
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  if (!file->session->mediaLayerReady) return OM_ERR_MEDIA_NOT_INIT;
  // All three parts are tried before any is tested. Deleting a null pointer does nothing, so one
  // branch cleans up whichever of them were made, and the file's list has not been touched yet.
  auto* media = new (std::nothrow) omfMediaRec();
  auto* pvt = new (std::nothrow) omfMediaCodecCopy_t();
  auto* stream = new (std::nothrow) omfStreamRec();
  if (media == nullptr || pvt == nullptr || stream == nullptr) {
    delete media;
    delete pvt;
    delete stream;
    omfRegErrDebug(file, OM_ERR_NO_MEMORY, kMediaSource.name, __LINE__);
    return OM_ERR_NO_MEMORY;
  }
  media->mainFile = file;
  // The data is taken to lie in the main file until CoreOpen finds it elsewhere. Close tells by
  // comparing the two whether there is a second file to close.
  media->dataFile = file;
  media->cookie = omfx::kMediaMagic;
  // With the mode unset, omfmFileHasWriteMedia does not count this handle, which lets a create
  // write its properties while the handle is already on the list.
  media->openType = kMediaModeUnset;
  media->mediaKind = file->nilKind;
  media->pictureKind = file->pictureKind;
  media->soundKind = file->soundKind;
  media->fileMob = fileMob;
  // 1 stands for media that is not repeated. From 2 up, omfmReadDataSamples goes back to frame 1
  // before it reads, and omfmGetSampleCount answers this number.
  pvt->repeatLength = 1;
  media->pvt = pvt;
  media->stream = stream;
  // New handles go in at the head of the list. From here on a failure must go through
  // omfmMediaAbandon, which unlinks before it frees.
  pvt->nextOpenMedia = file->topMedia;
  file->topMedia = media;
  // Leaves the file a pointer to the close function, so the core can close open media without
  // calling this layer by name.
  file->closeMediaProc = omfmMediaClose;
  *result = media;
  return OM_ERR_NONE;
}

void omfmMediaAbandon(omfMediaHdl_t media) {
  // Drops a handle without finishing it: the codec is not called, no lengths are written and a
  // separate data file stays open. Callers deal with those first where they apply. A null handle
  // or one with another cookie is ignored.
  if (media == nullptr || media->cookie != omfx::kMediaMagic) return;
  Unlink(media);
  FreeMedia(media);
}

omfErr_t omfmMediaClose(omfMediaHdl_t media) {
  if (media == nullptr || media->cookie != omfx::kMediaMagic || media->pvt == nullptr)
    return OM_ERR_BAD_MEDIA_HDL;
  // Kept in a local because it is still needed to report an error after the handle has been freed.
  omfHdl_t file = media->mainFile;
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  if (!file->session->mediaLayerReady) return OM_ERR_MEDIA_NOT_INIT;
  // Off the file's list first: the codec's descriptor and the lengths below
  // are property writes, which the file refuses while it has media open for
  // writing. Whatever happens next, closing the file then never meets this
  // handle again.
  Unlink(media);
  omfErr_t status = OM_ERR_NONE;
  // interfaceVersion is 0 until BindCodec has run. The codec closes before the lengths are
  // written, so anything it still has to finish is done by then.
  if (media->pvt->interfaceVersion != 0 && media->pvt->close != nullptr)
    status = media->pvt->close(media);
  // Media opened for reading skips the whole block below and leaves the mobs and the descriptor as
  // they were.
  bool written = media->openType == kMediaCreated || media->openType == kMediaOpenAppend;
  if (status == OM_ERR_NONE && written && media->mdes != nullptr && media->channels != nullptr &&
      media->dataFile != nullptr && !media->dataFile->isRaw) {
    // Only newly created media gets master tracks here. Appended media was reached through a
    // master track, so it already has one.
    if (media->openType == kMediaCreated && media->masterMob != nullptr) {
      omfInt32 first = media->masterTrackID;
      // One channel uses the track ID given at create. Several are placed after the tracks that
      // the master mob already has: with two tracks there, a stereo pair becomes master tracks 3
      // and 4.
      if (media->numChannels > 1) {
        omfInt32 tracks = 0;
        omfiMobGetNumTracks(file, media->masterMob, &tracks);
        first = tracks + 1;
      }
      for (omfInt16 i = 0; i < media->numChannels && status == OM_ERR_NONE; i++) {
        const omfSubChannel_t& ch = media->channels[i];
        bool sound = ch.mediaKind == file->soundKind;
        // Sound channels sit on file tracks 1, 2 and so on, whatever their master numbers; other
        // kinds have the same number in both mobs. omfmMediaCreate makes its file track by the
        // same rule, so the two have to change together.
        omfTrackID_t fileTrack = sound ? i + 1 : first + i;
        status = omfmMobAddMasterTrack(file, media->masterMob, ch.mediaKind, first + i, fileTrack,
                                       nullptr, media->fileMob);
      }
    }
    // Comes after the master tracks are added, because the walk in WriteLengths must meet the new
    // ones to give them their length.
    if (status == OM_ERR_NONE) status = WriteLengths(media);
  }
  // Whatever the codec answered, the handle has left the file's list:
  // closing the file closes media until the list is empty.
  if (media->dataFile != nullptr && media->dataFile != file && omfsIsFileHandle(media->dataFile))
    omfsCloseFile(media->dataFile);
  media->dataFile = nullptr;
  // The handle is freed on failure too. A caller that gets an error back must not use it or close
  // it again.
  FreeMedia(media);
  if (status != OM_ERR_NONE) omfRegErrDebug(file, status, kMediaSource.name, __LINE__);
  return status;
}

omfBool omfmFileHasWriteMedia(omfHdl_t file) {
  // Installed as the writeMediaOpen hook. A handle counts once its mode is created or append; one
  // that is still being created or was opened for reading does not.
  if (!omfsIsFileHandle(file)) return 0;
  for (omfMediaHdl_t m = file->topMedia; m != nullptr && m->pvt != nullptr;
       m = m->pvt->nextOpenMedia)
    if (m->openType == kMediaCreated || m->openType == kMediaOpenAppend) return 1;
  return 0;
}

omfErr_t omfmFramesToTimecodeFields(omfUInt32 frames, omfUInt16 fps, omfBool drop, omfUInt16* hours,
                                    omfUInt16* minutes, omfUInt16* seconds,
                                    omfUInt16* framesField) {
  return omfsFramesToTimecodeFields(frames, fps, drop, hours, minutes, seconds, framesField);
}

// ---- creating and opening ----

omfErr_t omfmMediaCreate(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t masterTrackID,
                         omfObject_t fileMob, omfDDefObj_t mediaKind, omfRational_t sampleRate,
                         omfInt32 compEnable, omfMediaHdl_t* result) {
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  *result = nullptr;
  // Reported with no file, because the check may have failed for the very reason that the handle
  // is not a live file.
  if (omfErr_t e = CheckFileReady(file)) return kMediaSource.Raise(nullptr, e, __LINE__);
  // A raw file has no mobs, so it may do without a file mob; an interchange file may not.
  if (fileMob == nullptr && !file->isRaw)
    return kMediaSource.Raise(file, OM_ERR_BAD_FILE_MOB, __LINE__);
  omfMediaHdl_t media = nullptr;
  omfErr_t status = omfmMediaSetup(file, fileMob, &media);
  if (status != OM_ERR_NONE) return status;
  media->masterMob = masterMob;
  media->masterTrackID = masterTrackID;
  media->compEnable = compEnable;
  media->mediaKind = mediaKind;
  media->channels = new (std::nothrow) omfSubChannel_t[1];
  if (media->channels == nullptr)
    status = OM_ERR_NO_MEMORY;
  else {
    media->numChannels = 1;
    // The one channel carries the master track's ID, sits on physical channel 1 and starts with no
    // samples.
    media->channels[0] = {0, mediaKind, masterTrackID, 1, sampleRate, 0, 0};
    media->physicalOutChan = 1;
  }
  // A raw file has no descriptor and no tracks to write, so the codec is picked and started
  // directly. A failed allocation above is still carried in status and cleaned up by FinishCreate.
  if (file->isRaw) {
    if (status == OM_ERR_NONE) status = ChooseCodec(media, false);
    return FinishCreate(media, status, result);
  }
  if (status == OM_ERR_NONE) status = omfmMobGetMediaDescription(file, fileMob, &media->mdes);
  // The rate goes into the descriptor before a codec is picked for that descriptor and started on
  // it.
  if (status == OM_ERR_NONE)
    status = Is1x(file) ? omfsWriteExactEditRate(file, media->mdes, kPropSampleRate,
                                                 sampleRate.numerator, sampleRate.denominator)
                        : omfsWriteRational(file, media->mdes, kPropSampleRate, sampleRate);
  if (status == OM_ERR_NONE) status = ChooseCodec(media, false);
  if (status == OM_ERR_NONE) {
    // Sound goes on file track 1 whatever the master track; a picture keeps the master's number.
    // The close links the master track to this same file track.
    omfTrackID_t fileTrack = mediaKind == file->soundKind ? 1 : masterTrackID;
    // The rate that the file mob was made with is preferred, and the sample rate serves when none
    // is known. Sound at 48000/1 in a mob made at 25/1 thus gets a track counted at 25/1.
    status = EnsureFileMobTrack(file, fileMob, fileTrack, mediaKind,
                                FileMobRate(file, fileMob, sampleRate));
  }
  return FinishCreate(media, status, result);
}

omfErr_t omfmMediaMultiCreate(omfHdl_t file, omfMobObj_t masterMob, omfObject_t fileMob,
                              omfInt16 numChannels, const omfmChannelDesc_t* channels,
                              omfRational_t sampleRate, omfInt32 compEnable,
                              omfMediaHdl_t* result) {
  if (result == nullptr || channels == nullptr) return OM_ERR_NULL_PARAM;
  *result = nullptr;
  if (omfErr_t e = CheckFileReady(file)) return kMediaSource.Raise(nullptr, e, __LINE__);
  if (fileMob == nullptr && !file->isRaw)
    return kMediaSource.Raise(file, OM_ERR_BAD_FILE_MOB, __LINE__);
  if (numChannels <= 0) return kMediaSource.Raise(file, OM_ERR_INVALID_DATAKIND, __LINE__);
  omfMediaHdl_t media = nullptr;
  omfErr_t status = omfmMediaSetup(file, fileMob, &media);
  if (status != OM_ERR_NONE) return status;
  media->masterMob = masterMob;
  // Used by the close only when there is a single channel; several are numbered after the tracks
  // already in the master mob.
  media->masterTrackID = 1;
  media->compEnable = compEnable;
  // The first channel's kind stands for the whole media, while each channel record keeps its own.
  media->mediaKind = channels[0].mediaKind;
  media->channels = new (std::nothrow) omfSubChannel_t[numChannels];
  if (media->channels == nullptr)
    status = OM_ERR_NO_MEMORY;
  else {
    media->numChannels = numChannels;
    media->physicalOutChan = 1;
    for (omfInt16 i = 0; i < numChannels; i++)
      media->channels[i] = {0,
                            channels[i].mediaKind,
                            channels[i].trackID,
                            channels[i].subTrackNum,
                            channels[i].sampleRate,
                            0,
                            0};
  }
  if (file->isRaw) {
    if (status == OM_ERR_NONE) status = ChooseCodec(media, true);
    return FinishCreate(media, status, result);
  }
  if (status == OM_ERR_NONE) status = omfmMobGetMediaDescription(file, fileMob, &media->mdes);
  // The descriptor takes the first channel's rate. The sampleRate parameter is used only for the
  // file mob's tracks further down, so the two may differ.
  if (status == OM_ERR_NONE)
    status = Is1x(file)
                 ? omfsWriteExactEditRate(file, media->mdes, kPropSampleRate,
                                          channels[0].sampleRate.numerator,
                                          channels[0].sampleRate.denominator)
                 : omfsWriteRational(file, media->mdes, kPropSampleRate, channels[0].sampleRate);
  // Without a named codec the first codec of the descriptor's class that
  // says it will read the descriptor is taken (CDCI and JPEG share a class).
  if (status == OM_ERR_NONE) status = ChooseCodec(media, true);
  // Each channel gets a file track under the ID in its own description. The loop ends at the first
  // failure, and FinishCreate then takes the handle back.
  for (omfInt16 i = 0; i < numChannels && status == OM_ERR_NONE; i++)
    status =
        EnsureFileMobTrack(file, fileMob, channels[i].trackID, channels[i].mediaKind, sampleRate);
  return FinishCreate(media, status, result);
}

omfErr_t omfmAudioMediaCreate(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                              omfObject_t fileMob, omfRational_t sampleRate, omfInt32 compEnable,
                              omfInt16 sampleSize, omfInt16 numChannels, omfMediaHdl_t* result) {
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  *result = nullptr;
  if (omfErr_t e = CheckFileReady(file)) return kMediaSource.Raise(nullptr, e, __LINE__);
  // The limit is the size of desc below; for more channels the caller has to describe them itself
  // through omfmMediaMultiCreate.
  if (numChannels > 8) return kMediaSource.Raise(file, OM_ERR_USE_MULTI_CREATE, __LINE__);
  if (numChannels <= 0) return kMediaSource.Raise(file, OM_ERR_INVALID_DATAKIND, __LINE__);
  omfMediaHdl_t media = nullptr;
  omfErr_t status = OM_ERR_NONE;
  // A single channel keeps the caller's trackID. With more, trackID is not used: the channels are
  // numbered from 1 as tracks and as physical channels.
  if (numChannels == 1) {
    status = omfmMediaCreate(file, masterMob, trackID, fileMob, file->soundKind, sampleRate,
                             compEnable, &media);
  } else {
    omfmChannelDesc_t desc[8] = {};
    for (omfInt16 i = 0; i < numChannels; i++)
      desc[i] = {file->soundKind, omfInt16(i + 1), i + 1, sampleRate};
    // The rate passed here is the one for the file mob's tracks; the audio rate travels in desc. A
    // raw file has no mob to ask, so it takes the audio rate.
    status = omfmMediaMultiCreate(file, masterMob, fileMob, numChannels, desc,
                                  file->isRaw ? sampleRate : FileMobRate(file, fileMob, sampleRate),
                                  compEnable, &media);
  }
  if (status != OM_ERR_NONE) return status;
  // The format list has no count; the end marker in the last entry is what stops a reader.
  omfAudioMemOp_t ops[4] = {};
  ops[0].opcode = kOmfSampleSize;
  ops[0].operand.sampleSize = sampleSize;
  ops[1].opcode = kOmfNumChannels;
  ops[1].operand.numChannels = numChannels;
  ops[2].opcode = kOmfSampleRate;
  ops[2].operand.sampleRate = sampleRate;
  ops[3].opcode = kOmfAFmtEnd;
  // The format can be given only after the create, since it goes to the codec bound there.
  if ((status = omfmPutAudioInfoArray(media, ops)) != OM_ERR_NONE) {
    // The caller has not been given the handle yet, so it has to be ended here: first the codec,
    // then the handle itself.
    codecClose(media);
    omfmMediaAbandon(media);
    return status;
  }
  *result = media;
  return OM_ERR_NONE;
}

omfErr_t omfmMediaOpen(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                       const void* mediaCrit, omfInt32 openMode, omfInt32 compEnable,
                       omfMediaHdl_t* result) {
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  *result = nullptr;
  if (omfErr_t e = CheckFileReady(file)) return kMediaSource.Raise(nullptr, e, __LINE__);
  if (masterMob == nullptr) return kMediaSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
  omfObject_t fileMob = nullptr;
  omfTrackObj_t track = nullptr;
  omfSegObj_t segment = nullptr;
  omfDDefObj_t kind = nullptr;
  // The search leads from the master mob to the file mob that holds the media. The media kind is
  // read separately, from the segment on the master track itself.
  omfErr_t status = FindFileMob(file, masterMob, trackID, &fileMob,
                                static_cast<const omfMediaCriteria_s*>(mediaCrit));
  if (status == OM_ERR_NONE) status = omfiMobFindTrackByID(file, masterMob, trackID, &track);
  if (status == OM_ERR_NONE) status = omfiMobSlotGetInfo(file, track, nullptr, &segment);
  if (status == OM_ERR_NONE) status = omfiComponentGetInfo(file, segment, &kind, nullptr);
  omfMediaHdl_t media = nullptr;
  if (status == OM_ERR_NONE)
    status = CoreOpen(file, fileMob, trackID, openMode, kind, compEnable, &media);
  // A failure in any of the stages above is reported once, here. CoreOpen has already released its
  // handle by then.
  if (status != OM_ERR_NONE) return kMediaSource.Raise(file, status, __LINE__);
  // An append needs the master mob on close, when WriteLengths fits its tracks to the new length.
  media->masterMob = masterMob;
  media->masterTrackID = trackID;
  *result = media;
  return OM_ERR_NONE;
}

omfErr_t omfmLocatorFailureCallback(omfHdl_t file, omfLocatorFailureCB callback) {
  if (omfErr_t e = CheckFileReady(file)) return kMediaSource.Raise(nullptr, e, __LINE__);
  omfInterchangeFileRec* rec = omfmFileRecord(file);
  if (rec == nullptr) return kMediaSource.Raise(file, OM_ERR_NO_MEMORY, __LINE__);
  // Kept per file and asked by LocateMediaData as the last resort. A null callback turns it off
  // again.
  rec->locatorFailure = callback;
  return OM_ERR_NONE;
}

omfErr_t omfmSetBlockingSize(omfMediaHdl_t media, omfInt32 size) {
  if (omfErr_t e = CheckMedia(media)) return e;
  // The stream keeps the size unsigned, so a -1 let through would turn into 4294967295. Zero is
  // accepted.
  if (size < 0) return kMediaSource.Raise(media->mainFile, OM_ERR_NEGATIVE_BLOCKING, __LINE__);
  media->stream->blockingSize = omfUInt32(size);
  return OM_ERR_NONE;
}

// ---- moving samples ----

omfErr_t omfmWriteDataSamples(omfMediaHdl_t media, omfUInt32 numSamples, void* buffer,
                              omfUInt32 bufSize) {
  if (omfErr_t e = CheckMedia(media)) return e;
  if (media->openType != kMediaCreated && media->openType != kMediaOpenAppend)
    return kMediaSource.Raise(media->mainFile, OM_ERR_MEDIA_OPEN_MODE, __LINE__);
  // With several channels one plain buffer does not say which channel it is for;
  // omfmWriteMultiSamples takes an entry for each.
  if (media->numChannels != 1)
    return kMediaSource.Raise(media->mainFile, OM_ERR_NOT_FOR_MULTI_CHANNEL, __LINE__);
  if (buffer == nullptr)
    return kMediaSource.Raise(media->mainFile, OM_ERR_NULL_DATA_ADDRESS, __LINE__);
  return SingleTransfer(media, true, 0, numSamples, buffer, bufSize, nullptr, nullptr);
}

omfErr_t omfmReadDataSamples(omfMediaHdl_t media, omfUInt32 numSamples, omfUInt32 bufSize,
                             void* buffer, omfUInt32* bytesRead) {
  // Cleared before the checks, so a refused call reports no bytes.
  if (bytesRead != nullptr) *bytesRead = 0;
  if (omfErr_t e = CheckMedia(media)) return e;
  if (buffer == nullptr)
    return kMediaSource.Raise(media->mainFile, OM_ERR_NULL_DATA_ADDRESS, __LINE__);
  // Repeated media holds one picture that stands for many. Going back to frame 1 before each read
  // lets every read find it again.
  if (media->pvt->repeatLength >= 2)
    if (omfErr_t e = codecSetFrameNum(media, 1)) return e;
  return SingleTransfer(media, false, 0, numSamples, buffer, bufSize, bytesRead, nullptr);
}

omfErr_t omfmWriteMultiSamples(omfMediaHdl_t media, omfInt16 numXfers, omfmMultiXfer_t* xfers) {
  if (omfErr_t e = CheckMedia(media)) return e;
  if (media->openType != kMediaCreated && media->openType != kMediaOpenAppend)
    return kMediaSource.Raise(media->mainFile, OM_ERR_MEDIA_OPEN_MODE, __LINE__);
  // An empty list is refused along with a null one, so the codec gets at least one entry.
  if (xfers == nullptr || numXfers <= 0)
    return kMediaSource.Raise(media->mainFile, OM_ERR_NULL_PARAM, __LINE__);
  return codecWriteSamples(media, numXfers, xfers, 0);
}

omfErr_t omfmReadMultiSamples(omfMediaHdl_t media, omfInt16 numXfers, omfmMultiXfer_t* xfers) {
  if (omfErr_t e = CheckMedia(media)) return e;
  // Unlike the write, this has no test of the open mode, so media opened in any mode may be asked
  // for samples.
  if (xfers == nullptr || numXfers <= 0)
    return kMediaSource.Raise(media->mainFile, OM_ERR_NULL_PARAM, __LINE__);
  return codecReadSamples(media, numXfers, xfers, 0);
}

omfErr_t omfmWriteRawData(omfMediaHdl_t media, omfUInt32 numSamples, void* buffer,
                          omfUInt32 bufSize) {
  if (omfErr_t e = CheckMedia(media)) return e;
  if (media->openType != kMediaCreated && media->openType != kMediaOpenAppend)
    return kMediaSource.Raise(media->mainFile, OM_ERR_MEDIA_OPEN_MODE, __LINE__);
  if (buffer == nullptr)
    return kMediaSource.Raise(media->mainFile, OM_ERR_NULL_DATA_ADDRESS, __LINE__);
  // Mode 1 asks the codec for the raw transfer. There is no single-channel test as in
  // omfmWriteDataSamples: the data goes out as one block on sub-track 1.
  return SingleTransfer(media, true, 1, numSamples, buffer, bufSize, nullptr, nullptr);
}

omfErr_t omfmReadRawData(omfMediaHdl_t media, omfUInt32 numSamples, omfUInt32 bufSize, void* buffer,
                         omfUInt32* bytesRead, omfUInt32* samplesRead) {
  if (omfErr_t e = CheckMedia(media)) return e;
  if (buffer == nullptr)
    return kMediaSource.Raise(media->mainFile, OM_ERR_NULL_DATA_ADDRESS, __LINE__);
  // Hands back the samples as well as the bytes, where omfmReadDataSamples gives just the bytes.
  return SingleTransfer(media, false, 1, numSamples, buffer, bufSize, bytesRead, samplesRead);
}

omfErr_t omfmGotoFrameNumber(omfMediaHdl_t media, omfInt64 frameNum) {
  if (omfErr_t e = CheckMedia(media)) return e;
  // Frame numbers start at 1. The range is left to the codec to judge.
  return codecSetFrameNum(media, frameNum);
}

omfErr_t omfmGotoShortFrameNumber(omfMediaHdl_t media, omfInt32 frameNum) {
  return omfmGotoFrameNumber(media, frameNum);
}

// ---- information ----

omfErr_t omfmGetSampleCount(omfMediaHdl_t media, omfLength_t* count) {
  if (count == nullptr) return OM_ERR_NULL_PARAM;
  *count = 0;
  // Past this check, repeated media answers its repeat count and other media the first channel's
  // count, since the channels of one media move together. A handle with no channels answers 0.
  if (omfErr_t e = CheckMedia(media)) return e;
  *count = media->pvt->repeatLength >= 2 ? media->pvt->repeatLength
           : media->numChannels > 0      ? media->channels[0].numSamples
                                         : 0;
  return OM_ERR_NONE;
}

omfErr_t omfmGetAudioInfoArray(omfMediaHdl_t media, omfAudioMemOp_t* ops) {
  if (omfErr_t e = CheckMedia(media)) return e;
  if (ops == nullptr) return OM_ERR_NULL_PARAM;
  omfErr_t status = codecGetInfo(media, kMediaAudioFormat, media->soundKind, sizeof ops, ops);
  // A codec that does not know the audio request is one for another kind of media, so its answer
  // is turned into the error that tells the caller so.
  return status == OM_ERR_CODEC_OP_INVALID ? OM_ERR_WRONG_MEDIA_TYPE : status;
}

omfErr_t omfmPutAudioInfoArray(omfMediaHdl_t media, omfAudioMemOp_t* ops) {
  if (omfErr_t e = CheckMedia(media)) return e;
  if (ops == nullptr) return OM_ERR_NULL_PARAM;
  omfErr_t status = codecPutInfo(media, kMediaAudioFormat, media->soundKind, sizeof ops, ops);
  if (status != OM_ERR_NONE) return status;
  // A channel count rebuilds the channel records from the first one.
  for (omfAudioMemOp_t* op = ops; op->opcode != kOmfAFmtEnd; op++) {
    // Entries other than the channel count, and a count equal to the present one, leave the
    // channel records alone.
    if (op->opcode != kOmfNumChannels || op->operand.numChannels == media->numChannels) continue;
    omfInt16 n = op->operand.numChannels;
    auto* channels = new (std::nothrow) omfSubChannel_t[n];
    if (channels == nullptr) return kMediaSource.Raise(media->mainFile, OM_ERR_NO_MEMORY, __LINE__);
    for (omfInt16 i = 0; i < n; i++) {
      // Kind, rate and sample count come from the first channel, then track and physical channel
      // are numbered anew. Going from 1 channel to 2 gives tracks 1 and 2 on channels 1 and 2.
      channels[i] = media->channels[0];
      channels[i].trackID = i + 1;
      channels[i].physicalOutChan = omfInt16(i + 1);
    }
    // The old array is freed only after the new one is filled from it, so a failed allocation
    // leaves the handle as it was.
    delete[] media->channels;
    media->channels = channels;
    media->numChannels = n;
  }
  return OM_ERR_NONE;
}

omfErr_t omfmGetAudioInfo(omfMediaHdl_t media, omfRational_t* rate, omfInt32* sampleSize,
                          omfInt32* numChannels) {
  // The codec writes each answer into the entry that asked for it, so the results below are picked
  // by position: size, channels, rate. Changing the order here means changing it there too.
  omfAudioMemOp_t ops[4] = {};
  ops[0].opcode = kOmfSampleSize;
  ops[1].opcode = kOmfNumChannels;
  ops[2].opcode = kOmfSampleRate;
  ops[3].opcode = kOmfAFmtEnd;
  omfErr_t status = omfmGetAudioInfoArray(media, ops);
  if (status != OM_ERR_NONE) return status;
  if (sampleSize != nullptr) *sampleSize = ops[0].operand.sampleSize;
  if (numChannels != nullptr) *numChannels = ops[1].operand.numChannels;
  if (rate != nullptr) *rate = ops[2].operand.sampleRate;
  return OM_ERR_NONE;
}

omfErr_t omfmSetAudioMemFormat(omfMediaHdl_t media, omfAudioMemOp_t* ops) {
  if (omfErr_t e = CheckMedia(media)) return e;
  return codecPutInfo(media, kAudioMemFormat, media->soundKind, sizeof ops, ops);
}

omfErr_t omfmGetLargestSampleSize(omfMediaHdl_t media, omfDDefObj_t mediaKind, omfInt32* size) {
  if (size == nullptr) return OM_ERR_NULL_PARAM;
  *size = 0;
  if (omfErr_t e = CheckMedia(media)) return e;
  // The array carries the question and the answer: the first word takes the media kind in, and the
  // second brings the size back.
  omfInt64 words[2] = {reinterpret_cast<omfInt64>(mediaKind), 0};
  omfErr_t status = codecGetInfo(media, kMaxSampleSize, mediaKind, sizeof words, words);
  if (status == OM_ERR_NONE) *size = omfInt32(words[1]);
  return status;
}

omfErr_t omfmIsMediaContiguous(omfMediaHdl_t media, omfBool* contiguous) {
  if (contiguous == nullptr) return OM_ERR_NULL_PARAM;
  *contiguous = 0;
  if (omfErr_t e = CheckMedia(media)) return e;
  return codecGetInfo(media, kMediaIsContiguous, media->mediaKind, 1, contiguous);
}

omfErr_t omfmMobGetMediaDescription(omfHdl_t file, omfMobObj_t mob, omfObject_t* mdes) {
  if (mdes == nullptr) return OM_ERR_NULL_PARAM;
  *mdes = nullptr;
  if (!omfsIsFileHandle(file)) return kMediaSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  omfErr_t status = OM_ERR_NONE;
  // When the type test itself failed, its own error is passed on; otherwise the mob is simply not
  // a source mob.
  if (mob == nullptr || !omfiIsASourceMob(file, mob, &status))
    return kMediaSource.Raise(file, status != OM_ERR_NONE ? status : OM_ERR_INVALID_MOB_KIND,
                              __LINE__);
  // The descriptor hangs on a different property in 1.x files than in later ones.
  return omfsReadObjRef(file, mob, Is1x(file) ? kPropPhysicalMedia : kPropMediaDescription, mdes);
}

omfBool omfmIsMediaDataPresent(omfHdl_t file, omfUID_t fileMobID, omfBool raw) {
  // Raw media has no entry in the media-data table, so it is answered as present without a look.
  if (raw) return 1;
  return omfsIsFileHandle(file) && file->mdata != nullptr &&
         omfsTableIncludesUID(file->mdata, fileMobID);
}

omfErr_t omfmImportRawRef(omfHdl_t file, omfObject_t fileMob, const void* locatorData,
                          omfInt32 size) {
  if (omfErr_t e = CheckFileReady(file)) return kMediaSource.Raise(nullptr, e, __LINE__);
  if (fileMob == nullptr) return kMediaSource.Raise(file, OM_ERR_BAD_FILE_MOB, __LINE__);
  omfHdl_t raw = nullptr;
  omfErr_t status = omfsOpenRawFile(locatorData, size, file->session, &raw);
  if (status != OM_ERR_NONE) return kMediaSource.Raise(file, status, __LINE__);
  status = codecImportRaw(file, fileMob, raw);
  // The raw file is open just for the import and is closed whether or not the codec succeeded.
  omfsCloseFile(raw);
  return status;
}

}  // extern "C"
