// The movie wrapper's frames and samples: requests of the model, and the
// frames drawn into pixel maps.
#include <algorithm>
#include <climits>
#include <memory>

#include "foundation/Failure.h"
#include "foundation/NLHandle.h"
#include "foundation/NLHandleCache.h"
#include "foundation/TimeValue.h"
#include "media/MediaErrors.h"
#include "media/movie/MovieCalls.h"
#include "media/codec/NLNoxDVCodec.h"
#include "media/NLPixMap.h"
#include "media/movie/NLQTMovie.h"
#include "media/movie/NLQTMovieSupport.h"

using namespace qtmovie;

namespace {

// Serves the model's requests for frames, compressed samples and sub-movies, and draws single
// frames into pixel maps. GetSample turns the asked times into movie units and then copies a
// segment, hands out a stored sample or draws through DrawFrameToPixMap. That method picks between
// decoding a DV sample straight into the map and letting the movie layer draw, and DrawFrame uses
// it too. Drawing and the sound copy both change the movie itself for a while, so each puts the
// earlier state back before returning.
bool gFieldRendering = false;
// Twelve sequences of 150 blocks of 80 bytes make a PAL DV frame of 144000 bytes; an NTSC one has
// ten sequences, 120000 bytes.
constexpr long kLargestDVFrame = 144000;

// A frame-sized block: from the program's handle cache when there is one.
class FrameBuffer {
 public:
  // Falls back to a plain handle when the cache is absent or cannot serve the size. Both ways may
  // leave a null handle, so the user of the buffer has to test get() before reading into it.
  explicit FrameBuffer(long size) {
    if (gHandleCache) {
      if (gHandleCache->GetHandle(&h_, size) == noErr) {
        cached_ = true;
        return;
      }
      h_ = nullptr;
    }
    h_ = NewHandle(size);
  }
  ~FrameBuffer() {
    // A handle goes back to where it came from: cached ones must be released to the cache, not
    // disposed, because the cache hands them out again.
    if (cached_)
      gHandleCache->ReleaseHandle(h_);
    else
      DisposeHandle(h_);
  }
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;
  Handle get() const { return h_; }

 private:
  Handle h_ = nullptr;
  bool cached_ = false;
};

// The engine's DV codec, when the document has opened it; it decodes frames
// of both standards (the frame's size decides).
NLNoxDVDecoder* OpenDVDecoder() {
  NLNoxDVCodec* engine = CurrentEngineDVCodec();
  return engine && engine->IsOpen() ? engine : nullptr;
}

// The same size moved to the origin, with Rect's fields in the order top, left, bottom, right:
// {10, 20, 490, 740} gives {0, 0, 480, 720}.
Rect SizeOf(const Rect& r) { return Rect{0, 0, int16_t(r.bottom - r.top), int16_t(r.right - r.left)}; }

// Puts back what drawing a frame changed on a movie.
class MovieStateKeeper {
 public:
  // Has to be built before the movie is stopped or redirected, since it records the rate, port and
  // time as they are at that moment.
  explicit MovieStateKeeper(Movie movie) : movie_(movie) {
    active_ = GetMovieActive(movie);
    rate_ = GetMovieRate(movie);
    GetMovieGWorld(movie, &port_, &device_);
    GetMovieBox(movie, &box_);
    time_ = GetMovieTime(movie, nullptr);
    volume_ = GetMovieVolume(movie);
  }
  // Runs on exceptions as well, so a failed draw does not leave the movie aimed at a temporary
  // map. The rate and the active flag come back last, once port, box and time are in place.
  ~MovieStateKeeper() {
    SetMovieGWorld(movie_, port_, device_);
    SetMovieBox(movie_, &box_);
    SetMovieTimeValue(movie_, time_);
    SetMovieVolume(movie_, volume_);
    SetMovieRate(movie_, rate_);
    SetMovieActive(movie_, active_);
  }
  MovieStateKeeper(const MovieStateKeeper&) = delete;
  MovieStateKeeper& operator=(const MovieStateKeeper&) = delete;

 private:
  Movie movie_;
  Boolean active_ = false;
  Fixed rate_ = 0;
  CGrafPtr port_ = nullptr;
  GDHandle device_ = nullptr;
  Rect box_ = {};
  MovieTime time_ = 0;
  int16_t volume_ = 0;
};

void CopyMapRect(NLPixMap& from, NLPixMap& to, const Rect& fromRect, const Rect& toRect) {
  PixMap src, dst;
  from.GetPixMapRecord(src);
  to.GetPixMapRecord(dst);
  from.LockPixels();
  to.LockPixels();
  CopyBits(&src, &dst, &fromRect, &toRect, srcCopy, nullptr);
  // Read directly after the copy, before another call can replace the error, and thrown only after
  // both maps are unlocked.
  const OSErr err = QDError();
  to.UnlockPixels();
  from.UnlockPixels();
  FailIfError(err);
}

}  // namespace

