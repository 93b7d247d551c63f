// The property layer: a toolkit property value is a container value of an
// object, found through the file's caches by property and type code. The OM
// functions read and write bytes of such a value at an offset, keep arrays as
// a 16-bit count followed by fixed-size elements, and turn object references
// into container reference keys; one pair of typed functions per toolkit
// type sits on top. Numbers (types of storage kind 0) are stored in the
// file's byte order and read back in it, so a value reads as it was written.
#pragma once

#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- memory and byte order ----
void* omfsMalloc(size_t size);
// Takes back what omfsMalloc gave. A block from omfsFileMalloc goes to omfsFileFree instead,
// because it may have come from the container's allocator and not from the heap.
void omfsFree(void* block);
// Through the file's container allocator when it has one, else the heap.
void* omfsFileMalloc(omfHdl_t file, size_t size);
// Needs the same file the block was allocated through, since the file decides which allocator owns
// the block.
void omfsFileFree(omfHdl_t file, void* block);

// The three Fix functions change the value in place and take no file, so they cannot tell whether
// a swap is due. The caller settles that first; a second call on the same value undoes the first.
void omfsFixShort(omfInt16* value);
void omfsFixLong(omfInt32* value);
void omfsFixLong64(omfInt64* value);

omfErr_t omfsGetByteOrder(omfHdl_t file, omfObject_t object, omfInt16* byteOrder);
// Byte order is kept for an object, not only for the file. The layer remembers the answer for the
// last object asked in the file handle, so code that changes an object's order has to drop that
// memory with ForgetObjectByteOrder, or later numbers would be swapped by the old answer.
omfErr_t omfsPutByteOrder(omfHdl_t file, omfObject_t object, omfInt16 byteOrder);
omfErr_t omfsFileGetDefaultByteOrder(omfHdl_t file, omfInt16* byteOrder);
omfErr_t omfsFileSetDefaultByteOrder(omfHdl_t file, omfInt16 byteOrder);
// The object's container object ID; 0 for a bad file, a raw file or no object.
CMObjectID omfsGetBentoID(omfHdl_t file, omfObject_t object);

// ---- property layer ----
// Expected storage kinds of OMReadProp.
enum { OMSwab = 0, OMNoSwab = 1 };

// The question is about property and type together: a value held under the same property with
// another type does not count as present.
omfBool omfsIsPropPresent(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type);
// Pass OMSwab for a type whose storage kind is 0 and OMNoSwab for bytes that are kept as they are.
// A number has to be read in one call of its full width, because the swap reverses the bytes it is
// given: two 2-byte reads of a 4-byte number would not put its halves in order.
omfErr_t OMReadProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfInt64 offset,
                    omfInt32 expectedKind, omfType_t type, omfInt32 size, void* data);
// Creates the value when the object has none of this property and type, so a write can add a
// property as well as change one. The data is const: any swapping must be done on a copy, and the
// caller's number keeps its own order.
omfErr_t OMWriteProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfInt64 offset,
                     omfType_t type, omfInt32 size, const void* data);
// Takes neither an offset nor an expected kind, so it suits a small value that is read whole from
// its first byte.
omfErr_t OMReadBaseProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                        omfInt32 size, void* data);
omfErr_t OMWriteBaseProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                         omfInt32 size, const void* data);
// The length has 64 bits while one read or write carries a 32-bit size, so a long value has to be
// moved in several calls at rising offsets.
omfErr_t OMLengthProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                      omfInt32 defaultValue, omfInt64* length);
// Cuts a value to `size` bytes; a value no longer than that stays as it is.
omfErr_t OMTruncateProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                        omfInt64 size);
// The element size serves to check the stored count against the bytes that are there. A count of 3
// with 4-byte elements needs 2 + 3 * 4 = 14 bytes, and a shorter value answers 122.
omfErr_t omfsGetArrayLength(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                            omfInt32 elementSize, omfInt32* count);
// Elements are numbered from 1 and follow the 2-byte count, so element 3 of a 4-byte array lies at
// 2 + 2 * 4 = 10. A missing array answers 123 and an element outside it 117. The offset is meant
// for a following OMReadProp on the same property and type.
omfErr_t OMGetNthPropHdr(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfInt32 n,
                         omfType_t type, omfInt32 elementSize, omfInt64* offset);
// Only makes room for the element and answers its offset. The caller has to follow with a write at
// that offset, since the element's own bytes are not passed here.
omfErr_t OMPutNthPropHdr(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfInt32 n,
                         omfType_t type, omfInt32 elementSize, omfInt64* offset);
