#pragma once
// The file names of one folder that match a pattern ("*.mtp"), as a 1-based
// list. Listing never changes the process's current directory: it is
// shared by every thread, and a listing is only a read.
#include <string>
#include <vector>

class CDirectory {
 public:
  // A folder with or without a closing separator.
  CDirectory(std::string folder, std::string pattern);

  // Whether the folder exists and is a folder.
  bool Exists() const;
  // Creates the folder (and the folders above it); true when it exists
  // afterwards.
  bool MakeFolder() const;
  // Lists the files (never "." or "..", never folders) whose names match the
  // pattern, sorted by name; answers their number.
  int Scan();
  // The names of the last scan; GetFileName(1) is the first.
  const std::vector<std::string>& GetFileList() const { return names_; }
  const std::string& GetFileName(int oneBased) const { return names_.at(size_t(oneBased - 1)); }
  int GetCount() const { return int(names_.size()); }
  // The folder, ending with a separator.
  const std::string& GetPath() const { return folder_; }

 private:
  std::string folder_;
  std::string pattern_;
  std::vector<std::string> names_;
};
