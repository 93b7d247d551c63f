/*
 * Loads the sound module once per process, looks up its maker function by name, and calls that
 * maker for each sink asked for.
 */
#include "dvlib/DesktopAudioOut.h"

#include <dlfcn.h>

#include <cstdio>

#include "system/ProgramFolder.h"

DesktopSinkMaker FindDesktopSinkMaker() {
  // The static keeps whatever the first call found, so a failed load stays null and is not tried
  // again.
  static const DesktopSinkMaker make = []() -> DesktopSinkMaker {
    const std::string path = sys::ProgramFolder() + "/" + kSoundModuleName;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = dlerror();
      std::fprintf(stderr, "The sound module could not be loaded: %s\n", why ? why : path.c_str());
      return nullptr;
    }
    // The module stays loaded for the rest of the process: its sinks do.
    return reinterpret_cast<DesktopSinkMaker>(dlsym(module, "MontaqMakeDesktopAudioOut"));
  }();
  return make;
}

std::unique_ptr<AudioOut> MakeDesktopAudioOut() {
  const DesktopSinkMaker make = FindDesktopSinkMaker();
  return std::unique_ptr<AudioOut>(make != nullptr ? make() : nullptr);
}
