// The hour-long movie of the import benchmark, made by our movie layer
// without encoding an hour: its samples refer to the frames and sound of a
// short movie over and over. (A file of its own: the movie layer's time
// values are not the model's.)
#include <string>
#include <utility>
#include <vector>

#include "movie/Movies.h"
#include "toolbox/Alias.h"

namespace importbench {

// A movie of `frames` pictures whose samples all lie in `source`: each
// picture one of its DV frames in turn, the sound its sound chunks in turn.
bool MakeReferenceMovie(const std::string& source, const std::string& path, int frames) {
  FSSpec sourceSpec, spec;
  PathToFSSpec(source, &sourceSpec);
  PathToFSSpec(path, &spec);
  int16_t sourceRef = 0;
  Movie in = nullptr;
  if (OpenMovieFile(&sourceSpec, &sourceRef, fsRdPerm) != noErr ||
      NewMovieFromFile(&in, sourceRef, nullptr, nullptr, 0, nullptr) != noErr)
    return false;
  CloseMovieFile(sourceRef);
  Media inVideo = GetTrackMedia(GetMovieIndTrackType(in, 1, VideoMediaType, movieTrackMediaType));
  Media inSound = GetTrackMedia(GetMovieIndTrackType(in, 1, SoundMediaType, movieTrackMediaType));
  if (!inVideo || !inSound) return false;

  int16_t ref = 0;
  Movie out = nullptr;
  if (CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &out) !=
      noErr)
    return false;
  SetMovieTimeScale(out, 2997);
  AliasHandle alias = nullptr;
  if (NewAliasMinimal(&sourceSpec, &alias) != noErr) return false;

  // Pictures: one frame of the short movie after the other, timed as our
  // capture times NTSC DV (a frame lasts 100 at 2997).
  Track video = NewMovieTrack(out, 720 << 16, 480 << 16, kNoVolume);
  Media outVideo =
      NewTrackMedia(video, VideoMediaType, 2997, reinterpret_cast<Handle>(alias), rAliasType);
  auto description = reinterpret_cast<SampleDescriptionHandle>(NewHandle(0));
  MovieTime frameDuration = 0;
  std::vector<std::pair<long, long>> pictures;
  for (long n = 1; n <= GetMediaSampleCount(inVideo); ++n) {
    MovieTime time = 0;
    SampleNumToMediaTime(inVideo, n, &time, &frameDuration);
    long offset = 0, size = 0;
    GetMediaSampleReference(inVideo, &offset, &size, time, nullptr, nullptr,
                            n == 1 ? description : nullptr, nullptr, 1, nullptr, nullptr);
    pictures.emplace_back(offset, size);
  }
  BeginMediaEdits(outVideo);
  for (int i = 0; i < frames; ++i) {
    auto [offset, size] = pictures[size_t(i) % pictures.size()];
    AddMediaSampleReference(outVideo, offset, unsigned(size), 100,
                            i == 0 ? description : nullptr, 1, 0, nullptr);
  }
  EndMediaEdits(outVideo);
  InsertMediaIntoTrack(video, 0, 0, GetMediaDuration(outVideo), fixed1);

  // Sound: the short movie's chunks in turn, as long as the pictures last.
  Track sound = NewMovieTrack(out, 0, 0, kFullVolume);
  Media outSound = NewTrackMedia(sound, SoundMediaType, GetMediaTimeScale(inSound),
                                 reinterpret_cast<Handle>(alias), rAliasType);
  auto soundDescription = reinterpret_cast<SampleDescriptionHandle>(NewHandle(0));
  struct Chunk {
    long offset, size, count;
  };
  std::vector<Chunk> chunks;
  for (MovieTime time = 0; time < GetMediaDuration(inSound);) {
    Chunk chunk{};
    GetMediaSampleReference(inSound, &chunk.offset, &chunk.size, time, nullptr, nullptr,
                            chunks.empty() ? soundDescription : nullptr, nullptr, 0, &chunk.count,
                            nullptr);
    if (chunk.count <= 0) break;
    chunks.push_back(chunk);
    time += MovieTime(chunk.count);
  }
  const int64_t soundWanted = int64_t(frames) * 100 * GetMediaTimeScale(inSound) / 2997;
  BeginMediaEdits(outSound);
  int64_t soundMade = 0;
  for (size_t i = 0; !chunks.empty() && soundMade < soundWanted; ++i) {
    const Chunk& c = chunks[i % chunks.size()];
    AddMediaSampleReference(outSound, c.offset, unsigned(c.size), 1,
                            i == 0 ? soundDescription : nullptr, c.count, 0, nullptr);
    soundMade += c.count;
  }
  EndMediaEdits(outSound);
  InsertMediaIntoTrack(sound, 0, 0, GetMediaDuration(outSound), fixed1);

  const bool ok = AddMovieResource(out, ref, nullptr, nullptr) == noErr;
  CloseMovieFile(ref);
  DisposeMovie(out);
  DisposeMovie(in);
  for (Handle h : {reinterpret_cast<Handle>(alias), reinterpret_cast<Handle>(description),
                   reinterpret_cast<Handle>(soundDescription)})
    DisposeHandle(h);
  MoviesResetForTests();
  return ok;
}

}  // namespace importbench

namespace importbench {
void ResetMovies() { MoviesResetForTests(); }
}  // namespace importbench
