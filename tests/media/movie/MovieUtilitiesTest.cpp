// The movie utilities over tracks and timing: look-ups by type and time,
// stripping movies down, copies of movies and ranges, scaling and trimming,
// frame timing rebuilt for a new rate, and the sync-sample and codec tests.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "MovieUtilitiesFixtures.h"
#include "model/NLClip.h"
#include "model/NLMediaObject.h"

using namespace movieutiltest;

namespace {

// The movies of a test are released when its body ends, before TearDown resets the movie layer and
// before store disposes the sample handles.
class MovieUtilities : public ::testing::Test {
 protected:
  void TearDown() override { MoviesResetForTests(); }
  Store store;
};

TEST_F(MovieUtilities, TracksAreFoundByTypeAndByTheTimeTheySpan) {
  // Video [0, 600], sound [0, 1200], video [600, 1200], timecode.
  OwnedMovie m(MakeMovie({{VideoMediaType, 30, 20},
                          {SoundMediaType, 1, 1200},
                          {VideoMediaType, 30, 20, 600, 600},
                          {TimeCodeMediaType, 1, 1200}},
                         store));
  long index = 0;
  EXPECT_EQ(FindNextTrackOfType(m.get(), VideoMediaType, 1, &index), GetMovieIndTrack(m.get(), 1));
  EXPECT_EQ(index, 1);
  // Starting at 2 passes over the first video track, so the one behind the sound is found.
  EXPECT_EQ(FindNextTrackOfType(m.get(), VideoMediaType, 2, &index), GetMovieIndTrack(m.get(), 3));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(FindNextTrackOfType(m.get(), TextMediaType, 1, &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(GetTrackMediaType(GetMovieIndTrack(m.get(), 4)), TimeCodeMediaType);
  EXPECT_EQ(CountTracksOfType(m.get(), VideoMediaType), 2);
  EXPECT_EQ(CountTracksOfType(m.get(), TextMediaType), 0);
  EXPECT_TRUE(MovieHasTrackOfType(m.get(), SoundMediaType));
  EXPECT_FALSE(MovieHasTrackOfType(m.get(), TextMediaType));

  // Both ends of a span count, so 600 belongs to both video tracks and the earlier one wins; 601
  // is past the first and gives track 3. From 2 on, time 300 finds nothing, because the remaining
  // video track starts at 600.
  struct Case {
    MovieTime time;
    long start;
    long expected;  // 0: no track, which fails with invalidTrack
  } cases[] = {
      {0, 1, 1},    {600, 1, 1},  // a span holds its end
      {601, 1, 3},  {900, 1, 3},  {1200, 1, 3}, {300, 2, 0},
      {1201, 1, 0}, {-1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "time " << c.time << " from " << c.start);
    index = 0;
    Track found = nullptr;
    const long err = ErrorOf(
        [&] { found = FindTrackOfTypeAtTime(m.get(), c.time, VideoMediaType, c.start, &index); });
    if (c.expected) {
      EXPECT_EQ(err, 0);
      EXPECT_EQ(found, GetMovieIndTrack(m.get(), c.expected));
      EXPECT_EQ(index, c.expected);
    } else {
      // Never a null track handed on as if it were found.
      EXPECT_EQ(err, invalidTrack);
      // The index is set to -1 on failure too, although the call leaves by an exception.
      EXPECT_EQ(index, -1);
    }
  }
}

TEST_F(MovieUtilities, StrippingLeavesTheTracksEachCallKeeps) {
  // The movie has the tracks vide, soun (disabled), vide (empty), tmcd, soun. Emptiness and being
  // disabled are separate: removing empty tracks keeps the disabled sound, and removing disabled
  // ones keeps the empty picture. The index to keep counts from 1 in the movie as it was before
  // deleting.
  struct Case {
    const char* name;
    std::function<void(Movie)> strip;
    const char* left;
  } cases[] = {
      {"of type", [](Movie m) { DeleteTracksOfType(m, SoundMediaType); }, "vide vide tmcd"},
      {"empty", [](Movie m) { DeleteEmptyTracks(m); }, "vide soun tmcd soun"},
      {"keep one type", [](Movie m) { KeepOnlyTracksOfType(m, VideoMediaType); }, "vide vide"},
      {"keep two types",
       [](Movie m) { DeleteTracksExceptTypes(m, VideoMediaType, TimeCodeMediaType); },
       "vide vide tmcd"},
      {"keep three types",
       [](Movie m) {
         DeleteTracksExceptTypes(m, TextMediaType, SoundMediaType, TimeCodeMediaType);
       },
       "soun tmcd soun"},
      {"keep an index", [](Movie m) { DeleteTracksExceptIndex(m, 4); }, "tmcd"},
      {"disabled", [](Movie m) { DeleteDisabledTracks(m); }, "vide vide tmcd soun"},
  };
  // A new movie is built for each case, since stripping changes it for good.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Video, disabled sound, empty video, timecode, sound.
    OwnedMovie m(MakeMovie({{VideoMediaType, 3, 20},
                            {SoundMediaType, 1, 60, 600, 0, false},
                            {VideoMediaType, 0, 20},
                            {TimeCodeMediaType, 1, 60},
                            {SoundMediaType, 1, 60}},
                           store));
    c.strip(m.get());
    EXPECT_EQ(TrackTypes(m.get()), c.left);
  }
}

TEST_F(MovieUtilities, DimensionsAndVolumesReachOnlyTheirKindOfTrack) {
  OwnedMovie m(MakeMovie(
      {{VideoMediaType, 1, 20}, {SoundMediaType, 1, 60}, {VideoMediaType, 1, 20}}, store));
  SetVideoTrackDimensions(m.get(), 320 << 16, 240 << 16);
  // Full volume is 0x100, so 0x80 is half. Video tracks are made with volume 0 and sound tracks
  // with no size, and both must stay that way.
  SetSoundTracksVolume(m.get(), 0x80);
  for (long i = 1; i <= 3; ++i) {
    Track t = GetMovieIndTrack(m.get(), i);
    Fixed w = 0, h = 0;
    GetTrackDimensions(t, &w, &h);
    const bool video = GetTrackMediaType(t) == VideoMediaType;
    EXPECT_EQ(w, video ? 320 << 16 : 0) << i;
    EXPECT_EQ(h, video ? 240 << 16 : 0) << i;
    EXPECT_EQ(GetTrackVolume(t), video ? 0 : 0x80) << i;
  }
}

TEST_F(MovieUtilities, AClipFindsAndKeepsTheTrackOfItsMedia) {
  // Media of a picture and two sound tracks; the clips take the picture and
  // the second sound.
  NLMediaObject media;
  // The first number is the media kind, 1 for picture and 2 for sound, and the second is how many
  // tracks to add. The media's tracks are then 1 picture, 2 sound and 3 sound.
  media.AddTracks(1, 1);
  media.AddTracks(2, 2);
  NLSourceClip picture(&media, 1), secondSound(&media, 3), third(&media, 2);
  auto movie = [&] {
    return OwnedMovie(MakeMovie({{VideoMediaType, 3, 20},
                                 {SoundMediaType, 1, 60},
                                 {TimeCodeMediaType, 1, 60},
                                 {SoundMediaType, 1, 90}},
                                store));
  };
  OwnedMovie m = movie();
  EXPECT_EQ(FindComponentMediaTrack(&picture, m.get()), GetMovieIndTrack(m.get(), 1));
  // Tracks are matched by their rank within the type, not by index: media track 3 is the second
  // sound, which is track 4 in the movie because a timecode track stands between.
  EXPECT_EQ(FindComponentMediaTrack(&secondSound, m.get()), GetMovieIndTrack(m.get(), 4));
  EXPECT_EQ(FindComponentMediaTrack(&third, m.get()), GetMovieIndTrack(m.get(), 2));
  OwnedMovie onlyOneSound(MakeMovie({{SoundMediaType, 1, 60}}, store));
  // With one sound track in the movie the second sound is missing; the first is not offered in its
  // place.
  EXPECT_EQ(FindComponentMediaTrack(&secondSound, onlyOneSound.get()), nullptr);

  IsolateComponentMediaTracks(&secondSound, m.get());
  EXPECT_EQ(TrackTypes(m.get()), "soun");
  // The sound tracks differ in length, 60 and 90, so the 90 proves that the second one was kept.
  EXPECT_EQ(GetTrackDuration(GetMovieIndTrack(m.get(), 1)), 90);
  OwnedMovie other = movie();
  IsolateComponentMediaTracks(&picture, other.get());
  EXPECT_EQ(TrackTypes(other.get()), "vide");
  // A clip of no media type finds nothing and strips nothing.
  NLSourceClip untyped;
  OwnedMovie kept = movie();
  EXPECT_EQ(FindComponentMediaTrack(&untyped, kept.get()), nullptr);
  IsolateComponentMediaTracks(&untyped, kept.get());
  EXPECT_EQ(TrackTypes(kept.get()), "vide soun tmcd soun");
}

TEST_F(MovieUtilities, SmallArithmetic) {
  // Halves round up to the next multiple, as 35 does to 40. A multiple of 1 changes nothing, and a
  // mode that is neither down nor nearest gives the value back unchanged.
  struct Round {
    long value, n;
    int mode;
    long expected;
  } rounds[] = {{37, 10, kRoundDown, 30}, {37, 10, kRoundNearest, 40}, {34, 10, kRoundNearest, 30},
                {35, 10, kRoundNearest, 40}, {37, 1, kRoundNearest, 37}, {37, 10, 3, 37},
                {40, 10, kRoundDown, 40}};
  for (const Round& r : rounds)
    EXPECT_EQ(RoundToMultiple(r.value, r.n, r.mode), r.expected) << r.value << " " << r.mode;

  // 600 is 24 times 25, so these scales match in either order. Neither 25 and 30 nor 600 and 2997
  // have a whole ratio, and they do not match.
  EXPECT_TRUE(TimeScalesMatch(25, 600));
  EXPECT_TRUE(TimeScalesMatch(600, 25));
  EXPECT_TRUE(TimeScalesMatch(2997, 2997));
  EXPECT_FALSE(TimeScalesMatch(25, 30));
  EXPECT_FALSE(TimeScalesMatch(600, 2997));

  EXPECT_EQ(MediaKindToType(1), VideoMediaType);
  EXPECT_EQ(MediaKindToType(2), SoundMediaType);
  EXPECT_EQ(MediaKindToType(3), 0u);
  EXPECT_EQ(MediaKindToType(0), 0u);
}

TEST_F(MovieUtilities, CopiesAndRangesPlayTheRightFrames) {
  // Thirty frames of 20: frame i (from 1) plays [20 (i - 1), 20 i).
  OwnedMovie m(MakeMovie({{VideoMediaType, 30, 20}}, store));

  OwnedMovie dup(DuplicateMovie(m.get()));
  ASSERT_NE(dup, nullptr);
  EXPECT_NE(dup.get(), m.get());
  EXPECT_EQ(GetMovieDuration(dup.get()), 600);
  EXPECT_EQ(FrameAt(dup.get(), 0), 1);
  EXPECT_EQ(FrameAt(dup.get(), 599), 30);
  // The copy is cut in half to show that the original keeps its 600 units.
  DeleteMovieSegment(dup.get(), 0, 300);
  EXPECT_EQ(GetMovieDuration(m.get()), 600);  // the copy is a copy

  OwnedMovie range(CopyMovieRange(m.get(), 200, 100));
  EXPECT_EQ(GetMovieDuration(range.get()), 100);
  // 200 / 20 = 10 frames lie before the range, so it opens on frame 11. Its last unit is source
  // time 299, within frame 15.
  EXPECT_EQ(FrameAt(range.get(), 0), 11);
  EXPECT_EQ(FrameAt(range.get(), 99), 15);
  OwnedMovie tail(CopyMovieRange(m.get(), 500, 1000));
  // The range asks for 1000 units from 500, but the movie ends at 600, so the copy stops after
  // 100.
  EXPECT_EQ(GetMovieDuration(tail.get()), 100);
  EXPECT_EQ(FrameAt(tail.get(), 0), 26);

  OwnedMovie scaled(DuplicateMovie(m.get()));
  ScaleMovieDuration(scaled.get(), 0.5);
  EXPECT_EQ(GetMovieDuration(scaled.get()), 300);
  // At half the length, time 150 shows what was at 300 in the source, which is the start of frame
  // 16.
  EXPECT_EQ(FrameAt(scaled.get(), 150), 16);

  OwnedMovie trimmed(DuplicateMovie(m.get()));
  TrimMovieToTime(trimmed.get(), 10, 30);  // a third of a second: 200 at 600
  EXPECT_EQ(GetMovieDuration(trimmed.get()), 200);
  EXPECT_EQ(FrameAt(trimmed.get(), 199), 10);
  // Trimming shortens and does not extend: one second would be 600 units, and the movie has 200
  // left.
  TrimMovieToTime(trimmed.get(), 30, 30);  // longer than the movie: nothing
  EXPECT_EQ(GetMovieDuration(trimmed.get()), 200);
  TrimMovieToTime(trimmed.get(), TimeValue{5, {2997, 100}});  // 5 frames at 29.97: 100.1
  EXPECT_EQ(GetMovieDuration(trimmed.get()), 100);
  // Two frames at 25 a second are 0.08 seconds, or 48 units of 600.
  TrimMovieToTime(trimmed.get(), TimeValue{2, {25, 1}});
  EXPECT_EQ(GetMovieDuration(trimmed.get()), 48);
  // A rate of zero gives no length to trim to and is refused rather than divided by.
  EXPECT_EQ(ErrorOf([&] { TrimMovieToTime(trimmed.get(), TimeValue{2, {0, 1}}); }), paramErr);

  Point size = GetMovieNaturalSize(m.get());
  EXPECT_EQ(size.h, 8);
  EXPECT_EQ(size.v, 8);
  MatrixRecord matrix;
  // The picture is 8 by 8, so these scales make it 24 by 16.
  matrix.matrix[0][0] = 3 << 16;
  matrix.matrix[1][1] = 2 << 16;
  matrix.matrix[2][0] = 100 << 16;  // moved, which the size does not see
  SetMovieMatrix(m.get(), &matrix);
  size = GetMovieNaturalSize(m.get());
  EXPECT_EQ(size.h, 24);
  EXPECT_EQ(size.v, 16);
}

// The durations of a movie's first video track's samples.
// A movie stretched for a speed plays at the speed, not at the ratio of its
// lengths in whole units: 601 units halved are 301, which would play at
// 1.9967 rather than 2.
TEST_F(MovieUtilities, AScaledMoviePlaysAtTheSpeedItsFactorSays) {
  // The factor stretches the length, so the speed is its inverse in 16.16: a factor of 0.5 gives
  // 2, and 1 / 0.33 gives 0.33 * 65536 = 21626.9, rounded to 21627.
  struct Case {
    double factor;
    Fixed rate;
  } cases[] = {{0.5, 2 * fixed1}, {1 / 0.33, Fixed(21627)}, {4, fixed1 / 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    OwnedMovie m(MakeMovie({{VideoMediaType, 1, 601}}, store));
    ScaleMovieDuration(m.get(), c.factor);
    // The length does round to whole units: 601 * 0.5 = 300.5 becomes 301. The rate checked next
    // must not be worked out from that rounded length.
    EXPECT_EQ(GetMovieDuration(m.get()), MovieTime(std::round(601 * c.factor)));
    EXPECT_EQ(GetTrackEditRate(GetMovieIndTrack(m.get(), 1), 0), c.rate);
  }
}

// Sample numbers count from 1 and the durations are in the media's own time scale, not the
// movie's. The movie must have a video track.
std::vector<MovieTime> SampleDurations(Movie m) {
  Media md = GetTrackMedia(FindNextTrackOfType(m, VideoMediaType, 1, nullptr));
  std::vector<MovieTime> d;
  for (long n = 1; n <= GetMediaSampleCount(md); ++n) {
    MovieTime t = 0, dur = 0;
    SampleNumToMediaTime(md, n, &t, &dur);
    d.push_back(dur);
  }
  return d;
}

TEST_F(MovieUtilities, RebuiltTimingGivesEveryFrameTheNewDuration) {
  // The rate is given as a scale and a frame duration, and the new duration is that length in the
  // media's scale, rounded: 24 * 2997 / 600 = 119.88 gives 120, and 100 * 600 / 2997 = 20.02 gives
  // 20. A media scale of 600 or 2997 stays as it was, while 25 is replaced by 600.
  struct Case {
    const char* name;
    TimeScale mediaScale;
    MovieTime oldDuration;
    TimeScale scale;
    MovieTime frameDuration;
    TimeScale newMediaScale;
    MovieTime newDuration;
  } cases[] = {
      {"30 to 25 frames", 600, 20, 600, 24, 600, 24},
      {"drop-frame media, 25 frames", 2997, 100, 600, 24, 2997, 120},  // 24 x 4.995
      {"to drop-frame", 600, 24, 2997, 100, 600, 20},                 // 100 x 0.2002
      {"odd scale becomes 600", 25, 1, 600, 20, 600, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedMovie m(MakeMovie({{SoundMediaType, 1, 60}, {VideoMediaType, 4, c.oldDuration, c.mediaScale}},
                           store));
    // The video stands behind a sound track, so the check on track order below would notice a
    // rebuilt track put in another place.
    Track before = GetMovieIndTrack(m.get(), 2);
    Handle item = NewHandle(3);
    // A user data item and a reference to the sound track are attached first, to see whether they
    // survive the rebuild.
    AddUserData(GetTrackUserData(before), item, FOUR_CHAR("name"));
    DisposeHandle(item);
    long added = 0;
    AddTrackReference(before, GetMovieIndTrack(m.get(), 1), TimeCodeMediaType, &added);
    RebuildVideoSampleTiming(m.get(), c.scale, c.frameDuration);
    EXPECT_EQ(TrackTypes(m.get()), "soun vide");
    // What the track carried beside its samples goes with it.
    Track after = GetMovieIndTrack(m.get(), 2);
    EXPECT_EQ(CountUserDataType(GetTrackUserData(after), FOUR_CHAR("name")), 1);
    EXPECT_EQ(GetTrackReference(after, TimeCodeMediaType, 1), GetMovieIndTrack(m.get(), 1));
    Track t = FindNextTrackOfType(m.get(), VideoMediaType, 1, nullptr);
    EXPECT_EQ(GetMediaTimeScale(GetTrackMedia(t)), c.newMediaScale);
    EXPECT_EQ(SampleDurations(m.get()), std::vector<MovieTime>(4, c.newDuration));
    Fixed w = 0, h = 0;
    GetTrackDimensions(t, &w, &h);
    EXPECT_EQ(w, 8 << 16);
    // The same pictures, in order, one after another.
    const MovieTime frame = MovieTime(int64_t(c.newDuration) * 600 / c.newMediaScale);
    // Frames of 120 at 2997 last 24.02 movie units, but the step is cut down to 24. Looking one
    // unit later stays inside the right frame: the fourth starts at 72.07 and is checked at 73.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(FrameAt(m.get(), i * frame + 1), i + 1) << i;
  }
}

TEST_F(MovieUtilities, FrameDurationsAndRatesAreMeasured) {
  // 600: 20 is 30 frames a second and close enough to drop-frame's 20.02.
  OwnedMovie m(MakeMovie({{VideoMediaType, 5, 20}, {VideoMediaType, 3, 24}}, store));
  // The result counts the frames whose duration does not fit the rate. At 30 a second the three
  // frames of 24 do not fit; at 25 it is the five frames of 20.
  EXPECT_EQ(MeasureVideoFrameDurations(m.get(), 30, 1), 3);
  EXPECT_EQ(MeasureVideoFrameDurations(m.get(), 2997, 100), 3);
  EXPECT_EQ(MeasureVideoFrameDurations(m.get(), 25, 1), 5);
  // Matching a rate is about time scales, not frame lengths: five frames miss 25 a second, yet the
  // movie matches because it counts in 600, the scale for that rate.
  EXPECT_TRUE(MovieMatchesRate(m.get(), 25, 1));
  EXPECT_FALSE(MovieMatchesRate(m.get(), 2997, 100));

  OwnedMovie ntsc(MakeMovie({{VideoMediaType, 4, 100, 2997}}, store));
  EXPECT_EQ(MeasureVideoFrameDurations(ntsc.get(), 2997, 100), 0);
  EXPECT_FALSE(MovieMatchesRate(ntsc.get(), 2997, 100));  // the movie still counts in 600
  // With movie and media both counting in 2997, the match that failed just above succeeds.
  SetMovieTimeScale(ntsc.get(), 2997);
  EXPECT_TRUE(MovieMatchesRate(ntsc.get(), 2997, 100));
  EXPECT_EQ(RateTimeScale(2997, 100), 2997);
  EXPECT_EQ(RateTimeScale(25, 1), 600);

  OwnedMovie pal(MakeMovie({{VideoMediaType, 4, 1, 25}}, store));
  EXPECT_TRUE(MovieMatchesRate(pal.get(), 25, 1));  // media at 25 counts as 600
  // One unit of 25 is as long as 24 of 600, so the frames fit 25 a second.
  EXPECT_EQ(MeasureVideoFrameDurations(pal.get(), 25, 1), 0);
}

TEST_F(MovieUtilities, AStillTakesTheDurationItIsGiven) {
  OwnedMovie m(MakeMovie({{SoundMediaType, 1, 60}, {VideoMediaType, 1, 20, 600, 0, true, 7}},
                         store));
  // The one picture is made to last three seconds. It stays a single sample with its own byte, and
  // the movie grows from 60 to 1800 units.
  SetStillImageDuration(m.get(), 1800);
  EXPECT_EQ(GetMovieDuration(m.get()), 1800);
  EXPECT_EQ(FrameAt(m.get(), 0), 7);
  EXPECT_EQ(FrameAt(m.get(), 1799), 7);
  Media md = GetTrackMedia(FindNextTrackOfType(m.get(), VideoMediaType, 1, nullptr));
  EXPECT_EQ(GetMediaSampleCount(md), 1);
  // A still with no duration is refused, and so, below, is a movie without a picture track, but
  // with a different error.
  EXPECT_EQ(ErrorOf([&] { SetStillImageDuration(m.get(), 0); }), paramErr);
  OwnedMovie none(MakeMovie({{SoundMediaType, 1, 60}}, store));
  EXPECT_EQ(ErrorOf([&] { SetStillImageDuration(none.get(), 600); }), invalidTrack);
}

TEST_F(MovieUtilities, SyncSamplesAndCodecsDecideWhetherAFrameTravelsCompressed) {
  // Five frames; the second and third depend on the first.
  OwnedMovie m(MakeMovie({{VideoMediaType, 5, 20, 600, 0, true, 1, {1, 2}}}, store));
  // A time counts only where a sync frame starts: 10 lies inside the first frame and gives false
  // although that frame is a sync sample. The frames at 20 and 40 depend on others; those at 60
  // and 80 do not.
  struct Case {
    MovieTime time;
    bool sync;
  } cases[] = {{0, true}, {10, false}, {20, false}, {40, false}, {60, true}, {80, true}};
  for (const Case& c : cases) EXPECT_EQ(IsSyncSampleAt(m.get(), c.time), c.sync) << c.time;

  // Clips that start between sync samples: a frame is a sync sample where
  // its source frame is one, edit edges included.
  OwnedMovie source(MakeMovie({{VideoMediaType, 10, 20, 600, 0, true, 1, {1, 2, 3, 4, 6, 7, 8, 9}}},
                              store));
  // An empty video track is made to receive the clips.
  OwnedMovie comp(MakeMovie({{VideoMediaType, 0, 20}}, store));
  Track from = GetMovieIndTrack(source.get(), 1), into = GetMovieIndTrack(comp.get(), 1);
  // In the source, frames 1 and 6 are the sync samples, at 0 and 100. This clip starts at source
  // time 40, so frame 6 arrives at 100 - 40 = 60, and the edit's own start at 0 is not a sync
  // point.
  ASSERT_EQ(InsertTrackSegment(from, into, 40, 120, 0), noErr);   // frames 3..8
  // This clip starts exactly on frame 6, so its edge at 120 is a sync sample, while frame 7 at 140
  // is not.
  ASSERT_EQ(InsertTrackSegment(from, into, 100, 40, 120), noErr);  // frames 6..7
  ASSERT_EQ(InsertTrackSegment(from, into, 0, 20, 160), noErr);    // frame 1
  const Case composed[] = {{0, false}, {50, false}, {60, true}, {80, false},
                           {120, true}, {140, false}, {160, true}, {170, false}};
  for (const Case& c : composed)
    EXPECT_EQ(IsSyncSampleAt(comp.get(), c.time), c.sync) << "composed " << c.time;
  EXPECT_EQ(FrameAt(comp.get(), 0), 3);
  EXPECT_EQ(FrameAt(comp.get(), 120), 6);

  // Uncompressed pictures stand alone.
  EXPECT_TRUE(CodecHasFlag10At(m.get(), 30));
  // The movie ends at 100. A time with no picture is an error, so it cannot be taken for a codec
  // without the flag.
  EXPECT_EQ(ErrorOf([&] { CodecHasFlag10At(m.get(), 5000); }), invalidTrack);

  // The component must be registered before OpenDefaultComponent can find it.
  movie::RegisterStandardCompressionComponent();
  ComponentInstance sc = OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
  ASSERT_NE(sc, nullptr);
  EXPECT_FALSE(VideoMatchesCompressionSettings(sc, m.get()));  // the default is 'jpeg'
  SCSpatialSettings spatial;
  // The settings are read, changed and written back whole, so the codec is the one field that
  // differs from the defaults.
  SCGetInfo(sc, scSpatialSettingsType, &spatial);
  spatial.codecType = kRaw;
  SCSetInfo(sc, scSpatialSettingsType, &spatial);
  EXPECT_TRUE(VideoMatchesCompressionSettings(sc, m.get()));
  // A description passed in takes the place of the movie's own: the settings now ask for raw
  // pictures, so a JPEG description does not match even though the movie would.
  Handle other = DescriptionFor({});
  (*reinterpret_cast<ImageDescriptionHandle>(other))->cType = kJPEGCodecType;
  EXPECT_FALSE(
      VideoMatchesCompressionSettings(sc, m.get(), reinterpret_cast<ImageDescriptionHandle>(other)));
  DisposeHandle(other);
  OwnedMovie sound(MakeMovie({{SoundMediaType, 1, 60}}, store));
  // A movie without video does not match, and this is an answer, not an error.
  EXPECT_FALSE(VideoMatchesCompressionSettings(sc, sound.get()));
  CloseComponent(sc);
}

}  // namespace