// One setting for the whole program: it applies to every movie's later draws, not to a single
// object.
void NLQTMovie::SetFieldRendering(bool on) { gFieldRendering = on; }

MovieTime NLQTMovie::ClampTime(MovieTime time, int16_t* result) const {
  const MovieTime duration = GetDuration();
  *result = 0;
  if (time < 0) {
    *result = -1;
    return 0;
  }
  // The end is exclusive. With a duration of 300, time 300 gives 299 and result 1; an empty movie
  // gives 0 and result 1 for time 0.
  if (time >= duration) {
    *result = 1;
    return std::max<MovieTime>(0, duration - 1);
  }
  return time;
}

int16_t NLQTMovie::DrawFrameToPixMap(NLPixMap& target, const Rect* destination, MovieTime time) {
  if (!movie_) FailWithError(invalidMovie);
  const int16_t depth = target.GetDepth();
  const Rect bounds = target.GetBounds();
  const bool whole = !destination || (destination->top == bounds.top &&
                                      destination->left == bounds.left &&
                                      destination->bottom == bounds.bottom &&
                                      destination->right == bounds.right);
  // DV frames are decoded straight into the whole map by the engine's DV
  // codec when the map takes them (planar or 32-bit); anything else is drawn
  // by the movie, which decodes with codecs of its own. Only the codec can
  // fill a planar buffer.
  const bool dvMap = target.HasPlanarBuffer() || depth == 32;
  // A planar map takes this way even without an open codec, so that DrawDVFrame fails with an
  // error instead of the movie drawing into a map it cannot fill.
  if (isDV_ && videoTrack_ && videoMedia_ && whole && dvMap &&
      (OpenDVDecoder() || target.HasPlanarBuffer())) {
    int16_t result = 0;
    const MovieTime t = ClampTime(time, &result);
    DrawDVFrame(target, t);
    return result;
  }
  return DrawThroughMovie(target, destination, time);
}

void NLQTMovie::DrawDVFrame(NLPixMap& target, MovieTime time) {
  const MovieTime mediaTime = TrackTimeToMediaTime(time, videoTrack_);
  // A media time of -1 means that the track has no media at this time, as in an empty edit; the
  // frame is then black.
  if (mediaTime == -1) {
    target.BeginDrawing();
    target.DrawPictureInRect(target.GetBounds(), RGBColor{0, 0, 0});
    target.EndDrawing();
    return;
  }
  // The buffer is sized by the sample itself: a frame of the other standard
  // than the project's is as long as it is. No DV frame is longer than a PAL
  // one; a sample that says otherwise is not read.
  long size = 0;
  long offset = 0;
  // Asks only for the sample's place and size, so the length can be checked before a buffer is
  // allocated or data is read.
  FailIfError(GetMediaSampleReference(videoMedia_, &offset, &size, mediaTime, nullptr, nullptr,
                                      nullptr, nullptr, 1, nullptr, nullptr));
  if (size <= 0 || size > kLargestDVFrame) FailWithError(paramErr);
  FrameBuffer buffer(size);
  if (!buffer.get()) FailWithError(memFullErr);
  long got = 0;
  FailIfError(GetMediaSample(videoMedia_, buffer.get(), size, &got, mediaTime, nullptr, nullptr,
                             nullptr, nullptr, 1, nullptr, nullptr));
  NLNoxDVDecoder* open = OpenDVDecoder();
  if (!open) FailWithError(invalidComponentID);
  NLNoxDVDecoder& decoder = *open;
  const Rect bounds = target.GetBounds();
  const int16_t width = int16_t(bounds.right - bounds.left);
  const int16_t height = int16_t(bounds.bottom - bounds.top);
  // The handle's block may move while unlocked, so the raw frame pointer holds only between HLock
  // and HUnlock. The map's pixels are locked for the same stretch.
  HLock(buffer.get());
  const auto* frame = reinterpret_cast<const uint8_t*>(*buffer.get());
  target.LockPixels();
  try {
    if (target.HasPlanarBuffer()) {
      const movie::PlanarLayout& strides = target.GetPlanarLayout();
      // The three planes lie in one block, Y first, then U, then V. With a Y plane of 1000 bytes
      // and chroma planes of 250, U starts at 1000 and V at 1250.
      uint8_t* y = reinterpret_cast<uint8_t*>(*target.GetPlanarBuffer()->GetHandle());
      DVPicture picture;
      picture.pixelFormat = target.GetPlanarFormat();
      picture.yStride = strides.yStride;
      picture.chromaStride = strides.chromaStride;
      picture.yPlane = y;
      picture.uPlane = y + strides.yPlaneSize;
      picture.vPlane = y + strides.yPlaneSize + strides.chromaPlaneSize;
      decoder.DecodeFrame(frame, size_t(got), picture, width, height);
    } else {
      PixMap record;
      target.GetPixMapRecord(record);
      // The top bits of a PixMap's rowBytes are flags, so they are masked off to get the real
      // stride.
      decoder.DecodeFrameToBGRA(frame, size_t(got), reinterpret_cast<uint8_t*>(record.baseAddr),
                                record.rowBytes & kRowBytesMask,
                                int16_t(record.bounds.right - record.bounds.left),
                                int16_t(record.bounds.bottom - record.bounds.top));
    }
  } catch (...) {
    // The locks have no guard objects, so they are undone here before the error goes on; the
    // buffer itself is freed by its destructor.
    target.UnlockPixels();
    HUnlock(buffer.get());
    throw;
  }
  target.UnlockPixels();
  HUnlock(buffer.get());
}

