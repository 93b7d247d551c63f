#pragma once
// Runs an outside tool and collects what it writes on its standard output.
#include <cstdio>
#include <string>
#include <vector>

namespace dvtest {

inline std::vector<uint8_t> RunTool(const std::string& command) {
  std::vector<uint8_t> out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

inline std::string RunToolText(const std::string& command) {
  const auto bytes = RunTool(command);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace dvtest