// Here n comes last, after the element size, whereas the two functions above take it before the
// type. Both are omfInt32, so exchanging them still compiles. Later elements close up over the
// removed one, which makes offsets fetched for them earlier stale.
omfErr_t OMRemoveNthArrayProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                              omfInt32 elementSize, omfInt32 n);
// Turns an offset within the value into a position in the file. The answer holds for the following
// bytes only up to the end of the segment it falls in, because a container value may be stored in
// several pieces.
omfErr_t OMGetPropertyFileOffset(omfHdl_t file, omfObject_t object, omfProperty_t prop,
                                 omfInt64 offset, omfType_t type, omfInt64* fileOffset);
omfErr_t OMGetNumPropertySegments(omfHdl_t file, omfObject_t object, omfProperty_t prop,
                                  omfType_t type, omfInt32* count);
// Gives one piece of the value at a time. Direct file access to a value that is not contiguous has
// to go through the pieces in index order, using each length to know where to move on.
omfErr_t OMGetPropertySegmentInfo(omfHdl_t file, omfObject_t object, omfProperty_t prop,
                                  omfType_t type, omfInt32 index, omfInt64* fileOffset,
                                  omfInt64* length);
// When this is true, one OMGetPropertyFileOffset call is enough to reach the whole value directly;
// otherwise the segments have to be walked.
omfErr_t OMIsPropertyContiguous(omfHdl_t file, omfObject_t object, omfProperty_t prop,
                                omfType_t type, omfBool* contiguous);
omfErr_t omfsFileGetValueAlignment(omfHdl_t file, omfUInt32* alignment);
omfErr_t omfsFileSetValueAlignment(omfHdl_t file, omfUInt32 alignment);
omfErr_t omfsObjectDelete(omfHdl_t file, omfObject_t object);

// ---- typed access ----
omfErr_t omfsReadBoolean(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfBool* data);
// Each typed pair stands for one toolkit type, and values are found by property and type. A
// property therefore has to be read with the pair that matches the one it was written with.
omfErr_t omfsWriteBoolean(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfBool data);
omfErr_t omfsReadInt8(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt8* data);
omfErr_t omfsWriteInt8(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt8 data);
omfErr_t omfsReadInt16(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt16* data);
omfErr_t omfsWriteInt16(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt16 data);
omfErr_t omfsReadInt32(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32* data);
omfErr_t omfsWriteInt32(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 data);
omfErr_t omfsReadUInt8(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfUInt8* data);
omfErr_t omfsWriteUInt8(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfUInt8 data);
omfErr_t omfsReadUInt16(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfUInt16* data);
omfErr_t omfsWriteUInt16(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfUInt16 data);
omfErr_t omfsReadUInt32(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfUInt32* data);
omfErr_t omfsWriteUInt32(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfUInt32 data);
// Delivers 16 bits, unlike the enumeration pairs below, which widen to omfInt32, so the two kinds
// of variable cannot be exchanged.
omfErr_t omfsReadCharSetType(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt16* data);
omfErr_t omfsWriteCharSetType(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt16 data);
omfErr_t omfsReadTrackType(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                           omfTrackType_t* data);
omfErr_t omfsWriteTrackType(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                            omfTrackType_t data);
omfErr_t omfsReadPhysicalMobType(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                                 omfInt16* data);
omfErr_t omfsWritePhysicalMobType(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                                  omfInt16 data);
omfErr_t omfsReadJPEGTableIDType(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                                 omfInt32* data);
omfErr_t omfsWriteJPEGTableIDType(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                                  omfInt32 data);
omfErr_t omfsReadUsageCodeType(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32* data);
omfErr_t omfsWriteUsageCodeType(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 data);
omfErr_t omfsReadArgIDType(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32* data);
omfErr_t omfsWriteArgIDType(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 data);

// Enumerations stored as signed 16 bits, delivered sign-extended.
#define OMF_ENUM16_PAIR(Name)                                                                  \
  omfErr_t omfsRead##Name(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32* data); \
  omfErr_t omfsWrite##Name(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 data);
