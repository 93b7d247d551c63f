// Reading a container's TOC (both versions) into the in-memory TOC. Every
// number comes from the file and is checked before it is used: a damaged TOC
// gives a numbered error, never a read outside a buffer.
#include "storage/container/ContainerRecords.h"

#include <cstring>
#include <string>

namespace cm {

namespace {

constexpr uint32_t kV1RecordsPerRead = 512;

struct Entry {
  uint8_t code = 0;
  uint32_t words[4] = {};
  uint8_t imm[4] = {};
};

// Reads the next entry of a version-2 TOC; false at the end of the TOC.
bool ReadEntry(TOCBuffer* b, Entry& e) {
  CMContainerRec* c = b->container;
  for (;;) {
    if (b->fill >= b->valid) {
      uint64_t remaining = b->tocSize - b->total;
      if (remaining == 0) return false;
      uint32_t n = remaining < b->capacity ? static_cast<uint32_t>(remaining) : b->capacity;
      SeekTo(c, b->nextBufferPos);
      if (ReadBytes(c, b->data, n) != n) Fail(c, kCMErrTOCReadLength, {Name(c)});
      b->bufferPos = b->nextBufferPos;
      b->nextBufferPos += n;
      b->total += n;
      b->valid = n;
      b->fill = 0;
    }
    uint8_t code = b->fields.Get8(b->data + b->fill);
    ++b->fill;
    if (code == kEndOfBufr) {
      b->fill = b->valid;
      continue;
    }
    if (code == kNOP) continue;
    if (code < kNewObject || code > kContdOffset8Len8)
      Fail(c, kCMErrBadTOCCode, {Hex(code, -2), Name(c)});
    uint32_t size = kTOCPayloadSize[code];
    if (b->fill + size > b->valid) Fail(c, kCMErrTOCOutOfSync, {Name(c)});
    e.code = code;
    const uint8_t* p = b->data + b->fill;
    if (code >= kImmediate0 && code <= kContdImmediate4) {
      std::memcpy(e.imm, p, 4);
    } else {
      for (uint32_t i = 0; i < size / 4; ++i) e.words[i] = b->fields.Get32(p + 4 * i);
    }
    b->fill += size;
    return true;
  }
}

struct ValueEntry {
  uint32_t objectID = 0, propertyID = 0, typeID = 0, generation = 0, refsID = 0;
  uint64_t offset = 0, length = 0;
  uint8_t imm[4] = {};
  uint16_t segFlags = 0;
};

bool GetNextValueEntry(TOCBuffer* b, ValueEntry& v) {
  CMContainerRec* c = b->container;
  Entry e;
  if (!ReadEntry(b, e)) return false;
  if (!b->haveObject && e.code != kNewObject)
    Fail(c, kCMErrTOCExpectedObject, {Hex(e.code, -2), Name(c)});
  v.refsID = 0;
  bool header = true;
  switch (e.code) {
    case kNewObject:
      b->objectID = e.words[0];
      b->propertyID = e.words[1];
      b->typeID = e.words[2];
      b->haveObject = 1;
      break;
    case kNewProperty:
      b->propertyID = e.words[0];
      b->typeID = e.words[1];
      break;
    case kNewType:
      b->typeID = e.words[0];
      break;
    default:
      header = false;
  }
  if (header) {
    if (!ReadEntry(b, e)) return false;
    if (e.code == kExplicitGen) {
      b->generation = e.words[0];
      if (!ReadEntry(b, e)) return false;
    }
    if (e.code == kReferenceListID) {
      v.refsID = e.words[0];
      if (!ReadEntry(b, e)) return false;
    }
  }
  v.objectID = b->objectID;
  v.propertyID = b->propertyID;
  v.typeID = b->typeID;
  v.generation = b->generation;
  switch (e.code) {
    case kOffset4Len4:
    case kContdOffset4Len4:
      v.offset = e.words[0];
      v.length = e.words[1];
      v.segFlags = e.code == kContdOffset4Len4 ? kSegContinued : 0;
      break;
    case kOffset8Len4:
    case kContdOffset8Len4:
      v.offset = (static_cast<uint64_t>(e.words[0]) << 32) | e.words[1];
      v.length = e.words[2];
      v.segFlags = e.code == kContdOffset8Len4 ? kSegContinued : 0;
      break;
    case kOffset8Len8:
    case kContdOffset8Len8:
      v.offset = (static_cast<uint64_t>(e.words[0]) << 32) | e.words[1];
      v.length = (static_cast<uint64_t>(e.words[2]) << 32) | e.words[3];
      v.segFlags = e.code == kContdOffset8Len8 ? kSegContinued : 0;
      break;
    case kImmediate0:
    case kImmediate1:
    case kImmediate2:
    case kImmediate3:
    case kImmediate4:
    case kContdImmediate4:
      std::memcpy(v.imm, e.imm, 4);
      v.length = e.code == kContdImmediate4 ? 4 : e.code - kImmediate0;
      v.segFlags = e.code == kContdImmediate4 ? (kSegImmediate | kSegContinued) : kSegImmediate;
      break;
    default:
      Fail(c, kCMErrTOCUnexpected, {Hex(e.code, -2), Name(c)});
  }
  return true;
}

uint16_t KindOfProperty(uint32_t propertyID) {
  if (propertyID == kTypeNamePropID) return kObjType;
  if (propertyID == kPropertyNamePropID) return kObjProperty;
  return kObjObject;
}

// Notes an id that an entry mentions; objects still undefined at the end of
// the TOC make it fail.
TOCObject* AccountID(CMContainerRec* c, uint32_t id, uint16_t kind) {
  TOCObject* object = DefineObject(c, id, 0, 0, nullptr, 0, 0,
                                   static_cast<uint16_t>(kind | kObjUndefined), nullptr);
  if ((object->flags & kObjUndefined) && !(object->flags & kObjCountedUndefined)) {
    object->flags |= kObjCountedUndefined;
    ++c->undefinedCount;
  }
  return object;
}

[[noreturn, gnu::noinline, gnu::cold]] void FailValueRange(CMContainerRec* c, uint64_t offset,
                                                           uint64_t length) {
  Fail(c, kCMErrBadValueRange, {UDec(offset), UDec(length), Name(c)});
}

[[noreturn, gnu::noinline, gnu::cold]] void FailValueMemory(CMContainerRec* c) {
  Fail(c, kCMErrNoValueMemory, {Name(c)});
}

// A record of a user property whose value needs no walk or check beyond its
// range: one whole segment of file bytes or an immediate, of a plain type.
inline bool IsPlainRecord(const ValueEntry& v) {
  return v.propertyID >= kMinUserObjectID && !(v.segFlags & ~(kSegImmediate | kSegContinued)) &&
         v.typeID != kObjectRefsTypeID;
}

// The value of such a record, not yet in its object's list.
TOCValueHdr* NewValueFromEntry(CMContainerRec* c, const ValueEntry& v) {
  uint16_t segFlags = v.segFlags;
  bool immediate = segFlags & kSegImmediate;
  if (!immediate && !SegmentInFile(c, v.offset, v.length)) FailValueRange(c, v.offset, v.length);
  auto* value = New<TOCValueHdr>(c);
  if (!value) FailValueMemory(c);
  if (!value->SetKind(v.propertyID, v.typeID)) {
    Delete(c, value);
    FailValueMemory(c);
  }
  value->SetGeneration(v.generation);
  TOCSegment& seg = value->segments.head;
  seg.Hold(immediate, v.offset, v.length, v.imm);
  seg.flags = segFlags;
  seg.inUse = 1;
  // As SetValueFlagsFromSegment marks a new value of this one segment.
  bool continued = segFlags & kSegContinued;
  if (immediate)
    value->flags = continued ? kValueImmediate | kValueContinued : kValueComplete | kValueImmediate;
  else
    value->flags = continued ? kValueContinued : kValueComplete;
  return value;
}

// Records come object by object, each object's in property order, as a
// sound file's do. A plain record naming the previous record's object with
// a property after all of its values goes on the end of the object's list in
// one step, and one naming an object no record named before makes it with
// this first value; neither needs the walks and checks DefineObject makes
// for any record. These answer none, having defined nothing, when the record
// needs those.
//
// A record whose property the object surely lacks (see MayHaveProperty)
// goes on the end of the list in one step too, as DefineObject puts it
// there; the records after it are no longer known to be in order.
inline TOCValueHdr* AppendValue(CMContainerRec* c, const ValueEntry& v) {
  TOCObject* object = c->tocRecordObject;
  if (!object || object->id != v.objectID || !IsPlainRecord(v) ||
      (object->flags & (kObjLinked | kObjUndefined | kObjCountedUndefined)) != kObjLinked)
    return nullptr;
  TOCValueHdr* tail = c->tocRecordTail;
  bool inOrder = true;
  if (!tail || tail->PropertyID() >= v.propertyID || !tail->next.NamesOwner() ||
      (tail->flags & kValueDeleted)) {
    tail = c->lastValue;
    if (!tail || tail->next.Owner() != object || (tail->flags & kValueDeleted) ||
        object->MayHaveProperty(v.propertyID))
      return nullptr;
    inOrder = false;
  }
  TOCValueHdr* value = NewValueFromEntry(c, v);
  value->next.SetOwner(object);
  object->NoteProperty(v.propertyID);
  tail->next = value;
  c->tocRecordTail = inOrder ? value : nullptr;
  c->lastValue = value;
  return value;
}

TOCValueHdr* StartObject(CMContainerRec* c, const ValueEntry& v) {
  if (v.objectID == 0 || !IsPlainRecord(v) ||
      (c->tocRecordObject && c->tocRecordObject->id == v.objectID))
    return nullptr;
  bool found = true;
  TOCObject* object = IndexInsert(c->toc, v.objectID, kObjObject, &found);
  if (!object || found) return nullptr;  // DefineObject reports it, or adds to the object
  if (v.objectID > c->highestObjectID) c->highestObjectID = v.objectID;
  TOCValueHdr* value = NewValueFromEntry(c, v);
  value->next.SetOwner(object);
  object->NoteProperty(v.propertyID);
  object->values.first = value;
  c->tocRecordObject = object;
  c->tocRecordTail = value;
  c->lastValue = value;
  LinkObject(c->toc, object, nullptr);
  return value;
}

[[gnu::noinline]] TOCValueHdr* DefineAnyFromEntry(CMContainerRec* c, const ValueEntry& v) {
  ValueBytes data;
  if (v.segFlags & kSegImmediate) {
    data.kind = ValueBytes::Immediate;
    data.length = v.length;
    std::memcpy(data.imm, v.imm, 4);
  } else {
    data.offset = v.offset;
    data.length = v.length;
  }
  TOCValueHdr* value = nullptr;
  TOCObject* object = DefineObject(c, v.objectID, v.propertyID, v.typeID, &data, v.generation,
                                   v.segFlags, KindOfProperty(v.propertyID), &value);
  if (object->flags & kObjCountedUndefined) {
    object->flags &= static_cast<uint16_t>(~kObjCountedUndefined);
    if (c->undefinedCount) --c->undefinedCount;
  }
  if (value && value->TypeID() != kObjectRefsTypeID && !(object->flags & kObjLinked))
    LinkObject(c->toc, object, nullptr);
  return value;
}

inline TOCValueHdr* DefineFromEntry(CMContainerRec* c, const ValueEntry& v) {
  if (TOCValueHdr* value = AppendValue(c, v)) return value;
  if (TOCValueHdr* value = StartObject(c, v)) return value;
  return DefineAnyFromEntry(c, v);
}

void CheckUndefined(CMContainerRec* c) {
  if (c->undefinedCount) Fail(c, kCMErrUndefinedObjects, {UDec(c->undefinedCount), Name(c)});
}

void ReadV2(CMContainerRec* c, TOCBuffer* b) {
  ValueEntry v;
  while (GetNextValueEntry(b, v)) {
    TOCValueHdr* value = DefineFromEntry(c, v);
    if (!value) continue;
    if (value->TypeID() == kObjectRefsTypeID) {
      value->flags |= kValueProtected;
      value->Object()->flags |= kObjProtected;
      continue;
    }
    if (!(value->flags & kValueProtected)) {
      if (v.propertyID >= kMinUserObjectID) AccountID(c, v.propertyID, kObjProperty);
      if (v.typeID >= kMinUserObjectID) AccountID(c, v.typeID, kObjType);
    }
    if (v.refsID)
      NeedExtras(value, kCMErrNoValueMemory)->refsObject = AccountID(c, v.refsID, kObjObject);
  }
}

// The type ids a version-1 TOC's records accounted, one a place by the id's
// low bits (0: a free place): a file's types are few, their ids mostly
// near one another.
class AccountedTypes {
 public:
  bool Has(uint32_t id) const { return ids_[id % kPlaces] == id; }
  void Add(uint32_t id) { ids_[id % kPlaces] = id; }
  void Forget(uint32_t id) {
    if (ids_[id % kPlaces] == id) ids_[id % kPlaces] = 0;
  }

