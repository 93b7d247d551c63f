/*
 * Exercises the settings store from both sides: keys are opened by backslash-separated paths and
 * typed values set and read through them, while the text files behind them are read, damaged or
 * replaced directly. Values are grouped into one .ini file per top-level key, with a section for a
 * stored path. The fixture gives each test a root folder of its own and clears the root and the
 * crash point afterwards, as both are set outside any key and would carry over to the next test.
 * Tests of failing saves compare the file as well as the values read back.
 */
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "TempFolder.h"
#include "system/Files.h"

namespace {

// Copies the bytes as they are stored, so a test can compare the file without going through the
// store's parser. A file that can't be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works without its
    // folder.
    ASSERT_TRUE(tmp.ok());
    // Nothing here creates this folder; a test that writes a file by hand has to make it first.
    root = tmp / "config";
    sys::SetSettingsRoot(root);
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT skips its own clean-up; a crash point left behind would
    // make the next test's saves fail.
    sys::SetSettingsCrashPointForTests(sys::SettingsCrashPoint::None);
    sys::ResetSettingsRoot();
  }
  // Lists whatever is in the root, temporary files included, which is how the crash test counts
  // leftovers. Directory order is unspecified, hence the sort.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempFolder tmp;
  std::string root;
};

TEST_F(SettingsStoreTest, RootComesFromTheEnvironment) {
  // The root set by SetUp has to go first, so that the environment decides.
  sys::ResetSettingsRoot();
  // The order of choice is the program's own variable taken as it stands, then the XDG folder with
  // montaq added, then .config/montaq under HOME. An empty variable counts as unset, as the second
  // row shows.
  struct Case {
    const char* own;
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/cfg/own", "/cfg/xdg", "/home/u", "/cfg/own"},
      {nullptr, "/cfg/xdg", "/home/u", "/cfg/xdg/montaq"},
      {"", "/cfg/xdg", "/home/u", "/cfg/xdg/montaq"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/montaq"},
      {nullptr, "relative/xdg", "/home/u", "/home/u/.config/montaq"},  // a relative one is ignored
  };
  for (const auto& k : cases) {
    ScopedEnv a("MONTAQ_CONFIG_HOME", k.own), b("XDG_CONFIG_HOME", k.xdg), c("HOME", k.home);
    EXPECT_EQ(sys::SettingsRoot(), k.expected);
  }
  sys::SetSettingsRoot("/elsewhere");
  EXPECT_EQ(sys::SettingsRoot(), "/elsewhere");
}

TEST_F(SettingsStoreTest, KeysAndValuesRoundTripWithoutRegardToCase) {
  sys::SettingsKey key;
  // Opening does not create: the key stays closed until the create call below.
  EXPECT_EQ(sys::OpenSettingsKey("Software\\Nordix, Inc.\\DV Shared", &key), sys::kFileNotFound);
  EXPECT_FALSE(key.IsOpen());
  ASSERT_EQ(sys::CreateSettingsKey("Software\\Nordix, Inc.\\DV Shared", &key), sys::kNoError);
  EXPECT_EQ(key.Path(), "Software\\Nordix, Inc.\\DV Shared");
  ASSERT_EQ(key.SetInt("NTSC", 1), sys::kNoError);
  ASSERT_EQ(key.SetString("Folder", "/home/me/Video"), sys::kNoError);

  // The file is plain text a person can read.
  EXPECT_EQ(Files(), std::vector<std::string>{"software.ini"});
  // A value is one line of name, type and text, NTSC=int:1 for example, placed under its section
  // in the order it was set.
  EXPECT_NE(
      ReadAll(root + "/software.ini")
          .find("[Software\\Nordix, Inc.\\DV Shared]\nNTSC=int:1\nFolder=str:/home/me/Video\n"),
      std::string::npos);

  // Another spelling of the same path finds the same key and keeps the stored case.
  sys::SettingsKey again;
  // One trailing backslash is accepted as well, though an empty part within a path is malformed.
  ASSERT_EQ(sys::OpenSettingsKey("software\\NORDIX, INC.\\dv shared\\", &again), sys::kNoError);
  EXPECT_EQ(again.Path(), "Software\\Nordix, Inc.\\DV Shared");
  int32_t n = 0;
  EXPECT_EQ(again.GetInt("ntsc", &n), sys::kNoError);
  EXPECT_EQ(n, 1);
  std::string s;
  EXPECT_EQ(again.GetString("FOLDER", &s), sys::kNoError);
  EXPECT_EQ(s, "/home/me/Video");
  EXPECT_EQ(again.TypeOf("NTSC"), sys::SettingType::Integer);
  EXPECT_EQ(again.TypeOf("Folder"), sys::SettingType::String);
  EXPECT_EQ(again.TypeOf("Nothing"), sys::SettingType::None);

  // Wrong type, missing value.
  EXPECT_EQ(again.GetInt("Folder", &n), sys::kInvalidData);
  EXPECT_EQ(again.GetString("NTSC", &s), sys::kInvalidData);
  EXPECT_EQ(again.GetInt("Nothing", &n), sys::kFileNotFound);

  // Overwriting changes the type in place and keeps the order.
  ASSERT_EQ(again.SetString("ntsc", "yes"), sys::kNoError);
  // The lowest int32 has no positive counterpart in 32 bits, so code that reads the digits first
  // and negates afterwards would overflow on it.
  ASSERT_EQ(key.SetInt("Extreme", INT32_MIN), sys::kNoError);
  EXPECT_EQ(key.GetInt("Extreme", &n), sys::kNoError);
  EXPECT_EQ(n, INT32_MIN);
  std::vector<std::string> names;
  ASSERT_EQ(key.ValueNames(&names), sys::kNoError);
  // The last write to NTSC spelled it "ntsc" and went through the other key object, yet its first
  // spelling and its place remain, and this object sees the same values.
  EXPECT_EQ(names, (std::vector<std::string>{"NTSC", "Folder", "Extreme"}));

  EXPECT_EQ(key.DeleteValue("folder"), sys::kNoError);
  EXPECT_EQ(key.DeleteValue("folder"), sys::kFileNotFound);
  ASSERT_EQ(key.ValueNames(&names), sys::kNoError);
  EXPECT_EQ(names, (std::vector<std::string>{"NTSC", "Extreme"}));
  ASSERT_EQ(key.DeleteValue("NTSC"), sys::kNoError);
  ASSERT_EQ(key.DeleteValue("Extreme"), sys::kNoError);
  // The key outlives its values.
  EXPECT_EQ(sys::OpenSettingsKey("Software\\Nordix, Inc.\\DV Shared", &again), sys::kNoError);
}

TEST_F(SettingsStoreTest, SubkeysAndFilesPerTopKey) {
  sys::SettingsKey k;
  ASSERT_EQ(sys::CreateSettingsKey("Software\\Montaq\\Montaq\\Settings", &k), sys::kNoError);
  ASSERT_EQ(sys::CreateSettingsKey("Software\\Corvantis\\QuickTime Export", &k), sys::kNoError);
  // Both the top key and the part below it differ in case from the first path, so this has to join
  // the same branch and not start a second one.
  ASSERT_EQ(sys::CreateSettingsKey("SOFTWARE\\montaq\\Montaq\\Recent File List", &k),
            sys::kNoError);
  ASSERT_EQ(sys::CreateSettingsKey("Other Top", &k), sys::kNoError);
  ASSERT_EQ(k.SetInt("x", 2), sys::kNoError);
  // The file name is the top key in lower case, with its space written as %20. The three Software
  // keys share one file.
  EXPECT_EQ(Files(), (std::vector<std::string>{"other%20top.ini", "software.ini"}));

  // Keys between the top and a stored key exist without a section of their own.
  sys::SettingsKey software, montaq, sub;
  ASSERT_EQ(sys::OpenSettingsKey("Software", &software), sys::kNoError);
  std::vector<std::string> names;
  ASSERT_EQ(software.SubkeyNames(&names), sys::kNoError);
  // Names come back sorted and not in order of creation, as Montaq was made first. It appears once
  // although two stored paths run through it.
  EXPECT_EQ(names, (std::vector<std::string>{"Corvantis", "Montaq"}));
  ASSERT_EQ(software.OpenSubkey("montaq\\MONTAQ", &montaq), sys::kNoError);
  ASSERT_EQ(montaq.SubkeyNames(&names), sys::kNoError);
  EXPECT_EQ(names, (std::vector<std::string>{"Recent File List", "Settings"}));
  EXPECT_EQ(montaq.OpenSubkey("Absent", &sub), sys::kFileNotFound);
  ASSERT_EQ(montaq.CreateSubkey("New", &sub), sys::kNoError);
  // The parent was opened as "montaq\\MONTAQ", but the new key's path is built on the stored
  // spelling.
  EXPECT_EQ(sub.Path(), "Software\\Montaq\\Montaq\\New");
  // A key whose name starts like another is not that key.
  EXPECT_EQ(sys::OpenSettingsKey("Software\\Mont", &sub), sys::kFileNotFound);
  int32_t v = 0;
  // The value x was set under Other Top, so it must not be found through a key of another file.
  EXPECT_EQ(software.GetInt("x", &v), sys::kFileNotFound);
}

TEST_F(SettingsStoreTest, MalformedPathsAndNames) {
  sys::SettingsKey k;
  // Empty paths, empty parts, control characters and a part of 256 bytes are refused; 255 bytes
  // pass below. The literal with \x01 is split before "b" because a hex escape takes every hex
  // digit that follows, and \x01b would be a single character.
  const std::string bad[] = {"",
                             "\\",
                             "\\\\",
                             "a\\\\b",
                             std::string("a\x01"
                                         "b"),
                             "a\nb",
                             "Software\\" + std::string(256, 'k')};
  for (const auto& path : bad) {
    EXPECT_EQ(sys::CreateSettingsKey(path, &k), sys::kBadPathname) << path;
    EXPECT_EQ(sys::OpenSettingsKey(path, &k), sys::kBadPathname) << path;
  }
  EXPECT_EQ(sys::CreateSettingsKey("ok", nullptr), sys::kInvalidParameter);
  // A key that was never opened refuses a write with an error.
  sys::SettingsKey closed;
  EXPECT_EQ(closed.SetInt("a", 1), sys::kInvalidParameter);
  ASSERT_EQ(sys::CreateSettingsKey("Software\\" + std::string(255, 'k'), &k), sys::kNoError);
  // The key itself is good here, so the refusal comes from the length of the value's name alone.
  EXPECT_EQ(k.SetInt(std::string(16384, 'n'), 1), sys::kInvalidParameter);
  // A refused path must not leave behind a file named after an empty top key.
  EXPECT_FALSE(std::filesystem::exists(tmp / "config/.ini"));
}

TEST_F(SettingsStoreTest, AwkwardNamesAndTextsSurviveTheFile) {
  sys::SettingsKey k;
  ASSERT_EQ(sys::CreateSettingsKey("Software\\Odd [key]; #1 = x", &k), sys::kNoError);
  // These hold characters that mean something in the file, such as =, [ and the backslash, besides
  // line ends, outer blanks and bytes above ASCII. The "control" text is built with a length of 4
  // because it contains a NUL, at which a plain literal would end.
  const std::pair<std::string, std::string> values[] = {
      {"", "default value"},
      {"a=b", "c=d"},
      {"[section?]", "[x]"},
      {";comment?", "; no"},
      {"#hash", "#"},
      {"back\\slash", "C:\\Video\\a.mov"},
      {"lines", "one\ntwo\r\nthree\tend\\"},
      {" spaced ", "  both ends  "},
      {"control", std::string("\x01\x7f\0z", 4)},
      {"utf8 \xc3\xa9", "\xe2\x80\x94 dash"},
      {"empty", ""},
  };
  // All values are stored before the first is read back, so two names that came out alike in the
  // file would show up as a wrong text.
  for (const auto& [name, text] : values) ASSERT_EQ(k.SetString(name, text), sys::kNoError) << name;
  for (const auto& [name, text] : values) {
    std::string got;
    EXPECT_EQ(k.GetString(name, &got), sys::kNoError) << name;
    EXPECT_EQ(got, text) << name;
  }
  std::vector<std::string> names;
  ASSERT_EQ(k.ValueNames(&names), sys::kNoError);
  EXPECT_EQ(names.size(), std::size(values));
  // Every stored line is one line: nothing a text can hold starts a new one.
  std::string file = ReadAll(root + "/software.ini");
  // With eleven values the sum is 1 + 2 + 11 = 14 lines; the line ends inside the "lines" text
  // must therefore be stored as escapes.
  size_t lines = std::count(file.begin(), file.end(), '\n');
  EXPECT_EQ(lines, 1 /* heading comment */ + 2 /* blank, section */ + std::size(values));
}

TEST_F(SettingsStoreTest, DamagedFileGivesWhatIsIntact) {
  std::filesystem::create_directories(root);
  // Damage costs only the line it is on: Big is one above INT32_MAX, Words has letters after its
  // digits, NoType lacks a type, and the next three have broken escapes. After a malformed section
  // line, values such as Lost must not fall to the section before it. Lines ending in \r\n are
  // read like the others.
  std::ofstream(root + "/software.ini", std::ios::binary) << "garbage before any section\n"
                                                             "[Software\\App]\r\n"
                                                             "Good=int:42\r\n"
                                                             "Big=int:2147483648\n"
                                                             "Words=int:12abc\n"
                                                             "NoType=hello\n"
                                                             "BadEscape=str:\\q\n"
                                                             "Cut=str:\\x4\n"
                                                             "Dangling=str:end\\\n"
                                                             "Text=str:fine\\x21\n"
                                                             "[broken\n"
                                                             "Lost=int:1\n"
                                                             "[Software\\\\Empty part]\n"
                                                             "Lost2=int:2\n"
                                                             "[Software\\App]\n"
                                                             "Good=int:43\n"
                                                          << std::string("\0\xff\xfe", 3) << "\n";
  sys::SettingsKey k;
  ASSERT_EQ(sys::OpenSettingsKey("Software\\App", &k), sys::kNoError);
  std::vector<std::string> names;
  ASSERT_EQ(k.ValueNames(&names), sys::kNoError);
  // The section occurs twice and is merged into one key, so Good is listed once, at its first
  // place.
  EXPECT_EQ(names, (std::vector<std::string>{"Good", "Text"}));
  int32_t n = 0;
  EXPECT_EQ(k.GetInt("Good", &n), sys::kNoError);
  EXPECT_EQ(n, 43);  // the later of two wins
  std::string s;
  EXPECT_EQ(k.GetString("Text", &s), sys::kNoError);
  EXPECT_EQ(s, "fine!");
  // Writing keeps the intact values.
  ASSERT_EQ(k.SetInt("New", 7), sys::kNoError);
  ASSERT_EQ(k.ValueNames(&names), sys::kNoError);
  EXPECT_EQ(names, (std::vector<std::string>{"Good", "Text", "New"}));
}

TEST_F(SettingsStoreTest, CrashBeforeTheRenameLeavesTheOldFileWhole) {
  sys::SettingsKey k;
  ASSERT_EQ(sys::CreateSettingsKey("Software\\App\\Prefs", &k), sys::kNoError);
  // Entry0 gets forty times the letter a, which the check after the crashes looks for.
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(k.SetString("Entry" + std::to_string(i), std::string(40, char('a' + i % 26))),
              sys::kNoError);
  const std::string file = root + "/software.ini";
  const std::string before = ReadAll(file);

  // The saves crash in a process of their own, which is then gone.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool failed = true;
    // Each crash point meets one set and one delete. These four saves leave four temporary files,
    // which with software.ini make the five counted below.
    for (auto point : {sys::SettingsCrashPoint::DuringWrite, sys::SettingsCrashPoint::BeforeRename}) {
      sys::SetSettingsCrashPointForTests(point);
      // Once a save succeeds, the && skips the remaining ones and the child ends with status 1.
      failed = failed && k.SetInt("Entry0", 99) != sys::kNoError;
      failed = failed && k.DeleteValue("Entry1") != sys::kNoError;
    }
    // Leaving by _exit keeps the child from running the fixture's teardown and from going on with
    // the parent's remaining tests.
    _exit(failed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every save failed";
  EXPECT_EQ(ReadAll(file), before);
  std::string s;
  // The parent's key must still give the old values, as the failed saves changed neither the file
  // nor this process's memory.
  EXPECT_EQ(k.GetString("Entry0", &s), sys::kNoError);
  EXPECT_EQ(s, std::string(40, 'a'));
  EXPECT_EQ(k.TypeOf("Entry1"), sys::SettingType::String);
  // Each crash left its temporary file; none is read as settings.
  EXPECT_EQ(Files().size(), 5u);

  // The crash points were set in the child's copy of memory only, so this save goes through in the
  // parent.
  ASSERT_EQ(k.SetInt("Entry0", 99), sys::kNoError);
  int32_t n = 0;
  EXPECT_EQ(k.GetInt("Entry0", &n), sys::kNoError);
  EXPECT_EQ(n, 99);
  std::vector<std::string> names;
  ASSERT_EQ(k.ValueNames(&names), sys::kNoError);
  // Still fifty: Entry0 was overwritten in place and the deletes of Entry1 failed.
  EXPECT_EQ(names.size(), 50u);
  // The next save took away what the crashed ones left.
  EXPECT_EQ(Files(), std::vector<std::string>{"software.ini"});
}

TEST_F(SettingsStoreTest, AFolderSyncFailingAfterTheRenameIsNoLostWrite) {
  sys::SettingsKey k;
  ASSERT_EQ(sys::CreateSettingsKey("Software\\App\\Prefs", &k), sys::kNoError);
  sys::SetSettingsCrashPointForTests(sys::SettingsCrashPoint::FolderSyncFails);
  // The result is held until the crash point is cleared, so the checks below run with the store
  // back to normal.
  const uint32_t set = k.SetInt("Kept", 5);
  sys::SetSettingsCrashPointForTests(sys::SettingsCrashPoint::None);
  // After the rename the new file is what readers find; an error here would tell the caller that
  // the old value still stands.
  EXPECT_EQ(set, sys::kNoError);
  int32_t n = 0;
  EXPECT_EQ(k.GetInt("Kept", &n), sys::kNoError);
  EXPECT_EQ(n, 5);
  EXPECT_NE(ReadAll(root + "/software.ini").find("Kept=int:5"), std::string::npos);
}

TEST_F(SettingsStoreTest, FileIsReadOnceAndReadAgainOnlyWhenChangedOutside) {
  std::filesystem::create_directories(root);
  const std::string file = root + "/software.ini";
  const std::string big(2 << 20, 'x');
  std::ofstream(file, std::ios::binary) << "[Software\\App]\nBig=str:" << big << "\nN=int:1\n";
  // Earlier tests in this process may already have counted reads, so only the difference from here
  // is compared.
  const uint64_t before = sys::SettingsFileReads();
  sys::SettingsKey k;
  ASSERT_EQ(sys::OpenSettingsKey("Software\\App", &k), sys::kNoError);
  int32_t n = 0;
  std::string s;
  // Sixty lookups have to be served by a single load. The missing value is among them because a
  // miss must not cause another read.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(k.GetInt("N", &n), sys::kNoError);
    ASSERT_EQ(k.GetString("Big", &s), sys::kNoError);
    ASSERT_EQ(k.TypeOf("Missing"), sys::SettingType::None);
  }
  EXPECT_EQ(s.size(), big.size());
  // Our own writes are kept without reading the file back.
  ASSERT_EQ(k.SetInt("N", 2), sys::kNoError);
  ASSERT_EQ(k.GetInt("N", &n), sys::kNoError);
  EXPECT_EQ(n, 2);
  // The store's own save also replaced the file, and that change must not be taken for one from
  // outside.
  EXPECT_EQ(sys::SettingsFileReads() - before, 1u);

  // Another process replacing the file is noticed.
  const std::string other = file + ".other";
  std::ofstream(other, std::ios::binary) << "[Software\\App]\nN=int:3\n";
  // The rename swaps the whole file in one step, so the store can't come upon a half-written one.
  std::filesystem::rename(other, file);
  ASSERT_EQ(k.GetInt("N", &n), sys::kNoError);
  EXPECT_EQ(n, 3);
  // A reload replaces what was held and does not merge with it, so Big goes with the old file.
  EXPECT_EQ(k.TypeOf("Big"), sys::SettingType::None);
  // One more read for the replaced file; the TypeOf after it is answered from that same load.
  EXPECT_EQ(sys::SettingsFileReads() - before, 2u);
}

}  // namespace
