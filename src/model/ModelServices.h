#pragma once
// What the composition model asks of the layers above it: the editors and
// their undo, the document and the application shell, the media engine, the
// monitors, the sequencer and controls windows, and capture. The model links
// none of them; each service is an interface here that the layer above
// installs at start-up. Until then every service has a default that does the
// least that is safe, so the model runs headless (tests install fakes).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/TimeValue.h"
#include "model/SequencerNotices.h"
#include "graphics/PixMap.h"
#include "plugin_abi/MQEffectPlugin.h"
#include "toolbox/ToolboxTypes.h"

class NLComponent;
class NLDigitalData;
class NLFilter;
class NLKeyFrameList;
class NLComplexParamList;
class NLParameter;
class NLHeader;
class NLLinkRegistry;
class NLNInputFilter;
class NLPreset;
class NLProjectPreferences;
class NLThumbnail;
class NLTrack;
struct NLRequest;
class MediaFileFinder;

// ---- editing and undo ----

// Set on a sequence by the editor's undo task for the length of one edit.
// Components whose in or out point an edit changes are reported before the
// change; removed components are handed over, so the task keeps them alive
// for undo (and deletes them when it is discarded).
class NLEditRecorder {
 public:
  virtual ~NLEditRecorder() = default;
  virtual void NoteAffectedComponent(NLComponent* component) = 0;
  virtual void NoteRemovedComponent(std::unique_ptr<NLComponent> component) = 0;
};

// The editor's look-up of a track by its index in the composition and the
// index of the filter row inside it (0 is the media track); linked edits
// reach the tracks of a clip's partners through it.
class NLTrackLookup {
 public:
  virtual ~NLTrackLookup() = default;
  virtual NLComponent* FindTrack(int32_t trackIndex, int32_t filterTrackIndex) = 0;
};

// ---- the document and the application shell ----

class NLModelDocument {
 public:
  virtual ~NLModelDocument() = default;
  // The project file's path (where relative media paths start).
  virtual std::string GetPathName() const = 0;
  virtual NLLinkRegistry& GetLinkRegistry() = 0;
  // The project header, null while none is loaded.
  virtual NLHeader* GetHeader() = 0;
  // The top composition, null while there is none.
  virtual NLNInputFilter* GetTopComposition() = 0;
  // A blank movie sized for the project's format, made when the project
  // preferences have been read.
  virtual void CreateBlankMovie(const NLProjectPreferences& preferences) = 0;
  // The sample rate of the document's sound format, 16.16 fixed point.
  virtual uint32_t GetSoundSampleRate() const = 0;
  // Tells the dependents of the document's renderer (none: nothing).
  virtual void NotifyRenderer(long notice, void* argument) {}
  // A named notice, its info of the notice's payload type (or null).
  template <class P>
  void NotifyRenderer(NoticeName<P> notice, std::type_identity_t<P*> info) {
    NotifyRenderer(notice.number, NoticeInfoPointer<P>(info));
  }
  template <class P, class Q>
    requires(!NoticePayloadOf<Q, P>)
  void NotifyRenderer(NoticeName<P> notice, Q* info) = delete;
  // The movie of the top composition; null while any link is missing.
  virtual void* GetCompositionMovie() { return nullptr; }
  // Fills the 24-byte record describing the output frame (scales, the
  // frame rectangle, the field word at byte 16) when the document has a
  // monitor and a current movie; false otherwise.
  virtual bool SetupDVOutput(uint8_t record[24]) { return false; }
  // Whether the project plays media through play (proxy) copies.
  virtual bool WantsPlayCopies() const { return false; }
};

// The application's current document; null before one exists.
NLModelDocument* GetCurrentDocument();
void SetCurrentDocument(NLModelDocument* document);

class NLShellServices {
 public:
  virtual ~NLShellServices() = default;
  // A string of the resource library; empty when it has none.
  virtual std::string LoadString(long id);
  // Yes/no message box with the given message; true for yes.
  virtual bool AskYesNo(long messageId);
  virtual bool IsShiftKeyDown();
  // The application's value at the head of every media status record.
  virtual uint32_t GetMediaStatusValue() { return 0; }
  // The progress dialog of new, open and save, when one is shown.
  virtual void SetProgressSection(const std::string& text);
  virtual void ClearProgressStatus();
  virtual void RedrawMainWindow();
};
NLShellServices& Shell();
void SetShellServices(NLShellServices* services);  // null: the defaults

