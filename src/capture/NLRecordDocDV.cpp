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
// Captures an earlier run left cut short: made movies of, or (no picture
// in them) kept as data.
constexpr long kDlgCapturesRecovered = 19011, kMsgCapturesRecovered = 19107;
constexpr long kMsgCaptureDataKept = 19108;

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

// The library's counts and findings of the capture just stopped.
void ReadCaptureStatistics(DVHandle h, NLCaptureStats* stats) {
  DVDMAStatistics dma;
  if (GetDMAStatistics(h, &dma) == 0) {
    stats->damaged = dma.damaged;
    stats->lost = dma.lost;
    stats->lostUnknown = dma.lostUnknown;
    stats->dropped = dma.dropped;
    stats->taken = dma.taken;
  }
  CaptureStatus status;
  if (GetCaptureStatus(h, &status) == 0) {
    stats->timecodeBreak = status.timecodeBreak;
    stats->audioChange = status.audioChange;
    stats->tooManyBreaks = status.tooManyBreaks;
    std::copy(status.breakTimecode, status.breakTimecode + 4, stats->breakTimecode);
    stats->recordingEnded = status.recordingEnded;
    stats->timecodeWentBack = status.timecodeWentBack;
    std::copy(status.wentBackTimecode, status.wentBackTimecode + 4, stats->wentBackTimecode);
  }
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
  std::vector<std::string> data;
  const std::vector<std::string> movies = RecoverCaptureFiles(folder_, &data);
  for (const std::string& folder : folders_) RecoverCaptureLogs(folder);
  if (!services_.alert) return;
  // The files by their names, as the capture folder shows them.
  const auto names = [](const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths)
      list += (list.empty() ? "\"" : ", \"") + fs::path(path).filename().string() + "\"";
    return list;
  };
  if (!movies.empty())
    services_.alert(kDlgCapturesRecovered, kMsgCapturesRecovered, {names(movies)});
  if (!data.empty()) services_.alert(kDlgCapturesRecovered, kMsgCaptureDataKept, {names(data)});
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

// One capture as it runs: what it was asked for, the file it writes and
// what ended it.
struct NLRecordDocDV::CaptureRun {
  bool range = false;  // from in to out
  bool batch = false;
  long maxFrames = 0;  // a capture now ends after these (0: no limit)
  DVHandle h = nullptr;
  std::string path;  // the movie's name once complete
  std::string part;  // the temporary name it is written under
  int held = -1;     // holds the temporary file while it is written
  Movie movie = nullptr;
  int16_t ref = 0;
  FrameCounter counter;
  DVErr err = 0;  // the library's error that ended the capture
  // What stopped the capture by the policy: a break in the timecode or a
  // change of the sound (outside a batch, which logs them instead).
  // Running off the end of the tape's recording onto blank tape is no break
  // of it: what came is kept.
  enum { kNoStop, kStopAtBreak, kStopAtSound, kStopAtRecordingEnd } policyStop = kNoStop;
  bool deckStopped = false;  // a range's deck stopped sending before the out point
  DVErr finish = 0;          // the movie's completion
  long kept = 0;             // the frames the movie holds
};

NLCaptureResult NLRecordDocDV::Capture(bool rangeMode, long maxFrames, bool batch) {
  RunningFlag running(running_);
  NLCaptureResult result;
  CaptureRun run;
  run.range = rangeMode;
  run.batch = batch;
  run.maxFrames = maxFrames;
  run.h = device_.Handle();
  if (!PrepareDevice(run, &result) || !CreateCaptureFile(run, &result)) return result;
  StartCapturing(run);
  RunCaptureLoop(run, &result);
  EndCapturing(run, &result);
  ReportCaptureEnd(run, &result);
  KeepCapturedMovie(run, &result);
  close(run.held);
  CaptureStopped();
  return result;
}

bool NLRecordDocDV::PrepareDevice(const CaptureRun& run, NLCaptureResult* result) {
  if (!device_.IsOpen() || !run.h) {
    result->error = kDVNotOpen;
    return false;
  }
  sys::VolumeSpace space;
  if (sys::GetVolumeSpace(folder_, &space) != 0 || space.freeBytes < uint64_t(kCaptureNeedsBytes)) {
    device_.Transport(capture::kCmdPause);
    if (services_.alert) services_.alert(kDlgRecordFailed, kMsgDiskFull, {});
    result->error = -1;
    result->diskFull = true;
    return false;
  }
  if (!run.range) return true;
  if (range_.in == capture::kUnset || range_.out == capture::kUnset) {
    result->error = paramErr;
    return false;
  }
  // The range the user marked keeps its points; the deck is cued and
  // captured with the handles around them.
  const int32_t handles = run.batch ? 0 : handles_;
  const int32_t first = std::max<int32_t>(0, range_.in - handles);
  const int32_t last = int32_t(std::min<int64_t>(int64_t(range_.out) + handles, INT32_MAX));
  SendRangeToDevice(first, last);
  const DVErr cue = device_.CueWithPreroll(first);
  if (cue != 0) {
    result->error = cue == 2 ? DVErr(2) : DVErr(kDVCueTimeout);
    return false;
  }
  return true;
}

