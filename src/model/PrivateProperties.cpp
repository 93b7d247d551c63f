/*
 * Turns a property index into a code the toolkit session knows, registering the property on the
 * way, and reads and writes values under that code. The typed accessors go through Code to
 * GetPrivatePropertyID, which picks the current or the version 1.0 table, registers the entry if
 * its flag is unset and returns the code. The legacy flag, the two sets of registration flags and
 * the session serial are shared by the whole process. The legacy flag must therefore be set before
 * an access, since it is consulted on each lookup.
 */
#include "model/PrivateProperties.h"

#include "foundation/Failure.h"
#include "model/ModelErrors.h"
#include "storage/compat/OMCompat.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMSession.h"

namespace {

// Indexed directly by PrivateProperty, so the order must match the enum exactly; slot 0 is a
// filler because indexes start at 1. A new property needs an enumerator and a string at the same
// position. One string too few would still compile and leave a null pointer in the last slot.
const char* const kNames[kPrivatePropertyCount + 1] = {
    "",
    "NLED:MALL:AHand",
    "NLED:MALL:AHandSize",
    "NLED:FOBJ:FParams",
    "NLED:FOBJ:PIName",
    "NLED:CMPL:Params",
    "NLED:KEFL:KeyFrames",
    "NLED:KEFL:Name",
    "NLED:KEFL:Type",
    "NLED:KEFL:WidgetID",
    "NLED:SEQU:EditFlags",
    "NLED:KEYF:Param",
    "NLED:KEYF:Time",
    "NLED:KEYF:EIn",
    "NLED:KEYF:EOut",
    "NLED:KEYF:Cont",
    "NLED:KEYF:Bias",
    "NLED:KEYF:Tension",
    "NLED:KEYF:Method",
    "NLED:PARM:Name",
    "NLED:PARM:Type",
    "NLED:PARM:Data",
    "NLED:PARM:Float",
    "NLED:PARM:String",
    "NLED:PARM:RGBColor",
    "NLED:QTID:MHand",
    "NLED:QTID:MHandSize",
    "NLED:CPNT:HSize",
    "NLED:CPNT:VSize",
    "NLED:CPNT:Start",
    "NLED:CPNT:Length",
    "NLED:CPNT:EffStartOff",
    "NLED:CPNT:EffEndOff",
    "NLED:CPNT:HLoc",
    "NLED:CPNT:VLoc",
    "NLED:CPNT:Comments",
    "NLED:CMBI:Comps",
    "NLED:CMBI:Name",
    "NLED:CMBI:Selected",
    "NLED:CPNT:PhysStart",
    "NLED:CPNT:PhysLength",
    "NLED:CPNT:PosterTime",
    "NLED:PRJP:PWPrefs",
    "NLED:PRJP:PWPrefsSize",
    "NLED:PRJP:AliasList",
    "NLED:ALLI:Aliases",
    "NLED:TDES:TapeName",
    "NLED:SCLP:AudioLevel",
    "NLED:SCLP:AudioPan",
    "NLED:PRJP:PrefsPtr",
    "NLED:PRJP:PrefsPtrSize",
    "NLED:PRJP:AlHand",
    "NLED:PRJP:AlHandSize",
    "NLED:PRJP:SWPrefs",
    "NLED:PRJP:SWPrefsSize",
    "NLED:TRAN:ChildFilter",
    "NLED:FITL:FilterTracks",
    "NLED:SUTR:FilterTrackList",
    "NLED:SUTR:TrackType",
    "NLED:SUTR:AudioLevel",
    "NLED:PARM:DRGBColor",
    "NLED:PARM:DFloat",
    "NLED:PARM:DLong",
    "NLED:PARM:PtrSize",
    "NLED:PARM:Ptr",
    "NLED:ATTF:PlayRate",
    "NLED:CPNT:MarkerList",
    "NLED:CPNT:CompFlags",
    "NLED:PRJP:SpecList",
    "NLED:PRJP:SpecListSize",
    "NLED:SUTR:AudioMapping",
    "NLED:TRAK:Type",
    "NLED:TRAK:Flags",
    "NLED:CPNT:Type",
    "NLED:MOBJ:RefMobID",
    "NLED:PRJP:RTPrefs",
    "NLED:PRJP:RTPrefsSize",
    "NLED:NINF:CompDesc",
    "NLED:PRES:ROptions",
    "NLED:PRES:Desc",
    "NLED:PRES:PName",
    "NLED:PRES:UserDesc",
    "NLED:PRES:StudSetts",
    "NLED:PRES:SizeSetts",
    "NLED:MOBJ:PlayMed",
    "NLED:MOBJ:DigSpecs",
    "NLED:PRJP:FileVersion",
    "NLED:PRJP:ProjectState",
    "NLED:QTFX:Settings",
    "NLED:QTFX:Name",
    "NLED:CPNT:LinkID",
    "NLED:QTID:ReltHand",
    "NLED:QTID:ReltHandSize",
};

// The names version 1.0 used. Slots 67 to 74 are kept as that table had
// them (two names run together at 67, the next names shifted by one, 74
// empty): only saved-effect files of version 1.0 are read with them.
const char* const kLegacyNames[kLegacyPropertyCount + 1] = {
    "",
    "NLED:MALL:AliasHandle",
    "NLED:MALL:AliasHandleSize",
    "NLED:FOBJ:FilterParameters",
    "NLED:FOBJ:PlugInName",
    "NLED:CMPL:ComplexParameters",
    "NLED:KEFL:KeyFrames",
    "NLED:KEFL:ListName",
    "NLED:KEFL:ListType",
    "NLED:KEFL:WidgetID",
    "NLED:SEQU:EditFlags",
    "NLED:KEYF:KeyParameter",
    "NLED:KEYF:KeyTime",
    "NLED:KEYF:KeyEaseIn",
    "NLED:KEYF:KeyEaseOut",
    "NLED:KEYF:KeyContinuity",
    "NLED:KEYF:KeyBias",
    "NLED:KEYF:KeyTension",
    "NLED:KEYF:KeyMethod",
    "NLED:PARM:ParamName",
    "NLED:PARM:ParamType",
    "NLED:PARM:ParamData",
    "NLED:PARM:ParamFloat",
    "NLED:PARM:ParamString",
    "NLED:PARM:ParamRGBColor",
    "NLED:QTID:MovieHandle",
    "NLED:QTID:MovieHandleSize",
    "NLED:CPNT:ComponentHSize",
    "NLED:CPNT:ComponentVSize",
    "NLED:CPNT:ComponentStart",
    "NLED:CPNT:ComponentLength",
    "NLED:CPNT:ComponentEffStartOffset",
    "NLED:CPNT:ComponentEffEndOffset",
    "NLED:CPNT:ComponentHLocation",
    "NLED:CPNT:ComponentVLocation",
    "NLED:CPNT:Comments",
    "NLED:CMBI:BinComponents",
    "NLED:CMBI:BinName",
    "NLED:CMBI:BinSelected",
    "NLED:CPNT:PhysicalStart",
    "NLED:CPNT:PhysicalLength",
    "NLED:CPNT:PosterTime",
    "NLED:PRJP:ProjWindPrefs",
    "NLED:PRJP:ProjWindPrefsSize",
    "NLED:PRJP:AliasList",
    "NLED:ALLI:Aliases",
    "NLED:TDES:TapeName",
    "NLED:SCLP:AudioLevel",
    "NLED:SCLP:AudioPan",
    "NLED:PRJP:ProjectPrefsPointer",
    "NLED:PRJP:ProjectPrefsPointerSize",
    "NLED:PRJP:AliasHandle",
    "NLED:PRJP:AliasHandleSize",
    "NLED:PRJP:SeqWindowPrefs",
    "NLED:PRJP:SeqWindowPrefsSize",
    "NLED:TRAN:ChildFilter",
    "NLED:FITL:FilterTracks",
    "NLED:SUTR:FilterTrackList",
    "NLED:SUTR:TrackType",
    "NLED:SUTR:AudioLevel",
    "NLED:PARM:DualRGBColor",
    "NLED:PARM:DualFloat",
    "NLED:PARM:DualLong",
    "NLED:PARM:PointerSize",
    "NLED:PARM:Pointer",
    "NLED:ATTF:PlayRate",
    "NLED:CPNT:MarkerList",
    "NLED:CPNT:CompFlagsNLED:PRJP:SpecList",
    "NLED:PRJP:SpecListSize",
    "NLED:SUTR:AudioMapping",
    "NLED:TRAK:Type",
    "NLED:TRAK:Flags",
    "NLED:CPNT:Type",
    "NLED:MOBJ:RefMobID",
    "",
};

// While set, the same index leads to another code and name, so a value written in one mode is not
// looked up under the same code in the other.
bool gLegacy = false;
// Two sets of flags, because an index up to 74 can be registered twice under different codes:
// index 5 is 0x40000050 in the current table and 0x40000006 in the legacy one.
bool gRegistered[kPrivatePropertyCount + 1] = {};
bool gLegacyRegistered[kLegacyPropertyCount + 1] = {};
// Serial of the session the flags above describe; they mean nothing for a session with another
// serial.
omfUInt32 gSessionSerial = 0;

// Indexes 75 to 92 have no legacy entry and keep their current code and name even with the flag
// set. There is no lower bound here, so callers check the range first.
bool UsesLegacy(long index) { return gLegacy && index <= kLegacyPropertyCount; }

}  // namespace

