/*
 * Serves the driver calls from a packet file with no thread of its own: session calls, deck
 * commands and ring requests first bring the streams up to the clock. Follow pairs the running
 * ring sets with an assembler or a packetizer, and CatchUp moves each on by the packets due since
 * its transfer began. Init has to open the file before a session can start, and Ring refuses
 * callers without one.
 */
#include "dv/CipReplay.h"

#include <cstdio>
#include <cstring>

#include "dv/DifLayout.h"
#include "system/Clock.h"

namespace dv {

namespace {

constexpr uint64_t kPacketsPerMs = kIsoCyclesPerSecond / 1000;

// AV/C frame bytes: response codes, the tape recorder subunit and the
// opcodes the replayed deck knows.
constexpr uint8_t kAvcControl = 0x00, kAvcStatus = 0x01;
constexpr uint8_t kAvcNotImplemented = 0x08, kAvcAccepted = 0x09, kAvcStable = 0x0C;
constexpr uint8_t kAvcTapeRecorder = 0x20;
constexpr uint8_t kAvcPlay = 0xC3, kAvcWind = 0xC4, kAvcTransportState = 0xD0;
constexpr uint8_t kAvcTimecode = 0x51, kAvcTimecodeStatus = 0x71;

uint64_t ClockNow() {
  sys::Clock* c = sys::CurrentClock();
  if (auto* sim = dynamic_cast<sys::SimClock*>(c)) return sim->Now();
  if (auto* real = dynamic_cast<sys::SystemClock*>(c)) return real->Now();
  return c->Milliseconds();
}

// The play and wind operands a deck takes (those the simulated decks take).
bool KnownTransport(uint8_t op, uint8_t operand) {
  // Stop comes as wind with 0x60, the pair opcode_ and operand_ start with.
  if (op == kAvcWind) return operand == 0x60 || operand == 0x65 || operand == 0x75;
  return operand == 0x75 || operand == 0x7D || operand == 0x65 || operand == 0x6D ||
         (operand >= 0x31 && operand <= 0x3F && operand != 0x38) ||
         (operand >= 0x41 && operand <= 0x4F && operand != 0x48) || operand == 0x30 ||
         operand == 0x40;
}

}  // namespace

CipReplayBackend::CipReplayBackend(std::string path, std::function<uint64_t()> now)
    : path_(std::move(path)), now_(now ? std::move(now) : ClockNow), packet_(kMaxDvPacketSize) {}

CipReplayBackend::~CipReplayBackend() = default;

// Tells a change by the set's pointer alone, so a stop and restart on the same set shows only if
// this runs in between; TransferChanged sees to that.
void CipReplayBackend::Follow() {
  IsoRing::Set* rx = ring_.Running(kDVFWReceive);
  if (rx != rxSet_) {
    // A transfer (re)started: the stream is taken up at the next frame start.
    rxSet_ = rx;
    rx_.reset();
    if (rx) {
      rx_.emplace(*rx);
      rxSince_ = now_();
      // Due packets count from rxSince_ again, and an old count here would hold the stream back
      // until the clock caught up with it. reader_ keeps its place in the file.
      rxSent_ = 0;
    }
  }
  IsoRing::Set* tx = ring_.Running(kDVFWTransmit);
  if (tx != txSet_) {
    txSet_ = tx;
    tx_.reset();
    if (tx) {
      tx_.emplace(*tx, 0);
      txSince_ = now_();
    }
  }
}

void CipReplayBackend::CatchUp() {
  Follow();
  const uint64_t now = now_();
  if (rx_) {
    // With 50 packets sent, a call 10 ms after the start finds 80 due and replays 30 at once. A
    // clock behind the start gives 0, not a wrapped difference.
    const uint64_t due = now > rxSince_ ? (now - rxSince_) * kPacketsPerMs : 0;
    while (rxSent_ < due && ending_ == CipReadResult::kPacket) {
      ending_ = reader_.Next(&packet_);
      // ending_ keeps this value until the next Init, so a restarted transfer reads no further.
      if (ending_ != CipReadResult::kPacket) {
        rx_->End();
        break;
      }
      ++rxSent_;
      ++replayed_;
      rx_->Packet(packet_.data(), packet_.size());
    }
  }
  if (tx_) {
    uint8_t out[kMaxDvPacketSize];
    const uint64_t due = now > txSince_ ? (now - txSince_) * kPacketsPerMs : 0;
    while (tx_->Cycle() < due) tx_->Next(out);
  }
}

DVFWErr CipReplayBackend::Init() {
  Terminate();
  if (!reader_.Open(path_)) {
    std::fprintf(stderr, "The recorded packet stream %s cannot be played: %s\n", path_.c_str(),
                 reader_.Failure().c_str());
    return kDVFWNotInstalled;
  }
  ending_ = CipReadResult::kPacket;
  replayed_ = 0;
  initialized_ = true;
  return kDVFWNoErr;
}

void CipReplayBackend::Terminate() {
  sessions_ = 0;
  // Follow comes after Clear, to drop the streams of sets that no longer run.
  ring_.Clear();
  Follow();
  initialized_ = false;
}

DVFWErr CipReplayBackend::FillInRefList(DVFWRefList* list) {
  CatchUp();
  list->count = initialized_ ? 1 : 0;
  if (initialized_ && list->capacity > 0) list->refs[0] = kCipReplayDevice;
  return kDVFWNoErr;
}

DVFWErr CipReplayBackend::StartSession(DVFWRef ref) {
  CatchUp();
  if (!initialized_ || ref != kCipReplayDevice) return kDVFWBadSession;
  ++sessions_;
  return kDVFWNoErr;
}

DVFWErr CipReplayBackend::TerminateSession(DVFWRef session) {
  CatchUp();
  if (session != kCipReplayDevice || sessions_ == 0) return kDVFWBadSession;
  // Each start needs its own terminate. The last one leaves the file where it stands, for a later
  // session.
  if (--sessions_ == 0) {
    ring_.Clear();
    Follow();
  }
  return kDVFWNoErr;
}

DVFWRingBackend::RingAccess CipReplayBackend::Ring(DVFWRef session, DVFWErr* err) {
  CatchUp();
  if (session != kCipReplayDevice || sessions_ == 0) {
    *err = kDVFWBadSession;
    return {};
  }
  *err = kDVFWNoErr;
  RingAccess access;
  access.ring = &ring_;
  return access;
}

DVFWErr CipReplayBackend::TransferChanged(DVFWRef, uint32_t, Transfer, DVFWErr result) {
  Follow();
  return result;
}

void CipReplayBackend::Answer(uint8_t* frame, uint32_t length) {
  // Read first, as the answer overwrites the frame. After play 0x75, the status command 01 20 D0
  // 7F becomes 0C 20 C3 75.
  const uint8_t ctype = frame[0], op = frame[2], operand = frame[3];
  frame[0] = kAvcNotImplemented;
  if (frame[1] != kAvcTapeRecorder) return;
  if (ctype == kAvcControl && (op == kAvcPlay || op == kAvcWind) && KnownTransport(op, operand)) {
    opcode_ = op;
    operand_ = operand;
    frame[0] = kAvcAccepted;
  } else if (ctype == kAvcStatus && op == kAvcTransportState && operand == 0x7F) {
    frame[0] = kAvcStable;
    frame[2] = opcode_;
    frame[3] = operand_;
  } else if (ctype == kAvcStatus && op == kAvcTimecode && operand == kAvcTimecodeStatus &&
             length == 8) {
    frame[0] = kAvcStable;
    // Remains the answer, still marked stable, when there is no whole frame or no timecode pack in
    // it.
    std::memset(frame + 4, 0xFF, 4);
    const std::vector<uint8_t>* last = rx_ ? &rx_->LastFrame() : nullptr;
    if (!last || last->empty()) return;
    const bool pal = rx_->Pal();
    const std::vector<uint32_t> places = PackPlaces(pal, kPackTimecode);
    if (places.empty() || places[0] + 5 > last->size()) return;
    const uint8_t* p = last->data() + places[0];
    if (p[0] != kPackTimecode) return;
    // The digits go out as BCD, frames first and hours last, without their flag bits: 0x52, with
    // the drop-frame bit 0x40 set, becomes 0x12, frame 12.
    frame[4] = p[1] & 0x3F;
    frame[5] = p[2] & 0x7F;
    frame[6] = p[3] & 0x7F;
    frame[7] = p[4] & 0x3F;
  }
}

DVFWErr CipReplayBackend::Fcp(uint8_t* frame, uint32_t length, DVFWRef session) {
  DVFWErr err;
  if (!Ring(session, &err)) return err;
  if (length < 4) return kDVFWBadParam;
  // A refused command still returns no error; the refusal stands in frame[0].
  Answer(frame, length);
  return kDVFWNoErr;
}

DVFWErr CipReplayBackend::FlushGRF(DVFWRef session) {
  DVFWErr err;
  Ring(session, &err);
  return err;
}

}  // namespace dv
