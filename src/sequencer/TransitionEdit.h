#pragma once
// A transition in the track area: the part of it a press picks (its middle,
// between the outgoing clip's band along the top and the incoming clip's
// along the bottom), its edges, and the drag that moves an edge to change
// its length. The cut between the two clips stays where it is: a left edge
// moved earlier takes more of the outgoing clip, a right edge moved later
// more of the incoming one.
#include <cstdint>

#include "editing/NLTrackLayout.h"
#include "sequencer/CTrackListDragTask.h"

class NLNInputFilter;
class NLSequencerTimeConverter;
class NLTransition;

namespace seq {

// The transition whose middle holds the point (document coordinates) on a
// media row, its rectangle in `rect`; null when none.
NLTransition* TransitionUnder(const NLTrackLayout& layout, NLNInputFilter& composition,
                              const NLSequencerTimeConverter& converter, const NLPoint& point,
                              NLRect* rect = nullptr);

// A press near the left or right edge of a transition's middle.
struct TransitionEdge {
  NLTransition* transition = nullptr;
  bool left = false;
};
TransitionEdge TransitionEdgeAt(const NLTrackLayout& layout, NLNInputFilter& composition,
                                const NLSequencerTimeConverter& converter, const NLPoint& point);

// The length and cut point the transition takes when its left (or right)
// edge moves to `edgeTime` (sequence time), kept within what its length
// limits and its clips allow. False when it cannot change at all.
bool TransitionLengthForEdge(const NLTransition& transition, bool left, int32_t edgeTime,
                             int32_t* length, int32_t* cutPoint);

}  // namespace seq

// Dragging an edge of a transition: the span it will cover is drawn while
// dragging; the release changes its length as one undoable edit. A drag
// that ends at the length it began with leaves no undo step.
class CResizeTransitionTask : public CTrackListDragTask {
 public:
  CResizeTransitionTask(DragTaskView* view, CPoint start, NLTransition* transition, bool left,
                        NLSequencer* sequencer, const NLSequencerTimeConverter* converter,
                        CBureaucrat* idleSource = nullptr);
  ~CResizeTransitionTask() override;

  long Track(int scrollDelta) override;
  long Finish() override;
  bool GetEditedSpan(int32_t track, int32_t row, int32_t* left, int32_t* right) const override;

  int32_t GetLength() const { return length_; }
  int32_t GetCutPoint() const { return cut_; }

 private:
  NLTransition* transition_;
  bool left_;
  int32_t track_ = 0;
  int32_t start_ = 0;  // the transition's extent in its row at the press
  int32_t end_ = 0;
  int32_t grab_ = 0;     // the edge's pixel less the press's
  int32_t length_ = -1;  // -1 until the first step
  int32_t cut_ = 0;
};
