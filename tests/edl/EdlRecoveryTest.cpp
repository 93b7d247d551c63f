// The record an export killed between its renames leaves beside its lists:
// the next export into the folder, or the program's next start, completes
// the killed one while the record holds every new list whole and every
// file is as the killed export left it, and else puts the old lists back
// where it had renamed new ones, leaving a file changed since as it is;
// either way it says which files. Only in the record's own folder, and
// never over a file the program did not make; a record that cannot be
// written takes the export's hidden second names of the old lists with it.
// Other programs' files beside the lists stay as they are throughout.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>

#include "EdlTestSupport.h"
#include "support/ForeignFiles.h"

namespace edltest {
namespace {

const char* const kForeignNames[] = {"x.mov.part", "x.tmp-abc123", "TempFile-3.mov",
                                     "movie.mov.part", "report.tmp-a1B2c3"};

class Recovery : public SequenceFixture {
 protected:
  void Restart() {
    TearDown();
    SetUp();
  }
  // A folder name of this test's own (the tests may run side by side).
  static std::string Own(const std::string& name) {
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           name;
  }
  // A sequence whose list has a B-roll list (a dissolve within one tape).
  NLEDLOptions Build(int16_t kind) {
    NewSequence(EditRate{30, 1}, 1, 0, false);
    NLMediaObject* tape = Tape("Same");
    Clip(1, 1, tape, 1000, 100);
    Transition(1, 1, 20, 10, "Dissolve");
    Clip(1, 1, tape, 2000, 100);
    NLEDLOptions o;
    o.videoTrack = 1;
    o.bRoll = 1;
    o.formatKind = kind;
    return o;
  }
  static std::set<std::string> Names(int16_t kind) {
    std::set<std::string> names = {"list.edl", "list B-Roll.edl"};
    if (kind >= kEdlSony) names.insert("list (Text).EDL");
    return names;
  }
  // What each file of the export holds when nothing stops it.
  std::map<std::string, std::string> Expected(const NLEDLOptions& o) {
    const std::string dir = TempDir(Own("expected"));
    EDLDialogState::MakeWriter(&document, o, false)->ExportEDL(dir + "/list.edl");
    std::map<std::string, std::string> bytes;
    for (const std::string& name : Names(o.formatKind)) bytes[name] = ReadFile(dir + "/" + name);
    return bytes;
  }
  // The export of o into dir, killed once its first file is renamed.
  void Killed(const NLEDLOptions& o, const std::string& dir) {
    auto writer = EDLDialogState::MakeWriter(&document, o, false);
    EXPECT_EXIT(
        {
          SetEdlRenameHookForTests([](size_t renamed) {
            if (renamed == 1) _exit(9);
          });
          writer->ExportEDL(dir + "/list.edl");
        },
        ::testing::ExitedWithCode(9), "");
  }
  // Every file of the folder with its bytes, the program's hidden ones left
  // out.
  static std::map<std::string, std::string> Contents(const std::string& dir) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : FilesIn(dir))
      if (name.rfind(".montaq-", 0) != 0) contents[name] = ReadFile(dir + "/" + name);
    return contents;
  }
  static bool HasRecord(const std::string& dir) {
    for (const std::string& name : FilesIn(dir))
      if (name.size() > 11 && name.compare(name.size() - 11, 11, ".unfinished") == 0) return true;
    return false;
  }
  // The program's hidden files in the folder.
  static std::set<std::string> Hidden(const std::string& dir) {
    std::set<std::string> hidden;
    for (const std::string& name : FilesIn(dir))
      if (name.rfind(".montaq-", 0) == 0) hidden.insert(name);
    return hidden;
  }
  static size_t Notes() { return FilesIn(UnfinishedExportsFolder()).size(); }
  static void ClearNotes() {
    // Notes of the exports other tests killed are not this test's.
    ASSERT_EQ(std::system(("rm -rf '" + UnfinishedExportsFolder() + "'").c_str()), 0);
  }
  static std::vector<NLEdlRecovery> Another(NLModelDocument* document, const std::string& dir) {
    NLEDLOptions other;
    other.videoTrack = 1;
    other.formatKind = kEdlGVG;
    auto writer = EDLDialogState::MakeWriter(document, other, false);
    writer->ExportEDL(dir + "/other.edl");
    return writer->GetRecoveries();
  }
};

