/* The host service table entry by entry: the type of each of the 94 slots
 * of MQHostTable and the records they pass. A plug-in casts entries[i] to
 * the type named here before calling; the host fills each slot with a
 * function of exactly this type (checked when it compiles).
 *
 * Rules: the effect the host passed with the call comes first wherever an
 * entry concerns an effect; 16-bit arguments are int16_t; anything that may
 * carry an address is pointer-sized; a buffer the host writes into comes
 * with its capacity in bytes where its size is not fixed by the record.
 * Texts are null-terminated UTF-8 and at most 255 bytes before the
 * terminator (longer ones are refused with -50). Objects (pixel maps, sound
 * handles, movies) are the host's: an address the host did not hand out is
 * refused with -50, never followed.
 *
 * Entries that answer a status answer 0 or an error number; the number of
 * the last failure stays readable through entry 59 until the next call. A
 * slot the host does not provide answers kMQHostNotProvided. */
#ifndef MQ_PLUGIN_ABI_MQHOSTENTRIES_H
#define MQ_PLUGIN_ABI_MQHOSTENTRIES_H

#include <stddef.h>
#include <stdint.h>

#include "plugin_abi/MQEffectPlugin.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kMQHostNotProvided 1054   /* the entry is not provided */
#define kMQHostEffectRefused 3000 /* the effect refused the parameter operation */
#define kMQHostBadParameter (-50) /* an argument out of range, an unknown object */
#define kMQHostOutOfMemory (-108) /* also: callbacks nested deeper than 100 */
#define kMQHostCodecNotOpen (-3000)
#define kMQHostMaxNesting 100
#define kMQHostMessageBytes 1024    /* entry 62's message, terminator included */
#define kMQHostSettingsNamesBytes 255 /* entry 28's text block, terminator included */
#define kMQHostMaxText 255          /* names and labels, terminator excluded */

/* The entries the SDK does not call, by name (MQEffectPlugin.h names the
 * others). Reserved slots answer kMQHostNotProvided. */
enum {
  kMQHostCreateParameterControl = 1,
  kMQHostGetParameterControlWindow = 4,
  kMQHostGetLocalTimeValue = 5,
  kMQHostGetLocalTime = 6,
  kMQHostMakeLocalTimeValue = 7,
  kMQHostGetProjectSettingsPair = 8,
  kMQHostGetFrameRect = 11,
  kMQHostGetDisplayName = 14,
  kMQHostNewPixMap = 17,
  kMQHostMarkAlphaDirty = 19,
  kMQHostApplyChannelTables = 20,
  kMQHostWarp = 21,
  kMQHostFillColor = 23,
  kMQHostMatte = 24,
  kMQHostBoxFilterSum = 25,
  kMQHostDescribeBuffer = 26,
  kMQHostGetSettingsNames = 28,
  kMQHostFindTrackByLabel = 29,
  kMQHostGetPixelWorld = 30,
  kMQHostLockBuffer = 31,
  kMQHostUnlockBuffer = 32,
  kMQHostCheckAbort = 33,
  kMQHostGetEffectLength = 34,
  kMQHostGetRenderInfo = 35,
  kMQHostDeinterlaceCopy = 36,
  kMQHostSwapFieldDominance = 37,
  kMQHostCopyField = 38,
  kMQHostCopyChannel = 39,
  kMQHostReserved40 = 40,
  kMQHostConvertSound = 41,
  kMQHostMixSound = 42,
  kMQHostSetControlAttribute = 43,
  kMQHostSetParameterWidgetID = 44,
  kMQHostControlEvent = 45,
  kMQHostEditKeyFrame = 46,
  kMQHostFindKeyFrameTime = 47,
  kMQHostMakeTimeValue = 48,
  kMQHostCopyPixMapRect = 49,
  kMQHostGetAttributeRecord = 50,
  kMQHostReserved51 = 51,
  kMQHostMixPixMaps = 52,
  kMQHostGetParameterInfo = 53,
  kMQHostSetAlphaMap = 54,
  kMQHostGetAlphaMap = 55,
  kMQHostCopyThroughMatte = 56,
  kMQHostSetObjectAttribute = 57,
  kMQHostGetObjectAttribute = 58,
  kMQHostResample = 60,
  kMQHostLimit = 61,
  kMQHostShowMessage = 62,
  kMQHostIsOnFirstRow = 63,
  kMQHostReserved64 = 64,
  kMQHostGetPixelAspectRatio = 65,
  kMQHostGetSettingsBit0 = 66,
  kMQHostGetSettingsBit1 = 67,
  kMQHostSetFieldMode = 68,
  kMQHostLockPixels = 69,
  kMQHostUnlockPixels = 70,
  kMQHostGetPlanarFormat = 71,
  kMQHostGetSharedValue = 72,
  kMQHostSetSharedValue = 73,
  kMQHostAllocPlanarBuffer = 74,
  kMQHostDecodeToPlanar = 75,
  kMQHostConvertColor = 76,
  kMQHostMixWithColor = 77,
  kMQHostTintThroughMatte = 78,
  kMQHostCopyPixMapContents = 79,
  kMQHostBlendThroughMask = 80,
  kMQHostMatchPixMapFormat = 81,
  kMQHostRectToFieldLines = 82,
  kMQHostScaleAlpha = 83,
  kMQHostFillRect = 84,
  kMQHostStretchRect = 85,
  kMQHostShadow = 86,
  kMQHostInvertPixMap = 87,
  kMQHostMultiplyByMatte = 88,
  kMQHostFillAlphaRamp = 89,
  kMQHostSetPixMapFormat = 90,
  kMQHostShowDebugPicture = 91,
  kMQHostCloseDebugWindow = 92,
  kMQHostRedrawDebugWindow = 93
};

