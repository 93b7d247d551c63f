// Effects bound to a real plug-in module: the test plug-in "Probe", loaded
// by the registry on first open, answering as the test configures it.
#include "EffectTestSupport.h"

#include <dlfcn.h>

#include "Probe.h"
#include "model/ModelErrors.h"
#include "toolbox/ModuleLoader.h"
#include "support/TestPaths.h"

using namespace modeltest;

namespace {

class ProbeBinding : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_EQ(toolbox::RegisterModuleFile(testsupport::InBuild(MQ_PROBE)), 1);
  }
  void TearDown() override {
    if (configure_) configure_(nullptr);
    EffectTest::TearDown();
  }
  // The module's own functions, once the registry has loaded it.
  void Control() {
    void* handle = dlopen(testsupport::InBuild(MQ_PROBE).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    configure_ = reinterpret_cast<ProbeConfigureFn>(dlsym(handle, "probe_configure"));
    log_ = reinterpret_cast<ProbeLogFn>(dlsym(handle, "probe_log"));
    clear_ = reinterpret_cast<ProbeClearFn>(dlsym(handle, "probe_clear_log"));
    dlclose(handle);
  }
  std::string Log() const {
    std::string s(size_t(log_(nullptr, 0)) + 1, '\0');
    log_(s.data(), int32_t(s.size()));
    s.pop_back();
    return s;
  }
  ProbeConfigureFn configure_ = nullptr;
  ProbeLogFn log_ = nullptr;
  ProbeClearFn clear_ = nullptr;
};

}  // namespace

TEST_F(ProbeBinding, EffectsFindTheModuleByNameAndCheckItsAnswers) {
  EXPECT_EQ(ErrorOf([] { NLOneInputFilter wrongCase(nullptr, "probe", kUpdateSetup); }),
            kErrPluginOpen);
  NLOneInputFilter first(nullptr, "Probe", kUpdateSetup);  // loads the module
  ASSERT_NE(first.GetPluginInstance(), nullptr);
  Control();
  ASSERT_NE(configure_, nullptr);
  // A plug-in without 10000 opens and is not set up.
  ProbeConfig none{};
  configure_(&none);
  clear_();
  NLOneInputFilter plain(nullptr, "Probe", kUpdateSetup);
  EXPECT_EQ(Log(), "open\n");

  ProbeConfig c{};
  c.implemented[c.implementedCount++] = kMQSetup;
  c.implemented[c.implementedCount++] = kMQParameterChanged;
  c.capability[c.capabilityCount][0] = kMQCapBand;
  c.capability[c.capabilityCount++][1] = 1;
  c.throwSelector = kMQParameterChanged;
  c.throwKind = kProbeThrowFailure;
  c.throwCode = -2020;
  configure_(&c);
  clear_();
  NLOneInputFilter effect(nullptr, "Probe", kUpdateSetup);
  EXPECT_EQ(Log(), "open\n10000\n");
  // The plug-in's failure comes back as its number; the plug-in stays open.
  sequencer_.inside = false;
  EXPECT_EQ(ErrorOf([&] { effect.NotifyChange(4, 0x0102, 256); }), -2020);
  EXPECT_NE(effect.GetPluginInstance(), nullptr);
  EXPECT_TRUE(effect.ImplementsSelector(kMQCapBand));
  c.throwSelector = 0;
  configure_(&c);
}
