// The codec registry of a session and the operation table every codec
// fills. A codec is a dispatcher that describes itself and hands over its
// operations; the registry keeps one entry per codec in two tables, by
// descriptor class (several codecs may read one class) and by codec ID
// (unique, case-sensitive). The media interface reaches a codec's
// operations only through the wrappers below.
#pragma once

#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { kCodecMsgInit = 0, kCodecMsgGetInfo = 13, kCodecMsgFillOps = 20 };

// Operation slots; 0, 13, 19 and 20 are never called.
enum {
  kCodecOpen = 1,
  kCodecCreate = 2,
  kCodecGetInfo = 3,
  kCodecPutInfo = 4,
  kCodecReadSamples = 5,
  kCodecWriteSamples = 6,
  kCodecReadLines = 7,
  kCodecWriteLines = 8,
  kCodecClose = 9,
  kCodecSetFrameNum = 10,
  kCodecGetNumChannels = 11,
  kCodecInitDescriptor = 12,
  kCodecGetSelectInfo = 14,
  kCodecImportRaw = 15,
  kCodecGetNumVarieties = 16,
  kCodecGetIndexedVariety = 17,
  kCodecSemanticCheck = 18,
  kCodecNumSlots = 21
};

// The interface version every codec must report.
enum { kCodecInterfaceVersion = 3 };

// Info types of the get-info and put-info operations.
typedef omfInt32 omfInfoType_t;
enum {
  kMediaAudioFormat = 0,
  kMediaVideoFormat = 1,
  kJPEGTables = 2,
  kCodecPrivateData = 3,
  kAudioCompressParms = 4,
  kVideoMemFormat = 5,
  kAudioMemFormat = 6,
  kMaxSampleSize = 7,
  kMediaIsContiguous = 9,
  kSampleFrameSize = 10
};

// One argument word of a call block: a pointer or a number.
typedef union {
  void* ptr;
  omfInt64 num;
} omfCodecArg_t;

typedef struct {
  void* pers;  // the codec's persistent data
  omfInt32 reserved1;
  omfFileRev_t fileRev;
  omfInt32 reserved2;
  omfCodecArg_t args[10];
} omfCodecParms_t;

typedef struct {
  const char* mdesClassID;  // descriptor class, key of the class table
  const char* dataClassID;  // media data class
  const char* codecID;      // key of the ID table
  omfInt32 rev;             // must be kCodecInterfaceVersion
  const char* dataKindNameList;
  omfFileRev_t minFileRev;
  omfBool maxFileRevIsValid;
  omfFileRev_t maxFileRev;
} omfCodecInfo_t;

struct omfCodecParms_s;
typedef omfErr_t (*omfCodecDispatchPtr_t)(omfInt32 message, omfCodecParms_t* parms);
typedef omfErr_t (*omfCodecOpPtr_t)(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file);

typedef struct {
  omfCodecDispatchPtr_t dispatchPtr;
  omfCodecOpPtr_t ops[kCodecNumSlots];
  void* persistRec;
  omfInt32 rev;
  omfInt32 type;
  const char* dataKindNameList;
  omfFileRev_t minFileRev;
  omfFileRev_t maxFileRev;
  omfBool maxFileRevIsValid;
} omfCodecRec_t;

typedef struct {
  omfBool hwAssisted;
  omfBool isNative;  // the "second flag": the codec reads this class natively
  omfBool willHandleMDES;
  omfUInt8 pad;
  omfInt32 relativeLoss;
  omfUInt32 avgBitsPerSec;
} omfCodecSelectInfo_t;

// Message arguments. Message 0: word 0 the session, word 1 out the
// persistent data. Message 13: word 0 name buffer, word 1 its size, word 2 a
// pointer to the omfCodecInfo_t to fill. Message 20: word 0 the operation
// table, word 1 the number of slots.

// ---- registry ----
omfErr_t omfmInitCodecs(omfSessionHdl_t session);
omfErr_t omfmRegisterCodec(omfSessionHdl_t session, omfCodecDispatchPtr_t dispatcher,
                           omfInt32 type);
// The entry of a codec by ID (case-sensitive); false when none is registered.
omfBool omfmCodecFindByID(omfSessionHdl_t session, const char* codecID, omfCodecRec_t* codec);
// The first codec registered for a descriptor class whose select info says
// it will handle the descriptor (the first of the class when none says so
// and `requireHandle` is false); 84 when none.
omfErr_t omfmCodecForDescriptor(omfHdl_t file, omfObject_t mdes, omfBool requireHandle,
                                omfCodecRec_t* codec);
omfErr_t omfmCodecGetInfo(const omfCodecRec_t* codec, char* name, omfInt32 nameSize,
                          omfCodecInfo_t* info);
