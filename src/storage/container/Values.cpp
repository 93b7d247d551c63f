// The value operations of the library's interface: finding and creating
// values, their size, reading, writing (which also extends a value), deleting
// bytes, information and release. Dynamic values answer through the layer
// whose handler performs the operation.
#include "storage/container/ContainerRecords.h"

#include <cstring>
#include <new>

namespace cm {

CMContainerRec* UpdatingContainer(CMContainerRec* c) {
  return c->updatingContainer ? c->updatingContainer : c;
}

namespace {

template <class R, class F>
R Guarded(R fallback, F&& body) {
  try {
    return body();
  } catch (const Failure&) {
  } catch (const DataBufferEnd&) {
  } catch (const std::bad_alloc&) {
  }
  return fallback;
}

template <class F>
void GuardedVoid(F&& body) {
  try {
    body();
  } catch (const Failure&) {
  } catch (const DataBufferEnd&) {
  } catch (const std::bad_alloc&) {
  }
}

[[gnu::noinline]] bool ReportDifferentContainers(TOCObject* object, TOCObject* property,
                                                 TOCObject* type) {
  CMContainerRec* c = object->container;
  if (!type) {
    if (property->container != c) {
      Report(c, kCMErrDifferentContainers2, {Name(c), Name(property->container)});
      return false;
    }
    return true;
  }
  if (property->container != c || type->container != c) {
    Report(c, kCMErrDifferentContainers3,
           {Name(c), Name(property->container), Name(type->container)});
    return false;
  }
  return true;
}

// The usual case of the checks below, asked at once: object, property and
// type usable, of one live container. Anything else goes through the checks
// one by one, which report what is wrong.
inline bool UsableTogether(const TOCObject* object, const TOCObject* property,
                           const TOCObject* type) {
  if (!object || !property || !type) return false;
  CMContainerRec* c = object->container;
  auto usable = [](const TOCObject* o, uint16_t kindMask) {
    return !(o->flags & kObjDeleted) && (o->flags & kindMask);
  };
  return IsLiveContainer(c) && property->container == c && type->container == c &&
         usable(object, kObjKindMask) && usable(property, kObjProperty) && usable(type, kObjType);
}

// Object, property and (when given) type must share one container.
inline bool SameContainers(TOCObject* object, TOCObject* property, TOCObject* type) {
  CMContainerRec* c = object->container;
  if (property->container == c && (!type || type->container == c)) return true;
  return ReportDifferentContainers(object, property, type);
}

TOCValueHdr* RealValue(TOCValueHdr* value) {
  while (value && value->Handlers()) value = value->BaseValue();
  return value;
}

// Runs a dynamic layer's handler with the busy mark and nesting depth set.
template <class F>
auto CallLayer(TOCValueHdr* from, DynamicSlot slot, F&& call) {
  CMContainerRec* c = from->Container();
  DynamicHandlers::Slot& s = from->Handlers()->slots[slot];
  s.inUse = 1;
  ++c->dynNestingDepth;
  struct Restore {
    DynamicHandlers::Slot& s;
    CMContainerRec* c;
    ~Restore() {
      s.inUse = 0;
      if (c->dynNestingDepth > 0) --c->dynNestingDepth;
    }
  } restore{s, c};
  return call();
}

bool CheckWritable(TOCValueHdr* value) {
  CMContainerRec* c = UpdatingContainer(value->Container());
  if (!(c->useFlags & kCMWriting)) {
    Report(c, kCMErrWriteReadOnly, {Name(c)});
    return false;
  }
  if (value->flags & kValueProtected) {
    Report(c, kCMErrProtectedObjectWrite, {Name(c)});
    return false;
  }
  if (value->flags & kValueGlobalName) {
    Report(c, kCMErrWriteToGlobalName, {Name(c)});
    return false;
  }
  return true;
}

TOCValueHdr* UseValueOf(TOCValueHdr* value) {
  if (value->DynValue()) {
    value->DynValue()->AddUse();
    return value->DynValue();
  }
  TOCObject* type = IndexLookUp(value->Container()->toc, value->TypeID());
  TOCValueHdr* result =
      type && !IsPlainType(type) ? ApplyDynamicValue(value, type, false, nullptr) : value;
  if (!result) return nullptr;
  result->AddUse();
  return result;
}

// Reads from a value held in its first segment alone: an immediate or one
// run of the file.
uint64_t ReadFromHead(CMContainerRec* c, const TOCSegment& head, void* buffer, uint64_t offset,
                      uint64_t count) {
  if (offset >= head.length) return 0;
  uint64_t want = count < head.length - offset ? count : head.length - offset;
  if (head.flags & kSegImmediate) {
    std::memcpy(buffer, head.imm + offset, want);
    return want;
  }
  SeekTo(c, head.offset + offset);
  return ReadBytes(c, buffer, want);
}

uint64_t ReadData(TOCValueHdr* value, void* buffer, uint64_t offset, uint64_t count) {
  CMContainerRec* c = value->Container();
  if (!buffer || count == 0) return 0;
  // Most values are one segment of the file or an immediate: read at once.
  const TOCSegment& head = value->segments.head;
  if (head.inUse && !value->HasMoreSegments() && !(head.flags & kSegGlobalName) &&
      !(value->flags & kValueGlobalName)) {
    return ReadFromHead(c, head, buffer, offset, count);
  }
  if (value->SegmentCount() == 0) {
    Report(c, kCMErrNoValueToRead, {Name(c)});
    return 0;
  }
  uint64_t inSegment = 0;
  TOCSegment* seg = FindSegmentAt(value, offset, &inSegment);
  uint64_t total = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (seg && total < count) {
    uint64_t available = SegmentDataSize(seg) - inSegment;
    uint64_t want = count - total < available ? count - total : available;
    uint64_t got = ReadFromSegment(value, seg, out + total, inSegment, want);
    total += got;
    if (got < want) break;
    seg = value->NextSegment(seg);
    inSegment = 0;
  }
  return total;
}

void WriteData(TOCValueHdr* value, const void* buffer, uint64_t offset, uint64_t count) {
  CMContainerRec* c = value->Container();
  auto* in = static_cast<const uint8_t*>(buffer);
  if (value->SegmentCount() == 0) {
    if (offset != 0) Fail(c, kCMErrOffsetBeyondEnd, {UDec(offset), Name(c)});
    if (count <= 4) {
      ValueBytes data;
      data.kind = ValueBytes::Immediate;
      data.length = count;
      std::memcpy(data.imm, in, count);
      if (!SetFirstSegment(value, data, kSegImmediate)) AddValueSegment(value, data, kSegImmediate);
      return;
    }
    uint64_t end = StreamSize(c);
    SeekTo(c, end);
    uint32_t align = c->valueAlignment;
    if (align > 1 && end % align) {
      static const uint8_t zeros[64] = {};
      uint64_t pad = align - end % align;
      while (pad) {
        uint64_t n = pad < sizeof zeros ? pad : sizeof zeros;
        uint64_t w = WriteBytes(c, zeros, n);
        NoteWritten(c, end + w);
        end += w;
        if (w != n) Fail(c, kCMErrWriteFailed, {Name(c)});
        pad -= n;
      }
    }
    uint64_t written = WriteBytes(c, in, count);
    NoteWritten(c, end + written);
    if (written != count) Fail(c, kCMErrWriteFailed, {Name(c)});
    ValueBytes data;
    data.offset = end;
    data.length = count;
    if (!SetFirstSegment(value, data, 0)) AddValueSegment(value, data, 0);
    return;
  }

  if (offset > value->Size()) Fail(c, kCMErrOffsetBeyondEnd, {UDec(offset), Name(c)});
  uint64_t done = 0;
  uint64_t inSegment = 0;
  TOCSegment* seg = FindSegmentAt(value, offset, &inSegment);
  while (seg && done < count) {
    uint64_t n = WriteIntoSegment(value, seg, in + done, inSegment, count - done);
    if (n == 0) break;
    done += n;
    seg = value->NextSegment(seg);
    inSegment = 0;
  }
  if (done == count) return;
  // Only bytes past the end of the value are left.
  const uint8_t* rest = in + done;
  uint64_t restCount = count - done;
  TOCSegment* last = value->LastSegment();
  if (last->flags & kSegImmediate) {
    if (last->length + restCount <= 4 && value->SegmentCount() == 1) {
      std::memcpy(last->imm + last->length, rest, restCount);
      last->length += restCount;
      value->GrowSize(restCount);
      return;
    }
    if (!MoveImmediateToFile(value)) Fail(c, kCMErrWriteFailed, {Name(c)});
    last = value->LastSegment();
  }
  // The bytes go on the end of the last segment when they follow its own in
  // the file, or to a segment of their own.
  if (!(last->flags & kSegGlobalName) && last->offset + last->length == c->physicalEOF &&
      restCount <= TOCSegment::kMaxLength - last->length && value->Container() == c) {
    uint64_t end = StreamSize(c);
    if (end == c->physicalEOF) {
      SeekTo(c, end);
      uint64_t written = WriteBytes(c, rest, restCount);
      NoteWritten(c, end + written);
      last->length += written;
      value->GrowSize(written);
      if (written != restCount) Fail(c, kCMErrWriteFailed, {Name(c)});
      return;
    }
  }
  if (AppendValueData(value, rest, restCount) != restCount) Fail(c, kCMErrWriteFailed, {Name(c)});
}

void DeleteData(TOCValueHdr* value, uint64_t offset, uint64_t count) {
  if (count == 0 || offset >= value->Size()) return;
  if (count > value->Size() - offset) count = value->Size() - offset;
  TOCSegment* seg = value->segments.First();
  if ((value->flags & kValueImmediate) && seg && value->SegmentCount() == 1 &&
      (seg->flags & kSegImmediate)) {
    uint64_t after = seg->length - offset - count;
    std::memmove(seg->imm + offset, seg->imm + offset + count, after);
    std::memset(seg->imm + offset + after, 0, 4 - offset - after);
    seg->length -= count;
    value->ShrinkSize(count);
    return;
  }
  DeleteValueRange(value, offset, offset + count - 1);
}

// CMUseValue the whole way: every check, reports, a walk of the object's
// values, dynamic values.
[[gnu::noinline]] CMValue UseValueAnyWay(CMObject object, CMProperty property, CMType type) {
  bool usable = UsableTogether(object, property, type);
  if (!usable &&
      (!CheckObjectRef(object, kObjKindMask) || !CheckObjectRef(property, kObjProperty) ||
       !CheckObjectRef(type, kObjType) || !SameContainers(object, property, type)))
    return nullptr;
  return Guarded<CMValue>(nullptr, [&]() -> CMValue {
    TOCValueHdr* first = FindProperty(object, property->id);
    TOCValueHdr* value = first ? FindValueOfType(first, type->id) : nullptr;
    if (!value) return nullptr;
    // Kept only when the value lies in the container's own records, which
    // the hint cannot outlive; a value leaving its list forgets it there.
    CMContainerRec* c = object->container;
    if (value->Container() == c) {
      c->useCursor = value;
      c->useCursorObject = object;
    }
    // A type still in use is the object its id names in the index: when it
    // is marked as making no dynamic value, the value is used as it is.
    if (usable && !value->DynValue() && IsPlainType(type)) {
      value->AddUse();
      return value;
    }
    return UseValueOf(value);
  });
}

// CMReleaseValue the whole way: checks, reports and dynamic layers.
[[gnu::noinline]] CMCount ReleaseValueAnyWay(CMValue value) {
  if (!CheckValueRef(value)) return 0;
  CMContainerRec* c = value->Container();
  if (c->releasingValue == value) {
    Report(c, kCMErrReleasedOwnBase, {Name(c)});
    return 0;
  }
  if (value->UseCount() == 0) {
    Report(c, kCMErrValueOverReleased, {Name(c)});
    return 0;
  }
  if (uint32_t left = value->DropUse(); left > 0 || !value->Handlers()) return left;
  GuardedVoid([&] {
    // From the top layer down, let each layer's release handler run, then
    // take the layer away; the real value stays in the TOC.
    for (TOCValueHdr* layer = value; layer && layer->Handlers(); layer = layer->BaseValue()) {
      CMMetaHandler meta = layer->Handlers()->metaHandler;
      auto h =
          meta ? reinterpret_cast<CMValueReleaseHandler>(meta(c, CMReleaseValueOpType)) : nullptr;
      if (h) {
        TOCValueHdr* saved = c->releasingValue;
        c->releasingValue = layer;
        CallLayer(layer, kSlotReleaseValue, [&] { h(layer); });
        c->releasingValue = saved;
      }
    }
    ReleaseDynamicValue(RealValue(value), false);
  });
  return 0;
}

}  // namespace
}  // namespace cm

