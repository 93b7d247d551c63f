// The movie wrapper over real movie files: what it binds, the rates, ranges
// and timecodes it answers, the timecode track it adds (read back by
// ffprobe), the recorded timecode of DV frames, user data and load policy.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "NLQTMovieFixtures.h"
#include "foundation/Failure.h"
#include "media/movie/MovieCalls.h"
#include "media/movie/NLQTMovie.h"
#include "toolbox/Alias.h"

using namespace wrappertest;

namespace {

// Each test runs on a new fixture object, so each gets its own scratch folder and the file names
// in the tests cannot collide between tests. TearDown runs after the test's local movies are
// destroyed and before dir_ is, so the movie layer is reset while the folder still exists.
class MovieWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    // One missing tool skips the whole test. This also covers the tests that build their files
    // with the toolbox alone, through MakeTrackMovie.
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(dir_.ok());
  }
  void TearDown() override { MoviesResetForTests(); }

  testsupport::TempFolder dir_{"wrapper"};
};

// A movie file of the scratch folder with tracks of the given codec types,
// each enabled or not, one sample of `bytes` each.
std::string MakeTrackMovie(const testsupport::TempFolder& dir, const std::string& name,
                           const std::vector<std::pair<OSType, bool>>& tracks,
                           bool oneMediaMixed = false) {
  // With oneMediaMixed, the entries after the first get no track of their own: each adds a sample
  // with its own description to the first track's media. That is how one track comes to hold two
  // codec types.
  const std::string path = dir / name;
  FSSpec spec = SpecOf(path);
  int16_t ref = 0;
  Movie m = nullptr;
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used in
  // a function that returns a string.
  EXPECT_EQ(CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &m),
            noErr);
  // The sample is 64 filler bytes and no real picture. The tests that use it ask only about tracks
  // and the codec types named in their descriptions.
  std::vector<char> bytes(64, 7);
  Handle data = nullptr;
  PtrToHand(bytes.data(), &data, Size(bytes.size()));
  // Builds a description whose unset fields are zero. dataRefIndex 1 names the media's first data
  // reference, since these indexes count from 1. The caller disposes of the handle.
  auto describe = [](OSType type) {
    auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    (**desc).idSize = sizeof(ImageDescription);
    (**desc).cType = type;
    (**desc).dataRefIndex = 1;
    (**desc).width = 720;
    (**desc).height = 480;
    (**desc).depth = 24;
    return desc;
  };
  Track first = nullptr;
  for (const auto& [type, enabled] : tracks) {
    // Track sizes are 16.16 fixed point, hence the shifts.
    Track t = oneMediaMixed && first ? first : NewMovieTrack(m, 720 << 16, 480 << 16, 0);
    Media media = oneMediaMixed && first ? GetTrackMedia(first) : NewTrackMedia(t, VideoMediaType, 600, nullptr, 0);
    ImageDescriptionHandle desc = describe(type);
    BeginMediaEdits(media);
    MovieTime at = 0;
    // The sample lasts 20 units at 600 a second, a thirtieth of a second. `at` receives its media
    // time: 0 for the first sample, 20 for a second one in the same media.
    EXPECT_EQ(AddMediaSample(media, data, 0, bytes.size(), 20,
                             reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, &at),
              noErr);
    EndMediaEdits(media);
    // A track start of -1 appends at the end of the track, so mixed samples follow each other
    // instead of landing on the same time.
    InsertMediaIntoTrack(t, -1, at, 20, fixed1);
    // In the mixed case this sets the shared track again for each entry, so the last entry's flag
    // is the one that stays.
    SetTrackEnabled(t, enabled);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    if (!first) first = t;
  }
  int16_t id = movieInDataForkResID;
  // Written while the file is still open through ref. The resource ID asks for the movie to be
  // stored in the data fork.
  EXPECT_EQ(AddMovieResource(m, ref, &id, nullptr), noErr);
  CloseMovieFile(ref);
  DisposeMovie(m);
  DisposeHandle(data);
  return path;
}

