#pragma once
// The notices the sequencer tells its dependents. Most are the sequencer's
// own (time, tracks, marks, trim points, the selection); the composition's
// effects send one through the sequencer services below the editor, so the
// whole family is named here, once.
#include <cstdint>

enum SequencerNotice : long {
  kNoticeCurrentTime = 3001,        // info: const TimeNotice*
  kNoticeComposition = 3002,        // the composition was set
  kNoticeCurrentTrack = 3003,       // info: const CurrentTrackNotice*
  kNoticeCurrentRow = 3007,         // info: const CurrentRowNotice*
  kNoticeSelectionDone = 3008,      //
  kNoticeBeginTracking = 3009,      // info: const TrackingNotice*
  kNoticeEndTracking = 3010,        // info: const TrackingNotice*
  kNoticeMarks = 3013,              //
  kNoticeShowVideoFrames = 3014,    //
  kNoticePlaybackTime = 3015,       // SetCurrentTime with kTimeFromPlayback
  kNoticeBeginPlayback = 3016,      //
  kNoticeEndPlayback = 3017,        //
  kNoticeTrimPointAdded = 3018,     // info: const TrimPointNotice*
  kNoticeTrimPointRemoved = 3019,   // info: const TrimPointNotice*
  kNoticeTrimPointMoved = 3020,     // info: const TrimPointNotice* (its new time)
  kNoticeClearingSelection = 3021,  // info: const ClearingSelectionNotice*
  kNoticeSelectionItem = 3022,      // info: the item added to or removed from a selection
  kNoticeDragTime = 3023,           // info: const DragTimeNotice*
  kNoticeDragEnded = 3024,          //
  kNoticeBandValue = 3025,          // info: const BandValueNotice*
  kNoticeBandDragEnded = 3026,      //
  kNoticeEditMode = 3027,           // info: const EditModeNotice*
  kNoticeParameterChanged = 3028,   // an effect's parameter changed; no info
};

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
