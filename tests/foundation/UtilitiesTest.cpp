#include "foundation/Utilities.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FoundationTestSupport.h"
#include "foundation/DVArithmetic.h"
#include "foundation/Failure.h"
#include "system/DiskSpace.h"
#include "toolbox/Memory.h"
#include "toolbox/PString.h"
#include "toolbox/ResourceModule.h"

namespace fs = std::filesystem;

namespace {

// Serves strings and raw data from maps that a test fills directly. An ID not in the map gives
// nullopt, the same as a missing resource; dialogs and ID lists are not supported and come back
// empty.
class FakeResources : public toolbox::ResourceModule {
 public:
  std::optional<std::vector<uint8_t>> Data(ResType type, int32_t id) const override {
    auto it = data.find({type, id});
    if (it == data.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> String(int32_t id) const override {
    auto it = strings.find(id);
    if (it == strings.end()) return std::nullopt;
    return it->second;
  }
  std::optional<toolbox::DialogTemplate> Dialog(int32_t) const override { return std::nullopt; }
  std::vector<int32_t> Ids(ResType) const override { return {}; }

  std::map<int32_t, std::string> strings;
  std::map<std::pair<ResType, int32_t>, std::vector<uint8_t>> data;
};

// ---- Names

TEST(UtilitiesTest, MakeUniqueFileNameNumbersTheNameAndKeepsFolderAndExtension) {
  ScratchFolder dir;
  ASSERT_FALSE(dir.path().empty());
  // The subfolder has to exist before the loop puts a file into it.
  fs::create_directories(dir / "v1.2");
  for (const char* name : {"take.mov", "take-0.mov", "clip", "v1.2/shot", ".hidden", "a.b.c"})
    dir.File(name);

  struct Case {
    const char* given;
    const char* expected;
  };
  // Numbering starts at 0 and takes the first free name: take.mov and take-0.mov exist, so
  // take-1.mov. Only the last dot starts an extension, and a dot at the very start of a name does
  // not.
  const Case cases[] = {
      {"free.mov", "free.mov"},     {"take.mov", "take-1.mov"}, {"clip", "clip-0"},
      {"v1.2/shot", "v1.2/shot-0"},  // a dot in a folder is not an extension
      {".hidden", ".hidden-0"},     {"a.b.c", "a.b-0.c"},
  };
  for (const Case& c : cases) {
    std::string path = dir / c.given;
    MakeUniqueFileName(path);
    EXPECT_EQ(path, dir / c.expected) << c.given;
  }
}

TEST(UtilitiesTest, MakeUniqueFileNameFailsWithDuplicateNameAfter999Names) {
  ScratchFolder dir;
  dir.File("full.mov");
  // With full.mov itself this takes 999 names, numbers 0 to 997, and leaves 998 as the only one
  // still allowed.
  for (int n = 0; n < 998; ++n) dir.File("full-" + std::to_string(n) + ".mov");
  std::string path = dir / "full.mov";
  MakeUniqueFileName(path);
  EXPECT_EQ(path, dir / "full-998.mov");  // the last name it may try

  dir.File("full-998.mov");
  path = dir / "full.mov";
  // Once number 998 is taken too, the search has to end in an error instead of trying 999.
  EXPECT_EQ(FailureOf([&] { MakeUniqueFileName(path); }), dupFNErr);
}

class RandomFileNameTest : public ::testing::Test {
 protected:
  // An empty function brings back the default source. The lambdas installed by the tests refer to
  // local variables, so none may stay installed after its test.
  void TearDown() override { SetRandomNumberSource({}); }
};

TEST_F(RandomFileNameTest, DrawsAgainUntilTheNameIsFree) {
  ScratchFolder dir;
  dir.File("re proxy-7.mov");
  // 7 is taken, so both sevens are rejected and the third draw, 9, succeeds.
  std::vector<long> numbers{7, 7, 9};
  size_t next = 0;
  SetRandomNumberSource([&] { return numbers[next++ % numbers.size()]; });

  FSSpec spec;
  MakeRandomFileSpec(dir.path().c_str(), "re proxy", "mov", &spec);
  EXPECT_EQ(FSSpecPath(spec), dir / "re proxy-9.mov");
  EXPECT_EQ(next, 3u);

  // At most 50 bytes of the base; an extension with its dot is kept as it is.
  const std::string longBase(80, 'b');
  // The sequence starts over at 7, which is free here because base and extension differ.
  MakeRandomFileSpec(dir.path().c_str(), longBase.c_str(), ".tmp", &spec);
  EXPECT_EQ(FSSpecPath(spec), dir / (std::string(50, 'b') + "-7.tmp"));
}

TEST_F(RandomFileNameTest, ASourceThatOnlyDrawsTakenNamesFailsInsteadOfHanging) {
  ScratchFolder dir;
  dir.File("x-1.mov");
  // The same number each time can never reach a free name, so the number of attempts has to be
  // limited.
  SetRandomNumberSource([] { return 1L; });
  FSSpec spec;
  EXPECT_EQ(FailureOf([&] { MakeRandomFileSpec(dir.path().c_str(), "x", "mov", &spec); }),
            dupFNErr);
  // The folder must exist.
  EXPECT_EQ(FailureOf([&] { MakeRandomFileSpec((dir / "missing").c_str(), "x", "mov", &spec); }),
            dirNFErr);
}

TEST_F(RandomFileNameTest, DefaultSourceGivesNonNegative31BitNumbers) {
  for (int i = 0; i < 100; ++i) {
    const long n = NextRandomNumber();
    EXPECT_GE(n, 0);
    // 0x7FFFFFFF is 2147483647, the largest 31-bit number.
    EXPECT_LE(n, 0x7FFFFFFFL);
  }
}

// ---- Abort poll

TEST(UserAbort, LongOperationsAskTheInstalledPollAndRunOnWithoutOne) {
  EXPECT_FALSE(CheckUserAbort());
  std::vector<bool> answers = {false, true};
  size_t asked = 0;
  SetUserAbortPoll([&] { return answers[asked++ % answers.size()]; });
  EXPECT_FALSE(CheckUserAbort());
  EXPECT_TRUE(CheckUserAbort());
  EXPECT_EQ(asked, 2u);
  // The poll refers to local variables and has to go before they do. The unchanged count below
  // shows that it is no longer asked.
  SetUserAbortPoll({});
  EXPECT_FALSE(CheckUserAbort());
  EXPECT_EQ(asked, 2u);
}

// ---- Relative paths

struct RelativeCase {
  const char* from;
  const char* to;
  const char* expected;  // null: no relative path
};

// The base is the folder that holds from, not from itself. Five folders lie above show.mtq in the
// fourth row, hence five "..", and at the root ".." stays at the root. Both path tests read this
// table, so a new row must also match what Python returns.
const RelativeCase kRelativeCases[] = {
    {"/home/ed/projects/show.mtq", "/home/ed/projects/clip.mov", "clip.mov"},
    {"/home/ed/projects/show.mtq", "/home/ed/projects/media/clip.mov", "media/clip.mov"},
    {"/home/ed/projects/show.mtq", "/home/ed/media/clip.mov", "../media/clip.mov"},
    {"/home/ed/projects/a/b/show.mtq", "/srv/clip.mov", "../../../../../srv/clip.mov"},
    {"/show.mtq", "/clip.mov", "clip.mov"},
    {"/show.mtq", "/m/clip.mov", "m/clip.mov"},
    {"/p/show.mtq", "/clip.mov", "../clip.mov"},
    {"/home/Ed/show.mtq", "/home/ed/clip.mov", "../ed/clip.mov"},  // case matters
    {"/a//b/./show.mtq", "/a/b/c/../clip.mov", "clip.mov"},
    {"/a/b/", "/a/c/clip.mov", "../c/clip.mov"},  // a trailing '/' names a folder
    {"/a/b/show.mtq", "/a/b", "."},
    {"/a/bc/show.mtq", "/a/b/clip.mov", "../b/clip.mov"},  // "b" is not a prefix folder of "bc"
    {"/../a/show.mtq", "/a/x.mov", "x.mov"},
    {"proj/show.mtq", "proj/media/x.mov", "media/x.mov"},
    {"proj/show.mtq", "other/x.mov", "../other/x.mov"},
};

TEST(UtilitiesTest, MakeRelativePathTable) {
  for (const RelativeCase& c : kRelativeCases) {
    // Starts with old content, to show that the result replaces it and that a failure clears it.
    std::string out = "stale";
    EXPECT_TRUE(MakeRelativePath(c.from, c.to, out)) << c.from << " " << c.to;
    EXPECT_EQ(out, c.expected) << c.from << " -> " << c.to;
  }
  // An absolute and a relative path have no known common start, so no answer is possible.
  const std::pair<const char*, const char*> none[] = {
      {"/a/show.mtq", "media/x.mov"},
      {"proj/show.mtq", "/a/x.mov"},
      {"../up/show.mtq", "x.mov"},  // would need the current folder's name
  };
  for (const auto& [from, to] : none) {
    std::string out = "stale";
    EXPECT_FALSE(MakeRelativePath(from, to, out)) << from << " " << to;
    EXPECT_EQ(out, "");
  }
}

// The same table against an implementation nobody here wrote.
TEST(UtilitiesTest, MakeRelativePathAgreesWithPythonsPosixpath) {
  ScratchFolder dir;
  const std::string script = dir / "relpath.py";
  {
    // The inner block closes the file, so the script is completely written before Python reads it.
    std::ofstream out(script);
    out << "import posixpath\n";
    // relpath takes a folder as its start, so dirname first removes the file name. Raw
    // triple-quoted strings keep the paths unescaped, which holds as long as no path contains
    // three single quotes.
    for (const RelativeCase& c : kRelativeCases)
      out << "print(posixpath.relpath(r'''" << c.to << "''', posixpath.dirname(r'''" << c.from
          << "''')))\n";
  }
  FILE* pipe = popen(("python3 -S '" + script + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> lines;
  char line[1024];
  while (fgets(line, sizeof line, pipe)) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    lines.push_back(s);
  }
  const int status = pclose(pipe);
  // 127 is the shell's exit status for a command it cannot find. This is checked first, so a
  // machine without Python skips the test while a script error fails it.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(status, 0);
  // Must be fatal: the loop below uses the line number as an index into the table.
  ASSERT_EQ(lines.size(), std::size(kRelativeCases));
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string out;
    MakeRelativePath(kRelativeCases[i].from, kRelativeCases[i].to, out);
    EXPECT_EQ(out, lines[i]) << kRelativeCases[i].from << " -> " << kRelativeCases[i].to;
  }
}

// ---- Fitting texts

int OnePixelPerByte(const std::string& s) { return int(s.size()); }

TEST(UtilitiesTest, CompactPathCutsFoldersFromTheRightKeepingTheFirst) {
  struct Case {
    const char* path;
    int width;
    const char* expected;
  };
  // The full path is 29 wide. At 28 the last folder shrinks to "m...", at 27 it is only "...", and
  // at 18 the dots replace both folders after the first: 6 + 3 + 9. One less no longer fits, so
  // the whole path is cut to 14 bytes plus the dots.
  const Case cases[] = {
      {"/home/projects/media/clip.mov", 29, "/home/projects/media/clip.mov"},  // fits
      {"/home/projects/media/clip.mov", 28, "/home/projects/m.../clip.mov"},
      {"/home/projects/media/clip.mov", 27, "/home/projects/.../clip.mov"},
      {"/home/projects/media/clip.mov", 18, "/home/.../clip.mov"},
      {"/home/projects/media/clip.mov", 17,
       "/home/projects..."},                 // the first folder stays, else truncated
      {"/home/clip.mov", 10, "/home/c..."},  // no folder between: truncated
      {"proj/xx/yy/clip.mov", 17, "proj/.../clip.mov"},
      {"/a/b", 2, "..."},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string out = CompactPathForWindow(OnePixelPerByte, c.width, c.path);
    // The three dots are the least that remains of a text that does not fit, even if the width is
    // smaller.
    EXPECT_LE(int(out.size()), std::max(c.width, 3)) << c.path << " @" << c.width;
    EXPECT_EQ(out, c.expected) << c.path << " @" << c.width;
  }
}

TEST(UtilitiesTest, TruncationNeverSplitsAUtf8Character) {
  // "é" is two bytes: a cut inside it would leave half a character.
  const std::string text = "caf\xC3\xA9 noir";
  EXPECT_EQ(TruncateTextToWidth(OnePixelPerByte, 100, text), text);
  // The dots take 3 of the 8 bytes and leave 5, just enough for "café" with its two-byte last
  // letter. A width of 7 leaves 4, which would cut that letter in half, so it is dropped whole.
  EXPECT_EQ(TruncateTextToWidth(OnePixelPerByte, 8, text), "caf\xC3\xA9...");
  EXPECT_EQ(TruncateTextToWidth(OnePixelPerByte, 7, text), "caf...");
  EXPECT_EQ(TruncateTextToWidth(OnePixelPerByte, 6, text), "caf...");
  EXPECT_EQ(TruncateTextToWidth(OnePixelPerByte, 1, text), "...");
}

// ---- Sizes, versions and numbers

class UtilityResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Remembered so that TearDown can put it back; resources_ dies with the fixture and must not
    // stay installed.
    previous_ = toolbox::CurrentResourceSource();
    resources_.strings = {{19063, " KB"}, {19064, " MB"}, {19065, " GB"}};
    toolbox::SetResourceSource(&resources_);
  }
  void TearDown() override { toolbox::SetResourceSource(previous_); }

