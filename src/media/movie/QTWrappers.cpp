/*
 * Passes the engine's controller, movie and compression calls to the movie layer through
 * GuardedCall, and answers its questions about versions and frame sizes. Controller calls first go
 * through ControllerCall, which packs their arguments for CallComponent; the other wrappers name
 * the global function directly. The compression instance, the two layer versions and the 16:9 flag
 * are plain globals shared by the whole program. A preset's settings reach the compressor only
 * after SetStandardCompressionInstance has been given an instance, and the version tests compare
 * against whatever was last set.
 */
#include "media/movie/QTWrappers.h"

#include <cstring>
#include <string>

#include "foundation/DVArithmetic.h"
#include "foundation/Utilities.h"
#include "model/NLPreset.h"
#include "movie/SoundExport.h"
#include "toolbox/ModuleResources.h"

namespace media {

// GuardedCall keeps this answer and passes it back from a destructor, so the second call is made
// even when the guarded call throws.
long QuickTimeGuard(long state) {
  (void)state;
  return 1;
}

// ---- movie controllers

namespace {

// What the controller wrappers do before the guard: let the movie layer
// settle its pending state. Its answer is not looked at.
void PrepareControllerCall() { (void)GetMoviesError(); }

// Pointers and integers both travel as intptr_t, in the order the selector expects them. The
// lambda may capture by reference because GuardedCall runs it before returning.
ComponentResult ControllerCall(MovieController mc, int16_t selector,
                               std::initializer_list<intptr_t> params) {
  PrepareControllerCall();
  return GuardedCall([&] { return CallComponent(mc, selector, params); });
}

}  // namespace

ComponentResult MovieControllerActivate(MovieController mc, void* window, bool activate) {
  return ControllerCall(mc, kMCActivateSelect,
                        {reinterpret_cast<intptr_t>(window), intptr_t(activate ? 1 : 0)});
}

ComponentResult MovieControllerIdle(MovieController mc) {
  return ControllerCall(mc, kMCIdleSelect, {});
}

ComponentResult MovieControllerDoAction(MovieController mc, int16_t action, void* params) {
  return ControllerCall(mc, kMCDoActionSelect,
                        {intptr_t(action), reinterpret_cast<intptr_t>(params)});
}

ComponentResult MovieControllerMovieChanged(MovieController mc, Movie movie) {
  return ControllerCall(mc, kMCMovieChangedSelect, {reinterpret_cast<intptr_t>(movie)});
}

// ---- movies

long ServiceMovie(Movie movie, long maxMilliSecToUse) {
  GuardedCall(::MoviesTask, movie, maxMilliSecToUse);
  return 0;
}

OSErr PrerollMovieRange(Movie movie, MovieTime time, Fixed rate) {
  return GuardedCall(::PrerollMovie, movie, time, rate);
}

void SetMovieActiveState(Movie movie, bool active) {
  GuardedCall(::SetMovieActive, movie, Boolean(active));
}

long GetMovieTrackCountOf(Movie movie) { return GuardedCall(::GetMovieTrackCount, movie); }

OSErr MarkMovieForRedraw(Movie movie) { return GuardedCall(::UpdateMovie, movie); }

OSErr LoadMovieRangeIntoMemory(Movie movie, MovieTime time, MovieTime duration, long flags) {
  // The duration is asked for outside the guard. An empty movie counts as success, so noErr does
  // not prove that anything was loaded.
  if (::GetMovieDuration(movie) == 0) return noErr;
  return GuardedCall(::LoadMovieIntoRam, movie, time, duration, flags);
}

OSErr NewMovieFromFile(int16_t resRefNum, Movie* movie, int16_t flags, Boolean* dataRefWasChanged) {
  // The id goes in as 0 and the value written back is dropped, so callers can neither choose a
  // movie resource nor learn which one was used.
  int16_t resId = 0;
  const OSErr err =
      GuardedCall(::NewMovieFromFile, movie, resRefNum, &resId, nullptr, flags, dataRefWasChanged);
  // The pointer and the movie are both tested, since a success code alone does not promise a movie
  // to set the clock on.
  if (err == noErr && movie && *movie) SetMicrosecondMasterClock(*movie);
  return err;
}

OSErr NewMovieFromHandle(Movie* movie, Handle handle, int16_t flags, Boolean* dataRefWasChanged) {
  const OSErr err = GuardedCall(::NewMovieFromHandle, movie, handle, flags, dataRefWasChanged);
  if (err == noErr && movie && *movie) SetMicrosecondMasterClock(*movie);
  return err;
}

OSErr FlattenMovieToHandle(Movie movie, Handle handle) {
  return GuardedCall(::PutMovieIntoHandle, movie, handle);
}

OSErr InsertMediaRangeIntoTrack(Track track, MovieTime trackStart, MovieTime mediaTime,
                                MovieTime mediaDuration, Fixed mediaRate) {
  return GuardedCall(::InsertMediaIntoTrack, track, trackStart, mediaTime, mediaDuration,
                     mediaRate);
}

long ExportMovieToFile(Movie movie, Track onlyTrack, const FSSpec* file, OSType fileType,
                       OSType creator, ScriptCode script, int16_t* resId, long flags,
                       ComponentInstance exporter) {
  const OSErr err = GuardedCall(::ConvertMovieToFile, movie, onlyTrack, file, fileType, creator,
                                script, resId, flags, exporter);
  return long(err);
}

void SetMicrosecondMasterClock(Movie movie) { (void)movie; }

// ---- standard compression

ComponentResult CompressSequenceBegin(ComponentInstance sc, PixMapHandle src, const Rect* srcRect,
                                      ImageDescriptionHandle* desc) {
  return GuardedCall(::SCCompressSequenceBegin, sc, src, srcRect, desc);
}

ComponentResult CompressSequenceFrame(ComponentInstance sc, PixMapHandle src, const Rect* srcRect,
                                      Handle* data, long* dataSize, int16_t* notSyncFlag) {
  return GuardedCall(::SCCompressSequenceFrame, sc, src, srcRect, data, dataSize, notSyncFlag);
}

ComponentResult CompressImage(ComponentInstance sc, PixMapHandle src, const Rect* srcRect,
                              ImageDescriptionHandle* desc, Handle* data) {
  return GuardedCall(::SCCompressImage, sc, src, srcRect, desc, data);
}

OSErr ImageCompressionCall6(PixMapHandle src, const Rect* srcRect, CodecQ quality,
                            CodecType codecType, ImageDescriptionHandle desc, Ptr data) {
  // The leading :: matters: without it the name would mean media::CompressImage above, which takes
  // a component instance and five arguments.
  return GuardedCall(::CompressImage, src, srcRect, quality, codecType, desc, data);
}

namespace {

// Builds the value byte by byte, so neither the host's byte order nor alignment matters; most
// offsets read below are not multiples of four. Bytes 01 02 00 00 give 513.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The last cast brings back the sign: bytes FF FF give -1, and 18 00 give 24.
int16_t Le16(const uint8_t* p) { return int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8); }

// Only borrowed here: the setter stores the pointer and does not close the instance it replaces.
ComponentInstance gStandardCompression = nullptr;

}  // namespace

