// What the project import reads of a file before anything opens it: whether
// its first bytes are a still image's, and a WAVE file's header. Any bytes,
// any length, read only within them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "editing/ProjectImportFiles.h"
#include "editing/ProjectImportSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the size, so reading past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  projectimport::IsStillImageSignature(bytes.data(), bytes.size());
  projectimport::WaveFormat format;
  // The file as long as the bytes, and longer (its samples beyond them).
  for (uint64_t fileSize : {uint64_t(size), uint64_t(size) + 100000})
    if (projectimport::ParseWaveHeader(bytes.data(), bytes.size(), fileSize, &format) &&
        (format.dataOffset > size || format.dataOffset + format.dataSize > fileSize))
      __builtin_trap();
  return 0;
}
