// The composition root "Layer" from its module: the switched-on video
// inputs composited from the first track up, an input that is off left
// out, and an answer that is not a frame passed on.
#include "PluginHostFixtures.h"

#include "toolbox/ModuleLoader.h"
#include "support/TestPaths.h"

using namespace hosttest;

namespace {

class LayerTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(toolbox::RegisterModuleFile(testsupport::InBuild(MQ_LAYER)), 1);
    layer_ = std::make_unique<NLNInputFilter>(nullptr, "Layer", kUpdateSetup, EditRate{30, 1});
    while (layer_->CountTracks() > 0) layer_->RemoveTrack(1);
    doc_.top = layer_.get();
  }
  void TearDown() override {
    doc_.top = top_.get();
    layer_.reset();
    HostTest::TearDown();
  }
  FrameSource* AddInput(PixMapHandle frame) {
    auto* source = new FrameSource(frame);
    layer_->AddTrack(std::make_unique<NLTrack>(&layer_->GetTrackList(), source, true, 1));
    return source;
  }
  PixMapHandle Render(int32_t time) {
    int16_t kind = 2;
    intptr_t out = 0;
    TimeValue at{time, layer_->GetEditRate()}, one{1, layer_->GetEditRate()};
    try {
      layer_->DispatchAtTime(kSelectVideo, &kind, &out, &at, &one, nullptr);
    } catch (const CTCLException& e) {
      ADD_FAILURE() << "render failed with " << e.error;
    }
    EXPECT_EQ(kind, 2);
    return reinterpret_cast<PixMapHandle>(out);
  }
  std::unique_ptr<NLNInputFilter> layer_;
};

// Blue, green and red of a pixel (the alpha byte is the services' own).
uint32_t Colour(PixMapHandle map, int x, int y) { return PixelOf(map, x, y) & 0x00FFFFFFu; }

}  // namespace

TEST_F(LayerTest, InputsAreCompositedFromTheBottomTrackUp) {
  // Opaque frames of the project's size: each covers what lies below.
  ColourWorld bottom(8, 4, 0xFF0000FFu), middle(8, 4, 0xFF00FF00u), top(8, 4, 0xFFFF0000u);
  AddInput(bottom.Map());
  AddInput(middle.Map());
  FrameSource* upper = AddInput(top.Map());
  PixMapHandle frame = Render(0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Colour(frame, 0, 0), 0xFF0000u);
  EXPECT_EQ(Colour(frame, 7, 3), 0xFF0000u);
  DisposeEffectFrame(frame);
  // A track switched off is left out; a track that answers nothing too.
  layer_->SetTrackFlag(3, 1, false);
  frame = Render(1);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Colour(frame, 2, 2), 0x00FF00u);
  DisposeEffectFrame(frame);
  layer_->SetTrackFlag(3, 1, true);
  layer_->SetTrackFlag(2, 1, false);
  frame = Render(2);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Colour(frame, 2, 2), 0xFF0000u);
  EXPECT_EQ(upper->times.back(), 2);
  DisposeEffectFrame(frame);
  // Every frame the plug-in was given went back or was disposed of.
  EXPECT_EQ(media::Callbacks().depth, 0);
  EXPECT_EQ(media::Objects().Size(), 0u);
}

TEST_F(LayerTest, ASingleInputIsPassedOnAndNoInputGivesNoFrame) {
  EXPECT_EQ(Render(0), nullptr);
  ColourWorld only(4, 4, 0xFF123456u);
  FrameSource* source = AddInput(only.Map());
  PixMapHandle frame = Render(7);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Colour(frame, 3, 3), 0x123456u);
  EXPECT_EQ(source->times.back(), 7);
  DisposeEffectFrame(frame);
  EXPECT_EQ(media::Objects().Size(), 0u);
}

