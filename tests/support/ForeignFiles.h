#pragma once
// Files of other programs in a folder the program writes to: a download in
// progress that another process has open ("x.mov.part"), and names such as
// other programs give their temporary files. A writer of ours may neither
// remove nor rename any of them.
#include <string>

#include <sys/types.h>

namespace testsupport {

class ForeignFiles {
 public:
  explicit ForeignFiles(const std::string& folder);
  ~ForeignFiles();
  ForeignFiles(const ForeignFiles&) = delete;
  ForeignFiles& operator=(const ForeignFiles&) = delete;

  // "" when every file is there with its bytes, else the names of those
  // that are not.
  std::string Missing() const;

 private:
  std::string folder_;
  pid_t holder_ = -1;
};

}  // namespace testsupport
