// The container library's own records: session, container, and the in-memory
// TOC (objects, their values and the values' segments), with the helpers
// every part of the library shares. Not for callers outside the library and
// its tests.
#pragma once

#include "storage/container/Container.h"
#include "storage/container/FileFormat.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

namespace cm {

// Thrown after a failure has been reported to the session's error handler;
// each public operation catches it and answers none, 0 or false.
struct Failure {};

// ---- generic list: header {first, last, count}, elements with next/prev ----
template <class T>
struct List {
  T* first = nullptr;
  T* last = nullptr;
  uint32_t count = 0;
};

template <class T>
void ListAppend(List<T>& list, T* e) {
  e->next = nullptr;
  e->prev = list.last;
  if (list.last)
    list.last->next = e;
  else
    list.first = e;
  list.last = e;
  ++list.count;
}

template <class T>
void ListRemove(List<T>& list, T* e) {
  if (e->prev)
    e->prev->next = e->next;
  else
    list.first = e->next;
  if (e->next)
    e->next->prev = e->prev;
  else
    list.last = e->prev;
  e->next = e->prev = nullptr;
  if (list.count) --list.count;
}

// The container's TOC records (objects, values, segments and what hangs off
// them) are carved from large blocks of the session's memory instead of being
// asked for one by one: a project holds hundreds of thousands of them, and
// the blocks go back whole when the container closes. Slabs are aligned to
// their size and numbered in a table of the process, so a record is named by
// 32 bits (its slab's number and its place there) where a pointer takes 64:
// the links between records are most of their size.
struct RecordArena {
  static constexpr size_t kSlabBytes = 65536;
  // Asked for at once with room to align them: a block just under 1 MiB,
  // which the handler package keeps for the next container.
  static constexpr uint32_t kSlabsPerChunk = 14;
  static constexpr size_t kLargestRecord = 256;
  uint8_t* chunks = nullptr;  // the newest chunk's first slab; each names the one before
  uint8_t* next = nullptr;    // the unused space of the newest slab
  size_t left = 0;
  void* freeLists[kLargestRecord / 8 + 1] = {};  // by size in 8-byte steps
  // The newest chunk is memory new to the process (not a block kept from a
  // closed container): its slabs' pages are made at once as each starts.
  uint8_t newMemory = 0;
};

// Each slab starts with its header; records follow. The fields after the
// container are used in a chunk's first slab only.
struct SlabHeader {
  uint32_t number = 0;                  // in gSlabBases
  uint32_t started = 0;                 // slabs of the chunk in use
  CMContainerRec* container = nullptr;  // whose arena the slab is of
  void* block = nullptr;                // what the chunk was carved from
  uint8_t* previousChunk = nullptr;
};

inline const SlabHeader* SlabOf(const void* record) {
  auto base = reinterpret_cast<uintptr_t>(record) & ~uintptr_t{RecordArena::kSlabBytes - 1};
  return reinterpret_cast<const SlabHeader*>(base);
}

// A record's container, found from the slab it lies in rather than kept in
// every record. Takes no room of its own in the record it is a member of.
struct OwnerLink {
  operator CMContainerRec*() const { return SlabOf(this)->container; }
  CMContainerRec* operator->() const { return SlabOf(this)->container; }
};

// The 32-bit name of a record in an arena (0 for none), and back.
inline constexpr uint32_t kRecordPlaceBits = 13;  // 8-byte steps within a 64 KiB slab
// 16 GiB of records in a process; the top bit of a name is left for the
// links that use it to say what kind of record they name.
inline constexpr uint32_t kSlabNumbers = 1u << (31 - kRecordPlaceBits);
extern uint8_t* gSlabBases[kSlabNumbers];
inline uint32_t RecordRef(const void* record) {
  if (!record) return 0;
  auto at = reinterpret_cast<uintptr_t>(record);
  uintptr_t base = at & ~uintptr_t{RecordArena::kSlabBytes - 1};
  uint32_t number = 0;
  std::memcpy(&number, reinterpret_cast<const void*>(base), sizeof number);  // the slab's header
  return number << kRecordPlaceBits | static_cast<uint32_t>((at - base) >> 3);
}
inline void* RecordAt(uint32_t ref) {
  return ref ? gSlabBases[ref >> kRecordPlaceBits] +
                   (uintptr_t{ref & ((1u << kRecordPlaceBits) - 1)} << 3)
             : nullptr;
}

// A link to an arena record, used like a pointer.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* record) : ref_(RecordRef(record)) {}
  Ref& operator=(T* record) {
    ref_ = RecordRef(record);
    return *this;
  }
  operator T*() const { return static_cast<T*>(RecordAt(ref_)); }
  T* operator->() const { return *this; }

 private:
  uint32_t ref_ = 0;
};

// A value's link to the next value of its object; the last value's names the
// object itself instead, which so takes no link in every value. As a pointer
// it is none there.
class ValueLink {
 public:
  operator TOCValueHdr*() const {
    return (ref_ & kOwner) ? nullptr : static_cast<TOCValueHdr*>(RecordAt(ref_));
  }
  TOCValueHdr* operator->() const { return *this; }
  ValueLink& operator=(TOCValueHdr* value) {
    ref_ = RecordRef(value);
    return *this;
  }
  void SetOwner(TOCObject* object) { ref_ = object ? RecordRef(object) | kOwner : 0; }
  bool NamesOwner() const { return ref_ & kOwner; }
  TOCObject* Owner() const {
    return (ref_ & kOwner) ? static_cast<TOCObject*>(RecordAt(ref_ & ~kOwner)) : nullptr;
  }

