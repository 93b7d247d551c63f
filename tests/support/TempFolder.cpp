/*
 * Creates a uniquely named folder, fills it on request and deletes the whole tree at destruction,
 * dropping filesystem errors along the way.
 */
#include "support/TempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {

TempFolder::TempFolder(const std::string& prefix, const std::string& parent) {
  std::error_code ignored;
  fs::create_directories(parent, ignored);
  std::string pattern = parent + "/" + prefix + "-XXXXXX";
  // mkdtemp overwrites the six X's in place, so pattern is the real path only once it succeeds.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

std::string TempFolder::File(const std::string& relative, const std::string& text) const {
  const std::string full = *this / relative;
  std::error_code ignored;
  fs::create_directories(fs::path(full).parent_path(), ignored);
  // The temporary stream closes as this statement ends, so the text is flushed before the path is
  // returned; an existing file is replaced.
  std::ofstream(full, std::ios::binary) << text;
  return full;
}

std::string TempFolder::Folder(const std::string& relative) const {
  const std::string full = *this / relative;
  std::error_code ignored;
  fs::create_directories(full, ignored);
  return full;
}

}  // namespace testsupport
