#pragma once
// The driver calls over the machine's FireWire bus: the tape decks and
// camcorders on it (nodes with an AV/C tape recorder subunit), known by
// their GUIDs so that a device keeps its reference across bus resets and
// replugging; AV/C commands over FCP; DV received and sent isochronously
// through the packet layer (dv/CipStream.h) into the frame regions of the
// session's ring.
//
// Every FireWire port (card) of the machine is a bus of its own; the
// devices of all of them are listed. After a bus reset the device list is
// brought up to the bus (node ids may change: a device is known by its
// GUID), and the plug connections of running transfers are restored for the
// devices' new node ids. A device that goes away ends its session: its
// transfers stop, the session's calls answer kDVFWBadSession, and the
// removal notice is posted. The same device coming back keeps its reference
// and may start a new session.
//
// Threads: the calls come from the interface thread. A bus thread waits on
// the ports' bus handles for bus resets (after which it looks for devices
// that came or went, ends the sessions of those gone, reconnects running
// transfers and posts the notices) and FCP responses. Each running transfer
// has a thread of its own on an isochronous handle; it reaches the ring only
// under the session's lock, as do the calls that touch the ring.
#include <atomic>
#include <condition_variable>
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
  // Over the machine's libraries, loaded at Init.
  FireWireBackend();
  // Over the given functions (which outlive the backend) instead.
  explicit FireWireBackend(const FireWireFunctions* functions);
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
  class Waker;

 private:
  // One port's bus.
  struct Port {
    FireWireBackend* backend = nullptr;
    int index = 0;
    raw1394handle_t handle = nullptr;
    std::mutex lock;  // the handle, between the bus thread and the calls
    FcpExchange fcp;
    std::atomic<bool> reset{false};
    // The generation of the last bus reset seen, and of the last one the
    // device list was brought up to (under devicesLock_).
    unsigned seen = 0, scanned = 0;
  };
  struct Device {
    uint64_t guid = 0;
    DVFWRef ref = 0;
    int port = 0;  // in ports_
    nodeid_t node = 0;
    bool present = false;
  };
  struct Found {
    uint64_t guid;
    int port;  // in ports_
    nodeid_t node;
  };
  struct Session {
    int count = 0;
    // The streams, between the calls and the bus thread (which reconnects
    // them after a reset and stops them when the device goes).
    std::mutex control;
    std::mutex lock;     // the ring, between the calls and the transfer threads
    bool ended = false;  // the device went away (under both locks)
    IsoRing ring;
    std::map<uint32_t, std::unique_ptr<Stream>> streams;  // by set
  };

  static int OnBusReset(raw1394handle_t handle, unsigned int generation);
  static int OnFcp(raw1394handle_t handle, nodeid_t node, int response, size_t length,
                   unsigned char* data);
  void BusThread();
  void ClosePorts();
  // The AV/C tape devices on every port now; `complete[port]` false when
  // the port's bus was reset during the look (what was found there may be
  // wrong, and the reset will bring another look); `generations[port]` the
  // bus generation the port's nodes were read in.
  std::vector<Found> FindDevices(std::vector<bool>* complete, std::vector<unsigned>* generations);
  // Brings the device list up to the buses: ends the sessions of devices
  // gone, reconnects the running transfers of those still here and (when
  // `post`) posts arrivals and removals.
  void Rescan(bool post);
  // The running transfers' connections made again after a reset, their
  // devices found by their GUIDs alone; the sessions restored.
  std::vector<DVFWRef> RestoreConnections();
  // The device's port and node id, once the device list has caught up with
  // the last bus reset seen, and the bus generation that node id holds in
  // (a transaction in any other would reach whichever node has it now).
  bool Locate(DVFWRef ref, Port** port, nodeid_t* node, unsigned* generation = nullptr);
  // Waits (a while) until the device list holds for a generation after `generation`.
  bool WaitForRescan(Port& port, unsigned generation);
  std::shared_ptr<Session> Find(DVFWRef session, DVFWErr* err);
  // The session's ring under its lock; its streams stop before their sets
  // do and start after them.
  RingAccess Ring(DVFWRef session, DVFWErr* err) override;
  void TransferEnding(DVFWRef session, uint32_t set, Transfer what) override;
  DVFWErr TransferChanged(DVFWRef session, uint32_t set, Transfer what, DVFWErr result) override;
  // These three with the session's control lock held.
  // kDVFWBusy when the bus was reset after `generation`.
  DVFWErr StartStream(Session& s, uint32_t set, Port& port, nodeid_t node, unsigned generation);
  void StopStream(Session& s, uint32_t set);
  // The connections made again to `node`, read in bus generation
  // `generation`; false when the bus has moved on since (what is left is
  // for the look after that reset, and is not reported lost).
  bool Reconnect(Session& s, Port& port, nodeid_t node, unsigned generation);
  // The device went away: its session's transfers stop and its calls fail.
  void EndSession(DVFWRef ref);

  const FireWireFunctions* given_ = nullptr;
  const FireWireFunctions* f_ = nullptr;
  std::string failure_;
  std::vector<std::unique_ptr<Port>> ports_;
  std::thread busThread_;
  std::unique_ptr<Waker> busWake_;
  std::atomic<bool> stop_{false};

  std::mutex devicesLock_;
  std::condition_variable scannedChanged_;
  std::vector<Device> devices_;
  DVFWRef nextRef_ = 1;
  std::mutex sessionsLock_;
  std::map<DVFWRef, std::shared_ptr<Session>> sessions_;
  // The sessions of devices that went away: the library may read their
  // shared records until it hears of the removal, so they stay until the
  // driver ends.
  std::vector<std::shared_ptr<Session>> retired_;
};

}  // namespace dv::firewire
