// Loading compiled resource tables from shared libraries, and the current
// resource source that string and dialog look-ups read.
#include <dlfcn.h>
#include <sys/stat.h>

#include <string>

#include "system/ProgramFolder.h"
#include "toolbox/ResourceModule.h"

namespace toolbox {
namespace {

const ResourceModule* gSource = nullptr;

}  // namespace

std::unique_ptr<ResourceModule> LoadResourceLibrary(const std::string& path, OSErr* err) {
  OSErr dummy = noErr;
  OSErr& result = err ? *err : dummy;
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    result = resFNotFound;
    return nullptr;
  }
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    result = resFNotFound;
    return nullptr;
  }
  std::unique_ptr<ResourceModule> module;
  using TableFn = MontaqResourceBlob (*)();
  auto fn = reinterpret_cast<TableFn>(dlsym(lib, kResourceTableSymbol));
  if (fn) {
    MontaqResourceBlob blob = fn();
    // The table is copied, so the library need not stay loaded.
    module = ReadResourceTable(blob.data, blob.size, &result);
  } else {
    result = resNotFound;
  }
  dlclose(lib);
  return module;
}

void SetResourceSource(const ResourceModule* source) { gSource = source; }

const ResourceModule* CurrentResourceSource() { return gSource; }

std::string ProgramResourceLibraryPath() {
  std::string folder = sys::ProgramFolder();
  if (folder.empty()) return {};
  if (folder.back() != '/') folder += '/';
  return folder + kProgramResourceLibrary;
}

bool LoadProgramResources() {
  // Never freed: code that runs while statics are destroyed may still look
  // up a text. A second load replaces the first.
  static ResourceModule* programResources = nullptr;
  auto module = LoadResourceLibrary(ProgramResourceLibraryPath());
  if (!module) return false;
  ResourceModule* previous = programResources;
  programResources = module.release();
  SetResourceSource(programResources);
  delete previous;
  return true;
}

namespace {

OSErr gResError = noErr;

// Notes the outcome of a look-up through the current source for ResError.
template <class T>
std::optional<T> Noted(std::optional<T> found) {
  gResError = found ? noErr : resNotFound;
  return found;
}

}  // namespace

OSErr ResError() { return gResError; }

std::optional<std::string> LoadResourceString(int32_t id) {
  return Noted(gSource ? gSource->String(id) : std::nullopt);
}

std::optional<DialogTemplate> LoadDialogTemplate(int32_t id) {
  return Noted(gSource ? gSource->Dialog(id) : std::optional<DialogTemplate>());
}

}  // namespace toolbox