// Taking the array by reference fixes its length at compile time, so the highest byte read, 41,
// always lies inside it.
ComponentResult PushStandardCompressionSettings(ComponentInstance sc,
                                                const uint8_t (&options)[kRenderOptionsSize]) {
  SCSpatialSettings spatial;
  spatial.codecType = Le32(options + 0);
  // Bytes 4 to 7 hold the stored codec, which is why the reads jump from offset 0 to offset 8.
  spatial.codec = nullptr;
  spatial.depth = Le16(options + 8);
  spatial.spatialQuality = Le32(options + 10);
  SCTemporalSettings temporal;
  temporal.temporalQuality = Le32(options + 14);
  // The 32 bits are taken over as 16.16 fixed point without scaling: 0x001E0000 is 30 frames a
  // second.
  temporal.frameRate = Fixed(Le32(options + 18));
  temporal.keyFrameRate = int32_t(Le32(options + 22));
  SCDataRateSettings dataRate;
  dataRate.dataRate = int32_t(Le32(options + 26));
  dataRate.frameDuration = int32_t(Le32(options + 30));
  dataRate.minSpatialQuality = Le32(options + 34);
  dataRate.minTemporalQuality = Le32(options + 38);
  ComponentResult first = noErr;
  // A failure does not stop the later settings from being sent; only the first non-zero code is
  // kept. Answers of 0, -50 and -1 give -50.
  auto send = [&](OSType type, void* info) {
    const ComponentResult err = GuardedCall(::SCSetInfo, sc, type, info);
    if (first == noErr) first = err;
  };
  send(scSpatialSettingsType, &spatial);
  send(scTemporalSettingsType, &temporal);
  send(scDataRateSettingsType, &dataRate);
  return first;
}

