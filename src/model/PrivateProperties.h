#pragma once
// The model's own properties in the project file: 92 entries, each an index,
// a property code, a global name "NLED:<class>:<name>" and a value type.
// Each is registered with the toolkit session on first use. Model classes ask
// by index, never by code.
//
// While the legacy-name flag is set (reading a saved-effect file of version
// 1.0) indexes 1..74 resolve to the codes and names of version 1.0.
#include <cstdint>

#include "storage/toolkit/OMTypes.h"

class NLOMFObject;

enum PrivateProperty : long {
  kMallAHand = 1,
  kMallAHandSize,
  kFobjFParams,
  kFobjPIName,
  kCmplParams,
  kKeflKeyFrames,
  kKeflName,
  kKeflType,
  kKeflWidgetID,
  kSequEditFlags,
  kKeyfParam,
  kKeyfTime,
  kKeyfEIn,
  kKeyfEOut,
  kKeyfCont,
  kKeyfBias,
  kKeyfTension,
  kKeyfMethod,
  kParmName,
  kParmType,
  kParmData,
  kParmFloat,
  kParmString,
  kParmRGBColor,
  kQtidMHand,
  kQtidMHandSize,
  kCpntHSize,
  kCpntVSize,
  kCpntStart,
  kCpntLength,
  kCpntEffStartOff,
  kCpntEffEndOff,
  kCpntHLoc,
  kCpntVLoc,
  kCpntComments,
  kCmbiComps,
  kCmbiName,
  kCmbiSelected,
  kCpntPhysStart,
  kCpntPhysLength,
  kCpntPosterTime,
  kPrjpPWPrefs,
  kPrjpPWPrefsSize,
  kPrjpAliasList,
  kAlliAliases,
  kTdesTapeName,
  kSclpAudioLevel,
  kSclpAudioPan,
  kPrjpPrefsPtr,
  kPrjpPrefsPtrSize,
  kPrjpAlHand,
  kPrjpAlHandSize,
  kPrjpSWPrefs,
  kPrjpSWPrefsSize,
  kTranChildFilter,
  kFitlFilterTracks,
  kSutrFilterTrackList,
  kSutrTrackType,
  kSutrAudioLevel,
  kParmDRGBColor,
  kParmDFloat,
  kParmDLong,
  kParmPtrSize,
  kParmPtr,
  kAttfPlayRate,
  kCpntMarkerList,
  kCpntCompFlags,
  kPrjpSpecList,
  kPrjpSpecListSize,
  kSutrAudioMapping,
  kTrakType,
  kTrakFlags,
  kCpntType,
  kMobjRefMobID,
  kPrjpRTPrefs,
  kPrjpRTPrefsSize,
  kNinfCompDesc,
  kPresROptions,
  kPresDesc,
  kPresPName,
  kPresUserDesc,
  kPresStudSetts,
  kPresSizeSetts,
  kMobjPlayMed,
  kMobjDigSpecs,
  kPrjpFileVersion,
  kPrjpProjectState,
  kQtfxSettings,
  kQtfxName,
  kCpntLinkID,
  kQtidReltHand,
  kQtidReltHandSize,
  kPrivatePropertyCount = kQtidReltHandSize
};

constexpr omfProperty_t kPrivateCodeBase = 0x4000004B;  // + index
constexpr omfProperty_t kLegacyCodeBase = 0x40000001;   // + index, indexes 1..74
constexpr long kLegacyPropertyCount = 74;
constexpr omfType_t kPrivatePropertyType = 24;

// The property code of an index; registers it on first use (kErrPresetWrite when the
// session refuses). An index outside 1..92 comes back unchanged.
omfProperty_t GetPrivatePropertyID(const NLOMFObject* object, long index);
// Registers all 92 current entries (the program does at start-up). Every
// file made afterwards names the same set of properties, so what a file
// holds does not depend on what was read before it.
void RegisterPrivateProperties();
// The registered global name of an index in the current mode ("" outside).
const char* PrivatePropertyName(long index);

// The legacy-name flag (owned by the project file; process-wide).
void SetLegacyPropertyNames(bool legacy);
bool LegacyPropertyNames();
// Forgets every registration (a new session registers again by itself).
void ResetPrivatePropertyRegistry();

// Typed access by index. Reads answer false when the property is missing or
// the value has another size; they never throw except for registration.
bool ReadPrivateInt32(omfObject_t object, long index, int32_t* value);
bool WritePrivateInt32(omfObject_t object, long index, int32_t value);
bool ReadPrivateInt16(omfObject_t object, long index, int16_t* value);
bool WritePrivateInt16(omfObject_t object, long index, int16_t value);
bool ReadPrivateString(omfObject_t object, long index, char* buffer, int32_t size);
bool WritePrivateString(omfObject_t object, long index, const char* text);
bool ReadPrivateObjRef(omfObject_t object, long index, omfObject_t* target);
bool WritePrivateObjRef(omfObject_t object, long index, omfObject_t target);
bool GetNthPrivateObjRef(omfObject_t object, long index, int32_t n, omfObject_t* element);
bool AppendPrivateObjRef(omfObject_t object, long index, omfObject_t element);
int32_t LengthPrivateObjRefArray(omfObject_t object, long index);
bool ReadPrivateUID(omfObject_t object, long index, omfUID_t* uid);
bool WritePrivateUID(omfObject_t object, long index, const omfUID_t* uid);
// Exactly `size` bytes at offset 0, or false.
bool ReadPrivateBytes(omfObject_t object, long index, void* buffer, int32_t size);
bool WritePrivateBytes(omfObject_t object, long index, const void* buffer, int32_t size);
int32_t LengthPrivateBytes(omfObject_t object, long index);
// 32-bit floats stored as 10-byte big-endian 80-bit extended values.
bool ReadPrivateFloat(omfObject_t object, long index, float* value);
bool WritePrivateFloat(omfObject_t object, long index, float value);
