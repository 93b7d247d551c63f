// The session and container records with the container's handler vector.
#pragma once

#include "storage/container/records/TOCRecords.h"

#include <vector>

namespace cm {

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
  // The value last defined, read or new, while it is the last of its
  // object's values, in whatever order they run: a value of a property the
  // object lacks goes after it without a walk. Checked against the object
  // it is asked for; forgotten whenever a value leaves its object's list.
  TOCValueHdr* lastValue = nullptr;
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
  std::unordered_map<const TOCValueHdr*, uint32_t> largeUseCounts;
  // The extras of the values that have them (TOCValueHdr::extras), by the
  // values' names.
  std::unordered_map<uint32_t, cm::Ref<cm::ValueExtras>> valueExtras;
  // The property and type pairs the values name (TOCValueHdr::kind), the
  // first one (0, 0) that a new value has, put there as the container
  // opens; and a look-up by pair, first in a small cache of places (by
  // hash, 0 for none) and then in the map.
  std::vector<cm::ValueKind> valueKinds;
  std::unordered_map<uint64_t, uint32_t> valueKindPlaces;
  uint32_t valueKindCache[cm::kValueKindCacheSlots] = {};
  // Values that are no longer under an object (deleted ones, dynamic
  // layers) point at this one, which holds none of them.
  TOCObject* orphan = nullptr;
};

inline uint32_t TOCValueHdr::Generation() const {
  if (generation8 != kLargeGeneration) return generation8;
  const auto& large = Container()->largeGenerations;
  auto it = large.find(this);
  return it == large.end() ? kLargeGeneration : it->second;
}

inline void TOCValueHdr::SetGeneration(uint32_t generation) {
  if (generation < kLargeGeneration) {
    generation8 = generation;
    return;
  }
  generation8 = kLargeGeneration;
  Container()->largeGenerations[this] = generation;
}

namespace cm {
inline ExtrasLink::operator ValueExtras*() const {
  const TOCValueHdr* value = Value();
  if (!value->segments.head.hasExtras) return nullptr;
  const auto& table = value->Container()->valueExtras;
  auto it = table.find(RecordRef(value));
  return it == table.end() ? nullptr : static_cast<ValueExtras*>(it->second);
}
inline ExtrasLink& ExtrasLink::operator=(ValueExtras* extras) {
  TOCValueHdr* value = Value();
  auto& table = value->Container()->valueExtras;
  if (extras) {
    table[RecordRef(value)] = extras;
    value->segments.head.hasExtras = 1;
  } else if (value->segments.head.hasExtras) {
    table.erase(RecordRef(value));
    value->segments.head.hasExtras = 0;
  }
  return *this;
}
}  // namespace cm

inline uint32_t TOCValueHdr::PropertyID() const {
  return Container()->valueKinds[kind].property;
}

inline uint32_t TOCValueHdr::TypeID() const { return Container()->valueKinds[kind].type; }

namespace cm {
inline uint32_t ValueKindSlot(uint32_t propertyID, uint32_t typeID) {
  return ((propertyID * 0x9E3779B1u) ^ (typeID * 0x85EBCA77u)) >> (32 - kValueKindCacheBits);
}
// The place of a property and type pair in the container's table, added
// when new; 0 when the table is full (the pair (0, 0) is always there).
uint32_t AddValueKind(CMContainerRec* c, uint32_t propertyID, uint32_t typeID);
inline uint32_t ValueKindOf(CMContainerRec* c, uint32_t propertyID, uint32_t typeID) {
  if (propertyID == 0 && typeID == 0) return 0;
  uint32_t place = c->valueKindCache[ValueKindSlot(propertyID, typeID)];
  if (place) {
    const ValueKind& k = c->valueKinds[place];
    if (k.property == propertyID && k.type == typeID) return place;
  }
  return AddValueKind(c, propertyID, typeID);
}
}  // namespace cm

inline bool TOCValueHdr::SetKind(uint32_t propertyID, uint32_t typeID) {
  uint32_t place = cm::ValueKindOf(Container(), propertyID, typeID);
  if (!place && (propertyID || typeID)) return false;
  kind = place;
  return true;
}

inline uint32_t TOCValueHdr::UseCount() const {
  if (segments.head.useCount != kLargeUseCount) return segments.head.useCount;
  const auto& large = Container()->largeUseCounts;
  auto it = large.find(this);
  return it == large.end() ? kLargeUseCount : it->second;
}

inline void TOCValueHdr::SetUseCount(uint32_t count) {
  auto& large = Container()->largeUseCounts;
  if (count < kLargeUseCount) {
    if (segments.head.useCount == kLargeUseCount) large.erase(this);
    segments.head.useCount = count;
    return;
  }
  segments.head.useCount = kLargeUseCount;
  large[this] = count;
}
