#include "system/OSVersion.h"

#include <strings.h>

namespace sys {

namespace {
// The first word of the service text: leading blanks skipped, up to the next blank.
std::string FirstWord(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  size_t end = text.find_first_of(" \t", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
}  // namespace

const char* RuntimeLibraryFor(const OSVersionInfo& v) {
  if (v.platformId == kPlatformConsumer && v.majorVersion == 4) {
    if (v.minorVersion == 0) {
      // The first release and its early service releases sort before "B".
      std::string word = FirstWord(v.serviceText);
      if (word.empty() || strcasecmp(word.c_str(), "B") < 0) return "NoxRT95.dll";
      return "NoxRT98.dll";
    }
    if (v.minorVersion == 10 || v.minorVersion == 90) return "NoxRT98.dll";
    return nullptr;
  }
  if (v.platformId == kPlatformBusiness) {
    if (v.majorVersion == 4) return "NoxRTNT4.dll";
    if (v.majorVersion == 5) return "NoxRT2K.dll";
  }
  return nullptr;
}

}  // namespace sys
