#include "media/render/NLRenderer.h"

#include <cmath>
#include <cstdio>

#include "foundation/AppStrings.h"
#include "base/Assert.h"
#include "foundation/Failure.h"
#include "foundation/Timecode.h"
#include "foundation/Utilities.h"
#include "media/movie/NLSample.h"
#include "model/ModelServices.h"
#include "system/DiskSpace.h"
#include "system/Paths.h"
#include "toolbox/ResourceFormat.h"

namespace {

// Below this the render stops as the disk is full (KB).
constexpr int64_t kMinimumFreeKB = 10000;
// What a DV frame takes on the disk, to estimate between measurements (KB).
constexpr int64_t kFrameKBNTSC = 117;
constexpr int64_t kFrameKBPAL = 140;
constexpr int32_t kFramesBetweenMeasurements = 30;
constexpr int32_t kProgressEvery = 10;
constexpr uint32_t kVideoChangeMask = 0x501;
constexpr uint32_t kSoundChangeMask = 0x601;

// A frame of the programme as the sequencer shows it: "00:01:02;03" (the
// drop-frame count at 29.97), else its number.
std::string ProgrammeTime(int32_t frame, EditRate rate) {
  const double fps = rate.denominator > 0 ? double(rate.numerator) / rate.denominator : 0;
  const int16_t base = int16_t(std::lround(fps));
  TimecodeContext context;
  TimecodeRecord from, to;
  from.format = kTimecodeFrameCount;
  from.frameCount = frame;
  to.format = kTimecodeText;
  const bool drop = std::fabs(fps - base) > 0.001;
  context.frameSeparator = drop ? ';' : ':';
  if (base <= 0 || frame < 0 || SetTimecodeRate(&context, base, drop) != noErr ||
      ConvertTimecode(&context, &from, &to) != noErr || to.text[0] == 0)
    return std::to_string(frame);
  return std::string(reinterpret_cast<const char*>(to.text + 1), to.text[0]);
}

}  // namespace

void NLRenderSample::Dispose() {
  if (picture) DisposeEffectFrame(picture);
  if (run) DisposeMovie(run);
  delete stored;
  picture = nullptr;
  planar = nullptr;
  run = nullptr;
  stored = nullptr;
}

int64_t NLRenderHost::FreeKilobytes(const std::string& path) {
  sys::VolumeSpace space;
  if (sys::GetVolumeSpace(sys::FolderOf(path), &space) != 0) return -1;
  return int64_t(space.freeBytes / 1024);
}

bool NLRenderHost::UserAborted() { return CheckUserAbort(); }

bool NLRenderHost::ConfirmAbort(long messageId) { return Shell().AskYesNo(messageId); }

NLRenderer::NLRenderer() = default;
NLRenderer::~NLRenderer() = default;

void NLRenderer::BeginRender(NLRenderTarget& target, const std::string& path, int32_t start,
                             int32_t length, uint32_t flags) {
  if (busy_) FailWithError(kRenderCancelled);
  target_ = &target;
  path_ = path;
  rate_ = target.GetRate();
  start_ = start;
  length_ = length;
  flags_ = flags;
  aborted_ = false;
  audioLimit_ = 0;
  frameStep_ = IsSteppedRender() ? std::max<int16_t>(0, Host().FrameStepPreference()) : 0;
  lastProgressFrame_ = -1000;
  framesSinceMeasure_ = kFramesBetweenMeasurements;
  freeEstimateKB_ = 0;
  diskMeasurements_ = 0;
  if (flags_ & kRenderRange) {
    const int32_t in = rangeIn_ < 0 ? start_ : rangeIn_;
    const int32_t out = rangeOut_ < 0 ? start_ + length_ : rangeOut_;
    start_ = in;
    length_ = out - in;
  }
  if (length_ < 1) FailWithError(kRenderCancelled);

  const bool silent = flags_ & kRenderSilent;
  if (!silent) {
    progress_ = Host().NewProgressDialog();
    savedTime_ = Host().GetCurrentTime();
    Host().BeginTimeTracking();
    tracking_ = true;
  }
  at_ = -1;
  try {
    Open();
    if (!(flags_ & kRenderNoVideo)) RunVideoPass();
    if (!aborted_ && !(flags_ & kRenderNoAudio)) RunAudioPass();
    if (!(flags_ & kRenderNoAfterHook) && !aborted_) AfterRender();
    if (aborted_)
      Discard();
    else
      Close();
  } catch (const CTCLException& failure) {
    try {
      Discard();
    } catch (...) {
    }
    CleanUp();
    // A failure while a frame or a chunk was rendered says which.
    if (failure.error != kRenderCancelled && at_ >= 0 &&
        !dynamic_cast<const NLRenderFailure*>(&failure))
      if (std::string text = FailureText(failure); !text.empty())
        throw NLRenderFailure(failure, std::move(text));
    throw;
  } catch (...) {
    try {
      Discard();
    } catch (...) {
    }
    CleanUp();
    throw;
  }
  CleanUp();
}

