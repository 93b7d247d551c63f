/*
 * Finds the transition under a point of the track area, decides which of its edges a press picks,
 * and turns a moved edge into a new length and cut point. The drag task works in document pixels,
 * converts each step to a sequence time and asks for a length that fits there. The steps only
 * remember that length and cut and repaint; the transition itself is changed once, at the release.
 * The extent and pixel offset taken at the press serve the whole drag.
 */
#include "sequencer/TransitionEdit.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"
#include "sequencer/CEditGroupScope.h"

namespace seq {

namespace {

constexpr short kResizeEffectGroup = 50;
// How near an edge of a transition a press must be to move it.
constexpr int kTransitionEdgeDistance = 4;

// The transitions of the media row at the point whose middle band holds the
// point's y, tried with `accept` on the transition and its rectangle.
template <class Accept>
NLTransition* FindTransition(const NLTrackLayout& layout, NLNInputFilter& composition,
                             const NLSequencerTimeConverter& converter, const NLPoint& point,
                             NLRect* rect, Accept accept) {
  int32_t track = 0, row = 0;
  if (!layout.HitTestTrack(point, &track, &row) || row != 0) return nullptr;
  NLSequence* sequence = composition.GetTrackSequence(track, 0);
  if (sequence == nullptr || sequence->CountComponents() == 0) return nullptr;
  // A time that yields no component falls back to the last one, so a transition ending the row can
  // still be picked from a few pixels past its right edge.
  NLComponent* here = sequence->GetComponentAtTime(converter.XToTime(point.x));
  if (here == nullptr) here = sequence->GetLastComponent();
  if (here == nullptr) return nullptr;
  // The neighbours are tried too, because the point may lie just outside the transition: an edge
  // accepts presses up to 4 pixels away on either side. A null neighbour simply fails the cast.
  for (NLComponent* c :
       {here, sequence->GetPreviousComponent(here), sequence->GetNextComponent(here)}) {
    auto* transition = dynamic_cast<NLTransition*>(c);
    NLRect r;
    if (transition == nullptr || !layout.GetComponentRect(&r, transition)) continue;
    // Between the clips' bands along the top and the bottom.
    if (point.y < r.top + 2 || point.y >= r.bottom - 2) continue;
    if (!accept(transition, r)) continue;
    if (rect != nullptr) *rect = r;
    return transition;
  }
  return nullptr;
}

}  // namespace

NLTransition* TransitionUnder(const NLTrackLayout& layout, NLNInputFilter& composition,
                              const NLSequencerTimeConverter& converter, const NLPoint& point,
                              NLRect* rect) {
  return FindTransition(layout, composition, converter, point, rect,
                        [&](NLTransition*, const NLRect& r) {
                          return point.x >= r.left && point.x < r.right;
                        });
}

TransitionEdge TransitionEdgeAt(const NLTrackLayout& layout, NLNInputFilter& composition,
                                const NLSequencerTimeConverter& converter, const NLPoint& point) {
  TransitionEdge edge;
  // The result travels through `edge`, which the callback fills before accepting; if it accepts
  // nothing, `edge` keeps its null transition.
  FindTransition(layout, composition, converter, point, nullptr,
                 [&](NLTransition* transition, const NLRect& r) {
                   int32_t start = 0, end = 0;
                   transition->GetExtentInSequence(&start, &end);
                   // The cut between the clips is theirs to trim: an edge
                   // wins when it is nearer than the cut, or when the cut
                   // lies on it (the edge could not be grabbed otherwise).
                   const int cutX = converter.TimeToPixel(start + transition->GetCutPoint());
                   int toCut = std::abs(point.x - cutX);
                   int toLeft = std::abs(point.x - r.left), toRight = std::abs(point.x - r.right);
                   const bool cutOnLeft = std::abs(cutX - r.left) <= 1;
                   const bool cutOnRight = std::abs(cutX - r.right) <= 1;
                   // With edges at 100 and 140 and the cut at 120, a press at 103 is 3 from the
                   // left edge and 17 from the cut, so the left edge wins. With the cut at 100
                   // too, both distances are equal and only `cutOnLeft` lets the edge win. The
                   // last condition gives a press within reach of both edges of a narrow
                   // transition to the nearer one, the left on a tie.
                   if (toLeft <= kTransitionEdgeDistance && (toLeft < toCut || cutOnLeft) &&
                       toLeft <= toRight) {
                     edge = {transition, true};
                     return true;
                   }
                   if (toRight <= kTransitionEdgeDistance && (toRight < toCut || cutOnRight)) {
                     edge = {transition, false};
                     return true;
                   }
                   return false;
                 });
  return edge;
}

// Derives the wanted length from the edge that stays put, then shortens or lengthens it until the
// clips allow it. For an extent of 100 to 140 with cut 20, moving the left edge to 90 gives length
// 50 and cut 30, which is still sequence time 120. The outputs are written only when the answer is
// true.
bool TransitionLengthForEdge(const NLTransition& transition, bool left, int32_t edgeTime,
                             int32_t* length, int32_t* cutPoint) {
  auto& t = const_cast<NLTransition&>(transition);
  int32_t start = 0, end = 0;
  t.GetExtentInSequence(&start, &end);
  const int32_t length0 = transition.GetLengthCount(), cut0 = transition.GetCutPoint();
  const int32_t shortest = transition.GetMinimumLength();
  // A negative maximum means no upper limit.
  const int32_t longest = transition.GetMaximumLength() < 0 ? std::numeric_limits<int32_t>::max()
                                                            : transition.GetMaximumLength();
  // The cut stays in its place in the sequence.
  auto cutFor = [&](int32_t l) { return left ? cut0 + (l - length0) : cut0; };
  auto fits = [&](int32_t l) {
    if (l < shortest || l > longest) return false;
    int32_t cut = cutFor(l), first = 0, last = 0;
    if (cut < 0 || cut > l) return false;
    // The neighbour limits depend on the length, so they are asked again for each length tried.
    transition.GetNeighbourLimits(l, &first, &last);
    return cut >= first && cut <= last && transition.Fits(l, cut);
  };
  // Computed in 64 bits so that a far-off edge time cannot overflow before the clamp brings it
  // into range.
  int64_t wanted = left ? int64_t(end) - edgeTime : int64_t(edgeTime) - start;
  int32_t l = int32_t(std::clamp<int64_t>(wanted, shortest, longest));
  // Past what the clips give: back towards the length it has.
  while (!fits(l) && l != length0) l += l < length0 ? 1 : -1;
  // The walk ends at the first length that fits or at the present length. True can therefore come
  // with the length unchanged; false means that even the present length does not fit.
  if (!fits(l)) return false;
  *length = l;
  *cutPoint = cutFor(l);
  return true;
}

}  // namespace seq

