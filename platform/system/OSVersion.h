#pragma once
// The operating-system version record the old host reported, and the choice
// of the maker's runtime support library that was made from it. Nothing on
// this host loads such a library; the choice is kept as a pure function so
// that the rule stays documented and tested.
#include <cstdint>
#include <string>

namespace sys {

enum : uint32_t {
  kPlatformConsumer = 1,  // the consumer line (4.0, 4.10, 4.90)
  kPlatformBusiness = 2,  // the business line (4.x, 5.x ...)
};

struct OSVersionInfo {
  uint32_t platformId = 0;
  uint32_t majorVersion = 0;
  uint32_t minorVersion = 0;
  uint32_t buildNumber = 0;
  std::string serviceText;  // the service release text, e.g. " B"
};

// "NoxRT95.dll", "NoxRT98.dll", "NoxRTNT4.dll", "NoxRT2K.dll" or null.
const char* RuntimeLibraryFor(const OSVersionInfo& version);

}  // namespace sys
