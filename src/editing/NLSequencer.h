#pragma once
// The timeline state of one document: the current track, row and time, the
// in and out marks, the trim points and the edit mode. Every change is
// announced to the dependents (the timeline and the monitors). It also
// answers the timeline's questions: edit points, snapping, the source under
// a time. Undoable edits of the selection go through the selection lists to
// the composition editor.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/CBureaucrat.h"
#include "model/SequencerNotices.h"

class NLNInputFilter;
class NLCompositionEditor;
class NLKeyboardState;
class NLOMFObject;
class NLComponent;
class NLFilter;
class NLKeyFrame;
class NLLinkRegistry;
class NLSourceClip;
class NLMediaObject;
class NLTimeConverter;
class NLClipSelectionList;
class NLKeySelectionList;

// A trim point: an edit point on one row of one track.
struct NLTrimPoint {
  int32_t track = 0;  // 1-based
  int32_t row = 0;    // 0: the media row
  int32_t time = 0;
  bool operator==(const NLTrimPoint&) const = default;
};

// The DV codec's decompression quality (the media engine installs it).
class NLDVDecompressMode {
 public:
  virtual ~NLDVDecompressMode() = default;
  virtual void SetDVDecompressMode(int32_t mode) = 0;
};

// Options of FindEditPoint.
enum : uint32_t {
  kFindForward = 1,          // later times; otherwise earlier ones
  kFindFallBackToStart = 2,  // backward: the selected item's start counts
  kFindIncludeTime = 4,      // the time itself counts
  kFindInnerPoints = 16,     // inside the selected item only its own points
  kFindItemOnly = 128,       // the composition is not searched
};

class NLSequencer : public CBureaucrat {
 public:
  enum EditMode : int32_t { kSelect = 0, kSlip = 1, kSlide = 2 };
  static constexpr short kTimeFromPlayback = 8;

  NLSequencer(CBureaucrat* document, NLNInputFilter* composition, NLCompositionEditor* editor,
              NLKeyboardState* keyboard);
  ~NLSequencer() override;

  NLNInputFilter* GetComposition() const { return composition_; }
  NLCompositionEditor* GetEditor() const;
  NLKeyboardState* GetKeyboard() const { return keyboard_; }
  // The link registry of the editor's document (the current one without an
  // editor); null when there is none.
  NLLinkRegistry* GetLinkRegistry() const;
  NLClipSelectionList& GetClipSelection() { return *clipSelection_; }
  NLKeySelectionList& GetKeySelection() { return *keySelection_; }
  // While held, DeselectAll leaves the clip selection alone and the
  // key-frame selection cannot be emptied.
  void SetHold(bool hold) { hold_ = hold; }
  bool GetHold() const { return hold_; }

  // Of the editor's notices, an edit of a media row drops the track's cache,
  // a track that is no longer patched loses its trim point, and a track
  // switched on or off refreshes the selected effect when it lies above it.
  // Others go up.
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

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
  void BeginPlaybackTracking() { BeginPlayback(); }
  void EndPlaybackTracking() { EndPlayback(); }
  bool GetShowVideoFrames() const { return showVideoFrames_; }
  void SetShowVideoFrames(bool show);

  EditMode GetEditMode() const { return editMode_; }
  void SetEditMode(EditMode mode);

  // The DV playback quality (0..4); with apply the codec takes it at once.
  virtual void SetPlaybackQuality(int32_t mode, bool apply);
  virtual int32_t GetPlaybackQuality() const { return playbackQuality_; }
  void SetDVDecompressMode(NLDVDecompressMode* codec) { dvCodec_ = codec; }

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
  // A single transition: its extent; other items: the selection's range;
  // nothing selected: the edit points around the current time.
  void MarkSelection();

  // ---- trim points: sorted by (track, row), one per row ----
  const std::vector<NLTrimPoint>& GetTrimPointList() const { return trimPoints_; }
  int32_t CountTrimPoints() const { return int32_t(trimPoints_.size()); }
  bool GetTrimPoint(int32_t index, NLTrimPoint* point) const;  // 1-based copy
  void AddTrimPoint(int32_t track, int32_t row, int32_t time);
  void RemoveTrimPoint(int32_t track, int32_t row);
  void ClearTrimPoints();
  void SetSingleTrimPoint(int32_t track, int32_t row, int32_t time);
  void SelectOnlyTrimPoint(int32_t track, int32_t row, int32_t time) {
    SetSingleTrimPoint(track, row, time);
  }
  bool FindTrimPoint(int32_t track, int32_t row, int32_t* time) const;
  void SetTrimPointTime(int32_t track, int32_t row, int32_t time);
  // Drops every trim point that no longer has a component on either side.
  void PruneTrimPoints();

