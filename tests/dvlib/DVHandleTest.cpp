/*
 * Exercises the life of a DV handle against a simulated bus: making and disposing it, its counted
 * slots, and how it follows decks that come and go. Sessions start lazily, so a handle can know
 * its deck through driverRef while sessionNotStarted is still set, and a deck command or
 * GetDeckSessionRef then starts the session. Device changes reach a handle only when notices are
 * dispatched, which is why Run follows each plug or unplug.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DVTestBench.h"
#include "dvlib/CaptureContext.h"
#include "dvlib/DVFrame.h"
#include "dvlib/DeckControl.h"
#include "dvlib/IsoBuffers.h"

namespace {

using dvtest::Bench;

// The bus does have a deck, so the refusal comes from making the handle without the driver.
TEST(DVHandle, WithoutTheDriverDeckCommandsHaveNoSessionButFramesParse) {
  Bench b;
  b.DeckWithTape();
  DVHandle h = nullptr;
  ASSERT_EQ(NewDVHandle(&h, false, true), 0);
  OpenDeckControl(h);
  EXPECT_EQ(DeckPlay(h), kDVNoSession);
  EXPECT_EQ(GetDeckSessionRef(h), 0u);
  AcquireDVFrameLayout(h);
  std::vector<uint8_t> frame(dv::kPalFrameSize);
  // The recording starts at tape frame 50, so frame 60 carries 01:00:00:10.
  b.tape->FrameAt(60, frame.data());
  uint8_t tc[4];
  EXPECT_EQ(GetDVFrameTimecode(h, frame.data(), tc), 0);
  EXPECT_EQ(tc[3], 10);
  ReleaseDVFrameLayout(h);
  CloseDeckControl(h);
  EXPECT_EQ(DisposeDVHandle(&h), 0);
  EXPECT_EQ(h, nullptr);
  // Disposing cleared the caller's handle, so a second call gets null and is refused rather than
  // freeing twice.
  EXPECT_EQ(DisposeDVHandle(&h), paramErr);
  EXPECT_EQ(DisposeDVHandle(nullptr), paramErr);
}

// Reads have no error result: a bad slot or a null handle gives 0, the same as an empty slot.
TEST(DVHandle, SlotsElevenAndTwelveAreTheDriverFieldsAndOthersAreRefused) {
  Bench b;
  DVHandle h = b.Handle();
  EXPECT_EQ(SetDVSlot(h, 77, kDVSlotDriverRef), 0);
  EXPECT_EQ(h->driverRef, 77u);
  EXPECT_EQ(GetDVSlot(h, kDVSlotDriverRef), 77);
  EXPECT_EQ(SetDVSlot(h, 0, kDVSlotSessionNotStarted), 0);
  EXPECT_FALSE(h->sessionNotStarted);
  EXPECT_EQ(GetDVSlot(h, kDVSlotSessionNotStarted), 0);
  EXPECT_EQ(SetDVSlot(h, 1, 13), paramErr);
  EXPECT_EQ(SetDVSlot(h, 1, -1), paramErr);
  EXPECT_EQ(GetDVSlot(h, 13), 0);
  EXPECT_EQ(GetDVSlot(nullptr, 0), 0);
  // 77 belongs to no deck on the bus; it is cleared before the bench disposes the handle.
  EXPECT_EQ(SetDVSlot(h, 0, kDVSlotDriverRef), 0);
}

TEST(DVHandle, SlotsCountTheirUsers) {
  Bench b;
  DVHandle h = b.Handle();
  EXPECT_EQ(ReleaseDVFrameLayout(h), kDVNotOpen);
  ASSERT_EQ(AcquireDVFrameLayout(h), 0);
  const intptr_t layout = GetDVSlot(h, kDVSlotLayout);
  ASSERT_EQ(AcquireDVFrameLayout(h), 0);
  // The second acquire shares the object and only raises its count, so the first release must
  // leave it in place.
  EXPECT_EQ(GetDVSlot(h, kDVSlotLayout), layout);
  EXPECT_EQ(ReleaseDVFrameLayout(h), 0);
  EXPECT_EQ(GetDVSlot(h, kDVSlotLayout), layout);
  EXPECT_EQ(ReleaseDVFrameLayout(h), 0);
  EXPECT_EQ(GetDVSlot(h, kDVSlotLayout), 0);
}

TEST(DVHandle, DisposingClosesSubObjectsTheirOwnersLeftOpen) {
  Bench b;
  dv::SimDeck& deck = b.DeckWithTape();
  DVHandle h = nullptr;
  ASSERT_EQ(NewDVHandle(&h, true, true), 0);
  ASSERT_EQ(OpenCaptureContext(h, false), 0);
  ASSERT_EQ(OpenDeckControl(h), 0);
  ASSERT_EQ(AcquireDVFrameLayout(h), 0);  // a second user of the layout
  // The capture context and the deck control share one session, which disposing must end.
  EXPECT_EQ(b.bus->SessionCount(deck.Ref()), 1);
  EXPECT_EQ(DisposeDVHandle(&h), 0);  // the sanitizer's leak check holds the rest
  EXPECT_EQ(b.bus->SessionCount(deck.Ref()), 0);
}

TEST(DVHandle, RemovingTheDeckInUseAdoptsTheNextAndOthersChangeNothing) {
  Bench b;
  dv::SimDeck& first = b.DeckWithTape();
  dv::SimDeck& second = b.bus->AddDeck();
  dv::SimDeck& third = b.bus->AddDeck();
  DVHandle h = b.Handle();
  OpenDeckControl(h);
  ASSERT_EQ(GetDeckSessionRef(h), first.Ref());
  // The third deck goes first, so that once the second is unplugged no other is left to adopt.
  b.bus->Unplug(third);
  b.Run(1);
  EXPECT_EQ(h->driverRef, first.Ref());
  EXPECT_FALSE(h->sessionNotStarted);
  b.bus->Unplug(first);
  b.Run(1);
  EXPECT_EQ(h->driverRef, second.Ref());
  // Adopting a deck only marks its session as due; GetDeckSessionRef below is what starts it.
  EXPECT_TRUE(h->sessionNotStarted);
  EXPECT_EQ(GetDeckSessionRef(h), second.Ref());  // the next command starts its session
  EXPECT_EQ(b.bus->SessionCount(second.Ref()), 1);
  b.bus->Unplug(second);
  b.Run(1);
  EXPECT_EQ(h->driverRef, 0u);
  EXPECT_EQ(DeckStop(h), kDVNoSession);
  // A handle without a deck takes the next one plugged in, even one it has used before.
  b.bus->Plug(first);
  b.Run(1);
  EXPECT_EQ(h->driverRef, first.Ref());
  CloseDeckControl(h);
}

TEST(DVHandle, ResumeRebuildsTheTransferThatRanBeforeSuspend) {
  Bench b;
  dv::SimDeck& deck = b.DeckWithTape();
  deck.SetPosition(100);
  DVHandle h = b.Handle();
  // Buffers come before the receive setup, and the setup before DMA can start.
  ASSERT_EQ(AllocateIsoBuffers(h, 4, 4), 0);
  ASSERT_EQ(SetupIsoReceive(h), 0);
  ASSERT_EQ(StartIsoDMA(h), 0);
  EXPECT_NE(b.bus->RunningSet(deck.Ref(), kDVFWReceive), nullptr);
  EXPECT_EQ(SuspendDVDriver(h), 0);
  EXPECT_EQ(b.bus->SessionCount(deck.Ref()), 0);
  EXPECT_FALSE(IsIsoSetLive(h));
  EXPECT_EQ(ResumeDVDriver(h), 0);
  EXPECT_EQ(ResumeDVDriver(h), 0);  // not suspended: nothing to do
  // This call brings the session back, so the transfer is checked only after it.
  ASSERT_EQ(GetDeckSessionRef(h), deck.Ref());
  EXPECT_TRUE(IsIsoSetLive(h));
  EXPECT_NE(b.bus->RunningSet(deck.Ref(), kDVFWReceive), nullptr);
  // Freeing the buffers also gives up the session they were using.
  EXPECT_EQ(FreeIsoBuffers(h), 0);
  EXPECT_EQ(b.bus->SessionCount(deck.Ref()), 0);
}

TEST(DVHandle, AFailedSessionStartIsRetriedByTheNextCommand) {
  Bench b;
  dv::SimDeck& deck = b.DeckWithTape();
  DVHandle h = b.Handle();
  OpenDeckControl(h);
  // Only one start fails, with error 3100. The caller sees kDVNoSession instead, and the flag
  // stays set so that the next command tries again.
  b.bus->FailSessionStart(3100, 1);
  EXPECT_EQ(DeckPlay(h), kDVNoSession);
  EXPECT_TRUE(h->sessionNotStarted);
  EXPECT_EQ(DeckPlay(h), 0);
  EXPECT_EQ(b.bus->SessionCount(deck.Ref()), 1);
  CloseDeckControl(h);
}

TEST(DVHandle, ADriverWithoutNoticesStillMakesAHandle) {
  Bench b;
  // Set before the handle is made, since that is when it would ask for notices.
  b.bus->SetNotifyImports(false);
  dv::SimDeck& deck = b.DeckWithTape();
  DVHandle h = nullptr;
  ASSERT_EQ(NewDVHandle(&h, true, true), 0);
  EXPECT_EQ(h->driverRef, deck.Ref());
  EXPECT_EQ(DisposeDVHandle(&h), 0);
}

TEST(DVHandle, AHandleLoadsTheDriverWhenNobodyDidAndFailsWithoutOne) {
  Bench b;
  dv::SimDeck& deck = b.DeckWithTape();
  // Undoes the bench's own loading of the driver, so that NewDVHandle has to do it.
  TerminateDVFWDriver();
  DVHandle h = nullptr;
  ASSERT_EQ(NewDVHandle(&h, true, true), 0);
  EXPECT_TRUE(DVFWIsLoaded());
  EXPECT_EQ(h->driverRef, deck.Ref());
  DisposeDVHandle(&h);
  TerminateDVFWDriver();
  b.bus->SetInstalled(false);
  EXPECT_EQ(NewDVHandle(&h, true, true), kDVFWNotInstalled);
  // A failed creation leaves the caller with null, so there is nothing to dispose.
  EXPECT_EQ(h, nullptr);
}

}  // namespace