bool NLRecordDocDV::CreateCaptureFile(CaptureRun& run, NLCaptureResult* result) {
  // Captures an earlier run left cut short become movies first; this one is
  // written under a name of its own until its movie is complete.
  RecoverCaptures();
  run.path = FreshCaptureName();
  // Held while it is written, so that no sweep takes it.
  run.held = sys::CreateTempBeside(run.path, &run.part);
  if (run.held < 0) {
    result->error = DVErr(errno == ENOSPC ? dskFulErr : ioErr);
    device_.Transport(capture::kCmdPause);
    return false;
  }
  return true;
}

void NLRecordDocDV::StartCapturing(CaptureRun& run) {
  CaptureStarted();
  FSSpec spec;
  PathToFSSpec(run.part, &spec);
  run.counter.listener = &frameListener_;
  SetCaptureFrameProc(run.h, CountFrame, &run.counter);
  SetCaptureOptions(run.h, CaptureOptions());
  run.err = CreateMovieFile(&spec, 0x4D4E5451 /* 'MNTQ' */, 0, createMovieFileDeleteCurFile,
                            &run.ref, &run.movie);
  if (!run.err) run.err = BeginCaptureToFile(run.h, &spec, run.movie, run.ref);
  if (!run.err) {
    SnapshotDMAStatistics(run.h);
    run.err = PrepareCapture(run.h, run.range);
  }
}

void NLRecordDocDV::RunCaptureLoop(CaptureRun& run, NLCaptureResult* result) {
  const DVHandle h = run.h;
  long framesSeen = 0;
  int waitsWithoutFrame = 0;
  bool noSignalShown = false;
  while (!run.err && !IsCaptureStopped(h)) {
    run.err = CaptureIdle(h);
    if (run.err) break;
    CaptureStatus seen;
    if (!run.batch && GetCaptureStatus(h, &seen) == 0) {
      if (seen.tooManyBreaks || (seen.timecodeBreak && policy_.timecodeBreak == 2)) {
        run.policyStop = seen.recordingEnded ? CaptureRun::kStopAtRecordingEnd
                                             : CaptureRun::kStopAtBreak;
        break;
      }
      if (seen.audioChange && policy_.audioChange == 2) {
        run.policyStop = CaptureRun::kStopAtSound;
        break;
      }
    }
    if (IsCaptureStopped(h)) break;
    if (run.maxFrames > 0 && run.counter.frames >= run.maxFrames) break;
    if (CheckUserAbort()) break;
    // A range is played by the deck, which was rolled for it: when no frame
    // comes for a while (the tape ended before the out point), the out
    // point never will, and the capture ends with what came.
    // A capture now ends the same way when the deck stops sending frames
    // (the tape was ejected, the deck stopped), keeping what came; the
    // window hears that no signal comes meanwhile.
    if (run.counter.frames != framesSeen) {
      framesSeen = run.counter.frames;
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
        (run.range ? run.deckStopped : result->noSignal) = true;
        break;
      }
    }
    DeviceIdle();
  }
}

void NLRecordDocDV::EndCapturing(CaptureRun& run, NLCaptureResult* result) {
  const DVHandle h = run.h;
  StopCapture(h);
  result->range = run.range;
  if (run.range && !run.batch && handles_ > 0) {
    result->markIn = range_.in;
    result->markOut = range_.out;
  }
  ReadCaptureStatistics(h, &result->stats);
  result->stats.fourChannelSound = run.counter.fourChannels;
  int32_t rate = GetCaptureDataRate(h);
  Notify(kRecDataRate, &rate);
  run.finish = run.movie ? FinishCaptureMovie(h) : DVErr(0);
  SetCaptureFrameProc(h, nullptr, nullptr);
  // The frames the movie holds (those before the in point were only seen).
  if (run.movie && (run.finish == 0 || run.finish == kDVNotOnDisk)) {
    Track track = GetMovieIndTrackType(run.movie, 1, video_ ? VideoMediaType : SoundMediaType,
                                       movieTrackMediaType);
    run.kept = track ? GetMediaSampleCount(GetTrackMedia(track)) : 0;
    if (!video_ && run.kept > 0) run.kept = run.counter.frames;
  }
  if (run.movie) DisposeMovie(run.movie);
  if (run.ref) CloseMovieFile(run.ref);
}

