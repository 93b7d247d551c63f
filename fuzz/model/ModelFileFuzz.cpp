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

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class FuzzDocument : public NLModelDocument {
 public:
  std::string GetPathName() const override { return "/nonexistent/project.mtq"; }
  NLLinkRegistry& GetLinkRegistry() override { return registry; }
  NLHeader* GetHeader() override { return nullptr; }
  NLNInputFilter* GetTopComposition() override { return nullptr; }
  void CreateBlankMovie(const NLProjectPreferences&) override {}
  uint32_t GetSoundSampleRate() const override { return 48000u << 16; }
  NLLinkRegistry registry;
};

// The scratch file the inputs are written to, removed when the run ends.
struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/modelfuzzXXXXXX";
    int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    path = pattern;
  }
  ~Scratch() { unlink(path.c_str()); }
  std::string path;
};

const std::string& Path() {
  static Scratch scratch;
  return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDocument document;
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
