#include "dv/CipStream.h"

#include <cstring>

#include "dv/DifLayout.h"
#include "dv/DifStamp.h"

namespace dv {

namespace {

constexpr uint8_t kCipFmtNoData = 0x3F;
constexpr int kBlocksPerDataBlock = int(kDvDataBlockSize / kBlockSize);
constexpr int kDataBlocksPerSequence = int(kSequenceSize / kDvDataBlockSize);
constexpr int kBlocksPerSequence = int(kSequenceSize / kBlockSize);
// The presentation time a sender puts in SYT lies this many cycles after the
// cycle that carries it.
constexpr uint32_t kSytDelayCycles = 3;

// Where a DIF block stands in its sequence (0..149), from its ID: header,
// two subcode, three VAUX, then nine audio blocks each followed by fifteen
// video blocks. -1 for an ID that names no place.
int PlaceInSequence(const uint8_t* id) {
  const int section = id[0] >> 5, number = id[2];
  switch (section) {
    case 0:
      return number == 0 ? 0 : -1;
    case 1:
      return number < 2 ? 1 + number : -1;
    case 2:
      return number < 3 ? 3 + number : -1;
    case 3:
      return number < 9 ? 6 + 16 * number : -1;
    case 4:
      return number < 135 ? 7 + number / 15 * 16 + number % 15 : -1;
    default:
      return -1;
  }
}

// The place of a data block in its frame (0 .. DataBlocksPerFrame - 1): its
// six DIF blocks must stand in order in one sequence of this system and the
// first channel. -1 when they do not.
int PlaceInFrame(const uint8_t* data, bool pal) {
  int first = -1, sequence = -1;
  for (int i = 0; i < kBlocksPerDataBlock; ++i) {
    const uint8_t* id = data + size_t(i) * kBlockSize;
    const int seq = id[1] >> 4;
    const bool otherChannel = (id[1] & 0x08) != 0;
    const int place = PlaceInSequence(id);
    if (place < 0 || otherChannel || seq >= SequenceCount(pal)) return -1;
    if (i == 0) {
      if (place % kBlocksPerDataBlock != 0) return -1;
      first = place, sequence = seq;
    } else if (seq != sequence || place != first + i) {
      return -1;
    }
  }
  return sequence * kDataBlocksPerSequence + first / kBlocksPerDataBlock;
}

// The counter comes back to the same place of a frame every this many
// frames (256 blocks against 300 or 250 a frame): it tells whole frames
// lost only up to a multiple of it.
constexpr uint64_t CounterPeriodFrames(bool pal) { return pal ? 64 : 128; }

// Whole frames a counter jump by `dbcGap` to the same place names, the
// fewest (taken modulo CounterPeriodFrames); false when no number of whole
// frames moves the counter so (it was started afresh).
bool WholeFramesOfJump(uint8_t dbcGap, bool pal, uint64_t* frames) {
  const uint64_t perFrame = DataBlocksPerFrame(pal);
  for (uint64_t k = 0; k < CounterPeriodFrames(pal); ++k) {
    if (uint8_t(k * perFrame) == dbcGap) {
      *frames = k;
      return true;
    }
  }
  return false;
}

// The most frames a gap may be found to have lost by the timecodes on
// either side of it (ten seconds at 29.97, twelve at 25); a larger
// difference may as well be a jump of the tape's own timecode, and settles
// no count.
constexpr int64_t kMostFramesByTimecode = 300;

// The frame number of a frame's timecode, from the first timecode pack in
// its subcode whose digits read; false when none does (blank tape). With
// `agree`, false as well when another pack reads otherwise (a frame made of
// the blocks of two).
bool FrameTimecode(const std::vector<uint8_t>& frame, bool pal, int64_t* number,
                   bool* agree = nullptr) {
  bool found = false;
  if (agree) *agree = true;
  for (uint32_t at : PackPlaces(pal, kPackTimecode)) {
    if (at + 5 > frame.size()) continue;
    const uint8_t* p = frame.data() + at;
    if (p[0] != kPackTimecode) continue;
    const uint8_t f = p[1] & 0x3F, sec = p[2] & 0x7F, min = p[3] & 0x7F, hr = p[4] & 0x3F;
    auto digits = [](uint8_t v, int most) {
      return (v & 0x0F) <= 9 && (v >> 4) <= 9 && (v >> 4) * 10 + (v & 0x0F) <= most;
    };
    if (!digits(f, pal ? 24 : 29) || !digits(sec, 59) || !digits(min, 59) || !digits(hr, 23))
      continue;
    auto value = [](uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); };
    TimecodeValue tc;
    tc.frames = value(f), tc.seconds = value(sec), tc.minutes = value(min), tc.hours = value(hr);
    tc.dropFrame = !pal && (p[1] & 0x40) != 0;
    const int64_t n = FrameNumberFromTimecode(pal, tc, tc.dropFrame);
    if (found && n != *number) *agree = false;
    if (!found) *number = n;
    found = true;
    if (!agree) return true;
  }
  return found;
}

}  // namespace

