// Opens any bytes as a container, walks everything in it, then updates it in
// place and walks the result again. Damaged input must give numbered errors,
// never a crash, a hang or a read outside a buffer.
#include "storage/toolkit/ContainerHandlers.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Passed to CMStartSession, so it is declared before the session and outlives CMEndSession. No
// project file stands behind these containers, hence the null from FileOfContainer.
class Host : public ContainerSessionHost {
 public:
  ContainerErrorState& ContainerError() override { return error_; }
  ContainerFileHost* FileOfContainer(CMContainer) override { return nullptr; }

 private:
  ContainerErrorState error_;
};

// The scratch file the inputs are written to, removed when the run ends.
const std::string& ScratchPath() {
  // Built on the first call, the folder before the path that is made from it.
  static const testsupport::TempFolder folder("containerfuzz", "/tmp");
  static const std::string path = folder / "input.bento";
  return path;
}

void Walk(CMContainer c) {
  char buffer[4096];
  // The caps on objects and properties end those loops even when damaged links form a ring.
  int objects = 0;
  for (CMObject o = CMGetNextObject(c, nullptr); o && objects < 10000;
       o = CMGetNextObject(c, o), ++objects) {
    CMGetGlobalName(o);
    int properties = 0;
    for (CMProperty p = CMGetNextObjectProperty(o, nullptr); p && properties < 1000;
         p = CMGetNextObjectProperty(o, p), ++properties) {
      for (CMValue v = CMGetNextValue(o, p, nullptr); v; v = CMGetNextValue(o, p, v)) {
        CMSize size = CMGetValueSize(v);
        CMSize n = CMReadValueData(v, buffer, 0, sizeof buffer);
        // Reaches the tail of values longer than the buffer: a size of 20 reads bytes 12 to 19.
        // They land at the start of the buffer, so the key tried next is then bytes 12 to 15.
        if (size > 8) CMReadValueData(v, buffer, size - 8, 8);
        if (n >= 4) CMGetReferencedObject(v, reinterpret_cast<const uint8_t*>(buffer));
        uint16_t failure = 0;
        CMGetValueDataOffset(v, 0, &failure);
        CMReleaseValue(v);
      }
    }
  }
  // One counter serves both loops: 30 types leave room for 19970 properties.
  int kinds = 0;
  for (CMType t = CMGetNextType(c, nullptr); t && kinds < 10000; t = CMGetNextType(c, t), ++kinds)
    CMGetGlobalName(t);
  for (CMProperty p = CMGetNextProperty(c, nullptr); p && kinds < 20000;
       p = CMGetNextProperty(c, p), ++kinds)
    CMGetGlobalName(p);
}

CMContainer Open(CMSession s, CMContainerUseMode flags) {
  omfsStreamRefCon* refCon = omfsCreateRefCon(s, ScratchPath().c_str(), nullptr, nullptr);
  CMContainer c = CMOpenContainer(s, refCon, "OMFI", flags);
  // Without a container the refCon is still ours to close; after a successful open, callers close
  // only the container.
  if (!c) omfsCloseRefCon(refCon);
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(ScratchPath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  Host host;
  CMSession s = CMStartSession(omfsSessionMetaHandler, &host);
  CMSetMetaHandler(s, "OMFI", omfsContainerMetaHandler);
  if (CMContainer c = Open(s, 0)) {
    Walk(c);
    CMCloseContainer(c);
    if (CMContainer u = Open(s, kCMReuseFreeSpace)) {
      CMObject o = CMNewObject(u);
      CMValue v =
          CMNewValue(o, CMRegisterProperty(u, "fuzz:property"), CMRegisterType(u, "fuzz:type"));
      CMWriteValueData(v, "0123456789", 0, 10);
      CMReference key;
      // The value refers to the very object that holds it, so the second walk meets a cycle.
      CMNewReference(v, o, key);
      // Cuts "234" out of the middle, leaving "0156789" in two pieces.
      CMDeleteValueData(v, 2, 3);
      CMCloseContainer(u);
      if (CMContainer again = Open(s, 0)) {
        Walk(again);
        CMCloseContainer(again);
      }
    }
  }
  CMEndSession(s, 1);
  return 0;
}