using namespace cm;

extern "C" {

CMCount CMCountValues(CMObject object, CMProperty property, CMType type) {
  if (!CheckObjectRef(object, kObjKindMask) || !CheckObjectRef(property, kObjProperty)) return 0;
  if (type && !CheckObjectRef(type, kObjType)) return 0;
  if (!SameContainers(object, property, type)) return 0;
  TOCValueHdr* first = FindProperty(object, property->id);
  if (!first) return 0;
  if (!type) return CountInProperty(first);
  return FindValueOfType(first, type->id) ? 1 : 0;
}

CMValue CMUseValue(CMObject object, CMProperty property, CMType type) {
  // An object holds one value of a property and type at most: when the value
  // after the one last found (or, for another object, its first value) is of
  // them, it is the one. Values are most often used so, one after another;
  // that is answered here with nothing but loads and compares, anything else
  // the whole way.
  if (UsableTogether(object, property, type)) {
    CMContainerRec* c = object->container;
    TOCValueHdr* last = c->useCursor;
    TOCValueHdr* value = last && c->useCursorObject == object ? last->next : object->values.first;
    if (value && value->PropertyID() == property->id && value->TypeID() == type->id &&
        value->Container() == c && !value->DynValue() && IsPlainType(type)) {
      c->useCursor = value;
      c->useCursorObject = object;
      // The value after it is most often asked for next: on its way meanwhile.
      if (TOCValueHdr* next = value->next) __builtin_prefetch(next);
      value->AddUse();
      return value;
    }
  }
  return UseValueAnyWay(object, property, type);
}

CMValue CMGetNextValue(CMObject object, CMProperty property, CMValue currValue) {
  if (!CheckObjectRef(object, kObjKindMask) || !CheckObjectRef(property, kObjProperty) ||
      !SameContainers(object, property, nullptr))
    return nullptr;
  if (currValue && !CheckValueRef(currValue)) return nullptr;
  return Guarded<CMValue>(nullptr, [&]() -> CMValue {
    TOCValueHdr* first = FindProperty(object, property->id);
    if (!first) return nullptr;
    TOCValueHdr* next = nullptr;
    if (!currValue) {
      next = first;
    } else {
      TOCValueHdr* real = RealValue(currValue);
      if (!real || real->Object() != object || real->PropertyID() != first->PropertyID())
        return nullptr;
      next = NextInProperty(real);
    }
    return next ? UseValueOf(next) : nullptr;
  });
}

CMValue CMNewValue(CMObject object, CMProperty property, CMType type, ...) {
  // A value of a plain type that goes on the end of the object's values, as
  // most new values do, is made at once.
  if (UsableTogether(object, property, type) && IsPlainType(type)) {
    CMContainerRec* c = object->container;
    if (TOCValueHdr* value = AppendNewValue(c, object, property->id, type->id, c->generation)) {
      value->SetUseCount(1);
      return value;
    }
  }
  bool usable = UsableTogether(object, property, type);
  if (!usable &&
      (!CheckObjectRef(object, kObjKindMask) || !CheckObjectRef(property, kObjProperty) ||
       !CheckObjectRef(type, kObjType) || !SameContainers(object, property, type)))
    return nullptr;
  va_list args;
  va_start(args, type);
  CMValue result = Guarded<CMValue>(nullptr, [&]() -> CMValue {
    CMContainerRec* c = object->container;
    TOCValueHdr* value =
        usable ? AppendNewValue(c, object, property->id, type->id, c->generation) : nullptr;
    if (!value)
      DefineObject(c, object->id, property->id, type->id, nullptr, c->generation, 0, kObjObject,
                   &value);
    if (!value) return nullptr;
    TOCValueHdr* top = IsPlainType(type) ? value : ApplyDynamicValue(value, type, true, &args);
    if (!top) return nullptr;
    top->SetUseCount(1);
    return top;
  });
  va_end(args);
  return result;
}

CMSize CMGetValueSize(CMValue value) {
  if (!CheckValueRef(value)) return 0;
  return Guarded<CMSize>(0, [&]() -> CMSize {
    if (value->Handlers()) {
      TOCValueHdr* layer = FindLayerForOperation(value, kSlotGetValueSize, CMGetValueSizeOpType);
      if (layer->Handlers()) {
        auto h = reinterpret_cast<CMValueSizeHandler>(
            layer->Handlers()->slots[kSlotGetValueSize].handler);
        return CallLayer(value, kSlotGetValueSize, [&] { return h(layer); });
      }
      return layer->Size();
    }
    return value->Size();
  });
}

CMSize CMReadValueData(CMValue value, void* buffer, CMSize offset, CMCount maxSize) {
  // Most values read are live ones of one segment, file bytes or an
  // immediate, with nothing else to them: read here at once.
  if (value && buffer && maxSize) {
    CMContainerRec* c = value->Container();
    const TOCSegment& head = value->segments.head;
    if (IsLiveContainer(c) && !(value->flags & (kValueDeleted | kValueGlobalName)) &&
        !value->extras && head.inUse && !(head.flags & kSegGlobalName)) {
      return ReadFromHead(c, head, buffer, offset, maxSize);
    }
  }
  if (!CheckValueRef(value)) return 0;
  return Guarded<CMSize>(0, [&]() -> CMSize {
    if (value->Handlers()) {
      TOCValueHdr* layer = FindLayerForOperation(value, kSlotReadValueData, CMReadValueDataOpType);
      if (layer->Handlers()) {
        auto h = reinterpret_cast<CMValueReadHandler>(
            layer->Handlers()->slots[kSlotReadValueData].handler);
        return CallLayer(value, kSlotReadValueData,
                         [&] { return h(layer, buffer, offset, maxSize); });
      }
      return ReadData(layer, buffer, offset, maxSize);
    }
    return ReadData(value, buffer, offset, maxSize);
  });
}

void CMWriteValueData(CMValue value, const void* buffer, CMSize offset, CMCount size) {
  // The first bytes of a live, writable value of no layers or extras, as
  // most values get theirs: put at the end of the file (or in the value when
  // they fit) at once.
  if (value && buffer && size && offset == 0) {
    CMContainerRec* c = value->Container();
    uint32_t propertyID = value->PropertyID();
    if (IsLiveContainer(c) && (UpdatingContainer(c)->useFlags & kCMWriting) &&
        !(value->flags & (kValueDeleted | kValueProtected | kValueGlobalName)) && !value->extras &&
        !value->segments.head.inUse && !c->readingTOC && c->valueAlignment <= 1 &&
        propertyID != kTypeNamePropID && propertyID != kBaseTypesPropID) {
      ValueBytes data;
      if (size <= 4) {
        data.kind = ValueBytes::Immediate;
        data.length = size;
        std::memcpy(data.imm, buffer, size);
        SetFirstSegment(value, data, kSegImmediate);
        return;
      }
      uint64_t end = StreamSize(c);
      SeekTo(c, end);
      uint64_t written = WriteBytes(c, buffer, size);
      NoteWritten(c, end + written);
      if (written != size) {
        Report(c, kCMErrWriteFailed, {Name(c)});
        return;
      }
      data.offset = end;
      data.length = size;
      SetFirstSegment(value, data, 0);
      return;
    }
  }
  if (!buffer || !CheckValueRef(value) || !CheckWritable(value)) return;
  GuardedVoid([&] {
    if (value->Handlers()) {
      TOCValueHdr* layer =
          FindLayerForOperation(value, kSlotWriteValueData, CMWriteValueDataOpType);
      if (layer->Handlers()) {
        auto h = reinterpret_cast<CMValueWriteHandler>(
            layer->Handlers()->slots[kSlotWriteValueData].handler);
        CallLayer(value, kSlotWriteValueData, [&] { h(layer, buffer, offset, size); });
        return;
      }
      if (CheckWritable(layer)) WriteData(layer, buffer, offset, size);
      return;
    }
    WriteData(value, buffer, offset, size);
  });
}

void CMDefineValueData(CMValue value, CMSize offset, CMCount size) {
  if (!CheckValueRef(value)) return;
  GuardedVoid([&] {
    CMContainerRec* c = value->Container();
    if (!(UpdatingContainer(c)->useFlags & kCMConverting))
      Fail(c, kCMErrDefineNotConverting, {Name(c)});
    if (offset > c->physicalEOFAtOpen || size > c->physicalEOFAtOpen - offset)
      Fail(c, kCMErrDefineOutOfRange, {UDec(offset), Name(c)});
    TOCSegment* last = value->LastSegment();
    if (last && (last->flags & kSegImmediate)) Fail(c, kCMErrDefineImmediate, {Name(c)});
    if (last && !last->Name() && last->offset + last->length == offset &&
        size <= TOCSegment::kMaxLength - last->length) {
      last->length += size;
      value->GrowSize(size);
      return;
    }
    if (last) {
      last->flags |= kSegContinued;
      value->flags |= kValueContinued;
    }
    ValueBytes data;
    data.offset = offset;
    data.length = size;
    AddValueSegment(value, data, 0);
  });
}

void CMDeleteValueData(CMValue value, CMSize offset, CMSize size) {
  if (size == 0 || !CheckValueRef(value) || !CheckWritable(value)) return;
  GuardedVoid([&] {
    if (value->Handlers()) {
      TOCValueHdr* layer =
          FindLayerForOperation(value, kSlotDeleteValueData, CMDeleteValueDataOpType);
      if (layer->Handlers()) {
        auto h = reinterpret_cast<CMValueDeleteHandler>(
            layer->Handlers()->slots[kSlotDeleteValueData].handler);
        CallLayer(value, kSlotDeleteValueData, [&] { h(layer, offset, size); });
        return;
      }
      if (CheckWritable(layer)) DeleteData(layer, offset, size);
      return;
    }
    DeleteData(value, offset, size);
  });
}

CMSize CMGetValueDataOffset(CMValue value, CMSize offset, uint16_t* failure) {
  if (failure) *failure = 0;
  if (!CheckValueRef(value)) {
    if (failure) *failure = 0xFFFF;
    return 0;
  }
  TOCValueHdr* real = RealValue(value);
  if (!real || real->SegmentCount() == 0) {
    Report(value->Container(), kCMErrNoValueToRead, {Name(value->Container())});
    if (failure) *failure = 0xFFFF;
    return 0;
  }
  uint64_t inSegment = 0;
  TOCSegment* seg = FindSegmentAt(real, offset, &inSegment);
  if (!seg || (seg->flags & kSegImmediate)) {
    if (failure) *failure = 0xFFFF;
    return 0;
  }
  return seg->FileOffset() + inSegment;
}

void CMGetValueInfo(CMValue value, CMContainer* container, CMObject* object, CMProperty* property,
                    CMType* type, CMGeneration* generation) {
  if (!CheckValueRef(value)) return;
  GuardedVoid([&] {
    TOCValueHdr* subject = value;
    if (value->Handlers()) {
      TOCValueHdr* layer = FindLayerForOperation(value, kSlotGetValueInfo, CMGetValueInfoOpType);
      if (layer->Handlers()) {
        auto h = reinterpret_cast<CMValueInfoHandler>(
            layer->Handlers()->slots[kSlotGetValueInfo].handler);
        CallLayer(value, kSlotGetValueInfo,
                  [&] { h(layer, container, object, property, type, generation); });
        return;
      }
      subject = layer;
    }
    CMContainerRec* c = subject->Container();
    if (container) *container = c;
    if (object) *object = subject->Object();
    if (property)
      *property = IndexLookUp(c->toc, subject->PropertyID());  // none for the orphan object's 0
    if (type) *type = IndexLookUp(c->toc, subject->TypeID());
    if (generation) *generation = subject->Generation();
  });
}

CMCount CMReleaseValue(CMValue value) {
  // The usual release, a use of a live value with no layers or not its last
  // use, with nothing but loads and compares; anything else the whole way.
  if (value) {
    CMContainerRec* c = value->Container();
    if (IsLiveContainer(c) && !(value->flags & kValueDeleted) && c->releasingValue != value &&
        value->SmallUseCount() - 1u < TOCValueHdr::kLargeUseCount - 1u &&
        (value->SmallUseCount() > 1 || !value->Handlers()))
      return --value->segments.head.useCount;
  }
  return ReleaseValueAnyWay(value);
}

CMCount CMCountValueSegments(CMValue value) {
  if (!CheckValueRef(value)) return 0;
  TOCValueHdr* real = RealValue(value);
  return real ? real->SegmentCount() : 0;
}

CMBoolean CMGetValueSegment(CMValue value, CMCount n, CMSize* fileOffset, CMSize* length,
                            CMBoolean* immediate) {
  if (!CheckValueRef(value)) return 0;
  TOCValueHdr* real = RealValue(value);
  if (!real || n == 0 || n > real->SegmentCount()) return 0;
  TOCSegment* seg = real->segments.First();
  while (--n) seg = real->NextSegment(seg);
  if (fileOffset) *fileOffset = (seg->flags & kSegImmediate) ? 0 : seg->FileOffset();
  if (length) *length = SegmentDataSize(seg);
  if (immediate) *immediate = (seg->flags & kSegImmediate) ? 1 : 0;
  return 1;
}

}  // extern "C"
