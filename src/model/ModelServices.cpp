/*
 * Holds the model's link to the layers above as one borrowed pointer for each service, most of
 * them paired with a default object. An accessor such as Shell() or MovieLayer() tests its pointer
 * on every call and falls back to the default when it is null, so a service can be installed,
 * swapped or removed at run time. The defaults answer with empty values, error codes or failures,
 * though the effect editor, tweener and effect host do real work on the model itself. The current
 * document and the host table have no default, so their getters can return null.
 */
#include "model/ModelServices.h"

#include <cstring>
#include <map>

#include "foundation/Failure.h"
#include "graphics/GWorld.h"
#include "model/ModelErrors.h"
#include "movie/MovieErrors.h"
#include "model/NLComponent.h"
#include "model/NLFilter.h"
#include "model/NLMediaObject.h"
#include "model/NLParameter.h"

namespace {
// Each pointer is borrowed: nothing here deletes what it points to, so an installed object must
// outlive its use or be uninstalled first by passing null to its setter.
NLModelDocument* gDocument = nullptr;
NLShellServices gDefaultShell;
NLShellServices* gShell = nullptr;
NLMediaEngine gDefaultEngine;
NLMediaEngine* gEngine = nullptr;
NLMonitorServices gDefaultMonitors;
NLMonitorServices* gMonitors = nullptr;
NLControlsServices gDefaultControls;
NLControlsServices* gControls = nullptr;
NLCaptureServices gDefaultCapture;
NLCaptureServices* gCapture = nullptr;
}  // namespace

NLModelDocument* GetCurrentDocument() { return gDocument; }
void SetCurrentDocument(NLModelDocument* document) { gDocument = document; }

std::string NLShellServices::LoadString(long) { return {}; }
// Without a shell the answer is no, so a headless run does not go down a path that needs the
// user's consent.
bool NLShellServices::AskYesNo(long) { return false; }
bool NLShellServices::IsShiftKeyDown() { return false; }
void NLShellServices::SetProgressSection(const std::string&) {}
void NLShellServices::ClearProgressStatus() {}
void NLShellServices::RedrawMainWindow() {}
NLShellServices& Shell() { return gShell ? *gShell : gDefaultShell; }
void SetShellServices(NLShellServices* services) { gShell = services; }

std::unique_ptr<NLDigitalData> NLMediaEngine::NewEmptyMovie() {
  return std::make_unique<NLDigitalData>();
}
// Reports an error and leaves the byte vector as it was, so the caller must test the result before
// using the bytes.
long NLMediaEngine::PutMovieIntoHandle(const NLDigitalData&, std::vector<uint8_t>*) {
  return paramErr;
}
std::vector<std::string> NLMediaEngine::AliasDataRefPaths(const NLDigitalData&) { return {}; }
NLOpenedMovie NLMediaEngine::OpenMovie(const std::vector<uint8_t>&, int16_t, MediaFileFinder*,
                                       const std::vector<uint8_t>*, bool) {
  NLOpenedMovie opened;
  opened.error = couldNotResolveDataRef;  // no movie layer: nothing can be resolved
  return opened;
}
bool NLMediaEngine::RelinkWithoutSearch(NLDigitalData&, const std::vector<uint8_t>*) {
  return false;
}
// The same scale is given for every movie, which keeps time conversion working without an engine:
// one frame at 25 frames a second is 600 / 25 = 24 units.
int32_t NLMediaEngine::GetTimeScale(const NLDigitalData&) { return 600; }
std::unique_ptr<NLDigitalData> NLMediaEngine::NewFromRange(const NLDigitalData&, const TimeValue&,
                                                           const TimeValue&) {
  return nullptr;
}
std::unique_ptr<NLDigitalData> NLMediaEngine::OpenMovieFile(const std::string&, long* error) {
  // The error pointer is optional. When it is given, it is set before the null movie is returned,
  // so the caller can tell why there is none.
  if (error) *error = fnfErr;
  return nullptr;
}
std::unique_ptr<NLThumbnail> NLMediaEngine::NewThumbnail(long, NLDigitalData*, const TimeValue&) {
  return nullptr;
}
void NLMediaEngine::PushStandardCompressionSettings(const NLPreset&) {}
namespace {
// Differs from plain digital data only in its answer to IsPlaceholder, by which callers can tell
// it from real media. The rate, length, kind and size passed to NewDummyMovie are not kept in it.
class Placeholder : public NLDigitalData {
 public:
  bool IsPlaceholder() const override { return true; }
};
}  // namespace
std::unique_ptr<NLDigitalData> NLMediaEngine::NewDummyMovie(const EditRate&, int32_t, int32_t,
                                                            int32_t, int32_t) {
  return std::make_unique<Placeholder>();
}
NLMediaEngine& MediaEngine() { return gEngine ? *gEngine : gDefaultEngine; }
void SetMediaEngine(NLMediaEngine* engine) { gEngine = engine; }

