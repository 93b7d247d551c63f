/*
 * Forwards the driver calls to one process-wide backend, either installed by the program or made
 * from MONTAQ_DV_BACKEND at the first Init. Session and transfer calls reach the backend only
 * while the driver is loaded and answer kDVFWNotInstalled otherwise. Device notices go the other
 * way: they are queued under queueLock, the wake hook is called, and a later dispatch drains the
 * queue into the registered procedures. That lock guards the queue and the hook alone; the
 * backend, the loaded flag and the procedure list depend on being used from the interface thread.
 */
#include "dv/DVFW.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "dv/CipReplay.h"
#include "dv/SimBus.h"
#include "dv/firewire/FireWireBackend.h"

namespace {

// A driver that is not there: every Init fails.
class AbsentBackend final : public DVFWBackend {
 public:
  DVFWBackendKind Kind() const override { return DVFWBackendKind::Absent; }
  bool HasNotifyImports() const override { return false; }
  DVFWErr Init() override { return kDVFWNotInstalled; }
  void Terminate() override {}
  // Init never succeeds, so the calls in front never get this far; these answers serve only code
  // that takes the object from DVFWCurrentBackend.
  DVFWErr FillInRefList(DVFWRefList*) override { return kDVFWNotInstalled; }
  DVFWErr StartSession(DVFWRef) override { return kDVFWNotInstalled; }
  DVFWErr TerminateSession(DVFWRef) override { return kDVFWNotInstalled; }
  DVFWErr Fcp(uint8_t*, uint32_t, DVFWRef) override { return kDVFWNotInstalled; }
  DVFWErr FlushGRF(DVFWRef) override { return kDVFWNotInstalled; }
  DVFWErr SetupIsoBuffer(void*, uint32_t, DVFWRef) override { return kDVFWNotInstalled; }
  DVFWErr NewIsoSet(bool, uint32_t*, DVFWRef) override { return kDVFWNotInstalled; }
  DVFWErr GetSharedDMAData(uint32_t, DVFWSharedDMA**, DVFWRef) override {
    return kDVFWNotInstalled;
  }
  DVFWErr SetupForXfer(uint32_t, uint32_t, DVFWRef) override { return kDVFWNotInstalled; }
  DVFWErr ShutdownXfer(uint32_t, DVFWRef) override { return kDVFWNotInstalled; }
  DVFWErr StartDMA(uint32_t, DVFWRef) override { return kDVFWNotInstalled; }
  DVFWErr StopDMA(uint32_t, DVFWRef) override { return kDVFWNotInstalled; }
  DVFWErr BufferOut(uint32_t, uint32_t*, void**, uint32_t*, uint32_t*, DVFWRef) override {
    return kDVFWNotInstalled;
  }
  DVFWErr BufferIn(uint32_t, uint32_t, DVFWRef) override { return kDVFWNotInstalled; }
  DVFWErr PendingInts(uint32_t, uint32_t*, DVFWRef) override { return kDVFWNotInstalled; }
};

struct Notice {
  DVFWRef ref;
  int32_t event;
  uint32_t word;
};

struct Driver {
  // Can be set while `loaded` is false: before Init, after a failed Init and after Terminate.
  std::unique_ptr<DVFWBackend> backend;
  std::string replayFile;  // the file of a replay made from the environment
  bool loaded = false;
  std::vector<std::pair<DVFWNotifyProc, void*>> procs;
  std::mutex queueLock;  // notices may be posted from a backend's own thread
  std::deque<Notice> queue;
  std::function<void()> wake;
};

// Built on first use, so it is ready even for a call made during static initialization.
Driver& D() {
  static Driver d;
  return d;
}

DVFWBackendKind KindFromEnvironment() {
  return DVFWChooseBackend(std::getenv("MONTAQ_DV_BACKEND"), DVFWMachineHasFireWire());
}

constexpr std::string_view kReplayChoice = "replay:";

std::unique_ptr<DVFWBackend> BackendFromEnvironment() {
  switch (KindFromEnvironment()) {
    case DVFWBackendKind::Replay:
      // Kept because the environment may change later, while this backend goes on playing the file
      // it was made with.
      D().replayFile = DVFWReplayFile(std::getenv("MONTAQ_DV_BACKEND"));
      return std::make_unique<dv::CipReplayBackend>(D().replayFile);
    case DVFWBackendKind::FireWire:
      return std::make_unique<dv::firewire::FireWireBackend>();
    case DVFWBackendKind::Simulated:
      return dv::MakeInteractiveSimBackend();
    case DVFWBackendKind::Absent:
      break;
  }
  return std::make_unique<AbsentBackend>();
}

// The gate for the session and transfer calls: null unless the last Init succeeded and no
// Terminate followed.
DVFWBackend* Loaded() { return D().loaded ? D().backend.get() : nullptr; }

}  // namespace

