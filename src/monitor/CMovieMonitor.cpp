/*
 * Runs one monitor pane: it moves through frames, keeps the marks, plays, prints to tape and tells
 * dependents what changed. Menu commands, the wheel, the slider and the readouts end in GoToFrame,
 * SetMarks, Play or a print, with the frame arithmetic left to info_. Play sets the playing state,
 * UpdateWhilePlaying must then be called repeatedly to report frames and notice the end, and Stop
 * settles on a whole frame and clears the state.
 */
#include "monitor/CMovieMonitor.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "app/DVDriver.h"
#include "app/NLOMFDoc.h"
#include "monitor/PrintToTape.h"
#include "foundation/Failure.h"
#include "foundation/TimeValue.h"
#include "media/movie/MovieUtilities.h"
#include "ui/CWinApp.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

// The high bit of GetKeyState means the key is down; the low bit is only its toggle state.
bool CMovieMonitor::ShiftHeld() const { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

bool CMovieMonitor::SetMovie(PaneController* movie, int32_t unitsPerFrame, int32_t first,
                             int32_t last) {
  // Stops the old controller while info_ still points to it. If the new movie is then refused, the
  // old one and its marks stay, but playback has ended.
  if (playing_) Stop(false);
  if (!info_.SetMovie(movie, unitsPerFrame, first, last)) return false;
  info_.SetMarks(-1, -1);
  return true;
}

void CMovieMonitor::GoToFrame(int32_t frame, bool updateNow, bool notify) {
  if (!info_.Movie()) return;
  info_.GoToFrame(frame);
  UpdatePosition(updateNow);
  // The notice carries the frame read back from the controller, which can differ from the one
  // asked for because of clamping.
  if (notify) NotifyCurrentFrame();
}

// The marks are stored as given, so callers keep them in range and in order. The reason picks the
// notice to send, which lets a slider drag be told apart from a finished change.
void CMovieMonitor::SetMarks(int32_t in, int32_t out, long reason, bool updateNow, bool notify) {
  if (!info_.Movie()) return;
  info_.SetMarks(in, out);
  UpdatePosition(updateNow);
  if (notify) NotifyMarks(reason);
}

void CMovieMonitor::NotifyMarks(long reason) {
  PaneMarksNotice marks{info_.MarkIn(), info_.MarkOut()};
  NotifyDependents(reason, &marks);
}

void CMovieMonitor::NotifyCurrentFrame() {
  PaneFrameNotice frame{info_.GetCurrentFrame()};
  NotifyDependents(kNoticePaneFrame, &frame);
}

int32_t TimecodeBaseOf(int32_t numerator, int32_t denominator) {
  if (numerator <= 0 || denominator <= 0) return 0;
  // Rounds to the nearest whole rate: 2997/100 gives 3047 / 100 = 30, and 24000/1001 gives 24. The
  // 64-bit sum cannot overflow.
  return int32_t((int64_t(numerator) + denominator / 2) / denominator);
}

std::string TimecodeReadout(int32_t frames, int32_t base, bool dropFrame) {
  if (frames < 0) frames = 0;
  if (base < 1) base = 1;
  // Drop-frame timecode skips two labels a minute but each tenth: the count
  // is turned into the label it has, which then reads as an ordinary count.
  const bool drop = dropFrame && base == 30;
  // In drop-frame, frame 1800 has the label count 1802 and reads 00:01:00;02; otherwise it reads
  // 00:01:00:00. The semicolon marks the drop-frame form.
  const int64_t label =
      drop ? int64_t(DropFrameLabelCount(uint64_t(frames), uint64_t(base))) : int64_t(frames);
  char text[32];
  std::snprintf(text, sizeof text, drop ? "%02lld:%02lld:%02lld;%02lld" : "%02lld:%02lld:%02lld:%02lld",
                (long long)(label / (base * 3600)), (long long)(label / (base * 60) % 60),
                (long long)(label / base % 60), (long long)(label % base));
  return text;
}

std::string CMovieMonitor::ReadoutText(int32_t frames) const {
  return TimecodeReadout(frames, timecodeBase_, dropFrame_);
}

// A missing mark is replaced by that end of the range. The out frame itself is not counted: marks
// at 10 and 25 read 15.
int32_t CMovieMonitor::DurationReadout() const {
  if (!info_.Movie()) return 0;
  const int32_t out = info_.MarkOut() != -1 ? info_.MarkOut() : info_.Last();
  const int32_t in = info_.MarkIn() != -1 ? info_.MarkIn() : info_.First();
  return out - in;
}

bool CMovieMonitor::DoPaneCommand(long command) {
  // Handled before the movie test, so looping can be switched without a movie. Playback stops
  // first because the controller is given the setting only when Play starts.
  if (command == kCmdLoop) {
    Stop(true);
    loop_ = !loop_;
    return true;
  }
  if (command == ID_PRINT_TO_TAPE) {
    PrintMarkedRange();
    return true;
  }
  // Relies on consecutive command ids from kCmdBack10 to kCmdClearMarks.
  if (command < kCmdBack10 || command > kCmdClearMarks) return false;
  // Without a movie the command still counts as taken, though nothing happens.
  if (!info_.Movie()) return true;
  switch (command) {
    case kCmdBack10: Step(-10); return true;
    case kCmdBack1: Step(-1); return true;
    case kCmdForward1: Step(1); return true;
    case kCmdForward10: Step(10); return true;
    case kCmdGoToIn:
    case kCmdGoToOut:
    case kCmdGoToFirst:
    case kCmdGoToLast: {
      const int32_t frame = command == kCmdGoToIn    ? info_.MarkIn()
                            : command == kCmdGoToOut ? info_.MarkOut()
                            : command == kCmdGoToFirst ? info_.First()
                                                       : info_.Last();
      // An unset mark is -1 and moves nothing.
      if (frame != -1) GoToFrame(frame, false, true);
      return true;
    }
    default:
      break;
  }
  // The marks.
  int32_t in = info_.MarkIn();
  int32_t out = info_.MarkOut();
  const int32_t here = info_.GetCurrentFrame();
  switch (command) {
    case kCmdClearIn:
      in = -1;
      break;
    case kCmdMarkIn:
      if (here == -1) return true;
      in = here;
      // The in mark stays at least one frame before the end, leaving room for an out mark: in a
      // range of 0 to 100, marking in at 100 gives 99.
      if (in >= info_.Last()) in = info_.Last() - 1;
      // An out mark on the same frame is pushed one frame on, and an earlier one is dropped: with
      // in at 40, an out of 40 becomes 41 and an out of 30 is cleared.
      if (out == in) out = in + 1;
      if (out != -1 && out < in) out = -1;
      break;
    case kCmdMarkOut:
      if (here == -1) return true;
      out = here;
      // The mirror of marking in: out is at least one frame past the start, an equal in mark moves
      // back one frame, and a later one is cleared.
      if (out <= info_.First()) out = info_.First() + 1;
      if (in == out) in = out - 1;
      if (in > out) in = -1;
      break;
    case kCmdClearOut:
      out = -1;
      break;
    case kCmdClearMarks:
      in = out = -1;
      break;
  }
  SetMarks(in, out, kNoticePaneMarks, false, true);
  // Only the mark commands reach this point, so moving through the movie does not count as a
  // change to the document.
  MarkDocumentModified();
  return true;
}

void CMovieMonitor::DoTransportCommand(long command) {
  // An empty range has nothing to play, so the command is ignored and its checked state cleared.
  if (!info_.Movie() || info_.Last() <= info_.First()) {
    checked_ = 0;
    return;
  }
  if (playing_) {
    // Any transport command while playing only stops.
    Stop(true);
    return;
  }
  switch (command) {
    case kCmdPlay:
      checked_ = 2;
      // Two values of -1 mean no selection: play from the current frame.
      Play(-1, -1);
      break;
    case kCmdPlayInToOut:
      checked_ = 3;
      Play(info_.MarkIn() != -1 ? info_.MarkIn() : info_.First(),
           info_.MarkOut() != -1 ? info_.MarkOut() : info_.Last());
      break;
    case kCmdPlayToNextMark: {
      checked_ = 4;
      // The in mark is tried before the out mark, then the end. With marks at 20 and 50, playing
      // from 10 stops at 20, from 30 at 50, and from 60 at the last frame.
      const int32_t from = info_.GetCurrentFrame();
      int32_t to = info_.Last();
      if (info_.MarkIn() != -1 && info_.MarkIn() > from) {
        to = info_.MarkIn();
      } else if (info_.MarkOut() != -1 && info_.MarkOut() > from) {
        to = info_.MarkOut();
      }
      Play(from, to);
      break;
    }
    default:
      break;
  }
}

bool CMovieMonitor::PrintMarkedRange() {
  if (!info_.Movie()) return false;
  const int32_t in = info_.MarkIn() == -1 ? info_.First() : info_.MarkIn();
  // Without an out mark this takes EndFrame() and not the last frame, because a print's end is the
  // frame after the last one printed.
  const int32_t out = info_.MarkOut() == -1 ? EndFrame() : info_.MarkOut();
  return PrintToTape(in, out);
}

bool CMovieMonitor::ConfirmPrintToTape(int32_t from, int32_t to, bool* record) {
  // The -1 values are resolved here only for the dialog's text; PrintToVideo receives them as they
  // were given and resolves them itself.
  const int32_t end = to == -1 ? EndFrame() : to;
  return AskPrintToTape(AfxGetMainWnd(),
                        PrintRangeText(from == -1 ? info_.First() : from, end, timecodeBase_,
                                       dropFrame_ && timecodeBase_ == 30),
                        record);
}

bool CMovieMonitor::PrintToTape(int32_t from, int32_t to) {
  if (!info_.Movie()) return false;
  bool record = true;
  if (!ConfirmPrintToTape(from, to, &record)) return false;
  // PrintToVideo reads this choice inside its print job. The second flag is set once the deck has
  // started, so the failure text can tell the two cases apart.
  recordOnDeck_ = record;
  deckRecorded_ = false;
  // Said on screen for as long as the frames go out and the deck records.
  ShowPrintStatus(AfxGetMainWnd(), PrintingToTapeText(record));
  const bool done = PrintToVideo(from, to, 1);
  // Clears the status after a failed print as well, before any message box opens.
  ShowPrintStatus(AfxGetMainWnd(), std::string());
  recordOnDeck_ = false;
  const std::string failure = done ? std::string() : PrintToTapeFailureText(printResult_, deckRecorded_);
  if (!failure.empty()) AfxMessageBox(failure, MB_OK | MB_ICONEXCLAMATION);
  // Frames the deck held because the next came late are on the tape: the
  // user hears of them.
  if (done && heldFrames_ > 0)
    AfxMessageBox(PrintHeldFramesText(heldFrames_), MB_OK | MB_ICONEXCLAMATION);
  return done;
}

bool CMovieMonitor::PrintToVideo(int32_t from, int32_t to, int flag) {
  // Keeps alive, until this method returns, whatever MovieToPrint stores in it.
  std::shared_ptr<void> hold;
  Movie movie = MovieToPrint(&hold);
  if (!movie || !info_.Movie()) return false;
  if (IsPlaying()) Stop(true);
  const MovieTime duration = GetMovieDuration(movie);
  // A start of -1 passes through clamping and conversion as -1, and the maximum turns it into 0,
  // the movie's beginning.
  const MovieTime start = std::max<MovieTime>(0, info_.MovieInfoFrameToTime(info_.MovieInfoClampFrame(from)));
  // The end is the frame after the last printed: up to the pane's end.
  const int32_t last = std::max(info_.First(), EndFrame());
  MovieTime end =
      to == -1 ? duration : info_.MovieInfoFrameToTime(std::clamp(to, info_.First(), last));
  // A range of no length prints the one frame at its start; none runs past
  // the movie's end.
  if (end <= start) end = start + info_.UnitsPerFrame();
  // At 20 units a frame, an empty range at time 100 has become 100 to 120 by now. A start at or
  // past the movie's end still leaves nothing, and the print is refused.
  end = std::min(end, duration);
  if (start >= end) return false;
  heldFrames_ = 0;
  CPrintToVideo printer;
  const int taken = printer.Run([&]() -> long {
    // The deck records for the print's length when the user asked for it.
    std::optional<DeckRecordSession> deck;
    if (recordOnDeck_) {
      deck.emplace(gProjectIsPAL != 0);
      // Returns before the flag is set, so a deck that failed to start is not reported as having
      // recorded.
      if (const int16_t err = deck->Start()) return err;
      deckRecorded_ = true;
    }
    try {
      DVOutputOptions options;
      options.mode = 1;
      options.heldFrames = &heldFrames_;
      OutputMovieToDV(movie, start, end - start, options);
    } catch (const CTCLException& e) {
      return e.error;
    }
    return 0;
  });
  // The job's own error comes first; without one, the printer's playback result decides. It is
  // kept for PrintToTape's failure text.
  printResult_ = taken != 0 ? long(taken) : printer.LastPlaybackResult();
  return printResult_ == 0;
}

void CMovieMonitor::Play(int32_t from, int32_t to) {
  PaneController* movie = info_.Movie();
  if (!movie) return;
  // With Shift held the range goes to tape, as print to tape sends it: the
  // dialog asks first (and whether the deck records), never a print unasked.
  if (ShiftHeld()) {
    // The print has its own course, so no transport command stays checked. An end at the last
    // frame is extended only when it is not the out mark: in a range ending at 100, an unmarked
    // end prints through frame 100, while an out mark at 100 leaves that frame out.
    checked_ = 0;
    // Played to the last frame is printed to the end, the last frame too.
    PrintToTape(from, to == info_.Last() && info_.MarkOut() != to ? EndFrame() : to);
    return;
  }
  try {
    // Both ends must be given; otherwise play starts at the current frame, or at the first one
    // when the pane already stands at the end.
    const bool selection = from != -1 && to != -1;
    if (selection) {
      info_.SetPlaySelection(from, to);
      GoToFrame(from, true, true);
    } else if (info_.GetCurrentFrame() >= info_.Last()) {
      GoToFrame(info_.First(), true, true);
    }
    BeforePlay();
    movie->SetLooping(loop_);
    movie->SetPlaySelectionOnly(selection);
    // Set before the callback and before the controller starts, because Stop does nothing unless
    // it is set, and a refused Play relies on Stop to clean up.
    playing_ = true;
    if (playStarted_) playStarted_();
    if (!movie->Play(1.0)) Stop(true);
  } catch (...) {
    // The exception may have come before the flag was set; setting it makes Stop do its full work
    // before the exception goes on.
    playing_ = true;
    Stop(true);
    throw;
  }
}

void CMovieMonitor::Stop(bool notify) {
  PaneController* movie = info_.Movie();
  if (!movie || !playing_) return;
  movie->Play(0);
  // Cleared before the notices go out, so a dependent that calls Stop in reply returns at once.
  playing_ = false;
  checked_ = 0;
  // Back on a whole frame (half a frame or more rounds up).
  const int32_t upf = info_.UnitsPerFrame();
  const int32_t t = movie->Time();
  // At 20 units a frame, time 49 goes back to 40 and time 50 goes on to 60.
  if (upf > 0) movie->GoToTime((t + upf / 2) / upf * upf);
  UpdatePosition(false);
  OnPlaybackStopped();
  if (notify) {
    NotifyMarks(kNoticePaneMarks);
    NotifyCurrentFrame();
  }
}

void CMovieMonitor::UpdateWhilePlaying() {
  PaneController* movie = info_.Movie();
  if (!movie || !playing_) return;
  // A rate of 0 while the pane counts as playing means the controller stopped by itself, so Stop
  // is left to settle the frame and send the final notices.
  if (movie->Rate() != 0) {
    UpdatePosition(true);
    PaneFrameNotice frame{info_.GetCurrentFrame()};
    NotifyDependents(kNoticePlayingFrame, &frame);
    OnPlayingFrame(frame.frame);
  } else {
    Stop(true);
  }
}

void CMovieMonitor::Step(int32_t delta) {
  if (!info_.Movie()) return;
  const int32_t current = info_.GetCurrentFrame();
  const int32_t target = std::clamp(current + delta, info_.First(), info_.Last());
  // A step against either end of the range changes nothing and sends no notice.
  if (target == current) return;
  if (stepWithSound_ == 0) {
    GoToFrame(target, true, true);
  } else {
    StepWithSound(target, true);
  }
}

void CMovieMonitor::StepWithSound(int32_t target, bool notify) {
  PaneController* movie = info_.Movie();
  if (!movie) return;
  const int32_t current = info_.GetCurrentFrame();
  // Within two frames of either end of the range the sound is left out and the pane only moves.
  if (target >= info_.First() + 2 && target <= info_.Last() - 2 && target != current) {
    int32_t savedStart = 0, savedDuration = 0;
    movie->GetSelection(&savedStart, &savedDuration);
    // A step forward to 50 plays from 48 to 50; a step back to 50 plays from 53 down to 50.
    if (target > current) {
      info_.SetPlaySelection(std::max(target - 2, 0), target);
    } else {
      info_.SetPlaySelection(target, target + 3);
    }
    // Play from the selection's start going forward, its end going back.
    int32_t selStart = 0, selDuration = 0;
    // Read back as movie times, because SetPlaySelection clamps and converts the frames.
    movie->GetSelection(&selStart, &selDuration);
    movie->GoToTime(target > current ? selStart : selStart + selDuration);
    movie->SetPlaySelectionOnly(true);
    if (movie->Play(target > current ? 1.0 : -1.0)) {
      // Until the controller stops at the selection's end, but never longer
      // than the limit: a controller that does not stop is stopped.
      sys::Clock* clock = sys::CurrentClock();
      // The unsigned difference stays right when the millisecond count wraps.
      const uint32_t start = clock->Milliseconds();
      while (movie->Rate() != 0) {
        // The controller advances only when idled, so this loop drives it and holds the caller
        // until the sound is done.
        movie->Idle();
        if (movie->Rate() == 0) break;
        if (clock->Milliseconds() - start >= kStepWithSoundLimitMs) {
          movie->Play(0);
          break;
        }
        clock->Delay(1);
      }
    }
    // Puts the earlier selection back, also when Play was refused.
    movie->SetPlaySelectionOnly(false);
    movie->SetSelection(savedStart, savedDuration);
  }
  // Lands exactly on the target, wherever playback ended.
  GoToFrame(target, true, notify);
}

void CMovieMonitor::OnWheel(int delta, int lines, bool shift) {
  int32_t frames = 0;
  // Windows gives -1 lines when the wheel is set to scroll a page at a time; that counts as ten
  // frames.
  if (lines == -1) {
    frames = delta < 1 ? 10 : -10;
  } else {
    // One wheel notch is 120: a delta of -120 at 3 lines goes 3 frames forward, or 30 with Shift.
    // A delta of -30 at 3 lines divides to 0 and moves nothing.
    frames = static_cast<int32_t>(static_cast<int64_t>(-delta) * lines / 120);
    if (shift) frames *= 10;
  }
  if (frames == 0 || !info_.Movie()) return;
  Step(frames);
}

void CMovieMonitor::OnSlider(long notice, int32_t value, int32_t sliderIn, int32_t sliderOut) {
  switch (notice) {
    case kSliderDragStart:
      // Stopping first puts the movie on a whole frame, so the state saved for a cancel is a
      // settled one.
      Stop(true);
      dragSave_.frame = info_.GetCurrentFrame();
      dragSave_.in = info_.MarkIn();
      dragSave_.out = info_.MarkOut();
      break;
    case kSliderMove:
    case kSliderMoveIn:
    case kSliderMoveOut:
    case kSliderMoveBoth: {
      // The ordinary frame notice is held back during a drag, and dependents get the slider's own
      // notice instead.
      GoToFrame(value, true, false);
      PaneFrameNotice frame{value};
      NotifyDependents(kNoticeSliderFrame, &frame);
      if (notice != kSliderMove) {
        SetMarks(info_.MovieInfoClampFrame(sliderIn), info_.MovieInfoClampFrame(sliderOut),
                 kNoticeSliderMarks, true, true);
      }
      break;
    }
    case kSliderDragEnd:
      NotifyCurrentFrame();
      // At the end of a drag the value tells which part was dragged, not a frame. Only a drag of
      // the marks changes the document.
      if (value == kSliderMoveIn || value == kSliderMoveOut || value == kSliderMoveBoth) {
        NotifyMarks(kNoticePaneMarks);
        MarkDocumentModified();
      }
      break;
    case kSliderDragCancel:
      GoToFrame(dragSave_.frame, true, true);
      // Marks that did not change are not set again, which spares dependents a needless notice.
      if (dragSave_.in != info_.MarkIn() || dragSave_.out != info_.MarkOut())
        SetMarks(dragSave_.in, dragSave_.out, kNoticePaneMarks, false, true);
      break;
    default:
      break;
  }
}

void CMovieMonitor::OnReadoutCommitted(bool currentFrameReadout, int32_t value) {
  if (!info_.Movie()) return;
  if (currentFrameReadout) {
    GoToFrame(value, false, true);
    return;
  }
  // A duration is at least one frame. An in mark stays and moves the out mark; an out mark alone
  // places the in mark before it; with neither, the range starts at the current frame.
  const int32_t d = std::max<int32_t>(1, value);
  int32_t in = info_.MarkIn();
  int32_t out = info_.MarkOut();
  if (in != -1) {
    out = in + d;
  } else if (out != -1) {
    in = out - d;
  } else {
    in = info_.GetCurrentFrame();
    out = in + d;
  }
  in = std::clamp(in, info_.First(), info_.Last());
  out = std::clamp(out, info_.First(), info_.Last());
  // Clamping can bring the marks together: in a range of 0 to 100, an in mark at 100 also puts out
  // at 100, so in moves back to 99. At the first frame there is no room before it, so out moves
  // forward.
  if (in == out) {
    if (in > info_.First()) {
      --in;
    } else {
      ++out;
    }
  }
  SetMarks(in, out, kNoticePaneMarks, false, true);
}
