// The run-time DV output module. It links nothing of the program's: the
// module loader attaches it to the host table, and every answer comes from
// there. Without a table (or with one too old) it reports no output.
#include <cstdint>

#include "dv/DVOutModule.h"

namespace {
// The parameter error of the program's toolbox, which the module cannot
// include: its answer when the table is missing or too old.
constexpr int32_t kTableRefused = -50;
const DVOutHostTable* gHost = nullptr;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t ModuleAttach(const void* host, uint32_t version) {
  if (!host || version < kDVOutHostVersion) return kTableRefused;
  gHost = static_cast<const DVOutHostTable*>(host);
  return 0;
}

__attribute__((visibility("default"))) void* GetDVOutStorage(void) {
  return gHost ? gHost->storage() : nullptr;
}

__attribute__((visibility("default"))) uint8_t DVOutputAvail(const uint8_t* frame, uint32_t size,
                                                             void* codecInstance, void* storage) {
  if (!gHost || !storage || storage != gHost->storage()) return 0;
  // A whole DV frame whose header says the system its size says.
  if (!frame || (size != 144000 && size != 120000) || ((frame[3] & 0x80) != 0) != (size == 144000))
    return 0;
  return gHost->codecOpen(codecInstance) && gHost->outputReady(storage) ? 1 : 0;
}

__attribute__((visibility("default"))) void SkipDVSyncDecode(int32_t flag, void* storage) {
  if (gHost && storage && flag == 1) gHost->skipSync(storage);
}

}  // extern "C"
