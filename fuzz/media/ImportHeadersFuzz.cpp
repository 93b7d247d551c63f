// What the project import reads of a file before anything opens it, and of
// a file that did not open: whether its first bytes are a still image's, a
// WAVE or AIFF file's header, and why its bytes make no movie. Any bytes,
// any length, read only within them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "editing/ProjectImportFiles.h"
#include "editing/ProjectImportSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the size, so reading past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  projectimport::IsStillImageSignature(bytes.data(), bytes.size());
  projectimport::SoundFormat format;
  // The file as long as the bytes, and longer (its samples beyond them).
  for (uint64_t fileSize : {uint64_t(size), uint64_t(size) + 100000}) {
    for (auto parse : {projectimport::ParseWaveHeader, projectimport::ParseAiffHeader})
      if (parse(bytes.data(), bytes.size(), fileSize, &format) &&
          (format.dataOffset > size || format.dataOffset + format.dataSize > fileSize))
        __builtin_trap();
  }
  // The reader gives only what the bytes hold, wherever it is asked.
  auto read = [&bytes](uint64_t at, uint8_t* out, size_t n) -> size_t {
    if (at >= bytes.size()) return 0;
    const size_t count = std::min<uint64_t>(n, bytes.size() - at);
    std::memcpy(out, bytes.data() + at, count);
    return count;
  };
  projectimport::ClassifyRefusedFile(read, bytes.size());
  return 0;
}
