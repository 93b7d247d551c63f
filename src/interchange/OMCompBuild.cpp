/*
 * Builds the objects of a composition in an open file: mobs with their slots and tracks, and the
 * components that hang below them. A builder puts its new object in a NewObject, writes the
 * properties, and then either hands the object over or lets the destructor delete it on failure.
 * Component builders share StartComponent and Finish; the append, add and set calls then join
 * finished pieces and compare kinds and lengths on the way. Is1x picks between the two file
 * layouts, which store lengths, kinds and tracks differently. A mob's identity goes through
 * omfiMobSetIdentity, which keeps the ID property, the file's mob table and the 1.x head index in
 * step.
 */
#include "interchange/OMProps.h"
#include "interchange/OMCompBuild.h"

#include "interchange/OMMobBuild.h"
#include "interchange/OMLocal.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMInt64.h"
#include "storage/toolkit/OMSession.h"
#include "storage/toolkit/OMTable.h"

#include <cstring>
#include <ctime>
#include <string>

namespace {

using namespace omfx::prop;

// Names this source when an error is reported. Many functions end by returning through Raise
// whatever their status is, success included, while the static helpers often return a bare status
// for their caller to report once.
constexpr omfx::Source kCompBuildSource{"omCompBuild.cpp"};

using omfx::Is1x;

// All three fields must be zero. An ID with a zero prefix but a nonzero minor is still a real
// reference, so omfiSourceClipSetRef keeps its track and position.
bool NullUID(const omfUID_t& id) { return id.prefix == 0 && id.major == 0 && id.minor == 0; }

// The default clock for mob IDs, in whole seconds as std::time counts them.
omfInt64 SystemSeconds() { return static_cast<omfInt64>(std::time(nullptr)); }
// Called without a null test in omfiMobIDNew, so it must hold a function at all times;
// SetCalendarClock keeps that rule.
omfx::CalendarClock gCalendarClock = SystemSeconds;
// The last minor number handed out by omfiMobIDNew. It is shared by the whole process, not kept
// per file, so IDs made for two open files also differ in their minor number.
omfUInt32 gLastMinor = 0;

// Creates an object; a failure after creation deletes it again.
struct NewObject {
  // The file the object lives in, needed again by the destructor; it must stay open as long as
  // this guard exists.
  omfHdl_t file;
  // Stays null until omfsObjectNew fills it in, so a guard whose creation failed, or was never
  // reached, deletes nothing.
  omfObject_t obj = nullptr;
  bool kept = false;
  // Deletes the object itself and nothing that points to it. Code that has entered the object in a
  // table or list must take it out before the guard ends, as omfiCompMobNew does when it fails.
  ~NewObject() {
    if (!kept && obj != nullptr) omfsObjectDelete(file, obj);
  }
  // Returns the object as well as releasing it, so that a call can take it as an argument in the
  // same expression that gives up the guard.
  omfObject_t Keep() {
    kept = true;
    return obj;
  }
};

// The component fields every builder that takes a datakind writes.
omfErr_t CpntSetup(omfHdl_t file, omfObject_t obj, omfDDefObj_t datakind, omfLength_t length) {
  // Returns bare errors; the builder's Finish reports them.
  if (obj == nullptr) return OM_ERR_NULL_OBJ;
  if (datakind == nullptr) return OM_ERR_INVALID_DATAKIND;
  omfErr_t status = OM_ERR_NONE;
  // A 2.x component refers to its datakind object and holds its length at full width.
  if (!Is1x(file)) {
    if ((status = omfsWriteObjRef(file, obj, kOmPropDataKind, datakind)) != OM_ERR_NONE)
      return status;
    return omfsWriteLength(file, obj, kOmPropLength2x, length);
  }
  // A 1.x component has no datakind reference. It stores a track type worked out from the
  // datakind, so the kind must be translated before anything else is written.
  if ((status = omfsWriteTrackType(file, obj, kOmPropTrackKind,
                                   omfiDatakindToTrackType(file, datakind))) != OM_ERR_NONE)
    return status;
  // 1.x lengths are 32-bit properties, so a length that does not fit fails here instead of being
  // cut short.
  omfUInt32 narrow = 0;
  if ((status = omfsTruncInt64toUInt32(length, &narrow)) != OM_ERR_NONE) return status;
  // The object's class decides which property takes the length: track groups and clips use
  // different ones. An object that is neither gets no length here, and the result is then the
  // status left by the type tests.
  if (omfsIsTypeOf(file, obj, "TRKG", &status))
    return omfsWriteInt32(file, obj, kOmPropGroupLength, static_cast<omfInt32>(narrow));
  if (omfsIsTypeOf(file, obj, "CLIP", &status))
    return omfsWriteInt32(file, obj, kOmPropClipLength, static_cast<omfInt32>(narrow));
  return status;
}

// The usual start of a component builder: checks, the new object, its set-up.
omfErr_t StartComponent(omfHdl_t file, const char* cls, bool only2x, omfDDefObj_t datakind,
                        omfLength_t length, NewObject& made, omfObject_t* result) {
  // Checked first because the next line writes through it. The result is cleared before the other
  // checks, so a caller sees null after a later failure.
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  *result = nullptr;
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  // Classes that exist only in 2.x are refused before an object is made in a 1.x file.
  if (only2x && Is1x(file)) return OM_ERR_NOT_IN_1X;
  if (datakind == nullptr) return OM_ERR_INVALID_DATAKIND;
  // The object goes straight into the caller's guard. If CpntSetup then fails, the caller's
  // NewObject deletes the half-made component, and nothing has to be undone here.
  omfErr_t status = omfsObjectNew(file, cls, &made.obj);
  if (status == OM_ERR_NONE) status = CpntSetup(file, made.obj, datakind, length);
  return status;
}

// The usual end of a builder: a failure is reported (the new object goes
// with `made`); success hands the object over.
omfErr_t Finish(omfHdl_t file, omfErr_t status, NewObject& made, omfObject_t* result, int line) {
  // Returning before the result is touched matters: StartComponent may have failed precisely
  // because `result` is null.
  if (status != OM_ERR_NONE) return kCompBuildSource.Raise(file, status, line);
  *result = made.Keep();
  return OM_ERR_NONE;
}

// A builder of a component with nothing more than the usual fields.
omfErr_t PlainComponent(omfHdl_t file, const char* cls, bool only2x, omfDDefObj_t datakind,
                        omfLength_t length, omfObject_t* result, int line) {
  // StartComponent runs while the arguments of Finish are evaluated, and `made` is passed by
  // reference, so Finish sees the object just created. The line number comes from the public
  // builder, so a report points there and not to this helper.
  NewObject made{file};
  return Finish(file, StartComponent(file, cls, only2x, datakind, length, made, result), made,
                result, line);
}

// Answers null when the file has no such datakind, and drops the lookup's error. StartComponent
// turns that null into OM_ERR_INVALID_DATAKIND, so callers need no test of their own.
omfDDefObj_t NamedKind(omfHdl_t file, const char* name) {
  omfDDefObj_t kind = nullptr;
  omfErr_t ignored = OM_ERR_NONE;
  omfiDatakindLookup(file, name, &kind, &ignored);
  return kind;
}

// Gives a new mob its name, times, 1.x bookkeeping or 2.x primary entry, and finally a fresh ID.
// Each step runs only while the status is still good, so the first failure is the one returned.
omfErr_t MobSetup(omfHdl_t file, omfMobObj_t mob, const char* name, bool master,
                  omfBool isPrimary) {
  if (mob == nullptr) return OM_ERR_INVALID_OBJECT;
  omfUID_t id = {};
  // The ID is made up front but put on the mob at the very end. A later failure wastes the number,
  // which does no harm because minors need only be distinct.
  omfErr_t status = omfiMobIDNew(file, &id);
  omfTimeStamp_t now = {};
  omfsGetDateTime(&now);
  if (status == OM_ERR_NONE && name != nullptr) status = omfiMobSetName(file, mob, name);
  if (status == OM_ERR_NONE && Is1x(file)) {
    // In 1.x a mob is itself a track group, so it needs a track kind and a group length. The
    // length starts at 0 only when none is there yet, and Append1xTrack raises it as tracks
    // arrive.
    if ((status = omfsWriteTrackType(file, mob, kOmPropTrackKind, kTrackNone)) == OM_ERR_NONE &&
        !omfsIsPropPresent(file, mob, kOmPropGroupLength, omtk::kTypeInt32))
      status = omfsWriteInt32(file, mob, kOmPropGroupLength, 0);
    if (status == OM_ERR_NONE) status = omfsWriteTimeStamp(file, mob, kPropLastModified, now);
    if (status == OM_ERR_NONE)
      status = omfsWriteUsageCodeType(file, mob, kPropUsageCode, master ? 7 : 0);
  } else if (status == OM_ERR_NONE) {
    // Both times come from the one reading taken above, so a new mob shows equal creation and
    // modification times.
    if ((status = omfsWriteTimeStamp(file, mob, kPropLastModified, now)) == OM_ERR_NONE)
      status = omfsWriteTimeStamp(file, mob, kPropCreationTime, now);
    if (status == OM_ERR_NONE && isPrimary) status = omfiMobSetPrimary(file, mob, 1);
  }
  // Identity comes last because it enters the mob in the file's table, and in 1.x in a head index
  // chosen by the mob's kind. The properties that describe the mob should be in place by then.
  if (status == OM_ERR_NONE) status = omfiMobSetIdentity(file, mob, id);
  return status;
}

// The 1.x head index a mob belongs in: source mobs, or composition and
// master mobs; none for anything else.
omfProperty_t IndexOf1xMob(omfHdl_t file, omfMobObj_t mob) {
  // Errors from the kind tests are not passed on; a test that fails counts as a no. The resulting
  // 0 makes omfiMobSetIdentity refuse the mob with OM_ERR_INVALID_MOB_KIND.
  omfErr_t status = OM_ERR_NONE;
  if (omfiIsASourceMob(file, mob, &status)) return omtk::kPropSourceMobs;
  if (omfiIsACompositionMob(file, mob, &status) || omfiIsAMasterMob(file, mob, &status))
    return omtk::kPropCompositionMobs;
  return 0;
}

// Removes the first entry that carries the ID; finding none counts as success. omfiMobSetIdentity
// calls this after appending the entry for the new ID, which differs from the old one and so is
// not matched.
omfErr_t RemoveFromIndex1x(omfHdl_t file, omfObject_t head, omfProperty_t index, omfUID_t id) {
  omfInt32 n = omfsLengthObjIndex(file, head, index);
  // Positions in the index count from 1, as in the other indexed calls here.
  for (omfInt32 i = 1; i <= n; i++) {
    omfObjIndexElement_t e = {};
    if (omfsGetNthObjIndex(file, head, index, &e, i) == OM_ERR_NONE &&
        std::memcmp(&e.Mobid, &id, sizeof id) == 0)
      return omfsRemoveNthObjIndex(file, head, index, i);
  }
  return OM_ERR_NONE;
}

// Carries the edit rate through the untyped data pointer of omfiMobMatchAndExecute to FillRate.
struct RateFill {
  omfRational_t rate;
};

// Callback run on the objects of a tree. A rate already present is left alone, so a component that
// was given its own rate keeps it when its parent is added to a track.
omfErr_t FillRate(omfHdl_t file, omfObject_t object, omfInt32, void* data) {
  if (omfsIsPropPresent(file, object, kOmPropEditRate1x, omtk::kTypeExactEditRate))
    return OM_ERR_NONE;
  const omfRational_t& r = static_cast<RateFill*>(data)->rate;
  return omfsWriteExactEditRate(file, object, kOmPropEditRate1x, r.numerator, r.denominator);
}

// Makes a 1.x track for the segment and brings the mob's shared fields up to date. The track joins
// the mob's list in the last step, so after an earlier failure the guard can delete it while
// nothing in the mob refers to it.
omfErr_t Append1xTrack(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate, omfSegObj_t segment,
                       bool isTrack, omfPosition_t origin, omfTrackID_t trackID, NewObject& made) {
  omfErr_t status = omfsObjectNew(file, "TRAK", &made.obj);
  if (status != OM_ERR_NONE) return status;
  if (isTrack) {
    // 1.x tracks are known by a 16-bit label, not by the caller's track ID. The mob cache hands
    // out the label for this mob and track ID and remembers it, so source clips that name the same
    // track ID get the same label.
    omfUID_t id = {};
    omfDDefObj_t kind = nullptr;
    omfInt16 label = 0;
    if ((status = omfsReadUID(file, mob, kOmPropMobID, &id)) != OM_ERR_NONE ||
        (status = omfiComponentGetInfo(file, segment, &kind, nullptr)) != OM_ERR_NONE ||
        (status = omfsMobCacheNewTrackLabel(file, id, trackID, kind)) != OM_ERR_NONE ||
        (status = omfsMobCacheFindLabel(file, id, trackID, &label)) != OM_ERR_NONE ||
        (status = omfsWriteInt16(file, made.obj, kOmPropLabelNumber, label)) != OM_ERR_NONE)
      return status;
  }
  if ((status = omfsWriteObjRef(file, made.obj, kOmPropTrackComponent, segment)) != OM_ERR_NONE)
    return status;
  // A 1.x mob has one edit rate for the whole mob, written with the first track. A later track
  // with another rate does not change it.
  if (omfsLengthObjRefArray(file, mob, kOmPropTracks) == 0 &&
      (status = omfsWriteExactEditRate(file, mob, kOmPropEditRate1x, editRate.numerator,
                                       editRate.denominator)) != OM_ERR_NONE)
    return status;
  // The start position also belongs to the mob. The first track to be added sets it, and the
  // origins of later tracks are not stored.
  if (isTrack && !omfsIsPropPresent(file, mob, kPropStartPosition, omtk::kTypeInt32) &&
      (status = omfsWriteInt32(file, mob, kPropStartPosition, static_cast<omfInt32>(origin))) !=
          OM_ERR_NONE)
    return status;
  // The mob is as long as its longest track. With a mob length of 100, a segment of 80 changes
  // nothing, while one of 150 raises the length to 150. A missing length counts as 0.
  omfLength_t segLength = 0;
  omfInt32 mobLength = 0;
  omfsReadInt32(file, mob, kOmPropGroupLength, &mobLength);
  if ((status = omfiComponentGetLength(file, segment, &segLength)) != OM_ERR_NONE) return status;
  if (segLength > mobLength &&
      (status = omfsWriteInt32(file, mob, kOmPropGroupLength, static_cast<omfInt32>(segLength))) !=
          OM_ERR_NONE)
    return status;
  // The segment and what lies below it may have been built without a rate, since the component
  // builders do not ask for one. The track's rate is filled in where it is absent.
  if ((status = omfiSetMissingEditRate(file, segment, editRate)) != OM_ERR_NONE) return status;
  return omfsAppendObjRefArray(file, mob, kOmPropTracks, made.obj);
}

// In 2.x each slot has its own edit rate, and a track is a slot with a TRKD descriptor that holds
// origin, track ID and optional name. As in 1.x, joining the mob's list comes last.
omfErr_t Append2xSlot(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate, omfSegObj_t segment,
                      bool isTrack, omfPosition_t origin, omfTrackID_t trackID,
                      const char* trackName, NewObject& made) {
  omfErr_t status = omfsObjectNew(file, "MSLT", &made.obj);
  if (status == OM_ERR_NONE)
    status = omfsWriteRational(file, made.obj, kOmPropSlotEditRate, editRate);
  if (status == OM_ERR_NONE) status = omfsWriteObjRef(file, made.obj, kOmPropSegment, segment);
  if (status == OM_ERR_NONE && isTrack) {
    // A second guard, because the descriptor is a separate object until the slot refers to it. If
    // one of its own properties cannot be written, both it and the slot are deleted.
    NewObject desc{file};
    status = omfsObjectNew(file, "TRKD", &desc.obj);
    if (status == OM_ERR_NONE) status = omfsWritePosition(file, desc.obj, kOmPropOrigin, origin);
    if (status == OM_ERR_NONE)
      status = omfsWriteUInt32(file, desc.obj, kOmPropTrackID, static_cast<omfUInt32>(trackID));
    if (status == OM_ERR_NONE && trackName != nullptr)
      status = omfsWriteString(file, desc.obj, kOmPropTrackName, trackName);
    if (status == OM_ERR_NONE)
      status = omfsWriteObjRef(file, made.obj, kOmPropTrackDesc, desc.Keep());
  }
  if (status == OM_ERR_NONE) status = omfsAppendObjRefArray(file, mob, kOmPropSlots, made.obj);
  return status;
}

// Common path of plain slots and tracks. With `isTrack` false, the origin, ID and name are
// ignored, and no label or descriptor is made.
omfErr_t AppendSlot(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate, omfSegObj_t segment,
                    bool isTrack, omfPosition_t origin, omfTrackID_t trackID, const char* trackName,
                    omfObject_t* result) {
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  *result = nullptr;
  if (!omfsIsFileHandle(file)) return kCompBuildSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (mob == nullptr || segment == nullptr)
    return kCompBuildSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
  NewObject made{file};
  // The 1.x branch is not handed `trackName`, so a name given for a 1.x track is dropped without
  // an error.
  omfErr_t status =
      Is1x(file)
          ? Append1xTrack(file, mob, editRate, segment, isTrack, origin, trackID, made)
          : Append2xSlot(file, mob, editRate, segment, isTrack, origin, trackID, trackName, made);
  return Finish(file, status, made, result, __LINE__);
}

// Whether a component's datakind converts to a container's (semantic check).
bool KindConverts(omfHdl_t file, omfDDefObj_t from, omfDDefObj_t to) {
  // With semantic checks off, every pair is accepted. Equal handles need no name lookup.
  if (!file->semanticCheckEnable || from == to) return true;
  char name[64] = {};
  if (omfiDatakindGetName(file, to, sizeof name, name) != OM_ERR_NONE) return false;
  // The table below holds bare names, so the ten characters of the prefix are skipped:
  // "omfi:data:Picture" is looked up as "Picture". A name without the prefix is used whole.
  const char* bare = std::strncmp(name, "omfi:data:", 10) == 0 ? name + 10 : name;
  // Only the kinds the datakind tests know convert; others must be the same.
  struct Test {
    const char* name;
    omfBool (*test)(omfHdl_t, omfDDefObj_t, omfDatakindDirection_t, omfErr_t*);
  };
  static const Test kTests[] = {{"Picture", omfiIsPictureKind},
                                {"Matte", omfiIsMatteKind},
                                {"PictureWithMatte", omfiIsPictureWithMatteKind},
                                {"Sound", omfiIsSoundKind},
                                {"StereoSound", omfiIsStereoSoundKind},
                                {"Timecode", omfiIsTimecodeKind},
                                {"Edgecode", omfiIsEdgecodeKind},
                                {"Color", omfiIsColorKind},
                                {"Rational", omfiIsRationalKind},
                                {"Int32", omfiIsInt32Kind},
                                {"Boolean", omfiIsBooleanKind}};
  // The container's kind picks the test, and the component's kind is put to it. For a Picture
  // container, omfiIsPictureKind is asked whether `from` converts to a picture, so the answer may
  // change if the two arguments are swapped.
  for (const Test& t : kTests)
    if (std::strcmp(bare, t.name) == 0) return t.test(file, from, kConvertTo, nullptr);
  // For a kind outside the table the full names are compared, prefix included. Two different
  // handles with the same name therefore still match.
  char other[64] = {};
  return omfiDatakindGetName(file, from, sizeof other, other) == OM_ERR_NONE &&
         std::strcmp(other, name) == 0;
}

// Tells a failed type test, whose own error is kept, from a plain no, which becomes
// OM_ERR_NOT_SOURCE_CLIP.
omfErr_t CheckClip(omfHdl_t file, omfObject_t clip) {
  omfErr_t status = OM_ERR_NONE;
  if (!omfsIsTypeOf(file, clip, "SCLP", &status))
    return status != OM_ERR_NONE ? status : OM_ERR_NOT_SOURCE_CLIP;
  return OM_ERR_NONE;
}

// Compares the stored lengths as plain numbers, with no conversion of edit rates. The caller
// chooses the error for a mismatch, so the report fits its container; a failed read keeps its own
// error.
omfErr_t SameLength(omfHdl_t file, omfObject_t a, omfObject_t b, omfErr_t mismatch) {
  omfLength_t la = 0, lb = 0;
  omfErr_t status = omfiComponentGetLength(file, a, &la);
  if (status == OM_ERR_NONE) status = omfiComponentGetLength(file, b, &lb);
  if (status == OM_ERR_NONE && la != lb) status = mismatch;
  return status;
}

// Checks shared by the setters of existing 2.x objects.
omfErr_t Check2x(omfHdl_t file, omfObject_t obj) {
  // The handle is tested before Is1x is asked about it. Callers can use the file's fields, such as
  // semanticCheckEnable, once this has answered OM_ERR_NONE.
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  if (Is1x(file)) return OM_ERR_NOT_IN_1X;
  return obj == nullptr ? OM_ERR_NULL_OBJ : OM_ERR_NONE;
}

}  // namespace