// Changes only how later lookups resolve; registrations already made under either table stay
// valid.
void SetLegacyPropertyNames(bool legacy) { gLegacy = legacy; }
bool LegacyPropertyNames() { return gLegacy; }

// Also switches legacy names off, so a caller that still needs them must set the flag again
// afterwards.
void ResetPrivatePropertyRegistry() {
  for (bool& flag : gRegistered) flag = false;
  for (bool& flag : gLegacyRegistered) flag = false;
  gSessionSerial = 0;
  gLegacy = false;
}

// The range check comes before the table access, since slot 0 and anything past 92 must not be
// read. The answer depends on the mode: index 2 gives "NLED:MALL:AHandSize" normally and
// "NLED:MALL:AliasHandleSize" in legacy mode.
const char* PrivatePropertyName(long index) {
  if (index < 1 || index > kPrivatePropertyCount) return "";
  return UsesLegacy(index) ? kLegacyNames[index] : kNames[index];
}

// The object plays no part in the result, so null will do.
omfProperty_t GetPrivatePropertyID(const NLOMFObject*, long index) {
  if (index < 1 || index > kPrivatePropertyCount) return omfProperty_t(index);
  // Registrations belong to a session: a new one starts the table afresh.
  if (gSessionSerial != omfsCompatSessionSerial()) {
    for (bool& flag : gRegistered) flag = false;
    for (bool& flag : gLegacyRegistered) flag = false;
    // Recorded once the flags are cleared, so the following calls in this session keep what they
    // register.
    gSessionSerial = omfsCompatSessionSerial();
  }
  bool legacy = UsesLegacy(index);
  // The two code ranges meet without overlapping: legacy index 74 gives 0x4000004B and current
  // index 1 gives 0x4000004C. Changing a base or the legacy count could make two properties share
  // a code.
  omfProperty_t code =
      legacy ? kLegacyCodeBase + omfProperty_t(index) : kPrivateCodeBase + omfProperty_t(index);
  // A reference, so that setting it below marks the entry in the table that was chosen.
  bool& registered = legacy ? gLegacyRegistered[index] : gRegistered[index];
  if (!registered) {
    // PrivatePropertyName consults the same flag as the code above, so the code and the name come
    // from the same table.
    omfErr_t err =
        omfsRegisterProp(omfsCompatSession, code, kOmfTstRevEither, PrivatePropertyName(index),
                         nullptr, kPrivatePropertyType, kPropOptional);
    FailIfFalse(err == OM_ERR_NONE, kErrPresetWrite);
    // Set only after success; a refused registration leaves the flag false and the next call tries
    // again.
    registered = true;
  }
  return code;
}

