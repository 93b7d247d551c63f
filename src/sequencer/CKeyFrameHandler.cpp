/*
 * Turns a press on an effect row into a key-frame selection and, where one is due, a drag task.
 * OnMouseDown first looks for a key frame at or near the point, then updates the selection, and
 * only then chooses the task. When no key frame takes the press, BandPolyline rebuilds the line of
 * a band effect in document pixels and IsOnBandPolyline decides whether the press lies on it.
 */
#include "sequencer/CKeyFrameHandler.h"

#include <cmath>
#include <cstring>

#include "editing/NLSelectionList.h"
#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"
#include "model/ModelServices.h"
#include "model/NLFilter.h"
#include "model/NLParameter.h"
#include "model/NLQTFilter.h"
#include "sequencer/CDragKeyFrameTask.h"

namespace {

bool IsBandEffect(NLFilter* effect) {
  return effect != nullptr && effect->ImplementsSelector(NLTrackLayout::kKeyFramesByValue);
}

// The effect is not checked for null here, so callers test IsBandEffect first.
NLKeyFrameList* BandList(NLFilter* effect) {
  NLComplexParamList* lists = effect->GetParameters();
  return lists != nullptr ? lists->Get(2) : nullptr;
}

NLFilter* EffectAt(const NLTrackLayout& layout, NLPoint p) {
  return dynamic_cast<NLFilter*>(layout.HitTestComponent(p));
}

}  // namespace

std::vector<NLPoint> BandPolyline(const NLTrackLayout& layout, NLFilter* effect) {
  std::vector<NLPoint> line;
  NLKeyFrameList* band = IsBandEffect(effect) ? BandList(effect) : nullptr;
  NLRect row;
  if (band == nullptr || !layout.GetComponentRect(&row, effect)) return line;
  int32_t start = 0, end = 0;
  effect->GetExtentInSequence(&start, &end);
  int32_t last = -1;
  for (int32_t k = 1; k <= band->Count(); ++k) {
    NLKeyFrame* keyFrame = band->Get(k);
    // Key-frame times count from the effect's start, while the layout wants sequence times. Those
    // falling outside the effect are left out of the line.
    int32_t t = start + keyFrame->GetTime();
    if (t < start || t > end) continue;
    NLRect h;
    layout.GetKeyFrameRect(&h, row, t, keyFrame);
    line.push_back(NLPoint{h.left + 4, h.top + 2});
    last = t;
  }
  // Since last begins at -1, a band without key frames also gets this end point; one point alone
  // forms no segment and cannot be hit.
  if (last < end) {
    // The line runs on to the effect's end at the value it has there.
    std::unique_ptr<NLParameter> value = Tweener().Interpolate(*band, end - start);
    // A temporary key frame that exists only so that GetKeyFrameRect can turn the interpolated
    // value into a height.
    NLKeyFrame probe(end - start, std::move(value), 0.f, 0.f, 0.f, 0.f, 0.f, kMethodEase);
    NLRect h;
    layout.GetKeyFrameRect(&h, row, end, &probe);
    line.push_back(NLPoint{h.left + 4, h.top + 2});
  }
  return line;
}

bool IsOnBandPolyline(const std::vector<NLPoint>& line, NLPoint p) {
  // Written as i + 1 < size because size() - 1 would wrap around on an empty line.
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const NLPoint& a = line[i];
    const NLPoint& b = line[i + 1];
    // The right end is excluded, which also skips segments of zero width and so keeps the division
    // below from dividing by zero.
    if (p.x < a.x || p.x >= b.x) continue;
    // From (10, 20) to (30, 30), x = 15 gives 22.5, which rounds to 23, so heights 21 to 25 count
    // as a hit.
    double y = a.y + double(b.y - a.y) / double(b.x - a.x) * (p.x - a.x);
    auto rounded = int32_t(y < 0 ? -std::floor(-y + 0.5) : std::floor(y + 0.5));
    return p.y >= rounded - 2 && p.y <= rounded + 2;
  }
  return false;
}

