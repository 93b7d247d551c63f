// What the interchange sources share inside the library and never export:
// the file revision test, the report of a failure under the reporting
// source's name, and the quiet class test.
#pragma once

#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "storage/toolkit/OMTypes.h"

namespace omfx {

inline bool Is1x(omfHdl_t file) { return file->setrev != kOmfRev2x; }

// Records a failure in the file's error record (the session's when the
// handle is not a live file) as raised at source:line; answers the code.
inline omfErr_t RaiseAt(omfHdl_t file, omfErr_t code, const char* source, int line) {
  if (code != OM_ERR_NONE)
    omfRegErrDebug(omfsIsFileHandle(file) ? file : nullptr, code, source, line);
  return code;
}

// The first checks of a call on an object: a live file, then the object
// (`missing` where there is none); each failure reported as from
// source:line.
inline omfErr_t CheckTarget(omfHdl_t file, omfObject_t obj, omfErr_t missing, const char* source,
                            int line) {
  if (!omfsIsFileHandle(file))
    return RaiseAt(nullptr, OM_ERR_BAD_FHDL, source, line);
  if (obj == nullptr)
    return RaiseAt(file, missing, source, line);
  return OM_ERR_NONE;
}

// The same where the handle is already known to be a live file (or none):
// the record is the handle's as it is.
inline omfErr_t RaiseOn(omfHdl_t file, omfErr_t code, const char* source, int line) {
  if (code != OM_ERR_NONE)
    omfRegErrDebug(file, code, source, line);
  return code;
}

// Adds a failure that a call below raised, as passed on at source:line.
inline omfErr_t PassAt(omfHdl_t file, omfErr_t code, const char* source, int line) {
  if (code != OM_ERR_NONE)
    omfReregErrDebug(file, code, source, line);
  return code;
}

// Whether an object is of a class (or below it); no object is of none.
inline bool IsClass(omfHdl_t file, omfObject_t obj, const char* cls) {
  omfErr_t ignored = OM_ERR_NONE;
  return obj != nullptr && omfsIsTypeOf(file, obj, cls, &ignored);
}

} // namespace omfx