// Makes one movie per standard with both a reel and sound, so that one file has picture, sound and
// timecode to answer from.
TEST_F(MovieWrapper, CapturedDVAnswersItsRatesRangesAndReel) {
  struct Case {
    const DVStandard& standard;
    EditRate editRate;
    bool dropFrame;
  } cases[] = {{kNTSC, {30000, 1001}, true}, {kPAL, {12800, 512}, false}};  // as FFmpeg writes them
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standard.name);
    const std::string path = MakeDVMovie(dir_, c.standard, 12, "TAPE7", true);
    ASSERT_FALSE(path.empty());
    NLQTMovie movie(SpecOf(path), false);
    ASSERT_NE(movie.GetMovie(), nullptr);
    EXPECT_EQ(movie.GetFileRefNum(), 0);  // closed again
    EXPECT_TRUE(movie.IsDV());
    EXPECT_NE(movie.GetVideoTrack(), nullptr);
    int16_t w = 0, h = 0;
    movie.GetMediaFrameSize(&w, &h);
    EXPECT_EQ(w, c.standard.width);
    EXPECT_EQ(h, c.standard.height);
    EXPECT_EQ(movie.HasPicture(), 1);
    EXPECT_EQ(movie.GetAudioChannelCount(), 1);
    EXPECT_TRUE(movie.HasMediaOfKind(1));
    EXPECT_TRUE(movie.HasMediaOfKind(2));
    const EditRate rate = movie.GetEditRate();
    // The two parts are compared separately because the wrapper must hand back the file's own
    // terms: 12800/512 equals 25/1 in value but would not pass for it.
    EXPECT_EQ(rate.numerator, c.editRate.numerator);
    EXPECT_EQ(rate.denominator, c.editRate.denominator);
    EXPECT_EQ(movie.IsDropFrame(), c.dropFrame);
    int32_t start = 0, length = 0, num = 0, den = 0;
    ASSERT_TRUE(movie.GetSourceTimes(&start, &length, &num, &den));
    // The start is the timecode as a frame number. For NTSC, 01:00:00;00 is 3600 * 30 = 108000
    // less 2 numbers dropped in 54 of the 60 minutes, 107892. For PAL, ten hours are 36000 * 25 =
    // 900000.
    EXPECT_EQ(start, c.standard.firstFrame);
    EXPECT_EQ(length, 12);
    std::string reel;
    ASSERT_TRUE(movie.GetReelName(&reel));
    EXPECT_EQ(reel, "TAPE7");

    // The marked range follows the timecode both ways.
    movie.SetMarkedRange(TimeValue{start + 3, rate}, TimeValue{start + 8, rate});
    // The out mark comes back as a frame number and not as a length: for NTSC the marks are 107895
    // and 107900.
    int32_t in = 0, out = 0;
    movie.GetMarkedTimes(&in, &out, &num, &den);
    EXPECT_EQ(in, start + 3);
    EXPECT_EQ(out, start + 8);
  }
}

TEST_F(MovieWrapper, MovieWithoutTimecodeCountsInItsPicturesFrames) {
  // The empty reel name leaves out the timecode track, so rate and start have to come from the
  // pictures alone: 600/24 is 25 frames a second, and counting starts at 0.
  const std::string path = MakeDVMovie(dir_, kPAL, 6, "");
  ASSERT_FALSE(path.empty());
  NLQTMovie movie(SpecOf(path), false);
  EXPECT_FALSE(movie.HasTimecodeTrack());
  const EditRate rate = movie.GetEditRate();
  EXPECT_EQ(rate.numerator, 600);
  EXPECT_EQ(rate.denominator, 24);
  TimeValue start, length;
  movie.GetSourceRange(&start, &length);
  EXPECT_EQ(start.count, 0);
  EXPECT_EQ(length.count, 6);
  EXPECT_FALSE(movie.IsDropFrame());
  int32_t aset = 0;
  // The setter may be called without a timecode track, but the value cannot be read back
  // afterwards.
  movie.SetAsetUserData(42);
  EXPECT_FALSE(movie.GetAsetUserData(&aset));  // only with a timecode track
}

