// Playing a range of a movie out to the DV deck through the DV playback
// component: the range is copied, stripped of disabled tracks, flattened
// into a handle and handed to the component with the options, then run.
#include <memory>

#include "foundation/Failure.h"
#include "media/movie/MovieUtilities.h"
#include "media/movie/QTWrappers.h"

namespace {

// The DV playback component and its calls: a setting and its value through
// the set call, then the run call.
constexpr OSType kPlaybackType =
    OSType(0xB6u) << 24 | OSType('P') << 16 | OSType('l') << 8 | OSType('y');
constexpr OSType kPlaybackSubType = FOUR_CHAR("ver1");
constexpr OSType kPlaybackMaker = FOUR_CHAR("Noxs");
constexpr int16_t kRunSelect = 0x06;
constexpr int16_t kSetSelect = 0x0A;
constexpr int32_t kSetMovie = 7000;
constexpr int32_t kSetLeadIn = 7003;
constexpr int32_t kSetLeadOut = 7004;
constexpr int32_t kSetSound = 7005;
constexpr int32_t kSetHeldFrames = 7006;

struct Instance {
  ComponentInstance ci = nullptr;
  ~Instance() {
    if (ci) CloseComponent(ci);
  }
};

void Set(ComponentInstance ci, int32_t setting, intptr_t value) {
  FailIfError(CallComponent(ci, kSetSelect, {intptr_t(setting), value}));
}

}  // namespace

void OutputMovieToDV(Movie movie, MovieTime start, MovieTime length,
                     const DVOutputOptions& options) {
  const MovieTime duration = GetMovieDuration(movie);
  FailMoviesError();
  // A range the caller got wrong is a fault to report, not a cancel.
  if (start < 0 || start > duration || length < 1) FailWithError(paramErr);

  ComponentDescription looking;
  looking.componentType = kPlaybackType;
  looking.componentSubType = kPlaybackSubType;
  looking.componentManufacturer = kPlaybackMaker;
  Component component = FindNextComponent(nullptr, &looking);
  Instance playback;
  if (!component || !(playback.ci = OpenComponent(component))) FailWithError(kErrDVOutputMissing);

  Movie range = CopyMovieRange(movie, start, length);
  struct MovieGuard {
    Movie m;
    ~MovieGuard() { DisposeMovie(m); }
  } rangeGuard{range};
  DeleteDisabledTracks(range);
  std::unique_ptr<std::remove_pointer_t<Handle>, void (*)(Handle)> flat(NewHandle(0),
                                                                         DisposeHandle);
  FailIfNull(flat.get());
  FailIfError(media::FlattenMovieToHandle(range, flat.get()));

  Set(playback.ci, kSetMovie, reinterpret_cast<intptr_t>(flat.get()));
  if (options.heldFrames)
    Set(playback.ci, kSetHeldFrames, reinterpret_cast<intptr_t>(options.heldFrames));
  if (options.mode != 1) {
    Set(playback.ci, kSetLeadIn, options.leadIn);
    Set(playback.ci, kSetLeadOut, options.leadOut);
    Set(playback.ci, kSetSound, options.withSound ? 1 : 0);
  }
  // The user stopping the print is a cancel; any other failure has its own
  // number, so the user hears of it.
  const ComponentResult result = CallComponent(playback.ci, kRunSelect, {});
  if (result == userCanceledErr) FailWithError(kErrUserCancelled);
  if (result != noErr) FailWithError(kErrDVOutputFailed);
}
