#pragma once
// The movie that mirrors a composition of the model, so that the whole edit
// plays, scrubs and renders as one movie: one movie track per super track
// with content, each holding in order the media ranges of the clips on that
// super track (filler where there are none). Each movie track is tied to its
// super track by the link of the movie utilities ('SUTR' while the program
// runs, 'nltn' once the movie is stored).
#include <cstdint>

#include "media/movie/MovieCalls.h"
#include "media/movie/NLQTMovie.h"

#include <vector>

class NLAttributeFilter;
class NLComponent;
class NLNInputFilter;
class NLSequence;
class NLSuperTrack;

// Why a super track's stretch of the movie is rebuilt (the program monitor
// turns the composition editor's placement and removal notices into these).
enum TrackEdit : long {
  kTrackEditInsert = 1,   // the stretch is new: inserted, later material moves on
  kTrackEditReplace = 2,  // the stretch changed in place
  kTrackEditClear = 3,    // the stretch became a gap, later material keeps its place
  kTrackEditRemove = 4,   // the stretch is gone, later material moves up
};

class NLCompositionMovie : public NLQTMovie {
 public:
  // An empty movie of the format, then every track built.
  NLCompositionMovie(NLNInputFilter* composition, int32_t width, int32_t height,
                     int32_t videoTimeScale, int32_t soundRate);
  // From flattened movie data, as the wrapper's: the error and whether a
  // data reference was brought up to date go to the out-parameters.
  NLCompositionMovie(Handle flattened, int16_t flags, long* error, bool* dataChanged);

  NLMovieClass GetMovieClass() const override { return NLMovieClass::kCompositionMovie; }

  void SetFormat(NLNInputFilter* composition, int32_t width, int32_t height,
                 int32_t videoTimeScale, int32_t soundRate);
  NLNInputFilter* GetComposition() const { return composition_; }
  // A movie read back from its stored form mirrors the composition that
  // holds it: it takes the composition, and its format from what the movie
  // holds (its time scale, its first video track's size, its first sound
  // track's rate). Nothing when it has a composition already.
  void AttachComposition(NLNInputFilter* composition);

  // One track for every super track with content, each filled over the
  // composition's whole length.
  void BuildAllTracks();
  // Brings [start, start + length) of the super track at the 1-based index
  // (composition counts) up to date for a change of the reason. Other
  // reasons change nothing.
  void BuildTrackEdits(int32_t superTrackIndex, long reason, int32_t start, int32_t length);
  // The super track's movie track made again from its row as it is now
  // (after an undo or redo, which may change the row anywhere); a row left
  // empty loses its track.
  void RebuildTrack(int32_t superTrackIndex);
  // The movie tracks of super tracks the composition no longer holds (a
  // deleted track) go.
  void DropTracksOfRemovedSuperTracks();
  // A movie track for the super track, linked to it and enabled as it is.
  Track AddTrackForSuperTrack(NLSuperTrack* superTrack);
  // An empty video ('vide') or sound ('soun') track of the movie's format.
  Track NewMediaTrack(OSType type);

  // Every sound track's levels made again from its super track: each
  // clip's sound at the clip's level times the track's, panned as the clip
  // says, wherever the movie's sound is mixed (playback, exports, print to
  // tape). Done after every build; again after a level or pan changes.
  void ApplySoundLevels();

  // The track of a super-track number enabled or disabled; nothing when
  // none is linked to it.
  void EnableSuperTrack(int32_t number);
  void DisableSuperTrack(int32_t number);
  // Every linked track enabled as its super track is; stops at the first
  // movie error.
  void SyncTrackEnables();

 private:
  // A composition count in the movie's time scale.
  int32_t ToMovieTime(int32_t count) const;
  // Walks the clips of [start, start + length) into the track (composition
  // counts), placing each at its movie position.
  void FillTrack(NLSuperTrack* superTrack, Track track, int32_t start, int32_t length);
  // The record frames [first, first + count) of a clip at another speed
  // that starts at `clipStart` (first counted from there), each the source
  // frame the speed gives it, at `position`; the movie time placed.
  int32_t PlaceAtSpeed(NLAttributeFilter& speed, Track track, int32_t clipStart, int32_t first,
                       int32_t count, int32_t position);
  // The source's picture around `middle` (its movie time), whole, at
  // `position` over the record frame `record`; where the track shows no
  // picture there, [sourceAt, sourceAt + sourceLength). The movie time
  // placed, 0 when nothing was.
  int32_t PlacePicture(Track sourceTrack, Track track, MovieTime middle, int32_t sourceAt,
                       int32_t sourceLength, int32_t record, int32_t at);
  // The record frames [record, record + count), whose source runs from
  // sourceStart (before sourceEnd), each the picture in its middle; the
  // movie time placed.
  int32_t PlaceFrameByFrame(Track sourceTrack, Track track, int32_t sourceStart, int32_t sourceEnd,
                            int32_t record, int32_t count, int32_t position);
  // Whether the source's picture at `at` lasts other than a record frame.
  bool PicturesOfAnotherLength(Track sourceTrack, MovieTime at) const;
  // The sound of a clip at another speed over [time, time + count) of the
  // composition, as a render asks the super track for it, at the movie
  // time position, at most `length` units; the units placed.
  int32_t PlaceSoundAtSpeed(NLSuperTrack& superTrack, Track track, int32_t time, int32_t count,
                            int32_t position, int32_t length);

  // The other sound tracks' [start, start + length) built again after a
  // sound render track changed there.
  void ResoundUnderRenders(int32_t start, int32_t length);
  // Whether the super track is a render track.
  bool IsRenderTrack(const NLSuperTrack* superTrack) const;
  // The rows of the enabled sound render tracks.
  std::vector<NLSequence*> SoundRenderRows() const;
  // Whether c on the render row is a render that plays (not filler, a gap or a transition).
  static bool PlaysRender(NLSequence* row, NLComponent* c);

  NLNInputFilter* composition_ = nullptr;
  int32_t frameWidth_ = 0;
  int32_t frameHeight_ = 0;
  int32_t videoTimeScale_ = 600;
  int32_t soundRate_ = 48000;
};