namespace omfx {
// Replaces the clock behind the minor part of new mob IDs; null brings the system clock back.
// Setting an earlier clock does not repeat minors, as omfiMobIDNew still counts on from the last
// one.
void SetCalendarClock(CalendarClock clock) {
  gCalendarClock = clock != nullptr ? clock : SystemSeconds;
}
// Opens the file-local set-up to other sources of the library. The leading :: is needed: without
// it the name would find this very function, and the call would recurse without end.
omfErr_t MobSetup(omfHdl_t file, omfMobObj_t mob, const char* name, bool master,
                  omfBool isPrimary) {
  return ::MobSetup(file, mob, name, master, isPrimary);
}
}  // namespace omfx

extern "C" {

// Walks the tree below `root` and lets FillRate act on what it meets. `fill` lives on this stack
// frame, so the pointer to it is good only during the walk.
omfErr_t omfiSetMissingEditRate(omfHdl_t file, omfObject_t root, omfRational_t editRate) {
  RateFill fill{editRate};
  return omfiMobMatchAndExecute(file, root, 0, omfx::NotATrack, nullptr, FillRate, &fill, nullptr);
}

// Makes an ID from the session's product ID, the current time and a minor number that grows with
// every call. With a clock of 1,000,000 seconds the product is 60,000,000 and the minor 60,000; a
// second call in the same second gets 60,001.
omfErr_t omfiMobIDNew(omfHdl_t file, omfUID_t* mobID) {
  if (mobID == nullptr) return OM_ERR_NULL_PARAM;
  if (!omfsIsFileHandle(file)) return kCompBuildSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  omfTimeStamp_t now = {};
  omfsGetDateTime(&now);
  // The product wraps in 32 bits and is read as signed, as IDs already in
  // files were made that way.
  omfInt32 product = static_cast<omfInt32>(static_cast<omfUInt32>(gCalendarClock()) * 60u);
  // The signed division is part of the number's form. A product of -1,000,000 gives -1,000, which
  // becomes 4,294,966,296 as an unsigned minor; dividing as unsigned would give another value.
  omfUInt32 minor = static_cast<omfUInt32>(product / 1000);
  // The derived number grows by one in about 17 seconds, so calls close together, or a clock set
  // back, would repeat it. Counting on from the last one keeps the IDs apart.
  if (gLastMinor >= minor) minor = gLastMinor + 1;
  gLastMinor = minor;
  mobID->prefix = file->session->productID;
  mobID->major = now.TimeVal;
  mobID->minor = minor;
  return OM_ERR_NONE;
}

// Sets or changes a mob's ID together with the places that find mobs by ID. The new ID is entered
// first and the old one removed afterwards.
omfErr_t omfiMobSetIdentity(omfHdl_t file, omfMobObj_t mob, omfUID_t mobID) {
  if (omfErr_t bad = kCompBuildSource.Check(file, mob, OM_ERR_INVALID_OBJECT, __LINE__)) return bad;
  omfUID_t old = {};
  // Read before the write below replaces it, as the old ID is needed at the end to remove its
  // entries. A new mob has none, and `hadOld` records that.
  bool hadOld = omfsReadUID(file, mob, kOmPropMobID, &old) == OM_ERR_NONE;
  omfProperty_t index = 0;
  // The 1.x index is found before anything is changed, so a mob of the wrong kind is refused with
  // its old identity intact. In 2.x `index` stays 0 and is not used.
  if (Is1x(file) && (index = IndexOf1xMob(file, mob)) == 0)
    return kCompBuildSource.Raise(file, OM_ERR_INVALID_MOB_KIND, __LINE__);
  // A record can exist without a mob: omfiSourceClipSetRef makes one when a clip refers to a mob
  // that is not there yet. That one is taken over, while a record that belongs to a different mob
  // is a duplicate. Setting a mob's present ID again passes this test.
  omfMobCacheRec_t* rec = omfsMobCacheFind(file, mobID);
  if (rec != nullptr && rec->mob != nullptr && rec->mob != mob)
    return kCompBuildSource.Raise(file, OM_ERR_DUPLICATE_MOBID, __LINE__);
  omfErr_t status = omfsWriteUID(file, mob, kOmPropMobID, mobID);
  if (status == OM_ERR_NONE) {
    if (rec != nullptr)
      rec->mob = mob;  // a reference made before the mob existed
    else
      status = omfsMobCacheAddMob(file, mob, mobID, kOmTableDupError);
  }
  omfObject_t head = nullptr;
  if (status == OM_ERR_NONE && Is1x(file) &&
      (status = omfsGetHeadObject(file, &head)) == OM_ERR_NONE) {
    omfObjIndexElement_t entry = {mobID, mob};
    status = omfsAppendObjIndex(file, head, index, &entry);
  }
  // When the ID has not changed, the record in the table is the one just confirmed, and removing
  // it would lose the mob. So the clean-up runs only for an ID that really differs.
  if (status == OM_ERR_NONE && hadOld && std::memcmp(&old, &mobID, sizeof old) != 0) {
    status = omfsTableRemoveUID(file->mobs, old);
    if (status == OM_ERR_NONE && Is1x(file)) status = RemoveFromIndex1x(file, head, index, old);
  }
  return kCompBuildSource.Raise(file, status, __LINE__);
}

// Makes a composition mob and lists it among the file's mobs. Unlike the component builders it
// cannot simply end with Finish, because MobSetup has already put the mob in other tables by the
// time a later step may fail.
omfErr_t omfiCompMobNew(omfHdl_t file, const char* name, omfBool isPrimary, omfMobObj_t* mob) {
  if (mob == nullptr) return OM_ERR_NULL_PARAM;
  *mob = nullptr;
  if (!omfsIsFileHandle(file)) return kCompBuildSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  NewObject made{file};
  omfObject_t head = nullptr;
  omfErr_t status = omfsGetHeadObject(file, &head);
  if (status == OM_ERR_NONE) status = omfsObjectNew(file, Is1x(file) ? "MOBJ" : "CMOB", &made.obj);
  // The 1.x layout has no list of primary mobs, so the flag is passed as 0 there.
  if (status == OM_ERR_NONE)
    status = MobSetup(file, made.obj, name, false, Is1x(file) ? 0 : isPrimary);
  if (status == OM_ERR_NONE)
    status =
        omfsAppendObjRefArray(file, head, Is1x(file) ? kOmPropObjectSpine : kOmPropMobs, made.obj);
  // The guard is about to delete the mob, so entries that would still lead to it are taken out
  // first. The primary entry must go while the mob's ID can still be read, since omfiMobSetPrimary
  // searches by ID. Results of the undo are ignored, so the first failure is the one reported.
  if (status != OM_ERR_NONE) {
    omfUID_t id = {};
    if (made.obj != nullptr && omfsReadUID(file, made.obj, kOmPropMobID, &id) == OM_ERR_NONE) {
      if (!Is1x(file)) omfiMobSetPrimary(file, made.obj, 0);
      omfsTableRemoveUID(file->mobs, id);
    }
    return kCompBuildSource.Raise(file, status, __LINE__);
  }
  *mob = made.Keep();
  return OM_ERR_NONE;
}

// A null name is stored as an empty string, which also clears an earlier name. MobSetup, by
// contrast, skips this call for a null name and leaves the property absent.
omfErr_t omfiMobSetName(omfHdl_t file, omfMobObj_t mob, const char* name) {
  if (omfErr_t bad = kCompBuildSource.Check(file, mob, OM_ERR_INVALID_OBJECT, __LINE__)) return bad;
  return kCompBuildSource.Raise(
      file,
      omfsWriteString(file, mob, Is1x(file) ? omtk::kPropName1x : omtk::kPropName2x,
                      name != nullptr ? name : ""),
      __LINE__);
}

omfErr_t omfiMobSetModTime(omfHdl_t file, omfMobObj_t mob, omfTimeStamp_t modTime) {
  if (omfErr_t bad = kCompBuildSource.Check(file, mob, OM_ERR_INVALID_OBJECT, __LINE__)) return bad;
  return kCompBuildSource.Raise(file, omfsWriteTimeStamp(file, mob, kPropLastModified, modTime),
                                __LINE__);
}

// Adds the mob to the head's list of primary mobs or removes it. Repeating a call is harmless: a
// listed mob is not added twice, and removing one that is not listed succeeds.
omfErr_t omfiMobSetPrimary(omfHdl_t file, omfMobObj_t mob, omfBool isPrimary) {
  if (omfErr_t bad = kCompBuildSource.Check(file, mob, OM_ERR_INVALID_OBJECT, __LINE__)) return bad;
  // 1.x has no such list, so the request succeeds and changes nothing.
  if (Is1x(file)) return OM_ERR_NONE;
  omfObject_t head = nullptr;
  omfErr_t status = omfsGetHeadObject(file, &head);
  if (status != OM_ERR_NONE) return kCompBuildSource.Raise(file, status, __LINE__);
  omfErr_t ignored = OM_ERR_NONE;
  bool already = omfiIsAPrimaryMob(file, mob, &ignored);
  if (isPrimary)
    return already ? OM_ERR_NONE
                   : kCompBuildSource.Raise(
                         file, omfsAppendObjRefArray(file, head, omtk::kPropPrimaryMobs, mob),
                         __LINE__);
  // The list is searched by mob ID, not by object handle. A mob without an ID cannot be found that
  // way, and the call ends as a success.
  omfUID_t id = {};
  if (omfsReadUID(file, mob, kOmPropMobID, &id) != OM_ERR_NONE) return OM_ERR_NONE;
  omfInt32 n = omfsLengthObjRefArray(file, head, omtk::kPropPrimaryMobs);
  // Positions count from 1. The loop returns as soon as it has removed an entry, so the shift of
  // the later entries does not upset the count.
  for (omfInt32 i = 1; i <= n; i++) {
    omfObject_t entry = nullptr;
    omfUID_t other = {};
    if (omfsGetNthObjRefArray(file, head, omtk::kPropPrimaryMobs, &entry, i) == OM_ERR_NONE &&
        entry != nullptr && omfsReadUID(file, entry, kOmPropMobID, &other) == OM_ERR_NONE &&
        std::memcmp(&id, &other, sizeof id) == 0)
      return kCompBuildSource.Raise(
          file, omfsRemoveNthObjRefArray(file, head, omtk::kPropPrimaryMobs, i), __LINE__);
  }
  return OM_ERR_NONE;
}

// Adds one comment to the mob: an attribute named after the category with the comment as its
// string. A second comment in the same category becomes another attribute and does not replace the
// first.
omfErr_t omfiMobAppendComment(omfHdl_t file, omfMobObj_t mob, const char* category,
                              const char* comment) {
  if (!omfsIsFileHandle(file)) return kCompBuildSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (mob == nullptr || category == nullptr || comment == nullptr)
    return kCompBuildSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
  omfErr_t status = OM_ERR_NONE;
  if (!omfsIsTypeOf(file, mob, "MOBJ", &status))
    return kCompBuildSource.Raise(file, status != OM_ERR_NONE ? status : OM_ERR_INVALID_OBJECT,
                                  __LINE__);
  // The list: 2.x the mob's user attributes; 1.x the object attribute
  // "_USER" among the mob's attributes. Either is made on the first comment.
  omfObject_t list = nullptr;
  if (!Is1x(file)) {
    // A failed read and a null reference are treated alike: both mean that the mob has no list
    // yet.
    if (omfsReadObjRef(file, mob, kPropUserAttributes, &list) != OM_ERR_NONE || list == nullptr) {
      if ((status = omfsObjectNew(file, "ATTR", &list)) != OM_ERR_NONE ||
          (status = omfsWriteObjRef(file, mob, kPropUserAttributes, list)) != OM_ERR_NONE)
        return kCompBuildSource.Raise(file, status, __LINE__);
    }
  } else {
    // In 1.x the comments lie one level deeper: the mob's attribute list holds an object attribute
    // called "_USER", and that refers to the list of comments.
    omfObject_t attrs = nullptr;
    if (omfsReadObjRef(file, mob, kPropCPNTAttributes, &attrs) != OM_ERR_NONE || attrs == nullptr) {
      if ((status = omfsObjectNew(file, "ATTR", &attrs)) != OM_ERR_NONE ||
          (status = omfsWriteObjRef(file, mob, kPropCPNTAttributes, attrs)) != OM_ERR_NONE)
        return kCompBuildSource.Raise(file, status, __LINE__);
    }
    omfInt32 n = omfsNumAttributes(file, attrs, kPropAttrRefs);
    // The loop stops once `list` is set, so the first usable "_USER" attribute wins. Entries that
    // cannot be read, or that are of another kind or name, are passed over.
    for (omfInt32 i = 1; i <= n && list == nullptr; i++) {
      omfObject_t attr = nullptr;
      omfInt32 kind = 0;
      char name[64] = {};
      if (omfsGetNthAttribute(file, attrs, kPropAttrRefs, i, &attr) == OM_ERR_NONE &&
          omfsReadAttrKind(file, attr, kPropATTBKind, &kind) == OM_ERR_NONE && kind == 3 &&
          omfsReadString(file, attr, kPropATTBName, name, sizeof name) == OM_ERR_NONE &&
          std::strcmp(name, "_USER") == 0)
        omfsReadObjRef(file, attr, kPropATTBObj, &list);
    }
    // No "_USER" entry was found, so one is built with an empty list. It joins the mob's
    // attributes last, when its kind, name and list are already in place.
    if (list == nullptr) {
      omfObject_t user = nullptr;
      if ((status = omfsObjectNew(file, "ATTB", &user)) != OM_ERR_NONE ||
          (status = omfsWriteAttrKind(file, user, kPropATTBKind, 3)) != OM_ERR_NONE ||
          (status = omfsWriteString(file, user, kPropATTBName, "_USER")) != OM_ERR_NONE ||
          (status = omfsObjectNew(file, "ATTR", &list)) != OM_ERR_NONE ||
          (status = omfsWriteObjRef(file, user, kPropATTBObj, list)) != OM_ERR_NONE ||
          (status = omfsAppendAttribute(file, attrs, kPropAttrRefs, user)) != OM_ERR_NONE)
        return kCompBuildSource.Raise(file, status, __LINE__);
    }
  }
  omfObject_t attr = nullptr;
  // Kind 2 goes with a string value, where kind 3 above goes with an object reference. The kind
  // must match the property that is filled in.
  if ((status = omfsObjectNew(file, "ATTB", &attr)) != OM_ERR_NONE ||
      (status = omfsWriteAttrKind(file, attr, kPropATTBKind, 2)) != OM_ERR_NONE ||
      (status = omfsWriteString(file, attr, kPropATTBName, category)) != OM_ERR_NONE ||
      (status = omfsWriteString(file, attr, kPropATTBString, comment)) != OM_ERR_NONE ||
      (status = omfsAppendAttribute(file, list, kPropAttrRefs, attr)) != OM_ERR_NONE)
    return kCompBuildSource.Raise(file, status, __LINE__);
  return OM_ERR_NONE;
}

// Stores the fade as three properties: length, type and the edit unit in which the length is
// counted. Only composition mobs in 2.x files take them.
omfErr_t omfiMobSetDefaultFade(omfHdl_t file, omfMobObj_t mob, omfLength_t fadeLength,
                               omfFadeType_t fadeType, omfRational_t fadeEditUnit) {
  omfErr_t status = Check2x(file, mob);
  // A plain no becomes OM_ERR_NOT_COMPOSITION, while an error raised by the test itself is kept in
  // `status`.
  if (status == OM_ERR_NONE && !omfiIsACompositionMob(file, mob, &status) && status == OM_ERR_NONE)
    status = OM_ERR_NOT_COMPOSITION;
  if (status == OM_ERR_NONE) status = omfsWriteLength(file, mob, kPropDefFadeLength, fadeLength);
  if (status == OM_ERR_NONE) status = omfsWriteFadeType(file, mob, kPropDefFadeType, fadeType);
  if (status == OM_ERR_NONE) status = omfsWriteRational(file, mob, kPropDefFadeUnit, fadeEditUnit);
  return kCompBuildSource.Raise(file, status, __LINE__);
}

omfErr_t omfiMobAppendNewSlot(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate,
                              omfSegObj_t segment, omfMSlotObj_t* slot) {
  return AppendSlot(file, mob, editRate, segment, false, 0, 0, nullptr, slot);
}

omfErr_t omfiMobAppendNewTrack(omfHdl_t file, omfMobObj_t mob, omfRational_t editRate,
                               omfSegObj_t segment, omfPosition_t origin, omfTrackID_t trackID,
                               const char* trackName, omfTrackObj_t* track) {
  return AppendSlot(file, mob, editRate, segment, true, origin, trackID, trackName, track);
}

omfErr_t omfiTrackSetPhysicalNum(omfHdl_t file, omfTrackObj_t track, omfUInt32 number) {
  if (omfErr_t bad = kCompBuildSource.Check(file, track, OM_ERR_NULL_OBJ, __LINE__)) return bad;
  if (Is1x(file)) return kCompBuildSource.Raise(file, OM_ERR_NOT_IN_1X, __LINE__);
  omfErr_t status = OM_ERR_NONE;
  omfObject_t desc = nullptr;
  // A slot that is not a track and a track whose descriptor cannot be read get the same error,
  // because the physical number is stored in that descriptor.
  if (!omfiMobSlotIsTrack(file, track, &status) ||
      omfsReadObjRef(file, track, kOmPropTrackDesc, &desc) != OM_ERR_NONE)
    return kCompBuildSource.Raise(file, OM_ERR_TRACK_REQUIRED, __LINE__);
  return kCompBuildSource.Raise(file, omfsWriteUInt32(file, desc, kPropTRKDPhysical, number),
                                __LINE__);
}

// Points a clip at a mob, track and position. The clip needs its datakind beforehand, since the
// 1.x path may have to register the source track under that kind.
omfErr_t omfiSourceClipSetRef(omfHdl_t file, omfCpntObj_t clip, omfSourceRef_t ref) {
  if (omfErr_t bad = kCompBuildSource.Check(file, clip, OM_ERR_NULL_OBJ, __LINE__)) return bad;
  omfErr_t status = omfsWriteUID(file, clip, kPropSourceID, ref.sourceID);
  if (status != OM_ERR_NONE) return kCompBuildSource.Raise(file, status, __LINE__);
  if (!Is1x(file)) {
    // A null source ID means there is no source, so track and position are written as 0 whatever
    // the caller passed along.
    bool null = NullUID(ref.sourceID);
    if ((status = omfsWriteUInt32(file, clip, kPropSCLPSourceTrackID,
                                  null ? 0u : static_cast<omfUInt32>(ref.sourceTrackID))) ==
        OM_ERR_NONE)
      status = omfsWritePosition(file, clip, kPropSCLPStartTime, null ? 0 : ref.startTime);
    return kCompBuildSource.Raise(file, status, __LINE__);
  }
  // 1.x stores the position in 32 bits. A start time that does not fit ends the call before the
  // label cache is touched.
  omfInt32 position = 0;
  if ((status = omfsTruncInt64toInt32(ref.startTime, &position)) != OM_ERR_NONE)
    return kCompBuildSource.Raise(file, status, __LINE__);
  // A null reference keeps label 0 and skips the cache.
  omfInt16 label = 0;
  if (!NullUID(ref.sourceID)) {
    // A reference may name a mob or track not yet in the file: both get
    // their place in the cache now, so the label stays the same later.
    status = omfsMobCacheFindLabel(file, ref.sourceID, ref.sourceTrackID, &label);
    // An unknown mob first gets a record without an object, which omfiMobSetIdentity fills in when
    // that mob appears. Both cases then continue alike: the track gets a label under the clip's
    // own kind, and the lookup is repeated. Other errors fall through to the report below.
    if (status == OM_ERR_MISSING_MOBID || status == OM_ERR_MISSING_TRACKID) {
      omfDDefObj_t kind = nullptr;
      if (status == OM_ERR_MISSING_MOBID)
        status = omfsMobCacheAddMob(file, nullptr, ref.sourceID, kOmTableDupError);
      // OM_ERR_NONE here means that the mob record was just added; OM_ERR_MISSING_TRACKID means
      // that the mob was known and only the track was new.
      if (status == OM_ERR_NONE || status == OM_ERR_MISSING_TRACKID)
        status = omfiComponentGetInfo(file, clip, &kind, nullptr);
      if (status == OM_ERR_NONE)
        status = omfsMobCacheNewTrackLabel(file, ref.sourceID, ref.sourceTrackID, kind);
      if (status == OM_ERR_NONE)
        status = omfsMobCacheFindLabel(file, ref.sourceID, ref.sourceTrackID, &label);
    }
    if (status != OM_ERR_NONE) return kCompBuildSource.Raise(file, status, __LINE__);
  }
  if ((status = omfsWriteInt16(file, clip, kPropSourceTrack, label)) == OM_ERR_NONE)
    status = omfsWriteInt32(file, clip, kPropSCLPSourcePosition, position);
  return kCompBuildSource.Raise(file, status, __LINE__);
}

omfErr_t omfiSourceClipNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                           omfSourceRef_t sourceRef, omfCpntObj_t* clip) {
  NewObject made{file};
  // The clip's kind and length are written first because omfiSourceClipSetRef may read the kind
  // back from the object.
  omfErr_t status = StartComponent(file, "SCLP", false, datakind, length, made, clip);
  if (status == OM_ERR_NONE) status = omfiSourceClipSetRef(file, made.obj, sourceRef);
  return Finish(file, status, made, clip, __LINE__);
}

