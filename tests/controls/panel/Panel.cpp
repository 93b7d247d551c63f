// "Panel", the controls test module: it only carries pages; the tests
// define its parameters themselves.
#include "mqsdk/Sdk.h"

namespace {

class Panel final : public mqsdk::EffectPlugin {
 public:
  bool Implements(int16_t selector) const override { return selector == kMQSetup; }
  int32_t Setup(mqsdk::Host&) override { return 0; }
};

}  // namespace

MQ_EFFECT_PLUGIN(MQEntry_Panel, Panel)