std::string RenderErrorReason(long error) {
  unsigned char reason[256];
  GetErrorText(error, 0, reason);
  std::string why(reinterpret_cast<const char*>(reason + 1), reason[0]);
  return why.empty() ? LoadAppString(kStrNoErrorText) : why;
}

std::string NLRenderer::FailureText(const CTCLException& failure) {
  try {
    const std::string why = RenderErrorReason(failure.error);
    const std::string when = ProgrammeTime(at_, rate_);
    const std::string what = target_ ? target_->DescribeAt(at_, atSound_) : std::string();
    return what.empty() ? toolbox::FormatResource(kStrRenderStopped, when, why)
                        : toolbox::FormatResource(kStrRenderStoppedIn, when, what, why);
  } catch (...) {
    return {};
  }
}

void NLRenderer::CleanUp() {
  progress_.reset();
  busy_ = false;
  if (tracking_) {
    Host().SetCurrentTime(savedTime_);
    Host().EndTimeTracking();
    tracking_ = false;
  }
}

void NLRenderer::Open() { busy_ = true; }
void NLRenderer::Close() { busy_ = false; }

void NLRenderer::SetTime(int32_t t) {
  if (!(flags_ & kRenderSilent)) Host().SetCurrentTime(t);
}

void NLRenderer::CheckDiskSpace(int32_t frames, bool measureNow) {
  framesSinceMeasure_ += frames;
  freeEstimateKB_ -= int64_t(frames) * (IsPAL() ? kFrameKBPAL : kFrameKBNTSC);
  // The count starts at the interval, so the first frame is measured before
  // anything is written.
  if (!measureNow && framesSinceMeasure_ <= kFramesBetweenMeasurements) return;
  framesSinceMeasure_ = 0;
  ++diskMeasurements_;
  const int64_t free = Host().FreeKilobytes(path_);
  if (free < 0) return;
  freeEstimateKB_ = free;
  if (free < kMinimumFreeKB) FailWithError(dskFulErr);
}

void NLRenderer::RunVideoPass() {
  kind_ = (flags_ & kRenderFrameByFrame) ? kRenderKindPicture
          : (flags_ & kRenderRuns)       ? kRenderKindRun
                                         : kRenderKindStored;
  ShowPhase(VideoString(), 0, -1);
  const int32_t end = start_ + length_;
  int32_t nextChange = -1;
  bool first = true;
  atSound_ = false;
  for (int32_t t = start_; t < end && !aborted_;) {
    at_ = t;
    if (kind_ != kRenderKindStored || t - lastProgressFrame_ >= kProgressEvery ||
        t == nextChange || (flags_ & kRenderFrameByFrame))
      SetTime(t);
    CheckDiskSpace(1);
    if (t >= nextChange) {
      nextChange = target_->NextChange(t, kVideoChangeMask);
      if (nextChange < 0 || nextChange > end) nextChange = end;
    }
    int32_t n = 1;
    int16_t kind = kind_;
    if (kind_ != kRenderKindPicture && target_->IsPlainRun(t)) {
      // Stored frames up to the next change form one run; a stretch of one
      // frame stays a single stored frame unless runs were asked for.
      n = nextChange - t;
      if (n > 1 || kind_ == kRenderKindRun) kind = kRenderKindRun;
    }
    n = std::max(1, std::min(n, end - t));
    NLRenderSample sample = target_->GetVideo(kind, t, n);
    if (sample.kind != kRenderKindRun) n = 1;
    // Each step renders at least a frame and never past the range's end.
    MQ_ASSERT(n >= 1 && t + n <= end);
    try {
      if (first) BeginVideo(sample);
      first = false;
      RenderVideoFrame(sample, t, n);
    } catch (...) {
      sample.Dispose();
      throw;
    }
    sample.Dispose();
    if (n > 1) CheckDiskSpace(n - 1);
    t += sample.kind == kRenderKindPicture && frameStep_ > 0 ? frameStep_ + 1 : n;
    PeriodicFlush(t);
    if (Host().UserAborted()) {
      if (!(flags_ & kRenderConfirmAbort) || Host().ConfirmAbort(kStrConfirmAbort))
        aborted_ = true;
      else
        Host().RepaintMainWindow();
    }
  }
  at_ = -1;
  EndVideo();
}

