/*
 * Registers effect components from a module's resources and puts off loading its code until a
 * component is opened. Registration gives each component a binder that holds the path and entry
 * symbol; when run, it loads the module, or finds it already loaded, and looks the symbol up.
 * Loaded handles, kept paths and host tables share one mutex. A host table must be registered
 * before its module first loads, because it is handed over only then.
 */
#include "toolbox/ModuleLoader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace toolbox {
namespace {

// The defaults are what a module with an attach function receives when no host is registered under
// its name: null and version 0.
struct HostTable {
  const void* table = nullptr;
  uint32_t version = 0;
};

struct Modules {
  std::mutex mutex;
  std::map<std::string, void*> loaded;     // path -> handle, never closed
  // Set nodes do not move when others are added and nothing is erased, so the pointers stay good.
  std::set<std::string> paths;             // refcons point into these strings
  std::map<std::string, HostTable> hosts;  // module name -> its host table
};

Modules& TheModules() {
  static Modules* modules = new Modules();  // kept to the end, like the handles
  return *modules;
}

// Answers the cached handle or loads the module, and null on failure. The mutex is held
// throughout, even while the module's initializers and attach function run, so these must not call
// back into functions here that take it.
void* LoadModule(const std::string& path) {
  Modules& m = TheModules();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (auto it = m.loaded.find(path); it != m.loaded.end()) return it->second;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    std::fprintf(stderr, "module %s: %s\n", path.c_str(), why ? why : "cannot be loaded");
    return nullptr;
  }
  // A module that links nothing of the program's reaches it through the
  // host table registered under its name, handed over before any other call.
  using Attach = int32_t (*)(const void* host, uint32_t version);
  if (auto attach = reinterpret_cast<Attach>(dlsym(handle, kModuleAttachSymbol))) {
    // The name is the file name without folder or extension, compared with case: "/x/Blur.mfx"
    // looks for "Blur".
    const auto host = m.hosts.find(std::filesystem::path(path).stem().string());
    const HostTable table = host != m.hosts.end() ? host->second : HostTable{};
    // Any nonzero answer is a refusal. The handle is closed before it is recorded, so the next
    // open tries again from the start.
    if (int32_t refused = attach(table.table, table.version)) {
      std::fprintf(stderr, "module %s: refused its host table (%d)\n", path.c_str(), int(refused));
      dlclose(handle);
      return nullptr;
    }
  }
  m.loaded.emplace(path, handle);
  return handle;
}

}  // namespace

// Keeps only the pointer and version, so the table itself must outlive its use by the module.
// Registering a name again replaces its entry but does not reach a module already loaded.
void RegisterModuleHost(const std::string& moduleName, const void* table, uint32_t version) {
  Modules& m = TheModules();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.hosts[moduleName] = {table, version};
}

void* OpenModule(const std::string& path) { return LoadModule(path); }

namespace {

const char* KeptPath(const std::string& path) {
  Modules& m = TheModules();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.paths.insert(path).first->c_str();
}

// The unsigned char parameter matters: tolower is undefined for negative values other than EOF,
// which bytes above 127 could be as plain char.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

int ComponentRegistry::RegisterModule(const ResourceModule& module, const std::string& path) {
  const intptr_t refcon = reinterpret_cast<intptr_t>(KeptPath(path));
  int count = 0;
  for (ComponentResource resource : ModuleComponents(module)) {
    resource.modulePath = path;
    const std::string symbol = resource.entrySymbol;
    // Path and symbol are captured by value because the binder can run long after this call has
    // returned.
    ComponentBinder binder = [path, symbol](OSErr* err) -> MQComponentEntry {
      void* handle = LoadModule(path);
      void* entry = handle ? dlsym(handle, symbol.c_str()) : nullptr;
      if (!entry) {
        if (handle) std::fprintf(stderr, "module %s: no entry %s\n", path.c_str(), symbol.c_str());
        if (err) *err = moduleLoadErr;
        return nullptr;
      }
      return reinterpret_cast<MQComponentEntry>(entry);
    };
    if (RegisterLazy(resource, std::move(binder), refcon)) ++count;
  }
  return count;
}

int RegisterModuleFile(const std::string& path, OSErr* err) {
  OSErr result = noErr;
  std::unique_ptr<ResourceModule> module = OpenModuleResources(path, &result);
  if (!module) {
    // A null module with no error set is still reported as a failure, so callers never see noErr
    // with a count of 0.
    if (err) *err = result != noErr ? result : resNotFound;
    return 0;
  }
  const int count = ComponentRegistry::Instance().RegisterModule(*module, path);
  if (err) *err = count > 0 ? noErr : resNotFound;
  return count;
}

int RegisterModulesInFolder(const std::string& folder, const std::string& extension) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code ec;
  const std::string wanted = Lower(extension);
  // Errors go to ec instead of being thrown. A folder that cannot be opened gives an empty list,
  // and an error during the walk ends it but keeps the files found so far.
  for (fs::recursive_directory_iterator
           it(folder, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && Lower(it->path().extension().string()) == wanted)
      files.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting makes the registration order the same on each run.
  std::sort(files.begin(), files.end());
  int count = 0;
  for (const std::string& file : files) {
    OSErr err = noErr;
    const int n = RegisterModuleFile(file, &err);
    if (n == 0) std::fprintf(stderr, "module %s skipped (error %d)\n", file.c_str(), int(err));
    count += n;
  }
  return count;
}

// Counts distinct path strings, so one file loaded under two spellings counts twice; failed loads
// are not counted.
int LoadedModuleCount() {
  Modules& m = TheModules();
  std::lock_guard<std::mutex> lock(m.mutex);
  return int(m.loaded.size());
}

}  // namespace toolbox