namespace {
// Stands in for the media engine's movie layer until one is installed.
// Without an engine there are no movies: data is never a movie and no track
// is found, so headless reading and writing pass over composition movies;
// any step that needs a movie made, measured or changed fails with
// cantFindHandler instead of reaching a layer that is not there.
class NoMovieLayer : public NLMovieLayer {
 public:
  NLMovieRef MovieOf(NLDigitalData&) override { return nullptr; }
  // Needs no return statement, since Fail does not return. The same holds for the other
  // value-returning overrides that call it.
  NLMovieRef BlankMovie() override { Fail(); }
  int32_t MovieTimeScale(NLMovieRef) override { Fail(); }
  int32_t MovieDuration(NLMovieRef) override { Fail(); }
  bool MovieHasTrackOfType(NLMovieRef, uint32_t) override { Fail(); }
  NLTrackRef FindComponentMediaTrack(NLComponent&, NLMovieRef) override { return nullptr; }
  NLTrackRef FindTrackForSuperTrack(NLMovieRef, NLSuperTrack*) override { return nullptr; }
  NLTrackRef FindNextTrackOfType(NLMovieRef, uint32_t, int32_t, int32_t* index) override {
    // A caller may pass no index. When it does pass one, -1 goes with the null track, as the
    // interface promises for a search that finds nothing.
    if (index) *index = -1;
    return nullptr;
  }
  void KeepOnlyTracksOfType(NLMovieRef, uint32_t) override { Fail(); }
  void IsolateComponentMediaTracks(NLComponent&, NLMovieRef) override { Fail(); }
  NLMovieRef CopySegment(NLDigitalData&, int32_t, int32_t) override { Fail(); }
  NLMovieRef DuplicateMovie(NLMovieRef) override { Fail(); }
  void SetStillImageDuration(NLMovieRef, int32_t) override { Fail(); }
  void SetMovieBox(NLMovieRef, int16_t, int16_t, int16_t, int16_t) override { Fail(); }
  // Answers null rather than failing, because asking for a track by index is a look-up: a walk
  // over the tracks simply finds none.
  NLTrackRef MovieIndTrack(NLMovieRef, int32_t) override { return nullptr; }
  uint32_t TrackMediaType(NLTrackRef) override { Fail(); }
  int32_t TrackDuration(NLTrackRef) override { Fail(); }
  int32_t MediaTimeScale(NLTrackRef) override { Fail(); }
  void SetMediaTimeScale(NLTrackRef, int32_t) override { Fail(); }
  // This pair hands the error back as its result, since the interface gives it a return code, and
  // leaves the value unwritten.
  long GetFirstDescriptionWord32(NLTrackRef, uint32_t*) override { return cantFindHandler; }
  long SetFirstDescriptionWord32(NLTrackRef, uint32_t) override { return cantFindHandler; }
  bool TrackEnabled(NLTrackRef) override { Fail(); }
  void SetTrackEnabled(NLTrackRef, bool) override { Fail(); }
  void CopyTrackSettings(NLTrackRef, NLTrackRef) override { Fail(); }
  void SetTrackSuperTrack(NLTrackRef, NLSuperTrack*) override { Fail(); }
  void InsertEmptyTrackSegment(NLTrackRef, int32_t, int32_t) override { Fail(); }
  void ScaleTrackSegment(NLTrackRef, int32_t, int32_t, int32_t) override { Fail(); }
  void InsertTrackSegment(NLTrackRef, NLTrackRef, int32_t, int32_t, int32_t) override { Fail(); }
  NLMovieRef ConvertSoundRate(NLTrackRef, int32_t, int32_t, int32_t, int32_t) override { Fail(); }
  void RefreshTrack(NLTrackRef) override { Fail(); }
  // Nothing is ever pending here, because the failing calls above report at once through Fail
  // instead of leaving an error to be read later.
  long TakeMoviesError() override { return 0; }

