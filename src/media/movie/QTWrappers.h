#pragma once
// The engine's calls into the movie layer that may run for a while or call
// back into the program (movie servicing, controller actions, flattening,
// export, standard compression) go through these wrappers, so that one hook
// brackets them all: each asks the re-entry guard before the call, makes the
// call with its arguments unchanged and hands the guard's answer back after
// it; results pass through unchanged and nothing is thrown (callers check
// the movie error themselves). Our movie layer needs no guard, so the hook
// does nothing; it is the one place a layer that must guard re-entry would.
//
// Beside them: the version and frame-size questions the engine asks. The
// names live in namespace media because several wrap movie-layer calls of
// the same name.
#include <cstdint>
#include <utility>

#include "graphics/GWorld.h"
// The movie layer first, through the engine's one door to it (its time
// count is MovieTime here, beside the model's MovieTime).
#include "media/movie/MovieCalls.h"
#include "movie/CompressionComponent.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/FileSpec.h"
#include "toolbox/ToolboxTypes.h"

class NLPreset;

namespace media {

// ---- the re-entry hook

// Called with 1 before a guarded call and with its own earlier answer after
// it. Answers 1 and does nothing here.
long QuickTimeGuard(long state);

// The wrapper rule for any call: guard, call, guard again with the kept
// answer; the call's result unchanged. The named wrappers below use it; a
// movie-layer call without a named wrapper can be guarded the same way.
template <typename Call, typename... Args>
decltype(auto) GuardedCall(Call&& call, Args&&... args) {
  const long kept = QuickTimeGuard(1);
  struct Release {
    long kept;
    ~Release() { QuickTimeGuard(kept); }
  } release{kept};
  return std::forward<Call>(call)(std::forward<Args>(args)...);
}

// ---- movie controllers (component instances; selectors of the controller)

using MovieController = ComponentInstance;
constexpr int16_t kMCDoActionSelect = 0x09;
constexpr int16_t kMCMovieChangedSelect = 0x14;
constexpr int16_t kMCActivateSelect = 0x19;
constexpr int16_t kMCIdleSelect = 0x1A;

ComponentResult MovieControllerActivate(MovieController mc, void* window, bool activate);
ComponentResult MovieControllerIdle(MovieController mc);
ComponentResult MovieControllerDoAction(MovieController mc, int16_t action, void* params);
ComponentResult MovieControllerMovieChanged(MovieController mc, Movie movie);

// ---- movies

long ServiceMovie(Movie movie, long maxMilliSecToUse);  // MoviesTask; answers 0
OSErr PrerollMovieRange(Movie movie, MovieTime time, Fixed rate);
void SetMovieActiveState(Movie movie, bool active);
long GetMovieTrackCountOf(Movie movie);
OSErr MarkMovieForRedraw(Movie movie);  // UpdateMovie
// 0 without a call when the movie has no duration.
OSErr LoadMovieRangeIntoMemory(Movie movie, MovieTime time, MovieTime duration, long flags);
// On success with a movie, its master clock is set (SetMicrosecondMasterClock).
OSErr NewMovieFromFile(int16_t resRefNum, Movie* movie, int16_t flags, Boolean* dataRefWasChanged);
OSErr NewMovieFromHandle(Movie* movie, Handle handle, int16_t flags, Boolean* dataRefWasChanged);
OSErr FlattenMovieToHandle(Movie movie, Handle handle);  // PutMovieIntoHandle
OSErr InsertMediaRangeIntoTrack(Track track, MovieTime trackStart, MovieTime mediaTime,
                                MovieTime mediaDuration, Fixed mediaRate);
// ConvertMovieToFile through the exporter given (or the one the file type
// names); its code widened with its sign.
long ExportMovieToFile(Movie movie, Track onlyTrack, const FSSpec* file, OSType fileType,
                       OSType creator, ScriptCode script, int16_t* resId, long flags,
                       ComponentInstance exporter);

// The master clock of a movie. The old host needed a microsecond clock only
// on movie layer 2.5.0 with sound layer 3.2.1; ours is neither, so this
// does nothing.
void SetMicrosecondMasterClock(Movie movie);

// Makes a call while the movie is active: when it is not, it is activated
// for the call and deactivated again after it (an active movie is never
// toggled). Answers the call's result.
template <typename Call>
decltype(auto) CallWithMovieActive(Movie movie, Call&& call) {
  const bool wasActive = GetMovieActive(movie);
  if (!wasActive) SetMovieActiveState(movie, true);
  struct Restore {
    Movie movie;
    bool wasActive;
    ~Restore() {
      if (!wasActive) SetMovieActiveState(movie, false);
    }
  } restore{movie, wasActive};
  return std::forward<Call>(call)();
}

// ---- standard compression (the component instance given)

ComponentResult CompressSequenceBegin(ComponentInstance sc, PixMapHandle src, const Rect* srcRect,
                                      ImageDescriptionHandle* desc);
ComponentResult CompressSequenceFrame(ComponentInstance sc, PixMapHandle src, const Rect* srcRect,
                                      Handle* data, long* dataSize, int16_t* notSyncFlag);
ComponentResult CompressImage(ComponentInstance sc, PixMapHandle src, const Rect* srcRect,
                              ImageDescriptionHandle* desc, Handle* data);
// The image compression manager's one-picture compression (six arguments).
OSErr ImageCompressionCall6(PixMapHandle src, const Rect* srcRect, CodecQ quality,
                            CodecType codecType, ImageDescriptionHandle desc, Ptr data);

// The three compression settings of a preset's render options (the first
// 42 of their 84 bytes, little-endian as the project settings hold them):
// 'sptl' from bytes 0-13 (codec type, codec, depth, spatial quality),
// 'tprl' from bytes 14-25 (temporal quality, frame rate, key-frame rate),
// 'drat' from bytes 26-41 (data rate, frame duration, minimum spatial and
// temporal quality), each sent with the set-info call. The stored codec is
// an old program address and is not used: any codec of the type serves.
// Answers the first failing set-info code, or 0.
constexpr size_t kRenderOptionsSize = 84;
ComponentResult PushStandardCompressionSettings(ComponentInstance sc,
                                                const uint8_t (&renderOptions)[kRenderOptionsSize]);
// The same for a preset, to the program's standard compression instance;
// nothing is sent while there is none.
void PushStandardCompressionSettings(const NLPreset& preset);
// The program's standard compression instance ('scdi' / 'imag'), opened by
// the application at start-up and kept here; null until then.
ComponentInstance GetStandardCompressionInstance();
void SetStandardCompressionInstance(ComponentInstance sc);

// ---- versions

// The four bytes of 'vers' resource 1 of the component's resource file (an
// effect module's resources); version[0] is 255 when there is none (also for
// components built into the program, which have no resource file).
void GetComponentVersionResource(Component component, uint8_t version[4]);

// The installed movie layer's version as the application keeps it (major
// in the top byte, minor at bits 20-23, bug-fix at 16-19); ours reports
// 4.0.0. The sound layer's version is kept beside it.
constexpr uint32_t kOwnMovieLayerVersion = 0x04000000;
constexpr uint32_t kOwnSoundLayerVersion = 0x04000000;
uint32_t GetInstalledQuickTimeVersion();
void SetInstalledQuickTimeVersion(uint32_t version);
uint32_t GetInstalledSoundVersion();
void SetInstalledSoundVersion(uint32_t version);
void ResetInstalledVersions();  // tests

bool IsQuickTimeVersion(int major, int minor, int bugFix);         // exactly this one
bool IsQuickTimeVersionAtLeast(int major, int minor, int bugFix);  // this one or newer
bool IsSoundManagerVersion(int major, int minor, int bugFix);      // exactly this one

// ---- frame sizes

// The 16:9 flag of the open project (the PAL flag is the foundation's
// gTVStandardPAL); the document sets both from the project settings.
extern uint8_t gTVStandardWide;

// Width then height for the standard: 720 x 576 (PAL) or 720 x 480 (NTSC).
void GetNativeFrameSize(int16_t* width, int16_t* height);
void GetNativeFrameSize(bool pal, bool wide, int16_t* width, int16_t* height);
// Square pixels: PAL 4:3 720 x 540, NTSC 4:3 640 x 480, either at 16:9 720 x 400.
void GetSquarePixelFrameSize(int16_t* width, int16_t* height);
void GetSquarePixelFrameSize(bool pal, bool wide, int16_t* width, int16_t* height);

// True only for 'dvc ' (NTSC 4:3 DV). Not the test for "any DV": that is
// movie::IsDVCodecType.
bool IsDVCodecType(OSType codecType);

}  // namespace media
