#pragma once
// The controls director's ear on the current composition editor and its
// sequencer: while the current time moves or a batch of edits ends, the
// shown effect is told of the change at the quality the moment calls for,
// and the window shows the values at the new time.
#include <cstdint>
#include <functional>

#include "controls/ControlsNotices.h"
#include "editing/EditorNotices.h"
#include "foundation/CCollaborator.h"

class NLCompositionEditor;
class NLSequencer;

namespace controls {

class ControlsWindow;

class ControlsFollower final : public CCollaborator {
 public:
  // The window whose shown effect follows (null: none).
  // `pagesToChoose`: told when the current track or the selection changed,
  // with the editor followed (the audio page follows the current track).
  explicit ControlsFollower(std::function<ControlsWindow*()> window,
                            std::function<void(NLCompositionEditor*)> pagesToChoose = {})
      : window_(std::move(window)), pagesToChoose_(std::move(pagesToChoose)) {}
  ~ControlsFollower() override;
  // Follows this editor and its sequencer (null: none); once however often
  // it is asked.
  void Follow(NLCompositionEditor* editor);
  NLCompositionEditor* Following() const { return editor_; }
  void SetMonitorQuality(int16_t quality) { state_.SetMonitorQuality(quality); }
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;
  // An editor or sequencer that goes is forgotten.
  void UnlinkProvider(CCollaborator* provider) override;

 private:
  void EffectStep(const TimeNoticeAction& action, uint32_t flags);
  void EndOfBatch();
  void ShowValuesIfInside();

  std::function<ControlsWindow*()> window_;
  std::function<void(NLCompositionEditor*)> pagesToChoose_;
  NLCompositionEditor* editor_ = nullptr;
  NLSequencer* sequencer_ = nullptr;
  TimeNoticeState state_;
};

}  // namespace controls
