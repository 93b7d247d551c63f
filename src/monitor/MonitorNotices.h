#pragma once
// The notices of the monitor window's panes, sliders, trim pictures and
// sound monitor. The display mode change, which windows outside the
// monitor follow, is named with the monitor's hooks in the shell
// (app/MonitorHooks.h).
#include <cstdint>

enum MonitorNotice : long {
  kNoticeSliderIncoming = 1001,     // a trim slider moved; info: const TrimSliderNotice*
  kNoticeSliderOutgoing = 1002,     // info: const TrimSliderNotice*
  kNoticeActivatePane = 1200,       // info: const ActivatePaneNotice*
  kNoticeTrimDragBegin = 1300,      // an interactive trim; info: const TrimDragBeginNotice*
  kNoticeTrimDragStep = 1301,       // info: const TrimDragStepNotice*
  kNoticeTrimDragEnd = 1302,        //
  kNoticeTrimDragCancel = 1303,     //
  kNoticeSoundZoom = 8800,          // the sound monitor's zoom changed
  kNoticePaneFrame = 77520101,      // info: const PaneFrameNotice*
  kNoticePaneMarks = 77520104,      // info: const PaneMarksNotice*
  kNoticeSliderFrame = 77520105,    // info: const PaneFrameNotice*
  kNoticeSourceShown = 77520107,    // a movie or clip shown in the source pane
  kNoticeSourceCleared = 77520108,  // the source pane shows nothing
  kNoticePlayingFrame = 77520109,   // info: const PaneFrameNotice*
  kNoticeSliderMarks = 77520110,    // info: const PaneMarksNotice*
};

// A pane's current frame.
struct PaneFrameNotice {
  int32_t frame = 0;
};

// A pane's marks; -1 for a mark that is not set.
struct PaneMarksNotice {
  int32_t in = -1;
  int32_t out = -1;
};

// A pane asks to be made the active one, and whether it takes the focus.
struct ActivatePaneNotice {
  bool focus = false;
};

// A trim slider's new value.
struct TrimSliderNotice {
  int32_t value = 0;
};

// Which trim slider a slider drag starts on (kNoticeSliderIncoming or
// kNoticeSliderOutgoing).
struct TrimSliderDragNotice {
  long slider = kNoticeSliderOutgoing;
};

// An interactive trim starts on a side (the trim display's kTrimIncoming or
// kTrimOutgoing), then moves by a number of frames.
struct TrimDragBeginNotice {
  int32_t side = 0;
};
struct TrimDragStepNotice {
  int32_t frames = 0;
};
