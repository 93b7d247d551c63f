/*
 * Checks small helpers for numbered names, path roots, disk space, time, 64-bit sums and files,
 * mostly through tables of inputs and expected results. Some tests first install a program-wide
 * source: a resource table, a staged volume or a simulated clock. These are installed by address,
 * so they are taken out again before the object goes away. Outputs are preloaded with filler,
 * which tells a written value from a leftover one.
 */
#include "foundation/PlatformHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "FoundationTestSupport.h"
#include "system/Clock.h"
#include "system/DiskSpace.h"
#include "system/Files.h"
#include "toolbox/ResourceModule.h"
#include "support/TestPaths.h"

namespace {

// A resource table with the one string a numbered series needs.
class SuffixResources : public toolbox::ResourceModule {
 public:
  explicit SuffixResources(std::string suffix) : suffix_(std::move(suffix)) {}
  std::optional<std::vector<uint8_t>> Data(ResType, int32_t) const override { return std::nullopt; }
  std::optional<std::string> String(int32_t id) const override {
    if (id == kSeriesNameSuffixString) return suffix_;
    return std::nullopt;
  }
  std::optional<toolbox::DialogTemplate> Dialog(int32_t) const override { return std::nullopt; }
  std::vector<int32_t> Ids(ResType) const override { return {}; }

 private:
  std::string suffix_;
};

// Lays the name out as BumpNameNumber takes it: a length byte, then the characters without a
// terminator. A name can have at most 255 characters, which with the length byte fill buf exactly.
std::string Bumped(const std::string& name) {
  unsigned char buf[256];
  std::memset(buf, 0xEE, sizeof buf);
  buf[0] = static_cast<unsigned char>(name.size());
  std::memcpy(buf + 1, name.data(), name.size());
  BumpNameNumber(buf);
  return std::string(reinterpret_cast<char*>(buf + 1), buf[0]);
}

class BumpNameNumberTest : public ::testing::Test {
 protected:
  void SetUp() override { toolbox::SetResourceSource(&resources); }
  void TearDown() override { toolbox::SetResourceSource(nullptr); }
  SuffixResources resources{" 1"};
};

TEST_F(BumpNameNumberTest, NextNameOfASeries) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // The limit is 31 characters, and the number wins over the stem. With 29 letters and 99 the
  // number grows to 100, so the stem keeps 31 - 3 digits - 3 dots = 25 letters.
  struct Case {
    std::string name, next;
  } cases[] = {
      {"Clip 9", "Clip 10"},
      {"Take007", "Take008"},
      {"Take099", "Take100"},
      {"Take999", "Take1000"},
      {"0", "1"},
      {"Scene 12 take 3", "Scene 12 take 4"},
      {"Clip", "Clip 1"},
      {"", " 1"},
      {"Clip 9a", "Clip 9a 1"},
      // 31 characters ending in 99: the stem gives way, ending in "...".
      {letters.substr(0, 29) + "99", letters.substr(0, 25) + "...100"},
      {letters.substr(0, 29) + "98", letters.substr(0, 29) + "99"},
      // The appended ending respects the limit too.
      {letters.substr(0, 31), letters.substr(0, 26) + "... 1"},
      {letters.substr(0, 30), letters.substr(0, 26) + "... 1"},
      // Long names are brought down to the limit.
      {std::string(250, 'x') + "12345", std::string(23, 'x') + "...12346"},
      // Digit runs too long for any integer still count up exactly.
      {"Clip99999999999999999999", "Clip100000000000000000000"},
      {"Clip18446744073709551615", "Clip18446744073709551616"},
      // A run longer than the limit sheds leading zeros first.
      {std::string(38, '0') + "41", std::string(29, '0') + "42"},
      // A stem with no room left for three dots becomes dots as far as it goes.
      {"ab" + std::string(29, '0') + "1", "." + std::string(29, '0') + "2"},
      {"ab" + std::string(30, '9'), "1" + std::string(30, '0')},
  };
  for (const auto& k : cases) {
    // In the last two rows the digits crowd out the stem: 30 digits leave one place, so "ab"
    // becomes a single dot, and 30 nines grow to 31 digits, which leave none.
    std::string next = Bumped(k.name);
    EXPECT_EQ(next, k.next) << "'" << k.name << "'";
    EXPECT_LE(next.size(), size_t(kMaxSeriesNameLength)) << "'" << k.name << "'";
  }
}

