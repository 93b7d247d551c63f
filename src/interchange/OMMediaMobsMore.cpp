// Locator details, tape and film descriptors, edge-code and tape-range
// tracks, standard tape mobs, a source's video signal, video format lists
// and the representations of a master track.
#include "interchange/OMProps.h"
#include "interchange/OMMediaChoice.h"
#include "interchange/OMTrackPlacement.h"
#include "interchange/OMCodec.h"
#include "interchange/OMCompBuild.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "interchange/OMCompRead.h"
#include "interchange/OMMobBuild.h"
#include "interchange/OMSourceSearch.h"
#include "interchange/OMLocal.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMInt64.h"
#include "storage/toolkit/OMSession.h"

#include <cmath>
#include <cstring>

namespace {

using namespace omfx::prop;

// Adds the finer detail of physical sources to mobs and reads it back: tape and film descriptors,
// edge code, timecode, pulldown and the alternatives of a master track. The tape and film calls
// share one helper that checks the file and mob and hands over the descriptor they then read or
// write field by field. Calls that need the physical tape behind a mob start with a source search
// and then work on the tape mob it finds, scanning its slots when they need timecode. A standard
// tape needs its timecode track added before its media tracks, because each reserved range is
// measured against that timecode. Work in a chain of calls stops at the first bad status, which is
// usually passed through the source constant here together with the line number.
constexpr omfx::Source kMediaMobsMoreSource{"omMediaMore.cpp"};

using omfx::Is1x;

using omfx::IsClass;

// The descriptor of a tape or film mob, after the checks every descriptor
// call makes.
omfErr_t PhysicalDescriptor(omfHdl_t file, omfMobObj_t mob, bool film, omfObject_t* mdes) {
  *mdes = nullptr;
  // These checks return plain codes and leave it to the calling descriptor function to raise them,
  // so the line recorded is the one in the public call.
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  if (Is1x(file)) return OM_ERR_NOT_IN_1X;
  if (mob == nullptr) return OM_ERR_NULL_OBJ;
  omfErr_t status = OM_ERR_NONE;
  // The kind test can say no for two reasons: the lookup itself failed, or the mob is simply of
  // another kind. A status that is not OM_ERR_NONE is therefore kept, and only a plain no becomes
  // OM_ERR_INVALID_MOB_KIND, as when a film mob is passed to a tape call.
  if (!(film ? omfiIsAFilmMob(file, mob, &status) : omfiIsATapeMob(file, mob, &status)))
    return status != OM_ERR_NONE ? status : OM_ERR_INVALID_MOB_KIND;
  return omfmMobGetMediaDescription(file, mob, mdes);
}

// Reads an optional value: one that is not stored gives the zero value.
template <typename Read>
omfErr_t Optional(Read read) {
  omfErr_t status = read();
  // Only a missing property is forgiven; any other read error reaches the caller. Callers must set
  // their zero value before the read, since nothing is filled in here.
  return status == OM_ERR_PROP_NOT_PRESENT ? OM_ERR_NONE : status;
}

// Reads a string the caller may not want: a null buffer or a size of zero or less counts as not
// asked for and succeeds. Otherwise the buffer is terminated first, so a string that is not stored
// comes back empty rather than as old bytes.
omfErr_t OptionalString(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 size,
                        char* buffer) {
  if (buffer == nullptr || size <= 0) return OM_ERR_NONE;
  buffer[0] = 0;
  return Optional([&] { return omfsReadString(file, obj, prop, buffer, size); });
}

// Guesses the signal from a frame rate, with a margin because rates are stored in more than one
// form. 30000/1001 is about 29.970 and 30/1 is 0.03 away from 29.97, so both give NTSC; 25/1 gives
// PAL; 24/1, or the 0/1 used for an unknown rate, gives kVideoSignalNull.
omfInt32 SignalOfRate(omfRational_t rate) {
  double r = omfsRationalToFloat(rate.numerator, rate.denominator);
  if (std::fabs(r - 29.97) < 0.1) return kNTSCSignal;
  if (std::fabs(r - 25.0) < 0.01) return kPALSignal;
  return kVideoSignalNull;
}

// Frames in a day of timecode at fps, drop frame or not.
omfLength_t DayOfFrames(omfUInt16 fps, bool drop) {
  // Drop frame skips two frame numbers in each minute except every tenth, so ten minutes hold ten
  // short minutes plus the two frames given back. At 30 fps that is 10 * 1798 + 2 = 17982, six
  // times that is 107892 an hour and 2589408 a day; without drop it is 108000 an hour and 2592000
  // a day.
  omfInt64 hour = drop ? 6 * (10 * (60 * omfInt64(fps) - 2) + 2) : 3600 * omfInt64(fps);
  return 24 * hour;
}

}  // namespace

