#pragma once
// The program's command line, read before anything else starts, so that
// --help and --version answer without a display.
//
//   montaq [option...] [file...]
//
// A project file opens; media files are imported, as if dropped on the main
// window. The window system's own options (-platform name, -display name,
// ...) pass through to it.
#include <string>
#include <vector>

namespace montaq {

struct CommandLine {
  enum class Action { Run, Help, Version, Refuse };
  Action action = Action::Run;
  // Refuse: what is wrong, for the user.
  std::string problem;
  // The files named, in their order.
  std::vector<std::string> files;
};

// args: the arguments after the program's name.
CommandLine ReadCommandLine(const std::vector<std::string>& args);

// The text of --help and of --version.
std::string UsageText(const std::string& program);
std::string VersionText();

// Exit status of a refused command line.
constexpr int kExitUsage = 2;

}  // namespace montaq