/* Rectangles as the pixel services take them. */
typedef struct MQRect {
  int16_t top, left, bottom, right;
} MQRect;
typedef struct MQFloatRect {
  float left, top, right, bottom;
} MQFloatRect;
typedef struct MQPoint {
  int16_t v, h;
} MQPoint;

/* A colour for the pixel services: the pixel format code it is meant for
 * (5 for 32-bit red, green, blue; a planar format for Y, Cb, Cr; 3 for
 * grey), then three 16-bit components of which the high byte counts. */
typedef struct MQColorRecord {
  uint32_t format;
  uint16_t component[3];
  uint16_t pad;
} MQColorRecord;

/* A time in the effect: a count and its rate. */
typedef struct MQTimeValue {
  int32_t count;
  int32_t numerator, denominator;
} MQTimeValue;

/* The effect's attribute record of kind 1 (and the override record of
 * entry 10): horizontal and vertical scale in 16.16, the rectangle, the
 * field word and word 18. */
typedef struct MQAttributeRecord {
  int32_t horizontalScale, verticalScale;
  int16_t top, left, bottom, right;
  int16_t fieldWord;
  int16_t word18;
  int32_t word20;
} MQAttributeRecord;

/* Entry 35. */
typedef struct MQRenderInfo {
  int32_t localTime;
  int32_t fieldValue;
  int32_t horizontalScale, verticalScale; /* output / reference, 16.16 */
  int32_t zero[4];
  int16_t fieldWord; /* word 16 of the attribute record */
  int16_t pad0;
  int32_t formatPair; /* settings word 60 << 16 | settings word 64 */
  void* compressionInstance;
  int16_t word18; /* word 18 of the attribute record */
  int16_t videoValue;
  int32_t setting44;
  int16_t setting48;
  int16_t setting50; /* 0 unless the effect takes any number of inputs */
  int16_t setting52;
  int16_t pad1;
} MQRenderInfo;

/* Entry 27: twelve words, see the host's documentation of the input
 * description (length, edit rate, track flags, the render kind and count
 * queries). */
typedef struct MQInputDescription {
  int32_t word[12];
} MQInputDescription;

/* Entry 26, kind 2. */
typedef struct MQSoundRecord {
  int32_t byteCount;
  uint32_t sampleRate; /* 16.16 */
  int16_t sampleSize;
  int16_t channelCount;
  int16_t compressionID;
  int16_t reserved;
  uint32_t dataFormat;
} MQSoundRecord;

/* Entry 28. */
typedef struct MQSettingsNamesRecord {
  int32_t trackCount;
  int32_t trackIndex;
  char label[64];
  int32_t firstMarked; /* word 18 */
  int32_t lastMarked;  /* word 19 */
} MQSettingsNamesRecord;

