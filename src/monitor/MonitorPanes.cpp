/*
 * Runs the program and source panes: each gets a movie, a player over it, and a frame and marks
 * kept in step with the rest of the program. The program pane builds its movie from a composition;
 * moves in the pane go out to the sequencer, and the sequencer's notices come back through
 * OnProviderChange. The source pane shows one clip at a time, picked from a history list of
 * limited length, and writes changed marks back through the editor. In both, the player reads a
 * movie it does not own, so it is detached and destroyed before that movie is let go.
 */
#include "monitor/MonitorPanes.h"

#include "base/Assert.h"

#include <algorithm>

#include "app/NLMonitor.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLProjectEditor.h"
#include "editing/NLSequencer.h"
#include "editing/TrackEditNotices.h"
#include "editing/NLTrackUndoTasks.h"
#include "editing/NLValueUndoTasks.h"
#include "media/movie/NLQTMovie.h"
#include "model/ModelUtilities.h"
#include "model/NLClip.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLTrack.h"
#include "media/movie/NLCompositionMovie.h"

void MonitorPicture::DrawFrame(MovieTime, const movie::PlaybackImage* image) {
  // With no usable image an earlier picture turns black at its old size; where there was none, the
  // picture stays null.
  if (!image || image->width <= 0 || image->height <= 0) {
    if (!image_.isNull()) image_.fill(Qt::black);
    return;
  }
  QImage frame(reinterpret_cast<const uchar*>(image->pixels.data()), image->width, image->height,
               image->width * 4, QImage::Format_RGB32);
  // The QImage above only borrows the playback image's pixels; the deep copy outlives them.
  image_ = frame.copy();
}

// Each part works on the ones before it: the controller reads source_ and draws into picture_, and
// pane_ drives the controller.
PaneMovie::PaneMovie(Movie movie, int width, int height, MovieTime unitsPerFrame,
                     movie::PlaybackSoundOut* sound, sys::Clock* clock,
                     movie::MovieController::Threading threading)
    : source_(movie, width, height, unitsPerFrame),
      controller_(source_, &picture_, sound, clock, threading),
      pane_(controller_) {}

// Renders a still beside the player, leaving picture_ as it is. A failed render gives a null image
// rather than a black one, as the new still has no earlier picture to blacken.
QImage PaneMovie::PictureAt(MovieTime time) {
  movie::PlaybackImage image;
  bool has = false;
  {
    // The lock covers only the render; the copy below is made from a local image and needs none.
    std::lock_guard<std::recursive_mutex> lock(movie::MovieLayerLock());
    has = source_.RenderFrame(time, image);
  }
  MonitorPicture still;
  still.DrawFrame(time, has ? &image : nullptr);
  return still.Image();
}

// ---------------------------------------------------------------- program

CProgramMonitor::CProgramMonitor(PanePlayback playback) : CMovieMonitor(3), playback_(playback) {}
// Clear runs while model_ is still set, so the model gives up its pointer to the movie before the
// movie is destroyed.
CProgramMonitor::~CProgramMonitor() {
  Clear();
  SetMonitorModel(nullptr);
}

// The model gets a plain pointer while movie_ stays owned here. The old model is therefore told to
// forget it, and the new one receives whatever movie exists now, or null.
void CProgramMonitor::SetMonitorModel(NLMonitor* model) {
  if (model_ == model) return;
  if (model_) {
    model_->SetProgramMovie(nullptr);
    RemoveDependency(model_);
  }
  model_ = model;
  if (model_) {
    AddDependency(model_);
    model_->SetProgramMovie(movie_.get());
  }
}

// True when the model holds this very movie. OnProviderChange then leaves out its own rebuild,
// because the model has already done it.
bool CProgramMonitor::ModelKeepsMovie() const {
  return model_ && movie_ && model_->CompositionMovie() == movie_.get();
}

bool CProgramMonitor::SelectFirstAudioTrack() {
  NLNInputFilter* composition = movie_ ? movie_->GetComposition() : nullptr;
  if (!composition || !sequencer_) return false;
  // Track numbers start at 1. The search stops at the first track of type 2; when there is none,
  // the sequencer's current track stays as it was.
  for (int32_t t = 1; t <= composition->CountTracks(); ++t) {
    NLTrack* track = composition->GetTrack(t);
    if (track && track->GetType() == 2) {
      sequencer_->SetCurrentTrack(t);
      return true;
    }
  }
  return false;
}

