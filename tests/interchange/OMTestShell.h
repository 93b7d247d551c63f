// Running the programs users check files with, for the tests that compare
// our files with theirs: a command's output, and a file's bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "support/FileBytes.h"

namespace omtest {

// What a shell command writes on its standard output (add "2>&1" to the
// command for its errors too).
inline std::string RunShell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// Whether a program is installed (tests that need it skip without it).
inline bool HaveTool(const std::string& name) { return !RunShell("command -v " + name).empty(); }

// A file's bytes; none for a file that cannot be read.
inline std::vector<uint8_t> Slurp(const std::string& path) {
  return testsupport::ReadFileBytes(path);
}

}  // namespace omtest
