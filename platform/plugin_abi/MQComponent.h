/* The component call block: how the program calls a component, built in or
 * loaded from an effect module. Plain C, natural layout, x86-64 System V
 * calling convention; modules include this header and nothing else of ours.
 *
 * Every call passes one MQComponentCall. Parameters are pointer-sized slots:
 * 16-bit values are widened with their sign, pointers go as they are.
 * Selectors below 0 are the registry's own (open, close, can-do, version);
 * the others belong to the component's protocol. */
#ifndef MQ_PLUGIN_ABI_MQCOMPONENT_H
#define MQ_PLUGIN_ABI_MQCOMPONENT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Major in the top 16 bits: a component of another major is not registered
 * and refuses to open. Minor versions only add. */
#define MQ_ABI_VERSION 0x00010000u
#define MQ_ABI_MAJOR(v) ((uint32_t)(v) >> 16)

typedef struct MQComponentInstance_* MQComponentInstance;

/* Given to every call; grows only at the end (check size before using a
 * field past the ones below). */
typedef struct MQComponentServices {
  uint32_t size;
  void (*setInstanceError)(MQComponentInstance instance, int32_t err);
  void (*debugLog)(MQComponentInstance instance, const char* utf8);
} MQComponentServices;

typedef struct MQComponentCall {
  uint8_t flags;      /* 0 */
  uint8_t paramBytes; /* 8 x the slots in use */
  int16_t selector;
  uint32_t abiVersion; /* the host's MQ_ABI_VERSION */
  intptr_t params[8];
  MQComponentInstance instance;
  const MQComponentServices* cm;
} MQComponentCall;

/* storage: what the component put in *(void**)params[0] when it opened
 * (null during the open call itself). */
typedef int32_t (*MQComponentEntry)(MQComponentCall* call, void* storage);

enum {
  kMQOpen = -1,   /* params[0]: void** for the instance's storage; 0 accepts */
  kMQClose = -2,  /* frees the storage */
  kMQCanDo = -3,  /* params[0]: a selector; answers 0 (no) or a positive number */
  kMQVersion = -4 /* answers the component's version */
};

/* "Not implemented": a component answers it for a selector it does not
 * know; callers accept it. */
#define kMQBadSelector ((int32_t)0x80008002)

#ifdef __cplusplus
}
static_assert(sizeof(MQComponentCall) == 88, "the call block is 88 bytes");
static_assert(offsetof(MQComponentCall, params) == 8, "slots start at byte 8");
static_assert(offsetof(MQComponentCall, instance) == 72, "instance follows the slots");
#else
_Static_assert(sizeof(MQComponentCall) == 88, "the call block is 88 bytes");
_Static_assert(offsetof(MQComponentCall, params) == 8, "slots start at byte 8");
#endif

#endif