 private:
  static constexpr uint32_t kOwner = 0x80000000u;
  uint32_t ref_ = 0;
};

struct IndexTable;
struct GlobalNameTable;
struct GlobalNameNode;
struct TOCBuffer;
struct DataBuffer;
struct DynamicHandlers;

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

struct Handlers {
  CMOpenStreamHandler openStream = nullptr;
  CMCloseStreamHandler closeStream = nullptr;
  CMFlushStreamHandler flushStream = nullptr;
  CMSetPosStreamHandler setPosStream = nullptr;
  CMGetPosStreamHandler getPosStream = nullptr;
  CMReadStreamHandler readStream = nullptr;
  CMWriteStreamHandler writeStream = nullptr;
  CMEofStreamHandler eofStream = nullptr;
  CMTruncateStreamHandler truncateStream = nullptr;
  CMSizeStreamHandler sizeStream = nullptr;
  CMReadLabelHandler readLabel = nullptr;
  CMWriteLabelHandler writeLabel = nullptr;
  CMReturnParentValueHandler returnParentValue = nullptr;
  CMReturnContainerNameHandler returnContainerName = nullptr;
  CMTargetTypeHandler targetType = nullptr;
  CMExtractDataHandler extractData = nullptr;
  CMFormatDataHandler formatData = nullptr;
  CMCommitStreamHandler commitStream = nullptr;  // optional, not in the table of 17
};

}  // namespace cm

struct TOCValueHdr;

// Object entry: found by id in the container's index table. Object, value
// and segment records stay small (24, 40 and 24 bytes): a project holds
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
};

// A piece of a value's data: a byte range of the file, up to four bytes held
// here, or a global name's text. A value's first segment lives in the value
// itself, and the link to its second is kept in the value's extras (a value
// of more than one segment has them): the first segment so takes 16 bytes,
// and the value 40. The others follow one record each (ChainedSegment).
struct TOCSegment {
  // The most bytes a segment holds: 128 TiB, beyond any file this program
  // makes or reads. A value's size is not so bounded: its data grows into
  // further segments. A TOC naming a longer segment is refused.
  static constexpr int kLengthBits = 47;
  static constexpr uint64_t kMaxLength = (uint64_t{1} << kLengthBits) - 1;

  // What the flags say the segment is: file bytes, an immediate or a name.
  union {
    uint64_t offset = 0;           // file offset
    uint8_t imm[4];                // immediate data, in memory order
    cm::GlobalNameNode* nameNode;  // a global name, whose node holds where its text lies
  };
  uint64_t length : kLengthBits = 0;  // bytes (global name: text length + 1)
  uint64_t inUse : 1 = 0;             // a value's first segment: the value has it
  uint16_t flags = 0;                 // in the rest of the word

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
struct ValueExtras {
  ValueExtras* next = nullptr;  // the container's extras that hold a segment index
  ValueExtras* prev = nullptr;
  // A value of many segments (an array written a piece at a time between
  // other values) keeps its segments in order here with the position each
  // starts at, so a position is found by a binary search instead of a walk.
  struct IndexedSegment {
    uint64_t start;
    TOCSegment* segment;
  };
  IndexedSegment* segmentIndex = nullptr;
  uint64_t size = 0;                  // of a value of more than one segment: its bytes
  Ref<ChainedSegment> secondSegment;  // likewise; none while there is one segment
  Ref<TOCSegment> lastSegment;        // likewise
  uint32_t segmentCount = 0;          // likewise
  uint32_t indexed = 0;
  uint32_t indexCapacity = 0;
  TOCValueHdr* dynValue = nullptr;   // on a real value: its top layer
  TOCValueHdr* baseValue = nullptr;  // on a layer: the value below it
  DynamicHandlers* handlers = nullptr;
  CMRefCon refCon = nullptr;
  TOCObject* refsObject = nullptr;  // the object holding this value's references
  ReferenceTable* refs = nullptr;   // a reference-list value's records in memory
};
}  // namespace cm

struct TOCValueHdr {
  cm::SegmentList segments;
  cm::ValueLink next;  // in the object's list
  cm::Ref<cm::ValueExtras> extras;
  uint32_t propertyID = 0;
  uint32_t typeID = 0;
  uint32_t useCount = 0;
  // Generations are small numbers; one of 0xFFFF or more is kept by the
  // container (kLargeGeneration here).
  uint16_t generation16 = 0;
  uint16_t flags = 0;