// Sets both fades of a sound clip. The properties are the same in both layouts, but 1.x stores
// lengths and types as plain 32-bit integers and 2.x uses its length and fade types.
omfErr_t omfiSourceClipSetFade(omfHdl_t file, omfCpntObj_t clip, omfInt32 fadeInLen,
                               omfFadeType_t fadeInType, omfInt32 fadeOutLen,
                               omfFadeType_t fadeOutType) {
  if (omfErr_t bad = kCompBuildSource.Check(file, clip, OM_ERR_NULL_OBJ, __LINE__)) return bad;
  omfDDefObj_t kind = nullptr;
  omfErr_t status = omfiComponentGetInfo(file, clip, &kind, nullptr);
  // The inner test keeps an error from the kind test. Without it, a failed test would be reported
  // as a wrong datakind.
  if (status == OM_ERR_NONE && !omfiIsSoundKind(file, kind, kConvertTo, &status))
    status = status != OM_ERR_NONE ? status : OM_ERR_INVALID_DATAKIND;
  if (status != OM_ERR_NONE) return kCompBuildSource.Raise(file, status, __LINE__);
  if (Is1x(file)) {
    if ((status = omfsWriteInt32(file, clip, kPropSCLPFadeInLength, fadeInLen)) == OM_ERR_NONE &&
        (status = omfsWriteInt32(file, clip, kPropSCLPFadeInType, fadeInType)) == OM_ERR_NONE &&
        (status = omfsWriteInt32(file, clip, kPropSCLPFadeOutLength, fadeOutLen)) == OM_ERR_NONE)
      status = omfsWriteInt32(file, clip, kPropSCLPFadeOutType, fadeOutType);
  } else {
    if ((status = omfsWriteLength(file, clip, kPropSCLPFadeInLength, fadeInLen)) == OM_ERR_NONE &&
        (status = omfsWriteFadeType(file, clip, kPropSCLPFadeInType, fadeInType)) == OM_ERR_NONE &&
        (status = omfsWriteLength(file, clip, kPropSCLPFadeOutLength, fadeOutLen)) == OM_ERR_NONE)
      status = omfsWriteFadeType(file, clip, kPropSCLPFadeOutType, fadeOutType);
  }
  return kCompBuildSource.Raise(file, status, __LINE__);
}

