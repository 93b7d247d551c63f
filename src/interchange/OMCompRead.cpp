/*
 * Reads compositions back out of an open file: the class of a mob or component, its datakind,
 * length, references and values, and the arithmetic that maps positions between edit rates,
 * pulldown patterns and timecode. The usual path is a check of handle and object, then a branch on
 * the file's revision, because 1.x and 2.x keep the same facts under different properties and
 * number widths. Predicates return yes or no and put the error in a separate out-parameter, while
 * readers return the error and fill the results the caller asked for. omfiOffsetToMobTimecode
 * joins the layers, using iterators, predicates, clip readers and the pulldown mapping.
 */
#include "interchange/OMProps.h"
#include "interchange/OMCompRead.h"

#include "interchange/OMMobBuild.h"
#include "interchange/OMLocal.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMInt64.h"
#include "storage/toolkit/OMSession.h"

#include <cstring>

namespace {

using namespace omfx::prop;

// Many readers end in a Raise whatever the status is, OM_ERR_NONE included, so they rely on Raise
// handing a success status back as success.
constexpr omfx::Source kCompReadSource{"omCompRead.cpp"};

// Property codes of the dictionary read here.

using omfx::Is1x;

// The common first checks: a live file, an object, and (when asked) a 2.x file.
omfErr_t Check(omfHdl_t file, omfObject_t object, bool only2x) {
  // The order matters: Is1x is asked about the file after the handle has passed, and a bad handle
  // is reported ahead of a null object.
  if (!omfsIsFileHandle(file)) return OM_ERR_BAD_FHDL;
  if (object == nullptr) return OM_ERR_NULL_OBJ;
  if (only2x && Is1x(file)) return OM_ERR_NOT_IN_1X;
  return OM_ERR_NONE;
}

// A predicate's answer: the error out-parameter gets the code, and a
// failing predicate answers false.
omfBool Answer(omfBool value, omfErr_t status, omfErr_t* error) {
  // A caller that passes a null error pointer can't tell a failed test from a plain no, since both
  // come back as 0.
  if (error != nullptr) *error = status;
  return status == OM_ERR_NONE ? value : 0;
}

omfBool ClassTest(omfHdl_t file, omfObject_t obj, const char* cls, omfErr_t* error) {
  // The type test runs on a checked handle and object, and may itself set status. Answer then
  // drops the value, so a failure can't come back as yes.
  omfErr_t status = Check(file, obj, false);
  omfBool value = 0;
  if (status == OM_ERR_NONE) value = omfsIsTypeOf(file, obj, cls, &status);
  return Answer(value, status, error);
}

// ---- datakind names and conversions ----

constexpr const char* kDataPrefix = "omfi:data:";
// Room for 63 characters and the terminator. The longest name spelled out here,
// omfi:data:PictureWithMatte, takes 26.
enum { kDatakindNameSize = 64 };

// Indexed by omfTrackType_t from kTrackNone to kTrackEdgecode, so the order must follow that
// enumeration, and a new track type in that range needs a name here.
const char* const kFixed1xNames[] = {"omfi:data:NoDatakind", "omfi:data:Picture", "omfi:data:Sound",
                                     "omfi:data:Timecode", "omfi:data:Edgecode"};

bool IsOneOf(const char* kind, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (std::strcmp(kind, n) == 0) return true;
  return false;
}

// Whether a datakind D passes the test named N in a direction; both without
// the "omfi:data:" prefix. The two conversion tables are deliberately not
// mirror images.
bool DatakindMatches(const char* d, const char* n, omfDatakindDirection_t direction) {
  // Equal names pass in each valid direction, so the tables below list just the pairs of different
  // names.
  if (std::strcmp(d, n) == 0) return direction >= kExactMatch && direction <= kConvertFrom;
  static const std::initializer_list<const char*> kPictures = {"Picture", "PictureWithMatte",
                                                               "Matte"};
  static const std::initializer_list<const char*> kIntegers = {"Int8",  "Int16",  "Int32",
                                                               "UInt8", "UInt16", "UInt32"};
  // No other row has a picture kind as N, so a picture test that fails its own row falls through
  // to no.
  bool nPicture = IsOneOf(n, kPictures);
  // kConvertTo asks whether D can be turned into N. With N as Picture, a D of Color passes; with N
  // as Color, a D of Picture does not.
  if (direction == kConvertTo) {
    if (nPicture && (IsOneOf(d, kPictures) || std::strcmp(d, "Color") == 0)) return true;
    if ((!std::strcmp(n, "Sound") && !std::strcmp(d, "StereoSound")) ||
        (!std::strcmp(n, "StereoSound") && !std::strcmp(d, "Sound")))
      return true;
    if (!std::strcmp(n, "Color") && !std::strcmp(d, "Rational")) return true;
    // The integer rows are uneven: all six integer kinds pass as Rational, but the next row lets a
    // Rational pass as Int32 alone, so Rational against UInt8 is a no.
    if (!std::strcmp(n, "Rational") && IsOneOf(d, kIntegers)) return true;
    return !std::strcmp(n, "Int32") && !std::strcmp(d, "Rational");
  }
  // kConvertFrom turns the question round: can D be made from N? N as Color with D as Picture
  // passes here, the same conversion that kConvertTo accepts with the two names swapped.
  if (direction == kConvertFrom) {
    if (nPicture && IsOneOf(d, kPictures)) return true;
    if ((!std::strcmp(n, "Sound") && !std::strcmp(d, "StereoSound")) ||
        (!std::strcmp(n, "StereoSound") && !std::strcmp(d, "Sound")))
      return true;
    // Rational is where the tables part: D as Rational passes for N as Color here, while under
    // kConvertTo a D of Color does not pass as Rational.
    if (!std::strcmp(n, "Color") &&
        IsOneOf(d, {"PictureWithMatte", "Picture", "Matte", "Rational"}))
      return true;
    if (!std::strcmp(n, "Rational") && IsOneOf(d, {"Color", "Int32"})) return true;
    // N may be one of the six integer kinds here, which matches the row that turns integers into
    // Rational under kConvertTo.
    return IsOneOf(n, kIntegers) && !std::strcmp(d, "Rational");
  }
  return false;
}

omfBool DatakindTest(omfHdl_t file, omfDDefObj_t datakind, const char* kind,
                     omfDatakindDirection_t direction, omfErr_t* error) {
  omfErr_t status = Check(file, datakind, false);
  // The file is handed to Raise only when its handle is live; otherwise null goes in its place, so
  // that error reporting does not use a dead handle. The same expression guards the other error
  // paths below.
  if (status != OM_ERR_NONE)
    return Answer(
        0, kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__), error);
  // A direction outside the enumeration is a plain no without an error, and it is settled before
  // the datakind's name is read.
  if (direction < kExactMatch || direction > kConvertFrom) return Answer(0, OM_ERR_NONE, error);
  char name[kDatakindNameSize] = {};
  status = omfiDatakindGetName(file, datakind, sizeof name, name);
  if (status != OM_ERR_NONE) return Answer(0, status, error);
  size_t prefix = std::strlen(kDataPrefix);
  // A name without the standard prefix is compared whole, so a datakind named just "Picture"
  // passes the same test as omfi:data:Picture.
  const char* d = std::strncmp(name, kDataPrefix, prefix) == 0 ? name + prefix : name;
  return Answer(DatakindMatches(d, kind, direction), OM_ERR_NONE, error);
}

// ---- reading helpers ----

// The component part shared by every *GetInfo: datakind and length.
omfErr_t CpntInfo(omfHdl_t file, omfCpntObj_t component, omfDDefObj_t* datakind,
                  omfLength_t* length) {
  // A null datakind or length means that the caller doesn't want it, and that property is then not
  // read, so its absence can't fail the call.
  omfErr_t status = OM_ERR_NONE;
  if (datakind != nullptr) {
    *datakind = nullptr;
    // A 1.x component stores a track type number, which is mapped to one of the fixed datakind
    // objects. A 2.x component stores a reference to a datakind object in the file.
    if (Is1x(file)) {
      omfTrackType_t kind = kTrackNone;
      if ((status = omfsReadTrackType(file, component, kOmPropTrackKind, &kind)) != OM_ERR_NONE)
        return status;
      *datakind = omfiTrackTypeToDatakind(file, kind);
    } else if ((status = omfsReadObjRef(file, component, kOmPropDataKind, datakind)) !=
               OM_ERR_NONE) {
      return status;
    }
  }
  if (length != nullptr) return omfiComponentGetLength(file, component, length);
  return OM_ERR_NONE;
}

omfErr_t ClassInfo(omfHdl_t file, omfCpntObj_t obj, bool only2x, omfDDefObj_t* datakind,
                   omfLength_t* length) {
  // No class is tested here. The readers built on this accept an object as long as the wanted
  // properties can be read, so a caller that must be sure of the class asks a predicate first.
  omfErr_t status = Check(file, obj, only2x);
  if (status == OM_ERR_NONE) status = CpntInfo(file, obj, datakind, length);
  return status;
}

// Reads a string into a caller's buffer; a missing property gives "".
void ReadOptionalString(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 size,
                        char* buffer) {
  // Without a buffer of at least one byte there is no room for the terminator, so nothing is
  // written. With one, the caller gets a usable string even when the read fails.
  if (buffer == nullptr || size <= 0) return;
  if (omfsReadString(file, obj, prop, buffer, size) != OM_ERR_NONE) buffer[0] = 0;
}

// Counts an object-reference array after the common checks.
omfErr_t CountArray(omfHdl_t file, omfObject_t obj, bool only2x, omfProperty_t prop,
                    omfInt32* count) {
  // The count is cleared ahead of the checks, so a caller that ignores the error sees 0 items and
  // not a stale number.
  if (count == nullptr) return OM_ERR_NULL_PARAM;
  *count = 0;
  omfErr_t status = Check(file, obj, only2x);
  if (status != OM_ERR_NONE)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  *count = omfsLengthObjRefArray(file, obj, prop);
  return OM_ERR_NONE;
}

