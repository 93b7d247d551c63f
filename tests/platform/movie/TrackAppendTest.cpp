// A track built front to back, one segment of another movie at a time, as
// the composition movie builds its tracks: every segment lands where it was
// put, and the track's duration stays right through appends, gaps and every
// later change of its edit list.
#include <gtest/gtest.h>

#include "MovieTestSupport.h"

using namespace movietest;

namespace {

// An in-file movie of `count` 16-byte frames of 20 units (scale 600), frame
// i holding the byte first + i.
Movie Source(const Scratch& s, const std::string& name, int count, int first) {
  const FSSpec spec = s.Spec(name);
  int16_t ref = 0;
  Movie m = nullptr;
  EXPECT_EQ(CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile, &ref, &m), noErr);
  Track t = NewMovieTrack(m, 8 << 16, 8 << 16, 0);
  Media md = NewTrackMedia(t, VideoMediaType, 600, nullptr, 0);
  ImageDescriptionHandle id = NewImageDescription(FOUR_CHAR("raw "), 8, 8);
  BeginMediaEdits(md);
  for (int i = 0; i < count; ++i) {
    Handle h = HandleOf(std::vector<uint8_t>(16, uint8_t(first + i)));
    AddMediaSample(md, h, 0, 16, 20, reinterpret_cast<SampleDescriptionHandle>(id), 1, 0, nullptr);
    DisposeHandle(h);
  }
  EndMediaEdits(md);
  InsertMediaIntoTrack(t, 0, 0, count * 20, fixed1);
  CloseMovieFile(ref);
  DisposeHandle(reinterpret_cast<Handle>(id));
  return m;
}

TEST(TrackAppend, SegmentsAndGapsLandWhereTheyArePut) {
  Scratch s;
  Movie a = Source(s, "a.mov", 50, 1);
  Movie b = Source(s, "b.mov", 50, 101);
  Track ta = GetMovieIndTrack(a, 1), tb = GetMovieIndTrack(b, 1);
  Movie m = NewMovie(0);
  Track t = NewMovieTrack(m, 8 << 16, 8 << 16, 0);
  NewTrackMedia(t, VideoMediaType, 600, nullptr, 0);

  // 200 frames: two of a, a gap of one, two of b, ...
  std::vector<int> expected;
  TimeValue at = 0;
  for (int k = 0; k < 40; ++k) {
    ASSERT_EQ(InsertTrackSegment(ta, t, (k % 20) * 40, 40, at), noErr);
    at += 40 + 20;  // a frame of empty time before b
    ASSERT_EQ(InsertTrackSegment(tb, t, (k % 20) * 40, 40, at), noErr);
    at += 40;
    ASSERT_EQ(GetTrackDuration(t), at) << k;
    for (int f : {1 + 2 * (k % 20), 2 + 2 * (k % 20), 0, 101 + 2 * (k % 20), 102 + 2 * (k % 20)})
      expected.push_back(f);
  }
  for (size_t f = 0; f < expected.size(); ++f)
    ASSERT_EQ(FrameAt(t, TimeValue(f * 20 + 10)), expected[f]) << f;

  // Each change of the list after the appends is seen in the duration.
  struct Change {
    const char* name;
    std::function<void()> make;
    TimeValue duration;
  };
  MovieEditState state = NewMovieEditState(m);
  const Change changes[] = {
      {"insert in the middle", [&] { InsertTrackSegment(ta, t, 0, 100, 1000); }, 4100},
      {"delete", [&] { DeleteTrackSegment(t, 0, 600); }, 3500},
      {"empty time", [&] { InsertEmptyTrackSegment(t, 20, 40); }, 3540},
      {"scale", [&] { ScaleTrackSegment(t, 0, 3540, 1770); }, 1770},
      {"offset", [&] { SetTrackOffset(t, 30); }, 1800},
      {"time scale", [&] { SetMovieTimeScale(m, 1200); }, 3600},
      {"edit state", [&] { UseMovieEditState(m, state); }, 4000},
      // 40 units of a 600 source are 80 of the movie's 1200.
      {"append again", [&] { InsertTrackSegment(ta, t, 0, 40, 4000); }, 4080},
  };
  for (const Change& c : changes) {
    c.make();
    EXPECT_EQ(GetTrackDuration(t), c.duration) << c.name;
  }
  DisposeMovieEditState(state);
  DisposeMovie(m);
  DisposeMovie(a);
  DisposeMovie(b);
}

}  // namespace
