// The object index table.
#pragma once

#include "storage/container/records/StreamAccess.h"

namespace cm {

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

}  // namespace cm