// Legacy mode is switched off for the loop, or indexes 1 to 74 would be registered under their
// version 1.0 codes and the current ones would be left out. The caller's mode is put back at the
// end.
void RegisterPrivateProperties() {
  bool legacy = gLegacy;
  gLegacy = false;
  for (long index = 1; index <= kPrivatePropertyCount; ++index)
    GetPrivatePropertyID(nullptr, index);
  gLegacy = legacy;
}

// Every typed accessor resolves its index here, directly or through the byte functions, so even a
// read or a length query may register a property.
static omfProperty_t Code(long index) { return GetPrivatePropertyID(nullptr, index); }

bool ReadPrivateInt32(omfObject_t object, long index, int32_t* value) {
  return omfsCompatReadInt32(object, Code(index), value);
}
// The toolkit takes the value by address, so the address of this function's own parameter is
// passed.
bool WritePrivateInt32(omfObject_t object, long index, int32_t value) {
  return omfsCompatWriteInt32(object, Code(index), &value);
}
bool ReadPrivateInt16(omfObject_t object, long index, int16_t* value) {
  return omfsCompatReadInt16(object, Code(index), value);
}
bool WritePrivateInt16(omfObject_t object, long index, int16_t value) {
  return omfsCompatWriteInt16(object, Code(index), &value);
}
bool ReadPrivateString(omfObject_t object, long index, char* buffer, int32_t size) {
  return omfsCompatReadString(object, Code(index), buffer, size);
}
bool WritePrivateString(omfObject_t object, long index, const char* text) {
  return omfsCompatWriteString(object, Code(index), text);
}
bool ReadPrivateObjRef(omfObject_t object, long index, omfObject_t* target) {
  return omfsCompatReadObjRef(object, Code(index), target);
}
bool WritePrivateObjRef(omfObject_t object, long index, omfObject_t target) {
  return omfsCompatWriteObjRef(object, Code(index), target);
}
// n is handed on unchanged, so the toolkit function decides whether counting starts at 0 or 1.
bool GetNthPrivateObjRef(omfObject_t object, long index, int32_t n, omfObject_t* element) {
  return omfsCompatGetNthObjRefArray(object, Code(index), n, element);
}
bool AppendPrivateObjRef(omfObject_t object, long index, omfObject_t element) {
  return omfsCompatAppendObjRefArray(object, Code(index), element);
}
int32_t LengthPrivateObjRefArray(omfObject_t object, long index) {
  return omfsCompatLengthObjRefArray(object, Code(index));
}
bool ReadPrivateUID(omfObject_t object, long index, omfUID_t* uid) {
  return omfsCompatReadUID(object, Code(index), uid);
}
bool WritePrivateUID(omfObject_t object, long index, const omfUID_t* uid) {
  return omfsCompatWriteUID(object, Code(index), uid);
}

