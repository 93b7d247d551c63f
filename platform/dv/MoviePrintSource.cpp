/*
 * Makes DV frames and their sound from a range of a movie, one frame at a time. Frame first has
 * SoundFor mix far enough ahead, then tries TakeDVSample and falls back to Draw; Sound afterwards
 * reads the samples that SoundFor left in mixed_. So Sound(i) belongs after Frame(i), and frames
 * should be asked for in rising order, because sound before the current frame is dropped. Draw
 * keeps its last picture and the DV frame made from it, to skip work when nothing changed.
 */
#include "dv/MoviePrintSource.h"

#include <algorithm>
#include <cstring>

#include "dv/DifLayout.h"
#include "movie/CodecTable.h"
#include "movie/ImageCompression.h"
#include "movie/SoundExport.h"

namespace dv {

namespace {

constexpr int kSoundRate = 48000;
// Sound is mixed in one pass over the range (pieces mixed apart could start
// a sample or two away from where one pass is), this many seconds at a time,
// so a long print never holds much more than this in memory.
constexpr int64_t kSoundChunkSeconds = 4;

// The NTSC rate is kept as the fraction 30000/1001, so integer arithmetic on frame numbers stays
// exact over a long range.
int64_t FpsNum(bool pal) { return pal ? 25 : 30000; }
int64_t FpsDen(bool pal) { return pal ? 1 : 1001; }

bool IsVideoTrack(Track t) {
  Media m = GetTrackMedia(t);
  OSType type = 0;
  if (m) GetMediaHandlerDescription(m, &type, nullptr, nullptr);
  return type == VideoMediaType;
}

// The track is drawn unscaled and unmoved over the whole of the movie's
// natural picture.
bool FillsMovie(Movie movie, Track t) {
  MatrixRecord m;
  GetTrackMatrix(t, &m);
  if (m.matrix[0][0] != fixed1 || m.matrix[1][1] != fixed1 || m.matrix[0][1] != 0 ||
      m.matrix[1][0] != 0 || m.matrix[0][2] != 0 || m.matrix[1][2] != 0)
    return false;
  // Track dimensions are 16.16 fixed point, so the whole-pixel bounds are shifted up to compare:
  // 720 becomes 720 << 16.
  Fixed w = 0, h = 0;
  GetTrackDimensions(t, &w, &h);
  Rect natural{};
  GetMovieNaturalBoundsRect(movie, &natural);
  return w == Fixed(int32_t(natural.right) << 16) && h == Fixed(int32_t(natural.bottom) << 16);
}

// The size is tested first, which also makes sure that byte 3 is there to read.
bool IsFrameOf(bool pal, const uint8_t* frame, size_t size) {
  return size == FrameSize(pal) && ((frame[3] & 0x80) != 0) == pal;
}

}  // namespace

// A DV description of either height settles the answer at once. Until one turns up, the loop
// remembers the rate of the first enabled video track that has a usable first sample.
bool MovieIsPal(Movie movie) {
  double rate = 0;
  const long count = GetMovieTrackCount(movie);
  Handle desc = NewHandle(0);
  for (long i = 1; i <= count && desc; ++i) {
    Track t = GetMovieIndTrack(movie, i);
    if (!t || !GetTrackEnabled(t) || !IsVideoTrack(t)) continue;
    Media m = GetTrackMedia(t);
    GetMediaSampleDescription(m, 1, reinterpret_cast<SampleDescriptionHandle>(desc));
    if (GetMoviesError() == noErr && size_t(GetHandleSize(desc)) >= sizeof(ImageDescription)) {
      ImageDescription d;
      // Copied out of the handle, so that d can still be read after the handle is disposed.
      std::memcpy(&d, *desc, sizeof d);
      if (movie::IsDVCodecType(d.cType) && (d.height == 576 || d.height == 480)) {
        DisposeHandle(desc);
        return d.height == 576;
      }
    }
    // The rate comes from the length of the first sample: at a media time scale of 600, a duration
    // of 24 gives 25 (PAL) and 20 gives 30 (NTSC).
    MovieTime duration = 0;
    SampleNumToMediaTime(m, 1, nullptr, &duration);
    if (rate == 0 && GetMoviesError() == noErr && duration > 0)
      rate = double(GetMediaTimeScale(m)) / duration;
  }
  DisposeHandle(desc);
  if (rate > 0) return rate <= 27.5;
  Rect natural{};
  GetMovieNaturalBoundsRect(movie, &natural);
  return natural.bottom - natural.top != 480;
}

MoviePrintSource::MoviePrintSource(Movie movie, MovieTime start, MovieTime duration, bool pal,
                                   bool sound)
    : movie_(movie),
      start_(start),
      duration_(duration),
      scale_(GetMovieTimeScale(movie)),
      pal_(pal),
      sound_(sound) {
  if (scale_ > 0 && duration_ > 0) {
    // Rounds to the nearest whole frame, but to no less than one. PAL at scale 600 has 24 units a
    // frame: 610 units are 25.4 frames and give 25, 612 are 25.5 and give 26. An empty range keeps
    // frames_ at 0.
    const int64_t per = int64_t(scale_) * FpsDen(pal_);
    frames_ = std::max<int64_t>(1, (int64_t(duration_) * FpsNum(pal_) * 2 + per) / (2 * per));
  }
}

MoviePrintSource::~MoviePrintSource() {
  if (world_) {
    // The movie outlives this object, so it must let go of the world before the world is disposed.
    SetMovieGWorld(movie_, nullptr, nullptr);
    DisposeGWorld(world_);
  }
  DisposeHandle(sample_);
  DisposeHandle(desc_);
  DisposeHandle(compressedDesc_);
}

MovieTime MoviePrintSource::TimeOf(int64_t i) const {
  // PAL at scale 600 gives 12 for frame 0 and 36 for frame 1. The last frame may have been rounded
  // up, putting its middle past the end, hence the limit to the range's last unit.
  const int64_t at = (2 * i + 1) * int64_t(scale_) * FpsDen(pal_) / (2 * FpsNum(pal_));
  return MovieTime(int64_t(start_) + std::min<int64_t>(at, int64_t(duration_) - 1));
}

bool MoviePrintSource::Frame(int64_t i, uint8_t* out) {
  error_ = noErr;
  if (i < 0 || i >= frames_) {
    error_ = paramErr;
    return false;
  }
  if (sound_) error_ = SoundFor(i);
  if (error_ == noErr) {
    const MovieTime t = TimeOf(i);
    if (TakeDVSample(t, out)) {
      ++taken_;
    } else if ((error_ = Draw(t, out)) == noErr) {
      ++drawn_;
    }
  }
  return error_ == noErr;
}

// False is no error here: it sends Frame on to Draw, and error_ stays as it was.
bool MoviePrintSource::TakeDVSample(MovieTime t, uint8_t* out) {
  if (!sample_) sample_ = NewHandle(0);
  if (!desc_) desc_ = NewHandle(0);
  if (!sample_ || !desc_) return false;
  Track showing = nullptr;
  long size = 0;
  const long count = GetMovieTrackCount(movie_);
  for (long i = 1; i <= count; ++i) {
    Track track = GetMovieIndTrack(movie_, i);
    if (!track || !GetTrackEnabled(track) || !IsVideoTrack(track)) continue;
    const MovieTime mediaTime = TrackTimeToMediaTime(t, track);
    if (mediaTime < 0) continue;
    long got = 0;
    if (GetMediaSample(GetTrackMedia(track), sample_, 0, &got, mediaTime, nullptr, nullptr,
                       reinterpret_cast<SampleDescriptionHandle>(desc_), nullptr, 1, nullptr,
                       nullptr) != noErr)
      continue;
    if (showing) return false;  // more than one picture at once: drawn
    showing = track;
    size = got;
  }
  // Guards the copy below against a description too short to be an image's, and a sample whose
  // reported size differs from the handle's.
  if (!showing || size_t(GetHandleSize(desc_)) < sizeof(ImageDescription) ||
      size != GetHandleSize(sample_))
    return false;
  ImageDescription d;
  std::memcpy(&d, *desc_, sizeof d);
  const auto* bytes = reinterpret_cast<const uint8_t*>(*sample_);
  if (!movie::IsDVCodecType(d.cType) || !IsFrameOf(pal_, bytes, size_t(size)) ||
      !FillsMovie(movie_, showing))
    return false;
  std::memcpy(out, bytes, size_t(size));
  return true;
}

OSErr MoviePrintSource::Draw(MovieTime t, uint8_t* out) {
  const Rect frame{0, 0, int16_t(pal_ ? 576 : 480), 720};
  if (!world_) {
    if (OSErr err = QTNewGWorld(&world_, k32BGRAPixelFormat, &frame, nullptr, nullptr, 0))
      return err;
    SetMovieGWorld(movie_, world_, nullptr);
    SetMovieBox(movie_, &frame);
    SetMovieActive(movie_, true);
  }
  if (!compressedDesc_) compressedDesc_ = NewHandle(0);
  if (!compressedDesc_) return memFullErr;
  // No sample or edit of a track that shows a picture begins after the
  // frame drawn last up to this one (a still, a long sample, empty time):
  // the picture is that frame's, and drawing it again (a still is decoded
  // anew each time) only costs time that the deck may not have.
  if (lastFrame_.size() == FrameSize(pal_) && lastDrawnAt_ >= 0 && t > lastDrawnAt_) {
    // Example: drawn at 12 with the next sample at 60, a frame at 36 reuses the picture and one at
    // 60 is drawn. lastDrawnAt_ stays at 12 after a reuse, so the next search covers the whole
    // stretch again. Text tracks count because their changes show too.
    static constexpr OSType kShown[] = {VideoMediaType, TextMediaType};
    MovieTime next = -1;
    GetMovieNextInterestingTime(movie_, nextTimeMediaSample | nextTimeMediaEdit | nextTimeTrackEdit,
                                2, kShown, lastDrawnAt_, fixed1, &next, nullptr);
    if (GetMoviesError() == noErr && (next < 0 || next > t)) {
      std::memcpy(out, lastFrame_.data(), lastFrame_.size());
      ++reused_;
      return noErr;
    }
  }
  // Cleared before the movie is moved, so that a failure below leaves no time for the next call to
  // go by.
  lastDrawnAt_ = -1;
  SetMovieTimeValue(movie_, t);
  if (OSErr err = UpdateMovie(movie_)) return err;
  MoviesTask(movie_, 0);
  if (OSErr err = GetMoviesError()) return err;
  size_t made = 0;
  PixMapHandle pm = GetGWorldPixMap(world_);
  // A picture the same as the one drawn before (a still, empty time, a
  // frozen frame) is sent as the frame made of it then: compressing it
  // again only costs time that the deck may not have.
  const auto* pixels = reinterpret_cast<const uint8_t*>(GetPixBaseAddr(pm));
  // Whole rows are compared, including any padding at their ends.
  const size_t pictureBytes = size_t(GetPixRowBytes(pm)) * size_t(frame.bottom);
  if (pixels && lastFrame_.size() == FrameSize(pal_) && lastPicture_.size() == pictureBytes &&
      std::memcmp(lastPicture_.data(), pixels, pictureBytes) == 0) {
    std::memcpy(out, lastFrame_.data(), lastFrame_.size());
    lastDrawnAt_ = t;
    ++reused_;
    return noErr;
  }
  // If compression fails, the old frame must not be paired with a later picture; an empty
  // lastFrame_ switches off both shortcuts above.
  lastFrame_.clear();
  if (OSErr err = movie::CompressImageAtDepth(
          pm, &frame, codecNormalQuality, pal_ ? kDVCPALCodecType : kDVCNTSCCodecType, 0,
          reinterpret_cast<ImageDescriptionHandle>(compressedDesc_), out, FrameSize(pal_), &made))
    return err;
  if (made != FrameSize(pal_)) return codecErr;
  if (pixels) {
    lastPicture_.assign(pixels, pixels + pictureBytes);
    lastFrame_.assign(out, out + made);
    lastDrawnAt_ = t;
  }
  return noErr;
}

OSErr MoviePrintSource::SoundFor(int64_t i) {
  const int64_t first = AudioSampleStart(pal_, kSoundRate, i);
  const int64_t end = first + AudioSamplesInFrame(pal_, kSoundRate, i);
  // What earlier frames used is let go.
  const int64_t drop = std::min<int64_t>(first - soundFrom_, int64_t(mixed_.size() / 2));
  if (drop > 0) {
    mixed_.erase(mixed_.begin(), mixed_.begin() + drop * 2);
    soundFrom_ += drop;
  }
  if (!mixOpened_) {
    // Set before Open, so a failed Open is reported once and not tried again; later frames then
    // find soundEnded_ set and Sound fills in silence.
    mixOpened_ = true;
    // The rate is 16.16 and unsigned: 48000 << 16 is 3145728000, too large for a signed 32-bit
    // number.
    const movie::SoundExportFormat format{UnsignedFixed(kSoundRate) << 16, 16, 2};
    if (OSErr err = mix_.Open(movie_, nullptr, start_, duration_, format)) {
      soundEnded_ = true;
      return err;
    }
  }
  while (!soundEnded_ && soundFrom_ + int64_t(mixed_.size() / 2) < end) {
    if (OSErr err = mix_.Next(size_t(kSoundChunkSeconds * kSoundRate), &bytes_)) return err;
    if (bytes_.empty()) {
      soundEnded_ = true;
      break;
    }
    // Samples arrive high byte first: 0x01, 0x02 becomes 0x0102, or 258.
    for (size_t k = 0; k + 1 < bytes_.size(); k += 2)
      mixed_.push_back(int16_t(uint16_t(bytes_[k] << 8 | bytes_[k + 1])));
  }
  return noErr;
}

// Positions outside what is held come out as silence, such as those past the end of the mix.
void MoviePrintSource::Sound(int64_t i, int16_t* stereo, int frames) {
  const int64_t first = AudioSampleStart(pal_, kSoundRate, i);
  const int64_t have = int64_t(mixed_.size() / 2);
  for (int n = 0; n < frames; ++n) {
    const int64_t at = first + n - soundFrom_;
    const bool in = at >= 0 && at < have;
    stereo[2 * n] = in ? mixed_[size_t(2 * at)] : 0;
    stereo[2 * n + 1] = in ? mixed_[size_t(2 * at + 1)] : 0;
  }
}

}  // namespace dv