// The old backend is terminated while it still exists, then destroyed by the assignment. The lock
// is taken only after that, so a backend posting notices while it shuts down does not deadlock,
// and what it posted is thrown away with the rest. Registered procedures are dropped too, so
// callers must register again after the next Init.
void DVFWInstallBackend(std::unique_ptr<DVFWBackend> backend) {
  TerminateDVFWDriver();
  D().backend = std::move(backend);
  D().replayFile.clear();
  D().procs.clear();
  std::lock_guard<std::mutex> lock(D().queueLock);
  D().queue.clear();
}

DVFWBackend* DVFWCurrentBackend() { return D().backend.get(); }

DVFWBackendKind DVFWChooseBackend(const char* variable, bool machineHasFireWire) {
  // The comparison is exact: "Sim" or a bare "replay" without the colon falls through to the
  // FireWire check.
  const std::string choice = variable ? variable : "";
  if (choice == "firewire") return DVFWBackendKind::FireWire;
  if (choice == "sim") return DVFWBackendKind::Simulated;
  if (choice == "none") return DVFWBackendKind::Absent;
  if (choice.starts_with(kReplayChoice)) return DVFWBackendKind::Replay;
  return machineHasFireWire ? DVFWBackendKind::FireWire : DVFWBackendKind::Absent;
}

std::string DVFWReplayFile(const char* variable) {
  const std::string_view choice = variable ? variable : "";
  // "replay:tape.bin" gives "tape.bin"; "replay:" alone gives an empty name although it still
  // selects the Replay kind.
  return choice.starts_with(kReplayChoice) ? std::string(choice.substr(kReplayChoice.size()))
                                           : std::string();
}

std::string DVFWSelectedReplayFile() {
  if (D().backend) return D().replayFile;
  return DVFWReplayFile(std::getenv("MONTAQ_DV_BACKEND"));
}

bool DVFWMachineHasFireWire() {
  std::error_code ec;
  // When /dev cannot be opened, ec is set and the range is empty, so the answer is false instead
  // of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
    const std::string name = entry.path().filename().string();
    // Digits must follow the prefix to the end: "fw0" and "fw12" count, "fw" and "fwx" do not.
    if (name.size() > 2 && name.rfind("fw", 0) == 0 &&
        name.find_first_not_of("0123456789", 2) == std::string::npos) {
      return true;
    }
  }
  return false;
}

DVFWBackendKind DVFWSelectedBackend() {
  return D().backend ? D().backend->Kind() : KindFromEnvironment();
}
bool DVFWIsLoaded() { return D().loaded; }

bool DVFWImportPresent(std::string_view name) {
  if (name == "RegisterDVFWNotifyProc" || name == "UnregisterDVFWNotifyProc") {
    // Without a backend the answer is false, so it means something only after one was installed or
    // the first Init made one.
    return D().backend && D().backend->HasNotifyImports();
  }
  return true;
}

DVFWErr InitDVFWDriver() {
  if (D().loaded) return kDVFWNoErr;
  // A backend whose Init failed is kept, so the next call tries the same object again and does not
  // read the environment anew.
  if (!D().backend) D().backend = BackendFromEnvironment();
  const DVFWErr err = D().backend->Init();
  D().loaded = err == kDVFWNoErr;
  return err;
}

