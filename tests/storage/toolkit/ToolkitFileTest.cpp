// Toolkit files: creating, opening and closing, the HEAD and identification,
// the class dictionary, open errors, golden bytes.
#include "ToolkitFixture.h"

#include "storage/toolkit/ContainerHandlers.h"
#include "storage/toolkit/OMDictionary.h"
#include "storage/toolkit/OMTable.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns the four-character class ID stored in `prop`, or an empty string when the read fails, so
// a failed read shows up as an unequal ID in the caller's check. The length is passed because the
// four bytes carry no terminator.
std::string ClassOf(omfHdl_t file, omfObject_t object, omfProperty_t prop) {
  char id[4] = {};
  if (omfsReadClassID(file, object, prop, id) != OM_ERR_NONE) return "";
  return std::string(id, 4);
}

}  // namespace

// The file is closed and opened again before anything is checked, so the values come from what a
// fresh open reads back and not from objects left over from the create.
TEST_F(ToolkitFixture, NewProjectFileHoldsItsHeadIdentificationAndClassDictionary) {
  omfHdl_t file = Create("new.omf", kOmfRev1x);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  file = Open("new.omf");
  ASSERT_NE(file, nullptr);
  omfFileRev_t rev = -1;
  EXPECT_EQ(omfsFileGetRev(file, &rev), OM_ERR_NONE);
  EXPECT_EQ(rev, kOmfRev1x);
  omfObject_t head = nullptr;
  ASSERT_EQ(omfsGetHeadObject(file, &head), OM_ERR_NONE);
  EXPECT_EQ(CMGetObjectID(head), 1u);
  EXPECT_EQ(ClassOf(file, head, 1), "HEAD");
  omfVersionType_t version = {};
  ASSERT_EQ(omfsReadVersionType(file, head, 41, &version), OM_ERR_NONE);
  EXPECT_EQ(version.major, 1);
  EXPECT_EQ(version.minor, 0);
  ASSERT_EQ(omfsReadVersionType(file, head, 128, &version), OM_ERR_NONE);
  EXPECT_EQ(version.major, 1);
  EXPECT_EQ(version.minor, 0);
  omfInt16 order = 0;
  ASSERT_EQ(omfsGetByteOrder(file, head, &order), OM_ERR_NONE);
  EXPECT_EQ(order, kOmfByteOrderLittle);

  // One creation leaves one identification record. Positions in object arrays count from 1, so the
  // sole entry is fetched with 1.
  ASSERT_EQ(omfsLengthObjRefArray(file, head, 203), 1);
  omfObject_t ident = nullptr;
  ASSERT_EQ(omfsGetNthObjRefArray(file, head, 203, &ident, 1), OM_ERR_NONE);
  char text[64] = {};
  ASSERT_EQ(omfsReadString(file, ident, 209, text, sizeof text), OM_ERR_NONE);
  EXPECT_STREQ(text, "Test Company");
  // The fixture's product identification gives no such text, so the toolkit supplies this word
  // itself.
  ASSERT_EQ(omfsReadString(file, ident, 216, text, sizeof text), OM_ERR_NONE);
  EXPECT_STREQ(text, "Unspecified");
  // These numbers differ from the fixture's product version {1, 2, 3, 4, 5}, so a mix-up of the
  // product's and the toolkit's version would fail here.
  omfProductVersion_t toolkit = {};
  ASSERT_EQ(omfsReadProductVersionType(file, ident, 215, &toolkit), OM_ERR_NONE);
  EXPECT_EQ(toolkit.major, 2);
  EXPECT_EQ(toolkit.minor, 1);
  EXPECT_EQ(toolkit.tertiary, 0);
  EXPECT_EQ(toolkit.patchLevel, 1);
  EXPECT_EQ(toolkit.type, 4);
  omfInt32 productID = 0;
  ASSERT_EQ(omfsReadInt32(file, ident, 213, &productID), OM_ERR_NONE);
  EXPECT_EQ(productID, 42);

  // The seven classes the 1.x dictionary leaves to the file, each with its
  // superclass: DIDD under a CLSD of the built-in MDFL, the others under
  // their own described superclass.
  std::map<std::string, std::string> parents;
  // The loop runs from 1 through `count` inclusive, because array positions start at 1.
  omfInt32 count = omfsLengthObjRefArray(file, head, 43);
  for (omfInt32 n = 1; n <= count; ++n) {
    omfObject_t clsd = nullptr, parent = nullptr;
    ASSERT_EQ(omfsGetNthObjRefArray(file, head, 43, &clsd, n), OM_ERR_NONE);
    std::string id = ClassOf(file, clsd, 20);
    // A class with no readable superclass reference is recorded with an empty parent, which is
    // what MDAT, IDNT and MDFL expect.
    parents[id] =
        omfsReadObjRef(file, clsd, 21, &parent) == OM_ERR_NONE ? ClassOf(file, parent, 20) : "";
  }
  std::map<std::string, std::string> expected = {
      {"MDAT", ""},     {"DIDD", "MDFL"}, {"IDAT", "MDAT"}, {"RGBA", "DIDD"},
      {"CDCI", "DIDD"}, {"JPEG", "IDAT"}, {"IDNT", ""},     {"MDFL", ""}};
  // The count is checked apart from the map because the map folds duplicates: a class described
  // twice would leave `parents` equal to `expected` but raise the count to 9.
  EXPECT_EQ(count, 8);
  EXPECT_EQ(parents, expected);
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

TEST_F(ToolkitFixture, EmptyProjectFileIsTheSameBytesOnEveryRunAndNamesTheWhole1xDictionary) {
  for (const char* name : {"g1.omf", "g2.omf"}) {
    sys::SimClock clock(0);  // the clock, not the run, decides the dates
    clock.Advance(1234);
    sys::SetClock(&clock);
    omfHdl_t file = Create(name, kOmfRev1x);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
    // The local clock is destroyed at the end of this turn, so the fixture's clock is put back
    // first; otherwise the system would keep a pointer to a dead object.
    sys::SetClock(&clock_);
  }
  std::vector<uint8_t> a = Bytes(Path("g1.omf")), b = Bytes(Path("g2.omf"));
  // Guards the pointer arithmetic below, which steps back 24 bytes from the end and would leave
  // the buffer for a shorter file.
  ASSERT_GT(a.size(), 24u);
  EXPECT_EQ(a, b);
  // A version-1.0 label at the very end.
  const uint8_t* label = a.data() + a.size() - 24;
  // Bytes 12 and 13 read as the little-endian number 1, and bytes 14 and 15 as 0.
  EXPECT_EQ(label[12], 1);
  EXPECT_EQ(label[13], 0);
  EXPECT_EQ(label[14], 0);
  EXPECT_EQ(label[15], 0);
  // Built from iterators, so the zero bytes inside the file stay in the string and the searches
  // below cover the whole file.
  std::string text(a.begin(), a.end());
  size_t n = 0;
  const omfsPropDesc* props = omfsStandardProperties(&n);
  for (size_t i = 0; i < n; ++i) {
    // Properties that exist only in the 2.x dictionary are passed over. Another property is looked
    // up as OMFI:class:name, or as OMFI:name when it has no class.
    if (props[i].revision == kOmDictRev2x) continue;
    std::string global = std::string("OMFI:") +
                         (props[i].classID ? std::string(props[i].classID) + ":" : "") +
                         props[i].name;
    // The terminating zero is part of the search, so a name is not taken as found when it is
    // merely the start of a longer one.
    EXPECT_NE(text.find(global + '\0'), std::string::npos) << global;
  }
  const omfsTypeDesc* types = omfsStandardTypes(&n);
  // Type names follow the same rule as the properties but carry a lower-case prefix and no class.
  for (size_t i = 0; i < n; ++i)
    if (types[i].revision != kOmDictRev2x) {
      EXPECT_NE(text.find(std::string("omfi:") + types[i].name + '\0'), std::string::npos)
          << types[i].name;
    }
}

TEST_F(ToolkitFixture, OpeningRefusesWhatIsNoUsableInterchangeFile) {
  // One file to be refused. `damage` runs on the file while it is still open after creation, and
  // is null where the file is made in another way; `expected` lists every error code that counts
  // as a proper refusal.
  struct Case {
    const char* name;
    std::function<void(omfHdl_t)> damage;
    std::vector<omfErr_t> expected;
  };
  std::vector<Case> cases = {
      {"newer.omf",
       [](omfHdl_t f) {
         // A new 1.x file holds 1.0 in this property. 2.1 must already be refused, so a major
         // number of 2 does not by itself let a file through.
         omfsWriteVersionType(f, f->head, 41, {2, 1});
       },
       {OM_ERR_FILE_REV_TOO_HIGH}},
      {"major3.omf",
       [](omfHdl_t f) {
         omfsWriteVersionType(f, f->head, 41, {3, 0});
       },
       {OM_ERR_FILE_REV_TOO_HIGH}},
      {"cpnt.omf",
       [](omfHdl_t f) { omfsWriteObjectTag(f, f->head, 1, "CPNT"); },
       {OM_ERR_NOT_OMFI_FILE}},
      {"kit3.omf",
       [](omfHdl_t f) {
         // Here the file version in property 41 stays 1.0 and just property 128 is raised, so the
         // refusal has to come from that second version.
         omfsWriteVersionType(f, f->head, 128, {3, 0});
       },
       {OM_ERR_FILE_REV_TOO_HIGH}},
  };
  // Creates and damages the files listed so far. Cases with a null `damage` are added after this
  // loop, since calling an empty std::function throws.
  for (const Case& c : cases) {
    omfHdl_t file = Create(c.name, kOmfRev1x);
    c.damage(file);
    ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  }
  {
    // A 2.x file written by a toolkit that wrote 2.x files badly.
    omfHdl_t file = Create("kit20.omf", kOmfRev2x);
    omfInt32 zero = 0;
    omfInt64 offset = 0;
    // The lookup gives the offset that the raw write needs; the write then replaces four bytes of
    // the stored value with zero.
    ASSERT_EQ(OMGetNthPropHdr(file, file->head, 128, 2, 49, 4, &offset), OM_ERR_NONE);
    ASSERT_EQ(OMWriteProp(file, file->head, 128, offset, 49, 4, &zero), OM_ERR_NONE);
    ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
    cases.push_back({"kit20.omf", nullptr, {OM_ERR_REQUIRES_NEWER_TOOLKIT}});
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is opened below.
  std::ofstream(Path("junk.omf"), std::ios::binary) << std::string(100, 'j');
  std::ofstream(Path("empty.omf"), std::ios::binary) << "";
  cases.push_back({"junk.omf", nullptr, {OM_ERR_NOT_OMFI_FILE, OM_ERR_OPEN_FAILED}});
  cases.push_back({"empty.omf", nullptr, {OM_ERR_NOT_OMFI_FILE, OM_ERR_OPEN_FAILED}});
  cases.push_back({"missing.omf", nullptr, {OM_ERR_FILE_NOT_FOUND, OM_ERR_OPEN_FAILED}});
  for (const Case& c : cases) {
    // Each file is tried both read-only and for modifying, and both ways must refuse it with a
    // listed code.
    for (bool modify : {false, true}) {
      // Starts as a non-null value, so the null check below proves that the failed call cleared
      // the handle and did not just leave it alone.
      omfHdl_t file = reinterpret_cast<omfHdl_t>(1);
      omfErr_t err = modify ? omfsModifyFile(Path(c.name).c_str(), session_, &file)
                            : omfsOpenFile(Path(c.name).c_str(), session_, &file);
      EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), err), c.expected.end())
          << c.name << " gave " << err;
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(session_->topFile, nullptr) << c.name;  // nothing left behind
    }
  }
  omfHdl_t file = nullptr;
  // This test creates no new.omf, so getting the session error and not a missing-file error shows
  // that the session is checked first.
  EXPECT_EQ(omfsOpenFile(Path("new.omf").c_str(), nullptr, &file), OM_ERR_BAD_SESSION);
  EXPECT_EQ(omfsCreateFile(Path("new.omf").c_str(), nullptr, 0, &file), OM_ERR_BAD_SESSION);
  EXPECT_EQ(omfsCreateFile(nullptr, session_, 0, &file), OM_ERR_NULL_PARAM);
}

