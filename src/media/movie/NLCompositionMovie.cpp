#include "media/movie/NLCompositionMovie.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "foundation/Failure.h"
#include "media/movie/MovieUtilities.h"
#include "model/CompositionMovieSteps.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"
#include "model/NLTrack.h"
#include "model/NLTransition.h"
#include "model/ObjectFactory.h"
#include "movie/SoundExport.h"

namespace {

// The next edit of a media row after a time: forward, nominal edit points.
constexpr uint32_t kNextEditFlags = 0x41;

// A movie the clip steps made for one clip alone, disposed on every path.
struct TemporaryMovie {
  Movie movie = nullptr;
  bool owned = false;
  ~TemporaryMovie() {
    if (owned && movie) DisposeMovie(movie);
  }
};

// The track time over which a track shows, whole, the picture it shows at
// `time`: its first unit and its length. A track that counts more coarsely
// than its media (thousandths of a second over 1/30000) has units that
// begin in one sample and end in the next; those are left out, or the
// picture before or after would show for a sliver of the frame. False when
// the track shows no picture there.
bool PictureAround(Track track, MovieTime time, int32_t* start, int32_t* length) {
  const MovieTime mediaTime = TrackTimeToMediaTime(time, track);
  if (mediaTime < 0) return false;
  long number = 0;
  MovieTime sampleStart = 0, sampleDuration = 0;
  MediaTimeToSampleNum(GetTrackMedia(track), mediaTime, &number, &sampleStart, &sampleDuration);
  if (GetMoviesError() != noErr || number <= 0 || sampleDuration <= 0) return false;
  const MovieTime sampleEnd = sampleStart + sampleDuration;
  auto inside = [&](MovieTime t) {
    const MovieTime m = t >= 0 ? TrackTimeToMediaTime(t, track) : -1;
    return m >= sampleStart && m < sampleEnd;
  };
  // Near the sample's ends, from where the track says its samples start.
  MovieTime first = -1, next = -1, duration = 0;
  GetTrackNextInterestingTime(track, nextTimeMediaSample | nextTimeEdgeOK, time, -fixed1, &first, &duration);
  if (GetMoviesError() != noErr || first < 0 || first > time) first = time;
  GetTrackNextInterestingTime(track, nextTimeMediaSample, time, fixed1, &next, nullptr);
  if (GetMoviesError() != noErr || next <= time) next = std::max<MovieTime>(time + 1, first + duration);
  while (first < time && !inside(first)) ++first;
  while (first > 0 && inside(first - 1)) --first;
  while (inside(next)) ++next;
  while (next - 1 > time && !inside(next - 1)) --next;
  // The last unit ends where the next begins: within the sample, or it is
  // left out.
  const MovieTime after = TrackTimeToMediaTime(next, track);
  if (after > sampleEnd && next - 1 > first) --next;
  *start = first;
  *length = next - first;
  return next > first;
}

}  // namespace

NLCompositionMovie::NLCompositionMovie(NLNInputFilter* composition, int32_t width, int32_t height,
                                       int32_t videoTimeScale, int32_t soundRate) {
  SetFormat(composition, width, height, videoTimeScale, soundRate);
  BuildAllTracks();
}

NLCompositionMovie::NLCompositionMovie(Handle flattened, int16_t flags, long* error,
                                       bool* dataChanged)
    : NLQTMovie(flattened, flags, error, dataChanged) {}

void NLCompositionMovie::SetFormat(NLNInputFilter* composition, int32_t width, int32_t height,
                                   int32_t videoTimeScale, int32_t soundRate) {
  composition_ = composition;
  frameWidth_ = width;
  frameHeight_ = height;
  videoTimeScale_ = videoTimeScale;
  soundRate_ = soundRate;
}

