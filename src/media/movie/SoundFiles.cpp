// The files behind a movie's media, sound into and out of movies through
// the sound importer and exporter components, and the parsing of sound
// resources the engine is handed.
#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/Failure.h"
#include "foundation/NLFSSpecArray.h"
#include "media/movie/MovieUtilities.h"
#include "model/ModelServices.h"
#include "toolbox/Alias.h"

namespace {

// In whole samples a second. Shifted left by 16 it is 3145728000, which fits an unsigned 32-bit
// value but not a signed one.
constexpr uint32_t kFallbackSoundRate = 48000;

// Holds an open component for the length of a scope, so a throwing FailIfError still closes it.
// When the constructor itself throws, the destructor does not run and nothing is closed.
struct SoundComponent {
  ComponentInstance ci = nullptr;
  SoundComponent(OSType type, OSType subtype, OSType maker) {
    // Must come before the search, which can only find components that are registered.
    movie::RegisterSoundComponents();
    ComponentDescription looking;
    looking.componentType = type;
    looking.componentSubType = subtype;
    looking.componentManufacturer = maker;
    Component c = FindNextComponent(nullptr, &looking);
    if (!c || !(ci = OpenComponent(c))) FailWithError(cantFindHandler);
  }
  ~SoundComponent() { CloseComponent(ci); }
  SoundComponent(const SoundComponent&) = delete;
  SoundComponent& operator=(const SoundComponent&) = delete;
};

// The current project's sound rate, 16.16 fixed point as the document keeps
// it (the common DV rate without a project or without a rate of a whole
// sample a second).
uint32_t ProjectSoundRate() {
  const NLModelDocument* document = GetCurrentDocument();
  const uint32_t rate = document ? document->GetSoundSampleRate() : 0;
  // The limit is 1.0 in 16.16. A rate kept unshifted, such as 44100, is below 65536 and is
  // replaced by the fallback too.
  return rate >= (1u << 16) ? rate : kFallbackSoundRate << 16;
}

}  // namespace

// Answers each path once, in the order first met. The specs list is optional; new files are
// appended to it and what it held stays.
std::vector<std::string> CollectMovieDataFiles(Movie movie, NLFSSpecArray* specs) {
  std::vector<std::string> paths;
  const long count = GetMovieTrackCount(movie);
  FailMoviesError();
  for (long i = 1; i <= count; ++i) {
    Media media = GetTrackMedia(GetMovieIndTrack(movie, i));
    FailMoviesError();
    if (!media) continue;
    int16_t refs = 0;
    FailIfError(GetMediaDataRefCount(media, &refs));
    for (int16_t r = 1; r <= refs; ++r) {
      Handle ref = nullptr;
      OSType type = 0;
      FailIfError(GetMediaDataRef(media, r, &ref, &type, nullptr));
      // The reference handle is ours to dispose; the owner does so on each continue and on a
      // throw.
      std::unique_ptr<std::remove_pointer_t<Handle>, void (*)(Handle)> owned(ref, DisposeHandle);
      // Only alias references can name a file. The handle references that AddPixMapFrameToMovie
      // makes are passed over here.
      if (type != rAliasType || !ref || GetHandleSize(ref) == 0) continue;
      FSSpec target;
      Boolean changed = false;
      // A file that cannot be found is no file of the movie's.
      if (ResolveAlias(nullptr, ref, &target, &changed) != noErr) continue;
      const std::string path = FSSpecPath(target);
      // Two tracks that play from one file give a single entry.
      if (path.empty() || std::find(paths.begin(), paths.end(), path) != paths.end()) continue;
      paths.push_back(path);
      if (specs) specs->AddSpec(target);
    }
  }
  return paths;
}

void ConvertMovieSound(Movie movie, Handle out, const SoundDescription* format) {
  const MovieTime duration = GetMovieDuration(movie);
  FailMoviesError();
  // A movie without duration is no error, and the output handle is left as it came.
  if (duration == 0) return;
  SoundDescription desc{};
  desc.descSize = int32_t(sizeof(SoundDescription));
  desc.dataFormat = k8BitOffsetBinaryFormat;
  desc.numChannels = 2;
  desc.sampleSize = 16;
  // Only channels, sample size and rate come from the caller's format; its data format is not
  // taken over.
  if (format) {
    desc.numChannels = format->numChannels;
    desc.sampleSize = format->sampleSize;
    desc.sampleRate = format->sampleRate;
  }
  // Covers both a missing format and one whose rate is 0.
  if (desc.sampleRate == 0) desc.sampleRate = ProjectSoundRate();
  auto descHandle = std::unique_ptr<std::remove_pointer_t<Handle>, void (*)(Handle)>(
      NewHandle(sizeof desc), DisposeHandle);
  FailIfNull(descHandle.get());
  std::memcpy(*descHandle, &desc, sizeof desc);
  // Declared after the description handle, so the component is closed before that handle is
  // disposed.
  SoundComponent exporter(MovieExportType, SoundExportSubType, SoundComponentManufacturer);
  FailIfError(MovieExportSetSampleDescription(
      exporter.ci, reinterpret_cast<SampleDescriptionHandle>(descHandle.get()), SoundMediaType));
  // No single track is named, so the export covers the movie from 0 to its full duration.
  FailIfError(MovieExportToHandle(exporter.ci, out, movie, nullptr, 0, duration));
}

