#pragma once
// The DV driver library: nineteen calls in the shape the capture library was
// written against. Every call answers a 16-bit code: 0 for success, kDVFWBusy
// when the device asks to be asked again, anything else a driver failure.
// The session reference is the last argument and equals the device's driver
// reference. Calls come from the interface thread only; a backend that works
// on other threads queues its device notices, and DVFWDispatchNotifications
// hands them to the registered procedures on the interface thread, so the
// callers above need no locks.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

using DVFWErr = int16_t;
using DVFWRef = uint32_t;  // 0 = no device

enum DVFWResult : DVFWErr {
  kDVFWNoErr = 0,
  kDVFWNotInstalled = 3029,  // no backend, no bus, or the driver was not loaded
  kDVFWBadSession = 3110,    // no such session (the device went away)
  kDVFWBadSetOrToken = 3111,
  kDVFWFcpTimeout = 3112,
  kDVFWRegionError = 3113,
  kDVFWUnsupported = 3114,
  kDVFWBusy = 3115,
  kDVFWBadParam = 3116,
};

enum DVFWEvent : int32_t { kDVFWDeviceArrived = 0, kDVFWDeviceRemoved = 1 };
enum DVFWDirection : uint32_t { kDVFWReceive = 0, kDVFWTransmit = 1 };

struct DVFWRefList {
  uint32_t capacity;
  uint32_t count;
  DVFWRef refs[1];
};

using DVFWNotifyProc = DVFWErr (*)(DVFWRef ref, int32_t event, uint32_t word, void* refCon);


// One record per iso set, owned by the driver; the counters only grow.
// The driver's transfer threads change the words while the library reads
// them without a call, so every word is an atomic, read and written whole.
using DVFWSharedWord = std::atomic<uint32_t>;
static_assert(sizeof(DVFWSharedWord) == 4 && DVFWSharedWord::is_always_lock_free);
struct DVFWSharedDMA {
  DVFWSharedWord connectionLost;  // @0 receive: the plug connection could not be made
                                  // again after a bus reset (no frames will come)
  DVFWSharedWord lostUnknown;     // @4 receive: gaps in the stream of which it is not known how
                                  // many frames went (a count of gaps, not of frames), each
                                  // counted once it is settled as unknown
  uint32_t reserved[3];
  DVFWSharedWord damaged;     // @20 receive: incomplete frames thrown away; transmit: underruns
  DVFWSharedWord delivered;   // @24 for diagnostics
  DVFWSharedWord extraWords;  // @28 how many of the words below are kept: 2
  DVFWSharedWord lost;        // @32 frames lost on the bus before they reached us
  DVFWSharedWord dropped;     // @36 frames with no free region next in ring order
};
static_assert(offsetof(DVFWSharedDMA, damaged) == 20 && offsetof(DVFWSharedDMA, extraWords) == 28 &&
              offsetof(DVFWSharedDMA, lost) == 32 && offsetof(DVFWSharedDMA, dropped) == 36);

DVFWErr InitDVFWDriver();
DVFWErr TerminateDVFWDriver();
DVFWErr FillInDVFWDrvrRefNumList(DVFWRefList* list);
DVFWErr StartDVFWSession(DVFWRef ref);
DVFWErr TerminateDVFWSession(DVFWRef session);
DVFWErr RegisterDVFWNotifyProc(DVFWNotifyProc proc, void* refCon);
DVFWErr UnregisterDVFWNotifyProc(DVFWNotifyProc proc, void* refCon);
DVFWErr DoDVFWFCP(uint8_t* frame, uint32_t length, uint32_t unused, DVFWRef session);
DVFWErr FlushDVFWGRF(DVFWRef session);
DVFWErr SetupDVFWIsoBuffer(void* frame, uint32_t size, uint32_t unused, DVFWRef session);
DVFWErr NewDVFWIsoSet(uint32_t pal, uint32_t* set, DVFWRef session);
DVFWErr GetDVFWSharedDMAData(uint32_t set, DVFWSharedDMA** out, DVFWRef session);
DVFWErr SetupDVFWForXfer(uint32_t set, uint32_t direction, DVFWRef session);
DVFWErr ShutdownDVFWXfer(uint32_t set, DVFWRef session);
DVFWErr StartDVFWDMA(uint32_t set, DVFWRef session);
DVFWErr StopDVFWDMA(uint32_t set, DVFWRef session);
DVFWErr GetDVFWDMABufferOut(uint32_t set, uint32_t* token, void** frame, uint32_t* length,
                            uint32_t* sequence, DVFWRef session);
