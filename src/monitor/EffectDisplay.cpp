/*
 * Runs the effect display, where activePane_ sends commands and wheel turns either to the borrowed
 * source pane (1) or to the effect pane. The effect pane shows a frame rendered on request, which
 * is dropped when the time is stepped here or the selection leaves the effect under the current
 * time. Settings events go to the selected effect only while it covers the sequencer's time.
 * Play-through drives the sequencer's time from the clock in a blocking loop and puts the old time
 * back at the end.
 */
#include "monitor/EffectDisplay.h"

#include <QPainter>
#include <algorithm>

#include "app/NLFramewrightApp.h"
#include "app/NLMonitor.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "foundation/TimeValue.h"
#include "model/EffectChanges.h"
#include "model/NLFilter.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTrack.h"
#include "monitor/CMovieMonitor.h"
#include "monitor/EffectPreview.h"
#include "monitor/MonitorDVOutput.h"
#include "plugin_abi/MQEffectPlugin.h"
#include "system/Clock.h"
#include "ui/CDC.h"
#include "ui/InputState.h"
#include "ui/UiConstants.h"

namespace {

// Time tracking and the sequencer's time flags of play-through.
constexpr long kPlayThroughTracking = 16;
constexpr short kPlayThroughTimeFlags = 0x12;

// The range is half-open: an effect from 10 to 20 contains 19 but not 20. The edit points are
// written even when the time lies outside them; without an owning sequence they are left
// untouched, so callers preset them.
bool InsideEffect(NLFilter* effect, int32_t time, int32_t* start = nullptr, int32_t* end = nullptr) {
  auto* row = effect ? dynamic_cast<NLSequence*>(effect->GetOwner()) : nullptr;
  if (!row) return false;
  int32_t in = 0, out = 0;
  row->GetEditPoints(effect, &in, &out);
  if (start) *start = in;
  if (end) *end = out;
  return time >= in && time < out;
}

}  // namespace

CFXDisplay::CFXDisplay() : CMonitorDisplay(3) {}

void CFXDisplay::Activate(int oldMode) {
  CMonitorDisplay::Activate(oldMode);
  // borrowed_ pairs this dependency with its removal in Deactivate(), so repeated activation
  // cannot add it twice. A change from mode 3 to mode 3 leaves it as it is.
  if (oldMode != 3 && source_ && !borrowed_) {
    AddDependency(source_);
    borrowed_ = true;
  }
  activePane_ = 2;
}

void CFXDisplay::Deactivate(int newMode) {
  if (newMode != 3 && source_ && borrowed_) {
    RemoveDependency(source_);
    borrowed_ = false;
  }
  CMonitorDisplay::Deactivate(newMode);
}

void CFXDisplay::StopPlayback() {
  if (activePane_ == 1 && source_ && source_->IsPlaying()) source_->Stop(true);
}

void CFXDisplay::DoTransportCommand(long command) {
  if (activePane_ == 1 && source_) source_->DoTransportCommand(command);
}

bool CFXDisplay::DoDisplayCommand(long command) {
  // The source pane gets the first chance while active; what it declines falls through to the
  // effect commands below.
  if (activePane_ == 1 && source_ && source_->DoPaneCommand(command)) return true;
  switch (command) {
    case kCmdFXRender:
      RenderFXFrame();
      return true;
    case kCmdFXPlayThrough:
      PlayThrough();
      return true;
    case kCmdFXPreviewOption:
      SetPreviewOption(!previewOption_);
      return true;
    case kCmdBack10:
    case kCmdBack1:
    case kCmdForward1:
    case kCmdForward10: {
      // The FX pane steps the sequencer's time, the frame goes with it.
      if (!doc_.sequencer) return true;
      static constexpr int32_t kSteps[4] = {-10, -1, 1, 10};
      // The table index relies on the four commands being numbered consecutively, in the order of
      // the cases. The time stops at 0: stepping back 10 from frame 4 gives 0, not -6.
      const int32_t t = std::max(0, doc_.sequencer->GetCurrentTime() + kSteps[command - kCmdBack10]);
      doc_.sequencer->SetCurrentTime(t, 0);
      InvalidateFXFrame();
      return true;
    }
    default:
      return false;
  }
}

void CFXDisplay::OnWheel(int delta, int lines, bool shift) {
  if (activePane_ == 1) {
    if (source_) source_->OnWheel(delta, lines, shift);
    return;
  }
  // Only the sign of delta counts here, so -120 and -240 both step once forward; Shift or page
  // scrolling makes that step 10 frames.
  const bool ten = shift || lines == -1;
  const long command = delta < 0 ? (ten ? kCmdForward10 : kCmdForward1) : (ten ? kCmdBack10 : kCmdBack1);
  if (delta == 0) return;
  if (doc_.post) {
    doc_.post(command);
  } else {
    DoDisplayCommand(command);
  }
}