// A 29.97 movie counts in 29.97 frames whatever clock it keeps, also when it
// is short: at 600 and 1000 units a second its frames last two different
// numbers of units and its whole length falls a little off the ideal. A
// movie of whole 30 frames a second stays at 30.
TEST_F(MovieWrapper, ShortMoviesCountInTheRateTheirFramesRunAt) {
  // A 29.97 frame is 20.02 units long at 600 a second and 33.37 at 1000, so single frames are
  // rounded. Over 30 frames the ideal length is 600.6 units against 600 for true 30, or 1001
  // against 1000. The rate has to be told from a difference of a unit or less.
  const struct Case {
    int frames, mediaScale;
    const char* rate;
    EditRate want;
  } cases[] = {
      {30, 600, "30000/1001", {2997, 100}}, {30, 1000, "30000/1001", {2997, 100}},
      {30, 600, "30", {600, 20}},           {30, 1000, "30", {600, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames at " + c.rate + ", " +
                 std::to_string(c.mediaScale) + " units");
    // Each case writes the same file name again. The wrapper of the previous case is gone by then,
    // as it lives only for one pass of the loop.
    const std::string path = dir_ / "short.mov";
    std::string said;
    ASSERT_TRUE(testsupport::MakeMedia(
        path, testsupport::DVMovie().Picture("nullsrc").Rate(c.rate).Frames(c.frames).Scales(c.mediaScale, c.mediaScale).Format("mov"),
        &said))
        << said;
    NLQTMovie movie(SpecOf(path), false);
    const EditRate rate = movie.GetEditRate();
    EXPECT_EQ(rate.numerator, c.want.numerator);
    EXPECT_EQ(rate.denominator, c.want.denominator);
    TimeValue start, length;
    movie.GetSourceRange(&start, &length);
    EXPECT_EQ(length.count, c.frames);
  }
}

// A 29.97 movie whose timecode counts its frames at a nominal 30 a second
// counts in 29.97 frames: frame k of its timecode is its k-th picture.
TEST_F(MovieWrapper, TimecodeCountedAt30NumbersThePicturesOf2997) {
  // At 2997 units a second each picture lasts exactly 100 units, which makes the selection below
  // easy to check by hand.
  const std::string path = dir_ / "tc30.mov";
  std::string said;
  ASSERT_TRUE(testsupport::MakeMedia(
      path, testsupport::DVMovie().Picture("nullsrc").Frames(60).Scales(2997, 2997).Timecode("01:00:00:00").Format("mov"),
      &said))
      << said;
  ASSERT_TRUE(testsupport::CountTimecodeAtWholeRate(path, 30));
  NLQTMovie movie(SpecOf(path), false);
  ASSERT_TRUE(movie.HasTimecodeTrack());
  // The timecode's own rate stays 30/1 while the edit rate is 2997/100. The two answers differ on
  // purpose in such a movie.
  EXPECT_EQ(movie.GetTimecodeRate().numerator, 30);
  EXPECT_EQ(movie.GetTimecodeRate().denominator, 1);
  const EditRate rate = movie.GetEditRate();
  EXPECT_EQ(rate.numerator, 2997);
  EXPECT_EQ(rate.denominator, 100);
  TimeValue start, length;
  movie.GetSourceRange(&start, &length);
  // One hour counted at 30 without dropped numbers: 3600 * 30 = 108000.
  EXPECT_EQ(start.count, 108000);
  EXPECT_EQ(length.count, 60);
  // Marks at frames 40 and 50 select from the 40th picture's start.
  movie.SetMarkedRange(TimeValue{start.count + 40, rate}, TimeValue{start.count + 50, rate});
  MovieTime s = 0, d = 0;
  movie.GetSelection(&s, &d);
  // Picture 40 starts at 40 * 100 = 4000 and the ten marked frames last 1000. Taking the marks as
  // 30ths of a second would give 40 / 30 * 2997 = 3996, which lies inside the picture before.
  EXPECT_EQ(s, 4000);
  EXPECT_EQ(d, 1000);
  TimeValue in, out;
  // Reading the marks back must undo the conversion exactly, or marks would drift each time they
  // are read and set again.
  movie.GetMarkedRange(&in, &out);
  EXPECT_EQ(in.count, start.count + 40);
  EXPECT_EQ(out.count, start.count + 50);
}

TEST_F(MovieWrapper, OnlyOneEnabledVideoTrackOfOneDVTypeMakesADVMovie) {
  const OSType ntsc = FOUR_CHAR("dvc "), pal = FOUR_CHAR("dvcp"), jpeg = FOUR_CHAR("jpeg");
  // Having a video track and being DV are separate answers. Two enabled video tracks leave no
  // track bound at all, while a disabled one is not counted. A track with mixed DV types or with
  // JPEG is bound but is not DV.
  struct Case {
    const char* name;
    std::vector<std::pair<OSType, bool>> tracks;
    bool mixedInOneMedia;
    bool hasVideoTrack;
    bool isDV;
  } cases[] = {
      {"one.mov", {{ntsc, true}}, false, true, true},
      {"longplay.mov", {{FOUR_CHAR("dvlp"), true}}, false, true, true},
      {"two.mov", {{ntsc, true}, {ntsc, true}}, false, false, false},
      {"second-off.mov", {{ntsc, true}, {pal, false}}, false, true, true},
      {"mixed.mov", {{ntsc, true}, {pal, true}}, true, true, false},
      {"jpeg.mov", {{jpeg, true}}, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeTrackMovie(dir_, c.name, c.tracks, c.mixedInOneMedia);
    NLQTMovie movie(SpecOf(path), false);
    EXPECT_EQ(movie.GetVideoTrack() != nullptr, c.hasVideoTrack);
    EXPECT_EQ(movie.IsDV(), c.isDV);
  }
}

TEST_F(MovieWrapper, FrameRatesWriteTheTimecodeDefinition) {
  // The source is always a drop-frame NTSC movie, so the rows other than 29.97 also show that the
  // drop-frame flag is cleared. Whole rates are rewritten in 600ths: 25/1 becomes 600/24, because
  // 600 / 25 = 24, and 30/1 becomes 600/20. fps is the nominal count, 30 for 29.97.
  struct Case {
    EditRate rate;
    TimeScale scale;
    int32_t frameDuration;
    int32_t flags;
    int fps;
  } cases[] = {
      {{2997, 100}, 2997, 100, tcDropFrame | tc24HourMax, 30},
      {{600, 24}, 600, 24, tc24HourMax, 25},
      {{25, 1}, 600, 24, tc24HourMax, 25},
      {{30, 1}, 600, 20, tc24HourMax, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate.numerator);
    const std::string path = MakeDVMovie(dir_, kNTSC, 6, "R");
    ASSERT_FALSE(path.empty());
    NLQTMovie movie(SpecOf(path), false);
    EditRate r = c.rate;
    ASSERT_TRUE(movie.SetFrameRate(&r, false));
    EXPECT_EQ(movie.GetTimeScale(), c.scale);
    long frame = 0;
    TimeCodeDef def;
    ASSERT_TRUE(movie.GetTimecodeStart(&frame, &def));
    EXPECT_EQ(def.flags, c.flags);
    EXPECT_EQ(def.fTimeScale, c.scale);
    EXPECT_EQ(def.frameDuration, c.frameDuration);
    EXPECT_EQ(def.numFrames, c.fps);
    EXPECT_EQ(movie.IsDropFrame(), (c.flags & tcDropFrame) != 0);
    // The timecode track still spans the movie and every track refers to it.
    EXPECT_GE(GetTrackDuration(movie.GetTimecodeTrack()), movie.GetDuration());
    // A track names its timecode track by a track reference of this type. Reference indexes count
    // from 1.
    EXPECT_EQ(GetTrackReference(movie.GetVideoTrack(), TimeCodeMediaType, 1),
              movie.GetTimecodeTrack());
  }
}

// Conforming keeps the ten frames and changes how long each lasts. Ten frames at 29.97 take about
// 200 units of 600 a second. After the call they take 240, so the movie has become longer and not
// merely changed its clock.
TEST_F(MovieWrapper, ConformingRetimesTheFramesToTheRate) {
  const std::string path = MakeDVMovie(dir_, kNTSC, 10, "");
  ASSERT_FALSE(path.empty());
  NLQTMovie movie(SpecOf(path), false);
  ASSERT_TRUE(movie.SetFrameRate(EditRate{600, 24}));
  EXPECT_EQ(movie.GetTimeScale(), 600);
  EXPECT_EQ(movie.GetDuration(), 10 * 24);  // ten frames at 25 fps
}

TEST_F(MovieWrapper, TimecodeTrackItAddsIsReadByFFprobe) {
  // 1800 frames after 01:00:00;00 a new minute begins whose numbers 00 and 01 are dropped, so
  // frame 109692 shows as 01:01:00;02. For PAL, 25 * 61 + 3 = 1528 is 61 seconds and 3 frames. The
  // PAL definition goes in as 25/1, and its rate is answered as 600/24.
  struct Case {
    const DVStandard& standard;
    long start;
    TimeCodeDef def;
    const char* shown;
    EditRate rate;
  } cases[] = {
      {kNTSC, 107892 + 1800, {tcDropFrame | tc24HourMax, 2997, 100, 30}, "01:01:00;02", {2997, 100}},
      {kPAL, 25 * 61 + 3, {tc24HourMax, 25, 1, 25}, "00:01:01:03", {600, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standard.name);
    const std::string path = MakeDVMovie(dir_, c.standard, 8, "");
    ASSERT_FALSE(path.empty());
    {
      // The block ends the wrapper's life after saving, so ffprobe and the second wrapper read
      // what is in the file and not what is still in memory.
      NLQTMovie movie(SpecOf(path), false);
      ASSERT_FALSE(movie.HasTimecodeTrack());
      movie.AddTimecodeTrack(c.start, c.def, "REEL 12");
      EXPECT_TRUE(movie.HasTimecodeTrack());
      EXPECT_EQ(movie.GetTimecodeRate().numerator, c.rate.numerator);
      EXPECT_EQ(movie.GetTimecodeRate().denominator, c.rate.denominator);
      EXPECT_TRUE(movie.IsTimecodeShown());
      movie.ShowTimecode(false);
      EXPECT_FALSE(movie.IsTimecodeShown());
      movie.ShowTimecode(true);
      // A negative value shows that the sign survives saving and loading.
      movie.SetAsetUserData(-17);
      ASSERT_TRUE(movie.SaveToFile());
    }
    const std::string probe =
        testsupport::Probe(path, "stream=codec_tag_string:stream_tags=timecode,reel_name", "", "compact");
    // tmcd is the codec tag of a timecode track, so an outside reader recognises the added track
    // as one.
    EXPECT_NE(probe.find("codec_tag_string=tmcd"), std::string::npos) << probe;
    EXPECT_NE(probe.find(std::string("tag:timecode=") + c.shown), std::string::npos) << probe;
    EXPECT_NE(probe.find("tag:reel_name=REEL 12"), std::string::npos) << probe;

    NLQTMovie back(SpecOf(path), false);
    long frame = 0;
    // The definition is optional here and null is accepted, unlike the out-parameters of
    // GetDVTimecodeRange.
    ASSERT_TRUE(back.GetTimecodeStart(&frame, nullptr));
    EXPECT_EQ(frame, c.start);
    std::string reel;
    EXPECT_TRUE(back.GetReelName(&reel));
    EXPECT_EQ(reel, "REEL 12");
    int32_t aset = 0;
    EXPECT_TRUE(back.GetAsetUserData(&aset));
    EXPECT_EQ(aset, -17);
  }
}

TEST_F(MovieWrapper, RecordedDVTimecodeOfFirstAndLastFrame) {
  struct Case {
    const DVStandard& standard;
    int32_t flags;
    int fps;
  } cases[] = {{kNTSC, tcDropFrame | tc24HourMax, 30}, {kPAL, tc24HourMax, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standard.name);
    // No reel means no timecode track, so the numbers checked here can come only from the subcode
    // inside the DV frames.
    const std::string path = MakeDVMovie(dir_, c.standard, 40, "");
    ASSERT_FALSE(path.empty());
    NLQTMovie movie(SpecOf(path), false);
    TimeCodeDef d1, d2;
    TimeCodeRecord t1, t2;
    long f1 = 0, f2 = 0;
    int32_t scale = 0, count = 0;
    movie.GetDVTimecodeRange(&d1, &t1, &f1, &d2, &t2, &f2, &scale, &count);
    EXPECT_EQ(f1, c.standard.firstFrame);
    // The second timecode belongs to the last frame itself and not to the one after it: 40 frames
    // from 107892 end at 107931.
    EXPECT_EQ(f2, c.standard.firstFrame + 39);
    EXPECT_EQ(d1.flags, c.flags);
    EXPECT_EQ(d1.numFrames, c.fps);
    EXPECT_EQ(count, 40);
    // The scale is that of the video media, which need not be the movie's own time scale.
    EXPECT_EQ(scale, GetMediaTimeScale(movie.GetVideoMedia()));
    try {
      // One null out-parameter is enough for the call to throw paramErr.
      movie.GetDVTimecodeRange(&d1, &t1, &f1, &d2, nullptr, &f2, &scale, &count);
      ADD_FAILURE() << "a missing out-parameter was accepted";
    } catch (const CTCLException& e) {
      EXPECT_EQ(e.error, paramErr);
    }
    // Known recorded timecode starts the frame range there.
    movie.SetDVTimecodeKnown(true);
    int32_t first = 0, frames = 0;
    movie.GetFrameRange(&first, &frames);
    EXPECT_EQ(first, c.standard.firstFrame);
  }
}

// With a known DV timecode the range counts the movie's own frames, 29.97
// or 25 a second, whatever clock the movie keeps.
TEST_F(MovieWrapper, AKnownDVTimecodeRangeCountsTheMoviesOwnFrames) {
  // No whole number of units holds a 29.97 frame at 600 or 1000 a second, so the count needs
  // rounding. For example, 1334 units at 1000 a second are 39.98 frames, which must still count as
  // 40.
  const struct {
    const DVStandard& standard;
    int mediaScale, movieScale;
  } cases[] = {{kNTSC, 2997, 2997}, {kNTSC, 30000, 1000}, {kNTSC, 600, 600}, {kNTSC, 1000, 1000},
               {kPAL, 25, 25},      {kPAL, 600, 600},     {kPAL, 25000, 1000}};
  constexpr int kFrames = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.standard.name) + " " + std::to_string(c.mediaScale) + "/" +
                 std::to_string(c.movieScale));
    // The recorded stream (its frames carry their timecode), put in a movie
    // that keeps the clocks asked for.
    const std::string raw = MakeDVMovie(dir_, c.standard, kFrames, "");
    ASSERT_FALSE(raw.empty());
    const std::string path = dir_ / "range.mov";
    std::string said;
    // The pictures are copied and not encoded again, because the timecode sits in the DV frames
    // themselves.
    ASSERT_TRUE(testsupport::MakeMedia(
        path, testsupport::CopiedPictures(raw).Scales(c.mediaScale, c.movieScale).Format("mov"),
        &said))
        << said;
    NLQTMovie movie(SpecOf(path), false);
    movie.SetDVTimecodeKnown(true);
    int32_t first = -1, frames = 0;
    movie.GetFrameRange(&first, &frames);
    EXPECT_EQ(first, c.standard.firstFrame);
    EXPECT_EQ(frames, kFrames);
    // The source range has to agree with the frame range on the number of frames.
    TimeValue start, length;
    movie.GetSourceRange(&start, &length);
    EXPECT_EQ(length.count, kFrames);
  }
}