  FakeResources resources_;
  const toolbox::ResourceModule* previous_ = nullptr;
};

TEST_F(UtilityResourcesTest, FormatByteSizeChoosesTheUnitAndKeeps64BitSizes) {
  struct Case {
    int64_t kilobytes;
    const char* expected;
  };
  // The input is in kilobytes. The unit is chosen before rounding: 1048575 is still below 1048576,
  // so it stays in MB and rounds up to 1024.0. Nothing goes beyond GB, and negative sizes show as
  // 0.
  const Case cases[] = {
      {-5, "0 KB"},
      {0, "0 KB"},
      {1023, "1023 KB"},
      {1024, "1.0 MB"},
      {1536, "1.5 MB"},
      {1048575, "1024.0 MB"},
      {1048576, "1.0 GB"},
      {int64_t(3) << 30, "3072.0 GB"},  // 3 TB: beyond 32 bits as bytes and as KB
      {int64_t(1) << 52, "4294967296.0 GB"},
  };
  for (const Case& c : cases) {
    Str255 out;
    out.Assign("stale");
    FormatByteSize(out, c.kilobytes);
    EXPECT_EQ(out.str(), c.expected) << c.kilobytes;
  }
}

TEST_F(UtilityResourcesTest, GetVersResourceReadsTheFirstFourBytesOr255) {
  // Bytes after the fourth are ignored; with fewer than four, or no resource at all, the first
  // byte becomes 255.
  resources_.data[{FOUR_CHAR("vers"), 1}] = {4, 0x52, 0x80, 3, 0, 9, 9};
  resources_.data[{FOUR_CHAR("vers"), 2}] = {4, 0x52};
  uint8_t version[4] = {1, 1, 1, 1};
  GetVersResource(version, 1);
  EXPECT_EQ(std::vector<uint8_t>(version, version + 4), (std::vector<uint8_t>{4, 0x52, 0x80, 3}));
  GetVersResource(version, 2);  // too short to be a version
  EXPECT_EQ(version[0], 255);
  GetVersResource(version, 3);
  EXPECT_EQ(version[0], 255);
}

TEST(UtilitiesTest, VersionComparisons) {
  struct Case {
    uint32_t have;
    int major, minor, patch;
    bool atLeast, equals;
  };
  // Major decides before minor, and minor before patch: 4.0.2 is above 3.5.0, and 3.0.9 below
  // 3.1.0.
  const Case cases[] = {
      {MakeVersion(4, 0, 2), 3, 5, 0, true, false},
      {MakeVersion(3, 0, 9), 3, 1, 0, false, false},
      {MakeVersion(4, 0, 0), 4, 0, 0, true, true},
      {MakeVersion(4, 0, 0) | 0x8012, 4, 0, 0, true, true},  // stage and release bytes do not count
      {MakeVersion(4, 1, 0), 4, 0, 15, true, false},
      {MakeVersion(4, 0, 14), 4, 0, 15, false, false},
      {MakeVersion(255, 0, 0), 4, 0, 0, true, false},  // the top byte is unsigned
  };
  for (const Case& c : cases) {
    // Three functions answer the same question and have to agree in every row.
    EXPECT_EQ(VersionAtLeastParts(c.have, c.major, c.minor, c.patch), c.atLeast)
        << std::hex << c.have;
    EXPECT_EQ(VersionAtLeast(c.have, MakeVersion(c.major, c.minor, c.patch)), c.atLeast);
    EXPECT_EQ(CompareVersionNumbers(c.have, c.major, c.minor, c.patch), c.atLeast);
    EXPECT_EQ(VersionEquals(c.have, c.major, c.minor, c.patch), c.equals) << std::hex << c.have;
  }
}

TEST(UtilitiesTest, FloatToInt64TruncatesTowardZeroAndSaturates) {
  struct Case {
    float value;
    int64_t expected;
  };
  // 1e20 lies beyond the 64-bit limit of about 9.2e18, where a plain cast would be undefined, so
  // the result stops at the nearest limit. NaN has no nearest limit and gives 0.
  const Case cases[] = {
      {2.9f, 2},
      {-2.9f, -2},
      {0.0f, 0},
      {4611686018427387904.0f, int64_t(1) << 62},
      {1e20f, std::numeric_limits<int64_t>::max()},
      {-1e20f, std::numeric_limits<int64_t>::min()},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<int64_t>::max()},
      {std::nanf(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToInt64(c.value), c.expected) << c.value;
}

TEST(UtilitiesTest, PointInRectIncludesTheTopLeftEdgesOnly) {
  const Rect32 r{10, 20, 30, 40};
  struct Case {
    int32_t x, y;
    bool inside;
  };
  // x must be at least 10 and below 30, y at least 20 and below 40. So 29,39 is the last point
  // inside, and rectangles that share an edge never both contain a point.
  const Case cases[] = {{10, 20, true},  {29, 39, true}, {30, 25, false},
                        {15, 40, false}, {9, 25, false}, {15, 19, false}};
  for (const Case& c : cases)
    EXPECT_EQ(PointInRect32({c.x, c.y}, r), c.inside) << c.x << "," << c.y;
}

TEST(UtilitiesTest, CompareMbcsOrdersByCharacter) {
  EXPECT_EQ(CompareMbcs("abc", "abc"), 0);
  EXPECT_LT(CompareMbcs("abc", "abd"), 0);
  EXPECT_GT(CompareMbcs("abcd", "abc"), 0);
  EXPECT_GT(CompareMbcs("\xC3\xA9", "z"), 0);  // é after z, as a character, not a negative byte
  // Null sorts before a text and equals another null.
  EXPECT_LT(CompareMbcs(nullptr, "a"), 0);
  EXPECT_EQ(CompareMbcs(nullptr, nullptr), 0);
}

// ---- DV storage arithmetic

TEST(UtilitiesTest, DVStorageArithmetic) {
  struct Case {
    bool pal;
    short video, audio;
    int32_t frames;
  };
  // The frame count is cut, not rounded: 2147483648 / 120000 = 17895.7 gives 17895. With two audio
  // channels at 25 frames per second, a frame takes 144000 + 7680 = 151680 bytes.
  const Case cases[] = {
      {true, 1, 0, 14913},                                // 2147483648 / 144000
      {false, 1, 0, 17895},                               // 2147483648 / 120000
      {true, 1, 2, 14157},                                // / (144000 + 2 x 96000 / 25)
      {false, 1, 2, 16988},                               // / (120000 + 2 x 96000 / 29.97...)
      {true, 0, 0, std::numeric_limits<int32_t>::max()},  // nothing to store: no limit
      {false, 0, 0, std::numeric_limits<int32_t>::max()},
      {true, -1, 0, std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    // This is a global that the storage functions read, so it has to be set before each call and
    // reset at the end of the test.
    gTVStandardPAL = c.pal;
    EXPECT_EQ(FramesPerTwoGigabytes(c.video, c.audio), c.frames)
        << c.pal << " " << c.video << " " << c.audio;
  }
  gTVStandardPAL = 1;
  // 10 * 151680 bytes, the PAL frame with both audio channels.
  EXPECT_DOUBLE_EQ(BytesForFrames(10, 1, 2), 1516800.0);
  EXPECT_DOUBLE_EQ(BytesForFrames(100000, 1, 0), 14400000000.0);  // past 32 bits
  ResetTVStandard();
  // 3600000 / 30 = 120000 bytes per frame, which shows that the reset goes back to the standard
  // that is not PAL.
  EXPECT_DOUBLE_EQ(BytesForFrames(30, 1, 0), 3600000.0);
}

// ---- Convolution kernels

std::vector<int16_t> KernelOf(Handle h, short size) {
  // Building a kernel may resize the block and move it, so the pointer is taken from the handle
  // anew each time and the values are copied out.
  const auto* k = reinterpret_cast<const int16_t*>(*h);
  return std::vector<int16_t>(k, k + size);
}

TEST(UtilitiesTest, KernelsOfTheKnownWidths) {
  Handle h = NewHandle(0);
  short size = 0, scale = 0;
  ASSERT_EQ(BuildConvolutionKernel(kGaussianKernel, 1.0, h, &size, &scale), noErr);
  // The scale is the sum of the taps, 2 + 10 + 15 + 10 + 2 = 39, and five taps of two bytes make
  // the handle 10 bytes long.
  EXPECT_EQ(KernelOf(h, size), (std::vector<int16_t>{2, 10, 15, 10, 2}));
  EXPECT_EQ(scale, 39);
  EXPECT_EQ(GetHandleSize(h), 10);

  ASSERT_EQ(BuildConvolutionKernel(kBoxKernel, 1.5, h, &size, &scale), noErr);
  EXPECT_EQ(KernelOf(h, size), (std::vector<int16_t>{1, 1, 1, 1}));
  EXPECT_EQ(scale, 4);

  // Another type leaves everything as it was.
  ASSERT_EQ(BuildConvolutionKernel(3, 5.0, h, &size, &scale), noErr);
  // These are still the box kernel's values: four taps in 8 bytes.
  EXPECT_EQ(size, 4);
  EXPECT_EQ(scale, 4);
  EXPECT_EQ(GetHandleSize(h), 8);
  DisposeHandle(h);
}

TEST(UtilitiesTest, KernelWidthsAreClampedSoNothingDividesByZeroOrOverflows) {
  Handle h = NewHandle(0);
  std::vector<double> widths = {0.0, -0.0, -1.0,         1e-9,
                                1e9, -1e9, std::nan(""), std::numeric_limits<double>::infinity()};
  // Steps of five percent cover small and large widths evenly, after the special values above.
  for (double w = 0.001; w < 300; w *= 1.05) widths.push_back(w);
  for (short type : {kGaussianKernel, kBoxKernel}) {
    for (double w : widths) {
      // -1 is no valid size, so a call that returned noErr without writing would be caught.
      short size = -1, scale = -1;
      ASSERT_EQ(BuildConvolutionKernel(type, w, h, &size, &scale), noErr) << type << " " << w;
      ASSERT_GE(size, 1) << type << " " << w;
      ASSERT_EQ(GetHandleSize(h), long(size) * 2);
      // Added up in a wider type than short, so a scale that had wrapped around would differ from
      // the sum.
      long sum = 0;
      for (int16_t k : KernelOf(h, size)) {
        // A tap of 0 at the ends would only widen the kernel, and a negative one would mean an
        // overflow.
        ASSERT_GE(k, 1) << type << " " << w;
        sum += k;
      }
      ASSERT_EQ(sum, scale) << "the scale must be the sum, without overflow: " << type << " " << w;
    }
  }
  // The sign of a Gaussian's width does not matter; a negative box is the one-tap kernel.
  short size = 0, scale = 0, size2 = 0, scale2 = 0;
  BuildConvolutionKernel(kGaussianKernel, -2.0, h, &size, &scale);
  BuildConvolutionKernel(kGaussianKernel, 2.0, h, &size2, &scale2);
  EXPECT_EQ(size, size2);
  EXPECT_EQ(scale, scale2);
  BuildConvolutionKernel(kBoxKernel, -3.0, h, &size, &scale);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(scale, 1);
  DisposeHandle(h);
}

TEST(UtilitiesTest, KernelKeepsTheHandleStateAndReportsFailures) {
  // Two bytes hold a single tap, so the build has to enlarge a block that is locked and purgeable,
  // and afterwards put both flags back.
  Handle h = NewHandle(2);
  HLock(h);
  HPurge(h);
  const SignedByte state = HGetState(h);
  short size = 0, scale = 0;
  ASSERT_EQ(BuildConvolutionKernel(kGaussianKernel, 3.0, h, &size, &scale), noErr);
  EXPECT_EQ(HGetState(h), state);
  EXPECT_GT(GetHandleSize(h), 2);

  // Width 9 needs more room than the kernel of width 3 left behind, so the refused allocation is
  // reached. The flags must survive this path as well.
  MemoryTestFailAllocationsAfter(0);
  EXPECT_EQ(BuildConvolutionKernel(kGaussianKernel, 9.0, h, &size, &scale), memFullErr);
  MemoryTestFailAllocationsAfter(-1);
  EXPECT_EQ(HGetState(h), state);

  EXPECT_EQ(BuildConvolutionKernel(kGaussianKernel, 1.0, nullptr, &size, &scale), paramErr);
  EXPECT_EQ(BuildConvolutionKernel(kBoxKernel, 1.0, h, nullptr, &scale), paramErr);
  DisposeHandle(h);
}

// ---- Files and disk space

TEST(UtilitiesTest, FileSpecExistsAndSpecsInAFolder) {
  ScratchFolder dir;
  dir.File("present.mov");
  FSSpec folder, file, made;
  ASSERT_EQ(PathToFSSpec(dir.path(), &folder), noErr);
  ASSERT_EQ(PathToFSSpec(dir / "present.mov", &file), noErr);
  // A folder counts as existing just as a file does.
  EXPECT_TRUE(FileSpecExists(&folder));
  EXPECT_TRUE(FileSpecExists(&file));

  // Inside a folder's spec; beside a file's spec; a missing leaf is fine.
  MakeFileSpecInFolder(&made, &folder, "new.tmp");
  EXPECT_EQ(FSSpecPath(made), dir / "new.tmp");
  EXPECT_FALSE(FileSpecExists(&made));
  MakeFileSpecInFolder(&made, &file, "other.tmp");
  EXPECT_EQ(FSSpecPath(made), dir / "other.tmp");
  // The root already ends in '/', so joining must not produce "//tmp".
  FSSpec root;
  ASSERT_EQ(PathToFSSpec("/", &root), noErr);
  MakeFileSpecInFolder(&made, &root, "tmp");
  EXPECT_EQ(FSSpecPath(made), "/tmp");

  FSSpec missingFolder;
  // The result is not checked, since nothing named gone exists. Neither does a folder x, so there
  // is no place for y.tmp and the call has to fail.
  PathToFSSpec(dir / "gone", &missingFolder);
  EXPECT_EQ(FailureOf([&] { MakeFileSpecInFolder(&made, &missingFolder, "x/y.tmp"); }), dirNFErr);
}

TEST(UtilitiesTest, GetDiskFreeBytesMatchesStatvfsOfTheSameFolder) {
  ScratchFolder dir;
  uint64_t ours = 0;
  ASSERT_TRUE(GetDiskFreeBytes(dir.path().c_str(), &ours));
  struct statvfs st {};
  ASSERT_EQ(statvfs(dir.path().c_str(), &st), 0);
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize.
  const uint64_t theirs = uint64_t(st.f_bavail) * st.f_frsize;
  // Other programs write meanwhile: allow a little drift.
  const uint64_t drift = ours > theirs ? ours - theirs : theirs - ours;
  EXPECT_LT(drift, uint64_t(256) << 20) << ours << " vs " << theirs;
  EXPECT_FALSE(GetDiskFreeBytes((dir / "no/such/folder").c_str(), &ours));
}

// Reports an amount of free space chosen by the test and records each path it is asked about. A
// path that does not exist gets a nonzero result and leaves out untouched; 0 means success.
class StagedSpace : public sys::FreeSpaceSource {
 public:
  uint32_t Query(const std::string& path, sys::VolumeSpace* out) override {
    asked.push_back(path);
    if (!fs::exists(path)) return 3;
    out->freeBytes = freeBytes;
    out->totalBytes = freeBytes * 2;
    out->sectorSize = 512;
    return 0;
  }
  uint64_t freeBytes = 0;
  std::vector<std::string> asked;
};

TEST(UtilitiesTest, FreeDiskKBAndShortSpaceIn64Bits) {
  ScratchFolder dir;
  StagedSpace space;
  // Points to a local object, so it has to be reset before the test ends.
  sys::SetFreeSpaceSource(&space);
  FSSpec spec;
  PathToFSSpec(dir / "not-yet.mtq", &spec);  // the volume of a file about to be made

  space.freeBytes = uint64_t(5) << 40;  // 5 TB
  EXPECT_EQ(GetFreeDiskKB(&spec), uint64_t(5) << 30);
  // The file does not exist yet, so the question has to go to the folder that will hold it.
  EXPECT_EQ(space.asked.back(), dir.path());

  struct Case {
    uint64_t freeBytes, needed;
    bool shortOfSpace;
  };
  // The comparison works in whole kilobytes: 511999 bytes are 499 KB, short of the 500 needed. In
  // the last two rows the low 32 bits of both sizes are zero, so arithmetic in 32-bit bytes could
  // not tell them apart.
  const Case cases[] = {
      {512000, 512000, false},
      {512000, 513024, true},
      {511999, 512000, true},  // 499 KB free
      {uint64_t(5) << 32, uint64_t(4) << 32, false},
      {uint64_t(4) << 32, uint64_t(5) << 32, true},
  };
  for (const Case& c : cases) {
    space.freeBytes = c.freeBytes;
    EXPECT_EQ(IsDiskSpaceShort(&spec, c.needed), c.shortOfSpace) << c.freeBytes << " " << c.needed;
  }
  sys::ResetFreeSpaceSource();

  FSSpec lost;
  lost.parID = 999999;  // a folder id never handed out
  // A folder that cannot be found counts as having no space, so a caller that checks first will
  // not start writing.
  EXPECT_EQ(GetFreeDiskKB(&lost), 0u);
  EXPECT_TRUE(IsDiskSpaceShort(&lost, 1024));
}

}  // namespace