// A full-size movie is owned by *hold, so the caller must keep that for as long as it uses the
// result. When the pane's own movie is returned, *hold is not touched and the movie lives only
// until Clear.
Movie CProgramMonitor::MovieToPrint(std::shared_ptr<void>* hold) {
  if (!movie_) return nullptr;
  // The pane plays the programme at half size; the deck takes whole frames.
  if (fullSize_) {
    std::shared_ptr<NLCompositionMovie> full = fullSize_();
    if (full) {
      Movie m = full->GetMovie();
      *hold = full;
      return m;
    }
  }
  return movie_->GetMovie();
}

bool CProgramMonitor::BuildMovie(NLNInputFilter* composition, NLSequencer* sequencer, int width,
                                 int height, int32_t timeScale, int32_t unitsPerFrame,
                                 int32_t soundRate) {
  // Bad units are refused before Clear, so the old movie survives this failure. After Clear it is
  // gone, even if the build then returns false.
  if (unitsPerFrame < 1 || timeScale < 1) return false;
  Clear();
  sequencer_ = sequencer;
  composition_ = composition;
  unrenderedKnown_ = false;
  noteFrame_ = -1;
  // The dependency changes only with the sequencer, so building again for the same one does not
  // add it twice.
  if (followed_ != sequencer) {
    if (followed_ != nullptr) RemoveDependency(followed_);
    followed_ = sequencer;
    if (followed_ != nullptr) AddDependency(followed_);
  }
  movie_ = std::make_unique<NLCompositionMovie>(composition, width, height, timeScale, soundRate);
  // Clear set the model's pointer to null; it gets the new movie here, before the player is made.
  if (model_) model_->SetProgramMovie(movie_.get());
  width_ = width;
  height_ = height;
  unitsPerFrame_ = unitsPerFrame;
  MakePlayer();
  if (!Info().Movie()) return false;
  // Units a second over units a frame is the frame rate: 30000 over 1001 gives 29.97.
  SetTimecodeBase(TimecodeBaseOf(timeScale, unitsPerFrame));
  SetTimecodeDropFrame(composition && composition->IsDropFrame());
  RefreshFromSequencer();
  return true;
}

// Works only from movie_ and the stored size and units, so OnProviderChange can call it again to
// replace a released player without rebuilding the movie.
void CProgramMonitor::MakePlayer() {
  Movie m = movie_->GetMovie();
  pane_ = std::make_unique<PaneMovie>(m, width_, height_, unitsPerFrame_, playback_.sound,
                                      playback_.clock, playback_.threading);
  // The pane goes to the programme's end, past its last frame: the time
  // after the last clip, where an edit from the source adds to it.
  pane_->Controller().SetRestsAtEnd(true);
  SetMovie(&pane_->Pane(), unitsPerFrame_, 0, MovieEnd());
}

// Half a frame is added before dividing, which rounds to the nearest frame. With 1001 units a
// frame, 10510 units give 11010 / 1001 = 10, and 10511 give 11011 / 1001 = 11.
int32_t CProgramMonitor::MovieEnd() const {
  // The frames from the first to the end: a frame number is a time.
  const int32_t duration = GetMovieDuration(movie_->GetMovie());
  return std::max<int32_t>(0, (duration + unitsPerFrame_ / 2) / unitsPerFrame_);
}

// The length between the marks, without the out frame: in 10 and out 25 read 15. It reads 0 unless
// both marks are set.
int32_t CProgramMonitor::DurationReadout() const {
  if (!Info().Movie() || Info().MarkIn() == -1 || Info().MarkOut() == -1) return 0;
  return Info().MarkOut() - Info().MarkIn();
}

