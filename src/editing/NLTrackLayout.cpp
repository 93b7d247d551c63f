/*
 * Computes the timeline's rectangles and answers mouse hit tests from those same rectangles, so
 * what is hit agrees with what is laid out. Nothing is cached: each call asks the converter for x
 * and the track geometry for y, and a change of zoom or track height counts at once. Objects
 * become rectangles by finding their row through their owners. Points go the other way: first to a
 * row by y, then to a time by x, then to a component, edge or key frame.
 */
#include "editing/NLTrackLayout.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editing/NLTimeConverter.h"
#include "model/NLFilter.h"
#include "model/NLNInputFilter.h"
#include "model/NLParameter.h"
#include "model/NLQTFilter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"

namespace {

constexpr uint16_t kVideoTrack = 1;
constexpr uint16_t kSoundTrack = 2;

// Nearest edit points of a row around a time, the time itself included.
constexpr uint32_t kBoundaryForward = 61;
// Shares the bits 4, 8, 16 and 32 with the forward value; only the two lowest bits differ.
constexpr uint32_t kBoundaryBackward = 62;

// The value a key frame's handle is drawn at, when it holds one that can be
// read as a number.
bool KeyFrameValue(const NLKeyFrame* keyFrame, double* value) {
  // The size is checked before four bytes are copied out, and memcpy avoids relying on the
  // alignment of the parameter's data. On false the output is left untouched, so the caller's
  // starting value stands.
  const NLParameter* p = keyFrame ? keyFrame->GetValue() : nullptr;
  if (!p || !p->HasData() || p->GetDataSize() < 4) return false;
  if (p->GetType() == kParamFloat) {
    float f;
    std::memcpy(&f, p->GetData(), sizeof f);
    *value = f;
    return true;
  }
  if (p->GetType() == kParamLong) {
    int32_t n;
    std::memcpy(&n, p->GetData(), sizeof n);
    *value = n;
    return true;
  }
  return false;
}

}  // namespace

// The three pointers are kept but not owned, so what they point to must outlive the layout.
NLTrackLayout::NLTrackLayout(NLNInputFilter* composition, const NLTrackListGeometry* tracks,
                             const NLTimeConverter* converter)
    : composition_(composition), tracks_(tracks), converter_(converter) {}

// ---- rectangles ----

void NLTrackLayout::GetBaseBand(NLRect* rect, int32_t track, int32_t start, int32_t length) const {
  // Both edges are converted from times. Converting the length to a width instead would round
  // separately, and an item's right edge could miss the left edge of the item starting at that
  // time.
  rect->left = converter_->TimeToX(start);
  rect->right = converter_->TimeToX(start + length);
  rect->top = tracks_->GetTrackTop(track) + kMediaBandTop;
  rect->bottom = rect->top + kMediaBandHeight;
}

void NLTrackLayout::GetVideoTrackRect(NLRect* rect, int32_t track, int32_t start, int32_t length,
                                      int32_t rowKind) const {
  GetBaseBand(rect, track, start, length);
  // With the track's top at 100 the base band is 105 to 122. Kind 1 leaves it there, kind 3 moves
  // it to 139 to 156, and kind 4 stretches it to 105 to 156.
  if (rowKind == kViewRowKind) rowKind = tracks_->GetTrackHeightCount(track);
  if (rowKind == kThreeBandRow) {
    rect->bottom = rect->top + 3 * kMediaBandHeight;
    return;
  }
  rect->top += (rowKind - 1) * kMediaBandHeight;
  rect->bottom = rect->top + kMediaBandHeight;
}

// Only the bottom matters here, so the extent is empty. A video track goes through the view's row
// kind, which pushes the effect rows down when the media row is three bands tall.
int NLTrackLayout::MediaRowBottom(int32_t track) const {
  NLRect media;
  if (composition_->GetTrackType(track) == kVideoTrack)
    GetVideoTrackRect(&media, track, 0, 0, kViewRowKind);
  else
    GetBaseBand(&media, track, 0, 0);
  return media.bottom;
}

// On a sound track whose media row ends at 122, row 1 starts at 122 and row 2 covers 158 to 192.
// The left and right edges are set even when the result is false.
bool NLTrackLayout::GetFilterTrackRect(NLRect* rect, int32_t track, int32_t row, int32_t start,
                                       int32_t length) const {
  rect->left = converter_->TimeToX(start);
  rect->right = converter_->TimeToX(start + length);
  NLTrack* t = composition_->GetTrack(track);
  if (!t || t->IsCollapsed()) {
    rect->top = rect->bottom = -1;
    return false;
  }
  bool sound = t->GetType() == kSoundTrack;
  int height = sound ? kSoundEffectRowHeight : kEffectRowHeight;
  int pitch = sound ? kSoundEffectRowPitch : kEffectRowPitch;
  // The band's top plus the media row's height is the media row's bottom.
  rect->top = MediaRowBottom(track) + pitch * (row - 1);
  rect->bottom = rect->top + height;
  return true;
}

