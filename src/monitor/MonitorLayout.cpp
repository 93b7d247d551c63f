#include "monitor/MonitorLayout.h"

#include <algorithm>
#include <cmath>

#include "app/base/TransportCommands.h"
#include "model/NLNInputFilter.h"
#include "monitor/CMovieInfo.h"
#include "monitor/CMovieMonitor.h"

namespace monitorlayout {

// A frame count of the composition as the readouts show it, at its rate.
std::string FrameText(int32_t frame, const NLNInputFilter* composition) {
  const EditRate rate = composition ? composition->GetEditRate() : EditRate{};
  return TimecodeReadout(frame, TimecodeBaseOf(rate.numerator, rate.denominator));
}

// A pane's slider track under its picture (trim mode's sliders stand in
// the same place).
QRect PaneSliderRect(int x, int w, int h) { return QRect(x + 6, kPictureTop + h + 10, w - 12, 8); }
QRect TrimSliderRect(int x, int w, int h) { return PaneSliderRect(x, w, h); }

// The frame of a movie pane whose slider track is `track` at a pointer x.
int32_t SliderFrameAt(const CMovieInfo& info, const QRect& track, int x) {
  const int32_t span = std::max(1, info.Last() - info.First());
  const double along = double(std::clamp(x - track.left(), 0, track.width())) / std::max(1, track.width());
  return std::clamp(info.First() + int32_t(std::lround(along * span)), info.First(), info.Last());
}

// The trim buttons (24 x 22, placed from the bottom right corner of pane
// A's picture, 37 pixels below it).
const TrimButton kTrimButtons[10] = {
    {32855, -220, 0, "|<"}, {32856, -197, 0, ">|"}, {32864, -164, 0, "<>"},
    {32857, -46, 30, "-10"}, {32858, -23, 30, "-1"}, {32859, 0, 30, "+1"},
    {32860, 23, 30, "+10"},  {32861, -35, 60, "O"},   {32863, -12, 60, "R"},
    {32862, 11, 60, "I"},
};

QRect TrimButtonRect(const TrimButton& b, int w, int h) {
  return QRect(w + b.x, kPictureTop + h + 37 + b.y, 24, 22);
}

// Transport button i (0..15) of a pane at x of width w.
const long kTransportCommands[16] = {
    kCmdPaneSpecific, kCmdPlay,     kCmdPlayInToOut, kCmdPlayToNextMark,
    kCmdBack10,       kCmdBack1,    kCmdForward1,    kCmdForward10,
    kCmdLoop,         kCmdGoToIn,   kCmdGoToOut,     kCmdClearIn,
    kCmdMarkIn,       kCmdMarkOut,  kCmdClearOut,    kCmdClearMarks};
QRect TransportButtonRect(int paneId, int x, int w, int h, int i) {
  static const int kOffsets[8] = {0, 27, 50, 73, 96, 119, 142, 165};
  const int x0 = paneId == 1 ? x + 6 : x + w - 195;
  return QRect(x0 + kOffsets[i % 8], kPictureTop + h + 17 + 6 + (i / 8) * 27, 22, 22);
}

// The source pane's history box: the selected clip's name, beside the
// transport buttons.
QRect HistoryRect(int w, int h) { return QRect(200, kPictureTop + h + 10 + 8 + 6, w - 206, 20); }

}  // namespace monitorlayout
