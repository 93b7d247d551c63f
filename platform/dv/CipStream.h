#pragma once
// DV over isochronous packets (IEC 61883-1 common isochronous packets, with
// the DV format of IEC 61883-2), without any bus: the receive side rebuilds
// whole DV frames from the packets a bus hands over, the transmit side cuts
// frames into the packets of each bus cycle. Backends (the replay of
// recorded packets, a real bus) feed these and keep the iso rings.
//
// A packet as it stands on the bus, after the isochronous header:
//   quadlet 0: 0 0 | SID:6 | DBS:8 | FN:2 | QPC:3 | SPH:1 | rsv:2 | DBC:8
//   quadlet 1: 1 0 | FMT:6 | FDF:8 | SYT:16
//   then DBS quadlets per data block; DV: FMT 0x00, DBS 120 (480 bytes, six
//   80-byte DIF blocks), FN = QPC = SPH = 0, FDF = 50/60 bit (0x80 for
//   625/50) | STYPE << 2 (0 for SD). A packet with no data block is empty.
// Multi-byte fields are big-endian, as on the bus.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "dv/DVFW.h"
#include "dv/DifLayout.h"
#include "dv/IsoRing.h"

namespace dv {

constexpr size_t kCipHeaderSize = 8;
constexpr size_t kDvDataBlockSize = 480;  // six DIF blocks
constexpr uint8_t kCipDvDbs = kDvDataBlockSize / 4;
constexpr uint8_t kCipFmtDv = 0x00;
constexpr uint8_t kCipFdf50 = 0x80;
constexpr uint16_t kCipNoTimestamp = 0xFFFF;
constexpr uint32_t kIsoCyclesPerSecond = 8000;
constexpr size_t kMaxDvPacketSize = kCipHeaderSize + kDvDataBlockSize;

// Data blocks in one frame: 250 (525/60) or 300 (625/50).
constexpr uint32_t DataBlocksPerFrame(bool pal) {
  return uint32_t(FrameSize(pal) / kDvDataBlockSize);
}

struct CipHeader {
  uint8_t sid = 0, dbs = kCipDvDbs, fn = 0, qpc = 0;
  bool sph = false;
  uint8_t dbc = 0;
  uint8_t fmt = kCipFmtDv, fdf = 0;
  uint16_t syt = kCipNoTimestamp;
};

// False when the packet is shorter than a header or its two quadlets lack
// their end-of-header marks.
bool ParseCipHeader(const uint8_t* packet, size_t size, CipHeader* out);
void WriteCipHeader(const CipHeader& h, uint8_t* out);

// Rebuilds DV frames from received packets. A frame starts at the data
// block that opens with the header DIF block of sequence 0 and is whole
// after 250 or 300 data blocks in unbroken order; whole frames go to the
// sink. A frame missing any block (a DIF block out of place, a damaged
// packet) is thrown away and counted as damaged; frames of which no packet
// came are counted as lost. The places of the DIF blocks decide what came
// whole; a block that repeats the counter and place of the one before is a
// duplicate, passed over.
//
// How many frames went whole is never taken from the data-block counter
// alone: it repeats every 256 blocks (64 PAL or 128 NTSC frames, every
// block in its place), and senders start it afresh, landing on the blocks
// of some whole frames 4 times in 256. A gap (a counter that jumps, blocks
// out of place, a bus reset) waits for the next whole frame: the timecodes
// of it and of the last whole frame before the gap say how many went, and
// are believed where the counter's arithmetic agrees with them (or the
// counter was plainly started afresh). With no gap seen in the blocks the
// timecodes are checked all the same, for whole periods of the counter lost
// unseen, where the empty packets' counter shows blocks went; where it does
// not, nothing was lost and the timecodes' difference is a break of the
// tape's own timecode (TimecodeBreaks), never counted as frames. A gap
// they do not settle (blank tape, timecodes that disagree with the counter,
// more than ten seconds) is counted once as unknown (lostUnknown) and
// never as frames. Every counter only grows. Until the first frame start,
// and after a change of system, blocks are skipped without counting. The
// assembler keeps no lock: a backend that receives on another thread holds
// the one that guards the ring around its calls.
class CipAssembler {
 public:
  using FrameSink = std::function<void(const uint8_t* frame, size_t size)>;

  // Frames go to `sink`, counters into `counters` (when null, its own record).
  explicit CipAssembler(FrameSink sink = {}, DVFWSharedDMA* counters = nullptr);
  // Frames into the set's ring (Deliver counts those dropped), counters into
  // its record; frames thrown away or lost take their sequence numbers.
  explicit CipAssembler(IsoRing::Set& set);

  // One packet as received (CIP header and payload); size 0: a cycle without one.
  void Packet(const uint8_t* packet, size_t size);
  // The bus was reset: the frame in progress is thrown away (and counted),
  // the data-block counter starts afresh at the next frame start.
  void BusReset();
  // The stream ended: a gap no whole frame followed is counted as unknown.
  void End();

