// A memory block of packed file specifications turned into a list: any
// bytes, any length; one spec for each whole record and none read past the
// block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/NLFSSpecArray.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Handle h = NewHandle(Size(size));
  if (!h) return 0;
  if (size) std::memcpy(*h, data, size);
  NLFSSpecArray specs(h);
  if (specs.GetCount() != long(size) / kPackedFSSpecSize) __builtin_trap();
  FSSpec spec{};
  for (long i = 1; i <= specs.GetCount(); ++i) {
    specs.GetSpec(i, &spec);
    (void)FSSpecPath(spec);
  }
  DisposeHandle(h);
  return 0;
}
