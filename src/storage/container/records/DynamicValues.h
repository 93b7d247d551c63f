// Dynamic values.
#pragma once

#include "storage/container/records/Segments.h"

namespace cm {

// ---- dynamic values ----
enum DynamicSlot {
  kSlotGetValueSize,
  kSlotReadValueData,
  kSlotWriteValueData,
  kSlotDeleteValueData,
  kSlotGetValueInfo,
  kSlotReleaseValue,
  kSlotSpare1,
  kSlotSpare2,
  kSlotSpare3,
  kDynamicSlotCount
};

struct DynamicHandlers {
  struct Slot {
    CMHandlerAddr handler = nullptr;
    TOCValueHdr* layer = nullptr;
    uint8_t inUse = 0;
    uint8_t resolved = 0;
  };
  Slot slots[kDynamicSlotCount];
  CMMetaHandler metaHandler = nullptr;
};

// Whether the type was found to make no dynamic values, and is as it was then.
inline bool IsPlainType(const TOCObject* type) {
  CMContainerRec* c = type->container;
  return c->plainEpoch && type->plainEpoch == c->plainEpoch &&
         c->plainRegistryStamp == c->session->registryStamp;
}
TOCValueHdr* ApplyDynamicValue(TOCValueHdr* value, TOCObject* type, bool isNew, va_list* args);
// Forgets which types were found to make no dynamic values: a type's name or
// base types are being defined.
void ForgetPlainTypes(CMContainerRec* c);
TOCValueHdr* FindLayerForOperation(TOCValueHdr* layer, DynamicSlot slot, const char* operation);
void ReleaseDynamicValue(TOCValueHdr* value, bool freeBase);

}  // namespace cm
