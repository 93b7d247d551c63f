/*
 * Answers rate, audio and file questions about imported media by asking the engine movie behind
 * it. Most checks first go through MovieOf, and media it turns down gets a neutral answer: the
 * rate matches, no odd frames, no other standard, no audio settings. VideoFramesMatchRate is the
 * exception in tone, since there the neutral answer is false. Only ConformMovieRate changes the
 * movie.
 */
#include "editing/ProjectImportMedia.h"

#include <algorithm>
#include <cmath>

#include "media/movie/MovieUtilities.h"
#include "media/movie/NLQTMovie.h"
#include "model/ModelServices.h"
#include "model/NLDigitalData.h"
#include "toolbox/FileSpec.h"

namespace projectimport {

namespace {

NLQTMovie* MovieOf(NLDigitalData& data) {
  auto* movie = dynamic_cast<NLQTMovie*>(&data);
  return movie && movie->GetMovie() && !movie->IsPlaceholder() ? movie : nullptr;
}

}  // namespace

bool IsEngineMovie(NLDigitalData& data) { return MovieOf(data) != nullptr; }

bool MovieHasVideo(NLDigitalData& movie) { return movie.HasPicture() > 0; }

bool MovieMatchesRate(NLDigitalData& movie, const EditRate& rate) {
  NLQTMovie* qt = MovieOf(movie);
  // The leading :: picks the global utility; the bare name would find this namespace's own
  // function first.
  return !qt || ::MovieMatchesRate(qt->GetMovie(), rate.numerator, rate.denominator);
}

int32_t CountOffFrameDurations(NLDigitalData& movie, const EditRate& rate) {
  NLQTMovie* qt = MovieOf(movie);
  return qt ? int32_t(MeasureVideoFrameDurations(qt->GetMovie(), rate.numerator,
                                                 rate.denominator))
            : 0;
}

bool VideoFramesMatchRate(NLDigitalData& movie, const EditRate& rate) {
  NLQTMovie* qt = MovieOf(movie);
  if (!qt || rate.numerator <= 0 || rate.denominator <= 0) return false;
  const EditRate frames = qt->GetVideoFrameRate();
  if (frames.numerator <= 0) return false;
  // The rate in the form the movie gives its own: NTSC as 2997/100, the
  // others as a frame duration at 600.
  const EditRate wanted =
      rate.numerator == 2997
          ? EditRate{2997, 100}
          : EditRate{600, int32_t((int64_t(600) * rate.denominator + rate.numerator / 2) / rate.numerator)};
  // Numerator and denominator are compared as they stand, not as a ratio, so the rate must be
  // converted first: 25/1 gives (600 + 12) / 25 = 24, hence 600/24.
  return frames.numerator == wanted.numerator && frames.denominator == wanted.denominator;
}

bool VideoFramesOfOtherStandard(NLDigitalData& movie, const EditRate& rate) {
  NLQTMovie* qt = MovieOf(movie);
  if (!qt || rate.numerator <= 0 || rate.denominator <= 0) return false;
  const EditRate frames = qt->GetVideoFrameRate();
  if (frames.numerator <= 0 || frames.denominator <= 0) return false;
  // 1 for 25 frames a second, 2 for 29.97, 0 for anything else. 2997/100 falls within the 0.01
  // tolerance of 30000/1001, while 30/1 is 0.03 away and gives 0, which never counts as a
  // mismatch.
  auto standard = [](const EditRate& r) {
    const double fps = double(r.numerator) / r.denominator;
    return std::fabs(fps - 25) < 0.01 ? 1 : std::fabs(fps - 30000.0 / 1001) < 0.01 ? 2 : 0;
  };
  const int movieStandard = standard(frames), projectStandard = standard(rate);
  return movieStandard && projectStandard && movieStandard != projectStandard;
}

void ConformMovieRate(NLDigitalData& movie, const EditRate& rate, bool adjustVideo) {
  // SetFrameRate of the engine movie takes a non-const pointer, so it gets a copy and the caller's
  // rate stays untouched.
  EditRate wanted = rate;
  if (NLQTMovie* qt = MovieOf(movie))
    qt->SetFrameRate(&wanted, adjustVideo);
  else
    movie.SetFrameRate(rate);
}

bool GetAudioSettings(NLDigitalData& movie, int32_t* value) {
  NLQTMovie* qt = MovieOf(movie);
  return qt && qt->GetAsetUserData(value);
}

std::vector<std::string> MediaFilesOf(NLDigitalData& movie) {
  std::vector<std::string> files;
  auto add = [&](const std::string& path) {
    if (!path.empty() && std::find(files.begin(), files.end(), path) == files.end())
      files.push_back(path);
  };
  // Casts directly instead of using MovieOf, so a placeholder still lists its own file. name[0] is
  // the length byte of the name; zero means no file.
  if (auto* qt = dynamic_cast<NLQTMovie*>(&movie); qt && qt->GetFileSpec().name[0] > 0)
    add(FSSpecPath(qt->GetFileSpec()));
  for (const std::string& path : MediaEngine().AliasDataRefPaths(movie)) add(path);
  return files;
}

}  // namespace projectimport
