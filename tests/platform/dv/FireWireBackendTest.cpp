/*
 * Tests how a backend is chosen, how the FireWire backend fails without ports or libraries, and
 * how FcpExchange pairs responses with commands. The choice and library tests go through the
 * process-wide driver state, so they restore it with EnvironmentBack. The exchange tests need no
 * bus: they open an exchange with Begin, feed it responses through Offer and collect the result
 * with Wait, which writes the final response over the caller's frame.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dv/DVFW.h"
#include "dv/firewire/FcpExchange.h"
#include "dv/firewire/FireWireBackend.h"
#include "dv/firewire/FireWireLibraries.h"

namespace {

using dv::firewire::FcpExchange;
using dv::firewire::FireWireBackend;
using namespace std::chrono_literals;

// Puts MONTAQ_DV_BACKEND back as the test program had it.
struct EnvironmentBack {
  // Being a destructor, this also runs when a failed ASSERT leaves the test early.
  ~EnvironmentBack() {
    DVFWInstallBackend(nullptr);
    setenv("MONTAQ_DV_BACKEND", "sim", 1);
  }
};

// The three known words decide whatever the ports say, and they must match exactly. Anything else
// falls back on the ports: "SIM" on a machine with ports gives FireWire, and an empty string
// without ports gives Absent.
TEST(BackendChoice, TheVariableChoosesElseTheMachinesPorts) {
  const struct {
    const char* variable;
    bool ports;
    DVFWBackendKind kind;
  } cases[] = {
      {"firewire", false, DVFWBackendKind::FireWire},  // asked for: fails at Init
      {"firewire", true, DVFWBackendKind::FireWire},
      {"sim", true, DVFWBackendKind::Simulated},
      {"sim", false, DVFWBackendKind::Simulated},
      {"none", true, DVFWBackendKind::Absent},
      {nullptr, true, DVFWBackendKind::FireWire},
      {nullptr, false, DVFWBackendKind::Absent},
      {"", false, DVFWBackendKind::Absent},
      {"SIM", true, DVFWBackendKind::FireWire},  // not a choice: as if unset
  };
  for (const auto& c : cases) {
    // The label names the failing row, and its test for null keeps a null pointer from being
    // streamed as text.
    EXPECT_EQ(DVFWChooseBackend(c.variable, c.ports), c.kind)
        << (c.variable ? c.variable : "(unset)") << " ports " << c.ports;
  }
}

TEST(BackendChoice, UnsetOnAMachineWithoutFireWireThereIsNoDevice) {
  // With real ports the expected choice would be FireWire, not Absent, so the test can only run
  // without them.
  if (DVFWMachineHasFireWire()) GTEST_SKIP() << "this machine has FireWire ports";
  EnvironmentBack back;
  DVFWInstallBackend(nullptr);
  unsetenv("MONTAQ_DV_BACKEND");
  EXPECT_EQ(DVFWSelectedBackend(), DVFWBackendKind::Absent);
  EXPECT_EQ(InitDVFWDriver(), kDVFWNotInstalled);
  EXPECT_FALSE(DVFWIsLoaded());
  // Asked for by name, the real bus fails as cleanly: no port to open.
  DVFWInstallBackend(nullptr);
  setenv("MONTAQ_DV_BACKEND", "firewire", 1);
  EXPECT_EQ(DVFWSelectedBackend(), DVFWBackendKind::FireWire);
  EXPECT_EQ(InitDVFWDriver(), kDVFWNotInstalled);
  // The cast checks that the installed backend is the FireWire one and gives access to its failure
  // text. ASSERT stops the test before a null pointer is used.
  auto* backend = dynamic_cast<FireWireBackend*>(DVFWCurrentBackend());
  ASSERT_NE(backend, nullptr);
  EXPECT_FALSE(backend->InitFailure().empty());
  DVFWRefList list{1, 0, {0}};
  EXPECT_EQ(FillInDVFWDrvrRefNumList(&list), kDVFWNotInstalled);
}

TEST(FireWireLibraries, AMissingLibraryOrFunctionIsACleanErrorNamingIt) {
  using dv::firewire::DefaultFireWireSonames;
  const struct {
    int library;
    const char* soname;
    std::string named;
  } cases[] = {
      {dv::firewire::kRaw1394, "libraw1394.so.404", "libraw1394.so.404"},
      {dv::firewire::kIec61883, "libiec61883.so.404", "libiec61883.so.404"},
      {dv::firewire::kAvc1394, "libavc1394.so.404", "libavc1394.so.404"},
      {dv::firewire::kRom1394, "librom1394.so.404", "librom1394.so.404"},
      // There, but not the library it should be.
      {dv::firewire::kRaw1394, "libc.so.6", "libc.so.6 has no raw1394_new_handle"},
      {dv::firewire::kAvc1394, "libc.so.6", "libc.so.6 has no avc1394_check_subunit_type"},
  };
  EnvironmentBack back;
  for (const auto& c : cases) {
    // Each row starts from the default names and replaces one, so the failure can be traced to
    // that library. libc.so.6 does load, which takes the check on to the missing function.
    auto sonames = DefaultFireWireSonames();
    sonames[size_t(c.library)] = c.soname;
    dv::firewire::SetFireWireSonamesForTest(sonames);
    auto owned = std::make_unique<FireWireBackend>();
    // Taken before the move, because the install takes over the unique_ptr and the failure text is
    // read afterwards.
    FireWireBackend* backend = owned.get();
    DVFWInstallBackend(std::move(owned));
    EXPECT_EQ(InitDVFWDriver(), kDVFWNotInstalled) << c.soname;
    EXPECT_NE(backend->InitFailure().find(c.named), std::string::npos) << backend->InitFailure();
    EXPECT_FALSE(DVFWIsLoaded());
  }
  // The names outlive this test, so they are put back for later ones. The loop uses only EXPECT,
  // which does not return early, so this line is reached.
  dv::firewire::SetFireWireSonamesForTest(DefaultFireWireSonames());
}

// ---------------------------------------------------------------- FCP

constexpr uint16_t kDeck = 0xFFC2;
// Byte 0 is the command type (0 control, 1 status, 3 notify), byte 1 the subunit, byte 2 the
// opcode and byte 3 its operand. In a response, byte 0 holds the result instead, such as 09 for
// accepted.
constexpr uint8_t kPlay[4] = {0x00, 0x20, 0xC3, 0x75};
constexpr uint8_t kNotifyState[4] = {0x03, 0x20, 0xD0, 0x7F};
constexpr uint8_t kAskState[4] = {0x01, 0x20, 0xD0, 0x7F};
constexpr uint8_t kRewind[4] = {0x00, 0x20, 0xC4, 0x65};

struct Response {
  uint16_t node;
  std::vector<uint8_t> bytes;
};

// A rejection is still a result of 0, and the caller reads it from the first byte. Opcodes alone
// can't pair responses: a D0 state request is answered by 0C 20 C3 75, where C3 is the play in
// force, while 09 20 C4 60 must be passed over as a late answer to a command.
TEST(FcpExchange, WaitsThroughInterimForTheFinalResponseOfItsDevice) {
  const struct {
    const char* what;
    const uint8_t* command;
    std::vector<Response> responses;
    DVFWErr result;
    std::vector<uint8_t> frame;  // what the caller's frame holds after
  } cases[] = {
      {"accepted", kPlay, {{kDeck, {0x09, 0x20, 0xC3, 0x75}}}, 0, {0x09, 0x20, 0xC3, 0x75}},
      {"rejected", kPlay, {{kDeck, {0x0A, 0x20, 0xC3, 0x75}}}, 0, {0x0A, 0x20, 0xC3, 0x75}},
      {"not implemented", kPlay, {{kDeck, {0x08, 0x20, 0xC3, 0x75}}}, 0, {0x08, 0x20, 0xC3, 0x75}},
      {"in transition", kPlay, {{kDeck, {0x0B, 0x20, 0xC3, 0x75}}}, 0, {0x0B, 0x20, 0xC3, 0x75}},
      {"interim then accepted",
       kPlay,
       {{kDeck, {0x0F, 0x20, 0xC3, 0x75}}, {kDeck, {0x09, 0x20, 0xC3, 0x75}}},
       0,
       {0x09, 0x20, 0xC3, 0x75}},
      {"notify: interim then changed",
       kNotifyState,
       {{kDeck, {0x0F, 0x20, 0xD0, 0x7F}}, {kDeck, {0x0D, 0x20, 0xC3, 0x7D}}},
       0,
       {0x0D, 0x20, 0xC3, 0x7D}},
      {"another node's answer",
       kPlay,
       {{0xFFC3, {0x09, 0x20, 0xC3, 0x75}}},
       kDVFWFcpTimeout,
       {0x00, 0x20, 0xC3, 0x75}},
      {"another subunit's answer",
       kPlay,
       {{kDeck, {0x09, 0x08, 0xC3, 0x75}}},
       kDVFWFcpTimeout,
       {0x00, 0x20, 0xC3, 0x75}},
      {"interim and no more",
       kPlay,
       {{kDeck, {0x0F, 0x20, 0xC3, 0x75}}},
       kDVFWFcpTimeout,
       {0x00, 0x20, 0xC3, 0x75}},
      {"silence", kPlay, {}, kDVFWFcpTimeout, {0x00, 0x20, 0xC3, 0x75}},
      {"the transport state told as the play in force",
       kAskState,
       {{kDeck, {0x0C, 0x20, 0xC3, 0x75}}},
       0,
       {0x0C, 0x20, 0xC3, 0x75}},
      // Answers to an earlier command that came after it timed out.
      {"a late accepted play, then this command's rejection",
       kRewind,
       {{kDeck, {0x09, 0x20, 0xC3, 0x75}}, {kDeck, {0x0A, 0x20, 0xC4, 0x65}}},
       0,
       {0x0A, 0x20, 0xC4, 0x65}},
      {"a late answer to the same opcode with another operand",
       kPlay,
       {{kDeck, {0x09, 0x20, 0xC3, 0x65}}},
       kDVFWFcpTimeout,
       {0x00, 0x20, 0xC3, 0x75}},
      {"a late accepted command while the state is asked for",
       kAskState,
       {{kDeck, {0x09, 0x20, 0xC4, 0x60}}},
       kDVFWFcpTimeout,
       {0x01, 0x20, 0xD0, 0x7F}},
      {"a late state while a command waits",
       kPlay,
       {{kDeck, {0x0C, 0x20, 0xC3, 0x75}}},
       kDVFWFcpTimeout,
       {0x00, 0x20, 0xC3, 0x75}},
      {"the final answer stands",
       kPlay,
       {{kDeck, {0x09, 0x20, 0xC3, 0x75}}, {kDeck, {0x0A, 0x20, 0xC3, 0x75}}},
       0,
       {0x09, 0x20, 0xC3, 0x75}},
  };
  for (const auto& c : cases) {
    // A new exchange for each row, so a response left from one can't end the next.
    FcpExchange x;
    uint8_t frame[4];
    std::memcpy(frame, c.command, 4);
    const FcpExchange::Ticket ticket = x.Begin(kDeck, frame, 4);
    // The responses come in before Wait is called, so the exchange has to keep the final one until
    // it is collected.
    for (const Response& r : c.responses) x.Offer(r.node, r.bytes.data(), r.bytes.size());
    // The two limits are for the first answer and for the time after an interim one. At 1 ms each,
    // the rows that end in a timeout stay quick.
    EXPECT_EQ(x.Wait(ticket, frame, 4, 1ms, 1ms), c.result) << c.what;
    // Checked on a timeout too, where the frame must still hold the command as it was sent.
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + 4), c.frame) << c.what;
  }
}

TEST(FcpExchange, AnInterimAnswerGivesTheDeviceLongerThanTheFirstWait) {
  FcpExchange x;
  // The last four bytes are FF in the command and 24 59 59 01 in the final response, so they can
  // differ and the two still belong together.
  uint8_t frame[8] = {0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF};
  const FcpExchange::Ticket ticket = x.Begin(kDeck, frame, 8);
  const uint8_t interim[8] = {0x0F, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t stable[8] = {0x0C, 0x20, 0x51, 0x71, 0x24, 0x59, 0x59, 0x01};
  x.Offer(kDeck, interim, 8);
  // No time at all for a first answer: only the interim one's longer wait
  // lets the final answer in.
  std::thread device([&] { x.Offer(kDeck, stable, 8); });
  EXPECT_EQ(x.Wait(ticket, frame, 8, 0ms, 5000ms), kDVFWNoErr);
  // The thread uses x and stable by reference, so it has to end before they go out of scope.
  device.join();
  EXPECT_EQ(std::memcmp(frame, stable, 8), 0);
  // A response after the exchange ended answers nothing.
  EXPECT_FALSE(x.Offer(kDeck, stable, 8));
}

// Two devices on one port, each with a command out: each answer goes to
// the exchange with its own device, whichever order they come in, and a
// device's exchange dropped (a flush) leaves the other's waiting.
TEST(FcpExchange, ExchangesWithTwoDevicesRunSideBySide) {
  constexpr uint16_t kOther = 0xFFC3;
  FcpExchange x;
  uint8_t play[4], rewind[4];
  std::memcpy(play, kPlay, 4);
  std::memcpy(rewind, kRewind, 4);
  const FcpExchange::Ticket toDeck = x.Begin(kDeck, play, 4);
  const FcpExchange::Ticket toOther = x.Begin(kOther, rewind, 4);
  const uint8_t rewound[4] = {0x09, 0x20, 0xC4, 0x65}, playing[4] = {0x09, 0x20, 0xC3, 0x75};
  // The deck waits for an answer to C3, so a C4 response from its node is refused even though
  // another exchange is waiting for C4.
  EXPECT_FALSE(x.Offer(kDeck, rewound, 4)) << "the other device's command";
  EXPECT_TRUE(x.Offer(kOther, rewound, 4));
  EXPECT_TRUE(x.Offer(kDeck, playing, 4));
  // Both answers are already in, the second device's first, so each ticket must lead to its own
  // response.
  EXPECT_EQ(x.Wait(toDeck, play, 4, 1ms, 1ms), kDVFWNoErr);
  EXPECT_EQ(std::memcmp(play, playing, 4), 0);
  EXPECT_EQ(x.Wait(toOther, rewind, 4, 1ms, 1ms), kDVFWNoErr);
  EXPECT_EQ(std::memcmp(rewind, rewound, 4), 0);

  // Wait wrote the responses over both frames, so byte 0 now holds 09 and the commands have to be
  // copied in again.
  std::memcpy(play, kPlay, 4);
  std::memcpy(rewind, kRewind, 4);
  const FcpExchange::Ticket again = x.Begin(kDeck, play, 4);
  const FcpExchange::Ticket flushed = x.Begin(kOther, rewind, 4);
  x.CancelNode(kOther);
  EXPECT_FALSE(x.Offer(kOther, rewound, 4));
  // A cancelled exchange can still be waited on: it ends as a timeout, as if the device had stayed
  // silent.
  EXPECT_EQ(x.Wait(flushed, rewind, 4, 1ms, 1ms), kDVFWFcpTimeout);
  EXPECT_TRUE(x.Offer(kDeck, playing, 4));
  EXPECT_EQ(x.Wait(again, play, 4, 1ms, 1ms), kDVFWNoErr);
}

}  // namespace