// Between the kill and the next export: what happens in the folder, and
// whether the next export may then complete the killed one or puts the old
// lists back instead.
TEST_F(Recovery, AKilledExportIsCompletedOnlyWhileItsFilesAreAsItLeftThem) {
  struct Case {
    const char* what;
    int16_t kind;
    bool oldFiles;  // the lists were there before the killed export
    std::function<void(const std::string& dir)> between;
    bool completed;
    std::vector<std::string> changed;  // left as they are
  };
  auto save = [](const char* name) {
    return [name](const std::string& dir) {
      std::ofstream(dir + "/" + name, std::ios::trunc) << "saved by the user";
    };
  };
  const Case cases[] = {
      {"nothing", kEdlSony, true, [](const std::string&) {}, true, {}},
      {"nothing, no lists before", kEdlCMXNames, false, [](const std::string&) {}, true, {}},
      {"a list not yet renamed saved again", kEdlSony, true, save("list B-Roll.edl"), false,
       {"list B-Roll.edl"}},
      {"the plain copy saved again", kEdlSony, true, save("list (Text).EDL"), false,
       {"list (Text).EDL"}},
      {"the renamed list saved again", kEdlCMXNames, true, save("list.edl"), false, {"list.edl"}},
      {"a file another program made under a name of the list", kEdlCMXNames, false,
       save("list B-Roll.edl"), false, {"list B-Roll.edl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NLEDLOptions o = Build(c.kind);
    const auto expected = Expected(o);
    const std::string dir = TempDir(Own("recovery"));
    std::map<std::string, std::string> old;
    if (c.oldFiles)
      for (const std::string& name : Names(c.kind))
        std::ofstream(dir + "/" + name) << (old[name] = "old " + name);
    Killed(o, dir);
    ASSERT_TRUE(HasRecord(dir));
    c.between(dir);
    const testsupport::ForeignFiles foreign(dir);
    auto before = Contents(dir);
    for (const char* name : kForeignNames) before.erase(name);
    const std::vector<NLEdlRecovery> told = Another(&document, dir);
    EXPECT_FALSE(HasRecord(dir));
    EXPECT_EQ(foreign.Missing(), "");
    auto after = Contents(dir);
    for (const char* name : kForeignNames) after.erase(name);
    after.erase("other.edl");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].folder, dir);
    EXPECT_EQ(std::set<std::string>(told[0].files.begin(), told[0].files.end()), Names(c.kind));
    EXPECT_EQ(told[0].changed, c.changed);
    EXPECT_TRUE(told[0].lost.empty());
    if (c.completed) {
      EXPECT_EQ(told[0].outcome, NLEdlRecovery::kCompleted);
      for (const auto& [name, bytes] : expected) EXPECT_EQ(after[name], bytes) << name;
    } else {
      // The list the kill had renamed holds its old bytes again (is gone
      // when it was new), unless it was saved again since; every other file
      // as the kill and what came after left it; the record gone.
      EXPECT_EQ(told[0].outcome, NLEdlRecovery::kPutBack);
      std::erase_if(before, [](const auto& entry) {
        return entry.first.find(".unfinished") != std::string::npos;
      });
      if (before["list.edl"] == expected.at("list.edl")) {
        if (c.oldFiles)
          before["list.edl"] = old["list.edl"];
        else
          before.erase("list.edl");
      }
      EXPECT_EQ(after, before);
    }
    EXPECT_NE(EdlRecoveryText(told[0]).find(dir + "/list.edl"), std::string::npos);
    Restart();
  }
}

