// Edit lists: inserting media and segments of other movies, deleting,
// scaling, empty time, time scale changes and edit states give exact
// sample-to-time mappings, which survive saving and reading back; the next
// interesting time finds samples, sync samples and edits.
#include <gtest/gtest.h>

#include <functional>

#include "MovieTestSupport.h"

using namespace movietest;

namespace {

constexpr OSType kRawCodec = FOUR_CHAR("raw ");

// A movie file whose one video track plays `count` frames of `duration`
// (media time scale `scale`), frame i showing the byte first + i; frames
// listed in notSync are not sync samples.
Movie FramesMovie(const Scratch& s, const std::string& name, int count, int first, TimeScale scale,
                  MovieTime duration, std::vector<int> notSync = {}) {
  const FSSpec spec = s.Spec(name);
  int16_t ref = 0;
  Movie m = nullptr;
  EXPECT_EQ(CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile, &ref, &m), noErr);
  SetMovieTimeScale(m, scale);
  Track t = NewMovieTrack(m, 8 << 16, 8 << 16, 0);
  Media md = NewTrackMedia(t, VideoMediaType, scale, nullptr, 0);
  ImageDescriptionHandle id = NewImageDescription(kRawCodec, 8, 8);
  BeginMediaEdits(md);
  for (int i = 0; i < count; ++i) {
    Handle h = HandleOf(std::vector<uint8_t>(16, uint8_t(first + i)));
    const bool sync = std::find(notSync.begin(), notSync.end(), i) == notSync.end();
    EXPECT_EQ(AddMediaSample(md, h, 0, 16, duration, reinterpret_cast<SampleDescriptionHandle>(id),
                             1, sync ? 0 : mediaSampleNotSync, nullptr),
              noErr);
    DisposeHandle(h);
  }
  EndMediaEdits(md);
  EXPECT_EQ(InsertMediaIntoTrack(t, 0, 0, count * duration, fixed1), noErr);
  EXPECT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
  CloseMovieFile(ref);
  DisposeHandle(reinterpret_cast<Handle>(id));
  return m;
}

Movie SaveAndReopen(const Scratch& s, Movie m, const std::string& name) {
  const FSSpec spec = s.Spec(name);
  int16_t ref = 0;
  EXPECT_EQ(
      CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile | createMovieFileDontCreateMovie,
                      &ref, nullptr),
      noErr);
  EXPECT_EQ(AddMovieResource(m, ref, nullptr, nullptr), noErr);
  CloseMovieFile(ref);
  EXPECT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), noErr);
  Movie back = nullptr;
  EXPECT_EQ(NewMovieFromFile(&back, ref, nullptr, nullptr, 0, nullptr), noErr);
  CloseMovieFile(ref);
  return back;
}

struct Probe {
  MovieTime time;
  int frame;  // 0: empty time
};

struct EditCase {
  const char* name;
  std::function<void(Track src, Track dst, Track src2997)> edit;
  MovieTime duration;
  std::vector<Probe> probes;
};

