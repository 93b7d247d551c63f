#pragma once
// The timeline's geometry: the rectangles of tracks, effect rows, components
// and key frames, and the hit tests of the mouse handlers. x comes from the
// time converter; the y of each track and its height come from the track
// list view. Rectangles are inclusive on all sides.
//
// Within a track, the media band starts 5 pixels below the track's top and
// is 17 pixels tall (a video track may show it up to three bands tall); the
// effect rows are stacked below the media row, 34 pixels tall at a 36-pixel
// pitch on sound tracks and 17 at a 19-pixel pitch on the others. A
// collapsed track hides its effect rows.
#include <cstdint>

class NLComponent;
class NLFilter;
class NLKeyFrame;
class NLNInputFilter;
class NLOMFObject;
class NLSequence;
class NLTimeConverter;

struct NLPoint {
  int x = 0, y = 0;
};

struct NLRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(const NLPoint& p) const {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
  }
  bool operator==(const NLRect&) const = default;
};

// The timeline's vertical placement of the tracks, which the track list
// view decides.
class NLTrackListGeometry {
 public:
  virtual ~NLTrackListGeometry() = default;
  // The y of the track's top: the heights of the tracks above it summed.
  virtual int GetTrackTop(int32_t track) const = 0;
  virtual int GetTrackHeight(int32_t track) const = 0;
  // How the view shows the media row of a video track, as the row kind of
  // NLTrackLayout::GetVideoTrackRect: 1 one band, 4 three bands tall.
  virtual int32_t GetTrackHeightCount(int32_t track) const { return 1; }
};

class NLTrackLayout {
 public:
  static constexpr int kEdgeDistance = 5;
  static constexpr int kMediaBandTop = 5;
  static constexpr int kMediaBandHeight = 17;
  static constexpr int kEffectRowHeight = 17;
  static constexpr int kEffectRowPitch = 19;
  static constexpr int kSoundEffectRowHeight = 34;
  static constexpr int kSoundEffectRowPitch = 36;
  static constexpr int32_t kThreeBandRow = 4;  // row kind of a media row three bands tall
  static constexpr int32_t kViewRowKind = -1;  // row kind: as the view shows the track
  // Effects answering this capability draw their key frames by value.
  static constexpr int32_t kKeyFramesByValue = 20008;

  NLTrackLayout(NLNInputFilter* composition, const NLTrackListGeometry* tracks,
                const NLTimeConverter* converter);

  // The media band of the track over [start, start + length).
  void GetBaseBand(NLRect* rect, int32_t track, int32_t start, int32_t length) const;
  // rowKind kViewRowKind: the view's height count of the track; 4: three
  // bands tall; n: the band moved down to band n.
  void GetVideoTrackRect(NLRect* rect, int32_t track, int32_t start, int32_t length,
                         int32_t rowKind) const;
  // Effect row `row` (from 1). False, top and bottom -1, for a collapsed
  // track or one the composition does not have.
  bool GetFilterTrackRect(NLRect* rect, int32_t track, int32_t row, int32_t start,
                          int32_t length) const;
  // Row 0 is the media row (video tracks through GetVideoTrackRect), any
  // other an effect row.
  bool GetTrackRowRect(NLRect* rect, int32_t track, int32_t row, int32_t start,
                       int32_t length) const;
  // The handle of a key frame at a time of the composition on a row; with
  // a key frame its value (0..200 over the row's height) places it, without
  // one it sits on the row's baseline.
  void GetKeyFrameRect(NLRect* rect, const NLRect& rowRect, int32_t time,
                       const NLKeyFrame* keyFrame) const;
  // A clip, transition or effect (over its extent on its row), or a key
  // frame of an effect. False when it is not on a shown row of the
  // composition.
  bool GetComponentRect(NLRect* rect, NLOMFObject* object) const;

  // The track (from 1) and row whose rectangle holds the point's y; false,
  // -1 and -1, when none does.
  bool HitTestTrack(const NLPoint& point, int32_t* track, int32_t* row) const;
  // The component under the point; at a transition, the outgoing or the
  // incoming clip. Null when none.
  NLComponent* HitTestComponent(const NLPoint& point) const;
  // An edge within kEdgeDistance of the point: of the component under the
  // point, or of the row's last one past its end. Its start gives
  // (previous, component, start), its end (component, next, end).
  bool HitTestEdge(const NLPoint& point, NLComponent** before, NLComponent** after,
                   int32_t* time) const;
  // A trimmable edit point of a media row near the point: on a patched
  // track, within kEdgeDistance, with a component on one side at least.
  // False and -1 when none.
  bool HitTestComponentBoundary(const NLPoint& point, int32_t* time) const;
  // The key frame of the effect whose handle holds the point; the later key
  // frame wins. Filler and movie-layer one-input effects have none.
  NLKeyFrame* HitTestKeyFrame(const NLPoint& point, NLFilter* effect) const;

 private:
  // The row the object lies on, through its owners: the track, the row and
  // the component placed on that row (the object or one holding it).
  bool Locate(NLOMFObject* object, int32_t* track, int32_t* row, NLComponent** placed) const;
  NLSequence* RowAt(const NLPoint& point, int32_t* track, int32_t* row) const;
  int MediaRowBottom(int32_t track) const;

  NLNInputFilter* composition_;
  const NLTrackListGeometry* tracks_;
  const NLTimeConverter* converter_;
};
