/*
 * Paints the time ruler from top to bottom and answers where the marks are and what a press or
 * hover means. Marks and current time are read from the sequencer at each call and turned into
 * pixels by the converter, so a zoom or a moved mark needs a repaint but no update here. The time
 * indicator is painted last and covers the other bands.
 */
#include "sequencer/TimeRulerModel.h"

#include <algorithm>

#include "editing/NLSequencer.h"
#include "editing/NLSequencerTimeConverter.h"
#include "foundation/TimeValue.h"
#include "sequencer/TrackListModel.h"
#include "ui/CDC.h"
#include "ui/CGdiObject.h"
#include "ui/GdiConstants.h"

namespace seq {

namespace {
constexpr COLORREF kRulerBackground = RGB(212, 208, 200);
constexpr COLORREF kRulerText = RGB(0, 0, 0);
}  // namespace

TimeRulerModel::TimeRulerModel(NLSequencer* sequencer, NLSequencerTimeConverter* converter)
    : sequencer_(sequencer), converter_(converter) {}

// An unset mark is negative and answers -100, left of the document. Classify also passes whether
// each mark is set, so this value need not be recognised.
int TimeRulerModel::MarkInX() const {
  int32_t in = sequencer_->GetMarkIn();
  return in < 0 ? -100 : converter_->TimeToPixel(in);
}

int TimeRulerModel::MarkOutX() const {
  int32_t out = sequencer_->GetMarkOut();
  return out < 0 ? -100 : converter_->TimeToPixel(out) - 3;
}

RulerPress TimeRulerModel::Classify(CPoint p, RulerKeys keys) const {
  return ClassifyRulerPress(p.x, p.y, keys, MarkInX(), MarkOutX(), sequencer_->GetMarkIn() >= 0,
                            sequencer_->GetMarkOut() >= 0);
}

// Exactly one modifier picks a zoom cursor: Ctrl and Shift together give 0, as does a point in the
// marks bar.
unsigned TimeRulerModel::CursorFor(CPoint p, RulerKeys keys) {
  if (p.y >= kRulerMarksTop) return 0;
  if (keys.ctrl && !keys.shift && !keys.alt) return 21500;
  if (keys.shift && !keys.ctrl && !keys.alt) return 21501;
  return 0;
}

void TimeRulerModel::Paint(CDC& dc, const CRect& clip) const {
  if (clip.top < kRulerLineY)
    dc.FillSolidRect(CRect(clip.left, clip.top, clip.right, std::min<int>(clip.bottom, kRulerLineY)),
                     kRulerBackground);
  dc.FillSolidRect(CRect(clip.left, kRulerLineY, clip.right, kRulerLineY + 1), kRulerText);
  if (clip.top < kRulerLineY && clip.bottom >= 16) {
    for (const RulerTick& t : RulerTicks(*converter_, std::max<int>(clip.left, kLeftMargin), clip.right))
      dc.FillSolidRect(CRect(t.x, kRulerLineY - t.length, t.x + 1, kRulerLineY), kRulerText);
  }
  if (clip.top < 17) {
    // Half the width of a label's box: an interval of 5 at 4 pixels a step gives 20 pixels on each
    // side of the label's x.
    int s = converter_->GetInterval(3) * converter_->GetPixelsPerStep();
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    // Centres the text in the 16 pixel band: a height of 12 starts at 2, and a font taller than
    // the band starts at 0.
    int top = metrics.tmHeight > 16 ? 0 : (16 - metrics.tmHeight) / 2;
    int oldMode = dc.SetBkMode(TRANSPARENT);
    COLORREF oldColor = dc.SetTextColor(kRulerText);
    for (const RulerLabel& l : RulerLabels(*converter_, clip.left, clip.right)) {
      // The text comes back with its length in byte 0 and its characters from byte 1.
      unsigned char text[64] = {};
      FramesToTimecodeText(l.time, text, short(converter_->GetFramesPerSecond()), dropFrame_);
      CRect box(l.x - s, top, l.x + s, 16);
      dc.DrawText(std::string(reinterpret_cast<char*>(text + 1), text[0]), &box,
                  DT_CENTER | DT_SINGLELINE | DT_NOCLIP);
    }
    dc.SetTextColor(oldColor);
    dc.SetBkMode(oldMode);
  }
  if (clip.bottom > kRulerMarksTop) {
    int right = std::max<int>(clip.right, documentWidth_);
    dc.FillSolidRect(CRect(clip.left, kRulerMarksTop, right, kRulerMarksBottom + 1), kRulerBackground);
    bool both = sequencer_->GetMarkIn() >= 0 && sequencer_->GetMarkOut() >= 0;
    int inX = MarkInX(), outX = MarkOutX();
    if (both) {
      // With the in mark at 100 and the out time at pixel 102, outX is 99 and 104 > 100, so 100 to
      // 103 turns black. With the out time at 110, outX is 107 and the range fill runs from 102 to
      // 109.
      if (inX + 4 > outX + 1) {
        // Touching marks overlap in black.
        dc.FillSolidRect(CRect(inX, kRulerMarksTop, outX + 4, kRulerMarksBottom + 1), RGB(0, 0, 0));
      } else {
        dc.FillSolidRect(CRect(inX + 2, kRulerMarksTop, outX + 2, kRulerMarksBottom + 1), kMarkedRangeColor);
      }
    }
    if (sequencer_->GetMarkIn() >= 0) PaintMarkIndicator(dc, inX);
    if (sequencer_->GetMarkOut() >= 0) PaintMarkIndicator(dc, outX);
  }
  PaintTimeIndicator(dc);
}

void TimeRulerModel::PaintMarkIndicator(CDC& dc, int x) const {
  // An eight-point bracket within 0..8 of the mark's x.
  CPoint points[8] = {{x, kRulerMarksTop},     {x + 4, kRulerMarksTop}, {x + 4, kRulerMarksTop + 2},
                      {x + 2, kRulerMarksTop + 2}, {x + 2, kRulerMarksTop + 6}, {x + 4, kRulerMarksTop + 6},
                      {x + 4, kRulerMarksTop + 8}, {x, kRulerMarksTop + 8}};
  CBrush black(RGB(0, 0, 0));
  CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
  CBrush* oldBrush = dc.SelectObject(&black);
  CPen* oldPen = dc.SelectObject(&pen);
  dc.Polygon(points, 8);
  // The pen and brush are locals, so the old ones go back before these are destroyed.
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
}

void TimeRulerModel::PaintTimeIndicator(CDC& dc) const {
  int x = converter_->TimeToPixel(sequencer_->GetCurrentTime());
  // The triangle (0,0) (6,6) (5,6) (11,0) with its hot spot 5 pixels in.
  CPoint points[4] = {{x - 5, 0}, {x + 1, 6}, {x, 6}, {x + 6, 0}};
  CBrush black(RGB(0, 0, 0));
  CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
  CBrush* oldBrush = dc.SelectObject(&black);
  CPen* oldPen = dc.SelectObject(&pen);
  dc.Polygon(points, 4);
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
  // The line starts at the triangle's tip and crosses the marks bar down to the ruler's bottom.
  dc.FillSolidRect(CRect(x, 6, x + 1, kRulerHeight), kPlayHeadColor);
}

}  // namespace seq
