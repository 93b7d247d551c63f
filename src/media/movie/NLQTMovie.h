#pragma once
// The playable movie of the media engine: every clip source that is a movie
// (captured DV files, imported movies, still pictures made into movies, the
// composition's own movie) is held by one NLQTMovie. It answers the model's
// questions about its media (edit rate, source and marked ranges, timecode,
// frame size, sound channels), hands out frames, compressed samples and
// sub-movies, and owns the movie's timecode track, which it can add, link,
// show and hide.
//
// Movie times here are counts of the movie's own time scale (MovieTime);
// the model's TimeValue carries a count with its rate. A rate given as an
// EditRate is a pair (time scale, frame duration): 2997/100 is NTSC
// drop-frame, other rates are kept at time scale 600 (25 fps is 600/24).
//
// Failures of the movie layer are thrown (CTCLException) unless a
// function says otherwise.
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/PixMap.h"
#include "model/NLComponent.h"
#include "model/NLDigitalData.h"
#include "toolbox/FileSpec.h"
#include "toolbox/ToolboxTypes.h"

// The movie layer's objects, named without its headers (media/movie/MovieCalls.h
// gives them in full).
struct MovieRecord;
struct TrackRecord;
struct MediaRecord;
struct MovieStateRecord;
struct TimeCodeDef;
union TimeCodeRecord;
using Movie = MovieRecord*;
using Track = TrackRecord*;
using Media = MediaRecord*;
using MovieEditState = MovieStateRecord*;
using MovieTime = int32_t;

class NLPixMap;

// The frame part of a video request: what the renderer asks a movie for
// when it wants one frame drawn (flag kFrameRequestPresent in the model's
// request flags says that the record carries it).
struct NLFrameRequest : NLRequest {
  static constexpr uint32_t kFrameRequestPresent = 0x80000000u;
  Rect destination = {};  // where the frame goes in the new map; empty: all of it
  int16_t width = 0;      // the frame's size before scaling
  int16_t height = 0;
  Fixed hScale = 0x10000;  // 16.16 ratios applied to the size
  Fixed vScale = 0x10000;
  int32_t scaledOutput = 0;
  // The map the movie drew as its answer (an NLPixMap, the asker's), so
  // that an asker can tell it from a frame an effect made.
  NLPixMap* drawn = nullptr;
};

class NLQTMovie : public NLDigitalData {
 public:
  // A new empty movie.
  NLQTMovie();
  // The movie of a file, opened read-write (read-only when that fails); the
  // file stays open only with keepOpen.
  NLQTMovie(const FSSpec& spec, bool keepOpen);
  // Adopts a movie (owned from now on); fileRefNum 0 when no file is open.
  NLQTMovie(Movie movie, int16_t fileRefNum, int16_t resourceId);
  // Loads the movie of an already open movie file.
  NLQTMovie(int16_t fileRefNum, int16_t resourceId, int16_t flags);
  // A movie from its movie-in-a-handle record; nothing is thrown: the error
  // and whether a data reference was brought up to date are given back, and
  // on error no movie is bound.
  NLQTMovie(Handle flattened, int16_t flags, long* error, bool* dataChanged);
  ~NLQTMovie() override;
  NLQTMovie(const NLQTMovie&) = delete;
  NLQTMovie& operator=(const NLQTMovie&) = delete;

  // ---- what the model asks of digital data ----
  NLMovieClass GetMovieClass() const override { return NLMovieClass::kMovie; }
  bool GetStatusRecord(NLMediaStatusRecord* record) const override;
  long PutStatusRecord(const NLMediaStatusRecord& record) override;
  // selector: 1 video, 2 sound, 5 every medium, 6 and 1000 whether the frame
  // can go out compressed. *form in and out: 2 a new 32-bit NLPixMap, 3 a
  // movie (segment copy), 5 a sound movie, 7 an NLCompressedSample. *out
  // gets the object, which the caller owns.
  void GetSample(int16_t selector, int16_t* form, intptr_t* out, TimeValue* time,
                 TimeValue* duration, NLRequest* record) override;
  EditRate GetEditRate() const override;
  void GetSourceRange(TimeValue* start, TimeValue* length) const override;
  void GetMarkedRange(TimeValue* in, TimeValue* out) const override;
  void SetMarkedRange(const TimeValue& in, const TimeValue& out) override;
  bool GetSourceTimes(int32_t* start, int32_t* length, int32_t* rateNumerator,
                      int32_t* rateDenominator) const override;
  void GetMarkedTimes(int32_t* in, int32_t* out, int32_t* rateNumerator,
                      int32_t* rateDenominator) const override;
  bool IsDropFrame() const override;
  bool HasMediaOfKind(int32_t kind) const override;
  int32_t HasPicture() const override;
  int32_t GetAudioChannelCount() const override;
  int32_t GetSoundChannelCount() const override;
  void GetMediaFrameSize(int16_t* width, int16_t* height) const override;
  long DrawFrame(const TimeValue& time, PixMapHandle destination) override;
  // The movie is conformed to the rate (its video samples retimed).
  bool SetFrameRate(const EditRate& rate) override;
  bool GetReelName(std::string* name) const override;
  std::unique_ptr<NLDigitalData> NewFromRange(const TimeValue& start,
                                              const TimeValue& length) const override;
  int32_t DeleteFile(bool keep) override;
  // Whether the movie has a file of its own.
  bool UsesMediaFile() const override;
  void SetDuration(const TimeValue& duration) override;

