// The standard dictionary of the interchange toolkit: every class of both
// interchange revisions with its superclass, every type with its storage
// kind, and every property with its code, class, name and type. A session
// registers these tables when it begins; they are data, not code paths.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Revision of a dictionary entry.
enum : int32_t {
  kOmDictRev1x = 0,   // the 1.x table only
  kOmDictRev2x = 1,   // the 2.x table only
  kOmDictRevBoth = 2  // both tables
};

// Storage kind of a type: numbers are swapped between byte orders, bytes never.
enum : int32_t { kOmKindNumber = 0, kOmKindBytes = 1 };

struct omfsClassDesc {
  const char* classID = nullptr;     // four characters
  const char* superclass = nullptr;  // four characters, or "" for a root class
  int32_t revision = 0;
  int32_t kind = 0;  // 0 built in; nonzero: described in a written file's class dictionary
};

struct omfsTypeDesc {
  int32_t code = 0;
  int32_t revision = 0;
  const char* name = nullptr;  // without the "omfi:" prefix
  int32_t kind = 0;
};

struct omfsPropDesc {
  int32_t code = 0;
  int32_t revision = 0;
  const char* name = nullptr;
  const char* classID = nullptr;  // nullptr for a property without class
  int32_t type = 0;
  bool optional = false;
};

// The tables in registration order. A property stored with either of two
// types appears twice with the same code and revision.
const omfsClassDesc* omfsStandardClasses(size_t* count);
const omfsTypeDesc* omfsStandardTypes(size_t* count);
const omfsPropDesc* omfsStandardProperties(size_t* count);

namespace omtk {

// Codes of the standard dictionary that the toolkit and the interchange
// layer name in their code.
enum : int32_t {
  kPropObjID = 1,
  kPropByteOrder1x = 3,
  kPropIntAttribute = 12,
  kPropStringAttribute = 13,
  kPropObjAttribute = 14,
  kPropAttrRefs = 16,
  kPropClipLength = 18,
  kPropCLSDClassID = 20,
  kPropParentClass = 21,
  kPropCLSDClass = 22,
  kPropTrackKind = 24,
  kPropEditRate1x = 25,
  kPropName1x = 26,
  kPropDataKind = 30,
  kPropLength2x = 31,
  kPropDataKindID = 32,
  kPropVersion = 41,
  kPropLastModified1x = 42,
  kPropClassDictionary1x = 43,
  kPropSourceMobs = 44,
  kPropCompositionMobs = 45,
  kPropMediaData1x = 46,
  kPropObjectSpine = 49,
  kPropMobID = 66,
  kPropUsageCode = 68,
  kPropStartPosition = 69,
  kPropPhysicalMedia = 70,
  kPropName2x = 71,
  kPropSlots = 72,
  kPropSegment = 78,
  kPropSlotEditRate = 79,
  kPropTrackDesc = 80,
  kPropSourceID = 83,
  kPropSourceTrack = 84,
  kPropSequence1x = 93,
  kPropComponents = 94,
  kPropLabelNumber = 108,
  kPropTrackComponent = 111,
  kPropCutPoint = 113,
  kPropGroupLength = 116,
  kPropTracks = 117,
  kPropToolkitVersion = 128,
  kPropPrimaryMobs = 130,
  kPropEffectID = 138,
  kPropObjClass = 155,
  kPropDefinitionObjects = 156,
  kPropMobs = 157,
  kPropMDATMobID = 162,
  kPropOrigin = 178,
  kPropTrackID = 179,
  kPropTrackName = 180,
  kPropByteOrder2x = 199,
  kPropLastModified2x = 200,
  kPropClassDictionary2x = 201,
  kPropMediaData2x = 202,
  kPropIdentificationList = 203,
  kPropCompanyName = 209,
  kPropProductName = 210,
  kPropProductVersion = 211,
  kPropProductVersionString = 212,
  kPropProductID = 213,
  kPropIdentDate = 214,
  kPropIdentToolkitVersion = 215,
  kPropPlatform = 216,
  kPropIDByteOrder = 217
};

enum : int32_t {
  kTypeNoType = 0,
  kTypeAttrKind = 1,
  kTypeBoolean = 2,
  kTypeInt8 = 3,
  kTypeCharSet = 4,
  kTypeEdge = 5,
  kTypeExactEditRate = 6,
  kTypeFilm = 7,
  kTypeJPEGTableID = 8,
  kTypeInt32 = 9,
  kTypeMobIndex = 10,
  kTypeObjRefArray = 11,
  kTypeObjRef = 12,
  kTypeObjectTag = 13,
  kTypePhysicalMob = 14,
  kTypeInt16 = 15,
  kTypeString = 16,
  kTypeTimeStamp = 17,
  kTypeTrackType = 18,
  kTypeUID = 19,
  kTypeUInt8 = 20,
  kTypeUInt32 = 21,
  kTypeUInt16 = 22,
  kTypeUsageCode = 23,
  kTypeVarLenBytes = 24,
  kTypeVersion = 25,
  kTypePosition32 = 26,
  kTypeLength32 = 27,
  kTypePosition64 = 28,
  kTypeLength64 = 29,
  kTypeClassID = 30,
  kTypeUniqueName = 31,
  kTypeFade = 32,
  kTypeInterpKind = 33,
  kTypeArgID = 34,
  kTypeEditHint = 35,
  kTypeDataValue = 36,
  kTypeTapeCase = 37,
  kTypeVideoSignal = 38,
  kTypeTapeFormat = 39,
  kTypeRational = 43,
  kTypeLayout = 45,
  kTypeDirectionCode = 47,
  kTypeColorSpace = 48,
  kTypeInt32Array = 49,
  kTypeProductVersion = 51,
  kTypePulldownKind = 53,
  kTypePhaseFrame = 54,
  kTypePulldownDirection = 55
};

}  // namespace omtk
