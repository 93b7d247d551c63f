// The links between a composition's movie tracks and the model's super
// tracks: 'SUTR' ids that lead back to live super tracks only, and 'nltn'
// numbers that survive a saved movie.
#include <gtest/gtest.h>

#include <memory>

#include "MovieUtilitiesFixtures.h"
#include "model/NLMediaTrack.h"
#include "model/NLNInputFilter.h"
#include "model/NLSuperTrack.h"

using namespace movieutiltest;

namespace {

// Two super tracks sit in one root, where they have the numbers 1 and 2. The root owns them;
// supers keeps plain pointers that are good for as long as the root lives.
class MovieLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    root.SetFrameSize(720, 480);
    for (int i = 0; i < 2; ++i) {
      auto* super = new NLSuperTrack(nullptr, new NLMediaTrack(nullptr, EditRate{30, 1}, "m"), 1);
      root.AddTrack(std::unique_ptr<NLTrack>(super));
      supers[i] = super;
    }
  }
  void TearDown() override { MoviesResetForTests(); }

  NLNInputFilter root;
  NLSuperTrack* supers[2] = {};
  Store store;
};

// Gives the size of a track's first user data item of a type; 0 stands for no such item as well as
// for an empty one.
size_t ItemSize(Track t, OSType type) {
  Handle h = NewHandle(0);
  const OSErr err = GetUserData(GetTrackUserData(t), h, type, 1);
  const size_t n = err == noErr ? size_t(GetHandleSize(h)) : 0;
  DisposeHandle(h);
  return n;
}

TEST_F(MovieLinks, TracksLeadToTheirSuperTracksAndTheirNumbers) {
  OwnedMovie m(MakeMovie(
      {{VideoMediaType, 1, 20}, {SoundMediaType, 1, 60}, {VideoMediaType, 1, 20}}, store));
  Track t1 = GetMovieIndTrack(m.get(), 1), t2 = GetMovieIndTrack(m.get(), 2),
        t3 = GetMovieIndTrack(m.get(), 3);
  // The links are crossed on purpose: track 1 leads to super track 2 and track 3 to super track 1,
  // so a number taken from the movie track's own position would fail the checks.
  SetTrackSuperTrack(t1, supers[1]);
  SetTrackSuperTrack(t3, supers[0]);
  SetTrackSuperTrack(t3, supers[0]);  // replaced, not added

  EXPECT_EQ(ItemSize(t1, kSuperTrackUserDataType), 4u);
  EXPECT_EQ(CountUserDataType(GetTrackUserData(t3), kSuperTrackUserDataType), 1);
  EXPECT_EQ(GetTrackSuperTrack(t1), supers[1]);
  EXPECT_EQ(GetTrackSuperTrack(t2), nullptr);
  EXPECT_EQ(FindTrackForSuperTrack(m.get(), supers[0]), t3);
  // Track 2 has no link, yet looking for null must not find it.
  EXPECT_EQ(FindTrackForSuperTrack(m.get(), nullptr), nullptr);
  EXPECT_EQ(GetTrackSuperTrackNumber(t1), 2);
  EXPECT_EQ(GetTrackSuperTrackNumber(t2), -1);  // no link
  EXPECT_EQ(GetTrackSuperTrackNumber(t3), 1);
  long index = 0;
  EXPECT_EQ(FindTrackBySuperTrackNumber(m.get(), 1, &index), t3);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(FindTrackBySuperTrackNumber(m.get(), 5, &index), nullptr);
  // A failed search overwrites the 3 left by the successful one, so an old index cannot be
  // mistaken for a result.
  EXPECT_EQ(index, -1);

  // A super track outside any composition has no number.
  NLSuperTrack loose;
  SetTrackSuperTrack(t2, &loose);
  // The link itself works without a composition; only the number needs one.
  EXPECT_EQ(GetTrackSuperTrack(t2), &loose);
  EXPECT_EQ(GetTrackSuperTrackNumber(t2), -1);

  RemoveTrackSuperTrack(t3);
  EXPECT_EQ(GetTrackSuperTrack(t3), nullptr);
  RemoveTrackSuperTrack(t3);  // none left: nothing
  RemoveAllTrackSuperTracks(m.get());
  EXPECT_EQ(FindTrackForSuperTrack(m.get(), supers[1]), nullptr);
}