static_assert(kBlocksPerSequence == 150 && kDataBlocksPerSequence == 25);

bool ParseCipHeader(const uint8_t* p, size_t size, CipHeader* h) {
  if (size < kCipHeaderSize || (p[0] & 0xC0) != 0x00 || (p[4] & 0xC0) != 0x80) return false;
  h->sid = p[0] & 0x3F;
  h->dbs = p[1];
  h->fn = p[2] >> 6;
  h->qpc = (p[2] >> 3) & 0x07;
  h->sph = (p[2] & 0x04) != 0;
  h->dbc = p[3];
  h->fmt = p[4] & 0x3F;
  h->fdf = p[5];
  h->syt = uint16_t(p[6] << 8 | p[7]);
  return true;
}

void WriteCipHeader(const CipHeader& h, uint8_t* out) {
  out[0] = h.sid & 0x3F;
  out[1] = h.dbs;
  out[2] = uint8_t((h.fn & 3) << 6 | (h.qpc & 7) << 3 | (h.sph ? 0x04 : 0));
  out[3] = h.dbc;
  out[4] = uint8_t(0x80 | (h.fmt & 0x3F));
  out[5] = h.fdf;
  out[6] = uint8_t(h.syt >> 8);
  out[7] = uint8_t(h.syt);
}

// ---------------------------------------------------------------- receive

CipAssembler::CipAssembler(FrameSink sink, DVFWSharedDMA* counters)
    : sink_(std::move(sink)), counters_(counters ? counters : &own_) {}

CipAssembler::CipAssembler(IsoRing::Set& set)
    : sink_([&set](const uint8_t* frame, size_t size) { IsoRing::Deliver(set, frame, size); }),
      set_(&set),
      counters_(&set.shared) {}

void CipAssembler::Damaged(bool packet) {
  if (packet) ++damagedPackets_;
  if (!collecting_) return;  // counted already, or begun before we listened
  collecting_ = false;
  ++counters_->damaged;
  Accounted(1);
  if (set_) ++set_->sequence;
}

void CipAssembler::Lost(uint64_t frames) {
  counters_->lost += uint32_t(frames);
  Accounted(frames);
  if (set_) set_->sequence += uint32_t(frames);
}

void CipAssembler::Unsure(uint64_t counterFrames, bool counterKnown) {
  unsure_ = true;
  counterKnown_ = counterKnown_ && counterKnown;
  counterFrames_ += counterFrames;
}