  // Ignored when it is the current track or not a track of the composition;
  // otherwise the row goes back to the media row and the selection is
  // cleared.
  void SetCurrentTrack(int32_t track);

  // ---- selection (rows keep one contiguous run; linked items follow) ----
  // Clears both selections (the clip selection not while held).
  void DeselectAll(bool notify);
  // Makes the component (and, withLinks, its linked partners) the selection.
  void SelectComponent(int32_t track, int32_t row, NLComponent* component, bool withLinks,
                       bool notify);
  void AddToSelection(int32_t track, int32_t row, NLComponent* component, bool withLinks,
                      bool notify);
  // The row's selection becomes exactly the components from one to the
  // other (either order).
  void SelectRange(int32_t track, int32_t row, NLComponent* clicked, NLComponent* anchor,
                   bool withLinks, bool notify);
  // Deselects the component; inside a run, the run is cut back from its last
  // item (from its first when the component is the first).
  void RemoveFromSelection(int32_t track, int32_t row, NLComponent* component, bool withLinks,
                           bool notify);
  // Replaces the selection by the items of another clip selection, on the
  // given current track and row.
  void ApplySelection(int32_t track, int32_t row, const NLClipSelectionList& selection,
                      bool notify);
  // Ends a selection change: the previous effect lets its controls go, the
  // undo slot is emptied (not in trim mode), the new effect follows the
  // current time; the views hear kNoticeSelectionDone.
  void FinishSelectionChange(NLFilter* previousEffect);
  bool IsSelected(const NLOMFObject* object) const;
  // The selected key frame when exactly one is; null otherwise.
  NLKeyFrame* GetSingleSelectedKeyFrame() const;
  void GetRunRange(int32_t* start, int32_t* length) const;

  // ---- edit points and snapping ----
  // The nearest edit point (kFind... options; bits 8 and 32 go to the
  // composition's own search); -1 when none.
  int32_t FindEditPoint(int32_t time, uint32_t flags);
  // Moves the time to an edit point within 10 pixels; whether it moved.
  bool SnapToEditPoint(int32_t* time, const NLTimeConverter& converter);
  // Clamps the time into the component and snaps it to the nearer of the
  // selected item's points inside it.
  void SnapWithinComponent(int32_t* time, NLComponent* component);
  // A dragged span: its start snaps, else its end; nothing while Alt is held.
  void SnapDropPosition(int32_t start, int32_t length, int32_t* outStart, int32_t* outLength,
                        const NLTimeConverter& converter);
  void SnapDropSpan(int32_t /*track*/, int32_t /*row*/, int32_t start, int32_t length,
                    int32_t* outStart, int32_t* outLength, const NLTimeConverter& converter) {
    SnapDropPosition(start, length, outStart, outLength, converter);
  }
  bool IsCurrentTimeInComponent(NLComponent* component) {
    return IsTimeInComponent(currentTime_, component);
  }
  bool IsTimeInComponent(int32_t time, NLComponent* component);

  // ---- sources ----
  // The source clip of the speed wrapper under the current time on the
  // current track; sourceTime its time in the clip's media.
  NLSourceClip* FindSourceAtCurrentTime(bool* markerExists, int32_t* sourceTime);
  // The clip playing at the time on the track's media row and its media
  // time; null and -1 for gaps and empty places.
  void FindSourceAtTime(int32_t track, int32_t time, int32_t* sourceTime,
                        NLSourceClip** sourceClip);
  bool IsSourceOf(NLComponent* component, NLMediaObject* mediaObject);

 private:
  // The run rules of the selection operations.
  void AddWithLinks(int32_t track, int32_t row, NLComponent* component, bool withLinks,
                    bool notify);
  void SelectRangeOnTrack(int32_t track, int32_t row, int32_t lo, int32_t hi, bool withLinks,
                          bool notify);
  void RemoveWithLinks(int32_t track, int32_t row, NLComponent* component, bool withLinks,
                       bool notify, int mode);
  void TrimRunTo(int32_t track, int32_t row, NLComponent* component, bool withLinks, bool notify,
                 int mode);
  int32_t PositionOnRow(int32_t track, int32_t row, const NLOMFObject* item) const;
  NLComponent* ComponentOnRow(int32_t track, int32_t row, int32_t position) const;
  NLFilter* SelectedEffect() const;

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
  int32_t playbackQuality_ = 0;
  NLDVDecompressMode* dvCodec_ = nullptr;
  std::unique_ptr<NLClipSelectionList> clipSelection_;
  std::unique_ptr<NLKeySelectionList> keySelection_;
  bool hold_ = false;
  EditMode editMode_ = kSelect;
};
