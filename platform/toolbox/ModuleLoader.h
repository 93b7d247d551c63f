#pragma once
// Effect modules: shared objects whose components are registered from their
// resources and whose code is loaded on the first open of one of them
// (RTLD_NOW | RTLD_LOCAL: a missing symbol fails that open, not a later
// render, and modules cannot interpose each other's symbols). A loaded
// module is never unloaded: entry addresses and the statics of its code stay
// valid to the end of the process. UI thread only.
#include <string>

#include "toolbox/ComponentRegistry.h"
#include "toolbox/ModuleResources.h"

namespace toolbox {

// Open answers this when the module cannot be loaded or lacks the entry
// symbol its record names.
constexpr OSErr moduleLoadErr = -3002;

// Reads the module's resources and registers its components with the
// process-wide registry. Answers how many; 0 with *err set for a file that
// cannot be read, has no resource table or no readable component record.
int RegisterModuleFile(const std::string& path, OSErr* err = nullptr);

// Registers every file with the extension (".mfx", compared without case)
// under folder and its subfolders, in name order. Files that cannot be read
// or hold no component are skipped and named on stderr; they never stop the
// scan. Answers how many components were registered.
int RegisterModulesInFolder(const std::string& folder, const std::string& extension);

// The symbol a module may export to receive its host table when loaded:
// int32_t ModuleAttach(const void* host, uint32_t version), answering 0 to
// accept it (anything else: the module is not used).
constexpr char kModuleAttachSymbol[] = "ModuleAttach";

// Registers the host table handed to the module of that name (its file name
// without folder and extension) when it is loaded. A module loaded without a
// table registered gets none (null, version 0).
void RegisterModuleHost(const std::string& moduleName, const void* table, uint32_t version);

// Loads a module for callers that look its entry points up by name
// themselves (dlsym on the answer): once per path, never unloaded, attached
// to its host table first. Null when it cannot be loaded or refuses its table.
void* OpenModule(const std::string& path);

// How many module files have been loaded so far (tests of lazy loading).
int LoadedModuleCount();

}  // namespace toolbox
