#include "capture/NLRecordDocDV.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "capture/CaptureStrings.h"
#include "capture/NLWinLogFile.h"
#include "dvlib/CaptureContext.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DVTimecodes.h"
#include "dvlib/DeckControl.h"
#include "dvlib/IsoBuffers.h"
#include "foundation/AppStrings.h"
#include "movie/Movies.h"
#include "system/DiskSpace.h"
#include "system/PartFiles.h"
#include "toolbox/FileSpec.h"

namespace fs = std::filesystem;

namespace {
constexpr long kDlgRecordFailed = 19009, kMsgDiskFull = 19095, kMsgConnectionLost = 19096;
constexpr long kDlgFileLimit = 19010, kMsgFileLimit = 19094;
// How many waits (about 15 ms each) a range capture waits for the deck's
// next frame: a deck takes a second or so to roll after the cue.
constexpr int kNoFrameWaits = 330;
// After this many (half a second) the window shows that no signal comes.
constexpr int kNoSignalWaits = 33;
constexpr long kDlgStoppedAtBreak = 210, kMsgStoppedAtBreak = 19087;
constexpr long kDlgStoppedAtSound = 214, kMsgStoppedAtSound = 19090;
constexpr long kMsgRecordingEnded = 19097, kMsgNotOnDisk = 19093;
constexpr long kDlgDeckRate = 143, kMsgDeckRate = 143;

struct FrameCounter {
  long frames = 0;
  bool fourChannels = false;  // a frame's sound was of four channels
  const std::function<void(const uint8_t*, uint32_t)>* listener = nullptr;
};
// Counts each frame the capture takes and shows it to the listener (the
// live picture); notes sound of four channels (12-bit) among them.
void CountFrame(DVHandle h, const uint8_t* frame, uint32_t length, void* refCon) {
  auto* counter = static_cast<FrameCounter*>(refCon);
  ++counter->frames;
  DVAudioInfo sound;
  if (!counter->fourChannels && GetDVAudioInfo(h, frame, &sound) == kDVNoErr &&
      sound.quantization == 1)
    counter->fourChannels = true;
  if (counter->listener && *counter->listener) (*counter->listener)(frame, length);
}

// Sets a flag for as long as it lives, so every way out clears it.
struct RunningFlag {
  explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningFlag() { flag_ = false; }
  bool& flag_;
};
}  // namespace

NLRecordDocDV::NLRecordDocDV(bool pal, std::string captureFolder, Services services,
                             int prerollSeconds)
    : NLRecordDoc(pal, std::move(captureFolder)),
      services_(std::move(services)),
      device_(this, pal, prerollSeconds) {}

NLRecordDocDV::~NLRecordDocDV() = default;

DVErr NLRecordDocDV::OpenDevice() {
  device_.SetDropFrame(IsPAL() ? 0 : 1);
  device_.SetFlag(0);
  const DVErr err = device_.Open(folder_);
  if (err) return err;
  RecoverCaptures();
  const int16_t rate = IsPAL() ? 25 : 30;
  device_.SetExpectedRate(rate);
  device_.SetFrameRate(rate);
  device_.Transport(capture::kCmdPause);
  device_.GetDeviceInfo(0);
  // The deck's session as it is now; a later one (the deck plugged in
  // again) is paused and told.
  device_.CheckDevice();
  return kDVNoErr;
}

void NLRecordDocDV::RecoverCaptures() {
  RecoverCaptureFiles(folder_);
  for (const std::string& folder : folders_) RecoverCaptureLogs(folder);
}

void NLRecordDocDV::DeviceIdle() {
  if (services_.idle) services_.idle();
}

void NLRecordDocDV::DeviceRateMismatch(int16_t deckRate, int16_t projectRate) {
  if (services_.alert)
    services_.alert(kDlgDeckRate, kMsgDeckRate,
                    {std::to_string(deckRate), std::to_string(projectRate)});
}

bool NLRecordDocDV::CheckUserAbort() { return services_.stopKey && services_.stopKey(); }

// Each capture gets a name no file has: a clip the user kept under an
// earlier capture's name keeps its media.
std::string NLRecordDocDV::FreshCaptureName() const {
  std::string base = LoadAppString(kStrCaptureName);
  if (base.empty()) base = "Capture";
  for (int n = 1;; ++n) {
    const fs::path p = fs::path(folder_) / (base + " " + std::to_string(n) + ".mov");
    std::error_code ec;
    if (!fs::exists(p, ec)) return p.string();
  }
}