 private:
  // Marked noreturn so that the overrides with a result can end in this call. FailWithError must
  // therefore not come back.
  [[noreturn]] static void Fail() { FailWithError(cantFindHandler); }
};
NoMovieLayer gDefaultMovieLayer;
NLMovieLayer* gMovieLayer = nullptr;
}  // namespace
NLMovieLayer& MovieLayer() { return gMovieLayer ? *gMovieLayer : gDefaultMovieLayer; }
void SetMovieLayer(NLMovieLayer* layer) { gMovieLayer = layer; }

NLMonitorServices& Monitors() { return gMonitors ? *gMonitors : gDefaultMonitors; }
void SetMonitorServices(NLMonitorServices* services) { gMonitors = services; }
NLControlsServices& Controls() { return gControls ? *gControls : gDefaultControls; }
void SetControlsServices(NLControlsServices* services) { gControls = services; }
NLCaptureServices& Capture() { return gCapture ? *gCapture : gDefaultCapture; }
void SetCaptureServices(NLCaptureServices* services) { gCapture = services; }

namespace {
NLEffectEditor gDefaultEditor;
NLEffectEditor* gEditor = nullptr;
NLSequencerServices gDefaultSequencer;
NLSequencerServices* gSequencer = nullptr;
NLTweener gDefaultTweener;
NLTweener* gTweener = nullptr;
const MQHostTable* gHostTable = nullptr;
}  // namespace

// With a value, writes it at the time and reports a change without comparing it to the old value.
// Without one, adds a key frame only if none stands at that time. A second such call at the same
// time thus returns false, and the list stays as it is.
bool NLEffectEditor::SetParameterValue(NLFilter&, NLKeyFrameList& list, const void* value,
                                       int32_t time, int, int32_t) {
  if (value)
    list.SetValueAtTime(value, time);
  else if (!list.FindKeyFrameAt(time))
    list.AddKeyFrameAt(time);
  else
    return false;
  return true;
}
NLEffectEditor& EffectEditor() { return gEditor ? *gEditor : gDefaultEditor; }
void SetEffectEditor(NLEffectEditor* editor) { gEditor = editor; }
NLSequencerServices& Sequencer() { return gSequencer ? *gSequencer : gDefaultSequencer; }
void SetSequencerServices(NLSequencerServices* services) { gSequencer = services; }

// Walks the 1-based list and stops at the first key frame past the time, so the list must be in
// time order. With key frames at 10 and 20, time 5 gives the default value, 15 the value at 10,
// and 20 the value at 20. A key frame without a parameter leaves the earlier value held. The
// caller gets its own copy, or null when there is neither a default nor a value.
std::unique_ptr<NLParameter> NLTweener::Interpolate(const NLKeyFrameList& list, int32_t time) {
  const NLParameter* held = list.GetDefaultValue();
  for (int32_t i = 1; i <= list.Count() && list.Get(i)->GetTime() <= time; ++i)
    if (list.Get(i)->GetParameter()) held = list.Get(i)->GetParameter();
  return held ? std::make_unique<NLParameter>(*held) : nullptr;
}
std::vector<std::unique_ptr<NLParameter>> NLTweener::InterpolateList(
    const NLComplexParamList& lists, int32_t time) {
  std::vector<std::unique_ptr<NLParameter>> values;
  // A null result is stored too, so the value of list i is always found at index i - 1.
  for (int32_t i = 1; i <= lists.Count(); ++i) values.push_back(Interpolate(*lists.Get(i), time));
  return values;
}
NLTweener& Tweener() { return gTweener ? *gTweener : gDefaultTweener; }
void SetTweener(NLTweener* tweener) { gTweener = tweener; }

