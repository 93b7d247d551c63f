// Alias records come from project files and movie data references: any
// bytes must be refused or read without reading past them, and whatever
// reads back must write and read back the same.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolbox/Alias.h"
#include "toolbox/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AliasRecordInfo info;
  if (ReadAliasRecord(data, size, &info) != noErr) return 0;
  std::vector<uint8_t> bytes;
  if (WriteAliasRecord(info, &bytes) == noErr) {
    AliasRecordInfo again;
    if (ReadAliasRecord(bytes.data(), bytes.size(), &again) != noErr) __builtin_trap();
    if (again.absolutePath != info.absolutePath || again.relativePath != info.relativePath)
      __builtin_trap();
  }
  // Resolving looks at the file system only; it must cope with any record.
  Handle h = nullptr;
  if (PtrToHand(data, &h, Size(size)) == noErr) {
    FSSpec target;
    Boolean changed = false;
    ResolveAlias(nullptr, h, &target, &changed);
    DisposeHandle(h);
  }
  return 0;
}