  static constexpr uint16_t kLargeGeneration = 0xFFFF;
  uint32_t Generation() const;
  void SetGeneration(uint32_t generation);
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

static_assert(sizeof(TOCValueHdr) == 40);  // five of them to most objects

struct CMSessionRec {
  CMErrorHandler error = nullptr;
  CMAllocHandler alloc = nullptr;
  CMFreeHandler free = nullptr;
  CMFreeCtrMemoryHandler freeCtrMemory = nullptr;
  uint32_t indexSize = 256;
  cm::List<CMContainerRec> containers;
  std::map<std::string, CMMetaHandler, std::less<>> registry;
  uint32_t registryStamp = 1;  // changes whenever the registry does
  CMRefCon refCon = nullptr;
  uint8_t status = 1;
  uint8_t aborting = 0;
  char message[257] = {};
  char version[14] = "<<< 1.0d5 >>>";
};

struct CMContainerRec {
  CMContainerRec* next = nullptr;
  CMContainerRec* prev = nullptr;
  CMContainerRec* self = nullptr;  // == this while the container is live
  CMSessionRec* session = nullptr;
  CMContainerRec* updatingContainer = nullptr;  // this container, when it updates none
  uint16_t updatingDepth = 0;
  uint8_t openingTarget = 0;
  TOCValueHdr* targetValue = nullptr;
  cm::Handlers handler;
  std::string typeName;
  CMRefCon refCon = nullptr;
  // label
  uint8_t magic[8] = {};
  uint16_t majorVersion = cm::kMajorVersion;
  uint16_t minorVersion = cm::kMinorVersion;
  uint16_t containerFlags = 0;
  uint32_t generation = 0;
  uint32_t bufferSize = cm::kDefaultTOCBufferSize;
  // TOC
  cm::IndexTable* toc = nullptr;
  cm::IndexTable* privateTOC = nullptr;
  uint64_t tocOffset = 0;
  uint64_t tocSize = 0;
  uint8_t predefining = 0;
  uint8_t oldFormat = 0;
  uint8_t readingTOC = 0;
  uint32_t undefinedCount = 0;
  // While a TOC is read: the object the last record defined a value of.
  // Records come object by object, so the next one most often names it again.
  TOCObject* tocRecordObject = nullptr;
  // Its last value when its values run in property order (none otherwise):
  // a record naming a later property goes after it without a walk.
  TOCValueHdr* tocRecordTail = nullptr;
  // The object that last got a new value outside a TOC read, and that value
  // while it is the last of the object's values and they run in property
  // order: a value of a later property goes after it without a walk (values
  // are most often made object by object, property after property).
  // Forgotten whenever a value leaves its object's list.
  TOCObject* newValueObject = nullptr;
  TOCValueHdr* newValueTail = nullptr;
  // The value CMUseValue last found and its object: values are most often
  // used one after another in their object's order, so the next one asked
  // for is most often the one after it. Forgotten whenever a value leaves
  // its object's list. Like the new-value hint above, it names only values
  // in this container's own records.
  TOCValueHdr* useCursor = nullptr;
  TOCObject* useCursorObject = nullptr;
  cm::TOCBuffer* tocBuffer = nullptr;  // while a TOC is read or written
  cm::GlobalNameTable* globalNames = nullptr;
  // values of object 1
  TOCValueHdr* seedValue = nullptr;
  TOCValueHdr* minSeedValue = nullptr;
  TOCValueHdr* tocObjValue = nullptr;
  TOCValueHdr* tocContainerValue = nullptr;
  TOCValueHdr* deletedValue = nullptr;
  TOCValueHdr* tocNewValuesValue = nullptr;
  TOCValueHdr* freeListValue = nullptr;
  TOCValueHdr* deleteListValue = nullptr;
  cm::List<cm::DataBuffer> dataBuffers;
  uint32_t nextUserObjectID = cm::kMinUserObjectID;
  uint32_t highestObjectID = 0;  // the highest id defined so far, read or new
  uint16_t useFlags = 0;
  uint64_t physicalEOF = 0;
  uint64_t physicalEOFAtOpen = 0;
  uint64_t writePos = 0;
  uint64_t logicalEOF = 0;
  cm::List<cm::ReferenceTable> referenceTables;
  cm::List<cm::ValueExtras> indexedValues;
  uint32_t valueAlignment = 1;
  // dynamic values
  int16_t dynNestingDepth = 0;
  TOCValueHdr* releasingValue = nullptr;
  uint32_t dynamicValueCount = 0;
  // Every value made or used asks whether its type makes dynamic values; a
  // type with neither base types nor a metahandler for its name is marked
  // with this epoch, good while the session's registry is as it was at
  // `plainRegistryStamp`. A new name or base type list anywhere starts a new
  // epoch; 0 once the epochs ran out (no type is marked then).
  uint16_t plainEpoch = 1;
  uint8_t plainMarked = 0;  // some type carries the current epoch
  uint32_t plainRegistryStamp = 0;
  TOCObject* dynamicValueProperty = nullptr;
  TOCObject* baseTypeProperty = nullptr;
  void* pool = nullptr;  // the handler package's small-block pool
  cm::RecordArena arena;
  std::unordered_map<const TOCValueHdr*, uint32_t> largeGenerations;
  // Values that are no longer under an object (deleted ones, dynamic
  // layers) point at this one, which holds none of them.
  TOCObject* orphan = nullptr;
};

inline uint32_t TOCValueHdr::Generation() const {
  if (generation16 != kLargeGeneration) return generation16;
  const auto& large = Container()->largeGenerations;
  auto it = large.find(this);
  return it == large.end() ? kLargeGeneration : it->second;
}

inline void TOCValueHdr::SetGeneration(uint32_t generation) {
  if (generation < kLargeGeneration) {
    generation16 = static_cast<uint16_t>(generation);
    return;
  }
  generation16 = kLargeGeneration;
  Container()->largeGenerations[this] = generation;
}

namespace cm {

// ---- memory through the session's handlers ----
// Every record of the TOC comes and goes through these: inline.
inline void* Allocate(CMContainerRec* c, size_t size) {
  CMSessionRec* s = c ? c->session : nullptr;
  return s ? s->alloc(c, size) : nullptr;
}
inline void Free(CMContainerRec* c, void* block) {
  CMSessionRec* s = c ? c->session : nullptr;
  if (s && block) s->free(c, block);
}

void* ArenaAllocateSlow(CMContainerRec* c, size_t size);
void ReleaseArena(CMContainerRec* c);
// Under the address sanitizer a free record is poisoned; otherwise these do
// nothing, and every record made or freed should not pay a call for that.
#if defined(__SANITIZE_ADDRESS__)
#define MQ_RECORDS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MQ_RECORDS_ASAN 1
#endif
#endif
#ifdef MQ_RECORDS_ASAN
void PoisonRecord(void* record, size_t size);
void UnpoisonRecord(void* record, size_t size);
#else
inline void PoisonRecord(void*, size_t) {}
inline void UnpoisonRecord(void*, size_t) {}
#endif

inline void* ArenaAllocate(CMContainerRec* c, size_t size) {
  if (!c) return nullptr;
  RecordArena& a = c->arena;
  size = (size + 7) & ~size_t{7};
  void*& head = a.freeLists[size / 8];
  if (void* p = head) {
    UnpoisonRecord(p, size);
    std::memcpy(&head, p, sizeof(void*));
    return p;
  }
  if (a.left >= size) {
    void* p = a.next;
    a.next += size;
    a.left -= size;
    UnpoisonRecord(p, size);
    return p;
  }
  return ArenaAllocateSlow(c, size);
}

inline void ArenaFree(CMContainerRec* c, void* record, size_t size) {
  RecordArena& a = c->arena;
  size = (size + 7) & ~size_t{7};
  std::memcpy(record, &a.freeLists[size / 8], sizeof(void*));
  a.freeLists[size / 8] = record;
  PoisonRecord(record, size);
}

// Records of these kinds come from the container's arena.
template <class T>
inline constexpr bool kArenaRecord = false;
template <>
inline constexpr bool kArenaRecord<TOCObject> = true;
template <>
inline constexpr bool kArenaRecord<TOCValueHdr> = true;
template <>
inline constexpr bool kArenaRecord<ChainedSegment> = true;
template <>
inline constexpr bool kArenaRecord<ValueExtras> = true;
template <>
inline constexpr bool kArenaRecord<ReferenceTable> = true;
template <>
inline constexpr bool kArenaRecord<DynamicHandlers> = true;

template <class T>
T* New(CMContainerRec* c) {
  void* p = nullptr;
  if constexpr (kArenaRecord<T>) {
    static_assert(sizeof(T) <= RecordArena::kLargestRecord);
    p = ArenaAllocate(c, sizeof(T));
  } else {
    p = Allocate(c, sizeof(T));
  }
  return p ? new (p) T() : nullptr;
}
template <class T>
void Delete(CMContainerRec* c, T* p) {
  if (!p) return;
  p->~T();
  if constexpr (kArenaRecord<T>)
    ArenaFree(c, p, sizeof(T));
  else
    Free(c, p);
}
template <class T>
void Delete(CMContainerRec* c, Ref<T> p) {
  Delete(c, static_cast<T*>(p));
}

// ---- error reporting ----
using Inserts = std::initializer_list<std::string>;
// Raised errors are named: a bare number does not convert.
void Report(CMContainerRec* c, CMErrorNumber error, Inserts inserts = {});
[[noreturn]] void Fail(CMContainerRec* c, CMErrorNumber error, Inserts inserts = {});
void SessionReport(CMSessionRec* s, CMErrorNumber error, Inserts inserts = {});
std::string Name(CMContainerRec* c);  // the container's name in messages
std::string Dec(int64_t n);
std::string UDec(uint64_t n);
std::string Hex(uint32_t n, int width);
char* NumberText(int32_t value, int16_t width, bool hex, char* buffer);
char* Number64Text(int64_t value, int16_t width, bool hex, char* buffer);
const char* ErrorTemplate(int32_t error);
inline constexpr int kErrorCount = kCMErrorCount;

// ---- stream access through the container's handlers ----
// Every TOC entry goes through these, field by field: inline.
inline void SeekTo(CMContainerRec* c, uint64_t position) {
  c->handler.setPosStream(c->refCon, position, 0);
}
inline uint64_t ReadBytes(CMContainerRec* c, void* buffer, uint64_t count) {
  return count ? c->handler.readStream(c->refCon, buffer, 1, count) : 0;
}
inline uint64_t WriteBytes(CMContainerRec* c, const void* buffer, uint64_t count) {
  return count ? c->handler.writeStream(c->refCon, buffer, 1, count) : 0;
}
inline uint64_t StreamSize(CMContainerRec* c) { return c->handler.sizeStream(c->refCon); }
inline uint8_t Extract8(CMContainerRec* c, const uint8_t* bytes) {
  uint8_t v = 0;
  c->handler.extractData(c->refCon, bytes, 1, &v);
  return v;
}
inline uint16_t Extract16(CMContainerRec* c, const uint8_t* bytes) {
  uint16_t v = 0;
  c->handler.extractData(c->refCon, bytes, 2, &v);
  return v;
}
inline uint32_t Extract32(CMContainerRec* c, const uint8_t* bytes) {
  uint32_t v = 0;
  c->handler.extractData(c->refCon, bytes, 4, &v);
  return v;
}
inline void Format8(CMContainerRec* c, uint8_t* bytes, uint8_t value) {
  c->handler.formatData(c->refCon, bytes, 1, &value);
}
inline void Format16(CMContainerRec* c, uint8_t* bytes, uint16_t value) {
  c->handler.formatData(c->refCon, bytes, 2, &value);
}
inline void Format32(CMContainerRec* c, uint8_t* bytes, uint32_t value) {
  c->handler.formatData(c->refCon, bytes, 4, &value);
}

// How the handlers convert fields between the container's byte order and the
// machine's, learned by converting known patterns when a TOC is read or
// written: a TOC holds hundreds of thousands of fields, and a handler call
// for each costs more than the rest of reading them. A handler that does
// anything but keep or reverse the bytes is still asked field by field.
enum class FieldOrder : uint8_t { ThroughHandler, AsInMemory, Reversed };
FieldOrder ExtractOrder(CMContainerRec* c);
FieldOrder FormatOrder(CMContainerRec* c);

// A TOC's fields converted in the order learned, or by the handlers.
struct FieldCodec {
  CMContainerRec* c = nullptr;
  FieldOrder extract = FieldOrder::ThroughHandler;
  FieldOrder format = FieldOrder::ThroughHandler;