namespace {
NLEffectHost gDefaultEffectHost;
NLEffectHost* gEffectHost = nullptr;
// The worlds behind the frames the default host made.
std::map<PixMapHandle, GWorldPtr>& Worlds() {
  // Keyed by the pixel map handed out, because callers hold only that while DisposeGWorld needs
  // the world. Being local, the map is built on first use.
  static std::map<PixMapHandle, GWorldPtr> worlds;
  return worlds;
}
}  // namespace

void NLEffectHost::GetFrameSize(NLFilter& effect, int32_t* width, int32_t* height) {
  effect.GetFrameSize(width, height);
}

PixMapHandle NLEffectHost::FetchInput(NLFilter& effect, int32_t n) {
  int16_t kind = 2;
  // Starts at 0 so that a request which writes no answer yields a null frame. The request covers
  // one unit of the effect's own rate, starting at its local time.
  intptr_t out = 0;
  TimeValue time{effect.GetLocalTime(), effect.GetEditRate()};
  TimeValue duration{1, effect.GetEditRate()};
  effect.GetTrackEnd(n, kSelectVideo, &kind, &out, &time, &duration, nullptr);
  return reinterpret_cast<PixMapHandle>(out);
}

PixMapHandle NLEffectHost::NewFrame(int32_t width, int32_t height) {
  GWorldPtr world = nullptr;
  // A Rect is ordered top, left, bottom, right, so the height comes before the width.
  Rect bounds{0, 0, int16_t(height), int16_t(width)};
  if (width <= 0 || height <= 0 ||
      QTNewGWorld(&world, k32BGRAPixelFormat, &bounds, nullptr, nullptr, 0) != noErr)
    return nullptr;
  PixMapHandle map = GetGWorldPixMap(world);
  // Without this entry DisposeEffectFrame could not find the world again, and the frame would
  // never be freed.
  Worlds()[map] = world;
  return map;
}

void NLEffectHost::DisposeFrame(PixMapHandle frame) { DisposeEffectFrame(frame); }

// A frame that is not in the map, such as null, one from another host or one already disposed, is
// ignored. Erasing the entry is what makes a second call for the same frame harmless.
void DisposeEffectFrame(PixMapHandle frame) {
  auto found = Worlds().find(frame);
  if (found == Worlds().end()) return;
  DisposeGWorld(found->second);
  Worlds().erase(found);
}

// The frame's entry in Worlds stays after the handover, so whoever takes the output can still free
// it with DisposeEffectFrame.
void NLEffectHost::SetOutput(NLFilter& effect, PixMapHandle frame) {
  effect.SetAttribute(1, 2, reinterpret_cast<intptr_t>(frame));
}

NLEffectHost& EffectHost() { return gEffectHost ? *gEffectHost : gDefaultEffectHost; }
void SetEffectHost(NLEffectHost* host) { gEffectHost = host; }

// Keeps the address and not a copy, so the table must stay alive while it is registered.
void RegisterHostServices(const MQHostTable* table) { gHostTable = table; }
const MQHostTable* HostServices() { return gHostTable; }

// Only forgets the pointers: the installed objects are not deleted, and frames still listed in
// Worlds remain until they are disposed. A new service added above needs its line here too, or it
// would carry over from one test to the next.
void ResetModelServices() {
  gEditor = nullptr;
  gSequencer = nullptr;
  gTweener = nullptr;
  gHostTable = nullptr;
  gEffectHost = nullptr;
  gDocument = nullptr;
  gShell = nullptr;
  gEngine = nullptr;
  gMonitors = nullptr;
  gControls = nullptr;
  gCapture = nullptr;
  gMovieLayer = nullptr;
}
