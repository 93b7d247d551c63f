// Any bytes read as a WAVE and as an AIFC header: the readers must answer a
// code and, when they take the bytes, count only frames that lie inside them.
#include "interchange/OMAudioHeaders.h"
#include "FuzzReadAt.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  omfx::ReadAt read = FuzzInput(data, size);
  for (int aifc = 0; aifc < 2; aifc++) {
    omfx::AudioHeader h;
    omfErr_t status = aifc ? omfx::ReadAifcHeader(read, omfInt64(size), true, &h)
                           : omfx::ReadWaveHeader(read, omfInt64(size), true, &h);
    if (status != OM_ERR_NONE) continue;
    omfInt64 frameBytes = omfInt64((h.bits + 7) / 8) * h.channels;
    // Frames counted must lie inside the bytes; an empty data chunk may
    // point anywhere.
    if (h.channels <= 0 || h.bits <= 0 || frameBytes <= 0 || h.frameCount < 0 ||
        (h.frameCount > 0 && h.dataOffset + h.frameCount * frameBytes > omfInt64(size)))
      std::abort();
  }
  return 0;
}