void NLCompositionMovie::AttachComposition(NLNInputFilter* composition) {
  if (composition_ || !composition) return;
  Movie movie = GetMovie();
  int32_t width = 0, height = 0, soundRate = soundRate_;
  long index = -1;
  if (Track video = FindNextTrackOfType(movie, VideoMediaType, 1, &index)) {
    Fixed w = 0, h = 0;
    GetTrackDimensions(video, &w, &h);
    width = w >> 16;
    height = h >> 16;
  }
  if (Track sound = FindNextTrackOfType(movie, SoundMediaType, 1, &index))
    soundRate = GetMediaTimeScale(GetTrackMedia(sound));
  SetFormat(composition, width, height, GetMovieTimeScale(movie), soundRate);
}

int32_t NLCompositionMovie::ToMovieTime(int32_t count) const {
  TimeValue value{count, composition_ ? composition_->GetEditRate() : EditRate{30, 1}};
  EditRate scale{GetMovieTimeScale(GetMovie()), 1};
  if (scale.numerator > 0 && !EditRatesEqual(&value.rate, &scale)) ConvertTimeRate(&value, &scale);
  return value.count;
}

void NLCompositionMovie::BuildAllTracks() {
  Movie movie = GetMovie();
  SetMovieTimeScale(movie, videoTimeScale_);
  FailMoviesError();
  if (!composition_) return;
  const int32_t length = composition_->GetLengthCount();
  for (int32_t i = 1; i <= composition_->CountTracks(); ++i) {
    NLSuperTrack* superTrack = composition_->GetSuperTrack(i);
    NLMediaTrack* row = superTrack ? superTrack->GetMediaTrack() : nullptr;
    if (!row || row->CountComponents() == 0) continue;
    AddTrackForSuperTrack(superTrack);
    BuildTrackEdits(i, kTrackEditInsert, 0, length);
  }
  ApplySoundLevels();
}

void NLCompositionMovie::ApplySoundLevels() {
  if (!composition_) return;
  Movie movie = GetMovie();
  const int32_t length = composition_->GetLengthCount();
  for (int32_t i = 1; i <= composition_->CountTracks(); ++i) {
    NLSuperTrack* superTrack = composition_->GetSuperTrack(i);
    NLMediaTrack* row = superTrack ? superTrack->GetMediaTrack() : nullptr;
    if (!row || MediaKindToType(superTrack->GetType()) != SoundMediaType) continue;
    Track track = FindTrackForSuperTrack(movie, superTrack);
    if (!track) continue;
    std::vector<movie::SoundLevelChange> changes;
    for (int32_t time = 0; time < length;) {
      int32_t next = row->FindEditPoint(time, kNextEditFlags);
      if (next <= time || next > length) next = length;
      // A clip (or the clip a speed filter plays) at its level and pan; what
      // is no clip (a gap, a transition) plays as the track has it.
      NLComponent* playing = row->FindClipAtTime(time);
      NLSourceClip* clip = playing ? GetSourceClip(playing) : nullptr;
      movie::SoundLevelChange change;
      change.at = ToMovieTime(time);
      change.volume = int16_t(clip ? CombinedSoundLevel(clip->GetAudioLevel(), superTrack->GetAudioLevel())
                                   : CombinedSoundLevel(kUnityLevel, superTrack->GetAudioLevel()));
      // (A balance goes from -128 to 127, as the clip's sound is rendered.)
      change.balance = int16_t(clip ? std::clamp<int32_t>(clip->GetAudioPan(), -128, 127) : 0);
      if (changes.empty() || changes.back().volume != change.volume ||
          changes.back().balance != change.balance)
        changes.push_back(change);
      time = next;
    }
    FailIfError(movie::SetTrackSoundLevels(track, std::move(changes)));
  }
}