omfErr_t omfiTimecodeNew(omfHdl_t file, omfLength_t length, omfTimecode_t timecode,
                         omfCpntObj_t* clip) {
  if (clip == nullptr) return OM_ERR_NULL_PARAM;
  *clip = nullptr;
  if (!omfsIsFileHandle(file)) return kCompBuildSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  NewObject made{file};
  // The datakind is fixed, so the caller does not pass one. A file that lacks it gives
  // OM_ERR_INVALID_DATAKIND from StartComponent.
  omfErr_t status = StartComponent(file, "TCCP", false, NamedKind(file, "omfi:data:Timecode"),
                                   length, made, clip);
  if (status == OM_ERR_NONE && Is1x(file)) {
    omfInt32 narrow = 0;
    // The clip length is a signed property, which is a tighter limit than the unsigned one used in
    // CpntSetup. A length of 3,000,000,000 fits the unsigned check but not this one.
    if ((status = omfsTruncInt64toInt32(length, &narrow)) == OM_ERR_NONE &&
        (status = omfsWriteInt32(file, made.obj, kOmPropClipLength, narrow)) == OM_ERR_NONE &&
        (status = omfsWriteInt32(file, made.obj, kPropTCCPStartTC,
                                 static_cast<omfInt32>(timecode.startFrame))) == OM_ERR_NONE &&
        (status = omfsWriteInt16(file, made.obj, kPropTCCPFPS,
                                 static_cast<omfInt16>(timecode.fps))) == OM_ERR_NONE)
      status = omfsWriteInt32(file, made.obj, kPropTCCPFlags, timecode.drop);
  } else if (status == OM_ERR_NONE) {
    // 2.x keeps the drop setting as a boolean, true just for kTcDrop, while the 1.x branch stores
    // the value itself in the flags.
    if ((status = omfsWritePosition(file, made.obj, kPropTCCPStart, timecode.startFrame)) ==
            OM_ERR_NONE &&
        (status = omfsWriteUInt16(file, made.obj, kPropTCCPFPS, timecode.fps)) == OM_ERR_NONE)
      status = omfsWriteBoolean(file, made.obj, kPropTCCPDrop, timecode.drop == kTcDrop);
  }
  return Finish(file, status, made, clip, __LINE__);
}

