// Whether the session's message bus can be reached: the program tells the
// bus library there is none only where no address, no bus socket of the
// user's and no bus launcher is there.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/TempFolder.h"
#include "ui/SessionBus.h"

namespace {

// A socket bound at `file`, as a running bus leaves in the runtime folder.
void MakeSocket(const std::string& file) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The strict comparison leaves room for the ending zero, which memcpy does not copy and the
  // zeroed structure supplies.
  ASSERT_LT(file.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, file.c_str(), file.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Closing the descriptor does not remove the socket's file, so the name stays in the folder
  // although nobody listens on it.
  close(fd);
}

void MakeFile(const std::string& file, mode_t mode) {
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // The mode is set explicitly because the one fopen gives depends on the process's umask, and the
  // launcher cases differ only in their execute bits.
  ASSERT_EQ(chmod(file.c_str(), mode), 0);
}

}  // namespace

TEST(SessionBus, IsReachableOnlyThroughAnAddressASocketOrALauncher) {
  const testsupport::TempFolder root("session-bus", std::filesystem::temp_directory_path());
  const std::string none = root / "none", runtime = root / "runtime", plain = root / "plain",
                    launcher = root / "launcher", notRunnable = root / "not-runnable";
  for (const std::string& f : {none, runtime, plain, launcher, notRunnable})
    std::filesystem::create_directory(f);
  MakeSocket(runtime + "/bus");
  MakeFile(plain + "/bus", 0600);  // not a socket
  MakeFile(launcher + "/dbus-launch", 0755);
  MakeFile(notRunnable + "/dbus-launch", 0644);

  struct Case {
    const char* what;
    const char* address;
    std::string runtimeFolder, path, launcherFolder;
    bool reachable;
  };
  // The folder `none` stays empty and stands for a place with nothing to find. The path case puts
  // it ahead of the launcher's folder, so the search must go on past the first entry.
  const Case cases[] = {
      {"nothing anywhere", nullptr, none, none, none, false},
      {"no runtime folder, no path", nullptr, "", none, none, false},
      {"an address", "unix:path=/run/user/1/bus", none, none, none, true},
      {"an address set to nothing", "", none, none, none, true},
      {"the user's bus socket", nullptr, runtime, none, none, true},
      {"a file named bus", nullptr, plain, none, none, false},
      {"the launcher in its folder", nullptr, none, none, launcher, true},
      {"the launcher on the path", nullptr, none, none + ":" + launcher, none, true},
      {"a launcher that cannot run", nullptr, none, notRunnable, notRunnable, false},
  };
  for (const Case& c : cases) {
    // An empty runtime folder is passed as null, the way an unset variable reads. The address goes
    // through unchanged, because null and an empty string have different answers: unreachable and
    // reachable.
    EXPECT_EQ(ui::SessionBusReachable(c.address,
                                      c.runtimeFolder.empty() ? nullptr : c.runtimeFolder.c_str(),
                                      c.path.c_str(), c.launcherFolder),
              c.reachable)
        << c.what;
  }
}

TEST(SessionBus, AnUnreachableBusIsNotedAndAReachableOneLeftAlone) {
  const testsupport::TempFolder root("session-bus", std::filesystem::temp_directory_path());
  // Keeps one environment variable and puts it back on leaving the test, also when a failed
  // assertion or the skip returns early. `had` separates unset from empty, so an unset variable is
  // removed again and not left as "". The value is copied because a later setenv may invalidate
  // what getenv returned.
  struct Saved {
    std::string name;
    bool had;
    std::string value;
    explicit Saved(const char* n) : name(n), had(std::getenv(n) != nullptr) {
      if (had) value = std::getenv(n);
    }
    ~Saved() { had ? setenv(name.c_str(), value.c_str(), 1) : unsetenv(name.c_str()); }
  } address("DBUS_SESSION_BUS_ADDRESS"), runtime("XDG_RUNTIME_DIR"), path("PATH");

  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/somewhere", 1);
  EXPECT_FALSE(ui::NoteUnreachableSessionBus());
  EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/somewhere");

  // Unreachable, unless this machine has the launcher in its own folder.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", root.path().c_str(), 1);
  setenv("PATH", root.path().c_str(), 1);
  // The launcher folder is left at its default, so with no address and nothing put in `root`, only
  // a launcher in the machine's own folder can make this true.
  if (ui::SessionBusReachable(nullptr, root.path().c_str(), root.path().c_str()))
    GTEST_SKIP() << "this machine has a bus launcher installed";
  EXPECT_TRUE(ui::NoteUnreachableSessionBus());
  // The note is made in the process's own environment, replacing the unset address, so the
  // variable has to be restored afterwards.
  EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
}
