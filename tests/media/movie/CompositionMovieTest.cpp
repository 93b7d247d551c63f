// The composition movie built from sequences of real movies: which source
// frame every movie track shows at every frame of the composition, after a
// whole build and after each kind of edit, read back through the movie
// layer and, once flattened to a file, by ffprobe.
#include "CompositionFixture.h"

#include "foundation/Failure.h"
#include "media/movie/MovieUtilities.h"
#include "media/movie/NLCompositionMovie.h"
#include "support/ReadMedia.h"

using namespace compositiontest;

namespace {

class CompositionMovieTest : public CompositionFixture {
 protected:
  std::unique_ptr<NLCompositionMovie> Build() {
    return std::make_unique<NLCompositionMovie>(&root_, 64, 48, kVideoScale, 48000);
  }
  Track TrackOf(NLCompositionMovie& movie, int32_t superTrack) {
    return FindTrackForSuperTrack(movie.GetMovie(), Super(superTrack));
  }
  // Runs of equal neighbours, for readable failures: "A0..29 ?x15 B10..39".
  static std::string Runs(const std::vector<std::string>& frames) {
    std::string out;
    for (size_t i = 0; i < frames.size();) {
      size_t j = i + 1;
      auto next = [&](size_t k) {
        const std::string& a = frames[k - 1];
        const std::string& b = frames[k];
        if (a.size() < 2 || b.size() < 2 || a[0] != b[0] || a == "-" || a == "?") return a == b;
        return std::atoi(b.c_str() + 1) == std::atoi(a.c_str() + 1) + 1;
      };
      while (j < frames.size() && next(j)) ++j;
      if (!out.empty()) out += ' ';
      out += frames[i];
      if (j - i > 1) out += frames[i] == "-" || frames[i] == "?" ? "x" + std::to_string(j - i)
                                                                  : ".." + frames[j - 1].substr(1);
      i = j;
    }
    return out;
  }
};

TEST_F(CompositionMovieTest, EachSuperTrackPlaysItsClipsGapsAndTransitions) {
  NLMediaTrack* v1 = Row(1, "A0:30 F15 B10:30");
  Row(1, "");
  NLMediaTrack* v3 = Row(1, "F10 B0:20 T10/4 A40:20");
  Row(2, "A0:30 F15 B10:30");
  const int32_t frames = root_.GetLengthCount();
  ASSERT_EQ(frames, 75);
  auto movie = Build();
  Movie m = movie->GetMovie();

  // The empty super track has no movie track; every other one is linked.
  EXPECT_EQ(GetMovieTrackCount(m), 3);
  EXPECT_EQ(TrackOf(*movie, 2), nullptr);
  EXPECT_EQ(GetMovieTimeScale(m), kVideoScale);
  EXPECT_EQ(Runs(Shown(TrackOf(*movie, 1), frames)), "A0..29 ?x15 B10..39");
  EXPECT_EQ(Runs(Shown(TrackOf(*movie, 1), frames)), Runs(Implied(v1, frames)));
  EXPECT_EQ(Runs(Shown(TrackOf(*movie, 3), 50)), Runs(Implied(v3, 50)));

  Track sound = TrackOf(*movie, 4);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(GetTrackMediaType(sound), SoundMediaType);
  EXPECT_EQ(GetTrackVolume(sound), kFullVolume);
  EXPECT_EQ(GetTrackVolume(TrackOf(*movie, 1)), kNoVolume);
  // The sound ends with its last clip, in the movie's time.
  EXPECT_EQ(GetTrackDuration(sound), 75 * kFrame);
  // Each clip's stretch plays that clip's sound (the gap none).
  EXPECT_GE(TrackTimeToMediaTime(5 * kFrame, sound), 0);
  EXPECT_EQ(TrackTimeToMediaTime(35 * kFrame, sound), -1);
  EXPECT_GE(TrackTimeToMediaTime(50 * kFrame, sound), 0);
}

// Each reason of change applied to the model and then to the movie leaves
// the movie showing what the changed sequence implies, no more and no less.
TEST_F(CompositionMovieTest, EditsOfEachReasonFollowTheSequence) {
  struct Case {
    const char* name;
    long reason;
    std::function<void(NLMediaTrack*)> edit;
    int32_t start, length;
  };
  const Case cases[] = {
      {"insert", kTrackEditInsert,
       [&](NLMediaTrack* row) {
         row->InsertComponentAt(Item(1, "B50:12"), 2);
         row->UpdatePositions();
       },
       20, 12},
      {"replace", kTrackEditReplace,
       [&](NLMediaTrack* row) { row->GetNthComponent(2)->SetStart(60); }, 20, 20},
      {"clear", kTrackEditClear, [&](NLMediaTrack* row) { row->RemoveRange(20, 40, false, nullptr); },
       20, 20},
      {"remove", kTrackEditRemove, [&](NLMediaTrack* row) { row->RemoveRange(20, 40, true, nullptr); },
       20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (root_.CountTracks() > 0) root_.RemoveTrack(1);
    NLMediaTrack* row = Row(1, "A0:20 B0:20 A30:20");
    auto movie = Build();
    Track track = TrackOf(*movie, 1);
    ASSERT_EQ(Runs(Shown(track, 60)), "A0..19 B0..19 A30..49");
    c.edit(row);
    movie->BuildTrackEdits(1, c.reason, c.start, c.length);
    const int32_t frames = row->GetLength().count;
    EXPECT_EQ(Runs(Shown(track, frames)), Runs(Implied(row, frames)));
    EXPECT_EQ(GetTrackDuration(track), frames * kFrame);
  }
}

TEST_F(CompositionMovieTest, AnEditThatEmptiesATrackTakesItOut) {
  NLMediaTrack* row = Row(2, "A0:20");
  auto movie = Build();
  ASSERT_NE(TrackOf(*movie, 1), nullptr);
  row->RemoveRange(0, 20, true, nullptr);
  movie->BuildTrackEdits(1, kTrackEditRemove, 0, 20);
  EXPECT_EQ(TrackOf(*movie, 1), nullptr);
  EXPECT_EQ(GetMovieTrackCount(movie->GetMovie()), 0);
  // Reasons that are not edits change nothing and make no track.
  movie->BuildTrackEdits(1, 4001, 0, 20);
  EXPECT_EQ(GetMovieTrackCount(movie->GetMovie()), 0);
}

TEST_F(CompositionMovieTest, TracksFollowTheirSuperTracksEnabledState) {
  Row(1, "A0:10");
  Row(1, "");
  Row(2, "A0:10");
  Super(3)->SetEnabled(false);
  auto movie = Build();
  Track video = TrackOf(*movie, 1);
  Track sound = TrackOf(*movie, 3);
  EXPECT_TRUE(GetTrackEnabled(video));
  EXPECT_FALSE(GetTrackEnabled(sound));
  movie->DisableSuperTrack(1);
  movie->EnableSuperTrack(3);
  EXPECT_FALSE(GetTrackEnabled(video));
  EXPECT_TRUE(GetTrackEnabled(sound));
  movie->EnableSuperTrack(2);  // no track of its own: nothing
  movie->EnableSuperTrack(9);
  Super(1)->SetEnabled(true);
  Super(3)->SetEnabled(false);
  movie->SyncTrackEnables();
  EXPECT_TRUE(GetTrackEnabled(video));
  EXPECT_FALSE(GetTrackEnabled(sound));
}

// At the programme's own NTSC time (2997 units a second) the filler of a gap
// lasts as long as the gap, though the blank movie it is cut from counts
// in a time of its own, and a track made again from its row is the same as
// a fresh build: every track ends where the composition ends.
TEST_F(CompositionMovieTest, AtTheProgrammesTimeGapsLastTheirLengthAndARebuiltTrackIsTheSame) {
  constexpr int32_t kNtscScale = 2997;
  NLMediaTrack* video = Row(1, "A0:30 F15 B10:30");
  Row(2, "F10 A0:20 F15 B10:30");
  const int32_t frames = root_.GetLengthCount();
  ASSERT_EQ(frames, 75);
  const int32_t end = (frames * kNtscScale + 15) / 30;  // 2.5 s, to the nearest unit
  // What a track shows in the middle of each composition frame, in its
  // movie's time: a digest of the sample's bytes, "?" for none.
  auto shown = [&](Track track, int32_t scale) {
    std::vector<std::string> out;
    for (int32_t f = 0; f < frames; ++f) {
      std::vector<uint8_t> bytes = SampleBytesAt(track, MovieTime((2 * f + 1) * scale / 60));
      out.push_back(bytes.empty() ? "?" : std::to_string(std::hash<std::string>{}({bytes.begin(), bytes.end()}) % 100000));
    }
    return out;
  };
  NLCompositionMovie movie(&root_, 64, 48, kNtscScale, 48000);
  Movie m = movie.GetMovie();
  EXPECT_NEAR(GetTrackDuration(TrackOf(movie, 1)), end, 1);
  EXPECT_NEAR(GetTrackDuration(TrackOf(movie, 2)), end, 1);
  EXPECT_NEAR(GetMovieDuration(m), end, 1);
  // Frame for frame what the same composition shows at the time scale of
  // its sources.
  auto reference = Build();
  const std::vector<std::string> before = shown(TrackOf(movie, 1), kNtscScale);
  EXPECT_EQ(before, shown(TrackOf(*reference, 1), kVideoScale));

  // The row changed in place (its second clip moved on in its source), then
  // its track made again: as a fresh build of the changed row.
  video->GetNthComponent(3)->SetStart(20);
  movie.RebuildTrack(1);
  NLCompositionMovie fresh(&root_, 64, 48, kNtscScale, 48000);
  EXPECT_EQ(GetTrackDuration(TrackOf(movie, 1)), GetTrackDuration(TrackOf(fresh, 1)));
  EXPECT_EQ(shown(TrackOf(movie, 1), kNtscScale), shown(TrackOf(fresh, 1), kNtscScale));
  EXPECT_NE(shown(TrackOf(movie, 1), kNtscScale), before);
  EXPECT_EQ(GetMovieTrackCount(m), 2);
  EXPECT_EQ(FindTrackForSuperTrack(m, Super(1)), GetMovieIndTrack(m, 1));  // it keeps its place
}

// Saved, the movie is what a player reads: a stream per movie track in a
// movie as long as the composition; the picture holds each clip's frames
// and the sound only the clips' sound (their gaps are empty time).
TEST_F(CompositionMovieTest, TheFlattenedMovieReadsBackInFfprobe) {
  Row(1, "A0:30 F15 B10:30");
  Row(2, "A0:30 F15 B10:15");
  auto movie = Build();
  std::string path = Path("composition.mov");
  FSSpec spec;
  PathToFSSpec(path, &spec);
  Movie flat = FlattenMovieData(movie->GetMovie(), flattenAddMovieToDataFork, &spec,
                                FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile);
  ASSERT_NE(flat, nullptr) << GetMoviesError();
  DisposeMovie(flat);
  bool ok = false;
  std::string said =
      testsupport::Probe(path, "stream=codec_type,codec_tag_string,nb_frames:format=duration",
                         "-v quiet", "csv=p=0", &ok);
  ASSERT_TRUE(ok) << said;
  std::vector<std::string> lines;
  std::istringstream in(said);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << said;
  EXPECT_EQ(lines[0], "video,jpeg,60");  // 30 + 30: B starts on its frame, not a sliver before
  EXPECT_EQ(lines[1], "audio,twos,72000");  // 45 frames of 1,600 samples
  EXPECT_NEAR(std::atof(lines[2].c_str()), 75 / 30.0, 0.001);
}

}  // namespace
