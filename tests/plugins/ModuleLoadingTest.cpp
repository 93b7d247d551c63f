// Modules registered from their resources, loaded on first open, and called
// through the one call path; the SDK's protocol seen from the registry.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "PluginTestSupport.h"
#include "plugin_abi/MQEffectPlugin.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;
using toolbox::ComponentRegistry;

// Registers plug-in modules from files, opens them through the component registry and checks the
// codes that come back. Two tests use the shipped modules and a folder of mixed files. ProbeTest
// opens a probe module instead, whose answers are set with a ProbeConfig and whose log shows the
// calls that reached it. The order is fixed: register, find the component, open an instance, then
// call it or ask what it can do. Opening is what loads the module's code.
TEST_F(RegistryTest, ShippedModulesRegisterWithoutLoadingAndLoadOnFirstOpen) {
  // Other tests in the same process may have loaded modules already, so counts are compared with
  // this one and not with zero.
  const int before = toolbox::LoadedModuleCount();
  EXPECT_EQ(toolbox::RegisterModulesInFolder(AppDir() + "/Plug-Ins/Filters", ".HFX"), 12)
      << "extension without case";
  // The composition root and the host effects' plug-in forms.
  EXPECT_EQ(toolbox::RegisterModulesInFolder(AppDir() + "/Effects", ".mfx"), 12);
  EXPECT_EQ(toolbox::LoadedModuleCount(), before) << "registering runs no module code";

  // A zero field in the description matches anything, so this counts the effects of every subtype.
  const ComponentDescription effects{kMQEffectComponentType, 0, kMQManufacturer, 0, 0};
  EXPECT_EQ(Registry().Count(effects), 12);
  Component layer = Registry().FindByName(kMQEffectPluginType, kMQManufacturer, "Layer");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(Registry().FindByName(kMQEffectPluginType, kMQManufacturer, "layer"), nullptr)
      << "names are exact";
  // The refcon of a module's component points at the path of its file, as a C string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Registry().Refcon(layer))),
            AppDir() + "/Effects/Video Effects/Layer.mfx");

  ComponentInstance a = nullptr, b = nullptr;
  ASSERT_EQ(Registry().Open(layer, &a), noErr);
  const int loaded = toolbox::LoadedModuleCount();
  ASSERT_EQ(Registry().Open(layer, &b), noErr);
  EXPECT_EQ(toolbox::LoadedModuleCount(), loaded) << "a module loads once";
  // The composition root answers the input counts the model asks for.
  EXPECT_EQ(Registry().CanDo(a, kMQCapVideoInputs), 8);
  EXPECT_EQ(Registry().CanDo(a, kMQCapSoundInputs), 8);
  EXPECT_EQ(Registry().CanDo(a, kMQCapOwnPreview), 0);
  EXPECT_EQ(Registry().CanDo(a, kMQSetup), 1);
  EXPECT_EQ(Registry().Call(a, kMQSetup, {0, 0}), 0);
  // It composites its inputs, and refuses a render call that names no effect.
  const ComponentResult render = Registry().Call(a, kMQRenderVideo, {0, 0});
  // Neither "not implemented" nor success: the module has the call but turns down these arguments.
  EXPECT_NE(render, kMQBadSelector);
  EXPECT_NE(render, 0);
  EXPECT_EQ(Registry().Close(a), 0);
  EXPECT_EQ(Registry().Close(b), 0);

  // Every module file registered again keeps the first registration.
  EXPECT_EQ(toolbox::RegisterModuleFile(AppDir() + "/Effects/Video Effects/Layer.mfx"), 1);
  // Registering the file again still returned 1, yet the count stays at 12, so that return value
  // does not mean a new component.
  EXPECT_EQ(Registry().Count({kMQEffectPluginType, 0, 0, 0, 0}), 12);
}

TEST_F(RegistryTest, FilesThatAreNotModulesAreSkippedAndAMissingEntryFailsTheOpen) {
  const fs::path dir = fs::path(testsupport::TestTmp()) / "module-scan";
  // Files left by an earlier run would change the count of modules found.
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "empty.mfx").close();
  // The literal is split because a hex escape takes every hex digit that follows, and the E of ELF
  // is one.
  std::ofstream(dir / "garbage.mfx") << "\x7f"
                                        "ELF but not really a module";
  // Placed in a subfolder with an upper-case extension, so finding it shows that the scan goes
  // into folders and ignores case.
  fs::copy_file(testsupport::InBuild(MQ_PROBE), dir / "sub" / "Probe.MFX");
  fs::copy_file(testsupport::InBuild(MQ_PROBE_BROKEN), dir / "Broken.mfx");
  // A real module under another extension: the scan goes by extension and leaves it out of the
  // count.
  fs::copy_file(testsupport::InBuild(MQ_PROBE), dir / "ignored.so");

  EXPECT_EQ(toolbox::RegisterModulesInFolder(dir.string(), ".mfx"), 2)
      << "the probe and the broken record";
  OSErr err = noErr;
  EXPECT_EQ(toolbox::RegisterModuleFile((dir / "empty.mfx").string(), &err), 0);
  // A file that exists but holds no module record gives resNotFound, while a file that does not
  // exist gives fnfErr.
  EXPECT_EQ(err, resNotFound);
  EXPECT_EQ(toolbox::RegisterModuleFile((dir / "missing.mfx").string(), &err), 0);
  EXPECT_EQ(err, fnfErr);

  Component broken = Registry().FindByName(kMQEffectPluginType, kMQManufacturer, "Probe Broken");
  ASSERT_NE(broken, nullptr);
  ComponentInstance ci = nullptr;
  // Registering reads only the record, so the missing entry point first shows when Open loads the
  // module. No instance is handed back.
  EXPECT_EQ(Registry().Open(broken, &ci), toolbox::moduleLoadErr);
  EXPECT_EQ(ci, nullptr);
}

class ProbeTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    ASSERT_EQ(toolbox::RegisterModuleFile(testsupport::InBuild(MQ_PROBE)), 1);
    probe_ = Registry().FindByName(kMQEffectPluginType, kMQManufacturer, "Probe");
    ASSERT_NE(probe_, nullptr);
    ASSERT_EQ(Registry().Open(probe_, &instance_), noErr);
    // The control functions come from the loaded module, so this has to follow the Open that loads
    // it.
    control_ = ProbeControl::FromLoadedModule();
    ASSERT_NE(control_.configure, nullptr);
    control_.configure(nullptr);
    // Open has already written an "open" line; clearing it lets each test start from an empty log.
    control_.clear();
  }
  void TearDown() override {
    // A test that closes the instance itself sets the pointer to null, so it is not closed twice.
    if (instance_) Registry().Close(instance_);
    control_.configure(nullptr);
    RegistryTest::TearDown();
  }
  Component probe_ = nullptr;
  ComponentInstance instance_ = nullptr;
  ProbeControl control_;
};

TEST_F(ProbeTest, ResultsErrorsAndThrowsCrossTheBoundaryAsCodes) {
  ProbeConfig c{};
  c.implemented[c.implementedCount++] = kMQSetup;
  c.implemented[c.implementedCount++] = kMQRenderVideo;
  c.implemented[c.implementedCount++] = kMQParameterChanged;
  c.implemented[c.implementedCount++] = kMQPreview;
  // A result row holds the selector, the value to return and the instance error. Columns that are
  // not set stay 0 from the initialiser.
  c.result[c.resultCount][0] = kMQSetup;  // 0 with an instance error
  c.result[c.resultCount++][2] = -5000;
  c.result[c.resultCount][0] = kMQRenderVideo;  // "not implemented" as an answer
  c.result[c.resultCount++][1] = kMQBadSelector;
  c.result[c.resultCount][0] = kMQPreview;
  c.result[c.resultCount++][1] = -43;
  c.capability[c.capabilityCount][0] = kMQCapBand;
  c.capability[c.capabilityCount++][1] = 3;
  control_.configure(&c);

  EXPECT_EQ(Registry().Call(instance_, kMQSetup, {1, 2}), 0);
  EXPECT_EQ(Registry().InstanceError(instance_), -5000);
  EXPECT_EQ(Registry().Call(instance_, kMQRenderVideo, {1, 2}), kMQBadSelector);
  EXPECT_EQ(Registry().InstanceError(instance_), 0) << "each call starts with the error cleared";
  EXPECT_EQ(Registry().Call(instance_, kMQPreview, {1, 2, 0, 7, 8, 9, 0}), -43);
  // The same code as for kMQRenderVideo above, so a caller cannot tell a module that answers "not
  // implemented" from one without the call.
  EXPECT_EQ(Registry().Call(instance_, kMQDefinePages, {1, 2}), kMQBadSelector) << "not configured";
  EXPECT_EQ(Registry().CanDo(instance_, kMQCapBand), 3);
  EXPECT_EQ(Registry().CanDo(instance_, kMQCapOwnPreview), 0);
  EXPECT_EQ(Registry().CanDo(instance_, kMQParameterChanged), 1);
  EXPECT_EQ(Registry().CanDo(instance_, kMQSettingsEvent), 0);

  struct Throw {
    int32_t kind, code, want;
  };
  // A failure that carries a code returns that code, running out of memory becomes -108, and
  // anything else becomes -2100. No exception reaches the caller.
  for (const Throw& t : {Throw{kProbeThrowFailure, -2020, -2020},
                         Throw{kProbeThrowBadAlloc, 0, -108}, Throw{kProbeThrowOther, 0, -2100}}) {
    c.throwSelector = kMQParameterChanged;
    c.throwKind = t.kind;
    c.throwCode = t.code;
    control_.configure(&c);
    EXPECT_EQ(Registry().Call(instance_, kMQParameterChanged, {1, 2, 4, 600}), t.want)
        << "kind " << t.kind;
  }
  // Asking about a capability reaches the module and leaves a "can" line; asking about a call
  // selector leaves none. The kMQDefinePages call that was not configured is logged as well, as
  // 10007.
  EXPECT_EQ(control_.Log(),
            "10000\n10001\n10004 -1 7 8 9\n10007\ncan 20008\ncan 20003\n10002 4 600\n10002 4 "
            "600\n10002 4 600\n");
}

TEST_F(ProbeTest, ARefusedOpenLeavesNoInstanceAndCloseIsLogged) {
  EXPECT_EQ(Registry().Close(instance_), 0);
  instance_ = nullptr;
  ProbeConfig c{};
  c.refuseOpen = -5001;
  control_.configure(&c);
  ComponentInstance ci = nullptr;
  EXPECT_EQ(Registry().Open(probe_, &ci), -5001);
  EXPECT_EQ(ci, nullptr);
  EXPECT_EQ(Registry().OpenInstanceCount(probe_), 0);
  // "close" comes from the first instance and "open" from the refused one. No second "close"
  // follows, so a refused open is not closed again.
  EXPECT_EQ(control_.Log(), "close\nopen\n");
}

}  // namespace