  // ---- the movie ----
  Movie GetMovie() const { return movie_; }
  // Binds a movie (null: a new empty one), disposing the one held when it
  // is owned, and records its one enabled video track.
  virtual void SetMovie(Movie movie, int16_t fileRefNum, int16_t resourceId);
  virtual void SetOwnsMovie(bool owns) { ownsMovie_ = owns; }
  bool OwnsMovie() const { return ownsMovie_; }
  const FSSpec& GetFileSpec() const { return fileSpec_; }
  virtual int16_t GetResourceId() const { return resourceId_; }
  virtual int16_t GetFileRefNum() const { return fileRefNum_; }
  virtual void CloseMovieFile();
  virtual bool SaveToFile();
  // Whether one of the movie's data references names the file.
  virtual bool UsesMediaFile(const FSSpec& file) const;

  bool IsDV() const { return isDV_; }
  Track GetVideoTrack() const { return videoTrack_; }
  Media GetVideoMedia() const { return videoMedia_; }
  // 32 when drawn frames carry alpha, else 8 (computed once).
  virtual int16_t ScanTrackMedia();

  virtual int32_t GetTimeScale() const;
  virtual double TimeToSeconds(MovieTime time) const;
  virtual MovieTime GetDuration() const;
  virtual EditRate GetTimeRate() const;
  // The rate the pictures were recorded at, from the video media's frame
  // durations (averaged, as 600-unit files alternate 20 and 21), in the
  // project's form: 29.97 as 2997/100, any other at time scale 600. {0, 0}
  // without a video track of at least two frames.
  virtual EditRate GetVideoFrameRate() const;
  virtual void GetBounds(Rect* bounds) const;
  // Draws the frame at a movie time into the map (into destination, or all
  // of it); -1 when the time was before the start, 1 when at or past the
  // end (the nearest frame is drawn), else 0.
  virtual int16_t DrawFrameToPixMap(NLPixMap& target, const Rect* destination, MovieTime time);

  // ---- copies ----
  // A new movie (the caller's) holding [start, start + duration).
  virtual Movie CopySegment(MovieTime start, MovieTime duration) const;
  virtual Movie CopyAll() const;
  virtual std::unique_ptr<NLQTMovie> Clone() const;
  virtual void ReplaceWithCopy();

  // ---- selection, current time ----
  virtual void GetSelection(MovieTime* start, MovieTime* duration) const;
  virtual void SetSelection(MovieTime start, MovieTime duration);
  virtual void GetSelectionSeconds(double* start, double* end) const;
  virtual double GetCurrentTimeSeconds() const;
  virtual double GetDurationSeconds() const;
  // First frame and frame count: 0 and the duration, or with a known DV
  // timecode the first frame of the recorded timecode and the frames.
  virtual void GetFrameRange(int32_t* first, int32_t* count) const;
  void SetDVTimecodeKnown(bool known) { dvTimecodeKnown_ = known; }
  bool IsDVTimecodeKnown() const { return dvTimecodeKnown_; }

