// Helpers shared by the toolkit core's own sources: handle checks, raising
// codes into the file's debug trail, and container-error checks.
#pragma once

#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "storage/toolkit/OMTable.h"

#include <cstring>

namespace omtk {

inline bool IsSession(omfSessionHdl_t s) { return s && s->magic == kOmfSessionMagic; }

inline bool IsFile(omfHdl_t f) { return f && f->magic == kOmfFileMagic && f->session; }

// Files of revisions 0 and 1 use the 1.x dictionary.
inline bool Is1x(omfHdl_t f) { return f->setrev != kOmfRev2x; }

inline omfErr_t Raise(omfHdl_t file, omfErr_t code, const char* source, int line) {
  if (code != OM_ERR_NONE) omfRegErrDebug(file, code, source, line);
  return code;
}

inline omfErr_t Pass(omfHdl_t file, omfErr_t code, const char* source, int line) {
  if (code != OM_ERR_NONE) omfReregErrDebug(file, code, source, line);
  return code;
}

// 20 for a handle that is no live file, 25 for a raw file.
inline omfErr_t CheckFile(omfHdl_t file) {
  if (!IsFile(file)) return OM_ERR_BAD_FHDL;
  if (file->isRaw) return OM_ERR_WRONG_FILE_TYPE;
  return OM_ERR_NONE;
}

// Disposes of a table the session or a file owns and clears its slot. With
// `values`, what the entries hold goes too, through the table's dispose
// function; otherwise the values stay with their owners.
inline void DisposeTable(omfTable_t& table, bool values = false) {
  if (table) {
    if (values)
      omfsTableDisposeAll(table);
    else
      omfsTableDispose(table);
  }
  table = nullptr;
}

// Codes below this bound are also kept in the file's direct-indexed caches.
inline constexpr omfInt32 kDirectCodes = 4096;

// The slot of a code beyond them in the file's sparse property cache.
inline size_t SparseSlot(omfProperty_t code) {
  return static_cast<uint32_t>(code) & (omfFileRec::kSparsePropertySlots - 1);
}

// Value of a file's type cache: the container type and its storage kind.
struct CachedType {
  CMType type = nullptr;
  omfSwabCheck_t kind = kNeverSwab;
};

// Registers a dictionary entry's global name in the file's container and
// records the container object for its code in the file's caches, both ways.
// The reverse caches replace: two codes may share one global name (a code a
// file's unknown name was given at open, and the same name registered later
// under a fixed code), and the later registration must not fail for it.
// A type keeps its storage kind in the cache: reads and writes decide their
// swapping by it.
omfErr_t CacheProperty(omfHdl_t file, omfProperty_t code, const char* globalName);
omfErr_t CacheType(omfHdl_t file, omfType_t code, const char* globalName, omfSwabCheck_t kind);

// The error of a container operation just done on the file's container:
// prints the container's message and answers `code` when one was reported.
omfErr_t ContainerFailure(omfHdl_t file, omfErr_t code, const char* source, int line);

inline void CopyClassID(char out[4], const char* in) {
  std::memset(out, 0, 4);
  if (in)
    for (int i = 0; i < 4 && in[i]; ++i) out[i] = in[i];
}

}  // namespace omtk