// Succeeds even when nothing was loaded. The backend, the registered procedures and the queued
// notices all stay for a later Init.
DVFWErr TerminateDVFWDriver() {
  if (D().loaded) D().backend->Terminate();
  D().loaded = false;
  return kDVFWNoErr;
}

DVFWErr FillInDVFWDrvrRefNumList(DVFWRefList* list) {
  DVFWBackend* b = Loaded();
  if (!b) return kDVFWNotInstalled;
  if (!list) return kDVFWBadParam;
  return b->FillInRefList(list);
}

DVFWErr StartDVFWSession(DVFWRef ref) {
  DVFWBackend* b = Loaded();
  return b ? b->StartSession(ref) : DVFWErr(kDVFWNotInstalled);
}

DVFWErr TerminateDVFWSession(DVFWRef session) {
  DVFWBackend* b = Loaded();
  return b ? b->TerminateSession(session) : DVFWErr(kDVFWNotInstalled);
}

// Pairs are not checked for duplicates: one registered twice is called twice per notice and has to
// be unregistered twice.
DVFWErr RegisterDVFWNotifyProc(DVFWNotifyProc proc, void* refCon) {
  if (!Loaded()) return kDVFWNotInstalled;
  if (!DVFWImportPresent("RegisterDVFWNotifyProc")) return kDVFWUnsupported;
  if (!proc) return kDVFWBadParam;
  D().procs.emplace_back(proc, refCon);
  return kDVFWNoErr;
}

// Does not ask for a loaded driver, so a procedure can still be removed after Terminate. Both the
// procedure and its refCon must match, and one entry goes per call.
DVFWErr UnregisterDVFWNotifyProc(DVFWNotifyProc proc, void* refCon) {
  if (!DVFWImportPresent("UnregisterDVFWNotifyProc")) return kDVFWUnsupported;
  auto& procs = D().procs;
  for (auto it = procs.begin(); it != procs.end(); ++it) {
    if (it->first == proc && it->second == refCon) {
      procs.erase(it);
      return kDVFWNoErr;
    }
  }
  return kDVFWBadParam;
}

DVFWErr DoDVFWFCP(uint8_t* frame, uint32_t length, uint32_t, DVFWRef session) {
  DVFWBackend* b = Loaded();
  if (!b) return kDVFWNotInstalled;
  // A command frame is one or two 32-bit words; any other length is refused before it reaches the
  // backend.
  if (!frame || (length != 4 && length != 8)) return kDVFWBadParam;
  return b->Fcp(frame, length, session);
}

DVFWErr GetDVFWTapeEnd(uint8_t hmsf[4], DVFWRef session) {
  DVFWBackend* b = Loaded();
  if (!b) return kDVFWNotInstalled;
  if (!hmsf) return kDVFWBadParam;
  return b->TapeEnd(hmsf, session);
}

DVFWErr FlushDVFWGRF(DVFWRef session) {
  DVFWBackend* b = Loaded();
  return b ? b->FlushGRF(session) : DVFWErr(kDVFWNotInstalled);
}

DVFWErr SetupDVFWIsoBuffer(void* frame, uint32_t size, uint32_t, DVFWRef session) {
  DVFWBackend* b = Loaded();
  if (!b) return kDVFWNotInstalled;
  if (!frame || size == 0) return kDVFWBadParam;
  return b->SetupIsoBuffer(frame, size, session);
}

DVFWErr NewDVFWIsoSet(uint32_t pal, uint32_t* set, DVFWRef session) {
  DVFWBackend* b = Loaded();
  if (!b) return kDVFWNotInstalled;
  if (!set) return kDVFWBadParam;
  return b->NewIsoSet(pal != 0, set, session);
}

DVFWErr GetDVFWSharedDMAData(uint32_t set, DVFWSharedDMA** out, DVFWRef session) {
  DVFWBackend* b = Loaded();
  if (!b) return kDVFWNotInstalled;
  if (!out) return kDVFWBadParam;
  return b->GetSharedDMAData(set, out, session);
}