  // ---- timecode ----
  virtual bool HasTimecodeTrack() const;
  virtual Track GetTimecodeTrack() const;
  virtual Media GetTimecodeMediaHandler() const;
  virtual EditRate GetTimecodeRate() const;
  // The frame number (and definition) at the first sample of the timecode
  // track; false without one.
  virtual bool GetTimecodeStart(long* frame, TimeCodeDef* definition) const;
  // Frame numbers at the selection's start and end, and the frames between.
  virtual bool GetTimecodeSelection(long* start, long* end, long* frames) const;
  // The frame number at the current time, or the current movie time
  // without a timecode track.
  virtual long GetCurrentTimecode() const;
  virtual bool GetTimecodeName(std::string* name) const;
  // A timecode track counting from startFrame under the definition, named
  // by its source (the reel); every other track refers to it.
  virtual void AddTimecodeTrack(long startFrame, const TimeCodeDef& definition,
                                const std::string& sourceName);
  virtual void LinkTimecodeTrack();
  // One timecode sample numbered `first` over the whole movie, in place of
  // the track's samples and edits.
  void SpanTimecode(long first);
  virtual void ShowTimecode(bool show);
  virtual bool IsTimecodeShown() const;
  virtual void SetTimecodeFormat(const TimeCodeDef& definition, const std::string& sourceName);
  virtual void SetTimecodeDefinition(const TimeCodeDef& definition);
  // Conforms the movie to the rate (rate is rewritten as it is used); with
  // rebuild the video samples are retimed. True.
  virtual bool SetFrameRate(EditRate* rate, bool rebuild);
  // The recorded timecode of the first and the last DV frame: for each its
  // definition, its time and its frame number; the media's time scale and
  // its frame count. Any null out fails with -50.
  virtual void GetDVTimecodeRange(TimeCodeDef* firstDefinition, TimeCodeRecord* firstTime,
                                  long* firstFrame, TimeCodeDef* lastDefinition,
                                  TimeCodeRecord* lastTime, long* lastFrame, int32_t* timeScale,
                                  int32_t* frameCount) const;

  // ---- movie user data 'aset' ----
  virtual void SetAsetUserData(int32_t value);
  virtual bool GetAsetUserData(int32_t* value) const;

  // ---- edit states, volume, tracks ----
  virtual void SaveEditState();
  virtual void SetEditState(MovieEditState state);
  virtual MovieEditState GetEditState() const { return savedEditState_; }
  virtual void RestoreEditState();
  virtual void DisposeEditState();
  virtual void SetVolume(int16_t volume);
  virtual int16_t GetVolume() const;
  virtual void EnableTrack(long index);
  virtual void DisableTrack(long index);
  virtual void DetachFromScreen();

  // While set, sound requests timed at 2997 keep the movie's time scale
  // (the renderer sets it while it renders).
  static void SetKeepSoundTimeScale(bool keep);
  static bool KeepsSoundTimeScale();
  // Whether frames drawn at another height are copied field by field (the
  // application's field-rendering preference).
  static void SetFieldRendering(bool on);

 protected:
  // Loads the movie of an open file: -128 retries once without resolving
  // data references, -192 binds none, -2000 binds it with its media
  // unresolved, anything else is thrown.
  void LoadFromFile(int16_t fileRefNum, int16_t resourceId, int16_t flags);
  // The movie time of a model time value.
  MovieTime ToMovieTime(const TimeValue& time) const;
  // Where the frame that starts at the time starts in the movie: the first
  // unit of the movie's scale inside it (rounded up, so that a scale
  // coarser than the frame's never lands in the frame before).
  MovieTime FrameStartTime(const TimeValue& time) const;

 private:
  void DrawDVFrame(NLPixMap& target, MovieTime time);
  int16_t DrawThroughMovie(NLPixMap& target, const Rect* destination, MovieTime time);
  // The time moved into [0, duration): result -1 before, 1 at or past the end.
  MovieTime ClampTime(MovieTime time, int16_t* result) const;
  bool CanGoCompressed(MovieTime time) const;
  void ReadDVFrameTimecode(const uint8_t* frame, size_t size, int32_t timeScale,
                           MovieTime frameDuration, TimeCodeDef* definition,
                           TimeCodeRecord* time, long* frameNumber) const;

  Movie movie_ = nullptr;
  int16_t resourceId_ = 0;
  int16_t fileRefNum_ = 0;
  bool ownsMovie_ = true;
  MovieEditState savedEditState_ = nullptr;
  int16_t trackScanResult_ = -1;
  FSSpec fileSpec_ = {};
  bool isDV_ = false;
  Track videoTrack_ = nullptr;
  Media videoMedia_ = nullptr;
  Handle sampleDescription_ = nullptr;
  bool dvTimecodeKnown_ = false;
  EditRate frameRate_{0, 0};  // the rate the movie was conformed to, if it was
  bool ownsFile_ = false;  // fileRefNum_ was opened by this object
};
