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

#include "support/MakeMedia.h"
#include "support/ReadMedia.h"
#include "support/TempFolder.h"
#include "support/FileBytes.h"

namespace codecinterop {

using testsupport::HaveTool;

// Runs a shell command; its standard output and error together, and whether
// it exited with 0.
inline std::string RunTool(const std::string& cmd, bool* ok = nullptr) { return testsupport::RunShell(cmd, ok); }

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
