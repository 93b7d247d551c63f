// Any file loaded as a project: the load must answer a numbered error or a
// project, never crash, hang or leak, and leave no file open behind it.
#include "foundation/Failure.h"
#include "model/ModelServices.h"
#include "model/NLHeader.h"
#include "model/NLLinkRegistry.h"
#include "model/NLOMFFile.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "storage/toolkit/OMSession.h"
#include "support/FakeDocument.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The scratch file the inputs are written to, removed when the run ends.
const std::string& Path() {
  static const testsupport::TempFolder folder("modelfuzz", "/tmp");
  static const std::string path = folder / "input.mtq";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testsupport::FakeDocument document("/nonexistent/project.mtq");
  static bool ready = [] {
    omfsCompatBeginSession();
    RegisterPrivateProperties();
    SetCurrentDocument(&document);
    return true;
  }();
  (void)ready;
  if (FILE* f = std::fopen(Path().c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  NLOMFFile file;
  file.SetFileName(Path());
  try {
    std::unique_ptr<NLHeader> header = file.Load(&document);
  } catch (const CTCLException& e) {
    if (e.error == 0) std::abort();  // every failure carries its number
  }
  // Whatever happened, the file is closed again and nothing stays linked.
  if (omfsCompatSession->topFile || file.GetFileHandle() || document.registry.CountEntries())
    std::abort();
  return 0;
}
