// Raw DV stream files come from cameras, decks and other programs: whatever
// bytes such a file holds, it is refused with a result code or opens as a
// movie whose every sample, sound and timecode reads without reading past
// the file, and that writes out and reads back. The reads of one frame's
// packs and sound must stay inside the bytes they are given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "movie/DVStreams.h"
#include "movie/DataFiles.h"
#include "movie/Movies.h"
#include "movie/TimeCodeMedia.h"

namespace {

void Exercise(Movie m) {
  Handle h = NewHandle(0);
  for (long i = 1; i <= GetMovieTrackCount(m); ++i) {
    Media md = GetTrackMedia(GetMovieIndTrack(m, i));
    for (MovieTime t = 0; t < GetMediaDuration(md);) {
      long size = 0, count = 0;
      MovieTime duration = 0;
      if (GetMediaSample(md, h, 0, &size, t, nullptr, &duration, nullptr, nullptr, 0, &count,
                         nullptr) != noErr ||
          count <= 0 || duration <= 0)
        break;
      t += MovieTime(count) * duration;
    }
    long number = 0;
    TCGetTimeCodeAtTime(GetMediaHandler(md), 0, &number, nullptr, nullptr, nullptr);
  }
  if (PutMovieIntoHandle(m, h) == noErr) {
    Movie back = nullptr;
    if (NewMovieFromHandle(&back, h, newMovieDontResolveDataRefs, nullptr) != noErr || !back)
      __builtin_trap();
    DisposeMovie(back);
  }
  DisposeHandle(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One frame's packs and sound, from exactly the bytes there are.
  for (bool pal : {false, true}) {
    bool which = false;
    movie::IsDVFrameStart(data, size, &which);
    movie::DVFrameSound sound;
    movie::ReadDVFrameSound(data, size, pal, &sound);
    uint8_t hmsf[4];
    bool drop = false;
    movie::ReadDVFrameTimecode(data, size, pal, hmsf, &drop);
    std::vector<uint8_t> pcm(4 * 2048);
    movie::DecodeDVFrameSound(data, size, pal, pcm.data(), 2048);
  }

  // The bytes as a stream file.
  static const std::string path = "/tmp/montaq-fuzz-" + std::to_string(getpid()) + ".dv";
  movie::ForgetDataFile(path);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  FSSpec spec;
  int16_t ref = 0;
  if (PathToFSSpec(path, &spec) == noErr && OpenMovieFile(&spec, &ref, fsRdPerm) == noErr) {
    Movie m = nullptr;
    int16_t id = 0;
    if (NewMovieFromFile(&m, ref, &id, nullptr, 0, nullptr) == noErr && m) {
      Exercise(m);
      DisposeMovie(m);
    }
    CloseMovieFile(ref);
  }
  movie::ForgetDataFile(path);
  return 0;
}
