// What the interchange layer keeps per toolkit file, hung on the file's
// `interchange` slot and released when the file closes.
#pragma once

#include "interchange/OMStream.h"
#include "storage/toolkit/OMTypes.h"

struct omfInterchangeFileRec {
  // The stream callbacks of the file; when none are installed a stream open
  // installs the standard package.
  omfBool streamCallbacksSet = 0;
  omfStreamCallbacks streamCallbacks = {};
  // Asked when no locator of a file mob leads to its media.
  omfHdl_t (*locatorFailure)(omfHdl_t file, omfObject_t fileMob) = nullptr;
};

// The file's record, made on first use; none for a bad handle or when
// memory runs out.
omfInterchangeFileRec* omfmFileRecord(omfHdl_t file);
// Frees the record (the file-closing hook).
void omfmFileRecordRelease(omfHdl_t file);
