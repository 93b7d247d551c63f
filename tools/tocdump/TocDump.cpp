// tocdump: prints the table of contents of container files (project and
// interchange files) as text, object by object.
//   tocdump FILE...
#include "storage/container/TOCDump.h"
#include "storage/toolkit/ContainerHandlers.h"

#include <cstdio>
#include <string>

namespace {

// Carries the message from the error handler to main's loop, which prints it after the name of the
// file that failed.
std::string gLastError;

// Only stores the text and returns, neither printing nor exiting, so main can go on to the next
// file. A later error replaces an earlier one.
void KeepError(CMSession, CMContainer, int32_t number, const char* const* inserts, int32_t count) {
  char message[257];
  CMGetErrorString(message, 256, number, inserts, count);
  gLastError = message;
}

// Answers the error operation with KeepError and leaves the others to the toolkit's handler. The
// name is compared by its text, not its pointer.
CMHandlerAddr SessionHandlers(CMContainer container, const char* operation) {
  if (std::string(operation) == CMErrorOpType) return reinterpret_cast<CMHandlerAddr>(KeepError);
  return omfsSessionMetaHandler(container, operation);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  CMSession session = CMStartSession(SessionHandlers, nullptr);
  // The type name must match the one given to CMOpenContainer below.
  CMSetMetaHandler(session, "OMFI", omfsContainerMetaHandler);
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    omfsStreamRefCon* refCon = omfsCreateRefCon(session, argv[i], nullptr, nullptr);
    CMContainer c = refCon ? CMOpenContainer(session, refCon, "OMFI", 0) : nullptr;
    if (!c) {
      std::fprintf(stderr, "%s: %s\n", argv[i], gLastError.c_str());
      omfsCloseRefCon(refCon);
      // One bad file makes the exit status 1, even if later ones are listed.
      failed = 1;
      continue;
    }
    if (argc > 2) std::printf("%s:\n", argv[i]);
    std::fputs(cm::DumpTOC(c).c_str(), stdout);
    CMCloseContainer(c);
  }
  CMEndSession(session, 1);
  return failed;
}
