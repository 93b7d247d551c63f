#pragma once
// The model's movie layer over the engine's movies: a movie reference is
// the movie layer's Movie, a track reference its Track. Calls that fail
// leave their error pending until TakeMoviesError (the first one is kept);
// the movie utilities it calls throw theirs at once.
#include <cstdint>
#include <vector>

#include "media/movie/MovieCalls.h"
#include "model/ModelServices.h"

class NLCompositionMovie;

namespace media {

class MovieLayerService : public NLMovieLayer {
 public:
  MovieLayerService() = default;
  ~MovieLayerService() override;
  MovieLayerService(const MovieLayerService&) = delete;
  MovieLayerService& operator=(const MovieLayerService&) = delete;

  NLMovieRef MovieOf(NLDigitalData& data) override;
  // A one-frame black movie of 320 x 240, made on first use and kept: the
  // filler that gaps of video tracks are made of.
  NLMovieRef BlankMovie() override;
  int32_t MovieTimeScale(NLMovieRef movie) override;
  int32_t MovieDuration(NLMovieRef movie) override;
  bool MovieHasTrackOfType(NLMovieRef movie, uint32_t mediaType) override;
  NLTrackRef FindComponentMediaTrack(NLComponent& component, NLMovieRef movie) override;
  NLTrackRef FindTrackForSuperTrack(NLMovieRef movie, NLSuperTrack* superTrack) override;
  NLTrackRef FindNextTrackOfType(NLMovieRef movie, uint32_t mediaType, int32_t start,
                                 int32_t* index) override;
  void KeepOnlyTracksOfType(NLMovieRef movie, uint32_t mediaType) override;
  void IsolateComponentMediaTracks(NLComponent& component, NLMovieRef movie) override;
  NLMovieRef CopySegment(NLDigitalData& data, int32_t start, int32_t length) override;
  NLMovieRef DuplicateMovie(NLMovieRef movie) override;
  void SetStillImageDuration(NLMovieRef movie, int32_t duration) override;
  void SetMovieBox(NLMovieRef movie, int16_t left, int16_t top, int16_t right,
                   int16_t bottom) override;
  NLTrackRef MovieIndTrack(NLMovieRef movie, int32_t index) override;
  uint32_t TrackMediaType(NLTrackRef track) override;
  int32_t TrackDuration(NLTrackRef track) override;
  int32_t MediaTimeScale(NLTrackRef track) override;
  void SetMediaTimeScale(NLTrackRef track, int32_t scale) override;
  long GetFirstDescriptionWord32(NLTrackRef track, uint32_t* value) override;
  long SetFirstDescriptionWord32(NLTrackRef track, uint32_t value) override;
  bool TrackEnabled(NLTrackRef track) override;
  void SetTrackEnabled(NLTrackRef track, bool enabled) override;
  // Volume, and for sound the balance, of one track given to another.
  void CopyTrackSettings(NLTrackRef from, NLTrackRef to) override;
  void SetTrackSuperTrack(NLTrackRef track, NLSuperTrack* superTrack) override;
  void InsertEmptyTrackSegment(NLTrackRef track, int32_t time, int32_t length) override;
  void ScaleTrackSegment(NLTrackRef track, int32_t start, int32_t oldDuration,
                         int32_t newDuration) override;
  void InsertTrackSegment(NLTrackRef from, NLTrackRef into, int32_t start, int32_t length,
                          int32_t at) override;
  // Made once for each stretch of a track and rate and kept while the
  // service lives (the movies made from it share its samples): a track
  // rebuilt after an edit converts nothing again.
  NLMovieRef ConvertSoundRate(NLTrackRef track, int32_t start, int32_t length, int32_t scale,
                              int32_t rate) override;
  int32_t TrackNltnValue(NLTrackRef track) override;
  int32_t TrackMovieTimeScale(NLTrackRef track) override;
  // The super-track numbers are written into the tracks ('nltn') before the
  // movie is stored, and taken out again afterwards.
  void PrepareCompositionForSaving(NLMovieRef movie) override;
  void RefreshCompositionState(NLMovieRef movie) override;
  // Rebuilds the whole track from its super track, when the track belongs
  // to the current document's composition movie.
  void RefreshTrack(NLTrackRef track) override;
  void DisposeTrack(NLTrackRef track) override;
  long TakeMoviesError() override;

 private:
  // Keeps the movie layer's error of the call just made, when none is
  // pending yet.
  void Note();
  // The composition movie of the current document whose movie holds the
  // track; null when there is none.
  static NLCompositionMovie* CompositionMovieOf(Track track);

  long pending_ = 0;
  Movie blank_ = nullptr;
  // The converted stretches: of which media (as it was then), where, and
  // the movie that holds them.
  struct Converted {
    Media media = nullptr;
    long seed = 0;
    int32_t trackDuration = 0;
    int32_t start = 0, length = 0, scale = 0, rate = 0;
    Movie movie = nullptr;
  };
  std::vector<Converted> converted_;
};

}  // namespace media
