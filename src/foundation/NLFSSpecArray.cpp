#include "foundation/NLFSSpecArray.h"

#include <cstring>

bool NLFSSpecArray::GetSpec(long position, FSSpec* spec) const {
  if (!spec) return false;
  GetItemCopy(spec, position);
  return IsValidPosition(position);
}

NLFSSpecArray::NLFSSpecArray(Handle records) : NLFSSpecArray() {
  if (!records || !*records) return;
  const long count = long(GetHandleSize(records)) / kPackedFSSpecSize;
  for (long i = 0; i < count; ++i) {
    // The block may move while specs are added (memory is allocated).
    const uint8_t* at = reinterpret_cast<const uint8_t*>(*records) + i * kPackedFSSpecSize;
    FSSpec raw{};
    std::memcpy(&raw.vRefNum, at, 2);
    std::memcpy(&raw.parID, at + 2, 4);
    std::memcpy(raw.name.bytes, at + 6, 256);
    FSSpec spec{};
    // A missing leaf still names a file (one about to be made).
    const OSErr err = FSMakeFSSpec(raw.vRefNum, raw.parID, raw.name, &spec);
    AddSpec(err == noErr || err == fnfErr ? spec : raw);
  }
}
