// Dialog templates from untrusted bytes (effect modules carry their own):
// decoded, then built into a dialog of the window framework and destroyed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "toolbox/ResourceTable.h"
#include "ui/CDialog.h"
#include "ui/UiApplication.h"

// The font library keeps a few blocks for the life of the process; they are
// not ours (the test suite's suppressions say the same).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    ui::StartApplication(argc, argv);
    return true;
  }();
  (void)started;
  std::optional<toolbox::DialogTemplate> t = toolbox::DecodeDialog(data, size);
  if (!t) return 0;
  t->style &= ~0x10000000u;  // never shown: building is what is fuzzed
  CDialog dialog;
  if (dialog.CreateIndirect(*t, nullptr)) dialog.DestroyWindow();
  ui::PumpEvents();
  return 0;
}