// Frees the codecs' persistent data; the session disposes of the tables.
void omfmCodecsRelease(omfSessionHdl_t session);

// ---- operation wrappers ----
omfErr_t codecOpen(omfMediaHdl_t media);
omfErr_t codecCreate(omfMediaHdl_t media);
omfErr_t codecGetInfo(omfMediaHdl_t media, omfInfoType_t type, omfDDefObj_t mediaKind,
                      omfInt32 bufSize, void* buf);
omfErr_t codecPutInfo(omfMediaHdl_t media, omfInfoType_t type, omfDDefObj_t mediaKind,
                      omfInt32 bufSize, void* buf);
omfErr_t codecReadSamples(omfMediaHdl_t media, omfInt16 numXfers, void* xfers, omfInt32 mode);
omfErr_t codecWriteSamples(omfMediaHdl_t media, omfInt16 numXfers, void* xfers, omfInt32 mode);
omfErr_t codecReadLines(omfMediaHdl_t media, void* buffer, omfInt32 bufSize, omfInt32 numLines,
                        omfInt32* bytesRead);
omfErr_t codecWriteLines(omfMediaHdl_t media, void* buffer, omfInt32 numLines,
                         omfInt32* bytesWritten);
omfErr_t codecClose(omfMediaHdl_t media);
omfErr_t codecSetFrameNum(omfMediaHdl_t media, omfInt64 frameNum);
omfErr_t codecGetNumChannels(omfHdl_t file, omfObject_t fileMob, omfDDefObj_t mediaKind,
                             omfInt16* numChannels);
omfErr_t codecInitDescriptor(omfHdl_t file, omfObject_t mdes, const char* codecID);
omfErr_t codecImportRaw(omfHdl_t file, omfObject_t fileMob, omfHdl_t rawFile);
omfErr_t codecGetSelectInfo(omfHdl_t file, const omfCodecRec_t* codec, omfObject_t mdes,
                            omfCodecSelectInfo_t* info);

// ---- exported queries ----
omfErr_t omfmGetNumCodecs(omfSessionHdl_t session, const char* dataKindName, omfFileRev_t rev,
                          omfInt32* count);
omfErr_t omfmGetIndexedCodecInfo(omfSessionHdl_t session, const char* dataKindName,
                                 omfFileRev_t rev, omfInt32 index, omfInt32 idSize, char* codecID,
                                 omfInt32 nameSize, char* name);
omfErr_t omfmGetNumCodecVarieties(omfSessionHdl_t session, const char* codecID, omfFileRev_t rev,
                                  omfDDefObj_t mediaKind, omfInt32* count);
omfErr_t omfmGetIndexedCodecVariety(omfSessionHdl_t session, const char* codecID, omfFileRev_t rev,
                                    omfDDefObj_t mediaKind, omfInt32 index, omfInt32 bufSize,
                                    char* variety);
omfErr_t omfmCodecGetName(omfHdl_t file, const char* codecID, omfInt32 bufSize, char* name);
omfErr_t omfmIsHardwareAssistedCodec(omfHdl_t file, const char* codecID, omfObject_t mdes,
                                     omfBool* result);
omfErr_t omfmMediaGetCodecID(omfMediaHdl_t media, const char** codecID);

// The built-in codecs' dispatchers.
omfErr_t omfCodecWAVE(omfInt32 message, omfCodecParms_t* parms);
omfErr_t omfCodecAIFC(omfInt32 message, omfCodecParms_t* parms);
omfErr_t omfCodecRGBA(omfInt32 message, omfCodecParms_t* parms);
omfErr_t omfCodecCDCI(omfInt32 message, omfCodecParms_t* parms);
omfErr_t omfCodecJPEG(omfInt32 message, omfCodecParms_t* parms);
omfErr_t omfCodecTIFF(omfInt32 message, omfCodecParms_t* parms);

#ifdef __cplusplus
}  // extern "C"

#include <initializer_list>
#include <utility>

namespace omfx {
// What every built-in dispatcher answers to kCodecMsgGetInfo: its display name
// (copied to the caller's buffer, cut to its size) and its info.
omfErr_t CodecAnswerInfo(omfCodecParms_t* parms, const char* name, const omfCodecInfo_t& info);
// What every built-in dispatcher answers to kCodecMsgFillOps: its operations
// into their slots.
omfErr_t CodecFillOps(omfCodecParms_t* parms,
                      std::initializer_list<std::pair<int, omfCodecOpPtr_t>> ops);
// The channel count of a picture codec: one picture channel.
omfErr_t PictureChannels(omfCodecParms_t* parms, omfMediaHdl_t media, omfHdl_t file);
}  // namespace omfx
#endif