DVFWErr SetupDVFWForXfer(uint32_t set, uint32_t direction, DVFWRef session) {
  DVFWBackend* b = Loaded();
  if (!b) return kDVFWNotInstalled;
  // kDVFWTransmit (1) is the highest direction, so this lets through 0 and 1 only.
  if (direction > kDVFWTransmit) return kDVFWBadParam;
  return b->SetupForXfer(set, direction, session);
}

DVFWErr ShutdownDVFWXfer(uint32_t set, DVFWRef session) {
  DVFWBackend* b = Loaded();
  return b ? b->ShutdownXfer(set, session) : DVFWErr(kDVFWNotInstalled);
}

DVFWErr StartDVFWDMA(uint32_t set, DVFWRef session) {
  DVFWBackend* b = Loaded();
  return b ? b->StartDMA(set, session) : DVFWErr(kDVFWNotInstalled);
}

DVFWErr StopDVFWDMA(uint32_t set, DVFWRef session) {
  DVFWBackend* b = Loaded();
  return b ? b->StopDMA(set, session) : DVFWErr(kDVFWNotInstalled);
}

DVFWErr GetDVFWDMABufferOut(uint32_t set, uint32_t* token, void** frame, uint32_t* length,
                            uint32_t* sequence, DVFWRef session) {
  DVFWBackend* b = Loaded();
  if (!b) return kDVFWNotInstalled;
  // The outputs are cleared before the backend runs, so after kDVFWBusy or a failure the caller
  // does not see a token or frame left from an earlier call.
  if (!token || !frame || !sequence) return kDVFWBadParam;
  *token = 0;
  *frame = nullptr;
  // Only the length is optional; a null is handed on, so each backend has to cope with it.
  if (length) *length = 0;
  *sequence = 0;
  return b->BufferOut(set, token, frame, length, sequence, session);
}

DVFWErr PutDVFWDMABufferIn(uint32_t set, uint32_t token, DVFWRef session) {
  DVFWBackend* b = Loaded();
  return b ? b->BufferIn(set, token, session) : DVFWErr(kDVFWNotInstalled);
}

DVFWErr GetDVFWNumPendingInts(uint32_t set, uint32_t* count, DVFWRef session) {
  DVFWBackend* b = Loaded();
  if (!b) return kDVFWNotInstalled;
  if (!count) return kDVFWBadParam;
  *count = 0;
  return b->PendingInts(set, count, session);
}

void DVFWPostNotification(DVFWRef ref, int32_t event, uint32_t word) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(D().queueLock);
    D().queue.push_back({ref, event, word});
    // The hook is copied under the lock but called after its release: it may then dispatch or post
    // at once, which would deadlock on this non-recursive mutex if it were still held.
    wake = D().wake;
  }
  if (wake) wake();
}

// Delivers notices in the order they were posted, taking the lock only to pop each one. A
// procedure may therefore post, and its notice goes out in this same loop. With no procedure
// registered, notices are still taken off and lost.
void DVFWDispatchNotifications() {
  for (;;) {
    Notice n;
    {
      std::lock_guard<std::mutex> lock(D().queueLock);
      if (D().queue.empty()) return;
      n = D().queue.front();
      D().queue.pop_front();
    }
    // A procedure may unregister itself (or another) while it runs.
    const auto procs = D().procs;
    // The copy also means that a procedure unregistered by an earlier one still gets this notice,
    // so its refCon must stay valid until the pass ends.
    for (const auto& [proc, refCon] : procs) proc(n.ref, n.event, n.word, refCon);
  }
}

size_t DVFWPendingNotifications() {
  std::lock_guard<std::mutex> lock(D().queueLock);
  return D().queue.size();
}

// An empty hook turns waking off. A post on another thread that already copied the old hook may
// still call it after this returns.
void DVFWSetWakeHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(D().queueLock);
  D().wake = std::move(hook);
}
