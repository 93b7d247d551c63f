#include "dv/firewire/FireWireBackend.h"

#include <libraw1394/csr.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "dv/CipStream.h"

namespace dv::firewire {

namespace {

constexpr int kMaxPorts = 16;
constexpr int kPollMs = 50;  // how soon a thread notices it should end
constexpr nodeid_t kLocalBus = 0xFFC0;
// The channel devices broadcast on when no point-to-point connection is made.
constexpr int kBroadcastChannel = 63;
constexpr unsigned kIsoBufferPackets = 1000;  // an eighth of a second of cycles
constexpr unsigned char kCipTag = 1;          // isochronous packets that carry a CIP header

}  // namespace

struct FireWireBackend::Stream {
  const FireWireFunctions* f = nullptr;
  raw1394handle_t handle = nullptr;
  std::mutex* lock = nullptr;
  IsoRing::Set* set = nullptr;
  nodeid_t output = 0, input = 0;
  int oplug = -1, iplug = -1, bandwidth = 0, channel = -1;
  bool connected = false;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::optional<CipAssembler> assembler;
  std::optional<CipPacketizer> packetizer;

  static Stream* Of(raw1394handle_t h, const FireWireFunctions* f) {
    return static_cast<Stream*>(f->raw1394_get_userdata(h));
  }
};

namespace {

const FireWireFunctions* gFunctions = nullptr;  // for the library's callbacks

raw1394_iso_disposition OnReceive(raw1394handle_t h, unsigned char* data, unsigned int len,
                                  unsigned char, unsigned char, unsigned char, unsigned int,
                                  unsigned int) {
  auto* s = static_cast<FireWireBackend::Stream*>(gFunctions->raw1394_get_userdata(h));
  std::lock_guard<std::mutex> guard(*s->lock);
  if (s->set->running) s->assembler->Packet(data, len);
  return RAW1394_ISO_OK;
}

raw1394_iso_disposition OnTransmit(raw1394handle_t h, unsigned char* data, unsigned int* len,
                                   unsigned char* tag, unsigned char* sy, int, unsigned int) {
  auto* s = static_cast<FireWireBackend::Stream*>(gFunctions->raw1394_get_userdata(h));
  std::lock_guard<std::mutex> guard(*s->lock);
  *len = unsigned(s->packetizer->Next(data));
  *tag = kCipTag;
  *sy = 0;
  return RAW1394_ISO_OK;
}

int OnStreamBusReset(raw1394handle_t h, unsigned int generation) {
  gFunctions->raw1394_update_generation(h, generation);
  auto* s = static_cast<FireWireBackend::Stream*>(gFunctions->raw1394_get_userdata(h));
  std::lock_guard<std::mutex> guard(*s->lock);
  if (s->assembler) s->assembler->BusReset();
  return 0;
}

// Waits on a handle and dispatches its events until `stop`.
void Pump(const FireWireFunctions* f, raw1394handle_t h, std::mutex* handleLock,
          const std::atomic<bool>& stop, const std::function<void()>& after = {}) {
  pollfd p{f->raw1394_get_fd(h), POLLIN | POLLPRI, 0};
  while (!stop.load()) {
    p.revents = 0;
    const int ready = poll(&p, 1, kPollMs);
    if (ready > 0 && (p.revents & (POLLIN | POLLPRI))) {
      if (handleLock) {
        // A call may have taken the event while this thread waited for the
        // lock (a write waits on the handle for its own answer): iterating
        // with nothing to read would block, holding the lock.
        std::lock_guard<std::mutex> guard(*handleLock);
        pollfd again{p.fd, p.events, 0};
        if (poll(&again, 1, 0) > 0) f->raw1394_loop_iterate(h);
      } else {
        f->raw1394_loop_iterate(h);
      }
    }
    if (after) after();
  }
}

}  // namespace

FireWireBackend::FireWireBackend() = default;

FireWireBackend::~FireWireBackend() { Terminate(); }

DVFWErr FireWireBackend::Init() {
  failure_.clear();
  f_ = LoadFireWireLibraries(&failure_);
  if (!f_) {
    std::fprintf(stderr, "FireWire DV devices cannot be used: %s\n", failure_.c_str());
    return kDVFWNotInstalled;
  }
  gFunctions = f_;
  bus_ = f_->raw1394_new_handle();
  if (!bus_) {
    failure_ = "the FireWire stack cannot be opened (no /dev/fw* the program may use)";
    return kDVFWNotInstalled;
  }
  raw1394_portinfo ports[kMaxPorts];
  const int count = f_->raw1394_get_port_info(bus_, ports, kMaxPorts);
  // The first port's bus only.
  if (count <= 0 || f_->raw1394_set_port(bus_, port_) != 0) {
    failure_ = "this machine has no FireWire port";
    f_->raw1394_destroy_handle(bus_);
    bus_ = nullptr;
    return kDVFWNotInstalled;
  }
  f_->raw1394_set_userdata(bus_, this);
  f_->raw1394_set_bus_reset_handler(bus_, &FireWireBackend::OnBusReset);
  f_->raw1394_set_fcp_handler(bus_, &FireWireBackend::OnFcp);
  f_->raw1394_busreset_notify(bus_, RAW1394_NOTIFY_ON);
  if (f_->raw1394_start_fcp_listen(bus_) != 0) {
    failure_ = "the FireWire stack refused to pass on AV/C responses";
    f_->raw1394_destroy_handle(bus_);
    bus_ = nullptr;
    return kDVFWNotInstalled;
  }
  Rescan(false);
  stop_ = false;
  busThread_ = std::thread([this] { BusThread(); });
  return kDVFWNoErr;
}

void FireWireBackend::Terminate() {
  for (auto& [ref, s] : sessions_) {
    std::vector<uint32_t> sets;
    for (auto& [set, stream] : s->streams) sets.push_back(set);
    for (uint32_t set : sets) StopStream(*s, set);
  }
  sessions_.clear();
  stop_ = true;
  if (busThread_.joinable()) busThread_.join();
  if (bus_) {
    f_->raw1394_stop_fcp_listen(bus_);
    f_->raw1394_destroy_handle(bus_);
    bus_ = nullptr;
  }
  std::lock_guard<std::mutex> guard(devicesLock_);
  for (Device& d : devices_) d.present = false;
}

int FireWireBackend::OnBusReset(raw1394handle_t h, unsigned int generation) {
  gFunctions->raw1394_update_generation(h, generation);
  static_cast<FireWireBackend*>(gFunctions->raw1394_get_userdata(h))->reset_ = true;
  return 0;
}

int FireWireBackend::OnFcp(raw1394handle_t h, nodeid_t node, int response, size_t length,
                           unsigned char* data) {
  if (response) {
    static_cast<FireWireBackend*>(gFunctions->raw1394_get_userdata(h))
        ->fcp_.Offer(node, data, length);
  }
  return 0;
}

void FireWireBackend::BusThread() {
  Pump(f_, bus_, &busLock_, stop_, [this] {
    if (reset_.exchange(false)) Rescan(true);
  });
}

std::vector<std::pair<uint64_t, nodeid_t>> FireWireBackend::FindDevices() {
  std::vector<std::pair<uint64_t, nodeid_t>> found;
  // A handle of its own: reading config ROMs and asking for subunits runs
  // transactions that wait on the handle they were sent from.
  raw1394handle_t h = f_->raw1394_new_handle();
  if (!h) return found;
  if (f_->raw1394_set_port(h, port_) == 0) {
    const int nodes = f_->raw1394_get_nodecount(h);
    const nodeid_t local = f_->raw1394_get_local_id(h);
    for (int i = 0; i < nodes; ++i) {
      const nodeid_t node = nodeid_t(kLocalBus | i);
      if (node == local) continue;
      if (f_->avc1394_check_subunit_type(h, node, AVC1394_SUBUNIT_TYPE_VCR) != 1) continue;
      const uint64_t guid = f_->rom1394_get_guid(h, node);
      if (guid != 0) found.emplace_back(guid, node);
    }
  }
  f_->raw1394_destroy_handle(h);
  return found;
}

void FireWireBackend::Rescan(bool post) {
  const auto found = FindDevices();
  std::vector<std::pair<DVFWRef, int32_t>> notices;
  {
    std::lock_guard<std::mutex> guard(devicesLock_);
    for (Device& d : devices_) {
      auto it = std::find_if(found.begin(), found.end(),
                             [&](const auto& g) { return g.first == d.guid; });
      const bool here = it != found.end();
      if (here) d.node = it->second;
      if (here != d.present)
        notices.emplace_back(d.ref, here ? kDVFWDeviceArrived : kDVFWDeviceRemoved);
      d.present = here;
    }
    for (const auto& device : found) {
      const uint64_t guid = device.first;
      const bool known = std::any_of(devices_.begin(), devices_.end(),
                                     [&](const Device& d) { return d.guid == guid; });
      if (known) continue;
      devices_.push_back({guid, nextRef_++, device.second, true});
      notices.emplace_back(devices_.back().ref, kDVFWDeviceArrived);
    }
  }
  if (post) {
    for (const auto& [ref, event] : notices) DVFWPostNotification(ref, event);
  }
}

bool FireWireBackend::NodeOf(DVFWRef ref, nodeid_t* node) {
  std::lock_guard<std::mutex> guard(devicesLock_);
  for (const Device& d : devices_) {
    if (d.ref == ref && d.present) {
      *node = d.node;
      return true;
    }
  }
  return false;
}

DVFWErr FireWireBackend::FillInRefList(DVFWRefList* list) {
  std::lock_guard<std::mutex> guard(devicesLock_);
  list->count = 0;
  for (const Device& d : devices_) {
    if (!d.present) continue;
    if (list->count < list->capacity) list->refs[list->count] = d.ref;
    ++list->count;  // all of them, even beyond the list's capacity
  }
  return kDVFWNoErr;
}

DVFWErr FireWireBackend::StartSession(DVFWRef ref) {
  nodeid_t node = 0;
  if (!NodeOf(ref, &node)) return kDVFWBadSession;
  auto& s = sessions_[ref];
  if (!s) s = std::make_unique<Session>();
  ++s->count;
  return kDVFWNoErr;
}

DVFWErr FireWireBackend::TerminateSession(DVFWRef session) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return kDVFWBadSession;
  if (--it->second->count > 0) return kDVFWNoErr;
  Session& s = *it->second;
  std::vector<uint32_t> sets;
  for (auto& [set, stream] : s.streams) sets.push_back(set);
  for (uint32_t set : sets) StopStream(s, set);
  sessions_.erase(it);
  return kDVFWNoErr;
}

