// References: 4-byte keys in a value's data that name objects of the same
// container. Each value holding keys keeps its own table from keys to object
// ids, in the data of a references object of its own.
//
// Version-1 TOCs do not carry reference lists, so a project file keeps only
// keys equal to the object ids (which is what CMNewReference makes); such
// containers resolve a key as the object id itself.
#include "storage/container/ContainerRecords.h"

#include <cstring>

namespace cm {

namespace {

constexpr uint32_t kReferenceBufferSize = 512;
constexpr uint64_t kRecordSize = 8;

enum LookUpResult { kLookUpFailed = 0, kFound = 1, kNotFound = 2 };

ReferenceRecord* AddReferenceRecord(CMContainerRec* c, List<ReferenceRecord>* list,
                                    const uint8_t key[4], uint32_t objectID) {
  auto* r = New<ReferenceRecord>(c);
  if (!r)
    return nullptr;
  std::memcpy(r->key, key, 4);
  r->objectID = objectID;
  ListAppend(*list, r);
  return r;
}

// Builds the in-memory list from the references data on first use.
bool LoadReferences(TOCValueHdr* refsValue) {
  CMContainerRec* c = refsValue->Container();
  if (refsValue->extras && refsValue->extras->refs)
    return true;
  ValueExtras* extras = NeedExtras(refsValue, 134);
  auto* list = New<List<ReferenceRecord>>(c);
  if (!list) {
    Report(c, 134, {Name(c)});
    return false;
  }
  extras->refs = list;
  uint64_t records = refsValue->size / kRecordSize;
  if (records == 0)
    return true;
  DataBuffer* buffer = NewDataBuffer(c, kReferenceBufferSize);
  StartDataBuffer(buffer, refsValue, records * kRecordSize);
  try {
    for (uint64_t i = 0; i < records; ++i) {
      uint8_t key[4];
      uint32_t k = NextDataItem(buffer, 4);
      Format32(c, key, k);
      uint32_t id = NextDataItem(buffer, 4);
      if (!AddReferenceRecord(c, list, key, id)) {
        FreeDataBuffer(buffer);
        FreeReferenceRecords(refsValue);
        Report(c, 134, {Name(c)});
        return false;
      }
    }
  } catch (const DataBufferEnd&) {
    FreeDataBuffer(buffer);
    FreeReferenceRecords(refsValue);
    Report(c, 131, {Name(c)});
    return false;
  }
  FreeDataBuffer(buffer);
  return true;
}

LookUpResult LookUpReference(TOCValueHdr* refsValue, const uint8_t key[4], uint64_t* offset,
                             uint32_t* objectID, ReferenceRecord** record) {
  if (!LoadReferences(refsValue))
    return kLookUpFailed;
  uint64_t position = 0;
  for (ReferenceRecord* r = refsValue->extras->refs->first; r; r = r->next, position += kRecordSize)
    if (std::memcmp(r->key, key, 4) == 0) {
      *offset = position;
      *objectID = r->objectID;
      *record = r;
      return kFound;
    }
  *offset = position;
  *record = nullptr;
  return kNotFound;
}

bool SameContainerForReference(TOCValueHdr* value, TOCObject* object) {
  CMContainerRec* vc = UpdatingContainer(value->Container());
  CMContainerRec* oc = UpdatingContainer(object->container);
  if (vc != oc) {
    Report(vc, 119, {Name(vc), Name(oc)});
    return false;
  }
  return true;
}

TOCValueHdr* RealOf(TOCValueHdr* value) {
  while (value && value->Handlers())
    value = value->BaseValue();
  return value;
}

} // namespace

TOCValueHdr* FindReferencesValue(TOCValueHdr* value) {
  if (!value || value->typeID == kObjectRefsTypeID || !value->RefsObject())
    return nullptr;
  TOCProperty* prop = FindProperty(value->RefsObject(), kObjectRefsPropID);
  return prop ? FindValueOfType(prop, kObjectRefsTypeID) : nullptr;
}

void FreeReferenceRecords(TOCValueHdr* refsValue) {
  ValueExtras* extras = refsValue->extras;
  if (!extras || !extras->refs)
    return;
  CMContainerRec* c = refsValue->Container();
  while (ReferenceRecord* r = extras->refs->first) {
    ListRemove(*extras->refs, r);
    Delete(c, r);
  }
  Delete(c, extras->refs);
  extras->refs = nullptr;
}

} // namespace cm

