/*
 * Draws a movie's video frame by frame into an offscreen picture, compresses each picture and
 * stores it as a sample of a new movie. The frame times are worked out first; one loop then draws,
 * compresses and adds a sample for each, and sound tracks, trimming and flattening follow once the
 * video is in place. The source movie itself is redirected and moved through time meanwhile, so
 * its state is saved beforehand and put back on leaving. Failures are thrown from many places, so
 * cleanup rests on destructors instead of explicit calls.
 */
#include "media/render/PostCompress.h"

#include "system/PartFiles.h"

#include <cerrno>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/Failure.h"
#include "media/NLPixMap.h"
#include "movie/ImageCompression.h"
#include "system/DiskSpace.h"
#include "toolbox/FileSpec.h"

namespace {

constexpr OSType kCompressedCreator = FOUR_CHAR("MNTQ");

// fnfErr is let through because the path may name a file that is still to be created; other errors
// are thrown.
FSSpec SpecOf(const std::string& path) {
  FSSpec spec;
  const OSErr err = PathToFSSpec(path, &spec);
  if (err != noErr && err != fnfErr) FailWithError(err);
  return spec;
}

// The temporary movie and the destination's companion, gone whatever
// happens unless the run completes.
struct Leftovers {
  Movie temp = nullptr;
  int16_t tempRef = 0;
  std::string tempPath, partPath;
  sys::HeldFile partHold;
  // The movie is disposed before its file is closed, and the file closed before it is unlinked.
  // tempPath is never cleared, so the temporary movie goes after a successful run too, while
  // partPath is cleared once the rename is done.
  ~Leftovers() {
    if (temp) DisposeMovie(temp);
    if (tempRef) CloseMovieFile(tempRef);
    if (!tempPath.empty()) unlink(tempPath.c_str());
    if (!partPath.empty()) unlink(partPath.c_str());
  }
};

// When the volume cannot be queried the answer is the largest value, so an unknown amount of space
// does not stop a run as a full disk would.
uint64_t FreeBytes(const std::string& folder) {
  sys::VolumeSpace space;
  if (sys::GetVolumeSpace(folder, &space) != 0) return UINT64_MAX;
  return space.freeBytes;
}

}  // namespace

// A rate of 35 at 25 frames a second gives 3.5 * 1048576 / 25 = 146800.64, cut to 146800. A frame
// rate of zero or less gives 0, which the compression loop takes as no target.
long FrameByteTarget(long dataRate, double frameRate) {
  if (frameRate <= 0) return 0;
  return long(std::trunc(double(dataRate) * 0.1 * 1048576.0 / frameRate));
}

// For a target of 1000 the allowance is 100, so 1100 bytes pass and 1101 do not.
bool IsWithinFrameTarget(long size, long target) {
  return size < target || size - target <= long(std::trunc(target * 0.1));
}

int16_t RecompressWorkingDepth(int16_t depth) {
  switch (depth) {
    case 1:
    case 4:
    case 8:
    case 16:
      return depth;
    case 24:
    case 32:
      return 32;
    case 33:
      return 1;
    case 36:
      return 4;
    case 40:
      return 8;
    default:
      return 32;
  }
}

std::string RecompressTempPath(const std::string& folder) {
  return sys::TempPathFor((folder.empty() || folder.back() == '/' ? folder : folder + "/") + "TempEv.mov");
}

