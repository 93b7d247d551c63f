// What the interchange sources share inside the library and never export:
// the file revision test, the report of a failure under the reporting
// source's name, the first checks of a call on an object, and the quiet
// class test. Where the handle is already known to be a live file (or
// none), the toolkit core's own omtk::Raise and omtk::Pass report.
#pragma once

#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMInternal.h"
#include "storage/toolkit/OMSession.h"
#include "storage/toolkit/OMTypes.h"

namespace omfx {

// Files of revisions 0 and 1 use the 1.x dictionary; the toolkit core's
// own test.
using omtk::Is1x;

// Records a failure in the file's error record (the session's when the
// handle is not a live file) as raised at source:line; answers the code.
inline omfErr_t RaiseAt(omfHdl_t file, omfErr_t code, const char* source, int line) {
  return omtk::Raise(omfsIsFileHandle(file) ? file : nullptr, code, source, line);
}

// The first checks of a call on an object: a live file, then the object
// (`missing` where there is none); each failure reported as from
// source:line.
inline omfErr_t CheckTarget(omfHdl_t file, omfObject_t obj, omfErr_t missing, const char* source,
                            int line) {
  if (!omfsIsFileHandle(file)) return RaiseAt(nullptr, OM_ERR_BAD_FHDL, source, line);
  if (obj == nullptr) return RaiseAt(file, missing, source, line);
  return OM_ERR_NONE;
}

// Whether an object is of a class (or below it); no object is of none.
inline bool IsClass(omfHdl_t file, omfObject_t obj, const char* cls) {
  omfErr_t ignored = OM_ERR_NONE;
  return obj != nullptr && omfsIsTypeOf(file, obj, cls, &ignored);
}

}  // namespace omfx