// The comment list of a mob: 2.x its user attributes, 1.x the list of the
// first "_USER" attribute of kind 3; none when the mob has none.
omfObject_t CommentList(omfHdl_t file, omfMobObj_t mob) {
  omfObject_t list = nullptr;
  // Whether the 2.x read succeeds is not passed on: callers take a null list as a mob without
  // comments.
  if (!Is1x(file)) {
    omfsReadObjRef(file, mob, kPropUserAttributes, &list);
    return list;
  }
  omfObject_t attrs = nullptr;
  if (omfsReadObjRef(file, mob, kPropAttributes1x, &attrs) != OM_ERR_NONE || attrs == nullptr)
    return nullptr;
  omfInt32 n = omfsNumAttributes(file, attrs, omtk::kPropAttrRefs);
  // Attribute positions start at 1, as do the object array positions elsewhere here. An attribute
  // that can't be fetched is skipped and does not end the search.
  for (omfInt32 i = 1; i <= n; i++) {
    omfObject_t attr = nullptr;
    if (omfsGetNthAttribute(file, attrs, omtk::kPropAttrRefs, i, &attr) != OM_ERR_NONE) continue;
    omfInt32 kind = 0;
    char name[64] = {};
    // Kind and name must both match, and a failed read of either counts as no match. The buffer
    // starts zeroed, and the name is compared only after it was read.
    if (omfsReadAttrKind(file, attr, kPropATTBKind, &kind) == OM_ERR_NONE && kind == 3 &&
        omfsReadString(file, attr, kPropATTBName, name, sizeof name) == OM_ERR_NONE &&
        std::strcmp(name, "_USER") == 0) {
      // The search ends at the first match even if its list can't be read; later "_USER"
      // attributes are not tried.
      omfsReadObjRef(file, attr, kPropATTBObj, &list);
      return list;
    }
  }
  return nullptr;
}

omfErr_t MobIDOf(omfHdl_t file, omfMobObj_t mob, omfUID_t* id) {
  return omfsReadUID(file, mob, kOmPropMobID, id);
}

bool SameUID(const omfUID_t& a, const omfUID_t& b) {
  return a.prefix == b.prefix && a.major == b.major && a.minor == b.minor;
}

// 1.x: the MDES:MobKind of a mob's physical-media descriptor; false when
// the mob has none.
bool PhysicalKind1x(omfHdl_t file, omfMobObj_t mob, omfInt16* kind, omfErr_t* status) {
  omfObject_t mdes = nullptr;
  *status = OM_ERR_NONE;
  // False has two meanings that callers tell apart by status. A mob without a descriptor leaves
  // OM_ERR_NONE, which becomes a plain no, while an unreadable kind leaves its error.
  if (omfsReadObjRef(file, mob, kPropPhysicalMedia, &mdes) != OM_ERR_NONE || mdes == nullptr)
    return false;
  *status = omfsReadPhysicalMobType(file, mdes, kPropMDESMobKind, kind);
  return *status == OM_ERR_NONE;
}

// 2.x: whether a source mob's descriptor is of a class.
omfBool Descriptor2x(omfHdl_t file, omfMobObj_t mob, const char* cls, omfErr_t* status) {
  *status = OM_ERR_NONE;
  // The class is tested before the descriptor is read, so a composition or master mob gets a plain
  // no and not the error of a missing property.
  if (!omfsIsTypeOf(file, mob, "SMOB", status)) return 0;
  omfObject_t mdes = nullptr;
  // For a source mob the descriptor is required, so failing to read it is an error and not a no.
  if ((*status = omfsReadObjRef(file, mob, kPropMediaDescription, &mdes)) != OM_ERR_NONE) return 0;
  return omfsIsTypeOf(file, mdes, cls, status);
}

// 1.x masks are read as a pattern whose length is the shifts that empty it.
int MaskLength(omfUInt32 mask) {
  // The pattern sits at the high end of the word and zeros at the low end count as unused.
  // 0xD8000000 is 11011 followed by 27 zeros, so 27 shifts bring the length from 32 to 5. A zero
  // mask runs down to 0.
  int length = 32;
  while (length > 0 && (mask & 1u) == 0) {
    mask >>= 1;
    length--;
  }
  return length;
}

int CountBits(omfUInt32 mask) {
  int n = 0;
  // mask & (mask - 1) clears the lowest set bit, so the loop runs once per set bit: 4 times for
  // 0xD8000000, not at all for 0.
  for (; mask != 0; mask &= mask - 1) n++;
  return n;
}

}  // namespace

