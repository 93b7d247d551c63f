#pragma once
// Small movie services the windows share: a movie's drawing state saved
// around an operation that changes it, and a component found by its name.
#include <string>

#include "movie/Movies.h"
#include "toolbox/ComponentRegistry.h"

struct SMovieState {
  Boolean active = false;
  MovieTime segmentStart = 0;
  MovieTime segmentDuration = 0;
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;

  // Each movie call is checked; a failure is thrown (CTCLException).
  void Save(Movie movie);
  // The graphics world only when asked, then the active flag and segment.
  void Restore(Movie movie, bool restoreGWorld);
};

// The first component matching `description` whose name is `name`; null
// when none is.
Component FindComponentByName(const std::string& name, const ComponentDescription& description);
