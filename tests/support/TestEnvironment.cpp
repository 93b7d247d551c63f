// Every test program starts in the environment ctest gives it, however it is
// started (by ctest, by hand, under a debugger): simulated DV decks whatever
// the machine has, windows drawn off screen, and the program's folder (its
// resource library and modules) in the build tree. A test that wants another
// backend or folder installs it, or sets the variable itself, once it runs.
#include <stdlib.h>

#include "support/TestPaths.h"

namespace {

[[maybe_unused]] const bool gTestEnvironment = [] {
  setenv("MONTAQ_DV_BACKEND", "sim", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("MONTAQ_APP_DIR", testsupport::AppDir(), 0);
  return true;
}();

}  // namespace