  uint8_t Get8(const uint8_t* bytes) const {
    return extract == FieldOrder::ThroughHandler ? Extract8(c, bytes) : *bytes;
  }
  uint16_t Get16(const uint8_t* bytes) const {
    if (extract == FieldOrder::ThroughHandler) return Extract16(c, bytes);
    uint16_t v;
    std::memcpy(&v, bytes, 2);
    return extract == FieldOrder::Reversed ? __builtin_bswap16(v) : v;
  }
  uint32_t Get32(const uint8_t* bytes) const {
    if (extract == FieldOrder::ThroughHandler) return Extract32(c, bytes);
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return extract == FieldOrder::Reversed ? __builtin_bswap32(v) : v;
  }
  void Put8(uint8_t* bytes, uint8_t value) const {
    if (format == FieldOrder::ThroughHandler)
      Format8(c, bytes, value);
    else
      *bytes = value;
  }
  void Put16(uint8_t* bytes, uint16_t value) const {
    if (format == FieldOrder::ThroughHandler) return Format16(c, bytes, value);
    if (format == FieldOrder::Reversed) value = __builtin_bswap16(value);
    std::memcpy(bytes, &value, 2);
  }
  void Put32(uint8_t* bytes, uint32_t value) const {
    if (format == FieldOrder::ThroughHandler) return Format32(c, bytes, value);
    if (format == FieldOrder::Reversed) value = __builtin_bswap32(value);
    std::memcpy(bytes, &value, 4);
  }
};

// ---- object index table ----
using IndexAction = void (*)(TOCObject* entry, void* arg);

struct IndexTable {
  void** root = nullptr;
  uint16_t depth = 0;
  uint32_t slots = 0;
  uint8_t powerOfTwo = 0;
  uint16_t shift = 0;
  uint32_t mask = 0;
  CMContainerRec* container = nullptr;
  TOCObject* firstObject = nullptr;
  TOCObject* lastObject = nullptr;
  TOCObject* firstProperty = nullptr;
  TOCObject* lastProperty = nullptr;
  TOCObject* firstType = nullptr;
  TOCObject* lastType = nullptr;
  struct KindLinks {
    TOCObject* next = nullptr;
    TOCObject* prev = nullptr;
  };
  std::unordered_map<const TOCObject*, KindLinks> kindLinks;  // the property and type chains
  TOCObject* kept = nullptr;
  uint8_t keep = 1;
  uint16_t useCount = 1;
  // The two entries last found: values come object by object, each naming
  // its type, so look-ups alternate between an object and a type.
  mutable TOCObject* recent = nullptr;
  mutable TOCObject* recentOther = nullptr;
  // The leaf node last reached (power-of-two tables): ids come mostly in
  // order, so the next one most often lies in it. Nodes stay until the
  // table goes.
  uint32_t* lastLeaf = nullptr;
  uint32_t lastLeafKey = 0;  // the ids of the leaf, shifted past its slots
};

IndexTable* CreateIndexTable(uint32_t slots, CMContainerRec* c);
uint32_t IndexDigits(const IndexTable* t, uint32_t id, uint32_t* digits);
TOCObject* IndexInsert(IndexTable* t, uint32_t id, uint16_t kindFlags, bool* found);
TOCObject* IndexLookUp(const IndexTable* t, uint32_t id);
void IndexRemove(IndexTable* t, uint32_t id, void* arg, IndexAction action);
// Visits ids first..last ascending; answers true when it stopped at an id above last.
bool IndexWalk(IndexTable* t, uint32_t firstID, uint32_t lastID, void* arg, IndexAction action);
void IndexRelease(IndexTable** slot, void* arg, IndexAction action);
// Like IndexRelease, for a table whose entries all live in the container's
// arena, which is about to go: only the table and its nodes are freed.
void IndexReleaseNodes(IndexTable** slot);
void LinkObject(IndexTable* t, TOCObject* entry, TOCObject* after);
void UnlinkObject(IndexTable* t, TOCObject* entry);
TOCObject* FirstInChain(const IndexTable* t, uint16_t kind);
TOCObject* NextInChain(const IndexTable* t, const TOCObject* entry);  // property or type chain
bool KeepsRemovedEntries(const IndexTable* t);
IndexTable* AdoptIndexTable(IndexTable* t, CMContainerRec* c);

// ---- the in-memory TOC ----
struct ValueBytes {
  enum Kind { Real = 0, GlobalName = 1, Immediate = 2, Imm32 = 3, Imm16 = 4, Imm8 = 5 };
  Kind kind = Real;
  uint64_t offset = 0;
  uint64_t length = 0;
  const char* name = nullptr;
  uint8_t imm[4] = {};
};

TOCObject* DefineObject(CMContainerRec* c, uint32_t objectID, uint32_t propertyID, uint32_t typeID,
                        const ValueBytes* data, uint32_t generation, uint16_t segFlags,
                        uint16_t kindFlags, TOCValueHdr** outValue);
// A new value without data of a user property of the object, put on the end
// of its values in one step when the object has none or last got a new value
// and the property comes after all of its values; none otherwise, having
// changed nothing (DefineObject then does what is needed, with its checks
// and reports).
TOCValueHdr* AppendNewValue(CMContainerRec* c, TOCObject* object, uint32_t propertyID,
                            uint32_t typeID, uint32_t generation);
// A property of an object is the run of its values that carry the
// property's id; these find and walk such runs.
TOCValueHdr* FindProperty(const TOCObject* object, uint32_t propertyID);  // its first value
inline TOCValueHdr* NextInProperty(const TOCValueHdr* value) {
  TOCValueHdr* next = value->next;
  return next && next->propertyID == value->propertyID ? next : nullptr;
}
TOCValueHdr* LastInProperty(TOCValueHdr* first);
TOCValueHdr* NextProperty(TOCValueHdr* first);  // the first value of the property after
uint32_t CountInProperty(const TOCValueHdr* first);
TOCValueHdr* FindValueOfType(TOCValueHdr* first, uint32_t typeID);
TOCSegment* AddValueSegment(TOCValueHdr* value, const ValueBytes& data, uint16_t segFlags);
// The first bytes of a value written outside a TOC read, as most values get
// theirs: file bytes or an immediate put in the value's own segment, with
// nothing to link, index or read. None, having changed nothing, for any
// other segment (AddValueSegment adds it).
inline TOCSegment* SetFirstSegment(TOCValueHdr* value, const ValueBytes& data, uint16_t segFlags) {
  TOCSegment& head = value->segments.head;
  uint32_t propertyID = value->propertyID;
  if (head.inUse || value->extras || value->Container()->readingTOC ||
      !((data.kind == ValueBytes::Real && segFlags == 0) ||
        (data.kind == ValueBytes::Immediate && segFlags == kSegImmediate)) ||
      propertyID == kTypeNamePropID || propertyID == kBaseTypesPropID ||
      data.length > TOCSegment::kMaxLength)
    return nullptr;
  head = TOCSegment();
  head.inUse = 1;
  head.flags = segFlags;
  head.Hold(segFlags != 0, data.offset, data.length, data.imm);
  // As SetValueFlagsFromSegment marks a value of this one segment.
  value->flags =
      static_cast<uint16_t>((value->flags & (kValueComplete | kValueProtected | kValueEmbedded |
                                             kValueHasLayers | kValueDynValue | kValueContinued)) |
                            kValueComplete | (segFlags ? kValueImmediate : 0));
  return &head;
}
void SetValueFlagsFromSegment(TOCValueHdr* value, uint16_t segFlags);
// Whether file bytes a TOC names lie in the file as it was opened, in no
// more than a segment holds.
inline bool SegmentInFile(const CMContainerRec* c, uint64_t offset, uint64_t length) {
  return offset <= c->physicalEOFAtOpen && length <= c->physicalEOFAtOpen - offset &&
         length <= TOCSegment::kMaxLength;
}
void FreeValue(CMContainerRec* c, TOCValueHdr* value, bool force);
void FreeProperty(CMContainerRec* c, TOCValueHdr* first);  // all the values of its property
void DeleteObject(CMContainerRec* c, TOCObject* object);
void FreeContainerTOC(CMContainerRec* c, IndexTable** table);
uint64_t SegmentDataSize(const TOCSegment* segment);
void LinkKindChain(IndexTable* t, TOCObject* entry);

// ---- TOC reading and writing ----
struct TOCBuffer {
  CMContainerRec* container = nullptr;
  uint32_t bufferSize = 0;  // entries never cross a buffer of this size
  uint32_t capacity = 0;    // bufferSize rounded up to 4; the data area has 8 spare bytes
  uint64_t bufferPos = 0;   // file position of the buffer's first byte
  uint64_t nextBufferPos = 0;
  uint64_t total = 0;    // bytes read or written so far
  uint64_t tocSize = 0;  // bytes to read
  uint32_t fill = 0;     // writing: bytes used; reading: bytes taken
  uint32_t valid = 0;    // reading: bytes in the buffer
  // reading state
  uint32_t objectID = 0, propertyID = 0, typeID = 0, generation = 0;
  uint8_t haveObject = 0;
  // writing state
  uint32_t lastObject = 0, lastProperty = 0, lastType = 0, lastGeneration = 0;
  FieldCodec fields;
  uint8_t* data = nullptr;  // follows the record in the same block
};

// A TOC buffer for reading or writing, its data area in the same block;
// position is the file position of its first byte. Freeing also forgets it
// as the container's current buffer.
TOCBuffer* NewTOCBuffer(CMContainerRec* c, uint32_t bufferSize, uint64_t position = 0);
void FreeTOCBuffer(CMContainerRec* c, TOCBuffer*& b);

struct PatchRecord {
  uint8_t seen = 0;  // bit 1 property 4, bit 2 property 5, bit 4 property 8
  uint64_t tocPos = 0;
  uint64_t containerPos = 0;
  uint64_t newValuesPos = 0;
  uint8_t tocRecord[kV1RecordSize] = {};
  uint8_t containerRecord[kV1RecordSize] = {};
  uint8_t newValuesRecord[kV1RecordSize] = {};
};

bool ReadTOC(CMContainerRec* c, uint64_t tocOffset, uint64_t tocSize);
bool WriteTOC(CMContainerRec* c, IndexTable* table, uint32_t firstID, uint32_t lastID,
              uint64_t* tocOffset, uint64_t* tocSize, PatchRecord* patch);
bool PatchTOCValues(CMContainerRec* c, const PatchRecord& patch, uint64_t tocOffset,
                    uint64_t tocSize, uint64_t newValuesOffset, uint64_t newValuesSize);
bool WriteGlobalNames(CMContainerRec* c);
bool ReadGlobalName(TOCValueHdr* value, TOCSegment* segment);

// ---- global names ----
struct GlobalNameNode {
  TOCValueHdr* value = nullptr;  // the name's value, whose only segment holds it
  uint64_t offset = 0;           // where the text lies in the file, 0 until written
  uint32_t length = 0;           // text length without the terminator
  char* text = nullptr;          // follows the node in the same block
  // The session's metahandler for this name, as last looked up; good while
  // `metaStamp` equals the session's registry stamp.
  uint32_t metaStamp = 0;
  CMMetaHandler meta = nullptr;
};

struct GlobalNameTable {
  std::map<std::string_view, GlobalNameNode*> names;  // byte-wise order
  CMContainerRec* container = nullptr;
  uint32_t useCount = 1;
};

}  // namespace cm

inline uint64_t TOCValueHdr::Size() const {
  if (!segments.head.inUse) return 0;
  if (HasMoreSegments()) return extras->size;
  cm::GlobalNameNode* node = segments.head.Name();
  return node ? static_cast<uint64_t>(node->length) + 1 : segments.head.length;
}

inline uint64_t TOCSegment::FileOffset() const {
  cm::GlobalNameNode* node = Name();
  return node ? node->offset : offset;
}

namespace cm {

GlobalNameTable* NewGlobalNameTable(CMContainerRec* c);
void ShareGlobalNameTable(GlobalNameTable* t, CMContainerRec* c);
void ReleaseGlobalNameTable(GlobalNameTable* t);
GlobalNameNode* EnterGlobalName(GlobalNameTable* t, std::string_view text, bool* alreadyDefined);
GlobalNameNode* LookUpGlobalName(GlobalNameTable* t, std::string_view text);
TOCValueHdr* DefineGlobalName(CMContainerRec* c, uint32_t objectID, uint32_t propertyID,
                              uint32_t typeID, const char* text, uint32_t generation,
                              uint16_t segFlags, uint16_t kindFlags);
const char* GetGlobalNameText(const TOCObject* object, uint32_t propertyID);
GlobalNameNode* GetGlobalNameNode(const TOCObject* object, uint32_t propertyID);
GlobalNameNode* GlobalNameNodeOf(const TOCValueHdr* first);  // a property's first value's name
std::string TypeNameOf(CMContainerRec* c, uint32_t id);
std::string PropertyNameOf(CMContainerRec* c, uint32_t id);

// ---- data I/O buffers ----
struct DataBufferEnd {};  // the data ran out; carries "code 2"

struct DataBuffer {
  DataBuffer* next = nullptr;
  DataBuffer* prev = nullptr;
  CMContainerRec* container = nullptr;
  TOCValueHdr* value = nullptr;  // none: the file itself
  uint32_t capacity = 0;
  uint64_t total = 0;
  uint64_t position = 0;  // of the buffer's first byte within the data
  uint64_t fileStart = 0;
  uint32_t filled = 0;
  uint32_t used = 0;
  uint8_t firstFill = 1;
  uint8_t* data = nullptr;  // follows the record in the same block
};

DataBuffer* NewDataBuffer(CMContainerRec* c, uint32_t capacity);
void StartDataBuffer(DataBuffer* b, TOCValueHdr* value, uint64_t total);
uint32_t NextDataItem(DataBuffer* b, int size);  // throws DataBufferEnd
void FreeDataBuffer(DataBuffer* b);
void FreeAllDataBuffers(CMContainerRec* c);

// ---- reference checks and walks ----
// Every operation starts with these checks, so the passing case is inline.
inline bool IsLiveContainer(const CMContainerRec* c) { return c && c->self == c; }
bool ReportDeletedValue(const TOCValueHdr* value);                      // answers false
bool ReportUnusableObject(const TOCObject* object, uint16_t kindMask);  // answers false
inline bool CheckValueRef(const TOCValueHdr* value) {
  if (!value || !IsLiveContainer(value->Container())) return false;
  return (value->flags & kValueDeleted) ? ReportDeletedValue(value) : true;
}
inline bool CheckObjectRef(const TOCObject* object, uint16_t kindMask) {
  if (!object || !IsLiveContainer(object->container)) return false;
  if (!(object->flags & kObjDeleted) && (object->flags & kindMask)) return true;
  return ReportUnusableObject(object, kindMask);
}

// A walk over objects, their properties (the runs of an object's values of
// one property), their values and the values' segments. Each action gets the
// caller's data and answers where to go on:
// - object: 0 skips the object;
// - property: 0 stops this object, 1 goes to the next property, anything
//   else visits its values;
// - value: 0 stops this object, 1 goes to the next property, 2 to the next
//   value, anything else visits its segments;
// - segment: 0 stops this object, 1 goes to the next property, 2 to the next
//   value, anything else to the next segment.
// Absent actions answer "visit"; with none but the object action, only
// objects are visited. A reported failure in an action ends the walk.
using WalkObjectAction = int (*)(TOCObject* object, void* data);
using WalkPropertyAction = int (*)(TOCObject* object, uint32_t propertyID, void* data);
using WalkValueAction = int (*)(TOCValueHdr* value, void* data);
using WalkSegmentAction = int (*)(TOCValueHdr* value, TOCSegment* segment, void* data);
// The objects of `table` with ids first..last, ascending. Answers 0 when the
// walk ran to its end, 1 when a reported failure ended it.
int WalkTOC(CMContainerRec* c, IndexTable* table, uint32_t firstID, uint32_t lastID, void* data,
            WalkObjectAction objectAction, WalkPropertyAction propertyAction,
            WalkValueAction valueAction, WalkSegmentAction segmentAction);
// The same for one object.
int WalkObject(TOCObject* object, void* data, WalkObjectAction objectAction,
               WalkPropertyAction propertyAction, WalkValueAction valueAction,
               WalkSegmentAction segmentAction);

// ---- segments ----
// Every segment leaves its value through RemoveSegment and joins it through
// AddValueSegment, which keep a value's segment index in step.
// Answers the segment that now holds what followed the removed one (the
// value's first segment lives in place, so removing it moves the second
// one there).
TOCSegment* RemoveSegment(CMContainerRec* c, TOCValueHdr* value, TOCSegment* segment);
// A new segment for the value, appended or after `after`; none when memory ran out.
TOCSegment* LinkNewSegment(CMContainerRec* c, TOCValueHdr* value, TOCSegment* after = nullptr);
void NoteSegmentAppended(TOCValueHdr* value, TOCSegment* segment, uint64_t start);
void ForgetSegmentIndex(CMContainerRec* c, TOCValueHdr* value);
void FreeAllSegmentIndexes(CMContainerRec* c);  // their arrays; the extras go with the arena
uint64_t SegmentSteps();  // segments looked at while finding positions, for scaling tests
TOCSegment* FindSegmentAt(const TOCValueHdr* value, uint64_t position, uint64_t* offsetInSegment);
uint64_t ReadFromSegment(const TOCValueHdr* value, const TOCSegment* seg, void* buffer,
                         uint64_t offset, uint64_t count);
uint64_t WriteIntoSegment(TOCValueHdr* value, TOCSegment* seg, const void* buffer, uint64_t offset,
                          uint64_t count);
uint64_t AppendValueData(TOCValueHdr* value, const void* buffer, uint64_t count);
// Writes an immediate segment's bytes to the end of the file, where they stay.
void MoveSegmentToFile(TOCValueHdr* value, TOCSegment* segment);
bool MoveImmediateToFile(TOCValueHdr* value);  // its last segment

uint32_t DeleteValueRange(TOCValueHdr* value, uint64_t first, uint64_t last);
void NoteWritten(CMContainerRec* c, uint64_t endPosition);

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

// ---- references ----
TOCValueHdr* FindReferencesValue(TOCValueHdr* value);
ValueExtras* NeedExtras(TOCValueHdr* value, CMErrorNumber errorIfNone);
void FreeReferenceRecords(TOCValueHdr* refsValue);
void FreeAllReferenceTables(CMContainerRec* c);  // their arrays; the tables go with the arena
// Look-ups of reference keys made so far in this process, for tests that
// check the work grows with what is stored, not with its square.
uint64_t ReferenceKeyComparisons();

// ---- containers ----
void FreeContainer(CMContainerRec* c, bool closeStream);
CMContainerRec* UpdatingContainer(CMContainerRec* c);
void AdvanceUserObjectID(CMContainerRec* c);
// The seed and the minimum seed are immediates of object 1, kept as they lie
// in memory like every immediate (not in the container's byte order).
uint32_t ImmediateWord(const TOCSegment* segment);
void SetImmediateWord(TOCSegment* segment, uint32_t word);
uint32_t TakeUserObjectID(CMContainerRec* c);

}  // namespace cm
