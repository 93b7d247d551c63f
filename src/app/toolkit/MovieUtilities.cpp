/*
 * Saves and restores a movie's graphics world, active flag and active segment, and walks the
 * registered components to match one by name. Restore expects an earlier Save on the same object,
 * and a check that throws leaves the remaining parts unrestored.
 */
#include "app/toolkit/MovieUtilities.h"

#include <algorithm>
#include <cstring>

#include "foundation/Failure.h"
#include "toolbox/Memory.h"

void SMovieState::Save(Movie movie) {
  GetMovieGWorld(movie, &port, &device);
  FailMoviesError();
  active = GetMovieActive(movie);
  FailMoviesError();
  GetMovieActiveSegment(movie, &segmentStart, &segmentDuration);
  FailMoviesError();
}

void SMovieState::Restore(Movie movie, bool restoreGWorld) {
  if (restoreGWorld) {
    SetMovieGWorld(movie, port, device);
    FailMoviesError();
  }
  SetMovieActive(movie, active);
  FailMoviesError();
  SetMovieActiveSegment(movie, segmentStart, segmentDuration);
  FailMoviesError();
}

Component FindComponentByName(const std::string& name, const ComponentDescription& description) {
  // One handle serves all candidates; each query refills it, so the name is copied to a string
  // before comparing.
  Handle text = NewHandle(0);
  Component found = nullptr;
  for (Component c = FindNextComponent(nullptr, &description); c != nullptr;
       c = FindNextComponent(c, &description)) {
    ComponentDescription info;
    if (GetComponentInfo(c, &info, text, nullptr, nullptr) != 0) continue;
    const Size size = GetHandleSize(text);
    // An empty handle has no length byte, and `size - 1` below would go negative.
    if (size < 1) continue;
    const auto* bytes = reinterpret_cast<const unsigned char*>(*text);
    // A length-prefixed name; the length byte never reaches past the handle.
    const size_t length = std::min<size_t>(bytes[0], size_t(size - 1));
    if (name == std::string(reinterpret_cast<const char*>(bytes + 1), length)) {
      found = c;
      break;
    }
  }
  DisposeHandle(text);
  return found;
}
