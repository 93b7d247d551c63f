// The toolkit's chained hash table: every look-up of the toolkit (the
// session's dictionary, a file's caches, the mob and media tables, the
// datakind and effect tables) goes through it. Buckets are fixed at creation.
// Values are either a pointer the table keeps or a block of bytes copied into
// the entry; a key may be entered several times (duplicates mode), and an
// iterator can visit every entry, the entries of one key, or the first entry
// of each key.
#pragma once

#include "storage/toolkit/OMTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef omfUInt32 (*omfHashFunc_t)(const void* key);
// key is the one looked for, storedKey the entry's; keyLength is the length
// the entry was stored with.
typedef omfBool (*omfCompareFunc_t)(const void* key, const void* storedKey, omfUInt32 keyLength);
// Cleans up what a value holds. For pointer entries the table frees the
// pointer itself afterwards (through the table's memory functions), so a
// dispose function must not free the value it is given.
typedef void (*omfDisposeFunc_t)(void* value);

typedef struct omfTableEntry omfTableEntry;

struct omfTableRec {
  omfHdl_t file = nullptr;
  omfUInt32 magic = 0;
  omfInt16 keySize = 0;  // 0 for text keys
  omfTableEntry** buckets = nullptr;
  omfUInt32 numBuckets = 0;
  omfUInt32 numEntries = 0;
  omfHashFunc_t hash = nullptr;
  omfCompareFunc_t compare = nullptr;
  omfDisposeFunc_t dispose = nullptr;
};

enum { kOmTableIterAll = 0, kOmTableIterMatching = 1, kOmTableIterUnique = 2 };

struct omfTableIterRec {
  omfUInt32 magic = 0;
  omfTable_t table = nullptr;
  omfInt32 bucketIndex = -1;
  omfTableEntry* current = nullptr;  // the next entry to look at
  omfInt32 mode = kOmTableIterAll;
  const void* matchKey = nullptr;  // mode 1; must stay valid while iterating
  // The entry found by the last step. For a block entry valuePtr points at
  // its bytes inside the entry; for a pointer entry valueSize is 4.
  void* key = nullptr;
  void* valuePtr = nullptr;
  omfUInt32 valueSize = 0;
};

// Memory of tables, entries and (when a table frees them) pointer values.
// Plain heap unless the toolkit installs its file allocator.
typedef void* (*omfTableAllocFunc_t)(omfHdl_t file, size_t size);
typedef void (*omfTableFreeFunc_t)(omfHdl_t file, void* block);
void omfsTableSetMemoryFunctions(omfTableAllocFunc_t alloc, omfTableFreeFunc_t release);
// A block from the table's memory functions, for pointer values that the
// table will free.
void* omfsTableMalloc(omfTable_t table, size_t size);
void omfsTableFreeBlock(omfTable_t table, void* block);

// Creation.
omfErr_t omfsNewTable(omfHdl_t file, omfInt16 keySize, omfHashFunc_t hash, omfCompareFunc_t compare,
                      omfInt32 numBuckets, omfTable_t* result);
omfErr_t omfsNewStringTable(omfHdl_t file, omfBool caseSensitive, omfCompareFunc_t compare,
                            omfInt32 numBuckets, omfTable_t* result);
omfErr_t omfsNewNameTable(omfHdl_t file, omfInt32 numBuckets, omfTable_t* result);
omfErr_t omfsNewUIDTable(omfHdl_t file, omfInt32 numBuckets, omfTable_t* result);
omfErr_t omfsNewClassIDTable(omfHdl_t file, omfInt32 numBuckets, omfTable_t* result);
omfErr_t omfsNewInt32Table(omfHdl_t file, omfInt32 numBuckets, omfTable_t* result);
omfErr_t omfsTableSetFreeFunc(omfTable_t table, omfDisposeFunc_t dispose);

// The key functions of the standard tables, for callers that build their own.
omfUInt32 omfsHashString(const void* key);
omfUInt32 omfsHashUID(const void* key);
omfUInt32 omfsHashClassID(const void* key);
omfUInt32 omfsHashInt32(const void* key);
omfBool omfsCompareString(const void* key, const void* storedKey, omfUInt32 keyLength);
omfBool omfsCompareStringNoCase(const void* key, const void* storedKey, omfUInt32 keyLength);
omfBool omfsCompareUID(const void* key, const void* storedKey, omfUInt32 keyLength);
omfBool omfsCompareClassID(const void* key, const void* storedKey, omfUInt32 keyLength);
omfBool omfsCompareInt32(const void* key, const void* storedKey, omfUInt32 keyLength);

