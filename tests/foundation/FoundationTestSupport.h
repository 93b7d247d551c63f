#pragma once
// What several foundation tests share: a scratch folder of their own, and
// the error number a call failed with.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "foundation/Failure.h"

// A new folder under the build's test folder, removed with everything in it
// when the object goes. The path is empty when the folder could not be made.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix = "foundation") {
    std::filesystem::create_directories(MQ_TEST_TMP);
    std::string pattern = std::string(MQ_TEST_TMP) + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // A small file in the folder.
  void Touch(const std::string& name) const { std::ofstream(*this / name) << "x"; }

 private:
  std::string path_ = {};
};

// The error a call failed with (through the failure routine), or 0 when it
// returned.
template <class F>
long FailureOf(F&& call) {
  try {
    call();
  } catch (const CTCLException& e) {
    return e.error;
  }
  return 0;
}
