#pragma once
// The run-time DV output module (NoxDVOutLib.so, beside the program) and
// the host table it works through. The engine loads the module, looks up
// its three entry points and calls them; the module links nothing of ours,
// so everything it needs comes from this table, which the module loader
// hands to the module's ModuleAttach when it loads it.
#include <cstdint>

namespace dv {
class DVOutputService;
}

extern "C" {

constexpr uint32_t kDVOutHostVersion = 1;

struct DVOutHostTable {
  uint32_t version;  // kDVOutHostVersion
  // The output's storage: what GetDVOutStorage hands out (opaque to the engine).
  void* (*storage)(void);
  // 1 when the driver is loaded and a device is present.
  int32_t (*outputReady)(void* storage);
  // 1 when the instance is an open DV codec component.
  int32_t (*codecOpen)(void* codecInstance);
  // Empties the output's queue of frames not yet sent.
  void (*skipSync)(void* storage);
};

// The module's entry points, as the engine finds them by name.
using ModuleAttachProc = int32_t (*)(const void* host, uint32_t version);
using GetDVOutStorageProc = void* (*)(void);
using DVOutputAvailProc = uint8_t (*)(const uint8_t* frame, uint32_t size, void* codecInstance,
                                      void* storage);
using SkipDVSyncDecodeProc = void (*)(int32_t flag, void* storage);
}

namespace dv {

// The table over an output service (not owned; null: the module reports no output).
const DVOutHostTable* DVOutModuleHost(DVOutputService* service);

}  // namespace dv