// ---- the media engine ----

// A movie opened from its stored form.
struct NLOpenedMovie {
  std::unique_ptr<NLDigitalData> data;
  long error = 0;
  bool changed = false;
};

class NLMediaEngine {
 public:
  virtual ~NLMediaEngine() = default;
  // The empty movie a filler clip owns.
  virtual std::unique_ptr<NLDigitalData> NewEmptyMovie();
  // The movie as a movie-in-a-handle record; 0 or an error.
  virtual long PutMovieIntoHandle(const NLDigitalData& movie, std::vector<uint8_t>* bytes);
  // The paths of the movie's alias data references, track by track, in order.
  virtual std::vector<std::string> AliasDataRefPaths(const NLDigitalData& movie);
  // A movie from its stored record. mode bit 2: do not search for missing
  // media. relativePaths: NUL-terminated paths relative to the project.
  // composition: a rendered composition movie rather than a plain one.
  virtual NLOpenedMovie OpenMovie(const std::vector<uint8_t>& record, int16_t mode,
                                  MediaFileFinder* finder,
                                  const std::vector<uint8_t>* relativePaths, bool composition);
  // Relinks the movie's references from the relative paths alone; false
  // when one of them leads nowhere.
  virtual bool RelinkWithoutSearch(NLDigitalData& movie, const std::vector<uint8_t>* relativePaths);
  // The movie's time scale (units a second).
  virtual int32_t GetTimeScale(const NLDigitalData& movie);
  // A new movie holding a copy of [start, start + length) of the movie; null
  // when none is made.
  virtual std::unique_ptr<NLDigitalData> NewFromRange(const NLDigitalData& movie,
                                                      const TimeValue& start,
                                                      const TimeValue& length);
  // A movie from a file opened read-only; null (error set) when it fails.
  virtual std::unique_ptr<NLDigitalData> OpenMovieFile(const std::string& path, long* error);
  // An 80 x 60, 16-bit thumbnail: with media, its frame at the time; else the
  // picture of the resource library with that id. Null when none is made.
  virtual std::unique_ptr<NLThumbnail> NewThumbnail(long pictureID, NLDigitalData* media,
                                                    const TimeValue& time);
  // Hands a preset's compression settings to the standard compression state.
  virtual void PushStandardCompressionSettings(const NLPreset& preset);
  // Frames a request answered (pixel maps of the engine): a whole frame
  // copied, or field 1 of the first and field 2 of the second. 0 or an error.
  virtual long CopyFrame(intptr_t destination, intptr_t source) { return paramErr; }
  // The placeholder movie of media that failed to open (status 2).
  virtual std::unique_ptr<NLDigitalData> NewDummyMovie(const EditRate& rate, int32_t length,
                                                       int32_t kind, int32_t width, int32_t height);
  // Draws a badge bitmap of the resource library into a thumbnail's
  // bottom-right corner; false when the bitmap is missing.
  virtual bool DrawBadge(NLThumbnail& thumbnail, long bitmapID) { return true; }
  virtual long CopyFields(intptr_t destination, intptr_t field1Source, intptr_t field2Source) {
    return paramErr;
  }
  // Disposes of a frame a request answered (a pixel map of the engine) that
  // the asker keeps no longer; a request that names it as the map it drew
  // forgets it.
  virtual void DisposeFrame(intptr_t frame, NLRequest* record) {}
};
NLMediaEngine& MediaEngine();
void SetMediaEngine(NLMediaEngine* engine);  // null: the defaults

// The movies and movie tracks of the media engine, as the steps that build
// the composition movie use them. Movies and tracks are the engine's; the
// model passes them around without looking inside. Failures of these calls
// are left pending and read with TakeMoviesError.
using NLMovieRef = void*;
using NLTrackRef = void*;
class NLSuperTrack;

