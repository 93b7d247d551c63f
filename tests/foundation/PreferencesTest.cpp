// Preferences by string id in the settings store, and the preferences
// object: section fall-back, the load/save round trip, the media-folder
// list and the work folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FakeResourceStrings.h"
#include "FoundationTestSupport.h"
#include "foundation/CPSPreferences.h"
#include "foundation/Failure.h"
#include "foundation/Preferences.h"
#include "system/SettingsStore.h"
#include "support/ShownAlerts.h"

namespace {

namespace fs = std::filesystem;

// The string id of the current section's name; Strings() maps it to "Settings".
constexpr unsigned kSection = 131;
// Ends in a backslash so that a section name can be appended directly.
const char kProfile[] = "Software\\Nordix, Inc.\\Montaq\\";

// The value names the preference code looks up by id. The tests reach the same values by literal
// name through Section(), so a name changed here must be changed there too. Entry 19080 is only a
// stem: the stored names carry a number from 1 up, such as MediaFolderEntry1.
std::map<int32_t, std::string> Strings() {
  return {
      {131, "Settings"},           {19100, "Preferences"},    {19101, "Options"},
      {19024, "PlaybackA"},        {19025, "PlaybackC"},      {19026, "PlaybackD"},
      {19027, "PlaybackB"},        {19028, "PlaybackOption"}, {19029, "LiveOutput1"},
      {19030, "LiveOutput2"},      {19076, "LiveOutput3"},    {19077, "LiveOutputMode"},
      {19043, "WorkFolder"},       {19044, "Work"},           {19060, "DraftFrameSkip"},
      {19066, "CaptureChoice1"},   {19067, "CaptureChoice2"}, {19068, "CaptureChoice3"},
      {19069, "CaptureNumber1"},   {19070, "CaptureNumber2"}, {19071, "CaptureFlag"},
      {19072, "CaptureLevel"},     {19073, "CaptureOption"},  {19074, "CaptureSound"},
      {19080, "MediaFolderEntry"},
      {19081, "MediaFolderCount"}, {19082, "MediaFolder"},
  };
}

// Gives each test an empty settings store and an application folder of its own below a scratch
// folder. The settings root, the section choice and the environment variable belong to the whole
// process, so TearDown must put them back or the next test would start from this one's state.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
    // A fatal failure here skips the test body. With an empty root the paths below would become
    // /settings and /app at the top of the file system.
    ASSERT_FALSE(root_.empty());
    fs::create_directories(root_ + "/settings");
    fs::create_directories(root_ + "/app");
    sys::SetSettingsRoot(root_ + "/settings");
    if (const char* old = std::getenv("MONTAQ_APP_DIR")) oldAppDir_ = old;
    setenv("MONTAQ_APP_DIR", (root_ + "/app").c_str(), 1);
    // Comes after the new settings root is set, and before the sections are chosen, so that
    // nothing remembered from an earlier test is carried into this store.
    ResetPreferenceState();
    InitPreferenceSections(kSection);
  }
  void TearDown() override {
    ResetPreferenceState();
    sys::ResetSettingsRoot();
    if (oldAppDir_.empty())
      unsetenv("MONTAQ_APP_DIR");
    else
      setenv("MONTAQ_APP_DIR", oldAppDir_.c_str(), 1);
  }

  // A key of the profile by section name.
  static sys::SettingsKey Section(const std::string& name) {
    // Creates the key when it is absent. A test that asks whether a key exists must therefore use
    // OpenSettingsKey, as this call would make the answer yes.
    sys::SettingsKey key;
    EXPECT_EQ(sys::CreateSettingsKey(kProfile + name, &key), sys::kNoError);
    return key;
  }
  std::string MakeFolder(const std::string& name) {
    const std::string path = root_ + "/" + name;
    fs::create_directories(path);
    return path;
  }

  // Built before SetUp runs, so the names are in place when InitPreferenceSections looks up its
  // section string.
  FakeResourceStrings strings_{Strings()};
  ScratchFolder scratch_{"prefs"};
  std::string root_;
  std::string oldAppDir_;
};

