/*
 * Opens the four FireWire libraries with dlopen and fills one table of function pointers from
 * them, all or nothing. LoadFireWireLibraries runs Load on the first call and keeps its outcome,
 * table or reason, in a single static Loader; later calls answer from there under its lock. The
 * pointer it gives out points into that Loader.
 */
#include "dv/firewire/FireWireLibraries.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>

namespace dv::firewire {

namespace {

struct Loader {
  std::mutex lock;
  FireWireSonames sonames = DefaultFireWireSonames();
  bool tried = false;
  std::optional<FireWireFunctions> functions;
  std::string why;
};

Loader& L() {
  static Loader l;
  return l;
}

template <class F>
bool Take(void* library, const char* soname, const char* name, F* function, std::string* why) {
  *function = reinterpret_cast<F>(dlsym(library, name));
  if (*function != nullptr) return true;
  *why = std::string(soname) + " has no " + name;
  return false;
}

std::optional<FireWireFunctions> Load(const FireWireSonames& sonames, std::string* why) {
  std::array<void*, kFireWireLibraryCount> libraries{};
  for (size_t i = 0; i < libraries.size(); ++i) {
    libraries[i] = dlopen(sonames[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (libraries[i] == nullptr) {
      // Read before the dlclose calls below, which can replace or clear the pending error text.
      const char* detail = dlerror();
      *why = sonames[i] + " could not be loaded";
      if (detail != nullptr) *why += std::string(": ") + detail;
      for (void* l : libraries) {
        if (l != nullptr) dlclose(l);
      }
      return std::nullopt;
    }
  }
  FireWireFunctions f;
  bool ok = true;
// The && stops at the first name that fails, so why keeps that name and later lookups don't
// overwrite it.
#define MQ_TAKE(name) ok = ok && Take(library, soname, #name, &f.name, why);
  {
    void* library = libraries[kRaw1394];
    const char* soname = sonames[kRaw1394].c_str();
    MQ_RAW1394_FUNCTIONS(MQ_TAKE)
  }
  {
    void* library = libraries[kIec61883];
    const char* soname = sonames[kIec61883].c_str();
    MQ_IEC61883_FUNCTIONS(MQ_TAKE)
  }
  {
    void* library = libraries[kAvc1394];
    const char* soname = sonames[kAvc1394].c_str();
    MQ_AVC1394_FUNCTIONS(MQ_TAKE)
  }
  {
    void* library = libraries[kRom1394];
    const char* soname = sonames[kRom1394].c_str();
    MQ_ROM1394_FUNCTIONS(MQ_TAKE)
  }
#undef MQ_TAKE
  if (!ok) {
    // Every entry is non-null here, since a failed dlopen has already returned.
    for (void* l : libraries) dlclose(l);
    return std::nullopt;
  }
  return f;  // the libraries stay loaded for the rest of the process
}

}  // namespace

FireWireSonames DefaultFireWireSonames() {
  return {"libraw1394.so.11", "libiec61883.so.0", "libavc1394.so.0", "librom1394.so.0"};
}

const FireWireFunctions* LoadFireWireLibraries(std::string* why) {
  Loader& l = L();
  std::lock_guard<std::mutex> guard(l.lock);
  // A failed load counts as tried too, so its reason is repeated without opening anything again.
  if (!l.tried) {
    l.tried = true;
    l.functions = Load(l.sonames, &l.why);
  }
  if (why) *why = l.why;
  return l.functions ? &*l.functions : nullptr;
}

void SetFireWireSonamesForTest(const FireWireSonames& sonames) {
  Loader& l = L();
  std::lock_guard<std::mutex> guard(l.lock);
  l.sonames = sonames;
  l.tried = false;
  // Destroys the stored table: a pointer given out earlier must not be used after this.
  l.functions.reset();
  l.why.clear();
}

}  // namespace dv::firewire
