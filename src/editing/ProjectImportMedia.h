#pragma once
// What the import of the project editor asks of the media engine's movies
// beyond what every kind of media answers: the checks of a movie's rate,
// conforming it to another rate, its audio settings, and the files it plays
// from. Media that is no movie of the engine answers "nothing to check".
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/TimeValue.h"

class NLDigitalData;

namespace projectimport {

// A movie of the media engine (a movie file, not a placeholder).
bool IsEngineMovie(NLDigitalData& data);
// Whether it has pictures (a video track).
bool MovieHasVideo(NLDigitalData& movie);
// The movie's time scales are those of the rate.
bool MovieMatchesRate(NLDigitalData& movie, const EditRate& rate);
// How many video samples last other than one frame of the rate.
int32_t CountOffFrameDurations(NLDigitalData& movie, const EditRate& rate);
// Whether its pictures were recorded at the rate, however their time is
// counted (29.97 at 2997, at 30000 or at 600 in frames of 20 and 21 units).
bool VideoFramesMatchRate(NLDigitalData& movie, const EditRate& rate);
// Whether its pictures are of the other TV standard than the rate's: 25
// frames a second against 29.97, or the other way round.
bool VideoFramesOfOtherStandard(NLDigitalData& movie, const EditRate& rate);
// Makes the movie play at the rate, in memory only; with adjustVideo its
// video samples are retimed to frames of the rate.
void ConformMovieRate(NLDigitalData& movie, const EditRate& rate, bool adjustVideo);
// The audio settings word stored in the movie; false when it has none.
bool GetAudioSettings(NLDigitalData& movie, int32_t* value);
// The media files the movie plays from: its own file and the files its
// tracks refer to, each once.
std::vector<std::string> MediaFilesOf(NLDigitalData& movie);

}  // namespace projectimport
