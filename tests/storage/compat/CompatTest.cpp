// The compatibility layer: one session, answers and the last error, files
// found from their objects, session restarts.
#include "storage/compat/OMCompat.h"

#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMInterchangeHooks.h"
#include "storage/toolkit/OMSession.h"
#include "system/Clock.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Global because the hook is a plain function pointer: the lambda put there can capture nothing
// and could not reach a member of the fixture.
int gMediaInits = 0;

// Each test starts with a session already begun, a folder of its own, a simulated clock and a
// media hook that counts its calls.
class Compat : public ::testing::Test {
 protected:
  void SetUp() override {
    sys::SetClock(&clock_);
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
    gMediaInits = 0;
    omfsInterchangeHooks hooks = {};
    hooks.mediaInit = [](omfSessionHdl_t) -> omfErr_t {
      ++gMediaInits;
      return OM_ERR_NONE;
    };
    // Has to come before the session begins, since beginning it runs mediaInit; the count is
    // therefore 1 when a test body starts.
    omfsSetInterchangeHooks(&hooks);
    ASSERT_TRUE(omfsCompatBeginSession());
  }

  void TearDown() override {
    // The layer is reset while the hooks and the clock are still in place. Tests may leave files
    // open or the session ended.
    omfsCompatReset();
    omfsSetInterchangeHooks(nullptr);
    sys::ResetClock();
  }

  std::string Path(const char* name) const { return dir_ + "/" + name; }

  sys::SimClock clock_{0};
  testsupport::TempFolder folder_{"compat"};
  std::string dir_;
};

}  // namespace

TEST_F(Compat, ProjectRoundTripThroughTheLayer) {
  omfObject_t head = omfsCompatCreateFile(Path("p.mtq").c_str());
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(omfsCompatLastError, OM_ERR_NONE);
  // New objects are asked for through any object of the file, the head here and the sequence
  // below, and the layer finds the file from it.
  omfObject_t seq = omfsCompatObjectNew(head, "SEQU");
  ASSERT_NE(seq, nullptr);
  ASSERT_TRUE(omfsCompatAppendObjectSpine(head, seq));
  omfRational_t rate = {30000, 1001};
  ASSERT_TRUE(omfsCompatWriteEditRate(seq, &rate));
  ASSERT_TRUE(omfsCompatWriteName(seq, "Sequence 1"));
  // Three entries make 3 the last valid position, which the range checks after reopening rely on.
  for (int i = 0; i < 3; ++i) {
    omfObject_t fill = omfsCompatObjectNew(seq, "FILL");
    ASSERT_TRUE(omfsCompatAppendSequence(seq, fill));
  }
  omfUID_t uid = {1, 2, 3};
  ASSERT_TRUE(omfsCompatWriteMobID(seq, &uid));
  omfVersionType_t version = {1, 1};
  ASSERT_TRUE(omfsCompatWriteVersion(head, &version));
  ASSERT_TRUE(omfsCompatWriteVarLenBytes(seq, 129, "abcdef", 0, 6));
  // Everything below is read from a file opened anew, so the values must have come through
  // storage.
  ASSERT_TRUE(omfsCompatCloseFile(head));

  head = omfsCompatOpenFile(Path("p.mtq").c_str());
  ASSERT_NE(head, nullptr);
  ASSERT_TRUE(omfsCompatReadVersion(head, &version));
  EXPECT_EQ(version.minor, 1);
  ASSERT_EQ(omfsCompatLengthObjectSpine(head), 1);
  // Positions count from 1, in the spine as in a sequence.
  ASSERT_TRUE(omfsCompatGetNthObjectSpine(head, 1, &seq));
  char tag[4] = {};
  ASSERT_TRUE(omfsCompatReadObjID(seq, tag));
  // The tag is four characters with no terminating zero, so its length is given.
  EXPECT_EQ(std::string(tag, 4), "SEQU");
  omfRational_t back = {};
  ASSERT_TRUE(omfsCompatReadEditRate(seq, &back));
  EXPECT_EQ(back.numerator, 30000);
  char name[32] = {};
  ASSERT_TRUE(omfsCompatReadName(seq, name, sizeof name));
  EXPECT_STREQ(name, "Sequence 1");
  EXPECT_EQ(omfsCompatLengthSequence(seq), 3);
  omfObject_t fill = nullptr;
  ASSERT_TRUE(omfsCompatGetNthSequence(seq, 3, &fill));
  ASSERT_TRUE(omfsCompatReadObjID(fill, tag));
  EXPECT_EQ(std::string(tag, 4), "FILL");
  // Just past the end, the zero of a caller counting from 0, and a negative: each is refused with
  // the range error and not clamped.
  for (omfInt32 n : {4, 0, -1}) {
    EXPECT_FALSE(omfsCompatGetNthSequence(seq, n, &fill)) << n;
    EXPECT_EQ(omfsCompatLastError, OM_ERR_INDEX_RANGE) << n;
  }
  char bytes[10] = {};
  // Ten bytes are asked for and six are stored. The read hands over the six and still sets the
  // end-of-data error, so a caller must look at the count as well as the error.
  EXPECT_EQ(omfsCompatReadVarLenBytes(seq, 129, bytes, 0, 10), 6u);
  EXPECT_EQ(omfsCompatLastError, OM_ERR_END_OF_DATA);
  EXPECT_EQ(std::string(bytes, 6), "abcdef");
  EXPECT_EQ(omfsCompatReadVarLenBytes(seq, 2, bytes, 0, 4), 0u);  // missing: not turned into 0
  EXPECT_EQ(omfsCompatLastError, OM_ERR_END_OF_DATA);
  EXPECT_EQ(omfsCompatLengthVarLenBytes(seq, 129), 6);

  // The identification names the layer.
  omfHdl_t file = omfsCompatFindFile(head);
  ASSERT_NE(file, nullptr);
  omfObject_t ident = nullptr;
  // A toolkit call, not one of the layer's: it needs the file handle found above and returns its
  // error instead of setting omfsCompatLastError.
  ASSERT_EQ(omfsGetNthObjRefArray(file, head, 203, &ident, 1), OM_ERR_NONE);
  char company[64] = {};
  ASSERT_TRUE(omfsCompatReadString(ident, 209, company, sizeof company));
  EXPECT_STREQ(company, "A Company using the compatability API");
  ASSERT_TRUE(omfsCompatCloseFile(head));
}