// The frames between the reference and a whole frame (its timecode's frame
// number, or null without one) that came to nothing else were lost: as many
// as the timecodes say, where the counter's arithmetic agrees. A gap the
// counter saw agrees when the timecodes say none went (a counter started
// afresh), when they say as many as the counter (modulo its period), or,
// when the counter was started afresh in it, with any count. With no gap
// seen in the blocks the counter ran on, and only whole periods of it can
// have gone by unseen, and only where the counter of the empty packets
// among them ran ahead of the blocks come: timecodes that then say whole
// periods went are believed (past what they are believed for, or saying
// otherwise, they leave the count unknown). Without that sign nothing went:
// any difference of the timecodes is a break of the tape's own timecode,
// counted as one and never as frames. A gap that is not settled is unknown
// for good.
void CipAssembler::Settle(const int64_t* tc) {
  if (tc && haveRef_) {
    const int64_t day = FrameNumberFromTimecode(pal_, {24, 0, 0, 0, !pal_}, !pal_);
    const int64_t between = ((*tc - refTc_ - 1) % day + day) % day;
    const int64_t lost = between - int64_t(accounted_);
    const int64_t period = int64_t(CounterPeriodFrames(pal_));
    const bool believed = lost >= 0 && lost <= kMostFramesByTimecode;
    if (unsure_) {
      if (believed && (lost == 0 || !counterKnown_ ||
                       lost % period == int64_t(counterFrames_ % uint64_t(period)))) {
        Lost(uint64_t(lost));
        unsure_ = false;
      }
    } else if (counterRanAhead_) {
      // Whole periods of the counter went unseen: as many as the timecodes
      // say, where they say so, else not known.
      if (believed && lost > 0 && lost % period == 0)
        Lost(uint64_t(lost));
      else if (lost != 0)
        unsure_ = true;
    } else if (lost != 0) {
      ++timecodeBreaks_;
    }
  }
  Forget();
}

void CipAssembler::Forget() {
  if (unsure_) ++counters_->lostUnknown;
  unsure_ = false;
  counterRanAhead_ = false;
  counterKnown_ = true;
  counterFrames_ = 0;
}

void CipAssembler::Whole() {
  int64_t tc = 0;
  const bool hasTc = FrameTimecode(last_, pal_, &tc);
  Settle(hasTc ? &tc : nullptr);
  haveRef_ = hasTc;
  refTc_ = tc;
  accounted_ = 0;
  if (sink_) sink_(last_.data(), last_.size());
}

void CipAssembler::End() {
  Forget();
  haveRef_ = false;
}

// Blocks went missing between the place expected (pos_) and `at`, the place
// of the block that came; the data-block counter moved on by `dbcGap` more
// than it should. The blocks lost are the fewest that agree with both (the
// counter repeats every 256 blocks, the places every frame); when the two
// cannot agree, the counter was started afresh and the places decide. Frames
// thrown away are counted at once; how many went whole waits for the
// timecodes, unless the gap lies inside one frame by the counter's word.
void CipAssembler::Gap(uint8_t dbcGap, int at) {
  const uint64_t perFrame = DataBlocksPerFrame(pal_);
  uint64_t lost = 0;
  for (uint64_t n = dbcGap ? dbcGap : 256; n <= perFrame * 256; n += 256) {
    if ((pos_ + n) % perFrame == uint64_t(at)) {
      lost = n;
      break;
    }
  }
  const bool counterAgrees = lost != 0;
  if (lost == 0) lost = (uint64_t(at) + perFrame - pos_) % perFrame;
  if (lost == 0) lost = perFrame;
  const uint64_t end = pos_ + lost;
  const uint64_t whole = end / perFrame;  // frame boundaries the loss ran over
  if (whole == 0) {
    // Inside one frame: it is incomplete (begun before the gap or after).
    if (pos_ == 0) collecting_ = true;
    Damaged(false);
  } else {
    // The frame in progress lost its end, or was lost whole when it had not begun.
    if (pos_ > 0) Damaged(false);
    // The frame the stream came back in lost its beginning.
    if (end % perFrame != 0) {
      collecting_ = true;
      Damaged(false);
    }
  }
  // A sender that started its counter afresh takes up at a frame start: a
  // gap that runs over one may hide frames whatever the counter says.
  const uint64_t frames = whole > 0 ? whole - (pos_ > 0 ? 1 : 0) : 0;
  if (whole > 0 || !counterAgrees) Unsure(frames, counterAgrees);
  collecting_ = false;
  pos_ = uint32_t(end % perFrame);
}