TEST_F(PreferencesTest, ReadsTryTheCurrentThenTheOlderSectionsAndWritesGoToTheCurrent) {
  // Where a value lies, and what GetPrefInt finds with default -1.
  struct Case {
    const char* what;
    // The sections in the order they are searched: Settings, Options, Preferences.
    bool inCurrent, inOlder, inOldest;
    long want;
  };
  const Case cases[] = {
      {"nowhere", false, false, false, -1},
      {"only the oldest", false, false, true, 300},
      {"older beats oldest", false, true, true, 200},
      {"current beats all", true, true, true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The store lasts through the whole loop, so each row first clears the value from all three
    // sections. Otherwise the 300 of the second row would still be there in later ones.
    for (const char* s : {"Settings", "Options", "Preferences"})
      Section(s).DeleteValue("PlaybackA");
    if (c.inCurrent) Section("Settings").SetInt("PlaybackA", 100);
    if (c.inOlder) Section("Options").SetInt("PlaybackA", 200);
    if (c.inOldest) Section("Preferences").SetInt("PlaybackA", 300);
    EXPECT_EQ(GetPrefInt(kPrefPlaybackA, -1), c.want);
  }

  // A value of the other type does not count: the next section's is taken.
  Section("Settings").SetString("PlaybackC", "7");
  // The text "7" in Settings is neither converted nor taken as an answer; the search goes on and
  // finds the 8 in the oldest section.
  Section("Preferences").SetInt("PlaybackC", 8);
  EXPECT_EQ(GetPrefInt(kPrefPlaybackC, -1), 8);
  // The same rule the other way round: the integer 3 in the current section does not hide the
  // older text.
  Section("Options").SetString("MediaFolder", "/old/media");
  Section("Settings").SetInt("MediaFolder", 3);
  EXPECT_EQ(GetPrefString(kPrefMediaFolder), "/old/media");
  EXPECT_EQ(GetPrefString(kPrefWorkFolder), "") << "absent everywhere";
  EXPECT_EQ(GetPrefInt(4242, 55), 55) << "a name id without a string";

  // Writes land in the current section only, and shadow the older ones.
  WritePrefInt(kPrefPlaybackD, -5);
  WritePrefString(kPrefWorkFolder, "/work");
  int32_t v = 0;
  EXPECT_EQ(Section("Settings").GetInt("PlaybackD", &v), sys::kNoError);
  EXPECT_EQ(v, -5);
  // The older section got no copy of the value just written.
  EXPECT_EQ(Section("Options").TypeOf("PlaybackD"), sys::SettingType::None);
  EXPECT_EQ(GetPrefString(kPrefWorkFolder), "/work");

  // Deleting reaches only the current section: the older value shows again.
  Section("Options").SetString("WorkFolder", "/older");
  // Takes the value's name, not its string id. The "/work" written above goes, which uncovers
  // "/older".
  DeletePrefValue("WorkFolder");
  EXPECT_EQ(GetPrefString(kPrefWorkFolder), "/older");
}

TEST_F(PreferencesTest, ReadingCreatesNoKeysAndAMissingSectionStringMeansTheProfileKey) {
  EXPECT_EQ(GetPrefInt(kPrefPlaybackA, 9), 9);
  sys::SettingsKey key;
  // Opened, not created: the read above got its default of 9 and must have left no Settings key
  // behind.
  EXPECT_NE(sys::OpenSettingsKey(std::string(kProfile) + "Settings", &key), sys::kNoError);

  InitPreferenceSections(4242);  // no such string
  WritePrefInt(kPrefPlaybackA, 12);
  // The profile path without its closing backslash. With no section name to append, the value
  // written above lies directly in this key, and the read at the end finds it there too.
  ASSERT_EQ(sys::OpenSettingsKey("Software\\Nordix, Inc.\\Montaq", &key), sys::kNoError);
  int32_t v = 0;
  EXPECT_EQ(key.GetInt("PlaybackA", &v), sys::kNoError);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(GetPrefInt(kPrefPlaybackA, 0), 12);
}

TEST_F(PreferencesTest, LoadKeepsDefaultsForMissingValuesAndSaveLoadRoundTrips) {
  // Nothing is stored yet, so these are the defaults the object starts with, and Load must leave
  // them alone. The two mode flags are not stored values: they follow from the live output mode,
  // where 2 gives A = 1 and B = 0.
  CPSPreferences fresh;
  fresh.Load();
  EXPECT_EQ(fresh.GetPlaybackA(), 2);
  EXPECT_EQ(fresh.GetPlaybackC(), 1);
  EXPECT_EQ(fresh.GetPlaybackB(), 1);
  EXPECT_EQ(fresh.GetLiveOutput3(), 1);
  EXPECT_EQ(fresh.GetCaptureNumber2(), 15);
  EXPECT_EQ(fresh.GetCaptureCheck(), 1);
  EXPECT_EQ(fresh.GetCaptureSound(), 2) << "channels 1/2";
  EXPECT_EQ(fresh.GetLiveOutputMode(), 2);
  EXPECT_EQ(fresh.GetModeFlagA(), 1);
  EXPECT_EQ(fresh.GetModeFlagB(), 0);

  // Where a default is checked above, the value set here differs from it: 0 against 2 for
  // PlaybackA, 99 against 15 for CaptureNumber2. A value lost by Save or Load would thus come back
  // as the default and fail below.
  CPSPreferences a;
  a.SetPlaybackA(0);
  a.SetPlaybackC(2);
  a.SetPlaybackD(1);
  a.SetPlaybackB(3);
  a.SetPlaybackFlag(1);
  a.SetLiveOutput1(1);
  a.SetLiveOutput2(1);
  a.SetLiveOutput3(0);
  a.SetLiveOutputMode(0);
  a.SetDraftFrameSkip(25);
  a.SetCaptureChoice1(4);
  a.SetCaptureChoice2(5);
  a.SetCaptureChoice3(6);
  a.SetCaptureNumber1(30);
  a.SetCaptureNumber2(99);
  a.SetCaptureFlag(1);
  a.SetCaptureLevel(65);
  a.SetCaptureCheck(0);
  a.SetCaptureSound(3);
  // This folder must really exist, because Load replaces a work folder it cannot find. The media
  // folder is returned as stored, so any path will do for it.
  a.SetWorkFolder(MakeFolder("work"));
  a.SetMediaFolder("/media/capture");
  a.Save();
  EXPECT_EQ(Section("Settings").TypeOf("LiveOutputMode"), sys::SettingType::Integer);

  // A second object, so the values can only have come through the store.
  CPSPreferences b;
  b.Load();
  EXPECT_EQ(b.GetPlaybackA(), 0);
  EXPECT_EQ(b.GetPlaybackC(), 2);
  EXPECT_EQ(b.GetPlaybackD(), 1);
  EXPECT_EQ(b.GetPlaybackB(), 3);
  EXPECT_EQ(b.GetPlaybackFlag(), 1);
  EXPECT_EQ(b.GetLiveOutput1(), 1);
  EXPECT_EQ(b.GetLiveOutput2(), 1);
  EXPECT_EQ(b.GetLiveOutput3(), 0);
  EXPECT_EQ(b.GetLiveOutputMode(), 0);
  // Mode 0 was saved, and it leaves both flags at 0, unlike the default mode.
  EXPECT_EQ(b.GetModeFlagA(), 0);
  EXPECT_EQ(b.GetModeFlagB(), 0);
  EXPECT_EQ(b.GetDraftFrameSkip(), 25);
  EXPECT_EQ(b.GetCaptureChoice1(), 4);
  EXPECT_EQ(b.GetCaptureChoice2(), 5);
  EXPECT_EQ(b.GetCaptureChoice3(), 6);
  EXPECT_EQ(b.GetCaptureNumber1(), 30);
  EXPECT_EQ(b.GetCaptureNumber2(), 99);
  EXPECT_EQ(b.GetCaptureFlag(), 1);
  EXPECT_EQ(b.GetCaptureLevel(), 65);
  EXPECT_EQ(b.GetCaptureCheck(), 0);
  EXPECT_EQ(b.GetCaptureSound(), 3);
  EXPECT_EQ(b.GetWorkFolder(), root_ + "/work");
  EXPECT_EQ(b.GetMediaFolder(), "/media/capture");
  EXPECT_EQ(b.GetCaptureOption(), 0) << "nothing stores the capture option";
}

TEST_F(PreferencesTest, ModeFlagsAreDerivedAlikeByLoadAndByTheSetter) {
  struct Case {
    long mode;
    uint8_t a, b;
  };
  // Flag A stands for mode 2 alone and flag B for mode 1 alone; mode 0 sets neither.
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{2, 1, 0}}) {
    SCOPED_TRACE(c.mode);
    CPSPreferences set;
    set.SetLiveOutputMode(c.mode);
    EXPECT_EQ(set.GetModeFlagA(), c.a);
    EXPECT_EQ(set.GetModeFlagB(), c.b);

    Section("Settings").SetInt("LiveOutputMode", int32_t(c.mode));
    CPSPreferences loaded;
    // Starts the object in a mode other than the stored one. For stored mode 0 it begins with mode
    // 2 and A = 1, so a Load that read the mode but did not work out the flags again would leave A
    // set.
    loaded.SetLiveOutputMode(c.mode == 0 ? 2 : 0);
    loaded.Load();
    EXPECT_EQ(loaded.GetModeFlagA(), c.a);
    EXPECT_EQ(loaded.GetModeFlagB(), c.b);
  }
}

