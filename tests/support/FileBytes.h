#pragma once
// A whole file read in one call, as bytes or as text; empty when it cannot be
// read. Tests read rendered movies and decoded frames of many megabytes, so
// this never goes character by character through a stream iterator (which is
// slow in unoptimised and sanitized builds).
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

std::vector<uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);

}  // namespace testsupport
