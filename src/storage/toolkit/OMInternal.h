// Helpers shared by the toolkit core's own sources: handle checks, raising
// codes into the file's debug trail, and container-error checks.
#pragma once

#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "storage/toolkit/OMTable.h"

#include <cstring>

namespace omtk {

inline bool IsSession(omfSessionHdl_t s) { return s && s->magic == kOmfSessionMagic; }

inline bool IsFile(omfHdl_t f) { return f && f->magic == kOmfFileMagic && f->session; }

// Files of revisions 0 and 1 use the 1.x dictionary.
inline bool Is1x(omfHdl_t f) { return f->setrev != kOmfRev2x; }

inline omfErr_t Raise(omfHdl_t file, omfErr_t code, const char* source, int line) {
  if (code != OM_ERR_NONE)
    omfRegErrDebug(file, code, source, line);
  return code;
}

inline omfErr_t Pass(omfHdl_t file, omfErr_t code, const char* source, int line) {
  if (code != OM_ERR_NONE)
    omfReregErrDebug(file, code, source, line);
  return code;
}

// 20 for a handle that is no live file, 25 for a raw file.
inline omfErr_t CheckFile(omfHdl_t file) {
  if (!IsFile(file))
    return OM_ERR_BAD_FHDL;
  if (file->isRaw)
    return OM_ERR_WRONG_FILE_TYPE;
  return OM_ERR_NONE;
}

// Disposes of a table the session or a file owns and clears its slot. With
// `values`, what the entries hold goes too, through the table's dispose
// function; otherwise the values stay with their owners.
inline void DisposeTable(omfTable_t& table, bool values = false) {
  if (table) {
    if (values)
      omfsTableDisposeAll(table);
    else
      omfsTableDispose(table);
  }
  table = nullptr;
}

// Value of a file's type cache: the container type and its storage kind.
struct CachedType {
  CMType type = nullptr;
  omfSwabCheck_t kind = kNeverSwab;
};

// Registers a dictionary entry's global name in the file's container and
// records the container object for its code in the file's caches, both ways.
// The reverse caches replace: two codes may share one global name (a code a
// file's unknown name was given at open, and the same name registered later
// under a fixed code), and the later registration must not fail for it.
// A type keeps its storage kind in the cache: reads and writes decide their
// swapping by it.
omfErr_t CacheProperty(omfHdl_t file, omfProperty_t code, const char* globalName);
omfErr_t CacheType(omfHdl_t file, omfType_t code, const char* globalName, omfSwabCheck_t kind);

// The error of a container operation just done on the file's container:
// prints the container's message and answers `code` when one was reported.
omfErr_t ContainerFailure(omfHdl_t file, omfErr_t code, const char* source, int line);

inline void CopyClassID(char out[4], const char* in) {
  std::memset(out, 0, 4);
  if (in)
    for (int i = 0; i < 4 && in[i]; ++i)
      out[i] = in[i];
}

// Property and type codes of the 1.x and 2.x dictionaries used by the core.
enum : omfProperty_t {
  kPropObjID = 1,
  kPropByteOrder1x = 3,
  kPropVersion = 41,
  kPropLastModified1x = 42,
  kPropClassDictionary1x = 43,
  kPropSourceMobs = 44,
  kPropCompositionMobs = 45,
  kPropMediaData1x = 46,
  kPropAttrRefs = 16,
  kPropCLSDClassID = 20,
  kPropParentClass = 21,
  kPropCLSDClass = 22,
  kPropTrackKind = 24,
  kPropDataKindID = 32,
  kPropMobID = 66,
  kPropLabelNumber = 108,
  kPropTrackComponent = 111,
  kPropTracks = 117,
  kPropToolkitVersion = 128,
  kPropEffectID = 138,
  kPropObjClass = 155,
  kPropDefinitionObjects = 156,
  kPropMobs = 157,
  kPropMDATMobID = 162,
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

enum : omfType_t {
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

} // namespace omtk
