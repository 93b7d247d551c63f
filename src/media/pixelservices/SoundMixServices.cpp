#include "media/pixelservices/SoundMixServices.h"

#include "base/Assert.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "foundation/CPSPreferences.h"
#include "foundation/Failure.h"
#include "foundation/Utilities.h"
#include "media/MediaErrors.h"
#include "media/movie/MovieUtilities.h"
#include "media/pixelservices/PixelServiceFrame.h"

namespace {

struct MixHandleDeleter {
  void operator()(std::remove_pointer_t<Handle>* h) const { DisposeHandle(h); }
};
using MixHandle = std::unique_ptr<std::remove_pointer_t<Handle>, MixHandleDeleter>;

constexpr const char* kMixMovieName = "r-tempMovie0.tmp";
constexpr OSType kMixCreator = FOUR_CHAR("MNTQ");

// The engine's folder of temporary files in the work folder the settings
// name (the system's temporary folder without settings), made when
// missing. The mix's movie has a name of its own there, outside the
// numbered temporary movies of renders, so mixing never uses up their
// numbers.
FSSpec MixMovieSpec() {
  FSSpec folderSpec, file;
  const OSErr err = PathToFSSpec(TempItemsFolder(), &folderSpec);
  if (err != noErr) FailWithError(err);
  MakeFileSpecInFolder(&file, &folderSpec, kMixMovieName);
  return file;
}

// The temporary movie and its file: disposed and deleted on every path.
class TempMovie {
 public:
  TempMovie() : spec_(MixMovieSpec()) {
    int16_t ref = 0;
    const OSErr err =
        CreateMovieFile(&spec_, kMixCreator, 0, createMovieFileDeleteCurFile, &ref, &movie_);
    if (err != noErr) {
      DeleteMovieFile(&spec_);  // whatever of it was made
      FailWithError(err);
    }
    created_ = true;
    // The movie writes its samples to the file by name.
    CloseMovieFile(ref);
  }
  ~TempMovie() {
    if (movie_) DisposeMovie(movie_);
    if (created_) DeleteMovieFile(&spec_);
  }
  TempMovie(const TempMovie&) = delete;
  TempMovie& operator=(const TempMovie&) = delete;
  Movie Get() const { return movie_; }

 private:
  FSSpec spec_{};
  Movie movie_ = nullptr;
  bool created_ = false;
};

UnsignedFixed RateOf(Handle sound) {
  SoundDescription desc;
  long offset = 0, frames = 0, frameSize = 0;
  FailIfError(ParseSoundHeader(sound, &desc, &offset, &frames, &frameSize));
  return desc.sampleRate;
}

// The mixed sound resource into the first handle, within its size.
void PutIntoFirst(Handle first, Handle mixed) {
  const long capacity = GetHandleSize(first);
  const long size = GetHandleSize(mixed);
  const bool locked = (HGetState(first) & kHandleLockedBit) != 0;
  if (size <= capacity) {
    std::memcpy(*first, *mixed, size_t(size));
    if (size < capacity && !locked) SetHandleSize(first, size);
    return;
  }
  // Too long: a header for the frames that fit, then those frames.
  SoundDescription desc;
  long offset = 0, frames = 0, frameSize = 0;
  FailIfError(ParseSoundHeader(mixed, &desc, &offset, &frames, &frameSize));
  if (frameSize <= 0) FailWithError(paramErr);
  MixHandle header(NewHandle(0));
  FailIfNull(header.get());
  int16_t headerLen = 0;
  FailIfError(SetupSndHeader(header.get(), desc.numChannels, desc.sampleRate, desc.sampleSize,
                             kSoundNotCompressed, kMiddleC, 0, &headerLen));
  if (headerLen > capacity) FailWithError(paramErr);
  const long fit = std::min<long>(frames, (capacity - headerLen) / frameSize);
  FailIfError(SetupSndHeader(header.get(), desc.numChannels, desc.sampleRate, desc.sampleSize,
                             kSoundNotCompressed, kMiddleC, (unsigned long)(fit * frameSize),
                             &headerLen));
  if (headerLen > capacity || GetHandleSize(header.get()) < headerLen) FailWithError(paramErr);
  // The header and the frames that fit stay within the first buffer.
  MQ_ASSERT(fit >= 0 && headerLen + fit * frameSize <= capacity);
  std::memcpy(*first, *header, size_t(headerLen));
  std::memcpy(*first + headerLen, *mixed + offset, size_t(fit * frameSize));
  const long written = headerLen + fit * frameSize;
  if (written < capacity && !locked) SetHandleSize(first, written);
}

void MixSoundBuffers(Handle first, Handle second) {
  if (!first || !second || !*first || !*second) FailWithError(paramErr);
  const UnsignedFixed rate = std::max(RateOf(first) >> 16, RateOf(second) >> 16);
  if (rate == 0) FailWithError(paramErr);
  MixHandle mixed(NewHandle(0));
  FailIfNull(mixed.get());
  {
    TempMovie temp;
    SetMovieTimeScale(temp.Get(), TimeScale(rate));
    FailMoviesError();
    ImportSoundFileToMovie(first, temp.Get(), 0);
    ImportSoundFileToMovie(second, temp.Get(), 0);
    ConvertMovieSound(temp.Get(), mixed.get(), nullptr);
  }
  if (GetHandleSize(mixed.get()) == 0) return;  // nothing to mix
  PutIntoFirst(first, mixed.get());
}

}  // namespace

int32_t HostMixSoundBuffers(Handle first, Handle second) {
  return RunPixelService([&] { MixSoundBuffers(first, second); });
}
