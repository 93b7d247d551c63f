// References: 4-byte keys in a value's data that name objects of the same
// container. Each value holding keys keeps its own table from keys to object
// ids, in the data of a references object of its own; in memory that table
// is indexed by key, so a look-up costs the same however many keys it holds.
//
// Version-1 TOCs do not carry reference lists, so a project file keeps only
// keys equal to the object ids (which is what CMNewReference makes); such
// containers resolve a key as the object id itself. One written as version 1
// keeps no tables while it is written either: a project holds a reference
// value for every track and sequence, and a table for each would be memory
// and file bytes the file never names. A key other than the object's id,
// which such a file cannot keep, is refused instead of lost at the save.
#include "storage/container/ContainerRecords.h"

#include <cstring>

namespace cm {

namespace {

constexpr uint32_t kReferenceBufferSize = 512;
constexpr uint64_t kRecordSize = 8;

enum LookUpResult { kLookUpFailed = 0, kFound = 1, kNotFound = 2 };

uint64_t gKeyComparisons = 0;

uint32_t KeyHash(const uint8_t key[4], uint32_t slots) {
  uint32_t k = 0;
  std::memcpy(&k, key, 4);
  return (k * 0x9E3779B1u) >> (32 - __builtin_ctz(slots));  // slots is a power of two, > 1
}

void IndexRecord(ReferenceTable* t, uint32_t n) {
  uint32_t mask = t->slots - 1;
  uint32_t slot = KeyHash(t->records[n].key, t->slots);
  while (t->index[slot]) slot = (slot + 1) & mask;
  t->index[slot] = n + 1;
}

// Keeps the index at most half full; answers false when memory ran out.
bool GrowIndex(CMContainerRec* c, ReferenceTable* t) {
  uint32_t slots = 16;
  while (slots < 2 * (t->count + 1)) slots *= 2;
  auto* index = static_cast<uint32_t*>(Allocate(c, sizeof(uint32_t) * slots));
  if (!index) return false;
  std::memset(index, 0, sizeof(uint32_t) * slots);
  Free(c, t->index);
  t->index = index;
  t->slots = slots;
  for (uint32_t n = 0; n < t->count; ++n) IndexRecord(t, n);
  return true;
}

ReferenceRecord* AddReferenceRecord(CMContainerRec* c, ReferenceTable* t, const uint8_t key[4],
                                    uint32_t objectID) {
  if (t->count == t->capacity) {
    uint32_t capacity = t->capacity * 2;
    auto* records = static_cast<ReferenceRecord*>(Allocate(c, sizeof(ReferenceRecord) * capacity));
    if (!records) return nullptr;
    std::memcpy(records, t->records, sizeof(ReferenceRecord) * t->count);
    if (t->records != t->inlineRecords) Free(c, t->records);
    t->records = records;
    t->capacity = capacity;
  }
  ReferenceRecord* r = &t->records[t->count];
  std::memcpy(r->key, key, 4);
  r->objectID = objectID;
  ++t->count;
  if (t->count > ReferenceTable::kIndexFrom) {
    if (2 * t->count > t->slots) {
      if (!GrowIndex(c, t)) {
        --t->count;
        return nullptr;
      }
    } else {
      IndexRecord(t, t->count - 1);
    }
  }
  return r;
}

// The number of the first record with this key, or -1.
int64_t FindKey(const ReferenceTable* t, const uint8_t key[4]) {
  if (!t->slots) {
    for (uint32_t n = 0; n < t->count; ++n) {
      ++gKeyComparisons;
      if (std::memcmp(t->records[n].key, key, 4) == 0) return n;
    }
    return -1;
  }
  uint32_t mask = t->slots - 1;
  for (uint32_t slot = KeyHash(key, t->slots); t->index[slot]; slot = (slot + 1) & mask) {
    ++gKeyComparisons;
    uint32_t n = t->index[slot] - 1;
    if (std::memcmp(t->records[n].key, key, 4) == 0) return n;
  }
  return -1;
}

// Builds the in-memory table from the references data on first use.
bool LoadReferences(TOCValueHdr* refsValue) {
  CMContainerRec* c = refsValue->Container();
  if (refsValue->extras && refsValue->extras->refs) return true;
  ValueExtras* extras = NeedExtras(refsValue, kCMErrNoReferenceRecordMemory);
  auto* table = New<ReferenceTable>(c);
  if (!table) {
    Report(c, kCMErrNoReferenceRecordMemory, {Name(c)});
    return false;
  }
  ListAppend(c->referenceTables, table);
  extras->refs = table;
  uint64_t records = refsValue->Size() / kRecordSize;
  if (records == 0) return true;
  DataBuffer* buffer = NewDataBuffer(c, kReferenceBufferSize);
  StartDataBuffer(buffer, refsValue, records * kRecordSize);
  try {
    for (uint64_t i = 0; i < records; ++i) {
      uint8_t key[4];
      uint32_t k = NextDataItem(buffer, 4);
      Format32(c, key, k);
      uint32_t id = NextDataItem(buffer, 4);
      // A key stored twice resolves to its first record, as a scan finds it.
      if (!AddReferenceRecord(c, table, key, id)) {
        FreeDataBuffer(buffer);
        FreeReferenceRecords(refsValue);
        Report(c, kCMErrNoReferenceRecordMemory, {Name(c)});
        return false;
      }
    }
  } catch (const DataBufferEnd&) {
    FreeDataBuffer(buffer);
    FreeReferenceRecords(refsValue);
    Report(c, kCMErrReferencesReadFailed, {Name(c)});
    return false;
  }
  FreeDataBuffer(buffer);
  return true;
}

LookUpResult LookUpReference(TOCValueHdr* refsValue, const uint8_t key[4], uint64_t* offset,
                             uint32_t* objectID, ReferenceRecord** record) {
  if (!LoadReferences(refsValue)) return kLookUpFailed;
  ReferenceTable* t = refsValue->extras->refs;
  int64_t n = FindKey(t, key);
  if (n >= 0) {
    *offset = static_cast<uint64_t>(n) * kRecordSize;
    *objectID = t->records[n].objectID;
    *record = &t->records[n];
    return kFound;
  }
  *offset = static_cast<uint64_t>(t->count) * kRecordSize;
  *record = nullptr;
  return kNotFound;
}

bool SameContainerForReference(TOCValueHdr* value, TOCObject* object) {
  CMContainerRec* vc = UpdatingContainer(value->Container());
  CMContainerRec* oc = UpdatingContainer(object->container);
  if (vc != oc) {
    Report(vc, kCMErrReferenceOtherContainer, {Name(vc), Name(oc)});
    return false;
  }
  return true;
}

// Keys of this container are the object ids themselves: it was read from,
// or will be written as, a version-1 TOC.
bool KeysAreObjectIDs(const CMContainerRec* c) { return c->majorVersion == 1 || c->oldFormat; }

TOCValueHdr* RefRealOf(TOCValueHdr* value) {
  while (value && value->Handlers()) value = value->BaseValue();
  return value;
}

}  // namespace

TOCValueHdr* FindReferencesValue(TOCValueHdr* value) {
  if (!value || value->TypeID() == kObjectRefsTypeID || !value->RefsObject()) return nullptr;
  TOCValueHdr* first = FindProperty(value->RefsObject(), kObjectRefsPropID);
  return first ? FindValueOfType(first, kObjectRefsTypeID) : nullptr;
}

void FreeReferenceRecords(TOCValueHdr* refsValue) {
  ValueExtras* extras = refsValue->extras;
  if (!extras || !extras->refs) return;
  CMContainerRec* c = refsValue->Container();
  ReferenceTable* t = extras->refs;
  if (t->records != t->inlineRecords) Free(c, t->records);
  Free(c, t->index);
  ListRemove(c->referenceTables, t);
  Delete(c, t);
  extras->refs = nullptr;
}

void FreeAllReferenceTables(CMContainerRec* c) {
  for (ReferenceTable* t = c->referenceTables.first; t; t = t->next) {
    if (t->records != t->inlineRecords) Free(c, t->records);
    Free(c, t->index);
  }
  c->referenceTables = List<ReferenceTable>();
}

uint64_t ReferenceKeyComparisons() { return gKeyComparisons; }

}  // namespace cm

