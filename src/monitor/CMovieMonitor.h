#pragma once
// A movie pane of the monitor: the picture of a movie with its transport
// (play, play in to out, play to the next mark, stop, stepping, loop), its
// marks, a scrub slider and its readouts. The source and program panes
// derive from it. The pane tells its dependents what changed:
//   kNoticePaneFrame     current frame (PaneFrameNotice) after a notifying move
//   kNoticePaneMarks     marks (PaneMarksNotice) after a change by a command
//   kNoticeSliderFrame   the slider moved the picture (PaneFrameNotice)
//   kNoticePlayingFrame  current frame while playing (PaneFrameNotice)
//   kNoticeSliderMarks   marks moved with the slider (PaneMarksNotice)
//   kNoticeActivatePane  the pane asks to be made active (ActivatePaneNotice)
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/base/ShellCommands.h"
#include "app/base/TransportCommands.h"
#include "foundation/CBureaucrat.h"
#include "monitor/CMovieInfo.h"
#include "monitor/MonitorNotices.h"
#include "system/Clock.h"

// The frames a second the readouts count for a rate of numerator /
// denominator: the rate rounded to whole frames (30 for 29.97, whose
// timecode counts 30 labels a second; 25 for PAL); 0 for no rate.
int32_t TimecodeBaseOf(int32_t numerator, int32_t denominator);
// A frame count as the readouts show it, "hh:mm:ss:ff" at the base; a
// negative count shows as 0, a base that is not positive as frames at 1.
// With dropFrame (at a base of 30) the count is labelled as
// drop-frame timecode labels it, "hh:mm:ss;ff".
std::string TimecodeReadout(int32_t frames, int32_t base, bool dropFrame = false);

// Commands of the pane: the transport commands (TransportCommands.h), and
// the programme's print to video (ID_PRINT_TO_TAPE).

// Slider notices (the pane is the slider's supervisor).
enum : long {
  kSliderMove = 1000,
  kSliderMoveIn = 1001,
  kSliderMoveOut = 1002,
  kSliderDragStart = 1003,
  kSliderDragEnd = 1004,
  kSliderMoveBoth = 1005,
  kSliderDragCancel = 1006,
};

class CMovieMonitor : public CBureaucrat {
 public:
  explicit CMovieMonitor(int paneId, CBureaucrat* supervisor = nullptr)
      : CBureaucrat(supervisor), paneId_(paneId) {}
  ~CMovieMonitor() override = default;

  int PaneId() const { return paneId_; }
  CMovieInfo& Info() { return info_; }
  const CMovieInfo& Info() const { return info_; }

  // The movie shown (null: none) with its range; the marks are cleared.
  bool SetMovie(PaneController* movie, int32_t unitsPerFrame, int32_t first, int32_t last);

  void GoToFrame(int32_t frame, bool updateNow, bool notify);
  void SetMarks(int32_t in, int32_t out, long reason, bool updateNow, bool notify);
  virtual void NotifyMarks(long reason);
  virtual void NotifyCurrentFrame();

  // Steps, go-to and mark commands; false for a command that is not the pane's.
  bool DoPaneCommand(long command);
  // kCmdPlay to kCmdStop.
  void DoTransportCommand(long command);
  // ID_PRINT_TO_TAPE: the marked range (in, or first; out, or last) out to
  // the DV device; false without a movie or when nothing went out.
  bool PrintMarkedRange();
  // Frames [from, to) out to the DV device (trim mode's play to the device).
  bool PlayToDevice(int32_t from, int32_t to) { return PrintToVideo(from, to, 0); }
  // The movie layer's code of the last print (0: it went out).
  long LastPrintResult() const { return printResult_; }
  void Play(int32_t from, int32_t to);
  void Stop(bool notify);
  // Called each time the pane starts playing (the window that shows it
  // paces playback only while a pane plays).
  void SetPlayStarted(std::function<void()> started) { playStarted_ = std::move(started); }
  // The controller's idle action while it plays.
  void UpdateWhilePlaying();
  void Step(int32_t delta);
  void StepWithSound(int32_t target, bool notify);
  // frames = -delta x lines / 120; lines -1 is page scrolling (10 frames,
  // up is back); Shift multiplies by 10; 0 lines does nothing.
  void OnWheel(int delta, int lines, bool shift);
  // Slider notices (kSliderMove to kSliderDragCancel) with the frame or the
  // drag kind, and the slider's marks for the moves that carry marks.
  virtual void OnSlider(long notice, int32_t value, int32_t sliderIn = -1, int32_t sliderOut = -1);
  // A committed readout: the current-frame readout (true) or the duration.
  void OnReadoutCommitted(bool currentFrameReadout, int32_t value);

