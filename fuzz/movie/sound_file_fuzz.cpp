// Sound files come from anywhere a user imports them: any bytes must be
// refused with a result code or imported, a piece at a time, into a track
// whose mix then exports. The decoder hands its pieces to our conversion
// and writer, which must never read past a piece, whatever the file says
// about its rate, channels or sample layout.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "movie/Movies.h"
#include "movie/SoundExport.h"
#include "movie/SoundImport.h"

namespace {

// The bytes as a file, as the importer reads them: one per process.
const std::string& FilePath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/sound_file_fuzz-" + std::to_string(getpid());
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FilePath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;
  Movie movie = NewMovie(0);
  Track track = nullptr;
  MovieTime added = 0;
  if (movie::ImportSoundFile(path, movie, nullptr, &track, 0, &added) == noErr) {
    // Into the track it made, once more, at its end: converted to its rate.
    movie::ImportSoundFile(path, movie, track, nullptr, added, nullptr);
    Handle out = NewHandle(0);
    movie::ExportMovieSoundToHandle(movie, nullptr, 0, -1,
                                    movie::SoundExportFormat{22050u << 16, 16, 1}, out);
    DisposeHandle(out);
  }
  DisposeMovie(movie);
  movie::ReleaseImportedSoundData();
  std::remove(path.c_str());
  return 0;
}
