// The in-memory TOC records: objects, values, segments, reference tables.
#pragma once

#include "storage/container/records/Arena.h"

#include <cstddef>

namespace cm {

struct IndexTable;
struct GlobalNameTable;
struct GlobalNameNode;
struct TOCBuffer;
struct DataBuffer;
struct DynamicHandlers;

// A property and type pair that values name.
struct ValueKind {
  uint32_t property = 0;
  uint32_t type = 0;
};
inline constexpr uint32_t kValueKindCacheBits = 10;
inline constexpr uint32_t kValueKindCacheSlots = 1u << kValueKindCacheBits;

struct ReferenceRecord {
  uint8_t key[4] = {};
  uint32_t objectID = 0;
};

// A reference-list value's records in memory, in the order of its data
// (record n lies at offset 8n), with an index by key once there are more
// than a few: a value such as a project's list of all its clips holds tens
// of thousands, and every reference set or read looks its key up.
struct ReferenceTable {
  static constexpr uint32_t kInline = 2;     // most values refer to one or two objects
  static constexpr uint32_t kIndexFrom = 8;  // fewer are found faster by a scan
  ReferenceTable* next = nullptr;            // the container's tables, whose arrays go at close
  ReferenceTable* prev = nullptr;
  uint32_t count = 0;
  uint32_t capacity = kInline;
  uint32_t slots = 0;  // index size, a power of two; 0 while there is none
  ReferenceRecord* records = inlineRecords;
  uint32_t* index = nullptr;  // record number + 1 by hash of the key; 0 is a free slot
  ReferenceRecord inlineRecords[kInline];
};

}  // namespace cm

struct TOCValueHdr;

// Object entry: found by id in the container's index table. Object, value
// and segment records stay small (32, 32 and 24 bytes): a project holds
// hundreds of thousands of them. An object's values form one list, those of
// one property side by side and the properties in the order they came; a
// property is no record of its own but the run of values that carry its id.
namespace cm {
struct ValueList {
  Ref<TOCValueHdr> first;  // linked one way: an object holds few values
};
}  // namespace cm

struct TOCObject {
  [[no_unique_address]] cm::OwnerLink container;
  uint32_t id = 0;
  uint32_t useCount = 0;
  cm::ValueList values;
  cm::Ref<TOCObject> nextObject;  // all-objects chain; once removed, the kept list
  cm::Ref<TOCObject> prevObject;
  uint16_t flags = 0;  // properties and types are chained in the index table, being few
  // As a type: the container's plain-type epoch in which it was found to
  // make no dynamic values (see CMContainerRec::plainEpoch); in the record's
  // padding.
  uint16_t plainEpoch = 0;
  // A bit for each property the object has had values of (PropertyBit), so
  // that asking for one it lacks, as readers of optional properties do most
  // of the time, seldom needs a walk of its values. Bits stay when values go.
  uint64_t propertyBits = 0;

  static uint64_t PropertyBit(uint32_t propertyID) {
    return uint64_t{1} << ((propertyID * 0x9E3779B1u) >> 26);
  }
  void NoteProperty(uint32_t propertyID) { propertyBits |= PropertyBit(propertyID); }
  bool MayHaveProperty(uint32_t propertyID) const {
    return propertyBits & PropertyBit(propertyID);
  }
};
static_assert(sizeof(TOCObject) == 32);

// A piece of a value's data: a byte range of the file, up to four bytes held
// here, or a global name's text. A value's first segment lives in the value
// itself, and the link to its second is kept in the value's extras (a value
// of more than one segment has them): the first segment so takes 16 bytes,
// and the value 24. The rest of the segment's second word holds the value's
// own small fields there (see TOCValueHdr); in the others it is unused. The others
// follow one record each (ChainedSegment).
struct TOCSegment {
  // The most bytes a segment holds: 1 TiB, beyond any file this program
  // makes or reads. A value's size is not so bounded: its data grows into
  // further segments. A TOC naming a longer segment is refused.
  static constexpr int kLengthBits = 40;
  static constexpr uint64_t kMaxLength = (uint64_t{1} << kLengthBits) - 1;

  // What the flags say the segment is: file bytes, an immediate or a name.
  union {
    uint64_t offset = 0;           // file offset
    uint8_t imm[4];                // immediate data, in memory order
    cm::GlobalNameNode* nameNode;  // a global name, whose node holds where its text lies
  };
  uint64_t length : kLengthBits = 0;  // bytes (global name: text length + 1)
  uint64_t inUse : 1 = 0;             // a value's first segment: the value has it
  uint64_t flags : 4 = 0;             // kSeg...
  // The value's fields, when this is its first segment (see TOCValueHdr).
  uint64_t valueFlags : 9 = 0;
  uint64_t useCount : 8 = 0;
  uint64_t hasExtras : 1 = 0;
  uint64_t spare : 1 = 0;

