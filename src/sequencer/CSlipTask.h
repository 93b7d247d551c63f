#pragma once
// Slipping a clip (its media moves under it) and sliding it (it moves
// between its neighbours, whose edges follow), by default with every clip
// linked to it (only the clip itself when Ctrl is held at the press). The
// monitor shows the slip display while the drag runs and gets its mode
// back at the end; an offset of 0 commits nothing.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sequencer/CTrackListDragTask.h"

class NLComponent;

// One of the slip display's four pictures: the clip it shows (null: none,
// the picture stays black), the frame shown and the clip's used range
// (in .. out, frames of its media, out exclusive), and which of the
// slider's two mark indicators show.
struct SSlipPicture {
  NLComponent* clip = nullptr;
  int32_t frame = -1;
  int32_t in = -1;
  int32_t out = -1;
  bool firstIndicator = true;
  bool secondIndicator = true;
};

// The pictures a slip or slide changes: 0 the last frame of the clip
// before, 1 and 2 the clip's first and last frames, 3 the first frame of
// the clip after.
using SlipPictures = std::array<SSlipPicture, 4>;

// What the slip and slide drags ask of the monitor window.
class SlipDisplayHost {
 public:
  virtual ~SlipDisplayHost() = default;
  virtual int32_t GetMonitorMode() const = 0;
  virtual void SetMonitorMode(int32_t mode) = 0;
  // At the start of the drag (the slip display shown): loads the four
  // pictures and the captions (the caption text, and the resource string
  // of the line beside the offset); the offset shows 0.
  virtual void LoadSlipPictures(const SlipPictures& pictures, const std::string& caption,
                                long stringId) = 0;
  // On each step: pictures a and b at their frames with their marks (a
  // slip 1 and 2, a slide 3 and 0), and the drag's offset.
  virtual void ShowSlipFrames(int a, const SSlipPicture& pictureA, int b, const SSlipPicture& pictureB,
                              int32_t offset) = 0;
};

// The pictures of a slip or slide of `clip` by `offset` frames: the clip's
// media moves by it (slip) or the neighbours' edges follow it (slide).
// Components without a source clip give empty pictures.
SlipPictures SlipPicturesFor(NLComponent* clip, bool slide, int32_t offset);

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
  const SlipPictures& GetPictures() const { return pictures_; }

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
  SlipPictures pictures_;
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
