#pragma once
// The source and program panes of the monitor, each with its movie, the
// controller that plays it and the picture it last drew.
#include <QImage>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "monitor/CMovieMonitor.h"
#include "monitor/MoviePlayback.h"
#include "monitor/MovieExport.h"

#include <vector>

class NLComponent;
class NLCompositionEditor;
class NLCompositionMovie;
class NLDigitalData;
class NLMediaObject;
class NLMonitor;
class NLNInputFilter;
class NLSequencer;

// The picture a controller drew last, kept for the pane's drawing.
class MonitorPicture final : public movie::PlaybackTarget {
 public:
  void DrawFrame(MovieTime time, const movie::PlaybackImage* image) override;
  const QImage& Image() const { return image_; }
  bool HasPicture() const { return !image_.isNull(); }
  void Clear() { image_ = QImage(); }
  static MonitorPicture From(const QImage& image) {
    MonitorPicture p;
    p.image_ = image;
    return p;
  }

 private:
  QImage image_;
};

// A movie played in a pane: its source, controller and picture.
class PaneMovie {
 public:
  PaneMovie(Movie movie, int width, int height, MovieTime unitsPerFrame, movie::PlaybackSoundOut* sound,
            sys::Clock* clock, movie::MovieController::Threading threading);
  movie::MovieController& Controller() { return controller_; }
  PaneController& Pane() { return pane_; }
  MonitorPicture& Picture() { return picture_; }
  // The picture at another time, leaving the controller where it is (null
  // image when there is none).
  QImage PictureAt(MovieTime time);

 private:
  MonitorPicture picture_;
  movie::MoviePlaybackSource source_;
  movie::MovieController controller_;
  MovieControllerPane pane_;
};

// How panes play: the sound output (null: none), the clock (null: the
// program's) and whether a worker renders ahead.
struct PanePlayback {
  movie::PlaybackSoundOut* sound = nullptr;
  sys::Clock* clock = nullptr;
  movie::MovieController::Threading threading = movie::MovieController::Threading::Worker;
};

// Pane 3: the composition as a movie; a frame is a sequencer time.
class CProgramMonitor final : public CMovieMonitor {
 public:
  explicit CProgramMonitor(PanePlayback playback = {});
  ~CProgramMonitor() override;
  // Builds the composition's movie at the pane's size; false when it has no
  // units per frame.
  bool BuildMovie(NLNInputFilter* composition, NLSequencer* sequencer, int width, int height,
                  int32_t timeScale, int32_t unitsPerFrame, int32_t soundRate);
  void Clear();
  // The sequencer's time and marks shown.
  void RefreshFromSequencer();
  void NotifyMarks(long reason) override;
  void NotifyCurrentFrame() override;
  // Whether the pane is on show now (unset: always). A hidden pane does not
  // follow the sequencer's time: it would decode frames nobody sees, and
  // send them to the DV device over what the shown display sent.
  void SetShownTest(std::function<bool()> shown) { shown_ = std::move(shown); }
  bool IsShown() const { return !shown_ || shown_(); }
  // The slider moves the sequencer's time with the picture: a drag tracks
  // the time from its start to its end, and a cancelled drag puts it back.
  void OnSlider(long notice, int32_t value, int32_t sliderIn = -1, int32_t sliderOut = -1) override;
  NLCompositionMovie* CompositionMovie() const { return movie_.get(); }
  // The programme's stretches shown without what is not rendered there
  // (found again after the composition changed), and what the monitor says
  // over the picture at the current frame (empty: nothing).
  const std::vector<ProgrammeRange>& Unrendered();
  std::string NoteHere();
  PaneMovie* Playing() const { return pane_.get(); }
  // The document's monitor model: it keeps the pane's movie in step with
  // the composition editor, and around a reload of the media the pane lets
  // go of the movie and takes the fresh one it is given.
  void SetMonitorModel(NLMonitor* model);
  // The audio-controls button: the composition's first sound track becomes
  // the sequencer's current track; false when there is none.
  bool SelectFirstAudioTrack();
  // The composition editor's range notices (kNoticePlacedInsert to
  // kNoticeRemovedRipple) of a media row
  // rebuild that stretch of the movie, so the pane shows the edit; its undo
  // and redo notices, and a clip's new in and out, rebuild the row's track;
  // a track deleted or added takes or gets its movie track. The
  // sequencer's time and marks move the picture and the slider's marks.
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;
  void UnlinkProvider(CCollaborator* provider) override;
  // What makes the programme at the full frame size for printing to the DV
  // device (unset: the pane's own movie is printed).
  void SetFullSizeMaker(std::function<std::unique_ptr<NLCompositionMovie>()> maker) {
    fullSize_ = std::move(maker);
  }