TEST_F(Compat, AbsentPropertiesAndClosedFiles) {
  omfObject_t head = omfsCompatCreateFile(Path("q.mtq").c_str());
  omfObject_t clip = omfsCompatObjectNew(head, "SCLP");
  char name[8] = "unset";
  // A value no call here would leave, to show that the read sets the error to none itself.
  omfsCompatLastError = 99;
  // A property that is absent gives false with no error and leaves the buffer alone. That is how a
  // caller tells it from a real failure, which sets an error.
  EXPECT_FALSE(omfsCompatReadName(clip, name, sizeof name));
  EXPECT_EQ(omfsCompatLastError, OM_ERR_NONE);
  EXPECT_STREQ(name, "unset");
  omfInt16 track = 0;
  EXPECT_FALSE(omfsCompatReadSourceTrack(clip, &track));
  EXPECT_EQ(omfsCompatLastError, OM_ERR_NONE);
  EXPECT_EQ(omfsCompatLengthTracks(clip), 0);

  // A second file open at the same time: objects find their own file.
  omfObject_t other = omfsCompatCreateFile(Path("r.mtq").c_str());
  omfObject_t otherClip = omfsCompatObjectNew(other, "SCLP");
  omfInt32 cut = 12;
  ASSERT_TRUE(omfsCompatWriteCutPoint(otherClip, &cut));
  EXPECT_NE(omfsCompatFindFile(clip), omfsCompatFindFile(otherClip));
  ASSERT_TRUE(omfsCompatCloseFile(other));

  ASSERT_TRUE(omfsCompatCloseFile(head));
  // The same call on the same object as before, but now its file is closed: false comes with a bad
  // file handle instead of no error.
  EXPECT_FALSE(omfsCompatReadName(clip, name, sizeof name));
  EXPECT_EQ(omfsCompatLastError, OM_ERR_BAD_FHDL);
  EXPECT_EQ(omfsCompatObjectNew(clip, "FILL"), nullptr);
  EXPECT_EQ(omfsCompatLastError, OM_ERR_BAD_FHDL);
  EXPECT_EQ(omfsCompatFindFile(clip), nullptr);
  // The head is no longer known after the first close, so a second one fails without harm to the
  // session.
  EXPECT_FALSE(omfsCompatCloseFile(head));
  EXPECT_EQ(omfsCompatLastError, OM_ERR_BAD_FHDL);
  EXPECT_EQ(omfsCompatOpenFile(Path("none.mtq").c_str()), nullptr);
  EXPECT_NE(omfsCompatLastError, OM_ERR_NONE);
}

