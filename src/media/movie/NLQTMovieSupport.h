#pragma once
// Small pieces the movie wrapper's sources share: an owned handle, rate
// conversion of counts, and data-reference walks.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "media/movie/MovieCalls.h"
#include "media/movie/MovieUtilities.h"

namespace qtmovie {

constexpr OSType kAsetUserDataType = FOUR_CHAR("aset");
constexpr OSType kNameUserDataType = FOUR_CHAR("name");

// A handle disposed of when it goes.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(Handle h) : h_(h) {}
  ~OwnedHandle() { DisposeHandle(h_); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  Handle get() const { return h_; }
  Handle* out() { return &h_; }
  Handle release() {
    Handle h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  Handle h_ = nullptr;
};

// A sum or difference of counts held to what 32 bits can hold (movies
// from files may carry any times).
inline int32_t Clamp32(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A count at one rate expressed at another, rounded to the nearest unit.
int32_t ConvertCount(int32_t count, const EditRate& from, const EditRate& to);

// The paths of the movie's alias data references, track by track, in order
// (the path the alias resolves to, else the path it records).
std::vector<std::string> AliasPathsOf(Movie movie);
// Whether a medium of the movie keeps its data in the movie's own file.
bool HasSelfReference(Movie movie);

}  // namespace qtmovie