TEST_F(BumpNameNumberTest, LeavesTheRestOfTheBufferAloneAndCopesWithoutResources) {
  unsigned char buf[256];
  std::memset(buf, 0xEE, sizeof buf);
  const char name[] = "Clip 99";
  buf[0] = 7;
  std::memcpy(buf + 1, name, 7);
  BumpNameNumber(buf);
  EXPECT_EQ(buf[0], 8);
  EXPECT_EQ(std::memcmp(buf + 1, "Clip 100", 8), 0);
  // The new name ends at index 8, so even a terminator written after it would fail here.
  for (size_t i = 9; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0xEE) << i;

  BumpNameNumber(nullptr);
  // Without a source there is no suffix, so an unnumbered name stays as it is. A name ending in
  // digits needs no string and still counts up.
  toolbox::SetResourceSource(nullptr);
  EXPECT_EQ(Bumped("Clip"), "Clip");  // no ending to append
  EXPECT_EQ(Bumped("Clip 1"), "Clip 2");
}

TEST(GetRootPath, PosixRoots) {
  struct Case {
    const char* path;
    // The stated buffer size counts the terminator: "/" needs 2, so size 1 is refused.
    uint32_t size;
    uint32_t expected;
    const char* root;
  } cases[] = {
      {"/home/me/Video/a.mov", 260, sys::kNoError, "/"},
      {"/", 2, sys::kNoError, "/"},
      {"/a", 1, sys::kInvalidParameter, ""},
      {"relative/a.mov", 260, sys::kInvalidParameter, ""},
      {"C:\\Video\\a.mov", 260, sys::kInvalidParameter, ""},
      {"\\\\srv\\share\\dir\\a.mov", 260, sys::kInvalidParameter, ""},
      {"", 260, sys::kInvalidParameter, ""},
      {nullptr, 260, sys::kInvalidParameter, ""},
  };
  for (const auto& k : cases) {
    char root[260];
    std::memset(root, 'x', sizeof root);
    EXPECT_EQ(GetRootPath(k.path, root, k.size), k.expected) << (k.path ? k.path : "(null)");
    EXPECT_STREQ(root, k.root);
    // Starts at the terminator. On failure the expected root is empty, so the whole stated size
    // must be zero.
    for (uint32_t i = std::strlen(k.root); i < k.size; ++i)
      ASSERT_EQ(root[i], 0) << i;                                                  // cleared first
    for (uint32_t i = k.size; i < sizeof root; ++i) ASSERT_EQ(root[i], 'x') << i;  // and no further
  }
  EXPECT_EQ(GetRootPath("/a", nullptr, 10), sys::kInvalidParameter);
}

class StagedVolume : public sys::FreeSpaceSource {
 public:
  uint32_t Query(const std::string& path, sys::VolumeSpace* out) override {
    if (path == "/missing") return sys::kPathNotFound;
    // 5 << 40 is (5 << 8) << 32, so the high half is 1280 and the low half 7. The free size splits
    // into 1 and 4096.
    out->totalBytes = (5ull << 40) + 7;
    out->freeBytes = (1ull << 32) + 4096;
    out->sectorSize = 4096;
    return sys::kNoError;
  }
};