TEST(MovieEdits, EditsMapTrackTimeToTheRightSamplesBeforeAndAfterSaving) {
  Scratch s;
  // Source: ten frames (1..10) of 60 at 600. Destination: five frames
  // (11..15) of 60 at 600. A 2997 source: frames 21..25 of 100.
  Movie src = FramesMovie(s, "src.mov", 10, 1, 600, 60);
  Movie src2997 = FramesMovie(s, "ntsc.mov", 5, 21, 2997, 100);

  const std::vector<EditCase> cases = {
      {"media appended at the end",
       [](Track, Track d, Track) {
         ASSERT_EQ(InsertMediaIntoTrack(d, -1, 60, 120, fixed1), noErr);
       },
       420,
       {{0, 11}, {299, 15}, {300, 12}, {360, 13}, {419, 13}, {420, 0}}},
      {"media inserted inside an edit splits it",
       [](Track, Track d, Track) { ASSERT_EQ(InsertMediaIntoTrack(d, 90, 0, 60, fixed1), noErr); },
       360,
       {{60, 12}, {89, 12}, {90, 11}, {149, 11}, {150, 12}, {179, 12}, {180, 13}, {359, 15}}},
      {"a segment of another movie",
       [](Track sr, Track d, Track) { ASSERT_EQ(InsertTrackSegment(sr, d, 120, 180, 60), noErr); },
       480,
       {{0, 11}, {60, 3}, {120, 4}, {180, 5}, {239, 5}, {240, 12}, {479, 15}}},
      {"a segment of another movie starting inside a frame",
       [](Track sr, Track d, Track) { ASSERT_EQ(InsertTrackSegment(sr, d, 150, 60, 0), noErr); },
       360,
       {{0, 3}, {29, 3}, {30, 4}, {59, 4}, {60, 11}}},
      {"a segment of a movie of another time scale",
       [](Track, Track d, Track n) { ASSERT_EQ(InsertTrackSegment(n, d, 100, 200, 0), noErr); },
       340,
       {{0, 22}, {19, 22}, {21, 23}, {39, 23}, {41, 11}}},
      {"a segment of the same track",
       [](Track, Track d, Track) { ASSERT_EQ(InsertTrackSegment(d, d, 240, 60, 0), noErr); },
       360,
       {{0, 15}, {60, 11}, {359, 15}}},
      {"a segment deleted",
       [](Track, Track d, Track) { ASSERT_EQ(DeleteTrackSegment(d, 60, 120), noErr); },
       180,
       {{0, 11}, {59, 11}, {60, 14}, {120, 15}, {180, 0}}},
      {"a deletion past the end stops at the end",
       [](Track, Track d, Track) { ASSERT_EQ(DeleteTrackSegment(d, 240, 600), noErr); },
       240,
       {{239, 14}, {240, 0}}},
      {"empty time inserted",
       [](Track, Track d, Track) { ASSERT_EQ(InsertEmptyTrackSegment(d, 60, 30), noErr); },
       330,
       {{59, 11}, {60, 0}, {89, 0}, {90, 12}, {329, 15}}},
      {"media inserted past the end leaves empty time",
       [](Track, Track d, Track) { ASSERT_EQ(InsertMediaIntoTrack(d, 400, 0, 60, fixed1), noErr); },
       460,
       {{299, 15}, {300, 0}, {399, 0}, {400, 11}, {459, 11}}},
      {"a segment scaled to twice its length",
       [](Track, Track d, Track) { ASSERT_EQ(ScaleTrackSegment(d, 60, 120, 240), noErr); },
       420,
       {{59, 11}, {60, 12}, {179, 12}, {180, 13}, {299, 13}, {300, 14}, {419, 15}}},
      {"the whole track scaled to half",
       [](Track, Track d, Track) { ASSERT_EQ(ScaleTrackSegment(d, 0, 300, 150), noErr); },
       150,
       {{0, 11}, {29, 11}, {30, 12}, {60, 13}, {90, 14}, {120, 15}, {149, 15}}},
      {"the movie's time scale changed to 2997",
       [](Track, Track d, Track) { SetMovieTimeScale(GetTrackMovie(d), 2997); },
       1499,
       {{0, 11}, {299, 11}, {300, 12}, {600, 13}, {1498, 15}}},
      {"the movie scaled as a whole",
       [](Track, Track d, Track) {
         ASSERT_EQ(ScaleMovieSegment(GetTrackMovie(d), 0, 300, 600), noErr);
       },
       600,
       {{119, 11}, {120, 12}, {599, 15}}},
      {"a movie segment deleted",
       [](Track, Track d, Track) { ASSERT_EQ(DeleteMovieSegment(GetTrackMovie(d), 0, 90), noErr); },
       210,
       {{0, 12}, {29, 12}, {30, 13}, {209, 15}}},
  };

  int n = 0;
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Movie dst = FramesMovie(s, "dst" + std::to_string(n) + ".mov", 5, 11, 600, 60);
    Track d = GetMovieIndTrack(dst, 1);
    c.edit(GetMovieIndTrack(src, 1), d, GetMovieIndTrack(src2997, 1));
    EXPECT_EQ(GetTrackDuration(d), c.duration);
    for (const Probe& p : c.probes) EXPECT_EQ(FrameAt(d, p.time), p.frame) << "at " << p.time;

    Movie back = SaveAndReopen(s, dst, "saved" + std::to_string(n++) + ".mov");
    ASSERT_NE(back, nullptr);
    Track b = GetMovieIndTrack(back, 1);
    EXPECT_EQ(GetTrackDuration(b), c.duration);
    for (const Probe& p : c.probes)
      EXPECT_EQ(FrameAt(b, p.time), p.frame) << "saved, at " << p.time;
    DisposeMovie(back);
    DisposeMovie(dst);
  }
  DisposeMovie(src);
  DisposeMovie(src2997);
}