TEST_F(PreferencesTest, MediaFolderListSurvivesALoadWithoutSaveAndIsRenumberedOnSave) {
  const std::string one = MakeFolder("one");
  const std::string three = MakeFolder("three");
  sys::SettingsKey s = Section("Settings");
  // Three numbered entries, of which the second names a folder that does not exist. Load should
  // leave it out and close the gap, so that "three" becomes item 2. List positions count from 1,
  // like the stored names.
  s.SetInt("MediaFolderCount", 3);
  s.SetString("MediaFolderEntry1", one);
  s.SetString("MediaFolderEntry2", root_ + "/gone");
  s.SetString("MediaFolderEntry3", three);

  CPSPreferences prefs;
  prefs.Load();
  ASSERT_EQ(prefs.GetFolderList()->GetCount(), 2);
  FSSpec spec;
  ASSERT_TRUE(prefs.GetFolderList()->GetSpec(1, &spec));
  EXPECT_EQ(FSSpecPath(spec), one);
  ASSERT_TRUE(prefs.GetFolderList()->GetSpec(2, &spec));
  EXPECT_EQ(FSSpecPath(spec), three);

  // Loading alone changes nothing stored: a program that ends now keeps
  // every folder, including the one that is only missing for the moment.
  std::string text;
  for (const char* name : {"MediaFolderEntry1", "MediaFolderEntry2", "MediaFolderEntry3"}) {
    EXPECT_EQ(s.GetString(name, &text), sys::kNoError) << name;
  }

  // Save writes the list as it now stands: count 2, with entry 2 taking over the path of entry 3.
  // The old entry 3 has to be deleted, or a stale path would stay in the store beyond the count.
  prefs.Save();
  int32_t count = 0;
  EXPECT_EQ(s.GetInt("MediaFolderCount", &count), sys::kNoError);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(s.GetString("MediaFolderEntry1", &text), sys::kNoError);
  EXPECT_EQ(text, one);
  EXPECT_EQ(s.GetString("MediaFolderEntry2", &text), sys::kNoError);
  EXPECT_EQ(text, three);
  EXPECT_EQ(s.TypeOf("MediaFolderEntry3"), sys::SettingType::None)
      << "the old third entry is removed";

  // A damaged count is not trusted to the end.
  s.SetInt("MediaFolderCount", 0x7FFFFFFF);
  CPSPreferences damaged;
  // Only entries 1 and 2 are stored by now, so a count of over two billion must still give two
  // folders, and the load must come to an end.
  damaged.Load();
  EXPECT_EQ(damaged.GetFolderList()->GetCount(), 2);
}