Track NLCompositionMovie::NewMediaTrack(OSType type) {
  Movie movie = GetMovie();
  Track track = nullptr;
  if (type == VideoMediaType) {
    track = NewMovieTrack(movie, Fixed(frameWidth_) << 16, Fixed(frameHeight_) << 16, kNoVolume);
    FailMoviesError();
    // A programme counting coarser than a thousandth of a second (25 a
    // second, 600) has its pictures' media count finer: the frames of a
    // source of the other TV standard keep their own starts (to a 30000th
    // of a second) instead of being rounded to programme frames, which
    // would show some of them a frame late.
    const int32_t finer = videoTimeScale_ > 0 && videoTimeScale_ < 1000 ? 30000 / videoTimeScale_ : 1;
    NewTrackMedia(track, VideoMediaType, videoTimeScale_ * finer, nullptr, 0);
  } else if (type == SoundMediaType) {
    track = NewMovieTrack(movie, 0, 0, kFullVolume);
    FailMoviesError();
    NewTrackMedia(track, SoundMediaType, soundRate_, nullptr, 0);
  } else {
    FailWithError(paramErr);
  }
  if (OSErr err = GetMoviesError()) {
    DisposeMovieTrack(track);
    FailWithError(err);
  }
  return track;
}

Track NLCompositionMovie::AddTrackForSuperTrack(NLSuperTrack* superTrack) {
  Track track = NewMediaTrack(MediaKindToType(superTrack->GetType()));
  SetTrackSuperTrack(track, superTrack);
  SetTrackEnabled(track, superTrack->IsEnabled());
  FailMoviesError();
  return track;
}

void NLCompositionMovie::BuildTrackEdits(int32_t superTrackIndex, long reason, int32_t start,
                                         int32_t length) {
  NLSuperTrack* superTrack = composition_ ? composition_->GetSuperTrack(superTrackIndex) : nullptr;
  if (!superTrack || length <= 0 || start < 0 || length > INT32_MAX - start) return;
  if (reason < kTrackEditInsert || reason > kTrackEditRemove) return;
  const int32_t movieStart = ToMovieTime(start);
  const int32_t movieLength = ToMovieTime(start + length) - movieStart;
  Movie movie = GetMovie();
  Track track = FindTrackForSuperTrack(movie, superTrack);
  if (!track) track = AddTrackForSuperTrack(superTrack);

  // Only what the track holds can be deleted.
  auto deleteRange = [&] {
    int32_t duration = GetTrackDuration(track);
    if (movieStart < duration) {
      DeleteTrackSegment(track, movieStart, std::min(movieLength, duration - movieStart));
      FailMoviesError();
    }
    return duration;
  };
  switch (reason) {
    case kTrackEditInsert:
      FillTrack(superTrack, track, start, length);
      break;
    case kTrackEditReplace:
      deleteRange();
      FillTrack(superTrack, track, start, length);
      break;
    case kTrackEditClear:
      // Filler of the same length keeps later material where it was.
      if (deleteRange() > movieStart + movieLength)
        AddTrackOfSameType(track, movieStart, movieLength);
      break;
    case kTrackEditRemove:
      deleteRange();
      break;
  }
  if (GetTrackDuration(track) == 0) {
    DisposeMovieTrack(track);
    FailMoviesError();
  }
  // The sound a render stands for falls silent, or sounds again, with it.
  if (MediaKindToType(superTrack->GetType()) == SoundMediaType && IsRenderTrack(superTrack))
    ResoundUnderRenders(start, reason == kTrackEditReplace || reason == kTrackEditClear
                            ? length
                            : composition_->GetLengthCount() - start);
  ApplySoundLevels();
}

void NLCompositionMovie::ResoundUnderRenders(int32_t start, int32_t length) {
  const int32_t total = composition_ ? composition_->GetLengthCount() : 0;
  length = std::min(length, total - start);
  if (length <= 0) return;
  for (int32_t i = 1; i <= composition_->CountTracks(); ++i) {
    NLSuperTrack* super = composition_->GetSuperTrack(i);
    if (!super || IsRenderTrack(super) || MediaKindToType(super->GetType()) != SoundMediaType) continue;
    NLMediaTrack* row = super->GetMediaTrack();
    if (!row || row->CountComponents() == 0 || !FindTrackForSuperTrack(GetMovie(), super)) continue;
    BuildTrackEdits(i, kTrackEditReplace, start, length);
  }
}