  // The duration readout: the marked stretch (out - in) when both marks
  // are set, else 0.
  int32_t DurationReadout() const override;

 private:
  Movie MovieToPrint(std::shared_ptr<void>* hold) override;
  // The programme's end as a frame: its length. The pane's range runs from
  // 0 to there, so the end is a place the picture (black) and the time can
  // be, as the sequencer's time is after the last clip.
  int32_t MovieEnd() const;
  // The pane's frames end where the movie now ends.
  void FollowMovieDuration();
  // The movie's tracks shown or hidden as their tracks of the composition
  // now are. A track made while its composition track was switched off for
  // a moment (the render track, while a render places its clip there) would
  // otherwise stay hidden once the track is on again, and the pane show the
  // programme without what was rendered (a title, a dissolve).
  void FollowTrackEnables();
  // The movie's sound levels made again from the clips' and tracks' levels
  // and pans (a change of one names no range of the movie).
  void FollowSoundLevels();
  void UpdatePosition(bool updateNow) override;
  void BeforePlay() override;
  // While playing (unless Shift is held) the sequencer's time follows the
  // picture, as playback, so the timeline's play head and time move with
  // it; the playback ends with the play.
  void OnPlayingFrame(int32_t frame) override;
  void OnPlaybackStopped() override;
  // Whether the monitor model keeps the movie in step (else the pane does).
  bool ModelKeepsMovie() const;
  // A player for the movie at the pane's size and frames.
  void MakePlayer();

  PanePlayback playback_;
  NLMonitor* model_ = nullptr;
  int width_ = 0, height_ = 0;
  // The frame shown when the model took the movie away for a reload.
  int32_t heldFrame_ = -1;
  std::function<std::unique_ptr<NLCompositionMovie>()> fullSize_;
  NLSequencer* sequencer_ = nullptr;
  // The sequencer whose notices the pane takes (a dependent of it).
  NLSequencer* followed_ = nullptr;
  // Set while a slider drag moves the sequencer's time.
  bool tracking_ = false;
  bool playbackTracking_ = false;
  NLNInputFilter* composition_ = nullptr;
  std::vector<ProgrammeRange> unrendered_;
  bool unrenderedKnown_ = false;
  int32_t noteFrame_ = -1;
  std::string note_;
  std::function<bool()> shown_;
  int32_t unitsPerFrame_ = 0;
  std::unique_ptr<NLCompositionMovie> movie_;
  std::unique_ptr<PaneMovie> pane_;
};

// The source pane's history of clips shown: at most 21 entries, the
// oldest first; each an object of the project with its name.
class CSrcClipComboBox {
 public:
  static constexpr size_t kLimit = 21;
  struct Entry {
    NLComponent* object;
    std::string name;
  };
  // Adds the first 21 of the list; with selectFirst the first one's entry
  // becomes the selection.
  void AddClips(const std::vector<NLComponent*>& list, bool selectFirst);
  // The object's entry (an object already listed keeps its own); a full
  // history loses its oldest entry first.
  int AddClip(NLComponent* object);
  void RemoveClip(NLComponent* object);
  void RemoveAt(int index);
  // Every entry whose master media object is `master`.
  void RemoveMaster(NLMediaObject* master);
  void RenameClip(NLComponent* object);
  void Select(int index) { selected_ = index >= 0 && index < int(entries_.size()) ? index : -1; }
  NLComponent* GetSelected() const { return selected_ >= 0 ? entries_[selected_].object : nullptr; }
  int Selected() const { return selected_; }
  void Clear() {
    entries_.clear();
    selected_ = -1;
  }
  bool Enabled() const { return !entries_.empty(); }
  const std::vector<Entry>& Entries() const { return entries_; }
  int IndexOf(const NLComponent* object) const;

