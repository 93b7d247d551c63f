#pragma once
// Device control of a DV deck: opening the deck (buffers, capture context,
// audio monitor, receive, deck commands, DMA) and closing it, the transport
// commands, the shuttle, and cueing with pre-roll.
#include <cstdint>
#include <string>

#include "dvlib/DVHandle.h"

// What device control needs of the document it works for.
class NLDevCtrlOwner {
 public:
  virtual ~NLDevCtrlOwner() = default;
  // Lets time pass while waiting on the deck (the event loop's idle).
  virtual void DeviceIdle() = 0;
  // The user asked to stop (a stop key).
  virtual bool CheckUserAbort() = 0;
};

class NLDevCtrlDV {
 public:
  NLDevCtrlDV(NLDevCtrlOwner* owner, bool pal, int prerollSeconds = 3);
  ~NLDevCtrlDV();
  NLDevCtrlDV(const NLDevCtrlDV&) = delete;
  NLDevCtrlDV& operator=(const NLDevCtrlDV&) = delete;

  // Opens the deck with buffers fitted to the sector size of the capture
  // folder's volume. On a failed step every step before it is undone.
  DVErr Open(const std::string& captureFolder, bool wide = false);
  void Close();
  bool IsOpen() const { return open_; }
  DVHandle Handle() const { return handle_; }
  bool IsPAL() const { return pal_; }
  int Fps() const { return pal_ ? 25 : 30; }

  // A transport command (0..15); 7, 8 and others send nothing (paramErr).
  DVErr Transport(int16_t command);
  // The shuttle at a position of -100..100.
  DVErr Shuttle(int position, bool slowOnly);
  // Cues the deck `prerollSeconds` before the timecode frame (clamped to
  // 00:00:00:00) and rolls it. 2 when the user stopped, kDVCueTimeout when
  // the deck never got there: in both cases the deck is paused, not rolled.
  DVErr CueWithPreroll(int32_t frame);
  // Cues to the frame exactly and leaves the deck paused there.
  DVErr SeekExact(int32_t frame);

  int PrerollSeconds() const { return preroll_; }
  // The pre-roll of later cues; below 0 counts as 0.
  void SetPrerollSeconds(int seconds) { preroll_ = seconds < 0 ? 0 : seconds; }
  // For tests: the buffers' frames after Open.
  int16_t FramesPerBuffer() const;

 private:
  DVErr Cue(int32_t frame);

  NLDevCtrlOwner* owner_;
  bool pal_;
  int preroll_;
  DVHandle handle_ = nullptr;
  bool open_ = false;
};