void CFXDisplay::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  if (provider == source_ && reason == kNoticeActivatePane) {
    const ActivatePaneNotice* activate = NoticePayload<kNoticeActivatePane>(reason, info);
    ActivatePane(1, activate && activate->focus);
    return;
  }
  if (reason == kNoticeSelectionDone) {
    // The frame survives a selection change only if the newly selected effect covers the current
    // time; with nothing selected it is dropped as well.
    NLFilter* effect = SelectedEffect();
    if (!(effect && EffectUnderTime(effect))) InvalidateFXFrame();
  }
  CMonitorDisplay::OnProviderChange(provider, reason, info);
}

void CFXDisplay::RenderFXFrame() {
  if (!doc_.render || !doc_.sequencer) return;
  // The render track (id 1) would show the effect as last rendered, not as
  // it is now: it is set aside for the render and given back however the
  // render ends.
  NLTrack* renderTrack = nullptr;
  if (doc_.editor && doc_.composition) {
    const int32_t index = doc_.editor->FindAuxiliaryTrack(1);
    NLTrack* track = index > 0 ? doc_.composition->GetTrack(index) : nullptr;
    if (track && track->IsEnabled()) renderTrack = track;
  }
  QImage frame;
  RenderWithTrackSetAside(renderTrack, [&] {
    frame = doc_.render(doc_.sequencer->GetCurrentTime());
    // With the DV output on, the frame goes out as one DV frame.
    SendPictures(dvOutput_, {&frame});
  });
  // The new frame replaces whatever the model held.
  if (doc_.clearModelFrame) doc_.clearModelFrame();
  // Picture() prefers the model's frame, so this one shows only once the model's has been cleared.
  frame_ = frame;
}

void CFXDisplay::InvalidateFXFrame() {
  frame_ = QImage();
  if (doc_.clearModelFrame) doc_.clearModelFrame();
}

QImage CFXDisplay::Picture(int width, int height) const {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::black);
  QPainter p(&picture);
  const QImage own = doc_.modelFrame ? doc_.modelFrame() : QImage();
  // A frame held by the model wins over the rendered one; with neither, the picture stays black.
  const QImage& frame = own.isNull() ? frame_ : own;
  if (!frame.isNull()) {
    if (frame.size() == picture.size()) {
      p.drawImage(0, 0, frame);
    } else {
      p.drawImage(QRect(0, 0, width, height), frame.scaled(width, height, Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation));
    }
  }
  // The painter must let go of the image before the CDC below starts drawing on it.
  p.end();
  if (previewOption_) {
    // The monitor's safe areas and centre cross, over this picture.
    CDC dc(&picture);
    NLMonitor::DrawGuides(&dc, NLMonitor::GuidesOver(CRect(0, 0, width, height)));
  }
  return picture;
}

int32_t CFXDisplay::TimeField() const { return doc_.sequencer ? doc_.sequencer->GetCurrentTime() : -1; }

int32_t CFXDisplay::DurationField() const {
  if (!doc_.sequencer) return -1;
  const int32_t in = doc_.sequencer->GetMarkIn(), out = doc_.sequencer->GetMarkOut();
  // A missing mark reads as 0, no sequencer as -1; marks at 100 and 130 give 30.
  return in == -1 || out == -1 ? 0 : out - in;
}

// Any stored quality other than 256 reads as 128.
int16_t CFXDisplay::PreviewQuality() { return gEffectPreviewQuality == 256 ? 256 : 128; }

void CFXDisplay::SetQualityItem(int item) {
  gEffectPreviewQuality = item == 0 ? 256 : 128;
  if (NLFilter* effect = SelectedEffect()) effect->SendParameterChanged(kChangePreviewQuality, gEffectPreviewQuality);
}

void CFXDisplay::SetPreviewOption(bool on) {
  previewOption_ = on;
  // A selected effect is asked to refresh itself; without one, the render command is posted so
  // that the frame is made anew.
  if (NLFilter* effect = SelectedEffect()) {
    effect->SendParameterChanged(kChangeRefresh, PreviewQuality());
  } else if (doc_.post) {
    doc_.post(kCmdFXRender);
  }
}

NLFilter* CFXDisplay::SelectedEffect() const {
  return doc_.sequencer ? doc_.sequencer->GetClipSelection().GetSelectedFilter() : nullptr;
}

