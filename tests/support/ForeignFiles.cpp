/*
 * Plants files whose text is derived from their own names and forks a child that opens the first
 * of them for writing. Reading them back and comparing the text shows a removal, a rename or a
 * rewrite.
 */
#include "support/ForeignFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

// The first name is the one the child opens, so its place in the list matters.
const char* const kNames[] = {"x.mov.part", "x.tmp-abc123", "TempFile-3.mov", "movie.mov.part",
                              "report.tmp-a1B2c3"};

std::string Bytes(const std::string& name) { return "not ours: " + name; }

}  // namespace

ForeignFiles::ForeignFiles(const std::string& folder) : folder_(folder) {
  for (const char* name : kNames) std::ofstream(folder_ + "/" + name) << Bytes(name);
  // The download's writer holds it open until it is told to stop.
  int ready[2];
  if (pipe(ready) != 0) return;
  const std::string download = folder_ + "/" + kNames[0];
  holder_ = fork();
  if (holder_ == 0) {
    const int fd = ::open(download.c_str(), O_WRONLY | O_APPEND);
    (void)!::write(ready[1], fd >= 0 ? "y" : "n", 1);
    for (;;) pause();
  }
  char c = 0;
  // Waits for the child's byte, so its open has been tried before the constructor returns.
  if (holder_ > 0) (void)!::read(ready[0], &c, 1);
  ::close(ready[0]);
  ::close(ready[1]);
}

ForeignFiles::~ForeignFiles() {
  if (holder_ > 0) {
    // The child pauses forever and ends only by a signal; the wait then reaps it.
    kill(holder_, SIGKILL);
    waitpid(holder_, nullptr, 0);
  }
}

std::string ForeignFiles::Missing() const {
  std::string missing;
  for (const char* name : kNames) {
    std::ifstream in(folder_ + "/" + name);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!in || bytes.str() != Bytes(name)) missing += std::string(missing.empty() ? "" : ", ") + name;
  }
  if (holder_ <= 0) missing += " (no process held the download)";
  return missing;
}

}  // namespace testsupport