// The program's next start brings a killed export's lists back together
// too, from the note the export left in the user's data folder, and names
// them; the note goes with it. A record whose bytes were cut short cannot
// complete the export: the old lists come back, and where their second
// names are gone the user is told those lists could not be put back.
TEST_F(Recovery, TheNextStartBringsTheListsBackTogether) {
  enum Damage { kNone, kRecordCutShort, kAndOldListsGone };
  for (Damage damage : {kNone, kRecordCutShort, kAndOldListsGone}) {
    SCOPED_TRACE(damage);
    // Notes of the exports other tests killed are not this test's.
    ASSERT_EQ(std::system(("rm -rf '" + UnfinishedExportsFolder() + "'").c_str()), 0);
    const NLEDLOptions o = Build(kEdlSony);
    const auto expected = Expected(o);
    const std::string dir = TempDir(Own("recovery-start"));
    for (const std::string& name : Names(kEdlSony)) std::ofstream(dir + "/" + name) << "old " << name;
    Killed(o, dir);
    ASSERT_TRUE(HasRecord(dir));
    ASSERT_EQ(FilesIn(UnfinishedExportsFolder()).size(), 1u);
    if (damage != kNone) {
      const std::string record = dir + "/list.edl.unfinished";
      ASSERT_EQ(truncate(record.c_str(), off_t(ReadFile(record).size() - 100)), 0);
    }
    if (damage == kAndOldListsGone)
      for (const std::string& name : FilesIn(dir))
        if (name.rfind(".montaq-", 0) == 0) std::remove((dir + "/" + name).c_str());
    const std::vector<NLEdlRecovery> told = FinishUnfinishedExports();
    EXPECT_FALSE(HasRecord(dir));
    EXPECT_TRUE(FilesIn(UnfinishedExportsFolder()).empty());
    ASSERT_EQ(told.size(), 1u);
    const std::string text = EdlRecoveryText(told[0]);
    for (const std::string& name : Names(kEdlSony))
      EXPECT_NE(text.find(dir + "/" + name), std::string::npos) << name;
    switch (damage) {
      case kNone:
        EXPECT_EQ(told[0].outcome, NLEdlRecovery::kCompleted);
        for (const auto& [name, bytes] : expected) EXPECT_EQ(ReadFile(dir + "/" + name), bytes);
        break;
      case kRecordCutShort:
        EXPECT_EQ(told[0].outcome, NLEdlRecovery::kPutBack);
        EXPECT_TRUE(told[0].lost.empty());
        for (const std::string& name : Names(kEdlSony))
          EXPECT_EQ(ReadFile(dir + "/" + name), "old " + name);
        break;
      case kAndOldListsGone:
        // Its second name swept away, the renamed list keeps the new bytes
        // and is named as such; the others were never replaced.
        EXPECT_EQ(told[0].outcome, NLEdlRecovery::kPutBack);
        EXPECT_EQ(told[0].lost, std::vector<std::string>{"list.edl"});
        EXPECT_EQ(ReadFile(dir + "/list.edl"), expected.at("list.edl"));
        for (const char* name : {"list (Text).EDL", "list B-Roll.edl"})
          EXPECT_EQ(ReadFile(dir + "/" + name), std::string("old ") + name);
        break;
    }
    // Nothing of the export is left behind: no record, no hidden file.
    for (const std::string& name : FilesIn(dir)) EXPECT_NE(name.rfind(".montaq-", 0), 0u) << name;
    EXPECT_TRUE(FinishUnfinishedExports().empty());
    Restart();
  }
}

