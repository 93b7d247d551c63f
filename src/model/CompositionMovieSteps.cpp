#include "model/CompositionMovieSteps.h"

#include <algorithm>

#include "foundation/Failure.h"
#include "model/ModelUtilities.h"
#include "model/NLAttributeFilter.h"
#include "model/NLClip.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"
#include "model/ObjectFactory.h"

namespace {

NLMovieLayer& Layer() { return MovieLayer(); }

void FailMovies() { FailIfError(Layer().TakeMoviesError()); }

// A count of the top composition in units of the time scale.
int32_t InScale(int32_t count, int32_t timeScale) {
  NLModelDocument* document = GetCurrentDocument();
  NLNInputFilter* top = document ? document->GetTopComposition() : nullptr;
  TimeValue value{count, top ? top->GetEditRate() : EditRate{30, 1}};
  EditRate scale{timeScale, 1};
  if (scale.numerator > 0 && !EditRatesEqual(&value.rate, &scale)) ConvertTimeRate(&value, &scale);
  return value.count;
}

// A count of the top composition in samples of a sound's scale.
int32_t InSoundScale(int32_t count, int32_t soundScale) {
  NLModelDocument* document = GetCurrentDocument();
  NLNInputFilter* top = document ? document->GetTopComposition() : nullptr;
  return CountInSoundScale(count, top ? top->GetEditRate() : EditRate{30, 1}, soundScale);
}

// A count of the top composition in the movie's time.
int32_t MovieTime(int32_t count, NLMovieRef movie) {
  return InScale(count, Layer().MovieTimeScale(movie));
}

int32_t Limited(int32_t length, int32_t requested) {
  return requested != 0 && requested < length ? requested : length;
}

}  // namespace

NLMovieRef GetCurrentCompositionMovie() {
  NLModelDocument* document = GetCurrentDocument();
  return document ? document->GetCompositionMovie() : nullptr;
}

void BroadcastRenderNotice(void* argument) {
  if (NLModelDocument* document = GetCurrentDocument())
    document->NotifyRenderer(kNoticeRenderArgument, argument);
}

void RefreshCompositionTrack(NLSuperTrack* superTrack) {
  NLMovieRef movie = GetCurrentCompositionMovie();
  if (!movie) return;
  NLTrackRef track = Layer().FindTrackForSuperTrack(movie, superTrack);
  if (!track) return;
  Layer().RefreshTrack(track);
  FailMovies();
  GetCurrentDocument()->NotifyRenderer(kNoticeTrackRefreshed, nullptr);
}

void DisposeCompositionTrack(NLSuperTrack* superTrack) {
  NLMovieRef movie = GetCurrentCompositionMovie();
  if (!movie) return;
  NLTrackRef track = Layer().FindTrackForSuperTrack(movie, superTrack);
  if (!track) return;
  Layer().DisposeTrack(track);
  FailMovies();
  GetCurrentDocument()->NotifyRenderer(kNoticeTrackRefreshed, nullptr);
}

void RelinkMovieTracksToFilter(NLNInputFilter& filter, NLDigitalData& data) {
  NLMovieRef movie = Layer().MovieOf(data);
  for (int32_t k = 1; movie; ++k) {
    NLTrackRef track = Layer().MovieIndTrack(movie, k);
    if (!track) break;
    int32_t number = Layer().TrackNltnValue(track);
    if (NLSuperTrack* super = number > 0 ? filter.GetSuperTrack(number) : nullptr)
      Layer().SetTrackSuperTrack(track, super);
    FailMovies();
  }
}

long PrepareMovieDataForSaving(NLDigitalData& data) {
  NLMovieRef movie = Layer().MovieOf(data);
  if (!movie) return 0;
  Layer().PrepareCompositionForSaving(movie);
  return Layer().TakeMoviesError();
}

long RefreshMovieDataState(NLDigitalData& data) {
  NLMovieRef movie = Layer().MovieOf(data);
  if (!movie) return 0;
  Layer().RefreshCompositionState(movie);
  return Layer().TakeMoviesError();
}

bool TracksHaveSameSampleRate(NLTrackRef first, NLTrackRef second) {
  uint32_t a = 0, b = 0;
  FailIfError(Layer().GetFirstDescriptionWord32(first, &a));
  FailMovies();
  FailIfError(Layer().GetFirstDescriptionWord32(second, &b));
  FailMovies();
  return a == b;
}