// Each use declares a read and a write function, here omfsReadEdgeType and omfsWriteEdgeType, so a
// text search for the full names does not find them in this header. A stored 0xFFFF is delivered
// as -1, not 65535. The write function takes 32 bits, but only values from -32768 to 32767 fit
// what is stored. The macro brings its own semicolons.
OMF_ENUM16_PAIR(EdgeType)
OMF_ENUM16_PAIR(FilmType)
OMF_ENUM16_PAIR(DirectionCode)
OMF_ENUM16_PAIR(ColorSpace)
OMF_ENUM16_PAIR(TapeCaseType)
OMF_ENUM16_PAIR(TapeFormatType)
OMF_ENUM16_PAIR(VideoSignalType)
OMF_ENUM16_PAIR(FadeType)
OMF_ENUM16_PAIR(InterpKind)
OMF_ENUM16_PAIR(EditHint)
OMF_ENUM16_PAIR(PulldownKindType)
OMF_ENUM16_PAIR(PhaseFrameType)
OMF_ENUM16_PAIR(PulldownDirectionType)
OMF_ENUM16_PAIR(AttrKind)
OMF_ENUM16_PAIR(LayoutType)
#undef OMF_ENUM16_PAIR

omfErr_t omfsReadRational(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfRational_t* data);
omfErr_t omfsWriteRational(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfRational_t data);
omfErr_t omfsReadExactEditRate(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                               omfRational_t* data);
// Takes the two parts separately where the read function fills a rational. A rate of 29.97 is
// passed as 30000 and 1001, which keeps it exact.
omfErr_t omfsWriteExactEditRate(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                                omfInt32 numerator, omfInt32 denominator);
omfErr_t omfsReadUID(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfUID_t* data);
omfErr_t omfsWriteUID(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfUID_t data);
omfErr_t omfsReadTimeStamp(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                           omfTimeStamp_t* data);
omfErr_t omfsWriteTimeStamp(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                            omfTimeStamp_t data);
omfErr_t omfsReadVersionType(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                             omfVersionType_t* data);
omfErr_t omfsWriteVersionType(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                              omfVersionType_t data);
omfErr_t omfsReadProductVersionType(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                                    omfProductVersion_t* data);
omfErr_t omfsWriteProductVersionType(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                                     omfProductVersion_t data);
// No buffer size is passed, so the caller's buffer must have room for the whole tag; the same
// holds for omfsReadClassID. The string functions below take a limit instead.
omfErr_t omfsReadObjectTag(omfHdl_t file, omfObject_t obj, omfProperty_t prop, char* data);
omfErr_t omfsWriteObjectTag(omfHdl_t file, omfObject_t obj, omfProperty_t prop, const char* data);
omfErr_t omfsReadClassID(omfHdl_t file, omfObject_t obj, omfProperty_t prop, char* data);
omfErr_t omfsWriteClassID(omfHdl_t file, omfObject_t obj, omfProperty_t prop, const char* data);

// Answers the length itself and not an error code, as the other Length functions with an integer
// result do, so a caller cannot learn the cause of a failure from the result alone.
omfInt32 omfsLengthString(omfHdl_t file, omfObject_t obj, omfProperty_t prop);
omfErr_t omfsReadString(omfHdl_t file, omfObject_t obj, omfProperty_t prop, char* data,
                        omfInt32 bufSize);
omfErr_t omfsWriteString(omfHdl_t file, omfObject_t obj, omfProperty_t prop, const char* data);
omfErr_t omfsReadUniqueName(omfHdl_t file, omfObject_t obj, omfProperty_t prop, char* data,
                            omfInt32 bufSize);
omfErr_t omfsWriteUniqueName(omfHdl_t file, omfObject_t obj, omfProperty_t prop, const char* data);

// The stored key has a meaning only within the container value that holds it. To copy a reference,
// read the object and write it to the other property; copying the raw bytes would not carry the
// reference over.
omfErr_t omfsReadObjRef(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfObject_t* data);
omfErr_t omfsWriteObjRef(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfObject_t data);
omfErr_t omfsGetNthObjRefArray(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                               omfObject_t* data, omfInt32 n);
// Puts the reference at element n itself, where omfsInsertObjRefArray makes room for it among the
// others. The object comes before n in both.
omfErr_t omfsPutNthObjRefArray(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfObject_t data,
                               omfInt32 n);
// The new reference becomes element count + 1. The count is stored in 16 bits, which bounds how
// far an array can grow.
omfErr_t omfsAppendObjRefArray(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                               omfObject_t data);
omfErr_t omfsInsertObjRefArray(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfObject_t data,
                               omfInt32 n);
// Elements after n move down by one number. A loop that removes several should run from the
// highest to the lowest, or it would skip the element that moves into the freed place.
omfErr_t omfsRemoveNthObjRefArray(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 n);
omfInt32 omfsLengthObjRefArray(omfHdl_t file, omfObject_t obj, omfProperty_t prop);