extern "C" {

// Either output may be null and is then skipped. The two file revisions store the volume
// differently, so vRef carries a stored number only for a 1.x file.
omfErr_t omfmMacLocatorGetInfo(omfHdl_t file, omfObject_t locator, omfInt16* vRef,
                               omfInt32* dirID) {
  if (!omfsIsFileHandle(file))
    return kMediaMobsMoreSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (!IsClass(file, locator, "MACL"))
    return kMediaMobsMoreSource.Raise(file, OM_ERR_UNKNOWN_LOCATOR, __LINE__);
  omfErr_t status = OM_ERR_NONE;
  if (vRef != nullptr) {
    *vRef = 0;
    // A 1.x file holds the volume number itself. Otherwise the volume is stored by name: the name
    // is read into a local buffer for its status alone, and vRef stays 0.
    if (Is1x(file)) {
      status = omfsReadInt16(file, locator, kPropMACLVRef, vRef);
    } else {
      char name[64] = {};
      status = omfsReadString(file, locator, kPropMACLVName, name, sizeof name);
    }
  }
  if (status == OM_ERR_NONE && dirID != nullptr)
    status = omfsReadInt32(file, locator, kPropMACLDirID, dirID);
  return kMediaMobsMoreSource.Raise(file, status, __LINE__);
}

// Copies the stored shortcut as raw bytes, from its start and up to bufSize of them. No terminator
// is added, so the buffer must not be treated as a string.
omfErr_t omfmWindowsLocatorGetInfo(omfHdl_t file, omfObject_t locator, omfInt32 bufSize,
                                   char* shortcut) {
  if (!omfsIsFileHandle(file))
    return kMediaMobsMoreSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (Is1x(file)) return kMediaMobsMoreSource.Raise(file, OM_ERR_NOT_IN_1X, __LINE__);
  if (!IsClass(file, locator, "WINL"))
    return kMediaMobsMoreSource.Raise(file, OM_ERR_UNKNOWN_LOCATOR, __LINE__);
  if (shortcut == nullptr || bufSize <= 0)
    return kMediaMobsMoreSource.Raise(file, OM_ERR_NULL_PARAM, __LINE__);
  omfUInt32 got = 0;
  omfErr_t status = omfsReadDataValue(file, locator, kPropWINLShortcut, nullptr, shortcut, 0,
                                      omfUInt32(bufSize), &got);
  // The read asks for the whole buffer, so a shortcut shorter than bufSize ends with
  // OM_ERR_END_OF_DATA. That is the normal case and counts as success.
  return status == OM_ERR_END_OF_DATA ? OM_ERR_NONE
                                      : kMediaMobsMoreSource.Raise(file, status, __LINE__);
}

// Writes just the fields whose pointers are given and leaves the others as they are stored. The
// writes run in order and stop at the first failure, so fields written before it keep their new
// values.
omfErr_t omfmTapeMobSetDescriptor(omfHdl_t file, omfMobObj_t tapeMob,
                                  const omfTapeCaseType_t* formFactor,
                                  const omfVideoSignalType_t* videoSignal,
                                  const omfTapeFormatType_t* tapeFormat, const omfLength_t* length,
                                  const char* manufacturer, const char* model) {
  omfObject_t mdes = nullptr;
  omfErr_t status = PhysicalDescriptor(file, tapeMob, false, &mdes);
  if (status == OM_ERR_NONE && formFactor != nullptr)
    status = omfsWriteTapeCaseType(file, mdes, kPropTapeFormFactor, *formFactor);
  if (status == OM_ERR_NONE && videoSignal != nullptr)
    status = omfsWriteVideoSignalType(file, mdes, kPropTapeVideoSignal, *videoSignal);
  if (status == OM_ERR_NONE && tapeFormat != nullptr)
    status = omfsWriteTapeFormatType(file, mdes, kPropTapeFormat, *tapeFormat);
  if (status == OM_ERR_NONE && length != nullptr) {
    // The length is 64 bits in the call but 32 bits unsigned in the file. A value that does not
    // fit, such as 0x100000000, fails in the conversion and nothing is written for it or for the
    // fields after it.
    omfUInt32 narrow = 0;
    if ((status = omfsTruncInt64toUInt32(*length, &narrow)) == OM_ERR_NONE)
      status = omfsWriteUInt32(file, mdes, kPropTapeLength, narrow);
  }
  if (status == OM_ERR_NONE && manufacturer != nullptr)
    status = omfsWriteString(file, mdes, kPropTapeManufacturer, manufacturer);
  if (status == OM_ERR_NONE && model != nullptr)
    status = omfsWriteString(file, mdes, kPropTapeModel, model);
  return kMediaMobsMoreSource.Raise(file, status, __LINE__);
}

// Each wanted output is set to zero before its read, because a property that is not stored is
// reported as success and the caller must then find a defined value. A null pointer skips the
// field, and so does a string size of zero or less.
omfErr_t omfmTapeMobGetDescriptor(omfHdl_t file, omfMobObj_t tapeMob, omfTapeCaseType_t* formFactor,
                                  omfVideoSignalType_t* videoSignal,
                                  omfTapeFormatType_t* tapeFormat, omfLength_t* length,
                                  omfInt32 manuSize, char* manufacturer, omfInt32 modelSize,
                                  char* model) {
  omfObject_t mdes = nullptr;
  omfErr_t status = PhysicalDescriptor(file, tapeMob, false, &mdes);
  if (status == OM_ERR_NONE && formFactor != nullptr) {
    *formFactor = 0;
    status =
        Optional([&] { return omfsReadTapeCaseType(file, mdes, kPropTapeFormFactor, formFactor); });
  }
  if (status == OM_ERR_NONE && videoSignal != nullptr) {
    *videoSignal = 0;
    status = Optional(
        [&] { return omfsReadVideoSignalType(file, mdes, kPropTapeVideoSignal, videoSignal); });
  }
  if (status == OM_ERR_NONE && tapeFormat != nullptr) {
    *tapeFormat = 0;
    status =
        Optional([&] { return omfsReadTapeFormatType(file, mdes, kPropTapeFormat, tapeFormat); });
  }
  if (status == OM_ERR_NONE && length != nullptr) {
    // Read through a 32-bit local to match the stored width, then widened. The local starts at 0,
    // which is what the caller gets when no length is stored.
    omfUInt32 narrow = 0;
    status = Optional([&] { return omfsReadUInt32(file, mdes, kPropTapeLength, &narrow); });
    *length = narrow;
  }
  if (status == OM_ERR_NONE)
    status = OptionalString(file, mdes, kPropTapeManufacturer, manuSize, manufacturer);
  if (status == OM_ERR_NONE) status = OptionalString(file, mdes, kPropTapeModel, modelSize, model);
  return kMediaMobsMoreSource.Raise(file, status, __LINE__);
}

// Works like the tape setter but asks the helper for a film mob, so a tape mob is refused before
// anything is written. A null pointer leaves the stored field alone, and a failure stops the
// fields after it.
omfErr_t omfmFilmMobSetDescriptor(omfHdl_t file, omfMobObj_t filmMob,
                                  const omfFilmType_t* filmFormat, const omfUInt32* frameRate,
                                  const omfUInt8* perfsPerFrame, const omfRational_t* aspectRatio,
                                  const char* manufacturer, const char* model) {
  omfObject_t mdes = nullptr;
  omfErr_t status = PhysicalDescriptor(file, filmMob, true, &mdes);
  if (status == OM_ERR_NONE && filmFormat != nullptr)
    status = omfsWriteFilmType(file, mdes, kPropFilmFormat, *filmFormat);
  if (status == OM_ERR_NONE && frameRate != nullptr)
    status = omfsWriteUInt32(file, mdes, kPropFilmFrameRate, *frameRate);
  if (status == OM_ERR_NONE && perfsPerFrame != nullptr)
    status = omfsWriteUInt8(file, mdes, kPropFilmPerfs, *perfsPerFrame);
  if (status == OM_ERR_NONE && aspectRatio != nullptr)
    status = omfsWriteRational(file, mdes, kPropFilmAspect, *aspectRatio);
  if (status == OM_ERR_NONE && manufacturer != nullptr)
    status = omfsWriteString(file, mdes, kPropFilmManufacturer, manufacturer);
  if (status == OM_ERR_NONE && model != nullptr)
    status = omfsWriteString(file, mdes, kPropFilmModel, model);
  return kMediaMobsMoreSource.Raise(file, status, __LINE__);
}

omfErr_t omfmFilmMobGetDescriptor(omfHdl_t file, omfMobObj_t filmMob, omfFilmType_t* filmFormat,
                                  omfUInt32* frameRate, omfUInt8* perfsPerFrame,
                                  omfRational_t* aspectRatio, omfInt32 manuSize, char* manufacturer,
                                  omfInt32 modelSize, char* model) {
  omfObject_t mdes = nullptr;
  omfErr_t status = PhysicalDescriptor(file, filmMob, true, &mdes);
  if (status == OM_ERR_NONE && filmFormat != nullptr) {
    *filmFormat = 0;
    status = Optional([&] { return omfsReadFilmType(file, mdes, kPropFilmFormat, filmFormat); });
  }
  if (status == OM_ERR_NONE && frameRate != nullptr) {
    *frameRate = 0;
    status = Optional([&] { return omfsReadUInt32(file, mdes, kPropFilmFrameRate, frameRate); });
  }
  if (status == OM_ERR_NONE && perfsPerFrame != nullptr) {
    *perfsPerFrame = 0;
    status = Optional([&] { return omfsReadUInt8(file, mdes, kPropFilmPerfs, perfsPerFrame); });
  }
  // The default is 0/1 and not 0/0, so a caller that divides by the denominator is not caught out
  // when no aspect ratio is stored.
  if (status == OM_ERR_NONE && aspectRatio != nullptr) {
    *aspectRatio = {0, 1};
    status = Optional([&] { return omfsReadRational(file, mdes, kPropFilmAspect, aspectRatio); });
  }
  if (status == OM_ERR_NONE)
    status = OptionalString(file, mdes, kPropFilmManufacturer, manuSize, manufacturer);
  if (status == OM_ERR_NONE) status = OptionalString(file, mdes, kPropFilmModel, modelSize, model);
  return kMediaMobsMoreSource.Raise(file, status, __LINE__);
}

// Gives the name of the tape behind a track, found by searching the source chain from the start of
// the track. The buffer is used twice, so its content matters only when the call succeeds.
omfErr_t omfmMobGetTapeName(omfHdl_t file, omfMobObj_t mob, omfTrackID_t trackID, omfInt32 bufSize,
                            char* name) {
  if (!omfsIsFileHandle(file))
    return kMediaMobsMoreSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (name == nullptr || bufSize <= 0)
    return kMediaMobsMoreSource.Raise(file, OM_ERR_NULL_PARAM, __LINE__);
  // The mob's own name goes into the buffer first and the tape's name later replaces it. If the
  // search finds no tape, the call returns that error with the mob's own name left in the buffer.
  omfErr_t status = omfiMobGetInfo(file, mob, nullptr, bufSize, name, nullptr, nullptr);
  if (status != OM_ERR_NONE) return status;
  omfSourceInfo_t info = {};
  omfEffectChoice_t choice = 0;
  // The search starts at position 0 of the track, so when the track is cut from several tapes the
  // name is that of the tape at its beginning.
  if ((status = omfiMobSearchSource(file, mob, trackID, 0, kTapeMob, 0, &choice, nullptr, &info)) !=
      OM_ERR_NONE)
    return status;
  return omfiMobGetInfo(file, info.mob, nullptr, bufSize, name, nullptr, nullptr);
}

// Builds a track with one edge-code clip between two fillers of length 0, and adds it to the mob
// under trackID. The clip therefore starts at the origin of the track.
omfErr_t omfmMobAddEdgecodeClip(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate,
                                omfTrackID_t trackID, omfUInt32 startEC, omfLength_t length,
                                omfFilmType_t filmKind, omfEdgeType_t codeFormat,
                                const char header[8]) {
  if (!omfsIsFileHandle(file))
    return kMediaMobsMoreSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  omfDDefObj_t kind = nullptr;
  omfErr_t status = OM_ERR_NONE;
  // The edge-code data kind is looked up by name in the file. A plain no without an error status
  // means the file does not know the kind, and is turned into OM_ERR_INVALID_DATAKIND.
  if (!omfiDatakindLookup(file, "omfi:data:Edgecode", &kind, &status))
    return kMediaMobsMoreSource.Raise(
        file, status != OM_ERR_NONE ? status : OM_ERR_INVALID_DATAKIND, __LINE__);
  omfEdgecode_t ec = {startEC, filmKind, codeFormat, {}};
  // The header is a fixed block, copied whole with no search for a terminator, so the caller must
  // supply the full array. With a null header the bytes stay zero from the initialiser above.
  if (header != nullptr) std::memcpy(ec.header, header, sizeof ec.header);
  omfCpntObj_t sequence = nullptr, before = nullptr, clip = nullptr, after = nullptr;
  omfTrackObj_t track = nullptr;
  // The parts are made first, then put in the sequence in playing order, and the track is attached
  // to the mob last. A failure on the way therefore leaves the mob without a half-built track.
  if ((status = omfiSequenceNew(file, kind, &sequence)) == OM_ERR_NONE &&
      (status = omfiFillerNew(file, kind, 0, &before)) == OM_ERR_NONE &&
      (status = omfiEdgecodeNew(file, length, ec, &clip)) == OM_ERR_NONE &&
      (status = omfiFillerNew(file, kind, 0, &after)) == OM_ERR_NONE &&
      (status = omfiSequenceAppendCpnt(file, sequence, before)) == OM_ERR_NONE &&
      (status = omfiSequenceAppendCpnt(file, sequence, clip)) == OM_ERR_NONE &&
      (status = omfiSequenceAppendCpnt(file, sequence, after)) == OM_ERR_NONE)
    status = omfiMobAppendNewTrack(file, mob, editRate, sequence, 0, trackID, nullptr, &track);
  return kMediaMobsMoreSource.Raise(file, status, __LINE__);
}

// Checks that a range lies within the mob's timecode and then also records it: a source clip of
// that length is placed at the offset on the given track, which is created if it does not exist.
// Calling it therefore changes the mob.
omfErr_t omfmMobValidateTimecodeRange(omfHdl_t file, omfMobObj_t sourceMob, omfDDefObj_t mediaKind,
                                      omfTrackID_t trackID, omfRational_t editRate,
                                      omfPosition_t offset, omfLength_t length) {
  if (!omfsIsFileHandle(file))
    return kMediaMobsMoreSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  // The mob's timecode: its first timecode slot, and the clip there.
  omfTimecode_t tc = {};
  omfLength_t tcLength = 0;
  omfIterHdl_t iter = nullptr;
  omfErr_t status = omfiIteratorAlloc(file, &iter);
  if (status != OM_ERR_NONE) return status;
  omfObject_t slot = nullptr;
  bool found = false;
  while (!found && omfiMobGetNextSlot(iter, sourceMob, nullptr, &slot) == OM_ERR_NONE) {
    omfSegObj_t segment = nullptr;
    omfDDefObj_t kind = nullptr;
    // Slots that cannot be read or that hold another kind of data are passed over, so one odd slot
    // does not end the search.
    if (omfiMobSlotGetInfo(file, slot, nullptr, &segment) != OM_ERR_NONE ||
        omfiComponentGetInfo(file, segment, &kind, nullptr) != OM_ERR_NONE ||
        !omfiIsTimecodeKind(file, kind, kExactMatch, nullptr))
      continue;
    omfIterHdl_t parts = nullptr;
    omfiIteratorAlloc(file, &parts);
    omfPosition_t at = 0;
    omfCpntObj_t part = segment;
    // A timecode track may be a bare clip or a sequence. In a sequence the walk stops at the first
    // timecode clip, stepping over fillers; otherwise the segment itself is tried as the clip.
    if (omfiIsASequence(file, segment, nullptr))
      while (omfiSequenceGetNextCpnt(parts, segment, nullptr, &at, &part) == OM_ERR_NONE &&
             !omfiIsATimecodeClip(file, part, nullptr)) {
      }
    omfiIteratorDispose(file, parts);
    // If this slot yields no timecode, the outer loop goes on to the next one.
    found = omfiTimecodeGetInfo(file, part, nullptr, &tcLength, &tc) == OM_ERR_NONE;
  }
  omfiIteratorDispose(file, iter);
  if (!found) return kMediaMobsMoreSource.Raise(file, OM_ERR_TIMECODE_NOT_ON_TRACK, __LINE__);
  // A length with all 32 low bits set marks timecode with no stated end, as the standard tape
  // below writes it. It is replaced by one day of frames at the clip's own rate, which gives the
  // range check and the trailing filler a real limit.
  if (static_cast<omfUInt32>(tcLength) == 0xFFFFFFFFu)
    tcLength = DayOfFrames(tc.fps, tc.drop == kTcDrop);
  // The range may end exactly at the limit: offset 0 with length 2592000 passes on a day of 30 fps
  // non-drop timecode, and one frame more is refused.
  if (offset < 0 || length < 0 || offset + length > tcLength)
    return kMediaMobsMoreSource.Raise(file, OM_ERR_SAMPLE_INDEX_RANGE, __LINE__);
  omfCpntObj_t clip = nullptr;
  // The clip is made before the track is looked up because both paths below place it, in a new
  // sequence or in the existing track.
  if ((status = omfiSourceClipNew(file, mediaKind, length, omfSourceRef_t{}, &clip)) != OM_ERR_NONE)
    return kMediaMobsMoreSource.Raise(file, status, __LINE__);
  omfTrackObj_t track = nullptr;
  // On a new track the clip sits between two fillers so that the three together span the whole
  // timecode. With a limit of 1000, offset 100 and length 300 they are 100, 300 and 600 long; a
  // range that covers everything leaves fillers of 0.
  if ((status = omfiMobFindTrackByID(file, sourceMob, trackID, &track)) == OM_ERR_TRACK_NOT_FOUND) {
    omfCpntObj_t sequence = nullptr, before = nullptr, after = nullptr;
    if ((status = omfiSequenceNew(file, mediaKind, &sequence)) == OM_ERR_NONE &&
        (status = omfiFillerNew(file, mediaKind, offset, &before)) == OM_ERR_NONE &&
        (status = omfiFillerNew(file, mediaKind, tcLength - offset - length, &after)) ==
            OM_ERR_NONE &&
        (status = omfiSequenceAppendCpnt(file, sequence, before)) == OM_ERR_NONE &&
        (status = omfiSequenceAppendCpnt(file, sequence, clip)) == OM_ERR_NONE &&
        (status = omfiSequenceAppendCpnt(file, sequence, after)) == OM_ERR_NONE)
      status =
          omfiMobAppendNewTrack(file, sourceMob, editRate, sequence, 0, trackID, nullptr, &track);
    return kMediaMobsMoreSource.Raise(file, status, __LINE__);
  }
  // Reserving a range on a track that exists cuts its last filler; other
  // layouts of the track are not handled.
  if (status == OM_ERR_NONE)
    status = omfx::ReserveRangeInTrack(file, track, clip, mediaKind, editRate, offset, length);
  return kMediaMobsMoreSource.Raise(file, status, __LINE__);
}

// Makes a tape mob with timecode on track 1 and then the video tracks followed by the audio
// tracks, each reserved for a full day. One video and two audio tracks get the IDs 2, 3 and 4. The
// mob is handed out only when each step has succeeded; until then the output stays null.
omfErr_t omfmStandardTapeMobNew(omfHdl_t file, omfRational_t videoRate, omfRational_t audioRate,
                                const char* name, omfInt32 numVideoTracks, omfInt32 numAudioTracks,
                                omfMobObj_t* mob) {
  if (mob == nullptr) return OM_ERR_NULL_PARAM;
  *mob = nullptr;
  omfMobObj_t tape = nullptr;
  omfErr_t status = omfmTapeMobNew(file, name, &tape);
  if (status != OM_ERR_NONE) return status;
  // This must come before the media tracks, which are refused while the mob has no timecode. The
  // timecode starts at frame 0, counts 30 non-drop frames and has the open-ended length; its track
  // runs at the video rate unless there are no video tracks.
  status = omfmMobAddTimecodeClip(file, tape, numVideoTracks > 0 ? videoRate : audioRate, 1,
                                  omfTimecode_t{0, kTcNonDrop, 30}, omfLength_t(0xFFFFFFFFu));
  omfTrackID_t id = 2;
  // This equals the limit that the open-ended timecode is given in the range check, 2592000
  // frames, so each range fills its track exactly.
  omfLength_t day = DayOfFrames(30, false);
  for (omfInt32 v = 0; v < numVideoTracks && status == OM_ERR_NONE; v++)
    status = omfmMobValidateTimecodeRange(file, tape, file->pictureKind, id++, videoRate, 0, day);
  for (omfInt32 a = 0; a < numAudioTracks && status == OM_ERR_NONE; a++)
    status = omfmMobValidateTimecodeRange(file, tape, file->soundKind, id++, audioRate, 0, day);
  if (status != OM_ERR_NONE) return kMediaMobsMoreSource.Raise(file, status, __LINE__);
  *mob = tape;
  return OM_ERR_NONE;
}

// Finds the signal in three steps, from best evidence to weakest: the type stored in the tape's
// descriptor, the edit rate found at the tape, and the sample rate of the media itself. A signal
// that cannot be told is reported as kVideoSignalNull with success, not as an error.
omfErr_t omfmSourceGetVideoSignalType(omfMediaHdl_t media, omfVideoSignalType_t* signalType) {
  if (signalType == nullptr) return OM_ERR_NULL_PARAM;
  *signalType = kVideoSignalNull;
  if (media == nullptr || media->pvt == nullptr || !omfsIsFileHandle(media->mainFile))
    return OM_ERR_BAD_MEDIA_HDL;
  omfHdl_t file = media->mainFile;
  // Channels are tried from the last to the first and only the first picture channel met is
  // followed. If no tape lies behind it, the loop ends and the sample rate decides.
  for (omfInt16 i = media->numChannels - 1; i >= 0; i--) {
    if (media->channels[i].mediaKind != file->pictureKind) continue;
    // The search starts at the master mob where there is one, and at the file mob for media opened
    // without a master.
    omfMobObj_t from = media->masterMob != nullptr ? media->masterMob : media->fileMob;
    omfSourceInfo_t info = {};
    omfEffectChoice_t choice = 0;
    if (omfiMobSearchSource(file, from, media->channels[i].trackID, 0, kTapeMob, 0, &choice,
                            nullptr, &info) == OM_ERR_NONE) {
      omfVideoSignalType_t signal = 0;
      // Only the signal field is asked for. A stored 0 means the same as none stored, so in both
      // cases the edit rate below is used instead.
      if (omfmTapeMobGetDescriptor(file, info.mob, nullptr, &signal, nullptr, nullptr, 0, nullptr,
                                   0, nullptr) == OM_ERR_NONE &&
          signal != 0) {
        *signalType = signal;
        return OM_ERR_NONE;
      }
      *signalType = SignalOfRate(info.editrate);
      return OM_ERR_NONE;
    }
    break;
  }
  // The reads below are not checked. The starting value 0/1 gives kVideoSignalNull, so a rate that
  // cannot be read ends as an unknown signal.
  omfRational_t rate = {0, 1};
  if (Is1x(file))
    omfsReadExactEditRate(file, media->mdes, kPropSampleRate, &rate);
  else
    omfsReadRational(file, media->mdes, kPropSampleRate, &rate);
  *signalType = SignalOfRate(rate);
  return OM_ERR_NONE;
}

// ---- video format lists ----

omfErr_t omfmVideoOpInit(omfHdl_t file, omfVideoMemOp_t* list) {
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  if (list == nullptr) return OM_ERR_NULL_PARAM;
  // An empty list is just its terminator, so the caller's array needs room for at least one entry.
  // Appending relies on this, as it looks for the terminator to find the end.
  list[0] = {};
  return OM_ERR_NONE;
}

// Keeps at most one entry for each code: a code already in the list is replaced when force is set
// and otherwise left as it was, with success either way. A new code goes where the terminator
// stood and the terminator moves one place on.
omfErr_t omfmVideoOpAppend(omfHdl_t file, omfBool force, omfVideoMemOp_t op, omfVideoMemOp_t* list,
                           omfInt32 capacity) {
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  if (list == nullptr) return OM_ERR_NULL_PARAM;
  omfInt32 i = 0;
  while (i < capacity && list[i].opcode != 0 && list[i].opcode != op.opcode) i++;
  // This comes before list[i] is read again, since the loop may have run to the end of the array.
  // Room is needed for the entry and the terminator: a capacity of 3 holds two codes, and a third
  // stops at i = 2, where 2 + 1 >= 3 reports an overflow.
  if (i + 1 >= capacity) return kMediaMobsMoreSource.Raise(file, OM_ERR_OP_LIST_OVERFLOW, __LINE__);
  if (list[i].opcode == op.opcode) {
    if (force) list[i] = op;
    return OM_ERR_NONE;
  }
  // The new entry overwrites the terminator, so the next slot must be cleared at once or later
  // walks would run past the end of the list.
  list[i] = op;
  list[i + 1] = {};
  return OM_ERR_NONE;
}

// Adds the source entries one by one, with force deciding whether the source or the destination
// wins for a code they share. A null source counts as empty. On an overflow the entries already
// added stay in the destination, which is still terminated.
omfErr_t omfmVideoOpMerge(omfHdl_t file, omfBool force, const omfVideoMemOp_t* source,
                          omfVideoMemOp_t* destination, omfInt32 capacity) {
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  for (; source != nullptr && source->opcode != 0; source++)
    if (omfErr_t e = omfmVideoOpAppend(file, force, *source, destination, capacity)) return e;
  return OM_ERR_NONE;
}

// The terminator is not counted, while capacities in the other calls include it: a list that
// counts 2 needs an array of 3. A null list counts as 0.
omfInt32 omfmVideoOpCount(omfHdl_t file, const omfVideoMemOp_t* list) {
  (void)file;
  omfInt32 n = 0;
  while (list != nullptr && list[n].opcode != 0) n++;
  return n;
}

// ---- representations ----

}  // extern "C"