TEST_F(ToolkitFixture, ReadOnlyOpenWritesNothingAndModifyAddsAnIdentification) {
  omfHdl_t file = Create("kept.omf", kOmfRev1x);
  omfObject_t seq = NewObject(file, "SEQU");
  // Hanging the object on the HEAD's array is what lets it be found again after the file is
  // reopened.
  ASSERT_EQ(omfsAppendObjRefArray(file, file->head, 49, seq), OM_ERR_NONE);
  ASSERT_EQ(omfsWriteString(file, seq, 26, "kept"), OM_ERR_NONE);
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  std::vector<uint8_t> before = Bytes(Path("kept.omf"));
  file = Open("kept.omf");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  // The whole file is compared, so even a changed date or an added identification from the
  // read-only open would fail.
  EXPECT_EQ(Bytes(Path("kept.omf")), before);

  ASSERT_EQ(omfsModifyFile(Path("kept.omf").c_str(), session_, &file), OM_ERR_NONE);
  // The handle has to be fetched again, because the old one belonged to the file handle that was
  // closed.
  ASSERT_EQ(omfsGetNthObjRefArray(file, file->head, 49, &seq, 1), OM_ERR_NONE);
  ASSERT_EQ(omfsWriteInt32(file, seq, 102, 9), OM_ERR_NONE);
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  file = Open("kept.omf");
  ASSERT_NE(file, nullptr);
  omfVersionType_t version = {};
  ASSERT_EQ(omfsReadVersionType(file, file->head, 128, &version), OM_ERR_NONE);
  // A new 1.x file reads 1.0 here, as the first test shows; modifying the file moves it to 2.1.
  EXPECT_EQ(version.major, 2);
  EXPECT_EQ(version.minor, 1);
  // One record comes from the creation and one from the modify. The read-only open in between
  // added none.
  EXPECT_EQ(omfsLengthObjRefArray(file, file->head, 203), 2);
  EXPECT_EQ(omfsLengthObjRefArray(file, file->head, 43), 8);  // not described twice
  ASSERT_EQ(omfsGetNthObjRefArray(file, file->head, 49, &seq, 1), OM_ERR_NONE);
  char name[8] = {};
  omfInt32 flags = 0;
  // The name was written before the modify and the flags during it; finding both shows that the
  // save carried over what it did not touch.
  EXPECT_EQ(omfsReadString(file, seq, 26, name, sizeof name), OM_ERR_NONE);
  EXPECT_STREQ(name, "kept");
  EXPECT_EQ(omfsReadInt32(file, seq, 102, &flags), OM_ERR_NONE);
  EXPECT_EQ(flags, 9);
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

// A modify that runs out of room (here a file size limit in a child
// process) fails, and the file keeps its previous bytes and contents: the
// toolkit's saves go to a file beside it that only a complete close renames.
TEST_F(ToolkitFixture, AModifyThatRunsOutOfRoomLeavesThePreviousFile) {
  omfHdl_t file = Create("full.omf", kOmfRev1x);
  omfObject_t seq = NewObject(file, "SEQU");
  ASSERT_EQ(omfsAppendObjRefArray(file, file->head, 49, seq), OM_ERR_NONE);
  ASSERT_EQ(omfsWriteString(file, seq, 26, "kept"), OM_ERR_NONE);
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  std::vector<uint8_t> before = Bytes(Path("full.omf"));

  // Empties the stdio buffers before the fork, so the child does not inherit pending output that
  // could be printed twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    // The default action of this signal ends the process. With it ignored, a write past the limit
    // fails with an error the toolkit can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Leaves 4000 bytes of growth, while the 200 names of 200 characters below need at least
    // 40000, so the save must hit the limit. It is set in the child because a lowered hard limit
    // would otherwise bind the rest of the test run.
    rlimit limit{before.size() + 4000, before.size() + 4000};
    setrlimit(RLIMIT_FSIZE, &limit);
    omfHdl_t f = nullptr;
    // The child reports through its exit code: 2 when the modify did not open, 3 when the close
    // claimed success, 0 when the close failed as it should. _exit runs no destructors, so the
    // scratch folder stays for the parent to inspect.
    if (omfsModifyFile(Path("full.omf").c_str(), session_, &f) != OM_ERR_NONE) _exit(2);
    std::string name(200, 'n');
    // The results of these calls are ignored on purpose of the check: whichever of them meets the
    // limit, the close has to answer for the whole save.
    for (int i = 0; i < 200; ++i) {
      omfObject_t o = nullptr;
      omfsObjectNew(f, "SEQU", &o);
      omfsWriteString(f, o, 26, name.c_str());
      omfsAppendObjRefArray(f, f->head, 49, o);
    }
    _exit(omfsCloseFile(f) == OM_ERR_NONE ? 3 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Demands a normal exit as well as code 0, so a child killed by a signal also fails the test.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Bytes(Path("full.omf")), before);
  file = Open("full.omf");
  ASSERT_NE(file, nullptr);
  // One entry means that none of the child's 200 additions reached the file.
  EXPECT_EQ(omfsLengthObjRefArray(file, file->head, 49), 1);
  char name[8] = {};
  ASSERT_EQ(omfsGetNthObjRefArray(file, file->head, 49, &seq, 1), OM_ERR_NONE);
  EXPECT_EQ(omfsReadString(file, seq, 26, name, sizeof name), OM_ERR_NONE);
  EXPECT_STREQ(name, "kept");
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
}

namespace {

// Counts the handler package's writes; the one that finds gFailAtWrite 0
// fails with ENOSPC.
int gFailAtWrite = -1;
// Counts calls even while no fault is armed, so a clean save measures how many positions there are
// to fail. It must be zeroed before that save.
int gWritesSeen = 0;
int FailingWrite() {
  ++gWritesSeen;
  // Starting from 2, the first two calls succeed and count down to 0, the third fails and leaves
  // -1, and from then on the first test is false. So each arming gives one failure, and -1 means
  // no fault.
  return gFailAtWrite >= 0 && gFailAtWrite-- == 0 ? ENOSPC : 0;
}

}  // namespace

// A modify, or a new file made over the old, with one write failing at any
// position: the close answers failure and the file keeps its previous bytes,
// or it answers success with exactly the bytes of a save without the fault.
TEST_F(ToolkitFixture, OneFailedWriteAnywhereFailsTheSaveOrLeavesItWhole) {
  omfHdl_t file = Create("p.omf", kOmfRev1x);
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  const std::vector<uint8_t> before = Bytes(Path("p.omf"));
  // Puts the original bytes back without going through the toolkit, so this write neither counts
  // as one of the hook's writes nor meets the fault.
  auto restore = [&] {
    std::ofstream out(Path("p.omf"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(before.data()),
              static_cast<std::streamsize>(before.size()));
  };
  // Adds 100 named objects to the existing file or to a new one of the same name, and returns the
  // first error of the opening call or else the answer of the close. The fault may strike during
  // opening, when there is no handle to close. Errors of the calls in between are dropped, so the
  // close must still report them.
  auto save = [&](bool modify) {
    omfHdl_t f = nullptr;
    omfErr_t err = modify ? omfsModifyFile(Path("p.omf").c_str(), session_, &f)
                          : omfsCreateFile(Path("p.omf").c_str(), session_, kOmfRev1x, &f);
    if (err != OM_ERR_NONE) return err;
    std::string name(100, 'n');
    for (int i = 0; i < 100; ++i) {
      omfObject_t o = nullptr;
      omfsObjectNew(f, "SEQU", &o);
      omfsWriteString(f, o, 26, name.c_str());
      omfsAppendObjRefArray(f, f->head, 49, o);
    }
    return omfsCloseFile(f);
  };
  omfsSetWriteFaultHookForTests(FailingWrite);
  omfsSetStreamWindowForTests(6000);  // small saves still written in many pieces
  for (bool modify : {true, false}) {
    SCOPED_TRACE(modify ? "modify" : "new file over the old");
    restore();
    // A clean save first: it gives the bytes a whole save should have, and its write count sets
    // the range of the loop below.
    gFailAtWrite = -1;
    gWritesSeen = 0;
    ASSERT_EQ(save(modify), OM_ERR_NONE);
    const std::vector<uint8_t> saved = Bytes(Path("p.omf"));
    const int writes = gWritesSeen;
    // Keeps the loop below from passing with hardly any fault positions to try.
    ASSERT_GT(writes, 5);
    for (int at = 0; at < writes; ++at) {
      SCOPED_TRACE("write " + std::to_string(at) + " of " + std::to_string(writes));
      restore();
      gFailAtWrite = at;
      omfErr_t err = save(modify);
      // Each position lies within the clean save's count, so the save is expected to reach the
      // fault and report it.
      EXPECT_NE(err, OM_ERR_NONE);
      EXPECT_TRUE(Bytes(Path("p.omf")) == (err == OM_ERR_NONE ? saved : before));
      // The folder may hold p.omf and nothing else, so a failed save must also remove the file it
      // was writing beside it.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
    }
  }
  // The hook and the window are not tied to a session, so they are cleared here to keep them out
  // of later tests in the same process.
  omfsSetWriteFaultHookForTests(nullptr);
  omfsSetStreamWindowForTests(0);
}

TEST_F(ToolkitFixture, TwoXFilesDefineTheirDatakinds) {
  omfHdl_t file = Create("two.omf", kOmfRev2x);
  ASSERT_NE(file, nullptr);
  // A new 2.x file already holds 24 datakind definitions, the baseline for the counts below.
  EXPECT_EQ(omfsLengthObjRefArray(file, file->head, 156), 24);
  ASSERT_NE(file->pictureKind, nullptr);
  char name[64] = {};
  ASSERT_EQ(omfsReadUniqueName(file, file->pictureKind, 32, name, sizeof name), OM_ERR_NONE);
  EXPECT_STREQ(name, "omfi:data:Picture");
  // Registering a known name again changes nothing; a prefix is added once.
  omfObject_t def = NewObject(file, "DDEF");
  // The short name has to match the stored omfi:data:Picture; otherwise a further definition would
  // raise the count to 25.
  EXPECT_EQ(omfiDatakindRegister(file, "Picture", def), OM_ERR_NONE);
  EXPECT_EQ(omfsLengthObjRefArray(file, file->head, 156), 24);
  EXPECT_EQ(omfiDatakindRegister(file, "omfi:data:Fresh", def), OM_ERR_NONE);
  EXPECT_EQ(omfsLengthObjRefArray(file, file->head, 156), 25);
  omfObject_t effect = NewObject(file, "EDEF");
  // The object carries the full name while the registration below uses the short one. The lookup
  // after reopening uses the full name, so both forms must lead to the same entry.
  ASSERT_EQ(omfsWriteUniqueName(file, effect, 138, "omfi:effect:Dissolve"), OM_ERR_NONE);
  EXPECT_EQ(omfiEffectDefRegister(file, "Dissolve", effect), OM_ERR_NONE);
  ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);

  file = Open("two.omf");
  ASSERT_NE(file, nullptr);
  omfFileRev_t rev = 0;
  omfsFileGetRev(file, &rev);
  EXPECT_EQ(rev, kOmfRev2x);
  EXPECT_NE(file->soundKind, nullptr);
  EXPECT_NE(file->nilKind, nullptr);
  EXPECT_NE(omfsTableStringLookupPtr(file->effectDefs, "omfi:effect:Dissolve"), nullptr);
  // In a 2.x file the class ID is read from property 155, where the 1.x file of the first test
  // uses property 1.
  EXPECT_EQ(ClassOf(file, file->head, 155), "HEAD");
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);

  omfHdl_t one = Create("one.omf", kOmfRev1x);
  // Datakinds belong to 2.x, so a 1.x file refuses the registration and its cached picture kind
  // stays null.
  EXPECT_EQ(omfiDatakindRegister(one, "Picture", one->head), OM_ERR_NOT_IN_1X);
  EXPECT_EQ(one->pictureKind, nullptr);
  EXPECT_EQ(omfsCloseFile(one), OM_ERR_NONE);
}

