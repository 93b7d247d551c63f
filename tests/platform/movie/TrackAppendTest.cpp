// A track built front to back, one segment of another movie at a time, as
// the composition movie builds its tracks: every segment lands where it was
// put, and the track's duration stays right through appends, gaps and every
// later change of its edit list.
#include <gtest/gtest.h>

#include <random>

#include "MovieTestSupport.h"
#include "movie/MovieModel.h"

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
  MovieTime at = 0;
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
    ASSERT_EQ(FrameAt(t, MovieTime(f * 20 + 10)), expected[f]) << f;

  // Each change of the list after the appends is seen in the duration.
  struct Change {
    const char* name;
    std::function<void()> make;
    MovieTime duration;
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

// Changes made in place where they cut (the track's list known tidy) give
// the very edit list that cutting the whole list apart and putting it back
// together gives: random inserts of segments and empty time, deletes and
// scales anywhere in a track of a 29.97 movie, each checked edit by edit.
TEST(TrackAppend, ChangesInPlaceGiveTheListsOfWholeListChanges) {
  Scratch s;
  Movie a = Source(s, "a.mov", 50, 1);
  Track source = GetMovieIndTrack(a, 1);
  Movie movies[2];
  Track tracks[2];
  for (int k = 0; k < 2; ++k) {
    movies[k] = NewMovie(0);
    SetMovieTimeScale(movies[k], 2997);
    tracks[k] = NewMovieTrack(movies[k], 8 << 16, 8 << 16, 0);
    NewTrackMedia(tracks[k], VideoMediaType, 600, nullptr, 0);
  }
  Track inPlace = tracks[0], whole = tracks[1];
  std::mt19937 random(45);
  auto below = [&](int64_t n) { return n > 0 ? int64_t(random() % uint64_t(n)) : 0; };
  for (int step = 0; step < 600; ++step) {
    const int64_t duration = GetTrackDuration(inPlace);
    const int kind = step < 40 ? 0 : int(random() % 4);
    const MovieTime at = MovieTime(below(duration + 100));
    const MovieTime start = MovieTime(below(duration)), length = MovieTime(1 + below(400));
    const MovieTime srcIn = MovieTime(below(900)), srcLength = MovieTime(1 + below(99));
    const MovieTime scaled = MovieTime(1 + below(2 * (std::min<int64_t>(length, duration - start) + 1)));
    for (Track t : {inPlace, whole}) {
      if (t == whole) t->tidyStamp = ~uint64_t{0};  // as a list read from a file
      switch (kind) {
        case 0:
          ASSERT_EQ(InsertTrackSegment(source, t, srcIn, srcLength, at), noErr);
          break;
        case 1:
          ASSERT_EQ(InsertEmptyTrackSegment(t, at, length), noErr);
          break;
        case 2:
          ASSERT_EQ(DeleteTrackSegment(t, start, length), noErr);
          break;
        case 3:
          if (duration > start) {
            ASSERT_EQ(ScaleTrackSegment(t, start, std::min<MovieTime>(length, duration - start),
                                        scaled),
                      noErr);
          }
          break;
      }
    }
    ASSERT_EQ(inPlace->edits.size(), whole->edits.size()) << "step " << step << " kind " << kind;
    for (size_t e = 0; e < whole->edits.size(); ++e) {
      ASSERT_EQ(inPlace->edits[e].duration, whole->edits[e].duration) << step << " " << e;
      ASSERT_EQ(inPlace->edits[e].mediaTime, whole->edits[e].mediaTime) << step << " " << e;
      ASSERT_EQ(inPlace->edits[e].rate, whole->edits[e].rate) << step << " " << e;
    }
    ASSERT_EQ(GetTrackDuration(inPlace), GetTrackDuration(whole)) << step;
    int64_t sum = 0;
    for (const movie::Edit& e : whole->edits) sum += e.duration;
    ASSERT_EQ(GetTrackDuration(inPlace), sum) << step;
  }
  EXPECT_GT(inPlace->edits.size(), 50u);
  for (Movie m : movies) DisposeMovie(m);
  DisposeMovie(a);
}

}  // namespace
