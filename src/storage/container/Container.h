// The container library: objects, properties, types and values kept in one
// file with a table of contents and a label at its end. It does no input or
// output of its own and takes all its memory from a handler package (which
// it carves into TOC records itself); the package's handlers are found by
// operation name through metahandlers registered in the session.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CMSessionRec* CMSession;
typedef struct CMContainerRec* CMContainer;
typedef struct TOCObject* CMObject;
typedef CMObject CMProperty;
typedef CMObject CMType;
typedef struct TOCValueHdr* CMValue;
typedef void* CMRefCon;
typedef uint64_t CMSize;
typedef uint32_t CMCount;
typedef uint32_t CMObjectID;
typedef uint32_t CMGeneration;
typedef uint16_t CMContainerFlags;
typedef uint16_t CMContainerUseMode;
typedef uint8_t CMReference[4];
typedef int CMBoolean;

// The library's result codes: the number an error handler receives. Each
// has its message, in this order, in the library's table (CMGetErrorString).
enum CMErrorNumber {
  kCMErrHandlerMessage = 0,
  kCMErrBadIndexSize = 1,
  kCMErrNoSessionMemory = 2,
  kCMErrNoHandlerMemory = 3,
  kCMErrNewWithUpdateFlags = 4,
  kCMErrNoContainerMemory = 5,
  kCMErrNoMetahandler = 6,
  kCMErrHandlerLookUpMemory = 7,
  kCMErrNullMetahandler = 8,
  kCMErrMissingHandlers = 9,
  kCMErrNoTOCMemory = 10,
  kCMErrOpenWithUpdateFlags = 11,
  kCMErrBadMagic = 12,
  kCMErrBadVersion = 13,
  kCMErrTOCReadLength = 14,
  kCMErrNoObjectMemory = 15,
  kCMErrObjectDefinedTwice = 16,
  kCMErrNoPropertyMemory = 17,
  kCMErrInconsistentContinuation = 18,
  kCMErrNoValueMemory = 19,
  kCMErrBadValueRange = 20,
  kCMErrUndefinedObjects = 21,
  kCMErrNoConstantMemory = 22,
  kCMErrDuplicateBaseType = 23,
  kCMErrTOCWriteLength = 24,
  kCMErrGlobalNameWrongType = 25,
  kCMErrGlobalNameWriteLength = 26,
  kCMErrDuplicateGlobalName = 27,
  kCMErrObjectRedefined = 28,
  kCMErrNoGlobalNameMemory = 29,
  kCMErrNoGlobalNameLoadMemory = 30,
  kCMErrGlobalNameReadLength = 31,
  kCMErrBadGlobalNameRead = 32,
  kCMErrBadTypePassed = 33,
  kCMErrDifferentContainers2 = 34,
  kCMErrDifferentContainers3 = 35,
  kCMErrMissingMinSeed = 36,
  kCMErrMissingObject1 = 37,
  kCMErrDefineNotConverting = 38,
  kCMErrDefineOutOfRange = 39,
  kCMErrDeletedValue = 40,
  kCMErrDeletedObject = 41,
  kCMErrForeignContainer = 42,
  kCMErrNoValueDefined = 43,
  kCMErrSubvalueAlreadyDefined = 44,
  kCMErrValueOverReleased = 45,
  kCMErrDynamicValueNotReleased = 46,
  kCMErrMissingFreeSpace = 47,
  kCMErrDuplicateValueType = 48,
  kCMErrNoValueToRead = 49,
  kCMErrWriteFailed = 50,
  kCMErrWriteToGlobalName = 51,
  kCMErrOffsetBeyondEnd = 52,
  kCMErrUnknownFlags = 53,
  kCMErrMissingSeed = 54,
  kCMErrAmbiguousObject = 55,
  kCMErrNotGlobalNameObject = 56,
  kCMErrEmptyFreeList = 57,
  kCMErrNoNewValueHandler = 58,
  kCMErrUndefinedReference = 59,
  kCMErrWrongObjectKind = 60,
  kCMErrWriteReadOnly = 61,
  kCMErrProtectedObjectWrite = 62,
  kCMErrReadWriteOnly = 63,
  kCMErrMissingTOCSize = 64,
  kCMErrInconsistentTOCSize = 65,
  kCMErrTOCSizeNotPatched = 66,
  kCMErrProtectedObjectDelete = 67,
  kCMErrProtectedPropertyDelete = 68,
  kCMErrProtectedValueDelete = 69,
  kCMErrOpenAtSessionEnd = 70,
  kCMErrEmptyEmbedded = 71,
  kCMErrNoEmbeddingMemory = 72,
  kCMErrBadGeneration = 73,
  kCMErrNoReferenceMemory = 74,
  kCMErrBaseValueOutsideHandler = 75,
  kCMErrNameKindClash = 76,
  kCMErrEmbeddedModeMismatch = 77,
  kCMErrValueInUse = 78,
  kCMErrNoAllocator = 79,
  kCMErrNoOpenBufferMemory = 80,
  kCMErrMoveReadOnly = 81,
  kCMErrDeleteReadOnly = 82,
  kCMErrDefineImmediate = 83,
  kCMErrNoDynamicValueMemory = 84,
  kCMErrRecursiveHandler = 85,
  kCMErrBadBaseValue = 86,
  kCMErrNoValueMetahandler = 87,
  kCMErrNoDynamicValueMade = 88,
  kCMErrNoNameTableMemory = 89,
  kCMErrBadMetadataFormat = 90,
  kCMErrEmptyDeleteList = 91,
  kCMErrNoDataPacketMemory = 92,
  kCMErrReleasedOwnBase = 93,
  kCMErrNoUseValueMetahandler = 94,
  kCMErrMissingContainerSize = 95,
  kCMErrContainerSizeNotPatched = 96,
  kCMErrAmbiguousUpdateFlags = 97,
  kCMErrNoUpdateHandler = 98,
  kCMErrNoUpdateTarget = 99,
  kCMErrNoMetadataHandler = 100,
  kCMErrNoDataBufferMemory = 101,
  kCMErrUpdatesReadLength = 102,
  kCMErrUpdatesWriteFailed = 103,
  kCMErrNoUpdatesEnd = 104,
  kCMErrUpdatesTOCNotPatched = 105,
  kCMErrMissingNewValuesTOC = 106,
  kCMErrTooManyObjects = 107,
  kCMErrNoUpdateRecordMemory = 108,
  kCMErrUpdateNoObject = 109,
  kCMErrUpdateNoProperty = 110,
  kCMErrUpdateBadControl = 111,
  kCMErrUpdateNoValue = 112,
  kCMErrUpdateNoTarget = 113,
  kCMErrUpdateBadGeneration = 114,
  kCMErrUpdateEmptyInsert = 115,
  kCMErrUpdateInsertBeyondEnd = 116,
  kCMErrUpdateImmediateReplace = 117,
  kCMErrUpdateBaseTypeReplace = 118,
  kCMErrReferenceOtherContainer = 119,
  kCMErrGlobalNameLookUpMemory = 120,
  kCMErrFlushFailed = 121,
  kCMErrDeleteWithDynamicValues = 122,
  kCMErrNoTOCBufferMemory = 123,
  kCMErrBadTOCCode = 124,
  kCMErrTOCOutOfSync = 125,
  kCMErrTOCExpectedObject = 126,
  kCMErrTOCUnexpected = 127,
  kCMErrOffsetTooLarge = 128,
  kCMErrObjectInUse = 129,
  kCMErrObjectOverReleased = 130,
  kCMErrReferencesReadFailed = 131,
  kCMErrMissingReferences = 132,
  kCMErrZeroReferenceKey = 133,
  kCMErrNoReferenceRecordMemory = 134,
  kCMErrBadGlobalName = 135,
  kCMErrReferenceKeyNotObjectID = 136,
  kCMErrorCount
};