omfErr_t omfiEdgecodeNew(omfHdl_t file, omfLength_t length, omfEdgecode_t edgecode,
                         omfCpntObj_t* clip) {
  if (clip == nullptr) return OM_ERR_NULL_PARAM;
  *clip = nullptr;
  if (!omfsIsFileHandle(file)) return kCompBuildSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  // The header is text: bytes after its end are not kept.
  char header[8] = {};
  // The copy stops at the first zero byte or after eight characters, and the rest stays zero. "KJ"
  // becomes two letters and six zeros, while a header of eight characters fills the array and has
  // no terminator.
  for (size_t i = 0; i < sizeof header && edgecode.header[i] != 0; i++)
    header[i] = edgecode.header[i];
  NewObject made{file};
  omfErr_t status = StartComponent(file, "ECCP", false, NamedKind(file, "omfi:data:Edgecode"),
                                   length, made, clip);
  // Start position and header are stored differently in the two layouts, but both write the full
  // eight bytes of the header. Film kind and code format follow in one shared step.
  if (status == OM_ERR_NONE && Is1x(file)) {
    omfInt32 narrow = 0;
    if ((status = omfsTruncInt64toInt32(length, &narrow)) == OM_ERR_NONE &&
        (status = omfsWriteInt32(file, made.obj, kOmPropClipLength, narrow)) == OM_ERR_NONE &&
        (status = omfsWriteInt32(file, made.obj, kPropECCPStartEC,
                                 static_cast<omfInt32>(edgecode.startFrame))) == OM_ERR_NONE)
      status = omfsWriteVarLenBytes(file, made.obj, kPropECCPHeader, 0, 8, header);
  } else if (status == OM_ERR_NONE) {
    if ((status = omfsWritePosition(file, made.obj, kPropECCPStart, edgecode.startFrame)) ==
        OM_ERR_NONE)
      status = omfsWriteDataValue(file, made.obj, kPropECCPHeader, nullptr, header, 0, 8);
  }
  if (status == OM_ERR_NONE)
    status = omfsWriteFilmType(file, made.obj, kPropECCPFilmKind, edgecode.filmKind);
  if (status == OM_ERR_NONE)
    status = omfsWriteEdgeType(file, made.obj, kPropECCPCodeFormat, edgecode.codeFormat);
  return Finish(file, status, made, clip, __LINE__);
}

