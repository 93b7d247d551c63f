#pragma once
// Device control of a DV deck: opening the deck (buffers, capture context,
// audio monitor, receive, deck commands, DMA) and closing it, the transport
// commands, the shuttle, and cueing with pre-roll.
#include <cstdint>
#include <string>

#include "capture/NLDevCtrl.h"
#include "dvlib/DVHandle.h"

class NLDevCtrlDV : public NLDevCtrl {
 public:
  NLDevCtrlDV(NLDevCtrlOwner* owner, bool pal, int prerollSeconds = 3);
  ~NLDevCtrlDV() override;

  // Opens the deck with buffers fitted to the sector size of the capture
  // folder's volume. On a failed step every step before it is undone.
  DVErr Open(const std::string& captureFolder, bool wide = false);
  // Opens with the folder of the last Open (the working folder at first).
  DVErr Open() override { return Open(folder_, wide_); }
  DVErr Close() override;
  DVHandle Handle() const { return handle_; }
  bool IsPAL() const { return pal_; }
  int Fps() const { return pal_ ? 25 : 30; }

  // The settings record on first use; the deck's rate and drop-frame from
  // it (a rate of 0 taken as the expected one). A rate other than the
  // expected one is told to the owner. 0.
  DVErr GetDeviceInfo(long unused = 0) override;
  // Reads the tape state (notice 6), or answers the one read last when
  // the deck has no handle.
  int16_t GetTransportState() override;
  // Only while open: a new deck session pauses the deck and is told
  // ('dv04'), a session gone is told ('dv03'); each after an idle step.
  DVErr CheckDevice() override;
  // The deck's transport mode into the status record.
  DVErr QueryStatus(NLDeckStatus* status) override;
  // The device value is the deck's position: frames of its timecode, as
  // ReadPosition last read it (capture::kUnset when the deck told none).
  int32_t SetDeviceValue(int32_t v) override { return deviceValue_ = v; }
  int32_t GetDeviceValue() const override { return deviceValue_; }
  // Reads the deck's timecode into the device value and answers it; the
  // timecode's four bytes go to hmsf when given and known.
  int32_t ReadPosition(uint8_t hmsf[4] = nullptr);
  // The last recorded frame of the tape as frames of its timecode, where
  // the deck can tell it; capture::kUnset when it cannot.
  int32_t TapeEnd();
  uint8_t SetAudioMonitor(uint8_t on) override { return audioMonitor_ = on; }
  uint8_t AudioMonitor() const { return audioMonitor_; }

  // A transport command (0..15); 7, 8 and others send nothing (paramErr).
  DVErr Transport(int16_t command) override;
  // The shuttle at a position of -100..100 (notice 8, then an idle step).
  DVErr Shuttle(long position, int16_t slowOnly) override;
  // Cues the deck `prerollSeconds` before the timecode frame (clamped to
  // 00:00:00:00) and rolls it. 2 when the user stopped, kDVCueTimeout when
  // the deck never got there: in both cases the deck is paused, not rolled.
  // The cue keeps within the run of timecode that holds the frame: a
  // pre-roll reaching back past a jump of the timecode rolls from the first
  // frame after the jump, and PrerollCut() tells it. A frame that lies in a
  // jump itself is on no run: the deck rolls into the first frame after the
  // jump from the run before it, with the whole pre-roll.
  DVErr CueWithPreroll(long frame) override;
  // Whether the last CueWithPreroll rolled from later than asked (the tape
  // held no frame there), and the frames it rolled before its frame.
  bool PrerollCut() const { return prerollShort_; }
  int32_t PrerolledFrames() const { return prerolled_; }
  // Whether the last range captured began past its in point because the
  // tape holds no frame there (its timecode jumps over it, the cue found,
  // or the capture saw): `first` takes the timecode of the range's first
  // frame, the first after the jump.
  bool RangeBeganInJump(uint8_t first[4]) const;
  // Cues to the frame exactly and leaves the deck paused there.
  DVErr SeekExact(long frame, long unused = 0) override;

  int PrerollSeconds() const { return preroll_; }
  // The pre-roll of later cues; below 0 counts as 0.
  void SetPrerollSeconds(int seconds) { preroll_ = seconds < 0 ? 0 : seconds; }
  // For tests: the buffers' frames after Open.
  int16_t FramesPerBuffer() const;

 private:
  // exact: each poll is told (a seek); limit: the frame a pre-roll leads
  // to (-1: none).
  DVErr Cue(int32_t frame, bool exact = false, int32_t limit = -1);

  bool pal_;
  int preroll_;
  DVHandle handle_ = nullptr;
  std::string folder_;
  bool wide_ = false;
  DVFWRef lastSession_ = 0;
  int32_t deviceValue_ = 0;
  uint8_t audioMonitor_ = 0;
  bool prerollShort_ = false;
  int32_t prerolled_ = 0;
  bool cueInJump_ = false;  // the last pre-roll cue's in point lies in a jump
};
