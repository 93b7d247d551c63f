/*
 * Finds what a point in the monitor window hits and turns the movement of a trim drag into values,
 * working from numbers alone. PressAt tries the areas in a fixed order and returns at the first
 * hit, so an earlier test wins where areas overlap, and a miss gives kind kNone. The press tests
 * keep no state, while the two Begin methods store the numbers that later moves are measured
 * against.
 */
#include "monitor/MonitorPointer.h"

#include <algorithm>
#include <cmath>

#include "app/base/TransportCommands.h"
#include "monitor/MonitorLayout.h"

using namespace monitorlayout;

bool MonitorPointer::PaneShown(int mode, int pane) {
  return mode == 1 || (mode == 3 && pane == 1);
}

MonitorPress MonitorPointer::TransportAt(int mode, int w, int h, QPoint at) {
  MonitorPress press;
  for (int pane : {1, 3}) {
    if (!PaneShown(mode, pane)) continue;
    for (int i = 0; i < 16; ++i) {
      // The index picks both the rectangle and the command, so the order of kTransportCommands
      // must match the layout's buttons.
      const QRect button = TransportButtonRect(pane, pane == 1 ? 0 : w, w, h, i);
      if (!button.contains(at)) continue;
      press.kind = MonitorPress::kTransport;
      press.pane = pane;
      press.command = kTransportCommands[i];
      press.rect = button;
      return press;
    }
  }
  return press;
}

MonitorPress MonitorPointer::PressAt(const MonitorPressContext& c, QPoint at) {
  MonitorPress press;
  const int w = c.w, h = c.h, mode = c.mode;
  if ((mode == 1 || mode == 3) && c.source && HistoryRect(w, h).contains(at)) {
    press.kind = MonitorPress::kHistory;
    press.rect = HistoryRect(w, h);
    return press;
  }
  if (const MonitorPress button = TransportAt(mode, w, h, at); button.kind != MonitorPress::kNone)
    return button;
  for (int pane : {1, 3}) {
    if (!PaneShown(mode, pane) || !(pane == 1 ? c.sourceMovie : c.programMovie)) continue;
    const QRect track = PaneSliderRect(pane == 1 ? 0 : w, w, h);
    // The hit area is 4 pixels larger all round, but the press carries the bare track, since the
    // window maps x to a frame over it.
    if (!track.adjusted(-4, -4, 4, 4).contains(at)) continue;
    press.kind = MonitorPress::kPaneSlider;
    press.pane = pane;
    press.rect = track;
    return press;
  }
  const bool inPictures = at.y() >= kPictureTop && at.y() < kPictureTop + h && at.x() >= 0 && at.x() < 2 * w;
  if (mode == 1) {
    if (inPictures) {
      press.kind = MonitorPress::kPicture;
      press.pane = at.x() < w ? 1 : 3;
    }
    return press;
  }
  if (mode == 3) {
    if (c.effectDisplay && inPictures && at.x() >= w) {
      press.kind = MonitorPress::kEffectPreview;
      press.local = QPoint(at.x() - w, at.y() - kPictureTop);
    }
    return press;
  }
  if (mode != 2 || !c.trimDisplay) return press;
  for (const TrimButton& b : kTrimButtons) {
    if (!TrimButtonRect(b, w, h).contains(at)) continue;
    press.kind = MonitorPress::kTrimButton;
    press.command = b.command;
    return press;
  }
  // A side's slider: outgoing (A) or incoming (B).
  const QRect sliderA = TrimSliderRect(0, w, h), sliderB = TrimSliderRect(w, w, h);
  // Only the height is widened here, so a press beside a track's end misses it.
  const bool onA = sliderA.adjusted(0, -4, 0, 4).contains(at), onB = sliderB.adjusted(0, -4, 0, 4).contains(at);
  if (onA || onB) {
    press.kind = MonitorPress::kTrimSlider;
    press.pane = onB ? 4 : 5;
    press.rect = onB ? sliderB : sliderA;
    return press;
  }
  if (!inPictures) return press;
  press.kind = MonitorPress::kTrimPicture;
  press.pane = at.x() < w ? 5 : 4;
  press.local = QPoint(at.x() - (at.x() < w ? 0 : w), at.y() - kPictureTop);
  return press;
}

void MonitorPointer::BeginTrimSlider(int pane, int pressX, int32_t reference, int32_t low, int32_t high,
                                     int trackWidth) {
  pane_ = pane;
  slider_ = true;
  pressX_ = pressX;
  start_ = reference;
  // A range of 0 to 300 on a 150 pixel track gives 2 a pixel. The max avoids a division by zero.
  scale_ = double(high - low) / std::max(1, trackWidth);
}

void MonitorPointer::BeginTrimPicture(int pane, int origin) {
  pane_ = pane;
  slider_ = false;
  origin_ = origin;
}

int32_t MonitorPointer::SliderValueAt(int x) const {
  // With that scale and a reference of 50, a point 10 pixels right of the press gives 70. The
  // result is not held to the range here.
  return start_ + static_cast<int32_t>(std::lround((x - pressX_) * scale_));
}