TEST_F(Compat, RestartingTheSessionStartsTheMediaLayerAgain) {
  EXPECT_EQ(gMediaInits, 1);
  EXPECT_EQ(omfsCompatMediaInitialised, 1);
  omfsCompatInitMedia();
  // The call just above finds the media layer already started and does not run the hook again.
  EXPECT_EQ(gMediaInits, 1);  // once per session
  omfUInt32 serial = omfsCompatSessionSerial();
  ASSERT_TRUE(omfsCompatEndSession());
  EXPECT_EQ(omfsCompatSession, nullptr);
  EXPECT_EQ(omfsCompatMediaInitialised, 0);
  // Returns nothing, so its failure shows only in the last error. Without a session it gives a
  // different error from creating a file.
  omfsCompatInitMedia();
  EXPECT_EQ(omfsCompatLastError, OM_ERR_BAD_SESSION_OP);
  EXPECT_EQ(omfsCompatCreateFile(Path("s.mtq").c_str()), nullptr);
  EXPECT_EQ(omfsCompatLastError, OM_ERR_BAD_SESSION);
  EXPECT_FALSE(omfsCompatEndSession());

  ASSERT_TRUE(omfsCompatBeginSession());
  EXPECT_EQ(gMediaInits, 2);
  // The serial goes up by one with the new session, which lets a caller notice that the session it
  // knew is gone.
  EXPECT_EQ(omfsCompatSessionSerial(), serial + 1);
  // The new session takes private properties again.
  ASSERT_EQ(omfsRegisterProp(omfsCompatSession, 0x4000004C, kOmfTstRevEither, "NLED:CPNT:Start",
                             nullptr, 24, kPropOptional),
            OM_ERR_NONE);
  // The property used below was registered on this new session just above, and its value has to
  // come back through the layer.
  omfObject_t head = omfsCompatCreateFile(Path("s.mtq").c_str());
  omfInt32 start = 15, back = 0;
  ASSERT_TRUE(omfsCompatWriteInt32(head, 0x4000004C, &start));
  ASSERT_TRUE(omfsCompatReadInt32(head, 0x4000004C, &back));
  EXPECT_EQ(back, 15);
}

TEST_F(Compat, AFailingMediaLayerLeavesTheSessionUsable) {
  // The session from SetUp has to end first, so that the next begin runs the failing hook.
  ASSERT_TRUE(omfsCompatEndSession());
  omfsInterchangeHooks hooks = {};
  hooks.mediaInit = [](omfSessionHdl_t) -> omfErr_t { return OM_ERR_CODEC_INVALID; };
  omfsSetInterchangeHooks(&hooks);
  // False here does not mean there is no session: the hook's own error is passed on, but the
  // session stays and can make files.
  EXPECT_FALSE(omfsCompatBeginSession());
  EXPECT_EQ(omfsCompatLastError, OM_ERR_CODEC_INVALID);
  ASSERT_NE(omfsCompatSession, nullptr);
  EXPECT_NE(omfsCompatCreateFile(Path("t.mtq").c_str()), nullptr);
}