  // The system of the last frame start seen.
  bool Pal() const { return pal_; }
  bool SawFrameStart() const { return sawStart_; }
  // The last whole frame (empty before the first).
  const std::vector<uint8_t>& LastFrame() const { return last_; }
  const DVFWSharedDMA& Counters() const { return *counters_; }
  // Packets that could not be read as DV (bad header, length or system).
  uint64_t DamagedPackets() const { return damagedPackets_; }
  // Whole frames whose timecode does not follow on from the last one's
  // while the stream shows nothing lost between them: the tape's own
  // timecode jumped (or went back), which loses no frame.
  uint64_t TimecodeBreaks() const { return timecodeBreaks_; }

 private:
  void Damaged(bool packet);
  void Lost(uint64_t frames);
  void Gap(uint8_t dbcGap, int at);
  void Block(const uint8_t* block, bool pal, uint8_t dbc);
  // A gap, of `counterFrames` whole frames as the counter's arithmetic
  // tells them (modulo its period), or of a number it cannot tell
  // (!counterKnown): settled by the timecodes.
  void Unsure(uint64_t counterFrames, bool counterKnown);
  // What went between the reference and a whole frame with timecode `tc`
  // (null: none), then the gaps since the reference are done with.
  void Settle(const int64_t* tc);
  // A gap not settled is unknown for good.
  void Forget();
  // A whole frame: settles what went before it, then goes to the sink.
  void Whole();
  void Accounted(uint64_t frames) { accounted_ += frames; }

  FrameSink sink_;
  IsoRing::Set* set_ = nullptr;
  DVFWSharedDMA* counters_;
  DVFWSharedDMA own_{};
  bool pal_ = false;
  bool sawStart_ = false;
  bool tracking_ = false;    // the position of the next block is known
  bool collecting_ = false;  // the frame in progress is whole so far
  bool jumpedInFrame_ = false;  // the counter jumped inside it, every block in its place
  uint32_t pos_ = 0;         // data block of the next block within its frame
  uint8_t nextDbc_ = 0;
  std::vector<uint8_t> frame_;
  std::vector<uint8_t> last_;
  uint64_t damagedPackets_ = 0;
  // The last whole frame with a timecode (its frame number), and what
  // became of the frames after it: counted (damaged, lost) and a gap among
  // them that waits to be settled.
  bool haveRef_ = false;
  int64_t refTc_ = 0;
  uint64_t accounted_ = 0;
  bool unsure_ = false;         // a gap since the last whole frame, not yet counted
  bool counterKnown_ = true;    // the counter's arithmetic spans every gap since it
  uint64_t counterFrames_ = 0;  // frames it says went, not yet counted
  // An empty packet's counter ran ahead of the blocks come since the last
  // whole frame: blocks went unseen, whatever the next block's counter says.
  bool counterRanAhead_ = false;
  uint64_t timecodeBreaks_ = 0;
};

// Cuts frames into one packet per bus cycle, 8000 a second: a data packet
// (one 480-byte block) or an empty one, spread so that 250-block frames run
// at 30000/1001 a second and 300-block frames at 25.
class CipPacketizer {
 public:
  // Returns the next frame to send (FrameSize bytes), or null when there is none.
  using FrameSource = std::function<const uint8_t*()>;

  // `firstCycle`: the bus cycle of the first packet, for the time stamps.
  CipPacketizer(bool pal, uint8_t sid, FrameSource source, uint32_t firstCycle = 0);
  // Frames from the set's queue (IsoRing::TakeTransmit: when the queue runs
  // dry the last frame goes again and counts as an underrun).
  CipPacketizer(IsoRing::Set& set, uint8_t sid, uint32_t firstCycle = 0);

  // The packet for the next cycle into out (kMaxDvPacketSize bytes); its length.
  size_t Next(uint8_t* out);
  uint64_t Cycle() const { return cycle_; }
  uint64_t FramesStarted() const { return framesStarted_; }
  // The bus cycle the next packet goes out in, as the bus says it (its time
  // stamps follow the bus's cycles from then on, also past skipped cycles).
  void AlignToBusCycle(uint32_t busCycle) { firstCycle_ = uint32_t(busCycle - cycle_); }
  // The sender's node id changed (a bus reset): the packets from now on carry it.
  void SetSourceId(uint8_t sid) { sid_ = sid; }

 private:
  bool pal_;
  uint8_t sid_;
  FrameSource source_;
  uint32_t firstCycle_;
  std::vector<uint8_t> frame_;  // the frame being sent, empty between frames
  uint32_t block_ = 0;          // next data block of frame_
  uint8_t dbc_ = 0;
  uint64_t cycle_ = 0;
  uint64_t credit_ = 0;
  uint64_t framesStarted_ = 0;
};

}  // namespace dv