using namespace cm;

namespace {

uint8_t* SetReference(TOCValueHdr* value, TOCObject* object, uint8_t* key) {
  value = RealOf(value);
  CMContainerRec* c = value->Container();
  if (Extract32(c, key) == 0)
    Fail(c, 133, {Name(c)});
  TOCValueHdr* refsValue = nullptr;
  if (!value->RefsObject()) {
    ValueExtras* extras = NeedExtras(value, 134);
    uint32_t id = TakeUserObjectID(c);
    TOCObject* holder = DefineObject(c, id, kObjectRefsPropID, kObjectRefsTypeID, nullptr,
                                     value->generation, 0, kObjObject | kObjProtected, &refsValue);
    AdvanceUserObjectID(c);
    UnlinkObject(c->toc, holder);
    holder->useCount = 1;
    refsValue->flags |= kValueProtected;
    extras->refsObject = holder;
  } else {
    refsValue = FindReferencesValue(value);
    if (!refsValue)
      Fail(c, 132, {Name(c)});
  }
  uint64_t offset = 0;
  uint32_t knownID = 0;
  ReferenceRecord* record = nullptr;
  LookUpResult found = LookUpReference(refsValue, key, &offset, &knownID, &record);
  if (found == kLookUpFailed)
    throw Failure();
  if (found == kFound && knownID == object->id)
    return key;

  uint8_t bytes[8];
  std::memcpy(bytes, key, 4);
  Format32(c, bytes + 4, object->id);
  refsValue->flags &= static_cast<uint16_t>(~kValueProtected);
  CMWriteValueData(refsValue, bytes, offset, 8);
  refsValue->flags |= kValueProtected;
  if (refsValue->size < offset + 8)
    throw Failure(); // the write failed and has been reported

  if (record) {
    record->objectID = object->id;
  } else {
    auto* r = New<ReferenceRecord>(c);
    if (!r) {
      FreeReferenceRecords(refsValue);
      Fail(c, 134, {Name(c)});
    }
    std::memcpy(r->key, key, 4);
    r->objectID = object->id;
    ListAppend(*refsValue->extras->refs, r);
  }
  return key;
}

} // namespace

extern "C" {

uint8_t* CMSetReference(CMValue value, CMObject referencedObject, CMReference theReferenceData) {
  if (!theReferenceData || !CheckValueRef(value) ||
      !CheckObjectRef(referencedObject, kObjKindMask) ||
      !SameContainerForReference(value, referencedObject))
    return nullptr;
  try {
    return SetReference(value, referencedObject, theReferenceData);
  } catch (const Failure&) {
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

uint8_t* CMNewReference(CMValue value, CMObject referencedObject, CMReference theReferenceData) {
  if (!theReferenceData || !CheckValueRef(value) ||
      !CheckObjectRef(referencedObject, kObjKindMask) ||
      !SameContainerForReference(value, referencedObject))
    return nullptr;
  Format32(value->Container(), theReferenceData, referencedObject->id);
  return CMSetReference(value, referencedObject, theReferenceData);
}

CMObject CMGetReferencedObject(CMValue value, const CMReference theReferenceData) {
  if (!theReferenceData || !CheckValueRef(value))
    return nullptr;
  TOCValueHdr* real = RealOf(value);
  CMContainerRec* c = UpdatingContainer(real->Container());
  try {
    uint32_t id = 0;
    if (!real->RefsObject() || c->majorVersion == 1) {
      id = Extract32(c, theReferenceData);
    } else {
      TOCValueHdr* refsValue = FindReferencesValue(real);
      if (!refsValue)
        return nullptr;
      uint64_t offset = 0;
      ReferenceRecord* record = nullptr;
      if (LookUpReference(refsValue, theReferenceData, &offset, &id, &record) != kFound)
        return nullptr;
    }
    TOCObject* object = IndexLookUp(c->toc, id);
    if (!object) {
      Report(c, 59, {UDec(id), Name(c)});
      return nullptr;
    }
    ++object->useCount;
    return object;
  } catch (const Failure&) {
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

} // extern "C"
