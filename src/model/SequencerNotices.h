#pragma once
// The notices the sequencer tells its dependents. Most are the sequencer's
// own (time, tracks, marks, trim points, the selection); the composition's
// effects send one through the sequencer services below the editor, so the
// whole family is named here, once.
#include <cstdint>

#include "foundation/NoticeName.h"


// What the time notice tells: how the time was set (the SetCurrentTime
// flags, a 16-bit word).
struct TimeNotice {
  short flags = 0;
};

// The caller's argument to the start and end of time tracking.
struct TrackingNotice {
  long argument = 0;
};

// The time a drag shows as it moves (a mark, a trim, a key frame, the drop
// point); a moved range gives its start and its end.
struct DragTimeNotice {
  int32_t time = 0;
  int32_t rangeEnd = -1;  // -1 unless a range moved
};

// The sequencer's new edit mode (its EditMode: 0 select, 1 slip, 2 slide).
struct EditModeNotice {
  int32_t mode = 0;
};

// The track (or the effect row) that was current before the change.
struct CurrentTrackNotice {
  int32_t previous = 0;
};
struct CurrentRowNotice {
  int32_t previous = 0;
};

// The trim point added, removed or moved: a copy, which stays valid while
// the dependents change the trim points themselves.
struct TrimPointNotice {
  int32_t track = 0;
  int32_t row = 0;
  int32_t time = 0;
};

// The selection is about to be cleared; `notify` tells whether the
// selections will announce what they drop.
struct ClearingSelectionNotice {
  bool notify = false;
};

// The value (a percentage) a dragged key frame of a band shows.
struct BandValueNotice {
  float value = 0;
};

class NLOMFObject;

// The notices, each with the type its info points to.
inline constexpr NoticeName<const TimeNotice> kNoticeCurrentTime{3001};
inline constexpr NoticeName<void> kNoticeComposition{3002};  // the composition was set
inline constexpr NoticeName<const CurrentTrackNotice> kNoticeCurrentTrack{3003};
inline constexpr NoticeName<const CurrentRowNotice> kNoticeCurrentRow{3007};
inline constexpr NoticeName<void> kNoticeSelectionDone{3008};
inline constexpr NoticeName<const TrackingNotice> kNoticeBeginTracking{3009};
inline constexpr NoticeName<const TrackingNotice> kNoticeEndTracking{3010};
inline constexpr NoticeName<void> kNoticeMarks{3013};
inline constexpr NoticeName<void> kNoticeShowVideoFrames{3014};
// SetCurrentTime with kTimeFromPlayback.
inline constexpr NoticeName<void> kNoticePlaybackTime{3015};
inline constexpr NoticeName<void> kNoticeBeginPlayback{3016};
inline constexpr NoticeName<void> kNoticeEndPlayback{3017};
inline constexpr NoticeName<const TrimPointNotice> kNoticeTrimPointAdded{3018};
inline constexpr NoticeName<const TrimPointNotice> kNoticeTrimPointRemoved{3019};
// The trim point at its new time.
inline constexpr NoticeName<const TrimPointNotice> kNoticeTrimPointMoved{3020};
inline constexpr NoticeName<const ClearingSelectionNotice> kNoticeClearingSelection{3021};
// The item added to or removed from a selection.
inline constexpr NoticeName<NLOMFObject> kNoticeSelectionItem{3022};
inline constexpr NoticeName<const DragTimeNotice> kNoticeDragTime{3023};
inline constexpr NoticeName<void> kNoticeDragEnded{3024};
inline constexpr NoticeName<const BandValueNotice> kNoticeBandValue{3025};
inline constexpr NoticeName<void> kNoticeBandDragEnded{3026};
inline constexpr NoticeName<const EditModeNotice> kNoticeEditMode{3027};
// An effect's parameter changed.
inline constexpr NoticeName<void> kNoticeParameterChanged{3028};
