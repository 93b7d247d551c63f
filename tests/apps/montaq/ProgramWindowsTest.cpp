// The program gives the shell the windows built above it: every project gets
// its project window, and the export of edit decision lists is on offer.
#include <gtest/gtest.h>

#include "app/ShellDirectors.h"
#include "startup/ProgramWindows.h"

TEST(ProgramWindows, TheShellMakesProjectWindowsAndExportsEditLists) {
  SetShellWindowMakers({});
  montaq::InstallProgramWindows();
  const ShellWindowMakers& makers = GetShellWindowMakers();
  EXPECT_TRUE(makers.projectDocument) << "no project could be made";
  EXPECT_TRUE(makers.projectFrame) << "projects would open in the shell's plain frame";
  EXPECT_TRUE(makers.exportEditList) << "the export command would stay disabled";
  SetShellWindowMakers({});
}