// Generic handler address; each operation casts it to its own signature.
typedef void (*CMHandlerAddr)(void);
typedef CMHandlerAddr (*CMMetaHandler)(CMContainer container, const char* operationType);

// Use flags of CMOpenContainer / CMOpenNewContainer.
enum {
  kCMReading = 0x0001,
  kCMWriting = 0x0002,
  kCMReuseFreeSpace = 0x0004,  // update in place
  kCMUpdateByAppend = 0x0008,
  kCMUpdateTarget = 0x0010,
  kCMConverting = 0x0020
};

// ---- session handlers ("Apple:ReportError", "Apple:AllocMemory", ...) ----
typedef void (*CMErrorHandler)(CMSession session, CMContainer container, int32_t errorNumber,
                               const char* const* inserts, int32_t insertCount);
typedef void* (*CMAllocHandler)(CMContainer container, size_t size);
typedef void (*CMFreeHandler)(CMContainer container, void* block);
typedef void (*CMFreeCtrMemoryHandler)(CMContainer container);

// ---- container handlers, in table order ----
typedef CMRefCon (*CMOpenStreamHandler)(CMRefCon attributes, const char* mode);
typedef void (*CMCloseStreamHandler)(CMRefCon refCon);
typedef int (*CMFlushStreamHandler)(CMRefCon refCon);
typedef int (*CMSetPosStreamHandler)(CMRefCon refCon, CMSize position, int origin);
typedef CMSize (*CMGetPosStreamHandler)(CMRefCon refCon);
typedef CMSize (*CMReadStreamHandler)(CMRefCon refCon, void* buffer, CMSize elementSize,
                                      CMSize count);  // answers bytes
