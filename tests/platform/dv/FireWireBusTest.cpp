// The FireWire backend over a bus in memory (FakeFireWireBus.h): every
// port's devices, bus resets that renumber the nodes, a device that goes
// away in the middle of a receive, and deck commands after a reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakeFireWireBus.h"
#include "dv/CipStream.h"
#include "dv/DVFW.h"
#include "dv/DifLayout.h"
#include "dv/firewire/FireWireBackend.h"
#include "support/FileBytes.h"
#include "support/MakeMedia.h"
#include "support/TempFolder.h"

namespace {

using fakefw::FakeFireWireBus;
using FrameBytes = std::vector<uint8_t>;

constexpr uint64_t kDeckA = 0x0080'88AA'0000'0001ull;
constexpr uint64_t kDeckB = 0x0080'88BB'0000'0002ull;
constexpr uint64_t kDisk = 0x0050'77CC'0000'0003ull;  // no tape subunit: not a DV device

// Six frames of a 29.97 DV stream as ffmpeg writes it, made once.
const std::vector<FrameBytes>& NtscFrames() {
  static std::vector<FrameBytes> frames;
  if (frames.empty()) {
    testsupport::TempFolder folder("fwbus");
    const std::string path = folder / "source.dv";
    std::string said;
    EXPECT_TRUE(testsupport::MakeMedia(
        path, testsupport::DVStream(testsupport::kNTSC).Seconds("0.25"), &said))
        << said;
    const FrameBytes bytes = testsupport::ReadFileBytes(path);
    const size_t size = dv::FrameSize(false);
    for (size_t at = 0; at + size <= bytes.size() && frames.size() < 6; at += size)
      frames.emplace_back(bytes.begin() + std::ptrdiff_t(at),
                          bytes.begin() + std::ptrdiff_t(at + size));
    EXPECT_EQ(frames.size(), 6u);
  }
  return frames;
}

// The packets of every bus cycle a device sends the frames in, and for each
// frame the index of the packet that starts it.
struct Stream {
  std::vector<FrameBytes> packets;
  std::vector<size_t> frameStarts;
  std::vector<FrameBytes> Slice(size_t from, size_t to) const {
    return {packets.begin() + std::ptrdiff_t(from), packets.begin() + std::ptrdiff_t(to)};
  }
};

Stream PacketsOf(const std::vector<FrameBytes>& frames) {
  size_t next = 0;
  dv::CipPacketizer packetizer(false, 2, [&]() -> const uint8_t* {
    return next < frames.size() ? frames[next++].data() : nullptr;
  });
  Stream s;
  const uint32_t perFrame = dv::DataBlocksPerFrame(false);
  uint32_t blocks = 0;
  while (blocks < perFrame * frames.size()) {
    FrameBytes packet(dv::kMaxDvPacketSize);
    packet.resize(packetizer.Next(packet.data()));
    if (packet.size() > dv::kCipHeaderSize) {
      if (blocks % perFrame == 0) s.frameStarts.push_back(s.packets.size());
      ++blocks;
    }
    s.packets.push_back(std::move(packet));
  }
  return s;
}

// The driver over a fake bus; on the way out the backend must have given
// back every handle it opened.
struct FakeBusDriver {
  FakeFireWireBus bus;
  std::vector<std::pair<DVFWRef, int32_t>> notices;