int16_t NLQTMovie::DrawThroughMovie(NLPixMap& target, const Rect* destination, MovieTime time) {
  const Rect bounds = target.GetBounds();
  const Rect dest = destination ? *destination : bounds;
  const int16_t w = int16_t(dest.right - dest.left), h = int16_t(dest.bottom - dest.top);
  // Only the sizes are compared. A destination smaller or larger than the map is drawn first into
  // a 32-bit map of its own size, at the origin, and copied into place afterwards.
  const bool direct =
      w == bounds.right - bounds.left && h == bounds.bottom - bounds.top;
  std::unique_ptr<NLPixMap> between;
  if (!direct) {
    if (w <= 0 || h <= 0) FailWithError(paramErr);
    try {
      between = std::make_unique<NLPixMap>(w, h, int16_t(32));
    } catch (const CTCLException&) {
      FailWithError(memFullErr);
    }
  }
  NLPixMap& into = direct ? target : *between;
  const Rect box = direct ? dest : SizeOf(dest);
  int16_t result = 0;
  OSErr drawError = noErr;
  {
    // This scope ends before the copy below, so the movie has its old port back while the map in
    // between is still alive.
    MovieStateKeeper keep(movie_);
    StopMovie(movie_);
    into.BeginDrawing();
    SetMovieGWorld(movie_, reinterpret_cast<CGrafPtr>(into.GetWorld()), nullptr);
    SetMovieActive(movie_, true);
    // Clears the area first, so that parts the movie's picture does not cover come out black
    // rather than keeping old pixels.
    into.DrawPictureInRect(box, RGBColor{0, 0, 0});
    const MovieTime t = ClampTime(time, &result);
    SetMovieVolume(movie_, kNoVolume);
    SetMovieBox(movie_, &box);
    SetMovieTimeValue(movie_, t);
    // Setting the time alone need not repaint, so the movie is marked for redraw and then serviced
    // once. The first error is kept and thrown only after drawing has ended and the movie's state
    // is back.
    drawError = media::MarkMovieForRedraw(movie_);
    media::ServiceMovie(movie_, 0);
    if (drawError == noErr) drawError = GetMoviesError();
    into.EndDrawing();
  }
  FailIfError(drawError);
  if (ScanTrackMedia() == 32) into.MarkAlphaDirty();
  if (!between) return result;

  // Rows are halved for field copies, so an odd edge would lose a line; such rectangles are copied
  // as whole frames.
  const bool evenRows = dest.top % 2 == 0 && dest.bottom % 2 == 0 && bounds.top % 2 == 0 &&
                        bounds.bottom % 2 == 0;
  const Rect whole = SizeOf(dest);
  if (h != bounds.bottom - bounds.top && evenRows && gFieldRendering) {
    // Field by field, so that neither field's lines bleed into the other's.
    const int32_t mode = target.GetFieldMode();
    // In field mode a map is addressed by the rows of one field: rows 60 to 420 of the frame are
    // rows 30 to 210 of each field. Columns stay as they are.
    auto half = [](Rect r) {
      r.top = int16_t(r.top / 2);
      r.bottom = int16_t(r.bottom / 2);
      return r;
    };
    for (int32_t field : {kFirstField, kSecondField}) {
      between->SetFieldMode(field);
      target.SetFieldMode(field);
      CopyMapRect(*between, target, half(whole), half(dest));
    }
    between->SetFieldMode(kWholeFrame);
    target.SetFieldMode(mode);
  } else {
    CopyMapRect(*between, target, whole, dest);
  }
  return result;
}