bool NLTrackLayout::GetTrackRowRect(NLRect* rect, int32_t track, int32_t row, int32_t start,
                                    int32_t length) const {
  if (row != 0) return GetFilterTrackRect(rect, track, row, start, length);
  if (!composition_->GetTrack(track)) {
    rect->left = converter_->TimeToX(start);
    rect->right = converter_->TimeToX(start + length);
    rect->top = rect->bottom = -1;
    return false;
  }
  if (composition_->GetTrackType(track) == kVideoTrack)
    GetVideoTrackRect(rect, track, start, length, kViewRowKind);
  else
    GetBaseBand(rect, track, start, length);
  return true;
}

void NLTrackLayout::GetKeyFrameRect(NLRect* rect, const NLRect& rowRect, int32_t time,
                                    const NLKeyFrame* keyFrame) const {
  int x = converter_->TimeToX(time);
  // The baseline lies 5 pixels above the row's bottom. On a row from 158 to 192, a value of 100
  // raises the handle by 13 pixels, from 187 to 174.
  int y = rowRect.bottom - 5;
  double value = 0;
  if (KeyFrameValue(keyFrame, &value)) {
    // 0..200 spans the row less 8 pixels; rounded so that the scale's
    // binary fraction cannot drop a pixel at the top.
    int height = rowRect.bottom - rowRect.top;
    y -= int(std::lround((height - 8) * value * 0.005));
  }
  *rect = NLRect{x - 4, y - 2, x + 5, y + 3};
}

bool NLTrackLayout::Locate(NLOMFObject* object, int32_t* track, int32_t* row,
                           NLComponent** placed) const {
  // Climbs until a component sits directly in a sequence that is one of the composition's rows. A
  // component in some other sequence does not end the search, so an object nested in a placed item
  // yields that item. The outputs are set only on success.
  for (NLOMFObject* o = object; o; o = o->GetOwner()) {
    auto* sequence = dynamic_cast<NLSequence*>(o->GetOwner());
    auto* component = dynamic_cast<NLComponent*>(o);
    if (!sequence || !component) continue;
    for (int32_t t = 1; t <= composition_->CountTracks(); ++t)
      for (int32_t r = 0; r <= composition_->GetTrackRowCount(t); ++r)
        if (composition_->GetTrackSequence(t, r) == sequence) {
          *track = t, *row = r, *placed = component;
          return true;
        }
  }
  return false;
}

bool NLTrackLayout::GetComponentRect(NLRect* rect, NLOMFObject* object) const {
  // A key frame's time counts from its effect's start, so the start is added before placing it.
  // The effect's own rectangle supplies the row, and a hidden effect therefore hides its key
  // frames.
  if (auto* keyFrame = dynamic_cast<NLKeyFrame*>(object)) {
    // Key frame -> its list -> the effect's list of lists -> the effect.
    NLOMFObject* list = keyFrame->GetOwner();
    NLOMFObject* lists = list ? list->GetOwner() : nullptr;
    auto* effect = dynamic_cast<NLFilter*>(lists ? lists->GetOwner() : nullptr);
    NLRect effectRect;
    if (!effect || !GetComponentRect(&effectRect, effect)) return false;
    int32_t start = 0, end = 0;
    effect->GetExtentInSequence(&start, &end);
    bool byValue = effect->ImplementsSelector(kKeyFramesByValue);
    GetKeyFrameRect(rect, effectRect, keyFrame->GetTime() + start, byValue ? keyFrame : nullptr);
    return true;
  }
  int32_t track = 0, row = 0;
  NLComponent* placed = nullptr;
  if (!Locate(object, &track, &row, &placed)) return false;
  // The whole extent: a clip's rectangle reaches under its transitions.
  int32_t start = 0, end = 0;
  placed->GetEffectiveExtent(&start, &end);
  return GetTrackRowRect(rect, track, row, start, end - start);
}

// ---- hit tests ----

bool NLTrackLayout::HitTestTrack(const NLPoint& point, int32_t* track, int32_t* row) const {
  *track = *row = -1;
  int32_t count = composition_->CountTracks();
  int32_t first = 0;
  // The bottom is excluded here so that a y where two tracks meet belongs to the lower one.
  for (int32_t t = 1; t <= count && !first; ++t) {
    int top = tracks_->GetTrackTop(t);
    if (point.y >= top && point.y < top + tracks_->GetTrackHeight(t)) first = t;
  }
  if (!first) return false;
  for (int32_t t = first; t <= count; ++t) {
    for (int32_t r = 0; r <= composition_->GetTrackRowCount(t); ++r) {
      NLRect rect;
      // The result must be tested as well as y, because a hidden row has top and bottom -1. Where
      // the media row's bottom equals the first effect row's top, the media row wins by coming
      // first.
      if (GetTrackRowRect(&rect, t, r, 0, 0) && point.y >= rect.top && point.y <= rect.bottom) {
        *track = t, *row = r;
        return true;
      }
    }
  }
  return false;
}

NLSequence* NLTrackLayout::RowAt(const NLPoint& point, int32_t* track, int32_t* row) const {
  if (!HitTestTrack(point, track, row)) return nullptr;
  return composition_->GetTrackSequence(*track, *row);
}

