/*
 * Checks how a ring of frame regions passes buffers between a transfer and its client, in both
 * directions. Ring builds one started set over its own memory. The tests then play the bus through
 * Deliver or TakeTransmit, and the client through BufferOut and BufferIn. A region goes out under
 * a token and can be filled or sent again only once BufferIn has returned that token.
 */
#include "dv/IsoRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using dv::IsoRing;

// Each region is 16 bytes, and tokens count from 1 in ring order. The regions must be registered
// before NewSet, which makes its set from those registered since the last one.
struct Ring {
  explicit Ring(int regions, uint32_t direction) : memory(size_t(regions) * 16) {
    for (int i = 0; i < regions; ++i) ring.Register(memory.data() + 16 * i, 16);
    ring.NewSet(true, &id);
    ring.SetupForXfer(id, direction);
    ring.Start(id);
  }
  IsoRing::Set& set() { return *ring.Find(id); }
  void Deliver(uint8_t value) {
    const std::vector<uint8_t> frame(16, value);
    IsoRing::Deliver(set(), frame.data(), frame.size());
  }
  // Takes the next region out: its token and first byte (0, 0 when none).
  std::pair<uint32_t, uint8_t> Take() {
    uint32_t token = 0, sequence = 0;
    void* frame = nullptr;
    ring.BufferOut(id, &token, &frame, nullptr, &sequence);
    return {token, token ? *static_cast<uint8_t*>(frame) : 0};
  }
  std::vector<uint8_t> memory;
  IsoRing ring;
  uint32_t id = 0;
};

TEST(IsoRing, ReceiveFillsInRingOrderAndDropsRatherThanSkipAhead) {
  Ring r(3, kDVFWReceive);
  for (uint8_t v = 1; v <= 4; ++v) r.Deliver(v);  // the fourth finds no free region
  EXPECT_EQ(r.set().shared.dropped, 1u);
  EXPECT_EQ(r.Take(), std::make_pair(1u, uint8_t(1)));
  EXPECT_EQ(r.Take(), std::make_pair(2u, uint8_t(2)));
  // Region 2 comes back first, but the next in ring order (1) is still out: drop.
  EXPECT_EQ(r.ring.BufferIn(r.id, 2), kDVFWNoErr);
  r.Deliver(5);
  EXPECT_EQ(r.set().shared.dropped, 2u);
  EXPECT_EQ(r.ring.BufferIn(r.id, 1), kDVFWNoErr);
  r.Deliver(6);
  r.Deliver(7);
  // Region 3 still holds frame 3, so it comes out ahead of the regions refilled with 6 and 7; the
  // dropped 4 and 5 never appear.
  EXPECT_EQ(r.Take(), std::make_pair(3u, uint8_t(3)));
  EXPECT_EQ(r.Take(), std::make_pair(1u, uint8_t(6)));
  EXPECT_EQ(r.Take(), std::make_pair(2u, uint8_t(7)));
  EXPECT_EQ(r.Take().first, 0u);
}

TEST(IsoRing, TokensAndSetsAreChecked) {
  Ring r(2, kDVFWReceive);
  EXPECT_EQ(r.ring.BufferIn(r.id, 1), kDVFWBadSetOrToken);  // not out
  // Two regions give tokens 1 and 2, so 3 names nothing.
  EXPECT_EQ(r.ring.BufferIn(r.id, 3), kDVFWBadSetOrToken);
  EXPECT_EQ(r.ring.BufferIn(r.id + 7, 1), kDVFWBadSetOrToken);
  // A new set over the same regions replaces the old one.
  for (int i = 0; i < 2; ++i) r.ring.Register(r.memory.data() + 16 * i, 16);
  uint32_t second = 0;
  ASSERT_EQ(r.ring.NewSet(true, &second), kDVFWNoErr);
  EXPECT_EQ(r.ring.Find(r.id), nullptr);
  EXPECT_NE(r.ring.Find(second), nullptr);
  uint32_t none = 0;
  EXPECT_EQ(r.ring.NewSet(true, &none), kDVFWRegionError);  // nothing registered since
}

TEST(IsoRing, TransmitSendsQueuedFramesAndRepeatsTheLastOnUnderrun) {
  Ring r(2, kDVFWTransmit);
  EXPECT_EQ(IsoRing::TakeTransmit(r.set()), nullptr);
  uint32_t token = 0, seq = 0;
  void* frame = nullptr;
  r.ring.BufferOut(r.id, &token, &frame, nullptr, &seq);
  ASSERT_EQ(token, 1u);
  static_cast<uint8_t*>(frame)[0] = 42;
  r.ring.BufferIn(r.id, token);
  const auto* sent = IsoRing::TakeTransmit(r.set());
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ((*sent)[0], 42);
  EXPECT_EQ(r.set().shared.damaged, 0u);
  // Nothing was queued since the last take, so the same frame goes again and damaged counts the
  // underrun.
  sent = IsoRing::TakeTransmit(r.set());
  EXPECT_EQ((*sent)[0], 42);
  EXPECT_EQ(r.set().shared.damaged, 1u);
}

}  // namespace
