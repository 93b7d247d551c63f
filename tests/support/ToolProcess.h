#pragma once
// A command of the test support run as the shell would run it, but started
// straight from its words when its quoting is all it asks of the shell (no
// pipes, redirections, variables or patterns): a tool's start is what most
// of a read-back costs, and a shell in front of it is one more program to
// start every time. Anything more is run by /bin/sh as before.
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// The words the shell makes of `command` when it only quotes ('...', "..."
// without $ or `, backslashes) and separates by blanks; false when it asks
// for more of the shell (or is empty), and then `words` says nothing.
bool ShellWords(const std::string& command, std::vector<std::string>* words);

// A command running, its standard output read through `output()`; its
// errors go to that output too when `errorsToOutput`, else to the file
// `errorsTo` (made or emptied) when one is named, else to the test's.
class ToolProcess {
 public:
  ToolProcess(const std::string& command, bool errorsToOutput, const std::string& errorsTo = "");
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  // Null when it could not start.
  FILE* output() const { return output_; }
  // Reads what is left, waits for the command to end: whether it ended
  // with status 0.
  bool Finish();

 private:
  FILE* output_ = nullptr;
  pid_t pid_ = -1;
};

}  // namespace testsupport
