#pragma once
// The driver calls over the machine's FireWire bus: the tape decks and
// camcorders on it (nodes with an AV/C tape recorder subunit), known by
// their GUIDs so that a device keeps its reference across bus resets and
// replugging; AV/C commands over FCP; DV received and sent isochronously
// through the packet layer (dv/CipStream.h) into the frame regions of the
// session's ring.
//
// Threads: the calls come from the interface thread. A bus thread waits on
// the bus handle for bus resets (after which it looks for devices that came
// or went and posts the notices) and FCP responses. Each running transfer
// has a thread of its own on an isochronous handle; it reaches the ring
// only under the session's lock, as do the calls that touch the ring.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dv/DVFW.h"
#include "dv/DVFWRingBackend.h"
#include "dv/IsoRing.h"
#include "dv/firewire/FcpExchange.h"
#include "dv/firewire/FireWireLibraries.h"

namespace dv::firewire {

class FireWireBackend final : public DVFWRingBackend {
 public:
  FireWireBackend();
  ~FireWireBackend() override;

  DVFWBackendKind Kind() const override { return DVFWBackendKind::FireWire; }
  // Why the last Init failed ("" after a good one).
  const std::string& InitFailure() const { return failure_; }

  DVFWErr Init() override;
  void Terminate() override;
  DVFWErr FillInRefList(DVFWRefList* list) override;
  DVFWErr StartSession(DVFWRef ref) override;
  DVFWErr TerminateSession(DVFWRef session) override;
  DVFWErr Fcp(uint8_t* frame, uint32_t length, DVFWRef session) override;
  DVFWErr FlushGRF(DVFWRef session) override;

  // One running transfer (the library's callbacks reach it through its handle).
  struct Stream;

 private:
  struct Device {
    uint64_t guid = 0;
    DVFWRef ref = 0;
    nodeid_t node = 0;
    bool present = false;
  };
  struct Session {
    int count = 0;
    std::mutex lock;  // the ring, between the calls and the transfer threads
    IsoRing ring;
    std::map<uint32_t, std::unique_ptr<Stream>> streams;  // by set
  };

  static int OnBusReset(raw1394handle_t handle, unsigned int generation);
  static int OnFcp(raw1394handle_t handle, nodeid_t node, int response, size_t length,
                   unsigned char* data);
  void BusThread();
  // The AV/C tape devices on the bus now: (GUID, node).
  std::vector<std::pair<uint64_t, nodeid_t>> FindDevices();
  // Brings the device list up to the bus, posting arrivals and removals.
  void Rescan(bool post);
  bool NodeOf(DVFWRef ref, nodeid_t* node);
  Session* Find(DVFWRef session, DVFWErr* err);
  // The session's ring under its lock; its streams stop before their sets
  // do and start after them.
  RingAccess Ring(DVFWRef session, DVFWErr* err) override;
  void TransferEnding(DVFWRef session, uint32_t set, Transfer what) override;
  DVFWErr TransferChanged(DVFWRef session, uint32_t set, Transfer what, DVFWErr result) override;
  DVFWErr StartStream(Session& s, uint32_t set, nodeid_t node);
  void StopStream(Session& s, uint32_t set);

  const FireWireFunctions* f_ = nullptr;
  std::string failure_;
  int port_ = 0;
  raw1394handle_t bus_ = nullptr;
  std::mutex busLock_;  // the bus handle is used by the bus thread and the calls
  std::thread busThread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> reset_{false};
  FcpExchange fcp_;

  std::mutex devicesLock_;
  std::vector<Device> devices_;
  DVFWRef nextRef_ = 1;
  std::map<DVFWRef, std::unique_ptr<Session>> sessions_;
};

}  // namespace dv::firewire
