#pragma once
// A project for the plug-in host's tests: a document with a header (720 x
// 480 frames unless the test says otherwise), a top composition of three
// video tracks that records which tracks were on when it rendered, and an
// effect bound to an in-process plug-in that answers nothing, whose one
// input answers a 32-bit frame of one colour.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/GWorld.h"
#include "media/movie/NLQTMovie.h"
#include "media/pixelservices/HostServiceTable.h"
#include "media/pixelservices/PluginHost.h"
#include "model/ModelServices.h"
#include "model/NLFilter.h"
#include "model/NLHeader.h"
#include "model/NLNInputFilter.h"
#include "model/NLPreset.h"
#include "support/FakeDocument.h"
#include "toolbox/ComponentRegistry.h"

namespace hosttest {

// A 32-bit world of one BGRA colour.
struct ColourWorld {
  GWorldPtr world = nullptr;
  ColourWorld(int16_t w, int16_t h, uint32_t colour) {
    Rect r{0, 0, h, w};
    EXPECT_EQ(QTNewGWorld(&world, k32BGRAPixelFormat, &r, nullptr, nullptr, 0), noErr);
    PixMapHandle map = Map();
    for (int16_t y = 0; y < h; ++y)
      for (int16_t x = 0; x < w; ++x)
        std::memcpy(GetPixBaseAddr(map) + y * GetPixRowBytes(map) + x * 4, &colour, 4);
  }
  ~ColourWorld() { DisposeGWorld(world); }
  PixMapHandle Map() const { return GetGWorldPixMap(world); }
};

inline uint32_t PixelOf(PixMapHandle map, int x, int y) {
  uint32_t v = 0;
  std::memcpy(&v, GetPixBaseAddr(map) + y * GetPixRowBytes(map) + x * 4, 4);
  return v;
}

// An input that answers video requests with its frame (kind word 2) and
// counts the render-kind and count queries it sees.
class FrameSource : public NLComponent {
 public:
  explicit FrameSource(PixMapHandle frame) : NLComponent(EditRate{30, 1}, "source"), frame_(frame) {
    SetLengthCount(100);
  }
  void DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time, TimeValue*,
                      NLRequest* record) override {
    times.push_back(time ? time->count : -1);
    if (selector == 1) {
      if (kind) *kind = 2;
      if (out) *out = reinterpret_cast<intptr_t>(frame_);
    } else if ((selector == 1000 || selector == 1001) && record && answers) {
      record->count += 2;
      record->flags |= 8;
    }
  }
  bool answers = false;
  std::vector<int32_t> times;

 private:
  PixMapHandle frame_;
};

// The top composition: remembers which tracks were on at each render and
// answers with a frame.
class RecordingComposition : public NLNInputFilter {
 public:
  void DispatchAtTime(int16_t selector, int16_t* kind, intptr_t* out, TimeValue* time, TimeValue*,
                      NLRequest* request) override {
    const auto* asked = static_cast<NLFrameRequest*>(request);
    sizes.push_back(asked && (asked->flags & NLFrameRequest::kFrameRequestPresent)
                        ? std::to_string(asked->width) + "x" + std::to_string(asked->height)
                        : "-");
    std::string on;
    for (int32_t i = 1; i <= CountTracks(); ++i) on += GetTrackFlag(i, 1) ? '1' : '0';
    renders.push_back(on + "@" + std::to_string(time ? time->count : -1));
    if (fail) FailWithError(-2020);
    if (selector == 1 && out) {
      *out = reinterpret_cast<intptr_t>(frame);
      if (kind) *kind = 2;
    }
  }
  std::vector<std::string> renders;
  std::vector<std::string> sizes;  // the frame size each render was asked for
  PixMapHandle frame = nullptr;
  bool fail = false;
};

// An effect plug-in that answers every selector "not implemented".
inline int32_t SilentPlugin(MQComponentCall* call, void*) {
  return call->selector == kMQOpen || call->selector == kMQClose || call->selector == kMQCanDo
             ? 0
             : kMQBadSelector;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media::ResetCallbacks();
    toolbox::ComponentRegistry::Instance().Reset();
    toolbox::ComponentResource resource;
    resource.type = kMQEffectPluginType;
    resource.subtype = kMQPluginOneInput;
    resource.manufacturer = FOUR_CHAR("MNTQ");
    resource.name = "Silent";
    toolbox::ComponentRegistry::Instance().Register(resource, &SilentPlugin);
    SetCurrentDocument(&doc_);
    MakeHeader(720, 480, 0);
    top_ = std::make_unique<RecordingComposition>();
    top_->AddTracks(3, 1);
    doc_.top = top_.get();
    media::InstallHostServices();
    effect_ = std::make_unique<NLOneInputFilter>(nullptr, "Silent", 0);
    SetScale(0x10000, 0x10000);
    input_ = new FrameSource(frame_.Map());
    effect_->AddTrackForComponent(input_, true, 1);
  }
  void TearDown() override {
    effect_.reset();
    media::ResetCallbacks();
    ResetModelServices();
    toolbox::ComponentRegistry::Instance().Reset();
  }

  void MakeHeader(int32_t width, int32_t height, uint8_t flags) {
    uint8_t settings[kSettingsBlockSize] = {};
    auto word = [&](size_t at, int32_t v) {
      for (int i = 0; i < 4; ++i) settings[at + i] = uint8_t(uint32_t(v) >> (8 * i));
    };
    word(352, width);
    word(356, height);
    settings[880] = flags;
    doc_.header = nullptr;
    header_ = std::make_unique<NLHeader>(&doc_, settings);
    doc_.header = header_.get();
  }
  void SetScale(int32_t h, int32_t v) {
    MQAttributeRecord record{};
    record.horizontalScale = h;
    record.verticalScale = v;
    effect_->SetAttributeRecord(1, &record);
  }
  template <class Proc>
  Proc Entry(int index) const {
    return reinterpret_cast<Proc>(effect_->GetHostTable().entries[index]);
  }
  MQEffectRef Ref() const { return reinterpret_cast<MQEffectRef>(effect_.get()); }
  int32_t LastError() const { return Entry<MQHostPlainProc>(59)(); }

  testsupport::FakeDocument doc_;
  std::unique_ptr<NLHeader> header_;
  std::unique_ptr<RecordingComposition> top_;
  std::unique_ptr<NLFilter> effect_;
  ColourWorld frame_{8, 4, 0xFF102030u};
  FrameSource* input_ = nullptr;
};

}  // namespace hosttest