TEST_F(MovieWrapper, LoadPolicyForFilesWithoutMovieOrMedia) {
  // A file that holds no movie binds none.
  const std::string empty = dir_.File("nothing.mov", std::string(64, 'x'));
  // Three failures, three results: a file without a movie gives a wrapper with a null movie, lost
  // media still give a bound movie, and a missing file makes the constructor throw.
  NLQTMovie none(SpecOf(empty), false);
  EXPECT_EQ(none.GetMovie(), nullptr);
  EXPECT_FALSE(none.IsDV());

  // A movie whose media file is gone is bound with its media unresolved.
  const std::string path = MakeDVMovie(dir_, kPAL, 3, "");
  ASSERT_FALSE(path.empty());
  const std::string outside = dir_ / "ref.mov";
  bool ok = false;
  {
    NLQTMovie movie(SpecOf(path), false);
    FSSpec spec = SpecOf(outside);
    int16_t ref = 0;
    Movie copy = nullptr;
    ASSERT_EQ(CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile, &ref, &copy), noErr);
    // CreateMovieFile also hands back a new empty movie. It is disposed of because the copy of the
    // whole source is stored in the file in its place.
    DisposeMovie(copy);
    copy = movie.CopyAll();
    int16_t id = movieInDataForkResID;
    // This stores the movie but not its media data, which stay in the source file. Deleting that
    // file below is what leaves the media unresolved.
    ASSERT_EQ(AddMovieResource(copy, ref, &id, nullptr), noErr);
    CloseMovieFile(ref);
    DisposeMovie(copy);
    ok = true;
  }
  ASSERT_TRUE(ok);
  std::remove(path.c_str());
  NLQTMovie unresolved(SpecOf(outside), false);
  EXPECT_NE(unresolved.GetMovie(), nullptr);
  // The DV answer must not depend on reading the media, since their file no longer exists.
  EXPECT_TRUE(unresolved.IsDV());

  try {
    NLQTMovie missing(SpecOf(dir_ / "missing.mov"), false);
    ADD_FAILURE() << "a missing file was opened";
  } catch (const CTCLException& e) {
    EXPECT_EQ(e.error, fnfErr);
  }
}