TEST_F(Compat, ThousandsOfObjectsOfTwoFilesEachFindTheirOwnUntilItCloses) {
  // Enough objects, made in turn, for the layer's table of them to grow
  // several times over.
  omfObject_t first = omfsCompatCreateFile(Path("s.mtq").c_str());
  omfObject_t second = omfsCompatCreateFile(Path("t.mtq").c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  omfHdl_t firstFile = omfsCompatFindFile(first);
  omfHdl_t secondFile = omfsCompatFindFile(second);
  ASSERT_NE(firstFile, secondFile);
  std::vector<omfObject_t> ofFirst, ofSecond;
  for (int i = 0; i < 3000; ++i) {
    // The files take turns, so their objects lie mixed in the table and a lookup cannot lean on
    // the order they were made in.
    ofFirst.push_back(omfsCompatObjectNew(first, "FILL"));
    ofSecond.push_back(omfsCompatObjectNew(second, "FILL"));
    ASSERT_NE(ofFirst.back(), nullptr);
    ASSERT_NE(ofSecond.back(), nullptr);
  }
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(omfsCompatFindFile(ofFirst[i]), firstFile) << i;
    ASSERT_EQ(omfsCompatFindFile(ofSecond[i]), secondFile) << i;
  }
  ASSERT_TRUE(omfsCompatCloseFile(first));
  // Closing one file must forget all 3000 of its objects and none of the other's, though they were
  // entered alternately.
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(omfsCompatFindFile(ofFirst[i]), nullptr) << i;
    ASSERT_EQ(omfsCompatFindFile(ofSecond[i]), secondFile) << i;
  }
  omfInt32 cut = 5;
  // An object from the middle of each run: the closed file's is refused on writing too, the open
  // file's still works.
  EXPECT_FALSE(omfsCompatWriteCutPoint(ofFirst[1234], &cut));
  EXPECT_EQ(omfsCompatLastError, OM_ERR_BAD_FHDL);
  EXPECT_TRUE(omfsCompatWriteCutPoint(ofSecond[1234], &cut));
  ASSERT_TRUE(omfsCompatCloseFile(second));
}

TEST_F(Compat, AFileOpenedAfterAnotherClosedTakesNoneOfItsObjects) {
  omfObject_t first = omfsCompatCreateFile(Path("u.mtq").c_str());
  omfObject_t second = omfsCompatCreateFile(Path("v.mtq").c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::vector<omfObject_t> ofFirst, ofSecond;
  for (int i = 0; i < 100; ++i) {
    ofFirst.push_back(omfsCompatObjectNew(first, "FILL"));
    ofSecond.push_back(omfsCompatObjectNew(second, "FILL"));
  }
  omfHdl_t secondFile = omfsCompatFindFile(second);
  // The second file stays open throughout, to show that its objects keep their file while others
  // come and go.
  ASSERT_TRUE(omfsCompatCloseFile(first));
  // Files come and go in place of the closed one; its objects stay closed.
  for (const char* name : {"w.mtq", "x.mtq"}) {
    omfObject_t third = omfsCompatCreateFile(Path(name).c_str());
    ASSERT_NE(third, nullptr);
    omfHdl_t thirdFile = omfsCompatFindFile(third);
    omfObject_t ofThird = omfsCompatObjectNew(third, "FILL");
    ASSERT_NE(ofThird, nullptr);
    EXPECT_EQ(omfsCompatFindFile(ofThird), thirdFile);
    int reused = 0;
    for (int i = 0; i < 100; ++i) {
      // A handle whose object's place a new object took is that object now.
      omfHdl_t found = omfsCompatFindFile(ofFirst[i]);
      // Null is the usual answer. A handle may be found again only as an object of the new file,
      // never as one of the closed file.
      if (found) {
        EXPECT_EQ(found, thirdFile) << i;
      }
      reused += found != nullptr;
      ASSERT_EQ(omfsCompatFindFile(ofSecond[i]), secondFile) << i;
    }
    // If the closed file's entries had stayed and passed to the new file, all 100 would be found
    // here.
    EXPECT_LE(reused, 5);  // the few objects the new file made, not all the closed file's
    ASSERT_TRUE(omfsCompatCloseFile(third));
    EXPECT_EQ(omfsCompatFindFile(ofThird), nullptr);
  }
  ASSERT_TRUE(omfsCompatCloseFile(second));
}
