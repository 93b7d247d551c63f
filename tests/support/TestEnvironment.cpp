// Every test program starts in the environment ctest gives it, however it is
// started (by ctest, by hand, under a debugger): simulated DV decks whatever
// the machine has, windows drawn off screen, and the program's folder (its
// resource library and modules) in the build tree. A test that wants another
// backend or folder installs it, or sets the variable itself, once it runs.
//
// Its memory is kept by the allocator once freed: renders, exports and
// read-backs take and free picture and sound buffers of a frame or more
// again and again, and by default each of them was a mapping of its own
// (or the top of the heap handed back), so every buffer began as fresh
// pages, each a fault to fill. Up to the largest the allocator allows
// (32 MiB) a buffer now comes from the heap, which keeps what it frees.
#include <malloc.h>
#include <stdlib.h>

#include "support/TestPaths.h"

namespace {

[[maybe_unused]] const bool gTestEnvironment = [] {
  setenv("MONTAQ_DV_BACKEND", "sim", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("MONTAQ_APP_DIR", testsupport::AppDir(), 0);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  return true;
}();

}  // namespace