DVErr NLRecordDocDV::PlayInToOut() {
  const DVHandle h = device_.Handle();
  if (!device_.IsOpen() || !h || !RangeValid()) return paramErr;
  int32_t in = range_.in, out = range_.out;
  Notify(kRecPlayFrom, &in);
  Notify(kRecPlayTo, &out);
  if (in >= out) return 0;
  const DVErr cue = device_.CueWithPreroll(in);
  if (cue != 0) return cue;
  TimecodeContext context;
  SetTimecodeRate(&context, short(device_.Fps()), !device_.IsPAL());
  // A deck whose position jumps past the out point, or that stops playing
  // (the tape ended), ends the play as well as reaching it does.
  for (int notPlaying = 0; notPlaying < 120;) {
    DeviceIdle();
    if (CheckUserAbort()) break;
    uint8_t hmsf[4];
    if (ReadDeckTimecode(h, hmsf) == 0 && dvlib::FrameCount(&context, hmsf) >= out) break;
    int16_t mode = kDeckUnknown;
    notPlaying = GetTransportMode(h, &mode) == 0 && mode != kDeckPlay ? notPlaying + 1 : 0;
  }
  device_.Transport(capture::kCmdPause);
  return 0;
}

DVErr NLRecordDocDV::SendRangeToDevice(int32_t first, int32_t last) {
  const DVHandle h = device_.Handle();
  if (!IsDeviceReady() || first == capture::kUnset || last == capture::kUnset) return paramErr;
  TimecodeContext context;
  SetTimecodeRate(&context, short(device_.Fps()), !device_.IsPAL());
  uint8_t in[4], out[4];
  dvlib::TimecodeFromCount(&context, first, in);
  dvlib::TimecodeFromCount(&context, last, out);
  if (DVErr err = SetCaptureInPoint(h, in)) return err;
  return SetCaptureOutPoint(h, out);
}

DVErr NLRecordDocDV::SuspendDevice() {
  if (!IsDeviceReady()) return kDVNotOpen;
  device_.Transport(capture::kCmdPause);
  return SuspendDVDriver(device_.Handle());
}

DVErr NLRecordDocDV::ResumeDevice() {
  if (!IsDeviceReady()) return kDVNotOpen;
  return ResumeDVDriver(device_.Handle());
}

NLCaptureResult NLRecordDocDV::CaptureNow(long maxFrames) {
  return Capture(false, maxFrames, false);
}

NLCaptureResult NLRecordDocDV::CaptureRange(bool batch) { return Capture(true, 0, batch); }