void NLRecordDocDV::ReportCaptureEnd(CaptureRun& run, NLCaptureResult* result) {
  const DVErr err = run.err;
  if (err == kDVDiskFull || err == dskFulErr || err == 112) {
    result->diskFull = true;
    if (services_.alert) services_.alert(kDlgRecordFailed, kMsgDiskFull, {});
  } else if (err == kDVConnectionLost) {
    if (services_.alert)
      services_.alert(kDlgRecordFailed, kMsgConnectionLost, {std::to_string(run.kept)});
  } else if (err == kDVFileLimit) {
    result->fileLimit = true;
    if (services_.alert) services_.alert(kDlgFileLimit, kMsgFileLimit, {});
  }
  if (err || run.policyStop != CaptureRun::kNoStop) device_.Transport(capture::kCmdPause);
  // A range whose recording ended before the out point is not whole, as
  // when the deck stopped.
  if (run.policyStop == CaptureRun::kStopAtRecordingEnd && run.range) run.deckStopped = true;
  result->error = err ? err : run.deckStopped ? kRecDeckStopped : run.finish;
  result->frames = run.kept;
  const auto timecodeText = [&](const uint8_t* at) {
    char where[16];
    std::snprintf(where, sizeof where, "%02u:%02u:%02u%c%02u", at[0], at[1], at[2],
                  pal_ ? ':' : ';', at[3]);
    return std::string(where);
  };
  if (run.policyStop == CaptureRun::kStopAtRecordingEnd) {
    result->stats.recordingEnded = true;
    if (services_.alert)
      services_.alert(kDlgStoppedAtBreak, kMsgRecordingEnded,
                      {timecodeText(result->stats.breakTimecode)});
    run.policyStop = CaptureRun::kNoStop;  // kept as every other capture
  }
  // A stop by the policy discards the capture (the policy's 2), after the
  // same clean-up as every other end.
  if (run.policyStop != CaptureRun::kNoStop) {
    result->error = -1;
    if (services_.alert) {
      if (run.policyStop == CaptureRun::kStopAtBreak) {
        services_.alert(kDlgStoppedAtBreak, kMsgStoppedAtBreak,
                        {timecodeText(result->stats.breakTimecode)});
      } else {
        services_.alert(kDlgStoppedAtSound, kMsgStoppedAtSound, {clipName_});
      }
    }
  }
}

void NLRecordDocDV::KeepCapturedMovie(const CaptureRun& run, NLCaptureResult* result) {
  const std::string& part = run.part;
  const std::string& path = run.path;
  // What was captured stays a movie, whatever else ended the capture.
  std::error_code ec;
  if (run.kept > 0 && run.policyStop == CaptureRun::kNoStop) {
    // The name chosen when the capture began, or the first free one beside
    // it: a file that took that name meanwhile (another copy of the program
    // capturing into the folder, any other program) stays as it is.
    const fs::path chosen(path);
    const std::string stem = chosen.stem().string(), extension = chosen.extension().string();
    // A movie that cannot take a name keeps the one it has. The movie was
    // synced when it was completed; its new name reaches the disk too, so a
    // power cut after the capture finds it under that name.
    if (run.finish != kDVNotOnDisk && sys::SyncFile(part)) {
      const std::string named = sys::SyncAndRenameToFreeName(part, folder_, stem, extension);
      result->path = named.empty() ? part : named;
    } else {
      // The disk failed to take the movie: the capture failed. Its frames
      // go under the movie's name all the same, where the user finds them
      // (never a name of ours, which recovery would take).
      result->error = kDVNotOnDisk;
      const std::string named = sys::RenameToFreeName(part, folder_, stem, extension);
      result->path = named.empty() ? part : named;
      if (services_.alert)
        services_.alert(kDlgRecordFailed, kMsgNotOnDisk,
                        {fs::path(result->path).filename().string()});
    }
  }
  if (result->path.empty()) fs::remove(part, ec);
  // A movie left under its temporary name keeps its index: no sweep takes
  // it, and the next capture's recovery names it.
  if (result->path != part) fs::remove(CaptureIndexPath(part), ec);
}