// A copy of the folder holds a copy of the record: an export into the copy
// completes nothing there and changes nothing in the original, while a
// folder moved whole keeps its record, which the next export completes.
TEST_F(Recovery, ARecordIsCompletedOnlyInItsOwnFolder) {
  for (bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved" : "copied");
    const NLEDLOptions o = Build(kEdlSony);
    const auto expected = Expected(o);
    const std::string dir = TempDir(Own("recovery-own"));
    const std::string other = TempDir(Own("recovery-other"));
    for (const std::string& name : Names(kEdlSony)) std::ofstream(dir + "/" + name) << "old " << name;
    Killed(o, dir);
    ASSERT_EQ(std::system(("rm -rf '" + other + "' && " + (moved ? "mv '" : "cp -a '") + dir +
                           "' '" + other + "'")
                              .c_str()),
              0);
    const auto original = Contents(moved ? other : dir);
    const testsupport::ForeignFiles foreign(other);
    Another(&document, other);
    EXPECT_FALSE(HasRecord(other));
    EXPECT_EQ(foreign.Missing(), "");
    if (moved) {
      for (const auto& [name, bytes] : expected) EXPECT_EQ(ReadFile(other + "/" + name), bytes) << name;
    } else {
      EXPECT_EQ(Contents(dir), original);  // the original as the kill left it
      int old = 0;
      for (const std::string& name : Names(kEdlSony))
        old += ReadFile(other + "/" + name).rfind("old", 0) == 0;
      EXPECT_EQ(old, int(Names(kEdlSony).size()) - 1);
    }
    Restart();
  }
}

// A record of the version before, which named every file by its whole path
// and nothing of what it replaced, is still completed in its own folder
// when no file changed after it was made, and dropped when one did.
TEST_F(Recovery, ARecordOfTheVersionBeforeIsStillRead) {
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed);
    NewSequence(EditRate{30, 1}, 1, 0, false);
    const std::string dir = TempDir(Own("recovery-v1"));
    std::ofstream(dir + "/a.edl") << "old a";
    std::ofstream(dir + "/b.edl") << "old b";
    // The old files were written before the record.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const char* name : {"/a.edl", "/b.edl"})
      ASSERT_EQ(utimensat(AT_FDCWD, (dir + name).c_str(), past, 0), 0);
    std::string record = "MONTAQ EDIT LIST FILES 1\n";
    for (const char* name : {"/a.edl", "/b.edl"}) {
      const std::string path = dir + name;
      const std::string bytes = std::string("new ") + (name + 1);
      record += std::to_string(path.size()) + " " + std::to_string(bytes.size()) + "\n" + path + bytes;
    }
    std::ofstream(dir + "/a.edl.unfinished") << record;
    const timespec made[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/a.edl.unfinished").c_str(), made, 0), 0);
    if (changed) std::ofstream(dir + "/b.edl", std::ios::trunc) << "saved by the user";
    Another(&document, dir);
    EXPECT_FALSE(HasRecord(dir));
    EXPECT_EQ(ReadFile(dir + "/a.edl"), changed ? "old a" : "new a.edl");
    EXPECT_EQ(ReadFile(dir + "/b.edl"), changed ? "saved by the user" : "new b.edl");
    Restart();
  }
}

// A record that cannot be written fails the export, and the second names
// of the old lists go with it at once: the folder holds what it held, no
// hidden file besides. A file of another program under the record's name
// is never replaced by a record.
TEST_F(Recovery, ARecordThatCannotBeWrittenLeavesNothingBehind) {
  const NLEDLOptions o = Build(kEdlSony);
  const std::string dir = TempDir(Own("recovery-full"));
  for (const std::string& name : Names(kEdlSony)) std::ofstream(dir + "/" + name) << "old " << name;
  const auto before = FilesIn(dir);
  // Every list fits under the limit; the record, which holds all of them,
  // does not.
  const auto expected = Expected(o);
  size_t largest = 0;
  for (const auto& [name, bytes] : expected) largest = std::max(largest, bytes.size());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = rlim_t(largest + 16);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  auto writer = EDLDialogState::MakeWriter(&document, o, false);
  const long error = FailureOf([&] { writer->ExportEDL(dir + "/list.edl"); });
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(error, kErrFileAccess);
  EXPECT_EQ(FilesIn(dir), before);
  for (const std::string& name : Names(kEdlSony)) EXPECT_EQ(ReadFile(dir + "/" + name), "old " + name);

  // Another program's file under the record's name stays; the export
  // completes beside it.
  std::ofstream(dir + "/list.edl.unfinished") << "not ours";
  writer->ExportEDL(dir + "/list.edl");
  EXPECT_EQ(ReadFile(dir + "/list.edl.unfinished"), "not ours");
  for (const auto& [name, bytes] : expected) EXPECT_EQ(ReadFile(dir + "/" + name), bytes) << name;
}