TEST_F(ToolkitFixture, OpenMediaAreClosedFirstAndAFailingCloseDoesNotLoop) {
  omfHdl_t file = Create("media.omf", kOmfRev1x);
  // Static, so that the captureless lambda below can count in it and still convert to a plain
  // function pointer.
  static int closes = 0;
  auto* media = reinterpret_cast<omfMediaHdl_t>(&closes);
  file->topMedia = media;
  // With media open and no procedure to close them, the close is refused and the file stays in the
  // session, so the caller can try again.
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NO_MEDIA_CLOSE_PROC);
  EXPECT_EQ(session_->topFile, file);  // still open
  file->closeMediaProc = [](omfMediaHdl_t) -> omfErr_t {
    ++closes;
    return OM_ERR_BAD_MEDIA_HDL;
  };
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_BAD_MEDIA_HDL);
  // The failing procedure leaves the medium at the head of the list, so a close that repeated
  // until the list was empty would never end. One call shows that it stops at the first error.
  EXPECT_EQ(closes, 1);
  // Unlinks the medium by hand, so the last close has nothing left to wait for.
  file->topMedia = nullptr;
  EXPECT_EQ(omfsCloseFile(file), OM_ERR_NONE);
  EXPECT_EQ(session_->topFile, nullptr);
}

