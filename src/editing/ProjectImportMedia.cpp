#include "editing/ProjectImportMedia.h"

#include <algorithm>

#include "model/ModelServices.h"
#include "model/NLDigitalData.h"

namespace projectimport {

bool IsEngineMovie(NLDigitalData& data) { return false; }

bool MovieHasVideo(NLDigitalData& movie) { return movie.HasMediaOfKind(1); }

bool MovieMatchesRate(NLDigitalData& movie, const EditRate& rate) { return true; }

int32_t CountOffFrameDurations(NLDigitalData& movie, const EditRate& rate) { return 0; }

void ConformMovieRate(NLDigitalData& movie, const EditRate& rate, bool adjustVideo) {
  movie.SetFrameRate(rate);
}

bool GetAudioSettings(NLDigitalData& movie, int32_t* value) { return false; }

std::vector<std::string> MediaFilesOf(NLDigitalData& movie) {
  std::vector<std::string> files;
  for (const std::string& path : MediaEngine().AliasDataRefPaths(movie))
    if (!path.empty() && std::find(files.begin(), files.end(), path) == files.end())
      files.push_back(path);
  return files;
}

}  // namespace projectimport
