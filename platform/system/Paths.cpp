/*
 * Splits paths by std::filesystem's rules without touching the disk; FolderOf builds on
 * FolderOrEmpty and turns its empty answer into ".".
 */
#include "system/Paths.h"

#include <filesystem>

namespace sys {

std::string FolderOrEmpty(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

std::string FolderOf(const std::string& path) {
  std::string folder = FolderOrEmpty(path);
  return folder.empty() ? std::string(".") : folder;
}

std::string NameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace sys
