/*
 * Turns a generic component call into a virtual call on an EffectPlugin. Opening creates the
 * object through the factory and stores it where the first parameter points; closing deletes it,
 * and the version needs no object. Any other selector needs an open plugin, which first receives
 * the call's instance and services. Protocol calls then get a Host built from the first two
 * parameters.
 */
#include "mqsdk/Sdk.h"

namespace mqsdk {

int32_t DispatchCall(MQComponentCall* call, void* storage, EffectPlugin* (*factory)()) {
  if (!call) return kMQBadSelector;
  const intptr_t* p = call->params;
  // Parameters are pointer-sized slots: 32 bytes are 4 slots on a 64-bit system. Later reads
  // through `at` give 0 for a slot not passed.
  const int slots = call->paramBytes / int(sizeof(intptr_t));
  switch (call->selector) {
    case kMQOpen: {
      if (MQ_ABI_MAJOR(call->abiVersion) != MQ_ABI_MAJOR(MQ_ABI_VERSION)) return kFailed;
      if (slots < 1 || !p[0]) return kFailed;
      *reinterpret_cast<void**>(p[0]) = factory();
      return 0;
    }
    case kMQClose:
      delete static_cast<EffectPlugin*>(storage);
      return 0;
    case kMQVersion:
      return kComponentVersion;
    default:
      break;
  }
  auto* plugin = static_cast<EffectPlugin*>(storage);
  if (!plugin) return kMQBadSelector;
  plugin->instance_ = call->instance;
  plugin->services_ = call->cm;
  if (call->selector == kMQCanDo) {
    if (slots < 1) return 0;
    const auto selector = int16_t(p[0]);
    // Three ranges: the component's own negative selectors down to kMQVersion are answered here,
    // numbers from 20000 are capability questions with a number as answer, and the rest is yes or
    // no.
    if (selector < 0 && selector >= kMQVersion) return 1;
    if (selector >= 20000) return plugin->Capability(selector);
    return plugin->Implements(selector) ? 1 : 0;
  }
  // Every protocol selector passes the effect and the host table first.
  if (slots < 2) return kMQBadSelector;
  Host host(reinterpret_cast<MQEffectRef>(p[0]), reinterpret_cast<const MQHostTable*>(p[1]));
  auto at = [&](int i) -> intptr_t { return i < slots ? p[i] : 0; };
  switch (call->selector) {
    case kMQSetup:
      return plugin->Setup(host);
    case kMQRenderVideo:
      return plugin->RenderVideo(host);
    case kMQParameterChanged:
      return plugin->ParameterChanged(host, int32_t(at(2)), at(3));
    case kMQSettingsEvent:
      return plugin->SettingsEvent(host, reinterpret_cast<const MQPreviewRect*>(at(2)),
                                   reinterpret_cast<const MQEventRecord*>(at(3)));
    case kMQPreview:
      return plugin->Preview(host, reinterpret_cast<const MQPreviewRect*>(at(2)), int32_t(at(3)),
                             at(4), int32_t(at(5)), reinterpret_cast<MQPixMapRef>(at(6)));
    case kMQRenderSound:
      return plugin->RenderSound(host);
    case kMQPlayPreview:
      return plugin->PlayPreview(host, at(2), at(3));
    case kMQDefinePages:
      return plugin->DefinePages(host);
    default:
      return kMQBadSelector;
  }
}

}  // namespace mqsdk
