#pragma once
// In trim mode a press on an edit of a media row picks trim points: a plain
// press makes it the only one, Shift or Ctrl adds it or, when the row's
// point is already there, takes it away.
#include <cstdint>

#include "editing/NLTrackLayout.h"

class NLSequencer;

class CTrimHandler {
 public:
  static constexpr int32_t kTrimMonitorMode = 2;

  CTrimHandler(NLSequencer* sequencer, const NLTrackLayout* layout)
      : sequencer_(sequencer), layout_(layout) {}

  // Whether the press at a document point on (track, row) was taken.
  bool OnMouseDown(NLPoint point, int32_t track, int32_t row, int32_t monitorMode);
  // Whether the trim cursor shows at the point.
  bool WantsCursor(NLPoint point, int32_t monitorMode) const;
  // The rectangle of a trim point's mark: 6 pixels either side of the
  // edit, from 8 above to 9 below the media row's middle.
  bool GetTrimMarkRect(int32_t track, int32_t time, NLRect* rect) const;

 private:
  NLSequencer* sequencer_;
  const NLTrackLayout* layout_;
};
