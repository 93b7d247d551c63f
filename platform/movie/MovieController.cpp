// The movie controller: a play anchor (a frame at a clock time) from which
// every later frame's due time follows, a worker that renders the frames
// (and mixes their sound) a few ahead of the clock, and an idle call that
// draws what is due.
//
// Frames are numbered by ordinal, counted from the anchor in play order, so
// looping and reverse play need no special cases in the queue: ordinal k is
// due once the clock has run k frame lengths (divided by the speed) past
// the anchor, and shows the frame k steps from the anchor's frame.
#include "movie/MovieController.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "movie/SoundExport.h"

namespace movie {

namespace {

// The first sample of frame `index`'s sound: the one a mix or an export
// of the movie starts the frame at, so that playback hears each sample
// once (29.97 frames do not divide the sound rate).
int64_t SoundFrameBoundary(int64_t index, MovieTime frameDuration, TimeScale scale, int32_t rate) {
  return SoundSampleAt(index * frameDuration, scale, rate);
}

}  // namespace

std::recursive_mutex& MovieLayerLock() {
  static std::recursive_mutex lock;
  return lock;
}

MovieController::MovieController(PlaybackSource& source, PlaybackTarget* target,
                                 PlaybackSoundOut* sound, sys::Clock* clock, Threading threading)
    : source_(source),
      target_(target),
      sound_(sound),
      clock_(clock ? clock : sys::CurrentClock()),
      threading_(threading) {
  frameDuration_ = std::max<MovieTime>(1, source_.FrameDuration());
  if (threading_ == Threading::Worker)
    worker_.Start([this](bool stopping) { return TakeWork(stopping); });
}

MovieController::~MovieController() { worker_.Stop(); }

void MovieController::Bounds(MovieTime* first, MovieTime* last) const {
  const MovieTime duration = std::max<MovieTime>(0, source_.Duration());
  *first = 0;
  *last = duration;
  if (selectionOnly_ && selDuration_ > 0) {
    *first = std::clamp<MovieTime>(selStart_, 0, duration);
    *last = std::clamp<MovieTime>(selStart_ + selDuration_, *first, duration);
  }
}

void MovieController::SetSelection(MovieTime start, MovieTime duration) {
  selStart_ = start;
  selDuration_ = duration > 0 ? duration : 0;
}

void MovieController::GetSelection(MovieTime* start, MovieTime* duration) const {
  if (start) *start = selStart_;
  if (duration) *duration = selDuration_;
}

int64_t MovieController::WrapIndex(int64_t index) const {
  MovieTime first, last;
  Bounds(&first, &last);
  const int64_t lo = (first + frameDuration_ - 1) / frameDuration_;
  const int64_t hi = (last + frameDuration_ - 1) / frameDuration_;  // one past the last frame
  if (hi <= lo) return -1;
  if (index >= lo && index < hi) return index;
  if (!looping_) return -1;
  const int64_t span = hi - lo;
  return lo + (((index - lo) % span) + span) % span;
}

int64_t MovieController::DueIndex(uint64_t nowMs) const {
  // Whole frames passed since the anchor at the play speed.
  const double elapsed = static_cast<double>(nowMs - anchorMs_) / 1000.0;
  const double frames = elapsed * std::fabs(rate_) * source_.Scale() / frameDuration_;
  return static_cast<int64_t>(std::floor(frames + 1e-9));
}

OSErr MovieController::Play(double rate) {
  if (rate != 0 && rate != 1 && rate != -1 && rate != 0.5 && rate != -0.5) return paramErr;
  if (rate == 0) {
    if (rate_ == 0) return noErr;
    rate_ = 0;
    StopWorker();
    if (sound_) sound_->Flush();
    return noErr;
  }
  MovieTime first, last;
  Bounds(&first, &last);
  if (last <= first) return noErr;  // nothing to play
  MovieTime at = time_;
  // Play from the start when sitting at (or past) the end, as a tape would
  // be rewound; from the end when playing backwards from the start.
  if (rate > 0 && (at >= last - frameDuration_ + 1 || at < first)) at = first;
  if (rate < 0 && (at <= first || at >= last)) at = std::max(first, last - frameDuration_);
  rate_ = rate;
  Restart(at);
  return noErr;
}

void MovieController::Restart(MovieTime at) {
  time_ = at;
  anchorMs_ = clock_->Milliseconds();
  anchorIndex_ = at / frameDuration_;
  lastShown_ = -1;
  worker_.Post([&] {
    ++generation_;
    frames_.clear();
    sounds_.clear();
    workerNext_ = 0;
    wantedUpTo_ = kAhead;
  });
}

void MovieController::StopWorker() {
  worker_.Locked([&] {
    ++generation_;
    frames_.clear();
    sounds_.clear();
    workerNext_ = 0;
    wantedUpTo_ = 0;
  });
}

bool MovieController::RenderOne(int64_t ordinal, Rendered* frame, SoundBlock* sound) {
  const int64_t step = rate_ < 0 ? -1 : 1;
  const int64_t index = WrapIndex(anchorIndex_ + step * ordinal);
  if (index < 0) return false;
  frame->index = index;
  frame->hasImage = source_.RenderFrame(index * frameDuration_, frame->image);
  sound->index = index;
  const TimeScale scale = std::max<TimeScale>(1, source_.Scale());
  const int64_t begin = SoundFrameBoundary(index, frameDuration_, scale, kSoundRate);
  const int64_t end = SoundFrameBoundary(index + 1, frameDuration_, scale, kSoundRate);
  const size_t count = static_cast<size_t>(std::max<int64_t>(0, end - begin));
  std::vector<int16_t> forward(count * 2, 0);
  if (count) source_.MixSound(index * frameDuration_, kSoundRate, forward.data(), count);
  if (step < 0) {
    // Backwards: the frame's sound played from its end to its start.
    for (size_t i = 0; i < count / 2; ++i) {
      std::swap(forward[2 * i], forward[2 * (count - 1 - i)]);
      std::swap(forward[2 * i + 1], forward[2 * (count - 1 - i) + 1]);
    }
  }
  if (std::fabs(rate_) == 0.5) {
    // Half speed: each sample twice, so the frame's sound lasts as long as
    // the frame is shown.
    std::vector<int16_t> slow(count * 4);
    for (size_t i = 0; i < count; ++i) {
      slow[4 * i] = slow[4 * i + 2] = forward[2 * i];
      slow[4 * i + 1] = slow[4 * i + 3] = forward[2 * i + 1];
    }
    forward.swap(slow);
  }
  sound->samples = std::move(forward);
  return true;
}

PlaybackImage MovieController::TakeSpareImage() {
  if (spareImages_.empty()) return {};
  PlaybackImage image = std::move(spareImages_.back());
  spareImages_.pop_back();
  return image;
}

void MovieController::KeepSpareImage(PlaybackImage image) {
  if (!image.pixels.empty() && spareImages_.size() < kAhead) spareImages_.push_back(std::move(image));
}

sys::WorkerThread::Work MovieController::TakeWork(bool stopping) {
  // A controller going away renders nothing more.
  if (stopping || workerNext_ >= wantedUpTo_) return {};
  const int64_t ordinal = workerNext_++;
  const uint64_t generation = generation_;
  working_ = true;
  PlaybackImage spare = TakeSpareImage();
  return [this, ordinal, generation, spare = std::move(spare)]() mutable {
    Rendered frame;
    frame.image = std::move(spare);
    SoundBlock sound;
    bool made = false;
    {
      std::lock_guard<std::recursive_mutex> movieLock(MovieLayerLock());
      made = RenderOne(ordinal, &frame, &sound);
    }
    worker_.Publish([&] {
      working_ = false;
      if (generation != generation_) return;
      if (made) {
        frames_.emplace_back(ordinal, std::move(frame));
        sounds_.emplace_back(ordinal, std::move(sound));
      } else {
        // Past the end: nothing more to render this time round.
        wantedUpTo_ = workerNext_;
      }
    });
  };
}

bool MovieController::WaitForWorkerForTests(int milliseconds) {
  if (threading_ == Threading::Inline) return true;
  return worker_.WaitFor(std::chrono::milliseconds(milliseconds),
                         [this] { return !working_ && workerNext_ >= wantedUpTo_; });
}

bool MovieController::Idle() {
  bool drew = false;
  if (rate_ != 0) {
    const int64_t due = DueIndex(clock_->Milliseconds());
    const int64_t step = rate_ < 0 ? -1 : 1;
    const int64_t index = WrapIndex(anchorIndex_ + step * due);
    if (index < 0) {
      // The end of what plays: stop on its last frame (or first, backwards),
      // or at the source's end when the controller rests there.
      MovieTime first, last;
      Bounds(&first, &last);
      const bool atSourceEnd = restsAtEnd_ && last == std::max<MovieTime>(0, source_.Duration());
      const MovieTime endTime =
          step > 0 ? (atSourceEnd ? last : std::max(first, last - frameDuration_)) : first;
      // Frames of the range the clock passed without their being drawn.
      const int64_t lastOrdinal =
          step > 0 ? (last - 1) / frameDuration_ - anchorIndex_ : anchorIndex_ - first / frameDuration_;
      if (lastOrdinal > lastShown_) dropped_ += static_cast<uint64_t>(lastOrdinal - lastShown_);
      Stop();
      time_ = endTime;
      DrawImmediate();
      if (filter_) filter_(*this);
      return true;
    }
    time_ = index * frameDuration_;
    Rendered frame;
    bool ready = false;
    std::vector<SoundBlock> dueSound;
    if (threading_ == Threading::Inline) {
      SoundBlock sound;
      if (due > lastShown_) frame.image = worker_.Locked([&] { return TakeSpareImage(); });
      if (due > lastShown_ && RenderOne(due, &frame, &sound)) {
        ready = true;
        dueSound.push_back(std::move(sound));
      }
    } else {
      worker_.Post([&] {
        while (!frames_.empty() && frames_.front().first < due) frames_.pop_front();
        if (!frames_.empty() && frames_.front().first == due && due > lastShown_) {
          frame = std::move(frames_.front().second);
          frames_.pop_front();
          ready = true;
        }
        // Sound one frame ahead of the picture, so the output never runs dry
        // between two idle calls; late sound is dropped with its frame.
        while (!sounds_.empty() && sounds_.front().first <= due + 1) {
          if (sounds_.front().first >= due) dueSound.push_back(std::move(sounds_.front().second));
          sounds_.pop_front();
        }
        // The worker skips what is already late and keeps a few frames ahead.
        workerNext_ = std::max(workerNext_, due + (ready ? 1 : 0));
        wantedUpTo_ = std::max(wantedUpTo_, due + kAhead);
      });
    }
    if (due > lastShown_ + 1) dropped_ += static_cast<uint64_t>(due - lastShown_ - 1);
    if (ready) {
      lastShown_ = due;
      if (target_) target_->DrawFrame(time_, frame.hasImage ? &frame.image : nullptr);
      ++drawn_;
      worker_.Locked([&] { KeepSpareImage(std::move(frame.image)); });
      drew = true;
    } else if (due > lastShown_) {
      // Not ready in time: this frame is passed over for good.
      lastShown_ = due - 1;
    }
    if (sound_) {
      for (auto& block : dueSound) {
        if (!block.samples.empty()) sound_->Queue(block.samples.data(), block.samples.size() / 2, kSoundRate);
      }
    }
  }
  if (filter_) filter_(*this);
  return drew;
}

void MovieController::DrawImmediate() {
  if (!target_) return;
  bool has = false;
  {
    std::lock_guard<std::recursive_mutex> movieLock(MovieLayerLock());
    has = source_.RenderFrame(time_, still_);
  }
  target_->DrawFrame(time_, has ? &still_ : nullptr);
  ++drawn_;
}

void MovieController::Draw() { DrawImmediate(); }

void MovieController::SourceChanged() {
  frameDuration_ = std::max<MovieTime>(1, source_.FrameDuration());
  if (rate_ != 0) {
    Restart(time_);
  } else {
    DrawImmediate();
  }
}

void MovieController::GoToTime(MovieTime time) {
  Stop();
  const MovieTime duration = std::max<MovieTime>(0, source_.Duration());
  time_ = std::clamp<MovieTime>(time, 0, restsAtEnd_ ? duration : std::max<MovieTime>(0, duration - 1));
  DrawImmediate();
}

void MovieController::Step(int frames) {
  Stop();
  const MovieTime duration = std::max<MovieTime>(0, source_.Duration());
  const int64_t lastIndex = std::max<int64_t>(0, (duration - 1) / frameDuration_);
  const int64_t index = std::clamp<int64_t>(time_ / frameDuration_ + frames, 0, lastIndex);
  time_ = index * frameDuration_;
  DrawImmediate();
}

OSErr MovieController::DoAction(int action, intptr_t param) {
  switch (action) {
    case mcActionIdle:
      Idle();
      return noErr;
    case mcActionPlay:
      return Play(static_cast<double>(static_cast<Fixed>(param)) / 65536.0);
    case mcActionGoToTime:
      GoToTime(static_cast<MovieTime>(param));
      return noErr;
    case mcActionSetLooping:
      SetLooping(param != 0);
      return noErr;
    case mcActionSetPlaySelection:
      SetPlaySelectionOnly(param != 0);
      return noErr;
    case mcActionGetPlayRate:
      if (!param) return paramErr;
      *reinterpret_cast<Fixed*>(param) = static_cast<Fixed>(std::lround(rate_ * 65536.0));
      return noErr;
    default:
      return paramErr;
  }
}

// ---------------------------------------------------------------- a movie

MoviePlaybackSource::MoviePlaybackSource(Movie movie, int width, int height, MovieTime frameDuration)
    : movie_(movie), width_(std::max(1, width)), height_(std::max(1, height)),
      frameDuration_(std::max<MovieTime>(1, frameDuration)), mix_(std::make_unique<MovieSoundMix>()) {}

MoviePlaybackSource::~MoviePlaybackSource() {
  if (world_) DisposeGWorld(world_);
}

TimeScale MoviePlaybackSource::Scale() { return GetMovieTimeScale(movie_); }
MovieTime MoviePlaybackSource::Duration() { return GetMovieDuration(movie_); }

bool MoviePlaybackSource::WorldOver(PlaybackImage& out) {
  out.width = width_;
  out.height = height_;
  out.pixels.resize(static_cast<size_t>(width_) * height_);
  if (world_ && worldPixels_ == out.pixels.data()) return true;
  if (world_) DisposeGWorld(world_);
  world_ = nullptr;
  worldPixels_ = nullptr;
  Rect bounds{0, 0, static_cast<int16_t>(height_), static_cast<int16_t>(width_)};
  if (NewGWorldFromPtr(&world_, k32BGRAPixelFormat, &bounds, nullptr, nullptr, 0,
                       reinterpret_cast<Ptr>(out.pixels.data()), width_ * 4) != noErr) {
    world_ = nullptr;
    return false;
  }
  worldPixels_ = out.pixels.data();
  return true;
}

bool MoviePlaybackSource::RenderFrame(MovieTime time, PlaybackImage& out) {
  // The movie draws straight into the picture's pixels, through a world
  // over them (made again only when they are other pixels than last time).
  if (!WorldOver(out)) return false;
  CGrafPtr oldPort = nullptr;
  GDHandle oldDevice = nullptr;
  GetMovieGWorld(movie_, &oldPort, &oldDevice);
  Rect oldBox;
  GetMovieBox(movie_, &oldBox);
  const MovieTime oldTime = GetMovieTime(movie_, nullptr);
  const bool wasActive = GetMovieActive(movie_);
  if (!wasActive) SetMovieActive(movie_, true);
  Rect box{0, 0, static_cast<int16_t>(height_), static_cast<int16_t>(width_)};
  SetMovieGWorld(movie_, reinterpret_cast<CGrafPtr>(world_), nullptr);
  SetMovieBox(movie_, &box);
  // The picture under the middle of the frame that starts at the time: a
  // source of another time scale starts its frames a fraction of a unit
  // away from ours, so the frame's very start may still show the one before.
  const MovieTime duration = GetMovieDuration(movie_);
  MovieTime shown = time;
  if (time >= 0 && time < duration) shown = std::min<MovieTime>(time + frameDuration_ / 2, duration - 1);
  SetMovieTimeValue(movie_, shown);
  UpdateMovie(movie_);
  MoviesTask(movie_, 0);
  // What a track could not draw stays black; a sound track's complaint
  // about drawing is no failure of the picture. 'BGRA' bytes are 0xAARRGGBB
  // words on this machine; alpha is made opaque, four pixels at a step (the
  // compiler makes that one vector operation).
  uint32_t* pixels = out.pixels.data();
  const size_t count = out.pixels.size();
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    pixels[i] |= 0xFF000000u;
    pixels[i + 1] |= 0xFF000000u;
    pixels[i + 2] |= 0xFF000000u;
    pixels[i + 3] |= 0xFF000000u;
  }
  for (; i < count; ++i) pixels[i] |= 0xFF000000u;
  SetMovieGWorld(movie_, oldPort, oldDevice);
  SetMovieBox(movie_, &oldBox);
  SetMovieTimeValue(movie_, oldTime);
  if (!wasActive) SetMovieActive(movie_, false);
  return time < duration;
}

