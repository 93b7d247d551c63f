/*
 * Builds the mobs that describe media and its physical sources, links them by tracks and source
 * clips, and attaches the locators that say where the media file lies. File, tape and film mobs go
 * through one common constructor, and most locators through one helper that hangs them on the file
 * mob's descriptor. Revisions 1.x and 2.x store the same facts in different classes and
 * properties, so many steps branch on Is1x. Reading back goes the other way: from a locator to a
 * path that can be opened, and from a descriptor to its codec.
 */
#include "interchange/OMProps.h"
#include "interchange/OMMediaMobs.h"

#include "interchange/OMCodec.h"
#include "interchange/OMCompBuild.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMobBuild.h"
#include "interchange/OMLocal.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMInt64.h"
#include "storage/toolkit/OMSession.h"
#include "storage/toolkit/OMTable.h"

#include <cstring>
#include <string>

namespace {

using namespace omfx::prop;

// Many functions here end by returning Raise(file, status, ...) even when status is OM_ERR_NONE,
// so they count on Raise handing a success back as a success.
constexpr omfx::Source kMediaMobsSource{"omMediaMobs.cpp"};

// These values reach the file only in 1.x, where a descriptor's kind is a property; in 2.x the
// descriptor's class tells the kinds apart.
enum : omfInt16 { kPhysFile = 1, kPhysTape = 2, kPhysFilm = 3 };

using omfx::Is1x;

// The callers raise this code with a null file, since a handle that failed the test cannot be used
// to report the error.
omfErr_t CheckFile(omfHdl_t file) { return omfsIsFileHandle(file) ? OM_ERR_NONE : OM_ERR_BAD_FHDL; }

// The descriptor of a file mob, after checking it is one.
omfErr_t FileMobDescriptor(omfHdl_t file, omfMobObj_t fileMob, omfObject_t* mdes) {
  omfErr_t status = OM_ERR_NONE;
  // If the test itself failed, its own error is returned; the need for a file mob is reported only
  // when the test ran and said no.
  if (fileMob == nullptr || !omfiIsAFileMob(file, fileMob, &status))
    return status != OM_ERR_NONE ? status : OM_ERR_NEED_FILE_MOB;
  return omfmMobGetMediaDescription(file, fileMob, mdes);
}

// Checks the mob, makes a locator of class cls and appends it to the descriptor's list. The
// locator is still blank on return, and the caller fills in its path. Failures are already raised
// here, so callers can return them as they are.
omfErr_t AddLocator(omfHdl_t file, omfMobObj_t fileMob, const char* cls, omfInt32 fileFormat,
                    bool setFormat, omfObject_t* locator) {
  *locator = nullptr;
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  omfObject_t mdes = nullptr;
  omfErr_t status = FileMobDescriptor(file, fileMob, &mdes);
  // A fileFormat of 0 means the media file is itself OMF; any other value clears the flag. With
  // setFormat false the descriptor keeps the flag it has.
  if (status == OM_ERR_NONE && setFormat)
    status = omfsWriteBoolean(file, mdes, kPropIsOMFI, fileFormat == 0);
  if (status == OM_ERR_NONE) status = omfsObjectNew(file, cls, locator);
  if (status == OM_ERR_NONE) status = omfsAppendObjRefArray(file, mdes, kPropLocator, *locator);
  return kMediaMobsSource.Raise(file, status, __LINE__);
}

// A locator that holds a path alone; no path is an empty one.
omfErr_t AddPathLocator(omfHdl_t file, omfMobObj_t fileMob, const char* cls, omfInt32 fileFormat,
                        bool setFormat, omfProperty_t pathProp, const char* path, int line) {
  // line is the caller's line, so a failed write is reported against the public function that
  // asked for the locator, not against this helper.
  omfObject_t loc = nullptr;
  omfErr_t status = AddLocator(file, fileMob, cls, fileFormat, setFormat, &loc);
  if (status == OM_ERR_NONE)
    status =
        kMediaMobsSource.Raise(file, omfsWriteString(file, loc, pathProp, path ? path : ""), line);
  return status;
}

// Shared by the whole process. While it is null, paths with a drive letter cannot be resolved.
omfx::DriveMap gDriveMap = nullptr;

}  // namespace

