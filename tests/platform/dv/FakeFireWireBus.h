#pragma once
// A FireWire bus in memory behind the function table the FireWire backend
// calls: ports, each with the computer's node and devices (GUIDs, an AV/C
// tape recorder subunit or not), bus resets that renumber the nodes, FCP
// answers, plug connections and isochronous packets sent by a device on its
// connected channel to the handles receiving it.
//
// Like the real stack, a handle is pumped by whoever owns it: events wait
// in its queue (its descriptor readable) until raw1394_loop_iterate hands
// them to the handle's callbacks. A transaction on a handle whose generation
// is older than its bus's fails; a connection lapses at a bus reset until it
// is made again with iec61883_cmp_reconnect.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "dv/firewire/FireWireLibraries.h"

namespace fakefw {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kComputerGuid = 0x0000'0001'0000'0001ull;

struct FcpCommand {
  int port;
  uint64_t guid;  // of the node that received it
  Bytes bytes;
};

class FakeFireWireBus {
 public:
  FakeFireWireBus();  // one at a time: the functions reach it through a global
  ~FakeFireWireBus();
  const dv::firewire::FireWireFunctions* Functions() const { return &functions_; }

  // A port whose bus holds the computer alone; its index.
  int AddPort();
  // Devices come and go with a bus reset.
  void Attach(int port, uint64_t guid, bool tape = true);
  void Detach(uint64_t guid);
  // The device takes AV/C commands and never answers them.
  void Silence(uint64_t guid);
  // A bus reset on the port: the nodes are numbered afresh (the last one
  // becomes the first), every connection on it lapses.
  void Reset(int port);
  // The next time a device on the port is asked for its subunits, the bus
  // is reset first (another device plugged in at that moment).
  void ResetDuringNextLook(int port);
  // The `nth` handle made on the port from now on is made just after a bus
  // reset there (the bus reset again while a caller went on with what it
  // read before).
  void ResetAtHandle(int port, int nth);
  // Connections are not restored after a reset (the device refuses).
  void RefuseReconnects() { refuseReconnects_ = true; }
  // The device's node id now (0 when it is not on any bus).
  nodeid_t NodeOf(uint64_t guid) const;

  // The device sends these packets on the channel of its live output
  // connection; true once every handle receiving that channel on its port
  // has taken them (false when no live connection or nobody received them).
  bool Send(uint64_t guid, const std::vector<Bytes>& packets);

  // The device takes `cycles` packets from the computer's transmission on
  // the channel of its live input connection (empty when there is none).
  // The transmission is told the bus cycle of each packet: the cycles run on
  // from kFirstBusCycle over every Pull, wrapping at 8000.
  std::vector<Bytes> Pull(uint64_t guid, size_t cycles);
  static constexpr unsigned kFirstBusCycle = 7990;

  std::vector<FcpCommand> FcpLog() const;
  // Connections made, restored after a reset, and broken.
  int Connects() const;
  int Reconnects() const;
  // How many times devices were asked for their subunits between the last
  // reset and the last connection restored.
  int LooksBeforeLastReconnect() const;
  int Disconnects() const;
  // Whether a connection to or from the device is live.
  bool ConnectionLive(uint64_t guid) const;
  int Connections() const;
  // Handles made and not destroyed; isochronous contexts still running.
  int OpenHandles() const;
  int RunningIso() const;

  // Waits, with a generous limit, until `ready` (called without the bus's
  // lock) answers true; rechecked whenever the bus is used.
  bool WaitFor(const std::function<bool()>& ready,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

  struct Handle;
  struct Node {
    uint64_t guid;
    bool tape;
    bool answers = true;  // to AV/C commands
  };
  struct Port {
    std::vector<Node> nodes;  // index = physical id; nodes[0] the computer at first
    unsigned generation = 1;
    int nextChannel = 0;
  };
  struct Connection {
    int port;
    uint64_t output, input;  // GUIDs
    int channel;
    bool live;
  };

  // The functions' side.
  Handle* NewHandle(int port);
  void Destroy(Handle* h);
  int SetPort(Handle* h, int port);
  int PortInfo(raw1394_portinfo* info, int max) const;
  int NodeCount(Handle* h) const;
  nodeid_t LocalId(Handle* h) const;
  int Write(Handle* h, nodeid_t node, nodeaddr_t address, size_t length, const quadlet_t* data);
  int SubunitType(Handle* h, nodeid_t node, int type);
  uint64_t Guid(Handle* h, nodeid_t node) const;
  int Connect(Handle* h, nodeid_t output, int* oplug, nodeid_t input, int* iplug, int* bandwidth);
  int Reconnect(Handle* h, nodeid_t output, int* oplug, nodeid_t input, int* iplug, int* bandwidth,
                int channel);
  int Disconnect(Handle* h, nodeid_t output, nodeid_t input, int channel);
  int LoopIterate(Handle* h);
  std::mutex& Lock() const { return lock_; }
  void Changed() { changed_.notify_all(); }

 private:
  const Node* NodeAt(int port, nodeid_t node) const;
  bool Current(const Handle* h) const;
  void Queue(Handle* h, std::function<void(Handle*)> event);
  void ResetLocked(int port);

  mutable std::mutex lock_;
  unsigned busCycle_ = kFirstBusCycle;  // of the next packet pulled
  std::condition_variable changed_;
  dv::firewire::FireWireFunctions functions_;
  std::vector<Port> ports_;
  std::vector<std::unique_ptr<Handle>> handles_;
  std::vector<Connection> connections_;
  std::vector<FcpCommand> fcp_;
  int connects_ = 0, reconnects_ = 0, disconnects_ = 0;
  bool refuseReconnects_ = false;
  int looks_ = 0, looksBeforeReconnect_ = -1;
  int resetDuringLook_ = -1;
  int resetAtHandlePort_ = -1, resetAtHandleCount_ = 0;
};

// The answer a deck gives: ACCEPTED to a control command, STABLE to a
// status one, the command's bytes otherwise as they were.
Bytes DeckAnswer(const Bytes& command);

}  // namespace fakefw
