/*
 * Exercises the DV driver calls against a simulated bus, with the simulated clock moved by hand so
 * that frames and drops come at known times. The driver has to be initialised before other calls
 * work, and a session has to be open on a device before commands or transfers do. Device changes
 * are queued and reach a registered procedure only on dispatch. The last test follows a receive
 * ring from buffer setup to the end of its session.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "SimTestSupport.h"

namespace {

struct Notice {
  DVFWRef ref;
  int32_t event;
};

// refCon must be the vector to append to; it is used without a null check.
DVFWErr Record(DVFWRef ref, int32_t event, uint32_t, void* refCon) {
  static_cast<std::vector<Notice>*>(refCon)->push_back({ref, event});
  return 0;
}

TEST(Driver, CallsFailUntilTheDriverIsLoaded) {
  dvsim::Bus b;
  b.bus->AddDeck();
  DVFWRefList list{1, 0, {0}};
  // The deck is already on the bus, so the error comes from the missing initialisation and not
  // from an empty list.
  EXPECT_EQ(FillInDVFWDrvrRefNumList(&list), kDVFWNotInstalled);
  b.bus->SetInstalled(false);
  EXPECT_EQ(InitDVFWDriver(), kDVFWNotInstalled);
  b.bus->SetInstalled(true);
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  EXPECT_EQ(FillInDVFWDrvrRefNumList(&list), kDVFWNoErr);
  EXPECT_EQ(list.count, 1u);
  EXPECT_EQ(list.refs[0], 1u);
  TerminateDVFWDriver();
  EXPECT_EQ(StartDVFWSession(1), kDVFWNotInstalled);
}

TEST(Driver, NoticesWaitForDispatchAndASessionDiesWithItsDevice) {
  dvsim::Bus b;
  dv::SimDeck& first = b.bus->AddDeck();
  dv::SimDeck& second = b.bus->AddDeck();
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  std::vector<Notice> seen;
  ASSERT_EQ(RegisterDVFWNotifyProc(Record, &seen), kDVFWNoErr);
  ASSERT_EQ(StartDVFWSession(first.Ref()), kDVFWNoErr);
  uint8_t status[4] = {0x01, 0x20, 0xD0, 0x7F};
  ASSERT_EQ(DoDVFWFCP(status, 4, 0, first.Ref()), kDVFWNoErr);

  b.bus->Unplug(first);
  EXPECT_TRUE(seen.empty());  // nothing is delivered behind the caller's back
  EXPECT_EQ(DoDVFWFCP(status, 4, 0, first.Ref()), kDVFWBadSession);
  DVFWRefList list{1, 0, {0}};
  FillInDVFWDrvrRefNumList(&list);
  EXPECT_EQ(list.count, 1u);
  EXPECT_EQ(list.refs[0], second.Ref());
  // Plugging back in before the dispatch leaves two notices waiting, and they must arrive in the
  // order they happened: removed, then arrived.
  b.bus->Plug(first);
  DVFWDispatchNotifications();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].ref, first.Ref());
  EXPECT_EQ(seen[0].event, kDVFWDeviceRemoved);
  EXPECT_EQ(seen[1].event, kDVFWDeviceArrived);
  EXPECT_EQ(UnregisterDVFWNotifyProc(Record, &seen), kDVFWNoErr);
}

TEST(Driver, WithoutAnInstalledBackendTheEnvironmentChooses) {
  DVFWInstallBackend(nullptr);
  setenv("MONTAQ_DV_BACKEND", "none", 1);
  EXPECT_EQ(InitDVFWDriver(), kDVFWNotInstalled);
  // Drops the backend chosen for "none", so that the next initialisation reads the variable again.
  DVFWInstallBackend(nullptr);
  setenv("MONTAQ_DV_BACKEND", "sim", 1);
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);  // the simulated deck with its generated tape
  DVFWRefList list{1, 0, {0}};
  EXPECT_EQ(FillInDVFWDrvrRefNumList(&list), kDVFWNoErr);
  EXPECT_EQ(list.count, 1u);
  DVFWInstallBackend(nullptr);
}

TEST(Driver, ADriverWithoutTheNoticeCallsSaysSo) {
  dvsim::Bus b;
  b.bus->SetNotifyImports(false);
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  EXPECT_FALSE(DVFWImportPresent("RegisterDVFWNotifyProc"));
  EXPECT_TRUE(DVFWImportPresent("DoDVFWFCP"));
  // The null refCon is harmless here because the registration is refused, so Record is never
  // called with it.
  EXPECT_EQ(RegisterDVFWNotifyProc(Record, nullptr), kDVFWUnsupported);
}

TEST(Driver, FramesReachARunningReceiveRingOnePerPeriod) {
  dvsim::Bus b;
  dv::SimDeck& deck = b.Deck();
  deck.SetPosition(200);
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  const DVFWRef s = deck.Ref();
  ASSERT_EQ(StartDVFWSession(s), kDVFWNoErr);
  // Four frame buffers in one block, which has to outlive the transfer because the ring is given
  // pointers into it.
  std::vector<uint8_t> memory(4 * dv::kPalFrameSize);
  for (int i = 0; i < 4; ++i)
    SetupDVFWIsoBuffer(memory.data() + i * dv::kPalFrameSize, dv::kPalFrameSize, 0, s);
  uint32_t set = 0;
  ASSERT_EQ(NewDVFWIsoSet(1, &set, s), kDVFWNoErr);
  DVFWSharedDMA* shared = nullptr;
  ASSERT_EQ(GetDVFWSharedDMAData(set, &shared, s), kDVFWNoErr);
  ASSERT_EQ(SetupDVFWForXfer(set, kDVFWReceive, s), kDVFWNoErr);
  ASSERT_EQ(StartDVFWDMA(set, s), kDVFWNoErr);
  uint8_t play[4] = {0x00, 0x20, 0xC3, 0x75};
  ASSERT_EQ(DoDVFWFCP(play, 4, 0, s), kDVFWNoErr);
  // The response is written over the command, so the first byte changes from 0x00 to 0x09.
  EXPECT_EQ(play[0], 0x09);
  b.clock.Advance(500 + 40 * 3);  // the transition, then frames
  uint32_t token = 0, seq = 0, length = 0;
  void* frame = nullptr;
  ASSERT_EQ(GetDVFWDMABufferOut(set, &token, &frame, &length, &seq, s), kDVFWNoErr);
  ASSERT_NE(token, 0u);
  EXPECT_EQ(length, dv::kPalFrameSize);
  // Nobody takes frames for a second: the ring runs full and the rest are dropped.
  b.clock.Advance(1000);
  // One second is 25 periods of 40 ms, and a ring of four buffers can keep at most four of those
  // frames, so more than 15 drops leaves some slack. Starting from 9 shows that the call really
  // writes the 0.
  uint32_t pending = 9;
  GetDVFWNumPendingInts(set, &pending, s);
  EXPECT_EQ(pending, 0u);
  EXPECT_GT(shared->dropped, 15u);
  EXPECT_EQ(shared->extraWords, 2u);
  b.bus->InjectPendingInts(3, 1);
  GetDVFWNumPendingInts(set, &pending, s);
  EXPECT_EQ(pending, 3u);
  // A token is good for one return; giving the same buffer back twice is an error.
  EXPECT_EQ(PutDVFWDMABufferIn(set, token, s), kDVFWNoErr);
  EXPECT_EQ(PutDVFWDMABufferIn(set, token, s), kDVFWBadSetOrToken);
  EXPECT_EQ(TerminateDVFWSession(s), kDVFWNoErr);
  // The set number is unchanged, but it is of no use once its session has ended.
  EXPECT_EQ(StartDVFWDMA(set, s), kDVFWBadSession);
}

}  // namespace
