// What the interchange sources share inside the library and never export:
// the file revision test, the report of a failure under the reporting
// source's name (Source), the first checks of a call on an object, and the
// quiet class test. Where the handle is already known to be a live file (or
// none), the toolkit core's own omtk::Raise and omtk::Pass report.
#pragma once

#include "interchange/OMStream.h"
#include "storage/toolkit/OMErrors.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMInternal.h"
#include "storage/toolkit/OMSession.h"
#include "storage/toolkit/OMTypes.h"

namespace omfx {

// The cookies of a live media handle and of an open stream.
inline constexpr omfUInt32 kMediaMagic = OMF_FOURCC('M', 'D', 'I', 'A');
inline constexpr omfUInt32 kStreamMagic = OMF_FOURCC('S', 'T', 'R', 'M');

inline bool IsOpen(omfStream_t s) { return s != nullptr && s->cookie == kStreamMagic; }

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

// A source file of the library as its failures are reported: under its
// reporting name, at the line of the report. Raise records a new failure
// (with no file when the handle is not a live file), Pass one a callee has
// already recorded; each answers the code, and records nothing for none.
// Check makes the first checks of a call on an object (CheckTarget).
struct Source {
  const char* name;

  omfErr_t Raise(omfHdl_t file, omfErr_t code, int line) const {
    return RaiseAt(file, code, name, line);
  }
  omfErr_t Pass(omfHdl_t file, omfErr_t code, int line) const {
    return omtk::Pass(file, code, name, line);
  }
  omfErr_t Check(omfHdl_t file, omfObject_t obj, omfErr_t missing, int line) const {
    return CheckTarget(file, obj, missing, name, line);
  }
};

// Whether an object is of a class (or below it); no object is of none.
inline bool IsClass(omfHdl_t file, omfObject_t obj, const char* cls) {
  omfErr_t ignored = OM_ERR_NONE;
  return obj != nullptr && omfsIsTypeOf(file, obj, cls, &ignored);
}

// A match function of the mob walks: components that are not tracks.
inline omfBool NotATrack(omfHdl_t file, omfObject_t object, void*) {
  omfErr_t status = OM_ERR_NONE;
  return !omfsIsTypeOf(file, object, "TRAK", &status) &&
         omfsIsTypeOf(file, object, "CPNT", &status);
}

}  // namespace omfx
