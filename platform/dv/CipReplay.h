#pragma once
// A DV device whose stream is a recorded packet file (CipPacketFile.h): the
// driver calls served without a bus, so that everything above the driver
// runs over packets recorded elsewhere exactly as over a live deck.
//
// One device, reference kCipReplayDevice. Once a receive transfer runs, the
// file's packets go through the stream assembly at the bus's 8000 a second
// of the clock's time, into the receive ring, with its counters; stopping
// the transfer pauses the file where it stands, and its end ends the stream.
// Transmit rings drain at the bus rate into nowhere, counting underruns.
// Deck commands: play, wind and stop are accepted and reported back as the
// transport state, the timecode is that of the last whole frame, anything
// else (recording among it) answers NOT IMPLEMENTED.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dv/CipPacketFile.h"
#include "dv/CipStream.h"
#include "dv/DVFW.h"
#include "dv/DVFWRingBackend.h"
#include "dv/IsoRing.h"

namespace dv {

constexpr DVFWRef kCipReplayDevice = 1;

class CipReplayBackend final : public DVFWRingBackend {
 public:
  // `now` reads the time in milliseconds; by default the current clock's.
  explicit CipReplayBackend(std::string path, std::function<uint64_t()> now = {});
  ~CipReplayBackend() override;
  DVFWBackendKind Kind() const override { return DVFWBackendKind::Replay; }

  // Replays the packets due by now.
  void CatchUp();
  uint64_t PacketsReplayed() const { return replayed_; }
  // How the file ended (kPacket while packets remain).
  CipReadResult Ending() const { return ending_; }
  // The running receive stream's assembler, or null.
  const CipAssembler* Assembler() const { return rx_ ? &*rx_ : nullptr; }

  DVFWErr Init() override;
  void Terminate() override;
  DVFWErr FillInRefList(DVFWRefList* list) override;
  DVFWErr StartSession(DVFWRef ref) override;
  DVFWErr TerminateSession(DVFWRef session) override;
  DVFWErr Fcp(uint8_t* frame, uint32_t length, DVFWRef session) override;
  DVFWErr FlushGRF(DVFWRef session) override;

 private:
  // The ring, or none with *err set, after catching up.
  RingAccess Ring(DVFWRef session, DVFWErr* err) override;
  // The streams follow every change of the running sets.
  DVFWErr TransferChanged(DVFWRef session, uint32_t set, Transfer what, DVFWErr result) override;
  // Brings the streams in line with the ring's running sets.
  void Follow();
  void Answer(uint8_t* frame, uint32_t length);

  std::string path_;
  std::function<uint64_t()> now_;
  bool initialized_ = false;
  int sessions_ = 0;
  IsoRing ring_;
  CipPacketReader reader_;
  CipReadResult ending_ = CipReadResult::kPacket;
  std::vector<uint8_t> packet_;
  uint64_t replayed_ = 0;
  // The receive stream: its set, assembler and the time its packets count from.
  IsoRing::Set* rxSet_ = nullptr;
  std::optional<CipAssembler> rx_;
  uint64_t rxSince_ = 0, rxSent_ = 0;
  IsoRing::Set* txSet_ = nullptr;
  std::optional<CipPacketizer> tx_;
  uint64_t txSince_ = 0;
  uint8_t opcode_ = 0xC4, operand_ = 0x60;  // the transport state: stopped
};

}  // namespace dv