FireWireBackend::Session* FireWireBackend::Find(DVFWRef session, DVFWErr* err) {
  nodeid_t node = 0;
  auto it = sessions_.find(session);
  if (it == sessions_.end() || !NodeOf(session, &node)) {
    *err = kDVFWBadSession;
    return nullptr;
  }
  return it->second.get();
}

DVFWErr FireWireBackend::Fcp(uint8_t* frame, uint32_t length, DVFWRef session) {
  DVFWErr err = kDVFWNoErr;
  if (!Find(session, &err)) return err;
  nodeid_t node = 0;
  if (!NodeOf(session, &node)) return kDVFWBadSession;
  fcp_.Begin(node, frame, length);
  int written;
  {
    std::lock_guard<std::mutex> guard(busLock_);
    // The frame goes out as it stands: its bytes are already in bus order.
    written = f_->raw1394_write(bus_, node, CSR_REGISTER_BASE + CSR_FCP_COMMAND, length,
                                reinterpret_cast<quadlet_t*>(frame));
  }
  if (written != 0) {
    fcp_.Cancel();
    // The node went away or the bus was reset under the write.
    return NodeOf(session, &node) ? DVFWErr(kDVFWFcpTimeout) : DVFWErr(kDVFWBadSession);
  }
  return fcp_.Wait(frame, length);
}