 private:
  std::vector<Entry> entries_;
  int selected_ = -1;
};

// Pane 1: one clip or media object of the project, whose marks are its own
// in and out: moving them trims it through the composition editor.
class CSourceMonitor final : public CMovieMonitor {
 public:
  explicit CSourceMonitor(PanePlayback playback = {});
  ~CSourceMonitor() override;
  // The editors of the document: the pane hears their changes to the
  // objects it lists, and marks go to the composition editor.
  void SetEditors(NLCompositionEditor* editor, CBureaucrat* projectEditor);
  // Shows the movie (not owned) at the frame rate num/den over
  // [first, last]. A rate of 0 is refused: false, nothing changes.
  bool ShowClip(Movie movie, const std::string& name, int32_t rateNumerator, int32_t rateDenominator,
                int32_t first, int32_t last, int width, int height);
  // Shows a clip or media object of the project at the frame (-1: where it
  // starts). The object already shown only moves to the frame. False when
  // it has no playable movie.
  bool ShowClip(NLComponent* object, int32_t frame);
  // The list into the history, the first one shown (nothing shown for an
  // empty list).
  void LoadClips(const std::vector<NLComponent*>& list, int32_t frame);
  void ShowOne(NLComponent* object, int32_t frame) { LoadClips({object}, frame); }
  void ClearClip();
  NLComponent* Shown() const { return shown_; }
  // The movie shown (null: none) and its sound's channels (1 when unknown).
  Movie ShownMovie() const { return movie_; }
  int SoundChannels() const;
  CSrcClipComboBox& Clips() { return clips_; }
  // A new choice in the history (command 32872).
  void OnHistorySelection(int index);
  // 1 video, 2 sound: how the source is edited in.
  int GetSourceMediaKind() const { return videoSource_ ? 1 : 2; }
  void SelectSourceKind(long command) { videoSource_ = command == 32830; }
  // The poster frame of the object shown becomes the current frame.
  void SetPosterFrame();
  void NotifyMarks(long reason) override;
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;
  // The timeline's trim of a clip edge previewed here: the marks follow
  // the trim and the picture shows the moving edge; the end goes back to
  // the frame shown before. The clip is not changed by the preview.
  void BeginTrimPreview(int32_t in, int32_t out, int32_t frame);
  void UpdateTrimPreview(int32_t in, int32_t out, int32_t frame);
  void EndTrimPreview();
  // An editor going away is used no more.
  void UnlinkProvider(CCollaborator* provider) override;
  Movie MovieToPrint(std::shared_ptr<void>*) override { return movie_; }
  // The clip's volume from the volume pop-up: 0..256, or 0..768 with Shift.
  static int16_t ClampVolume(int value, bool shift);
  // The movie's volume (256 without a movie), and a new one for the movie
  // and, as its audio level, for the object shown.
  int16_t Volume() const;
  void SetVolume(int16_t level);
  PaneMovie* Playing() const { return pane_.get(); }
  // The size of the pictures the pane shows.
  void SetPictureSize(int width, int height) {
    width_ = width;
    height_ = height;
  }

 private:
  PanePlayback playback_;
  std::unique_ptr<PaneMovie> pane_;
  std::unique_ptr<NLDigitalData> data_;  // the shown object's playable data
  Movie movie_ = nullptr;
  NLComponent* shown_ = nullptr;
  CSrcClipComboBox clips_;
  NLCompositionEditor* editor_ = nullptr;
  CBureaucrat* projectEditor_ = nullptr;
  bool videoSource_ = true;
  int width_ = 320, height_ = 240;
  int32_t previewFrom_ = -1;
};
