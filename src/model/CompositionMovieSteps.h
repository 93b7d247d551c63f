#pragma once
// The steps that turn each clip of a super track into a segment of the
// composition movie (one movie track per super track). The composition
// movie calls them clip by clip; they reach movies through the movie layer
// the media engine installs (MovieLayer()), and throw its pending errors.
#include <cstdint>

#include "model/ModelServices.h"

class NLComponent;
class NLDigitalData;
class NLNInputFilter;

constexpr uint32_t kVideoMediaType = 0x76696465;  // 'vide'
constexpr uint32_t kSoundMediaType = 0x736F756E;  // 'soun'

// The movie and range a clip contributes. On entry start and length are the
// requested range in the top composition's rate (0: no limit); on return the
// range to take from the movie, in its time scale. True when the movie is a
// private copy the caller disposes; a null movie contributes only a length.
// With `scale`, a sound clip's range is counted at its sound's own rate,
// which *scale then gives (0: the range is in the movie's time scale).
bool GetClipMediaSegment(NLComponent* component, NLMovieRef composition, NLMovieRef* movie,
                         int32_t* start, int32_t* length, int32_t* scale = nullptr);
// The same, with the track of the given media type to take the range from.
bool GetClipMediaTrack(NLComponent* component, NLMovieRef composition, NLMovieRef* movie,
                       NLTrackRef* track, int32_t* start, int32_t* length, uint32_t mediaType,
                       int32_t* scale = nullptr);
bool TracksHaveSameSampleRate(NLTrackRef first, NLTrackRef second);
// The notices the model hands the current document's renderer. A track of
// the composition movie was made again:
inline constexpr NoticeName<void> kNoticeTrackRefreshed{7600};
// A composition movie goes away (an input filter that held one is
// destroyed):
inline constexpr NoticeName<NLDigitalData> kNoticeCompositionMovieDiscarded{7603};
// The argument BroadcastRenderNotice hands on (opaque):
inline constexpr NoticeName<void> kNoticeRenderArgument{7604};

// The movie of the current document's top composition; null when any link
// is missing.
NLMovieRef GetCurrentCompositionMovie();
// Hands the argument to the current document's renderer (kNoticeRenderArgument).
void BroadcastRenderNotice(void* argument);
// Refreshes the composition-movie track of a super track and tells the
// renderer (kNoticeTrackRefreshed); nothing without a composition movie or such a track.
void RefreshCompositionTrack(NLSuperTrack* superTrack);
// Disposes of the composition-movie track of a super track that is about to
// be deleted, and tells the renderer (kNoticeTrackRefreshed); nothing without a composition
// movie or such a track.
void DisposeCompositionTrack(NLSuperTrack* superTrack);
// Ties each track of a stored composition movie that carries a super-track
// number to that super track of the filter, so that edits reach the track
// again once a project is reopened; nothing for data that is no movie.
// Movie errors are thrown.
void RelinkMovieTracksToFilter(NLNInputFilter& filter, NLDigitalData& data);
// Before a composition's movie is written: each track stores the number of
// the super track it renders. After it is written or read: the stored
// numbers go again. Both answer the movie error (0 for data that is no movie).
long PrepareMovieDataForSaving(NLDigitalData& data);
long RefreshMovieDataState(NLDigitalData& data);

// Fills a gap of a composition-movie track with empty time: a picture track
// shows what is under it there, a sound track is silent (a sound track that
// ends before the time is left as it is).
void AddTrackOfSameType(NLTrackRef track, int32_t time, int32_t length);
