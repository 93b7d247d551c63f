/*
 * Checks that MONTAQ_APP_DIR names the program folder when it is set, less its trailing slashes,
 * and that the running executable's own folder is used otherwise.
 */
#include "system/ProgramFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "TempFolder.h"
#include "system/Files.h"

namespace {

TEST(ProgramFolder, EnvironmentFirstThenTheExecutablesFolder) {
  {
    ScopedEnv env("MONTAQ_APP_DIR", "/opt/montaq/app//");
    EXPECT_EQ(sys::ProgramFolder(), "/opt/montaq/app");
  }
  {
    // Stripping trailing slashes must stop here, or the root would become empty.
    ScopedEnv env("MONTAQ_APP_DIR", "/");
    EXPECT_EQ(sys::ProgramFolder(), "/");
  }
  ScopedEnv env("MONTAQ_APP_DIR", nullptr);
  std::string folder = sys::ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder[0], '/');
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(sys::FileExists(folder + "/" + program_invocation_short_name)) << folder;
}

}  // namespace