  explicit FakeBusDriver(int ports) {
    for (int i = 0; i < ports; ++i) bus.AddPort();
  }
  ~FakeBusDriver() {
    DVFWInstallBackend(nullptr);
    EXPECT_EQ(bus.OpenHandles(), 0);
    EXPECT_EQ(bus.RunningIso(), 0);
  }
  void Start() {
    DVFWInstallBackend(std::make_unique<dv::firewire::FireWireBackend>(bus.Functions()));
    ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
    ASSERT_EQ(RegisterDVFWNotifyProc(&Record, this), kDVFWNoErr);
  }
  static DVFWErr Record(DVFWRef ref, int32_t event, uint32_t, void* self) {
    static_cast<FakeBusDriver*>(self)->notices.emplace_back(ref, event);
    return kDVFWNoErr;
  }
  // The devices listed now (the bus thread may add one between two looks).
  std::vector<DVFWRef> Refs() {
    std::vector<uint32_t> storage(2 + 8);
    auto* list = reinterpret_cast<DVFWRefList*>(storage.data());
    list->capacity = 8;
    EXPECT_EQ(FillInDVFWDrvrRefNumList(list), kDVFWNoErr);
    EXPECT_LE(list->count, list->capacity);
    return {list->refs, list->refs + std::min(list->count, list->capacity)};
  }
  bool WaitForNotice(DVFWRef ref, int32_t event) {
    return bus.WaitFor([&] {
      DVFWDispatchNotifications();
      return std::find(notices.begin(), notices.end(), std::make_pair(ref, event)) != notices.end();
    });
  }
  bool WaitForDevices(size_t count) {
    return bus.WaitFor([&] { return Refs().size() == count; });
  }
};

// A receive set of four frame regions on the session.
struct Receive {
  std::vector<FrameBytes> regions = std::vector<FrameBytes>(4, FrameBytes(dv::FrameSize(false)));
  uint32_t set = 0;
  DVFWSharedDMA* shared = nullptr;
  DVFWRef session;