// Notes each movie track's enabled flag, lets the movie take the composition's flags, and
// compares. The frame is drawn again only if a flag changed and the pane is not playing.
void CProgramMonitor::FollowTrackEnables() {
  if (!movie_) return;
  bool changed = false;
  {
    std::lock_guard<std::recursive_mutex> lock(movie::MovieLayerLock());
    Movie m = movie_->GetMovie();
    std::vector<bool> before;
    // Movie tracks count from 1 and the vector from 0, hence k - 1 in the comparison below.
    for (long k = 1, n = GetMovieTrackCount(m); k <= n; ++k)
      before.push_back(GetTrackEnabled(GetMovieIndTrack(m, k)));
    movie_->SyncTrackEnables();
    for (long k = 1; k <= long(before.size()) && !changed; ++k)
      changed = bool(GetTrackEnabled(GetMovieIndTrack(m, k))) != before[size_t(k - 1)];
  }
  // The frame on show was drawn with the tracks as they were.
  if (changed && pane_ && !IsPlaying() && Info().Movie())
    pane_->Controller().GoToTime(MovieTime(Info().GetCurrentFrame()) * unitsPerFrame_);
}

void CProgramMonitor::FollowSoundLevels() {
  if (!movie_) return;
  // This is the lock PictureAt renders under, so the levels do not change in the middle of such a
  // render.
  std::lock_guard<std::recursive_mutex> lock(movie::MovieLayerLock());
  try {
    movie_->ApplySoundLevels();
  } catch (...) {
    // A notice cannot fail: the levels stay as they were.
  }
}

void CProgramMonitor::UpdatePosition(bool updateNow) {
  FollowTrackEnables();
  CMovieMonitor::UpdatePosition(updateNow);
}

// Enables and levels are brought up to date before the base class goes on, so play starts with the
// composition's present settings.
void CProgramMonitor::BeforePlay() {
  FollowTrackEnables();
  FollowSoundLevels();
  CMovieMonitor::BeforePlay();
}

// Found on first request and then kept. The separate flag is needed because an empty list is a
// valid answer; whatever may change the ranges must set it to false.
const std::vector<ProgrammeRange>& CProgramMonitor::Unrendered() {
  if (!unrenderedKnown_) {
    unrendered_ = composition_ && movie_ ? UnrenderedRanges(*composition_) : std::vector<ProgrammeRange>{};
    unrenderedKnown_ = true;
  }
  return unrendered_;
}

std::string CProgramMonitor::NoteHere() {
  if (!composition_ || !movie_ || !Info().Movie()) return {};
  const int32_t frame = Info().GetCurrentFrame();
  // The note is looked up once for each frame arrived at, not at every call. Setting noteFrame_ to
  // -1, which lies outside the pane's range from 0, forces a new lookup.
  if (frame != noteFrame_) {
    note_ = ProgrammeNoteAt(*composition_, frame);
    noteFrame_ = frame;
  }
  return note_;
}

void CProgramMonitor::OnPlayingFrame(int32_t frame) {
  // With Shift held, the sequencer's time stays where it is while the pane plays on.
  if (!sequencer_ || ShiftHeld()) return;
  // Tracking opens with the first frame really passed on, so a play with Shift held throughout
  // leaves nothing to close.
  if (!playbackTracking_) {
    playbackTracking_ = true;
    sequencer_->BeginPlaybackTracking();
  }
  sequencer_->SetCurrentTime(frame, NLSequencer::kTimeFromPlayback);
}

// Ends tracking only if OnPlayingFrame began it, so the calls to the sequencer stay paired and a
// second stop does nothing.
void CProgramMonitor::OnPlaybackStopped() {
  if (!playbackTracking_) return;
  playbackTracking_ = false;
  if (sequencer_) sequencer_->EndPlaybackTracking();
}

