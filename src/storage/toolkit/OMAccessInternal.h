// The property layer's own building blocks, shared by its sources.
#pragma once

#include "storage/toolkit/OMInternal.h"

namespace omtk {

// A property of an object as the container sees it.
struct Slot {
  CMProperty prop = nullptr;
  CMType type = nullptr;
  omfSwabCheck_t kind = kNeverSwab;
  bool present = false;  // the object has a value of this property and type
};

void Reverse(void* data, int size);
// The byte order the object's numbers are kept in.
omfInt16 ObjectByteOrder(omfHdl_t file, CMObject object);
// Drops what ObjectByteOrder remembers of the last object asked.
inline void ForgetObjectByteOrder(omfHdl_t file) { file->byteOrderObject = nullptr; }
bool NeedsSwap(omfHdl_t file, CMObject object, omfSwabCheck_t kind);

// Checks the file (20, 25) and object (116), finds the container property
// (119) and type (120), and whether the object has such a value.
omfErr_t Resolve(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type, Slot& slot);
// Resolve's look-ups with the value itself in place of a count: `value` is
// the object's value (the caller releases it), or null with `present`
// false when the object has none.
omfErr_t UseSlot(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type, Slot& slot,
                 CMValue* value);
// Bytes of a value in use, as stored; 122 past its end.
omfErr_t ReadValue(omfHdl_t file, CMValue value, omfInt64 offset, omfInt32 size, void* data,
                   omfUInt32* bytesRead);
// Bytes as stored, without swapping. A read past the end delivers what
// there is and answers 122.
omfErr_t ReadSlot(omfHdl_t file, omfObject_t object, const Slot& slot, omfInt64 offset,
                  omfInt32 size, void* data, omfUInt32* bytesRead);
omfErr_t WriteSlot(omfHdl_t file, omfObject_t object, Slot& slot, omfInt64 offset, omfInt32 size,
                   const void* data);
omfErr_t ContainerWriteError(omfHdl_t file);
// OMWriteProp; `created` (when given) tells whether the value was made by
// this write, the object having had none.
omfErr_t WriteProp(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfInt64 offset,
                   omfType_t type, omfInt32 size, const void* data, bool* created);
// Elements of an array value; 122 when the value is too short for its count.
omfErr_t ArrayCount(omfHdl_t file, omfObject_t object, const Slot& slot, omfInt32 elementSize,
                    omfInt32* count);
// Resolves an array value that holds element n (from 1): 123 for a missing
// array, 117 for an element outside it.
omfErr_t ResolveElement(omfHdl_t file, omfObject_t object, omfProperty_t prop, omfType_t type,
                        omfInt32 elementSize, omfInt32 n, Slot& slot, omfInt32* count);
omfErr_t WriteArrayCount(omfHdl_t file, omfObject_t object, Slot& slot, omfInt32 count);
// Makes room for element n (from 1) of an array value of `count` elements
// that `slot` resolves, as OMPutNthPropHdr does once it has resolved it;
// answers the element's offset. Raises nothing.
omfErr_t PutElementHeader(omfHdl_t file, omfObject_t object, Slot& slot, omfInt32 n,
                          omfInt32 count, omfInt32 elementSize, omfInt64* offset);

}  // namespace omtk
