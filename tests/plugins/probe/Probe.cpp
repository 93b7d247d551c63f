// The test plug-in: behaves as the tests configure it and logs each call
// ("open", "can 20004", "10002 3 77", "close"; one per line).
#include "Probe.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "mqsdk/Sdk.h"

namespace {

ProbeConfig Defaults() {
  ProbeConfig c{};
  const int32_t implemented[] = {kMQSetup,   kMQRenderVideo, kMQParameterChanged, kMQSettingsEvent,
                                 kMQPreview, kMQPlayPreview, kMQDefinePages};
  for (int32_t s : implemented) c.implemented[c.implementedCount++] = s;
  c.capability[c.capabilityCount][0] = kMQCapOwnPreview;
  c.capability[c.capabilityCount++][1] = 1;
  return c;
}

ProbeConfig gConfig = Defaults();
std::string gLog;

void Log(const std::string& line) { gLog += line + "\n"; }

class Probe final : public mqsdk::EffectPlugin {
 public:
  bool Implements(int16_t selector) const override {
    for (int32_t i = 0; i < gConfig.implementedCount && i < 16; ++i)
      if (gConfig.implemented[i] == selector) return true;
    return false;
  }
  int32_t Capability(int16_t selector) const override {
    Log("can " + std::to_string(selector));
    for (int32_t i = 0; i < gConfig.capabilityCount && i < 8; ++i)
      if (gConfig.capability[i][0] == selector) return gConfig.capability[i][1];
    return 0;
  }
  int32_t Setup(mqsdk::Host&) override { return Answer(kMQSetup, {}); }
  int32_t RenderVideo(mqsdk::Host&) override { return Answer(kMQRenderVideo, {}); }
  int32_t ParameterChanged(mqsdk::Host&, int32_t code, intptr_t value) override {
    return Answer(kMQParameterChanged, {intptr_t(code), value});
  }
  int32_t SettingsEvent(mqsdk::Host&, const MQPreviewRect* r, const MQEventRecord* e) override {
    return Answer(kMQSettingsEvent, {r ? r->left : -1, r ? r->right : -1, e ? e->what : -1});
  }
  int32_t Preview(mqsdk::Host&, const MQPreviewRect* r, int32_t code, intptr_t value, int32_t flags,
                  MQPixMapRef) override {
    return Answer(kMQPreview, {r ? r->left : -1, intptr_t(code), value, intptr_t(flags)});
  }
  int32_t RenderSound(mqsdk::Host&) override { return Answer(kMQRenderSound, {}); }
  int32_t PlayPreview(mqsdk::Host&, intptr_t a, intptr_t b) override {
    return Answer(kMQPlayPreview, {a, b});
  }
  int32_t DefinePages(mqsdk::Host&) override { return Answer(kMQDefinePages, {}); }

 private:
  int32_t Answer(int16_t selector, std::initializer_list<intptr_t> args) {
    std::string line = std::to_string(selector);
    for (intptr_t a : args) line += " " + std::to_string(a);
    Log(line);
    if (!Implements(selector)) return kMQBadSelector;
    if (gConfig.throwSelector == selector) {
      if (gConfig.throwKind == kProbeThrowFailure) throw mqsdk::Failure{gConfig.throwCode};
      if (gConfig.throwKind == kProbeThrowBadAlloc) throw std::bad_alloc();
      throw std::runtime_error("probe");
    }
    for (int32_t i = 0; i < gConfig.resultCount && i < 8; ++i) {
      if (gConfig.result[i][0] != selector) continue;
      if (gConfig.result[i][2] != 0) SetInstanceError(gConfig.result[i][2]);
      return gConfig.result[i][1];
    }
    return 0;
  }
};

mqsdk::EffectPlugin* MakeProbe() { return new Probe(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t MQEntry_Probe(MQComponentCall* call,
                                                                        void* storage) {
  if (call && call->selector == kMQOpen) {
    Log("open");
    if (gConfig.refuseOpen) return gConfig.refuseOpen;
  }
  if (call && call->selector == kMQClose) Log("close");
  return mqsdk::Dispatch(call, storage, &MakeProbe);
}

extern "C" __attribute__((visibility("default"))) void probe_configure(const ProbeConfig* config) {
  gConfig = config ? *config : Defaults();
}

extern "C" __attribute__((visibility("default"))) int32_t probe_log(char* buffer,
                                                                    int32_t capacity) {
  if (buffer && capacity > 0) {
    const size_t n = std::min(gLog.size(), size_t(capacity - 1));
    std::memcpy(buffer, gLog.data(), n);
    buffer[n] = 0;
  }
  return int32_t(gLog.size());
}

extern "C" __attribute__((visibility("default"))) void probe_clear_log() { gLog.clear(); }
