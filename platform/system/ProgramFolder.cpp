#include "system/ProgramFolder.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace sys {

namespace {
std::string TrimmedFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

std::string ProgramFolder() {
  if (const char* env = std::getenv("MONTAQ_APP_DIR"); env && *env) return TrimmedFolder(env);
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (size_t(n) < buf.size()) {
      std::string exe(buf.data(), size_t(n));
      size_t slash = exe.rfind('/');
      if (slash == std::string::npos) return {};
      return slash == 0 ? std::string("/") : exe.substr(0, slash);
    }
    if (buf.size() >= (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

}  // namespace sys
