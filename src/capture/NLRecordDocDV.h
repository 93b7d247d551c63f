#pragma once
// The DV capture document: the range and limits of a capture, capture now
// and capture from in to out, with the captured movie named and put into
// the project's bin as a clip. The capture writes beside its final name and
// keeps every frame it received whatever ends it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/NLRecordDoc.h"
#include "capture/NLDevCtrlDV.h"

constexpr long kCaptureNeedsBytes = 0xA00000;  // 10 MB free before a capture starts

class NLRecordDocDV : public NLRecordDoc, public NLDevCtrlOwner {
 public:
  struct Services {
    std::function<void()> idle;             // lets time pass (the event loop)
    std::function<bool()> stopKey;          // a stop key was pressed
    // Shows a capture error or warning: the dialog, its message and the
    // texts the message's %s take in turn (none for a message without).
    std::function<void(long dialog, long message, const std::vector<std::string>& args)> alert;
  };
  NLRecordDocDV(bool pal, std::string captureFolder, Services services, int prerollSeconds = 3);
  ~NLRecordDocDV() override;

  NLDevCtrlDV& Device() { return device_; }
  // Opens the deck (drop-frame for NTSC, flag 0); once open, the deck is
  // told the project's rate, paused, and its settings read.
  DVErr OpenDevice();
  // What earlier runs killed midway left in the capture folders: captures
  // cut short become movies, the logs of batches come back under their
  // names. Run as the device opens, before each capture and each batch.
  // The user is told (an alert) which movies were recovered, and which
  // captures held no picture and are kept as data.
  void RecoverCaptures();
  // Whether the deck is open with its handle, ready to capture.
  bool IsDeviceReady() const { return device_.IsOpen() && device_.Handle() != nullptr; }
  // Pauses the deck and lets go of the DV driver (another program may use
  // the deck meanwhile); ResumeDevice takes it back.
  DVErr SuspendDevice();
  DVErr ResumeDevice();
  // Hands the in and out points, as timecodes, to the capture as where it
  // starts and ends (paramErr while either is unset or the deck is not open).
  DVErr SendInOutToDevice() { return SendRangeToDevice(range_.in, range_.out); }

  // Plays the range: cues to in (less the pre-roll), rolls until the deck
  // reaches or passes the out point, leaves the play or is stopped, then
  // pauses. 2 when stopped while cueing.
  DVErr PlayInToOut();

  // ---- capture ----
  // Captures from the deck as it plays until stopped (the stop key, the
  // deck, the disk), `maxFrames` came, or no frame came for five seconds
  // (notices 18 and 19 after half a second; the result says `noSignal`).
  NLCaptureResult CaptureNow(long maxFrames);
  // Cues to in (less the pre-roll), rolls and captures in to out, widened
  // by the handles on both sides (never before frame 0) outside a batch,
  // whose ranges hold their handles already. Outside a batch, a capture
  // stops at a break in the timecode or a change of the sound when the
  // policy discards those (2): the user is told, nothing is kept and the
  // result is -1.
  NLCaptureResult CaptureRange(bool batch = false);

  // Hears each frame a capture takes, while it is taken (the live picture).
  void SetFrameListener(std::function<void(const uint8_t*, uint32_t)> listener) {
    frameListener_ = std::move(listener);
  }

  // NLDevCtrlOwner
  void DeviceIdle() override;
  bool CheckUserAbort() override;
  // The deck's notices (tape state, shuttle steps, seek polls, the deck
  // session found or gone) go on to the document's dependents.
  void DeviceNotice(long reason, void* info) override { Notify(reason, info); }
  // The deck runs at another rate than the project: the user is told
  // (message 143, the deck's rate and the project's).
  void DeviceRateMismatch(int16_t deckRate, int16_t projectRate) override;

 protected:
  void PauseDevice() override { device_.Transport(capture::kCmdPause); }

 private:
  struct CaptureRun;
  // A capture, from the checks before it to its movie named: the steps
  // below in turn.
  NLCaptureResult Capture(bool rangeMode, long maxFrames, bool batch);
  // The deck open, room on the disk, a range sent to the deck and cued
  // (with its handles); false, the result saying why, when not.
  bool PrepareDevice(const CaptureRun& run, NLCaptureResult* result);
  // Recovers what earlier captures left, then makes and holds the file
  // this one is written to, beside its movie's name.
  bool CreateCaptureFile(CaptureRun& run, NLCaptureResult* result);
  // The movie made and the library set capturing into it.
  void StartCapturing(CaptureRun& run);
  // Takes frames until the library, the policy, the frame limit, the user
  // or the want of frames ends the capture.
  void RunCaptureLoop(CaptureRun& run, NLCaptureResult* result);
  // Stops the library, reads its statistics and completes the movie.
  void EndCapturing(CaptureRun& run, NLCaptureResult* result);
  // The result's error and the alerts of what ended the capture.
  void ReportCaptureEnd(CaptureRun& run, NLCaptureResult* result);
  // The movie under its name (or its temporary one), or gone when nothing
  // is kept.
  void KeepCapturedMovie(const CaptureRun& run, NLCaptureResult* result);
  DVErr SendRangeToDevice(int32_t first, int32_t last);
  std::string FreshCaptureName() const;

  Services services_;
  NLDevCtrlDV device_;
  std::function<void(const uint8_t*, uint32_t)> frameListener_;
};
