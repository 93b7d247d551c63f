// Reading and writing the TOC.
#pragma once

#include "storage/container/records/TOC.h"

namespace cm {

// ---- TOC reading and writing ----
struct TOCBuffer {
  CMContainerRec* container = nullptr;
  uint32_t bufferSize = 0;  // entries never cross a buffer of this size
  uint32_t capacity = 0;    // bufferSize rounded up to 4; the data area has 8 spare bytes
  uint64_t bufferPos = 0;   // file position of the buffer's first byte
  uint64_t nextBufferPos = 0;
  uint64_t total = 0;    // bytes read or written so far
  uint64_t tocSize = 0;  // bytes to read
  uint32_t fill = 0;     // writing: bytes used; reading: bytes taken
  uint32_t valid = 0;    // reading: bytes in the buffer
  // reading state
  uint32_t objectID = 0, propertyID = 0, typeID = 0, generation = 0;
  uint8_t haveObject = 0;
  // writing state
  uint32_t lastObject = 0, lastProperty = 0, lastType = 0, lastGeneration = 0;
  FieldCodec fields;
  uint8_t* data = nullptr;  // follows the record in the same block
};

// A TOC buffer for reading or writing, its data area in the same block;
// position is the file position of its first byte. Freeing also forgets it
// as the container's current buffer.
TOCBuffer* NewTOCBuffer(CMContainerRec* c, uint32_t bufferSize, uint64_t position = 0);
void FreeTOCBuffer(CMContainerRec* c, TOCBuffer*& b);

struct PatchRecord {
  uint8_t seen = 0;  // bit 1 property 4, bit 2 property 5, bit 4 property 8
  uint64_t tocPos = 0;
  uint64_t containerPos = 0;
  uint64_t newValuesPos = 0;
  uint8_t tocRecord[kV1RecordSize] = {};
  uint8_t containerRecord[kV1RecordSize] = {};
  uint8_t newValuesRecord[kV1RecordSize] = {};
};

bool ReadTOC(CMContainerRec* c, uint64_t tocOffset, uint64_t tocSize);
bool WriteTOC(CMContainerRec* c, IndexTable* table, uint32_t firstID, uint32_t lastID,
              uint64_t* tocOffset, uint64_t* tocSize, PatchRecord* patch);
bool PatchTOCValues(CMContainerRec* c, const PatchRecord& patch, uint64_t tocOffset,
                    uint64_t tocSize, uint64_t newValuesOffset, uint64_t newValuesSize);
bool WriteGlobalNames(CMContainerRec* c);
bool ReadGlobalName(TOCValueHdr* value, TOCSegment* segment);

}  // namespace cm
