#pragma once
// The notices of the monitor window's panes, sliders, trim pictures and
// sound monitor. The display mode change, which windows outside the
// monitor follow, is named with the monitor's hooks in the shell
// (app/MonitorHooks.h).
#include <cstdint>

#include "foundation/NoticeName.h"

class NLComponent;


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


// An interactive trim starts on a side (the trim display's kTrimIncoming or
// kTrimOutgoing), then moves by a number of frames.
struct TrimDragBeginNotice {
  int32_t side = 0;
};
struct TrimDragStepNotice {
  int32_t frames = 0;
};

// The notices, each with the type its info points to.
inline constexpr NoticeName<const TrimSliderNotice> kNoticeSliderIncoming{1001};  // a trim slider moved
inline constexpr NoticeName<const TrimSliderNotice> kNoticeSliderOutgoing{1002};
inline constexpr NoticeName<const ActivatePaneNotice> kNoticeActivatePane{1200};
// An interactive trim.
inline constexpr NoticeName<const TrimDragBeginNotice> kNoticeTrimDragBegin{1300};
inline constexpr NoticeName<const TrimDragStepNotice> kNoticeTrimDragStep{1301};
inline constexpr NoticeName<void> kNoticeTrimDragEnd{1302};
inline constexpr NoticeName<void> kNoticeTrimDragCancel{1303};
// The sound monitor's zoom changed.
inline constexpr NoticeName<void> kNoticeSoundZoom{8800};
inline constexpr NoticeName<const PaneFrameNotice> kNoticePaneFrame{77520101};
inline constexpr NoticeName<const PaneMarksNotice> kNoticePaneMarks{77520104};
inline constexpr NoticeName<const PaneFrameNotice> kNoticeSliderFrame{77520105};
// The source pane shows a movie, from its first frame; when the movie is a
// clip's, kNoticeSourceClipShown follows with the clip.
inline constexpr NoticeName<const PaneFrameNotice> kNoticeSourceMovieShown{77520107};
inline constexpr NoticeName<NLComponent> kNoticeSourceClipShown{77520111};
// The source pane shows nothing.
inline constexpr NoticeName<void> kNoticeSourceCleared{77520108};
inline constexpr NoticeName<const PaneFrameNotice> kNoticePlayingFrame{77520109};
inline constexpr NoticeName<const PaneMarksNotice> kNoticeSliderMarks{77520110};

// Which trim slider a slider drag starts on (kNoticeSliderIncoming or
// kNoticeSliderOutgoing).
struct TrimSliderDragNotice {
  long slider = kNoticeSliderOutgoing;
};
// A trim slider's drag starts (the number of a pane slider's drag start).
inline constexpr NoticeName<const TrimSliderDragNotice> kNoticeTrimSliderDragStart{1003};