omfErr_t omfiFillerNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                       omfCpntObj_t* filler) {
  return PlainComponent(file, "FILL", false, datakind, length, filler, __LINE__);
}

// A sequence starts with length 0, and omfiSequenceAppendCpnt works out the new length as
// components are added.
omfErr_t omfiSequenceNew(omfHdl_t file, omfDDefObj_t datakind, omfCpntObj_t* sequence) {
  return PlainComponent(file, "SEQU", false, datakind, 0, sequence, __LINE__);
}

// Appends a component and adjusts the length, allowing for the overlap a transition makes. A clip
// of 100, a transition of 20 and a clip of 50 give 100, then 80, then 130. The rules on
// transitions hold even with semantic checks off; only the kind check depends on that setting.
omfErr_t omfiSequenceAppendCpnt(omfHdl_t file, omfCpntObj_t sequence, omfCpntObj_t component) {
  if (!omfsIsFileHandle(file)) return kCompBuildSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (sequence == nullptr || component == nullptr)
    return kCompBuildSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
  omfDDefObj_t seqKind = nullptr, cpntKind = nullptr;
  omfLength_t seqLength = 0, cpntLength = 0;
  omfErr_t status = omfiComponentGetInfo(file, sequence, &seqKind, &seqLength);
  if (status == OM_ERR_NONE) status = omfiComponentGetInfo(file, component, &cpntKind, &cpntLength);
  if (status != OM_ERR_NONE) return kCompBuildSource.Raise(file, status, __LINE__);
  if (!KindConverts(file, cpntKind, seqKind))
    return kCompBuildSource.Raise(file, OM_ERR_INVALID_DATAKIND, __LINE__);
  omfProperty_t list = Is1x(file) ? kOmPropSequence1x : kOmPropComponents;
  omfInt32 n = omfsLengthObjRefArray(file, sequence, list);
  bool afterTransition = false;
  omfLength_t lastLength = 0;
  // Only the last component matters for what may follow. In an empty sequence both values keep
  // their defaults, which the tests below rely on.
  if (n > 0) {
    omfObject_t last = nullptr;
    if ((status = omfsGetNthObjRefArray(file, sequence, list, &last, n)) != OM_ERR_NONE ||
        (status = omfiComponentGetLength(file, last, &lastLength)) != OM_ERR_NONE)
      return kCompBuildSource.Raise(file, status, __LINE__);
    afterTransition = omfsIsTypeOf(file, last, "TRAN", &status);
  }
  bool transition = omfsIsTypeOf(file, component, "TRAN", &status);
  if (!transition) {
    // The incoming component must cover the whole transition before it: after a transition of 20,
    // a clip of 15 is refused.
    if (afterTransition && cpntLength < lastLength)
      return kCompBuildSource.Raise(file, OM_ERR_SHORT_TRANSITION_INPUT, __LINE__);
    seqLength += cpntLength;
  } else {
    // A transition needs a neighbour on each side, so it can neither follow another transition nor
    // open the sequence. The outgoing component must also be at least as long as the transition.
    if (afterTransition) return kCompBuildSource.Raise(file, OM_ERR_ADJACENT_TRANSITIONS, __LINE__);
    if (n == 0) return kCompBuildSource.Raise(file, OM_ERR_LEADING_TRANSITION, __LINE__);
    if (cpntLength > lastLength)
      return kCompBuildSource.Raise(file, OM_ERR_SHORT_TRANSITION_INPUT, __LINE__);
    // During a transition both neighbours play at once, so its length is taken off the sum and not
    // added.
    seqLength -= cpntLength;
  }
  // The 2.x length is written before the component is added. In 1.x the new total is not stored
  // here.
  if (!Is1x(file) &&
      (status = omfsWriteLength(file, sequence, kOmPropLength2x, seqLength)) != OM_ERR_NONE)
    return kCompBuildSource.Raise(file, status, __LINE__);
  return kCompBuildSource.Raise(file, omfsAppendObjRefArray(file, sequence, list, component),
                                __LINE__);
}

// In 2.x the transition refers to an effect object, which is required. In 1.x it holds an effect
// ID string, copied from the effect if one was given, together with two tracks.
omfErr_t omfiTransitionNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                           omfPosition_t cutPoint, omfEffObj_t effect, omfCpntObj_t* transition) {
  NewObject made{file};
  omfErr_t status = StartComponent(file, "TRAN", false, datakind, length, made, transition);
  if (status == OM_ERR_NONE && !Is1x(file)) {
    // Kept apart from `status`, so a missing effect, an object of another class and a failed type
    // test all end as OM_ERR_NOT_TRANSITION.
    omfErr_t e = OM_ERR_NONE;
    if (effect == nullptr || !omfsIsTypeOf(file, effect, "EFFE", &e))
      status = OM_ERR_NOT_TRANSITION;
    if (status == OM_ERR_NONE) status = omfsWritePosition(file, made.obj, kPropCutPoint, cutPoint);
    if (status == OM_ERR_NONE) status = omfsWriteObjRef(file, made.obj, kPropTRANEffect, effect);
  } else if (status == OM_ERR_NONE) {
    omfInt32 cut = 0;
    if ((status = omfsTruncInt64toInt32(cutPoint, &cut)) == OM_ERR_NONE)
      status = omfsWriteInt32(file, made.obj, kPropCutPoint, cut);
    // Room for 32 characters and the terminator. An effect without a readable or non-empty ID is
    // accepted, and the property is then left out.
    char effectID[33] = {};
    if (status == OM_ERR_NONE && effect != nullptr &&
        omfsReadString(file, effect, kPropCPNTEffectID, effectID, sizeof effectID) == OM_ERR_NONE &&
        effectID[0] != 0)
      status = omfsWriteString(file, made.obj, kPropCPNTEffectID, effectID);
    // Adds two tracks, labelled 1 and 2, with no component in them yet.
    for (omfInt16 label = 1; label <= 2 && status == OM_ERR_NONE; label++) {
      omfObject_t track = nullptr;
      if ((status = omfsObjectNew(file, "TRAK", &track)) == OM_ERR_NONE &&
          (status = omfsWriteInt16(file, track, kOmPropLabelNumber, label)) == OM_ERR_NONE)
        status = omfsAppendObjRefArray(file, made.obj, kOmPropTracks, track);
    }
  }
  return Finish(file, status, made, transition, __LINE__);
}

omfErr_t omfiSelectorNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                         omfCpntObj_t* selector) {
  NewObject made{file};
  omfErr_t status = StartComponent(file, "SLCT", false, datakind, length, made, selector);
  // The ganged flag exists only for the 1.x form of the object, so 2.x selectors go without it.
  if (status == OM_ERR_NONE && Is1x(file))
    status = omfsWriteBoolean(file, made.obj, kPropSLCTIsGanged, 1);
  return Finish(file, status, made, selector, __LINE__);
}