TEST_F(MovieWrapper, HandleRecordCopiesEditStatesAndStatus) {
  const std::string path = MakeDVMovie(dir_, kPAL, 10, "T", true);
  ASSERT_FALSE(path.empty());
  NLQTMovie movie(SpecOf(path), false);

  // The movie-in-a-handle record makes the same movie again.
  Handle h = NewHandle(0);
  ASSERT_EQ(PutMovieIntoHandle(movie.GetMovie(), h), noErr);
  // Both start at values the checks below reject, so the constructor has to write them.
  long error = -1;
  bool changed = true;
  NLQTMovie again(h, 0, &error, &changed);
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(again.IsDV());
  EXPECT_EQ(again.GetDuration(), movie.GetDuration());
  // Cutting the record to 20 bytes damages it. This constructor reports that through error and
  // leaves the movie null, where the file constructor throws for a missing file.
  SetHandleSize(h, 20);
  NLQTMovie broken(h, 0, &error, &changed);
  EXPECT_NE(error, 0);
  EXPECT_EQ(broken.GetMovie(), nullptr);
  DisposeHandle(h);

  // Sub-movies of a range.
  const MovieTime whole = movie.GetDuration();
  // The frame length comes from the video track and not from the movie, whose duration may also
  // depend on the sound. The next check makes sure that the division left no remainder.
  const MovieTime frame = GetTrackDuration(movie.GetVideoTrack()) / 10;
  ASSERT_EQ(frame * 10, GetTrackDuration(movie.GetVideoTrack()));
  std::unique_ptr<NLDigitalData> part =
      movie.NewFromRange(TimeValue{2, movie.GetEditRate()}, TimeValue{5, movie.GetEditRate()});
  ASSERT_NE(part, nullptr);
  // The second value is a length and not an end: frames 2 to 6 are five frames. Taken as an end it
  // would give three. The cast is needed because NewFromRange returns the base type.
  EXPECT_EQ(static_cast<NLQTMovie&>(*part).GetDuration(), 5 * frame);
  std::unique_ptr<NLQTMovie> clone = movie.Clone();
  EXPECT_EQ(clone->GetDuration(), movie.GetDuration());

  // Edit states undo an edit.
  movie.SaveEditState();
  ASSERT_EQ(DeleteMovieSegment(movie.GetMovie(), 0, 4 * frame), noErr);
  EXPECT_EQ(movie.GetDuration(), whole - 4 * frame);
  movie.RestoreEditState();
  EXPECT_EQ(movie.GetDuration(), whole);
  movie.DisposeEditState();
  EXPECT_EQ(movie.GetEditState(), nullptr);

  // Volume reaches the sound tracks.
  movie.SetVolume(0x80);
  EXPECT_EQ(movie.GetVolume(), 0x80);
  EXPECT_EQ(GetTrackVolume(GetMovieIndTrackType(movie.GetMovie(), 1, SoundMediaType,
                                                movieTrackMediaType)),
            0x80);

  // The status record: none, then the one stored last.
  NLMediaStatusRecord record;
  EXPECT_FALSE(movie.GetStatusRecord(&record));
  // Two different records are stored so that the read below shows the second replacing the first.
  EXPECT_EQ(movie.PutStatusRecord({0xABCD, 3}), 0);
  EXPECT_EQ(movie.PutStatusRecord({0x1234, 7}), 0);
  ASSERT_TRUE(movie.GetStatusRecord(&record));
  EXPECT_EQ(record.applicationValue, 0x1234u);
  EXPECT_EQ(record.status, 7);
  EXPECT_EQ(GetMediaStatus(&movie), 7);
}

}  // namespace