void PostCompressClip(Movie source, const std::string& destination, int16_t depth,
                      const NLSpatialSettings& spatial, const NLTemporalSettings& temporal,
                      const NLDataRateSettings& dataRate, const NLRecompressProgress& progress,
                      const std::string& tempFolder) {
  if (!source || destination.empty()) FailWithError(paramErr);
  Track sourceVideo = GetMovieIndTrackType(source, 1, VideoMediaType, movieTrackMediaType);
  if (!sourceVideo) FailWithError(paramErr);
  Media sourceMedia = GetTrackMedia(sourceVideo);
  ImageDescription sourceDesc{};
  {
    Handle d = NewHandle(0);
    GetMediaSampleDescription(sourceMedia, 1, reinterpret_cast<SampleDescriptionHandle>(d));
    // The size is checked before the copy; with a shorter description sourceDesc stays zeroed.
    if (GetHandleSize(d) >= long(sizeof sourceDesc))
      sourceDesc = *reinterpret_cast<ImageDescription*>(*d);
    DisposeHandle(d);
  }
  const bool dvSource = movie::IsDVCodecType(sourceDesc.cType);
  // A DV source going to this codec runs without progress or abort calls, and only such a run gets
  // a byte target.
  const bool silent = dvSource && spatial.codecType == FOUR_CHAR("dvc ");
  const double frameRate = temporal.frameRate / 65536.0;
  long byteTarget = 0;
  if (silent && dataRate.dataRate && frameRate > 0)
    byteTarget = FrameByteTarget(dataRate.dataRate, frameRate);

  const MovieTime savedTime = GetMovieTime(source, nullptr);
  const Boolean savedActive = GetMovieActive(source);
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetMovieGWorld(source, &savedPort, &savedDevice);
  Rect savedBox;
  GetMovieBox(source, &savedBox);
  const int16_t savedVolume = GetMovieVolume(source);
  // The destructor also runs when a later step throws, so the caller gets its movie back with its
  // old port, box, volume, time and active state.
  struct RestoreSource {
    Movie m;
    MovieTime t;
    Boolean active;
    CGrafPtr port;
    GDHandle device;
    Rect box;
    int16_t volume;
    ~RestoreSource() {
      SetMovieGWorld(m, port, device);
      SetMovieBox(m, &box);
      SetMovieVolume(m, volume);
      SetMovieTimeValue(m, t);
      SetMovieActive(m, active);
    }
  } restore{source, savedTime, savedActive, savedPort, savedDevice, savedBox, savedVolume};

  // Frame times: every sample, or whole frame durations of the frame rate.
  const TimeScale scale = GetMovieTimeScale(source);
  const MovieTime duration = GetMovieDuration(source);
  std::vector<MovieTime> times;
  MovieTime frameDuration = 0;
  if (frameRate <= 0) {
    MovieTime t = 0, d = 0;
    // nextTimeEdgeOK lets a sample starting exactly at 0 count. The searches in the loop leave it
    // out, so that they move past t, and the loop ends when no later time comes back.
    GetMovieNextInterestingTime(source, nextTimeMediaSample | nextTimeEdgeOK, 0, nullptr, 0,
                                fixed1, &t, &d);
    while (t >= 0 && t < duration) {
      times.push_back(t);
      MovieTime next = -1;
      GetMovieNextInterestingTime(source, nextTimeMediaSample, 0, nullptr, t, fixed1, &next, &d);
      if (next <= t) break;
      t = next;
    }
  } else {
    // With a scale of 600 and 25 frames a second a frame lasts 24 units; a duration of 1210 then
    // gives 50 frames, and the last 10 units get none. The lower bound of 1 keeps the division
    // below from dividing by zero.
    frameDuration = std::max<MovieTime>(1, MovieTime(scale / frameRate));
    const long count = std::max<long>(1, duration / frameDuration);
    for (long i = 0; i < count; ++i) times.push_back(std::min(MovieTime(i * frameDuration), duration - 1));
  }
  if (times.empty()) FailWithError(paramErr);

  Leftovers left;
  left.tempPath = RecompressTempPath(tempFolder);
  FSSpec tempSpec = SpecOf(left.tempPath);
  // The reference and the movie go straight into left, so a throw from here on still closes and
  // removes them.
  FailIfError(CreateMovieFile(&tempSpec, kCompressedCreator, 0, createMovieFileDeleteCurFile,
                                &left.tempRef, &left.temp));
  // Sharing the source's time scale lets the times and durations taken from it be used here
  // unconverted.
  SetMovieTimeScale(left.temp, scale);
  Fixed width = 0, height = 0;
  GetTrackDimensions(sourceVideo, &width, &height);
  Track video = NewMovieTrack(left.temp, width, height, kNoVolume);
  FailIfError(GetMoviesError());
  Media media = NewTrackMedia(video, VideoMediaType, scale, nullptr, 0);
  FailIfError(GetMoviesError());
  FailIfError(BeginMediaEdits(media));

  const int16_t w = int16_t(width >> 16), h = int16_t(height >> 16);
  NLPixMap picture(w, h, RecompressWorkingDepth(depth));
  SetMovieVolume(source, kNoVolume);
  SetMovieActive(source, true);
  Handle desc = NewHandle(0);
  std::unique_ptr<void, void (*)(void*)> descHolder(desc, [](void* p) { DisposeHandle(Handle(p)); });
  const Rect all{0, 0, h, w};
  // Four bytes a pixel and some room over: 720 by 480 gives 1386496 bytes. The one buffer serves
  // all frames.
  const size_t capacity = size_t(w) * h * 4 + 4096;
  std::vector<uint8_t> data(capacity);
  for (size_t i = 0; i < times.size(); ++i) {
    if (FreeBytes(tempFolder) < kRecompressMinimumFree) FailWithError(dskFulErr);
    if (!silent) {
      if (progress.aborted && progress.aborted()) break;
      if (progress.show)
        progress.show(i == 0 ? 0 : 1, double(i) / double(times.size()), long(times.size() - i));
    }
    // The source's frame at the time, drawn over black.
    picture.BeginDrawing();
    SetMovieGWorld(source, reinterpret_cast<CGrafPtr>(picture.GetWorld()), nullptr);
    picture.DrawPictureInRect(all, RGBColor{0, 0, 0});
    SetMovieBox(source, &all);
    SetMovieTimeValue(source, times[i]);
    // UpdateMovie marks the picture for redrawing and MoviesTask draws it. An error is held until
    // EndDrawing has run, so that a throw never leaves the picture in its drawing state.
    OSErr drawErr = UpdateMovie(source);
    MoviesTask(source, 0);
    if (drawErr == noErr) drawErr = GetMoviesError();
    picture.EndDrawing();
    FailIfError(drawErr);
    uint32_t quality = spatial.quality;
    size_t size = 0;
    // Each frame starts again at the requested quality and loses 0x100 a try: 0x200, then 0x100,
    // then 0. The third result is kept even when it is still over the target; without a target the
    // first one is.
    for (int attempt = 0; attempt < 3; ++attempt) {
      picture.LockPixels();
      const OSErr err = movie::CompressImageAtDepth(picture.GetPixMapHandle(), &all, quality,
                                             spatial.codecType, spatial.depth,
                                             reinterpret_cast<ImageDescriptionHandle>(desc),
                                             data.data(), capacity, &size);
      picture.UnlockPixels();
      FailIfError(err);
      if (!byteTarget || IsWithinFrameTarget(long(size), byteTarget)) break;
      quality = quality > 0x100 ? quality - 0x100 : 0;
    }
    // Without a fixed frame duration a frame lasts until the next one, and the last until the end
    // of the movie: times 0, 20 and 50 in a duration of 60 give 20, 30 and 10.
    const MovieTime d = frameDuration ? frameDuration
                        : i + 1 < times.size() ? times[i + 1] - times[i]
                                               : duration - times[i];
    Handle sample = nullptr;
    FailIfError(PtrToHand(data.data(), &sample, long(size)));
    // The error is kept until the sample's handle is disposed of, since throwing first would leak
    // it.
    const OSErr err = AddMediaSample(media, sample, 0, size, std::max<MovieTime>(1, d),
                                     reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr);
    DisposeHandle(sample);
    if (err == dskFulErr) FailWithError(dskFulErr);
    FailIfError(err);
  }
  FailIfError(EndMediaEdits(media));
  FailIfError(InsertMediaIntoTrack(video, 0, 0, GetMediaDuration(media), fixed1));
  // Track indexes count from 1, and the first index without a sound track ends the loop. Each copy
  // keeps its track's volume and its media's time scale.
  for (long i = 1;; ++i) {
    Track sound = GetMovieIndTrackType(source, i, SoundMediaType, movieTrackMediaType);
    if (!sound) break;
    Track copy = NewMovieTrack(left.temp, 0, 0, GetTrackVolume(sound));
    FailIfError(GetMoviesError());
    NewTrackMedia(copy, SoundMediaType, GetMediaTimeScale(GetTrackMedia(sound)), nullptr, 0);
    FailIfError(GetMoviesError());
    FailIfError(InsertTrackSegment(sound, copy, 0, GetTrackDuration(sound), 0));
  }
  const MovieTime made = GetMovieDuration(left.temp);
  // The result may outlast the source: one frame of 24 units for a source of 10 makes a movie of
  // 24, and the 14 units after 10 are cut off.
  if (made > duration) FailIfError(DeleteMovieSegment(left.temp, duration, made - duration));
  int16_t resId = movieInDataForkResID;
  FailIfError(AddMovieResource(left.temp, left.tempRef, &resId, nullptr));

  // Flattened beside the destination, then renamed onto it.
  left.partPath = sys::TempPathFor(destination);
  if (!left.partHold.Hold(left.partPath)) FailWithError(errno == ENOSPC ? dskFulErr : ioErr);
  FSSpec partSpec = SpecOf(left.partPath);
  Movie flat = FlattenMovieData(left.temp, flattenAddMovieToDataFork, &partSpec, kCompressedCreator,
                                0, createMovieFileDeleteCurFile);
  // The error is read before DisposeMovie, which could replace it. The returned movie is not
  // needed, only the file; no movie and no error is reported as a full disk.
  const OSErr flatErr = GetMoviesError();
  if (flat) DisposeMovie(flat);
  if (flatErr == dskFulErr) FailWithError(dskFulErr);
  FailIfError(flatErr);
  if (!flat) FailWithError(dskFulErr);
  if (const int err = sys::SyncAndRename(left.partPath, destination))
    FailWithError(err == ENOSPC ? dskFulErr : ioErr);
  // The file now bears the destination's name, so the destructor has nothing left to remove here.
  // If the rename fails, the path is still set and the partial file is unlinked.
  left.partPath.clear();
  if (!silent && progress.show) progress.show(1, 1.0, 0);
}