NLComponent* NLTrackLayout::HitTestComponent(const NLPoint& point) const {
  int32_t track = 0, row = 0;
  NLSequence* sequence = RowAt(point, &track, &row);
  NLComponent* here =
      sequence ? sequence->GetComponentAtTime(converter_->XToTime(point.x)) : nullptr;
  // The time alone does not prove a hit: x 0 is clamped to time 0, although an item starting there
  // begins at x 6. The rectangle test below rejects such points.
  if (!here) return nullptr;
  NLRect rect;
  if (auto* transition = dynamic_cast<NLTransition*>(here)) {
    // Both clips can reach under the transition and hold the point; the outgoing one is tried
    // first and wins.
    for (NLComponent* clip : {transition->GetOutgoingClip(), transition->GetIncomingClip()})
      if (clip && GetComponentRect(&rect, clip) && rect.Contains(point)) return clip;
    return nullptr;
  }
  return GetComponentRect(&rect, here) && rect.Contains(point) ? here : nullptr;
}

bool NLTrackLayout::HitTestEdge(const NLPoint& point, NLComponent** before, NLComponent** after,
                                int32_t* time) const {
  *before = *after = nullptr;
  *time = -1;
  int32_t track = 0, row = 0;
  NLSequence* sequence = RowAt(point, &track, &row);
  if (!sequence) return false;
  NLComponent* c = sequence->GetComponentAtTime(converter_->XToTime(point.x));
  if (!c) c = sequence->GetLastComponent();
  if (!c) return false;
  int32_t start = 0, end = 0;
  sequence->GetExtent(c, &start, &end);
  // The start is tested first, so on an item only a few pixels wide, where both edges are near,
  // the start is reported.
  if (std::abs(point.x - converter_->TimeToX(start)) <= kEdgeDistance) {
    *before = sequence->GetPreviousComponent(c);
    *after = c;
    *time = start;
    return true;
  }
  if (std::abs(point.x - converter_->TimeToX(end)) <= kEdgeDistance) {
    *before = c;
    *after = sequence->GetNextComponent(c);
    *time = end;
    return true;
  }
  return false;
}

bool NLTrackLayout::HitTestComponentBoundary(const NLPoint& point, int32_t* time) const {
  *time = -1;
  int32_t track = 0, row = 0;
  NLSequence* sequence = RowAt(point, &track, &row);
  // The track exists here, since RowAt reports only rows whose track was found.
  if (!sequence || row != 0 || !composition_->GetTrack(track)->IsPatched()) return false;
  int32_t at = converter_->XToTime(point.x);
  auto distance = [&](int32_t edit) {
    return edit == -1 ? -1 : std::abs(point.x - converter_->TimeToX(edit));
  };
  int32_t later = sequence->FindEditPoint(at, kBoundaryForward);
  int32_t earlier = sequence->FindEditPoint(at, kBoundaryBackward);
  int dLater = distance(later), dEarlier = distance(earlier);
  bool laterNear = dLater != -1 && dLater <= kEdgeDistance;
  bool earlierNear = dEarlier != -1 && dEarlier <= kEdgeDistance;
  int32_t edit = -1;
  // On equal distances the earlier edit point wins, because the later one must be strictly nearer.
  if (laterNear && earlierNear)
    edit = dLater < dEarlier ? later : earlier;
  else if (laterNear)
    edit = later;
  else if (earlierNear)
    edit = earlier;
  if (edit == -1) return false;
  NLComponent *outgoing = nullptr, *incoming = nullptr;
  // The neighbour search takes the time by pointer, so it gets a copy and the edit point is
  // reported as found.
  int32_t probe = edit;
  sequence->GetEditNeighbours(&probe, &outgoing, &incoming);
  if (!outgoing && !incoming) return false;
  *time = edit;
  return true;
}

NLKeyFrame* NLTrackLayout::HitTestKeyFrame(const NLPoint& point, NLFilter* effect) const {
  if (!effect || dynamic_cast<NLFillerFilter*>(effect) || dynamic_cast<NLQTOneInputFilter*>(effect))
    return nullptr;
  NLComplexParamList* lists = effect->GetParameters();
  if (!lists) return nullptr;
  bool byValue = effect->ImplementsSelector(kKeyFramesByValue);
  // Effects drawn by value are tested against their second list, others against the first. The
  // placement below matches GetComponentRect and must stay in step with it.
  NLKeyFrameList* list = lists->Get(byValue ? 2 : 1);
  NLRect effectRect;
  if (!list || !GetComponentRect(&effectRect, effect)) return nullptr;
  int32_t start = 0, end = 0;
  effect->GetExtentInSequence(&start, &end);
  // Handles span x - 4 to x + 5, so close key frames overlap; counting down lets the later one
  // win.
  for (int32_t k = list->Count(); k >= 1; --k) {
    NLKeyFrame* keyFrame = list->Get(k);
    NLRect handle;
    GetKeyFrameRect(&handle, effectRect, keyFrame->GetTime() + start, byValue ? keyFrame : nullptr);
    if (handle.Contains(point)) return keyFrame;
  }
  return nullptr;
}
