// The per-container table of global names: the texts that name types and
// properties, kept in byte-wise order because the names are written to the
// file in that order at close.
#include "storage/container/ContainerRecords.h"

#include <cstring>

namespace cm {

// Gives null when there is no memory. The container set here supplies the memory for the nodes, so
// it must be in place before the first name is entered.
GlobalNameTable* NewGlobalNameTable(CMContainerRec* c) {
  auto* t = New<GlobalNameTable>(c);
  if (t) t->container = c;
  return t;
}

// Adds a user and makes `c` the container the table works through: later nodes are allocated and
// freed through it, and LookUpGlobalName sets the status in its session.
void ShareGlobalNameTable(GlobalNameTable* t, CMContainerRec* c) {
  ++t->useCount;
  t->container = c;
}

// Drops one use and frees the nodes and the table only when none is left; with a count of 2 the
// call just lowers it to 1.
void ReleaseGlobalNameTable(GlobalNameTable* t) {
  if (!t || --t->useCount > 0) return;
  CMContainerRec* c = t->container;
  for (auto& [text, node] : t->names) Free(c, node);
  t->names.clear();
  Delete(c, t);
}

// Finds the node for a text or adds one. A node can exist without a value, entered but not yet
// defined, and `alreadyDefined` tells the two cases apart; null means no memory.
GlobalNameNode* EnterGlobalName(GlobalNameTable* t, std::string_view text, bool* alreadyDefined) {
  if (alreadyDefined) *alreadyDefined = false;
  auto it = t->names.find(text);
  if (it != t->names.end()) {
    if (alreadyDefined) *alreadyDefined = it->second->value != nullptr;
    return it->second;
  }
  // Node and text share one block, so a three-letter name takes sizeof(GlobalNameNode) + 4 bytes,
  // the zero byte included, and one Free releases both.
  void* block = Allocate(t->container, sizeof(GlobalNameNode) + text.size() + 1);
  if (!block) return nullptr;
  auto* node = new (block) GlobalNameNode();
  node->text = reinterpret_cast<char*>(node + 1);
  std::memcpy(node->text, text.data(), text.size());
  node->text[text.size()] = 0;
  node->length = static_cast<uint32_t>(text.size());
  try {
    // The key must view the node's own copy of the text, since the caller's may be gone while the
    // entry is still in the table.
    t->names.emplace(std::string_view(node->text, text.size()), node);
  } catch (const std::bad_alloc&) {
    Free(t->container, node);
    return nullptr;
  }
  return node;
}

GlobalNameNode* LookUpGlobalName(GlobalNameTable* t, std::string_view text) {
  auto it = t->names.find(text);
  // Set whether or not the name was found: Register clears the status first and takes a zero
  // afterwards as a failed look-up rather than a missing name.
  if (t->container && t->container->session) t->container->session->status = 1;
  if (it == t->names.end() || !it->second->value) return nullptr;
  return it->second;
}

// Enters the name before defining the object, so a name that already has a value fails before
// DefineObject is called. A name entered earlier but still without a value is accepted.
TOCValueHdr* DefineGlobalName(CMContainerRec* c, uint32_t objectID, uint32_t propertyID,
                              uint32_t typeID, const char* text, uint32_t generation,
                              uint16_t segFlags, uint16_t kindFlags) {
  bool defined = false;
  GlobalNameNode* node = EnterGlobalName(c->globalNames, text, &defined);
  if (!node) Fail(c, kCMErrNoGlobalNameMemory, {text, Name(c)});
  if (defined) Fail(c, kCMErrDuplicateGlobalName, {text, Name(c)});
  ValueBytes data;
  data.kind = ValueBytes::GlobalName;
  data.name = text;
  TOCValueHdr* value = nullptr;
  TOCObject* object = DefineObject(c, objectID, propertyID, typeID, &data, generation,
                                   segFlags | kSegGlobalName, kindFlags, &value);
  // The name must be the object's only value.
  if (object->values.first && object->values.first->next)
    Fail(c, kCMErrObjectRedefined, {UDec(objectID), text, Name(c)});
  // CMDeleteObjectProperty looks for this flag on the values, so the object's protection has to be
  // passed on to its name.
  if (kindFlags & kObjProtected) value->flags |= kValueProtected;
  return value;
}

GlobalNameNode* GlobalNameNodeOf(const TOCValueHdr* value) {
  if (!value || value->TypeID() != kGlobalNameTypeID) return nullptr;
  const TOCSegment* seg = value->segments.First();
  if (!seg || !(seg->flags & kSegGlobalName) || !seg->Name()) return nullptr;
  return seg->Name();
}

// Looks at the property's first value only; a null object or a missing property gives null.
GlobalNameNode* GetGlobalNameNode(const TOCObject* object, uint32_t propertyID) {
  TOCValueHdr* first = object ? FindProperty(object, propertyID) : nullptr;
  return first ? GlobalNameNodeOf(first) : nullptr;
}

const char* GetGlobalNameText(const TOCObject* object, uint32_t propertyID) {
  GlobalNameNode* node = GetGlobalNameNode(object, propertyID);
  return node ? node->text : nullptr;
}

std::string TypeNameOf(CMContainerRec* c, uint32_t id) {
  const char* text = GetGlobalNameText(IndexLookUp(c->toc, id), kTypeNamePropID);
  return text ? text : "";
}

std::string PropertyNameOf(CMContainerRec* c, uint32_t id) {
  const char* text = GetGlobalNameText(IndexLookUp(c->toc, id), kPropertyNamePropID);
  return text ? text : "";
}

// ---- data I/O buffers ----

DataBuffer* NewDataBuffer(CMContainerRec* c, uint32_t capacity) {
  // Header and data area are one block, and the buffer joins the container's list so that
  // FreeAllDataBuffers can find it if its user never frees it.
  void* block = Allocate(c, sizeof(DataBuffer) + capacity);
  if (!block) Fail(c, kCMErrNoDataBufferMemory, {Name(c)});
  auto* b = new (block) DataBuffer();
  b->container = c;
  b->capacity = capacity;
  b->data = reinterpret_cast<uint8_t*>(b + 1);
  ListAppend(c->dataBuffers, b);
  return b;
}

// With a value, offsets count from the start of its data; without one, from where the container's
// stream stands now, so the stream must be positioned before this call.
void StartDataBuffer(DataBuffer* b, TOCValueHdr* value, uint64_t total) {
  b->value = value;
  b->total = total;
  b->position = 0;
  b->filled = b->used = 0;
  b->firstFill = 1;
  b->fileStart = value ? 0 : b->container->handler.getPosStream(b->container->refCon);
}

// Takes the next 1, 2 or 4 byte number, refilling when the item doesn't fit in what is left. The
// end of the data and any other size both throw DataBufferEnd.
uint32_t NextDataItem(DataBuffer* b, int size) {
  if (size != 1 && size != 2 && size != 4) throw DataBufferEnd();
  CMContainerRec* c = b->container;
  if (b->used + static_cast<uint32_t>(size) > b->filled) {
    // Moves on by the bytes used, not the bytes read, so an item cut by the buffer's end is read
    // again whole. With capacity 10, total 12 and 4-byte items, the third item finds used = 8, and
    // the refill reads 4 bytes from position 8.
    if (!b->firstFill) b->position += b->used;
    b->firstFill = 0;
    uint64_t left = b->position < b->total ? b->total - b->position : 0;
    uint32_t piece = left < b->capacity ? static_cast<uint32_t>(left) : b->capacity;
    uint64_t got = 0;
    if (piece) {
      if (b->value) {
        got = CMReadValueData(b->value, b->data, b->position, piece);
      } else {
        // Seeks before each fill because other reads may have moved the shared stream since the
        // last one.
        SeekTo(c, b->fileStart + b->position);
        got = ReadBytes(c, b->data, piece);
      }
    }
    b->filled = b->used = 0;
    // A short read counts as the end. Moving the position to the total makes later calls throw
    // again instead of retrying.
    if (got == 0 || got != piece || got < static_cast<uint64_t>(size)) {
      b->position = b->total;
      throw DataBufferEnd();
    }
    b->filled = static_cast<uint32_t>(got);
  }
  const uint8_t* p = b->data + b->used;
  b->used += static_cast<uint32_t>(size);
  switch (size) {
    case 1:
      return Extract8(c, p);
    case 2:
      return Extract16(c, p);
    default:
      return Extract32(c, p);
  }
}

void FreeDataBuffer(DataBuffer* b) {
  CMContainerRec* c = b->container;
  ListRemove(c->dataBuffers, b);
  b->~DataBuffer();
  Free(c, b);
}

void FreeAllDataBuffers(CMContainerRec* c) {
  while (DataBuffer* b = c->dataBuffers.first) FreeDataBuffer(b);
}

// ---- reference checks ----

bool ReportDeletedValue(const TOCValueHdr* value) {
  Report(value->Container(), kCMErrDeletedValue, {Name(value->Container())});
  return false;
}

// Called once an object is known to be unusable: it picks the message and always answers false, so
// a check can return its result directly.
bool ReportUnusableObject(const TOCObject* object, uint16_t kindMask) {
  if (object->flags & kObjDeleted) {
    Report(object->container, kCMErrDeletedObject, {Name(object->container)});
    return false;
  }
  Report(object->container, kCMErrWrongObjectKind,
         {(kindMask & kObjType) ? "type" : "property", Name(object->container)});
  return false;
}

// ---- walks ----

namespace {

struct WalkActions {
  void* data;
  WalkObjectAction object;
  WalkPropertyAction property;
  WalkValueAction value;
  WalkSegmentAction segment;
};

enum Next { kStopObject, kNextProperty, kNextValue, kGoOn };

// Turns an action's answer into a step: 0 leaves the object, 1 the property, 2 the value. A
// property action has no value to leave, so its 2 means go on, like other numbers.
Next Answer(int answer, bool valueLevel) {
  if (answer == 0) return kStopObject;
  if (answer == 1) return kNextProperty;
  if (answer == 2 && valueLevel) return kNextValue;
  return kGoOn;
}

// The segments of one value: where the walk goes after them.
Next WalkSegments(TOCValueHdr* value, const WalkActions& w) {
  for (TOCSegment* s = value->segments.First(); s; s = value->NextSegment(s)) {
    Next next = Answer(w.segment(value, s, w.data), true);
    if (next != kGoOn) return next;
  }
  return kNextValue;
}

// The values of one property, from `first` up to `end`.
Next WalkValues(TOCValueHdr* first, TOCValueHdr* end, const WalkActions& w) {
  // `v->next` is read after the actions have run, so they must not free the value they are given.
  for (TOCValueHdr* v = first; v != end; v = v->next) {
    Next next = w.value ? Answer(w.value(v, w.data), true) : kGoOn;
    if (next == kGoOn) next = w.segment ? WalkSegments(v, w) : kNextValue;
    if (next != kNextValue) return next;
  }
  return kNextProperty;
}

// Relies on the values of one property standing next to each other in the list: ids 5, 5, 9 make
// two property calls. Stopping here ends this object only, and WalkTOC goes on to the next.
void WalkOne(TOCObject* object, const WalkActions& w) {
  if (w.object && w.object(object, w.data) == 0) return;
  if (!w.property && !w.value && !w.segment) return;
  TOCValueHdr* v = object->values.first;
  while (v) {
    TOCValueHdr* end = v->next;
    while (end && end->PropertyID() == v->PropertyID()) end = end->next;
    Next next = w.property ? Answer(w.property(object, v->PropertyID(), w.data), false) : kGoOn;
    if (next == kGoOn) next = WalkValues(v, end, w);
    if (next == kStopObject) return;
    v = end;
  }
}

}  // namespace

// Answers 1 when a Failure broke off the walk, otherwise 0, also for a container that is not live.
// Null actions are skipped and the walk goes on to the level below.
int WalkTOC(CMContainerRec* c, IndexTable* table, uint32_t firstID, uint32_t lastID, void* data,
            WalkObjectAction objectAction, WalkPropertyAction propertyAction,
            WalkValueAction valueAction, WalkSegmentAction segmentAction) {
  if (!IsLiveContainer(c)) return 0;
  const WalkActions w{data, objectAction, propertyAction, valueAction, segmentAction};
  try {
    IndexWalk(table, firstID, lastID, const_cast<WalkActions*>(&w),
              [](TOCObject* object, void* arg) {
                WalkOne(object, *static_cast<const WalkActions*>(arg));
              });
  } catch (const Failure&) {
    return 1;
  }
  return 0;
}

int WalkObject(TOCObject* object, void* data, WalkObjectAction objectAction,
               WalkPropertyAction propertyAction, WalkValueAction valueAction,
               WalkSegmentAction segmentAction) {
  if (!object) return 0;
  try {
    WalkOne(object, {data, objectAction, propertyAction, valueAction, segmentAction});
  } catch (const Failure&) {
    return 1;
  }
  return 0;
}

}  // namespace cm