// Sorts notices by sender. The monitor model releases and returns the movie, the sequencer moves
// the frame and marks, and anything else counts as a change to the composition. The first two
// branches return without reaching the base class.
void CProgramMonitor::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  if (provider != nullptr && provider == model_) {
    // The media may have come back or gone.
    unrenderedKnown_ = false;
    noteFrame_ = -1;
    if (reason == kNoticeMonitorReleaseMovie) {
      // The media under the movie are about to change: nothing may read it.
      if (IsPlaying()) Stop(false);
      // Must be read before SetMovie empties the pane. The frame is kept for the take notice that
      // brings the movie back.
      if (Info().Movie()) heldFrame_ = Info().GetCurrentFrame();
      SetMovie(nullptr, -1, -1, -1);
      pane_.reset();
    } else if (reason == kNoticeMonitorTakeMovie && movie_ &&
               movie_->GetMovie() == NoticePayload<kNoticeMonitorTakeMovie>(reason, info)) {
      MakePlayer();
      // Without a sequencer, RefreshFromSequencer only goes to the pane's own current frame, so
      // the held frame has to be restored before it.
      if (sequencer_ == nullptr && heldFrame_ >= 0) GoToFrame(heldFrame_, false, false);
      heldFrame_ = -1;
      RefreshFromSequencer();
    }
    return;
  }
  if (provider != nullptr && provider == followed_) {
    // The sequencer's own notices: its time and its marks. Playback drives
    // the time itself. The pane shows the sequencer's time whoever set it
    // (an undo or redo puts the time back with the same flags the pane
    // uses for its own frame, which is then the frame shown already).
    if (reason == kNoticeCurrentTime && Info().Movie() && !IsPlaying() && sequencer_ && IsShown()) {
      const TimeNotice* time = NoticePayload<kNoticeCurrentTime>(reason, info);
      const short flags = time != nullptr ? time->flags : 0;
      // Flag 1 is the one the pane passes with its own frame. The sequencer's time is clamped
      // before comparing, so a time beyond the end matches a pane already resting at its end.
      if (flags == 1 && Info().GetCurrentFrame() == Info().MovieInfoClampFrame(sequencer_->GetCurrentTime()))
        return;
      // A step sounds only when the option is on and the notice carries bit 4; otherwise the pane
      // moves silently.
      if (StepWithSoundOption() != 0 && (flags & 4) != 0)
        StepWithSound(sequencer_->GetCurrentTime(), false);
      else
        GoToFrame(sequencer_->GetCurrentTime(), true, false);
    } else if (reason == kNoticeMarks && Info().Movie() && sequencer_) {
      SetMarks(sequencer_->GetMarkIn(), sequencer_->GetMarkOut(), kNoticePaneMarks, false, false);
    }
    return;
  }
  FollowTrackEnables();
  FollowSoundLevels();
  // The composition changed: what is rendered is found again.
  unrenderedKnown_ = false;
  noteFrame_ = -1;
  // (Only these notices carry an edit location.)
  const NLEditLocation* at = EditLocationOf(reason, info);
  // Only row 0 of a numbered track leads to a rebuild of movie tracks here; edits located on other
  // rows leave them alone.
  auto mediaRow = [at] { return at && at->row == 0 && at->track > 0; };
  if (const long edit = TrackEditOfNotice(reason); edit != 0) {
    // An edit with no length has no range to build again.
    if (movie_ && mediaRow() && at->extra > 0) {
      // The monitor model, told first, has rebuilt the range already.
      if (!ModelKeepsMovie()) movie_->BuildTrackEdits(at->track, edit, at->time, at->extra);
      FollowMovieDuration();
    }
    return;
  }
  // An undo or redo puts a whole row back as it was, and a clip's in and
  // out set from its own pane change the row without naming a range: the
  // row's track is made again.
  if (reason == kNoticeRowUndone || reason == kNoticeRowRedone || reason == kNoticeInOut) {
    if (movie_ && mediaRow()) {
      movie_->RebuildTrack(at->track);
      FollowMovieDuration();
    }
  }
  // A track deleted takes its movie track with it; one added (or put back
  // by an undo) gets one when it has clips.
  if (reason == kCodeDeleteTrack || reason == kCodeAddVideoTrack || reason == kCodeAddAudioTrack) {
    if (movie_) {
      // Tracks whose composition track has gone are dropped before an added one is built, and the
      // length is read after both.
      if (!ModelKeepsMovie()) movie_->DropTracksOfRemovedSuperTracks();
      if (reason != kCodeDeleteTrack && at && at->track > 0) movie_->RebuildTrack(at->track);
      FollowMovieDuration();
    }
  }
  CMovieMonitor::OnProviderChange(provider, reason, info);
}

void CProgramMonitor::FollowMovieDuration() {
  // The programme may have grown or shrunk.
  info_.SetRange(0, MovieEnd());
  // The edit changed what the programme shows at the sequencer's time.
  if (!IsPlaying() && Info().Movie() && IsShown())
    GoToFrame(sequencer_ ? sequencer_->GetCurrentTime() : Info().GetCurrentFrame(), true, false);
}

