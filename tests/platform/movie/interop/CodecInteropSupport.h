#pragma once
// What the codec interop tests share: a scratch folder, running the outside
// tools and reading what they wrote.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/TempFolder.h"
#include "support/FileBytes.h"

namespace codecinterop {

inline bool HaveTool(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs a shell command; its standard output and error together, and whether
// it exited with 0.
inline std::string RunTool(const std::string& cmd, bool* ok = nullptr) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) {
    if (ok) *ok = false;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (ok) *ok = rc == 0;
  return out;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  return testsupport::ReadFileBytes(path);
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

using ScratchFolder = testsupport::TempFolder;

}  // namespace codecinterop
