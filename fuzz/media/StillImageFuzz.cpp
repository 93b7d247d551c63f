// The import's test of whether a file's first bytes are a still image's:
// any bytes, any length, read only within them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "editing/ProjectImportFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the size, so reading past it is caught.
  std::vector<unsigned char> bytes(data, data + size);
  projectimport::IsStillImageSignature(bytes.data(), bytes.size());
  return 0;
}
