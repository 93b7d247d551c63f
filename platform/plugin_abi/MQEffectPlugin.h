/* Effect plug-ins (type 'NLFI', maker 'MNTQ'): the selectors the program
 * sends them through the component call block, the capabilities it asks
 * with can-do, the records it passes, and the host service table a plug-in
 * calls back through. Every slot is pointer-sized; nothing here is stored
 * in a file. */
#ifndef MQ_PLUGIN_ABI_MQEFFECTPLUGIN_H
#define MQ_PLUGIN_ABI_MQEFFECTPLUGIN_H

#include <stddef.h>
#include <stdint.h>

#include "plugin_abi/MQComponent.h"
#include "plugin_abi/MQEffectComponent.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kMQEffectPluginType MQ_FOURCC('N', 'L', 'F', 'I')
/* Subtypes: one video input, one sound input, a video or sound transition,
 * any number of video inputs (the composition). */
#define kMQPluginOneInput MQ_FOURCC('1', 'I', 'N', 'P')
#define kMQPluginOneSoundInput MQ_FOURCC('1', 'I', 'N', 'S')
#define kMQPluginTransition MQ_FOURCC('T', 'R', 'N', 'S')
#define kMQPluginSoundTransition MQ_FOURCC('S', 'T', 'R', 'N')
#define kMQPluginManyInputs MQ_FOURCC('N', 'I', 'N', 'P')

typedef struct MQEffect_* MQEffectRef;
typedef struct MQPixMap_* MQPixMapRef;
typedef struct MQHandle_* MQHandleRef;
typedef struct MQControl_* MQControlRef;

/* Selectors (slots in order; effect and host table first). */
enum {
  kMQSetup = 10000,            /* effect, table */
  kMQRenderVideo = 10001,      /* effect, table */
  kMQParameterChanged = 10002, /* effect, table, change code, value */
  kMQSettingsEvent =
      10003,          /* effect, table, const MQPreviewRect*, const MQEventRecord* (may be null) */
  kMQPreview = 10004, /* effect, table, rect, code, value, flags, MQPixMapRef dest */
  kMQRenderSound = 10005, /* effect, table */
  kMQPlayPreview = 10006, /* effect, table, first, second */
  kMQDefinePages = 10007  /* effect, table */
};

/* Capabilities (asked with can-do only). */
enum {
  kMQCapOwnPreview = 20003,  /* the plug-in draws its own preview: no 10004 */
  kMQCapVideoInputs = 20004, /* answers the most video inputs it takes */
  kMQCapSoundInputs = 20005, /* answers the most sound inputs it takes */
  kMQCapRenderFlag = 20007,
  kMQCapBand = 20008 /* a band effect: no change broadcast on each set */
};

/* Change codes of 10002. */
enum {
  kMQChangeParameter = 2,
  kMQChangePage = 3,
  kMQChangeTime = 4,
  kMQChangeQuality = 5,
  kMQChangeMissingParameter = 6,
  kMQChangePageReset = 11,
  kMQChangeDialog = 22
};

/* Parameter types 1..9; fixed sizes in bytes (0: given by the caller). */
enum {
  kMQParamLong = 1,
  kMQParamFloat = 2,
  kMQParamText = 3,
  kMQParamBool = 4,
  kMQParamColour = 5,
  kMQParamPoint = 6,
  kMQParamRect = 7,
  kMQParamBlock = 8,
  kMQParamDouble = 9
};
#define MQ_PARAM_SIZES \
  { 0, 4, 4, 0, 1, 6, 8, 12, 0, 8 }

typedef struct MQPreviewRect {
  int32_t left, right, top, bottom;
} MQPreviewRect;

enum { kMQEventMouseDown = 1, kMQEventKeyDown = 3 };
enum { kMQModifierControl = 0x1000, kMQModifierShift = 0x200 };
typedef struct MQEventRecord {
  int16_t what;
  int16_t modifiers;
  int32_t character;
  int32_t h, v;
} MQEventRecord;

/* The host service table: 94 entries in a frozen order, called with the C
 * convention and the effect first. The media engine fills it and gives each
 * effect its address; entries take and answer pointer-sized values wherever
 * an address may pass. A slot is typed where it is called; here each is a
 * plain function address. */
typedef void (*MQHostProc)(void);
#define MQ_HOST_ENTRY_COUNT 94
#define MQ_HOST_TABLE_COUNT 92 /* the count word, as plug-ins expect it */
#define MQ_HOST_TABLE_VERSION 0x00010500

typedef struct MQHostTable {
  int32_t count; /* written, never read back */
  int32_t version;
  MQHostProc entries[MQ_HOST_ENTRY_COUNT];
} MQHostTable;

/* Entry indexes the SDK calls by name. */
enum {
  kMQHostDefineParameter = 0,
  kMQHostGetParameterValue = 2,
  kMQHostSetParameterValue = 3,
  kMQHostGetFrameSize = 9,
  kMQHostFetchInput = 10,
  kMQHostSetTrackAttribute = 12,
  kMQHostCountInputs = 13,
  kMQHostNewBlock = 15,
  kMQHostDisposeBlock = 16,
  kMQHostDisposeObject = 18,
  kMQHostCompositeOver = 22,
  kMQHostDescribeInput = 27,
  kMQHostGetLastError = 59
};

#ifdef __cplusplus
}
static_assert(sizeof(MQHostTable) == 8 + 8 * MQ_HOST_ENTRY_COUNT,
              "94 pointer-sized entries after two words");
static_assert(offsetof(MQHostTable, entries) == 8, "entry i lies at 8 + 8 * i");
static_assert(sizeof(MQPreviewRect) == 16 && sizeof(MQEventRecord) == 16, "plain records");
#else
_Static_assert(sizeof(MQHostTable) == 8 + 8 * MQ_HOST_ENTRY_COUNT,
               "94 pointer-sized entries after two words");
#endif

#endif
