// Data I/O buffers.
#pragma once

#include "storage/container/records/GlobalNames.h"

namespace cm {

// ---- data I/O buffers ----
struct DataBufferEnd {};  // the data ran out; carries "code 2"

struct DataBuffer {
  DataBuffer* next = nullptr;
  DataBuffer* prev = nullptr;
  CMContainerRec* container = nullptr;
  TOCValueHdr* value = nullptr;  // none: the file itself
  uint32_t capacity = 0;
  uint64_t total = 0;
  uint64_t position = 0;  // of the buffer's first byte within the data
  uint64_t fileStart = 0;
  uint32_t filled = 0;
  uint32_t used = 0;
  uint8_t firstFill = 1;
  uint8_t* data = nullptr;  // follows the record in the same block
};

DataBuffer* NewDataBuffer(CMContainerRec* c, uint32_t capacity);
void StartDataBuffer(DataBuffer* b, TOCValueHdr* value, uint64_t total);
uint32_t NextDataItem(DataBuffer* b, int size);  // throws DataBufferEnd
void FreeDataBuffer(DataBuffer* b);
void FreeAllDataBuffers(CMContainerRec* c);

}  // namespace cm