// A start stopped at any step of its own repair (completing the lists, or
// putting the old ones back) leaves the note and the record: the next
// start takes the repair up where it stopped and ends with the folder
// whole, says what it did, and leaves nothing of either behind. A file the
// stopped start had already put in place counts as the export's own.
int stopAtStep = 0;
int stepsTaken = 0;

TEST_F(Recovery, AStartStoppedAtAnyStepOfItsRepairIsTakenUpByTheNext) {
  for (bool complete : {true, false}) {
    SCOPED_TRACE(complete ? "completing" : "putting back");
    int steps = 0;
    for (int stop = 1;; ++stop) {
      SCOPED_TRACE("stopped after step " + std::to_string(stop));
      ClearNotes();
      const NLEDLOptions o = Build(kEdlSony);
      const auto expected = Expected(o);
      const std::string dir = TempDir(Own("repair-stopped"));
      for (const std::string& name : Names(kEdlSony))
        std::ofstream(dir + "/" + name) << "old " << name;
      Killed(o, dir);
      if (!complete) {
        // Cut short, the record cannot complete the export.
        const std::string record = dir + "/list.edl.unfinished";
        ASSERT_EQ(truncate(record.c_str(), off_t(ReadFile(record).size() - 100)), 0);
      }
      stopAtStep = stop;
      std::fflush(nullptr);
      const pid_t child = fork();
      if (child == 0) {
        stepsTaken = 0;
        SetEdlStepHookForTests([] {
          if (++stepsTaken == stopAtStep) _exit(9);
        });
        FinishUnfinishedExports();
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      const bool stopped = WEXITSTATUS(status) == 9;
      const bool recordLeft = HasRecord(dir);
      // Its note goes last, once the folder is whole.
      if (stopped && recordLeft) {
        EXPECT_EQ(Notes(), 1u);
      }
      // The next start.
      const std::vector<NLEdlRecovery> told = FinishUnfinishedExports();
      EXPECT_FALSE(HasRecord(dir));
      EXPECT_EQ(Notes(), 0u);
      EXPECT_EQ(Hidden(dir), std::set<std::string>());
      for (const std::string& name : Names(kEdlSony))
        EXPECT_EQ(ReadFile(dir + "/" + name), complete ? expected.at(name) : "old " + name) << name;
      ASSERT_EQ(told.size(), recordLeft ? 1u : 0u);
      if (recordLeft) {
        EXPECT_EQ(told[0].outcome, complete ? NLEdlRecovery::kCompleted : NLEdlRecovery::kPutBack);
        EXPECT_EQ(std::set<std::string>(told[0].files.begin(), told[0].files.end()),
                  Names(kEdlSony));
        EXPECT_TRUE(told[0].changed.empty());
        EXPECT_TRUE(told[0].lost.empty());
      }
      EXPECT_TRUE(FinishUnfinishedExports().empty());
      Restart();
      if (!stopped) break;
      steps = stop;
    }
    // Every step of the repair was stopped at once: its renames, its
    // removals, the record's and the note's.
    EXPECT_GE(steps, complete ? 5 : 3);
  }
}

// An export stopped at any step of its own, from its first file written
// beside the lists to its record's removal, leaves lists that the next
// start makes whole: every list old, or every list new, and nothing of the
// export or of its note behind.
TEST_F(Recovery, AnExportStoppedAtAnyStepEndsWholeAtTheNextStart) {
  int steps = 0;
  for (int stop = 1;; ++stop) {
    SCOPED_TRACE("stopped after step " + std::to_string(stop));
    ClearNotes();
    const NLEDLOptions o = Build(kEdlSony);
    const auto expected = Expected(o);
    const std::string dir = TempDir(Own("export-stopped"));
    for (const std::string& name : Names(kEdlSony))
      std::ofstream(dir + "/" + name) << "old " << name;
    stopAtStep = stop;
    auto writer = EDLDialogState::MakeWriter(&document, o, false);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      stepsTaken = 0;
      SetEdlStepHookForTests([] {
        if (++stepsTaken == stopAtStep) _exit(9);
      });
      writer->ExportEDL(dir + "/list.edl");
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    FinishUnfinishedExports();
    EXPECT_FALSE(HasRecord(dir));
    EXPECT_EQ(Notes(), 0u);
    EXPECT_EQ(Hidden(dir), std::set<std::string>());
    int news = 0;
    for (const std::string& name : Names(kEdlSony)) {
      const std::string now = ReadFile(dir + "/" + name);
      news += now == expected.at(name);
      EXPECT_TRUE(now == expected.at(name) || now == "old " + name) << name;
    }
    EXPECT_TRUE(news == 0 || news == int(Names(kEdlSony).size())) << news;
    Restart();
    if (WEXITSTATUS(status) != 9) break;
    steps = stop;
  }
  EXPECT_GE(steps, 10);
}

// A stopped export whose lists cannot be written now (the disk full, say)
// keeps its record while another export of the same lists goes beside it,
// and a later start takes it up: it is never replaced unrepaired.
TEST_F(Recovery, ARecordNotYetRepairedIsNotReplacedByTheNextExport) {
  ClearNotes();
  NLEDLOptions o = Build(kEdlSony);
  NLMediaObject* tape = Tape("Long");
  for (int i = 0; i < 300; ++i) Clip(1, 1, tape, 5000 + 200 * i, 100);
  const std::string dir = TempDir(Own("not-replaced"));
  for (const std::string& name : Names(kEdlSony)) std::ofstream(dir + "/" + name) << "old " << name;
  Killed(o, dir);
  ASSERT_GT(ReadFile(dir + "/list.edl").size(), 8192u);
  // The stopped export's own new files gone, its lists must be written
  // anew, which the limit below does not let them be.
  for (const std::string& name : Hidden(dir))
    if (ReadFile(dir + "/" + name).rfind("old ", 0) != 0) std::remove((dir + "/" + name).c_str());
  Restart();
  o = Build(kEdlSony);
  const auto expected = Expected(o);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 8192;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  auto writer = EDLDialogState::MakeWriter(&document, o, false);
  const long error = FailureOf([&] { writer->ExportEDL(dir + "/list.edl"); });
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(writer->GetRecoveries().size(), 1u);
  EXPECT_EQ(writer->GetRecoveries()[0].outcome, NLEdlRecovery::kKept);
  EXPECT_EQ(writer->GetRecoveries()[0].error, EFBIG);
  for (const auto& [name, bytes] : expected) EXPECT_EQ(ReadFile(dir + "/" + name), bytes) << name;
  EXPECT_TRUE(HasRecord(dir));
  // Its folder written since, the stopped export's lists are its own no
  // more: the start leaves them as they are, says so, and drops the record.
  const std::vector<NLEdlRecovery> told = FinishUnfinishedExports();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].outcome, NLEdlRecovery::kPutBack);
  EXPECT_FALSE(HasRecord(dir));
  EXPECT_EQ(Notes(), 0u);
  for (const auto& [name, bytes] : expected) EXPECT_EQ(ReadFile(dir + "/" + name), bytes) << name;
}

