#pragma once
// The edge and tool zones of the track area: where a press trims a clip's
// tail or head, resizes an effect, slips or slides a clip. A press in a
// zone waits for the pointer to leave a 3 x 3 rectangle around it (fed by
// the view's mouse events; a release or Esc before that starts nothing),
// then starts and begins the zone's drag task.
#include <cstdint>
#include <memory>

#include "editing/NLTrackLayout.h"
#include "sequencer/CTrackListDragTask.h"

class NLComponent;
class NLSequencerTimeConverter;
class TrimPreviewHost;
class SlipDisplayHost;

class CResizeComponentHandler {
 public:
  enum Zone : int32_t { kNone = -1, kTail = 0, kHead = 1, kSlip = 3, kSlide = 4 };
  // The monitor window's mode in which only trim points answer a press.
  static constexpr int32_t kTrimMonitorMode = 2;

  struct Hit {
    Zone zone = kNone;
    NLComponent* component = nullptr;
    bool tail = false;  // the side of an edge zone
    bool resizesEffect = false;
    bool resizesTransition = false;  // an edge of a transition: kHead left, kTail right
  };

  // What the tasks need from the window around them.
  struct Context {
    DragTaskView* view = nullptr;
    const NLSequencerTimeConverter* converter = nullptr;
    TrimPreviewHost* trimPreview = nullptr;
    SlipDisplayHost* slipDisplay = nullptr;
    CBureaucrat* idleSource = nullptr;
    int32_t sequenceLength = 0;
  };

  // Without a converter, transitions have no edge zones.
  CResizeComponentHandler(NLSequencer* sequencer, const NLTrackLayout* layout,
                          const NLSequencerTimeConverter* converter = nullptr)
      : sequencer_(sequencer), layout_(layout), converter_(converter) {}

  // The zone at a point in document coordinates.
  Hit ZoneAt(NLPoint point, int32_t monitorMode) const;

  // A press (client point `client`, document point `doc`): true when it
  // lies in a zone and the handler now waits for the drag to start.
  bool OnMouseDown(CPoint client, NLPoint doc, int32_t monitorMode);
  // A move while waiting: the begun task once the pointer left the
  // rectangle around the press, else null.
  std::unique_ptr<CTrackListDragTask> OnMouseMove(CPoint client, const Context& context);
  // The button went up or Esc was pressed before the drag started.
  void Cancel() { pending_ = Hit(); }
  bool IsWaiting() const { return pending_.zone != kNone; }

 private:
  bool EffectResizeTest(NLComponent* component, NLComponent* after, NLPoint point, bool tail) const;

  NLSequencer* sequencer_;
  const NLTrackLayout* layout_;
  const NLSequencerTimeConverter* converter_;
  Hit pending_;
  CPoint press_;
};
