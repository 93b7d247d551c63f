// The movie's finishing: the last frames, sound and timecode sample,
// the tracks, and the movie written at the end of the file and synced.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dvlib/CaptureContext.h"
#include "dvlib/CaptureInternal.h"
#include "dvlib/CaptureMovieParts.h"
#include "dvlib/DVTimecodes.h"
#include "system/DirectIO.h"

namespace capture_context {
namespace {

void InsertMedia(Track t, Media m) {
  if (t && m && GetMediaDuration(m) > 0) InsertMediaIntoTrack(t, 0, 0, GetMediaDuration(m), fixed1);
}

}  // namespace

// The track takes the media added since it last took it: as one edit of
// all the media, made anew. Edits added piece by piece would each be rounded
// to the movie's time scale, which for sound falls between samples (an NTSC
// movie counts 2997 a second): players then repeat or skip samples at each.
void InsertNewMedia(Track t, Media m, MovieTime* inserted) {
  if (!t || !m) return;
  const MovieTime length = GetMediaDuration(m);
  if (length <= *inserted) return;
  if (const MovieTime had = GetTrackDuration(t); had > 0) DeleteTrackSegment(t, 0, had);
  InsertMediaIntoTrack(t, 0, 0, length, fixed1);
  *inserted = length;
}

}  // namespace capture_context

DVErr FinishCaptureMovie(DVHandle h) {
  using namespace capture_context;
  Context* c = Get(h);
  if (!c) return kDVNotOpen;
  if (!c->file || !c->movie) return paramErr;
  c->finishing = true;
  c->capturing = false;
  // Frames or sound the volume has no room for are left out (Room); the
  // movie holds what was written.
  auto roomless = [](DVErr e) { return e == kDVDiskFull ? DVErr(kDVNoErr) : e; };
  bool notOnDisk = false;
  // Frames without timecode the capture ended on (blank tape after the
  // recording's end) are not the movie's, nor is their sound.
  CloseTail(*c, false);
  DVErr err = roomless(FlushVideo(h, *c));
  // No frame carried sound: the silence is at the rate the probe found.
  if (!err && c->silentFrames > 0 && AudioCaptured(*c)) err = roomless(AddOwedSilence(*c));
  c->silentFrames = 0;
  if (!err) err = roomless(FlushAudio(*c));
  while (!c->videoDone.empty()) ReclaimVideo(h, *c);
  while (!c->audioDone.empty()) ReclaimAudio(*c);
  SettleHeld(*c);
  if (!err && c->timecodeMedia && c->haveFirstTimecode) {
    uint8_t sample[4];
    PutBE32(sample, uint32_t(dvlib::FrameCount(DVFrameTimecodeContext(h), c->firstTimecode)));
    const uint64_t at = c->geometry.bytesWritten;
    const bool room = Room(*c, at + 4) == kDVNoErr;
    if (room) {
      err = Write(*c, at, sample, 4);
      c->geometry.bytesWritten += 4;
    }
    const int64_t duration = (c->options & kDVCaptureVideo)
                                 ? c->videoHeld.settled * (c->pal ? 1 : 100)
                                 : c->soundHeld.settled;
    if (!err && room && duration > 0) {
      AddMediaSampleReference(c->timecodeMedia, long(at), 4, MovieTime(duration),
                              reinterpret_cast<SampleDescriptionHandle>(c->timecodeDesc), 1, 0,
                              nullptr);
    }
  }
  // The room set aside goes back to the volume; the index follows the samples.
  if (!err && c->roomEnd > c->geometry.bytesWritten &&
      ftruncate(c->file->buffered.Descriptor(), off_t(c->geometry.bytesWritten)) != 0)
    err = DVErr(sys::ErrorFromErrno(errno));
  if (!err) err = WriteHead(*c, uint32_t(c->geometry.bytesWritten - c->geometry.mdatPosition));
  CloseFile(*c);
  if (!err) {
    InsertNewMedia(c->videoTrack, c->videoMedia, &c->videoInserted);
    InsertNewMedia(c->soundTrack, c->soundMedia, &c->soundInserted);
    InsertMedia(c->timecodeTrack, c->timecodeMedia);
    AddCaptureRecordingTexts(c->movie, c->dateFound ? c->recordingDate : nullptr,
                             c->timeFound ? c->recordingTime : nullptr);
    // The movie goes at the end of the capture file, whose samples it refers to as its own.
    err = AddMovieResource(c->movie, c->movieFileRef, nullptr, nullptr);
    // The whole movie on the disk, with one sync, before anyone names it.
    // A movie complete but not surely on the disk stays the caller's, as a
    // finished one does, and says so.
    if (!err) {
      const int fd = open(c->path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) err = DVErr(sys::ErrorFromErrno(errno));
      else if (fdatasync(fd) != 0) notOnDisk = true;
      if (fd >= 0) close(fd);
    }
  }
  // What was written aside stays until the caller has given the movie its
  // name (a capture killed before that is recovered by it), and for the
  // recovery of a movie not completed; the newest is on the disk first.
  FinishIndexWriter(*c);
  if (err) {
    // A movie that could not be completed is given up, with its file reference.
    DisposeMovie(c->movie);
    CloseMovieFile(c->movieFileRef);
  }
  c->movie = nullptr;
  c->videoTrack = c->soundTrack = c->timecodeTrack = nullptr;
  c->videoMedia = c->soundMedia = c->timecodeMedia = nullptr;
  return err ? err : notOnDisk ? DVErr(kDVNotOnDisk) : DVErr(kDVNoErr);
}
