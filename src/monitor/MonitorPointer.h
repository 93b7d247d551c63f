#pragma once
// The monitor window's pointer, apart from the window: what a press lands
// on in each display mode, and the trim drags it begins (a trim slider's
// value, a trim picture's pointer). The window asks and does what it is
// told; a test drives it with points alone.
#include <QPoint>
#include <QRect>
#include <cstdint>

// What the window shows at the press.
struct MonitorPressContext {
  int mode = 1;  // 1 the source and program panes, 2 trim, 3 effect
  int w = 0, h = 0;  // a pane's picture
  bool source = false;  // the source pane is there (its history box)
  // The panes show a movie (their sliders take presses).
  bool sourceMovie = false, programMovie = false;
  bool effectDisplay = false;  // effect mode's preview is there
  bool trimDisplay = false;    // trim mode's display is there
};

// What a press lands on. Panes: 1 source, 3 program; in trim mode 5 the
// outgoing (A, left) side, 4 the incoming (B, right) side.
struct MonitorPress {
  enum Kind {
    kNone,
    kHistory,        // the source pane's history box (rect)
    kTransport,      // a pane's transport button: pane, command, rect
    kPaneSlider,     // a movie pane's slider: pane, rect (its track)
    kPicture,        // a pane's picture in the monitors: pane
    kEffectPreview,  // effect mode's preview: local (in the picture)
    kTrimButton,     // a trim button: command
    kTrimSlider,     // a trim slider: pane, rect (its track)
    kTrimPicture,    // a trim picture: pane, local (x from the picture's left)
  };
  Kind kind = kNone;
  int pane = 0;
  long command = 0;
  QRect rect;
  QPoint local;
};

class MonitorPointer {
 public:
  static MonitorPress PressAt(const MonitorPressContext& context, QPoint at);
  // The transport button at a point, of the panes shown (kNone when none).
  static MonitorPress TransportAt(int mode, int w, int h, QPoint at);
  // Whether the mode shows a pane's transport buttons and slider: both
  // panes' in the monitors, the source pane's beside effect mode's preview.
  static bool PaneShown(int mode, int pane);

  // A trim slider's drag from a press at pressX: the slider's value moves
  // from reference by the range over the track's width.
  void BeginTrimSlider(int pane, int pressX, int32_t reference, int32_t low, int32_t high,
                       int trackWidth);
  // A trim picture's drag; x counted from the picture's left at origin.
  void BeginTrimPicture(int pane, int origin);
  void EndTrimDrag() { pane_ = 0, slider_ = false; }

  int DragPane() const { return pane_; }  // 0 while no trim drag
  bool SliderDrag() const { return pane_ != 0 && slider_; }
  int32_t SliderValueAt(int x) const;
  int PictureX(int x) const { return x - origin_; }

 private:
  int pane_ = 0;
  bool slider_ = false;
  int origin_ = 0;
  int pressX_ = 0;
  int32_t start_ = 0;
  double scale_ = 1;
};
