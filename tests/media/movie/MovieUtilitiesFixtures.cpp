/*
 * Runs a shell command through popen and collects its standard output, with ok true only if the
 * command ended with status 0; the tool look-up is such a command, run for its status alone.
 */
#include "MovieUtilitiesFixtures.h"

#include <stdio.h>

#include <array>

namespace movieutiltest {

std::string RunCommand(const std::string& command, bool* ok) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (ok) *ok = false;
    return out;
  }
  std::array<char, 4096> buf{};
  size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int status = pclose(p);
  if (ok) *ok = status == 0;
  return out;
}

bool HaveTool(const std::string& name) {
  bool ok = false;
  RunCommand("command -v " + name + " >/dev/null 2>&1", &ok);
  return ok;
}

}  // namespace movieutiltest
