// The object index table: a fixed-depth radix tree from 32-bit object ids to
// object entries, so a look-up costs one step per level whatever the number of
// objects. Inner nodes hold pointers to the nodes below; leaf nodes hold the
// entries' 32-bit record names, half the room of pointers, there being a
// slot in a leaf for every object. It also threads the entries into the
// all-objects, property and type chains for ordered iteration.
#include "storage/container/ContainerRecords.h"

#include <cstring>

namespace cm {

namespace {

void** NewNode(IndexTable* t, bool leaf) {
  size_t bytes = (leaf ? sizeof(uint32_t) : sizeof(void*)) * t->slots;
  auto** node = static_cast<void**>(Allocate(t->container, bytes));
  if (node) std::memset(node, 0, bytes);
  return node;
}

void FreeEntry(IndexTable* t, TOCObject* entry) { Delete(t->container, entry); }

// Frees the subtree under `node` at `level` (0 = root); leaves hold entries,
// which are freed too unless `entries` is false.
void ReleaseNode(IndexTable* t, void** node, uint16_t level, void* arg, IndexAction action,
                 bool entries) {
  if (level + 1 == t->depth) {
    auto* refs = reinterpret_cast<uint32_t*>(node);
    for (uint32_t i = 0; entries && i < t->slots; ++i) {
      if (!refs[i]) continue;
      auto* entry = static_cast<TOCObject*>(RecordAt(refs[i]));
      if (action) action(entry, arg);
      FreeEntry(t, entry);
    }
  } else {
    for (uint32_t i = 0; i < t->slots; ++i)
      if (node[i]) ReleaseNode(t, static_cast<void**>(node[i]), level + 1, arg, action, entries);
  }
  Free(t->container, node);
}

struct WalkState {
  IndexTable* table;
  const uint32_t* firstDigits;
  uint32_t lastID;
  void* arg;
  IndexAction action;
};

// Depth-first in slot order; on the path of the first id each level starts at
// that id's digit, elsewhere at slot 0. Answers true when an id above the
// last one was met, which ends the whole walk.
bool WalkNode(WalkState& w, void** node, uint16_t level, bool onFirstPath) {
  IndexTable* t = w.table;
  uint32_t start = onFirstPath ? w.firstDigits[t->depth - 1 - level] : 0;
  if (level + 1 == t->depth) {
    auto* refs = reinterpret_cast<uint32_t*>(node);
    for (uint32_t i = start; i < t->slots; ++i) {
      if (!refs[i]) continue;
      auto* entry = static_cast<TOCObject*>(RecordAt(refs[i]));
      if (entry->id > w.lastID) return true;
      w.action(entry, w.arg);
    }
    return false;
  }
  for (uint32_t i = start; i < t->slots; ++i) {
    if (!node[i]) continue;
    bool stillOnPath = onFirstPath && i == start;
    if (WalkNode(w, static_cast<void**>(node[i]), level + 1, stillOnPath)) return true;
  }
  return false;
}

}  // namespace

IndexTable* CreateIndexTable(uint32_t slots, CMContainerRec* c) {
  if (slots < 2) return nullptr;
  auto* t = New<IndexTable>(c);
  if (!t) return nullptr;
  t->slots = slots;
  t->container = c;
  uint16_t depth = 1;
  for (uint32_t rest = 0xFFFFFFFFu / slots; rest; rest /= slots) ++depth;
  t->depth = depth;
  if ((slots & (slots - 1)) == 0) {
    t->powerOfTwo = 1;
    t->mask = slots - 1;
    while ((1u << t->shift) < slots) ++t->shift;
  }
  return t;
}

uint32_t IndexDigits(const IndexTable* t, uint32_t id, uint32_t* digits) {
  uint16_t n = 0;
  uint32_t rest = id;
  while (rest && n < t->depth) {
    if (t->powerOfTwo) {
      digits[n++] = rest & t->mask;
      rest >>= t->shift;
    } else {
      digits[n++] = rest % t->slots;
      rest /= t->slots;
    }
  }
  while (n < t->depth) digits[n++] = 0;
  return digits[t->depth - 1];
}

namespace {

// The slot for `id` in the leaf node, creating the nodes on the way when
// `create` is set; none when a node is missing (or cannot be made).
uint32_t* FindLeafSlot(IndexTable* t, uint32_t id, bool create) {
  if (!t->root) {
    if (!create || !(t->root = NewNode(t, t->depth == 1))) return nullptr;
  }
  void** node = t->root;
  if (t->powerOfTwo) {
    uint32_t key = id >> t->shift;
    if (t->lastLeaf && key == t->lastLeafKey) return &t->lastLeaf[id & t->mask];
    // One shift and mask per level: this runs for every object the TOC names.
    for (int level = t->depth - 1; level > 0; --level) {
      void*& slot = node[(static_cast<uint64_t>(id) >> (t->shift * level)) & t->mask];
      if (!slot && (!create || !(slot = NewNode(t, level == 1)))) return nullptr;
      node = static_cast<void**>(slot);
    }
    t->lastLeaf = reinterpret_cast<uint32_t*>(node);
    t->lastLeafKey = key;
    return &t->lastLeaf[id & t->mask];
  }
  uint32_t digits[33];
  IndexDigits(t, id, digits);
  for (int level = t->depth - 1; level > 0; --level) {
    void*& slot = node[digits[level]];
    if (!slot && (!create || !(slot = NewNode(t, level == 1)))) return nullptr;
    node = static_cast<void**>(slot);
  }
  return &reinterpret_cast<uint32_t*>(node)[digits[0]];
}

TOCObject* Remember(const IndexTable* t, TOCObject* entry) {
  if (t->recent != entry) {
    t->recentOther = t->recent;
    t->recent = entry;
  }
  return entry;
}

TOCObject* Recent(const IndexTable* t, uint32_t id) {
  if (t->recent && t->recent->id == id) return t->recent;
  if (t->recentOther && t->recentOther->id == id) return t->recentOther;
  return nullptr;
}

void Forget(IndexTable* t, const TOCObject* entry) {
  if (t->recent == entry) t->recent = nullptr;
  if (t->recentOther == entry) t->recentOther = nullptr;
}

}  // namespace

TOCObject* IndexInsert(IndexTable* t, uint32_t id, uint16_t kindFlags, bool* found) {
  if (TOCObject* entry = Recent(t, id)) {
    if (found) *found = true;
    return entry;
  }
  if (found) *found = false;
  uint32_t* leaf = FindLeafSlot(t, id, true);
  if (!leaf) return nullptr;
  if (*leaf) {
    if (found) *found = true;
    return Remember(t, static_cast<TOCObject*>(RecordAt(*leaf)));
  }
  auto* entry = New<TOCObject>(t->container);
  if (!entry) return nullptr;
  entry->id = id;
  entry->flags = kindFlags;
  *leaf = RecordRef(entry);
  return Remember(t, entry);
}

static uint32_t* LeafSlot(const IndexTable* t, uint32_t id) {
  if (!t || !t->root) return nullptr;
  return FindLeafSlot(const_cast<IndexTable*>(t), id, false);
}

TOCObject* IndexLookUp(const IndexTable* t, uint32_t id) {
  if (!t) return nullptr;
  if (TOCObject* entry = Recent(t, id)) return entry;
  uint32_t* slot = LeafSlot(t, id);
  return slot && *slot ? Remember(t, static_cast<TOCObject*>(RecordAt(*slot))) : nullptr;
}

void IndexRemove(IndexTable* t, uint32_t id, void* arg, IndexAction action) {
  uint32_t* slot = LeafSlot(t, id);
  if (!slot || !*slot) return;
  auto* entry = static_cast<TOCObject*>(RecordAt(*slot));
  Forget(t, entry);
  if (action) action(entry, arg);
  UnlinkObject(t, entry);  // the all-objects link now threads the kept list
  if (!t->keep) {
    FreeEntry(t, entry);
  } else {
    entry->flags |= kObjDeleted;
    entry->nextObject = t->kept;
    t->kept = entry;
  }
  *slot = 0;
}

bool IndexWalk(IndexTable* t, uint32_t firstID, uint32_t lastID, void* arg, IndexAction action) {
  if (!t || !t->root || !action) return false;
  uint32_t digits[33];
  IndexDigits(t, firstID, digits);
  WalkState w{t, digits, lastID, arg, action};
  bool stopped = WalkNode(w, t->root, 0, true);
  if (stopped && t->container && t->container->session) t->container->session->status = 1;
  return stopped;
}

static void Release(IndexTable** slot, void* arg, IndexAction action, bool entries) {
  if (!slot || !*slot) return;
  IndexTable* t = *slot;
  if (t->useCount > 1) {
    --t->useCount;
    return;
  }
  t->recent = t->recentOther = nullptr;
  if (t->root) ReleaseNode(t, t->root, 0, arg, action, entries);
  while (entries && t->kept) {
    TOCObject* entry = t->kept;
    t->kept = entry->nextObject;
    FreeEntry(t, entry);
  }
  Delete(t->container, t);
  *slot = nullptr;
}

void IndexRelease(IndexTable** slot, void* arg, IndexAction action) {
  Release(slot, arg, action, true);
}

void IndexReleaseNodes(IndexTable** slot) { Release(slot, nullptr, nullptr, false); }

static TOCObject*& KindFirst(IndexTable* t, uint16_t flags) {
  return (flags & kObjProperty) ? t->firstProperty : t->firstType;
}
static TOCObject*& KindLast(IndexTable* t, uint16_t flags) {
  return (flags & kObjProperty) ? t->lastProperty : t->lastType;
}

namespace {

// Appends the entry to its kind's chain, or puts it after `after` when that
// one is of the same kind.
void LinkKind(IndexTable* t, TOCObject* entry, TOCObject* after) {
  TOCObject*& first = KindFirst(t, entry->flags);
  TOCObject*& last = KindLast(t, entry->flags);
  IndexTable::KindLinks& links = t->kindLinks[entry];
  bool sameKind = after && (after->flags & entry->flags & (kObjProperty | kObjType)) &&
                  t->kindLinks.count(after);
  links.prev = sameKind ? after : last;
  links.next = sameKind ? t->kindLinks[after].next : nullptr;
  if (links.prev)
    t->kindLinks[links.prev].next = entry;
  else
    first = entry;
  if (links.next)
    t->kindLinks[links.next].prev = entry;
  else
    last = entry;
}

}  // namespace

void LinkKindChain(IndexTable* t, TOCObject* entry) {
  if (!(entry->flags & (kObjProperty | kObjType))) return;
  LinkKind(t, entry, nullptr);
}

void LinkObject(IndexTable* t, TOCObject* entry, TOCObject* after) {
  if (entry->flags & kObjLinked) return;
  entry->prevObject = after ? after : t->lastObject;
  entry->nextObject = after ? static_cast<TOCObject*>(after->nextObject) : nullptr;
  if (entry->prevObject)
    entry->prevObject->nextObject = entry;
  else
    t->firstObject = entry;
  if (entry->nextObject)
    entry->nextObject->prevObject = entry;
  else
    t->lastObject = entry;

  if (entry->flags & (kObjProperty | kObjType)) LinkKind(t, entry, after);
  entry->flags |= kObjLinked;
}

void UnlinkObject(IndexTable* t, TOCObject* entry) {
  if (!(entry->flags & kObjLinked)) return;
  if (entry->prevObject)
    entry->prevObject->nextObject = entry->nextObject;
  else
    t->firstObject = entry->nextObject;
  if (entry->nextObject)
    entry->nextObject->prevObject = entry->prevObject;
  else
    t->lastObject = entry->prevObject;
  entry->nextObject = entry->prevObject = nullptr;

  auto it = t->kindLinks.find(entry);
  if ((entry->flags & (kObjProperty | kObjType)) && it != t->kindLinks.end()) {
    TOCObject*& first = KindFirst(t, entry->flags);
    TOCObject*& last = KindLast(t, entry->flags);
    IndexTable::KindLinks links = it->second;
    t->kindLinks.erase(it);
    if (links.prev)
      t->kindLinks[links.prev].next = links.next;
    else
      first = links.next;
    if (links.next)
      t->kindLinks[links.next].prev = links.prev;
    else
      last = links.prev;
  }
  entry->flags &= static_cast<uint16_t>(~kObjLinked);
}

TOCObject* NextInChain(const IndexTable* t, const TOCObject* entry) {
  auto it = t->kindLinks.find(entry);
  return it == t->kindLinks.end() ? nullptr : it->second.next;
}

TOCObject* FirstInChain(const IndexTable* t, uint16_t kind) {
  switch (kind) {
    case kObjObject:
      return t->firstObject;
    case kObjProperty:
      return t->firstProperty;
    case kObjType:
      return t->firstType;
    default:
      return nullptr;
  }
}

bool KeepsRemovedEntries(const IndexTable* t) { return t && t->keep; }

IndexTable* AdoptIndexTable(IndexTable* t, CMContainerRec* c) {
  ++t->useCount;
  t->container = c;
  return t;
}

}  // namespace cm