void CipAssembler::Block(const uint8_t* block, bool cipPal, uint8_t dbc) {
  int place = PlaceInFrame(block, cipPal);
  // A frame start whose header's system contradicts the packet's, or a block
  // of the other system inside a frame, stands in no place we can trust.
  if (place == 0 && ((block[3] & 0x80) != 0) != cipPal) place = -1;
  if (place > 0 && tracking_ && cipPal != pal_) place = -1;
  const uint8_t dbcGap = uint8_t(dbc - nextDbc_);
  if (tracking_ && place >= 0 && dbcGap == 0xFF &&
      uint32_t(place) == (pos_ + DataBlocksPerFrame(pal_) - 1) % DataBlocksPerFrame(pal_)) {
    return;  // the block before, sent again: its counter and its place
  }
  nextDbc_ = uint8_t(dbc + 1);
  if (place == 0 && tracking_ && cipPal != pal_) {
    // The stream changed system: what came of the old one's frame is thrown away.
    Damaged(false);
    tracking_ = false;
    haveRef_ = false;
  }
  if (tracking_) {
    if (place < 0 && dbcGap != 0) {
      // Blocks lost and no place to come back at: wait for a frame start.
      // How many frames go by meanwhile only the timecodes can tell.
      Damaged(false);
      Unsure(0, false);
      tracking_ = false;
      return;
    }
    if (place < 0) {
      // The block came but is no DV block of this place: its frame is incomplete.
      if (pos_ == 0) collecting_ = true;
      Damaged(true);
    } else if (uint32_t(place) != pos_) {
      // Blocks went missing.
      Gap(dbcGap, place);
    } else if (dbcGap != 0) {
      // The counter jumped with the block in its place: frames lost whole
      // (the end of one and the start of another, inside a frame), or a
      // sender that started its counter afresh (after a pause, say), which
      // lands on the blocks of a few whole frames as well. The timecodes
      // tell which.
      uint64_t frames = 0;
      const bool whole = WholeFramesOfJump(dbcGap, pal_, &frames);
      Unsure(frames, whole);
      if (pos_ > 0) jumpedInFrame_ = true;
    }
  }
  if (place == 0) {
    // Every frame start begins a frame (one that follows a gap is whole from here).
    tracking_ = true;
    sawStart_ = true;
    pal_ = cipPal;
    pos_ = 0;
    collecting_ = true;
    jumpedInFrame_ = false;
    frame_.resize(FrameSize(pal_));
  }
  if (!tracking_) return;
  if (collecting_) {
    std::memcpy(frame_.data() + size_t(pos_) * kDvDataBlockSize, block, kDvDataBlockSize);
  }
  if (++pos_ == DataBlocksPerFrame(pal_)) {
    pos_ = 0;
    int64_t tc = 0;
    bool agree = true;
    if (collecting_ && jumpedInFrame_ && FrameTimecode(frame_, pal_, &tc, &agree) && !agree) {
      // The counter jumped inside it and its timecodes disagree: the blocks
      // of two frames, and those between them lost.
      Damaged(false);
    }
    if (collecting_) {
      last_.swap(frame_);
      Whole();
    }
    collecting_ = false;
  }
}

