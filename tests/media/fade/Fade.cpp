// "Fade", a test filter: its input's picture scaled toward black by its
// "Level" parameter (0: black, 100: unchanged) at the time it renders, read
// through the host table so that key frames and the tweener decide it. Each
// colour byte becomes (byte * level + 50) / 100; byte 3 is kept.
#include "mqsdk/Sdk.h"
#include "plugin_abi/MQEffectComponent.h"
#include "plugin_abi/MQHostEntries.h"

namespace {

constexpr int16_t kFrame = 2;

class Fade final : public mqsdk::EffectPlugin {
 public:
  bool Implements(int16_t selector) const override {
    return selector == kMQSetup || selector == kMQRenderVideo;
  }
  int32_t Setup(mqsdk::Host&) override { return 0; }

  int32_t RenderVideo(mqsdk::Host& host) override {
    const MQEffectRef effect = host.Effect();
    auto localTime = host.Entry<MQHostEffectProc>(6);
    auto parameter = host.Entry<MQHostGetParameterValueProc>(2);
    auto fetch = host.Entry<MQHostFetchInputProc>(10);
    auto describe = host.Entry<MQHostDescribeBufferProc>(26);
    auto dispose = host.Entry<MQHostDisposeProc>(18);
    auto output = host.Entry<MQHostSetTrackAttributeProc>(12);
    if (!localTime || !parameter || !fetch || !describe || !dispose || !output)
      return kMQHostNotProvided;
    const int32_t time = localTime(effect);
    int32_t level = 100;
    if (int32_t status = parameter(effect, "Level", time, &level, sizeof level)) return status;
    if (level < 0 || level > 100) return kMQHostBadParameter;
    int16_t code = kFrame;
    const intptr_t answer = fetch(effect, 1, 1, &code, time, 1, nullptr);
    if (!answer || code != kFrame) return 0;
    auto map = reinterpret_cast<MQPixMapRef>(answer);
    MQBufferDescriptor d{};
    if (describe(kMQBufferPixels, map, &d) != 0 || !d.base || d.bitsPerPixel != 32) {
      dispose(map);
      return kMQHostBadParameter;
    }
    for (int32_t y = 0; y < d.bottom - d.top; ++y) {
      uint8_t* p = d.base + intptr_t(y) * d.rowBytes;
      for (int32_t x = 0; x < d.right - d.left; ++x, p += 4)
        for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * level + 50) / 100);
    }
    return output(effect, 1, kFrame, answer);
  }
};

}  // namespace

MQ_EFFECT_PLUGIN(MQEntry_Fade, Fade)