  TOCSegment() = default;
  TOCSegment(const TOCSegment&) = default;
  // Copies the segment alone: a value's fields that share its word stay.
  TOCSegment& operator=(const TOCSegment& other) {
    offset = other.offset;
    length = other.length;
    inUse = other.inUse;
    flags = other.flags;
    return *this;
  }

  cm::GlobalNameNode* Name() const { return (flags & cm::kSegGlobalName) ? nameNode : nullptr; }
  uint64_t FileOffset() const;  // of the bytes, for a name too; not for an immediate
  // Holds an immediate (its first 4 bytes at most) or a run of file bytes.
  void Hold(bool immediate, uint64_t at, uint64_t bytes, const uint8_t* immediateBytes) {
    if (immediate) {
      length = bytes > 4 ? 4 : bytes;
      std::memcpy(imm, immediateBytes, 4);
    } else {
      offset = at;
      length = bytes;
    }
  }
};
static_assert(sizeof(TOCSegment) == 16);

// A segment after a value's first, with the link to the one after it.
struct ChainedSegment : TOCSegment {
  cm::Ref<ChainedSegment> next;
};

namespace cm {
// A value's segments: the first held in place, the rest chained from the
// value's extras (with their number and the last one).
struct SegmentList {
  TOCSegment head;
  TOCSegment* First() { return head.inUse ? &head : nullptr; }
  const TOCSegment* First() const { return head.inUse ? &head : nullptr; }
};

// What only some values need: dynamic-value layers and reference lists.
// Links to other records are their 32-bit names: a project holds tens of
// thousands of values of many segments.
struct ValueExtras {
  // A value of many segments (an array written a piece at a time between
  // other values) keeps its segments in order here with the position each
  // starts at, so a position is found by a binary search instead of a walk.
  struct IndexedSegment {
    uint64_t start;
    TOCSegment* segment;
  };
  IndexedSegment* segmentIndex = nullptr;
  uint64_t size = 0;  // of a value of more than one segment: its bytes
  CMRefCon refCon = nullptr;
  Ref<ValueExtras> next;  // the container's extras that hold a segment index
  Ref<ValueExtras> prev;
  Ref<ChainedSegment> secondSegment;  // of a value of more than one segment
  Ref<TOCSegment> lastSegment;        // likewise
  uint32_t segmentCount = 0;          // likewise
  uint32_t indexed = 0;
  uint32_t indexCapacity = 0;
  Ref<TOCValueHdr> dynValue;   // on a real value: its top layer
  Ref<TOCValueHdr> baseValue;  // on a layer: the value below it
  Ref<DynamicHandlers> handlers;
  Ref<TOCObject> refsObject;  // the object holding this value's references
  Ref<ReferenceTable> refs;   // a reference-list value's records in memory
};
static_assert(sizeof(ValueExtras) == 72);
}  // namespace cm

namespace cm {
// A value's flags (kValue...), its use count and the link to its extras are
// kept in the spare bits of its first segment's word, and the extras in a
// table of the container by the value's name: few values have any. These
// stand in for the fields, used as they were; they take no room.
class ValueFlagsField {
 public:
  ValueFlagsField() = default;
  ValueFlagsField(const ValueFlagsField&) {}
  operator uint16_t() const;
  ValueFlagsField& operator=(const ValueFlagsField&) { return *this; }
  ValueFlagsField& operator=(uint16_t flags);
  ValueFlagsField& operator|=(uint16_t flags) { return *this = static_cast<uint16_t>(*this | flags); }
  ValueFlagsField& operator&=(uint16_t flags) { return *this = static_cast<uint16_t>(*this & flags); }

 private:
  TOCSegment& Bits() const;
};

class ExtrasLink {
 public:
  ExtrasLink() = default;
  ExtrasLink(const ExtrasLink&) {}
  ExtrasLink& operator=(const ExtrasLink&) { return *this; }
  operator ValueExtras*() const;
  ValueExtras* operator->() const { return *this; }
  ExtrasLink& operator=(ValueExtras* extras);

 private:
  TOCValueHdr* Value() const;
};
}  // namespace cm