TEST(MovieEdits, CopiesOfASelectionAndEditStates) {
  Scratch s;
  Movie m = FramesMovie(s, "m.mov", 10, 1, 600, 60);
  Track t = GetMovieIndTrack(m, 1);
  Track sound = NewMovieTrack(m, 0, 0, kFullVolume);
  NewTrackMedia(sound, SoundMediaType, 48000, nullptr, 0);  // plays nothing: not copied

  SetMovieSelection(m, 90, 120);
  Movie copy = CopyMovieSelection(m);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(GetMovieTrackCount(copy), 1);
  Track c = GetMovieIndTrack(copy, 1);
  EXPECT_EQ(GetTrackDuration(c), 120);
  EXPECT_EQ(FrameAt(c, 0), 2);
  EXPECT_EQ(FrameAt(c, 30), 3);
  EXPECT_EQ(FrameAt(c, 119), 4);
  // The copy refers to the three frames it shows and to the same bytes.
  EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(c)), 3);
  EXPECT_EQ(GetMovieDataSize(m, 90, 120), 3 * 16);
  DisposeMovie(copy);

  MovieEditState before = NewMovieEditState(m);
  ASSERT_EQ(DeleteTrackSegment(t, 0, 300), noErr);
  EXPECT_EQ(GetTrackDuration(t), 300);
  EXPECT_EQ(FrameAt(t, 0), 6);
  ASSERT_EQ(UseMovieEditState(m, before), noErr);
  EXPECT_EQ(GetTrackDuration(t), 600);
  EXPECT_EQ(FrameAt(t, 0), 1);
  Movie other = NewMovie(0);
  EXPECT_EQ(UseMovieEditState(other, before), nonMatchingEditState);
  DisposeMovieEditState(before);
  DisposeMovie(other);
  DisposeMovie(m);
}

TEST(MovieEdits, ErrorsLeaveTheEditListAsItWas) {
  Scratch s;
  Movie m = FramesMovie(s, "m.mov", 5, 1, 600, 60);
  Track t = GetMovieIndTrack(m, 1);
  Movie other = FramesMovie(s, "o.mov", 5, 11, 600, 60);
  Track sound = NewMovieTrack(other, 0, 0, kFullVolume);
  NewTrackMedia(sound, SoundMediaType, 48000, nullptr, 0);
  Track bare = NewMovieTrack(other, 0, 0, 0);

  struct Case {
    const char* name;
    std::function<OSErr()> call;
    OSErr expected;
  } cases[] = {
      {"media past its end", [&] { return InsertMediaIntoTrack(t, 0, 250, 60, fixed1); },
       invalidDuration},
      {"a negative media time", [&] { return InsertMediaIntoTrack(t, 0, -1, 60, fixed1); },
       paramErr},
      {"a rate of zero", [&] { return InsertMediaIntoTrack(t, 0, 0, 60, 0); }, paramErr},
      {"media of another type", [&] { return InsertTrackSegment(sound, t, 0, 60, 0); },
       mediaTypesDontMatch},
      {"a track without media", [&] { return InsertTrackSegment(t, bare, 0, 60, 0); },
       invalidMedia},
      {"scaling past the end", [&] { return ScaleTrackSegment(t, 200, 200, 100); },
       invalidDuration},
      {"scaling to nothing", [&] { return ScaleTrackSegment(t, 0, 100, 0); }, paramErr},
      {"a negative start", [&] { return DeleteTrackSegment(t, -5, 10); }, paramErr},
      {"a segment in a scale of zero",
       [&] { return InsertTrackSegmentInScale(t, t, 0, 60, 0, 0); }, paramErr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.expected) << c.name;
    EXPECT_EQ(GetMoviesError(), c.expected) << c.name;
    EXPECT_EQ(GetTrackDuration(t), 300) << c.name;
    EXPECT_EQ(FrameAt(t, 120), 3) << c.name;
  }
  DisposeMovie(m);
  DisposeMovie(other);
}

