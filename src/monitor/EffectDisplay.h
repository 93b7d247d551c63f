#pragma once
// The effect preview display (mode 3): beside the source pane, which it
// borrows while active, the FX pane (2) shows one frame of the composition
// at the sequencer's current time rendered with all its effects. The frame
// is rendered on request and kept until something changes. The one
// selected effect, when the current time lies inside it, takes the mouse
// presses and keys in the preview as its own settings events (each an undo
// step of its key frames), and hears the preview quality and the preview
// option; the preview can be played through the effect's range.
#include <QImage>
#include <QPoint>
#include <cstdint>
#include <functional>

#include "app/base/MonitorCommands.h"
#include "monitor/CMonitorDisplay.h"

class NLCompositionEditor;
class NLFilter;
class NLNInputFilter;
class NLSequencer;
class CMovieMonitor;
class MonitorDVOutput;
namespace sys {
class Clock;
}

// Render and play-through are the ribbon bar's too (MonitorCommands.h).
enum : long { kCmdFXPreviewOption = 32885 };

// What the effect display reaches in its document and the program.
struct FXDocument {
  NLCompositionEditor* editor = nullptr;
  NLSequencer* sequencer = nullptr;
  NLNInputFilter* composition = nullptr;
  // One frame of the composition at the time as it plays now (null image
  // when there is none).
  std::function<QImage(int32_t time)> render;
  // Posts a command to the monitor window.
  std::function<void(long command)> post;
  // The frame an effect drew as its own preview into the monitor model
  // (null image: none), and dropping it.
  std::function<QImage()> modelFrame;
  std::function<void()> clearModelFrame;
  // The clock of play-through (null: the program's).
  sys::Clock* clock = nullptr;
};

class CFXDisplay : public CMonitorDisplay {
 public:
  CFXDisplay();
  void SetDocument(FXDocument document) { doc_ = std::move(document); }
  // The movie display's source pane, borrowed while this display is active.
  void SetSourcePane(CMovieMonitor* source) { source_ = source; }
  // The project's live DV output (null: none): while it is on, every
  // preview frame rendered goes out as a DV frame.
  void SetDVOutput(MonitorDVOutput* output) { dvOutput_ = output; }

  bool Create(long) override {
    activePane_ = 2;
    return true;
  }
  void ActivatePane(int pane, bool focus) override { SetActivePane(pane == 1 ? 1 : 2, focus); }
  void TogglePane() override { ActivatePane(activePane_ == 1 ? 2 : 1, true); }
  void Activate(int oldMode) override;
  void Deactivate(int newMode) override;
  void StopPlayback() override;
  bool DoDisplayCommand(long command) override;
  void DoTransportCommand(long command) override;
  void OnWheel(int delta, int lines, bool shift) override;
  // kNoticeSelectionDone (the selection changed) drops the frame unless the one selected
  // effect lies under the current time.
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

  // The preview frame: rendered with the render track set aside, sent to
  // the DV output while it is on, kept until dropped. A failed render or
  // send leaves the track as it was and passes the failure on.
  void RenderFXFrame();
  void InvalidateFXFrame();
  const QImage& FXFrame() const { return frame_; }
  // The picture the pane shows at w x h: the frame an effect drew as its
  // preview, else the rendered one (scaled when its size differs), else
  // black; the guides over it with the preview option.
  QImage Picture(int width, int height) const;

  // The time field: the sequencer's current time; the duration field: out
  // - in when both marks are set, else 0 (-1 without a sequencer).
  int32_t TimeField() const;
  int32_t DurationField() const;
  // The composition the fields count in (null: none).
  const NLNInputFilter* Composition() const { return doc_.composition; }

  bool PreviewOption() const { return previewOption_; }
  // Check box 32885.
  void SetPreviewOption(bool on);
  // The quality combo box: item 0 is 256, item 1 is 128 (process-wide).
  static int16_t PreviewQuality();
  void SetQualityItem(int item);

  // The one selected effect (null unless exactly one is), and whether the
  // current time lies inside it.
  NLFilter* SelectedEffect() const;
  bool EffectUnderTime(NLFilter* effect) const;

  // Input in the preview for the effect, when it takes settings events.
  bool TakesPluginEvents() const;
  void PluginPress(QPoint at, bool ctrl, bool shift);
  void PluginRelease();
  void PluginKey(int character, bool ctrl, bool shift);

  // Command kCmdFXPlayThrough: plays through the selected effect's range in real time
  // until its end, a click, Esc or Space; the current time is put back.
  void PlayThrough();
  bool PlayingThrough() const { return playingThrough_; }

 private:
  FXDocument doc_;
  CMovieMonitor* source_ = nullptr;
  MonitorDVOutput* dvOutput_ = nullptr;
  CBureaucrat* savedSupervisor_ = nullptr;
  bool borrowed_ = false;
  QImage frame_;
  bool previewOption_ = false;
  bool playingThrough_ = false;
};