 private:
  static constexpr uint32_t kPlaces = 64;
  uint32_t ids_[kPlaces] = {};
};

void ReadV1(CMContainerRec* c, TOCBuffer* b, uint64_t tocOffset, uint64_t tocSize) {
  uint64_t position = tocOffset;
  uint64_t consumed = 0;
  bool sawTarget = false, sawNewValues = false;
  uint64_t newValuesOffset = 0;
  // Records name the same few types again and again: a type is accounted
  // once until a record defines that id itself.
  AccountedTypes accounted;
  const FieldCodec& f = b->fields;
  // Records are read as many at once as the buffer holds: one stream read
  // apiece cost more than defining them. Only reading a global name moves
  // the stream, and it comes back to where the buffer's bytes end. A short
  // read fails at the first record it did not bring, as reading record by
  // record did.
  uint32_t held = 0, taken = 0;
  while (consumed < tocSize) {
    if (sawTarget && sawNewValues && position >= newValuesOffset)
      break;  // an updating container's TOC of new values follows
    if (tocSize - consumed < kV1RecordSize) Fail(c, kCMErrTOCReadLength, {Name(c)});
    if (held - taken < kV1RecordSize) {
      uint64_t whole = (tocSize - consumed) / kV1RecordSize * kV1RecordSize;
      uint32_t want = b->bufferSize < whole ? b->bufferSize : static_cast<uint32_t>(whole);
      SeekTo(c, position);
      held = static_cast<uint32_t>(ReadBytes(c, b->data, want));
      taken = 0;
      b->nextBufferPos = position + held;
      if (held < kV1RecordSize) Fail(c, kCMErrTOCReadLength, {Name(c)});
    }
    const uint8_t* r = b->data + taken;
    taken += kV1RecordSize;
    ValueEntry v;
    v.objectID = f.Get32(r);
    v.propertyID = f.Get32(r + 4) & kV1IdMask;
    v.typeID = f.Get32(r + 8) & kV1IdMask;
    v.length = f.Get32(r + 16);
    v.generation = f.Get16(r + 20);
    uint16_t flags = f.Get16(r + 22) & (kV1Immediate | kV1Continued);
    if ((flags & kV1Immediate) && v.length <= 4) {
      std::memcpy(v.imm, r + 12, 4);
      v.segFlags = flags;
    } else {
      v.offset = f.Get32(r + 12);
      v.segFlags = flags & kV1Continued;
    }
    if (v.objectID == kTOCObjectID && v.propertyID == kTOCTargetPropID) sawTarget = true;
    if (v.objectID == kTOCObjectID && v.propertyID == kTOCNewValuesTOCPropID) {
      sawNewValues = true;
      newValuesOffset = v.offset;
    }
    accounted.Forget(v.objectID);
    DefineFromEntry(c, v);
    if (v.typeID >= kMinUserObjectID && !accounted.Has(v.typeID)) {
      AccountID(c, v.typeID, kObjType);
      accounted.Add(v.typeID);
    }
    position += kV1RecordSize;
    consumed += kV1RecordSize;
  }
}

}  // namespace

bool ReadGlobalName(TOCValueHdr* value, TOCSegment* segment) {
  CMContainerRec* c = value->Container();
  uint64_t length = segment->length;
  if (length == 0) Fail(c, kCMErrBadGlobalNameRead, {Name(c)});
  if (length > 0xFFFFFFFFull) Fail(c, kCMErrNoGlobalNameLoadMemory, {Name(c)});
  std::string text;
  try {
    text.resize(length);
  } catch (const std::bad_alloc&) {
    Fail(c, kCMErrNoGlobalNameLoadMemory, {Name(c)});
  }
  SeekTo(c, segment->offset);
  uint64_t got = ReadBytes(c, text.data(), length);
  if (c->tocBuffer) SeekTo(c, c->tocBuffer->nextBufferPos);
  if (got != length) Fail(c, kCMErrGlobalNameReadLength, {Name(c)});
  char last = text[length - 1];
  if (last != 0)
    Fail(c, (last == '\n' || last == '\r') ? kCMErrBadGlobalName : kCMErrBadGlobalNameRead,
         {Name(c)});
  std::string_view name(text.data(), length - 1);
  bool defined = false;
  GlobalNameNode* node = EnterGlobalName(c->globalNames, name, &defined);
  if (!node) Fail(c, kCMErrNoGlobalNameLoadMemory, {Name(c)});
  if (defined) Fail(c, kCMErrDuplicateGlobalName, {std::string(name.data()), Name(c)});
  node->offset = segment->offset;
  segment->nameNode = node;
  segment->flags |= kSegGlobalName;
  node->value = value;
  return true;
}

bool ReadTOC(CMContainerRec* c, uint64_t tocOffset, uint64_t tocSize) {
  TOCBuffer* b = nullptr;
  c->readingTOC = 1;
  c->undefinedCount = 0;
  c->tocRecordObject = nullptr;
  try {
    uint32_t bufferSize = c->bufferSize ? c->bufferSize : kDefaultTOCBufferSize;
    if (c->majorVersion <= 1)
      bufferSize = kV1RecordSize * kV1RecordsPerRead;
    else if (bufferSize > tocSize + kDefaultTOCBufferSize)
      bufferSize = static_cast<uint32_t>(((tocSize / 1024) + 1) * 1024);
    b = NewTOCBuffer(c, bufferSize);
    b->tocSize = tocSize;
    b->bufferPos = b->nextBufferPos = tocOffset;
    c->tocBuffer = b;
    if (c->majorVersion <= 1)
      ReadV1(c, b, tocOffset, tocSize);
    else
      ReadV2(c, b);
    FreeTOCBuffer(c, b);
    CheckUndefined(c);
  } catch (const Failure&) {
    FreeTOCBuffer(c, b);
    c->readingTOC = 0;
    c->tocRecordObject = nullptr;
    return false;
  } catch (const std::bad_alloc&) {
    FreeTOCBuffer(c, b);
    c->readingTOC = 0;
    c->tocRecordObject = nullptr;
    return false;
  }
  c->readingTOC = 0;
  c->tocRecordObject = nullptr;
  return true;
}

}  // namespace cm
