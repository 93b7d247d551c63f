#pragma once
// The timeline state of one document: the current track, row and time, the
// in and out marks, the trim points and the edit mode. Every change is
// announced to the dependents (the timeline and the monitors).
//
// (The selections, snapping and edit-point search are declared here and come
// with the clip selection.)
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/CBureaucrat.h"

class NLNInputFilter;
class NLCompositionEditor;
class NLKeyboardState;
class NLOMFObject;
class NLClipSelectionList;

// A trim point: an edit point on one row of one track.
struct NLTrimPoint {
  int32_t track = 0;  // 1-based
  int32_t row = 0;    // 0: the media row
  int32_t time = 0;
  bool operator==(const NLTrimPoint&) const = default;
};

// Notices of the sequencer to its dependents.
enum : long {
  kNoticeCurrentTime = 3001,        // info: pointer to the flags
  kNoticeCurrentTrack = 3003,       // info: pointer to the previous track
  kNoticeCurrentRow = 3007,         // info: pointer to the previous row
  kNoticeBeginTracking = 3009,      // info: pointer to the caller's argument
  kNoticeEndTracking = 3010,        //
  kNoticeMarks = 3013,              //
  kNoticeShowVideoFrames = 3014,    //
  kNoticePlaybackTime = 3015,       // SetCurrentTime with kTimeFromPlayback
  kNoticeBeginPlayback = 3016,      //
  kNoticeEndPlayback = 3017,        //
  kNoticeTrimPointAdded = 3018,     // info: pointer to a copy of the NLTrimPoint
  kNoticeTrimPointRemoved = 3019,   //
  kNoticeTrimPointMoved = 3020,     //
  kNoticeSelectionDone = 3008,      //
  kNoticeClearingSelection = 3021,  // info: pointer to the notify flag
  kNoticeSelectionItem = 3022,      // info: the item added or removed
  kNoticeEditMode = 3027,           // info: pointer to the new mode
};

class NLSequencer : public CBureaucrat {
 public:
  enum EditMode : int32_t { kSelect = 0, kSlip = 1, kSlide = 2 };
  static constexpr short kTimeFromPlayback = 8;

  NLSequencer(CBureaucrat* document, NLNInputFilter* composition, NLCompositionEditor* editor,
              NLKeyboardState* keyboard);
  ~NLSequencer() override;

  NLNInputFilter* GetComposition() const { return composition_; }
  NLClipSelectionList& GetClipSelection() { return *clipSelection_; }
  // While held, DeselectAll leaves the clip selection alone.
  void SetHold(bool hold) { hold_ = hold; }

  // ---- position ----
  int32_t GetCurrentTrack() const { return currentTrack_; }
  int32_t GetCurrentFilterTrack() const { return currentRow_; }
  int32_t GetCurrentTime() const { return currentTime_; }
  void SetCurrentFilterTrack(int32_t row);
  // With kTimeFromPlayback only a new time is announced (playback steps);
  // otherwise every call is.
  void SetCurrentTime(int32_t time, short flags);
  bool IsBusy() const { return busy_; }
  void BeginTimeTracking(long argument);
  void EndTimeTracking(long argument);
  void BeginPlayback();
  void EndPlayback();
  bool GetShowVideoFrames() const { return showVideoFrames_; }
  void SetShowVideoFrames(bool show);

  EditMode GetEditMode() const { return editMode_; }
  void SetEditMode(EditMode mode);

  // ---- marks (-1: unset); the mark out is always after the mark in ----
  void GetMarks(int32_t* in, int32_t* out) const { *in = markIn_, *out = markOut_; }
  int32_t GetMarkIn() const { return markIn_; }
  int32_t GetMarkOut() const { return markOut_; }
  void SetMarks(int32_t in, int32_t out);
  void SetMarkIn(int32_t time);
  void SetMarkOut(int32_t time);
  void MarkInAtCurrentTime() { SetMarkIn(currentTime_); }
  void MarkOutAtCurrentTime() { SetMarkOut(currentTime_); }
  void ClearMarkIn() { SetMarks(-1, markOut_); }
  void ClearMarkOut() { SetMarks(markIn_, -1); }
  void ClearMarks() { SetMarks(-1, -1); }

  // ---- trim points: sorted by (track, row), one per row ----
  const std::vector<NLTrimPoint>& GetTrimPointList() const { return trimPoints_; }
  int32_t CountTrimPoints() const { return int32_t(trimPoints_.size()); }
  bool GetTrimPoint(int32_t index, NLTrimPoint* point) const;  // 1-based copy
  void AddTrimPoint(int32_t track, int32_t row, int32_t time);
  void RemoveTrimPoint(int32_t track, int32_t row);
  void ClearTrimPoints();
  void SetSingleTrimPoint(int32_t track, int32_t row, int32_t time);
  bool FindTrimPoint(int32_t track, int32_t row, int32_t* time) const;
  void SetTrimPointTime(int32_t track, int32_t row, int32_t time);

  // Ignored when it is the current track or not a track of the composition;
  // otherwise the row goes back to the media row and the selection is
  // cleared.
  void SetCurrentTrack(int32_t track);
  // (The selected effect's hand-over of its controls comes with the effect
  // selection; until then a cleared selection ends with notice 3008.)
  void DeselectAll(bool notify);

  // ---- declared, built with the effect selection and edit points ----
  void FinishSelectionChange(NLOMFObject* previousEffect);
  int32_t FindEditPoint(int32_t time, uint32_t flags);
  void PruneTrimPoints();

 private:
  NLNInputFilter* composition_;
  NLCompositionEditor* editor_;
  NLKeyboardState* keyboard_;
  int32_t currentTrack_ = 1;
  int32_t currentRow_ = 0;
  int32_t currentTime_ = 0;
  bool busy_ = false;
  bool showVideoFrames_ = false;
  int32_t markIn_ = -1;
  int32_t markOut_ = -1;
  std::vector<NLTrimPoint> trimPoints_;
  std::unique_ptr<NLClipSelectionList> clipSelection_;
  bool hold_ = false;
  EditMode editMode_ = kSelect;
};
