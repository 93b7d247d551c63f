/*
 * Implements chained hash tables whose entries hold a copied key and either the caller's pointer
 * or a copied block of value bytes. Adds go through Add, which puts the new entry at the head of
 * its bucket, so look-ups by key meet the newest of several equal keys first. The hash function
 * picks a bucket and the compare function decides equality there, so keys that compare equal must
 * also hash alike. A walk keeps its state in the caller's iterator and is continued by
 * omfsTableNextEntry. omfsTableDispose frees entries but leaves pointer values alone;
 * omfsTableDisposeAll passes the values to the dispose function first.
 */
#include "storage/toolkit/OMTable.h"

#include "storage/toolkit/OMErrors.h"

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

namespace {

// Marks a live table record. It is written on creation and cleared on disposal, and the public
// calls test it through TableOK before they use the handle.
constexpr omfUInt32 kTableMagic = OMF_FOURCC('T', 'a', 'b', 'l');
constexpr omfUInt32 kIterMagic = OMF_FOURCC('T', 'B', 'L', 'I');
constexpr const char* kTableSource = "omTable.cpp";

void* HeapAlloc(omfHdl_t, size_t size) { return std::malloc(size); }
void HeapFree(omfHdl_t, void* block) { std::free(block); }

// One pair of functions serves all tables in the process. A block is released with whatever
// function is set at that moment, so the pair has to be in place before the first table is
// created.
omfTableAllocFunc_t gAlloc = HeapAlloc;
omfTableFreeFunc_t gFree = HeapFree;

}  // namespace

// One allocation: this header, the key bytes, then (block entries) the value
// bytes, which start on a max_align_t boundary so callers may read structs
// straight from the iterator's value pointer.
struct omfTableEntry {
  // Next entry in the same bucket; null ends the chain.
  omfTableEntry* next = nullptr;
  // Set when an equal key was already present at a duplicates-mode add.
  // Used only as a flag: the entry it named may be gone by now.
  omfTableEntry* earlier = nullptr;
  // The caller's pointer for a pointer entry. It stays null in a block entry, whose bytes are
  // found by offset instead.
  void* valuePtr = nullptr;
  // Bytes of key stored, with the terminator for a string. It also fixes where the value block
  // starts, so it must not change once the entry is filled.
  omfUInt32 keyLength = 0;
  // Size of the value block in bytes; stays 0 for a pointer entry.
  omfUInt32 valueSize = 0;
  omfBool isBlock = 0;
};