namespace {

// Collects the mix (16-bit big-endian stereo) as native samples.
class CollectSound final : public SoundSink {
 public:
  CollectSound(int16_t* out, size_t frames) : out_(out), frames_(frames) {}
  OSErr Begin(const SoundExportFormat&, uint64_t) override { return noErr; }
  OSErr Write(const uint8_t* bytes, size_t size) override {
    for (size_t i = 0; i + 1 < size && written_ < frames_ * 2; i += 2)
      out_[written_++] = static_cast<int16_t>((bytes[i] << 8) | bytes[i + 1]);
    return noErr;
  }
  OSErr End() override { return noErr; }
  size_t Frames() const { return written_ / 2; }

 private:
  int16_t* out_;
  size_t frames_;
  size_t written_ = 0;
};

}  // namespace

size_t MoviePlaybackSource::MixSound(MovieTime time, int32_t rate, int16_t* out, size_t frames) {
  const TimeScale scale = GetMovieTimeScale(movie_);
  if (scale <= 0 || rate <= 0 || !frames) return 0;
  SoundExportFormat format;
  format.sampleRate = static_cast<UnsignedFixed>(rate) << 16;
  format.sampleSize = 16;
  format.numChannels = 2;
  const MovieTime duration =
      static_cast<MovieTime>(std::ceil(static_cast<double>(frames) * SoundClockScale(scale) / rate - 1e-9));
  CollectSound sink(out, frames);
  if (mix_->Mix(movie_, nullptr, time, duration, format, sink) != noErr) return 0;
  return sink.Frames();
}

}  // namespace movie