void NLCompositionMovie::RebuildTrack(int32_t superTrackIndex) {
  NLSuperTrack* superTrack = composition_ ? composition_->GetSuperTrack(superTrackIndex) : nullptr;
  if (!superTrack) return;
  Track track = FindTrackForSuperTrack(GetMovie(), superTrack);
  if (track) {
    // Emptied in place: the track keeps its place among the others.
    if (const int32_t duration = GetTrackDuration(track); duration > 0) DeleteTrackSegment(track, 0, duration);
    FailMoviesError();
  } else {
    track = AddTrackForSuperTrack(superTrack);
  }
  if (const int32_t length = composition_->GetLengthCount(); length > 0) FillTrack(superTrack, track, 0, length);
  if (GetTrackDuration(track) == 0) {
    DisposeMovieTrack(track);
    FailMoviesError();
  }
  if (MediaKindToType(superTrack->GetType()) == SoundMediaType && IsRenderTrack(superTrack))
    ResoundUnderRenders(0, composition_->GetLengthCount());
  ApplySoundLevels();
}

void NLCompositionMovie::DropTracksOfRemovedSuperTracks() {
  if (!composition_) return;
  Movie movie = GetMovie();
  for (long k = GetMovieTrackCount(movie); k >= 1; --k) {
    Track track = GetMovieIndTrack(movie, k);
    NLSuperTrack* superTrack = track ? GetTrackSuperTrack(track) : nullptr;
    if (!superTrack) continue;
    bool held = false;
    for (int32_t i = 1; i <= composition_->CountTracks() && !held; ++i)
      held = composition_->GetSuperTrack(i) == superTrack;
    if (!held) {
      DisposeMovieTrack(track);
      FailMoviesError();
    }
  }
}

int32_t NLCompositionMovie::PlaceAtSpeed(NLAttributeFilter& speed, Track track, int32_t clipStart,
                                         int32_t first, int32_t count, int32_t position) {
  NLSourceClip* input = speed.GetSourceClipInput();
  if (!input || count <= 0) return 0;
  TemporaryMovie source;
  NLMovieRef sourceRef = nullptr;
  NLTrackRef sourceTrackRef = nullptr;
  int32_t from = 0, units = 0;
  source.owned = GetClipMediaTrack(input, GetMovie(), &sourceRef, &sourceTrackRef, &from, &units,
                                   VideoMediaType);
  source.movie = static_cast<Movie>(sourceRef);
  auto sourceTrack = static_cast<Track>(sourceTrackRef);
  const int32_t frames = input->GetLengthCount();
  if (!sourceTrack || units <= 0 || frames <= 0) return 0;
  const double perFrame = double(units) / frames;
  const double rate = std::fabs(double(speed.GetPlayRate()));
  // The filter's own trim, as its dispatch counts it.
  const int32_t offset = speed.NLComponent::GetStart() - speed.FromSourceTime(input->GetStart()) +
                         speed.GetEffStartOff();
  int32_t placed = 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t local = first + k + offset;
    int32_t frame = int32_t(std::floor(double(local) * rate));
    if (speed.GetPlayRate() < 0) frame = input->GetEffectiveLengthCount() - frame - 1;
    frame = std::clamp(frame, 0, frames - 1);
    const int32_t at = position + placed;
    const int32_t record = clipStart + first + k;
    const int32_t sourceAt = from + int32_t(std::llround(frame * perFrame));
    const int32_t sourceLength =
        std::max(1, int32_t(std::llround((frame + 1) * perFrame)) - int32_t(std::llround(frame * perFrame)));
    const int32_t got = PlacePicture(sourceTrack, track, from + int32_t(std::floor((frame + 0.5) * perFrame)),
                                     sourceAt, sourceLength, record, at);
    if (got <= 0) break;
    placed += got;
  }
  return placed;
}

