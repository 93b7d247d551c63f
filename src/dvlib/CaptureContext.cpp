/*
 * Runs a capture from the opening of its slot up to its stop. Opening takes the DMA buffers, frame
 * layout and audio tables; beginning readies the file, the tracks and the byte limit; preparing
 * clears the state of the last run; the idle call then moves frames and reports why a capture
 * ended. All of them share the one Context in the handle's capture slot. Options must be set
 * before beginning, since the tracks are made from them, and a range's two points before
 * preparing. Stopping only raises a flag: the movie is completed by a separate call.
 */
#include "dvlib/CaptureContext.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "dvlib/AudioMonitor.h"
#include "dvlib/CaptureInternal.h"
#include "dvlib/CaptureMovieParts.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DVTicks.h"
#include "dvlib/DVTimecodes.h"
#include "dvlib/IsoBuffers.h"
#include "dv/DifLayout.h"
#include "foundation/DirectFile.h"
#include "system/DiskSpace.h"
#include "toolbox/FileSpec.h"

namespace capture_context {

Context* Get(DVHandle h) { return DVSlotAs<Context>(h, kDVSlotCapture); }

namespace {

void DisposeDescriptions(Context& c) {
  DisposeHandle(c.videoDesc);
  DisposeHandle(c.soundDesc);
  DisposeHandle(c.timecodeDesc);
  // Cleared so that a later call, from new tracks or from the close, does not dispose of the same
  // handles twice.
  c.videoDesc = c.soundDesc = c.timecodeDesc = nullptr;
}

}  // namespace
}  // namespace capture_context

DVErr OpenCaptureContext(DVHandle h, bool wide) {
  using namespace capture_context;
  if (!h) return paramErr;
  // Counts the steps that succeeded, so that a failure further on undoes just those. If the audio
  // tables fail to open it stands at 2, and the frame layout and the buffers are released.
  int opened = 0;
  const DVErr err = OpenDVSlot<Context>(h, kDVSlotCapture, [&](Context& c) -> DVErr {
    c.pal = h->pal;
    c.wide = wide;
    c.frameBytes = uint32_t(dv::FrameSize(c.pal));
    c.height = c.pal ? 576 : 480;
    const uint32_t sector = SectorOf(".");
    DVErr e = AllocateIsoBuffers(h, 6, CaptureFramesPerBuffer(c.pal, sector));
    // Having no session does not stop the context from opening; the step still counts as done, so
    // its buffers are freed if a later one fails.
    if (e && e != kDVNoSession) return e;
    ++opened;
    if ((e = AcquireDVFrameLayout(h))) return e;
    ++opened;
    if ((e = OpenDVAudioTables(h))) return e;
    ++opened;
    c.geometry = ComputeCaptureGeometry(c.pal, sector, GetIsoFramesPerBuffer(h));
    // Each sound request owns a chunk buffer, while video requests get none because frames are
    // written straight from the DMA buffers. The free lists hold indexes into the two request
    // arrays.
    for (int i = 0; i < kAudioRequests; ++i) {
      if (c.audio[i].chunk.Allocate(c.geometry.audioChunk) != 0) return memFullErr;
      c.audioFree.push_back(i);
    }
    for (int i = 0; i < kVideoRequests; ++i) c.videoFree.push_back(i);
    return kDVNoErr;
  });
  if (err) {
    // A failed open closes what it opened, in reverse.
    if (opened > 2) CloseDVAudioTables(h);
    if (opened > 1) ReleaseDVFrameLayout(h);
    if (opened > 0) FreeIsoBuffers(h);
  }
  return err;
}

DVErr CloseCaptureContext(DVHandle h) {
  using namespace capture_context;
  return CloseDVSlot<Context>(h, kDVSlotCapture, [h](Context& c) {
    // Frame groups hold DMA buffers, so they are given back before the buffers themselves are
    // freed below.
    ReleaseFrameGroup(h, &c.group);
    for (VideoRequest& r : c.video) ReleaseFrameGroup(h, &r.group);
    // The index worker also presses the capture file's writeback, so it has to end before that
    // file is closed.
    FinishIndexWriter(c);
    CloseFile(c);
    DisposeDescriptions(c);
    CloseDVAudioTables(h);
    ReleaseDVFrameLayout(h);
    FreeIsoBuffers(h);
  });
}

