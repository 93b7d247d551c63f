/*
 * Decides from the pointer position and the current tool whether a press resizes, trims, slips or
 * slides a component, and creates the matching drag task. ZoneAt only classifies the point,
 * OnMouseDown keeps its answer with the press position, and OnMouseMove builds the task once the
 * pointer has really moved. The order of tests in ZoneAt sets the priority: transition edges, then
 * component edges, then the body of the clip under the pointer.
 */
#include "sequencer/CResizeComponentHandler.h"

#include <cstdlib>

#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"
#include "model/NLLinkRegistry.h"
#include "model/NLQTFilter.h"
#include "model/NLTransition.h"
#include "model/ObjectFactory.h"
#include "sequencer/CResizeFilterTask.h"
#include "sequencer/CSlipTask.h"
#include "sequencer/CTrimClipTask.h"
#include "sequencer/TransitionEdit.h"
#include "ui/UiConstants.h"

namespace {

bool IsOneInputEffect(const NLComponent* c) {
  return dynamic_cast<const NLOneInputFilter*>(c) != nullptr ||
         dynamic_cast<const NLQTOneInputFilter*>(c) != nullptr;
}

}  // namespace

// Effects resize at the tail only. A key frame at the point, whether of this effect or of the one
// after it, takes precedence, so the press stays free for key-frame handling.
bool CResizeComponentHandler::EffectResizeTest(NLComponent* component, NLComponent* after,
                                               NLPoint point, bool tail) const {
  if (!tail || !IsOneInputEffect(component)) return false;
  if (layout_->HitTestKeyFrame(point, static_cast<NLFilter*>(component)) != nullptr) return false;
  if (auto* next = dynamic_cast<NLFilter*>(after);
      next != nullptr && layout_->HitTestKeyFrame(point, next) != nullptr)
    return false;
  return true;
}

CResizeComponentHandler::Hit CResizeComponentHandler::ZoneAt(NLPoint point,
                                                             int32_t monitorMode) const {
  Hit hit;
  // Holding Alt or being in the trim monitor mode turns off all zones.
  if (IsKeyHeld(VK_MENU) || monitorMode == kTrimMonitorMode) return hit;
  // The edges of a transition's middle change its length.
  if (converter_ != nullptr && sequencer_->GetComposition() != nullptr) {
    seq::TransitionEdge edge =
        seq::TransitionEdgeAt(*layout_, *sequencer_->GetComposition(), *converter_, point);
    if (edge.transition != nullptr) {
      hit.zone = edge.left ? kHead : kTail;
      hit.component = edge.transition;
      hit.tail = !edge.left;
      hit.resizesTransition = true;
      return hit;
    }
  }
  NLComponent* before = nullptr;
  NLComponent* after = nullptr;
  int32_t edgeTime = 0;
  if (layout_->HitTestEdge(point, &before, &after, &edgeTime)) {
    NLComponent* picked = nullptr;
    bool tail = false;
    // The right-hand component can be taken by its head only if it is neither a one-input effect
    // nor filler; otherwise the press falls to the tail of the component before it.
    bool afterTakes = after != nullptr && dynamic_cast<NLOneInputFilter*>(after) == nullptr &&
                      dynamic_cast<NLFillerClip*>(after) == nullptr;
    NLRect edge;
    int32_t track = 0, row = 0;
    int edgeX = point.x;
    if (layout_->HitTestTrack(point, &track, &row) &&
        layout_->GetTrackRowRect(&edge, track, row, edgeTime, 0))
      edgeX = edge.left;
    // With the edge at x = 200, a press at 203 takes the head of the right component, and one at
    // 200 or 198 the tail of the left. If the row rectangle cannot be found, edgeX equals the
    // press and the left one wins whenever it exists.
    if (afterTakes && (before == nullptr || point.x > edgeX)) {
      picked = after;
    } else {
      picked = before;
      tail = true;
    }
    if (picked != nullptr) {
      // A component with a source clip is trimmed, others must pass the effect test. If neither
      // applies the zone stays kNone, and the tool tests below still get their turn.
      if (GetSourceClip(picked) != nullptr) {
        hit.zone = tail ? kTail : kHead;
      } else if (EffectResizeTest(picked, tail ? after : nullptr, point, tail)) {
        hit.zone = kTail;
        hit.resizesEffect = true;
      }
      if (hit.zone != kNone) {
        hit.component = picked;
        hit.tail = tail;
        return hit;
      }
    }
  }
  NLSequencer::EditMode tool = sequencer_->GetEditMode();
  // With the select tool, or with Shift held, only edges react and the body of a clip does not.
  if (tool == NLSequencer::kSelect || IsKeyHeld(VK_SHIFT)) return hit;
  NLComponent* under = layout_->HitTestComponent(point);
  if (under == nullptr || GetSourceClip(under) == nullptr) return hit;
  if (tool == NLSequencer::kSlip) {
    hit.zone = kSlip;
  } else {
    NLLinkRegistry* registry = sequencer_->GetLinkRegistry();
    NLCompositionEditor* editor = sequencer_->GetEditor();
    // Any tool other than select and slip ends up here as a slide, which is offered only if the
    // neighbour check on the linked clips succeeds.
    if (registry == nullptr || editor == nullptr ||
        !AllLinkedClipsHaveNeighbours(*registry, editor->GetTrackLookup(), under, true))
      return hit;
    hit.zone = kSlide;
  }
  hit.component = under;
  return hit;
}

