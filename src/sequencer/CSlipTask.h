#pragma once
// Slipping a clip (its media moves under it) and sliding it (it moves
// between its neighbours, whose edges follow), by default with every clip
// linked to it (only the clip itself when Ctrl is held at the press). The
// monitor shows the slip display while the drag runs and gets its mode
// back at the end; an offset of 0 commits nothing.
#include <cstdint>
#include <vector>

#include "sequencer/CTrackListDragTask.h"

class NLComponent;

// What the slip and slide drags ask of the monitor window.
class SlipDisplayHost {
 public:
  virtual ~SlipDisplayHost() = default;
  virtual int32_t GetMonitorMode() const = 0;
  virtual void SetMonitorMode(int32_t mode) = 0;
  // The display for the offset: mode 1 a slip (the clip's first and last
  // frames move), mode 3 a slide (the neighbours' frames move).
  virtual void ShowSlipOffset(int32_t mode, int32_t offset) = 0;
};

// One clip the drag moves, and where the track list draws it.
struct SSlipInfo {
  NLComponent* component = nullptr;
  int32_t track = 0;
  int32_t row = 0;
  int32_t left = 0;  // document pixels
  int32_t right = 0;
};

// The time of a pixel distance, with the sign taken apart so that both
// directions truncate toward 0.
int32_t PixelDistanceToTime(const NLSequencerTimeConverter& converter, int32_t d);

class CSlipTask : public CTrackListDragTask {
 public:
  static constexpr int32_t kSlipDisplayMode = 4;

  CSlipTask(DragTaskView* view, CPoint start, NLComponent* clip, NLSequencer* sequencer,
            const NLSequencerTimeConverter* converter, SlipDisplayHost* monitor,
            CBureaucrat* idleSource = nullptr);
  ~CSlipTask() override;

  long Begin() override;
  long Track(int scrollDelta) override;
  long Finish() override;
  bool GetEditedSpan(int32_t track, int32_t row, int32_t* left, int32_t* right) const override;

  int32_t GetOffset() const { return offset_; }
  int32_t GetEarlierLimit() const { return earlier_; }
  int32_t GetLaterLimit() const { return later_; }
  const std::vector<SSlipInfo>& GetRecords() const { return records_; }

 protected:
  // Slide: the limits of a slide and its own display.
  CSlipTask(DragTaskView* view, CPoint start, NLComponent* clip, NLSequencer* sequencer,
            const NLSequencerTimeConverter* converter, SlipDisplayHost* monitor,
            CBureaucrat* idleSource, bool slide);
  void EndDisplay();
  void PlaceRecords();

  NLComponent* clip_;
  SlipDisplayHost* monitor_;
  bool slide_;
  bool linked_;
  int32_t savedMode_ = 0;
  int32_t pressX_ = 0;
  int32_t offset_ = 0;
  int32_t earlier_ = 0;
  int32_t later_ = 0;
  int32_t initialStart_ = 0;
  bool begun_ = false;
  bool ended_ = false;
  std::vector<SSlipInfo> records_;
};

class CSlideTask : public CSlipTask {
 public:
  CSlideTask(DragTaskView* view, CPoint start, NLComponent* clip, NLSequencer* sequencer,
             const NLSequencerTimeConverter* converter, SlipDisplayHost* monitor,
             CBureaucrat* idleSource = nullptr)
      : CSlipTask(view, start, clip, sequencer, converter, monitor, idleSource, true) {}
};