class NLMovieLayer {
 public:
  virtual ~NLMovieLayer() = default;
  // The movie of digital data that is a movie; null otherwise.
  virtual NLMovieRef MovieOf(NLDigitalData& data) = 0;
  // The current document's blank movie; null when it has none.
  virtual NLMovieRef BlankMovie() = 0;
  virtual int32_t MovieTimeScale(NLMovieRef movie) = 0;
  virtual int32_t MovieDuration(NLMovieRef movie) = 0;
  virtual bool MovieHasTrackOfType(NLMovieRef movie, uint32_t mediaType) = 0;
  virtual NLTrackRef FindComponentMediaTrack(NLComponent& component, NLMovieRef movie) = 0;
  virtual NLTrackRef FindTrackForSuperTrack(NLMovieRef movie, NLSuperTrack* superTrack) = 0;
  // The first track of the type from the 1-based start; null and -1 when none.
  virtual NLTrackRef FindNextTrackOfType(NLMovieRef movie, uint32_t mediaType, int32_t start,
                                         int32_t* index) = 0;
  virtual void KeepOnlyTracksOfType(NLMovieRef movie, uint32_t mediaType) = 0;
  virtual void IsolateComponentMediaTracks(NLComponent& component, NLMovieRef movie) = 0;
  // A new movie holding [start, start + length) of the data's movie; the
  // caller disposes it.
  virtual NLMovieRef CopySegment(NLDigitalData& data, int32_t start, int32_t length) = 0;
  virtual NLMovieRef DuplicateMovie(NLMovieRef movie) = 0;
  virtual void SetStillImageDuration(NLMovieRef movie, int32_t duration) = 0;
  virtual void SetMovieBox(NLMovieRef movie, int16_t left, int16_t top, int16_t right,
                           int16_t bottom) = 0;
  virtual NLTrackRef MovieIndTrack(NLMovieRef movie, int32_t index) = 0;
  virtual uint32_t TrackMediaType(NLTrackRef track) = 0;
  virtual int32_t TrackDuration(NLTrackRef track) = 0;
  virtual int32_t MediaTimeScale(NLTrackRef track) = 0;
  virtual void SetMediaTimeScale(NLTrackRef track, int32_t scale) = 0;
  // The 32-bit field at byte 32 of the first sample description of the
  // track's media (a sound description's sample rate); -108 when the
  // description cannot be copied.
  virtual long GetFirstDescriptionWord32(NLTrackRef track, uint32_t* value) = 0;
  virtual long SetFirstDescriptionWord32(NLTrackRef track, uint32_t value) = 0;
  virtual bool TrackEnabled(NLTrackRef track) = 0;
  virtual void SetTrackEnabled(NLTrackRef track, bool enabled) = 0;
  virtual void CopyTrackSettings(NLTrackRef from, NLTrackRef to) = 0;
  virtual void SetTrackSuperTrack(NLTrackRef track, NLSuperTrack* superTrack) = 0;
  virtual void InsertEmptyTrackSegment(NLTrackRef track, int32_t time, int32_t length) = 0;
  virtual void ScaleTrackSegment(NLTrackRef track, int32_t start, int32_t oldDuration,
                                 int32_t newDuration) = 0;
  virtual void InsertTrackSegment(NLTrackRef from, NLTrackRef into, int32_t start, int32_t length,
                                  int32_t at) = 0;
  // A new movie of one sound track, counted at `rate`: what the sound track
  // plays over [start, start + length), counted in units of `scale`, its
  // samples converted to `rate` (at unity, the track's volume and balance
  // aside). The track's own movie is left as it is; the caller disposes the
  // new one.
  virtual NLMovieRef ConvertSoundRate(NLTrackRef track, int32_t start, int32_t length,
                                      int32_t scale, int32_t rate) = 0;
  // The time scale of the movie that holds the track; 0 when not known
  // (taken as the blank movie's).
  virtual int32_t TrackMovieTimeScale(NLTrackRef track) { return 0; }
  // The super-track number a composition-movie track renders ('nltn' user
  // data), 0 when it has none.
  virtual int32_t TrackNltnValue(NLTrackRef track) { return 0; }
  // Before and after a composition descriptor is written or read.
  virtual void PrepareCompositionForSaving(NLMovieRef movie) {}
  virtual void RefreshCompositionState(NLMovieRef movie) {}
  // Brings a composition-movie track up to date with its super track.
  virtual void RefreshTrack(NLTrackRef track) = 0;
  // Takes the track out of its movie and disposes of it.
  virtual void DisposeTrack(NLTrackRef track) {}
  // The pending movie error, cleared.
  virtual long TakeMoviesError() = 0;
};
// The layer the media engine installs at start-up. Until then a stand-in
// answers: it knows no movie and no track (the look-ups answer none), and
// every call that would make, measure or change one fails at once with
// cantFindHandler.
NLMovieLayer& MovieLayer();
void SetMovieLayer(NLMovieLayer* layer);  // null: the stand-in