// Everything that reads the movie lets go first: the player stops, is detached and destroyed, then
// the model's pointer is cleared, and only then is the movie freed. The composition and sequencer
// pointers stay set.
void CProgramMonitor::Clear() {
  if (IsPlaying()) Stop(false);
  SetMovie(nullptr, -1, -1, -1);
  pane_.reset();
  if (model_) model_->SetProgramMovie(nullptr);
  movie_.reset();
}

void CProgramMonitor::RefreshFromSequencer() {
  if (!Info().Movie()) return;
  if (sequencer_) {
    // Written straight into info_ and not through the pane's SetMarks, since these marks come from
    // the sequencer and need not go back to it.
    info_.SetMarks(sequencer_->GetMarkIn(), sequencer_->GetMarkOut());
    GoToFrame(sequencer_->GetCurrentTime(), false, false);
  } else {
    GoToFrame(Info().GetCurrentFrame(), false, false);
  }
}

void CProgramMonitor::NotifyMarks(long reason) {
  // The sequencer has the new marks before the base class goes on.
  if (sequencer_) sequencer_->SetMarks(Info().MarkIn(), Info().MarkOut());
  CMovieMonitor::NotifyMarks(reason);
}

void CProgramMonitor::UnlinkProvider(CCollaborator* provider) {
  if (provider == followed_) followed_ = nullptr;
  // Clear and SetMonitorModel test this pointer before using it, so setting it to null keeps them
  // from calling a model that has left.
  if (provider == model_) model_ = nullptr;
  CMovieMonitor::UnlinkProvider(provider);
}

void CProgramMonitor::OnSlider(long notice, int32_t value, int32_t sliderIn, int32_t sliderOut) {
  // The base class handles the slider first; the current frame read below is the one it leaves.
  CMovieMonitor::OnSlider(notice, value, sliderIn, sliderOut);
  if (!sequencer_ || !Info().Movie()) return;
  switch (notice) {
    case kSliderDragStart:
      sequencer_->SetCurrentTime(Info().GetCurrentFrame(), 1);
      // tracking_ pairs the begin and end calls: a second start does not open tracking again, and
      // an end without a start closes nothing.
      if (!tracking_) {
        sequencer_->BeginTimeTracking(0);
        tracking_ = true;
      }
      break;
    case kSliderMove:
    case kSliderMoveIn:
    case kSliderMoveOut:
    case kSliderMoveBoth:
      sequencer_->SetCurrentTime(Info().GetCurrentFrame(), 0);
      break;
    case kSliderDragEnd:
    case kSliderDragCancel:
      // A cancel sends the pane's frame once more with flag 1 before tracking ends. A plain end
      // leaves the time from the last move.
      if (notice == kSliderDragCancel) sequencer_->SetCurrentTime(Info().GetCurrentFrame(), 1);
      if (tracking_) {
        sequencer_->EndTimeTracking(0);
        tracking_ = false;
      }
      break;
    default:
      break;
  }
}

void CProgramMonitor::NotifyCurrentFrame() {
  // Flag 1 lets OnProviderChange recognise the notice this causes and drop it, as the pane already
  // shows that frame.
  if (sequencer_) sequencer_->SetCurrentTime(Info().GetCurrentFrame(), 1);
  CMovieMonitor::NotifyCurrentFrame();
}

// ---------------------------------------------------------------- history

int CSrcClipComboBox::IndexOf(const NLComponent* object) const {
  // Entries are matched by address, so two clips with the same name stay separate. The -1 for no
  // match can go straight to RemoveAt, which ignores it.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].object == object) return static_cast<int>(i);
  return -1;
}

void CSrcClipComboBox::AddClips(const std::vector<NLComponent*>& list, bool selectFirst) {
  int first = -1;
  // Clips beyond the first kLimit are not taken, as they would push out the ones just added. Null
  // entries are skipped but still count towards the limit.
  for (size_t i = 0; i < list.size() && i < kLimit; ++i) {
    if (!list[i]) continue;
    const int at = AddClip(list[i]);
    if (i == 0) first = at;
  }
  // Adding may have evicted entries ahead of the first one.
  if (selectFirst && !list.empty()) first = IndexOf(list.front());
  if (selectFirst) Select(first);
}

