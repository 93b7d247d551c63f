// "Tone", a test sound filter: asked for its sound, it takes its input's
// sound as a sound handle, writes a sine of 1 kHz at half scale over every
// sample of it (16-bit, in the handle's byte order, all channels alike) and
// answers the handle as its sound.
#include <cmath>

#include "mqsdk/Sdk.h"
#include "plugin_abi/MQEffectComponent.h"
#include "plugin_abi/MQHostEntries.h"

namespace {

// Serves both as the kind requested from the input and as the kind the output is set with, so an
// answer of any other kind is not processed.
constexpr int16_t kSoundHandle = 5;
constexpr double kPitch = 1000.0;

class Tone final : public mqsdk::EffectPlugin {
 public:
  bool Implements(int16_t selector) const override {
    return selector == kMQSetup || selector == kMQRenderSound;
  }
  int32_t Setup(mqsdk::Host&) override { return 0; }

  // Once the sound is fetched, the error returns before the fill dispose of it; after the fill it
  // is unlocked and handed to the host as the output.
  int32_t RenderSound(mqsdk::Host& host) override {
    const MQEffectRef effect = host.Effect();
    auto localTime = host.Entry<MQHostEffectProc>(6);
    auto info = host.Entry<MQHostGetRenderInfoProc>(35);
    auto fetch = host.Entry<MQHostFetchInputProc>(10);
    auto describe = host.Entry<MQHostDescribeBufferProc>(26);
    auto lock = host.Entry<MQHostLockBufferProc>(31);
    auto unlock = host.Entry<MQHostUnlockBufferProc>(32);
    auto dispose = host.Entry<MQHostDisposeProc>(18);
    auto output = host.Entry<MQHostSetTrackAttributeProc>(12);
    // Checked before any entry is called, so this return has no sound to dispose of.
    if (!localTime || !info || !fetch || !describe || !lock || !unlock || !dispose || !output)
      return kMQHostNotProvided;
    MQRenderInfo facts{};
    if (int32_t status = info(effect, &facts)) return status;
    int16_t code = kSoundHandle;
    const intptr_t answer =
        fetch(effect, 1, 2, &code, localTime(effect), facts.fieldValue, nullptr);
    if (!answer || code != kSoundHandle) return 0;
    void* sound = reinterpret_cast<void*>(answer);
    MQSoundRecord record{};
    // The loop writes two bytes per sample, and the channel count and rate are divisors below.
    if (describe(kMQBufferSound, sound, &record) != 0 || record.sampleSize != 16 ||
        record.channelCount < 1 || record.sampleRate == 0) {
      dispose(sound);
      return kMQHostBadParameter;
    }
    uint8_t* bytes = lock(kMQBufferSound, sound);
    if (!bytes) {
      dispose(sound);
      return kMQHostBadParameter;
    }
    const bool little = record.dataFormat == MQ_FOURCC('s', 'o', 'w', 't');
    // The rate is 16.16 fixed point: 0x56220000 gives 22050.0.
    const double rate = record.sampleRate / 65536.0;
    // A frame is one sample for every channel: 4096 bytes of stereo make 1024 frames, and an
    // incomplete last frame is left unwritten.
    const int32_t frames = record.byteCount / (2 * record.channelCount);
    for (int32_t f = 0; f < frames; ++f) {
      // At 48000 Hz, frame 12 is the crest, 16384 (0x4000), and frame 36 the trough, -16384, whose
      // unsigned form 0xC000 splits into bytes C0 and 00.
      const auto v = uint16_t(int16_t(std::lround(16384.0 * std::sin(2 * M_PI * kPitch * f / rate))));
      for (int32_t c = 0; c < record.channelCount; ++c) {
        uint8_t* p = bytes + (intptr_t(f) * record.channelCount + c) * 2;
        p[little ? 0 : 1] = uint8_t(v & 0xFF);
        p[little ? 1 : 0] = uint8_t(v >> 8);
      }
    }
    unlock(kMQBufferSound, sound);
    return output(effect, 2, kSoundHandle, answer);
  }
};

}  // namespace

MQ_EFFECT_PLUGIN(MQEntry_Tone, Tone)