DVErr BeginCaptureToFile(DVHandle h, const FSSpec* spec, Movie movie, int16_t movieFileRef) {
  using namespace capture_context;
  if (!h || !spec || !movie) return paramErr;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  c->path = FSSpecPath(*spec);
  if (c->path.empty() || c->path.size() > 260) return paramErr;
  // Whatever an earlier capture on this context left running or open is ended before the new file
  // takes its place.
  FinishIndexWriter(*c);
  CloseFile(*c);
  uint32_t ferr = 0;
  c->file = DirectFileOpen(c->path.c_str(), kDirectFileRead | kDirectFileWrite, &ferr);
  if (!c->file) return DVErr(ferr ? ferr : sys::kInvalidParameter);
  c->movie = movie;
  c->movieFileRef = movieFileRef;
  // Worked out again because the file may lie on a volume with another sector size than the
  // current folder, which was used at opening. This also sets the count of bytes written back to
  // the head reserve.
  c->geometry = ComputeCaptureGeometry(c->pal, SectorOf(c->path), GetIsoFramesPerBuffer(h));
  c->firstGroup = true;
  c->finishing = false;
  c->indexPath = CaptureIndexPath(c->path);
  c->indexError = 0;
  // A movie written aside by an earlier capture to this path would describe samples that are about
  // to be overwritten.
  unlink(c->indexPath.c_str());
  c->lastIndexMs = sys::CurrentClock()->Milliseconds();
  c->videoInserted = c->soundInserted = 0;
  c->roomEnd = 0;
  c->chunks = 0;
  c->full = false;
  if (DVErr err = WriteHead(*c, 0)) return err;
  // The probe comes before the tracks because the sound media takes its time scale from the rate
  // found here.
  if (DVErr err = ProbeDVStream(h)) return err;
  if (DVErr err = CreateCaptureTracks(h)) return err;
  sys::VolumeSpace space;
  // When the free space cannot be read the limit is 0, and the capture stops as on a full disk.
  c->geometry.byteLimit =
      CaptureByteLimit(sys::GetVolumeSpace(c->path, &space) == 0 ? space.freeBytes : 0);
  return kDVNoErr;
}

DVErr ProbeDVStream(DVHandle h) {
  using namespace capture_context;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  // The rate kept when no frame arrives in time or the frame's audio information cannot be read;
  // neither makes the probe fail.
  c->audioRate = 32000;
  if (DVErr err = SetupIsoReceive(h)) return err;
  if (DVErr err = StartIsoDMA(h)) return err;
  const uint32_t start = dvlib::Ticks();
  // Waits at most 180 ticks for a first frame. The unsigned difference stays right when the tick
  // count wraps.
  while (dvlib::Ticks() - start < 180) {
    uint32_t token = 0;
    uint8_t* frame = nullptr;
    if (GetDMAFrameOut(h, &token, &frame, nullptr) == kDVNoErr) {
      DVAudioInfo info;
      if (GetDVAudioInfo(h, frame, &info) == kDVNoErr) c->audioRate = info.rate;
      // The frame is the capture's first: kept for it, not given back.
      if (KeepDMAFrame(h, token, frame) != kDVNoErr) PutDMAFrameIn(h, token);
      break;
    }
    dvlib::DelayTicks(1);
  }
  return kDVNoErr;
}

DVErr CreateCaptureTracks(DVHandle h) {
  using namespace capture_context;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!c->movie) return paramErr;
  DisposeDescriptions(*c);
  // An NTSC movie counts 2997 units a second and a frame lasts 100 of them, which gives 29.97
  // frames a second; a PAL frame lasts one unit of 25.
  const TimeScale videoScale = c->pal ? 25 : 2997;
  SetMovieTimeScale(c->movie, videoScale);
  if (c->options & kDVCaptureVideo) {
    c->videoTrack =
        NewMovieTrack(c->movie, Fixed(c->width) << 16, Fixed(c->height) << 16, kNoVolume);
    c->videoMedia = NewTrackMedia(c->videoTrack, VideoMediaType, videoScale, nullptr, 0);
    if (!c->videoMedia) return GetMoviesError();
    c->videoDesc = NewCaptureVideoDescription(c->pal, c->width, c->height, c->frameBytes);
    if (!c->videoDesc) return memFullErr;
  }
  if (AudioCaptured(*c)) {
    c->soundTrack = NewMovieTrack(c->movie, 0, 0, kFullVolume);
    c->soundMedia = NewTrackMedia(c->soundTrack, SoundMediaType, c->audioRate, nullptr, 0);
    if (!c->soundMedia) return GetMoviesError();
    c->soundDesc = NewCaptureSoundDescription(DVCaptureChannels(c->options), c->audioRate);
    if (!c->soundDesc) return memFullErr;
  }
  if (c->options & kDVCaptureTimecode) {
    const bool video = (c->options & kDVCaptureVideo) != 0;
    c->timecodeTrack = NewMovieTrack(c->movie, Fixed(c->width) << 16, Fixed(20) << 16, kNoVolume);
    // Without video the timecode sample's length is counted in sound samples, so its media runs at
    // the sound rate.
    c->timecodeMedia = NewTrackMedia(c->timecodeTrack, TimeCodeMediaType,
                                     video ? videoScale : c->audioRate, nullptr, 0);
    if (!c->timecodeMedia) return GetMoviesError();
    c->timecodeDesc = NewCaptureTimecodeDescription(c->pal);
    if (!c->timecodeDesc) return memFullErr;
    if (c->videoTrack)
      AddTrackReference(c->videoTrack, c->timecodeTrack, TimeCodeMediaType, nullptr);
  }
  return kDVNoErr;
}