TEST_F(MovieLinks, AnIdWhoseSuperTrackIsGoneLeadsNowhere) {
  OwnedMovie m(MakeMovie({{VideoMediaType, 1, 20}}, store));
  Track t = GetMovieIndTrack(m.get(), 1);
  auto gone = std::make_unique<NLSuperTrack>();
  SetTrackSuperTrack(t, gone.get());
  // The id is read while the super track is alive, as it cannot be asked for afterwards.
  const uint32_t id = SuperTrackId(gone.get());
  EXPECT_EQ(SuperTrackForId(id), gone.get());
  gone.reset();
  EXPECT_EQ(SuperTrackForId(id), nullptr);
  // The track still carries its item here. The look-up goes through the id, which no longer leads
  // to a super track, so no dead pointer comes back.
  EXPECT_EQ(GetTrackSuperTrack(t), nullptr);
  EXPECT_EQ(GetTrackSuperTrackNumber(t), -1);
  // A new super track, at that address or not, has an id of its own.
  auto fresh = std::make_unique<NLSuperTrack>();
  // Memory may be reused for the new object. An id made from the address could then bring the old
  // link back to life, pointing at the wrong super track.
  EXPECT_NE(SuperTrackId(fresh.get()), id);
  EXPECT_EQ(GetTrackSuperTrack(t), nullptr);
  EXPECT_EQ(FindTrackForSuperTrack(m.get(), fresh.get()), nullptr);
  // Zero is the id of no super track, and it leads back to none.
  EXPECT_EQ(SuperTrackId(nullptr), 0u);
  EXPECT_EQ(SuperTrackForId(0), nullptr);
}

TEST_F(MovieLinks, NumbersAreStoredWithTheMovieAndReadByTheirFirstByte) {
  testsupport::TempFolder folder("movielinks");
  const std::string path = folder / "linked.mov";
  FSSpec spec;
  PathToFSSpec(path, &spec);
  int16_t ref = 0;
  Movie raw = nullptr;
  ASSERT_EQ(CreateMovieFile(&spec, FOUR_CHAR("MNTQ"), 0, createMovieFileDeleteCurFile, &ref, &raw),
            noErr);
  OwnedMovie m(raw);
  for (int i = 0; i < 3; ++i) AddTrack(m.get(), {VideoMediaType, 2, 20, 600, 0, true, 1 + i}, nullptr);
  SetTrackSuperTrack(GetMovieIndTrack(m.get(), 1), supers[1]);
  SetTrackSuperTrack(GetMovieIndTrack(m.get(), 3), supers[0]);
  // The numbers have to be in the tracks' user data before AddMovieResource writes the movie, or
  // the file would lack them.
  StoreSuperTrackNumbers(m.get());
  ASSERT_EQ(AddMovieResource(m.get(), ref, nullptr, nullptr), noErr);
  CloseMovieFile(ref);

  ASSERT_EQ(OpenMovieFile(&spec, &ref, fsRdPerm), noErr);
  Movie back = nullptr;
  ASSERT_EQ(NewMovieFromFile(&back, ref, nullptr, nullptr, 0, nullptr), noErr);
  // The movie is loaded by now, and its user data is read below with the file closed.
  CloseMovieFile(ref);
  OwnedMovie reopened(back);
  // The numbers are stored in four bytes but read by one, so -1 comes back as 0xFF.
  const uint8_t expected[] = {2, 0xFF, 1};  // the second track has no super track: -1
  for (long i = 1; i <= 3; ++i) {
    Track t = GetMovieIndTrack(reopened.get(), i);
    EXPECT_EQ(GetTrackNltnFlag(t), expected[i - 1]) << i;
    EXPECT_EQ(ItemSize(t, kSuperTrackNumberUserDataType), 4u);
  }
  SetTrackNltnValue(GetMovieIndTrack(reopened.get(), 2), 7);
  EXPECT_EQ(GetTrackNltnFlag(GetMovieIndTrack(reopened.get(), 2)), 7);
  RemoveAllNltn(reopened.get());
  // A track without an item reads 0, which differs from the 0xFF of a stored "no super track".
  for (long i = 1; i <= 3; ++i) EXPECT_EQ(GetTrackNltnFlag(GetMovieIndTrack(reopened.get(), i)), 0);

  if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  bool ok = false;
  const std::string out = testsupport::Probe(path, "stream=codec_type,nb_frames", "", "csv=p=0", &ok);
  EXPECT_TRUE(ok) << out;
  // The extra user data does not keep another program from reading the three tracks.
  EXPECT_EQ(out, "video,2\nvideo,2\nvideo,2\n");
}

}  // namespace