CResizeTransitionTask::CResizeTransitionTask(DragTaskView* view, CPoint start,
                                             NLTransition* transition, bool left,
                                             NLSequencer* sequencer,
                                             const NLSequencerTimeConverter* converter,
                                             CBureaucrat* idleSource)
    : CTrackListDragTask(view, start, sequencer, converter, idleSource),
      transition_(transition),
      left_(left) {
  track_ = transition_->GetTrackIndex();
  transition_->GetExtentInSequence(&start_, &end_);
  cut_ = transition_->GetCutPoint();
  // Keeps the edge from jumping to the mouse: with the edge at pixel 200 and the press at 203 this
  // is -3, so a mouse at 213 puts the edge at 210.
  grab_ = converter_->TimeToPixel(left_ ? start_ : end_) - DocumentX(0);
}

// Repaints to clear the drawn span and reports the end of the drag whether or not an edit was
// made.
CResizeTransitionTask::~CResizeTransitionTask() {
  if (CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr) wnd->Invalidate();
  Notify(kNoticeDragEnded, nullptr);
}

long CResizeTransitionTask::Track(int scrollDelta) {
  int32_t x = ClampToVisible(DocumentX(scrollDelta) + grab_, scrollDelta);
  int32_t edge = converter_->PixelToTime(x);
  int32_t length = 0, cut = 0;
  // A step with no possible length leaves the last accepted one standing.
  if (!seq::TransitionLengthForEdge(*transition_, left_, edge, &length, &cut)) return 0;
  // Skips the repaint and the notice while nothing changes. The first step always passes, because
  // `length_` is still -1.
  if (length == length_ && cut == cut_) return 0;
  length_ = length;
  cut_ = cut;
  if (CWnd* wnd = view_ != nullptr ? view_->DragWindow() : nullptr) wnd->Invalidate();
  // Reports where the edge really lands after the limits, not the time under the mouse.
  DragTimeNotice notice{left_ ? end_ - length_ : start_ + length_};
  Notify(kNoticeDragTime, &notice);
  return 0;
}

// Answers 1 when an edit was issued and 0 when there was nothing to change or no editor.
long CResizeTransitionTask::Finish() {
  if (length_ < 0) return 0;
  if (length_ == transition_->GetLengthCount() && cut_ == transition_->GetCutPoint()) return 0;
  NLCompositionEditor* editor = sequencer_->GetEditor();
  if (editor == nullptr) return 0;
  // Must be opened before the change, so that whatever the change records falls inside the group;
  // it closes on return.
  CEditGroupScope group(editor, seq::kResizeEffectGroup);
  editor->ChangeTransition(transition_, length_, cut_);
  return 1;
}

bool CResizeTransitionTask::GetEditedSpan(int32_t track, int32_t row, int32_t* left,
                                          int32_t* right) const {
  if (track != track_ || row != 0 || length_ < 0) return false;
  // The edge not dragged stays fixed: a left drag measures back from the old end, a right drag
  // forward from the old start.
  int32_t from = left_ ? end_ - length_ : start_;
  *left = converter_->TimeToPixel(from);
  *right = converter_->TimeToPixel(from + length_);
  return true;
}
