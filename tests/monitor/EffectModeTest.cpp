// The effect preview display in the monitor window, off screen, on a real
// composition with a dissolve: the preview frame, the selected effect's
// settings events from presses and keys in the preview, the quality and
// option, and play-through on a virtual clock that Space stops.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "MonitorWindowFixture.h"
#include "editing/NLSelectionList.h"
#include "plugin_abi/MQEffectPlugin.h"

namespace {

// An effect that takes settings events and records what it is told.
class RecordingEffect final : public NLOneInputFilter {
 public:
  RecordingEffect() : NLOneInputFilter(nullptr) {}
  bool ImplementsSelector(int32_t selector) override {
    return selector == kMQSettingsEvent || (playsItself && selector == kMQPlayPreview);
  }
  void RunSettingsDialog(const MQEventRecord* event) override { events.push_back(*event); }
  void NotifyChange(int16_t code, int32_t value, int16_t) override { changes.push_back({code, value}); }
  void SendParameterChanged(int16_t code, int32_t value) override { parameters.push_back({code, value}); }
  void SendSelector10006(int32_t a, int32_t) override { playedItself = a; }
  std::vector<MQEventRecord> events;
  std::vector<std::pair<int, int>> changes, parameters;
  bool playsItself = false;
  int32_t playedItself = -1;
};

// The times the sequencer announced.
class TimeRecorder final : public CCollaborator {
 public:
  explicit TimeRecorder(NLSequencer* s) : sequencer(s) {}
  void OnProviderChange(CCollaborator*, long reason, void*) override {
    if (reason == kNoticeCurrentTime) times.push_back(sequencer->GetCurrentTime());
  }
  NLSequencer* sequencer;
  std::vector<int32_t> times;
};

class EffectModeTest : public monitortest::MonitorWindowFixture {
 protected:
  EffectModeTest() : MonitorWindowFixture("EffectModeTest") {}
  void SetUp() override {
    MonitorWindowFixture::SetUp();
    Row(1, "A0:30 T10/4 B0:30");
    MakeEditors();
    // The effect over the dissolve, selected alone.
    NLSequence* effects = root_.EnsureEffectRow(1);
    effect_ = static_cast<RecordingEffect*>(effects->AppendComponent(std::make_unique<RecordingEffect>()));
    effect_->SetLengthCount(20);
    effects->UpdatePositions();
    sequencer_->SelectComponent(1, 1, effect_, false, false);
    ASSERT_EQ(sequencer_->GetClipSelection().GetSelectedFilter(), effect_);

    ASSERT_NO_FATAL_FAILURE(OpenMonitorWindow());
    ASSERT_TRUE(view_->Program()->BuildMovie(&root_, sequencer_.get(), 320, 240, kVideoScale, kFrame, 48000));
    fx_ = dynamic_cast<CFXDisplay*>(view_->Director()->Display(3));
    ASSERT_NE(fx_, nullptr);
    FXDocument doc = PreviewDocument();
    doc.clock = &clock_;
    fx_->SetDocument(std::move(doc));
    sequencer_->SetCurrentTime(10, 0);
    ui::PumpEvents();
  }

