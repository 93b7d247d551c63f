// "Layer", the composition root: a project's tracks are its inputs. The
// model asks it how many video and sound inputs a composition may have;
// its set-up has nothing to prepare. Its video render composites the
// frames of the switched-on inputs from the first track (the bottom) up,
// each over what lies below; an answer of the top input that is not a
// frame (a count, a movie) is passed on as it is.
#include "mqsdk/Sdk.h"
#include "plugin_abi/MQHostEntries.h"

namespace {

constexpr int32_t kMostInputs = 8;
constexpr int16_t kFrame = 2;

class Layer final : public mqsdk::EffectPlugin {
 public:
  bool Implements(int16_t selector) const override {
    return selector == kMQSetup || selector == kMQRenderVideo;
  }
  int32_t Capability(int16_t selector) const override {
    return selector == kMQCapVideoInputs || selector == kMQCapSoundInputs ? kMostInputs : 0;
  }
  int32_t Setup(mqsdk::Host&) override { return 0; }

  int32_t RenderVideo(mqsdk::Host& host) override {
    const MQEffectRef effect = host.Effect();
    auto count = host.Entry<MQHostEffectProc>(13);
    auto localTime = host.Entry<MQHostEffectProc>(6);
    auto describe = host.Entry<MQHostDescribeInputProc>(27);
    auto fetch = host.Entry<MQHostFetchInputProc>(10);
    auto over = host.Entry<MQHostCompositeOverProc>(22);
    auto dispose = host.Entry<MQHostDisposeProc>(18);
    auto output = host.Entry<MQHostSetTrackAttributeProc>(12);
    if (!count || !localTime || !describe || !fetch || !over || !dispose || !output)
      return kMQHostNotProvided;
    const int32_t inputs = count(effect);
    const int32_t time = localTime(effect);
    MQPixMapRef result = nullptr;
    int16_t lastCode = 0;
    intptr_t lastAnswer = 0;
    for (int32_t i = 1; i <= inputs; ++i) {
      MQInputDescription d{};
      if (describe(effect, int16_t(i), time, &d) == 0 && d.word[4] == 0) continue;
      int16_t code = kFrame;
      const intptr_t answer = fetch(effect, i, 1, &code, time, 1, nullptr);
      if (!answer) continue;
      if (code != kFrame) {
        lastCode = code;
        lastAnswer = answer;
        continue;
      }
      auto frame = reinterpret_cast<MQPixMapRef>(answer);
      lastCode = 0;
      if (!result) {
        result = frame;
        continue;
      }
      // The upper frame goes over what lies below; when the service wrote
      // into the upper frame instead (it was the larger), that one is kept.
      int16_t holder = 1;
      const int32_t status = over(result, frame, &holder);
      if (status != 0) {
        dispose(result);
        dispose(frame);
        return status;
      }
      if (holder == 2) {
        dispose(result);
        result = frame;
      } else {
        dispose(frame);
      }
    }
    if (lastCode != 0) {
      if (result) dispose(result);
      return output(effect, 1, lastCode, lastAnswer);
    }
    return result ? output(effect, 1, kFrame, reinterpret_cast<intptr_t>(result)) : 0;
  }
};

}  // namespace

MQ_EFFECT_PLUGIN(MQEntry_Layer, Layer)