TEST(GetVolumeSpaceInfo, SplitsSixtyFourBitSizesIntoTheRecord) {
  StagedVolume staged;
  sys::SetFreeSpaceSource(&staged);
  VolumeSpaceRecord r;
  EXPECT_EQ(GetVolumeSpaceInfo("/video/capture.dv", &r), sys::kNoError);
  EXPECT_EQ(r.totalBytesHigh, 5u << 8);
  EXPECT_EQ(r.totalBytesLow, 7u);
  EXPECT_EQ(r.freeBytesHigh, 1u);
  EXPECT_EQ(r.freeBytesLow, 4096u);
  EXPECT_EQ(r.bytesPerSector, 4096u);

  // The record still holds the values from above and the staged source writes nothing for this
  // path, so the zeros below come from GetVolumeSpaceInfo itself.
  EXPECT_EQ(GetVolumeSpaceInfo("/missing", &r), sys::kPathNotFound);
  EXPECT_EQ(r.totalBytesLow, 0u);  // cleared
  EXPECT_EQ(r.bytesPerSector, 0u);
  EXPECT_EQ(GetVolumeSpaceInfo(nullptr, &r), sys::kInvalidParameter);
  EXPECT_EQ(GetVolumeSpaceInfo("/x", nullptr), sys::kInvalidParameter);
  sys::ResetFreeSpaceSource();

  // These numbers depend on the machine, so only loose limits are checked. Either half of the
  // total may be zero: the high one below 4 GiB, the low one at an exact multiple.
  ASSERT_EQ(GetVolumeSpaceInfo(testsupport::TestTmp(), &r), sys::kNoError);
  EXPECT_GE(r.bytesPerSector, 512u);
  EXPECT_TRUE(r.totalBytesHigh || r.totalBytesLow);
}

TEST(RuntimeLibrary, NoneIsAvailableHere) {
  EXPECT_EQ(LoadRuntimeLibrary(), nullptr);
  EXPECT_FALSE(IsRuntimeLibraryAvailable());
  // Nonzero at first, so the zeros below prove that a failing call clears its outputs.
  uint64_t freeBytes = 5, total = 6, third = 7;
  EXPECT_EQ(GetDiskFreeSpaceViaRuntime(nullptr, "/", &freeBytes, &total, &third), 0);
  EXPECT_EQ(freeBytes, 0u);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(third, 0u);
  EXPECT_EQ(GetDiskFreeSpaceViaRuntime(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(PlatformHelpers, MillisecondsComeFromTheProgramClock) {
  sys::SimClock clock(0);
  clock.Advance(123456);
  sys::SetClock(&clock);
  EXPECT_EQ(GetMilliseconds(), 123456u);
  // A delay on the simulated clock moves its time on: 123456 + 44 = 123500.
  clock.Delay(44);
  EXPECT_EQ(GetMilliseconds(), 123500u);
  sys::ResetClock();
}

TEST(PlatformHelpers, SixtyFourBitSums) {
  // The last two rows pass the 64-bit range: results wrap round instead of stopping at the limit,
  // so INT64_MAX + 1 gives INT64_MIN.
  struct Case {
    int64_t a, b, sum, difference;
  } cases[] = {
      {0, 0, 0, 0},
      {5000000000, 3000000000, 8000000000, 2000000000},
      {-1, 1, 0, -2},
      {INT64_MAX, 1, INT64_MIN, INT64_MAX - 1},
      {INT64_MIN, -1, INT64_MAX, INT64_MIN + 1},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(Add64(k.a, k.b), k.sum) << k.a << " " << k.b;
    EXPECT_EQ(Sub64(k.a, k.b), k.difference) << k.a << " " << k.b;
  }
}

TEST(PlatformHelpers, FileExistsIsFalseForFolders) {
  const ScratchFolder scratch("platform-helpers");
  const std::string& folder = scratch.path();
  scratch.File("f");
  EXPECT_TRUE(FileExists((folder + "/f").c_str()));
  EXPECT_FALSE(FileExists(folder.c_str()));
  EXPECT_FALSE(FileExists((folder + "/absent").c_str()));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(nullptr));
}

}  // namespace