long NLQTMovie::DrawFrame(const TimeValue& time, PixMapHandle destination) {
  if (!destination || !movie_) return paramErr;
  try {
    Rect bounds;
    GetPixBounds(destination, &bounds);
    NLPixMap frame(int16_t(bounds.right - bounds.left), int16_t(bounds.bottom - bounds.top),
                   int16_t(32));
    // The result is dropped on purpose of the return value: a time outside the movie draws the
    // nearest frame and is not reported as an error.
    DrawFrameToPixMap(frame, nullptr, ToMovieTime(time));
    PixMap src;
    frame.GetPixMapRecord(src);
    const Rect all = SizeOf(bounds);
    frame.LockPixels();
    CopyBits(&src, reinterpret_cast<BitMap*>(*destination), &all, &bounds, srcCopy, nullptr);
    frame.UnlockPixels();
    return QDError();
  } catch (const CTCLException& e) {
    return e.error;
  }
}

bool NLQTMovie::CanGoCompressed(MovieTime time) const {
  // A frame goes out as it is stored only when it is what the render would
  // make of it: the render's codec, a sync sample, samples that stand alone.
  ComponentInstance settings = media::GetStandardCompressionInstance();
  // When one of these tests fails, GetSample draws the frame into a pixel map instead.
  return videoTrack_ && settings && VideoMatchesCompressionSettings(settings, movie_) &&
         IsSyncSampleAt(movie_, time) && CodecHasFlag10At(movie_, time);
}

