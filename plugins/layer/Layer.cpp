// "Layer", the composition root: a project's tracks are its inputs. The
// model asks it how many video and sound inputs a composition may have;
// its set-up has nothing to prepare. Compositing the inputs (video render)
// needs the host's input and compositing services and comes with them.
#include "mqsdk/Sdk.h"

namespace {

constexpr int32_t kMostInputs = 8;

class Layer final : public mqsdk::EffectPlugin {
 public:
  bool Implements(int16_t selector) const override { return selector == kMQSetup; }
  int32_t Capability(int16_t selector) const override {
    return selector == kMQCapVideoInputs || selector == kMQCapSoundInputs ? kMostInputs : 0;
  }
  int32_t Setup(mqsdk::Host&) override { return 0; }
};

}  // namespace

MQ_EFFECT_PLUGIN(MQEntry_Layer, Layer)