/* Entry types, by index. */
typedef int32_t (*MQHostDefineParameterProc)(MQEffectRef, const char* name, int16_t type,
                                             int16_t controlID, const void* value,
                                             const void* aux1, const void* aux2); /* 0, 1 */
typedef int32_t (*MQHostGetParameterValueProc)(MQEffectRef, const char* name, int32_t time,
                                               void* buffer, int32_t capacity); /* 2 */
typedef int32_t (*MQHostSetParameterValueProc)(MQEffectRef, const char* name, int32_t time,
                                               const void* value, int32_t size); /* 3 */
typedef int32_t (*MQHostGetControlProc)(MQEffectRef, const char* name, MQControlRef* out); /* 4 */
typedef int32_t (*MQHostTimeValueProc)(MQEffectRef, MQTimeValue* out);  /* 5, 7 */
typedef int32_t (*MQHostEffectProc)(MQEffectRef);                      /* 6, 13, 34, 63 */
typedef int32_t (*MQHostWordPairProc)(MQEffectRef, int32_t* first, int32_t* second); /* 8, 9, 65 */
typedef intptr_t (*MQHostFetchInputProc)(MQEffectRef, int32_t input, int16_t kind,
                                         int16_t* inOutKind, int32_t time, int32_t value,
                                         const MQAttributeRecord* override); /* 10 */
typedef int32_t (*MQHostGetFrameRectProc)(MQEffectRef, intptr_t ignored, int32_t out[4]); /* 11 */
typedef int32_t (*MQHostSetTrackAttributeProc)(MQEffectRef, int16_t kind, int16_t code,
                                               intptr_t value); /* 12 */
typedef int32_t (*MQHostGetDisplayNameProc)(MQEffectRef, char* buffer, int32_t capacity); /* 14 */
typedef void* (*MQHostNewBlockProc)(MQEffectRef, int32_t size);                         /* 15 */
typedef int32_t (*MQHostDisposeProc)(void* object);                                     /* 16, 18 */
typedef MQPixMapRef (*MQHostNewPixMapProc)(int16_t kind, int32_t width, int32_t height,
                                           intptr_t reserved); /* 17 */
typedef int32_t (*MQHostPixMapProc)(MQPixMapRef);               /* 19, 69, 70, 87, 91 */
typedef int32_t (*MQHostDescribeBufferProc)(int16_t kind, void* object, void* out); /* 26 */
typedef int32_t (*MQHostDescribeInputProc)(MQEffectRef, int16_t input, int32_t time,
                                           MQInputDescription* out); /* 27 */
typedef int32_t (*MQHostGetSettingsNamesProc)(MQEffectRef, char** text, MQSettingsNamesRecord* out,
                                              int32_t flags); /* 28 */
typedef int32_t (*MQHostFindTrackByLabelProc)(MQEffectRef, const char* label,
                                              int32_t* index); /* 29 */
typedef void* (*MQHostPixelWorldProc)(MQEffectRef, MQPixMapRef);           /* 30 */
typedef uint8_t* (*MQHostLockBufferProc)(int16_t kind, void* object);      /* 31 */
typedef int32_t (*MQHostUnlockBufferProc)(int16_t kind, void* object);     /* 32 */
typedef int32_t (*MQHostPlainProc)(void); /* 33, 40, 51, 59, 64, 71, 93 */
typedef int32_t (*MQHostGetRenderInfoProc)(MQEffectRef, MQRenderInfo* out); /* 35 */
typedef int32_t (*MQHostConvertSoundProc)(void* source, void* destination, int16_t fromKind,
                                          int16_t toKind); /* 41 */
typedef int32_t (*MQHostSetControlAttributeProc)(MQEffectRef, const char* name,
                                                 int16_t controlID, int16_t attribute,
                                                 intptr_t value); /* 43 */
typedef int32_t (*MQHostSetWidgetIDProc)(MQEffectRef, const char* name, int16_t widgetID); /* 44 */
typedef int32_t (*MQHostControlEventProc)(MQEffectRef, int16_t controlID, int32_t event,
                                          int32_t a, int32_t b); /* 45 */
