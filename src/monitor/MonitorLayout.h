#pragma once
// Where the monitor window's parts sit, for its drawing and for its input
// alike: the pictures' top, the panes' sliders and transport buttons, trim
// mode's buttons and the source pane's history box; and the readouts' text
// of a composition's frame.
#include <QRect>
#include <cstdint>
#include <string>

class CMovieInfo;
class NLNInputFilter;

namespace monitorlayout {

constexpr int kPictureTop = 21;

std::string FrameText(int32_t frame, const NLNInputFilter* composition);

QRect PaneSliderRect(int x, int w, int h);
QRect TrimSliderRect(int x, int w, int h);
int32_t SliderFrameAt(const CMovieInfo& info, const QRect& track, int x);

// A trim button: its command, its place from the bottom right corner of
// pane A's picture, its label.
struct TrimButton {
  long command;
  int x, y;
  const char* label;
};
extern const TrimButton kTrimButtons[10];
QRect TrimButtonRect(const TrimButton& b, int w, int h);

extern const long kTransportCommands[16];
QRect TransportButtonRect(int paneId, int x, int w, int h, int i);

QRect HistoryRect(int w, int h);

}  // namespace monitorlayout
