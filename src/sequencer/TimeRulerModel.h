#pragma once
// The time ruler's logic: ticks and timecode labels in the upper band, the
// line under them, the marks bar with the marked range and the mark
// indicators, the current-time indicator; and the classification of a
// press (see ClassifyRulerPress). The ruler follows the track list's
// horizontal scrolling, so everything is in document coordinates.
#include <cstdint>

#include "sequencer/SequencerGeometry.h"
#include "ui/UiTypes.h"

class CDC;
class NLSequencer;
class NLSequencerTimeConverter;

namespace seq {

constexpr int kRulerHeight = 31;

class TimeRulerModel {
 public:
  TimeRulerModel(NLSequencer* sequencer, NLSequencerTimeConverter* converter);

  void SetDropFrame(bool dropFrame) { dropFrame_ = dropFrame; }
  void SetDocumentWidth(int width) { documentWidth_ = width; }
  // Mark indicators: in at TimeToPixel(in), out at TimeToPixel(out) - 3.
  int MarkInX() const;
  int MarkOutX() const;
  RulerPress Classify(CPoint point, RulerKeys keys) const;
  // The zoom cursor of a hover: 21500 in (Ctrl), 21501 out (Shift), 0 arrow.
  static unsigned CursorFor(CPoint point, RulerKeys keys);

  // Labels are drawn only when the clip box reaches into the upper band.
  void Paint(CDC& dc, const CRect& clip) const;

 private:
  void PaintMarkIndicator(CDC& dc, int x) const;
  void PaintTimeIndicator(CDC& dc) const;

  NLSequencer* sequencer_;
  NLSequencerTimeConverter* converter_;
  bool dropFrame_ = false;
  int documentWidth_ = 0;
};

}  // namespace seq