bool GetClipMediaSegment(NLComponent* component, NLMovieRef composition, NLMovieRef* movie,
                         int32_t* start, int32_t* length, int32_t* scale) {
  NLMovieLayer& layer = Layer();
  *movie = nullptr;
  if (scale) *scale = 0;
  auto* attribute = dynamic_cast<NLAttributeFilter*>(component);
  if (!component || !(dynamic_cast<NLSourceClip*>(component) || attribute ||
                      dynamic_cast<NLFillerClip*>(component)))
    return false;
  NLSuperTrack* superTrack = component->GetEnclosingSuperTrack();
  uint16_t type = superTrack ? superTrack->GetType() : 0;
  if (attribute && attribute->GetPlayRate() != 1.0f) {
    int32_t a = 0, b = 0;
    component->GetEditPointsInSequence(&a, &b);
    *length = MovieTime(Limited(b - a, *length), composition);
    return false;
  }
  NLSourceClip* clip = GetSourceClip(component);
  if (!clip) {
    *length = MovieTime(Limited(component->GetLengthCount(), *length), composition);
    return false;
  }
  NLDigitalData* data = type == 1 ? clip->GetPlayableData() : clip->GetDigitalData();
  NLMovieRef source = data && !data->IsPlaceholder() ? layer.MovieOf(*data) : nullptr;
  NLMovieRef scaled = source ? source : composition;
  // Sound is taken at its own rate: a movie's unit (a thousandth of a
  // second, say) would start it up to half a unit from its in point.
  int32_t soundScale = 0;
  if (scale && type == 2 && source && layer.MovieHasTrackOfType(source, kSoundMediaType)) {
    if (NLTrackRef sound = layer.FindComponentMediaTrack(*clip, source))
      soundScale = layer.MediaTimeScale(sound);
    FailMovies();
  }
  auto inUnits = [&](int32_t count) {
    return soundScale > 0 ? InSoundScale(count, soundScale) : MovieTime(count, scaled);
  };
  int32_t s = 0, e = 0;
  clip->GetExtentInSequence(&s, &e);
  int32_t m0 = 0, m1 = 0;
  if (!(soundScale > 0 ? ClipRangeToScale(clip, soundScale, &m0, &m1)
                       : ClipRangeToMovieTime(clip, &m0, &m1)))
    m0 = m1 = 0;
  int32_t from = *start != 0 && *start > s ? m0 + inUnits(*start - s) : m0;
  int32_t count = *length != 0 && *length < e - s ? inUnits(*length) : m1 - from;
  const NLModelDocument* document = GetCurrentDocument();
  if (soundScale > 0 && document && int32_t(document->GetSoundSampleRate() >> 16) == soundScale) {
    // Sound of the project's rate plays as many of its samples as the
    // programme's sound has in the stretch, from the clip's first on: the
    // source's own samples of the stretch, rounded at its ends as the source
    // counts its frames, may be one fewer or one more (the clip's in point
    // and its place in the programme fall at other fractions of a sample),
    // and a sample missing would be taken from whatever the track's media
    // holds next.
    const int32_t at = *start > s ? *start : s;
    const int32_t until = *length != 0 && *length < e - s ? at + *length : e;
    from = m0 + InSoundScale(at, soundScale) - InSoundScale(s, soundScale);
    count = InSoundScale(until, soundScale) - InSoundScale(at, soundScale);
  }
  *start = from;
  *length = count;
  if (!source) return false;

  bool privateCopy = false;
  NLMovieRef result = source;
  if (type == 2 && layer.MovieHasTrackOfType(source, kSoundMediaType)) {
    NLTrackRef clipTrack = layer.FindComponentMediaTrack(*clip, source);
    NLTrackRef compositionTrack = layer.FindTrackForSuperTrack(composition, superTrack);
    // The composition movie makes the super track's track before its clips.
    FailIfFalse(clipTrack && compositionTrack, paramErr);
    const bool empty = layer.TrackDuration(compositionTrack) == 0;
    // Of the same rate: counted in the same units, with the same rate said.
    bool same = !empty && layer.MediaTimeScale(clipTrack) == layer.MediaTimeScale(compositionTrack) &&
                TracksHaveSameSampleRate(clipTrack, compositionTrack);
    // The track counts at the project's rate: a first clip of another rate
    // is converted to it as any later one is, or the programme's sound
    // would take that clip's rate and every clip of the project's own rate
    // pass through it and back.
    const int32_t project = document ? int32_t(document->GetSoundSampleRate() >> 16) : 0;
    const bool otherRate = empty && project > 0 && layer.MediaTimeScale(clipTrack) != project;
    FailMovies();
    if (otherRate) {
      layer.SetMediaTimeScale(compositionTrack, project);
      FailMovies();
    }
    // The track's volume and balance are the clip's.
    NLTrackRef settings = clipTrack;
    if (!same && (!empty || otherRate) && *length > 0) {
      // Sound of another rate plays from a copy converted to the track's
      // rate, so that it keeps its pitch and length: the same samples of the
      // source, counted at the new rate. The clip's own movie never changes.
      const int32_t rate = layer.MediaTimeScale(compositionTrack);
      const int32_t counted = soundScale > 0 ? soundScale : layer.MovieTimeScale(source);
      FailMovies();
      result = layer.ConvertSoundRate(clipTrack, *start, *length, counted, rate);
      FailMovies();
      FailIfFalse(result != nullptr, memFullErr);
      privateCopy = true;
      *start = 0;
      *length = layer.MovieDuration(result);
      if (soundScale > 0) soundScale = rate;  // the copy's time is counted at its rate
      int32_t index = 0;
      clipTrack = layer.FindNextTrackOfType(result, kSoundMediaType, 1, &index);
      FailMovies();
      FailIfFalse(clipTrack != nullptr, paramErr);
    } else if (empty) {
      // The first clip on the track gives it its rate. The sound is taken
      // from a copy: the clip's own movie never changes.
      if (soundScale > 0) {
        // The copy keeps the source's time from its start, so the range
        // still names the same samples.
        const int64_t movieScale = layer.MovieTimeScale(source);
        const int64_t end =
            ((int64_t(*start) + *length) * movieScale + soundScale - 1) / soundScale;
        result = layer.CopySegment(*data, 0, int32_t(std::min<int64_t>(end + 1, INT32_MAX)));
      } else {
        result = layer.CopySegment(*data, *start, *length);
      }
      FailMovies();
      privateCopy = true;
      if (soundScale <= 0) {
        *start = 0;
        *length = layer.MovieDuration(result);
      }
      layer.IsolateComponentMediaTracks(*clip, result);
      int32_t index = 0;
      clipTrack = layer.FindNextTrackOfType(result, kSoundMediaType, 1, &index);
      FailMovies();
      settings = clipTrack;
      layer.SetMediaTimeScale(compositionTrack, layer.MediaTimeScale(clipTrack));
      FailMovies();
    }
    bool enabled = layer.TrackEnabled(compositionTrack);
    layer.CopyTrackSettings(settings, compositionTrack);
    layer.SetTrackSuperTrack(compositionTrack, superTrack);
    layer.SetTrackEnabled(compositionTrack, enabled);
  }
  if (dynamic_cast<NLPictClip*>(component) && layer.MovieDuration(result) < *start + *length) {
    if (!privateCopy) {
      result = layer.DuplicateMovie(result);
      privateCopy = true;
    }
    layer.SetStillImageDuration(result, *start + *length);
    FailMovies();
  }
  *movie = result;
  if (scale) *scale = soundScale;
  return privateCopy;
}

