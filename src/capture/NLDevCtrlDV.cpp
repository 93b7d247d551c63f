#include "capture/NLDevCtrlDV.h"

#include <algorithm>

#include "capture/CaptureRules.h"
#include "dvlib/AudioMonitor.h"
#include "dvlib/CaptureContext.h"
#include "dvlib/DVTimecodes.h"
#include "dvlib/DeckControl.h"
#include "dvlib/IsoBuffers.h"
#include "system/DiskSpace.h"

namespace {
// 0 and "no session yet" succeed for every step; "not open" succeeds after
// the first (a sub-object another user already closed).
bool StepOk(DVErr e, int step) { return e == 0 || e == kDVNoSession || (step > 0 && e == kDVNotOpen); }
}  // namespace

NLDevCtrlDV::NLDevCtrlDV(NLDevCtrlOwner* owner, bool pal, int prerollSeconds)
    : owner_(owner), pal_(pal), preroll_(std::max(0, prerollSeconds)) {}

NLDevCtrlDV::~NLDevCtrlDV() {
  Close();
  if (handle_) DisposeDVHandle(&handle_);
}

DVErr NLDevCtrlDV::Open(const std::string& captureFolder, bool wide) {
  if (open_) return kDVNoErr;
  if (!handle_) {
    const DVErr e = NewDVHandle(&handle_, true, pal_);
    if (e) return e;
  }
  // The sector size is that of the volume the capture writes to.
  sys::VolumeSpace space;
  uint32_t sector = 512;
  if (sys::GetVolumeSpace(captureFolder.empty() ? "." : captureFolder, &space) == 0 &&
      space.sectorSize)
    sector = space.sectorSize;
  const int16_t framesPerBuffer = CaptureFramesPerBuffer(pal_, sector);
  const int16_t buffers = pal_ ? 15 : 16;

  DVHandle h = handle_;
  struct Step {
    DVErr (*open)(DVHandle, int16_t, int16_t, bool);
    DVErr (*close)(DVHandle);
  };
  static const Step kSteps[] = {
      {[](DVHandle h, int16_t n, int16_t f, bool) { return AllocateIsoBuffers(h, n, f); },
       FreeIsoBuffers},
      {[](DVHandle h, int16_t, int16_t, bool w) { return OpenCaptureContext(h, w); },
       CloseCaptureContext},
      {[](DVHandle h, int16_t, int16_t, bool) { return OpenAudioMonitor(h); }, CloseAudioMonitor},
      {[](DVHandle h, int16_t, int16_t, bool) { return SetupIsoReceive(h); }, ShutdownIsoTransfer},
      {[](DVHandle h, int16_t, int16_t, bool) { return OpenDeckControl(h); }, CloseDeckControl},
      {[](DVHandle h, int16_t, int16_t, bool) { return StartIsoDMA(h); }, StopIsoDMA},
  };
  constexpr int kCount = int(sizeof kSteps / sizeof kSteps[0]);
  for (int i = 0; i < kCount; ++i) {
    const DVErr e = kSteps[i].open(h, buffers, framesPerBuffer, wide);
    if (!StepOk(e, i)) {
      for (int j = i - 1; j >= 0; --j) kSteps[j].close(h);
      return e;
    }
  }
  open_ = true;
  return kDVNoErr;
}

void NLDevCtrlDV::Close() {
  if (!open_) return;
  DVHandle h = handle_;
  StopIsoDMA(h);
  CloseDeckControl(h);
  ShutdownIsoTransfer(h);
  CloseAudioMonitor(h);
  CloseCaptureContext(h);
  FreeIsoBuffers(h);
  open_ = false;
}

int16_t NLDevCtrlDV::FramesPerBuffer() const { return handle_ ? GetIsoFramesPerBuffer(handle_) : 0; }

DVErr NLDevCtrlDV::Transport(int16_t command) {
  const int16_t mode = capture::DeckModeForCommand(command);
  if (mode == kDeckUnknown || !handle_) return paramErr;
  return DeckCommand(handle_, mode);
}

DVErr NLDevCtrlDV::Shuttle(int position, bool slowOnly) {
  const int16_t command = capture::ShuttleCommand(position, slowOnly);
  return command == capture::kCmdNone ? DVErr(kDVNoErr) : Transport(command);
}

DVErr NLDevCtrlDV::Cue(int32_t frame) {
  TimecodeContext context;
  SetTimecodeRate(&context, short(Fps()), !pal_);
  uint8_t target[4];
  dvlib::TimecodeFromCount(&context, std::max(0, frame), target);
  DVErr err = StartDeckCue(handle_, target, true);
  while (err == 0 && !IsDeckCueDone(handle_)) {
    if (owner_ && owner_->CheckUserAbort()) {
      CancelDeckCue(handle_);
      return 2;
    }
    err = DeckCueIdle(handle_);
    uint32_t token = 0;
    uint8_t* data = nullptr;
    while (GetDMAFrameOut(handle_, &token, &data, nullptr) == 0) {
      DeckCueFrameArrived(handle_, data);
      PutDMAFrameIn(handle_, token);
    }
    if (err == 0 && !IsDeckCueDone(handle_) && owner_) owner_->DeviceIdle();
  }
  return err;
}

DVErr NLDevCtrlDV::CueWithPreroll(int32_t frame) {
  if (!handle_) return paramErr;
  // Worked out wide: a pre-roll typed as any number must not wrap round.
  const int64_t target = std::max<int64_t>(0, int64_t(frame) - int64_t(Fps()) * preroll_);
  const DVErr err = Cue(int32_t(target));
  if (err != 0) {
    // Stopped or timed out: the deck holds where it is.
    Transport(capture::kCmdPause);
    return err == 2 ? DVErr(2) : err;
  }
  return Transport(capture::kCmdPlay);
}

DVErr NLDevCtrlDV::SeekExact(int32_t frame) {
  if (!handle_) return paramErr;
  const DVErr err = Cue(frame);
  Transport(capture::kCmdPause);
  return err;
}
