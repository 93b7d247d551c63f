// "Panel", the controls test module: in its page definition it defines a
// parameter for each value widget of its pages and sets their ranges and
// labels through the host, as an effect module does.
#include "mqsdk/Sdk.h"
#include "plugin_abi/MQHostEntries.h"

namespace {

class Panel final : public mqsdk::EffectPlugin {
 public:
  bool Implements(int16_t selector) const override {
    return selector == kMQSetup || selector == kMQDefinePages;
  }
  int32_t Setup(mqsdk::Host&) override { return 0; }
  int32_t DefinePages(mqsdk::Host& host) override {
    auto define = host.Entry<MQHostDefineParameterProc>(0);
    auto attribute = host.Entry<MQHostSetControlAttributeProc>(43);
    if (!define || !attribute) return mqsdk::kFailed;
    const MQEffectRef e = host.Effect();
    const int32_t amount = 10, count = 3, invert = 0;
    const float softness = 0.5f, gain = 2.6f;
    define(e, "Amount", kMQParamLong, 0x0102, &amount, nullptr, nullptr);
    define(e, "Softness", kMQParamFloat, 0x0105, &softness, nullptr, nullptr);
    define(e, "Count", kMQParamLong, 0x0108, &count, nullptr, nullptr);
    define(e, "Gain", kMQParamFloat, 0x010A, &gain, nullptr, nullptr);
    define(e, "Invert", kMQParamBool, 0x010B, &invert, nullptr, nullptr);
    const int32_t range[2] = {0, 100};
    const float unit[2] = {0, 1};
    attribute(e, "Amount", 0, 1, reinterpret_cast<intptr_t>(range));
    attribute(e, "Count", 0, 1, reinterpret_cast<intptr_t>(range));
    attribute(e, "Softness", 0, 1, reinterpret_cast<intptr_t>(unit));
    attribute(e, nullptr, 0x0105, 10, 1);  // hundredths
    attribute(e, nullptr, 0x0102, 3, reinterpret_cast<intptr_t>("Strength"));
    return 0;
  }
};

}  // namespace

MQ_EFFECT_PLUGIN(MQEntry_Panel, Panel)