typedef int32_t (*MQHostEditKeyFrameProc)(MQEffectRef, const char* name, int32_t kind,
                                          const void* value, int32_t size); /* 46 */
typedef int32_t (*MQHostFindKeyFrameTimeProc)(MQEffectRef, const char* name, int32_t time,
                                              int32_t flags); /* 47 */
typedef int32_t (*MQHostMakeTimeValueProc)(MQEffectRef, int32_t count, MQTimeValue* out); /* 48 */
typedef int32_t (*MQHostGetAttributeRecordProc)(MQEffectRef, int32_t out[6]);             /* 50 */
typedef int32_t (*MQHostGetParameterInfoProc)(MQEffectRef, int16_t kind, const char* name,
                                              void* out); /* 53 */
typedef int32_t (*MQHostSetAlphaMapProc)(MQPixMapRef alpha, MQPixMapRef map); /* 54 */
typedef MQPixMapRef (*MQHostGetAlphaMapProc)(MQPixMapRef);                   /* 55 */
typedef int32_t (*MQHostSetObjectAttributeProc)(int16_t objectKind, void* object,
                                                int16_t attribute, intptr_t value); /* 57 */
typedef int32_t (*MQHostGetObjectAttributeProc)(int16_t objectKind, void* object,
                                                int16_t attribute, intptr_t* out); /* 58 */
typedef int32_t (*MQHostShowMessageProc)(const char* text1, const char* text2, const char* text3,
                                         const char* text4); /* 62 */
typedef int32_t (*MQHostSettingsBitProc)(MQEffectRef, int16_t* out); /* 66, 67 */
typedef int32_t (*MQHostPixMapValueProc)(MQPixMapRef, int32_t value); /* 68, 74 */
typedef intptr_t (*MQHostGetSharedValueProc)(void);                   /* 72 */
typedef int32_t (*MQHostSetSharedValueProc)(MQEffectRef, intptr_t value); /* 73 */
typedef int32_t (*MQHostDecodeToPlanarProc)(MQEffectRef, int16_t sizeCode, MQPixMapRef source,
                                            MQPixMapRef destination); /* 75 */
typedef int32_t (*MQHostCloseDebugWindowProc)(int16_t keep); /* 92 */

/* The pixel services. Levels are percentages passed by address. */
typedef int32_t (*MQHostApplyChannelTablesProc)(MQPixMapRef source, const uint8_t* red,
                                                const uint8_t* green, const uint8_t* blue,
                                                const uint8_t* alpha,
                                                MQPixMapRef destination); /* 20 */
typedef int32_t (*MQHostWarpProc)(const float* rows, const float* columns, int32_t rowCount,
                                  int32_t columnCount, int32_t bilinear, intptr_t reserved,
                                  MQPixMapRef source, MQPixMapRef destination); /* 21 */
typedef int32_t (*MQHostCompositeOverProc)(MQPixMapRef destination, MQPixMapRef source,
                                           int16_t* resultHolder); /* 22 */
typedef int32_t (*MQHostFillColorProc)(MQPixMapRef, int32_t c1, int32_t c2, int32_t c3,
                                       int32_t alpha); /* 23 */
typedef int32_t (*MQHostMatteProc)(MQPixMapRef, const float* size, int32_t value, int32_t mode,
                                   int32_t halfVertical, const MQRect* rect); /* 24, 25 */
typedef int32_t (*MQHostTwoMapsValueProc)(MQPixMapRef source, MQPixMapRef destination,
                                          int32_t value); /* 36, 81 */
typedef int32_t (*MQHostTwoMapsProc)(MQPixMapRef a, MQPixMapRef b); /* 37, 79 */
typedef int32_t (*MQHostCopyFieldProc)(MQPixMapRef source, MQPixMapRef destination,
                                       int32_t sourceField, int32_t destinationField); /* 38 */
typedef int32_t (*MQHostCopyChannelProc)(MQPixMapRef source, int32_t channel,
                                         MQPixMapRef destination); /* 39 */
typedef int32_t (*MQHostMixSoundProc)(MQHandleRef first, MQHandleRef second); /* 42 */
typedef int32_t (*MQHostCopyRectProc)(MQPixMapRef source, MQPixMapRef destination,
                                      const MQRect* sourceRect,
                                      const MQRect* destinationRect); /* 49, 85 */
