#pragma once
// Movies made to order for the tests of the movie utilities: tracks of a
// media type with frames of given durations, kept in memory (in handles)
// or in files of a scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Failure.h"
#include "media/movie/MovieUtilities.h"
#include "support/MakeMedia.h"
#include "support/ReadMedia.h"
#include "support/TempFolder.h"

namespace movieutiltest {

constexpr OSType kRaw = FOUR_CHAR("raw ");

// What one track of a fixture holds: `frames` samples of `frameDuration`
// (media scale `scale`), frame i filled with the byte first + i, placed at
// movie time `offset`; listed frames are not sync samples.
struct TrackSpec {
  OSType type = VideoMediaType;
  int frames = 1;
  MovieTime frameDuration = 20;
  TimeScale scale = 600;
  MovieTime offset = 0;
  bool enabled = true;
  int first = 1;
  std::vector<int> notSync = {};
};

// Keeps the data handles of in-memory media alive for as long as the test.
class Store {
 public:
  ~Store() {
    for (Handle h : handles_) DisposeHandle(h);
  }
  // A 'hndl' data reference to a new handle; the reference handle is the
  // caller's.
  Handle NewRef() {
    Handle data = NewHandle(0);
    handles_.push_back(data);
    Handle ref = NewHandle(sizeof(Handle));
    std::memcpy(*ref, &data, sizeof data);
    return ref;
  }

 private:
  std::vector<Handle> handles_;
};

inline Handle DescriptionFor(const TrackSpec& spec) {
  if (spec.type == SoundMediaType) {
    Handle h = NewHandleClear(sizeof(SoundDescription));
    auto& d = *reinterpret_cast<SoundDescription*>(*h);
    d.descSize = sizeof(SoundDescription);
    d.dataFormat = FOUR_CHAR("twos");
    d.dataRefIndex = 1;
    d.numChannels = 1;
    d.sampleSize = 16;
    d.sampleRate = uint32_t(spec.scale) << 16;
    return h;
  }
  if (spec.type == TimeCodeMediaType) {
    Handle h = NewHandleClear(sizeof(TimeCodeDescription));
    auto& d = *reinterpret_cast<TimeCodeDescription*>(*h);
    d.descSize = sizeof(TimeCodeDescription);
    d.dataFormat = TimeCodeMediaType;
    d.dataRefIndex = 1;
    d.timeCodeDef.fTimeScale = spec.scale;
    d.timeCodeDef.frameDuration = spec.frameDuration;
    d.timeCodeDef.numFrames = uint8_t(spec.scale / spec.frameDuration);
    return h;
  }
  Handle h = NewHandleClear(sizeof(ImageDescription));
  auto& d = *reinterpret_cast<ImageDescription*>(*h);
  d.idSize = sizeof(ImageDescription);
  d.cType = kRaw;
  d.dataRefIndex = 1;
  d.width = 8;
  d.height = 8;
  d.hRes = d.vRes = 0x00480000;
  d.frameCount = 1;
  d.depth = 24;
  d.clutID = -1;
  return h;
}

// Adds the track the description asks for; its samples go into a handle of `store`
// (or into the movie's file when store is null).
inline Track AddTrack(Movie movie, const TrackSpec& spec, Store* store) {
  const bool visual = spec.type == VideoMediaType;
  Track t = NewMovieTrack(movie, visual ? 8 << 16 : 0, visual ? 8 << 16 : 0,
                          spec.type == SoundMediaType ? kFullVolume : 0);
  Handle ref = store ? store->NewRef() : nullptr;
  Media md = NewTrackMedia(t, spec.type, spec.scale, ref, store ? HandleDataHandlerSubType : 0);
  if (ref) DisposeHandle(ref);
  EXPECT_NE(md, nullptr);
  Handle desc = DescriptionFor(spec);
  BeginMediaEdits(md);
  const size_t size = spec.type == SoundMediaType ? 2 * size_t(spec.frameDuration) : 16;
  for (int i = 0; i < spec.frames; ++i) {
    std::vector<uint8_t> bytes(size, uint8_t(spec.first + i));
    Handle h = nullptr;
    PtrToHand(bytes.data(), &h, Size(bytes.size()));
    const bool sync =
        std::find(spec.notSync.begin(), spec.notSync.end(), i) == spec.notSync.end();
    // Sound: one sample per frame of the rate, frameDuration of them.
    const bool sound = spec.type == SoundMediaType;
    EXPECT_EQ(AddMediaSample(md, h, 0, (unsigned long)size, sound ? 1 : spec.frameDuration,
                             reinterpret_cast<SampleDescriptionHandle>(desc),
                             sound ? spec.frameDuration : 1, sync ? 0 : mediaSampleNotSync,
                             nullptr),
              noErr);
    DisposeHandle(h);
  }
  EndMediaEdits(md);
  DisposeHandle(desc);
  EXPECT_EQ(InsertMediaIntoTrack(t, spec.offset, 0, GetMediaDuration(md), fixed1), noErr);
  SetTrackEnabled(t, spec.enabled);
  return t;
}

// A movie in memory (time scale 600) holding the tracks.
inline Movie MakeMovie(const std::vector<TrackSpec>& tracks, Store& store) {
  Movie m = NewMovie(0);
  for (const TrackSpec& spec : tracks) AddTrack(m, spec, &store);
  return m;
}

struct MovieDisposer {
  void operator()(Movie m) const {
    if (m) DisposeMovie(m);
  }
};
using OwnedMovie = std::unique_ptr<MovieRecord, MovieDisposer>;

// The media types of a movie's tracks, in order, as text ("vide soun").
inline std::string TrackTypes(Movie m) {
  std::string s;
  for (long i = 1; i <= GetMovieTrackCount(m); ++i) {
    const OSType t = GetTrackMediaType(GetMovieIndTrack(m, i));
    if (!s.empty()) s += ' ';
    for (int k = 3; k >= 0; --k) s += char((t >> (8 * k)) & 0xFF);
  }
  return s;
}

// The first byte of the video frame a movie shows at a time (its first
// video track that plays there); 0 for none.
inline int FrameAt(Movie m, MovieTime time) {
  for (long i = 1; i <= GetMovieTrackCount(m); ++i) {
    Track t = GetMovieIndTrack(m, i);
    if (GetTrackMediaType(t) != VideoMediaType) continue;
    const MovieTime mt = TrackTimeToMediaTime(time, t);
    if (mt < 0) continue;
    Handle h = NewHandle(0);
    const OSErr err = GetMediaSample(GetTrackMedia(t), h, 0, nullptr, mt, nullptr, nullptr,
                                     nullptr, nullptr, 1, nullptr, nullptr);
    const int v = err == noErr && GetHandleSize(h) > 0 ? uint8_t((*h)[0]) : -1;
    DisposeHandle(h);
    return v;
  }
  return 0;
}

// The error number a call fails with; 0 when it does not.
template <typename Fn>
long ErrorOf(Fn fn) {
  try {
    fn();
  } catch (const CTCLException& e) {
    return e.error;
  }
  return 0;
}

using testsupport::HaveTool;

}  // namespace movieutiltest
