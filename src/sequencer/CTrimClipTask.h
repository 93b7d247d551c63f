#pragma once
// Dragging one edge of a clip (its head or its tail), with ripple (the
// default) or without (Shift held, read at every step), by default with the
// clips linked to it (only the clip itself when Ctrl is held at the press).
// The source monitor previews the new edge frame; the trim is one undo
// step; a cancel gives the source monitor back its range and edits nothing.
#include <cstdint>
#include <vector>

#include "sequencer/CTrackListDragTask.h"

class NLComponent;
class NLSourceClip;
class NLMediaObject;

// What the trim drag asks of the monitors.
class TrimPreviewHost {
 public:
  virtual ~TrimPreviewHost() = default;
  // 1: the monitor window shows the sequence.
  virtual int32_t GetMonitorMode() const { return 1; }
  virtual void ShowSourceClip(NLMediaObject* media) {}
  virtual void BeginTrimPreview(int32_t in, int32_t out, int32_t edge) {}
  virtual void UpdateTrimPreview(int32_t in, int32_t out, int32_t edge) {}
  virtual void EndTrimPreview() {}
  // The source pane's range put back after a cancel.
  virtual void RestoreSourceRange(int32_t in, int32_t out) {}
  // The highlight left of time 0 for a record whose edge lies before it:
  // `length` units before 0 (0 hides it).
  virtual void ShowNegativeTime(size_t record, int32_t track, int32_t row, int32_t length) {}
};

struct STrimInfo {
  NLComponent* component = nullptr;
  int32_t track = 0;
  int32_t row = 0;
  int32_t left = 0;  // document pixels of the clip on its row
  int32_t right = 0;
  int32_t editTime = 0;  // the moving edge
  bool negativeShown = false;
};

class CTrimClipTask : public CTrackListDragTask {
 public:
  enum Side : int32_t { kHead = 0, kTail = 1 };

  CTrimClipTask(DragTaskView* view, CPoint start, NLComponent* clip, int32_t side,
                NLSequencer* sequencer, const NLSequencerTimeConverter* converter,
                TrimPreviewHost* monitor, CBureaucrat* idleSource = nullptr);
  ~CTrimClipTask() override;

  long Begin() override;
  long Track(int scrollDelta) override;
  long Finish() override;
  bool GetEditedSpan(int32_t track, int32_t row, int32_t* left, int32_t* right) const override;

  const std::vector<STrimInfo>& GetRecords() const { return records_; }
  // The absolute ranges the edge may move in, with ripple and without.
  void GetLimits(int64_t* rippleLo, int64_t* rippleHi, int64_t* plainLo, int64_t* plainHi) const {
    *rippleLo = rippleLo_, *rippleHi = rippleHi_, *plainLo = plainLo_, *plainHi = plainHi_;
  }
  bool GetRipple() const { return ripple_; }

 private:
  void EndDisplay();
  STrimInfo& Clicked() { return records_[clicked_]; }

  NLComponent* clip_;
  NLSourceClip* source_;
  int32_t side_;
  TrimPreviewHost* monitor_;
  std::vector<STrimInfo> records_;
  size_t clicked_ = 0;
  bool first_ = true;
  bool begun_ = false;
  bool ended_ = false;
  bool ripple_ = true;
  bool linked_ = true;
  int32_t initialEdit_ = 0;
  int32_t grab_ = 0;
  int64_t rippleLo_ = 0, rippleHi_ = 0, plainLo_ = 0, plainHi_ = 0;
  int32_t initialIn_ = 0, initialOut_ = 0, in_ = 0, out_ = 0;
};