namespace omfx {

void SetDriveMap(DriveMap map) { gDriveMap = map; }

// Turns a locator into a path with forward slashes, or into an empty string when the locator is
// unreadable, of a kind not handled, or on a drive with no mapping. Callers therefore need to test
// for empty before opening.
std::string LocatorPath(omfHdl_t file, omfObject_t locator) {
  char cls[4] = {};
  char path[256] = {};
  if (omfmLocatorGetInfo(file, locator, cls, sizeof path, path) != OM_ERR_NONE) return {};
  // A Unix path is returned untouched, because a backslash is a legal character in its file names
  // and must not be converted.
  if (std::memcmp(cls, "UNXL", 4) == 0) return path;
  if (std::memcmp(cls, "DOSL", 4) != 0 && std::memcmp(cls, "WINL", 4) != 0)
    return {};  // Mac, text and network locators are not opened here
  // For this class omfmLocatorGetInfo delivers the bytes of the shortcut, so the buffer is filled
  // again from the path property before it is used as text.
  if (std::memcmp(cls, "WINL", 4) == 0 &&
      omfsReadString(file, locator, kPropWINLPath, path, sizeof path) != OM_ERR_NONE)
    return {};
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  // Only a single ASCII letter before the colon counts as a drive. Other paths, relative ones
  // included, keep their form apart from the slashes.
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    // Clearing bit 0x20 makes an ASCII letter upper case ('c', 0x63, becomes 'C', 0x43), so the
    // map is asked about capitals only.
    std::string root = gDriveMap != nullptr ? gDriveMap(char(p[0] & ~0x20)) : std::string();
    if (root.empty()) return {};
    while (!root.empty() && root.back() == '/') root.pop_back();
    // Exactly one slash joins the root and the rest. With root "/vol/c/", already trimmed to
    // "/vol/c", "c:\a\b.omf" becomes "/vol/c/a/b.omf" and "C:b.omf" becomes "/vol/c/b.omf". A root
    // of "/" is trimmed to nothing, and the joining slash restores it.
    p = root + (p.size() > 2 && p[2] == '/' ? p.substr(2) : "/" + p.substr(2));
  }
  return p;
}

}  // namespace omfx