DVErr PrepareCapture(DVHandle h, bool rangeMode) {
  using namespace capture_context;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  const uint8_t o = c->options;
  const bool singles = (o & 0xF0) != 0;
  // Refused are both single channels of one pair, a stereo pair together with any single channel,
  // and a choice with neither picture nor sound.
  if (((o & kDVCaptureCh1) && (o & kDVCaptureCh2)) ||
      ((o & kDVCaptureCh3) && (o & kDVCaptureCh4)) ||
      ((o & (kDVCaptureCh12 | kDVCaptureCh34)) && singles) ||
      !(o & (kDVCaptureVideo | kDVCaptureAudioMask))) {
    return paramErr;
  }
  if (rangeMode && (!c->inSet || !c->outSet)) return paramErr;
  c->rangeMode = rangeMode;
  c->inReached = false;
  c->stopped = false;
  c->firstFrame = true;
  c->haveFirstTimecode = false;
  c->breakCount = 0;
  c->blankSince = c->breakBeforeBlank = c->haveTapeTimecode = false;
  c->moving = false;
  c->runUpFrames = 0;
  c->status = {};
  c->rangeKept.clear();
  if (rangeMode) {
    // One flag for each frame of the range, both ends included: an out point stored 49 frames
    // after the in point gives 50 flags. An out point before the in point gives no negative size.
    const int32_t frames =
        dvlib::FramesAfter(DVFrameTimecodeContext(h), c->outPoint, c->inPoint) + 1;
    c->rangeKept.assign(size_t(std::max(frames, 0)), false);
  }
  c->groupKept = 0;
  c->videoHeld = c->soundHeld = HeldSamples{};
  c->tailOpen = false;
  c->framesTaken = c->silentFrames = 0;
  c->cadencePlaces = 0x1F;
  c->cadenceSettled = false;
  c->cadencePlace = 0;
  c->cadenceSamples = 0;
  c->soundTaken = c->groupSoundStart = 0;
  c->rateKnown = false;
  c->mediaBytes = 0;
  c->framesWritten = c->samplesWritten = 0;
  c->dateFound = c->timeFound = false;
  c->videoError = c->audioError = 0;
  // Until this is set CaptureIdle returns at once, so no frame meets half-cleared state.
  c->capturing = true;
  SnapshotDMAStatistics(h);
  return kDVNoErr;
}

DVErr SetCaptureOptions(DVHandle h, uint8_t options) {
  using namespace capture_context;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  // Locked options stay as they are and the call still succeeds; GetCaptureOptions tells which are
  // in force.
  if (!c->optionsLocked) c->options = options;
  return kDVNoErr;
}

uint8_t GetCaptureOptions(DVHandle h) {
  using namespace capture_context;
  Context* c = Get(h);
  return c ? c->options : 0;
}

DVErr SetCaptureInPoint(DVHandle h, const uint8_t hmsf[4]) {
  using namespace capture_context;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!hmsf) return paramErr;
  std::memcpy(c->inPoint, hmsf, 4);
  c->inSet = true;
  return kDVNoErr;
}

DVErr SetCaptureOutPoint(DVHandle h, const uint8_t hmsf[4]) {
  using namespace capture_context;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!hmsf) return paramErr;
  TimecodeContext* tcx = DVFrameTimecodeContext(h);
  // The point given is the first frame not wanted, and the one stored is the last to keep. At 25
  // frames a second, 00:00:12:00 is stored as 00:00:11:24.
  dvlib::TimecodeFromCount(tcx, dvlib::FrameCount(tcx, hmsf) - 1, c->outPoint);
  c->outSet = true;
  return kDVNoErr;
}