void NLRenderer::RunAudioPass() {
  if (audioLimit_ == 0 && !(flags_ & kRenderNoVideo)) return;
  const int32_t length = audioLimit_ > 0 ? std::min(audioLimit_, length_) : length_;
  // One second of frames a chunk, at most two seconds for a run to the next
  // change (the drop-frame rate counts as 30 frames a second).
  const int32_t chunk = std::max<int32_t>(
      1, int32_t(double(rate_.numerator) / std::max(1, rate_.denominator) + 0.5));
  const int32_t largest = 2 * chunk;
  const int32_t end = start_ + length;
  BeginAudio();
  atSound_ = true;
  for (int32_t t = start_; t < end && !aborted_;) {
    at_ = t;
    SetTime(t);
    CheckDiskSpace(0, true);
    int32_t next = target_->NextChange(t, kSoundChangeMask);
    int32_t n = next >= 0 && next - t < largest && next > t ? next - t : chunk;
    n = std::min(n, end - t);
    // A chunk is at least a frame, at most two seconds, within the range:
    // chunks follow each other without a gap or an overlap.
    MQ_ASSERT(n >= 1 && n <= largest && t + n <= end);
    // One frame more than the chunk (within the range), so that the chunk's
    // last samples are there whatever the rounding of samples to frames,
    // and the frame before it where the target has it: sound resampled (at
    // another speed or rate) is then made from what lies on either side of
    // the chunk, as in the whole, and joins the chunk before without a
    // ring. The chunk's render keeps only its own.
    MovieTime lead = 0;
    Movie sound = target_->GetSoundAround(t, std::min(n + 1, end - t), 1, &lead);
    if (sound) {
      try {
        RenderSoundChunk(sound, lead, t, n);
      } catch (...) {
        DisposeMovie(sound);
        throw;
      }
      DisposeMovie(sound);
    }
    t += n;
    if (Host().UserAborted()) aborted_ = true;
  }
  at_ = -1;
  EndAudio();
}

void NLRenderer::ShowPhase(long stringId, int16_t kind, double fraction) {
  if (!progress_) return;
  progress_->SetPhase(stringId, kind, fraction, {});
}

void NLRenderer::BeginVideo(NLRenderSample& sample) {
  ShowPhase(VideoString(), 0, -1);
  if (progress_ && sample.kind == kRenderKindPicture)
    if (PixMapHandle preview = PreviewOf(sample)) progress_->ShowPreview(preview);
}

void NLRenderer::RenderVideoFrame(NLRenderSample& sample, int32_t time, int32_t n) {
  if (!progress_) return;
  if (kind_ == kRenderKindStored && time - lastProgressFrame_ < kProgressEvery &&
      !(flags_ & kRenderFrameByFrame))
    return;
  lastProgressFrame_ = time;
  if (sample.kind == kRenderKindPicture)
    if (PixMapHandle preview = PreviewOf(sample)) progress_->ShowPreview(preview);
  char text[64];
  std::snprintf(text, sizeof text, "%s:%6ld", "", long(start_ + length_ - time - n));
  progress_->SetPhase(VideoString(), 1, double(time - start_ + n) / length_, text);
  progress_->ShowFreeSpace(freeEstimateKB_);
}

void NLRenderer::EndVideo() { ShowPhase(VideoString(), 1, 1.0); }
void NLRenderer::BeginAudio() { ShowPhase(kStrRenderSound, 0, -1); }
void NLRenderer::RenderSoundChunk(Movie, MovieTime, int32_t time, int32_t n) {
  ShowPhase(kStrRenderSound, 1, double(time - start_ + n) / length_);
}
void NLRenderer::EndAudio() { ShowPhase(kStrRenderSound, 1, 1.0); }
