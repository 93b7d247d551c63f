/* Host effect components (type 'imdc'): the transitions, filters and titles
 * the program ships as modules of its own. The program reaches them through
 * the component call block of MQComponent.h with the selectors below; the
 * pixels they read and write are described by MQBufferDescriptor.
 *
 * A parameter description and the settings are atom containers in their
 * stored (big-endian) layout:
 *   description: per parameter a 'parm' atom (id = 1-based index) holding
 *     'name' (UTF-8), 'atyp' (u32: the settings atom that holds its value),
 *     'kind' (u32: one of the kinds below), 'min ' and 'max ' (i32, numbers
 *     only), 'dflt' (the default in its settings form), 'item' atoms (choice
 *     names, id = value + 1) and 'pnel' (i32: 0-based panel); 'pnam' atoms
 *     (id = panel + 1) name the panels of an effect that has several.
 *   settings: 'what' 1 (u32 effect type), 'src ' 1 = 'srcA', 'src ' 2 =
 *     'srcB', then one atom per parameter (its 'atyp', id 1). Numbers,
 *     switches and choices are i32; colours three u16 (red, green, blue);
 *     texts UTF-8 bytes. Unknown atoms are ignored, missing ones take the
 *     defaults. */
#ifndef MQ_PLUGIN_ABI_MQEFFECTCOMPONENT_H
#define MQ_PLUGIN_ABI_MQEFFECTCOMPONENT_H

#include <stddef.h>
#include <stdint.h>

#include "plugin_abi/MQComponent.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MQ_FOURCC(a, b, c, d)                                        \
  (((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | \
   ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d))

#define kMQEffectComponentType MQ_FOURCC('i', 'm', 'd', 'c')
#define kMQManufacturer MQ_FOURCC('M', 'N', 'T', 'Q')

enum {
  /* params[0]: const uint8_t** out bytes; params[1]: int32_t* out size. The
   * bytes belong to the instance and stay valid until it closes. */
  kMQEffectGetParameterDescription = 0x0101,
  /* params[0]: const uint8_t* settings, params[1]: size, params[2]: mode. */
  kMQEffectPrepare = 0x0102,
  /* params[0]: const MQEffectFrame*. */
  kMQEffectRender = 0x0103,
  kMQEffectEnd = 0x0104
};

/* Prepare modes: a full render, or a quick preview in the settings dialog. */
enum { kMQEffectModeRender = 768, kMQEffectModePreview = 512 };

/* Result codes of host effects. */
enum {
  kMQEffectNotPrepared = -2058, /* render before prepare */
  kMQEffectBadSettings = -2059, /* settings that do not parse */
  kMQEffectBadFrame = -2060     /* a missing source or a buffer we do not draw into */
};

/* Atom types of descriptions and settings. */
#define kMQAtomParameter MQ_FOURCC('p', 'a', 'r', 'm')
#define kMQAtomName MQ_FOURCC('n', 'a', 'm', 'e')
#define kMQAtomSettingsType MQ_FOURCC('a', 't', 'y', 'p')
#define kMQAtomKind MQ_FOURCC('k', 'i', 'n', 'd')
#define kMQAtomMinimum MQ_FOURCC('m', 'i', 'n', ' ')
#define kMQAtomMaximum MQ_FOURCC('m', 'a', 'x', ' ')
#define kMQAtomDefault MQ_FOURCC('d', 'f', 'l', 't')
#define kMQAtomItem MQ_FOURCC('i', 't', 'e', 'm')
#define kMQAtomPanel MQ_FOURCC('p', 'n', 'e', 'l')
#define kMQAtomPanelName MQ_FOURCC('p', 'n', 'a', 'm')
#define kMQAtomWhat MQ_FOURCC('w', 'h', 'a', 't')
#define kMQAtomSource MQ_FOURCC('s', 'r', 'c', ' ')
#define kMQSourceA MQ_FOURCC('s', 'r', 'c', 'A')
#define kMQSourceB MQ_FOURCC('s', 'r', 'c', 'B')

/* Parameter kinds. */
#define kMQKindNumber MQ_FOURCC('l', 'o', 'n', 'g')
#define kMQKindSwitch MQ_FOURCC('b', 'o', 'o', 'l')
#define kMQKindChoice MQ_FOURCC('e', 'n', 'u', 'm')
#define kMQKindColour MQ_FOURCC('r', 'g', 'b', ' ')
#define kMQKindText MQ_FOURCC('t', 'e', 'x', 't')

/* Buffer kinds and the 32-bit pixel format. */
enum { kMQBufferPixels = 1, kMQBufferSound = 2 };
#define kMQPixelFormatBGRA 0 /* 32-bit: B, G, R, A bytes; alpha is byte 3 */

/* One picture or sound buffer as a component sees it. 32-bit maps are
 * B, G, R, A in memory; rowBytes is the real distance of rows. The planes
 * are for planar formats only. Valid during the call. */
typedef struct MQBufferDescriptor {
  int32_t kind;
  int32_t format;
  int32_t fieldMode;
  int32_t left, right, top, bottom;
  int32_t pad0;
  uint8_t* base;
  int32_t rowBytes;
  int32_t bitsPerPixel;
  uint8_t* planeY;
  uint8_t* planeU;
  uint8_t* planeV;
  int32_t strideY, strideU, strideV;
  int32_t pad1;
} MQBufferDescriptor;

/* A frame to render: progress is time / scale (0 .. 1). Sources a
 * component does not take are null. The destination may be a source's
 * buffer (or overlap one): a component renders as if it read every source
 * pixel before writing any. Rows may be any whole number of bytes long and
 * start at any address. */
typedef struct MQEffectFrame {
  const MQBufferDescriptor* srcA;
  const MQBufferDescriptor* srcB;
  const MQBufferDescriptor* dest;
  int64_t time;
  int64_t scale;
} MQEffectFrame;

#ifdef __cplusplus
}
static_assert(sizeof(MQBufferDescriptor) == 88, "the buffer descriptor is 88 bytes");
static_assert(offsetof(MQBufferDescriptor, base) == 32, "base follows the eight words");
static_assert(offsetof(MQBufferDescriptor, planeY) == 48, "planes follow row bytes and depth");
static_assert(sizeof(MQEffectFrame) == 40, "the effect frame is 40 bytes");
#else
_Static_assert(sizeof(MQBufferDescriptor) == 88, "the buffer descriptor is 88 bytes");
_Static_assert(sizeof(MQEffectFrame) == 40, "the effect frame is 40 bytes");
#endif

#endif
