#pragma once
// The timeline state of one document: the current track, row and time, the
// in and out marks, the trim points, the edit mode and the selections. Every
// change is announced to the dependents (the timeline and the monitors).
//
// (Declared for the selections and the editor; filled in next.)
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/CBureaucrat.h"

class NLNInputFilter;
class NLCompositionEditor;
class NLKeyboardState;
class NLOMFObject;
class NLSelectionList;

// A trim point: an edit point on one row of one track.
struct NLTrimPoint {
  int32_t track = 0;
  int32_t row = 0;
  int32_t time = 0;
};

class NLSequencer : public CBureaucrat {
 public:
  enum EditMode : int16_t { kSelect = 0, kSlip = 1, kSlide = 2 };

  NLSequencer(NLNInputFilter* composition, NLCompositionEditor* editor, NLKeyboardState* keyboard);
  ~NLSequencer() override;

  int32_t GetCurrentTrack() const { return currentTrack_; }
  int32_t GetCurrentRow() const { return currentRow_; }
  int32_t GetCurrentTime() const { return currentTime_; }
  void SetCurrentTrack(int32_t track);
  void SetCurrentTime(int32_t time, short how);

  int32_t GetMarkIn() const { return markIn_; }
  int32_t GetMarkOut() const { return markOut_; }
  void SetMarks(int32_t in, int32_t out);

  void DeselectAll();
  void AddToSelection(NLOMFObject* item);
  void FinishSelectionChange();

  const std::vector<NLTrimPoint>& GetTrimPoints() const { return trimPoints_; }
  void SetTrimPointTime(int32_t track, int32_t row, int32_t time);

  EditMode GetEditMode() const { return editMode_; }
  void SetEditMode(EditMode mode);

 private:
  NLNInputFilter* composition_;
  NLCompositionEditor* editor_;
  NLKeyboardState* keyboard_;
  int32_t currentTrack_ = 1;
  int32_t currentRow_ = 0;
  int32_t currentTime_ = 0;
  int32_t markIn_ = -1;
  int32_t markOut_ = -1;
  bool busy_ = false;
  std::vector<NLTrimPoint> trimPoints_;  // sorted by (track, row), unique
  EditMode editMode_ = kSelect;
};