// A folder a start cannot reach (a disk not mounted) or cannot write keeps
// its record and the note: the user is told, and a later start that can
// reach and write it brings the lists back together.
TEST_F(Recovery, AFolderAStartCannotReachOrWriteKeepsItsNote) {
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "read-only");
    ClearNotes();
    const NLEDLOptions o = Build(kEdlSony);
    const auto expected = Expected(o);
    const std::string dir = TempDir(Own(missing ? "missing" : "read-only"));
    for (const std::string& name : Names(kEdlSony))
      std::ofstream(dir + "/" + name) << "old " << name;
    Killed(o, dir);
    const auto left = Contents(dir);
    const std::string away = dir + ".away";
    std::filesystem::remove_all(away);
    int flags = 0;
    if (missing) {
      std::filesystem::rename(dir, away);
    } else if (::geteuid() != 0) {
      ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    } else {
      // Root writes any folder it may enter, but not an unchangeable one.
      const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
      const int unchangeable = flags | FS_IMMUTABLE_FL;
      const bool set = ::ioctl(fd, FS_IOC_SETFLAGS, &unchangeable) == 0;
      ::close(fd);
      if (!set) GTEST_SKIP() << "this file system cannot make a folder unchangeable";
    }
    for (int start = 0; start < 2; ++start) {
      const std::vector<NLEdlRecovery> told = FinishUnfinishedExports();
      EXPECT_EQ(Notes(), 1u);
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0].folder, dir);
      EXPECT_NE(told[0].error, 0);
      const std::string text = EdlRecoveryText(told[0]);
      if (missing) {
        EXPECT_EQ(told[0].outcome, NLEdlRecovery::kUnreached);
        EXPECT_NE(text.find("\"" + dir + "\""), std::string::npos) << text;
      } else {
        EXPECT_EQ(told[0].outcome, NLEdlRecovery::kKept);
        EXPECT_EQ(Contents(dir), left);
        for (const std::string& name : Names(kEdlSony))
          EXPECT_NE(text.find(dir + "/" + name), std::string::npos) << text;
      }
    }
    if (missing) {
      std::filesystem::rename(away, dir);
    } else if (::geteuid() != 0) {
      ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    } else {
      const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
      ::close(fd);
    }
    const std::vector<NLEdlRecovery> told = FinishUnfinishedExports();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].outcome, NLEdlRecovery::kCompleted);
    for (const auto& [name, bytes] : expected) EXPECT_EQ(ReadFile(dir + "/" + name), bytes) << name;
    EXPECT_EQ(Notes(), 0u);
    EXPECT_FALSE(HasRecord(dir));
    Restart();
  }
}