DVFWErr FireWireBackend::FlushGRF(DVFWRef session) {
  DVFWErr err = kDVFWNoErr;
  if (!Find(session, &err)) return err;
  fcp_.Cancel();
  return kDVFWNoErr;
}

DVFWRingBackend::RingAccess FireWireBackend::Ring(DVFWRef session, DVFWErr* err) {
  Session* s = Find(session, err);
  if (!s) return {};
  *err = kDVFWNoErr;
  RingAccess access;
  access.lock = std::unique_lock<std::mutex>(s->lock);
  access.ring = &s->ring;
  return access;
}

void FireWireBackend::TransferEnding(DVFWRef session, uint32_t set, Transfer) {
  DVFWErr err = kDVFWNoErr;
  if (Session* s = Find(session, &err)) StopStream(*s, set);
}

DVFWErr FireWireBackend::TransferChanged(DVFWRef session, uint32_t set, Transfer what,
                                         DVFWErr result) {
  if (what != Transfer::Start || result != kDVFWNoErr) return result;
  DVFWErr err = kDVFWNoErr;
  Session* s = Find(session, &err);
  nodeid_t node = 0;
  if (!s || !NodeOf(session, &node)) return kDVFWBadSession;
  if (s->streams.count(set)) return kDVFWNoErr;
  const DVFWErr started = StartStream(*s, set, node);
  if (started != kDVFWNoErr) {
    std::lock_guard<std::mutex> guard(s->lock);
    s->ring.Stop(set);
  }
  return started;
}