TEST_F(PreferencesTest, SetFolderListKeepsItsOwnCopy) {
  NLFSSpecArray list;
  FSSpec spec;
  ASSERT_EQ(PathToFSSpec(MakeFolder("a"), &spec), noErr);
  list.AddSpec(spec);
  CPSPreferences prefs;
  prefs.SetFolderList(&list);
  // Empties the caller's list. The preferences must still hold their one folder, which shows that
  // they do not share it.
  list.DeleteItem(1);
  EXPECT_EQ(prefs.GetFolderList()->GetCount(), 1);
  // Null clears the list; GetFolderList still returns an empty list and not a null pointer, so
  // callers can go on using it unchecked.
  prefs.SetFolderList(nullptr);
  ASSERT_NE(prefs.GetFolderList(), nullptr);
  EXPECT_EQ(prefs.GetFolderList()->GetCount(), 0);
}

TEST_F(PreferencesTest, APreferenceThatCannotBeSavedIsShownOncePerRunOfFailures) {
  // Collects the alert texts, so the test can count the boxes a user would have seen.
  testsupport::ShownAlerts sink;
  SetErrorAlertSink(&sink);
  WritePrefInt(19060, 1);  // stored: nothing to show
  EXPECT_TRUE(sink.shown.empty());

  // Every save now dies half way: the three writes fail, one box tells so.
  sys::SetSettingsCrashPointForTests(sys::SettingsCrashPoint::DuringWrite);
  WritePrefInt(19060, 2);
  WritePrefString(19082, "/media");
  DeletePrefValue("DraftFrameSkip");
  // Switched off before the checks, since the setting holds for every later save.
  sys::SetSettingsCrashPointForTests(sys::SettingsCrashPoint::None);
  ASSERT_EQ(sink.shown.size(), 1u);
  // The box names the first value that failed. The two failures after it belong to the same run
  // and add no box.
  EXPECT_NE(sink.shown[0].find("DraftFrameSkip"), std::string::npos) << sink.shown[0];
  EXPECT_EQ(GetPrefInt(19060, 0), 1) << "the old value stays";

  // A write that succeeds ends the run; the next failure is shown again.
  WritePrefInt(19060, 3);
  EXPECT_EQ(GetPrefInt(19060, 0), 3);
  // This time the save stops at a later stage, before the rename. It counts as a failure just the
  // same, and because the success above ended the first run, it brings the second box.
  sys::SetSettingsCrashPointForTests(sys::SettingsCrashPoint::BeforeRename);
  WritePrefInt(19072, 4);
  sys::SetSettingsCrashPointForTests(sys::SettingsCrashPoint::None);
  EXPECT_EQ(sink.shown.size(), 2u);
  SetErrorAlertSink(nullptr);
}