  CFXDisplay* fx_ = nullptr;
  RecordingEffect* effect_ = nullptr;
  sys::SimClock clock_{0};
};

TEST_F(EffectModeTest, ThePreviewShowsTheRenderedFrameAndPassesInputToTheSelectedEffect) {
  ASSERT_TRUE(view_->OnCmdMsg(32867, CN_COMMAND, nullptr, nullptr));
  ASSERT_EQ(view_->Director()->Mode(), 3);
  EXPECT_EQ(view_->Director()->Current()->ActivePane(), 2);
  sequencer_->SetMarks(4, 16);
  EXPECT_EQ(fx_->TimeField(), 10);
  EXPECT_EQ(fx_->DurationField(), 12);
  // The frame at the current time, copied as it is (same size) ...
  ASSERT_FALSE(fx_->FXFrame().isNull());
  EXPECT_EQ(fx_->Picture(320, 240), fx_->FXFrame().convertToFormat(QImage::Format_RGB32));
  // ... or scaled to another size; black once dropped.
  EXPECT_EQ(fx_->Picture(160, 120).size(), QSize(160, 120));
  // A preview the effect drew itself into the model is shown instead;
  // dropping the frame drops it too.
  Monitors().NewFXFrame(160, 120);
  ASSERT_NE(Monitors().GetFXFrame(), nullptr);
  EXPECT_NE(fx_->Picture(320, 240), fx_->FXFrame().convertToFormat(QImage::Format_RGB32));
  fx_->InvalidateFXFrame();
  EXPECT_EQ(Monitors().GetFXFrame(), nullptr);
  EXPECT_EQ(fx_->Picture(16, 16).pixel(8, 8) & 0xFFFFFF, 0u);
  view_->OnCmdMsg(32883, CN_COMMAND, nullptr, nullptr);  // renders anew
  EXPECT_FALSE(fx_->FXFrame().isNull());

  // A press in the preview (at 50, 60 of it) with Shift, its release, a key.
  view_->SetFocus();
  ui_->Script()
      .KeyDown("Shift+F24")
      .Press(view_, CPoint(320 + 50, 21 + 60))
      .Release(view_, CPoint(320 + 50, 21 + 60))
      .KeyUp("Shift+F24")
      .Key("X")
      .Run();
  ASSERT_EQ(effect_->events.size(), 2u);
  EXPECT_EQ(effect_->events[0].what, 1);
  EXPECT_EQ(effect_->events[0].h, 50);
  EXPECT_EQ(effect_->events[0].v, 60);
  EXPECT_EQ(effect_->events[0].modifiers, 0x200);
  EXPECT_EQ(effect_->events[1].what, 3);
  EXPECT_EQ(effect_->events[1].character, 'x');
  EXPECT_EQ(effect_->changes, (std::vector<std::pair<int, int>>{{15, 256}}));
  // The quality and the option go to the effect.
  fx_->SetQualityItem(1);
  view_->OnCmdMsg(32885, CN_COMMAND, nullptr, nullptr);
  EXPECT_TRUE(fx_->PreviewOption());
  {
    // The option draws the monitor's guides over the preview.
    const QImage shown = fx_->Picture(320, 240);
    const NLMonitor::Guides g = NLMonitor::GuidesOver(CRect(0, 0, 320, 240));
    EXPECT_EQ(shown.pixel(g.safeAction.left, 100) & 0xFFFFFFu, 0x000000u);
    EXPECT_EQ(shown.pixel(g.safeAction.left - 1, 100) & 0xFFFFFFu, 0x7F7F7Fu);
    EXPECT_EQ(shown.pixel(g.safeTitle.left, 100) & 0xFFFFFFu, 0x000000u);
  }
  EXPECT_EQ(effect_->parameters, (std::vector<std::pair<int, int>>{{20, 128}, {9, 128}}));
  Screenshot("monitor-effect.png");
  fx_->SetQualityItem(0);

  // Outside the effect's time nothing reaches it.
  sequencer_->SetCurrentTime(45, 0);
  ui_->Script().Click(view_, CPoint(320 + 50, 21 + 60)).Run();
  EXPECT_EQ(effect_->events.size(), 2u);
}

TEST_F(EffectModeTest, PlayThroughShowsEveryFrameOfTheEffectAndSpaceStopsItPuttingTheTimeBack) {
  view_->OnCmdMsg(32867, CN_COMMAND, nullptr, nullptr);
  TimeRecorder heard(sequencer_.get());
  heard.AddDependency(sequencer_.get());
  view_->OnCmdMsg(32884, CN_COMMAND, nullptr, nullptr);
  // Every frame of 0..19 once at 30 a second on the virtual clock, then
  // the time before the play.
  ASSERT_EQ(heard.times.size(), 21u);
  for (int32_t f = 0; f < 20; ++f) EXPECT_EQ(heard.times[f], f);
  EXPECT_EQ(sequencer_->GetCurrentTime(), 10);
  // Space waiting stops it at once.
  heard.times.clear();
  ui_->Input().PushKey(VK_SPACE);
  fx_->PlayThrough();
  EXPECT_EQ(heard.times, std::vector<int32_t>{10});
  // An effect that plays its own preview is asked to, with its length.
  effect_->playsItself = true;
  fx_->PlayThrough();
  EXPECT_EQ(effect_->playedItself, 20);
  heard.RemoveDependency(sequencer_.get());
}

}  // namespace
