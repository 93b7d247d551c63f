// Loads the exported interchange library with dlopen, as a program that
// knows nothing of how it is built would, and uses it by name only.
#include "storage/toolkit/OMTypes.h"
#include "../OMTestShell.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> ExportList() {
  std::vector<std::string> names;
  std::ifstream in(testsupport::InSource(MQ_OMF_EXPORTS));
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') names.push_back(line);
  return names;
}

using omtest::RunShell;

class ExportTest : public testing::Test {
 protected:
  void SetUp() override {
    // Kept mapped after dlclose: the library keeps container memory for
    // later sessions in its own statics, which must stay reachable.
    lib =
        dlopen(testsupport::InBuild(MQ_OMF_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(lib, nullptr) << dlerror();
    begin = Get<decltype(begin)>("omfsBeginSession");
    open = Get<decltype(open)>("omfsOpenFile");
    close = Get<decltype(close)>("omfsCloseFile");
    end = Get<decltype(end)>("omfsEndSession");
    numMobs = Get<decltype(numMobs)>("omfiGetNumMobs");
    ASSERT_TRUE(begin && open && close && end && numMobs);
  }
  void TearDown() override {
    if (lib != nullptr) dlclose(lib);
  }
  template <typename F>
  F Get(const char* name) {
    return reinterpret_cast<F>(dlsym(lib, name));
  }
  void* lib = nullptr;
  // The calls every test makes.
  omfErr_t (*begin)(const omfProductIdentification_t*, omfSessionHdl_t*) = nullptr;
  omfErr_t (*open)(const char*, omfSessionHdl_t, omfHdl_t*) = nullptr;
  omfErr_t (*close)(omfHdl_t) = nullptr;
  omfErr_t (*end)(omfSessionHdl_t) = nullptr;
  omfErr_t (*numMobs)(omfHdl_t, omfMobKind_t, omfInt32*) = nullptr;
};

TEST_F(ExportTest, EveryListedNameResolves) {
  std::vector<std::string> names = ExportList();
  ASSERT_GT(names.size(), 400u);
  for (const std::string& name : names) EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
  // Names of the library's own insides stay hidden: the mob cache, the
  // timecode arithmetic and the codec registry's internal calls among them.
  for (const char* inside :
       {"omfmMediaSetup", "CMOpenNewContainer", "omfsMobCacheAddMob", "omfsMobCacheAddTrack",
        "omfsMobCacheFindLabel", "omfsMobCacheFindTrackID", "omfsMobCacheNewTrackLabel",
        "omfmFramesToTimecodeFields", "omfmInitCodecs", "omfmRegisterCodec", "omfmCodecGetInfo"})
    EXPECT_EQ(dlsym(lib, inside), nullptr) << inside;
}

// A program that only reads compositions need not start the media layer:
// the file's mobs are counted and walked all the same.
TEST_F(ExportTest, CompositionCallsWorkWithoutTheMediaLayer) {
  using IterAlloc = omfErr_t (*)(omfHdl_t, omfIterHdl_t*);
  using NextMob = omfErr_t (*)(omfIterHdl_t, const void*, omfMobObj_t*);
  using IterDispose = omfErr_t (*)(omfHdl_t, omfIterHdl_t);
  auto iterAlloc = Get<IterAlloc>("omfiIteratorAlloc");
  auto nextMob = Get<NextMob>("omfiGetNextMob");
  auto iterDispose = Get<IterDispose>("omfiIteratorDispose");
  ASSERT_TRUE(iterAlloc && nextMob && iterDispose);
  omfSessionHdl_t session = nullptr;
  ASSERT_EQ(begin(nullptr, &session), OM_ERR_NONE);
  omfHdl_t file = nullptr;
  ASSERT_EQ(open(testsupport::InSource(MQ_SAMPLE_FILE).c_str(), session, &file), OM_ERR_NONE);
  omfInt32 count = 0;
  ASSERT_EQ(numMobs(file, kAllMob, &count), OM_ERR_NONE);
  EXPECT_EQ(count, 3);
  omfIterHdl_t iter = nullptr;
  ASSERT_EQ(iterAlloc(file, &iter), OM_ERR_NONE);
  int walked = 0;
  for (omfMobObj_t mob = nullptr; nextMob(iter, nullptr, &mob) == OM_ERR_NONE; walked++)
    EXPECT_NE(mob, nullptr);
  EXPECT_EQ(walked, 3);
  ASSERT_EQ(iterDispose(file, iter), OM_ERR_NONE);
  ASSERT_EQ(close(file), OM_ERR_NONE);
  ASSERT_EQ(end(session), OM_ERR_NONE);
}

TEST_F(ExportTest, WritesAndReadsAFileThroughTheNames) {
  using Init = omfErr_t (*)(omfSessionHdl_t);
  using Create = omfErr_t (*)(const char*, omfSessionHdl_t, omfFileRev_t, omfHdl_t*);
  using CompMobNew = omfErr_t (*)(omfHdl_t, const char*, omfBool, omfObject_t*);
  using ErrorString = const char* (*)(omfErr_t);
  auto init = Get<Init>("omfmInit");
  auto create = Get<Create>("omfsCreateFile");
  auto compMobNew = Get<CompMobNew>("omfiCompMobNew");
  auto errorString = Get<ErrorString>("omfsGetErrorString");
  ASSERT_TRUE(init && create && compMobNew && errorString);
  std::string path =
      std::string(testsupport::TestTmp()) + "/export-" + std::to_string(getpid()) + ".omf";
  omfSessionHdl_t session = nullptr;
  ASSERT_EQ(begin(nullptr, &session), OM_ERR_NONE);
  ASSERT_EQ(init(session), OM_ERR_NONE);
  omfHdl_t file = nullptr;
  ASSERT_EQ(create(path.c_str(), session, kOmfRev2x, &file), OM_ERR_NONE);
  omfObject_t mob = nullptr;
  ASSERT_EQ(compMobNew(file, "Outside", 1, &mob), OM_ERR_NONE);
  ASSERT_EQ(close(file), OM_ERR_NONE);
  ASSERT_EQ(open(path.c_str(), session, &file), OM_ERR_NONE);
  omfInt32 count = 0;
  ASSERT_EQ(numMobs(file, kCompMob, &count), OM_ERR_NONE);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(errorString(OM_ERR_NONE), "OMFI: Success");
  ASSERT_EQ(close(file), OM_ERR_NONE);
  ASSERT_EQ(end(session), OM_ERR_NONE);
  std::remove(path.c_str());
}

// The dynamic symbol table, as the binary tools show it, is the list and
// nothing else.
TEST(ExportInterop, DynamicSymbolsAreTheList) {
  std::string out =
      RunShell(std::string("nm -D --defined-only ") + testsupport::InBuild(MQ_OMF_LIBRARY));
  std::set<std::string> defined;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    size_t space = line.rfind(' ');
    if (space == std::string::npos || space < 2) continue;
    char kind = line[space - 1];
    if (kind == 'T' || kind == 'W' || kind == 'i') defined.insert(line.substr(space + 1));
  }
  std::vector<std::string> listed = ExportList();
  EXPECT_EQ(defined, std::set<std::string>(listed.begin(), listed.end()));
}

// The dump tool, run as a user would on a small file: the tree and the
// source chain of the composition's clip.
TEST(ExportInterop, DumpShowsTreeAndSources) {
  std::string out =
      RunShell(testsupport::InBuild(MQ_OMFDUMP) + " -s " + testsupport::InSource(MQ_SAMPLE_FILE));
  for (const char* line :
       {"revision 2.x, 3 mobs", "composition mob \"C\"", "  track 1 \"A1\" at 8000/1",
        "    SEQU Sound length 12", "      FILL Sound length 4 at 8",
        "at 0: master \"M\" track 1 at 0 for 8; file \"F\" track 1 at 0 for 8;"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_NE(RunShell(testsupport::InBuild(MQ_OMFDUMP) + " /nonexistent.omf 2>&1").find("omfdump:"),
            std::string::npos);
}

// A project keeps its objects under the header's object spine, not in the
// 1.x mob indexes: the dump lists the mobs the file holds all the same.
TEST(ExportInterop, DumpListsTheMobsOfAProject) {
  std::string out =
      RunShell(testsupport::InBuild(MQ_OMFDUMP) + " " + testsupport::InSource(MQ_PROJECT_FILE));
  for (const char* line : {"revision 1.x, 2 mobs", "source mob \"\" -1.1.1"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

}  // namespace
