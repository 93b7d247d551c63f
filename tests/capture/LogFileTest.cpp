// The batch capture's log: its rows, one CR LF a line, and a header that
// replaces an older log.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "capture/NLWinLogFile.h"
#include "support/TempFolder.h"
#include "support/FileBytes.h"
#include "support/ForeignFiles.h"
#include "support/TestPaths.h"
#include "system/PartFiles.h"
#include "system/Paths.h"
#include "ui/testing/UiTestApp.h"

namespace {
std::string Read(const std::string& path) {
  return testsupport::ReadFileText(path);
}
}  // namespace

TEST(LogFile, RowsEndInOneLineEndingAndNamesPadToThirty) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the rows' texts
  testsupport::TempFolder folder;
  // Other programs' files beside the log stay as they are.
  const testsupport::ForeignFiles foreign(folder.path());
  long alerted = 0;
  NLWinLogFile log([] { return std::time_t(0); }, [&](long id) { alerted = id; });
  log.Open((folder / "Capture.mov"));
  EXPECT_EQ(log.GetLogPath(), (folder / "Capture.mov") + ".txt");
  ASSERT_TRUE(log.WriteHeader("Old"));
  log.LogNote24603({"Old clip"});
  log.Close();
  ASSERT_TRUE(log.WriteHeader("Batch"));
  log.WriteSectionTitle("Tape A");
  log.LogNote24612({"Clip 1"});
  log.LogEntry24606({"Clip 2"}, 9, 7, "c2.mov");
  log.LogEntry24605({"A name longer than thirty characters"}, "x.mov");
  log.LogEntryNoOut({"Clip 3"}, "plain");
  log.Close();
  const std::string text = Read(log.GetLogPath());
  EXPECT_EQ(text.find("Old"), std::string::npos);  // the second header replaced the log
  EXPECT_EQ(text.find("\r\r"), std::string::npos);
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ++lf;
    crlf += i > 0 && text[i - 1] == '\r';
  }
  EXPECT_EQ(lf, crlf);
  EXPECT_NE(text.find("Clip 1                        \tnone       \tnone       \t"),
            std::string::npos);
  EXPECT_NE(text.find("Clip 2                        \tnone       \tnone       \t"
                      "Deleted: the deck reported 7 damaged frames of 9 in 'c2.mov'"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("A name longer than thirty characters\tnone"), std::string::npos);
  EXPECT_NE(text.find("Clip 3                        \tnone       \tnone       \t"),
            std::string::npos);
  EXPECT_NE(text.find("1970"), std::string::npos);
  EXPECT_EQ(alerted, 0);
  EXPECT_EQ(foreign.Missing(), "");

  NLWinLogFile bad([] { return std::time_t(0); }, [&](long id) { alerted = id; });
  bad.Open((folder / "missing/dir/Capture.mov"));
  EXPECT_FALSE(bad.WriteHeader("x"));
  EXPECT_EQ(alerted, 24624);
}

// A volume that refuses part of the log, wherever it does, leaves the older
// log whole and tells the user; the log is never half written.
TEST(LogFile, ALogNotWrittenWholeKeepsTheOlderOneAndSaysSo) {
  for (rlim_t limit : {rlim_t(0), rlim_t(100), rlim_t(4096), rlim_t(4097), rlim_t(9000)}) {
    SCOPED_TRACE(limit);
    testsupport::TempFolder folder;
    long alerted = 0;
    NLWinLogFile log([] { return std::time_t(0); }, [&](long id) { alerted = id; });
    log.Open(folder / "Capture.mov");
    ASSERT_TRUE(log.WriteHeader("Old"));
    log.LogNote24603({"Old clip"});
    ASSERT_TRUE(log.Close());
    const std::string old = Read(log.GetLogPath());

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    void (*oldSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool began = log.WriteHeader("New");
    for (int i = 0; i < 200; ++i)
      log.LogEntry24605({"Clip " + std::to_string(i), i, i + 30}, "c.mov");
    const bool closed = log.Close();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_TRUE(began);
    EXPECT_FALSE(closed);
    EXPECT_EQ(alerted, 24622);
    EXPECT_EQ(Read(log.GetLogPath()), old);
    EXPECT_TRUE(sys::TempFilesIn(sys::FolderOf(log.GetLogPath())).empty());
  }
}

// Each batch writes a log of its own: the logs of earlier batches beside the
// captures stay. A row that names no file has no empty quotes.
TEST(LogFile, EachBatchKeepsTheLogsBeforeItAndARowWithoutAFileNamesNone) {
  testsupport::TempFolder folder;
  const std::string first = FreshLogBase(folder.path(), "Capture");
  EXPECT_EQ(first, folder / "Capture");
  NLWinLogFile log([] { return std::time_t(0); }, [](long) {});
  log.Open(first);
  ASSERT_TRUE(log.WriteHeader("First"));
  log.LogEntry24611({"Long one"}, "");
  ASSERT_TRUE(log.Close());
  const std::string second = FreshLogBase(folder.path(), "Capture");
  EXPECT_EQ(second, folder / "Capture 2");
  NLWinLogFile next([] { return std::time_t(0); }, [](long) {});
  next.Open(second);
  ASSERT_TRUE(next.WriteHeader("Second"));
  ASSERT_TRUE(next.Close());
  EXPECT_EQ(FreshLogBase(folder.path(), "Capture"), folder / "Capture 3");
  const std::string text = Read(first + ".txt");
  EXPECT_NE(text.find("First"), std::string::npos) << "the first batch's log stays";
  EXPECT_EQ(text.find("''"), std::string::npos) << text;
  EXPECT_NE(text.find("Long one"), std::string::npos);
}

// The In and Out columns are the clip's points as timecodes of the tape:
// drop-frame with a semicolon before the frames, else a colon; the column
// heads line up with them.
TEST(LogFile, InAndOutAreTimecodesOfTheTape) {
  ui::UiTestApp::Get(testsupport::AppDir()).Reset();  // the rows' texts
  struct Case {
    short fps;
    bool dropFrame;
    long in, out;
    const char* columns;  // In and Out
  };
  const Case cases[] = {
      // One hour is 107892 frames in drop-frame counting.
      {30, true, 107892 + 150, 107892 + 180, "01:00:05;00\t01:00:06;00"},
      {25, false, 90000 + 125, 90000 + 150, "01:00:05:00\t01:00:06:00"},
      {30, false, 108000 + 150, 108000 + 181, "01:00:05:00\t01:00:06:01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    const std::string row = "a1                            \t" + std::string(c.columns) + "\t";
    testsupport::TempFolder folder;
    NLWinLogFile log([] { return std::time_t(0); }, [](long) {});
    log.Open(folder / "Capture");
    log.SetTimecodeRate(c.fps, c.dropFrame);
    ASSERT_TRUE(log.WriteHeader("Batch"));
    log.LogEntry24605({"a1", c.in, c.out}, "a1.mov");
    ASSERT_TRUE(log.Close());
    const std::string text = Read(log.GetLogPath());
    EXPECT_NE(text.find(row + "Captured to 'a1.mov'\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Clip                          \tIn         \tOut        \tResult\r\n"),
              std::string::npos)
        << text;
  }
}