DVFWErr PutDVFWDMABufferIn(uint32_t set, uint32_t token, DVFWRef session);
DVFWErr GetDVFWNumPendingInts(uint32_t set, uint32_t* count, DVFWRef session);
// Where the recording on the deck's tape ends: the timecode of its last
// frame (hours, minutes, seconds, frames). kDVFWUnsupported from a device
// that cannot tell (a deck on the FireWire bus, a replayed stream);
// kDVFWRegionError for a tape without a recording.
DVFWErr GetDVFWTapeEnd(uint8_t hmsf[4], DVFWRef session);

// ---------------------------------------------------------------- backends

// What serves the calls: the machine's FireWire bus, the simulated bus, a
// recorded packet stream played as one device, or nothing at all.
enum class DVFWBackendKind { Absent, Simulated, FireWire, Replay };

// What serves the calls. The front checks "loaded" and argument pointers;
// everything else is the backend's.
class DVFWBackend {
 public:
  virtual ~DVFWBackend() = default;
  virtual DVFWBackendKind Kind() const { return DVFWBackendKind::Simulated; }
  // False for a driver without the two notification calls.
  virtual bool HasNotifyImports() const { return true; }
  virtual DVFWErr Init() = 0;
  virtual void Terminate() = 0;
  virtual DVFWErr FillInRefList(DVFWRefList* list) = 0;
  virtual DVFWErr StartSession(DVFWRef ref) = 0;
  virtual DVFWErr TerminateSession(DVFWRef session) = 0;
  virtual DVFWErr Fcp(uint8_t* frame, uint32_t length, DVFWRef session) = 0;
  virtual DVFWErr FlushGRF(DVFWRef session) = 0;
  virtual DVFWErr SetupIsoBuffer(void* frame, uint32_t size, DVFWRef session) = 0;
  virtual DVFWErr NewIsoSet(bool pal, uint32_t* set, DVFWRef session) = 0;
  virtual DVFWErr GetSharedDMAData(uint32_t set, DVFWSharedDMA** out, DVFWRef session) = 0;
  virtual DVFWErr SetupForXfer(uint32_t set, uint32_t direction, DVFWRef session) = 0;
  virtual DVFWErr ShutdownXfer(uint32_t set, DVFWRef session) = 0;
  virtual DVFWErr StartDMA(uint32_t set, DVFWRef session) = 0;
  virtual DVFWErr StopDMA(uint32_t set, DVFWRef session) = 0;
  virtual DVFWErr BufferOut(uint32_t set, uint32_t* token, void** frame, uint32_t* length,
                            uint32_t* sequence, DVFWRef session) = 0;
  virtual DVFWErr BufferIn(uint32_t set, uint32_t token, DVFWRef session) = 0;
  virtual DVFWErr PendingInts(uint32_t set, uint32_t* count, DVFWRef session) = 0;
  virtual DVFWErr TapeEnd(uint8_t hmsf[4], DVFWRef session) { return kDVFWUnsupported; }
};

// Replaces the backend (ending the driver first when it was loaded). Null
// goes back to the choice of MONTAQ_DV_BACKEND at the next Init.
void DVFWInstallBackend(std::unique_ptr<DVFWBackend> backend);
DVFWBackend* DVFWCurrentBackend();
// The choice of MONTAQ_DV_BACKEND (`variable`, null when unset): "firewire",
// "sim", "none" or "replay:<packet file>"; unset (or any other value), the
// machine's FireWire bus when it has FireWire ports, else none.
DVFWBackendKind DVFWChooseBackend(const char* variable, bool machineHasFireWire);
// The packet file of a "replay:<packet file>" choice; empty for any other.
std::string DVFWReplayFile(const char* variable);
// The packet file the selected backend plays: the one MONTAQ_DV_BACKEND
// named when it made the installed backend, or names for the next Init;
// empty when that is no replay.
std::string DVFWSelectedReplayFile();
// Whether the kernel offers FireWire ports here (/dev/fw* is present).
bool DVFWMachineHasFireWire();
// The kind of the installed backend, or of the one the next Init will make.
DVFWBackendKind DVFWSelectedBackend();
bool DVFWIsLoaded();
// Whether the driver offers an optional call ("RegisterDVFWNotifyProc",
// "UnregisterDVFWNotifyProc"); every other call is always there.
bool DVFWImportPresent(std::string_view name);

// Backends queue device notices here (from any thread)...
void DVFWPostNotification(DVFWRef ref, int32_t event, uint32_t word = 0);
// ...and the interface thread delivers them to the registered procedures.
void DVFWDispatchNotifications();
size_t DVFWPendingNotifications();
// Called after a notice is queued, so an event loop can wake and dispatch.
void DVFWSetWakeHook(std::function<void()> hook);
