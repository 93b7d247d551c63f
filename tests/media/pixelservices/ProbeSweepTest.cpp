// The test plug-in "Probe", loaded from its module, calls every entry of the
// host table once the way a careless plug-in would: forged addresses where
// objects go, sizes that do not fit, no record where one is asked for.
// Each call is refused with a code (or answers what it harmlessly can) and
// the host goes on.
#include "PluginHostFixtures.h"

#include <dlfcn.h>

#include <sstream>

#include "Probe.h"
#include "toolbox/ModuleLoader.h"
#include "support/TestPaths.h"

using namespace hosttest;

namespace {

constexpr intptr_t kAny = INTPTR_MIN;  // an answer that depends on the project
constexpr intptr_t kBad = kMQHostBadParameter;
constexpr intptr_t kNone = kMQHostNotProvided;
constexpr intptr_t kRefused = kMQHostEffectRefused;

// What each entry answers to the probe's call (0 also for "null").
constexpr intptr_t kExpected[MQ_HOST_ENTRY_COUNT] = {
    0,    kBad, kRefused, kRefused, kBad, kBad, kAny, 0,    kBad, kBad,  // 0-9
    0,    kBad, kBad,     kAny,     kBad, 0,    kBad, 0,    kBad, kBad,  // 10-19
    kBad, kBad, kBad,     kBad,     kBad, kBad, kBad, kBad, kBad, kBad,  // 20-29
    0,    0,    kBad,     kAny,     kAny, kBad, kBad, kBad, kBad, kBad,  // 30-39
    kNone, kBad, kBad,    0,        kBad, kAny, kRefused, -1, kBad, kBad,  // 40-49
    kBad, kNone, kBad,    kBad,     kBad, 0,    kBad, kBad, kBad, kAny,  // 50-59
    kBad, kBad, 0,        kAny,     kNone, kBad, kBad, 0,   kBad, kBad,  // 60-69
    kBad, 0,    kAny,     0,        kBad, 0,    kBad, kBad, kBad, kBad,  // 70-79
    kBad, kBad, kBad,     kBad,     kBad, kBad, kBad, kBad, kBad, kBad,  // 80-89
    kBad, kBad, 0,        0};                                            // 90-93

class ProbeSweep : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(toolbox::RegisterModuleFile(testsupport::InBuild(MQ_PROBE)), 1);
    probe_ = std::make_unique<NLOneInputFilter>(nullptr, "Probe", 0);
    void* module = dlopen(testsupport::InBuild(MQ_PROBE).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    configure_ = reinterpret_cast<ProbeConfigureFn>(dlsym(module, "probe_configure"));
    log_ = reinterpret_cast<ProbeLogFn>(dlsym(module, "probe_log"));
    clear_ = reinterpret_cast<ProbeClearFn>(dlsym(module, "probe_clear_log"));
    dlclose(module);
    ASSERT_TRUE(configure_ && log_ && clear_);
  }
  void TearDown() override {
    configure_(nullptr);
    probe_.reset();
    HostTest::TearDown();
  }
  std::string Log() const {
    std::string s(size_t(log_(nullptr, 0)) + 1, '\0');
    log_(s.data(), int32_t(s.size()));
    s.pop_back();
    return s;
  }
  std::unique_ptr<NLFilter> probe_;
  ProbeConfigureFn configure_ = nullptr;
  ProbeLogFn log_ = nullptr;
  ProbeClearFn clear_ = nullptr;
};

}  // namespace

TEST_F(ProbeSweep, EveryEntryRefusesWhatACarelessPluginPasses) {
  ProbeConfig c{};
  c.implemented[c.implementedCount++] = kMQRenderVideo;
  c.sweepSelector = kMQRenderVideo;
  configure_(&c);
  clear_();
  probe_->SendSelector10001();
  std::istringstream lines(Log());
  std::string line;
  int seen = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("entry ", 0) != 0) continue;
    int index = -1;
    long long answer = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "entry %d %lld", &index, &answer), 2) << line;
    ASSERT_EQ(index, seen) << "entries are called in order";
    if (kExpected[index] != kAny) {
      EXPECT_EQ(answer, kExpected[index]) << "entry " << index;
    }
    ++seen;
  }
  EXPECT_EQ(seen, MQ_HOST_ENTRY_COUNT);
  // The host is as it was: no callback open, no object held, the shared
  // value back to a format code.
  EXPECT_EQ(media::Callbacks().depth, 0);
  EXPECT_EQ(media::Callbacks().sharedValue, 0);
}
