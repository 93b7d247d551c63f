#pragma once
// Shared by the module tests: a fresh registry per test, the shipped
// modules' folder, and the Probe's configuration functions.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "Probe.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/ModuleLoader.h"
#include "support/TestPaths.h"

inline std::string AppDir() { return testsupport::AppDir(); }

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { toolbox::ComponentRegistry::Instance().Reset(); }
  void TearDown() override { toolbox::ComponentRegistry::Instance().Reset(); }
  toolbox::ComponentRegistry& Registry() { return toolbox::ComponentRegistry::Instance(); }
};

// The Probe's own functions, from the module the registry loaded (the same
// copy of its code and globals).
struct ProbeControl {
  ProbeConfigureFn configure = nullptr;
  ProbeLogFn log = nullptr;
  ProbeClearFn clear = nullptr;

  static ProbeControl FromLoadedModule() {
    ProbeControl p;
    void* handle = dlopen(testsupport::InBuild(MQ_PROBE).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return p;
    p.configure = reinterpret_cast<ProbeConfigureFn>(dlsym(handle, "probe_configure"));
    p.log = reinterpret_cast<ProbeLogFn>(dlsym(handle, "probe_log"));
    p.clear = reinterpret_cast<ProbeClearFn>(dlsym(handle, "probe_clear_log"));
    dlclose(handle);  // drops only the reference NOLOAD took
    return p;
  }
  std::string Log() const {
    std::string s(size_t(log(nullptr, 0)) + 1, '\0');
    log(s.data(), int32_t(s.size()));
    s.pop_back();
    return s;
  }
};