DVFWErr FireWireBackend::StartStream(Session& s, uint32_t set, nodeid_t node) {
  IsoRing::Set* ring = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ring = s.ring.Find(set);
  }
  if (!ring || ring->direction < 0) return kDVFWBadSetOrToken;
  const bool receive = ring->direction == kDVFWReceive;
  auto stream = std::make_unique<Stream>();
  stream->f = f_;
  stream->lock = &s.lock;
  stream->set = ring;
  stream->handle = f_->raw1394_new_handle();
  if (!stream->handle) return kDVFWNotInstalled;
  if (f_->raw1394_set_port(stream->handle, port_) != 0) {
    f_->raw1394_destroy_handle(stream->handle);
    return kDVFWBadSession;
  }
  f_->raw1394_set_userdata(stream->handle, stream.get());
  f_->raw1394_set_bus_reset_handler(stream->handle, &OnStreamBusReset);
  const nodeid_t local = f_->raw1394_get_local_id(stream->handle);
  stream->output = receive ? node : local;
  stream->input = receive ? local : node;
  stream->channel = f_->iec61883_cmp_connect(stream->handle, stream->output, &stream->oplug,
                                             stream->input, &stream->iplug, &stream->bandwidth);
  stream->connected = stream->channel >= 0;
  // A device that offers no plugs still sends (and listens) on the broadcast channel.
  if (!stream->connected) stream->channel = kBroadcastChannel;
  int started;
  if (receive) {
    stream->assembler.emplace(*ring);
    started = f_->raw1394_iso_recv_init(stream->handle, &OnReceive, kIsoBufferPackets,
                                        unsigned(kMaxDvPacketSize), uint8_t(stream->channel),
                                        RAW1394_DMA_PACKET_PER_BUFFER, -1);
    if (started == 0) started = f_->raw1394_iso_recv_start(stream->handle, -1, -1, 0);
  } else {
    stream->packetizer.emplace(*ring, uint8_t(local & 0x3F));
    started = f_->raw1394_iso_xmit_init(stream->handle, &OnTransmit, kIsoBufferPackets,
                                        unsigned(kMaxDvPacketSize), uint8_t(stream->channel),
                                        RAW1394_ISO_SPEED_100, -1);
    if (started == 0) started = f_->raw1394_iso_xmit_start(stream->handle, -1, -1);
  }
  Stream* raw = stream.get();
  s.streams[set] = std::move(stream);
  if (started != 0) {
    StopStream(s, set);
    return kDVFWRegionError;
  }
  raw->thread = std::thread([raw] { Pump(raw->f, raw->handle, nullptr, raw->stop); });
  return kDVFWNoErr;
}

void FireWireBackend::StopStream(Session& s, uint32_t set) {
  auto it = s.streams.find(set);
  if (it == s.streams.end()) return;
  Stream& st = *it->second;
  st.stop = true;
  if (st.thread.joinable()) st.thread.join();
  f_->raw1394_iso_stop(st.handle);
  f_->raw1394_iso_shutdown(st.handle);
  if (st.connected) {
    f_->iec61883_cmp_disconnect(st.handle, st.output, st.oplug, st.input, st.iplug,
                                unsigned(st.channel), unsigned(st.bandwidth));
  }
  f_->raw1394_destroy_handle(st.handle);
  s.streams.erase(it);
}

}  // namespace dv::firewire