TEST_F(ToolkitFixture, RawFilesWaitForTheMediaLayer) {
  const char locator[] = "/nowhere/media.dat";
  omfHdl_t raw = nullptr;
  EXPECT_EQ(omfsOpenRawFile(locator, sizeof locator, session_, &raw), OM_ERR_NOT_IMPLEMENTED);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(session_->topFile, nullptr);
  ASSERT_EQ(omfsCreateRawFile(locator, sizeof locator, session_, nullptr, &raw), OM_ERR_NONE);
  // The length passed in includes the terminating zero, so the comparison covers it too.
  EXPECT_EQ(std::memcmp(raw->rawFileDesc, locator, sizeof locator), 0);
  omfObject_t o = nullptr;
  // A raw file has no object structure, so calls that need objects or a HEAD are refused by file
  // type.
  EXPECT_EQ(omfsObjectNew(raw, "SEQU", &o), OM_ERR_WRONG_FILE_TYPE);
  EXPECT_EQ(omfsGetHeadObject(raw, &o), OM_ERR_WRONG_FILE_TYPE);
  EXPECT_EQ(omfsPatch1xMobs(raw), OM_ERR_NOT_IMPLEMENTED);
  EXPECT_EQ(omfsCloseFile(raw), OM_ERR_NONE);
  // The session is checked before anything else, since a valid session gets the not-implemented
  // answer from the same call.
  EXPECT_EQ(omfsOpenRawFile(locator, sizeof locator, nullptr, &raw), OM_ERR_BAD_SESSION);
}