typedef int32_t (*MQHostMixPixMapsProc)(MQPixMapRef first, MQPixMapRef second, const float* level,
                                        MQPixMapRef destination); /* 52 */
typedef int32_t (*MQHostCopyThroughMatteProc)(MQPixMapRef a, MQPixMapRef b, MQPixMapRef matte,
                                              MQPixMapRef destination, intptr_t reserved1,
                                              intptr_t reserved2, const MQPoint* offset); /* 56 */
typedef int32_t (*MQHostResampleProc)(MQPixMapRef destination, MQPixMapRef source,
                                      const MQFloatRect* rect); /* 60 */
typedef int32_t (*MQHostLimitProc)(MQPixMapRef, int32_t chromaLimit, int32_t lumaLimit); /* 61 */
typedef int32_t (*MQHostConvertColorProc)(const MQColorRecord* source,
                                          MQColorRecord* destination); /* 76 */
typedef int32_t (*MQHostMixWithColorProc)(MQPixMapRef source, MQPixMapRef destination,
                                          const MQColorRecord* color, int32_t alphaFlag,
                                          const float* level); /* 77 */
typedef int32_t (*MQHostTintThroughMatteProc)(MQPixMapRef source, MQPixMapRef destination,
                                              MQPixMapRef matte, const MQColorRecord* color,
                                              int32_t alphaFlag); /* 78 */
typedef int32_t (*MQHostBlendThroughMaskProc)(MQPixMapRef destination, MQPixMapRef source,
                                              MQPixMapRef mask, int16_t* resultHolder); /* 80 */
typedef int32_t (*MQHostRectToFieldLinesProc)(MQPixMapRef, const MQRect* in, MQRect* out); /* 82 */
typedef int32_t (*MQHostScaleAlphaProc)(MQPixMapRef, const float* level);            /* 83 */
typedef int32_t (*MQHostFillRectProc)(MQPixMapRef, const MQColorRecord* color,
                                      const MQRect* rect); /* 84 */
typedef int32_t (*MQHostShadowProc)(MQPixMapRef, MQPixMapRef shape, int32_t dx, int32_t dy,
                                    const MQColorRecord* color, const float* softness,
                                    const float* opacity); /* 86 */
typedef int32_t (*MQHostMultiplyByMatteProc)(MQPixMapRef matte, MQPixMapRef map,
                                             int32_t invert); /* 88 */
typedef int32_t (*MQHostFillAlphaRampProc)(MQPixMapRef, const MQRect* rect, int32_t start,
                                           int32_t end, int32_t mode); /* 89 */
typedef int32_t (*MQHostSetPixMapFormatProc)(MQPixMapRef,
                                             const MQBufferDescriptor* wanted); /* 90 */

#ifdef __cplusplus
}
static_assert(sizeof(MQAttributeRecord) == 24, "the attribute record is 24 bytes");
static_assert(offsetof(MQAttributeRecord, fieldWord) == 16 &&
                  offsetof(MQAttributeRecord, word18) == 18,
              "field word at 16, word 18 at 18");
static_assert(offsetof(MQRenderInfo, fieldWord) == 32 && offsetof(MQRenderInfo, formatPair) == 36,
              "render information up to byte 40 as plug-ins know it");
static_assert(offsetof(MQRenderInfo, compressionInstance) == 40 &&
                  sizeof(((MQRenderInfo*)0)->compressionInstance) == sizeof(void*),
              "the compression instance is pointer-sized at 40");
static_assert(offsetof(MQRenderInfo, word18) == 48 && offsetof(MQRenderInfo, setting52) == 60 &&
                  sizeof(MQRenderInfo) == 64,
              "the later fields follow at 48-60");
static_assert(sizeof(MQInputDescription) == 48, "twelve words");
static_assert(sizeof(MQSoundRecord) == 20, "the sound record is 20 bytes");
static_assert(offsetof(MQSettingsNamesRecord, label) == 8 &&
                  offsetof(MQSettingsNamesRecord, firstMarked) == 72,
              "label at byte 8, words 18 and 19 after it");
static_assert(sizeof(MQColorRecord) == 12 && sizeof(MQTimeValue) == 12 && sizeof(MQRect) == 8,
              "plain records");
#endif

#endif