bool CFXDisplay::EffectUnderTime(NLFilter* effect) const {
  return doc_.sequencer && InsideEffect(effect, doc_.sequencer->GetCurrentTime());
}

// A true result also means that SelectedEffect() is not null, which PluginPress() and PluginKey()
// rely on when they call it again.
bool CFXDisplay::TakesPluginEvents() const {
  NLFilter* effect = SelectedEffect();
  return effect && effect->ImplementsSelector(kMQSettingsEvent) && EffectUnderTime(effect);
}

void CFXDisplay::PluginPress(QPoint at, bool ctrl, bool shift) {
  if (!TakesPluginEvents()) return;
  MQEventRecord event{};
  event.what = 1;
  // The modifier bits combine: Ctrl with Shift gives 0x1200.
  event.modifiers = static_cast<int16_t>((ctrl ? 0x1000 : 0) | (shift ? 0x200 : 0));
  event.h = at.x();
  event.v = at.y();
  SelectedEffect()->RunSettingsDialog(&event);
}

void CFXDisplay::PluginKey(int character, bool ctrl, bool shift) {
  if (!TakesPluginEvents()) return;
  MQEventRecord event{};
  event.what = 3;
  event.character = character;
  event.modifiers = static_cast<int16_t>((ctrl ? 0x1000 : 0) | (shift ? 0x200 : 0));
  SelectedEffect()->RunSettingsDialog(&event);
}

void CFXDisplay::PluginRelease() {
  NLFilter* effect = SelectedEffect();
  // Unlike a press or a key, a release does not require the effect to handle settings events.
  if (effect && EffectUnderTime(effect)) effect->NotifyChange(kChangePreviewReleased, 256, 0);
}

void CFXDisplay::PlayThrough() {
  NLFilter* effect = SelectedEffect();
  // playingThrough_ turns away a second call made while the loop below is still running.
  if (!effect || !doc_.sequencer || playingThrough_) return;
  // An effect that plays its own preview is handed its length and the loop is skipped.
  if (effect->ImplementsSelector(kMQPlayPreview)) {
    effect->SendSelector10006(effect->GetLengthCount(), 0);
    return;
  }
  int32_t start = 0, end = 0;
  // Only the edit points matter here, so the time passed is a dummy and the result is ignored. An
  // effect outside a sequence leaves both at 0 and ends at the next test.
  InsideEffect(effect, 0, &start, &end);
  if (end <= start) return;
  // Play-through keeps the composition's own pace (29.97 is not 30); a
  // composition without a rate has none to play at.
  const EditRate rate = doc_.composition ? doc_.composition->GetEditRate() : EditRate{};
  if (rate.numerator <= 0 || rate.denominator <= 0) return;
  const double fps = double(rate.numerator) / rate.denominator;
  sys::Clock& clock = doc_.clock ? *doc_.clock : *sys::CurrentClock();
  const int32_t before = doc_.sequencer->GetCurrentTime();
  doc_.sequencer->BeginTimeTracking(kPlayThroughTracking);
  playingThrough_ = true;
  // Elapsed time is an unsigned difference from t0, so it stays right even if the tick counter
  // wraps during playback.
  const uint32_t t0 = clock.Ticks();
  int32_t last = -1;
  ui::InputState& input = ui::CurrentInputState();
  for (;;) {
    // A click, Esc or Space stops; other keys are taken and dropped.
    bool stop = input.IsDown(VK_LBUTTON) || input.IsDown(VK_RBUTTON);
    for (const ui::KeyStroke& key : input.TakePendingKeys())
      if (key.vk == VK_ESCAPE || key.vk == VK_SPACE) stop = true;
    if (stop) break;
    // The frame follows from elapsed time, not from the number of passes, so a slow redraw skips
    // frames instead of stretching the playback.
    const int32_t frame = PlayThroughFrame(start, clock.Ticks() - t0, fps);
    if (frame >= end) break;
    // Passes come faster than frames at usual rates; the time is set only when the frame changes,
    // which spares repeated redraws.
    if (frame != last) {
      doc_.sequencer->SetCurrentTime(frame, kPlayThroughTimeFlags);
      last = frame;
    }
    // Integer division makes this a 16 ms wait.
    clock.Delay(1000 / 60);
  }
  playingThrough_ = false;
  // The old time is restored while tracking is still on, with the same flags as the playback
  // steps, and tracking ends last.
  doc_.sequencer->SetCurrentTime(before, kPlayThroughTimeFlags);
  doc_.sequencer->EndTimeTracking(kPlayThroughTracking);
}