bool CResizeComponentHandler::OnMouseDown(CPoint client, NLPoint doc, int32_t monitorMode) {
  // Assigned on each press, so a zone left from an earlier press that never became a drag is
  // overwritten.
  pending_ = ZoneAt(doc, monitorMode);
  press_ = client;
  return pending_.zone != kNone;
}

std::unique_ptr<CTrackListDragTask> CResizeComponentHandler::OnMouseMove(CPoint client,
                                                                         const Context& c) {
  if (pending_.zone == kNone) return nullptr;
  // Inside the rectangle from one pixel before to one pixel past the press.
  if (std::abs(client.x - press_.x) <= 1 && std::abs(client.y - press_.y) <= 1) return nullptr;
  Hit hit = pending_;
  // Cleared before the task is built, so one press starts at most one drag and later moves return
  // null here.
  pending_ = Hit();
  std::unique_ptr<CTrackListDragTask> task;
  switch (hit.zone) {
    case kSlip:
      task = std::make_unique<CSlipTask>(c.view, press_, hit.component, sequencer_, c.converter,
                                         c.slipDisplay, c.idleSource);
      break;
    case kSlide:
      task = std::make_unique<CSlideTask>(c.view, press_, hit.component, sequencer_, c.converter,
                                          c.slipDisplay, c.idleSource);
      break;
    case kTail:
    case kHead:
      // Transitions, effects and clips share the head and tail zones; the flags set by ZoneAt tell
      // them apart, and a clip trim is what remains when neither is set.
      if (hit.resizesTransition)
        task = std::make_unique<CResizeTransitionTask>(c.view, press_,
                                                       static_cast<NLTransition*>(hit.component),
                                                       !hit.tail, sequencer_, c.converter,
                                                       c.idleSource);
      else if (hit.resizesEffect)
        task = std::make_unique<CResizeFilterTask>(
            c.view, press_, hit.component, hit.component->GetTrackIndex(),
            hit.component->GetEnclosingFilterTrackIndex(), sequencer_, c.converter,
            c.sequenceLength, c.idleSource);
      else
        task = std::make_unique<CTrimClipTask>(
            c.view, press_, hit.component, hit.tail ? CTrimClipTask::kTail : CTrimClipTask::kHead,
            sequencer_, c.converter, c.trimPreview, c.idleSource);
      break;
    default:
      return nullptr;
  }
  // The task is anchored at the press, so it is begun first and then moved to the current point;
  // otherwise the distance covered before the drag started would not show until the next move.
  task->Begin();
  task->MoveTo(client);
  return task;
}