TEST_F(PreferencesTest, WorkFolderFallsBackToTheUsersDataFolderThenToOneTheUserChooses) {
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string keptData = oldData ? oldData : "";
  setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  // A destructor puts the variable back, so that it also happens when an ASSERT leaves the test
  // early. The had flag keeps an unset variable apart from one that was set to an empty string.
  struct Restore {
    std::string value;
    bool had;
    ~Restore() {
      if (had)
        setenv("XDG_DATA_HOME", value.c_str(), 1);
      else
        unsetenv("XDG_DATA_HOME");
    }
  } restore{keptData, oldData != nullptr};
  const std::string programWork = root_ + "/data/montaq/Work";
  const std::string kept = MakeFolder("mine");
  // Used twice: as a stored work folder that is no folder, and further down as the parent of a
  // data folder, where no directory can be made.
  const std::string aFile = root_ + "/plain-file";
  {
    FILE* f = fopen(aFile.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }

  struct Case {
    const char* what;
    std::string stored;
    std::string want;
  };
  // The order matters: the second row creates the program's Work folder, and the third finds it
  // already there.
  const Case cases[] = {
      {"an existing folder is kept", kept, kept},
      {"empty: made in the user's data folder", "", programWork},
      {"gone: the data folder's one, now existing", root_ + "/gone", programWork},
      {"a file is not a folder", aFile, programWork},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPSPreferences prefs;
    prefs.SetWorkFolder(c.stored);
    FSSpec spec;
    // Asking for the spec is what settles the folder: it checks the stored path, falls back if
    // need be, and leaves the path it chose in the object, as the next line shows.
    EXPECT_TRUE(prefs.GetWorkFolderSpec(&spec));
    EXPECT_EQ(prefs.GetWorkFolder(), c.want);
    EXPECT_EQ(FSSpecPath(spec), c.want);
    struct stat st {};
    EXPECT_TRUE(::stat(c.want.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  }

  // A data folder where nothing can be made: the user is told which folder
  // and why, and chooses one; never the current folder unasked.
  setenv("XDG_DATA_HOME", (aFile + "/under-a-file").c_str(), 1);
  // One row for each outcome of the question. The expected error is 0 when CheckWorkFolder
  // succeeds, and kErrNoWorkFolder when no folder is chosen or no chooser is installed.
  struct Ask {
    const char* what;
    bool chooser;
    std::string answer;
    std::string want;
    long error;
  };
  const Ask asks[] = {
      {"the user chooses a folder", true, kept, kept, 0},
      {"the user chooses none", true, "", "", kErrNoWorkFolder},
      {"nobody to ask", false, "", "", kErrNoWorkFolder},
  };
  for (const Ask& a : asks) {
    SCOPED_TRACE(a.what);
    std::vector<std::string> told;
    if (a.chooser)
      CPSPreferences::SetWorkFolderChooser([&](const std::string& wanted, int error) {
        // The error number is an errno value. A path that runs through a plain file gives ENOTDIR,
        // which the check below expects next to the full path that was wanted.
        told.push_back(wanted + ": " + std::strerror(error));
        return a.answer;
      });
    CPSPreferences prefs;
    EXPECT_EQ(FailureOf([&] { prefs.CheckWorkFolder(); }), a.error);
    EXPECT_EQ(prefs.GetWorkFolder(), a.want);
    ASSERT_EQ(told.size(), a.chooser ? 1u : 0u);
    if (a.chooser) {
      EXPECT_EQ(told[0], aFile + "/under-a-file/montaq/Work: " + std::strerror(ENOTDIR));
    }
    // The chooser refers to variables of this round, so it must be gone before they are. It is
    // also static, and the third row needs to run without one.
    CPSPreferences::SetWorkFolderChooser(nullptr);
  }
  // Loading preferences goes on without one (it is asked for at its first
  // use), and a save keeps the one stored.
  WritePrefString(kPrefWorkFolder, (root_ + "/gone").c_str());
  CPSPreferences prefs;
  prefs.Load();
  EXPECT_EQ(prefs.GetWorkFolder(), "");
  // The object's work folder is empty now. Saving that would wipe out the user's path, which may
  // only be missing for a while.
  prefs.Save();
  std::string stored;
  GetPrefString(&stored, kPrefWorkFolder);
  EXPECT_EQ(stored, root_ + "/gone");
}

}  // namespace