int CSrcClipComboBox::AddClip(NLComponent* object) {
  const int at = IndexOf(object);
  // A clip already listed keeps its place, so eviction goes by when a clip was first added and not
  // by when it was last used.
  if (at >= 0) return at;
  if (entries_.size() >= kLimit) RemoveAt(0);  // the oldest goes
  std::string name = object->GetName();
  if (name.size() > 255) name.resize(255);
  entries_.push_back({object, name});
  return static_cast<int>(entries_.size()) - 1;
}

// Keeps the selection on the same clip where it can. With 3 selected, removing 1 makes it 2.
// Removing 3 itself leaves 3, now the following clip, or gives 2 if it was the last.
void CSrcClipComboBox::RemoveAt(int index) {
  if (index < 0 || index >= int(entries_.size())) return;
  entries_.erase(entries_.begin() + index);
  if (entries_.empty()) {
    selected_ = -1;
  } else if (selected_ == index) {
    selected_ = std::min(index, int(entries_.size()) - 1);
  } else if (selected_ > index) {
    --selected_;
  }
  MQ_ASSERT(selected_ >= -1 && selected_ < int(entries_.size()));
}

void CSrcClipComboBox::RemoveClip(NLComponent* object) { RemoveAt(IndexOf(object)); }

void CSrcClipComboBox::RemoveMaster(NLMediaObject* master) {
  // Runs backwards because RemoveAt shifts the later entries down; going forwards would skip the
  // one after each removal.
  for (int i = int(entries_.size()) - 1; i >= 0; --i) {
    auto* media = dynamic_cast<NLMediaObject*>(entries_[i].object);
    if (media && media->GetMaster() == master) RemoveAt(i);
  }
}

void CSrcClipComboBox::RenameClip(NLComponent* object) {
  const int at = IndexOf(object);
  if (at >= 0) entries_[at].name = object->GetName();
}

// ---------------------------------------------------------------- source

CSourceMonitor::CSourceMonitor(PanePlayback playback) : CMovieMonitor(1), playback_(playback) {}
CSourceMonitor::~CSourceMonitor() {
  ClearClip();
  if (editor_) RemoveDependency(editor_);
  if (projectEditor_) RemoveDependency(projectEditor_);
}

// The old dependencies end before the pointers are replaced. Passing null for either just detaches
// the pane from it.
void CSourceMonitor::SetEditors(NLCompositionEditor* editor, CBureaucrat* projectEditor) {
  if (editor_) RemoveDependency(editor_);
  if (projectEditor_) RemoveDependency(projectEditor_);
  editor_ = editor;
  projectEditor_ = projectEditor;
  if (editor_) AddDependency(editor_);
  if (projectEditor_) AddDependency(projectEditor_);
}

bool CSourceMonitor::ShowClip(Movie movie, const std::string& name, int32_t rateNumerator,
                              int32_t rateDenominator, int32_t first, int32_t last, int width,
                              int height) {
  int32_t upf = 0, newScale = 0;
  // A null movie or a rate that does not fit is refused before ClearClip, so the clip on show
  // stays.
  if (!movie || !UnitsPerFrameFor(GetMovieTimeScale(movie), rateNumerator, rateDenominator, &upf, &newScale))
    return false;
  // UnitsPerFrameFor may hand back another time scale along with upf; the movie takes it before
  // the player is built on it.
  if (newScale && GetMovieTimeScale(movie) != newScale) SetMovieTimeScale(movie, newScale);
  ClearClip();
  pane_ = std::make_unique<PaneMovie>(movie, width, height, upf, playback_.sound, playback_.clock,
                                      playback_.threading);
  SetMovie(&pane_->Pane(), upf, first, last);
  // The readouts count the clip's own frames, written as the project
  // writes its times.
  SetTimecodeBase(TimecodeBaseOf(rateNumerator, rateDenominator));
  SetTimecodeDropFrame(editor_ && editor_->GetComposition() &&
                       editor_->GetComposition()->IsDropFrame());
  movie_ = movie;
  // shown_ is null here, so NotifyMarks could not write these provisional marks into a clip.
  SetMarks(first, last, kNoticePaneMarks, false, false);
  GoToFrame(first, false, false);
  const PaneFrameNotice shownFrom{first};
  NotifyDependents(kNoticeSourceMovieShown, &shownFrom);
  return true;
}