namespace {

// Rounds up to the next multiple of the strictest alignment. With an alignment of 16, 33 gives 48
// and 32 stays 32.
size_t AlignUp(size_t n) {
  constexpr size_t a = alignof(std::max_align_t);
  return (n + a - 1) / a * a;
}

size_t KeyOffset() { return AlignUp(sizeof(omfTableEntry)); }
// The offset is aligned relative to the start of the entry, so the value itself is aligned only if
// the allocation function returns blocks aligned for max_align_t.
size_t ValueOffset(omfUInt32 keyLength) { return AlignUp(KeyOffset() + keyLength); }

void* EntryKey(omfTableEntry* e) { return reinterpret_cast<char*>(e) + KeyOffset(); }
void* EntryBlock(omfTableEntry* e) {
  return reinterpret_cast<char*>(e) + ValueOffset(e->keyLength);
}
void* EntryValue(omfTableEntry* e) { return e->isBlock ? EntryBlock(e) : e->valuePtr; }

bool TableOK(omfTable_t table) { return table != nullptr && table->magic == kTableMagic; }

// Without a hash function the key's address is the hash, so a key is found again only through the
// same address, or by chance in the same bucket.
omfUInt32 BucketOf(omfTable_t table, const void* key) {
  omfUInt32 h = table->hash != nullptr ? table->hash(key)
                                       : static_cast<omfUInt32>(reinterpret_cast<uintptr_t>(key));
  return h % table->numBuckets;
}

// Compare functions answer nonzero for equal, the opposite sense to strcmp and memcmp.
bool Matches(omfTable_t table, const void* key, omfTableEntry* e) {
  return table->compare(key, EntryKey(e), e->keyLength) != 0;
}

// Returns the first match in the key's bucket. The optional link receives the address of the
// pointer that leads to the entry, either the bucket head or the previous entry's next, so a
// caller can unlink without a second walk. Without a compare function nothing is ever found.
omfTableEntry* FindFirst(omfTable_t table, const void* key, omfTableEntry*** link = nullptr) {
  if (table->compare == nullptr) return nullptr;
  omfTableEntry** at = &table->buckets[BucketOf(table, key)];
  for (; *at != nullptr; at = &(*at)->next) {
    if (Matches(table, key, *at)) {
      if (link != nullptr) *link = at;
      return *at;
    }
  }
  return nullptr;
}

// Scans the whole table, because entries are placed by key and a shared value may sit in any
// bucket. Its cost grows with the table, and it is paid for each pointer entry released with
// checkShared set.
bool PointerHeldElsewhere(omfTable_t table, omfTableEntry* except, void* value) {
  for (omfUInt32 b = 0; b < table->numBuckets; b++)
    for (omfTableEntry* e = table->buckets[b]; e != nullptr; e = e->next)
      if (e != except && !e->isBlock && e->valuePtr == value) return true;
  return false;
}

// Hands the entry's value to the dispose function and frees the entry. A
// pointer value is freed by the table after the dispose function has cleaned
// it up, unless another entry still holds the same pointer (a replace with
// the same value, or one value entered under two keys): freeing it then
// would leave that entry dangling and free the pointer twice later.
void ReleaseEntry(omfTable_t table, omfTableEntry* e, bool checkShared) {
  // Without a dispose function pointer values stay with the caller and only the entry is freed.
  // With one, the function must clean up the value but not free it: the table frees a pointer
  // value itself, and a block value lies inside the entry's own allocation.
  if (table->dispose != nullptr) {
    if (e->isBlock) {
      table->dispose(EntryBlock(e));
    } else if (e->valuePtr != nullptr &&
               (!checkShared || !PointerHeldElsewhere(table, e, e->valuePtr))) {
      table->dispose(e->valuePtr);
      gFree(table->file, e->valuePtr);
    }
  }
  gFree(table->file, e);
}

// An explicit length wins, then the table's fixed key size; otherwise the key is read as a string
// and its terminator is counted, so "abc" takes 4 bytes. The terminator must be stored because the
// string compare functions read up to it.
omfUInt32 KeyLengthOf(omfTable_t table, const void* key, omfUInt32 keyLength) {
  if (keyLength != 0) return keyLength;
  if (table->keySize > 0) return static_cast<omfUInt32>(table->keySize);
  return key != nullptr ? static_cast<omfUInt32>(std::strlen(static_cast<const char*>(key)) + 1)
                        : 0;
}

omfErr_t Add(omfTable_t table, const void* key, omfUInt32 keyLength, void* valuePtr,
             const void* block, omfUInt32 blockSize, bool isBlock, omfTableDuplicate_t mode) {
  if (!TableOK(table)) return OM_ERR_TABLE_BAD_HDL;
  if (key == nullptr || (isBlock && block == nullptr && blockSize > 0)) return OM_ERR_NULL_PARAM;
  omfUInt32 length = KeyLengthOf(table, key, keyLength);
  omfTableEntry** presentLink = nullptr;
  omfTableEntry* present = FindFirst(table, key, &presentLink);
  // Any mode other than replace or add-duplicate refuses a key that is already present. In a table
  // without a compare function present is always null, so equal keys are accepted in every mode.
  if (mode != kOmTableDupReplace && mode != kOmTableDupAddDup && present != nullptr)
    return OM_ERR_TABLE_DUP_KEY;

  size_t total = isBlock ? ValueOffset(length) + blockSize : KeyOffset() + length;
  void* memory = gAlloc(table->file, total);
  if (memory == nullptr) {
    omfRegErrDebug(table->file, OM_ERR_NO_MEMORY, kTableSource, __LINE__);
    return OM_ERR_NO_MEMORY;
  }
  auto* e = new (memory) omfTableEntry();
  e->keyLength = length;
  e->isBlock = isBlock ? 1 : 0;
  // The key is copied, so the caller's key may be a temporary; the by-value wrappers depend on
  // this when they pass the address of a parameter.
  std::memcpy(EntryKey(e), key, length);
  if (isBlock) {
    if (blockSize > 0) std::memcpy(EntryBlock(e), block, blockSize);
    e->valueSize = blockSize;
  } else {
    e->valuePtr = valuePtr;
  }

  // The new entry is complete before the old one goes, so a failed add
  // leaves the table as it was.
  if (mode == kOmTableDupReplace && present != nullptr) {
    *presentLink = present->next;
    table->numEntries--;
    // The new entry is not linked yet, so the shared-pointer scan in ReleaseEntry could not see
    // that it holds the same value. Without this test, replacing a pointer with itself would
    // dispose of the value the new entry is about to offer.
    bool sameValue = !isBlock && !present->isBlock && present->valuePtr == valuePtr;
    if (sameValue)
      gFree(table->file, present);
    else
      ReleaseEntry(table, present, true);
  }

  omfUInt32 bucket = BucketOf(table, key);
  // Marks the entry as a repeat so that the unique walk skips it. The search runs before the new
  // entry is linked, otherwise it would match itself.
  if (mode == kOmTableDupAddDup && table->compare != nullptr) {
    for (omfTableEntry* p = table->buckets[bucket]; p != nullptr; p = p->next) {
      if (Matches(table, key, p)) {
        e->earlier = p;
        break;
      }
    }
  }
  // Linking at the head makes the newest of several equal keys the one that look-up and removal
  // meet first.
  e->next = table->buckets[bucket];
  table->buckets[bucket] = e;
  table->numEntries++;
  return OM_ERR_NONE;
}

// The results point into the entry, or are the stored pointer itself, so they hold only while the
// entry stays in the table. A pointer entry reports a size of 4, whatever its pointer leads to.
void SetResult(omfTableIterate_t* iter, omfTableEntry* e) {
  iter->key = EntryKey(e);
  iter->valuePtr = EntryValue(e);
  iter->valueSize = e->isBlock ? e->valueSize : 4;
}

void ClearResult(omfTableIterate_t* iter) {
  iter->key = nullptr;
  iter->valuePtr = nullptr;
  iter->valueSize = 0;
}

}  // namespace