// ---- monitors, sequencer and controls windows, capture ----

// The document's monitor: its picture rectangle and the 32-bit effect frame
// it owns, which effects draw their previews into.
class NLMonitorServices {
 public:
  virtual ~NLMonitorServices() = default;
  virtual bool HasMonitor() { return false; }
  // left, top, right, bottom.
  virtual void GetMonitorRect(int16_t rect[4]) { rect[0] = rect[1] = rect[2] = rect[3] = 0; }
  // The effect frame (a 32-bit PixMapHandle of the platform's graphics),
  // null when none.
  virtual void* GetFXFrame() { return nullptr; }
  virtual bool GetFXFrameSize(int16_t* width, int16_t* height) { return false; }
  // Drops the frame (null) or makes a new 32-bit one of the size.
  virtual void ClearFXFrame() {}
  virtual void NewFXFrame(int16_t width, int16_t height) {}
  virtual void BeginDrawing() {}
  virtual void EndDrawing() {}
  // Refreshes the monitor when its picture changed.
  virtual void RefreshIfChanged() {}
  // The monitor window in its effect mode (mode 3).
  virtual void SetEffectMode() {}
  virtual void RefreshFXMonitor() {}
};
NLMonitorServices& Monitors();
void SetMonitorServices(NLMonitorServices* services);

// The controls pages of one effect (made from its module's dialogs).
class NLFilterPages {
 public:
  virtual ~NLFilterPages() = default;
  virtual int16_t CountPages() const = 0;
  virtual void SetControlValue(int16_t controlID, const void* value) {}
  virtual void CheckControlRange(int16_t controlID) {}
  // The window of the control on the page; null when there is none.
  virtual void* GetControl(int16_t page, int16_t controlID) { return nullptr; }
  // A plug-in sets an attribute of a control (range, label, ...); values
  // that carry addresses are pointer-sized.
  virtual void SetControlAttribute(int16_t controlID, int16_t attribute, intptr_t value) {}
};

class NLControlsServices {
 public:
  virtual ~NLControlsServices() = default;
  virtual void UpdateForSelection() {}
  // The pages of the effect; null when its module has none.
  virtual std::unique_ptr<NLFilterPages> NewFilterPages(NLFilter& effect) { return nullptr; }
  virtual void ShowFilterPages(NLFilter& effect, int16_t page) {}
  // The controls window drops the effect's page (it is released).
  virtual void ClearEffectPage(NLFilter& effect) {}
};
NLControlsServices& Controls();
void SetControlsServices(NLControlsServices* services);

class NLCaptureServices {
 public:
  virtual ~NLCaptureServices() = default;
  // Re-compresses a clip's media into a new movie file; 0, 1 (cancelled) or
  // an error.
  virtual long PostCompressClip(NLComponent& clip, const std::string& path) { return paramErr; }
};
NLCaptureServices& Capture();
void SetCaptureServices(NLCaptureServices* services);

// ---- effects: the composition editor, the sequencer and the tweener ----

