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

// How many module files have been loaded so far (tests of lazy loading).
int LoadedModuleCount();

}  // namespace toolbox