  explicit Receive(DVFWRef s) : session(s) {
    for (FrameBytes& r : regions)
      EXPECT_EQ(SetupDVFWIsoBuffer(r.data(), uint32_t(r.size()), 0, s), kDVFWNoErr);
    EXPECT_EQ(NewDVFWIsoSet(0, &set, s), kDVFWNoErr);
    EXPECT_EQ(GetDVFWSharedDMAData(set, &shared, s), kDVFWNoErr);
    EXPECT_EQ(SetupDVFWForXfer(set, kDVFWReceive, s), kDVFWNoErr);
    EXPECT_EQ(StartDVFWDMA(set, s), kDVFWNoErr);
  }
  // The frames filled so far, taken out and put back.
  std::vector<FrameBytes> Take() {
    std::vector<FrameBytes> taken;
    for (;;) {
      uint32_t token = 0, length = 0, sequence = 0;
      void* frame = nullptr;
      EXPECT_EQ(GetDVFWDMABufferOut(set, &token, &frame, &length, &sequence, session), kDVFWNoErr);
      if (token == 0) return taken;
      const auto* bytes = static_cast<const uint8_t*>(frame);
      taken.emplace_back(bytes, bytes + length);
      EXPECT_EQ(PutDVFWDMABufferIn(set, token, session), kDVFWNoErr);
    }
  }
};

// Frames compared by their bytes, naming the first that differs.
void ExpectFrames(const std::vector<FrameBytes>& got, const std::vector<FrameBytes>& want,
                  size_t first, const char* when) {
  ASSERT_EQ(got.size(), want.size() - first) << when;
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(got[i] == want[first + i]) << when << ": frame " << first + i << " differs";
}

TEST(FireWireBus, TheDecksOfEveryPortAreListedAndCommandsReachThemAcrossResets) {
  FakeBusDriver d(2);
  d.bus.Attach(0, kDeckA);
  d.bus.Attach(1, kDisk, false);
  d.bus.Attach(1, kDeckB);
  d.Start();
  const std::vector<DVFWRef> refs = d.Refs();
  ASSERT_EQ(refs.size(), 2u) << "both cards' decks, not the disk";
  // Which ref is which deck: the first command each gets tells.
  std::map<uint64_t, DVFWRef> refOf;
  for (DVFWRef ref : refs) {
    ASSERT_EQ(StartDVFWSession(ref), kDVFWNoErr);
    uint8_t status[4] = {0x01, 0x20, 0xD0, 0x7F};
    ASSERT_EQ(DoDVFWFCP(status, 4, 0, ref), kDVFWNoErr);
    EXPECT_EQ(status[0], 0x0C) << "the deck's own answer";
    refOf[d.bus.FcpLog().back().guid] = ref;
  }
  ASSERT_EQ(refOf.size(), 2u);
  // Resets renumber the nodes (the computer's too); at once after each, a
  // command still reaches the deck it was meant for, and the refs stand.
  for (int round = 0; round < 3; ++round) {
    for (const auto& [port, guid] : {std::pair{0, kDeckA}, std::pair{1, kDeckB}}) {
      const DVFWRef ref = refOf.at(guid);
      const nodeid_t before = d.bus.NodeOf(guid);
      d.bus.Reset(port);
      ASSERT_NE(d.bus.NodeOf(guid), before) << "round " << round;
      uint8_t play[4] = {0x00, 0x20, 0xC3, 0x75};
      ASSERT_EQ(DoDVFWFCP(play, 4, 0, ref), kDVFWNoErr) << "round " << round << " port " << port;
      EXPECT_EQ(play[0], 0x09);
      const fakefw::FcpCommand last = d.bus.FcpLog().back();
      EXPECT_EQ(last.guid, guid) << "round " << round << " port " << port;
      EXPECT_EQ(last.port, port);
    }
  }
  EXPECT_EQ(d.Refs(), refs);
  DVFWDispatchNotifications();
  EXPECT_TRUE(d.notices.empty()) << "a reset that changes no device tells nothing";
  for (DVFWRef ref : refs) EXPECT_EQ(TerminateDVFWSession(ref), kDVFWNoErr);
}

// Two decks on one port commanded at once, from two threads: each call
// gets its own deck's answer, every time.
TEST(FireWireBus, TwoDecksOnOnePortCommandedAtOnceEachGetTheirOwnAnswers) {
  FakeBusDriver d(1);
  d.bus.Attach(0, kDeckA);
  d.bus.Attach(0, kDeckB);
  d.Start();
  const std::vector<DVFWRef> refs = d.Refs();
  ASSERT_EQ(refs.size(), 2u);
  for (DVFWRef ref : refs) ASSERT_EQ(StartDVFWSession(ref), kDVFWNoErr);
  constexpr int kRounds = 200;
  const uint8_t commands[2][4] = {{0x00, 0x20, 0xC3, 0x75}, {0x00, 0x20, 0xC4, 0x65}};
  int wrong[2] = {0, 0};
  std::vector<std::thread> callers;
  for (int k = 0; k < 2; ++k) {
    callers.emplace_back([&, k] {
      for (int round = 0; round < kRounds; ++round) {
        uint8_t frame[4];
        std::memcpy(frame, commands[k], 4);
        const DVFWErr err = DoDVFWFCP(frame, 4, 0, refs[size_t(k)]);
        if (err != kDVFWNoErr || frame[0] != 0x09 || frame[2] != commands[k][2] ||
            frame[3] != commands[k][3])
          ++wrong[k];
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(wrong[0], 0);
  EXPECT_EQ(wrong[1], 0);
  for (DVFWRef ref : refs) EXPECT_EQ(TerminateDVFWSession(ref), kDVFWNoErr);
}

// The bus is reset again between the backend reading the deck's node and
// its restoring the connection: the node read may be another's by then.
// Nothing is made to a stale node, nothing is told lost, and the look
// after the second reset restores the connection to the deck.
TEST(FireWireBus, AReconnectOnABusResetAgainWaitsForTheNextLook) {
  FakeBusDriver d(1);
  d.bus.Attach(0, kDeckA);
  d.bus.Attach(0, kDeckB);
  d.Start();
  const std::vector<FrameBytes>& frames = NtscFrames();
  const Stream stream = PacketsOf(frames);
  ASSERT_EQ(d.Refs().size(), 2u);
  DVFWRef ref = 0;
  for (DVFWRef r : d.Refs()) {
    ASSERT_EQ(StartDVFWSession(r), kDVFWNoErr);
    uint8_t status[4] = {0x01, 0x20, 0xD0, 0x7F};
    ASSERT_EQ(DoDVFWFCP(status, 4, 0, r), kDVFWNoErr);
    if (d.bus.FcpLog().back().guid == kDeckA) ref = r;
  }
  ASSERT_NE(ref, 0u);
  Receive rx(ref);
  ASSERT_TRUE(d.bus.ConnectionLive(kDeckA));
  // The handles the backend makes after a reset: one to read the nodes,
  // one to see the bus held still meanwhile, then one to reconnect on.
  d.bus.ResetAtHandle(0, 3);
  d.bus.Reset(0);
  ASSERT_TRUE(d.bus.WaitFor([&] { return d.bus.ConnectionLive(kDeckA); }));
  EXPECT_FALSE(d.bus.ConnectionLive(kDeckB));
  EXPECT_EQ(rx.shared->connectionLost, 0u) << "the connection is not told lost";
  ASSERT_TRUE(d.bus.Send(kDeckA, stream.Slice(0, stream.frameStarts[2])));
  ExpectFrames(rx.Take(), {frames.begin(), frames.begin() + 2}, 0, "after both resets");
  ASSERT_EQ(StopDVFWDMA(rx.set, ref), kDVFWNoErr);
  EXPECT_EQ(ShutdownDVFWXfer(rx.set, ref), kDVFWNoErr);
  for (DVFWRef r : d.Refs()) EXPECT_EQ(TerminateDVFWSession(r), kDVFWNoErr);
}

TEST(FireWireBus, ResetsDuringAReceiveReconnectThePlugsAndTheFramesGoOn) {
  FakeBusDriver d(1);
  d.bus.Attach(0, kDeckA);
  d.Start();
  const std::vector<FrameBytes>& frames = NtscFrames();
  const Stream stream = PacketsOf(frames);
  const DVFWRef ref = d.Refs().at(0);
  ASSERT_EQ(StartDVFWSession(ref), kDVFWNoErr);
  Receive rx(ref);
  ASSERT_TRUE(d.bus.ConnectionLive(kDeckA));
  ASSERT_TRUE(d.bus.Send(kDeckA, stream.Slice(0, stream.frameStarts[3])));
  ExpectFrames(rx.Take(), {frames.begin(), frames.begin() + 3}, 0, "before the reset");

  const nodeid_t before = d.bus.NodeOf(kDeckA);
  d.bus.Reset(0);
  ASSERT_NE(d.bus.NodeOf(kDeckA), before);
  // The reset broke the connection; the backend makes it again, to the
  // deck's new node, and the deck sends on.
  ASSERT_TRUE(d.bus.WaitFor([&] { return d.bus.ConnectionLive(kDeckA); }));
  EXPECT_EQ(d.bus.Reconnects(), 1);
  EXPECT_EQ(d.bus.LooksBeforeLastReconnect(), 0) << "restored before the look at the subunits";
  ASSERT_TRUE(d.bus.Send(kDeckA, stream.Slice(stream.frameStarts[3], stream.packets.size())));
  ExpectFrames(rx.Take(), frames, 3, "after the reset");
  EXPECT_EQ(rx.shared->delivered, 6u);
  EXPECT_EQ(rx.shared->damaged, 0u);
  EXPECT_EQ(rx.shared->lost, 0u);
  EXPECT_EQ(rx.shared->dropped, 0u);

  // Another deck is plugged in, and the bus is reset again while the
  // backend looks at the nodes: the first deck is not taken for gone.
  d.bus.ResetDuringNextLook(0);
  d.bus.Attach(0, kDeckB);
  ASSERT_TRUE(d.WaitForDevices(2));
  ASSERT_TRUE(d.bus.WaitFor([&] { return d.bus.ConnectionLive(kDeckA); }));
  ASSERT_TRUE(d.bus.Send(kDeckA, stream.Slice(0, stream.frameStarts[2])));
  ExpectFrames(rx.Take(), {frames.begin(), frames.begin() + 2}, 0, "after the second deck came");
  DVFWDispatchNotifications();
  ASSERT_EQ(d.notices.size(), 1u);
  EXPECT_EQ(d.notices[0].second, kDVFWDeviceArrived);
  EXPECT_NE(d.notices[0].first, ref);

  // Stopping breaks the connection on the deck's node as it is now.
  ASSERT_EQ(StopDVFWDMA(rx.set, ref), kDVFWNoErr);
  EXPECT_EQ(d.bus.Connections(), 0) << "every connection made is broken";
  EXPECT_EQ(d.bus.RunningIso(), 0);
  EXPECT_EQ(ShutdownDVFWXfer(rx.set, ref), kDVFWNoErr);
  EXPECT_EQ(TerminateDVFWSession(ref), kDVFWNoErr);
}

// A connection the deck does not let the backend make again after a reset
// is told to the library through the set's shared record.
TEST(FireWireBus, AConnectionNotRestoredAfterAResetIsToldToTheReceiver) {
  FakeBusDriver d(1);
  d.bus.Attach(0, kDeckA);
  d.Start();
  const DVFWRef ref = d.Refs().at(0);
  ASSERT_EQ(StartDVFWSession(ref), kDVFWNoErr);
  Receive rx(ref);
  ASSERT_TRUE(d.bus.ConnectionLive(kDeckA));
  EXPECT_EQ(rx.shared->connectionLost, 0u);
  d.bus.RefuseReconnects();
  d.bus.Reset(0);
  EXPECT_TRUE(d.bus.WaitFor([&] { return rx.shared->connectionLost != 0; }));
  EXPECT_FALSE(d.bus.ConnectionLive(kDeckA));
  ASSERT_EQ(StopDVFWDMA(rx.set, ref), kDVFWNoErr);
  EXPECT_EQ(ShutdownDVFWXfer(rx.set, ref), kDVFWNoErr);
  EXPECT_EQ(TerminateDVFWSession(ref), kDVFWNoErr);
}

TEST(FireWireBus, FramesSentToADeckGoOnAcrossAResetByteForByte) {
  FakeBusDriver d(1);
  d.bus.Attach(0, kDeckA);
  d.Start();
  const std::vector<FrameBytes>& frames = NtscFrames();
  const DVFWRef ref = d.Refs().at(0);
  ASSERT_EQ(StartDVFWSession(ref), kDVFWNoErr);
  std::vector<FrameBytes> regions(4, FrameBytes(dv::FrameSize(false)));
  for (FrameBytes& r : regions)
    ASSERT_EQ(SetupDVFWIsoBuffer(r.data(), uint32_t(r.size()), 0, ref), kDVFWNoErr);
  uint32_t set = 0;
  DVFWSharedDMA* shared = nullptr;
  ASSERT_EQ(NewDVFWIsoSet(0, &set, ref), kDVFWNoErr);
  ASSERT_EQ(GetDVFWSharedDMAData(set, &shared, ref), kDVFWNoErr);
  ASSERT_EQ(SetupDVFWForXfer(set, kDVFWTransmit, ref), kDVFWNoErr);
  // Three frames queued, then the transfer starts.
  for (size_t i = 0; i < 3; ++i) {
    uint32_t token = 0, length = 0, sequence = 0;
    void* frame = nullptr;
    ASSERT_EQ(GetDVFWDMABufferOut(set, &token, &frame, &length, &sequence, ref), kDVFWNoErr);
    ASSERT_NE(token, 0u);
    std::memcpy(frame, frames[i].data(), frames[i].size());
    ASSERT_EQ(PutDVFWDMABufferIn(set, token, ref), kDVFWNoErr);
  }
  ASSERT_EQ(StartDVFWDMA(set, ref), kDVFWNoErr);
  // What the deck takes in, rebuilt as it would: two frames and a bit,
  // a reset that renumbers the nodes, then the rest and the last again.
  std::vector<FrameBytes> got;
  dv::CipAssembler deck([&](const uint8_t* f, size_t n) { got.emplace_back(f, f + n); });
  const size_t cycles = 2 * 8000 * 1001 / 30000 + 40;
  std::vector<FrameBytes> packets = d.bus.Pull(kDeckA, cycles);
  ASSERT_EQ(packets.size(), cycles);
  const nodeid_t before = d.bus.NodeOf(kDeckA);
  d.bus.Reset(0);
  ASSERT_NE(d.bus.NodeOf(kDeckA), before);
  ASSERT_TRUE(d.bus.WaitFor([&] { return d.bus.ConnectionLive(kDeckA); }));
  const std::vector<FrameBytes> more = d.bus.Pull(kDeckA, cycles);
  ASSERT_EQ(more.size(), cycles) << "the transfer goes on after the reset";
  // The packets name the computer by its node id after the reset.
  const uint8_t sid = uint8_t(d.bus.NodeOf(fakefw::kComputerGuid) & 0x3F);
  ASSERT_NE(sid, uint8_t(packets.back()[0] & 0x3F));
  EXPECT_EQ(more.back()[0] & 0x3F, sid);
  packets.insert(packets.end(), more.begin(), more.end());
  // A frame's first packet stamps the time to show it, a few cycles after the
  // bus cycle it went out in (past the wrap at 8000); the others carry none.
  int stamped = 0;
  for (size_t i = 0; i < packets.size(); ++i) {
    dv::CipHeader h;
    ASSERT_TRUE(dv::ParseCipHeader(packets[i].data(), packets[i].size(), &h));
    if (h.syt == dv::kCipNoTimestamp) continue;
    const unsigned cycle = unsigned((fakefw::FakeFireWireBus::kFirstBusCycle + i) % 8000);
    EXPECT_EQ(h.syt, ((cycle + 3) & 0x0F) << 12) << "packet " << i << " in bus cycle " << cycle;
    ++stamped;
  }
  EXPECT_GE(stamped, 4);
  for (const FrameBytes& p : packets) deck.Packet(p.data(), p.size());
  ASSERT_GE(got.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(got[i] == frames[i]) << "frame " << i;
  EXPECT_TRUE(got[3] == frames[2]) << "the queue ran dry: the last frame goes again";
  EXPECT_EQ(shared->delivered, 3u);
  EXPECT_GE(shared->damaged, 1u) << "underruns";
  EXPECT_EQ(deck.Counters().damaged + deck.Counters().lost, 0u);
  ASSERT_EQ(StopDVFWDMA(set, ref), kDVFWNoErr);
  EXPECT_EQ(d.bus.Connections(), 0);
  EXPECT_EQ(TerminateDVFWSession(ref), kDVFWNoErr);
}

TEST(FireWireBus, ADeckUnpluggedMidReceiveEndsItsTransferAndComesBackUnderItsRef) {
  FakeBusDriver d(1);
  d.bus.Attach(0, kDeckA);
  d.Start();
  const std::vector<FrameBytes>& frames = NtscFrames();
  const Stream stream = PacketsOf(frames);
  const DVFWRef ref = d.Refs().at(0);
  ASSERT_EQ(StartDVFWSession(ref), kDVFWNoErr);
  auto rx = std::make_unique<Receive>(ref);
  // A frame and a half, then the cable comes out while a command waits
  // for the deck's answer: the command answers that the deck is gone.
  const size_t half = (stream.frameStarts[1] + stream.frameStarts[2]) / 2;
  ASSERT_TRUE(d.bus.Send(kDeckA, stream.Slice(0, half)));
  d.bus.Silence(kDeckA);
  std::thread unplug([&] {
    EXPECT_TRUE(d.bus.WaitFor([&] { return !d.bus.FcpLog().empty(); }));
    d.bus.Detach(kDeckA);
  });
  uint8_t status[4] = {0x01, 0x20, 0xD0, 0x7F};
  EXPECT_EQ(DoDVFWFCP(status, 4, 0, ref), kDVFWBadSession);
  unplug.join();
  ASSERT_TRUE(d.WaitForNotice(ref, kDVFWDeviceRemoved));
  // By the time the removal is told, the transfer has ended: nothing runs,
  // only the bus's own handle is open, and the half frame counts as damaged.
  EXPECT_EQ(d.bus.RunningIso(), 0);
  EXPECT_EQ(d.bus.OpenHandles(), 1);
  EXPECT_EQ(rx->shared->delivered, 1u);
  EXPECT_EQ(rx->shared->damaged, 1u);
  EXPECT_TRUE(d.Refs().empty());
  // Every call on the session answers that the device is gone.
  uint32_t token = 0, sequence = 0, pending = 0;
  void* frame = nullptr;
  uint8_t play[4] = {0x00, 0x20, 0xC3, 0x75};
  DVFWSharedDMA* shared = nullptr;
  const std::pair<const char*, DVFWErr> calls[] = {
      {"FCP", DoDVFWFCP(play, 4, 0, ref)},
      {"flush", FlushDVFWGRF(ref)},
      {"buffer out", GetDVFWDMABufferOut(rx->set, &token, &frame, nullptr, &sequence, ref)},
      {"buffer in", PutDVFWDMABufferIn(rx->set, 1, ref)},
      {"pending", GetDVFWNumPendingInts(rx->set, &pending, ref)},
      {"shared", GetDVFWSharedDMAData(rx->set, &shared, ref)},
      {"start", StartDVFWDMA(rx->set, ref)},
      {"stop", StopDVFWDMA(rx->set, ref)},
      {"shutdown", ShutdownDVFWXfer(rx->set, ref)},
      {"new set", NewDVFWIsoSet(0, &token, ref)},
      {"terminate", TerminateDVFWSession(ref)},
      {"new session", StartDVFWSession(ref)},
  };
  for (const auto& [what, result] : calls) EXPECT_EQ(result, kDVFWBadSession) << what;

  // Plugged in again, the deck has its old ref and a new session receives.
  d.bus.Attach(0, kDeckA);
  ASSERT_TRUE(d.WaitForNotice(ref, kDVFWDeviceArrived));
  EXPECT_EQ(d.Refs(), std::vector<DVFWRef>{ref});
  ASSERT_EQ(StartDVFWSession(ref), kDVFWNoErr);
  rx = std::make_unique<Receive>(ref);
  ASSERT_TRUE(d.bus.Send(kDeckA, stream.Slice(stream.frameStarts[2], stream.frameStarts[4])));
  ExpectFrames(rx->Take(), {frames.begin() + 2, frames.begin() + 4}, 0, "after coming back");
  EXPECT_EQ(TerminateDVFWSession(ref), kDVFWNoErr);
}

TEST(FireWireBus, ASetMadeAnewOverARunningTransfersRegionsStopsThatTransfer) {
  FakeBusDriver d(1);
  d.bus.Attach(0, kDeckA);
  d.Start();
  const DVFWRef ref = d.Refs().at(0);
  ASSERT_EQ(StartDVFWSession(ref), kDVFWNoErr);
  Receive rx(ref);
  ASSERT_EQ(d.bus.RunningIso(), 1);
  for (FrameBytes& r : rx.regions)
    ASSERT_EQ(SetupDVFWIsoBuffer(r.data(), uint32_t(r.size()), 0, ref), kDVFWNoErr);
  uint32_t set = 0;
  ASSERT_EQ(NewDVFWIsoSet(0, &set, ref), kDVFWNoErr);
  // The old set is gone, and its transfer with it: nothing receives into
  // the regions now, and the deck's plug is let go.
  EXPECT_EQ(d.bus.RunningIso(), 0);
  EXPECT_EQ(d.bus.Connections(), 0);
  EXPECT_FALSE(d.bus.Send(kDeckA, PacketsOf(NtscFrames()).Slice(0, 300)));
  EXPECT_EQ(StartDVFWDMA(rx.set, ref), kDVFWBadSetOrToken);
  EXPECT_EQ(TerminateDVFWSession(ref), kDVFWNoErr);
}

}  // namespace
