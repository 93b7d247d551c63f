#pragma once
// The plug-in SDK: what a module links to answer the program's calls.
// mqsdk::Dispatch turns a call block into a call of one virtual of the
// plug-in's object (one object per open instance) and stops every exception
// at the boundary: std::bad_alloc answers -108, mqsdk::Failure(n) answers n,
// anything else -2100.
#include <cstdint>
#include <new>

#include "plugin_abi/MQComponent.h"
#include "plugin_abi/MQEffectPlugin.h"

namespace mqsdk {

constexpr int32_t kOutOfMemory = -108;
constexpr int32_t kFailed = -2100;

struct Failure {
  int32_t code;
};

// The effect and host table an effect plug-in's call carries.
class Host {
 public:
  Host(MQEffectRef effect, const MQHostTable* table) : effect_(effect), table_(table) {}
  MQEffectRef Effect() const { return effect_; }
  const MQHostTable* Table() const { return table_; }
  // Entry i typed as the caller knows it; null past the table or when absent.
  template <class Fn>
  Fn Entry(int index) const {
    if (!table_ || index < 0 || index >= MQ_HOST_ENTRY_COUNT) return nullptr;
    return reinterpret_cast<Fn>(table_->entries[index]);
  }

 private:
  MQEffectRef effect_;
  const MQHostTable* table_;
};

// One instance of an effect plug-in. A selector the object does not
// implement answers kMQBadSelector, which the program accepts.
class EffectPlugin {
 public:
  virtual ~EffectPlugin() = default;
  virtual bool Implements(int16_t selector) const { return false; }
  // Capabilities 20003..20008: 0 for no, or a positive answer.
  virtual int32_t Capability(int16_t selector) const { return 0; }

  virtual int32_t Setup(Host&) { return kMQBadSelector; }
  virtual int32_t RenderVideo(Host&) { return kMQBadSelector; }
  virtual int32_t ParameterChanged(Host&, int32_t code, intptr_t value) { return kMQBadSelector; }
  virtual int32_t SettingsEvent(Host&, const MQPreviewRect*, const MQEventRecord*) {
    return kMQBadSelector;
  }
  virtual int32_t Preview(Host&, const MQPreviewRect*, int32_t code, intptr_t value, int32_t flags,
                          MQPixMapRef dest) {
    return kMQBadSelector;
  }
  virtual int32_t RenderSound(Host&) { return kMQBadSelector; }
  virtual int32_t PlayPreview(Host&, intptr_t first, intptr_t second) { return kMQBadSelector; }
  virtual int32_t DefinePages(Host&) { return kMQBadSelector; }

  // The instance this object answers for (set before each call).
  MQComponentInstance Instance() const { return instance_; }
  const MQComponentServices* Services() const { return services_; }
  void SetInstanceError(int32_t err) const {
    if (services_ && services_->setInstanceError) services_->setInstanceError(instance_, err);
  }

 private:
  friend int32_t DispatchCall(MQComponentCall*, void*, EffectPlugin* (*)());
  MQComponentInstance instance_ = nullptr;
  const MQComponentServices* services_ = nullptr;
};

// The version every component of ours answers to kMQVersion.
constexpr int32_t kComponentVersion = 0x00010000;

int32_t DispatchCall(MQComponentCall* call, void* storage, EffectPlugin* (*factory)());

// Runs a call body; no exception leaves it.
template <class Body>
int32_t Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (const Failure& f) {
    return f.code;
  } catch (...) {
    return kFailed;
  }
}

// The entry body of an effect plug-in.
inline int32_t Dispatch(MQComponentCall* call, void* storage, EffectPlugin* (*factory)()) noexcept {
  return Guarded([&] { return DispatchCall(call, storage, factory); });
}

}  // namespace mqsdk

// Exports the entry symbol of an effect plug-in class (the one name its
// component record gives).
#define MQ_EFFECT_PLUGIN(EntrySymbol, Class)                                                   \
  extern "C" __attribute__((visibility("default"))) int32_t EntrySymbol(MQComponentCall* call, \
                                                                        void* storage) {       \
    return ::mqsdk::Dispatch(call, storage,                                                    \
                             []() -> ::mqsdk::EffectPlugin* { return new Class(); });          \
  }