bool GetClipMediaTrack(NLComponent* component, NLMovieRef composition, NLMovieRef* movie,
                       NLTrackRef* track, int32_t* start, int32_t* length, uint32_t mediaType,
                       int32_t* scale) {
  NLMovieLayer& layer = Layer();
  *track = nullptr;
  bool privateCopy = GetClipMediaSegment(component, composition, movie, start, length, scale);
  if (!*movie) return privateCopy;
  int32_t index = 0;
  if (privateCopy) {
    layer.KeepOnlyTracksOfType(*movie, mediaType);
    *track = layer.FindNextTrackOfType(*movie, mediaType, 1, &index);
    FailMovies();
  } else if (NLSourceClip* clip = GetSourceClip(component)) {
    *track = layer.FindComponentMediaTrack(*clip, *movie);
  } else {
    *track = layer.FindNextTrackOfType(*movie, mediaType, 1, &index);
  }
  return privateCopy;
}

void AddTrackOfSameType(NLTrackRef track, int32_t time, int32_t length) {
  NLMovieLayer& layer = Layer();
  // A gap is empty time: a picture track shows the tracks under it there
  // (black where there are none), a sound track is silent. A picture track
  // keeps its length to the gap's end, so that what follows keeps its place.
  if (layer.TrackMediaType(track) != kSoundMediaType || layer.TrackDuration(track) > time)
    layer.InsertEmptyTrackSegment(track, time, length);
  FailMovies();
}
