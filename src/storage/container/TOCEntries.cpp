// The in-memory TOC below the object: properties, values and their data
// segments. Every definition, whether from a TOC being read or from the
// public operations, ends in DefineObject.
#include "storage/container/ContainerRecords.h"

#include <cstring>
#include <new>

namespace cm {

namespace {

// An object's values are linked one way: a value leaves its object rarely,
// and then a walk along the object's few values finds the one before it.
// `tail` is the object's last value when the caller has just walked to it
// (none: the object has none).
void InsertValueAfter(TOCObject* object, TOCValueHdr* value, TOCValueHdr* after,
                      TOCValueHdr* tail) {
  object->NoteProperty(value->PropertyID());
  if (!after) {
    value->next.SetOwner(object);
    if (tail)
      tail->next = value;
    else
      object->values.first = value;
  } else {
    value->next = after->next;  // another value, or the object when `after` was the last
    after->next = value;
  }
}

void RemoveValue(ValueList& list, TOCValueHdr* value) {
  CMContainerRec* c = value->Container();
  c->useCursor = nullptr;
  c->useCursorObject = nullptr;
  c->newValueTail = nullptr;
  c->lastValue = nullptr;
  TOCValueHdr* before = nullptr;
  for (TOCValueHdr* v = list.first; v && v != value; v = v->next) before = v;
  if (before)
    before->next = value->next;
  else if (list.first == value)
    list.first = value->next;  // none when it was the only one
  else
    return;  // not in this list
  value->next = nullptr;
}

}  // namespace

TOCValueHdr* FindProperty(const TOCObject* object, uint32_t propertyID) {
  CMContainerRec* c = object->container;
  // Properties are most often asked for in their object's order: the value
  // after the one CMUseValue last found, when of another property than
  // that one, begins its property's values.
  if (c->useCursorObject == object && c->useCursor) {
    TOCValueHdr* last = c->useCursor;
    TOCValueHdr* next = last->next;
    if (next && next->PropertyID() == propertyID && last->PropertyID() != propertyID) return next;
  }
  // An object being written has its values in property order, its newest
  // last: a property after that one's is not there yet.
  if (c->newValueObject == object && c->newValueTail && !c->readingTOC) {
    const TOCValueHdr* tail = c->newValueTail;
    if (tail->next.NamesOwner() && !(tail->flags & kValueDeleted) &&
        tail->PropertyID() < propertyID)
      return nullptr;
  }
  if (!object->MayHaveProperty(propertyID)) return nullptr;
  // The walk reads each value's kind from the container's table at hand
  // rather than finding the container again from every value.
  const ValueKind* kinds = c->valueKinds.data();
  for (TOCValueHdr* v = object->values.first; v; v = v->next)
    if (kinds[v->kind].property == propertyID) return v;
  return nullptr;
}

TOCValueHdr* LastInProperty(TOCValueHdr* first) {
  TOCValueHdr* last = first;
  while (TOCValueHdr* next = NextInProperty(last)) last = next;
  return last;
}

TOCValueHdr* NextProperty(TOCValueHdr* first) { return LastInProperty(first)->next; }

uint32_t CountInProperty(const TOCValueHdr* first) {
  uint32_t n = 0;
  for (const TOCValueHdr* v = first; v; v = NextInProperty(v)) ++n;
  return n;
}

TOCValueHdr* FindValueOfType(TOCValueHdr* first, uint32_t typeID) {
  for (TOCValueHdr* v = first; v; v = NextInProperty(v))
    if (v->TypeID() == typeID) return v;
  return nullptr;
}

ValueExtras* NeedExtras(TOCValueHdr* value, CMErrorNumber errorIfNone) {
  if (!value->extras) {
    CMContainerRec* c = value->Container();
    value->extras = New<ValueExtras>(c);
    if (!value->extras) Fail(c, errorIfNone, {Name(c)});
  }
  return value->extras;
}

uint64_t SegmentDataSize(const TOCSegment* segment) {
  if (segment->Name()) return static_cast<uint64_t>(segment->Name()->length) + 1;
  return segment->length;
}

[[gnu::noinline, gnu::cold]] static void ReportUnknownFlags(TOCValueHdr* value, uint16_t segFlags) {
  Report(value->Container(), kCMErrUnknownFlags, {Hex(segFlags, -4)});
}

void SetValueFlagsFromSegment(TOCValueHdr* value, uint16_t segFlags) {
  uint16_t flags = value->flags & (kValueComplete | kValueProtected | kValueEmbedded |
                                   kValueHasLayers | kValueDynValue | kValueContinued);
  if (segFlags & kSegGlobalName) {
    flags |= kValueComplete | kValueGlobalName;
  } else if (segFlags & kSegImmediate) {
    if (segFlags & kSegContinued)
      flags |= kValueImmediate | kValueContinued;
    else
      flags |= kValueComplete | kValueImmediate;
  } else if (segFlags == kSegContinued) {
    flags |= kValueContinued;
  } else if (segFlags == kSegDynValue) {
    flags |= kValueHasLayers;
  } else if (segFlags != 0) {
    ReportUnknownFlags(value, segFlags);
    return;
  } else {
    TOCSegment* first = value->segments.First();
    if (first && (first->flags & kSegContinued))
      flags |= kValueComplete | kValueContinued;
    else
      flags |= kValueComplete;
  }
  value->flags = flags;
}

TOCSegment* AddValueSegment(TOCValueHdr* value, const ValueBytes& data, uint16_t segFlags) {
  CMContainerRec* c = value->Container();
  if (TOCSegment* first = SetFirstSegment(value, data, segFlags)) return first;
  uint32_t propertyID = value->PropertyID();
  bool real = data.kind == ValueBytes::Real && !(segFlags & kSegImmediate);
  if (real && (c->readingTOC ? !SegmentInFile(c, data.offset, data.length)
                             : data.length > TOCSegment::kMaxLength))
    Fail(c, kCMErrBadValueRange, {UDec(data.offset), UDec(data.length), Name(c)});

  GlobalNameNode* node = nullptr;
  if (data.kind == ValueBytes::GlobalName) {
    bool defined = false;
    node = EnterGlobalName(c->globalNames, data.name ? data.name : "", &defined);
    if (!node) Fail(c, kCMErrNoGlobalNameMemory, {data.name ? data.name : "", Name(c)});
    if (defined) Fail(c, kCMErrDuplicateGlobalName, {data.name ? data.name : "", Name(c)});
  }

  if (value->PropertyID() == kTypeNamePropID || value->PropertyID() == kBaseTypesPropID)
    ForgetPlainTypes(c);
  uint64_t start = value->Size();  // where the new segment's bytes begin
  TOCSegment* seg = LinkNewSegment(c, value);
  if (!seg) Fail(c, kCMErrNoValueMemory, {Name(c)});
  seg->flags = segFlags;
  switch (data.kind) {
    case ValueBytes::Real:
      seg->length = data.length;
      if (segFlags & kSegImmediate) {
        seg->length = data.length > 4 ? 4 : data.length;
        std::memcpy(seg->imm, data.imm, 4);
      } else {
        seg->offset = data.offset;
      }
      break;
    case ValueBytes::GlobalName:
      seg->nameNode = node;
      node->offset = 0;  // not written yet
      seg->length = static_cast<uint64_t>(node->length) + 1;
      seg->flags |= kSegGlobalName;
      node->value = value;
      break;
    case ValueBytes::Immediate:
      seg->length = data.length > 4 ? 4 : data.length;
      std::memcpy(seg->imm, data.imm, 4);
      break;
    case ValueBytes::Imm32:
      seg->length = 4;
      std::memcpy(seg->imm, data.imm, 4);
      break;
    case ValueBytes::Imm16:
      seg->length = 2;
      std::memcpy(seg->imm, data.imm, 2);
      break;
    case ValueBytes::Imm8:
      seg->length = 1;
      seg->imm[0] = data.imm[0];
      break;
  }
  if (value->extras && value->extras->segmentIndex)  // the value's segment index keeps in step
    NoteSegmentAppended(value, seg, start);
  SetValueFlagsFromSegment(value, static_cast<uint16_t>(segFlags | seg->flags));
  value->GrowSize(SegmentDataSize(seg));
  if (!c->readingTOC) return seg;

  if ((propertyID == kTypeNamePropID || propertyID == kPropertyNamePropID) && !seg->Name() &&
      !(seg->flags & kSegImmediate)) {
    try {
      ReadGlobalName(value, seg);
    } catch (...) {
      value->ShrinkSize(SegmentDataSize(seg));
      if (seg->Name()) seg->Name()->value = nullptr;
      RemoveSegment(c, value, seg);
      throw;
    }
    value->flags |= kValueGlobalName;
  }
  return seg;
}

// The first segment of a value just made for a TOC record, in one step: the
// value has no segments, extras or index yet, so nothing needs linking or
// keeping in step. Global names, the names' properties and the type
// properties go the whole way (false), as do kinds a TOC never gives.
static bool FirstSegmentFromTOC(CMContainerRec* c, TOCValueHdr* value, const ValueBytes& data,
                                uint16_t segFlags) {
  uint32_t propertyID = value->PropertyID();
  if ((data.kind != ValueBytes::Real && data.kind != ValueBytes::Immediate) ||
      (segFlags & ~(kSegImmediate | kSegContinued)) || propertyID == kTypeNamePropID ||
      propertyID == kPropertyNamePropID || propertyID == kBaseTypesPropID)
    return false;
  TOCSegment& seg = value->segments.head;
  if (data.kind == ValueBytes::Real && !(segFlags & kSegImmediate)) {
    if (!SegmentInFile(c, data.offset, data.length))
      Fail(c, kCMErrBadValueRange, {UDec(data.offset), UDec(data.length), Name(c)});
    seg.offset = data.offset;
    seg.length = data.length;
  } else {
    seg.offset = 0;
    seg.length = data.length > 4 ? 4 : data.length;
    std::memcpy(seg.imm, data.imm, 4);
  }
  seg.flags = segFlags;
  seg.inUse = 1;
  SetValueFlagsFromSegment(value, segFlags);
  return true;
}

// Defines a value of the object's property, whose first value (none when the
// object does not have the property yet) is `first`.
// `tail` is the object's last value, needed when it lacks the property.
static TOCValueHdr* DefineValue(CMContainerRec* c, TOCObject* object, TOCValueHdr* first,
                                TOCValueHdr* tail, uint32_t propertyID, uint32_t typeID,
                                const ValueBytes* data, uint32_t generation, uint16_t segFlags) {
  if (propertyID == kTypeNamePropID || propertyID == kBaseTypesPropID) {
    ForgetPlainTypes(c);
    ForgetPlainTypes(object->container);
  }
  TOCValueHdr* last = first ? LastInProperty(first) : nullptr;
  if (last && (last->flags & kValueContinued) && !(last->flags & kValueComplete)) {
    if (last->TypeID() != typeID) Fail(c, kCMErrInconsistentContinuation, {Name(c)});
    if (data)
      AddValueSegment(last, *data, segFlags);
    else
      SetValueFlagsFromSegment(last, segFlags);
    return last;
  }
  if (TOCValueHdr* existing = first ? FindValueOfType(first, typeID) : nullptr) {
    if (!c->readingTOC) Fail(c, kCMErrDuplicateValueType, {TypeNameOf(c, typeID), Name(c)});
    // A second value of one type under one property cannot come from a sound
    // file; keep the first and let the segment go.
    SetValueFlagsFromSegment(existing, segFlags);
    return existing;
  }
  auto* value = New<TOCValueHdr>(c);
  if (!value) Fail(c, kCMErrNoValueMemory, {Name(c)});
  if (!value->SetKind(propertyID, typeID)) {
    Delete(c, value);
    Fail(c, kCMErrNoValueMemory, {Name(c)});
  }
  value->SetGeneration(generation);
  InsertValueAfter(object, value, last, tail);  // after its property's values, or at the end
  try {
    if (data) {
      if (!c->readingTOC || !FirstSegmentFromTOC(c, value, *data, segFlags))
        AddValueSegment(value, *data, segFlags);
    } else
      SetValueFlagsFromSegment(value, segFlags);
  } catch (...) {
    RemoveValue(object->values, value);
    Delete(c, value);
    throw;
  }
  return value;
}

// Frees a value's segments and detaches it from its property; the value
// header itself is kept, marked deleted (so stale references to it are
// caught as such), unless forced. It goes with the container's arena.
static void ReleaseValue(CMContainerRec* c, TOCValueHdr* value, bool force) {
  if (value->PropertyID() == kTypeNamePropID || value->PropertyID() == kBaseTypesPropID)
    ForgetPlainTypes(c);
  if (value->DynValue()) ReleaseDynamicValue(value, false);
  while (TOCSegment* seg = value->segments.First()) {
    if (seg->Name() && seg->Name()->value == value) seg->Name()->value = nullptr;
    RemoveSegment(c, value, seg);
  }
  TOCObject* owner = value->Object();
  if (owner && owner != c->orphan) RemoveValue(owner->values, value);
  if (c->useCursor == value) c->useCursor = nullptr;
  if (c->newValueTail == value) c->newValueTail = nullptr;
  if (c->lastValue == value) c->lastValue = nullptr;
  if (value->TypeID() == kObjectRefsTypeID) {
    FreeReferenceRecords(value);
  } else if (value->RefsObject()) {
    TOCObject* refs = value->RefsObject();
    value->extras->refsObject = nullptr;
    refs->flags &= static_cast<uint16_t>(~kObjProtected);
    DeleteObject(c, refs);
  }
  value->next.SetOwner(c->orphan);
  // A container with no room for the pair of no property and the value's
  // type leaves it with neither.
  if (!value->SetKind(0, value->TypeID())) value->kind = 0;
  if (!force) {
    value->flags |= kValueDeleted;
  } else {
    ValueExtras* extras = value->extras;
    value->extras = nullptr;
    Delete(c, extras);
    Delete(c, value);
  }
}

void FreeValue(CMContainerRec* c, TOCValueHdr* value, bool force) { ReleaseValue(c, value, force); }

void FreeProperty(CMContainerRec* c, TOCValueHdr* first) {
  while (first) {
    TOCValueHdr* next = NextInProperty(first);
    ReleaseValue(c, first, false);
    first = next;
  }
}

void DeleteObject(CMContainerRec* c, TOCObject* object) {
  if (c->tocRecordObject == object) c->tocRecordObject = nullptr;
  UnlinkObject(c->toc, object);
  while (TOCValueHdr* value = object->values.first) ReleaseValue(c, value, false);
  IndexRemove(c->toc, object->id, nullptr, nullptr);
}

TOCObject* DefineObject(CMContainerRec* c, uint32_t objectID, uint32_t propertyID, uint32_t typeID,
                        const ValueBytes* data, uint32_t generation, uint16_t segFlags,
                        uint16_t kindFlags, TOCValueHdr** outValue) {
  if (outValue) *outValue = nullptr;
  bool found = true;
  TOCObject* object = c->tocRecordObject;  // set only while a TOC is read
  if (!object || object->id != objectID || (kindFlags & kObjUndefined)) {
    if (objectID == 0) Fail(c, kCMErrTooManyObjects, {Name(c)});
    found = false;
    object = IndexInsert(c->toc, objectID, kindFlags, &found);
    if (!object) Fail(c, kCMErrNoObjectMemory, {Name(c)});
    if (objectID > c->highestObjectID) c->highestObjectID = objectID;
  }

  if (!(kindFlags & kObjUndefined)) {
    object->flags &= static_cast<uint16_t>(~kObjUndefined);
    object->flags |= kindFlags & kObjProtected;
    uint16_t kind = kindFlags & (kObjProperty | kObjType);
    if (found && kind && !(object->flags & (kObjProperty | kObjType))) {
      // A plain object that now gets its name becomes a property or type.
      object->flags = static_cast<uint16_t>((object->flags & ~kObjObject) | kind);
      if (object->flags & kObjLinked) LinkKindChain(c->toc, object);
    }
    // One walk finds the property's first value or, when the object lacks
    // it, the object's last value, after which the new one goes. A TOC
    // record that names the previous record's object with a later property
    // than all its values (as a sound file's records come) needs no walk.
    TOCValueHdr* first = nullptr;
    TOCValueHdr* tail = c->tocRecordTail;
    bool inOrder = true;
    TOCValueHdr* last = c->lastValue;
    if (object != c->tocRecordObject || !tail || tail->next || (tail->flags & kValueDeleted) ||
        tail->PropertyID() >= propertyID) {
      tail = nullptr;
    }
    if (tail) {
      // After the record before, in order.
    } else if (last && last->next.Owner() == object && !(last->flags & kValueDeleted) &&
               !object->MayHaveProperty(propertyID)) {
      // A property the object lacks goes after its last value; its values
      // stay in order when they were and this property comes after them.
      tail = last;
      inOrder = last == (c->readingTOC ? c->tocRecordTail : c->newValueTail) &&
                last->PropertyID() < propertyID;
    } else {
      uint32_t tailProperty = 0;
      for (TOCValueHdr* v = object->values.first; v; v = v->next) {
        const uint32_t property = v->PropertyID();
        if (property == propertyID) {
          first = v;
          break;
        }
        if (tail && tailProperty > property) inOrder = false;
        tail = v;
        tailProperty = property;
      }
      if (tail && tailProperty > propertyID) inOrder = false;
    }
    TOCValueHdr* value =
        DefineValue(c, object, first, tail, propertyID, typeID, data, generation, segFlags);
    // Still in order only when the new value went on the end.
    TOCValueHdr* inOrderTail = !first && inOrder && !value->next ? value : nullptr;
    if (c->readingTOC) {
      c->tocRecordObject = object;
      c->tocRecordTail = inOrderTail;
    } else {
      c->newValueObject = object;
      c->newValueTail = inOrderTail;
    }
    c->lastValue = value->next.NamesOwner() ? value : nullptr;
    if (!c->readingTOC && value->TypeID() != kObjectRefsTypeID && !(object->flags & kObjLinked))
      LinkObject(c->toc, object, nullptr);
    if (outValue) *outValue = value;
    return object;
  }

  if (found && !(object->flags & kObjUndefined) && !(object->flags & kindFlags & kObjKindMask)) {
    if (object->flags & (kObjProperty | kObjType))
      Fail(c, kCMErrObjectDefinedTwice, {UDec(objectID), Name(c)});
    object->flags = static_cast<uint16_t>((object->flags & ~kObjKindMask) |
                                          (kindFlags & (kObjKindMask | kObjProtected)));
    if (object->flags & kObjLinked) LinkKindChain(c->toc, object);
  }
  return object;
}

TOCValueHdr* AppendNewValue(CMContainerRec* c, TOCObject* object, uint32_t propertyID,
                            uint32_t typeID, uint32_t generation) {
  if (c->readingTOC || propertyID < kMinUserObjectID || typeID == kObjectRefsTypeID ||
      (object->flags & (kObjLinked | kObjUndefined)) != kObjLinked)
    return nullptr;
  // After the value made before, in order; or, for a property the object
  // surely lacks (see MayHaveProperty), after its last value, where
  // DefineObject puts it, the values no longer known to be in order.
  TOCValueHdr* tail = nullptr;
  bool inOrder = true;
  if (object == c->newValueObject && c->newValueTail &&
      c->newValueTail->PropertyID() < propertyID && c->newValueTail->next.NamesOwner() &&
      !(c->newValueTail->flags & kValueDeleted)) {
    tail = c->newValueTail;
  } else if (object->values.first) {
    tail = c->lastValue;
    if (!tail || tail->next.Owner() != object || (tail->flags & kValueDeleted) ||
        object->MayHaveProperty(propertyID))
      return nullptr;
    inOrder = false;
  }
  auto* value = New<TOCValueHdr>(c);
  if (!value) return nullptr;  // DefineObject reports it
  if (!value->SetKind(propertyID, typeID)) {
    Delete(c, value);
    return nullptr;
  }
  value->SetGeneration(generation);
  value->flags = kValueComplete;  // as SetValueFlagsFromSegment marks a value without data
  value->next.SetOwner(object);
  object->NoteProperty(propertyID);
  if (tail)
    tail->next = value;
  else
    object->values.first = value;
  c->newValueObject = object;
  c->newValueTail = inOrder ? value : nullptr;
  c->lastValue = value;
  return value;
}

uint32_t AddValueKind(CMContainerRec* c, uint32_t propertyID, uint32_t typeID) {
  const uint64_t key = uint64_t{propertyID} << 32 | typeID;
  uint32_t place = 0;
  auto it = c->valueKindPlaces.find(key);
  if (it != c->valueKindPlaces.end()) {
    place = it->second;
  } else {
    if (c->valueKinds.size() >= TOCValueHdr::kMostKinds) return 0;
    place = static_cast<uint32_t>(c->valueKinds.size());
    try {
      c->valueKinds.push_back(ValueKind{propertyID, typeID});
      c->valueKindPlaces.emplace(key, place);
    } catch (const std::bad_alloc&) {
      if (c->valueKinds.size() > place) c->valueKinds.pop_back();
      return 0;
    }
  }
  c->valueKindCache[ValueKindSlot(propertyID, typeID)] = place;
  return place;
}

void FreeContainerTOC(CMContainerRec* c, IndexTable** table) {
  // Objects, properties, values, segments and what hangs off them all live in
  // the container's arena, which goes whole right after; there is nothing to
  // take apart record by record.
  IndexReleaseNodes(table);
}

namespace {

constexpr uint8_t kProbe[4] = {0x01, 0x82, 0x43, 0xC4};

FieldOrder OrderOf(const uint8_t* converted8, uint16_t converted16, uint32_t converted32) {
  uint16_t same16;
  uint32_t same32;
  std::memcpy(&same16, kProbe, 2);
  std::memcpy(&same32, kProbe, 4);
  if (*converted8 != kProbe[0]) return FieldOrder::ThroughHandler;
  if (converted16 == same16 && converted32 == same32) return FieldOrder::AsInMemory;
  if (converted16 == __builtin_bswap16(same16) && converted32 == __builtin_bswap32(same32))
    return FieldOrder::Reversed;
  return FieldOrder::ThroughHandler;
}

}  // namespace

FieldOrder ExtractOrder(CMContainerRec* c) {
  if (!c->handler.extractData) return FieldOrder::ThroughHandler;
  uint8_t v8 = static_cast<uint8_t>(~kProbe[0]);
  uint16_t v16 = 0;
  uint32_t v32 = 0;
  c->handler.extractData(c->refCon, kProbe, 1, &v8);
  c->handler.extractData(c->refCon, kProbe, 2, &v16);
  c->handler.extractData(c->refCon, kProbe, 4, &v32);
  return OrderOf(&v8, v16, v32);
}

FieldOrder FormatOrder(CMContainerRec* c) {
  if (!c->handler.formatData) return FieldOrder::ThroughHandler;
  uint8_t in8 = kProbe[0], out8 = static_cast<uint8_t>(~kProbe[0]);
  uint16_t in16, out16 = 0;
  uint32_t in32, out32 = 0;
  std::memcpy(&in16, kProbe, 2);
  std::memcpy(&in32, kProbe, 4);
  c->handler.formatData(c->refCon, &out8, 1, &in8);
  c->handler.formatData(c->refCon, &out16, 2, &in16);
  c->handler.formatData(c->refCon, &out32, 4, &in32);
  return OrderOf(&out8, out16, out32);
}

TOCBuffer* NewTOCBuffer(CMContainerRec* c, uint32_t bufferSize, uint64_t position) {
  uint32_t capacity = (bufferSize + 3) & ~3u;
  void* block = Allocate(c, sizeof(TOCBuffer) + capacity + 8);
  if (!block) Fail(c, kCMErrNoTOCBufferMemory, {Name(c)});
  auto* b = new (block) TOCBuffer();
  b->container = c;
  b->bufferSize = bufferSize;
  b->capacity = capacity;
  b->bufferPos = position;
  b->data = reinterpret_cast<uint8_t*>(b + 1);
  b->fields.c = c;
  b->fields.extract = ExtractOrder(c);
  b->fields.format = FormatOrder(c);
  return b;
}

void FreeTOCBuffer(CMContainerRec* c, TOCBuffer*& b) {
  if (!b) return;
  if (c->tocBuffer == b) c->tocBuffer = nullptr;
  b->~TOCBuffer();
  Free(c, b);
  b = nullptr;
}

}  // namespace cm
