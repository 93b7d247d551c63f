/*
 * Lists the entries of one folder that match a pattern and are not folders themselves; Scan fills
 * the list the accessors read, and starts it afresh each time.
 */
#include "app/CDirectory.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

CDirectory::CDirectory(std::string folder, std::string pattern)
    : folder_(std::move(folder)), pattern_(std::move(pattern)) {
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

bool CDirectory::Exists() const {
  struct stat st {};
  return !folder_.empty() && ::stat(folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CDirectory::MakeFolder() const {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  return Exists();
}

int CDirectory::Scan() {
  names_.clear();
  DIR* dir = folder_.empty() ? nullptr : ::opendir(folder_.c_str());
  if (!dir) return 0;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // FNM_PERIOD keeps hidden files out unless the pattern itself starts with a dot.
    if (::fnmatch(pattern_.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
    struct stat st {};
    const std::string path = folder_ + name;
    // stat follows links, so a link to a folder or to nothing is left out.
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    names_.push_back(name);
  }
  ::closedir(dir);
  std::sort(names_.begin(), names_.end());
  return int(names_.size());
}