bool CSourceMonitor::ShowClip(NLComponent* object, int32_t frame) {
  if (!object) return false;
  // The clip already on show is not loaded again: the pane only moves to the frame, and -1 leaves
  // it where it is.
  if (object == shown_) {
    if (frame != -1) GoToFrame(Info().MovieInfoClampFrame(frame), false, true);
    return true;
  }
  // The object's own part of its master media, as a movie of its own.
  auto* media = dynamic_cast<NLMediaObject*>(object);
  if (!media)
    if (auto* clip = dynamic_cast<NLSourceClip*>(object)) media = clip->GetMediaObject();
  std::unique_ptr<NLDigitalData> data = ApplySubclipRange(media);
  auto* movie = dynamic_cast<NLQTMovie*>(data.get());
  // An object without a movie of this kind is refused while the previous clip is still untouched.
  if (!movie || !movie->GetMovie()) return false;
  const EditRate rate = object->GetEditRate();
  // The slider spans the clip's whole physical extent, while the marks show its in and out. A
  // physical start of 0 and length of 300, with start 50 and length 100, give a track of 0 to 300
  // and marks at 50 and 150.
  const int32_t first = object->GetPhysStart();
  const int32_t last = first + object->GetPhysLength();
  if (!ShowClip(movie->GetMovie(), object->GetName(), rate.numerator, rate.denominator, first, last,
                width_, height_))
    return false;
  // Stored only now, because ClearClip inside the call above empties data_ and shown_. Until then
  // the local pointer keeps the new movie's data alive.
  data_ = std::move(data);
  shown_ = object;
  SetMarks(object->GetStart(), object->GetStart() + object->GetLengthCount(), kNoticePaneMarks, false, false);
  GoToFrame(Info().MovieInfoClampFrame(frame == -1 ? first : frame), false, false);
  NotifyDependents(kNoticeSourceClipShown, object);
  return true;
}

void CSourceMonitor::LoadClips(const std::vector<NLComponent*>& list, int32_t frame) {
  // An empty list clears the pane below but removes nothing from the history.
  clips_.AddClips(list, true);
  if (list.empty()) {
    ClearClip();
    return;
  }
  ShowClip(list.front(), frame);
}

void CSourceMonitor::OnHistorySelection(int index) {
  clips_.Select(index);
  NLComponent* selected = clips_.GetSelected();
  // Choosing the clip already on show does nothing, so its position is kept.
  if (selected && selected != shown_) ShowOne(selected, 0);
}

// pane_ tells whether anything is shown, so a repeated call sends no second notice. The player
// goes before data_, which may own the movie it reads, and shown_ is null by the time dependents
// are told.
void CSourceMonitor::ClearClip() {
  if (!pane_) return;
  if (IsPlaying()) Stop(false);
  SetMovie(nullptr, -1, -1, -1);
  pane_.reset();
  data_.reset();
  movie_ = nullptr;
  shown_ = nullptr;
  NotifyDependents(kNoticeSourceCleared, nullptr);
}

void CSourceMonitor::BeginTrimPreview(int32_t in, int32_t out, int32_t frame) {
  if (!Info().Movie()) return;
  if (IsPlaying()) Stop(true);
  // Read after the stop, so the frame to return to is the one where play ended.
  previewFrom_ = Info().GetCurrentFrame();
  UpdateTrimPreview(in, out, frame);
}

void CSourceMonitor::UpdateTrimPreview(int32_t in, int32_t out, int32_t frame) {
  if (!Info().Movie()) return;
  SetMarks(in, out, kNoticePaneMarks, true, false);
  GoToFrame(Info().MovieInfoClampFrame(frame), true, false);
}

void CSourceMonitor::EndTrimPreview() {
  // -1 means no preview is open, so a second end does nothing. Only the frame goes back; the marks
  // stay as the last update set them.
  if (!Info().Movie() || previewFrom_ == -1) return;
  GoToFrame(previewFrom_, true, false);
  previewFrom_ = -1;
}

