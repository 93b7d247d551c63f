/*
 * Hands out one lazily made record per file; release frees it and nulls the slot, so a repeated
 * release deletes nothing and a later request starts afresh.
 */
#include "interchange/OMInterchangeFile.h"

#include "storage/toolkit/OMFile.h"

#include <new>

omfInterchangeFileRec* omfmFileRecord(omfHdl_t file) {
  if (!omfsIsFileHandle(file)) return nullptr;
  if (file->interchange == nullptr) file->interchange = new (std::nothrow) omfInterchangeFileRec();
  return static_cast<omfInterchangeFileRec*>(file->interchange);
}

void omfmFileRecordRelease(omfHdl_t file) {
  if (file == nullptr) return;
  delete static_cast<omfInterchangeFileRec*>(file->interchange);
  file->interchange = nullptr;
}
