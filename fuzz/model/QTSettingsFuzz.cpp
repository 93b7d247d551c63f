// The stored settings of the movie layer's effects ("NLED:QTFX:Settings"):
// the first byte picks a filter or a transition, the rest is the stored
// value. Reading must answer a numbered error or an effect, never read past
// the value, crash or leak. With MONTAQ_APP_DIR set, the shipped host
// effects are registered, so settings that name one make a real effect.
#include "foundation/Failure.h"
#include "model/NLQTFilter.h"
#include "model/PrivateProperties.h"
#include "movie/EffectSequence.h"
#include "storage/compat/OMCompat.h"
#include "storage/toolkit/OMSession.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The scratch file the inputs are written to, removed when the run ends.
const std::string& Path() {
  static const testsupport::TempFolder folder("qtfxfuzz", "/tmp");
  static const std::string path = folder / "input.omf";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    omfsCompatBeginSession();
    RegisterPrivateProperties();
    if (const char* folder = std::getenv("MONTAQ_APP_DIR")) movie::RegisterHostEffects(folder);
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  bool transition = data[0] & 1;
  omfObject_t head = omfsCompatCreateFile(Path().c_str());
  if (!head) return 0;
  omfObject_t object = omfsCompatObjectNew(head, transition ? "QTTX" : "QTFX");
  NLComponent part(EditRate{30, 1}, "fuzz");
  try {
    part.Write(head, &object);
    WritePrivateBytes(object, kQtfxSettings, data + 1, int32_t(size - 1));
    if (transition) {
      NLQTTransition effect;
      effect.Read(nullptr, object);
    } else {
      NLQTFilter effect;
      effect.Read(nullptr, object);
    }
  } catch (const CTCLException& e) {
    if (e.error == 0) std::abort();  // every failure carries its number
  }
  omfsCompatCloseFile(head);
  return 0;
}