typedef CMSize (*CMWriteStreamHandler)(CMRefCon refCon, const void* buffer, CMSize elementSize,
                                       CMSize count);  // answers elements
typedef int (*CMEofStreamHandler)(CMRefCon refCon);
typedef int (*CMTruncateStreamHandler)(CMRefCon refCon, CMSize size);
typedef CMSize (*CMSizeStreamHandler)(CMRefCon refCon);
typedef void (*CMReadLabelHandler)(CMRefCon refCon, uint8_t magic[8], uint16_t* flags,
                                   uint16_t* bufferSize, uint16_t* major, uint16_t* minor,
                                   CMSize* tocOffset, CMSize* tocSize);
typedef void (*CMWriteLabelHandler)(CMRefCon refCon, const uint8_t magic[8], uint16_t flags,
                                    uint16_t bufferSize, uint16_t major, uint16_t minor,
                                    CMSize tocOffset, CMSize tocSize);
typedef CMValue (*CMReturnParentValueHandler)(CMRefCon refCon);
typedef const char* (*CMReturnContainerNameHandler)(CMRefCon refCon);
typedef CMType (*CMTargetTypeHandler)(CMRefCon refCon);
typedef void (*CMExtractDataHandler)(CMRefCon refCon, const void* containerBytes, int size,
                                     void* value);
typedef void (*CMFormatDataHandler)(CMRefCon refCon, void* containerBytes, int size,
                                    const void* value);
// Optional. Called when closing a container that was written has put its
// last byte (the label) and flushed: the stream may now make the new file
// the one its name stands for. Answers 0, or nonzero when it could not
// (error 121 is reported). A stream closed without it, after an abort or a
// failed close, must leave what its name stood for as it was.
typedef int (*CMCommitStreamHandler)(CMRefCon refCon);

// ---- dynamic-value handlers ----
typedef const char* (*CMMetaDataHandler)(CMType type);
typedef CMBoolean (*CMNewValueHandler)(CMValue value, CMType type, const void* dataPacket);
typedef CMMetaHandler (*CMUseValueHandler)(CMValue value, CMType type, CMRefCon* refCon);
typedef CMSize (*CMValueSizeHandler)(CMValue value);
typedef CMSize (*CMValueReadHandler)(CMValue value, void* buffer, CMSize offset, CMCount count);
typedef void (*CMValueWriteHandler)(CMValue value, const void* buffer, CMSize offset,
                                    CMCount count);
typedef void (*CMValueDeleteHandler)(CMValue value, CMSize offset, CMSize count);
typedef void (*CMValueInfoHandler)(CMValue value, CMContainer* container, CMObject* object,
                                   CMProperty* property, CMType* type, CMGeneration* generation);
typedef void (*CMValueReleaseHandler)(CMValue value);

// Operation type names asked of the metahandlers.
#define CMErrorOpType "Apple:ReportError"
#define CMAllocOpType "Apple:AllocMemory"
#define CMFreeOpType "Apple:FreeMemory"
#define CMFreeCtrMemoryOpType "Apple:FreeCtrMemory"
#define CMOpenOpType "Apple:OpenStream"
#define CMCloseOpType "Apple:CloseStream"
#define CMFlushOpType "Apple:FlushStream"
#define CMSeekOpType "Apple:SetPosStream"
#define CMTellOpType "Apple:GetPosStream"
#define CMReadOpType "Apple:ReadStream"
#define CMWriteOpType "Apple:WriteStream"
#define CMEofOpType "Apple:EofStream"
#define CMTruncOpType "Apple:TruncateStream"
#define CMSizeOpType "Apple:SizeStream"
#define CMReadLblOpType "Apple:ReadLabel"
#define CMWriteLblOpType "Apple:WriteLabel"
#define CMParentOpType "Apple:ReturnParentValue"
#define CMContainerOpName "Apple:ReturnContainerName"
#define CMTargetTypeOpType "Apple:TargetContainerDynamicValueType"
#define CMExtractOpType "Apple:ExtractData"
#define CMFormatOpType "Apple:FormatData"
#define CMCommitOpType "Montaq:CommitStream"
#define CMDefineMetaDataOpType "Apple:DefineMetaData"
#define CMNewValueOpType "Apple:NewValue"
#define CMUseValueOpType "Apple:UseValue"
#define CMGetValueSizeOpType "Apple:CMGetValueSize"
#define CMReadValueDataOpType "Apple:CMReadValueData"
#define CMWriteValueDataOpType "Apple:CMWriteValueData"
#define CMDeleteValueDataOpType "Apple:CMDeleteValueData"
#define CMGetValueInfoOpType "Apple:CMGetValueInfo"
#define CMReleaseValueOpType "Apple:CMReleaseValue"