// Adding. keyLength 0 takes the table's key size (text keys: their length
// with the terminator). Modes: omfTableDuplicate_t.
omfErr_t omfsTableAddValuePtr(omfTable_t table, const void* key, omfUInt32 keyLength, void* value,
                              omfTableDuplicate_t mode);
omfErr_t omfsTableAddUID(omfTable_t table, omfUID_t key, void* value, omfTableDuplicate_t mode);
omfErr_t omfsTableAddString(omfTable_t table, const char* key, void* value);
omfErr_t omfsTableAddValueBlock(omfTable_t table, const void* key, omfUInt32 keyLength,
                                const void* value, omfUInt32 valueSize, omfTableDuplicate_t mode);
omfErr_t omfsTableAddStringBlock(omfTable_t table, const char* key, const void* value,
                                 omfUInt32 valueSize, omfTableDuplicate_t mode);
omfErr_t omfsTableAddClassIDBlock(omfTable_t table, const char* classID, const void* value,
                                  omfUInt32 valueSize);
omfErr_t omfsTableAddInt32Block(omfTable_t table, omfInt32 key, const void* value,
                                omfUInt32 valueSize);
omfErr_t omfsTableAddInt32BlockMode(omfTable_t table, omfInt32 key, const void* value,
                                    omfUInt32 valueSize, omfTableDuplicate_t mode);

// Removing the first entry of a key (absent key: success).
omfErr_t omfsTableRemove(omfTable_t table, const void* key);
omfErr_t omfsTableRemoveUID(omfTable_t table, omfUID_t key);

// Look-ups.
omfBool omfsTableIncludesKey(omfTable_t table, const void* key);
omfBool omfsTableIncludesUID(omfTable_t table, omfUID_t key);
void* omfsTableLookupPtr(omfTable_t table, const void* key);
void* omfsTableUIDLookupPtr(omfTable_t table, omfUID_t key);
void* omfsTableStringLookupPtr(omfTable_t table, const char* key);
// Copies the stored value into data; a stored value shorter than size fills
// the rest with zeros.
omfErr_t omfsTableLookupBlock(omfTable_t table, const void* key, omfUInt32 size, void* data,
                              omfBool* found);
omfErr_t omfsTableClassIDLookup(omfTable_t table, const char* classID, omfUInt32 size, void* data,
                                omfBool* found);
omfErr_t omfsTableInt32Lookup(omfTable_t table, omfInt32 key, omfUInt32 size, void* data,
                              omfBool* found);
omfErr_t omfsTableInt32LookupBlock(omfTable_t table, omfInt32 key, void* data, omfUInt32 size,
                                   omfBool* found);
omfInt32 omfsTableNumMatches(omfTable_t table, const void* key);
omfErr_t omfsTableSearchDataValue(omfTable_t table, omfUInt32 valueSize, const void* value,
                                  omfUInt32 keySize, void* key, omfBool* found);

// Iteration: bucket 0 upward, the newest entry of a bucket first.
omfErr_t omfsTableFirstEntry(omfTable_t table, omfTableIterate_t* iter, omfBool* found);
omfErr_t omfsTableFirstEntryMatching(omfTable_t table, omfTableIterate_t* iter, const void* key,
                                     omfBool* found);
omfErr_t omfsTableFirstUniqueEntry(omfTable_t table, omfTableIterate_t* iter, omfBool* found);
omfErr_t omfsTableNextEntry(omfTableIterate_t* iter, omfBool* found);

// Disposal. omfsTableDispose frees the entries without the dispose function
// (pointer values stay with their owner); omfsTableDisposeItems empties the
// table as omfsTableRemove would; omfsTableDisposeAll does both.
omfErr_t omfsTableDispose(omfTable_t table);
omfErr_t omfsTableDisposeItems(omfTable_t table);
omfErr_t omfsTableDisposeAll(omfTable_t table);

#ifdef __cplusplus
}  // extern "C"
#endif
