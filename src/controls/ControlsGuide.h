#pragma once
// What the controls window says when it shows no pages (what is selected
// and where its controls are), and where it opens the first time: the
// place in reach that covers the least of the program's windows, the
// monitor's picture least of all.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <string>
#include <vector>

class NLSequencer;

namespace controls {

// The text for the timeline's selection (null: no project).
std::string ControlsHint(NLSequencer* sequencer);

struct CoveredWindow {
  QRect rect;      // global
  int weight = 1;  // what covering one pixel of it costs
};
// The top left of a window of `size` inside `area` that covers the
// weighted windows least; of equal places, the one furthest right, then
// the highest.
QPoint ChooseControlsPlace(const QSize& size, const QRect& area,
                           const std::vector<CoveredWindow>& windows);

}  // namespace controls