omfErr_t omfsGetNthObjIndex(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                            omfObjIndexElement_t* data, omfInt32 n);
// The element is passed by const pointer, so converting its reference and numbers for storage
// leaves the caller's copy as it was.
omfErr_t omfsPutNthObjIndex(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                            const omfObjIndexElement_t* data, omfInt32 n);
omfErr_t omfsAppendObjIndex(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                            const omfObjIndexElement_t* data);
omfErr_t omfsRemoveNthObjIndex(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 n);
omfInt32 omfsLengthObjIndex(omfHdl_t file, omfObject_t obj, omfProperty_t prop);

// A read past the end delivers what there is and answers 122, with bytesRead telling how much.
// Reading 20 bytes at offset 90 of a 100-byte value gives 10 bytes and 122, so a caller that reads
// to the end has to look at bytesRead before treating 122 as a failure.
omfErr_t omfsReadVarLenBytes(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt64 offset,
                             omfInt32 size, void* data, omfUInt32* bytesRead);
omfErr_t omfsWriteVarLenBytes(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt64 offset,
                              omfInt32 size, const void* data);
omfInt64 omfsLengthVarLenBytes(omfHdl_t file, omfObject_t obj, omfProperty_t prop);

// The data kind takes part in choosing the type of the value, so reading needs the same kind that
// was used for writing. Offset and size follow the data pointer here, while the variable-length
// functions take them before it.
omfErr_t omfsReadDataValue(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                           omfDDefObj_t datakind, void* data, omfInt64 offset, omfUInt32 size,
                           omfUInt32* bytesRead);
omfErr_t omfsWriteDataValue(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                            omfDDefObj_t datakind, const void* data, omfInt64 offset,
                            omfUInt32 size);
omfInt64 omfsLengthDataValue(omfHdl_t file, omfObject_t obj, omfProperty_t prop);

omfErr_t omfsReadPosition(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfPosition_t* data);
omfErr_t omfsWritePosition(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfPosition_t data);
omfErr_t omfsReadLength(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfLength_t* data);
omfErr_t omfsWriteLength(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfLength_t data);

omfErr_t omfsGetNthAttribute(omfHdl_t file, omfObject_t obj, omfProperty_t prop, omfInt32 n,
                             omfObject_t* attribute);
omfErr_t omfsAppendAttribute(omfHdl_t file, omfObject_t obj, omfProperty_t prop,
                             omfObject_t attribute);
omfInt32 omfsNumAttributes(omfHdl_t file, omfObject_t obj, omfProperty_t prop);

// 80-bit extended floats, 10 bytes big-endian with an explicit integer bit.
void omfsDoubleToIEEE80(double value, unsigned char bytes[10]);
// The format has a 64-bit significand and a double has 53 bits, so bytes from elsewhere may be
// rounded and not come back identical. As an example, 44100 is 40 0E AC 44 followed by six zero
// bytes: exponent 16383 + 15 and the leading one bit stored in AC.
double omfsIEEE80ToDouble(const unsigned char bytes[10]);

#ifdef __cplusplus
}  // extern "C"
#endif

#ifdef __cplusplus
#include <vector>

namespace omtk {

// Every object the object-reference properties of `object` name, appended
// to `out` property by property in the container's order and each array in
// element order; properties the file has no code for are passed over, and
// so are references that resolve to nothing (noted in the debug trail).
// What a walk down an object's references visits, in one pass over the
// object's values.
omfErr_t ReferencedObjects(omfHdl_t file, omfObject_t object, std::vector<omfObject_t>& out);

// The file's container types for object references and their arrays, for
// a walk that asks for the references of many objects.
struct ReferenceTypes {
  // Null until filled in from a file; the type of a value that holds one reference key.
  CMType single = nullptr;
  // Kept apart from the single type because such a value begins with a 16-bit count, which has to
  // be read before its keys.
  CMType array = nullptr;
};
// Look the types up once before a walk and hand them to each call below. They are the container's
// own types, so they serve only the file they came from.
ReferenceTypes FileReferenceTypes(omfHdl_t file);
// Does the same work without looking the types up again. It appends and does not clear, so one
// vector used for several objects holds all their references in turn. Objects can refer to each
// other in a circle, so a caller that follows the results needs its own record of those visited.
omfErr_t ReferencedObjects(omfHdl_t file, omfObject_t object, const ReferenceTypes& types,
                           std::vector<omfObject_t>& out);

}  // namespace omtk
#endif
