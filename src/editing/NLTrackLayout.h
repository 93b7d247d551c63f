#pragma once
// The timeline's geometry: the rectangles of tracks, effect rows, components
// and key frames, and the hit tests of the mouse handlers. Rectangles are
// inclusive on all sides.
//
// (Declared for the sequencer; filled in with the timeline's track list.)
#include <cstdint>

class NLNInputFilter;
class NLComponent;
class NLTimeConverter;

struct NLRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The timeline's vertical placement of the tracks, which the track list
// view decides.
class NLTrackListGeometry {
 public:
  virtual ~NLTrackListGeometry() = default;
  virtual int GetTrackTop(int32_t track) const = 0;
  virtual int GetTrackHeight(int32_t track) const = 0;
};

class NLTrackLayout {
 public:
  static constexpr int kEdgeDistance = 5;
  static constexpr int kMediaBandTop = 5;
  static constexpr int kMediaBandHeight = 17;

  NLTrackLayout(NLNInputFilter* composition, const NLTrackListGeometry* tracks,
                const NLTimeConverter* converter);

  NLRect GetVideoTrackRect(int32_t track, int32_t rowKind) const;
  NLRect GetFilterTrackRect(int32_t track, int32_t row) const;
  NLRect GetComponentRect(int32_t track, int32_t row, const NLComponent* component) const;
  int32_t HitTestTrack(int y, int32_t* row) const;

 private:
  NLNInputFilter* composition_;
  const NLTrackListGeometry* tracks_;
  const NLTimeConverter* converter_;
};
