#pragma once
// What the project tests share: the effect modules of the build tree (a new
// project's sequence is made with the "Layer" effect), registered once.
#include <string>

#include "toolbox/ModuleLoader.h"
#include "support/TestPaths.h"

inline void RegisterBuiltEffectModules() {
  static bool done = false;
  if (done) return;
  done = true;
  toolbox::RegisterModulesInFolder(std::string(testsupport::AppDir()) + "/Effects", ".mfx");
}