DVErr SetCaptureFrameProc(DVHandle h, CaptureFrameProc proc, void* refCon) {
  using namespace capture_context;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  c->proc = proc;
  c->refCon = refCon;
  return kDVNoErr;
}

DVErr SetAudioMonitor(DVHandle h, bool on) {
  using namespace capture_context;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (on && !c->monitorOn) {
    // A monitor that fails to open leaves the flag off, so the next call tries again.
    if (DVErr err = OpenAudioMonitor(h)) return err;
  } else if (!on && c->monitorOn) {
    CloseAudioMonitor(h);
  }
  c->monitorOn = on;
  return kDVNoErr;
}

DVErr CaptureIdle(DVHandle h) {
  using namespace capture_context;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!c->capturing || c->stopped) return kDVNoErr;
  if (!IsIsoSetLive(h)) {
    // The deck went away: the capture ends here and keeps what it has.
    c->stopped = true;
    return kDVNoSession;
  }
  if (IsIsoConnectionLost(h)) {
    // Nothing more will come: the capture ends here with what it has.
    c->stopped = true;
    return kDVConnectionLost;
  }
  if (GetPendingDMAInterrupts(h) != 0) return kDVNoErr;  // also while the session is failing
  for (int n = 0; n < kFramesPerIdle; ++n) {
    bool got = false;
    DVErr err = CaptureOneFrame(h, *c, &got);
    ReclaimVideo(h, *c);
    // The newest sound chunk waits to go into the movie until the frames
    // it goes with are written.
    if (c->audioDone.size() > 1) ReclaimAudio(*c);
    // Looked at before the errors, so that running out of room is reported as a full disk and not
    // as a failed write.
    if (c->full) {
      // The volume has no room for more: the capture ends with what it has.
      c->stopped = true;
      return kDVDiskFull;
    }
    if (c->videoError) return c->videoError;
    if (c->audioError) return c->audioError;
    if (err) return err;
    if (c->geometry.bytesWritten > c->geometry.byteLimit) {
      c->stopped = true;
      // With plenty of space the byte limit is 0x7F5FFFFF, above kCaptureFileLimit, so passing it
      // means the file is too big. With 1,000,000,000 bytes free the limit is 989,514,240, and
      // passing it means the disk is full.
      return c->geometry.bytesWritten > kCaptureFileLimit ? kDVFileLimit : kDVDiskFull;
    }
    if (c->stopped || !got) break;
  }
  const uint32_t now = sys::CurrentClock()->Milliseconds();
  if (now - c->lastIndexMs >= kIndexEveryMs) {
    c->lastIndexMs = now;
    // A movie that cannot be written aside costs only the recovery of a
    // capture cut short; the capture goes on.
    WriteIndexAside(*c);
  }
  return kDVNoErr;
}

bool IsCaptureStopped(DVHandle h) {
  using namespace capture_context;
  Context* c = Get(h);
  // A missing context counts as stopped, so a loop waiting for the end does not run on.
  return !c || c->stopped;
}

DVErr StopCapture(DVHandle h) {
  using namespace capture_context;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  c->stopped = true;
  return kDVNoErr;
}

DVErr GetCaptureStatus(DVHandle h, CaptureStatus* out) {
  using namespace capture_context;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!out) return paramErr;
  *out = c->status;
  // The index worker shares this error, so it is read under the writer's lock.
  out->indexFailed = c->indexWriter.Locked([c] { return c->indexError != 0; });
  return kDVNoErr;
}

int32_t GetCaptureDataRate(DVHandle h) {
  using namespace capture_context;
  Context* c = Get(h);
  if (!c) return 0;
  // The bytes a second of the movie's own time (its frames at 25 or 29.97
  // a second, or its samples at their rate), not of the time the disk took.
  const double frameSeconds = c->pal ? 1.0 / 25.0 : 1001.0 / 30000.0;
  double seconds = double(c->framesWritten) * frameSeconds;
  if (seconds <= 0 && c->audioRate > 0) seconds = double(c->samplesWritten) / c->audioRate;
  if (seconds <= 0) return 0;
  // 104857.6 is a tenth of a MiB. 250 PAL frames of 144,000 bytes last 10 seconds, so 3,600,000
  // bytes a second give 34, or 3.4 MiB; the fraction is cut off.
  return int32_t(double(c->mediaBytes) / seconds / 104857.6);
}

DVErr GetCaptureGeometry(DVHandle h, CaptureGeometry* out) {
  using namespace capture_context;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!out) return paramErr;
  *out = c->geometry;
  return kDVNoErr;
}