void NLQTMovie::GetSample(int16_t selector, int16_t* form, intptr_t* out, TimeValue* time,
                          TimeValue* duration, NLRequest* record) {
  if (!form || !time || !movie_) return;
  // These two selectors answer through *form alone, so they may come without an out pointer.
  const bool answersKind = selector == kSelectPrepare || selector == kSelectRenderKind;
  if (!out && !answersKind) return;
  // Pictures are asked for by the frames they start; sound by its times.
  const bool picture =
      selector == kSelectVideo || selector == kSelectPrepare || selector == kSelectRenderKind;
  const MovieTime start = picture ? FrameStartTime(*time) : ToMovieTime(*time);
  MovieTime length = duration ? ToMovieTime(*duration) : 0;
  // The length is the start of the frame after the range minus the start of the first, so
  // adjoining requests meet without gap or overlap. At scale 600 and 2997/100, frame 1 starts at
  // 20.02, rounded up to 21, and frame 2 at 40.04, rounded up to 41: a length of 20.
  if (picture && duration && duration->rate.numerator == time->rate.numerator &&
      duration->rate.denominator == time->rate.denominator)
    length = Clamp32(int64_t(FrameStartTime(TimeValue{time->count + duration->count, time->rate})) -
                     start);
  switch (selector) {
    case kSelectAudio: {
      *out = 0;
      if ((*form != 3 && *form != 5) || !HasMediaOfKind(2) || GetVolume() == 0) return;
      // Summed in 64 bits, then cut to the movie: start -10 and length 30 in a movie of 100 give 0
      // to 20. Without a duration the range is empty and *out stays 0.
      const MovieTime end = Clamp32(std::min<int64_t>(int64_t(start) + length, GetDuration()));
      const MovieTime from = std::max<MovieTime>(0, start);
      if (end <= from) return;
      Movie copy = nullptr;
      Track sound = GetMovieIndTrackType(movie_, 1, SoundMediaType, movieTrackMediaType);
      const TimeScale soundScale = sound ? GetMediaTimeScale(GetTrackMedia(sound)) : 0;
      const TimeScale scale = GetTimeScale();
      if (soundScale > 0 && soundScale != scale && !KeepsSoundTimeScale()) {
        // Copied at the sound's own time scale, so that sample counts come
        // out whole, and the range counted there straight from the times
        // asked: the movie's unit (a thousandth of a second, say) would
        // start and end it up to half a unit off. The edit state taken
        // first puts the edits back exactly.
        // (An NTSC frame's sound starts at its own sample: see
        // CountInSoundScale.)
        const EditRate a{scale, 1};
        // The movie's own units are written as a rate of scale per second: 10000 units at scale
        // 1000 are ten seconds, or 480000 at a sound scale of 48000.
        const int32_t soundEnd = CountInSoundScale(GetDuration(), a, soundScale);
        const int32_t first = CountInSoundScale(time->count, time->rate, soundScale);
        int32_t last = first;
        // At equal rates the end is converted from its own absolute count, not from a rounded
        // length, so the next range starts exactly where this one ends.
        if (duration && EditRatesEqual(&duration->rate, &time->rate))
          last = CountInSoundScale(Clamp32(int64_t(time->count) + duration->count), time->rate, soundScale);
        else if (duration)
          last = Clamp32(int64_t(first) + CountInSoundScale(duration->count, duration->rate, soundScale));
        const int32_t s = std::max(0, first);
        const int32_t e = std::min(last, soundEnd);
        if (e <= s) return;
        MovieEditState state = NewMovieEditState(movie_);
        FailMoviesError();
        // From here until the scale is put back, the movie counts in sound units, which is why
        // CopySegment gets s and e - s. Both the normal and the failing path must restore the
        // scale and the edit state, then dispose of the state.
        SetMovieTimeScale(movie_, soundScale);
        try {
          copy = CopySegment(s, e - s);
        } catch (...) {
          SetMovieTimeScale(movie_, scale);
          UseMovieEditState(movie_, state);
          DisposeMovieEditState(state);
          throw;
        }
        SetMovieTimeScale(movie_, scale);
        UseMovieEditState(movie_, state);
        DisposeMovieEditState(state);
      } else {
        copy = CopySegment(from, end - from);
      }
      KeepOnlyTracksOfType(copy, SoundMediaType);
      *out = reinterpret_cast<intptr_t>(copy);
      return;
    }
    case kSelectVideo: {
      const bool frameWanted =
          record && (record->flags & NLFrameRequest::kFrameRequestPresent) != 0;
      // Without the flag the record is not an NLFrameRequest and must not be cast to one; the
      // request is then for a movie segment, and forms other than 3 get nothing.
      if (!frameWanted) {
        if (*form != 3) return;
        Movie copy = CopySegment(start, length);
        KeepOnlyTracksOfType(copy, VideoMediaType);
        *out = reinterpret_cast<intptr_t>(copy);
        return;
      }
      auto& request = static_cast<NLFrameRequest&>(*record);
      // A frame that cannot go out as stored is drawn and *form rewritten to 2, so the asker must
      // read *form again before using *out.
      if ((*form == 7 || *form == 3) && CanGoCompressed(start)) {
        if (*form == 7) {
          auto sample = std::make_unique<NLCompressedSample>();
          sample->LoadFrame(movie_, start);
          *out = reinterpret_cast<intptr_t>(sample.release());
        } else {
          Movie copy = CopySegment(start, length);
          KeepOnlyTracksOfType(copy, VideoMediaType);
          *out = reinterpret_cast<intptr_t>(copy);
        }
        return;
      }
      *form = 2;
      // The 16.16 product is taken in 64 bits and truncated: a width of 720 at a ratio of 0x8000
      // gives 360.
      const int16_t w = int16_t((int64_t(request.width) * request.hScale) >> 16);
      const int16_t h = int16_t((int64_t(request.height) * request.vScale) >> 16);
      if (w <= 0 || h <= 0) FailWithError(paramErr);
      auto map = std::make_unique<NLPixMap>(w, h, int16_t(32));
      const Rect& d = request.destination;
      const bool placed = d.right > d.left && d.bottom > d.top;
      DrawFrameToPixMap(*map, placed ? &d : nullptr, start);
      // Points to the same map that *out hands over, so it carries no ownership of its own.
      request.drawn = map.get();
      *out = reinterpret_cast<intptr_t>(map.release());
      return;
    }
    // Every kind of track stays in this copy, unlike the video and sound requests, which strip the
    // others.
    case 5:
      if (*form != 3) return;
      *out = reinterpret_cast<intptr_t>(CopySegment(start, length));
      return;
    // Tells beforehand what a frame request would yield: 3 stays 3 and other forms become 7 when
    // the stored frame can be used, else the answer is 2.
    case kSelectPrepare:
    case kSelectRenderKind:
      *form = CanGoCompressed(start) ? (*form == 3 ? 3 : 7) : 2;
      return;
    default:
      NLDigitalData::GetSample(selector, form, out, time, duration, record);
  }
}