int32_t NLCompositionMovie::PlacePicture(Track sourceTrack, Track track, MovieTime middle, int32_t sourceAt,
                                         int32_t sourceLength, int32_t record, int32_t at) {
  const int32_t want = ToMovieTime(record + 1) - ToMovieTime(record);
  // The source's picture that shows in the middle of the frame, whole: a
  // clock that cannot count the frame exactly (29.97 in thousandths of a
  // second) gives its frames unequal lengths, and a range cut by the
  // average would take a sliver of the picture before or after.
  int32_t pictureAt = 0, pictureLength = 0;
  if (PictureAround(sourceTrack, middle, &pictureAt, &pictureLength)) {
    sourceAt = pictureAt;
    sourceLength = pictureLength;
  }
  const int32_t before = GetTrackDuration(track);
  InsertTrackSegment(sourceTrack, track, sourceAt, sourceLength, at);
  FailMoviesError();
  const int32_t got = GetTrackDuration(track) - before;
  if (got <= 0) return 0;
  if (got != want && want > 0) {
    ScaleTrackSegment(track, at, got, want);
    FailMoviesError();
  }
  return want > 0 ? want : got;
}

int32_t NLCompositionMovie::PlaceFrameByFrame(Track sourceTrack, Track track, int32_t sourceStart,
                                              int32_t sourceEnd, int32_t record, int32_t count, int32_t position) {
  const TimeScale scale = GetMovieTimeScale(GetTrackMovie(sourceTrack));
  const EditRate rate = composition_->GetEditRate();
  int32_t placed = 0;
  for (int32_t k = 0; k < count; ++k) {
    const MovieTime middle = sourceStart + ProgrammeFrameMiddle(k, rate, scale);
    if (middle >= sourceEnd) break;
    const int32_t got = PlacePicture(sourceTrack, track, middle, int32_t(middle), 1, record + k, position + placed);
    if (got <= 0) break;
    placed += got;
  }
  return placed;
}

bool NLCompositionMovie::PicturesOfAnotherLength(Track sourceTrack, MovieTime at) const {
  const TimeScale scale = GetMovieTimeScale(GetTrackMovie(sourceTrack));
  const EditRate rate = composition_->GetEditRate();
  int32_t pictureAt = 0, pictureLength = 0;
  if (scale <= 0 || rate.numerator <= 0 || !PictureAround(sourceTrack, at, &pictureAt, &pictureLength)) return false;
  const double frame = double(rate.denominator) / rate.numerator * scale;
  return std::fabs(pictureLength - frame) > 0.01 * frame + 1;
}

int32_t NLCompositionMovie::PlaceSoundAtSpeed(NLSuperTrack& superTrack, Track track, int32_t time,
                                              int32_t count, int32_t position, int32_t length) {
  // Without the sound segments of the engine the stretch's sound cannot be
  // made at its speed: it stays silent.
  if (!SoundSegments() || count <= 0 || length <= 0) return 0;
  constexpr int16_t kMovieOfStretch = 3;
  int16_t kind = kMovieOfStretch;
  intptr_t out = 0;
  TimeValue at{time, composition_->GetEditRate()}, duration{count, composition_->GetEditRate()};
  try {
    superTrack.DispatchAtTime(kSelectAudio, &kind, &out, &at, &duration, nullptr);
  } catch (const CTCLException&) {
    return 0;  // (media offline, say): silent, as before it is rendered
  }
  if (!out) return 0;
  TemporaryMovie segment;
  segment.movie = reinterpret_cast<Movie>(out);
  segment.owned = true;
  if (kind != kMovieOfStretch) return 0;
  Track sound = GetMovieIndTrackType(segment.movie, 1, SoundMediaType, movieTrackMediaType);
  if (!sound || GetTrackDuration(sound) <= 0) return 0;
  const int32_t before = GetTrackDuration(track);
  InsertTrackSegment(sound, track, 0, GetTrackDuration(sound), position);
  FailMoviesError();
  int32_t placed = std::max(GetTrackDuration(track) - std::max(before, position), 0);
  // Not past the stretch: what follows keeps its place.
  if (placed > length) {
    DeleteTrackSegment(track, position + length, placed - length);
    FailMoviesError();
    placed = length;
  }
  return placed;
}