namespace {

TEST_F(MovieWrapper, TimecodeOfTheSelectionAndOfTheCurrentTime) {
  const std::string path = MakeDVMovie(dir_, kPAL, 20, "T");
  ASSERT_FALSE(path.empty());
  NLQTMovie movie(SpecOf(path), false);
  const MovieTime frame = GetTrackDuration(movie.GetVideoTrack()) / 20;
  // The selection is a start and a length in movie time, while the timecode answers are a start
  // and an end. Six frames from frame 4 end at 10, the first frame after the selection.
  movie.SetSelection(4 * frame, 6 * frame);
  long start = 0, end = 0, frames = 0;
  ASSERT_TRUE(movie.GetTimecodeSelection(&start, &end, &frames));
  EXPECT_EQ(start, kPAL.firstFrame + 4);
  EXPECT_EQ(end, kPAL.firstFrame + 10);
  EXPECT_EQ(frames, 6);
  double a = 0, b = 0;
  movie.GetSelectionSeconds(&a, &b);
  // Here too the second value is the end: 4 / 25 = 0.16 and 10 / 25 = 0.4, where the length would
  // be 0.24.
  EXPECT_DOUBLE_EQ(a, 0.16);
  EXPECT_DOUBLE_EQ(b, 0.4);
  SetMovieTimeValue(movie.GetMovie(), 7 * frame);
  EXPECT_EQ(movie.GetCurrentTimecode(), kPAL.firstFrame + 7);
  EXPECT_DOUBLE_EQ(movie.GetCurrentTimeSeconds(), 0.28);
  // A new format: its definition and its source's name.
  movie.SetTimecodeFormat(TimeCodeDef{tc24HourMax, 600, 24, 25}, "RENAMED");
  std::string reel;
  ASSERT_TRUE(movie.GetReelName(&reel));
  EXPECT_EQ(reel, "RENAMED");
  EXPECT_EQ(movie.GetTimecodeRate().numerator, 600);
  EXPECT_EQ(movie.GetTimecodeRate().denominator, 24);
  // 600/24 is still 25 frames a second, so changing the format must leave the current frame number
  // as it was.
  EXPECT_EQ(movie.GetCurrentTimecode(), kPAL.firstFrame + 7);
  // An empty selection stands for the whole movie.
  movie.SetSelection(0, 0);
  MovieTime s = -1, d = -1;
  movie.GetSelection(&s, &d);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(d, movie.GetDuration());
}

TEST_F(MovieWrapper, DurationsOfStillsAndOfWholeMovies) {
  // A single frame is stretched to 50 frames, two seconds, and a ten-frame movie is brought down
  // to five.
  struct Case {
    int frames;
    int wanted;  // frames at 25 fps
  } cases[] = {{1, 50}, {10, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    const std::string path = MakeDVMovie(dir_, kPAL, c.frames, "");
    ASSERT_FALSE(path.empty());
    NLQTMovie movie(SpecOf(path), false);
    movie.SetDuration(TimeValue{c.wanted, {25, 1}});
    // The time scale is read after the change, so the check holds whatever scale the movie ends up
    // with. At 600 the two cases would be 1200 and 120 units. Multiplying first keeps the
    // whole-number division from losing units.
    EXPECT_EQ(movie.GetDuration(), c.wanted * movie.GetTimeScale() / 25);
  }
}

TEST_F(MovieWrapper, MediaFilesItUsesAndDeletes) {
  const std::string path = MakeDVMovie(dir_, kPAL, 3, "");
  ASSERT_FALSE(path.empty());
  const std::string refPath = dir_ / "ref.mov";
  {
    NLQTMovie source(SpecOf(path), false);
    FSSpec spec = SpecOf(refPath);
    int16_t ref = 0;
    Movie copy = nullptr;
    ASSERT_EQ(CreateMovieFile(&spec, 0, 0, createMovieFileDeleteCurFile, &ref, &copy), noErr);
    DisposeMovie(copy);
    // The copy refers to the source's file by an alias.
    copy = source.CopyAll();
    Media media = GetTrackMedia(GetMovieIndTrack(copy, 1));
    AliasHandle alias = nullptr;
    FSSpec target = SpecOf(path);
    ASSERT_EQ(NewAliasMinimal(&target, &alias), noErr);
    // Replaces the first data reference of the media, so the saved copy finds its pictures through
    // the alias.
    ASSERT_EQ(SetMediaDataRef(media, 1, reinterpret_cast<Handle>(alias), rAliasType), noErr);
    DisposeHandle(reinterpret_cast<Handle>(alias));
    int16_t id = movieInDataForkResID;
    ASSERT_EQ(AddMovieResource(copy, ref, &id, nullptr), noErr);
    CloseMovieFile(ref);
    DisposeMovie(copy);
  }
  NLQTMovie reference(SpecOf(refPath), false);
  EXPECT_TRUE(reference.UsesMediaFile());
  EXPECT_TRUE(reference.UsesMediaFile(SpecOf(path)));
  EXPECT_FALSE(reference.UsesMediaFile(SpecOf(dir_ / "other.mov")));

  // Not owned: nothing is deleted.
  reference.SetOwnsMovie(false);
  // The call answers 0 even when it deletes nothing, so only the look at the disk tells the two
  // cases apart.
  EXPECT_EQ(reference.DeleteFile(false), 0);
  EXPECT_TRUE(std::filesystem::exists(refPath));
  reference.SetOwnsMovie(true);
  EXPECT_EQ(reference.DeleteFile(false), 0);
  EXPECT_FALSE(std::filesystem::exists(refPath));
  // Deleting an owned movie's file also lets go of the movie, so the wrapper is left empty.
  EXPECT_EQ(reference.GetMovie(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(path));  // the media stay
}

}  // namespace