extern "C" {

// ---- class predicates ----
#define OMF_CLASS_PREDICATE(Name, Cls)                            \
  omfBool Name(omfHdl_t file, omfObject_t obj, omfErr_t* error) { \
    return ClassTest(file, obj, Cls, error);                      \
  }
// The macro gives the whole set the same checks and the same error handling through ClassTest. A
// new class needs one line with its four-letter code.
OMF_CLASS_PREDICATE(omfiIsAComponent, "CPNT")
OMF_CLASS_PREDICATE(omfiIsASegment, "SEGM")
OMF_CLASS_PREDICATE(omfiIsASourceClip, "SCLP")
OMF_CLASS_PREDICATE(omfiIsAnEdgecodeClip, "ECCP")
OMF_CLASS_PREDICATE(omfiIsATimecodeClip, "TCCP")
OMF_CLASS_PREDICATE(omfiIsAVaryValue, "VVAL")
OMF_CLASS_PREDICATE(omfiIsAConstValue, "CVAL")
OMF_CLASS_PREDICATE(omfiIsAFiller, "FILL")
OMF_CLASS_PREDICATE(omfiIsAnEffect, "EFFE")
OMF_CLASS_PREDICATE(omfiIsANestedScope, "NEST")
OMF_CLASS_PREDICATE(omfiIsAScopeRef, "SREF")
OMF_CLASS_PREDICATE(omfiIsASelector, "SLCT")
OMF_CLASS_PREDICATE(omfiIsASequence, "SEQU")
OMF_CLASS_PREDICATE(omfiIsATransition, "TRAN")
OMF_CLASS_PREDICATE(omfiIsADatakind, "DDEF")
OMF_CLASS_PREDICATE(omfiIsAnEffectDef, "EDEF")
OMF_CLASS_PREDICATE(omfiIsAMediaGroup, "MGRP")
OMF_CLASS_PREDICATE(omfiIsAMob, "MOBJ")
#undef OMF_CLASS_PREDICATE

// ---- datakinds ----

omfErr_t omfiDatakindGetName(omfHdl_t file, omfDDefObj_t datakind, omfInt32 bufSize, char* name) {
  omfErr_t status = Check(file, datakind, false);
  if (status != OM_ERR_NONE)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  if (name == nullptr) return kCompReadSource.Raise(file, OM_ERR_NULL_PARAM, __LINE__);
  // A size of zero or less is success with name left untouched, so a caller must not read the
  // buffer afterwards.
  if (bufSize <= 0) return OM_ERR_NONE;
  if (!Is1x(file)) {
    status = omfsReadUniqueName(file, datakind, kOmPropDataKindID, name, bufSize);
    return kCompReadSource.Pass(file, status, __LINE__);
  }
  for (omfTrackType_t kind = kTrackNone; kind <= kTrackEdgecode; kind++) {
    // 1.x datakinds are fixed objects, matched by address and not by name. An object that is not
    // one of them ends in OM_ERR_INVALID_DATAKIND.
    if (omfiFixedDatakind1x(kind) == datakind) {
      // Bounded, and always terminated: callers use the name as a string.
      std::strncpy(name, kFixed1xNames[kind], static_cast<size_t>(bufSize) - 1);
      // strncpy adds no terminator when it fills its count, so this byte has to be set. A bufSize
      // of 5 copies 4 characters and leaves "omfi".
      name[bufSize - 1] = 0;
      return OM_ERR_NONE;
    }
  }
  return kCompReadSource.Raise(file, OM_ERR_INVALID_DATAKIND, __LINE__);
}

// #K makes the compared name from the function's own name, so omfiIsTimecodeKind tests for
// "Timecode". A kind added to the list matches only its exact name until DatakindMatches gets rows
// for it.
#define OMF_DATAKIND_TEST(K)                                                                      \
  omfBool omfiIs##K##Kind(omfHdl_t file, omfDDefObj_t datakind, omfDatakindDirection_t direction, \
                          omfErr_t* error) {                                                      \
    return DatakindTest(file, datakind, #K, direction, error);                                    \
  }
OMF_DATAKIND_KINDS(OMF_DATAKIND_TEST)
#undef OMF_DATAKIND_TEST

omfBool omfiIsMediaKind(omfHdl_t file, omfDDefObj_t datakind, omfErr_t* error) {
  omfErr_t status = Check(file, datakind, false);
  if (status != OM_ERR_NONE) return Answer(0, status, error);
  char name[kDatakindNameSize] = {};
  if ((status = omfiDatakindGetName(file, datakind, sizeof name, name)) != OM_ERR_NONE)
    return Answer(0, status, error);
  // These are full names with the prefix, unlike those in DatakindMatches, and no conversion
  // applies: Color is not a media kind, although it converts to Picture.
  return Answer(IsOneOf(name, {"omfi:data:Picture", "omfi:data:PictureWithMatte", "omfi:data:Matte",
                               "omfi:data:Sound", "omfi:data:StereoSound", "omfi:data:Timecode",
                               "omfi:data:Edgecode"}),
                OM_ERR_NONE, error);
}

omfErr_t omfiObjectGetDatakind(omfHdl_t file, omfObject_t obj, omfDDefObj_t* datakind) {
  if (datakind == nullptr) return OM_ERR_NULL_PARAM;
  *datakind = nullptr;
  omfErr_t status = Check(file, obj, false);
  if (status != OM_ERR_NONE) return status;
  if (Is1x(file)) {
    // A track has no datakind of its own, so the answer comes from the component it holds. A bare
    // component skips this step.
    if (omfsIsTypeOf(file, obj, "TRAK", &status)) {
      omfObject_t component = nullptr;
      if ((status = omfsReadObjRef(file, obj, kOmPropTrackComponent, &component)) != OM_ERR_NONE)
        return status;
      obj = component;
    }
    if (omfsIsTypeOf(file, obj, "CPNT", &status)) return CpntInfo(file, obj, datakind, nullptr);
    // An object that is neither a track nor a component ends here with a null datakind. That is
    // success unless the type test itself failed, so callers must look at the pointer too.
    return status;
  }
  // Slots are containers here as well: a mob slot is replaced by its segment and an effect slot by
  // its argument value before the component test below.
  if (omfsIsTypeOf(file, obj, "MSLT", &status)) {
    omfObject_t segment = nullptr;
    if ((status = omfsReadObjRef(file, obj, kOmPropSegment, &segment)) != OM_ERR_NONE)
      return status;
    obj = segment;
  } else if (omfsIsTypeOf(file, obj, "ESLT", &status)) {
    omfObject_t value = nullptr;
    if ((status = omfsReadObjRef(file, obj, kPropESLTArgValue, &value)) != OM_ERR_NONE)
      return status;
    obj = value;
  }
  if (omfsIsTypeOf(file, obj, "CPNT", &status))
    return omfsReadObjRef(file, obj, kOmPropDataKind, datakind);
  return status;
}

// ---- mob kinds ----

omfBool omfiIsASourceMob(omfHdl_t file, omfMobObj_t mob, omfErr_t* error) {
  omfErr_t status = Check(file, mob, false);
  if (status != OM_ERR_NONE) return Answer(0, status, error);
  if (!Is1x(file)) return ClassTest(file, mob, "SMOB", error);
  omfObject_t mdes = nullptr;
  // 1.x has no separate source mob class, so a mob counts as one when it has a physical-media
  // descriptor. Failing to read the descriptor is a plain no.
  bool present = omfsReadObjRef(file, mob, kPropPhysicalMedia, &mdes) == OM_ERR_NONE;
  return Answer(present && mdes != nullptr, OM_ERR_NONE, error);
}

omfBool omfiIsACompositionMob(omfHdl_t file, omfMobObj_t mob, omfErr_t* error) {
  omfErr_t status = Check(file, mob, false);
  if (status != OM_ERR_NONE) return Answer(0, status, error);
  if (!Is1x(file)) return ClassTest(file, mob, "CMOB", error);
  // A 1.x mob with a physical-media descriptor is a source mob whatever its usage code says, so
  // this is settled before the code is read.
  if (omfsIsPropPresent(file, mob, kPropPhysicalMedia, omtk::kTypeObjRef))
    return Answer(0, OM_ERR_NONE, error);
  omfInt32 usage = 0;
  if (omfsReadUsageCodeType(file, mob, kPropUsageCode, &usage) != OM_ERR_NONE)
    return Answer(0, OM_ERR_NONE, error);
  // The values 1 and 7, left out here, are the ones omfiIsAMasterMob accepts, so a 1.x mob can't
  // pass both tests. A mob whose usage code can't be read passes neither.
  return Answer(usage == 0 || (usage >= 2 && usage <= 6), OM_ERR_NONE, error);
}

omfBool omfiIsAMasterMob(omfHdl_t file, omfMobObj_t mob, omfErr_t* error) {
  omfErr_t status = Check(file, mob, false);
  if (status != OM_ERR_NONE) return Answer(0, status, error);
  if (!Is1x(file)) return ClassTest(file, mob, "MMOB", error);
  omfInt32 usage = 0;
  if (omfsReadUsageCodeType(file, mob, kPropUsageCode, &usage) != OM_ERR_NONE)
    return Answer(0, OM_ERR_NONE, error);
  // Unlike the composition test, this one goes by the usage code alone and does not look for a
  // descriptor.
  return Answer(usage == 7 || usage == 1, OM_ERR_NONE, error);
}

// Serves the file, tape and film tests. 2.x is decided by the class of the descriptor, 1.x by a
// kind number inside it, which may have several accepted values.
static omfBool PhysicalMobTest(omfHdl_t file, omfMobObj_t mob, const char* cls2x,
                               std::initializer_list<omfInt16> kinds1x, omfErr_t* error) {
  omfErr_t status = Check(file, mob, false);
  if (status != OM_ERR_NONE) return Answer(0, status, error);
  if (!Is1x(file)) {
    omfBool value = Descriptor2x(file, mob, cls2x, &status);
    return Answer(value, status, error);
  }
  omfInt16 kind = 0;
  // status is passed on as it stands: OM_ERR_NONE when the mob has no descriptor, which gives a
  // plain no, or the error when its kind can't be read.
  if (!PhysicalKind1x(file, mob, &kind, &status)) return Answer(0, status, error);
  for (omfInt16 k : kinds1x)
    if (k == kind) return Answer(1, OM_ERR_NONE, error);
  return Answer(0, OM_ERR_NONE, error);
}

omfBool omfiIsAFileMob(omfHdl_t file, omfMobObj_t mob, omfErr_t* error) {
  return PhysicalMobTest(file, mob, "MDFL", {1}, error);
}
omfBool omfiIsATapeMob(omfHdl_t file, omfMobObj_t mob, omfErr_t* error) {
  // Two 1.x kind numbers, 2 and 4, pass as tape, while 2.x has the single descriptor class MDTP.
  return PhysicalMobTest(file, mob, "MDTP", {2, 4}, error);
}
omfBool omfiIsAFilmMob(omfHdl_t file, omfMobObj_t mob, omfErr_t* error) {
  return PhysicalMobTest(file, mob, "MDFM", {3}, error);
}

omfBool omfiIsAPrimaryMob(omfHdl_t file, omfMobObj_t mob, omfErr_t* error) {
  omfErr_t status = Check(file, mob, false);
  // The primary list is consulted for 2.x files. For a valid 1.x mob status is OM_ERR_NONE, so the
  // answer is no without an error.
  if (status != OM_ERR_NONE || Is1x(file)) return Answer(0, status, error);
  omfUID_t id = {};
  if ((status = MobIDOf(file, mob, &id)) != OM_ERR_NONE) return Answer(0, status, error);
  omfObject_t head = nullptr;
  if ((status = omfsGetHeadObject(file, &head)) != OM_ERR_NONE) return Answer(0, status, error);
  omfInt32 n = omfsLengthObjRefArray(file, head, kPropPrimaryMobs);
  // Entries are compared by mob ID and not by object. One that is null or has no readable ID is
  // passed over, so a damaged entry does not hide a later match.
  for (omfInt32 i = 1; i <= n; i++) {
    omfObject_t entry = nullptr;
    omfUID_t other = {};
    if (omfsGetNthObjRefArray(file, head, kPropPrimaryMobs, &entry, i) == OM_ERR_NONE &&
        entry != nullptr && MobIDOf(file, entry, &other) == OM_ERR_NONE && SameUID(id, other))
      return Answer(1, OM_ERR_NONE, error);
  }
  return Answer(0, OM_ERR_NONE, error);
}

omfBool omfiMobIsOfKind(omfHdl_t file, omfMobObj_t mob, omfMobKind_t kind, omfErr_t* error) {
  switch (kind) {
    case kCompMob:
      return omfiIsACompositionMob(file, mob, error);
    case kMasterMob:
      return omfiIsAMasterMob(file, mob, error);
    case kFileMob:
      return omfiIsAFileMob(file, mob, error);
    case kTapeMob:
      return omfiIsATapeMob(file, mob, error);
    case kFilmMob:
      return omfiIsAFilmMob(file, mob, error);
    case kPrimaryMob:
      return omfiIsAPrimaryMob(file, mob, error);
    case kAllMob:
      // Answered without looking at the file or the mob, so a null mob passes here, whereas the
      // other kinds report OM_ERR_NULL_OBJ for it.
      return Answer(1, OM_ERR_NONE, error);
    default:
      // An unknown kind matches nothing and is not an error.
      return Answer(0, OM_ERR_NONE, error);
  }
}

// ---- information readers ----

omfErr_t omfiComponentGetInfo(omfHdl_t file, omfCpntObj_t component, omfDDefObj_t* datakind,
                              omfLength_t* length) {
  omfErr_t status = ClassInfo(file, component, false, datakind, length);
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}
omfErr_t omfiFillerGetInfo(omfHdl_t file, omfCpntObj_t filler, omfDDefObj_t* datakind,
                           omfLength_t* length) {
  // Datakind and length belong to the component part, so this reader and the sequence reader share
  // one path. Neither tests that the object is of the class its name suggests.
  return omfiComponentGetInfo(file, filler, datakind, length);
}
omfErr_t omfiSequenceGetInfo(omfHdl_t file, omfCpntObj_t sequence, omfDDefObj_t* datakind,
                             omfLength_t* length) {
  return omfiComponentGetInfo(file, sequence, datakind, length);
}
omfErr_t omfiNestedScopeGetInfo(omfHdl_t file, omfCpntObj_t scope, omfDDefObj_t* datakind,
                                omfLength_t* length) {
  // Unlike the plain component reader this asks for a 2.x file, so a 1.x file gives
  // OM_ERR_NOT_IN_1X. The media group reader inherits that rule.
  omfErr_t status = ClassInfo(file, scope, true, datakind, length);
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}
omfErr_t omfiMediaGroupGetInfo(omfHdl_t file, omfCpntObj_t group, omfDDefObj_t* datakind,
                               omfLength_t* length) {
  return omfiNestedScopeGetInfo(file, group, datakind, length);
}

omfErr_t omfiSourceClipGetRef(omfHdl_t file, omfCpntObj_t clip, omfSourceRef_t* ref) {
  if (ref == nullptr) return OM_ERR_NULL_PARAM;
  omfErr_t status = Check(file, clip, false);
  if (status != OM_ERR_NONE) return status;
  *ref = {};
  // In 1.x the three parts are read independently, and one that is missing keeps its zero, so the
  // call succeeds even for a clip that stores no reference. Track and position are 16 and 32 bits
  // wide there and are widened.
  if (Is1x(file)) {
    omfsReadUID(file, clip, kPropSourceID, &ref->sourceID);
    omfInt16 track = 0;
    if (omfsReadInt16(file, clip, kPropSourceTrack, &track) == OM_ERR_NONE)
      ref->sourceTrackID = track;
    omfInt32 position = 0;
    if (omfsReadInt32(file, clip, kPropSCLPSourcePosition, &position) == OM_ERR_NONE)
      ref->startTime = position;
    return OM_ERR_NONE;
  }
  omfUInt32 trackID = 0;
  // In 2.x all three parts are required and the first failure stops the chain. The parts read
  // before it stay in ref, so its contents count only on success.
  if ((status = omfsReadUID(file, clip, kPropSourceID, &ref->sourceID)) != OM_ERR_NONE ||
      (status = omfsReadUInt32(file, clip, kPropSCLPSourceTrackID, &trackID)) != OM_ERR_NONE ||
      (status = omfsReadPosition(file, clip, kPropSCLPStartTime, &ref->startTime)) != OM_ERR_NONE)
    return kCompReadSource.Pass(file, status, __LINE__);
  ref->sourceTrackID = static_cast<omfTrackID_t>(trackID);
  return OM_ERR_NONE;
}

omfErr_t omfiSourceClipGetInfo(omfHdl_t file, omfCpntObj_t clip, omfDDefObj_t* datakind,
                               omfLength_t* length, omfSourceRef_t* sourceRef) {
  omfErr_t status = ClassInfo(file, clip, false, datakind, length);
  // The reference is read after the component part has succeeded, so an error in datakind or
  // length is the one reported.
  if (status == OM_ERR_NONE && sourceRef != nullptr)
    status = omfiSourceClipGetRef(file, clip, sourceRef);
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}

omfErr_t omfiSourceClipResolveRef(omfHdl_t file, omfCpntObj_t clip, omfMobObj_t* mob) {
  if (mob == nullptr) return OM_ERR_NULL_PARAM;
  *mob = nullptr;
  omfSourceRef_t ref = {};
  omfErr_t status = omfiSourceClipGetRef(file, clip, &ref);
  if (status != OM_ERR_NONE)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  // The mob is found through the cache alone, with no search of the file, so a mob that has not
  // been entered there is not found even if the file holds it.
  omfMobCacheRec_t* rec = omfsMobCacheFind(file, ref.sourceID);
  // A cached ID without a mob object is treated like an unknown one.
  if (rec == nullptr || rec->mob == nullptr)
    return kCompReadSource.Raise(file, OM_ERR_MOB_NOT_FOUND, __LINE__);
  *mob = rec->mob;
  return OM_ERR_NONE;
}

omfErr_t omfiSourceClipGetFade(omfHdl_t file, omfCpntObj_t clip, omfInt32* fadeInLen,
                               omfFadeType_t* fadeInType, omfBool* fadeInPresent,
                               omfInt32* fadeOutLen, omfFadeType_t* fadeOutType,
                               omfBool* fadeOutPresent) {
  omfErr_t status = Check(file, clip, false);
  if (status != OM_ERR_NONE)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  // Pairs the properties of one end of the clip with the caller's pointers, so fade-in and
  // fade-out go through the same loop body and follow the same rules.
  struct Side {
    omfProperty_t lengthProp, typeProp;
    omfInt32* length;
    omfFadeType_t* type;
    omfBool* present;
  } sides[] = {
      {kPropSCLPFadeInLength, kPropSCLPFadeInType, fadeInLen, fadeInType, fadeInPresent},
      {kPropSCLPFadeOutLength, kPropSCLPFadeOutType, fadeOutLen, fadeOutType, fadeOutPresent}};
  for (const Side& s : sides) {
    omfInt32 length = 0;
    omfInt32 type = 0;
    bool haveLength = false, haveType = false;
    // 1.x stores both numbers as plain 32-bit integers, while 2.x has a wide length and a fade
    // type of its own.
    if (Is1x(file)) {
      haveLength = omfsReadInt32(file, clip, s.lengthProp, &length) == OM_ERR_NONE;
      haveType = omfsReadInt32(file, clip, s.typeProp, &type) == OM_ERR_NONE;
    } else {
      omfInt64 wide = 0;
      // The length may be stored under either of two types. The position read is tried only when
      // the length read has failed.
      haveLength = omfsReadLength(file, clip, s.lengthProp, &wide) == OM_ERR_NONE ||
                   omfsReadPosition(file, clip, s.lengthProp, &wide) == OM_ERR_NONE;
      // The out-parameter is 32 bits wide, so the wide value is narrowed by a cast with no range
      // check.
      length = static_cast<omfInt32>(wide);
      haveType = omfsReadFadeType(file, clip, s.typeProp, &type) == OM_ERR_NONE;
    }
    if (s.length != nullptr) *s.length = haveLength ? length : 0;
    if (s.type != nullptr) *s.type = haveType ? type : 0;
    // A fade needs both halves. With a length but no type, the caller gets the length, a type of 0
    // and present as 0, so present must be looked at before the numbers are used.
    if (s.present != nullptr) *s.present = haveLength && haveType;
  }
  return OM_ERR_NONE;
}

omfErr_t omfiMobSlotGetInfo(omfHdl_t file, omfMSlotObj_t slot, omfRational_t* editRate,
                            omfSegObj_t* segment) {
  omfErr_t status = Check(file, slot, false);
  if (status != OM_ERR_NONE)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  omfObject_t seg = nullptr;
  if (Is1x(file)) {
    // The component has to be fetched first, because in 1.x the edit rate is stored on it and not
    // on the track.
    if ((status = omfsReadObjRef(file, slot, kOmPropTrackComponent, &seg)) != OM_ERR_NONE)
      return kCompReadSource.Pass(file, status, __LINE__);
    if (editRate != nullptr &&
        (status = omfsReadExactEditRate(file, seg, kOmPropEditRate1x, editRate)) != OM_ERR_NONE)
      return kCompReadSource.Pass(file, status, __LINE__);
  } else {
    if ((status = omfsReadObjRef(file, slot, kOmPropSegment, &seg)) != OM_ERR_NONE)
      return kCompReadSource.Pass(file, status, __LINE__);
    if (editRate != nullptr &&
        (status = omfsReadRational(file, slot, kOmPropSlotEditRate, editRate)) != OM_ERR_NONE)
      return kCompReadSource.Pass(file, status, __LINE__);
  }
  // Set after the rate has been read, so a failure leaves the caller's segment pointer unchanged.
  // editRate may be null for callers that want just the segment.
  if (segment != nullptr) *segment = seg;
  return OM_ERR_NONE;
}

omfErr_t omfiMobGetInfo(omfHdl_t file, omfMobObj_t mob, omfUID_t* mobID, omfInt32 nameSize,
                        char* name, omfTimeStamp_t* lastModified, omfTimeStamp_t* creationTime) {
  omfErr_t status = Check(file, mob, false);
  if (status != OM_ERR_NONE)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  // Null pointers skip their property. The ID and the modification time are required once asked
  // for; a missing name gives an empty string and no error.
  if (mobID != nullptr && (status = MobIDOf(file, mob, mobID)) != OM_ERR_NONE)
    return kCompReadSource.Pass(file, status, __LINE__);
  ReadOptionalString(file, mob, Is1x(file) ? omtk::kPropName1x : omtk::kPropName2x, nameSize, name);
  if (lastModified != nullptr &&
      (status = omfsReadTimeStamp(file, mob, kPropLastModified, lastModified)) != OM_ERR_NONE)
    return kCompReadSource.Pass(file, status, __LINE__);
  if (creationTime != nullptr) {
    *creationTime = {};
    // No creation time is read from 1.x files, so the zeroed stamp stands and the call still
    // succeeds.
    if (!Is1x(file) &&
        (status = omfsReadTimeStamp(file, mob, kPropCreationTime, creationTime)) != OM_ERR_NONE)
      return kCompReadSource.Pass(file, status, __LINE__);
  }
  return OM_ERR_NONE;
}

omfErr_t omfiMobGetMobID(omfHdl_t file, omfMobObj_t mob, omfUID_t* mobID) {
  omfErr_t status = Check(file, mob, false);
  if (status == OM_ERR_NONE && mobID == nullptr) status = OM_ERR_NULL_PARAM;
  if (status == OM_ERR_NONE) status = MobIDOf(file, mob, mobID);
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}

omfErr_t omfiTimecodeGetInfo(omfHdl_t file, omfCpntObj_t clip, omfDDefObj_t* datakind,
                             omfLength_t* length, omfTimecode_t* timecode) {
  omfErr_t status = ClassInfo(file, clip, false, datakind, length);
  // This exit also serves success: with a null timecode the caller wanted just datakind and
  // length, and the status passed on is OM_ERR_NONE.
  if (status != OM_ERR_NONE || timecode == nullptr)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  *timecode = {};
  if (Is1x(file)) {
    omfInt32 start = 0;
    omfInt16 fps = 0;
    if ((status = omfsReadInt32(file, clip, kPropTCCPStartTC, &start)) != OM_ERR_NONE ||
        (status = omfsReadInt16(file, clip, kPropTCCPFPS, &fps)) != OM_ERR_NONE)
      return kCompReadSource.Pass(file, status, __LINE__);
    timecode->startFrame = static_cast<omfUInt32>(start);
    timecode->fps = static_cast<omfUInt16>(fps);
    omfInt32 flags = 0;
    omfUInt32 uflags = 0;
    // The flags may be stored signed or unsigned, so both types are tried. If neither can be read,
    // drop stays 0; otherwise it holds the stored number as it is, unlike the 2.x path.
    if (omfsReadInt32(file, clip, kPropTCCPFlags, &flags) == OM_ERR_NONE)
      timecode->drop = flags;
    else if (omfsReadUInt32(file, clip, kPropTCCPFlags, &uflags) == OM_ERR_NONE)
      timecode->drop = static_cast<omfInt32>(uflags);
    return OM_ERR_NONE;
  }
  omfPosition_t start = 0;
  omfBool drop = 0;
  // All four steps must succeed. The start is stored as a 64-bit position while startFrame has 32
  // bits, so it goes through the truncation helper, whose error ends the read.
  if ((status = omfsReadPosition(file, clip, kPropTCCPStart, &start)) != OM_ERR_NONE ||
      (status = omfsTruncInt64toUInt32(start, &timecode->startFrame)) != OM_ERR_NONE ||
      (status = omfsReadUInt16(file, clip, kPropTCCPFPS, &timecode->fps)) != OM_ERR_NONE ||
      (status = omfsReadBoolean(file, clip, kPropTCCPDrop, &drop)) != OM_ERR_NONE)
    return kCompReadSource.Pass(file, status, __LINE__);
  // The stored boolean is turned into one of the two named values, so any nonzero value reads as
  // kTcDrop.
  timecode->drop = drop ? kTcDrop : kTcNonDrop;
  return OM_ERR_NONE;
}

omfErr_t omfiEdgecodeGetInfo(omfHdl_t file, omfCpntObj_t clip, omfDDefObj_t* datakind,
                             omfLength_t* length, omfEdgecode_t* edgecode) {
  omfErr_t status = ClassInfo(file, clip, false, datakind, length);
  if (status != OM_ERR_NONE || edgecode == nullptr)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  *edgecode = {};
  if (Is1x(file)) {
    omfInt32 start = 0;
    if ((status = omfsReadInt32(file, clip, kPropECCPStartEC, &start)) != OM_ERR_NONE)
      return kCompReadSource.Pass(file, status, __LINE__);
    edgecode->startFrame = static_cast<omfUInt32>(start);
    omfUInt32 got = 0;
    // The header is optional and at most 8 bytes are taken. On failure the whole field is cleared,
    // so bytes from a partial read can't remain.
    if (omfsReadVarLenBytes(file, clip, kPropECCPHeader, 0, 8, edgecode->header, &got) !=
        OM_ERR_NONE)
      std::memset(edgecode->header, 0, sizeof edgecode->header);
  } else {
    omfPosition_t start = 0;
    if ((status = omfsReadPosition(file, clip, kPropECCPStart, &start)) != OM_ERR_NONE ||
        (status = omfsTruncInt64toUInt32(start, &edgecode->startFrame)) != OM_ERR_NONE)
      return kCompReadSource.Pass(file, status, __LINE__);
    omfUInt32 got = 0;
    // The same rule as in 1.x, an optional header that is zeroed on failure, but the bytes are
    // stored as a data value and need the other read call.
    if (omfsReadDataValue(file, clip, kPropECCPHeader, nullptr, edgecode->header, 0, 8, &got) !=
        OM_ERR_NONE)
      std::memset(edgecode->header, 0, sizeof edgecode->header);
  }
  // Film kind and code format are read the same way in both revisions. Unlike the header they are
  // required, so a clip without them fails here.
  if ((status = omfsReadFilmType(file, clip, kPropECCPFilmKind, &edgecode->filmKind)) !=
          OM_ERR_NONE ||
      (status = omfsReadEdgeType(file, clip, kPropECCPCodeFormat, &edgecode->codeFormat)) !=
          OM_ERR_NONE)
    return kCompReadSource.Pass(file, status, __LINE__);
  return OM_ERR_NONE;
}

omfErr_t omfiEffectGetInfo(omfHdl_t file, omfEffObj_t effect, omfDDefObj_t* datakind,
                           omfLength_t* length, omfEDefObj_t* effectDef) {
  // Cleared before the checks, so the pointer is null on a bad handle as well as for a 1.x effect,
  // where the call succeeds without looking for a definition.
  if (effectDef != nullptr) *effectDef = nullptr;
  omfErr_t status = ClassInfo(file, effect, false, datakind, length);
  if (status == OM_ERR_NONE && effectDef != nullptr && !Is1x(file))
    status = omfsReadObjRef(file, effect, kPropEFFEKind, effectDef);
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}

omfErr_t omfiEffectDefGetInfo(omfHdl_t file, omfEDefObj_t def, omfInt32 idSize, char* effectID,
                              omfInt32 nameSize, char* name, omfInt32 descSize, char* desc,
                              omfArgIDType_t* bypass, omfBool* isTimeWarp) {
  omfErr_t status = Check(file, def, false);
  if (status != OM_ERR_NONE)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  // The ID is the one required property, and only when a buffer is given. The others fall back to
  // an empty string or 0, so a definition with just an ID reads without an error.
  if (effectID != nullptr && idSize > 0 &&
      (status = omfsReadUniqueName(file, def, kPropEDEFID, effectID, idSize)) != OM_ERR_NONE)
    return kCompReadSource.Pass(file, status, __LINE__);
  ReadOptionalString(file, def, kPropEDEFName, nameSize, name);
  ReadOptionalString(file, def, kPropEDEFDesc, descSize, desc);
  if (bypass != nullptr && omfsReadArgIDType(file, def, kPropEDEFBypass, bypass) != OM_ERR_NONE)
    *bypass = 0;
  if (isTimeWarp != nullptr &&
      omfsReadBoolean(file, def, kPropEDEFTimeWarp, isTimeWarp) != OM_ERR_NONE)
    *isTimeWarp = 0;
  return OM_ERR_NONE;
}

omfErr_t omfiEffectSlotGetInfo(omfHdl_t file, omfESlotObj_t slot, omfArgIDType_t* argID,
                               omfSegObj_t* argValue) {
  omfErr_t status = Check(file, slot, true);
  // Once a step fails the ones after it are skipped, so the first error is the one returned and
  // later out-parameters keep their former contents.
  if (status == OM_ERR_NONE && argID != nullptr)
    status = omfsReadArgIDType(file, slot, kPropESLTArgID, argID);
  if (status == OM_ERR_NONE && argValue != nullptr)
    status = omfsReadObjRef(file, slot, kPropESLTArgValue, argValue);
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}

omfErr_t omfiSelectorGetInfo(omfHdl_t file, omfCpntObj_t selector, omfDDefObj_t* datakind,
                             omfLength_t* length, omfSegObj_t* selected) {
  if (selected != nullptr) *selected = nullptr;
  omfErr_t status = ClassInfo(file, selector, false, datakind, length);
  if (status != OM_ERR_NONE || selected == nullptr)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  if (!Is1x(file))
    return kCompReadSource.Pass(file, omfsReadObjRef(file, selector, kPropSLCTSelected, selected),
                                __LINE__);
  omfInt16 chosen = 0;
  if ((status = omfsReadInt16(file, selector, kPropSLCTSelectedTrack, &chosen)) != OM_ERR_NONE)
    return kCompReadSource.Pass(file, status, __LINE__);
  omfInt32 n = omfsLengthObjRefArray(file, selector, kOmPropTracks);
  // 1.x stores the number of the chosen track, which is matched against the tracks' labels and not
  // their places in the array. With labels 1, 3 and 4, a stored 3 picks the second track.
  for (omfInt32 i = 1; i <= n; i++) {
    omfObject_t track = nullptr;
    omfInt16 label = 0;
    if (omfsGetNthObjRefArray(file, selector, kOmPropTracks, &track, i) == OM_ERR_NONE &&
        omfsReadInt16(file, track, kOmPropLabelNumber, &label) == OM_ERR_NONE && label == chosen)
      return kCompReadSource.Pass(
          file, omfsReadObjRef(file, track, kOmPropTrackComponent, selected), __LINE__);
  }
  // No track with the chosen label is not an error: selected stays null, so callers must test it.
  return OM_ERR_NONE;
}

omfErr_t omfiTransitionGetInfo(omfHdl_t file, omfCpntObj_t transition, omfDDefObj_t* datakind,
                               omfLength_t* length, omfPosition_t* cutPoint, omfEffObj_t* effect) {
  if (effect != nullptr) *effect = nullptr;
  omfErr_t status = ClassInfo(file, transition, false, datakind, length);
  if (status == OM_ERR_NONE && cutPoint != nullptr) {
    if (Is1x(file)) {
      omfInt32 cut = 0;
      // The 1.x cut point has 32 bits, so it is read into a local of that width and then widened
      // into the caller's position.
      status = omfsReadInt32(file, transition, kPropCutPoint, &cut);
      *cutPoint = cut;
    } else {
      status = omfsReadPosition(file, transition, kPropCutPoint, cutPoint);
    }
  }
  // For 1.x the effect stays null and the call succeeds, so null there does not mean a failed
  // read.
  if (status == OM_ERR_NONE && effect != nullptr && !Is1x(file))
    status = omfsReadObjRef(file, transition, kPropTRANEffect, effect);
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}

omfErr_t omfiScopeRefGetInfo(omfHdl_t file, omfCpntObj_t ref, omfDDefObj_t* datakind,
                             omfLength_t* length, omfUInt32* relScope, omfUInt32* relSlot) {
  omfErr_t status = ClassInfo(file, ref, true, datakind, length);
  if (status == OM_ERR_NONE && relScope != nullptr)
    status = omfsReadUInt32(file, ref, kPropSREFScope, relScope);
  if (status == OM_ERR_NONE && relSlot != nullptr)
    status = omfsReadUInt32(file, ref, kPropSREFSlot, relSlot);
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}

omfErr_t omfiConstValueGetInfo(omfHdl_t file, omfCpntObj_t value, omfDDefObj_t* datakind,
                               omfLength_t* length, omfInt64 valueSize, omfUInt32* bytesRead,
                               void* valueBuffer) {
  omfErr_t status = ClassInfo(file, value, true, datakind, length);
  if (status == OM_ERR_NONE && valueBuffer != nullptr) {
    omfUInt32 size = 0;
    omfUInt32 got = 0;
    // The size comes in as 64 bits but the read takes 32. If the conversion fails nothing is read,
    // and bytesRead is set to 0.
    if ((status = omfsTruncInt64toUInt32(valueSize, &size)) == OM_ERR_NONE)
      status = omfsReadDataValue(file, value, kPropCVALValue, nullptr, valueBuffer, 0, size, &got);
    // Set on failure too, so the caller can see how much arrived. With a null value buffer neither
    // is touched.
    if (bytesRead != nullptr) *bytesRead = got;
  }
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}

omfErr_t omfiVaryValueGetInfo(omfHdl_t file, omfCpntObj_t value, omfDDefObj_t* datakind,
                              omfLength_t* length, omfInterpKind_t* interpolation) {
  omfErr_t status = ClassInfo(file, value, true, datakind, length);
  if (status == OM_ERR_NONE && interpolation != nullptr)
    status = omfsReadInterpKind(file, value, kPropVVALInterp, interpolation);
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}

omfErr_t omfiControlPtGetInfo(omfHdl_t file, omfObject_t point, omfRational_t* time,
                              omfEditHint_t* editHint, omfDDefObj_t* datakind, omfUInt32 valueSize,
                              omfUInt32* bytesRead, void* value) {
  omfErr_t status = Check(file, point, true);
  if (status == OM_ERR_NONE && time != nullptr)
    status = omfsReadRational(file, point, kPropCTLPTime, time);
  // The edit hint is optional: a failed read gives 0 and leaves status alone, so the steps below
  // still run. Time, datakind and value do end the call when they fail.
  if (status == OM_ERR_NONE && editHint != nullptr &&
      omfsReadEditHint(file, point, kPropCTLPEditHint, editHint) != OM_ERR_NONE)
    *editHint = 0;
  if (status == OM_ERR_NONE && datakind != nullptr)
    status = omfsReadObjRef(file, point, kPropCTLPDataKind, datakind);
  if (status == OM_ERR_NONE && value != nullptr) {
    omfUInt32 got = 0;
    status = omfsReadDataValue(file, point, kPropCTLPValue, nullptr, value, 0, valueSize, &got);
    if (bytesRead != nullptr) *bytesRead = got;
  }
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}

omfErr_t omfiDataValueGetSize(omfHdl_t file, omfObject_t value, omfInt64* size) {
  omfErr_t status = Check(file, value, true);
  if (status == OM_ERR_NONE && size == nullptr) status = OM_ERR_NULL_PARAM;
  if (status == OM_ERR_NONE) {
    // Constant values and control points keep their bytes under different properties, so the class
    // decides which one is measured. OM_ERR_INVALID_OBJECT is set only if neither class matches
    // and the type test reported no error of its own.
    if (omfsIsTypeOf(file, value, "CVAL", &status))
      *size = omfsLengthDataValue(file, value, kPropCVALValue);
    else if (omfsIsTypeOf(file, value, "CTLP", &status))
      *size = omfsLengthDataValue(file, value, kPropCTLPValue);
    else if (status == OM_ERR_NONE)
      status = OM_ERR_INVALID_OBJECT;
  }
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}

omfErr_t omfiEffectGetFinalRender(omfHdl_t file, omfEffObj_t effect, omfCpntObj_t* clip) {
  omfErr_t status = Check(file, effect, false);
  if (status == OM_ERR_NONE && clip == nullptr) status = OM_ERR_NULL_PARAM;
  if (status == OM_ERR_NONE) {
    *clip = nullptr;
    // 1.x passes the check above and is answered as a missing rendering, whereas the working
    // render reader demands a 2.x file and gives OM_ERR_NOT_IN_1X.
    status = Is1x(file) ? OM_ERR_EFFECT_RENDERING_MISSING
                        : omfsReadObjRef(file, effect, kPropEFFEFinal, clip);
  }
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}

omfErr_t omfiEffectGetWorkingRender(omfHdl_t file, omfEffObj_t effect, omfCpntObj_t* clip) {
  omfErr_t status = Check(file, effect, true);
  if (status == OM_ERR_NONE && clip == nullptr) status = OM_ERR_NULL_PARAM;
  if (status == OM_ERR_NONE) {
    *clip = nullptr;
    status = omfsReadObjRef(file, effect, kPropEFFEWorking, clip);
  }
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}

omfErr_t omfiEffectGetBypassOverride(omfHdl_t file, omfEffObj_t effect, omfArgIDType_t* argID) {
  omfErr_t status = Check(file, effect, true);
  if (status == OM_ERR_NONE && argID == nullptr) status = OM_ERR_NULL_PARAM;
  if (status == OM_ERR_NONE) status = omfsReadArgIDType(file, effect, kPropEFFEBypass, argID);
  return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
}

omfBool omfiEffectIsATimeWarp(omfHdl_t file, omfEffObj_t effect, omfErr_t* error) {
  omfErr_t status = Check(file, effect, true);
  if (status != OM_ERR_NONE) return Answer(0, status, error);
  // An object that is no effect is an error here and not a plain no. The type test's own error is
  // kept if it has one.
  if (!omfsIsTypeOf(file, effect, "EFFE", &status))
    return Answer(0, status != OM_ERR_NONE ? status : OM_ERR_INVALID_OBJECT, error);
  omfObject_t def = nullptr;
  omfBool warp = 0;
  // The flag belongs to the effect definition, so the effect's reference is followed first. A
  // reference that can't be read is an error, while a definition without the flag counts as no
  // time warp.
  if ((status = omfsReadObjRef(file, effect, kPropEFFEKind, &def)) != OM_ERR_NONE)
    return Answer(0, status, error);
  if (omfsReadBoolean(file, def, kPropEDEFTimeWarp, &warp) != OM_ERR_NONE) warp = 0;
  return Answer(warp, OM_ERR_NONE, error);
}

omfErr_t omfiTrackGetPhysicalNum(omfHdl_t file, omfTrackObj_t track, omfUInt32* number) {
  omfErr_t status = Check(file, track, true);
  if (status == OM_ERR_NONE && number == nullptr) status = OM_ERR_NULL_PARAM;
  if (status != OM_ERR_NONE)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  *number = 0;
  // A slot that isn't a track gives OM_ERR_TRACK_REQUIRED, and so does a failure inside the test,
  // because its status is not passed on.
  if (!omfiMobSlotIsTrack(file, track, &status))
    return kCompReadSource.Raise(file, OM_ERR_TRACK_REQUIRED, __LINE__);
  omfObject_t desc = nullptr;
  // The number sits in the track's descriptor. A missing descriptor or number is success with 0.
  if (omfsReadObjRef(file, track, kOmPropTrackDesc, &desc) != OM_ERR_NONE ||
      omfsReadUInt32(file, desc, kPropTRKDPhysical, number) != OM_ERR_NONE)
    *number = 0;
  return OM_ERR_NONE;
}

omfErr_t omfiMobGetDefaultFade(omfHdl_t file, omfMobObj_t mob, omfDefaultFade_t* fade) {
  omfErr_t status = Check(file, mob, true);
  if (status == OM_ERR_NONE && fade == nullptr) status = OM_ERR_NULL_PARAM;
  if (status != OM_ERR_NONE)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  *fade = {};
  // A failed test keeps its own error; a mob that simply isn't a composition gives
  // OM_ERR_NOT_COMPOSITION.
  if (!omfiIsACompositionMob(file, mob, &status))
    return kCompReadSource.Raise(file, status != OM_ERR_NONE ? status : OM_ERR_NOT_COMPOSITION,
                                 __LINE__);
  // A mob without a complete default fade is not an error. The fields read before the gap may
  // already be filled, so callers must go by valid and not by the numbers.
  if (omfsReadLength(file, mob, kPropDefFadeLength, &fade->fadeLength) != OM_ERR_NONE ||
      omfsReadFadeType(file, mob, kPropDefFadeType, &fade->fadeType) != OM_ERR_NONE ||
      omfsReadRational(file, mob, kPropDefFadeUnit, &fade->fadeEditUnit) != OM_ERR_NONE)
    return OM_ERR_NONE;
  fade->valid = 1;
  return OM_ERR_NONE;
}

// ---- counters ----

omfErr_t omfiMobGetNumSlots(omfHdl_t file, omfMobObj_t mob, omfInt32* count) {
  // The property is chosen before CountArray checks the handle, so the handle is tested here first
  // to keep Is1x off a dead one. With a bad handle the choice doesn't matter, as CountArray then
  // fails.
  bool old = omfsIsFileHandle(file) && Is1x(file);
  return CountArray(file, mob, false, old ? kOmPropTracks : kOmPropSlots, count);
}
omfErr_t omfiSequenceGetNumCpnts(omfHdl_t file, omfCpntObj_t sequence, omfInt32* count) {
  bool old = omfsIsFileHandle(file) && Is1x(file);
  return CountArray(file, sequence, false, old ? kOmPropSequence1x : kOmPropComponents, count);
}
omfErr_t omfiSelectorGetNumAltSlots(omfHdl_t file, omfCpntObj_t selector, omfInt32* count) {
  bool old = omfsIsFileHandle(file) && Is1x(file);
  omfErr_t status =
      CountArray(file, selector, false,
                 old ? omfProperty_t(kOmPropTracks) : omfProperty_t(kPropSLCTAlternates), count);
  // Three 1.x tracks give two alternates, and an empty selector stays at 0 and does not go to -1.
  // In 2.x the alternates have an array of their own, so nothing is taken off.
  if (status == OM_ERR_NONE && old && *count > 0)
    (*count)--;  // the selected track is not an alternate
  return status;
}
omfErr_t omfiNestedScopeGetNumSlots(omfHdl_t file, omfCpntObj_t scope, omfInt32* count) {
  return CountArray(file, scope, true, kPropNESTSlots, count);
}
omfErr_t omfiEffectGetNumSlots(omfHdl_t file, omfEffObj_t effect, omfInt32* count) {
  return CountArray(file, effect, true, kPropEFFESlots, count);
}
omfErr_t omfiVaryValueGetNumPoints(omfHdl_t file, omfCpntObj_t value, omfInt32* count) {
  return CountArray(file, value, true, kPropVVALPoints, count);
}

omfErr_t omfiMobGetNumComments(omfHdl_t file, omfMobObj_t mob, omfInt32* count) {
  if (count == nullptr) return OM_ERR_NULL_PARAM;
  *count = 0;
  omfErr_t status = Check(file, mob, false);
  // The type test can answer no and set an error in the same call. The second look at status keeps
  // that error and uses OM_ERR_INVALID_OBJECT just for a clear no.
  if (status == OM_ERR_NONE && !omfsIsTypeOf(file, mob, "MOBJ", &status) && status == OM_ERR_NONE)
    status = OM_ERR_INVALID_OBJECT;
  if (status != OM_ERR_NONE)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  // A mob with no comment list is a normal case and counts as 0 comments.
  omfObject_t list = CommentList(file, mob);
  if (list != nullptr) *count = omfsNumAttributes(file, list, omtk::kPropAttrRefs);
  return OM_ERR_NONE;
}

// ---- look-ups ----

omfErr_t omfiMobFindTrackByID(omfHdl_t file, omfMobObj_t mob, omfTrackID_t trackID,
                              omfTrackObj_t* track) {
  if (track == nullptr) return OM_ERR_NULL_PARAM;
  *track = nullptr;
  omfErr_t status = Check(file, mob, false);
  if (status != OM_ERR_NONE)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  omfIterHdl_t iter = nullptr;
  if ((status = omfiIteratorAlloc(file, &iter)) != OM_ERR_NONE) return status;
  omfObject_t candidate = nullptr;
  // The iterator reports its end as an error code, so the loop also ends on success of the search
  // as a whole. The code that stopped it is examined after the iterator is released.
  while ((status = omfiMobGetNextTrack(iter, mob, nullptr, &candidate)) == OM_ERR_NONE) {
    omfTrackID_t id = 0;
    // A track whose information can't be read ends the search with that error, even if a later
    // track would have matched.
    if ((status = omfiTrackGetInfo(file, mob, candidate, nullptr, 0, nullptr, nullptr, &id,
                                   nullptr)) != OM_ERR_NONE)
      break;
    if (id == trackID) {
      *track = candidate;
      break;
    }
  }
  // Each way out of the loop is a break or its condition, so the iterator is released here once,
  // before any return.
  omfiIteratorDispose(file, iter);
  if (*track != nullptr) return OM_ERR_NONE;
  // Running out of tracks is the ordinary way of not finding the ID and gets a more telling code.
  // Other errors pass through unchanged.
  if (status == OM_ERR_NO_MORE_OBJECTS) status = OM_ERR_TRACK_NOT_FOUND;
  return kCompReadSource.Raise(file, status, __LINE__);
}

omfErr_t omfiFindMobInList(omfHdl_t file, omfUID_t mobID, omfProperty_t listProp, omfInt32* index,
                           omfMobObj_t* mob) {
  // Positions start at 1, so an index of 0 means not found. Both out-parameters may be null for
  // callers that want just the status.
  if (index != nullptr) *index = 0;
  if (mob != nullptr) *mob = nullptr;
  if (!omfsIsFileHandle(file)) return kCompReadSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  omfObject_t head = nullptr;
  omfErr_t status = omfsGetHeadObject(file, &head);
  if (status != OM_ERR_NONE) return kCompReadSource.Pass(file, status, __LINE__);
  if (Is1x(file)) {
    // The 1.x lists hold pairs of ID and mob, so the ID is compared without opening the mob
    // itself.
    omfInt32 n = omfsLengthObjIndex(file, head, listProp);
    for (omfInt32 i = 1; i <= n; i++) {
      omfObjIndexElement_t e = {};
      if (omfsGetNthObjIndex(file, head, listProp, &e, i) == OM_ERR_NONE &&
          SameUID(e.Mobid, mobID)) {
        if (index != nullptr) *index = i;
        if (mob != nullptr) *mob = e.Mob;
        return OM_ERR_NONE;
      }
    }
  } else {
    // The 2.x lists hold bare references, so the ID is read from each mob in turn. Null entries
    // and mobs without a readable ID are skipped.
    omfInt32 n = omfsLengthObjRefArray(file, head, listProp);
    for (omfInt32 i = 1; i <= n; i++) {
      omfObject_t entry = nullptr;
      omfUID_t id = {};
      if (omfsGetNthObjRefArray(file, head, listProp, &entry, i) == OM_ERR_NONE &&
          entry != nullptr && MobIDOf(file, entry, &id) == OM_ERR_NONE && SameUID(id, mobID)) {
        if (index != nullptr) *index = i;
        if (mob != nullptr) *mob = entry;
        return OM_ERR_NONE;
      }
    }
  }
  return kCompReadSource.Raise(file, OM_ERR_MOB_NOT_FOUND, __LINE__);
}

// ---- conversions ----

omfErr_t omfiConvertEditRate(omfInt32 srcNumerator, omfInt32 srcDenominator,
                             omfPosition_t srcPosition, omfInt32 destNumerator,
                             omfInt32 destDenominator, omfRounding_t rounding,
                             omfPosition_t* destPosition) {
  if (destPosition == nullptr) return OM_ERR_NULL_PARAM;
  *destPosition = 0;
  if (rounding != kRoundFloor && rounding != kRoundCeiling)
    return kCompReadSource.Raise(nullptr, OM_ERR_BAD_RATE_ROUNDING, __LINE__);
  // Rates are compared as ratios, so 25/1 and 50/2 count as equal and the position is copied
  // unchanged, with no rounding.
  if (omfsRationalToFloat(srcNumerator, srcDenominator) ==
      omfsRationalToFloat(destNumerator, destDenominator)) {
    *destPosition = srcPosition;
    return OM_ERR_NONE;
  }
  // The rate products are formed in 64 bits: components of real rates such
  // as 30000/1001 against 48000/1 overflow 32 bits in the other order.
  __int128 numer = static_cast<__int128>(destNumerator) * srcDenominator;
  // The result is position * numer / denom. Position 10 at 25/1 taken to 30/1 gives numer 30 and
  // denom 25, so 300 / 25 = 12.
  __int128 denom = static_cast<__int128>(destDenominator) * srcNumerator;
  // denom is zero when the source numerator or the destination denominator is zero, and the
  // division below needs it nonzero.
  if (denom == 0) return kCompReadSource.Raise(nullptr, OM_ERR_ZERO_DIVIDE, __LINE__);
  // Two 32-bit factors and a 64-bit position stay within 2^125, so this product can't overflow 128
  // bits. The range check can therefore wait until after the division.
  __int128 product = numer * srcPosition;
  __int128 quotient = product / denom;
  __int128 remainder = product % denom;
  // Position 10 from 24/1 to 25/1 is 250 / 24, which is 10 with remainder 10: kRoundFloor keeps 10
  // and kRoundCeiling gives 11. An exact result is left as it is.
  if (rounding == kRoundCeiling && remainder != 0) quotient++;
  if (quotient > INT64_MAX || quotient < INT64_MIN)
    return kCompReadSource.Raise(nullptr, OM_ERR_OVERFLOW_64, __LINE__);
  *destPosition = static_cast<omfPosition_t>(quotient);
  return OM_ERR_NONE;
}

omfErr_t omfiPulldownMapOffset(omfHdl_t file, omfObject_t pulldown, omfPosition_t offset,
                               omfBool reverse, omfPosition_t* result, omfInt32* phase) {
  omfErr_t status = Check(file, pulldown, false);
  if (status != OM_ERR_NONE)
    return kCompReadSource.Raise(omfsIsFileHandle(file) ? file : nullptr, status, __LINE__);
  omfUInt32 mask = 0;
  int length = 0;
  bool towardKept = false;
  omfInt16 phaseOffset = 0;
  if (Is1x(file)) {
    omfBool isDouble = 0;
    // A 1.x file describes the pulldown by an explicit bit mask with a phase and a flag. All three
    // are required.
    if ((status = omfsReadInt16(file, pulldown, kPropWarpPhase, &phaseOffset)) != OM_ERR_NONE ||
        (status = omfsReadUInt32(file, pulldown, kPropMaskBits, &mask)) != OM_ERR_NONE ||
        (status = omfsReadBoolean(file, pulldown, kPropMaskIsDouble, &isDouble)) != OM_ERR_NONE)
      return kCompReadSource.Pass(file, status, __LINE__);
    towardKept = isDouble != 0;
    length = MaskLength(mask);
  } else {
    omfInt32 phase32 = 0, direction = 0, kind = 0;
    if ((status = omfsReadPhaseFrameType(file, pulldown, kPropPDWNPhase, &phase32)) !=
            OM_ERR_NONE ||
        (status = omfsReadPulldownDirectionType(file, pulldown, kPropPDWNDirection, &direction)) !=
            OM_ERR_NONE ||
        (status = omfsReadPulldownKindType(file, pulldown, kPropPDWNKind, &kind)) != OM_ERR_NONE)
      return kCompReadSource.Pass(file, status, __LINE__);
    phaseOffset = static_cast<omfInt16>(phase32);
    // Both revisions end up in the same variables, mask, length, phase and towardKept, so the
    // mapping below does not depend on the file's revision.
    towardKept = direction == 0;
    switch (kind) {
      case 0:
        // As bits this is 11011: a cycle of 5 steps of which 4 are set.
        mask = 0xD8000000u;
        length = 5;
        break;
      case 1:
        // A cycle of 25 steps with the 13th clear, so 24 are set.
        mask = 0xFFF7FF80u;
        length = 25;
        break;
      case 2:
      case 3:
        // These two kinds map one to one, so the offset is returned as it came. phase is not
        // written on this path.
        if (result != nullptr) *result = offset;
        return OM_ERR_NONE;
      default:
        return kCompReadSource.Raise(file, OM_ERR_BAD_PULLDOWN_KIND, __LINE__);
    }
  }
  // Reversing swaps which side the offset counts, so one pulldown object serves for mapping in
  // both directions.
  if (reverse) towardKept = !towardKept;
  // The pattern is walked with the magnitude and the sign is put back at the end, so offsets n and
  // -n map to results of the same size.
  omfInt64 sign = offset < 0 ? -1 : 1;
  omfInt32 n32 = 0;
  omfsTruncInt64toInt32(offset, &n32);
  // Negated in 64 bits, because the smallest 32-bit number has no positive counterpart in 32 bits.
  omfInt64 n = n32 < 0 ? -static_cast<omfInt64>(n32) : n32;
  int ones = CountBits(mask);
  // An empty mask has no cycle, and going on would divide by zero below. The function leaves
  // before result and phase are written, so a caller should set them beforehand.
  if (mask == 0 || length == 0) return OM_ERR_NONE;
  // A phase outside the cycle is taken modulo the cycle, so the walk below
  // always looks at bits of the pattern.
  int shift = ((phaseOffset % length) + length) % length;
  // Starting inside the cycle drops the bits before the phase. Phase 2 of 11011 leaves 011 with 3
  // steps to go, after which step reloads the whole pattern. shift is below length and so below
  // 32, as the shift operator requires.
  omfUInt32 bits = mask << shift;
  int left = length - shift;
  auto step = [&]() {
    if (left == 0) {
      bits = mask;
      left = length;
    }
    // Reads the pattern from its high end, one step per call, and tells whether that step is set.
    bool top = (bits & 0x80000000u) != 0;
    bits <<= 1;
    left--;
    return top;
  };
  omfInt64 mapped = 0;
  omfInt64 r = 0;
  if (towardKept) {
    // Counts the set steps among the first n. With 11011, phase 0 and n = 13 there are 2 whole
    // cycles worth 4 each and 3 steps left, 1, 1 and 0, worth 2, so the result is 10. Whole cycles
    // needn't be walked, since a full cycle holds the same number of set bits from any phase.
    omfInt64 q = n / length;
    r = n % length;
    omfInt64 count = 0;
    for (omfInt64 i = 0; i < r; i++) count += step() ? 1 : 0;
    mapped = sign * (ones * q + count);
  } else {
    // The other way round: how many steps it takes to pass n set ones. With 11011, phase 0 and n =
    // 11 there are 2 whole cycles of 5 steps, then 3 more set steps, which take 4 steps because
    // the clear one is passed too, so the result is 14.
    omfInt64 q = n / ones;
    r = n % ones;
    omfInt64 seen = 0, steps = 0;
    // This ends because r is below the number of set bits in a cycle and step starts the pattern
    // again when it runs out.
    while (seen < r) {
      seen += step() ? 1 : 0;
      steps++;
    }
    mapped = sign * (length * q + steps);
  }
  if (result != nullptr) *result = mapped;
  // phase gets the remainder within the last cycle, counted in steps on the first path and in set
  // steps on the second.
  if (phase != nullptr) *phase = static_cast<omfInt32>(r);
  return OM_ERR_NONE;
}

omfErr_t omfiOffsetToMobTimecode(omfHdl_t file, omfMobObj_t mob, omfSegObj_t tcSegment,
                                 omfPosition_t offset, omfTimecode_t* result) {
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  *result = {};
  if (!omfsIsFileHandle(file)) return kCompReadSource.Raise(nullptr, OM_ERR_BAD_FHDL, __LINE__);
  omfErr_t status = OM_ERR_NONE;
  // A caller may name the timecode segment itself, and mob is then not used. Without one the mob's
  // slots are searched, so mob must not be null.
  if (tcSegment == nullptr) {
    if (mob == nullptr) return kCompReadSource.Raise(file, OM_ERR_NULL_OBJ, __LINE__);
    omfIterHdl_t iter = nullptr;
    if ((status = omfiIteratorAlloc(file, &iter)) != OM_ERR_NONE) return status;
    omfObject_t slot = nullptr;
    // The loop does not stop at a match, so with several timecode slots the last one is used.
    // Slots whose information can't be read are passed over.
    while ((status = omfiMobGetNextSlot(iter, mob, nullptr, &slot)) == OM_ERR_NONE) {
      omfSegObj_t segment = nullptr;
      omfDDefObj_t datakind = nullptr;
      if (omfiMobSlotGetInfo(file, slot, nullptr, &segment) == OM_ERR_NONE &&
          omfiComponentGetInfo(file, segment, &datakind, nullptr) == OM_ERR_NONE &&
          omfiIsTimecodeKind(file, datakind, kExactMatch, nullptr))
        tcSegment = segment;
    }
    omfiIteratorDispose(file, iter);
    // The loop has no early exit, so a finished search leaves OM_ERR_NO_MORE_OBJECTS; another code
    // means that the iteration failed.
    if (status != OM_ERR_NO_MORE_OBJECTS) return kCompReadSource.Pass(file, status, __LINE__);
    if (tcSegment == nullptr)
      return kCompReadSource.Raise(file, OM_ERR_TIMECODE_NOT_IN_CHAIN, __LINE__);
  }
  // The timecode clip under a pulldown or a 1.x mask.
  auto unwrap = [&](omfObject_t seg, omfObject_t* pulldown) -> omfObject_t {
    omfErr_t e = OM_ERR_NONE;
    // A mask's content is the component of its first track. Null comes back if that can't be
    // reached, and callers must expect it.
    if (omfsIsTypeOf(file, seg, "MASK", &e)) {
      omfObject_t track = nullptr, inner = nullptr;
      if (omfsGetNthObjRefArray(file, seg, kOmPropTracks, &track, 1) == OM_ERR_NONE &&
          omfiMobSlotGetInfo(file, track, nullptr, &inner) == OM_ERR_NONE)
        return inner;
      return nullptr;
    }
    if (!Is1x(file) && omfsIsTypeOf(file, seg, "PDWN", &e)) {
      omfObject_t inner = nullptr;
      // The wrapper is handed back beside its input, because the offset has to go through it
      // later. A segment that is no wrapper is returned as it is.
      if (pulldown != nullptr) *pulldown = seg;
      omfsReadObjRef(file, seg, kPropPDWNInput, &inner);
      return inner;
    }
    return seg;
  };
  omfObject_t pulldown = nullptr;
  omfTimecode_t tc = {};
  omfObject_t clip = unwrap(tcSegment, &pulldown);
  if (clip != nullptr && omfiIsATimecodeClip(file, clip, nullptr)) {
    if ((status = omfiTimecodeGetInfo(file, clip, nullptr, nullptr, &tc)) != OM_ERR_NONE)
      return kCompReadSource.Pass(file, status, __LINE__);
  } else if (clip != nullptr && omfiIsASequence(file, clip, nullptr)) {
    omfIterHdl_t iter = nullptr;
    if ((status = omfiIteratorAlloc(file, &iter)) != OM_ERR_NONE) return status;
    omfPosition_t end = 0, at = 0;
    omfObject_t part = nullptr;
    while ((status = omfiSequenceGetNextCpnt(iter, clip, nullptr, &at, &part)) == OM_ERR_NONE) {
      // A part is unwrapped just to reach its clip. The null argument means that its pulldown is
      // not recorded, so the mapping at the end applies to one around the whole segment.
      omfObject_t inner = unwrap(part, nullptr);
      omfLength_t length = 0;
      if (inner == nullptr || omfiComponentGetLength(file, inner, &length) != OM_ERR_NONE ||
          length == 0)
        continue;
      end += length;
      // The range includes its start but not its end. With parts of 100 and 50 frames starting at
      // 0 and 100, an offset of 100 belongs to the second part, and 120 becomes 20 within it.
      if (at <= offset && offset < end && omfiIsATimecodeClip(file, inner, nullptr)) {
        status = omfiTimecodeGetInfo(file, inner, nullptr, nullptr, &tc);
        offset -= at;
        break;
      }
    }
    // Released before the status is looked at, so a failed clip read does not leak the iterator.
    omfiIteratorDispose(file, iter);
    // Both codes are normal here: OM_ERR_NONE after a break on a match, and the end code when the
    // sequence ran out.
    if (status != OM_ERR_NONE && status != OM_ERR_NO_MORE_OBJECTS)
      return kCompReadSource.Pass(file, status, __LINE__);
  }
  omfUInt32 frames = 0;
  if (pulldown != nullptr) {
    omfPosition_t mapped = 0;
    // Mapped in the pulldown's own direction, with reverse as 0. The phase isn't needed here.
    if ((status = omfiPulldownMapOffset(file, pulldown, offset, 0, &mapped, nullptr)) !=
        OM_ERR_NONE)
      return kCompReadSource.Pass(file, status, __LINE__);
    // The cast keeps a negative offset as a wrapped 32-bit number, so the addition below counts
    // backwards: start frame 100 with a mapped offset of -4 gives 96.
    frames = static_cast<omfUInt32>(static_cast<omfInt32>(mapped));
  } else if ((status = omfsTruncInt64toUInt32(offset, &frames)) != OM_ERR_NONE) {
    return kCompReadSource.Raise(file, status, __LINE__);
  }
  *result = tc;
  // Only the start frame moves; the rate and drop setting come from the clip. A clip that starts
  // at 1000 gives 1025 for an offset of 25.
  result->startFrame = tc.startFrame + frames;
  return OM_ERR_NONE;
}

}  // extern "C"
