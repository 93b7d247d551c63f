// "Shade": a filter whose frame (the composition's size, else 64 x 48) shows
// its parameters at the time asked, so that a test can read them back from
// the picture: every pixel is the tint
// (8-bit components) times the amount in percent, with the level as its
// alpha; the title's characters are drawn as blocks along the top row in
// their run's colour (bold ones twice as wide).
#include <algorithm>
#include <cstring>
#include <string>

#include "controls/RichTextFormat.h"
#include "mqsdk/Sdk.h"
#include "plugin_abi/MQEffectComponent.h"
#include "plugin_abi/MQHostEntries.h"

namespace {

constexpr int16_t kFrame = 2;
// This size is used when the host gives no frame rectangle or an empty one.
constexpr int32_t kSmallWidth = 64, kSmallHeight = 48;

class Shade final : public mqsdk::EffectPlugin {
 public:
  bool Implements(int16_t selector) const override {
    return selector == kMQSetup || selector == kMQDefinePages || selector == kMQRenderVideo;
  }
  int32_t Setup(mqsdk::Host&) override { return 0; }

  // Both entries are checked before the first define, so a failure leaves no parameter behind. The
  // ranges come after the defines because they refer to the parameters by name.
  int32_t DefinePages(mqsdk::Host& host) override {
    auto define = host.Entry<MQHostDefineParameterProc>(0);
    auto attribute = host.Entry<MQHostSetControlAttributeProc>(43);
    if (!define || !attribute) return mqsdk::kFailed;
    const MQEffectRef e = host.Effect();
    const int32_t amount = 50, level = 255;
    const uint16_t tint[3] = {65280, 32768, 0};
    // The default is written in the run-list notation that RenderVideo reads back with
    // ReadRunList.
    char title[256] = "<s=24;c=FFFF00>Hi";
    define(e, "Amount", kMQParamLong, 0x0102, &amount, nullptr, nullptr);
    define(e, "Level", kMQParamLong, 0x0105, &level, nullptr, nullptr);
    define(e, "Tint", kMQParamColour, 0x0107, tint, nullptr, nullptr);
    define(e, "Title", kMQParamText, 0x0109, title, nullptr, nullptr);
    const int32_t percent[2] = {0, 100}, byte[2] = {0, 255};
    attribute(e, "Amount", 0, 1, reinterpret_cast<intptr_t>(percent));
    attribute(e, "Level", 0, 1, reinterpret_cast<intptr_t>(byte));
    return 0;
  }

  int32_t RenderVideo(mqsdk::Host& host) override {
    const MQEffectRef e = host.Effect();
    auto value = host.Entry<MQHostGetParameterValueProc>(2);
    auto localTime = host.Entry<MQHostEffectProc>(6);
    auto newMap = host.Entry<MQHostNewPixMapProc>(17);
    auto describe = host.Entry<MQHostDescribeBufferProc>(26);
    auto output = host.Entry<MQHostSetTrackAttributeProc>(12);
    auto dispose = host.Entry<MQHostDisposeProc>(18);
    auto frameRect = host.Entry<MQHostGetFrameRectProc>(11);
    // The check comes before the map is made, so this return has nothing to dispose of.
    if (!value || !localTime || !newMap || !describe || !output || !dispose || !frameRect)
      return kMQHostNotProvided;
    int32_t rect[4] = {};
    // The rectangle is laid out as left, right, top, bottom. It is looked at only after the call
    // has succeeded, and an empty or reversed one counts as no size.
    const bool sized = frameRect(e, 0, rect) == 0 && rect[1] > rect[0] && rect[3] > rect[2];
    const int32_t width = sized ? rect[1] - rect[0] : kSmallWidth;
    const int32_t height = sized ? rect[3] - rect[2] : kSmallHeight;
    const int32_t time = localTime(e);
    // Starting from zero gives a value that is not filled in a defined result: black, with alpha 0
    // and no title.
    int32_t amount = 0, level = 0;
    uint16_t tint[3] = {};
    char title[256] = {};
    value(e, "Amount", time, &amount, sizeof amount);
    value(e, "Level", time, &level, sizeof level);
    value(e, "Tint", time, tint, sizeof tint);
    // One byte is held back so that the text stays terminated even when it fills the buffer.
    value(e, "Title", time, title, sizeof title - 1);
    MQPixMapRef map = newMap(5, width, height, 0);
    if (!map) return mqsdk::kFailed;
    MQBufferDescriptor d{};
    if (describe(kMQBufferPixels, map, &d) != 0 || !d.base) {
      // The map must be released here because it is not handed on; on success it goes to output at
      // the end.
      dispose(map);
      return mqsdk::kFailed;
    }
    // Clipping here lets the title run past the right edge without writing outside the buffer.
    // Bytes go in as blue, green, red, alpha, and the level is clamped first because 256 would
    // wrap to 0.
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
      if (x < 0 || y < 0 || x >= width || y >= height) return;
      uint8_t* p = d.base + y * d.rowBytes + x * 4;
      p[0] = b, p[1] = g, p[2] = r, p[3] = uint8_t(std::clamp(level, 0, 255));
    };
    // The high byte is the 8-bit component: 32768 gives 128, and an amount of 50 makes that 64.
    auto scaled = [&](uint16_t c) { return uint8_t((c >> 8) * std::clamp(amount, 0, 100) / 100); };
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) put(x, y, scaled(tint[0]), scaled(tint[1]), scaled(tint[2]));
    int x = 1;
    // A title that cannot be read leaves the plain tint.
    if (auto runs = controls::ReadRunList(title)) {
      for (const controls::TextRun& run : *runs)
        for (char c : run.text) {
          // Each block is followed by one free column, so plain characters start at x = 1, 4, 7.
          // Blanks and newlines draw nothing but still advance.
          const int w = run.style.bold ? 4 : 2;
          if (c != ' ' && c != '\n')
            for (int dy = 0; dy < 3; ++dy)
              for (int dx = 0; dx < w; ++dx)
                put(x + dx, 1 + dy, uint8_t(run.style.rgb >> 16), uint8_t(run.style.rgb >> 8),
                    uint8_t(run.style.rgb));
          x += w + 1;
        }
    }
    return output(e, 1, kFrame, reinterpret_cast<intptr_t>(map));
  }
};

}  // namespace

MQ_EFFECT_PLUGIN(MQEntry_Shade, Shade)