void CSourceMonitor::UnlinkProvider(CCollaborator* provider) {
  CMovieMonitor::UnlinkProvider(provider);
  if (provider && provider == editor_) editor_ = nullptr;
  if (provider && provider == projectEditor_) projectEditor_ = nullptr;
}

void CSourceMonitor::NotifyMarks(long reason) {
  // Marks moved while the clip plays are the player's, not the clip's.
  if (!Info().Movie() || IsPlaying()) return;
  CMovieMonitor::NotifyMarks(reason);
  if (!editor_ || !shown_) return;
  // A mark that is not set stands for that end of the clip: on a range of 0 to 300, in -1 and out
  // 120 are written as 0 and 120.
  const int32_t in = Info().MarkIn() == -1 ? Info().First() : Info().MarkIn();
  const int32_t out = Info().MarkOut() == -1 ? Info().Last() : Info().MarkOut();
  editor_->SetComponentInOut(shown_, in, out, false);
}

void CSourceMonitor::SetPosterFrame() {
  if (editor_ && shown_ && Info().Movie()) editor_->SetPosterTime(shown_, Info().GetCurrentFrame());
}

void CSourceMonitor::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  // The component named by the notice's edit location, or null when the notice carries none or its
  // object is something else.
  const auto located = [reason, info]() -> NLComponent* {
    const NLEditLocation* at = EditLocationOf(reason, info);
    return at ? dynamic_cast<NLComponent*>(at->object) : nullptr;
  };
  switch (reason) {
    case kNoticeBinItemRemoved: {
      const BinItemNotice* removed = NoticePayload<kNoticeBinItemRemoved>(reason, info);
      NLComponent* object = removed ? removed->item : nullptr;
      if (object == nullptr) return;
      // The history drops the clip first, so GetSelected below already gives the neighbour that
      // takes its place.
      clips_.RemoveClip(object);
      if (object == shown_) {
        ClearClip();
        if (NLComponent* next = clips_.GetSelected()) ShowOne(next, 0);
      }
      return;
    }
    case kNoticeMasterMediaChanged: {
      const BinItemNotice* changed = NoticePayload<kNoticeMasterMediaChanged>(reason, info);
      auto* master = changed ? dynamic_cast<NLMediaObject*>(changed->item) : nullptr;
      if (master != nullptr) clips_.RemoveMaster(master);
      NLComponent* selected = clips_.GetSelected();
      // A clip on show that is no longer in the history is cleared, then the entry now selected
      // takes its place.
      if (shown_ && clips_.IndexOf(shown_) < 0) ClearClip();
      if (selected && selected != shown_) ShowOne(selected, 0);
      return;
    }
    case kNoticeName:
      if (NLComponent* object = located()) clips_.RenameClip(object);
      return;
    case kNoticeInOut:
    case kNoticeResized:
      if (NLComponent* object = located(); object && object == shown_)
        SetMarks(object->GetStart(), object->GetStart() + object->GetLengthCount(), kNoticePaneMarks, false,
                 false);
      return;
    default:
      CMovieMonitor::OnProviderChange(provider, reason, info);
      return;
  }
}

int CSourceMonitor::SoundChannels() const {
  const int channels = data_ ? data_->GetAudioChannelCount() : 0;
  // Never less than one channel, even with no clip loaded or a clip without sound.
  return channels > 0 ? channels : 1;
}

// Movie volume is 8.8 fixed point, so 256 is full level; that is also the answer while nothing is
// shown.
int16_t CSourceMonitor::Volume() const { return movie_ ? GetMovieVolume(movie_) : 256; }

void CSourceMonitor::SetVolume(int16_t level) {
  if (!movie_) return;
  SetMovieVolume(movie_, level);
  // The movie's level is what is heard now; the media object gets it too. Where shown_ is null or
  // no media object, only the movie changes.
  if (auto* media = dynamic_cast<NLMediaObject*>(shown_)) media->SetAudioLevelOfAudioTracks(level);
}

int16_t CSourceMonitor::ClampVolume(int value, bool shift) {
  // Shift raises the ceiling to three times full level: 300 becomes 256 without it and stays 300
  // with it. Negative values become 0.
  return static_cast<int16_t>(std::clamp(value, 0, shift ? 768 : 256));
}