void NLCompositionMovie::FillTrack(NLSuperTrack* superTrack, Track track, int32_t start,
                                   int32_t length) {
  NLMediaTrack* row = superTrack->GetMediaTrack();
  if (!row) return;
  const OSType type = MediaKindToType(superTrack->GetType());
  // A sound render stands for the sound of the clips under it: where one
  // plays, the other sound tracks are silent, or both would be heard.
  const std::vector<NLSequence*> renders =
      type == SoundMediaType && !IsRenderTrack(superTrack) ? SoundRenderRows() : std::vector<NLSequence*>{};
  const int32_t end = start + length;
  for (int32_t time = start; time < end;) {
    NLComponent* clip = row->FindClipAtTime(time);
    if (!clip) break;
    int32_t next = row->FindEditPoint(time, kNextEditFlags);
    if (next <= time || next > end) next = end;
    bool rendered = false;
    for (NLSequence* render : renders) {
      int32_t from = 0, to = 0;
      NLComponent* c = render->GetComponentAtTime(time);
      if (c) render->GetExtent(c, &from, &to);
      if (c && to > time && PlaysRender(render, c)) {
        rendered = true;
        next = std::min(next, to);
      } else {
        // Up to where the next render starts.
        const int32_t change = render->FindEditPoint(time, kNextEditFlags);
        if (change > time) next = std::min(next, change);
      }
    }
    const int32_t position = ToMovieTime(time);
    const int32_t stop = ToMovieTime(next);

    int32_t duration = GetTrackDuration(track);
    if (duration < position) {
      AddTrackOfSameType(track, duration, position - duration);
      duration = GetTrackDuration(track);
    }
    if (rendered) {
      AddTrackOfSameType(track, position, stop - position);
      time = next;
      continue;
    }
    // A clip at another speed (not frozen): its source frames one record
    // frame at a time, as the render picks them.
    auto* speed = dynamic_cast<NLAttributeFilter*>(clip);
    if (type == VideoMediaType && speed && speed->GetPlayRate() != 1.0f && !speed->IsFrozen()) {
      int32_t rowStart = 0, rowEnd = 0;
      row->GetExtent(clip, &rowStart, &rowEnd);
      const int32_t placed =
          PlaceAtSpeed(*speed, track, rowStart, time - rowStart, next - time, position);
      if (placed < stop - position)
        AddTrackOfSameType(track, position + placed, stop - position - placed);
      time = next;
      continue;
    }
    // A clip at another speed on a sound track: its sound as a render of it
    // takes it, the source's samples played at the clip's speed.
    if (type == SoundMediaType && speed && speed->GetPlayRate() != 1.0f && !speed->IsFrozen()) {
      const int32_t placed = PlaceSoundAtSpeed(*superTrack, track, time, next - time, position, stop - position);
      if (placed < stop - position)
        AddTrackOfSameType(track, position + placed, stop - position - placed);
      time = next;
      continue;
    }
    // The clip's media as a track of another movie, with the range the
    // stretch plays in that movie's time.
    TemporaryMovie source;
    NLMovieRef sourceRef = nullptr;
    NLTrackRef sourceTrackRef = nullptr;
    int32_t sourceStart = time, sourceLength = next - time;
    // Sound comes counted at its own rate (sourceScale), pictures in their
    // movie's time (0).
    int32_t sourceScale = 0;
    source.owned = GetClipMediaTrack(clip, GetMovie(), &sourceRef, &sourceTrackRef, &sourceStart,
                                     &sourceLength, type, &sourceScale);
    source.movie = static_cast<Movie>(sourceRef);
    auto sourceTrack = static_cast<Track>(sourceTrackRef);
    int32_t placed = 0;
    if (sourceTrack && sourceLength > 0) {
      int64_t sourceDuration = GetTrackDuration(sourceTrack);
      FailMoviesError();
      if (sourceScale > 0) {
        const int64_t movieScale = GetMovieTimeScale(source.movie);
        FailMoviesError();
        if (movieScale > 0) sourceDuration = sourceDuration * sourceScale / movieScale;
      }
      if (type == VideoMediaType && sourceScale == 0 && sourceDuration > sourceStart &&
          PicturesOfAnotherLength(sourceTrack, sourceStart)) {
        // Pictures of another length than the programme's frames (the other
        // TV standard): each frame the picture in its middle, as a render
        // picks it, not the one its start falls in.
        placed = PlaceFrameByFrame(sourceTrack, track, sourceStart,
                                   int32_t(std::min<int64_t>(sourceDuration, int64_t(sourceStart) + sourceLength)),
                                   time, next - time, position);
      } else if (sourceDuration > sourceStart) {
        // A segment of the clip movie's track into this movie's track: the
        // samples and data references are the clip's, shared, not copied.
        const int32_t take = int32_t(std::min<int64_t>(sourceLength, sourceDuration - sourceStart));
        if (sourceScale > 0)
          InsertTrackSegmentInScale(sourceTrack, track, sourceStart, take, sourceScale, position);
        else
          InsertTrackSegment(sourceTrack, track, sourceStart, take, position);
        FailMoviesError();
        placed = std::max(GetTrackDuration(track) - std::max(duration, position), 0);
        // Media that comes out longer than its stretch (another rate, a
        // rounding, a source that gives more than was asked) is cut at the
        // stretch's end, or everything after it would move on and the
        // programme grow.
        if (placed > stop - position) {
          DeleteTrackSegment(track, stop, placed - (stop - position));
          FailMoviesError();
          placed = stop - position;
        }
      }
    }
    // Media shorter than the stretch (or none) is made up with filler, so
    // that later clips keep their places.
    if (placed < stop - position)
      AddTrackOfSameType(track, position + placed, stop - position - placed);
    time = next;
  }
}