  bool IsPlaying() const { return playing_; }
  bool Looping() const { return loop_; }
  void SetStepWithSound(long option) { stepWithSound_ = option; }
  long StepWithSoundOption() const { return stepWithSound_; }
  // The duration readout: (out, or last) - (in, or first); 0 without a movie.
  virtual int32_t DurationReadout() const;
  // The frames a second the readouts count in: 30 unless the pane's movie
  // is shown at another rate (25 for PAL).
  void SetTimecodeBase(int32_t base) { timecodeBase_ = base > 0 ? base : 30; }
  int32_t TimecodeBase() const { return timecodeBase_; }
  // Whether the pane's timecode counts drop-frame (the project's does): its
  // readouts and the range print to tape writes out.
  void SetTimecodeDropFrame(bool on) { dropFrame_ = on; }
  bool TimecodeDropFrame() const { return dropFrame_; }
  // The frame after the last one the pane's movie shows: where a print
  // with no out mark ends.
  virtual int32_t EndFrame() const { return info_.Last(); }
  // A frame count as a readout shows it, "hh:mm:ss:ff" at the base.
  std::string ReadoutText(int32_t frames) const;
  // Which transport button (2, 3 or 4) is held down; 0 for none.
  int CheckedTransportButton() const { return checked_; }

  // How long stepping with sound may play before it is stopped, whatever
  // the controller says (clock milliseconds).
  static constexpr uint32_t kStepWithSoundLimitMs = 1000;

 protected:
  virtual void BeforePlay() {}
  // The modifier keys (tests give their own).
  virtual bool ShiftHeld() const;
  // Plays the frames [from, to) of the pane's movie out to the DV device,
  // taking the driver for it; true when they went out.
  virtual bool PrintToVideo(int32_t from, int32_t to, int flag);
  // The user's print to tape of [from, to]: the dialog first, the deck put
  // into record when asked, and what went wrong told; true when the frames
  // went out.
  bool PrintToTape(int32_t from, int32_t to);
  // The print-to-tape dialog (tests give their own answers through the
  // modal runner): false when cancelled; `record` its check box.
  virtual bool ConfirmPrintToTape(int32_t from, int32_t to, bool* record);
  // The movie printing takes its frames from (null: none); the pane's own
  // by default. A pane may give a movie made for the print (kept alive in
  // `hold` for the print's length).
  virtual Movie MovieToPrint(std::shared_ptr<void>* hold) { return nullptr; }
  virtual void MarkDocumentModified() {}
  // Repaints the picture and readouts.
  virtual void UpdatePosition(bool updateNow) {}
  // Each frame reached while playing, after its notice; and a playback that
  // ended (by Stop, or at the movie's end).
  virtual void OnPlayingFrame(int32_t frame) {}
  virtual void OnPlaybackStopped() {}

  int paneId_;
  CMovieInfo info_;
  long stepWithSound_ = 0;
  int32_t timecodeBase_ = 30;
  bool dropFrame_ = false;
  bool playing_ = false;
  std::function<void()> playStarted_;
  bool loop_ = false;
  int checked_ = 0;
  long printResult_ = 0;
  uint32_t heldFrames_ = 0;  // frames the deck held in the last print
  // Whether the print that runs puts the deck into record first.
  bool recordOnDeck_ = false;
  bool deckRecorded_ = false;
  struct {
    int32_t frame = -1, in = -1, out = -1;
  } dragSave_;
};