NLCaptureResult NLRecordDocDV::Capture(bool rangeMode, long maxFrames, bool batch) {
  RunningFlag running(running_);
  NLCaptureResult result;
  DVHandle h = device_.Handle();
  if (!device_.IsOpen() || !h) {
    result.error = kDVNotOpen;
    return result;
  }
  sys::VolumeSpace space;
  if (sys::GetVolumeSpace(folder_, &space) != 0 || space.freeBytes < uint64_t(kCaptureNeedsBytes)) {
    device_.Transport(capture::kCmdPause);
    if (services_.alert) services_.alert(kDlgRecordFailed, kMsgDiskFull, {});
    result.error = -1;
    result.diskFull = true;
    return result;
  }
  if (rangeMode) {
    if (range_.in == capture::kUnset || range_.out == capture::kUnset) {
      result.error = paramErr;
      return result;
    }
    // The range the user marked keeps its points; the deck is cued and
    // captured with the handles around them.
    const int32_t handles = batch ? 0 : handles_;
    const int32_t first = std::max<int32_t>(0, range_.in - handles);
    const int32_t last = int32_t(std::min<int64_t>(int64_t(range_.out) + handles, INT32_MAX));
    SendRangeToDevice(first, last);
    const DVErr cue = device_.CueWithPreroll(first);
    if (cue != 0) {
      result.error = cue == 2 ? DVErr(2) : DVErr(kDVCueTimeout);
      return result;
    }
  }

  // Captures an earlier run left cut short become movies first; this one is
  // written under a name of its own until its movie is complete.
  RecoverCaptures();
  const std::string path = FreshCaptureName();
  // Held while it is written, so that no sweep takes it.
  std::string part;
  const int held = sys::CreateTempBeside(path, &part);
  if (held < 0) {
    result.error = DVErr(errno == ENOSPC ? dskFulErr : ioErr);
    device_.Transport(capture::kCmdPause);
    return result;
  }
  CaptureStarted();
  FSSpec spec;
  PathToFSSpec(part, &spec);
  Movie movie = nullptr;
  int16_t ref = 0;
  FrameCounter counter;
  counter.listener = &frameListener_;
  SetCaptureFrameProc(h, CountFrame, &counter);
  SetCaptureOptions(h, CaptureOptions());
  DVErr err = CreateMovieFile(&spec, 0x4D4E5451 /* 'MNTQ' */, 0, createMovieFileDeleteCurFile, &ref,
                              &movie);
  if (!err) err = BeginCaptureToFile(h, &spec, movie, ref);
  if (!err) {
    SnapshotDMAStatistics(h);
    err = PrepareCapture(h, rangeMode);
  }
  // What stopped the capture by the policy: a break in the timecode or a
  // change of the sound (outside a batch, which logs them instead).
  // Running off the end of the tape's recording onto blank tape is no break
  // of it: what came is kept.
  enum { kNoStop, kStopAtBreak, kStopAtSound, kStopAtRecordingEnd } policyStop = kNoStop;
  long framesSeen = 0;
  int waitsWithoutFrame = 0;
  bool deckStopped = false, noSignalShown = false;
  while (!err && !IsCaptureStopped(h)) {
    err = CaptureIdle(h);
    if (err) break;
    CaptureStatus seen;
    if (!batch && GetCaptureStatus(h, &seen) == 0) {
      if (seen.tooManyBreaks || (seen.timecodeBreak && policy_.timecodeBreak == 2)) {
        policyStop = seen.recordingEnded ? kStopAtRecordingEnd : kStopAtBreak;
        break;
      }
      if (seen.audioChange && policy_.audioChange == 2) {
        policyStop = kStopAtSound;
        break;
      }
    }
    if (IsCaptureStopped(h)) break;
    if (maxFrames > 0 && counter.frames >= maxFrames) break;
    if (CheckUserAbort()) break;
    // A range is played by the deck, which was rolled for it: when no frame
    // comes for a while (the tape ended before the out point), the out
    // point never will, and the capture ends with what came.
    // A capture now ends the same way when the deck stops sending frames
    // (the tape was ejected, the deck stopped), keeping what came; the
    // window hears that no signal comes meanwhile.
    if (counter.frames != framesSeen) {
      framesSeen = counter.frames;
      waitsWithoutFrame = 0;
      if (noSignalShown) {
        uint8_t off = 0;
        Notify(kRecNoSignalShown, &off);
        noSignalShown = false;
      }
    } else {
      ++waitsWithoutFrame;
      if (waitsWithoutFrame > kNoSignalWaits && !noSignalShown) {
        Notify(kRecNoSignal);
        uint8_t on = 1;
        Notify(kRecNoSignalShown, &on);
        noSignalShown = true;
      }
      if (waitsWithoutFrame > kNoFrameWaits) {
        (rangeMode ? deckStopped : result.noSignal) = true;
        break;
      }
    }
    DeviceIdle();
  }
  StopCapture(h);
  result.range = rangeMode;
  if (rangeMode && !batch && handles_ > 0) {
    result.markIn = range_.in;
    result.markOut = range_.out;
  }
  DVDMAStatistics dma;
  if (GetDMAStatistics(h, &dma) == 0) {
    result.stats.damaged = dma.damaged;
    result.stats.lost = dma.lost;
    result.stats.lostUnknown = dma.lostUnknown;
    result.stats.dropped = dma.dropped;
    result.stats.taken = dma.taken;
  }
  CaptureStatus status;
  if (GetCaptureStatus(h, &status) == 0) {
    result.stats.timecodeBreak = status.timecodeBreak;
    result.stats.audioChange = status.audioChange;
    result.stats.tooManyBreaks = status.tooManyBreaks;
    std::copy(status.breakTimecode, status.breakTimecode + 4, result.stats.breakTimecode);
    result.stats.recordingEnded = status.recordingEnded;
    result.stats.timecodeWentBack = status.timecodeWentBack;
    std::copy(status.wentBackTimecode, status.wentBackTimecode + 4, result.stats.wentBackTimecode);
  }
  result.stats.fourChannelSound = counter.fourChannels;
  int32_t rate = GetCaptureDataRate(h);
  Notify(kRecDataRate, &rate);
  const DVErr finish = movie ? FinishCaptureMovie(h) : DVErr(0);
  SetCaptureFrameProc(h, nullptr, nullptr);
  // The frames the movie holds (those before the in point were only seen).
  long kept = 0;
  const bool notOnDisk = finish == kDVNotOnDisk;
  if (movie && (finish == 0 || notOnDisk)) {
    Track track = GetMovieIndTrackType(movie, 1, video_ ? VideoMediaType : SoundMediaType,
                                       movieTrackMediaType);
    kept = track ? GetMediaSampleCount(GetTrackMedia(track)) : 0;
    if (!video_ && kept > 0) kept = counter.frames;
  }
  if (movie) DisposeMovie(movie);
  if (ref) CloseMovieFile(ref);

  if (err == kDVDiskFull || err == dskFulErr || err == 112) {
    result.diskFull = true;
    if (services_.alert) services_.alert(kDlgRecordFailed, kMsgDiskFull, {});
  } else if (err == kDVConnectionLost) {
    if (services_.alert) services_.alert(kDlgRecordFailed, kMsgConnectionLost, {std::to_string(kept)});
  } else if (err == kDVFileLimit) {
    result.fileLimit = true;
    if (services_.alert) services_.alert(kDlgFileLimit, kMsgFileLimit, {});
  }
  if (err || policyStop != kNoStop) device_.Transport(capture::kCmdPause);
  // A range whose recording ended before the out point is not whole, as
  // when the deck stopped.
  if (policyStop == kStopAtRecordingEnd && rangeMode) deckStopped = true;
  result.error = err ? err : deckStopped ? kRecDeckStopped : finish;
  result.frames = kept;
  const auto timecodeText = [&](const uint8_t* at) {
    char where[16];
    std::snprintf(where, sizeof where, "%02u:%02u:%02u%c%02u", at[0], at[1], at[2],
                  pal_ ? ':' : ';', at[3]);
    return std::string(where);
  };
  if (policyStop == kStopAtRecordingEnd) {
    result.stats.recordingEnded = true;
    if (services_.alert)
      services_.alert(kDlgStoppedAtBreak, kMsgRecordingEnded,
                      {timecodeText(result.stats.breakTimecode)});
    policyStop = kNoStop;  // kept as every other capture
  }
  // A stop by the policy discards the capture (the policy's 2), after the
  // same clean-up as every other end.
  if (policyStop != kNoStop) {
    result.error = -1;
    if (services_.alert) {
      if (policyStop == kStopAtBreak) {
        services_.alert(kDlgStoppedAtBreak, kMsgStoppedAtBreak,
                        {timecodeText(result.stats.breakTimecode)});
      } else {
        services_.alert(kDlgStoppedAtSound, kMsgStoppedAtSound, {clipName_});
      }
    }
  }
  // What was captured stays a movie, whatever else ended the capture.
  std::error_code ec;
  if (kept > 0 && policyStop == kNoStop) {
    // A movie that cannot take its name keeps the one it has. The movie was
    // synced when it was completed; its new name reaches the disk too, so a
    // power cut after the capture finds it under that name.
    if (!notOnDisk && sys::SyncFile(part)) {
      result.path = sys::SyncAndRename(part, path) == 0 ? path : part;
    } else {
      // The disk failed to take the movie: the capture failed. Its frames
      // go under the movie's name all the same, where the user finds them
      // (never a name of ours, which recovery would take).
      result.error = kDVNotOnDisk;
      result.path = std::rename(part.c_str(), path.c_str()) == 0 ? path : part;
      if (result.path == path) (void)sys::SyncFolder(folder_);
      if (services_.alert)
        services_.alert(kDlgRecordFailed, kMsgNotOnDisk, {fs::path(result.path).filename().string()});
    }
  }
  if (result.path.empty()) fs::remove(part, ec);
  // A movie left under its temporary name keeps its index: no sweep takes
  // it, and the next capture's recovery names it.
  if (result.path != part) fs::remove(CaptureIndexPath(part), ec);
  close(held);
  CaptureStopped();
  return result;
}