namespace {

// The segment of a master mob's track: one clip, or a media group of them.
omfErr_t MasterTrackSegment(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                            omfSegObj_t* segment, int line) {
  // The line is passed in by the public calls, so an error raised here is recorded at the place
  // that asked and not inside this helper.
  if (!omfsIsFileHandle(file)) return kMediaMobsMoreSource.Raise(nullptr, OM_ERR_BAD_FHDL, line);
  omfTrackObj_t track = nullptr;
  omfErr_t status = omfiMobFindTrackByID(file, masterMob, trackID, &track);
  if (status == OM_ERR_NONE) status = omfiMobSlotGetInfo(file, track, nullptr, segment);
  return kMediaMobsMoreSource.Raise(file, status, line);
}

}  // namespace

extern "C" {

// A media group counts its choices, and any other segment counts as one. A group may report 0, so
// callers should not take at least one for granted.
omfErr_t omfmGetNumRepresentations(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                                   omfInt32* count) {
  if (count == nullptr) return OM_ERR_NULL_PARAM;
  *count = 0;
  omfSegObj_t segment = nullptr;
  if (omfErr_t status = MasterTrackSegment(file, masterMob, trackID, &segment, __LINE__))
    return status;
  *count =
      IsClass(file, segment, "MGRP") ? omfsLengthObjRefArray(file, segment, kPropMGRPChoices) : 1;
  return OM_ERR_NONE;
}

// Choices are numbered from 1, so valid indexes run from 1 to the count reported above. Index 0 or
// one past the end gives OM_ERR_REPRESENTATION_MISSING and leaves the output null.
omfErr_t omfmGetRepresentationSourceClip(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                                         omfInt32 index, omfCpntObj_t* clip) {
  if (clip == nullptr) return OM_ERR_NULL_PARAM;
  *clip = nullptr;
  omfSegObj_t segment = nullptr;
  if (omfErr_t status = MasterTrackSegment(file, masterMob, trackID, &segment, __LINE__))
    return status;
  if (!IsClass(file, segment, "MGRP")) {
    // Without a group the segment itself is the single choice, so index 1 is the one that exists.
    if (index != 1)
      return kMediaMobsMoreSource.Raise(file, OM_ERR_REPRESENTATION_MISSING, __LINE__);
    *clip = segment;
    return OM_ERR_NONE;
  }
  if (index < 1 || index > omfsLengthObjRefArray(file, segment, kPropMGRPChoices))
    return kMediaMobsMoreSource.Raise(file, OM_ERR_REPRESENTATION_MISSING, __LINE__);
  return kMediaMobsMoreSource.Raise(
      file, omfsGetNthObjRefArray(file, segment, kPropMGRPChoices, clip, index), __LINE__);
}

}  // extern "C"

