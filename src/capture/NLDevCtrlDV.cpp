#include "capture/NLDevCtrlDV.h"

#include <algorithm>
#include <climits>

#include "capture/CaptureRules.h"
#include "dvlib/AudioMonitor.h"
#include "dvlib/CaptureContext.h"
#include "dvlib/DVFrame.h"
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
    : NLDevCtrl(owner), pal_(pal), preroll_(std::max(0, prerollSeconds)) {
  tapeState_ = 0;
}

NLDevCtrlDV::~NLDevCtrlDV() {
  Close();
  if (handle_) DisposeDVHandle(&handle_);
}

DVErr NLDevCtrlDV::Open(const std::string& captureFolder, bool wide) {
  if (open_) return kDVNoErr;
  folder_ = captureFolder;
  wide_ = wide;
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

DVErr NLDevCtrlDV::Close() {
  if (!open_) return kDVNoErr;
  DVHandle h = handle_;
  StopIsoDMA(h);
  // A deck that sends no pictures may still be winding: leave it stopped.
  if (tapeState_ == 2) DeckCommand(h, kDeckStop);
  CloseDeckControl(h);
  ShutdownIsoTransfer(h);
  CloseAudioMonitor(h);
  CloseCaptureContext(h);
  const DVErr last = FreeIsoBuffers(h);
  open_ = false;
  lastSession_ = 0;
  return last;
}

DVErr NLDevCtrlDV::GetDeviceInfo(long) {
  if (!settings_) {
    settings_ = std::make_unique<NLDeviceSettings>();
    settings_->dropFrame = pal_ ? 0 : 1;
    settings_->frameRate = pal_ ? 25 : 30;
    settings_->preroll = int16_t(std::min(preroll_, 32767));
    NLDevCtrlOwner* owner = owner_;
    settings_->abort = [owner] { return owner && owner->CheckUserAbort(); };
  }
  deviceWord_ = settings_->deviceWord;
  dropFrame_ = settings_->dropFrame;
  frameRate_ = settings_->frameRate != 0 ? settings_->frameRate : expectedRate_;
  if (frameRate_ != expectedRate_ && owner_) owner_->DeviceRateMismatch(frameRate_, expectedRate_);
  return kDVNoErr;
}

int16_t NLDevCtrlDV::GetTransportState() {
  if (!handle_) return tapeState_;
  tapeState_ = GetDVTapeState(handle_);
  Notify(kDevNoticeTapeState);
  return tapeState_;
}

DVErr NLDevCtrlDV::CheckDevice() {
  if (!open_) return kDVNoErr;
  if (!handle_) {
    OwnerIdle();
    Notify(kDevNoticeSessionGone, nullptr);
    return kDVNoErr;
  }
  const DVFWRef session = GetDeckSessionRef(handle_);
  if (session == lastSession_) return kDVNoErr;
  lastSession_ = session;
  if (session != 0) Transport(capture::kCmdPause);
  OwnerIdle();
  Notify(session != 0 ? kDevNoticeSessionFound : kDevNoticeSessionGone, handle_);
  return kDVNoErr;
}

DVErr NLDevCtrlDV::QueryStatus(NLDeckStatus* status) {
  if (!handle_ || !status) return paramErr;
  int16_t mode = 0;
  const DVErr err = GetTransportMode(handle_, &mode);
  if (err == 0) status->transportMode = mode;
  return err;
}

int16_t NLDevCtrlDV::FramesPerBuffer() const { return handle_ ? GetIsoFramesPerBuffer(handle_) : 0; }

DVErr NLDevCtrlDV::Transport(int16_t command) {
  if (!handle_) return paramErr;
  const int16_t mode = capture::DeckModeForCommand(command);
  // Commands that name no deck mode (7, 8, and those out of range) do nothing.
  if (mode == kDeckUnknown) return kDVNoErr;
  return DeckCommand(handle_, mode);
}

DVErr NLDevCtrlDV::Shuttle(long position, int16_t slowOnly) {
  const int clamped = int(std::clamp<long>(position, -100000, 100000));
  if (!slowOnly) {
    uint8_t step = 0;
    Notify(kDevNoticeShuttleStep, &step);
    shuttleBand_ = clamped / 20;
  }
  const int16_t command = capture::ShuttleCommand(clamped, slowOnly != 0);
  const DVErr err = command == capture::kCmdNone ? DVErr(kDVNoErr) : Transport(command);
  OwnerIdle();
  return err;
}

DVErr NLDevCtrlDV::Cue(int32_t frame, bool exact, int32_t limit) {
  TimecodeContext context;
  SetTimecodeRate(&context, short(Fps()), !pal_);
  uint8_t target[4];
  dvlib::TimecodeFromCount(&context, std::max(0, frame), target);
  // The sound of a tape winding to its point is not heard.
  struct Mute {
    NLDevCtrlDV& device;
    const uint8_t saved;
    explicit Mute(NLDevCtrlDV& d) : device(d), saved(d.audioMonitor_) { Set(0); }
    ~Mute() { Set(saved); }
    void Set(uint8_t on) {
      device.audioMonitor_ = on;
      ::SetAudioMonitor(device.handle_, on != 0);
    }
  } mute(*this);
  DVErr err = StartDeckCue(handle_, target, true);
  if (err == 0 && limit >= 0) {
    uint8_t in[4];
    dvlib::TimecodeFromCount(&context, limit, in);
    err = SetDeckCueLimit(handle_, in);
  }
  while (err == 0 && !IsDeckCueDone(handle_)) {
    if (owner_ && owner_->CheckUserAbort()) {
      CancelDeckCue(handle_);
      return 2;
    }
    if (exact) Notify(kDevNoticeSeekPoll);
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

int32_t NLDevCtrlDV::ReadPosition(uint8_t hmsf[4]) {
  uint8_t read[4];
  if (!handle_ || ReadDeckTimecode(handle_, read) != 0) return deviceValue_ = capture::kUnset;
  if (hmsf) std::copy(read, read + 4, hmsf);
  TimecodeContext context;
  SetTimecodeRate(&context, short(Fps()), !pal_);
  return deviceValue_ = dvlib::FrameCount(&context, read);
}

int32_t NLDevCtrlDV::TapeEnd() {
  uint8_t hmsf[4];
  if (!handle_ || ReadDeckTapeEnd(handle_, hmsf) != 0) return capture::kUnset;
  TimecodeContext context;
  SetTimecodeRate(&context, short(Fps()), !pal_);
  return dvlib::FrameCount(&context, hmsf);
}

DVErr NLDevCtrlDV::CueWithPreroll(long frame) {
  if (!handle_) return paramErr;
  // Worked out wide: a pre-roll typed as any number must not wrap round.
  const int64_t target = std::max<int64_t>(0, int64_t(frame) - int64_t(Fps()) * preroll_);
  const int32_t in = int32_t(std::clamp<long>(frame, 0, INT32_MAX));
  prerolled_ = int32_t(std::min<int64_t>(in - target, INT32_MAX));
  prerollShort_ = false;
  cueInJump_ = false;
  // The cue stays within the run of timecode that holds the frame: where
  // the pre-roll reaches back past a jump of the timecode, the deck rolls
  // from the first frame after the jump instead.
  const DVErr err = Cue(int32_t(std::min<int64_t>(target, INT32_MAX)), false, in);
  if (err != 0) {
    // Stopped or timed out: the deck holds where it is.
    Transport(capture::kCmdPause);
    return err == 2 ? DVErr(2) : err;
  }
  // An in point in a jump of the timecode: the deck rolls into the first
  // frame after the jump, the nearest to the in point the tape holds, from
  // the run before it; its pre-roll is no shorter for that.
  cueInJump_ = DeckCueLimitInJump(handle_);
  const int32_t at = ReadPosition();
  if (!cueInJump_ && at != capture::kUnset && at > target + Fps() / 2 && at <= in) {
    prerolled_ = in - at;
    prerollShort_ = true;
  }
  return Transport(capture::kCmdPlay);
}

bool NLDevCtrlDV::RangeBeganInJump(uint8_t first[4]) const {
  CaptureStatus status;
  if (!handle_ || GetCaptureStatus(handle_, &status) != 0) return false;
  if (!status.beganPastIn || !(status.jumpedOverIn || cueInJump_)) return false;
  std::copy(status.rangeFirstTimecode, status.rangeFirstTimecode + 4, first);
  return true;
}

DVErr NLDevCtrlDV::SeekExact(long frame, long) {
  if (!handle_) return paramErr;
  const DVErr err = Cue(int32_t(std::clamp<long>(frame, 0, INT32_MAX)), true);
  Transport(capture::kCmdPause);
  return err;
}