// Adds a segment as the selected one or as an alternate. The kind and length checks obey
// semanticCheckEnable: KindConverts tests it by itself, and the length check is guarded here.
static omfErr_t SelectorAdd(omfHdl_t file, omfCpntObj_t selector, omfSegObj_t segment,
                            bool select) {
  if (!omfsIsFileHandle(file)) return kCompBuildSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  if (selector == nullptr || segment == nullptr)
    return kCompBuildSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
  omfDDefObj_t selKind = nullptr, segKind = nullptr;
  omfErr_t status = omfiComponentGetInfo(file, selector, &selKind, nullptr);
  if (status == OM_ERR_NONE) status = omfiComponentGetInfo(file, segment, &segKind, nullptr);
  if (status == OM_ERR_NONE && !KindConverts(file, segKind, selKind))
    status = OM_ERR_INVALID_DATAKIND;
  if (status == OM_ERR_NONE && file->semanticCheckEnable)
    status = SameLength(file, selector, segment, OM_ERR_BAD_SLOT_LENGTH);
  if (status != OM_ERR_NONE) return kCompBuildSource.Raise(file, status, __LINE__);
  // 2.x keeps the selected segment in one reference, so selecting again replaces it, while
  // alternates collect in a list.
  if (!Is1x(file))
    return kCompBuildSource.Raise(
        file,
        select ? omfsWriteObjRef(file, selector, kPropSLCTSelected, segment)
               : omfsAppendObjRefArray(file, selector, kPropSLCTAlternates, segment),
        __LINE__);
  // 1.x keeps all segments in one list of tracks and names the selected one by label. Labels
  // follow the count: with two tracks present the new one gets 3. Selecting a new segment leaves
  // the former one in the list.
  omfInt16 label = static_cast<omfInt16>(omfsLengthObjRefArray(file, selector, kOmPropTracks) + 1);
  omfObject_t track = nullptr;
  if ((status = omfsObjectNew(file, "TRAK", &track)) == OM_ERR_NONE &&
      (status = omfsWriteInt16(file, track, kOmPropLabelNumber, label)) == OM_ERR_NONE &&
      (status = omfsWriteObjRef(file, track, kOmPropTrackComponent, segment)) == OM_ERR_NONE &&
      (status = omfsAppendObjRefArray(file, selector, kOmPropTracks, track)) == OM_ERR_NONE &&
      select)
    status = omfsWriteInt16(file, selector, kPropSLCTSelectedTrack, label);
  return kCompBuildSource.Raise(file, status, __LINE__);
}

omfErr_t omfiSelectorSetSelected(omfHdl_t file, omfCpntObj_t selector, omfSegObj_t segment) {
  return SelectorAdd(file, selector, segment, true);
}
omfErr_t omfiSelectorAddAlt(omfHdl_t file, omfCpntObj_t selector, omfSegObj_t segment) {
  return SelectorAdd(file, selector, segment, false);
}

// Stores a value of the given datakind that holds for the whole length. The bytes are written as
// passed, so `valueSize` must match what `value` points to.
omfErr_t omfiConstValueNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                           omfInt64 valueSize, const void* value, omfCpntObj_t* constValue) {
  NewObject made{file};
  omfErr_t status = StartComponent(file, "CVAL", true, datakind, length, made, constValue);
  omfUInt32 size = 0;
  if (status == OM_ERR_NONE) status = omfsTruncInt64toUInt32(valueSize, &size);
  // A null value is allowed with size 0, where there is nothing to read.
  if (status == OM_ERR_NONE && size > 0 && value == nullptr) status = OM_ERR_NULL_PARAM;
  if (status == OM_ERR_NONE)
    status = omfsWriteDataValue(file, made.obj, kPropCVALValue, datakind, value, 0, size);
  return Finish(file, status, made, constValue, __LINE__);
}

omfErr_t omfiVaryValueNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                          omfInterpKind_t interpolation, omfCpntObj_t* varyValue) {
  NewObject made{file};
  omfErr_t status = StartComponent(file, "VVAL", true, datakind, length, made, varyValue);
  // Kinds that stand for media streams cannot vary by control points. If the test itself fails,
  // its error stays in `status` and stops the next write.
  if (status == OM_ERR_NONE && file->semanticCheckEnable &&
      omfiIsMediaKind(file, datakind, &status))
    status = OM_ERR_MEDIA_STREAM_DATAKIND;
  if (status == OM_ERR_NONE)
    status = omfsWriteInterpKind(file, made.obj, kPropVVALInterp, interpolation);
  return Finish(file, status, made, varyValue, __LINE__);
}

// Adds a control point to a varying value. The point is completed first and placed in the list
// afterwards, so a failed write leaves the existing points as they were.
omfErr_t omfiVaryValueAddPoint(omfHdl_t file, omfCpntObj_t varyValue, omfRational_t time,
                               omfEditHint_t editHint, omfDDefObj_t datakind, omfInt64 valueSize,
                               const void* value) {
  omfErr_t status = Check2x(file, varyValue);
  if (status == OM_ERR_NONE && datakind == nullptr) status = OM_ERR_INVALID_DATAKIND;
  omfDDefObj_t valueKind = nullptr;
  if (status == OM_ERR_NONE && file->semanticCheckEnable) {
    if (omfiIsMediaKind(file, datakind, &status))
      status = OM_ERR_MEDIA_STREAM_DATAKIND;
    else if (status == OM_ERR_NONE &&
             (status = omfiComponentGetInfo(file, varyValue, &valueKind, nullptr)) == OM_ERR_NONE &&
             !KindConverts(file, datakind, valueKind))
      status = OM_ERR_INVALID_DATAKIND;
  }
  omfUInt32 size = 0;
  if (status == OM_ERR_NONE) status = omfsTruncInt64toUInt32(valueSize, &size);
  if (status != OM_ERR_NONE) return kCompBuildSource.Raise(file, status, __LINE__);
  NewObject made{file};
  // An edit hint of 0 means none was given, and the property is left out.
  if ((status = omfsObjectNew(file, "CTLP", &made.obj)) == OM_ERR_NONE &&
      (status = omfsWriteRational(file, made.obj, kPropCTLPTime, time)) == OM_ERR_NONE &&
      (editHint == 0 ||
       (status = omfsWriteEditHint(file, made.obj, kPropCTLPEditHint, editHint)) == OM_ERR_NONE) &&
      (status = omfsWriteObjRef(file, made.obj, kPropCTLPDataKind, datakind)) == OM_ERR_NONE)
    status = omfsWriteDataValue(file, made.obj, kPropCTLPValue, datakind, value, 0, size);
  if (status != OM_ERR_NONE) return kCompBuildSource.Raise(file, status, __LINE__);
  // Points stay ordered by time; a point at the time of others goes after them.
  double when = omfsRationalToFloat(time.numerator, time.denominator);
  omfInt32 n = omfsLengthObjRefArray(file, varyValue, kPropVVALPoints);
  // One past the end means append, which holds unless a later point is found.
  omfInt32 at = n + 1;
  // Finds the first point with a later time. With points at 0, 1/2, 1/2 and 1, a new one at 1/2
  // goes to position 4, before the 1. Times are compared as numbers, so 2/4 counts as 1/2. Points
  // that cannot be read are passed over.
  for (omfInt32 i = 1; i <= n; i++) {
    omfObject_t point = nullptr;
    omfRational_t t = {};
    if (omfsGetNthObjRefArray(file, varyValue, kPropVVALPoints, &point, i) == OM_ERR_NONE &&
        omfsReadRational(file, point, kPropCTLPTime, &t) == OM_ERR_NONE &&
        omfsRationalToFloat(t.numerator, t.denominator) > when) {
      at = i;
      break;
    }
  }
  status = at > n ? omfsAppendObjRefArray(file, varyValue, kPropVVALPoints, made.obj)
                  : omfsInsertObjRefArray(file, varyValue, kPropVVALPoints, made.obj, at);
  if (status != OM_ERR_NONE) return kCompBuildSource.Raise(file, status, __LINE__);
  // The list now refers to the point, so the guard must let go. There is no result to hand out,
  // which is why Finish is not used.
  made.Keep();
  return OM_ERR_NONE;
}

omfErr_t omfiNestedScopeNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                            omfCpntObj_t* scope) {
  return PlainComponent(file, "NEST", true, datakind, length, scope, __LINE__);
}

// Attaches the segment itself as a slot, with no wrapper object. With semantic checks on, it must
// be as long as the scope.
omfErr_t omfiNestedScopeAppendSlot(omfHdl_t file, omfCpntObj_t scope, omfSegObj_t segment) {
  omfErr_t status = Check2x(file, scope);
  if (status == OM_ERR_NONE && segment == nullptr) status = OM_ERR_NULL_OBJ;
  if (status == OM_ERR_NONE && file->semanticCheckEnable)
    status = SameLength(file, scope, segment, OM_ERR_BAD_SLOT_LENGTH);
  if (status == OM_ERR_NONE) status = omfsAppendObjRefArray(file, scope, kPropNESTSlots, segment);
  return kCompBuildSource.Raise(file, status, __LINE__);
}

// The two numbers are stored as given. The new object does not yet lie inside a scope, so they
// cannot be tested against one here.
omfErr_t omfiScopeRefNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                         omfUInt32 relScope, omfUInt32 relSlot, omfCpntObj_t* scopeRef) {
  NewObject made{file};
  omfErr_t status = StartComponent(file, "SREF", true, datakind, length, made, scopeRef);
  if (status == OM_ERR_NONE) status = omfsWriteUInt32(file, made.obj, kPropSREFScope, relScope);
  if (status == OM_ERR_NONE) status = omfsWriteUInt32(file, made.obj, kPropSREFSlot, relSlot);
  return Finish(file, status, made, scopeRef, __LINE__);
}