// The composition editor's edits of effect parameters (each undoable).
class NLEffectEditor {
 public:
  virtual ~NLEffectEditor() = default;
  // Records a parameter's value at an effect-local time; with no value, a
  // key frame of the "Master" list. True when something changed. Without an
  // editor the value is set at once.
  virtual bool SetParameterValue(NLFilter& effect, NLKeyFrameList& list, const void* value,
                                 int32_t time, int flag, int32_t index);
  // A compound undo step (name index 22 for key frames of all parameters
  // and a plug-in's settings dialog); a failed one is undone and dropped.
  virtual void BeginUndoGroup(int nameIndex) {}
  virtual void EndUndoGroup(bool failed) {}
  // Key-frame edits of kinds 1 and 2 and control event 1.
  virtual void EditKeyFrame(int kind, NLFilter& effect, NLKeyFrameList& list, int32_t time,
                            const void* value) {}
  virtual void ControlEvent(NLFilter& effect, int16_t controlID, int32_t a, int32_t b) {}
  // The one selected effect (not a filler effect); null otherwise.
  virtual NLFilter* GetSelectedFilter() { return nullptr; }
};
NLEffectEditor& EffectEditor();
void SetEffectEditor(NLEffectEditor* editor);

class NLSequencerServices {
 public:
  virtual ~NLSequencerServices() = default;
  virtual bool HasSequencer() { return false; }
  // The document's current time, in the sequence's rate.
  virtual int32_t GetCurrentTime() { return 0; }
  virtual bool IsCurrentTimeInComponent(NLComponent& component) { return false; }
  // The sequencer's change broadcast (kNoticeParameterChanged: an effect parameter changed).
  virtual void Broadcast(long notice) {}
};
NLSequencerServices& Sequencer();
void SetSequencerServices(NLSequencerServices* services);

// Values of key-frame lists between key frames. The default holds the
// value of the last key frame at or before the time (the list's default
// value before the first).
class NLTweener {
 public:
  virtual ~NLTweener() = default;
  virtual std::unique_ptr<NLParameter> Interpolate(const NLKeyFrameList& list, int32_t time);
  // The value of every list at the time, in the lists' order.
  virtual std::vector<std::unique_ptr<NLParameter>> InterpolateList(const NLComplexParamList& lists,
                                                                    int32_t time);
};
NLTweener& Tweener();
void SetTweener(NLTweener* tweener);

// What the movie layer's effects ask of the renderer while they render:
// their inputs' frames, new 32-bit frames, and handing over the result. The
// defaults work on the model alone: an input's frame is its answer to a
// video request, frames are pixel worlds of the platform.
class NLEffectHost {
 public:
  virtual ~NLEffectHost() = default;
  // The size of the effect's output frame.
  virtual void GetFrameSize(NLFilter& effect, int32_t* width, int32_t* height);
  // Input n's frame at the effect's request time; null when it has none.
  // The frame stays whoever answered it.
  virtual PixMapHandle FetchInput(NLFilter& effect, int32_t n);
  // A new cleared 32-bit frame, and its disposal.
  virtual PixMapHandle NewFrame(int32_t width, int32_t height);
  virtual void DisposeFrame(PixMapHandle frame);
  // Hands the frame over as the effect's video output (its output
  // attribute of kind 1, with code 2); the frame is the renderer's from then
  // on.
  virtual void SetOutput(NLFilter& effect, PixMapHandle frame);
  // The cross dissolve of the effect's two inputs, input 2 weighted
  // weightOfB / 256 (256: input 2 alone), made by the host in its own way
  // (a render mixes DV frames in their codec's planar format, without
  // 32-bit pictures): true when it made the frame and handed it over with
  // SetOutput; false leaves the frame to the effect. The default makes none.
  virtual bool MixInputs(NLFilter& effect, uint32_t weightOfB) { return false; }
  // The host-wide shared value (a pixel format code, 0 for 32-bit BGRA).
  virtual intptr_t GetSharedValue() { return shared_; }
  virtual void SetSharedValue(intptr_t value) { shared_ = value; }

 private:
  intptr_t shared_ = 0;
};
NLEffectHost& EffectHost();
void SetEffectHost(NLEffectHost* host);
// Disposes a frame the default host made (an effect's output, once taken).
void DisposeEffectFrame(PixMapHandle frame);

// The host service table every effect copies and hands its plug-in; the
// media engine registers it at start. Without one the entries are null.
void RegisterHostServices(const MQHostTable* table);
const MQHostTable* HostServices();

// Clears every installed service (tests).
void ResetModelServices();