bool CKeyFrameHandler::OnMouseDown(NLPoint point, int32_t track, int32_t row,
                                   NLComponent* component, bool selectMode, const Context& c,
                                   std::unique_ptr<CTrackListDragTask>* task, bool drag) {
  task->reset();
  if (sequencer_->GetEditMode() != NLSequencer::kSelect) return false;
  NLKeySelectionList& keys = sequencer_->GetKeySelection();
  if (row == 0) {
    if (selectMode) keys.RemoveAll(true);
    return false;
  }
  auto* under = dynamic_cast<NLFilter*>(component);
  if (dynamic_cast<NLQTFilter*>(under) != nullptr) return false;
  // The key frame under the point, or a little right or left of it.
  NLFilter* effect = under;
  NLKeyFrame* keyFrame = under != nullptr ? layout_->HitTestKeyFrame(point, under) : nullptr;
  if (keyFrame == nullptr) {
    // A handle can reach past its effect's edge onto the neighbour. The shifted point only finds
    // that neighbour; the key frame is still tested at the real point.
    NLFilter* right = EffectAt(*layout_, NLPoint{point.x + 4, point.y});
    if (right != nullptr && right != under) {
      keyFrame = layout_->HitTestKeyFrame(point, right);
      if (keyFrame != nullptr) effect = right;
    }
  }
  if (keyFrame == nullptr) {
    NLFilter* left = EffectAt(*layout_, NLPoint{point.x - 5, point.y});
    if (left != nullptr && left != under && dynamic_cast<NLQTFilter*>(left) == nullptr) {
      keyFrame = layout_->HitTestKeyFrame(point, left);
      if (keyFrame != nullptr) effect = left;
    }
  }

  bool handled = false;
  if (selectMode) {
    if (keyFrame == nullptr) {
      keys.RemoveAll(true);
    } else {
      // A press on a key frame that is already selected leaves the selection as it is, so several
      // selected key frames stay selected.
      if (!sequencer_->IsSelected(keyFrame)) {
        // Worked out before DeselectAll, which changes the answer.
        bool otherEffect = sequencer_->GetClipSelection().GetSelectedFilter() != effect;
        if (otherEffect) {
          sequencer_->DeselectAll(true);
          sequencer_->SetCurrentTrack(track);
          sequencer_->SetCurrentFilterTrack(row);
        }
        keys.SelectOnly(keyFrame, true);
        keys.SetEffect(effect);
        if (otherEffect) sequencer_->AddToSelection(track, row, effect, false, true);
      }
      handled = sequencer_->IsSelected(keyFrame);
    }
  } else {
    handled = keyFrame != nullptr && sequencer_->IsSelected(keyFrame);
  }

  CPoint press(point.x, point.y);
  if (c.view != nullptr) {
    AutoScrollView v = c.view->GetAutoScrollView();
    // Document to client pixels: x = 500 with the visible part starting at 400 and the client area
    // at 10 gives 110.
    press = CPoint(point.x - v.visibleDoc.left + v.client.left, point.y - v.visibleDoc.top + v.client.top);
  }
  if (!drag) return handled;
  if (handled) {
    // An ordinary effect's key frame at time 0 matches neither branch: the press is reported as
    // handled while the task stays empty, so a true result does not promise a task.
    if (IsBandEffect(effect))
      *task = std::make_unique<CDragKeyFrameAndBandsTask>(c.view, press, effect, keyFrame, layout_,
                                                          sequencer_, c.converter, c.idleSource);
    else if (keyFrame->GetTime() != 0)
      *task = std::make_unique<CDragKeyFrameTask>(c.view, press, effect, keyFrame, sequencer_,
                                                  c.converter, c.idleSource);
  } else if (selectMode && IsBandEffect(under) && BandList(under) != nullptr &&
             IsOnBandPolyline(BandPolyline(*layout_, under), point)) {
    // The effect is selected before the drag starts; the null key frame passed below tells this
    // case apart from dragging an existing one.
    if (sequencer_->GetClipSelection().GetSelectedFilter() != under) {
      sequencer_->SetCurrentTrack(track);
      sequencer_->SetCurrentFilterTrack(row);
      sequencer_->SelectComponent(track, row, under, false, true);
    }
    *task = std::make_unique<CDragKeyFrameAndBandsTask>(c.view, press, under, nullptr, layout_,
                                                        sequencer_, c.converter, c.idleSource);
    handled = true;
  }
  if (*task) (*task)->Begin();
  return handled;
}
