/*
 * Runs a table of platform, version and service text through RuntimeLibraryFor and checks which
 * library name comes back, or that none does.
 */
#include "system/OSVersion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OSVersion, RuntimeLibraryChoice) {
  struct Case {
    uint32_t platform, major, minor;
    const char* service;
    const char* library;  // null = none
  } cases[] = {
      {1, 4, 0, "", "NoxRT95.dll"},     {1, 4, 0, " A", "NoxRT95.dll"},
      {1, 4, 0, "a", "NoxRT95.dll"},    {1, 4, 0, "   ", "NoxRT95.dll"},
      {1, 4, 0, " B", "NoxRT98.dll"},   {1, 4, 0, " b", "NoxRT98.dll"},
      {1, 4, 0, " C", "NoxRT98.dll"},   {1, 4, 0, "B A", "NoxRT98.dll"},
      {1, 4, 0, "Ab C", "NoxRT95.dll"},  // only the first word counts
      {1, 4, 10, "", "NoxRT98.dll"},    {1, 4, 10, " A", "NoxRT98.dll"},
      {1, 4, 90, "", "NoxRT98.dll"},    {1, 4, 20, "", nullptr},
      {1, 5, 0, "", nullptr},           {2, 4, 0, "Service Pack 6", "NoxRTNT4.dll"},
      {2, 5, 0, "", "NoxRT2K.dll"},     {2, 5, 1, "", "NoxRT2K.dll"},
      {2, 3, 51, "", nullptr},          {2, 6, 0, "", nullptr},
      {0, 4, 0, "", nullptr},           {3, 5, 0, "", nullptr},
  };
  // On platform 1 at 4.0 the service text decides, by its first letter after any blanks: "B A"
  // gives NoxRT98.dll, while "Ab C" stays with NoxRT95.dll. At 4.10 the text " A" no longer
  // changes the choice.
  for (const auto& k : cases) {
    sys::OSVersionInfo v;
    v.platformId = k.platform;
    v.majorVersion = k.major;
    v.minorVersion = k.minor;
    v.serviceText = k.service;
    const char* got = sys::RuntimeLibraryFor(v);
    // Null becomes "(none)" on both sides, since a std::string must not be built from a null
    // pointer.
    EXPECT_EQ(std::string(got ? got : "(none)"), std::string(k.library ? k.library : "(none)"))
        << k.platform << " " << k.major << "." << k.minor << " '" << k.service << "'";
  }
}

}  // namespace