// Puts the sound into a new track at the given time, parallel to what is there. The track, the
// added duration and the flags the importer reports are dropped.
void ImportSoundFileToMovie(Handle sound, Movie movie, MovieTime atTime) {
  SoundComponent importer(MovieImportType, SoundExportSubType, SoundComponentManufacturer);
  Track used = nullptr;
  MovieTime added = 0;
  long outFlags = 0;
  FailIfError(MovieImportHandle(importer.ci, sound, movie, nullptr, &used, atTime, &added,
                                movieImportCreateTrack | movieImportInParallel, &outFlags));
  FailMoviesError();
}

void ImportSoundFileToMovie(const FSSpec& file, Movie movie, MovieTime atTime) {
  SoundComponent importer(MovieImportType, SoundExportSubType, SoundComponentManufacturer);
  Track used = nullptr;
  MovieTime added = 0;
  long outFlags = 0;
  FailIfError(MovieImportFile(importer.ci, &file, movie, nullptr, &used, atTime, &added,
                              movieImportCreateTrack | movieImportInParallel, &outFlags));
  FailMoviesError();
}

// Each output pointer may be null. Those given are cleared first, so after a failure they hold
// zeros and, for the description, only its size.
OSErr ParseSoundHeader(const uint8_t* bytes, size_t size, SoundDescription* desc,
                       long* dataOffset, long* frameCount, long* frameSize) {
  if (desc) {
    *desc = SoundDescription{};
    desc->descSize = int32_t(sizeof(SoundDescription));
  }
  if (dataOffset) *dataOffset = 0;
  if (frameCount) *frameCount = 0;
  if (frameSize) *frameSize = 0;
  if (!bytes) return paramErr;
  // Every offset and count is checked against the bytes there are.
  movie::SoundHeaderInfo info;
  const OSErr err = movie::ParseSoundResource(bytes, size, &info);
  if (err != noErr) {
    // A header form we do not know is the caller's to hear of as such.
    long at = 0;
    // The encode byte sits 20 bytes into the header, so 21 bytes must be there before it is read.
    // An unknown value turns badFormat into paramErr; a known one keeps the first error.
    if (err == badFormat && movie::SoundHeaderOffset(bytes, size, &at) == noErr &&
        size_t(at) + 21 <= size) {
      const uint8_t encode = bytes[at + 20];
      if (encode != stdSH && encode != extSH && encode != cmpSH) return paramErr;
    }
    return err;
  }
  // Frames of uncompressed sound, packets of compressed sound: never more
  // than the bytes after the header hold, whatever the header says.
  uint64_t unitBytes = info.bytesPerFrame;
  uint64_t units = info.numFrames;
  // A frame size of 0 marks compressed sound, which is counted in packets instead.
  if (!unitBytes) {
    uint32_t framesPerPacket = 0, bytesPerPacket = 0;
    if (!movie::CompressedPacketSize(info.format, &framesPerPacket, &bytesPerPacket))
      return badFormat;
    unitBytes = uint64_t(bytesPerPacket) * uint64_t(info.numChannels);
    // Only whole packets count. With 64 frames and 34 bytes a packet, 1000 stereo frames give 68
    // bytes a unit and 15 units.
    units = info.numFrames / framesPerPacket;
  }
  // If the header claims 1000 frames of 4 bytes but only 2000 bytes follow, the count becomes 500.
  units = std::min<uint64_t>(units, info.dataBytes / unitBytes);
  if (desc) movie::SoundDescriptionFromHeader(info, desc);
  if (dataOffset) *dataOffset = long(info.dataOffset);
  if (frameCount) *frameCount = long(units);
  // For compressed sound this is the size of one packet over all channels, matching the unit of
  // frameCount.
  if (frameSize) *frameSize = long(unitBytes);
  return noErr;
}

OSErr ParseSoundHeader(Handle sound, SoundDescription* desc, long* dataOffset, long* frameCount,
                       long* frameSize) {
  // A null or emptied handle still goes through the byte version, so the outputs are cleared and
  // the answer is paramErr.
  if (!sound || !*sound) return ParseSoundHeader(nullptr, 0, desc, dataOffset, frameCount, frameSize);
  return ParseSoundHeader(reinterpret_cast<const uint8_t*>(*sound), size_t(GetHandleSize(sound)),
                          desc, dataOffset, frameCount, frameSize);
}