using namespace cm;

namespace {

uint8_t* SetReference(TOCValueHdr* value, TOCObject* object, uint8_t* key) {
  value = RefRealOf(value);
  CMContainerRec* c = value->Container();
  if (Extract32(c, key) == 0) Fail(c, kCMErrZeroReferenceKey, {Name(c)});
  if (!value->RefsObject() && KeysAreObjectIDs(UpdatingContainer(c))) {
    if (Extract32(c, key) != object->id) Fail(c, kCMErrReferenceKeyNotObjectID, {Name(c)});
    return key;
  }
  TOCValueHdr* refsValue = nullptr;
  if (!value->RefsObject()) {
    ValueExtras* extras = NeedExtras(value, kCMErrNoReferenceRecordMemory);
    uint32_t id = TakeUserObjectID(c);
    TOCObject* holder =
        DefineObject(c, id, kObjectRefsPropID, kObjectRefsTypeID, nullptr, value->Generation(), 0,
                     kObjObject | kObjProtected, &refsValue);
    AdvanceUserObjectID(c);
    UnlinkObject(c->toc, holder);
    holder->useCount = 1;
    refsValue->flags |= kValueProtected;
    extras->refsObject = holder;
  } else {
    refsValue = FindReferencesValue(value);
    if (!refsValue) Fail(c, kCMErrMissingReferences, {Name(c)});
  }
  uint64_t offset = 0;
  uint32_t knownID = 0;
  ReferenceRecord* record = nullptr;
  LookUpResult found = LookUpReference(refsValue, key, &offset, &knownID, &record);
  if (found == kLookUpFailed) throw Failure();
  if (found == kFound && knownID == object->id) return key;

  uint8_t bytes[8];
  std::memcpy(bytes, key, 4);
  Format32(c, bytes + 4, object->id);
  refsValue->flags &= static_cast<uint16_t>(~kValueProtected);
  CMWriteValueData(refsValue, bytes, offset, 8);
  refsValue->flags |= kValueProtected;
  if (refsValue->Size() < offset + 8) throw Failure();  // the write failed and has been reported

  if (record) {
    record->objectID = object->id;
  } else if (!AddReferenceRecord(c, refsValue->extras->refs, key, object->id)) {
    FreeReferenceRecords(refsValue);
    Fail(c, kCMErrNoReferenceRecordMemory, {Name(c)});
  }
  return key;
}

}  // namespace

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
  if (!theReferenceData || !CheckValueRef(value)) return nullptr;
  TOCValueHdr* real = RefRealOf(value);
  CMContainerRec* c = UpdatingContainer(real->Container());
  try {
    uint32_t id = 0;
    if (!real->RefsObject() || KeysAreObjectIDs(c)) {
      id = Extract32(c, theReferenceData);
    } else {
      TOCValueHdr* refsValue = FindReferencesValue(real);
      if (!refsValue) return nullptr;
      uint64_t offset = 0;
      ReferenceRecord* record = nullptr;
      if (LookUpReference(refsValue, theReferenceData, &offset, &id, &record) != kFound)
        return nullptr;
    }
    TOCObject* object = IndexLookUp(c->toc, id);
    if (!object) {
      Report(c, kCMErrUndefinedReference, {UDec(id), Name(c)});
      return nullptr;
    }
    ++object->useCount;
    return object;
  } catch (const Failure&) {
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

}  // extern "C"