// The record of a raw file keeps the codec ID it was given, and none when
// it was given none; a failed open keeps no record.
TEST_F(ToolkitFixture, RawFilesKeepTheirCodecID) {
  const char locator[] = "/nowhere/media.dat";
  omfHdl_t raw = nullptr;
  ASSERT_EQ(omtk::CreateRawFile(locator, sizeof locator, "AIFC", session_, nullptr, &raw),
            OM_ERR_NONE);
  EXPECT_EQ(raw->rawCodecID, "AIFC");
  EXPECT_EQ(omfsCloseFile(raw), OM_ERR_NONE);
  // This form of the call takes no codec ID, which is why the record's ID is empty below.
  ASSERT_EQ(omfsCreateRawFile(locator, sizeof locator, session_, nullptr, &raw), OM_ERR_NONE);
  EXPECT_EQ(raw->rawCodecID, "");
  EXPECT_EQ(omfsCloseFile(raw), OM_ERR_NONE);
  // The variable still holds the handle of the closed file, so it is cleared to make the null
  // check after the failed open meaningful.
  raw = nullptr;
  EXPECT_EQ(omtk::OpenRawFile(locator, sizeof locator, "WAVE", session_, &raw),
            OM_ERR_NOT_IMPLEMENTED);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(session_->topFile, nullptr);
}
