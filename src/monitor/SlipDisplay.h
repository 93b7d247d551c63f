#pragma once
// The slip and slide display (mode 4): while the timeline slips a clip
// (its media moves under fixed edit points) or slides it (it moves between
// its neighbours), four small pictures show the frames such an edit
// changes, each with the clip's used range marked on its slider, and a
// signed field shows the drag's offset. The timeline's drag loads the
// pictures and calls the display on every step; the display only shows.
#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "monitor/CMonitorDisplay.h"
#include "monitor/MonitorPanes.h"

class MonitorDVOutput;
class NLComponent;
class NLDigitalData;

// One picture: a clip's movie over its master media, the frame shown and
// the clip's marks.
class CSlipMovieInfo {
 public:
  CSlipMovieInfo();
  ~CSlipMovieInfo();
  // Loads the clip (null: only releases) at the frame with marks in..out;
  // false when it has no playable movie (the picture stays empty).
  bool SetClip(NLComponent* clip, int32_t frame, int32_t in, int32_t out, int width, int height);
  // Empties the picture: no movie (units per frame 100, frames 0 to 1),
  // slider range 0 to 0 and marks -1.
  void Release();
  // Goes to the frame (clamped) and takes the marks; ignored without a movie.
  void Show(int32_t frame, int32_t in, int32_t out);
  void SetMarkIndicators(bool first, bool second) {
    indicators_[0] = first;
    indicators_[1] = second;
  }
  bool HasMovie() const { return pane_ != nullptr; }
  int32_t Frame() const { return frame_; }
  int32_t MarkIn() const { return in_; }
  int32_t MarkOut() const { return out_; }
  int32_t First() const { return first_; }
  int32_t Last() const { return last_; }
  int32_t SliderLow() const { return sliderLow_; }
  int32_t SliderHigh() const { return sliderHigh_; }
  int32_t UnitsPerFrame() const { return upf_; }
  bool Indicator(int i) const { return indicators_[i]; }
  // The picture at the frame; black without a movie or past its end. The
  // picture drawn last is kept until the frame changes.
  QImage Picture(int width, int height) const;
  // The frame's picture at the size the clip was loaded with; a null image
  // without a movie or past its end.
  const QImage& Shown() const;

 private:
  std::unique_ptr<NLDigitalData> data_;
  std::unique_ptr<PaneMovie> pane_;
  int32_t upf_ = 100, first_ = 0, last_ = 1, frame_ = -1, in_ = -1, out_ = -1;
  int32_t sliderLow_ = 0, sliderHigh_ = 0;
  bool indicators_[2] = {true, true};
  int width_ = 0, height_ = 0;
  mutable QImage kept_;
  mutable int32_t keptFrame_ = -1;
};

class CSlipDisplay : public CMonitorDisplay {
 public:
  CSlipDisplay() : CMonitorDisplay(4) {}
  bool Create(long) override {
    activePane_ = 6;
    return true;
  }
  void ActivatePane(int, bool focus) override { SetActivePane(6, focus); }
  void Deactivate(int newMode) override;
  // The project's live DV output (null: none): each pair of frames shown
  // goes out in step, picture b last.
  void SetDVOutput(MonitorDVOutput* output) { dvOutput_ = output; }

  // The picture size of the video standard (216 x 162 NTSC, 236 x 178 PAL,
  // 252 x 140 wide).
  void SetPictureSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  CSlipMovieInfo& Picture(int i) { return pictures_[i]; }
  bool SetClip(int picture, NLComponent* clip, int32_t frame, int32_t in, int32_t out) {
    return pictures_[picture].SetClip(clip, frame, in, out, width_, height_);
  }
  // The caption shows the text, the second line the string's text; the
  // offset becomes 0.
  void SetCaptions(const std::string& text, long stringId);
  void ShowFrames(int a, int32_t frameA, int32_t inA, int32_t outA, int b, int32_t frameB, int32_t inB,
                  int32_t outB, int32_t offset);
  void ShowOffset(int32_t offset) { offset_ = offset; }
  const std::string& Caption() const { return caption_; }
  const std::string& SecondLine() const { return secondLine_; }
  int32_t Offset() const { return offset_; }

 private:
  std::array<CSlipMovieInfo, 4> pictures_;
  std::string caption_, secondLine_;
  int32_t offset_ = 0;
  int width_ = 216, height_ = 162;
  MonitorDVOutput* dvOutput_ = nullptr;
};