struct TOCValueHdr {
  cm::SegmentList segments;
  [[no_unique_address]] cm::ValueFlagsField flags;
  [[no_unique_address]] cm::ExtrasLink extras;
  cm::ValueLink next;  // in the object's list
  // The value's property and type are kept as one number, the place of the
  // pair in its container's table of them (CMContainerRec::valueKinds): a
  // project's values come in a few hundred such pairs, and the value so
  // takes 24 bytes with the rest.
  uint32_t kind : 24 = 0;
  // Generations are small numbers; one of 0xFF or more is kept by the
  // container (kLargeGeneration here).
  uint32_t generation8 : 8 = 0;

  static constexpr uint32_t kLargeGeneration = 0xFF;
  // Uses not yet released; at kLargeUseCount the count is kept by the
  // container.
  static constexpr uint16_t kLargeUseCount = 0xFF;
  static constexpr uint32_t kMostKinds = 1u << 24;
  uint32_t Generation() const;
  void SetGeneration(uint32_t generation);
  uint32_t PropertyID() const;
  uint32_t TypeID() const;
  // Gives the value a property and type; false, having changed nothing,
  // when its container has no room for another pair (kMostKinds of them).
  [[nodiscard]] bool SetKind(uint32_t propertyID, uint32_t typeID);
  uint32_t UseCount() const;
  void SetUseCount(uint32_t count);
  // The count as the value holds it: kLargeUseCount when the container has it.
  uint32_t SmallUseCount() const { return segments.head.useCount; }
  void AddUse() {
    if (segments.head.useCount < kLargeUseCount - 1)
      ++segments.head.useCount;
    else
      SetUseCount(UseCount() + 1);
  }
  // The uses left after one more is released (there must be one).
  uint32_t DropUse() {
    if (segments.head.useCount != kLargeUseCount) return --segments.head.useCount;
    SetUseCount(UseCount() - 1);
    return UseCount();
  }
  CMContainerRec* Container() const { return cm::SlabOf(this)->container; }
  // The value's object, found at the end of its object's list: never none
  // once defined (values that left their object have the container's orphan).
  TOCObject* Object() const {
    const TOCValueHdr* v = this;
    while (!v->next.NamesOwner()) {
      v = v->next;
      if (!v) return nullptr;
    }
    return v->next.Owner();
  }
  // Bytes of the value: those of its one segment, or kept in its extras
  // when it has more. Changes of segment lengths go with GrowSize and
  // ShrinkSize.
  uint64_t Size() const;
  void GrowSize(uint64_t n) {
    if (HasMoreSegments()) extras->size += n;
  }
  void ShrinkSize(uint64_t n) {
    if (HasMoreSegments()) extras->size -= n;
  }
  bool HasMoreSegments() const { return extras && extras->secondSegment; }
  uint32_t SegmentCount() const {
    if (!segments.head.inUse) return 0;
    return HasMoreSegments() ? extras->segmentCount : 1;
  }
  TOCSegment* LastSegment() const {
    if (!segments.head.inUse) return nullptr;
    return HasMoreSegments() ? static_cast<TOCSegment*>(extras->lastSegment)
                             : const_cast<TOCSegment*>(&segments.head);
  }
  // The segment after one of the value's own; none after the last.
  TOCSegment* NextSegment(const TOCSegment* segment) const {
    if (segment == &segments.head)
      return extras ? static_cast<ChainedSegment*>(extras->secondSegment) : nullptr;
    return static_cast<const ChainedSegment*>(segment)->next;
  }
  TOCValueHdr* DynValue() const { return extras ? extras->dynValue : nullptr; }
  TOCValueHdr* BaseValue() const { return extras ? extras->baseValue : nullptr; }
  cm::DynamicHandlers* Handlers() const { return extras ? extras->handlers : nullptr; }
  TOCObject* RefsObject() const { return extras ? extras->refsObject : nullptr; }
};

static_assert(sizeof(TOCValueHdr) == 24);  // a dozen of them to most objects
// The stand-ins find their value at their own address.
static_assert(offsetof(TOCValueHdr, flags) == 0 && offsetof(TOCValueHdr, extras) == 0);

namespace cm {
inline TOCSegment& ValueFlagsField::Bits() const {
  return const_cast<TOCSegment&>(reinterpret_cast<const TOCValueHdr*>(this)->segments.head);
}
inline ValueFlagsField::operator uint16_t() const { return static_cast<uint16_t>(Bits().valueFlags); }
inline ValueFlagsField& ValueFlagsField::operator=(uint16_t flags) {
  Bits().valueFlags = flags;
  return *this;
}
inline TOCValueHdr* ExtrasLink::Value() const {
  return const_cast<TOCValueHdr*>(reinterpret_cast<const TOCValueHdr*>(this));
}
}  // namespace cm