extern "C" {

// A null argument restores the heap default for that function alone, so pass both or neither to
// keep allocation and release matched.
void omfsTableSetMemoryFunctions(omfTableAllocFunc_t alloc, omfTableFreeFunc_t release) {
  gAlloc = alloc != nullptr ? alloc : HeapAlloc;
  gFree = release != nullptr ? release : HeapFree;
}

// Gives memory from the same source the table releases to. Pointer values in a table with a
// dispose function need this, since ReleaseEntry frees them with gFree.
void* omfsTableMalloc(omfTable_t table, size_t size) {
  if (!TableOK(table)) return nullptr;
  return gAlloc(table->file, size);
}

void omfsTableFreeBlock(omfTable_t table, void* block) {
  if (TableOK(table) && block != nullptr) gFree(table->file, block);
}

// ---- key functions ----

omfUInt32 omfsHashString(const void* key) {
  if (key == nullptr) return 0;
  omfUInt32 h = 0;
  const auto* s = static_cast<const unsigned char*>(key);
  for (;; s++) {
    // Folding to upper case lets one hash serve both the case-sensitive and the case-blind
    // compare. The terminator is counted too, which doubles the sum once more: "ab" and "AB" both
    // go 65, 196, 392.
    h = 2 * h + static_cast<omfUInt32>(std::toupper(*s));
    if (*s == 0) break;
  }
  return h;
}

omfUInt32 omfsHashUID(const void* key) {
  omfUID_t id;
  std::memcpy(&id, key, sizeof id);
  // A plain sum, so the parts 1, 2, 3 and 3, 2, 1 both give 6 and share a bucket; the compare
  // function tells them apart.
  return static_cast<omfUInt32>(id.prefix) + id.major + id.minor;
}

// Packs exactly four bytes and needs no terminator after them.
omfUInt32 omfsHashClassID(const void* key) {
  const auto* b = static_cast<const unsigned char*>(key);
  return OMF_FOURCC(b[0], b[1], b[2], b[3]);
}

omfUInt32 omfsHashInt32(const void* key) {
  omfInt32 v;
  std::memcpy(&v, key, sizeof v);
  // Negative keys wrap to large unsigned values, so the bucket index is never negative: -1 becomes
  // 4294967295, which falls in bucket 5 of 10.
  return static_cast<omfUInt32>(v);
}

omfBool omfsCompareString(const void* key, const void* storedKey, omfUInt32) {
  if (key == nullptr || storedKey == nullptr) return 0;
  return std::strcmp(static_cast<const char*>(key), static_cast<const char*>(storedKey)) == 0;
}

omfBool omfsCompareStringNoCase(const void* key, const void* storedKey, omfUInt32) {
  if (key == nullptr || storedKey == nullptr) return 0;
  const auto* a = static_cast<const unsigned char*>(key);
  const auto* b = static_cast<const unsigned char*>(storedKey);
  for (;; a++, b++) {
    if (std::tolower(*a) != std::tolower(*b)) return 0;
    if (*a == 0) return 1;
  }
}

omfBool omfsCompareUID(const void* key, const void* storedKey, omfUInt32) {
  return std::memcmp(key, storedKey, sizeof(omfUID_t)) == 0;
}

omfBool omfsCompareClassID(const void* key, const void* storedKey, omfUInt32) {
  return std::memcmp(key, storedKey, 4) == 0;
}

omfBool omfsCompareInt32(const void* key, const void* storedKey, omfUInt32) {
  return std::memcmp(key, storedKey, sizeof(omfInt32)) == 0;
}

// ---- creation ----

omfErr_t omfsNewTable(omfHdl_t file, omfInt16 keySize, omfHashFunc_t hash, omfCompareFunc_t compare,
                      omfInt32 numBuckets, omfTable_t* result) {
  if (result == nullptr) return OM_ERR_NULL_PARAM;
  *result = nullptr;
  // A key size of 0 is allowed and means that the length comes with each add or from the string
  // itself. Zero buckets must be refused because BucketOf divides by the count.
  if (numBuckets <= 0 || keySize < 0) return OM_ERR_TABLE_BAD_HDL;
  void* memory = gAlloc(file, sizeof(omfTableRec));
  void* buckets = gAlloc(file, sizeof(omfTableEntry*) * static_cast<size_t>(numBuckets));
  // Both allocations are tried before either is checked, so one may have succeeded and has to be
  // given back.
  if (memory == nullptr || buckets == nullptr) {
    if (memory != nullptr) gFree(file, memory);
    if (buckets != nullptr) gFree(file, buckets);
    omfRegErrDebug(file, OM_ERR_NO_MEMORY, kTableSource, __LINE__);
    return OM_ERR_NO_MEMORY;
  }
  auto* table = new (memory) omfTableRec();
  table->file = file;
  table->magic = kTableMagic;
  table->keySize = keySize;
  table->buckets = static_cast<omfTableEntry**>(buckets);
  // The allocation function need not clear memory, and an unset bucket head would be followed as
  // an entry.
  for (omfInt32 i = 0; i < numBuckets; i++) table->buckets[i] = nullptr;
  table->numBuckets = static_cast<omfUInt32>(numBuckets);
  table->hash = hash;
  table->compare = compare;
  *result = table;
  return OM_ERR_NONE;
}

omfErr_t omfsNewStringTable(omfHdl_t file, omfBool caseSensitive, omfCompareFunc_t compare,
                            omfInt32 numBuckets, omfTable_t* result) {
  // A compare function passed in overrides caseSensitive. Keys it treats as equal must still get
  // the same value from omfsHashString, or they land in different buckets and are not matched.
  if (compare == nullptr) compare = caseSensitive ? omfsCompareString : omfsCompareStringNoCase;
  return omfsNewTable(file, 0, omfsHashString, compare, numBuckets, result);
}

omfErr_t omfsNewNameTable(omfHdl_t file, omfInt32 numBuckets, omfTable_t* result) {
  return omfsNewStringTable(file, 1, nullptr, numBuckets, result);
}

omfErr_t omfsNewUIDTable(omfHdl_t file, omfInt32 numBuckets, omfTable_t* result) {
  return omfsNewTable(file, sizeof(omfUID_t), omfsHashUID, omfsCompareUID, numBuckets, result);
}

omfErr_t omfsNewClassIDTable(omfHdl_t file, omfInt32 numBuckets, omfTable_t* result) {
  return omfsNewTable(file, 4, omfsHashClassID, omfsCompareClassID, numBuckets, result);
}

omfErr_t omfsNewInt32Table(omfHdl_t file, omfInt32 numBuckets, omfTable_t* result) {
  return omfsNewTable(file, sizeof(omfInt32), omfsHashInt32, omfsCompareInt32, numBuckets, result);
}

omfErr_t omfsTableSetFreeFunc(omfTable_t table, omfDisposeFunc_t dispose) {
  if (!TableOK(table)) return OM_ERR_TABLE_BAD_HDL;
  table->dispose = dispose;
  return OM_ERR_NONE;
}

// ---- adding ----

omfErr_t omfsTableAddValuePtr(omfTable_t table, const void* key, omfUInt32 keyLength, void* value,
                              omfTableDuplicate_t mode) {
  return Add(table, key, keyLength, value, nullptr, 0, false, mode);
}

omfErr_t omfsTableAddUID(omfTable_t table, omfUID_t key, void* value, omfTableDuplicate_t mode) {
  return Add(table, &key, sizeof key, value, nullptr, 0, false, mode);
}

omfErr_t omfsTableAddString(omfTable_t table, const char* key, void* value) {
  return Add(table, key, 0, value, nullptr, 0, false, kOmTableDupError);
}

omfErr_t omfsTableAddValueBlock(omfTable_t table, const void* key, omfUInt32 keyLength,
                                const void* value, omfUInt32 valueSize, omfTableDuplicate_t mode) {
  return Add(table, key, keyLength, nullptr, value, valueSize, true, mode);
}

omfErr_t omfsTableAddStringBlock(omfTable_t table, const char* key, const void* value,
                                 omfUInt32 valueSize, omfTableDuplicate_t mode) {
  return Add(table, key, 0, nullptr, value, valueSize, true, mode);
}

omfErr_t omfsTableAddClassIDBlock(omfTable_t table, const char* classID, const void* value,
                                  omfUInt32 valueSize) {
  return Add(table, classID, 4, nullptr, value, valueSize, true, kOmTableDupError);
}

omfErr_t omfsTableAddInt32Block(omfTable_t table, omfInt32 key, const void* value,
                                omfUInt32 valueSize) {
  return Add(table, &key, sizeof key, nullptr, value, valueSize, true, kOmTableDupError);
}

omfErr_t omfsTableAddInt32BlockMode(omfTable_t table, omfInt32 key, const void* value,
                                    omfUInt32 valueSize, omfTableDuplicate_t mode) {
  return Add(table, &key, sizeof key, nullptr, value, valueSize, true, mode);
}

// ---- removing ----

omfErr_t omfsTableRemove(omfTable_t table, const void* key) {
  if (!TableOK(table)) return OM_ERR_TABLE_BAD_HDL;
  if (table->compare == nullptr) return OM_ERR_TABLE_MISSING_COMPARE;
  if (key == nullptr) return OM_ERR_NULL_PARAM;
  omfTableEntry** link = nullptr;
  omfTableEntry* e = FindFirst(table, key, &link);
  // Removing a key that is not there counts as success.
  if (e == nullptr) return OM_ERR_NONE;
  *link = e->next;
  table->numEntries--;
  // The entry is unlinked before its value is released. Only one entry goes per call, so with
  // duplicates an older entry for the key becomes the one found next.
  ReleaseEntry(table, e, true);
  return OM_ERR_NONE;
}

omfErr_t omfsTableRemoveUID(omfTable_t table, omfUID_t key) { return omfsTableRemove(table, &key); }

// ---- look-ups ----

omfBool omfsTableIncludesKey(omfTable_t table, const void* key) {
  return TableOK(table) && key != nullptr && FindFirst(table, key) != nullptr;
}

omfBool omfsTableIncludesUID(omfTable_t table, omfUID_t key) {
  return omfsTableIncludesKey(table, &key);
}

void* omfsTableLookupPtr(omfTable_t table, const void* key) {
  if (!TableOK(table) || key == nullptr) return nullptr;
  omfTableEntry* e = FindFirst(table, key);
  // Null can mean no such key, a block entry or a stored null pointer; omfsTableIncludesKey tells
  // whether the key is there.
  return e != nullptr && !e->isBlock ? e->valuePtr : nullptr;
}

void* omfsTableUIDLookupPtr(omfTable_t table, omfUID_t key) {
  return omfsTableLookupPtr(table, &key);
}

void* omfsTableStringLookupPtr(omfTable_t table, const char* key) {
  return omfsTableLookupPtr(table, key);
}

omfErr_t omfsTableLookupBlock(omfTable_t table, const void* key, omfUInt32 size, void* data,
                              omfBool* found) {
  if (found == nullptr) return OM_ERR_NULL_PARAM;
  *found = 0;
  if (!TableOK(table)) return OM_ERR_TABLE_BAD_HDL;
  if (table->compare == nullptr) return OM_ERR_TABLE_MISSING_COMPARE;
  if (key == nullptr || (data == nullptr && size > 0)) return OM_ERR_NULL_PARAM;
  omfTableEntry* e = FindFirst(table, key);
  // A missing key or a pointer entry is not an error: found stays 0 and the caller's data is left
  // untouched.
  if (e == nullptr || !e->isBlock) return OM_ERR_NONE;
  // Copies what fits and clears the rest of the caller's buffer. Asking for 12 bytes of an 8-byte
  // value copies 8 and zeroes 4; asking for 4 copies just the first 4, with no sign that the value
  // was longer.
  omfUInt32 n = size < e->valueSize ? size : e->valueSize;
  if (n > 0) std::memcpy(data, EntryBlock(e), n);
  if (size > n) std::memset(static_cast<char*>(data) + n, 0, size - n);
  *found = 1;
  return OM_ERR_NONE;
}

omfErr_t omfsTableClassIDLookup(omfTable_t table, const char* classID, omfUInt32 size, void* data,
                                omfBool* found) {
  return omfsTableLookupBlock(table, classID, size, data, found);
}

omfErr_t omfsTableInt32Lookup(omfTable_t table, omfInt32 key, omfUInt32 size, void* data,
                              omfBool* found) {
  return omfsTableLookupBlock(table, &key, size, data, found);
}

// The same look-up as omfsTableInt32Lookup, with data and size in the other order.
omfErr_t omfsTableInt32LookupBlock(omfTable_t table, omfInt32 key, void* data, omfUInt32 size,
                                   omfBool* found) {
  return omfsTableLookupBlock(table, &key, size, data, found);
}

omfInt32 omfsTableNumMatches(omfTable_t table, const void* key) {
  if (!TableOK(table) || table->compare == nullptr || key == nullptr) return 0;
  omfInt32 n = 0;
  // Equal keys hash alike, so walking one bucket counts them all.
  for (omfTableEntry* e = table->buckets[BucketOf(table, key)]; e != nullptr; e = e->next)
    if (Matches(table, key, e)) n++;
  return n;
}

// Looks up in reverse, from value to key. Nothing indexes the values, so it walks the buckets in
// order and stops at the first entry whose value has the same size and bytes; with several such
// entries, bucket order decides which key is returned.
omfErr_t omfsTableSearchDataValue(omfTable_t table, omfUInt32 valueSize, const void* value,
                                  omfUInt32 keySize, void* key, omfBool* found) {
  if (found == nullptr) return OM_ERR_NULL_PARAM;
  *found = 0;
  if (!TableOK(table)) return OM_ERR_TABLE_BAD_HDL;
  if ((value == nullptr && valueSize > 0) || (key == nullptr && keySize > 0))
    return OM_ERR_NULL_PARAM;
  for (omfUInt32 b = 0; b < table->numBuckets; b++) {
    for (omfTableEntry* e = table->buckets[b]; e != nullptr; e = e->next) {
      omfUInt32 size = e->isBlock ? e->valueSize : 4;
      if (size != valueSize) continue;
      const void* bytes = e->isBlock ? EntryBlock(e) : static_cast<const void*>(&e->valuePtr);
      if (valueSize > 0 && std::memcmp(bytes, value, valueSize) != 0) continue;
      // The key is cut to keySize or filled out with zeros. A string key that is cut arrives
      // without its terminator.
      omfUInt32 n = keySize < e->keyLength ? keySize : e->keyLength;
      if (n > 0) std::memcpy(key, EntryKey(e), n);
      if (keySize > n) std::memset(static_cast<char*>(key) + n, 0, keySize - n);
      *found = 1;
      return OM_ERR_NONE;
    }
  }
  return OM_ERR_NONE;
}

// ---- iteration ----

omfErr_t omfsTableNextEntry(omfTableIterate_t* iter, omfBool* found) {
  if (found == nullptr) return OM_ERR_NULL_PARAM;
  *found = 0;
  if (iter == nullptr || iter->magic != kIterMagic) return OM_ERR_TABLE_BAD_ITER;
  omfTable_t table = iter->table;
  if (!TableOK(table)) return OM_ERR_TABLE_BAD_HDL;
  // Clears the previous result first, so a walk that has ended leaves no pointers to an old entry.
  ClearResult(iter);

  // A matching walk stays in the bucket chosen at the start and passes over other keys that happen
  // to share it.
  if (iter->mode == kOmTableIterMatching) {
    if (table->compare == nullptr) return OM_ERR_TABLE_MISSING_COMPARE;
    for (omfTableEntry* e = iter->current; e != nullptr; e = e->next) {
      if (Matches(table, iter->matchKey, e)) {
        iter->current = e->next;
        SetResult(iter, e);
        *found = 1;
        return OM_ERR_NONE;
      }
    }
    iter->current = nullptr;
    return OM_ERR_NONE;
  }

  for (;;) {
    while (iter->current != nullptr) {
      omfTableEntry* e = iter->current;
      // Steps on before returning, so the caller may remove the entry just handed out. Removing
      // the one that follows it would leave current pointing at freed memory.
      iter->current = e->next;
      // Entries added while an equal key was present are skipped, so duplicates do not show up
      // again.
      if (iter->mode == kOmTableIterUnique && e->earlier != nullptr) continue;
      SetResult(iter, e);
      *found = 1;
      return OM_ERR_NONE;
    }
    // The index stays on the last bucket when the walk ends, so a further call again reports
    // nothing found. With 4 buckets, index 3 gives 3 + 1 >= 4 and stops.
    if (static_cast<omfInt64>(iter->bucketIndex) + 1 >= static_cast<omfInt64>(table->numBuckets))
      return OM_ERR_NONE;
    iter->bucketIndex++;
    iter->current = table->buckets[iter->bucketIndex];
  }
}

// Resets the iterator completely, so it needs no preparation and may be reused, then fetches the
// first entry. An empty table gives success with found at 0.
static omfErr_t StartIteration(omfTable_t table, omfTableIterate_t* iter, omfInt32 mode,
                               const void* key, omfBool* found) {
  if (found == nullptr) return OM_ERR_NULL_PARAM;
  *found = 0;
  if (iter == nullptr) return OM_ERR_TABLE_BAD_ITER;
  if (!TableOK(table)) return OM_ERR_TABLE_BAD_HDL;
  *iter = omfTableIterRec();
  iter->magic = kIterMagic;
  iter->table = table;
  iter->mode = mode;
  if (mode == kOmTableIterMatching) {
    if (key == nullptr) return OM_ERR_NULL_PARAM;
    // Only the pointer is kept, so the caller's key must stay alive and unchanged until the
    // matching walk is over.
    iter->matchKey = key;
    iter->bucketIndex = static_cast<omfInt32>(BucketOf(table, key));
    iter->current = table->buckets[iter->bucketIndex];
  }
  return omfsTableNextEntry(iter, found);
}

omfErr_t omfsTableFirstEntry(omfTable_t table, omfTableIterate_t* iter, omfBool* found) {
  return StartIteration(table, iter, kOmTableIterAll, nullptr, found);
}

omfErr_t omfsTableFirstEntryMatching(omfTable_t table, omfTableIterate_t* iter, const void* key,
                                     omfBool* found) {
  return StartIteration(table, iter, kOmTableIterMatching, key, found);
}

omfErr_t omfsTableFirstUniqueEntry(omfTable_t table, omfTableIterate_t* iter, omfBool* found) {
  return StartIteration(table, iter, kOmTableIterUnique, nullptr, found);
}

// ---- disposal ----

omfErr_t omfsTableDisposeItems(omfTable_t table) {
  if (!TableOK(table)) return OM_ERR_TABLE_BAD_HDL;
  // One value may sit in several entries; it is disposed of and freed once.
  std::unordered_set<void*> released;
  for (omfUInt32 b = 0; b < table->numBuckets; b++) {
    omfTableEntry* e = table->buckets[b];
    // The bucket is emptied before its chain is freed, so the table holds no freed entries
    // afterwards and can be filled again.
    table->buckets[b] = nullptr;
    while (e != nullptr) {
      omfTableEntry* next = e->next;
      // The first entry holding a pointer records it and releases the value; a later one finds it
      // recorded and frees only itself. The scan in ReleaseEntry is switched off here because it
      // starts from the bucket heads and would miss entries left in this detached chain.
      if (!e->isBlock && table->dispose != nullptr && e->valuePtr != nullptr &&
          !released.insert(e->valuePtr).second) {
        gFree(table->file, e);
      } else {
        ReleaseEntry(table, e, false);
      }
      e = next;
    }
  }
  table->numEntries = 0;
  return OM_ERR_NONE;
}

// Frees the entries, the bucket array and the record without calling the dispose function. Pointer
// values survive, so the caller must still hold them or have run omfsTableDisposeItems before.
omfErr_t omfsTableDispose(omfTable_t table) {
  if (!TableOK(table)) return OM_ERR_TABLE_BAD_HDL;
  for (omfUInt32 b = 0; b < table->numBuckets; b++) {
    omfTableEntry* e = table->buckets[b];
    while (e != nullptr) {
      omfTableEntry* next = e->next;
      gFree(table->file, e);
      e = next;
    }
  }
  // Copied out because the last gFree needs it after the record has been destroyed.
  omfHdl_t file = table->file;
  gFree(file, table->buckets);
  table->magic = 0;  // a stale handle is refused rather than followed
  table->~omfTableRec();
  gFree(file, table);
  return OM_ERR_NONE;
}

// Values must go first, since omfsTableDispose frees the entries that lead to them.
omfErr_t omfsTableDisposeAll(omfTable_t table) {
  omfErr_t status = omfsTableDisposeItems(table);
  if (status != OM_ERR_NONE) return status;
  return omfsTableDispose(table);
}

}  // extern "C"