// An export running in another copy of the program holds its record: a
// second export into the folder and a start leave it to finish its own
// files and say nothing of it, until its process is gone.
int runningSignal = -1;

TEST_F(Recovery, AnExportStillRunningIsNotTakenForAStoppedOne) {
  ClearNotes();
  const NLEDLOptions o = Build(kEdlSony);
  const auto expected = Expected(o);
  const std::string dir = TempDir(Own("running"));
  for (const std::string& name : Names(kEdlSony)) std::ofstream(dir + "/" + name) << "old " << name;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  auto writer = EDLDialogState::MakeWriter(&document, o, false);
  std::fflush(nullptr);
  pid_t other = fork();
  if (other == 0) {
    ::close(ready[0]);
    runningSignal = ready[1];
    // Half way through its renames, the other copy waits.
    SetEdlRenameHookForTests([](size_t renamed) {
      if (renamed != 1) return;
      const char c = 'r';
      if (::write(runningSignal, &c, 1) != 1) _exit(3);
      for (;;) ::pause();
    });
    writer->ExportEDL(dir + "/list.edl");
    _exit(0);
  }
  ::close(ready[1]);
  struct Ender {
    pid_t* process;
    ~Ender() {
      if (*process <= 0) return;
      ::kill(*process, SIGKILL);
      waitpid(*process, nullptr, 0);
    }
  } ender{&other};
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  const auto running = Contents(dir);
  EXPECT_TRUE(HasRecord(dir));
  EXPECT_TRUE(Another(&document, dir).empty());
  EXPECT_TRUE(FinishUnfinishedExports().empty());
  EXPECT_TRUE(HasRecord(dir));
  EXPECT_EQ(Notes(), 1u);
  auto now = Contents(dir);
  now.erase("other.edl");
  EXPECT_EQ(now, running);
  // Gone, it is a stopped export, which the next export completes.
  ASSERT_EQ(::kill(other, SIGKILL), 0);
  ASSERT_EQ(waitpid(other, nullptr, 0), other);
  other = 0;
  const std::vector<NLEdlRecovery> told = Another(&document, dir);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].outcome, NLEdlRecovery::kCompleted);
  for (const auto& [name, bytes] : expected) EXPECT_EQ(ReadFile(dir + "/" + name), bytes) << name;
}

