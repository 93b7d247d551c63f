/*
 * Measures a file by seeking to its end, then fills a vector or a string of that size with one
 * read.
 */
#include "support/FileBytes.h"

#include <cstdio>

namespace testsupport {
namespace {

template <class Buffer>
Buffer ReadWhole(const std::string& path) {
  Buffer out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
      out.resize(static_cast<size_t>(size));
      // A read that comes up short shrinks the buffer to the bytes that arrived, leaving no zero
      // padding.
      out.resize(std::fread(out.data(), 1, out.size(), f));
    }
  }
  std::fclose(f);
  return out;
}

}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& path) { return ReadWhole<std::vector<uint8_t>>(path); }
std::string ReadFileText(const std::string& path) { return ReadWhole<std::string>(path); }

}  // namespace testsupport
