// Objects, types and properties: creating them, registering them by global
// name, iterating, use counting, release and deletion.
#include "storage/container/ContainerRecords.h"

#include <cstring>

#include <new>

namespace cm {

void AdvanceUserObjectID(CMContainerRec* c) {
  ++c->nextUserObjectID;  // wraps to 0 after 0xFFFFFFFF; the next definition reports 107
}

// Gives the bytes in host order with the missing ones zero: on a little-endian machine a two-byte
// segment holding 34 12 (hex) gives 0x1234. A null or non-immediate segment gives 0.
uint32_t ImmediateWord(const TOCSegment* segment) {
  uint32_t word = 0;
  if (segment && (segment->flags & kSegImmediate))
    std::memcpy(&word, segment->imm, segment->length < 4 ? segment->length : 4);
  return word;
}

// Writes all four bytes whatever the segment's length, and leaves length and flags to the caller.
void SetImmediateWord(TOCSegment* segment, uint32_t word) { std::memcpy(segment->imm, &word, 4); }

// Finds a free id without using it up; the caller advances once the object exists, so a failed
// definition doesn't cost an id. If 0x10005 and 0x10006 are taken, a seed of 0x10005 gives
// 0x10007. The result is 0 when the ids have run out.
uint32_t TakeUserObjectID(CMContainerRec* c) {
  // A damaged seed may point at ids already in use; never hand one out twice.
  while (c->nextUserObjectID != 0 && IndexLookUp(c->toc, c->nextUserObjectID))
    AdvanceUserObjectID(c);
  return c->nextUserObjectID;
}

namespace {

// Returns the type or property already registered under the name, or defines a new one. Both kinds
// share one name table, so a name can't serve as a type and a property at once. Failures end here
// as null.
TOCObject* Register(CMContainerRec* c, const char* name, uint32_t namePropertyID, uint16_t kind) {
  if (!IsLiveContainer(c) || !c->session || !name) return nullptr;
  try {
    CMSessionRec* s = c->session;
    // Cleared so that the test after the look-up can tell a completed search, which sets it to 1,
    // from one that broke off.
    s->status = 0;
    GlobalNameNode* node = LookUpGlobalName(c->globalNames, name);
    if (!s->status) Fail(c, kCMErrGlobalNameLookUpMemory, {name, Name(c)});
    if (node) {
      TOCValueHdr* value = node->value;
      TOCObject* object = value->Object();
      if (!object || object == c->orphan) return nullptr;
      if (object->flags & kind) {
        // Registering a known name again hands out another reference, so it needs a
        // CMReleaseObject of its own.
        ++object->useCount;
        return object;
      }
      bool asType = kind == kObjType;
      const char* is = asType ? ((object->flags & kObjProperty) ? "property" : "object")
                              : ((object->flags & kObjType) ? "type" : "object");
      Fail(c, kCMErrNameKindClash, {asType ? "type" : "property", name, Name(c), is});
    }
    uint32_t id = TakeUserObjectID(c);
    TOCValueHdr* value =
        DefineGlobalName(c, id, namePropertyID, kGlobalNameTypeID, name, c->generation, 0, kind);
    AdvanceUserObjectID(c);
    TOCObject* object = value->Object();
    object->useCount = 1;
    return object;
  } catch (const Failure&) {
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

// A null `current` starts the chain. The entry returned gains a use, while the count of `current`
// stays as it is, so the caller releases each one it was given.
TOCObject* NextInKindChain(CMContainerRec* c, TOCObject* current, uint16_t kind) {
  if (!IsLiveContainer(c) || !c->session) return nullptr;
  TOCObject* next = nullptr;
  if (!current) {
    next = FirstInChain(c->toc, kind);
  } else {
    if (!CheckObjectRef(current, kind)) return nullptr;
    // Compares the updating containers rather than the containers themselves, so an object from
    // another container is accepted when both resolve to the same one.
    if (UpdatingContainer(current->container) != UpdatingContainer(c)) {
      Report(c, kCMErrForeignContainer,
             {kind == kObjType ? "type" : "property", Name(current->container), Name(c)});
      return nullptr;
    }
    next = NextInChain(c->toc, current);
  }
  if (next) ++next->useCount;
  return next;
}

}  // namespace
}  // namespace cm

using namespace cm;

extern "C" {

CMObject CMNewObject(CMContainer container) {
  if (!IsLiveContainer(container) || !container->session) return nullptr;
  uint32_t id = TakeUserObjectID(container);
  if (id == 0) {
    Report(container, kCMErrTooManyObjects, {Name(container)});
    return nullptr;
  }
  bool found = false;
  // `found` needs no test, as TakeUserObjectID has just made sure that the id is free.
  TOCObject* object = IndexInsert(container->toc, id, kObjObject, &found);
  if (!object) {
    Report(container, kCMErrNoObjectMemory, {Name(container)});
    return nullptr;
  }
  LinkObject(container->toc, object, nullptr);
  object->useCount = 1;
  // Comes last, so that a failed insertion leaves the id for the next call.
  AdvanceUserObjectID(container);
  return object;
}

// Iterates over all kinds: LinkObject threads types and properties into this chain too, which is
// why the check on `currObject` takes the whole kind mask.
CMObject CMGetNextObject(CMContainer container, CMObject currObject) {
  if (!IsLiveContainer(container) || !container->session) return nullptr;
  TOCObject* next = nullptr;
  if (!currObject) {
    next = FirstInChain(container->toc, kObjObject);
  } else {
    if (!CheckObjectRef(currObject, kObjKindMask)) return nullptr;
    if (UpdatingContainer(currObject->container) != UpdatingContainer(container)) {
      Report(container, kCMErrForeignContainer,
             {"object", Name(currObject->container), Name(container)});
      return nullptr;
    }
    next = currObject->nextObject;
  }
  if (next) ++next->useCount;
  return next;
}

// Steps from property to property, not from value to value: values with property ids 10, 10, 11
// give 10, then 11, then null. The place is found again from `currProperty`, so the iteration ends
// if the object no longer has that property.
CMProperty CMGetNextObjectProperty(CMObject object, CMProperty currProperty) {
  if (!CheckObjectRef(object, kObjKindMask)) return nullptr;
  CMContainerRec* c = object->container;
  TOCValueHdr* next = nullptr;  // the next property's first value
  if (!currProperty) {
    next = object->values.first;
  } else {
    if (!CheckObjectRef(currProperty, kObjProperty)) return nullptr;
    // Ids are looked up in this object's own TOC, so the containers must be the same here; a
    // shared updating container is not enough.
    if (currProperty->container != c) {
      Report(c, kCMErrDifferentContainers2, {Name(c), Name(currProperty->container)});
      return nullptr;
    }
    TOCValueHdr* current = FindProperty(object, currProperty->id);
    next = current ? NextProperty(current) : nullptr;
  }
  TOCObject* property = next ? IndexLookUp(c->toc, next->PropertyID()) : nullptr;
  // Every property handed out is counted, the first one included, so that a
  // caller releasing all it was given leaves the counts where they were.
  if (property) ++property->useCount;
  return property;
}

CMContainer CMGetObjectContainer(CMObject object) {
  return CheckObjectRef(object, kObjKindMask) ? static_cast<CMContainer>(object->container)
                                              : nullptr;
}

// 0 stands for an unusable reference; CMNewObject never gives that id to an object.
CMObjectID CMGetObjectID(CMObject object) {
  return CheckObjectRef(object, kObjKindMask) ? object->id : 0;
}

// The text belongs to the name table's node and is not a copy, so the caller must not free it. An
// object without a name gives null without a report.
const char* CMGetGlobalName(CMObject object) {
  if (!CheckObjectRef(object, kObjKindMask)) return nullptr;
  TOCValueHdr* found = nullptr;
  int count = 0;
  // Goes through the whole list instead of stopping at the first name, because a second one makes
  // the answer ambiguous.
  for (TOCValueHdr* v = object->values.first; v; v = v->next)
    if (v->flags & kValueGlobalName) {
      found = v;
      ++count;
    }
  if (count > 1) {
    Report(object->container, kCMErrAmbiguousObject, {"CMGetGlobalName", Name(object->container)});
    return nullptr;
  }
  if (!found || !found->segments.First() || !found->segments.First()->Name()) return nullptr;
  return found->segments.First()->Name()->text;
}

// Files the name under the property that TypeNameOf reads back.
CMType CMRegisterType(CMContainer container, const char* name) {
  return Register(container, name, kTypeNamePropID, kObjType);
}

CMProperty CMRegisterProperty(CMContainer container, const char* name) {
  return Register(container, name, kPropertyNamePropID, kObjProperty);
}

CMType CMGetNextType(CMContainer container, CMType currType) {
  return NextInKindChain(container, currType, kObjType);
}

CMProperty CMGetNextProperty(CMContainer container, CMProperty currProperty) {
  return NextInKindChain(container, currProperty, kObjProperty);
}

// The check accepts every kind, so a plain object simply answers 0 instead of counting as the
// wrong kind.
CMBoolean CMIsType(CMObject object) {
  return CheckObjectRef(object, kObjKindMask) && (object->flags & kObjType) ? 1 : 0;
}

CMBoolean CMIsProperty(CMObject object) {
  return CheckObjectRef(object, kObjKindMask) && (object->flags & kObjProperty) ? 1 : 0;
}

// Lowers the count and nothing more: an object at 0 stays in the container until it is deleted.
void CMReleaseObject(CMObject object) {
  if (!CheckObjectRef(object, kObjKindMask)) return;
  if (object->useCount == 0) {
    Report(object->container, kCMErrObjectOverReleased, {Name(object->container)});
    return;
  }
  --object->useCount;
}

void CMDeleteObject(CMObject object) {
  if (!CheckObjectRef(object, kObjKindMask)) return;
  // Write access is judged on the updating container, while the deletion below works on the
  // object's own.
  CMContainerRec* c = UpdatingContainer(object->container);
  if (!(c->useFlags & kCMWriting)) {
    Report(c, kCMErrDeleteReadOnly, {"object", Name(c)});
    return;
  }
  // One use is allowed, being the caller's own reference; a count of 2 means that someone else
  // still holds the object.
  if (object->useCount > 1) {
    Report(c, kCMErrObjectInUse, {Name(c)});
    return;
  }
  // A refused delete leaves the object as it was, use count included.
  if (object->flags & kObjProtected) {
    Report(c, kCMErrProtectedObjectDelete, {Name(c)});
    return;
  }
  if (object->flags & kObjDynValues) {
    Report(c, kCMErrDeleteWithDynamicValues, {Name(c)});
    return;
  }
  object->useCount = 0;
  try {
    DeleteObject(object->container, object);
  } catch (const Failure&) {
  } catch (const std::bad_alloc&) {
  }
}

// Removes all values of one property from the object. Like CMDeleteObject it returns nothing, so a
// refusal shows only through the report.
void CMDeleteObjectProperty(CMObject object, CMProperty property) {
  if (!CheckObjectRef(object, kObjKindMask) || !CheckObjectRef(property, kObjProperty)) return;
  CMContainerRec* c = object->container;
  if (property->container != c) {
    Report(c, kCMErrDifferentContainers2, {Name(c), Name(property->container)});
    return;
  }
  CMContainerRec* u = UpdatingContainer(c);
  if (!(u->useFlags & kCMWriting)) {
    Report(u, kCMErrDeleteReadOnly, {"object's property", Name(u)});
    return;
  }
  TOCValueHdr* first = FindProperty(object, property->id);
  // Deleting a property the object doesn't have is not an error.
  if (!first) return;
  // Checks every value before the first is freed, so one protected value keeps the whole property
  // intact.
  for (TOCValueHdr* v = first; v; v = NextInProperty(v))
    if (v->flags & kValueProtected) {
      Report(c, kCMErrProtectedPropertyDelete, {Name(c)});
      return;
    }
  try {
    FreeProperty(c, first);
  } catch (const Failure&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // extern "C"
