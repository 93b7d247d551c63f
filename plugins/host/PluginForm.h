#pragma once
// The host effects in their plug-in form ('NLFI' modules in the effects
// folder): the same pictures, but each parameter is a key-frame list the
// program keeps, shown on controls pages, so that it can change over the
// effect's time. The form reads the parameters from the effect's own
// description, defines them when the pages are made, and at each frame
// reads their values at the effect's time, hands them to the effect as its
// settings and renders the frame the program fetched.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mqsdk/EffectComponent.h"
#include "mqsdk/Sdk.h"

namespace mqfx {

// One parameter as the plug-in form defines it. Its control is item 3k+2
// of page panel+1, k counting the parameters of that page from 0 (the
// pages' dialogs follow the same rule).
struct FormParameter {
  std::string name;
  uint32_t atom = 0;
  uint32_t kind = 0;
  int32_t minimum = 0, maximum = 0, number = 0;
  mqsdk::Colour colour;
  std::string text;
  std::vector<std::string> items;
  int32_t page = 1;
  int16_t controlID = 0;
};

// The parameters of an effect's description, in its order.
std::vector<FormParameter> FormParameters(mqsdk::EffectComponent& effect);

// The text of a text parameter's value (a run list: "<...>" holds a run's
// style; "\<", "\>" and "\\" stand for the marks themselves).
std::string PlainText(std::string_view runList);
// A text as a run list of one unstyled run.
std::string AsRunList(std::string_view text);

class PluginForm final : public mqsdk::EffectPlugin {
 public:
  explicit PluginForm(std::unique_ptr<mqsdk::EffectComponent> effect);
  bool Implements(int16_t selector) const override;
  int32_t Setup(mqsdk::Host&) override { return 0; }
  int32_t DefinePages(mqsdk::Host& host) override;
  int32_t RenderVideo(mqsdk::Host& host) override;

  // The settings of the parameters' values at a time, as the effect takes
  // them (a value that cannot be read keeps the default).
  std::vector<uint8_t> SettingsAt(mqsdk::Host& host, int32_t time) const;

 private:
  std::unique_ptr<mqsdk::EffectComponent> effect_;
  std::vector<FormParameter> parameters_;
};

}  // namespace mqfx
