#pragma once
// Host effect components ('imdc'): one object per open instance that
// describes its parameters, takes its settings and renders frames on 32-bit
// B, G, R, A buffers. The base class does the protocol: the description is
// built once from the parameter table, settings are read with every value
// checked (unknown atoms ignored, missing or unfit ones take the default),
// and frames are checked before a subclass sees them.
#include <cstdint>
#include <string>
#include <vector>

#include "mqsdk/Atoms.h"
#include "mqsdk/Sdk.h"
#include "plugin_abi/MQEffectComponent.h"

namespace mqsdk {

struct Colour {
  uint16_t red = 0, green = 0, blue = 0;
};

struct ParameterSpec {
  uint32_t atom = 0;  // settings atom type
  std::string name;   // shown in the dialog
  uint32_t kind = kMQKindNumber;
  int32_t minimum = 0, maximum = 0, number = 0;  // numbers, switches and choices
  Colour colour = {};
  std::string text = {};
  std::vector<std::string> items = {};  // choices, value = index
  int32_t panel = 0;
};

// A 32-bit picture: rows of width B, G, R, A pixels.
struct PixelView {
  uint8_t* base = nullptr;
  int32_t rowBytes = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* Row(int32_t y) const { return base + intptr_t(y) * rowBytes; }
};

// width 0 when the descriptor is not a 32-bit picture we can use.
PixelView ViewOf(const MQBufferDescriptor* d);
// A descriptor of a 32-bit picture at base.
MQBufferDescriptor DescribePixels(uint8_t* base, int32_t width, int32_t height, int32_t rowBytes);

class EffectComponent {
 public:
  EffectComponent(uint32_t effectType, int32_t sources, std::vector<ParameterSpec> parameters,
                  std::vector<std::string> panels = {});
  virtual ~EffectComponent() = default;

  const std::vector<uint8_t>& Description();
  int32_t Prepare(const uint8_t* settings, size_t size, int32_t mode);
  int32_t RenderFrame(const MQEffectFrame* frame);
  void End() { prepared_ = false; }

  int32_t Sources() const { return sources_; }
  int32_t Mode() const { return mode_; }
  // The prepared value of a parameter (the default until prepared).
  int32_t Number(uint32_t atom) const;
  Colour ColourOf(uint32_t atom) const;
  const std::string& Text(uint32_t atom) const;

 protected:
  // Called with views already checked: the destination and every source the
  // effect takes have the same size; progress is 0..1.
  virtual int32_t Render(const PixelView& dest, const PixelView* a, const PixelView* b,
                         double progress) = 0;

 private:
  struct Value {
    int32_t number = 0;
    Colour colour;
    std::string text;
  };
  const ParameterSpec* Spec(uint32_t atom) const;
  const Value* ValueOf(uint32_t atom) const;
  void Reset();

  uint32_t type_;
  int32_t sources_;
  std::vector<ParameterSpec> parameters_;
  std::vector<std::string> panels_;
  std::vector<uint8_t> description_;
  std::vector<Value> values_;  // by parameter index
  bool prepared_ = false;
  int32_t mode_ = kMQEffectModeRender;
};

int32_t DispatchEffectCall(MQComponentCall* call, void* storage, EffectComponent* (*factory)());

inline int32_t DispatchEffect(MQComponentCall* call, void* storage,
                              EffectComponent* (*factory)()) noexcept {
  return Guarded([&] { return DispatchEffectCall(call, storage, factory); });
}

}  // namespace mqsdk

// Exports the entry symbol of a host effect class.
#define MQ_EFFECT_COMPONENT(EntrySymbol, Class)                                                \
  extern "C" __attribute__((visibility("default"))) int32_t EntrySymbol(MQComponentCall* call, \
                                                                        void* storage) {       \
    return ::mqsdk::DispatchEffect(call, storage,                                              \
                                   []() -> ::mqsdk::EffectComponent* { return new Class(); }); \
  }
