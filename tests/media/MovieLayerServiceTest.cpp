// The model's movie layer over the engine's movies: which data is a movie,
// pending errors, the links that survive storing a composition movie, and
// the model's steps that refresh and dispose of composition tracks.
#include "media/movie/CompositionFixture.h"

#include "foundation/Failure.h"
#include "media/movie/MovieUtilities.h"
#include "media/movie/NLCompositionMovie.h"
#include "model/CompositionMovieSteps.h"
#include "model/NLMediaDescriptor.h"
#include "storage/compat/OMCompat.h"

using namespace compositiontest;

namespace {

class MovieLayerServiceTest : public CompositionFixture {
 protected:
  std::unique_ptr<NLCompositionMovie> Build() {
    return std::make_unique<NLCompositionMovie>(&root_, 64, 48, kVideoScale, 48000);
  }
  // Hands the movie to the composition and the document, as a project does.
  NLCompositionMovie* Adopt(std::unique_ptr<NLCompositionMovie> movie) {
    NLCompositionMovie* raw = movie.get();
    doc_.compositionMovie = raw->GetMovie();
    root_.SetCompositionMovie(std::move(movie));
    return raw;
  }
  void TearDown() override {
    root_.SetCompositionMovie(nullptr);
    CompositionFixture::TearDown();
  }
};

TEST_F(MovieLayerServiceTest, OnlyTheEnginesMoviesAreMovies) {
  NLMediaObject* source = Source('A');
  NLDigitalData* data = source->GetDigitalData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(layer_.MovieOf(*data), static_cast<NLQTMovie*>(data)->GetMovie());
  NLDigitalData plain;
  EXPECT_EQ(layer_.MovieOf(plain), nullptr);
  // The blank movie: one picture, made once.
  NLMovieRef blank = layer_.BlankMovie();
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(layer_.BlankMovie(), blank);
  EXPECT_EQ(GetMovieTrackCount(static_cast<Movie>(blank)), 1);
}

TEST_F(MovieLayerServiceTest, TheFirstErrorStaysPendingUntilTaken) {
  NLMediaObject* source = Source('A');
  Movie movie = static_cast<NLQTMovie*>(source->GetDigitalData())->GetMovie();
  Track sound = GetMovieIndTrackType(movie, 1, SoundMediaType, movieTrackMediaType);
  EXPECT_EQ(layer_.TakeMoviesError(), 0);
  layer_.TrackDuration(nullptr);
  layer_.SetMovieBox(nullptr, 0, 0, 10, 10);
  EXPECT_GT(layer_.TrackDuration(sound), 0);
  EXPECT_EQ(layer_.TakeMoviesError(), invalidTrack);
  EXPECT_EQ(layer_.TakeMoviesError(), 0);

  // Byte 32 of a sound description is its rate.
  uint32_t rate = 0;
  ASSERT_EQ(layer_.GetFirstDescriptionWord32(sound, &rate), 0);
  EXPECT_EQ(rate, 48000u << 16);
  ASSERT_EQ(layer_.SetFirstDescriptionWord32(sound, 44100u << 16), 0);
  ASSERT_EQ(layer_.GetFirstDescriptionWord32(sound, &rate), 0);
  EXPECT_EQ(rate, 44100u << 16);
}

// Stored, a composition movie keeps each track's super-track number; read
// back, the model links the tracks again, the numbers go, and the movie is
// rebuilt for the composition that holds it.
TEST_F(MovieLayerServiceTest, LinksSurviveStoringTheMovie) {
  NLMediaTrack* row = Row(1, "A0:10");
  Row(1, "");
  Row(2, "A0:10");
  auto movie = Build();
  layer_.PrepareCompositionForSaving(movie->GetMovie());
  Handle stored = NewHandle(0);
  ASSERT_EQ(PutMovieIntoHandle(movie->GetMovie(), stored), noErr);
  layer_.RefreshCompositionState(movie->GetMovie());
  EXPECT_EQ(layer_.TrackNltnValue(GetMovieIndTrack(movie->GetMovie(), 1)), 0);

  long error = 0;
  bool changed = false;
  auto reread = std::make_unique<NLCompositionMovie>(stored, 0, &error, &changed);
  ASSERT_EQ(error, 0);
  Movie m = reread->GetMovie();
  ASSERT_EQ(GetMovieTrackCount(m), 2);
  EXPECT_EQ(layer_.TrackNltnValue(GetMovieIndTrack(m, 1)), 1);
  EXPECT_EQ(layer_.TrackNltnValue(GetMovieIndTrack(m, 2)), 3);
  // Data that is no movie has no tracks to tie.
  NLDigitalData plain;
  RelinkMovieTracksToFilter(root_, plain);
  // Read back into a composition with fewer rows, a number with no super
  // track is not tied to another; in the whole one every track is tied.
  NLNInputFilter smaller;
  smaller.AddTrack(std::make_unique<NLSuperTrack>(nullptr, nullptr, 1));
  RelinkMovieTracksToFilter(smaller, *reread);
  EXPECT_EQ(GetTrackSuperTrack(GetMovieIndTrack(m, 1)), smaller.GetSuperTrack(1));
  EXPECT_NE(GetTrackSuperTrack(GetMovieIndTrack(m, 2)), smaller.GetSuperTrack(1));
  RelinkMovieTracksToFilter(root_, *reread);
  layer_.RefreshCompositionState(m);
  EXPECT_EQ(layer_.FindTrackForSuperTrack(m, Super(1)), GetMovieIndTrack(m, 1));
  EXPECT_EQ(layer_.FindTrackForSuperTrack(m, Super(3)), GetMovieIndTrack(m, 2));
  EXPECT_EQ(layer_.TrackNltnValue(GetMovieIndTrack(m, 2)), 0);
  DisposeHandle(stored);

  movie.reset();
  NLCompositionMovie* back = Adopt(std::move(reread));
  row->AppendComponent(Item(1, "B5:10"));
  row->UpdatePositions();
  RefreshCompositionTrack(Super(1));
  EXPECT_EQ(Shown(FindTrackForSuperTrack(m, Super(1)), 20), Implied(row, 20));
  // A super track added since gets a track of the movie's own format.
  Row(1, "A0:5");
  back->BuildTrackEdits(4, kTrackEditInsert, 0, 5);
  Track added = FindTrackForSuperTrack(m, Super(4));
  ASSERT_NE(added, nullptr);
  Fixed width = 0, height = 0;
  GetTrackDimensions(added, &width, &height);
  EXPECT_EQ(width, 64 << 16);
  EXPECT_EQ(height, 48 << 16);
  EXPECT_EQ(GetMediaTimeScale(GetTrackMedia(added)),
            GetMediaTimeScale(GetTrackMedia(FindTrackForSuperTrack(m, Super(1)))));
}

TEST_F(MovieLayerServiceTest, TheModelRefreshesAndDisposesCompositionTracks) {
  NLMediaTrack* row = Row(1, "A0:20 B0:20");
  Row(2, "A0:20");
  NLCompositionMovie* movie = Adopt(Build());
  Track video = FindTrackForSuperTrack(movie->GetMovie(), Super(1));
  row->RemoveRange(0, 20, true, nullptr);
  row->InsertComponentAt(Item(1, "B50:5"), 2);
  row->UpdatePositions();
  RefreshCompositionTrack(Super(1));
  EXPECT_EQ(Shown(video, 25), Implied(row, 25));
  EXPECT_EQ(GetTrackDuration(video), 25 * kFrame);

  DisposeCompositionTrack(Super(2));
  EXPECT_EQ(FindTrackForSuperTrack(movie->GetMovie(), Super(2)), nullptr);
  EXPECT_EQ(GetMovieTrackCount(movie->GetMovie()), 1);
  EXPECT_EQ(doc_.notices, std::vector<long>({kNoticeTrackRefreshed, kNoticeTrackRefreshed}));
}

// Written with its composition and read back, as when a project is
// reopened, the movie's tracks are tied to the super tracks of the
// composition read, each to the one it was built from.
TEST_F(MovieLayerServiceTest, AReopenedCompositionGetsItsMovieTracksBack) {
  Row(1, "A0:10");
  Row(1, "");
  Row(2, "A0:10");
  Adopt(Build());
  omfsCompatReset();
  ASSERT_TRUE(omfsCompatBeginSession());
  omfObject_t head = omfsCompatCreateFile(Path("reopen.mtq").c_str());
  ASSERT_NE(head, nullptr);
  omfObject_t object = nullptr;
  root_.Write(head, &object);
  ASSERT_NE(object, nullptr);
  NLNInputFilter back;
  back.Read(nullptr, object);
  ASSERT_EQ(back.CountTracks(), 3);
  NLMediaDescriptor* descriptor = back.GetCompositionDescriptor();
  ASSERT_NE(descriptor, nullptr);
  NLDigitalData* data = descriptor->GetDigitalData();
  ASSERT_NE(data, nullptr);
  Movie m = static_cast<Movie>(layer_.MovieOf(*data));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(GetMovieTrackCount(m), 2);
  EXPECT_EQ(FindTrackForSuperTrack(m, back.GetSuperTrack(1)), GetMovieIndTrack(m, 1));
  EXPECT_EQ(FindTrackForSuperTrack(m, back.GetSuperTrack(2)), nullptr);
  EXPECT_EQ(FindTrackForSuperTrack(m, back.GetSuperTrack(3)), GetMovieIndTrack(m, 2));
  // The numbers that carried the links are gone once they are made.
  EXPECT_EQ(layer_.TrackNltnValue(GetMovieIndTrack(m, 2)), 0);
  omfsCompatCloseFile(head);
  omfsCompatReset();
}

// The two calls around a write answer for the composition movie's tracks:
// the numbers stored, then gone; data that is no movie answers 0.
TEST_F(MovieLayerServiceTest, MovieDataIsPreparedForSavingAndRefreshed) {
  Row(1, "A0:10");
  Row(1, "");
  Row(2, "A0:10");
  auto movie = Build();
  Movie m = movie->GetMovie();
  EXPECT_EQ(PrepareMovieDataForSaving(*movie), 0);
  EXPECT_EQ(layer_.TrackNltnValue(GetMovieIndTrack(m, 1)), 1);
  EXPECT_EQ(layer_.TrackNltnValue(GetMovieIndTrack(m, 2)), 3);
  EXPECT_EQ(RefreshMovieDataState(*movie), 0);
  EXPECT_EQ(layer_.TrackNltnValue(GetMovieIndTrack(m, 1)), 0);
  EXPECT_EQ(layer_.TrackNltnValue(GetMovieIndTrack(m, 2)), 0);
  // The live links were never touched.
  EXPECT_EQ(FindTrackForSuperTrack(m, Super(3)), GetMovieIndTrack(m, 2));
  NLDigitalData plain;
  EXPECT_EQ(PrepareMovieDataForSaving(plain), 0);
  EXPECT_EQ(RefreshMovieDataState(plain), 0);
}

}  // namespace
