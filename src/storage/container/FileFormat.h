// The layout of a container file on disk: label, TOC entry codes, reserved
// object, property and type ids. The readers and writers share these so the
// file format is fixed in one place.
#pragma once

#include <cstdint>

namespace cm {

// Label: the last 24 bytes of the file.
inline constexpr uint8_t kLabelMagic[8] = {0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7};
inline constexpr uint8_t kExtendedLabelMagic[8] = {0xA5, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7};
inline constexpr int kLabelSize = 24;
inline constexpr uint16_t kByteOrderFlags = 0x0101;  // set in the flags of a little-endian label
inline constexpr uint16_t kMajorVersion = 2;
inline constexpr uint16_t kMinorVersion = 0;
inline constexpr uint32_t kDefaultTOCBufferSize = 1024;

// Version-1 TOC: fixed records, one per value segment.
inline constexpr int kV1RecordSize = 24;
inline constexpr uint32_t kV1IdMask = 0x00FFFFFF;  // property and type ids keep 24 bits
inline constexpr uint16_t kV1Immediate = 0x0001;
inline constexpr uint16_t kV1Continued = 0x0002;

// Version-2 TOC entry codes.
enum TOCCode : uint8_t {
  kNewObject = 1,         // object, property, type
  kNewProperty = 2,       // property, type
  kNewType = 3,           // type
  kExplicitGen = 4,       // generation of the following value
  kOffset4Len4 = 5,       // offset, length
  kContdOffset4Len4 = 6,  // as 5, more segments follow
  kOffset8Len4 = 7,       // offset (high, low), length
  kContdOffset8Len4 = 8,  // as 7, more segments follow
  kImmediate0 = 9,        // immediate values of 0..4 bytes
  kImmediate1 = 10,
  kImmediate2 = 11,
  kImmediate3 = 12,
  kImmediate4 = 13,
  kContdImmediate4 = 14,  // immediate 4 bytes, more segments follow
  kReferenceListID = 15,  // reference-list object of the following value
  kReserved16 = 16,
  kReserved23 = 23,
  kEndOfBufr = 24,    // the rest of this buffer is padding
  kOffset8Len8 = 25,  // offset (high, low), length (high, low)
  kContdOffset8Len8 = 26,
  kNOP = 0xFF  // padding byte
};

// Payload bytes of codes 1..26.
inline constexpr uint8_t kTOCPayloadSize[27] = {0, 12, 8, 4, 4, 8, 8, 12, 12, 0,  4, 4,  4, 4,
                                                4, 4,  4, 4, 8, 8, 8, 12, 12, 12, 0, 16, 16};

// Reserved object ids.
enum ReservedID : uint32_t {
  kTOCObjectID = 1,
  kTOCSeedID = 2,
  kTOCMinSeedID = 3,
  kTOCObjectPropID = 4,        // TOC offset and size
  kTOCContainerPropID = 5,     // container offset and size
  kTOCDeletedPropID = 6,       // total deleted space
  kTOCFreePropID = 7,          // free-space list
  kTOCNewValuesTOCPropID = 8,  // TOC of new values (updating)
  kTOCTargetPropID = 9,        // target of an updating container
  kTOCDeleteListPropID = 10,   // deleted objects (updating)
  kTOCTypeID = 19,             // type of every value of object 1
  kGlobalNameTypeID = 21,
  kTypeNamePropID = 23,
  kPropertyNamePropID = 24,
  kDynamicValuePropID = 25,
  kBaseTypesPropID = 26,
  kBaseTypeListTypeID = 27,
  kTargetContainerTypeID = 28,
  kValueUpdatesPropID = 29,
  kUpdatesDataTypeID = 30,
  kObjectRefsPropID = 31,
  kObjectRefsTypeID = 32,
  kMinUserObjectID = 0x10000
};

// Object entry flags.
enum : uint16_t {
  kObjUndefined = 0x0001,
  kObjObject = 0x0002,
  kObjProperty = 0x0004,
  kObjType = 0x0008,
  kObjDeleted = 0x0010,
  kObjDynValues = 0x0800,
  kObjProtected = 0x2000,
  kObjLinked = 0x4000,
  kObjCountedUndefined = 0x8000,
  kObjKindMask = kObjObject | kObjProperty | kObjType
};

// Value header flags, in memory only (9 bits).
enum : uint16_t {
  kValueDeleted = 0x0001,
  kValueContinued = 0x0002,
  kValueGlobalName = 0x0004,
  kValueImmediate = 0x0008,
  kValueDynValue = 0x0010,  // a layer over another value
  kValueHasLayers = 0x0020,
  kValueEmbedded = 0x0040,
  kValueProtected = 0x0080,
  kValueComplete = 0x0100
};

// Segment flags, in memory only (4 bits).
enum : uint16_t {
  kSegImmediate = 0x0001,
  kSegContinued = 0x0002,
  kSegDynValue = 0x0004,
  kSegGlobalName = 0x0008
};

}  // namespace cm