// A negative size is refused first, because the cast to unsigned would turn -1 into 4294967295.
// For size 0 a count of 0 proves nothing, as a failed read may also give 0, so the toolkit's last
// error decides.
bool ReadPrivateBytes(omfObject_t object, long index, void* buffer, int32_t size) {
  if (size < 0) return false;
  return omfsCompatReadVarLenBytes(object, Code(index), buffer, 0, size) == omfUInt32(size) &&
         (size > 0 || omfsCompatLastError == OM_ERR_NONE);
}
bool WritePrivateBytes(omfObject_t object, long index, const void* buffer, int32_t size) {
  return omfsCompatWriteVarLenBytes(object, Code(index), buffer, 0, size);
}
int32_t LengthPrivateBytes(omfObject_t object, long index) {
  return omfsCompatLengthVarLenBytes(object, Code(index));
}

// Fails unless all 10 bytes are read, and then leaves *value untouched. Narrowing to float loses
// nothing for finite values that WritePrivateFloat stored, since they began as floats.
bool ReadPrivateFloat(omfObject_t object, long index, float* value) {
  unsigned char bytes[10];
  if (!ReadPrivateBytes(object, index, bytes, sizeof bytes)) return false;
  *value = float(omfsIEEE80ToDouble(bytes));
  return true;
}
bool WritePrivateFloat(omfObject_t object, long index, float value) {
  unsigned char bytes[10];
  omfsDoubleToIEEE80(double(value), bytes);
  return WritePrivateBytes(object, index, bytes, sizeof bytes);
}
