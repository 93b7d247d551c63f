// Container sessions: the session handlers, the registry of metahandlers by
// container type name, error reporting, and the stream access every other
// part of the library goes through.
#include "storage/container/ContainerRecords.h"

#include <cstring>
#include <new>

namespace cm {

// Report and SessionReport both end here; with no session or no error handler the error is dropped
// silently. The handler gets pointers into the caller's strings, good only during the call, and
// inserts past the eighth are left out.
static void CallErrorHandler(CMSessionRec* s, CMContainerRec* c, int32_t error, Inserts inserts) {
  if (!s || !s->error) return;
  const char* texts[8] = {};
  int32_t n = 0;
  for (const std::string& text : inserts)
    if (n < 8) texts[n++] = text.c_str();
  s->error(s, c, error, texts, n);
}

void Report(CMContainerRec* c, CMErrorNumber error, Inserts inserts) {
  CallErrorHandler(c ? c->session : nullptr, c, error, inserts);
}

// Reports first, so the handler has heard of the error before the stack unwinds.
void Fail(CMContainerRec* c, CMErrorNumber error, Inserts inserts) {
  Report(c, error, inserts);
  throw Failure();
}

void SessionReport(CMSessionRec* s, CMErrorNumber error, Inserts inserts) {
  CallErrorHandler(s, nullptr, error, inserts);
}

std::string Name(CMContainerRec* c) {
  const char* name = GetContainerNameForError(c);
  return name ? name : "";
}

}  // namespace cm

using namespace cm;

extern "C" {

CMSession CMStartSession(CMMetaHandler sessionMetaHandler, CMRefCon callerReference) {
  if (!sessionMetaHandler) return nullptr;
  // The error handler is fetched before the others because a missing allocator or a failed
  // allocation is reported through it.
  auto report = reinterpret_cast<CMErrorHandler>(sessionMetaHandler(nullptr, CMErrorOpType));
  if (!report) return nullptr;  // nothing could be told
  auto alloc = reinterpret_cast<CMAllocHandler>(sessionMetaHandler(nullptr, CMAllocOpType));
  auto free = reinterpret_cast<CMFreeHandler>(sessionMetaHandler(nullptr, CMFreeOpType));
  auto freeCtr =
      reinterpret_cast<CMFreeCtrMemoryHandler>(sessionMetaHandler(nullptr, CMFreeCtrMemoryOpType));
  if (!alloc || !free) {
    report(nullptr, nullptr, kCMErrNoAllocator, nullptr, 0);
    return nullptr;
  }
  void* block = alloc(nullptr, sizeof(CMSessionRec));
  if (!block) {
    report(nullptr, nullptr, 2, nullptr, 0);
    return nullptr;
  }
  // Built in place in memory from the caller's allocator, so CMEndSession has to run the
  // destructor itself and return the block through the matching handler.
  auto* s = new (block) CMSessionRec();
  s->error = report;
  s->alloc = alloc;
  s->free = free;
  s->freeCtrMemory = freeCtr;
  s->refCon = callerReference;
  return s;
}

void CMEndSession(CMSession session, CMBoolean closeContainers) {
  if (!session) return;
  // Takes the list's head afresh each round, so each round must unlink that container or the loop
  // would not end.
  while (CMContainerRec* c = session->containers.first) {
    if (closeContainers) {
      CMCloseContainer(c);
      if (session->containers.first == c)  // closing always unlinks; never spin
        FreeContainer(c, true);
    } else {
      Report(c, kCMErrOpenAtSessionEnd, {Name(c)});
      FreeContainer(c, true);
    }
  }
  // Copied out first, since the record that holds the pointer is already destroyed when the block
  // is freed.
  CMFreeHandler free = session->free;
  session->~CMSessionRec();
  free(nullptr, session);
}

void CMAbortSession(CMSession session) {
  if (!session || session->aborting) return;
  // Set before the containers are closed, so a handler that calls abort again during closing
  // returns at once instead of ending the session twice.
  session->aborting = 1;
  CMEndSession(session, 1);
}

CMMetaHandler CMSetMetaHandler(CMSession session, const char* typeName, CMMetaHandler handler) {
  if (!session || !typeName) return nullptr;
  try {
    // try_emplace leaves an existing entry alone, so the old handler can still be read before it
    // is replaced. Null comes back for a new name as well as for a failure.
    auto [it, inserted] = session->registry.try_emplace(typeName, handler);
    if (++session->registryStamp == 0)  // names remember look-ups by this stamp
      session->registryStamp = 1;
    if (inserted) return nullptr;
    CMMetaHandler previous = it->second;
    it->second = handler;
    return previous;
  } catch (const std::bad_alloc&) {
    SessionReport(session, kCMErrNoHandlerMemory, {typeName});
    return nullptr;
  }
}

CMMetaHandler CMGetMetaHandler(CMSession session, const char* typeName) {
  if (!session || !typeName) return nullptr;
  auto it = session->registry.find(std::string_view(typeName));
  session->status = 1;
  return it == session->registry.end() ? nullptr : it->second;
}

CMRefCon CMGetSessionRefCon(CMSession session) { return session ? session->refCon : nullptr; }

const char* GetContainerNameForError(CMContainer container) {
  if (!container) return "";
  // The handler's own name wins; when it gives none, the type name serves. The pointer is
  // borrowed, and Name copies the text.
  if (container->handler.returnContainerName) {
    const char* name = container->handler.returnContainerName(container->refCon);
    if (name) return name;
  }
  return container->typeName.c_str();
}

void* SessionAllocate(CMContainer container, size_t size, CMSession session) {
  return session ? session->alloc(container, size) : nullptr;
}

void SessionFree(CMContainer container, void* block, CMSession session) {
  if (session && block) session->free(container, block);
}

void ReportHandlerError(CMSession session, const char* messageTemplate, const char* const* inserts,
                        int32_t insertCount) {
  if (!session || !messageTemplate) return;
  size_t max = sizeof session->message - 1;
  // strncpy writes no terminator when the template fills the space, so the last byte is set by
  // hand.
  std::strncpy(session->message, messageTemplate, max);
  session->message[max] = 0;
  ExpandErrorInserts(session->message, max, inserts, insertCount);
  const char* message = session->message;
  if (session->error) session->error(session, nullptr, kCMErrHandlerMessage, &message, 1);
}

}  // extern "C"