// The set-info answer is dropped here, so a caller that must know of a failure has to use the
// other overload.
void PushStandardCompressionSettings(const NLPreset& preset) {
  if (!gStandardCompression) return;
  uint8_t options[kRenderOptionsSize];
  preset.CopyRenderOptions(options);
  PushStandardCompressionSettings(gStandardCompression, options);
}

ComponentInstance GetStandardCompressionInstance() { return gStandardCompression; }
void SetStandardCompressionInstance(ComponentInstance sc) { gStandardCompression = sc; }

// ---- versions

void GetComponentVersionResource(Component component, uint8_t version[4]) {
  std::memset(version, 0, 4);
  // The mark is written before any lookup, so every early return below leaves 255, 0, 0, 0.
  version[0] = 255;
  const toolbox::ComponentResource* resource =
      toolbox::ComponentRegistry::Instance().Resource(component);
  if (!resource || resource->modulePath.empty()) return;
  // The module stays open until the function returns, so the version bytes are copied out while it
  // is still there.
  const std::unique_ptr<toolbox::ResourceModule> resources =
      toolbox::OpenModuleResources(resource->modulePath);
  if (!resources) return;
  const auto data = resources->Data(toolbox::kModuleVersionType, 1);
  // A record too short to hold a version counts as none.
  if (!data || data->size() < 4) return;
  std::memcpy(version, data->data(), 4);
}

namespace {
// Both start at this program's own layer versions. In this packing 2.5.0 would be 0x02500000.
uint32_t gQuickTimeVersion = kOwnMovieLayerVersion;
uint32_t gSoundVersion = kOwnSoundLayerVersion;
}  // namespace

uint32_t GetInstalledQuickTimeVersion() { return gQuickTimeVersion; }
void SetInstalledQuickTimeVersion(uint32_t version) { gQuickTimeVersion = version; }
uint32_t GetInstalledSoundVersion() { return gSoundVersion; }
void SetInstalledSoundVersion(uint32_t version) { gSoundVersion = version; }
void ResetInstalledVersions() {
  gQuickTimeVersion = kOwnMovieLayerVersion;
  gSoundVersion = kOwnSoundLayerVersion;
}

bool IsQuickTimeVersion(int major, int minor, int bugFix) {
  return VersionEquals(gQuickTimeVersion, major, minor, bugFix);
}

bool IsQuickTimeVersionAtLeast(int major, int minor, int bugFix) {
  return CompareVersionNumbers(gQuickTimeVersion, major, minor, bugFix);
}

bool IsSoundManagerVersion(int major, int minor, int bugFix) {
  return VersionEquals(gSoundVersion, major, minor, bugFix);
}

// ---- frame sizes

uint8_t gTVStandardWide = 0;

// Both pointers must be valid, as they are written without a test.
void GetNativeFrameSize(bool pal, bool wide, int16_t* width, int16_t* height) {
  (void)wide;  // the frame is stored at the same size either way
  *width = 720;
  *height = pal ? 576 : 480;
}

// The flags are read at each call, so a change of project settings shows at the next question; any
// non-zero value counts as set.
void GetNativeFrameSize(int16_t* width, int16_t* height) {
  GetNativeFrameSize(gTVStandardPAL != 0, gTVStandardWide != 0, width, height);
}

void GetSquarePixelFrameSize(bool pal, bool wide, int16_t* width, int16_t* height) {
  struct Size {
    int16_t width, height;
  };
  // Rows: NTSC 4:3, NTSC 16:9, PAL 4:3, PAL 16:9.
  static constexpr Size kSizes[] = {{640, 480}, {720, 400}, {720, 540}, {720, 400}};
  // PAL adds 2 and wide adds 1, so PAL 16:9 picks row 3, 720 x 400. The rows must keep this order.
  const Size& s = kSizes[(pal ? 2 : 0) + (wide ? 1 : 0)];
  *width = s.width;
  *height = s.height;
}

void GetSquarePixelFrameSize(int16_t* width, int16_t* height) {
  GetSquarePixelFrameSize(gTVStandardPAL != 0, gTVStandardWide != 0, width, height);
}

bool IsDVCodecType(OSType codecType) { return codecType == kDVCNTSCCodecType; }

}  // namespace media