// A stopped export's new files that it never renamed are its own: a
// completion puts them in place, a putting back removes them, even where
// their names tell of a process that still runs; and lists that all hold
// the export's new files already are a completed export, whatever the
// record lost, not old lists that could not be put back.
TEST_F(Recovery, NothingOfAStoppedExportStaysHidden) {
  struct Case {
    const char* what;
    size_t killedAfter;  // renames
    bool cutShort;       // the record's bytes
    NLEdlRecovery::Outcome outcome;
  } cases[] = {
      {"one renamed", 1, false, NLEdlRecovery::kCompleted},
      {"one renamed, the record cut short", 1, true, NLEdlRecovery::kPutBack},
      {"all renamed, the record cut short", 3, true, NLEdlRecovery::kCompleted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearNotes();
    const NLEDLOptions o = Build(kEdlSony);
    const auto expected = Expected(o);
    const std::string dir = TempDir(Own("hidden"));
    for (const std::string& name : Names(kEdlSony))
      std::ofstream(dir + "/" + name) << "old " << name;
    static size_t killedAfter;
    killedAfter = c.killedAfter;
    auto writer = EDLDialogState::MakeWriter(&document, o, false);
    EXPECT_EXIT(
        {
          SetEdlRenameHookForTests([](size_t renamed) {
            if (renamed == killedAfter) _exit(9);
          });
          writer->ExportEDL(dir + "/list.edl");
        },
        ::testing::ExitedWithCode(9), "");
    if (c.cutShort) {
      const std::string record = dir + "/list.edl.unfinished";
      ASSERT_EQ(truncate(record.c_str(), off_t(ReadFile(record).size() - 100)), 0);
    }
    // The export's new files never renamed named as a live process's (the
    // test's own: a process number the killed one's had again); the second
    // names of the old lists hold their old bytes.
    for (const std::string& name : Hidden(dir)) {
      if (ReadFile(dir + "/" + name).rfind("old ", 0) == 0) continue;
      const size_t dot = name.rfind('.', name.rfind('-'));
      const std::string renamed =
          name.substr(0, dot + 1) + std::to_string(getpid()) + name.substr(name.rfind('-'));
      std::filesystem::rename(dir + "/" + name, dir + "/" + renamed);
    }
    if (c.killedAfter == Names(kEdlSony).size())
      for (const std::string& name : Hidden(dir)) std::filesystem::remove(dir + "/" + name);
    const std::vector<NLEdlRecovery> told = FinishUnfinishedExports();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].outcome, c.outcome);
    EXPECT_TRUE(told[0].lost.empty());
    EXPECT_TRUE(told[0].changed.empty());
    EXPECT_EQ(Hidden(dir), std::set<std::string>());
    for (const std::string& name : Names(kEdlSony))
      EXPECT_EQ(ReadFile(dir + "/" + name),
                c.outcome == NLEdlRecovery::kCompleted ? expected.at(name) : "old " + name)
          << name;
    Restart();
  }
}

}  // namespace
}  // namespace edltest
