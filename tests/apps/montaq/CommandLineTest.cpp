// The program's command line: what it asks for, and the program itself
// answering --help, --version and a wrong option without any display.
#include "startup/CommandLine.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Action = montaq::CommandLine::Action;

// Arguments are read in order, and the first that asks for help or the version settles it:
// "--bogus" after "--version" is not refused. "-platform" takes the next argument as its value and
// is refused without one, while "-reverse" and "--help" accept no value. After "--" everything is
// a file. A lone "-" is a file too, and an empty argument is dropped.
TEST(CommandLine, OptionsFilesAndTheWindowSystemsOwn) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::vector<std::string> files;
  } cases[] = {
      {{}, Action::Run, {}},
      {{"Show.mtq"}, Action::Run, {"Show.mtq"}},
      {{"a.dv", "b.wav", "/x/c.mov"}, Action::Run, {"a.dv", "b.wav", "/x/c.mov"}},
      {{"--help"}, Action::Help, {}},
      {{"a.dv", "-h"}, Action::Help, {}},
      {{"--version", "--bogus"}, Action::Version, {}},
      {{"--bogus"}, Action::Refuse, {}},
      {{"-x", "a.dv"}, Action::Refuse, {}},
      {{"--help=yes"}, Action::Refuse, {}},
      {{"-reverse=1"}, Action::Refuse, {}},
      {{"-platform"}, Action::Refuse, {}},
      {{"-platform", "offscreen", "a.dv"}, Action::Run, {"a.dv"}},
      {{"--display=:1", "-reverse", "a.dv"}, Action::Run, {"a.dv"}},
      {{"--", "-odd name.mov", "--help"}, Action::Run, {"-odd name.mov", "--help"}},
      {{"-", ""}, Action::Run, {"-"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets make an empty argument visible in a failure message.
    for (const std::string& a : c.args) shown += "[" + a + "]";
    const montaq::CommandLine line = montaq::ReadCommandLine(c.args);
    EXPECT_EQ(line.action, c.action) << shown;
    // The files matter just when the program is to run; for the other actions the list is left
    // unchecked.
    if (c.action == Action::Run) {
      EXPECT_EQ(line.files, c.files) << shown;
    }
    if (c.action == Action::Refuse) {
      EXPECT_FALSE(line.problem.empty()) << shown;
    }
  }
}

struct Outcome {
  // Stays -1 when no pipe could be made, which no real exit status equals.
  int status = -1;
  std::string out, err;
};

// Runs the built program with no display of any kind.
Outcome RunProgram(const std::vector<std::string>& args) {
  const std::string program = testsupport::InBuild(MQ_MONTAQ);
  std::array<int, 2> out{}, err{};
  if (pipe(out.data()) != 0 || pipe(err.data()) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Removed in the child alone, so the test process keeps its own environment.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(v);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached when execv fails. _exit leaves out the exit handlers and buffered output copied from
    // the parent, and 127 is the shell's status for a command not found.
    _exit(127);
  }
  // While the parent holds a write end open, read never reports the end of the output and drain
  // would wait forever.
  close(out[1]);
  close(err[1]);
  Outcome o;
  auto drain = [](int fd, std::string* text) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, size_t(n));
    close(fd);
  };
  drain(out[0], &o.out);
  drain(err[0], &o.err);
  int status = 0;
  waitpid(child, &status, 0);
  // A death by signal is told apart from an exit as in the shell: signal 11 gives 139.
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

TEST(CommandLine, TheProgramAnswersWithoutADisplay) {
  const Outcome help = RunProgram({"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("Usage: montaq"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("MONTAQ_DV_BACKEND"), std::string::npos);
  EXPECT_NE(help.out.find("\"replay:FILE\""), std::string::npos);

  const Outcome version = RunProgram({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  // Searching backwards from position 0 can match nowhere else, so this tests how the text begins.
  EXPECT_EQ(version.out.rfind("montaq ", 0), 0u) << version.out;

  const Outcome wrong = RunProgram({"--frobnicate", "Show.mtq"});
  // The refusal goes to the error stream with status 2, and standard output stays empty for
  // scripts that read it.
  EXPECT_EQ(wrong.status, 2);
  EXPECT_TRUE(wrong.out.empty());
  EXPECT_NE(wrong.err.find("unknown option '--frobnicate'"), std::string::npos) << wrong.err;
}

}  // namespace
