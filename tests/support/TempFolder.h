#pragma once
// A folder of a test's own: made new under the build's test folder (a real
// disk, so direct transfers work) and removed with everything in it when the
// object goes. Its path is empty when it could not be made.
#include <string>

#include "support/TestPaths.h"

namespace testsupport {

class TempFolder {
 public:
  // "<parent>/<prefix>-XXXXXX"; the parent is made when missing.
  explicit TempFolder(const std::string& prefix = "test",
                      const std::string& parent = testsupport::TestTmp());
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // A file holding text, with the folders on its way; answers its path.
  std::string File(const std::string& relative, const std::string& text = "x") const;
  // A folder, with the folders on its way; answers its path.
  std::string Folder(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace testsupport