// ---- session ----
CMSession CMStartSession(CMMetaHandler sessionMetaHandler, CMRefCon callerReference);
void CMEndSession(CMSession session, CMBoolean closeContainers);
void CMAbortSession(CMSession session);
CMMetaHandler CMSetMetaHandler(CMSession session, const char* typeName, CMMetaHandler handler);
CMMetaHandler CMGetMetaHandler(CMSession session, const char* typeName);
CMRefCon CMGetSessionRefCon(CMSession session);
char* CMGetErrorString(char* buffer, size_t maxLength, int32_t errorNumber,
                       const char* const* inserts, int32_t insertCount);
// Expands "^n" inserts of `text` in place; `text` holds at least maxLength + 1 bytes.
void ExpandErrorInserts(char* text, size_t maxLength, const char* const* inserts,
                        int32_t insertCount);
const char* GetContainerNameForError(CMContainer container);
void* SessionAllocate(CMContainer container, size_t size, CMSession session);
void SessionFree(CMContainer container, void* block, CMSession session);
// Reports a handler's own failure as error 0 with the expanded message.
void ReportHandlerError(CMSession session, const char* messageTemplate, const char* const* inserts,
                        int32_t insertCount);

// ---- containers ----
// When an open answers none, the stream reference (attributes) stays with the
// caller, opened or not; once a container is open, closing or aborting it
// releases the stream through its CloseStream handler.
CMContainer CMOpenContainer(CMSession session, CMRefCon attributes, const char* typeName,
                            CMContainerUseMode useFlags);
CMContainer CMOpenNewContainer(CMSession session, CMRefCon attributes, const char* typeName,
                               CMContainerUseMode useFlags, CMGeneration generation,
                               CMContainerFlags containerFlags, ...);
void CMCloseContainer(CMContainer container);
void CMAbortContainer(CMContainer container);
void MarkOldFormatContainer(CMContainer container);
CMSession CMGetSession(CMContainer container);
// The slot where the handler package hangs a container's small-block pool.
void** CMGetContainerPoolSlot(CMContainer container);
uint32_t CMGetValueAlignment(CMContainer container);
void CMSetValueAlignment(CMContainer container, uint32_t alignment);

// ---- objects, types and properties ----
CMObject CMNewObject(CMContainer container);
CMObject CMGetNextObject(CMContainer container, CMObject currObject);
CMProperty CMGetNextObjectProperty(CMObject object, CMProperty currProperty);
CMContainer CMGetObjectContainer(CMObject object);
CMObjectID CMGetObjectID(CMObject object);
const char* CMGetGlobalName(CMObject object);
CMType CMRegisterType(CMContainer container, const char* name);
CMProperty CMRegisterProperty(CMContainer container, const char* name);
CMType CMGetNextType(CMContainer container, CMType currType);
CMProperty CMGetNextProperty(CMContainer container, CMProperty currProperty);
CMBoolean CMIsType(CMObject object);
CMBoolean CMIsProperty(CMObject object);
void CMReleaseObject(CMObject object);
void CMDeleteObject(CMObject object);
void CMDeleteObjectProperty(CMObject object, CMProperty property);

// ---- values ----
CMCount CMCountValues(CMObject object, CMProperty property, CMType type);
CMValue CMUseValue(CMObject object, CMProperty property, CMType type);
CMValue CMGetNextValue(CMObject object, CMProperty property, CMValue currValue);
CMValue CMNewValue(CMObject object, CMProperty property, CMType type, ...);
CMSize CMGetValueSize(CMValue value);
CMSize CMReadValueData(CMValue value, void* buffer, CMSize offset, CMCount maxSize);
void CMWriteValueData(CMValue value, const void* buffer, CMSize offset, CMCount size);
void CMDefineValueData(CMValue value, CMSize offset, CMCount size);
void CMDeleteValueData(CMValue value, CMSize offset, CMSize size);
CMSize CMGetValueDataOffset(CMValue value, CMSize offset, uint16_t* failure);
void CMGetValueInfo(CMValue value, CMContainer* container, CMObject* object, CMProperty* property,
                    CMType* type, CMGeneration* generation);
CMCount CMReleaseValue(CMValue value);
// A value's data segments, for callers that reach media bytes in the file directly.
CMCount CMCountValueSegments(CMValue value);
CMBoolean CMGetValueSegment(CMValue value, CMCount n, CMSize* fileOffset, CMSize* length,
                            CMBoolean* immediate);
// Calls of a dynamic-value handler on the value below its layer.
CMValue CMGetBaseValue(CMValue value);
CMRefCon CMGetValueRefCon(CMValue value);

// ---- references ----
uint8_t* CMNewReference(CMValue value, CMObject referencedObject, CMReference theReferenceData);
uint8_t* CMSetReference(CMValue value, CMObject referencedObject, CMReference theReferenceData);
CMObject CMGetReferencedObject(CMValue value, const CMReference theReferenceData);

#ifdef __cplusplus
}
#endif