void CipAssembler::Packet(const uint8_t* packet, size_t size) {
  CipHeader h;
  if (!ParseCipHeader(packet, size, &h)) {
    if (size > 0) Damaged(true);  // a cycle with no packet at all is no fault
    return;
  }
  if (size == kCipHeaderSize && (h.fmt == kCipFmtDv || h.fmt == kCipFmtNoData)) {
    // Empty: a DV one carries the counter of the next block. One ahead of
    // the block expected shows blocks that went unseen, whole periods of
    // the counter among them maybe; one a block behind (a sender that
    // repeats the last block's) shows nothing.
    const uint8_t ahead = uint8_t(h.dbc - nextDbc_);
    if (h.fmt == kCipFmtDv && tracking_ && ahead != 0 && ahead != 0xFF) counterRanAhead_ = true;
    return;
  }
  const size_t payload = size - kCipHeaderSize;
  const bool stype = ((h.fdf >> 2) & 0x1F) == 0;
  if (h.fmt != kCipFmtDv || h.dbs != kCipDvDbs || h.fn != 0 || h.qpc != 0 || h.sph || !stype ||
      payload == 0 || payload % kDvDataBlockSize != 0) {
    Damaged(true);
    return;
  }
  const bool pal = (h.fdf & kCipFdf50) != 0;
  const size_t blocks = payload / kDvDataBlockSize;
  for (size_t i = 0; i < blocks; ++i) {
    Block(packet + kCipHeaderSize + i * kDvDataBlockSize, pal, uint8_t(h.dbc + i));
  }
}

void CipAssembler::BusReset() {
  Damaged(false);
  // Frames go by while the connection comes back: the timecodes tell how many.
  if (sawStart_) Unsure(0, false);
  tracking_ = false;
  collecting_ = false;
  pos_ = 0;
}

// ---------------------------------------------------------------- transmit

CipPacketizer::CipPacketizer(bool pal, uint8_t sid, FrameSource source, uint32_t firstCycle)
    : pal_(pal), sid_(sid), source_(std::move(source)), firstCycle_(firstCycle) {}

CipPacketizer::CipPacketizer(IsoRing::Set& set, uint8_t sid, uint32_t firstCycle)
    : CipPacketizer(
          set.pal, sid,
          [&set]() -> const uint8_t* {
            const std::vector<uint8_t>* f = IsoRing::TakeTransmit(set);
            return f && f->size() >= FrameSize(set.pal) ? f->data() : nullptr;
          },
          firstCycle) {}

size_t CipPacketizer::Next(uint8_t* out) {
  // One data block every cycle would carry 8000 a second; the frame rate
  // wants 7500 (625/50: 300 x 25) or 7492.5 (525/60: 250 x 30000/1001), so
  // a block goes when the credit of 7500 a cycle reaches 8000 or 8008, and
  // the other cycles carry empty packets.
  const uint64_t cost = pal_ ? 8000 : 8008;
  if (cycle_ == 0) credit_ = cost - 7500;  // the first cycle carries data
  credit_ += 7500;
  const uint64_t cycle = cycle_++;
  bool data = credit_ >= cost;
  if (data) credit_ -= cost;

  CipHeader h;
  h.sid = sid_;
  h.dbc = dbc_;
  h.fdf = pal_ ? kCipFdf50 : 0;
  if (data && frame_.empty()) {
    const uint8_t* next = source_ ? source_() : nullptr;
    if (next) {
      frame_.assign(next, next + FrameSize(pal_));
      block_ = 0;
      ++framesStarted_;
    } else {
      data = false;  // nothing to send yet
    }
  }
  if (!data) {
    // Empty packets carry the counter of the next block.
    WriteCipHeader(h, out);
    return kCipHeaderSize;
  }
  if (block_ == 0) {
    // As DV senders commonly do, only the packet that opens a frame carries a
    // time stamp (SYT: the low four bits of a bus cycle and the offset in it),
    // the moment the receiver is to show the frame: kSytDelayCycles after
    // the packet, at the start of that cycle, as we count whole cycles only.
    // Every other packet says "no time stamp" (0xFFFF): receivers take the
    // frame's time from its first packet and would have no use for more.
    h.syt = uint16_t(((firstCycle_ + cycle + kSytDelayCycles) & 0x0F) << 12);
  }
  WriteCipHeader(h, out);
  std::memcpy(out + kCipHeaderSize, frame_.data() + size_t(block_) * kDvDataBlockSize,
              kDvDataBlockSize);
  ++dbc_;
  if (++block_ == DataBlocksPerFrame(pal_)) frame_.clear();
  return kMaxDvPacketSize;
}

}  // namespace dv
