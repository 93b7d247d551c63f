#pragma once
// Runs an outside tool and collects what it writes on its standard output.
#include <string>
#include <vector>

#include "support/ReadMedia.h"

namespace dvtest {

inline std::vector<uint8_t> RunTool(const std::string& command) { return testsupport::ToolOutput(command); }

inline std::string RunToolText(const std::string& command) {
  const auto bytes = RunTool(command);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace dvtest
