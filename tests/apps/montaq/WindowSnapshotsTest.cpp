// The program's list of its windows, which the tests on an X server read
// beside the screen: every title is the one the window's frame shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "WindowSnapshots.h"
#include "support/TempFolder.h"

namespace {

// The titles of the index's lines of a kind, in order.
std::vector<std::string> Titles(const std::string& index, const std::string& kind) {
  std::ifstream in(index);
  std::vector<std::string> titles;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(kind + " ", 0) != 0) continue;
    size_t at = 0;
    for (int field = 0; field < 6 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
    titles.push_back(at == std::string::npos ? std::string() : line.substr(at + 1));
  }
  return titles;
}

}  // namespace

// Qt's placeholder for the modified mark is no part of a title as shown:
// a modified window shows "*" in its place, another nothing, and a doubled
// placeholder stands for the characters themselves.
TEST(WindowSnapshots, TheListNamesWindowsAsTheirFramesShowThem) {
  testsupport::TempFolder folder("snapshots");
  ASSERT_TRUE(folder.ok());
  static int argc = 1;
  static char name[] = "montaq_startup_tests";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QApplication>(argc, argv);

  QMainWindow top;
  top.setWindowTitle("Film[*] - Montaq");
  top.setWindowModified(true);
  auto* area = new QMdiArea;
  top.setCentralWidget(area);
  struct Case {
    const char* title;
    bool modified;
    const char* shown;
  };
  const Case cases[] = {
      {"Film[*]", true, "Film*"},
      {"Timeline: Film[*]", false, "Timeline: Film"},
      {"[*][*] notes[*]", true, "[*] notes*"},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    QMdiSubWindow* sub = area->addSubWindow(new QWidget);
    sub->setWindowTitle(QString::fromUtf8(c.title));
    sub->setWindowModified(c.modified);
    sub->show();
    expected.push_back(c.shown);
  }
  // What a button and a label say is listed with them, on one line and
  // without the mnemonic's marker; a hidden one is not.
  auto* words = new QWidget;
  new QPushButton("&Done", words);
  (new QLabel("The tape in the deck\nhas no name yet.", words))->move(0, 40);
  (new QLabel("Hidden", words))->hide();
  area->addSubWindow(words)->show();
  top.resize(640, 480);
  top.show();

  ASSERT_EQ(setenv("MONTAQ_WINDOW_SNAPSHOTS", folder.path().c_str(), 1), 0);
  QObject watcher;
  montaq::WatchForSnapshotRequests(&watcher);
  unsetenv("MONTAQ_WINDOW_SNAPSHOTS");
  folder.File("request", "");
  const QString done = QString::fromStdString(folder / "done");
  for (int i = 0; i < 200 && !QFile::exists(done); ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  ASSERT_TRUE(QFile::exists(done)) << "the list was never made";

  // The desktop shows a top window by the title Qt hands it.
  EXPECT_EQ(Titles(folder / "index.txt", "top"),
            std::vector<std::string>{top.windowHandle()->title().toStdString()});
  EXPECT_EQ(Titles(folder / "index.txt", "top"), std::vector<std::string>{"Film* - Montaq"});
  std::vector<std::string> frames = Titles(folder / "index.txt", "frame");
  frames.erase(std::remove(frames.begin(), frames.end(), std::string()), frames.end());
  std::sort(frames.begin(), frames.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(Titles(folder / "index.txt", "text"),
            (std::vector<std::string>{"Done", "The tape in the deck has no name yet."}));
}