TEST(MovieEdits, ASegmentCountedInAFinerScaleStartsAndEndsWhereItIsAsked) {
  Scratch s;
  // Sound-like media: one-unit samples at 48000 (sample i holds byte
  // 1 + i), 2016 of them (42 ms), then 480 more from the media's start,
  // in a movie counting milliseconds. Sample 1001 lies inside a unit.
  Movie src = FramesMovie(s, "src.mov", 2016, 1, 48000, 1);
  SetMovieTimeScale(src, 1000);
  Track sr = GetMovieIndTrack(src, 1);
  ASSERT_EQ(InsertMediaIntoTrack(sr, -1, 0, 480, fixed1), noErr);
  ASSERT_EQ(GetTrackDuration(sr), 52);
  auto byte = [](int sample) { return (1 + sample) % 256; };

  struct Case {
    const char* name;
    MovieTime in, length;
    TimeScale dstScale;
    MovieTime grows;
    std::vector<Probe> probes;  // in a destination at 48000
  } cases[] = {
      {"inside one edit", 1001, 500, 48000, 500,
       {{0, byte(1001)}, {499, byte(1500)}, {500, 11}}},
      {"across two edits", 2010, 10, 48000, 10,
       {{0, byte(2010)}, {5, byte(2015)}, {6, byte(0)}, {9, byte(3)}, {10, 11}}},
      {"into a coarser movie", 1001, 500, 2997, 31, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Movie dst = FramesMovie(s, "dst" + std::to_string(n++) + ".mov", 5, 11, c.dstScale, 1);
    Track d = GetMovieIndTrack(dst, 1);
    const MovieTime before = GetTrackDuration(d);
    ASSERT_EQ(InsertTrackSegmentInScale(sr, d, c.in, c.length, 48000, 0), noErr);
    EXPECT_EQ(GetTrackDuration(d) - before, c.grows);
    for (const Probe& p : c.probes) EXPECT_EQ(FrameAt(d, p.time), p.frame) << "at " << p.time;
    DisposeMovie(dst);
  }
  DisposeMovie(src);
}

// A piece cut inside an edit at 25 % starts at the media unit at or before
// the cut: the cut is moved back, within its reach and not before its
// edit, to where the media lies on a whole unit (or the least fraction past
// one).
TEST(MovieEdits, ACutAtAnotherRateIsMovedBackToAWholeUnitOfItsMedia) {
  Scratch s;
  Movie m = FramesMovie(s, "m.mov", 2000, 1, 48000, 1);
  Track t = GetMovieIndTrack(m, 1);
  ASSERT_EQ(ScaleTrackSegment(t, 0, 2000, 8000), noErr);
  ASSERT_EQ(InsertEmptyTrackSegment(t, 0, 10), noErr);  // the edit starts at 10
  struct Case {
    MovieTime in, reach, cut;
    MovieTime step = 1;
  } cases[] = {
      {1612, 1600, 1610},  // media 400.5: 400 two units back
      {1610, 1600, 1610},  // already whole
      {1613, 3, 1611},     // 400.75 with three in reach: 400.25 is the least
      {1613, 4, 1610},
      {1611, 1, 1611},      // nothing in reach
      {12, 100, 10},        // the edit's start, not the empty time before it
      {5, 100, 5},          // empty time
      {20000, 100, 20000},  // past the track
      // Only whole steps back: by threes 1610 (400); by twos 1611 (400.25,
      // the least of 1613, 1611, ..., 1603); by fours every cut lies at
      // .75, and the first stays.
      {1613, 12, 1610, 3},
      {1613, 12, 1611, 2},
      {1613, 12, 1613, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindWholeMediaCut(t, c.in, 48000, c.reach, c.step), c.cut)
        << c.in << " within " << c.reach << " by " << c.step;
  }
  DisposeMovie(m);
}

TEST(MovieEdits, NextInterestingTimes) {
  Scratch s;
  // Frames 11..15 of 60; 12, 14 and 15 are not sync samples. The track
  // plays them all, then 60 of empty time, then frames 12 and 13 again.
  Movie m = FramesMovie(s, "m.mov", 5, 11, 600, 60, {1, 3, 4});
  Track t = GetMovieIndTrack(m, 1);
  ASSERT_EQ(InsertMediaIntoTrack(t, 360, 60, 120, fixed1), noErr);
  // A sound track, which visual searches leave out.
  Track sound = NewMovieTrack(m, 0, 0, kFullVolume);
  Media sm = NewTrackMedia(sound, SoundMediaType, 600, nullptr, 0);
  SoundDescriptionHandle sd = NewSoundDescription(600, 1, 8);
  Handle pcm = HandleOf(std::vector<uint8_t>(10, 0x80));
  ASSERT_EQ(AddMediaSample(sm, pcm, 0, 10, 5, reinterpret_cast<SampleDescriptionHandle>(sd), 10, 0,
                           nullptr),
            noErr);
  ASSERT_EQ(InsertMediaIntoTrack(sound, 0, 0, 50, fixed1), noErr);

  constexpr int16_t kSample = nextTimeMediaSample, kSync = nextTimeSyncSample,
                    kEdit = nextTimeTrackEdit, kEdge = nextTimeEdgeOK;
  struct Case {
    int16_t flags;
    MovieTime time;
    Fixed rate;
    MovieTime expected;
    MovieTime duration;
  } cases[] = {
      {kSample, 0, fixed1, 60, 60},
      {kSample | kEdge, 0, fixed1, 0, 60},
      {kSample, 30, fixed1, 60, 60},
      {kSample, 250, fixed1, 360, 60},  // empty time shows no sample; the next edit does
      {kSync, 0, fixed1, 120, 60},
      {kSync, 130, fixed1, 420, 60},  // frame 13 inside the last edit
      {kSync | kEdge, 120, fixed1, 120, 60},
      {kEdit, 10, fixed1, 300, 60},
      {kEdit, 300, fixed1, 360, 120},
      {kSample, 480, fixed1, -1, 0},
      {kSample, 130, -fixed1, 120, 60},
      {kSample | kEdge, 120, -fixed1, 120, 60},
      {kSample, 470, -fixed1, 420, 60},
      {kSync, 400, -fixed1, 120, 60},
      {kSample, 0, -fixed1, -1, 0},
  };
  const OSType visual = VisualMediaCharacteristic;
  for (const Case& c : cases) {
    MovieTime at = -2, duration = -2;
    GetMovieNextInterestingTime(m, c.flags, 1, &visual, c.time, c.rate, &at, &duration);
    EXPECT_EQ(at, c.expected) << "flags " << c.flags << " at " << c.time << " rate " << c.rate;
    if (c.expected >= 0) {
      EXPECT_EQ(duration, c.duration) << "flags " << c.flags << " at " << c.time;
    }
  }
  // Every track: the sound's 5-unit samples come first.
  MovieTime at = 0;
  GetMovieNextInterestingTime(m, kSample, 0, nullptr, 0, fixed1, &at, nullptr);
  EXPECT_EQ(at, 5);
  // The media's own times.
  GetMediaNextInterestingTime(GetTrackMedia(t), kSync, 60, fixed1, &at, nullptr);
  EXPECT_EQ(at, 120);
  DisposeHandle(pcm);
  DisposeHandle(reinterpret_cast<Handle>(sd));
  DisposeMovie(m);
}

}  // namespace