bool NLCompositionMovie::IsRenderTrack(const NLSuperTrack* superTrack) const {
  for (int32_t i = 1; composition_ && i <= composition_->CountTracks(); ++i)
    if (composition_->GetSuperTrack(i) == superTrack) {
      const NLTrack* track = composition_->GetTrack(i);
      return track && track->IsAuxiliary();
    }
  return false;
}

std::vector<NLSequence*> NLCompositionMovie::SoundRenderRows() const {
  std::vector<NLSequence*> rows;
  for (int32_t i = 1; composition_ && i <= composition_->CountTracks(); ++i) {
    const NLTrack* track = composition_->GetTrack(i);
    NLSuperTrack* super = composition_->GetSuperTrack(i);
    if (track && super && track->IsAuxiliary() && track->IsEnabled() &&
        MediaKindToType(super->GetType()) == SoundMediaType && super->GetMediaTrack())
      rows.push_back(super->GetMediaTrack());
  }
  return rows;
}

bool NLCompositionMovie::PlaysRender(NLSequence* row, NLComponent* c) {
  return c && !dynamic_cast<NLFillerClip*>(c) && !dynamic_cast<NLTransition*>(c) && !row->IsGap(c);
}

void NLCompositionMovie::EnableSuperTrack(int32_t number) {
  long index = -1;
  if (FindTrackBySuperTrackNumber(GetMovie(), number, &index) && index > 0) EnableTrack(index);
}

void NLCompositionMovie::DisableSuperTrack(int32_t number) {
  long index = -1;
  if (FindTrackBySuperTrackNumber(GetMovie(), number, &index) && index > 0) DisableTrack(index);
}

void NLCompositionMovie::SyncTrackEnables() {
  Movie movie = GetMovie();
  for (long k = 1, n = GetMovieTrackCount(movie); k <= n; ++k) {
    Track track = GetMovieIndTrack(movie, k);
    if (GetMoviesError()) return;
    NLSuperTrack* superTrack = GetTrackSuperTrack(track);
    if (!superTrack) continue;
    SetTrackEnabled(track, superTrack->IsEnabled());
    if (GetMoviesError()) return;
  }
}
