// The resource script parser on arbitrary text. Every script it accepts must
// make a table that reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "compiler/ResourceScript.h"

using namespace toolbox;
using namespace mtqrc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every named file is the same small PNG, or no file when its name says so.
  auto reader = [](const std::string& path) -> std::optional<std::vector<uint8_t>> {
    if (path.find("missing") != std::string::npos) return std::nullopt;
    return std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,  0, 0,
                                13,   'I', 'H', 'D', 'R',  0,    0,    0,    16, 0, 0,
                                0,    16,  8,   6,   0,    0,    0,    0,    0,  0, 0};
  };
  ScriptResult r = CompileResourceScript(
      std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.mrc", reader);
  if (r.ok()) {
    std::vector<uint8_t> table = WriteResourceTable(r.entries);
    if (ReadResourceTable(table.data(), table.size()) == nullptr) std::abort();
  }
  return 0;
}
