#pragma once
// Presses on the effect rows: a press on a key frame selects it and starts
// its drag (a band effect's in time and value, another effect's in time;
// the key frame at an ordinary effect's time 0 is selected but does not
// move); a press on a band effect's line inserts a key frame there and
// drags it. A press on a media row empties the key-frame selection.
#include <cstdint>
#include <memory>
#include <vector>

#include "editing/NLTrackLayout.h"
#include "sequencer/CTrackListDragTask.h"

class NLComponent;
class NLFilter;

// The line of a band effect through its band key frames' handle centres,
// ending at the effect's end (document pixels); empty for another effect.
std::vector<NLPoint> BandPolyline(const NLTrackLayout& layout, NLFilter* effect);
// Whether the point lies on the line: within 2 pixels of its height at x.
bool IsOnBandPolyline(const std::vector<NLPoint>& line, NLPoint point);

class CKeyFrameHandler {
 public:
  struct Context {
    DragTaskView* view = nullptr;
    const NLSequencerTimeConverter* converter = nullptr;
    CBureaucrat* idleSource = nullptr;
  };

  CKeyFrameHandler(NLSequencer* sequencer, const NLTrackLayout* layout)
      : sequencer_(sequencer), layout_(layout) {}

  // A press at a document point on (track, row) over `component`; select
  // mode for a left press (and a right press without Shift or Ctrl). True
  // when it was taken; `task` then holds the begun drag, if one starts
  // (never without `drag`: a right press only selects).
  bool OnMouseDown(NLPoint point, int32_t track, int32_t row, NLComponent* component,
                   bool selectMode, const Context& context,
                   std::unique_ptr<CTrackListDragTask>* task, bool drag = true);

 private:
  NLSequencer* sequencer_;
  const NLTrackLayout* layout_;
};