extern "C" {

// Makes the mob, sets it up, and lists it in the file's head object. *mob is set only at the end,
// so a failure leaves the caller with null.
omfErr_t omfmMasterMobNew(omfHdl_t file, const char* name, omfBool isPrimary, omfMobObj_t* mob) {
  if (mob == nullptr) return OM_ERR_NULL_PARAM;
  *mob = nullptr;
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  if (file->setrev < kOmfRev1x || file->setrev > kOmfRev2x)
    return kMediaMobsSource.Raise(file, OM_ERR_FILE_REV_TOO_HIGH, __LINE__);
  omfObject_t head = nullptr, made = nullptr;
  omfErr_t status = omfsGetHeadObject(file, &head);
  if (status == OM_ERR_NONE) status = omfsObjectNew(file, Is1x(file) ? "MOBJ" : "MMOB", &made);
  // The start position is written only for 1.x, and isPrimary is passed on only for 2.x; in a 1.x
  // file the argument has no effect.
  if (status == OM_ERR_NONE && Is1x(file))
    status = omfsWriteInt32(file, made, kPropStartPosition, 0);
  if (status == OM_ERR_NONE)
    status = omfx::MobSetup(file, made, name, true, Is1x(file) ? 0 : isPrimary);
  // Listing comes last so that the head object never refers to a mob whose setup failed.
  if (status == OM_ERR_NONE)
    status = omfsAppendObjRefArray(file, head, Is1x(file) ? kOmPropObjectSpine : kOmPropMobs, made);
  if (status != OM_ERR_NONE) {
    // The mob may exist by the time a later step fails, so it is deleted here instead of being
    // left behind.
    if (made != nullptr) omfsObjectDelete(file, made);
    return kMediaMobsSource.Raise(file, status, __LINE__);
  }
  *mob = made;
  return OM_ERR_NONE;
}

// The common constructor behind file, tape and film mobs. A null descriptorClass makes a mob
// without a descriptor, and a null name leaves it unnamed. One timestamp is taken at the start, so
// in 2.x the creation and modification times of a new mob are equal.
omfErr_t omfmRawSourceMobNew(omfHdl_t file, const char* name, const char* descriptorClass,
                             omfInt16 physicalKind, omfMobObj_t* mob) {
  if (mob == nullptr) return OM_ERR_NULL_PARAM;
  *mob = nullptr;
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  omfObject_t head = nullptr, made = nullptr, mdes = nullptr;
  omfUID_t id = {};
  omfTimeStamp_t now = {};
  omfsGetDateTime(&now);
  omfErr_t status = omfsGetHeadObject(file, &head);
  if (status == OM_ERR_NONE) status = omfiMobIDNew(file, &id);
  if (status == OM_ERR_NONE && descriptorClass != nullptr)
    status = omfsObjectNew(file, descriptorClass, &mdes);
  if (status == OM_ERR_NONE) status = omfsObjectNew(file, Is1x(file) ? "MOBJ" : "SMOB", &made);
  if (status == OM_ERR_NONE && name != nullptr) status = omfiMobSetName(file, made, name);
  if (status == OM_ERR_NONE && !Is1x(file)) {
    if ((status = omfsWriteTimeStamp(file, made, kPropCreationTime, now)) == OM_ERR_NONE &&
        mdes != nullptr)
      status = omfsWriteObjRef(file, made, kPropMediaDescription, mdes);
  } else if (status == OM_ERR_NONE) {
    // The order of this chain matters: the 1.x properties of the mob come first, then the test for
    // a descriptor. A null descriptor ends the chain with status still a success, and the physical
    // kind is written to the descriptor just before the mob refers to it.
    if ((status = omfsWriteTrackType(file, made, kOmPropTrackKind, kTrackNone)) == OM_ERR_NONE &&
        (status = omfsWriteUsageCodeType(file, made, kPropUsageCode, 0)) == OM_ERR_NONE &&
        (status = omfsWriteInt32(file, made, kPropStartPosition, 0)) == OM_ERR_NONE &&
        (status = omfsWriteInt32(file, made, kOmPropGroupLength, 0)) == OM_ERR_NONE &&
        mdes != nullptr &&
        (status = omfsWritePhysicalMobType(file, mdes, kPropMobKind, physicalKind)) == OM_ERR_NONE)
      status = omfsWriteObjRef(file, made, kPropPhysicalMedia, mdes);
  }
  if (status == OM_ERR_NONE) status = omfsWriteTimeStamp(file, made, kPropLastModified, now);
  // The identity was generated before any object was made, and is attached once the mob's
  // properties are in place and before the mob is listed.
  if (status == OM_ERR_NONE) status = omfiMobSetIdentity(file, made, id);
  if (status == OM_ERR_NONE)
    status = omfsAppendObjRefArray(file, head, Is1x(file) ? kOmPropObjectSpine : kOmPropMobs, made);
  if (status != OM_ERR_NONE) return kMediaMobsSource.Raise(file, status, __LINE__);
  *mob = made;
  return OM_ERR_NONE;
}

// Builds a file mob for media that the named codec will write. The codec decides the descriptor's
// class, the common constructor makes the pair, and then the length (0 for now), the rate and the
// codec's identity are written before the codec sets up its own descriptor fields.
omfErr_t omfmFileMobNew(omfHdl_t file, const char* name, omfRational_t sampleRate,
                        const char* codecID, omfMobObj_t* mob) {
  if (mob == nullptr || codecID == nullptr) return OM_ERR_NULL_PARAM;
  *mob = nullptr;
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  if (!file->session->mediaLayerReady)
    return kMediaMobsSource.Raise(file, OM_ERR_MEDIA_NOT_INIT, __LINE__);
  // The codec is named up to a ':'; what follows is a variety of it.
  std::string codecName(codecID, std::strcspn(codecID, ":"));
  // For "ABC:def" the name looked up is "ABC". It is also cut to 63 characters, which together
  // with its terminator fits the 64-byte buffer omfmFindCodec reads it into.
  if (codecName.size() > 63) codecName.resize(63);
  omfCodecRec_t codec = {};
  omfCodecInfo_t info = {};
  char desc[64] = {};
  if (!omfmCodecFindByID(file->session, codecName.c_str(), &codec) ||
      omfmCodecGetInfo(&codec, desc, sizeof desc, &info) != OM_ERR_NONE)
    return kMediaMobsSource.Raise(file, OM_ERR_CODEC_INVALID, __LINE__);
  // The class is copied as four characters; the fifth byte, already zero, makes it the terminated
  // string the constructor takes.
  char cls[5] = {};
  std::memcpy(cls, info.mdesClassID, 4);
  omfMobObj_t made = nullptr;
  omfErr_t status = omfmRawSourceMobNew(file, name, cls, kPhysFile, &made);
  omfObject_t mdes = nullptr;
  if (status == OM_ERR_NONE) status = omfmMobGetMediaDescription(file, made, &mdes);
  if (status == OM_ERR_NONE && !Is1x(file)) {
    if ((status = omfsWriteLength(file, mdes, kPropMDFLLength, 0)) == OM_ERR_NONE &&
        (status = omfsWriteBoolean(file, mdes, kPropIsOMFI, 1)) == OM_ERR_NONE)
      status = omfsWriteRational(file, mdes, kPropSampleRate, sampleRate);
  } else if (status == OM_ERR_NONE) {
    // In 1.x the rate is written twice, on the mob and on the descriptor, both as exact edit
    // rates. The 2.x branch above writes it on the descriptor alone, as a rational.
    if ((status = omfsWriteExactEditRate(file, made, kOmPropEditRate1x, sampleRate.numerator,
                                         sampleRate.denominator)) == OM_ERR_NONE &&
        (status = omfsWriteInt32(file, mdes, kPropMDFLLength, 0)) == OM_ERR_NONE &&
        (status = omfsWriteBoolean(file, mdes, kPropIsOMFI, 1)) == OM_ERR_NONE)
      status = omfsWriteExactEditRate(file, mdes, kPropSampleRate, sampleRate.numerator,
                                      sampleRate.denominator);
  }
  if (status == OM_ERR_NONE) {
    omfUID_t id = {};
    omfsReadUID(file, made, kOmPropMobID, &id);
    // The mob cache keeps its own copy of the sample rate, so it has to be set along with the
    // stored one. A new mob with no cache record counts as a failure.
    omfMobCacheRec_t* rec = omfsMobCacheFind(file, id);
    if (rec == nullptr)
      status = OM_ERR_MISSING_MOBID;
    else
      rec->sampleRate = sampleRate;
  }
  // The full codecID is stored, variety included, while lookups use the part before the colon.
  // Readers such as omfmFindCodec have to cut it again.
  if (status == OM_ERR_NONE) status = omfsWriteString(file, mdes, kPropKitCodecID, codecID);
  if (status == OM_ERR_NONE) status = omfsWriteString(file, mdes, kPropKitCodecDesc, desc);
  // The codec comes last, so it finds the common properties already written when it fills in its
  // own.
  if (status == OM_ERR_NONE) status = codecInitDescriptor(file, mdes, codecName.c_str());
  if (status != OM_ERR_NONE) return kMediaMobsSource.Raise(file, status, __LINE__);
  *mob = made;
  return OM_ERR_NONE;
}

omfErr_t omfmTapeMobNew(omfHdl_t file, const char* name, omfMobObj_t* mob) {
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  // In 1.x a tape has the general descriptor class and is told apart by kPhysTape; in 2.x it has a
  // class of its own and the kind is not written.
  return omfmRawSourceMobNew(file, name, Is1x(file) ? "MDES" : "MDTP", kPhysTape, mob);
}

omfErr_t omfmFilmMobNew(omfHdl_t file, const char* name, omfMobObj_t* mob) {
  return omfmRawSourceMobNew(file, name, "MDFM", kPhysFilm, mob);
}

// Looks in the mob cache only. A record can be there without a mob attached, and that counts as
// not found.
omfErr_t omfsFindSourceMobByID(omfHdl_t file, omfUID_t mobID, omfMobObj_t* mob) {
  if (mob == nullptr) return OM_ERR_NULL_PARAM;
  *mob = nullptr;
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  omfMobCacheRec_t* rec = omfsMobCacheFind(file, mobID);
  if (rec == nullptr || rec->mob == nullptr)
    return kMediaMobsSource.Raise(file, OM_ERR_MOB_NOT_FOUND, __LINE__);
  *mob = rec->mob;
  return OM_ERR_NONE;
}

// Adds a track whose source clip has an empty reference, for a mob that has no source to name.
// omfmMobAddPhysSourceRef comes here when its sourceMob is null.
omfErr_t omfmMobAddNilReference(omfHdl_t file, omfMobObj_t mob, omfTrackID_t trackID,
                                omfLength_t length, omfDDefObj_t datakind, omfRational_t editRate) {
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  // A zero denominator is refused before anything is made, so no stray clip is left by it.
  if (editRate.denominator == 0)
    return kMediaMobsSource.Raise(file, OM_ERR_BAD_EDIT_RATE, __LINE__);
  omfCpntObj_t clip = nullptr;
  omfTrackObj_t track = nullptr;
  omfErr_t status = omfiSourceClipNew(file, datakind, length, omfSourceRef_t{}, &clip);
  if (status == OM_ERR_NONE)
    status = omfiMobAppendNewTrack(file, mob, editRate, clip, 0, trackID, nullptr, &track);
  return kMediaMobsSource.Raise(file, status, __LINE__);
}

// Gives the master mob a track that plays one track of the file mob from its start. The edit rate
// and length are taken from the file mob's track as they stand at the time of the call, so that
// track must exist first.
omfErr_t omfmMobAddMasterTrack(omfHdl_t file, omfMobObj_t masterMob, omfDDefObj_t datakind,
                               omfTrackID_t masterTrackID, omfTrackID_t fileMobTrackID,
                               const char* trackName, omfMobObj_t fileMob) {
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  if (masterMob == nullptr || fileMob == nullptr)
    return kMediaMobsSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
  omfTrackObj_t fileTrack = nullptr;
  omfSegObj_t segment = nullptr;
  omfRational_t rate = {};
  omfLength_t length = 0;
  omfSourceRef_t ref = {};
  omfErr_t status = omfiMobFindTrackByID(file, fileMob, fileMobTrackID, &fileTrack);
  if (status == OM_ERR_NONE)
    status =
        omfiTrackGetInfo(file, fileMob, fileTrack, &rate, 0, nullptr, nullptr, nullptr, &segment);
  if (status == OM_ERR_NONE) status = omfiComponentGetLength(file, segment, &length);
  if (status == OM_ERR_NONE) status = omfiMobGetMobID(file, fileMob, &ref.sourceID);
  ref.sourceTrackID = fileMobTrackID;
  omfCpntObj_t clip = nullptr;
  omfTrackObj_t track = nullptr;
  if (status == OM_ERR_NONE) status = omfiSourceClipNew(file, datakind, length, ref, &clip);
  if (status == OM_ERR_NONE)
    status =
        omfiMobAppendNewTrack(file, masterMob, rate, clip, 0, masterTrackID, trackName, &track);
  return kMediaMobsSource.Raise(file, status, __LINE__);
}

// Points a track of mob at a position in a source mob. If the track does not exist it is made with
// a new clip; if it does, only the reference of its source clip is replaced, and the length, kind
// and rate passed in are not used.
omfErr_t omfmMobAddPhysSourceRef(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate,
                                 omfTrackID_t trackID, omfDDefObj_t mediaKind,
                                 omfMobObj_t sourceMob, omfPosition_t sourceOffset,
                                 omfTrackID_t sourceTrackID, omfLength_t length) {
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  if (sourceMob == nullptr)
    return omfmMobAddNilReference(file, mob, trackID, length, mediaKind, editRate);
  omfErr_t status = OM_ERR_NONE;
  // In 1.x a film source, or a rate of exactly 24/1, is turned away towards the pulldown call. The
  // rate is compared term by term, so 48/2 does not match.
  if (Is1x(file) && ((editRate.numerator == 24 && editRate.denominator == 1) ||
                     omfiIsAFilmMob(file, sourceMob, &status)))
    return kMediaMobsSource.Raise(file, OM_ERR_USE_PULLDOWN_REF, __LINE__);
  omfSourceRef_t ref = {{}, sourceTrackID, sourceOffset};
  if ((status = omfiMobGetMobID(file, sourceMob, &ref.sourceID)) != OM_ERR_NONE)
    return kMediaMobsSource.Raise(file, status, __LINE__);
  omfTrackObj_t track = nullptr;
  status = omfiMobFindTrackByID(file, mob, trackID, &track);
  // Only a missing track leads to a new one; any other lookup error falls through the guarded
  // steps below and is raised at the end.
  if (status == OM_ERR_TRACK_NOT_FOUND) {
    omfCpntObj_t clip = nullptr;
    status = omfiSourceClipNew(file, mediaKind, length, ref, &clip);
    if (status == OM_ERR_NONE)
      status = omfiMobAppendNewTrack(file, mob, editRate, clip, 0, trackID, nullptr, &track);
    return kMediaMobsSource.Raise(file, status, __LINE__);
  }
  omfSegObj_t segment = nullptr;
  if (status == OM_ERR_NONE) status = omfiMobSlotGetInfo(file, track, nullptr, &segment);
  // When the track holds a sequence, its first component is the one that gets the reference. The
  // iterator is disposed of before the status is examined, so a failed step does not leak it.
  if (status == OM_ERR_NONE && omfiIsASequence(file, segment, nullptr)) {
    omfIterHdl_t iter = nullptr;
    omfPosition_t offset = 0;
    omfCpntObj_t first = nullptr;
    if ((status = omfiIteratorAlloc(file, &iter)) == OM_ERR_NONE) {
      status = omfiSequenceGetNextCpnt(iter, segment, nullptr, &offset, &first);
      omfiIteratorDispose(file, iter);
    }
    segment = first;
  }
  // Anything but a source clip is refused, since the call below would have no reference to
  // replace.
  if (status == OM_ERR_NONE && !omfiIsASourceClip(file, segment, nullptr))
    status = OM_ERR_NOT_SOURCE_CLIP;
  if (status == OM_ERR_NONE) status = omfiSourceClipSetRef(file, segment, ref);
  return kMediaMobsSource.Raise(file, status, __LINE__);
}

// Puts a timecode clip on the mob. The first slot of timecode kind receives it, after the last
// component that is not a filler; if there is no such slot, a new track is made and the clip
// placed between two empty fillers.
omfErr_t omfmMobAddTimecodeClip(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate,
                                omfTrackID_t trackID, omfTimecode_t startTimecode,
                                omfLength_t length) {
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  if (mob == nullptr) return kMediaMobsSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
  // A length of all ones stands for a whole day of timecode.
  bool fullDay = static_cast<omfUInt32>(length) == 0xFFFFFFFFu;
  // The test looks at the low 32 bits, so both -1 and 0xFFFFFFFF ask for a full day.
  if (fullDay) {
    omfInt64 perHour = omfInt64(startTimecode.fps) * 3600;
    // Drop-frame skips 2 numbers a minute except in each tenth minute. At 30 fps ten minutes hold
    // 10 * 1798 + 2 = 17982 frames, an hour 107892 and a day 2589408. Without drop, 25 fps gives
    // 90000 an hour and 2160000 a day.
    if (startTimecode.drop == kTcDrop)
      perHour = 6 * (10 * (60 * omfInt64(startTimecode.fps) - 2) + 2);
    length = 24 * perHour;
  }
  omfCpntObj_t clip = nullptr;
  omfErr_t status = omfiTimecodeNew(file, length, startTimecode, &clip);
  if (status != OM_ERR_NONE) return kMediaMobsSource.Raise(file, status, __LINE__);
  // The mob's timecode slot: the first slot whose segment is timecode.
  omfIterHdl_t iter = nullptr;
  omfSegObj_t tcSegment = nullptr;
  if ((status = omfiIteratorAlloc(file, &iter)) != OM_ERR_NONE) return status;
  omfObject_t slot = nullptr;
  // A slot whose segment or kind cannot be read is passed over, not treated as an error, so the
  // search goes on to the next slot.
  while (tcSegment == nullptr && omfiMobGetNextSlot(iter, mob, nullptr, &slot) == OM_ERR_NONE) {
    omfSegObj_t segment = nullptr;
    omfDDefObj_t kind = nullptr;
    if (omfiMobSlotGetInfo(file, slot, nullptr, &segment) == OM_ERR_NONE &&
        omfiComponentGetInfo(file, segment, &kind, nullptr) == OM_ERR_NONE &&
        omfiIsTimecodeKind(file, kind, kExactMatch, nullptr))
      tcSegment = segment;
  }
  omfiIteratorDispose(file, iter);
  omfDDefObj_t tcKind = nullptr;
  omfErr_t ignored = OM_ERR_NONE;
  omfiDatakindLookup(file, "omfi:data:Timecode", &tcKind, &ignored);
  // The clip goes between two fillers of length zero. A later call finds the clip as the last
  // component that is not a filler, and its own clip takes the place of the trailing filler.
  if (tcSegment == nullptr) {
    omfCpntObj_t sequence = nullptr, before = nullptr, after = nullptr;
    omfTrackObj_t track = nullptr;
    if ((status = omfiSequenceNew(file, tcKind, &sequence)) == OM_ERR_NONE &&
        (status = omfiFillerNew(file, tcKind, 0, &before)) == OM_ERR_NONE &&
        (status = omfiFillerNew(file, tcKind, 0, &after)) == OM_ERR_NONE &&
        (status = omfiSequenceAppendCpnt(file, sequence, before)) == OM_ERR_NONE &&
        (status = omfiSequenceAppendCpnt(file, sequence, clip)) == OM_ERR_NONE &&
        (status = omfiSequenceAppendCpnt(file, sequence, after)) == OM_ERR_NONE)
      status = omfiMobAppendNewTrack(file, mob, editRate, sequence, 0, trackID, nullptr, &track);
    return kMediaMobsSource.Raise(file, status, __LINE__);
  }
  // Further clips can be added only to a sequence; a slot holding a bare timecode segment is
  // refused.
  if (!omfiIsASequence(file, tcSegment, nullptr))
    return kMediaMobsSource.Raise(file, OM_ERR_NOT_IMPLEMENTED, __LINE__);
  omfProperty_t list = Is1x(file) ? kOmPropSequence1x : kOmPropComponents;
  omfInt32 n = omfsLengthObjRefArray(file, tcSegment, list);
  omfInt32 last = 0;
  // Searches backwards for the last component that is not a filler; indexes count from 1, so 0 is
  // free to mean none was found.
  for (omfInt32 i = n; i >= 1 && last == 0; i--) {
    omfObject_t c = nullptr;
    if (omfsGetNthObjRefArray(file, tcSegment, list, &c, i) == OM_ERR_NONE &&
        !omfiIsAFiller(file, c, nullptr))
      last = i;
  }
  // A sequence of fillers only has no place for the clip; saying so is
  // better than answering success with the clip placed nowhere.
  if (last == 0) {
    omfsObjectDelete(file, clip);
    return kMediaMobsSource.Raise(file, OM_ERR_FILL_FOUND, __LINE__);
  }
  // For filler, clip, filler, last is 2 and n is 3, so the new clip replaces component 3. When
  // nothing follows the last clip, the new one is appended.
  if (last + 1 <= n)
    status = omfsPutNthObjRefArray(file, tcSegment, list, clip, last + 1);
  else
    status = omfsAppendObjRefArray(file, tcSegment, list, clip);
  // In 1.x the clip carries the edit rate itself, so it is written on the clip, and below on the
  // filler too.
  if (status == OM_ERR_NONE && Is1x(file))
    status = omfsWriteExactEditRate(file, clip, kOmPropEditRate1x, editRate.numerator,
                                    editRate.denominator);
  // In 2.x the sequence stores its total length, so the clip's length is added to it: 100 with a
  // clip of 50 becomes 150.
  if (status == OM_ERR_NONE && !Is1x(file)) {
    omfLength_t seqLength = 0;
    if ((status = omfiComponentGetLength(file, tcSegment, &seqLength)) == OM_ERR_NONE)
      status = omfsWriteLength(file, tcSegment, kOmPropLength2x, seqLength + length);
  }
  // The clip took the place of a filler, so an empty one is put after it to keep the sequence
  // ending in a filler. In the example of three components, last + 2 is 4, beyond n, and the
  // filler is appended.
  if (status == OM_ERR_NONE && last != n) {
    omfCpntObj_t filler = nullptr;
    if ((status = omfiFillerNew(file, tcKind, 0, &filler)) == OM_ERR_NONE) {
      if (Is1x(file))
        omfsWriteExactEditRate(file, filler, kOmPropEditRate1x, editRate.numerator,
                               editRate.denominator);
      status = last + 2 <= n ? omfsPutNthObjRefArray(file, tcSegment, list, filler, last + 2)
                             : omfsAppendObjRefArray(file, tcSegment, list, filler);
    }
  }
  return kMediaMobsSource.Raise(file, status, __LINE__);
}

// ---- locators ----

omfErr_t omfmMobAddUnixLocator(omfHdl_t file, omfMobObj_t fileMob, omfInt32 fileFormat,
                               const char* path) {
  return AddPathLocator(file, fileMob, "UNXL", fileFormat, true, kPropUNXLPath, path, __LINE__);
}

omfErr_t omfmMobAddDOSLocator(omfHdl_t file, omfMobObj_t fileMob, omfInt32 fileFormat,
                              const char* path) {
  return AddPathLocator(file, fileMob, "DOSL", fileFormat, true, kPropDOSLPath, path, __LINE__);
}

// Unlike the other path locators this one insists on a path and exists only in 2.x. Both are
// checked before AddLocator, so a refused call leaves the descriptor unchanged.
omfErr_t omfmMobAddWindowsLocator(omfHdl_t file, omfMobObj_t fileMob, omfInt32 fileFormat,
                                  const char* path, const void* shortcut, omfInt32 shortcutSize) {
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  if (path == nullptr) return kMediaMobsSource.Raise(file, OM_ERR_NULL_PARAM, __LINE__);
  if (Is1x(file)) return kMediaMobsSource.Raise(file, OM_ERR_NOT_IN_1X, __LINE__);
  omfObject_t loc = nullptr;
  omfErr_t status = AddLocator(file, fileMob, "WINL", fileFormat, true, &loc);
  if (status == OM_ERR_NONE) status = omfsWriteString(file, loc, kPropWINLPath, path);
  // The shortcut is optional and is stored as raw bytes of the given size beside the path, not in
  // place of it.
  if (status == OM_ERR_NONE && shortcut != nullptr && shortcutSize > 0) {
    omfDDefObj_t kind = nullptr;
    omfErr_t ignored = OM_ERR_NONE;
    omfiDatakindLookup(file, "omfi:data:String", &kind, &ignored);
    status = omfsWriteDataValue(file, loc, kPropWINLShortcut, kind, shortcut, 0,
                                omfUInt32(shortcutSize));
  }
  return kMediaMobsSource.Raise(file, status, __LINE__);
}

omfErr_t omfmMobAddNetworkLocator(omfHdl_t file, omfMobObj_t fileMob, omfInt32 fileFormat,
                                  const char* url) {
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  // Checked before the helper runs, because the helper would already have attached a locator to
  // the 1.x descriptor.
  if (Is1x(file)) return kMediaMobsSource.Raise(file, OM_ERR_NOT_IN_1X, __LINE__);
  return AddPathLocator(file, fileMob, "NETL", fileFormat, true, kPropNETLURL, url, __LINE__);
}

omfErr_t omfmMobAddTextLocator(omfHdl_t file, omfMobObj_t fileMob, const char* text) {
  // A text locator says nothing about the file's format: setFormat is false, so the 0 passed as
  // fileFormat is ignored and the descriptor's flag stays as it is.
  return AddPathLocator(file, fileMob, "TXTL", 0, false, kPropTXTLName, text, __LINE__);
}

omfErr_t omfmMobAddMacLocator(omfHdl_t file, omfMobObj_t fileMob, omfInt32 fileFormat,
                              const char* volumeName, omfInt32 dirID, const char* fileName) {
  omfObject_t loc = nullptr;
  omfErr_t status = AddLocator(file, fileMob, "MACL", fileFormat, true, &loc);
  if (status != OM_ERR_NONE) return status;
  // A 1.x file gets a volume reference of 0 and volumeName is dropped; the name is kept only in
  // 2.x. The directory number and file name are written the same way in both.
  status = Is1x(file) ? omfsWriteInt16(file, loc, kPropMACLVRef, 0)
                      : omfsWriteString(file, loc, kPropMACLVName, volumeName ? volumeName : "");
  if (status == OM_ERR_NONE) status = omfsWriteInt32(file, loc, kPropMACLDirID, dirID);
  if (status == OM_ERR_NONE)
    status = omfsWriteString(file, loc, kPropMACLFileName, fileName ? fileName : "");
  return kMediaMobsSource.Raise(file, status, __LINE__);
}

omfErr_t omfmMobGetNumLocators(omfHdl_t file, omfMobObj_t fileMob, omfInt32* count) {
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  omfErr_t status = OM_ERR_NONE;
  if (fileMob == nullptr || !omfiIsAFileMob(file, fileMob, &status))
    return kMediaMobsSource.Raise(file, status != OM_ERR_NONE ? status : OM_ERR_NEED_FILE_MOB,
                                  __LINE__);
  omfObject_t mdes = nullptr;
  // A null count makes the call a plain check that the mob is a file mob.
  if (count == nullptr || omfmMobGetMediaDescription(file, fileMob, &mdes) != OM_ERR_NONE)
    return OM_ERR_NONE;
  *count = omfsLengthObjRefArray(file, mdes, kPropLocator);
  return OM_ERR_NONE;
}

// Reads a locator's class and its path text. type receives four characters with no terminator, so
// compare it with memcmp as LocatorPath does. Both outputs are cleared first, and either may be
// null; for a Mac locator the text is the file name alone, without volume or directory.
omfErr_t omfmLocatorGetInfo(omfHdl_t file, omfObject_t locator, char type[4], omfInt32 bufSize,
                            char* path) {
  if (type != nullptr) std::memset(type, 0, 4);
  if (path != nullptr && bufSize > 0) path[0] = 0;
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  if (locator == nullptr) return kMediaMobsSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
  char cls[4] = {};
  // The class is an object tag in 1.x and a class ID in 2.x, under different properties; the four
  // characters are then compared in the same way.
  omfErr_t status = Is1x(file) ? omfsReadObjectTag(file, locator, omtk::kPropObjID, cls)
                               : omfsReadClassID(file, locator, omtk::kPropObjClass, cls);
  if (status != OM_ERR_NONE) return kMediaMobsSource.Raise(file, status, __LINE__);
  if (type != nullptr) std::memcpy(type, cls, 4);
  omfProperty_t prop = 0;
  if (std::memcmp(cls, "MACL", 4) == 0)
    prop = kPropMACLFileName;
  else if (std::memcmp(cls, "DOSL", 4) == 0)
    prop = kPropDOSLPath;
  else if (std::memcmp(cls, "UNXL", 4) == 0)
    prop = kPropUNXLPath;
  else if (std::memcmp(cls, "TXTL", 4) == 0)
    prop = kPropTXTLName;
  else if (std::memcmp(cls, "NETL", 4) == 0)
    prop = kPropNETLURL;
  else if (std::memcmp(cls, "WINL", 4) == 0) {
    // A Windows locator hands back the bytes of its shortcut, which are not text and get no
    // terminator here. Code that wants the path has to read kPropWINLPath itself.
    if (path == nullptr || bufSize <= 0) return OM_ERR_NONE;
    omfUInt32 got = 0;
    status = omfsReadDataValue(file, locator, kPropWINLShortcut, nullptr, path, 0,
                               omfUInt32(bufSize), &got);
    // The read asks for the whole buffer, so running out of data just means the shortcut is
    // shorter than bufSize, and that is a success.
    return status == OM_ERR_END_OF_DATA ? OM_ERR_NONE
                                        : kMediaMobsSource.Raise(file, status, __LINE__);
  } else
    return kMediaMobsSource.Raise(file, OM_ERR_UNKNOWN_LOCATOR, __LINE__);
  // Callers who want only the class pass no buffer and stop here, with type already filled in.
  if (path == nullptr || bufSize <= 0) return OM_ERR_NONE;
  // The text is always terminated within the buffer: callers open it as a
  // path, and an unterminated path would be read past its end.
  char text[257] = {};
  if ((status = omfsReadString(file, locator, prop, text, sizeof text)) != OM_ERR_NONE)
    return kMediaMobsSource.Raise(file, status, __LINE__);
  // bufSize is at least 1 here. With bufSize 4, "/a/b.omf" comes back cut to "/a/" and no error is
  // given, so callers need a buffer long enough for the path.
  std::strncpy(path, text, size_t(bufSize) - 1);
  path[bufSize - 1] = 0;
  return OM_ERR_NONE;
}

// Names the codec for a mob's media. codecID must have room for 64 bytes, and it is an empty
// string whenever an error is returned after the argument checks.
omfErr_t omfmFindCodec(omfHdl_t file, omfMobObj_t mob, char codecID[64]) {
  if (omfErr_t e = CheckFile(file)) return kMediaMobsSource.Raise(nullptr, e, __LINE__);
  if (codecID == nullptr) return kMediaMobsSource.Raise(file, OM_ERR_NULL_PARAM, __LINE__);
  codecID[0] = 0;
  omfObject_t mdes = nullptr;
  omfCodecRec_t codec = {};
  omfCodecInfo_t info = {};
  omfErr_t status = omfmMobGetMediaDescription(file, mob, &mdes);
  // The codec the descriptor names, else the first that says it will read it.
  char named[64] = {};
  if (status == OM_ERR_NONE &&
      omfsReadString(file, mdes, kPropKitCodecID, named, sizeof named) == OM_ERR_NONE) {
    named[std::strcspn(named, ":")] = 0;
    // A descriptor that names a codec the session does not have is an error; the search for
    // another codec that reads it is made only when no name can be read.
    if (!omfmCodecFindByID(file->session, named, &codec)) status = OM_ERR_CODEC_INVALID;
  } else if (status == OM_ERR_NONE) {
    status = omfmCodecForDescriptor(file, mdes, 1, &codec);
  }
  if (status == OM_ERR_NONE) status = omfmCodecGetInfo(&codec, nullptr, 0, &info);
  if (status != OM_ERR_NONE) return kMediaMobsSource.Raise(file, status, __LINE__);
  // The ID reported is the codec's own, so a variety after the colon in the descriptor does not
  // appear in it.
  std::strncpy(codecID, info.codecID, 63);
  codecID[63] = 0;
  return OM_ERR_NONE;
}

}  // extern "C"
