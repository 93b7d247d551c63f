#pragma once
// What the property sheet reads from a clip's movie: the size of its media
// data, its creation time, its frame and one record per track. Kept apart
// from the model's headers, whose names clash with the movie layer's.
#include <cstdint>
#include <vector>

#include "app/project/ClipProperties.h"

struct MovieRecord;

struct ClipMovieFacts {
  int64_t dataBytes = 0;
  uint32_t creationTime = 0;  // seconds since 1904; 0: none
  int width = 0;
  int height = 0;
  std::vector<TrackInfo> tracks;
};

// Reads the facts of the movie; false when the movie layer failed (its
// error in `error`), and the facts are then not to be shown.
bool ReadClipMovieFacts(MovieRecord* movie, ClipMovieFacts* facts, long* error);

// Plays the whole movie out to the DV deck; answers the output's error
// (0 when done, 1 when the user stopped it).
long PlayMovieOutToDV(MovieRecord* movie);