// Answers 0 both when the definition is not there and when the call is wrong. `error` tells the
// two apart: it stays OM_ERR_NONE for a definition that is simply missing.
omfBool omfiEffectDefLookup(omfHdl_t file, const char* effectID, omfEDefObj_t* def,
                            omfErr_t* error) {
  if (def != nullptr) *def = nullptr;
  if (error != nullptr) *error = OM_ERR_NONE;
  omfErr_t status = OM_ERR_NONE;
  if (!omfsIsFileHandle(file))
    status = OM_ERR_BAD_FHDL;
  else if (Is1x(file))
    status = OM_ERR_NOT_IN_1X;
  else if (effectID == nullptr || def == nullptr)
    status = OM_ERR_NULL_PARAM;
  if (status != OM_ERR_NONE) {
    if (error != nullptr) *error = status;
    return 0;
  }
  std::string full = effectID;
  // IDs are looked up with their prefix, which is added when the caller left it out, so "Fade" and
  // "omfi:effect:Fade" find the same entry.
  if (full.compare(0, 12, "omfi:effect:") != 0) full = "omfi:effect:" + full;
  // An ID longer than 63 characters with its prefix, or a file without a definition table, is
  // answered as not found and not as an error.
  if (full.size() > 63 || file->effectDefs == nullptr) return 0;
  *def = static_cast<omfEDefObj_t>(omfsTableLookupPtr(file->effectDefs, full.c_str()));
  return *def != nullptr;
}

// Creates an effect definition and registers it by ID. Name, description and bypass are optional:
// a null leaves the property out.
omfErr_t omfiEffectDefNew(omfHdl_t file, const char* effectID, const char* effectName,
                          const char* description, const omfArgIDType_t* bypass, omfBool isTimeWarp,
                          omfEDefObj_t* def) {
  if (def == nullptr) return OM_ERR_NULL_PARAM;
  *def = nullptr;
  omfErr_t status = OM_ERR_NONE;
  if (!omfsIsFileHandle(file))
    status = OM_ERR_BAD_FHDL;
  else if (Is1x(file))
    status = OM_ERR_NOT_IN_1X;
  else if (effectID == nullptr)
    status = OM_ERR_NULL_PARAM;
  omfEDefObj_t existing = nullptr;
  // The lookup adds a missing prefix, so a definition also counts as existing when the caller
  // gives the same ID without it.
  if (status == OM_ERR_NONE && omfiEffectDefLookup(file, effectID, &existing, nullptr))
    status = OM_ERR_EFFECTDEF_EXISTS;
  if (status != OM_ERR_NONE) return kCompBuildSource.Raise(file, status, __LINE__);
  NewObject made{file};
  if ((status = omfsObjectNew(file, "EDEF", &made.obj)) == OM_ERR_NONE)
    status = omfsWriteUniqueName(file, made.obj, kPropEDEFID, effectID);
  if (status == OM_ERR_NONE && effectName != nullptr)
    status = omfsWriteString(file, made.obj, kPropEDEFName, effectName);
  if (status == OM_ERR_NONE && description != nullptr)
    status = omfsWriteString(file, made.obj, kPropEDEFDesc, description);
  if (status == OM_ERR_NONE && bypass != nullptr)
    status = omfsWriteArgIDType(file, made.obj, kPropEDEFBypass, *bypass);
  if (status == OM_ERR_NONE)
    status = omfsWriteBoolean(file, made.obj, kPropEDEFTimeWarp, isTimeWarp);
  // Registration comes last, so a failed property write cannot leave the table with an object that
  // the guard then deletes.
  if (status == OM_ERR_NONE) status = omfiEffectDefRegister(file, effectID, made.obj);
  return Finish(file, status, made, def, __LINE__);
}

omfErr_t omfiEffectNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                       omfEDefObj_t effectDef, omfEffObj_t* effect) {
  if (effect == nullptr) return OM_ERR_NULL_PARAM;
  *effect = nullptr;
  // Raised here only for a valid 2.x file. A bad handle or a 1.x file falls through to
  // StartComponent, which gives the more fitting error.
  if (omfsIsFileHandle(file) && !Is1x(file) && effectDef == nullptr)
    return kCompBuildSource.Raise(file, OM_ERR_INVALID_EFFECTDEF, __LINE__);
  NewObject made{file};
  omfErr_t status = StartComponent(file, "EFFE", true, datakind, length, made, effect);
  if (status == OM_ERR_NONE) status = omfsWriteObjRef(file, made.obj, kPropEFFEKind, effectDef);
  return Finish(file, status, made, effect, __LINE__);
}

// Wraps the segment in a slot object tagged with the argument it supplies, and adds the slot to
// the effect once it is complete.
omfErr_t omfiEffectAddNewSlot(omfHdl_t file, omfEffObj_t effect, omfArgIDType_t argID,
                              omfSegObj_t segment, omfESlotObj_t* slot) {
  if (slot == nullptr) return OM_ERR_NULL_PARAM;
  *slot = nullptr;
  omfErr_t status = Check2x(file, effect);
  if (status == OM_ERR_NONE && segment == nullptr) status = OM_ERR_NULL_OBJ;
  // A time warp is exempt because its input may be longer or shorter than its result. Other
  // effects need a segment of their own length when semantic checks are on.
  if (status == OM_ERR_NONE && file->semanticCheckEnable &&
      !omfiEffectIsATimeWarp(file, effect, nullptr))
    status = SameLength(file, effect, segment, OM_ERR_BAD_SLOT_LENGTH);
  if (status != OM_ERR_NONE) return kCompBuildSource.Raise(file, status, __LINE__);
  NewObject made{file};
  if ((status = omfsObjectNew(file, "ESLT", &made.obj)) == OM_ERR_NONE &&
      (status = omfsWriteArgIDType(file, made.obj, kPropESLTArgID, argID)) == OM_ERR_NONE &&
      (status = omfsWriteObjRef(file, made.obj, kPropESLTArgValue, segment)) == OM_ERR_NONE)
    status = omfsAppendObjRefArray(file, effect, kPropEFFESlots, made.obj);
  return Finish(file, status, made, slot, __LINE__);
}

// Stores a rendered result for the effect. The clip must be a source clip as long as the effect,
// and this is checked even with semantic checks off. Setting another clip replaces the reference.
static omfErr_t SetRender(omfHdl_t file, omfEffObj_t effect, omfCpntObj_t clip,
                          omfProperty_t prop) {
  omfErr_t status = Check2x(file, effect);
  if (status == OM_ERR_NONE && clip == nullptr) status = OM_ERR_NULL_OBJ;
  if (status == OM_ERR_NONE) status = CheckClip(file, clip);
  if (status == OM_ERR_NONE) status = SameLength(file, effect, clip, OM_ERR_BAD_SLOT_LENGTH);
  if (status == OM_ERR_NONE) status = omfsWriteObjRef(file, effect, prop, clip);
  return kCompBuildSource.Raise(file, status, __LINE__);
}

omfErr_t omfiEffectSetFinalRender(omfHdl_t file, omfEffObj_t effect, omfCpntObj_t clip) {
  return SetRender(file, effect, clip, kPropEFFEFinal);
}
omfErr_t omfiEffectSetWorkingRender(omfHdl_t file, omfEffObj_t effect, omfCpntObj_t clip) {
  return SetRender(file, effect, clip, kPropEFFEWorking);
}

omfErr_t omfiEffectSetBypassOverride(omfHdl_t file, omfEffObj_t effect, omfArgIDType_t argID) {
  omfErr_t status = Check2x(file, effect);
  if (status == OM_ERR_NONE) status = omfsWriteArgIDType(file, effect, kPropEFFEBypass, argID);
  return kCompBuildSource.Raise(file, status, __LINE__);
}

omfErr_t omfiMediaGroupNew(omfHdl_t file, omfDDefObj_t datakind, omfLength_t length,
                           omfCpntObj_t* group) {
  return PlainComponent(file, "MGRP", true, datakind, length, group, __LINE__);
}

// Adds a choice or sets the still frame of a media group. That the clip is a source clip is
// checked in both cases; kinds and lengths only when semantic checks are on.
static omfErr_t MediaGroupAdd(omfHdl_t file, omfCpntObj_t group, omfCpntObj_t clip, bool still) {
  omfErr_t status = Check2x(file, group);
  if (status == OM_ERR_NONE && clip == nullptr) status = OM_ERR_NULL_OBJ;
  if (status == OM_ERR_NONE) status = CheckClip(file, clip);
  omfDDefObj_t groupKind = nullptr, clipKind = nullptr;
  if (status == OM_ERR_NONE && file->semanticCheckEnable) {
    if ((status = omfiComponentGetInfo(file, group, &groupKind, nullptr)) == OM_ERR_NONE &&
        (status = omfiComponentGetInfo(file, clip, &clipKind, nullptr)) == OM_ERR_NONE &&
        !KindConverts(file, clipKind, groupKind))
      status = OM_ERR_INVALID_DATAKIND;
    omfLength_t length = 0;
    // A still frame must have length 1, whatever the length of the group. A choice has to be as
    // long as the group itself.
    if (status == OM_ERR_NONE && still &&
        (status = omfiComponentGetLength(file, clip, &length)) == OM_ERR_NONE && length != 1)
      status = OM_ERR_STILL_LENGTH;
    if (status == OM_ERR_NONE && !still) status = SameLength(file, group, clip, OM_ERR_BAD_LENGTH);
  }
  // The still frame is a single reference, replaced by a later call, while choices are kept in a
  // list in the order they were added.
  if (status == OM_ERR_NONE)
    status = still ? omfsWriteObjRef(file, group, kPropMGRPStill, clip)
                   : omfsAppendObjRefArray(file, group, kPropMGRPChoices, clip);
  return kCompBuildSource.Raise(file, status, __LINE__);
}

omfErr_t omfiMediaGroupAddChoice(omfHdl_t file, omfCpntObj_t group, omfCpntObj_t clip) {
  return MediaGroupAdd(file, group, clip, false);
}
omfErr_t omfiMediaGroupSetStillFrame(omfHdl_t file, omfCpntObj_t group, omfCpntObj_t clip) {
  return MediaGroupAdd(file, group, clip, true);
}

}  // extern "C"