namespace {

// The 1.x mask of a masked pulldown kind.
omfUInt32 MaskOfKind(omfInt32 kind) { return kind == 0 ? 0xD8000000u : 0xFFF7FF80u; }

}  // namespace

extern "C" {

omfErr_t omfmMobAddPulldownRef(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate,
                               omfTrackID_t trackID, omfDDefObj_t mediaKind, omfMobObj_t sourceMob,
                               omfPosition_t sourceOffset, omfTrackID_t sourceTrackID,
                               omfLength_t length, omfInt32 pulldownKind, omfInt32 phaseFrame,
                               omfInt32 direction) {
  if (omfErr_t bad = kMediaMobsMoreSource.Check(file, sourceMob, OM_ERR_NULL_OBJ, __LINE__))
    return bad;
  if (direction != 0 && direction != 1)
    return kMediaMobsMoreSource.Raise(file, OM_ERR_BAD_PULLDOWN_DIRECTION, __LINE__);
  // The 1.x test comes before the general one, so kind 2 is refused there as not available in 1.x,
  // while in later files only values outside 0 to 3 are errors.
  if (Is1x(file) && pulldownKind != 0 && pulldownKind != 1)
    return kMediaMobsMoreSource.Raise(file, OM_ERR_NOT_IN_1X, __LINE__);
  if (pulldownKind < 0 || pulldownKind > 3)
    return kMediaMobsMoreSource.Raise(file, OM_ERR_BAD_PULLDOWN_KIND, __LINE__);
  omfSourceRef_t ref = {{}, sourceTrackID, sourceOffset};
  omfErr_t status = omfiMobGetMobID(file, sourceMob, &ref.sourceID);
  omfObject_t pd = nullptr;
  if (status == OM_ERR_NONE && !Is1x(file)) {
    // Kind, phase and direction must be stored before the length is mapped, because the mapping is
    // given only this object to work from.
    if ((status = omfsObjectNew(file, "PDWN", &pd)) == OM_ERR_NONE &&
        (status = omfsWriteObjRef(file, pd, kOmPropDataKind, mediaKind)) == OM_ERR_NONE &&
        (status = omfsWritePulldownKindType(file, pd, kPropPDWNKind, pulldownKind)) ==
            OM_ERR_NONE &&
        (status = omfsWritePhaseFrameType(file, pd, kPropPDWNPhase, phaseFrame)) == OM_ERR_NONE)
      status = omfsWritePulldownDirectionType(file, pd, kPropPDWNDirection, direction);
    // Kinds 0 and 1 change the number of frames, so their length is mapped; kinds 2 and 3 keep the
    // length as given. The source clip made below keeps the unmapped length.
    omfPosition_t mapped = length;
    // The pulldown's own length counts on the mob's side of it.
    if (status == OM_ERR_NONE && pulldownKind <= 1)
      status = omfiPulldownMapOffset(file, pd, length, 1, &mapped, nullptr);
    if (status == OM_ERR_NONE) status = omfsWriteLength(file, pd, kOmPropLength2x, mapped);
  } else if (status == OM_ERR_NONE) {
    omfObject_t track = nullptr;
    // The mask states direction as a flag, true for direction 0. Its inner track is added while
    // still empty, and the clip is linked into it once it exists.
    if ((status = omfsObjectNew(file, "MASK", &pd)) == OM_ERR_NONE &&
        (status = omfsWriteUInt32(file, pd, kPropMaskBits, MaskOfKind(pulldownKind))) ==
            OM_ERR_NONE &&
        (status = omfsWriteInt16(file, pd, kPropWarpPhase, omfInt16(phaseFrame))) == OM_ERR_NONE &&
        (status = omfsWriteBoolean(file, pd, kPropMaskIsDouble, direction == 0)) == OM_ERR_NONE &&
        (status = omfsWriteString(file, pd, kPropCPNTEffectID, "EFF_TIMEWARP.CAPTURE_MASK")) ==
            OM_ERR_NONE &&
        (status = omfsWriteExactEditRate(file, pd, kOmPropEditRate1x, editRate.numerator,
                                         editRate.denominator)) == OM_ERR_NONE &&
        (status = omfsWriteTrackType(file, pd, kOmPropTrackKind,
                                     omfiDatakindToTrackType(file, mediaKind))) == OM_ERR_NONE &&
        (status = omfsObjectNew(file, "TRAK", &track)) == OM_ERR_NONE &&
        (status = omfsWriteInt16(file, track, kOmPropLabelNumber, 1)) == OM_ERR_NONE)
      status = omfsAppendObjRefArray(file, pd, kOmPropTracks, track);
  }
  omfCpntObj_t clip = nullptr;
  if (status == OM_ERR_NONE) status = omfiSourceClipNew(file, mediaKind, length, ref, &clip);
  if (status == OM_ERR_NONE && !Is1x(file)) {
    status = omfsWriteObjRef(file, pd, kPropPDWNInput, clip);
  } else if (status == OM_ERR_NONE) {
    omfObject_t track = nullptr;
    // Here the lengths sit the other way round from the PDWN form: the mask keeps the given length
    // and the clip gets the mapped one, replacing the length it was made with.
    omfPosition_t mapped = length;
    omfiPulldownMapOffset(file, pd, length, 0, &mapped, nullptr);
    // The clip should carry the source mob's own edit rate. The rate of the call is put in first,
    // so it serves when the source has none to read.
    omfRational_t sourceRate = editRate;
    omfsReadExactEditRate(file, sourceMob, kOmPropEditRate1x, &sourceRate);
    if ((status = omfsGetNthObjRefArray(file, pd, kOmPropTracks, &track, 1)) == OM_ERR_NONE &&
        (status = omfsWriteObjRef(file, track, kOmPropTrackComponent, clip)) == OM_ERR_NONE &&
        (status = omfsWriteExactEditRate(file, clip, kOmPropEditRate1x, sourceRate.numerator,
                                         sourceRate.denominator)) == OM_ERR_NONE &&
        (status = omfsWriteInt32(file, clip, kOmPropClipLength, omfInt32(mapped))) == OM_ERR_NONE)
      status = omfsWriteInt32(file, pd, kOmPropGroupLength, omfInt32(length));
  }
  omfTrackObj_t existing = nullptr;
  if (status == OM_ERR_NONE) {
    // A track that is not there yet is created with the pulldown as its whole segment. On an
    // existing track the pulldown is placed among what it holds, and any other lookup error is
    // passed on.
    status = omfiMobFindTrackByID(file, mob, trackID, &existing);
    if (status == OM_ERR_TRACK_NOT_FOUND)
      status = omfiMobAppendNewTrack(file, mob, editRate, pd, 0, trackID, nullptr, &existing);
    else if (status == OM_ERR_NONE)
      status = omfx::PlacePulldownInTrack(file, existing, pd);
  }
  return kMediaMobsMoreSource.Raise(file, status, __LINE__);
}

// Follows the track to the tape, converts the position found there into the rate of the tape's
// timecode track and reads the timecode at that frame. The result is cleared first, so it is all
// zero after a failed search.
omfErr_t omfmOffsetToTimecode(omfHdl_t file, omfMobObj_t mob, omfTrackID_t trackID,
                              omfPosition_t offset, omfTimecode_t* result) {
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  *result = {};
  if (!omfsIsFileHandle(file))
    return kMediaMobsMoreSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  omfSourceInfo_t info = {};
  omfEffectChoice_t choice = 0;
  omfErr_t status =
      omfiMobSearchSource(file, mob, trackID, offset, kTapeMob, 0, &choice, nullptr, &info);
  if (status != OM_ERR_NONE) return status;
  // The tape's first timecode slot, at its own edit rate.
  omfIterHdl_t iter = nullptr;
  if ((status = omfiIteratorAlloc(file, &iter)) != OM_ERR_NONE) return status;
  omfObject_t slot = nullptr;
  omfSegObj_t tcSegment = nullptr;
  omfRational_t tcRate = {};
  // The rate is overwritten for each slot visited, but the loop ends as soon as a timecode slot is
  // taken, so tcRate then belongs to that slot.
  while (tcSegment == nullptr &&
         omfiMobGetNextSlot(iter, info.mob, nullptr, &slot) == OM_ERR_NONE) {
    omfSegObj_t segment = nullptr;
    omfDDefObj_t kind = nullptr;
    if (omfiMobSlotGetInfo(file, slot, &tcRate, &segment) == OM_ERR_NONE &&
        omfiComponentGetInfo(file, segment, &kind, nullptr) == OM_ERR_NONE &&
        omfiIsTimecodeKind(file, kind, kExactMatch, nullptr))
      tcSegment = segment;
  }
  omfiIteratorDispose(file, iter);
  // A tape without a timecode track is not an error here: the caller gets success with the zeroed
  // timecode.
  if (tcSegment == nullptr) return OM_ERR_NONE;
  omfPosition_t at = 0;
  // Rounds up when the position falls between timecode frames: position 10 at 24 per second is
  // 12.5 at 30 per second and becomes 13. The opposite call rounds down.
  if ((status = omfiConvertEditRate(info.editrate.numerator, info.editrate.denominator,
                                    info.position, tcRate.numerator, tcRate.denominator,
                                    kRoundCeiling, &at)) != OM_ERR_NONE)
    return kMediaMobsMoreSource.Raise(file, status, __LINE__);
  return omfiOffsetToMobTimecode(file, info.mob, tcSegment, at, result);
}

// Finds the timecode on the tape behind the track and gives its distance from where the track
// begins. The search at position 0 fixes that beginning. The result is negative when the timecode
// lies earlier on the tape than the start of the track.
omfErr_t omfmTimecodeToOffset(omfHdl_t file, omfTimecode_t timecode, omfMobObj_t mob,
                              omfTrackID_t trackID, omfPosition_t* offset) {
  if (offset == nullptr) return OM_ERR_NULL_PARAM;
  *offset = 0;
  if (!omfsIsFileHandle(file))
    return kMediaMobsMoreSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  omfSourceInfo_t info = {};
  omfEffectChoice_t choice = 0;
  omfErr_t status =
      omfiMobSearchSource(file, mob, trackID, 0, kTapeMob, 0, &choice, nullptr, &info);
  if (status != OM_ERR_NONE) return status;
  omfIterHdl_t iter = nullptr;
  if ((status = omfiIteratorAlloc(file, &iter)) != OM_ERR_NONE) return status;
  omfObject_t slot = nullptr;
  bool found = false;
  omfRational_t tcRate = {};
  omfPosition_t frame = 0;
  while (!found && omfiMobGetNextSlot(iter, info.mob, nullptr, &slot) == OM_ERR_NONE) {
    omfSegObj_t segment = nullptr;
    if (omfiMobSlotGetInfo(file, slot, &tcRate, &segment) != OM_ERR_NONE) continue;
    omfIterHdl_t parts = nullptr;
    omfiIteratorAlloc(file, &parts);
    omfPosition_t at = 0;
    omfCpntObj_t part = segment;
    // A sequence is walked part by part, with at holding where the part begins. A lone segment is
    // tested once with at = 0 and leaves the loop through the break at its end.
    bool sequence = omfiIsASequence(file, segment, nullptr);
    while (!found) {
      if (sequence && omfiSequenceGetNextCpnt(parts, segment, nullptr, &at, &part) != OM_ERR_NONE)
        break;
      omfObject_t inner = part;
      // Timecode can sit inside a pulldown, which would hide it from the class test below. The
      // wrapper is opened in the form its file uses: through the inner track of a mask in 1.x, or
      // directly through the input of a PDWN.
      if (Is1x(file) ? IsClass(file, part, "MASK") : false) {
        omfObject_t track = nullptr;
        omfsGetNthObjRefArray(file, part, kOmPropTracks, &track, 1);
        omfsReadObjRef(file, track, kOmPropTrackComponent, &inner);
      } else if (IsClass(file, part, "PDWN")) {
        omfsReadObjRef(file, part, kPropPDWNInput, &inner);
      }
      omfTimecode_t tc = {};
      omfLength_t length = 0;
      // The end is exclusive: a clip that starts at 108000 and is 300 long covers 108000 to
      // 108299. Only the frame count of the caller's timecode is compared, so it must be counted
      // as the tape counts.
      if (omfiIsATimecodeClip(file, inner, nullptr) &&
          omfiTimecodeGetInfo(file, inner, nullptr, &length, &tc) == OM_ERR_NONE && length > 0 &&
          timecode.startFrame >= tc.startFrame && timecode.startFrame < tc.startFrame + length) {
        // The distance into the clip plus the start of the clip gives the frame on the timecode
        // track. Timecode 108300 in a clip that starts at 108000 and lies at position 50 gives
        // 350.
        frame = omfPosition_t(timecode.startFrame - tc.startFrame) + at;
        found = true;
      }
      if (!sequence) break;
    }
    omfiIteratorDispose(file, parts);
  }
  omfiIteratorDispose(file, iter);
  if (!found) return kMediaMobsMoreSource.Raise(file, OM_ERR_TIMECODE_NOT_IN_CHAIN, __LINE__);
  omfPosition_t converted = 0;
  if ((status =
           omfiConvertEditRate(tcRate.numerator, tcRate.denominator, frame, info.editrate.numerator,
                               info.editrate.denominator, kRoundFloor, &converted)) != OM_ERR_NONE)
    return kMediaMobsMoreSource.Raise(file, status, __LINE__);
  omfInt32 narrow = 0;
  // Both values are tape positions at the same edit rate, so their difference is the offset: 350
  // with a track that starts at 100 gives 250, and 50 would give -50. A difference too large for
  // 32 bits is an error, and the output stays 0.
  if ((status = omfsTruncInt64toInt32(converted - info.position, &narrow)) != OM_ERR_NONE)
    return kMediaMobsMoreSource.Raise(file, status, __LINE__);
  *offset = narrow;
  return OM_ERR_NONE;
}

// Picks one representation of a track by the caller's criteria. The selection itself is left to
// ChooseRepresentation, which is given the media group found on the track.
omfErr_t omfmGetCriteriaSourceClip(omfHdl_t file, omfMobObj_t masterMob, omfTrackID_t trackID,
                                   const omfMediaCriteria_s* criteria, omfCpntObj_t* clip) {
  if (clip == nullptr) return OM_ERR_NULL_PARAM;
  *clip = nullptr;
  omfInt32 count = 0;
  omfErr_t status = omfmGetNumRepresentations(file, masterMob, trackID, &count);
  if (status != OM_ERR_NONE) return status;
  // With a single representation there is nothing to weigh, so the criteria are not looked at.
  if (count == 1) return omfmGetRepresentationSourceClip(file, masterMob, trackID, 1, clip);
  omfTrackObj_t track = nullptr;
  omfSegObj_t group = nullptr;
  // Any count other than 1 can only come from a media group, so the segment read here is a group
  // and can be handed on as one, even when it has no choices.
  if ((status = omfiMobFindTrackByID(file, masterMob, trackID, &track)) == OM_ERR_NONE &&
      (status = omfiMobSlotGetInfo(file, track, nullptr, &group)) == OM_ERR_NONE)
    status = omfx::ChooseRepresentation(file, group, criteria, clip);
  return kMediaMobsMoreSource.Raise(file, status, __LINE__);
}

}  // extern "C"
