#include "dv/CipStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dv/CipPacketFile.h"
#include "dv/CipReplay.h"
#include "dv/DifLayout.h"
#include "dv/DifStamp.h"
#include "dv/SimBus.h"
#include "dv/IsoRing.h"
#include "system/Clock.h"
#include "support/FileBytes.h"
#include "support/MakeMedia.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Six frames of a DV stream as ffmpeg writes it, made once per system.
const std::vector<Bytes>& SourceFrames(bool pal) {
  static std::vector<Bytes> made[2];
  std::vector<Bytes>& frames = made[pal];
  if (frames.empty()) {
    testsupport::TempFolder folder("cip");
    const std::string path = folder / "source.dv";
    std::string said;
    const bool ok = testsupport::MakeMedia(
        path, testsupport::DVStream(pal ? testsupport::kPAL : testsupport::kNTSC).Seconds("0.4"),
        &said);
    EXPECT_TRUE(ok) << said;
    const Bytes bytes = testsupport::ReadFileBytes(path);
    const size_t size = dv::FrameSize(pal);
    for (size_t at = 0; at + size <= bytes.size() && frames.size() < 6; at += size)
      frames.emplace_back(bytes.begin() + std::ptrdiff_t(at),
                          bytes.begin() + std::ptrdiff_t(at + size));
    EXPECT_EQ(frames.size(), 6u);
    for (const Bytes& f : frames) EXPECT_EQ((f[3] & 0x80) != 0, pal) << "the header's DSF bit";
  }
  return frames;
}

// What the bus hands over: a packet (frame and data block it carries; -1
// for an empty one), or a bus reset.
struct Item {
  Bytes bytes;
  int frame = -1, block = -1;
  bool reset = false;
};

// The frames as a sender puts them on the bus: one data block a packet,
// the counter running on from `dbc`, an empty packet every sixteenth cycle.
std::vector<Item> Packets(const std::vector<Bytes>& frames, bool pal, uint8_t dbc = 0x40) {
  std::vector<Item> items;
  const int perFrame = int(dv::DataBlocksPerFrame(pal));
  for (int f = 0; f < int(frames.size()); ++f) {
    for (int b = 0; b < perFrame; ++b) {
      if (items.size() % 16 == 15) {
        Item empty;
        empty.bytes = {0x05, 0x78, 0x00, dbc, 0x80, uint8_t(pal ? 0x80 : 0x00), 0xFF, 0xFF};
        items.push_back(empty);
      }
      Item item;
      item.frame = f, item.block = b;
      item.bytes = {0x05, 0x78, 0x00, dbc++, 0x80, uint8_t(pal ? 0x80 : 0x00), 0xFF, 0xFF};
      const uint8_t* data = frames[size_t(f)].data() + size_t(b) * dv::kDvDataBlockSize;
      item.bytes.insert(item.bytes.end(), data, data + dv::kDvDataBlockSize);
      items.push_back(std::move(item));
    }
  }
  return items;
}

size_t IndexOf(const std::vector<Item>& items, int frame, int block) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].frame == frame && items[i].block == block) return i;
  }
  ADD_FAILURE() << "no packet for frame " << frame << " block " << block;
  return items.size();
}

// Takes out every packet from data block `from` of frame `frame` on, `count` data blocks.
void Drop(std::vector<Item>& items, int frame, int from, int count, bool pal) {
  const int perFrame = int(dv::DataBlocksPerFrame(pal));
  const int first = frame * perFrame + from;
  std::erase_if(items, [&](const Item& i) {
    const int g = i.frame * perFrame + i.block;
    return i.frame >= 0 && g >= first && g < first + count;
  });
}

// From the packet of data block `block` of frame `frame` on, the counter
// runs from `dbc` (empty packets carry it as well).
void Recount(std::vector<Item>& items, int frame, int block, uint8_t dbc) {
  for (size_t i = IndexOf(items, frame, block); i < items.size(); ++i) {
    items[i].bytes[3] = items[i].frame >= 0 ? dbc++ : dbc;
  }
}

void SendTwice(std::vector<Item>& items, int frame, int block) {
  const size_t at = IndexOf(items, frame, block);
  items.insert(items.begin() + std::ptrdiff_t(at) + 1, items[at]);
}

struct Result {
  std::vector<int> delivered;  // which source frame each whole frame is
  struct {
    uint32_t damaged = 0, lost = 0, lostUnknown = 0;
  } counters;
};

Result Assemble(const std::vector<Item>& items, const std::vector<Bytes>& source) {
  Result r;
  DVFWSharedDMA counters{};
  dv::CipAssembler assembler(
      [&](const uint8_t* frame, size_t size) {
        int which = -1;
        for (size_t i = 0; i < source.size(); ++i) {
          if (size == source[i].size() && std::memcmp(frame, source[i].data(), size) == 0)
            which = int(i);
        }
        r.delivered.push_back(which);  // -1: a frame unlike any sent
      },
      &counters);
  for (const Item& i : items) {
    if (i.reset)
      assembler.BusReset();
    else
      assembler.Packet(i.bytes.data(), i.bytes.size());
  }
  r.counters = {counters.damaged, counters.lost, counters.lostUnknown};
  return r;
}

TEST(CipAssembler, FramesComeBackByteForByteAndFaultsAreCounted) {
  struct Case {
    const char* name;
    std::function<void(std::vector<Item>&, bool pal)> change;
    std::vector<int> delivered;
    uint32_t damaged, lost;
  };
  const Case cases[] = {
      {"clean", [](auto&, bool) {}, {0, 1, 2, 3, 4, 5}, 0, 0},
      {"joined in the middle of a frame: no count for what came before",
       [](auto& items, bool) { items.erase(items.begin(), items.begin() + 100); },
       {1, 2, 3, 4, 5},
       0,
       0},
      {"three packets lost inside frame 2",
       [](auto& items, bool pal) { Drop(items, 2, 40, 3, pal); },
       {0, 1, 3, 4, 5},
       1,
       0},
      {"the first packet of frame 2 lost",
       [](auto& items, bool pal) { Drop(items, 2, 0, 1, pal); },
       {0, 1, 3, 4, 5},
       1,
       0},
      {"frame 2 lost whole",
       [](auto& items, bool pal) { Drop(items, 2, 0, int(dv::DataBlocksPerFrame(pal)), pal); },
       {0, 1, 3, 4, 5},
       0,
       1},
      {"from inside frame 1 to inside frame 4",
       [](auto& items, bool pal) {
         Drop(items, 1, 200, 2 * int(dv::DataBlocksPerFrame(pal)) + 200, pal);
       },
       {0, 5},
       2,
       2},
      {"256 blocks lost: the counter comes round to where it was",
       [](auto& items, bool pal) { Drop(items, 1, 200, 256, pal); },
       {0, 3, 4, 5},
       2,
       0},
      {"the counter jumps at a frame start, every block in its place",
       [](auto& items, bool) { Recount(items, 3, 0, 0x07); },
       {0, 1, 2, 3, 4, 5},
       0,
       0},
      {"the sender starts its counter afresh after a pause",
       [](auto& items, bool) {
         Recount(items, 3, 0, 0x00);
       },
       {0, 1, 2, 3, 4, 5},
       0,
       0},
      {"the counter jumps inside a frame, every block in its place",
       [](auto& items, bool) { Recount(items, 2, 120, 0x33); },
       {0, 1, 2, 3, 4, 5},
       0,
       0},
      {"a packet sent twice", [](auto& items, bool) { SendTwice(items, 2, 77); },
       {0, 1, 2, 3, 4, 5}, 0, 0},
      {"the packet that starts a frame sent twice",
       [](auto& items, bool) { SendTwice(items, 4, 0); },
       {0, 1, 2, 3, 4, 5},
       0,
       0},
      {"the last packet of a frame sent twice",
       [](auto& items, bool pal) { SendTwice(items, 1, int(dv::DataBlocksPerFrame(pal)) - 1); },
       {0, 1, 2, 3, 4, 5},
       0,
       0},
      {"frames 2 to 4 lost whole",
       [](auto& items, bool pal) { Drop(items, 2, 0, 3 * int(dv::DataBlocksPerFrame(pal)), pal); },
       {0, 1, 5},
       0,
       3},
      {"a packet with the wrong block size",
       [](auto& items, bool) { items[IndexOf(items, 3, 7)].bytes[1] = 0x3C; },
       {0, 1, 2, 4, 5},
       1,
       0},
      {"a packet cut short",
       [](auto& items, bool) { items[IndexOf(items, 3, 7)].bytes.resize(300); },
       {0, 1, 2, 4, 5},
       1,
       0},
      {"a packet of another format",
       [](auto& items, bool) { items[IndexOf(items, 3, 7)].bytes[4] = 0x90; },
       {0, 1, 2, 4, 5},
       1,
       0},
      {"a header block that contradicts the packet's system",
       [](auto& items, bool) { items[IndexOf(items, 3, 0)].bytes[5] ^= 0x80; },
       {0, 1, 2, 4, 5},
       1,
       0},
      {"a video block out of place",
       [](auto& items, bool) { items[IndexOf(items, 3, 9)].bytes[8 + 80 + 2] ^= 0x01; },
       {0, 1, 2, 4, 5},
       1,
       0},
      {"a bus reset inside frame 2; the counter starts afresh",
       [](auto& items, bool) {
         const size_t at = IndexOf(items, 2, 120);
         for (size_t i = at; i < items.size(); ++i) {
           items[i].bytes[0] = 0x02;  // the node number changed
           items[i].bytes[3] = uint8_t(items[i].bytes[3] + 77);
         }
         Item reset;
         reset.reset = true;
         items.insert(items.begin() + std::ptrdiff_t(at), reset);
       },
       {0, 1, 3, 4, 5},
       1,
       0},
      {"a bus reset between frames",
       [](auto& items, bool) {
         Item reset;
         reset.reset = true;
         items.insert(items.begin() + std::ptrdiff_t(IndexOf(items, 3, 0)), reset);
       },
       {0, 1, 2, 3, 4, 5},
       0,
       0},
  };
  for (bool pal : {false, true}) {
    const std::vector<Bytes>& source = SourceFrames(pal);
    ASSERT_EQ(source.size(), 6u);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(pal ? "PAL: " : "NTSC: ") + c.name);
      std::vector<Item> items = Packets(source, pal);
      c.change(items, pal);
      const Result r = Assemble(items, source);
      EXPECT_EQ(r.delivered, c.delivered);
      EXPECT_EQ(r.counters.damaged, c.damaged);
      EXPECT_EQ(r.counters.lost, c.lost);
    }
  }
}

// Thirty frames of a recording, each stamped with its timecode from
// 01:00:00:00 (or with none: blank tape).
std::vector<Bytes> RecordedFrames(bool pal, bool timecode = true) {
  std::vector<Bytes> frames;
  for (int i = 0; i < 30; ++i) {
    Bytes f = SourceFrames(pal)[size_t(i) % 6];
    dv::ClearPack(f, pal, dv::kPackTimecode);
    if (timecode)
      dv::StampTimecode(f, pal, dv::TimecodeFromFrameNumber(pal, dv::FrameNumberFromTimecode(pal, {1, 0, 0, 0, !pal}) + i));
    frames.push_back(std::move(f));
  }
  return frames;
}

// How many frames a gap lost is told by what arrives: the timecodes of the
// frames either side of it, checked against the data-block counter. Frames
// lost whole while the counter runs on (however many), a deck that starts
// its counter afresh after a cut inside a frame, and frames missed while
// the connection comes back after a bus reset are counted as they went; a
// gap no timecode settles is counted as unknown, never as nothing.
TEST(CipAssembler, LostFramesAreCountedFromTheFramesThatArrive) {
  struct Case {
    const char* name;
    bool timecode;
    std::function<void(std::vector<Item>&, bool pal)> change;
    uint32_t damaged, lost, unknown;
  };
  auto recountFrom = [](std::vector<Item>& items, int frame, int block, int add) {
    for (size_t i = IndexOf(items, frame, block); i < items.size(); ++i)
      items[i].bytes[3] = uint8_t(items[i].bytes[3] + add);
  };
  const Case cases[] = {
      {"5 frames lost whole", true,
       [](auto& items, bool pal) { Drop(items, 8, 0, 5 * int(dv::DataBlocksPerFrame(pal)), pal); },
       0, 5, 0},
      {"10 frames lost whole", true,
       [](auto& items, bool pal) { Drop(items, 8, 0, 10 * int(dv::DataBlocksPerFrame(pal)), pal); },
       0, 10, 0},
      {"20 frames lost whole", true,
       [](auto& items, bool pal) { Drop(items, 5, 0, 20 * int(dv::DataBlocksPerFrame(pal)), pal); },
       0, 20, 0},
      {"from inside frame 6 to inside frame 17", true,
       [](auto& items, bool pal) {
         Drop(items, 6, 100, 11 * int(dv::DataBlocksPerFrame(pal)) + 30, pal);
       },
       2, 10, 0},
      {"from inside frame 6 to the same place in frame 17: the frame of both is thrown away",
       true,
       [](auto& items, bool pal) {
         Drop(items, 6, 100, 11 * int(dv::DataBlocksPerFrame(pal)), pal);
       },
       1, 11, 0},
      {"the deck starts its counter afresh after a cut inside a frame", true,
       [](auto& items, bool pal) {
         Drop(items, 7, 100, int(dv::DataBlocksPerFrame(pal)) - 100, pal);
         Recount(items, 8, 0, 0x00);
       },
       1, 0, 0},
      {"frames missed while the connection comes back after a bus reset", true,
       [&](auto& items, bool pal) {
         Drop(items, 7, 120, 6 * int(dv::DataBlocksPerFrame(pal)) - 120, pal);
         recountFrom(items, 13, 0, 77);
         Item reset;
         reset.reset = true;
         items.insert(items.begin() + std::ptrdiff_t(IndexOf(items, 13, 0)), reset);
       },
       1, 5, 0},
      {"10 frames lost from blank tape: how many is not known", false,
       [](auto& items, bool pal) { Drop(items, 8, 0, 10 * int(dv::DataBlocksPerFrame(pal)), pal); },
       0, 0, 1},
      {"a bus reset on blank tape: how many went is not known", false,
       [&](auto& items, bool pal) {
         Drop(items, 7, 120, 3 * int(dv::DataBlocksPerFrame(pal)), pal);
         Item reset;
         reset.reset = true;
         items.insert(items.begin() + std::ptrdiff_t(IndexOf(items, 10, 120)), reset);
       },
       1, 0, 1},
  };
  for (bool pal : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(pal ? "PAL: " : "NTSC: ") + c.name);
      const std::vector<Bytes> source = RecordedFrames(pal, c.timecode);
      std::vector<Item> items = Packets(source, pal);
      c.change(items, pal);
      const Result r = Assemble(items, source);
      EXPECT_EQ(r.counters.damaged, c.damaged);
      EXPECT_EQ(r.counters.lost, c.lost);
      EXPECT_EQ(r.counters.lostUnknown, c.unknown);
      // Every frame is accounted for, once.
      if (c.unknown == 0) {
        EXPECT_EQ(r.delivered.size() + r.counters.damaged + r.counters.lost, source.size());
      }
    }
  }
}

// What befell a recording's stream on its way, in data blocks from its
// start: blocks that never came, and a counter that runs ahead by `jump`
// from one block on (a sender that started it afresh). The tape's own
// timecode may jump as well, from one frame on.
struct Befell {
  int lostFrom = 0, lostBlocks = 0;
  int jumpAt = -1, jump = 0;
  int timecodeJumpAt = -1, timecodeJump = 0;
};

struct Counts {
  uint32_t delivered = 0, damaged = 0, lost = 0, unknown = 0;
  uint64_t timecodeBreaks = 0;
};

// `frames` frames of a recording (timecode from 01:00:00:00, or blank tape)
// cut into packets by the packetizer, after what befell them, through an
// assembler to the end of the stream.
Counts AssembleRecording(bool pal, int frames, bool timecode, const Befell& befell) {
  const std::vector<Bytes>& source = SourceFrames(pal);
  const int64_t first = dv::FrameNumberFromTimecode(pal, {1, 0, 0, 0, !pal});
  Bytes frame;
  int next = 0;
  dv::CipPacketizer packetizer(pal, 0x05, [&]() -> const uint8_t* {
    if (next == frames) return nullptr;
    frame = source[size_t(next) % source.size()];
    dv::ClearPack(frame, pal, dv::kPackTimecode);
    const bool jumped = befell.timecodeJumpAt >= 0 && next >= befell.timecodeJumpAt;
    const int64_t tc = first + next + (jumped ? befell.timecodeJump : 0);
    if (timecode) dv::StampTimecode(frame, pal, dv::TimecodeFromFrameNumber(pal, tc));
    ++next;
    return frame.data();
  });
  Counts c;
  DVFWSharedDMA counters{};
  dv::CipAssembler assembler([&](const uint8_t*, size_t) { ++c.delivered; }, &counters);
  const int blocks = frames * int(dv::DataBlocksPerFrame(pal));
  Bytes packet(dv::kMaxDvPacketSize);
  for (int data = 0; data < blocks;) {
    const size_t size = packetizer.Next(packet.data());
    const bool isData = size > dv::kCipHeaderSize;
    const int at = isData ? data++ : data;  // an empty packet carries the next block's counter
    if (isData && at >= befell.lostFrom && at < befell.lostFrom + befell.lostBlocks) continue;
    if (befell.jumpAt >= 0 && at >= befell.jumpAt) packet[3] = uint8_t(packet[3] + befell.jump);
    const Counts before{0, counters.damaged, counters.lost, counters.lostUnknown};
    assembler.Packet(packet.data(), size);
    // The counters only grow: a reader takes differences of them.
    EXPECT_GE(counters.damaged, before.damaged);
    EXPECT_GE(counters.lost, before.lost);
    EXPECT_GE(counters.lostUnknown, before.unknown) << "at data block " << at;
  }
  assembler.End();
  c.damaged = counters.damaged, c.lost = counters.lost, c.unknown = counters.lostUnknown;
  c.timecodeBreaks = assembler.TimecodeBreaks();
  return c;
}

// The data-block counter repeats every 256 blocks, and senders start it
// afresh: what it says of a gap is believed only where the timecodes of
// the frames either side agree. Jumps of the counter by the blocks of whole
// frames with none lost count nothing; frames lost whole count as many as
// went, past the counter's period too; a restart after a cut inside a frame
// counts the frames gone; and what the timecodes cannot settle is unknown,
// never a number of frames. A jump of the tape's own timecode by whole
// periods of the counter, every block come, loses nothing: it is a break of
// the timecode, told as one.
TEST(CipAssembler, TheCounterIsBelievedOnlyWhereTheTimecodesAgree) {
  struct Case {
    std::string name;
    bool timecode;
    int frames;
    std::function<Befell(int perFrame)> befell;
    uint32_t damaged, lost, unknown;
    uint64_t timecodeBreaks = 0;
  };
  std::vector<Case> cases;
  // Whole periods of the counter: 64 frames and its multiples in PAL, 128
  // and 256 in NTSC; the others are no period in NTSC, and lose nothing either.
  for (int j : {64, 128, 192, 256}) {
    cases.push_back({"the tape's timecode jumps by " + std::to_string(j) + " frames, nothing lost",
                     true, 30, [j](int) { return Befell{.timecodeJumpAt = 12, .timecodeJump = j}; },
                     0, 0, 0, 1});
  }
  for (int j : {1, 2, 4, 64, 128, 255, 256, 257}) {
    const std::string n = std::to_string(j);
    cases.push_back({"the counter jumps by the blocks of " + n + " frames, none lost", true, 20,
                     [j](int b) { return Befell{.jumpAt = 8 * b, .jump = j * b}; }, 0, 0, 0});
    cases.push_back({n + " frames lost whole", true, 14 + j,
                     [j](int b) { return Befell{.lostFrom = 8 * b, .lostBlocks = j * b}; }, 0,
                     uint32_t(j), 0});
  }
  for (int j : {1, 2, 4}) {
    const std::string n = std::to_string(j);
    cases.push_back({"blank tape: the counter jumps by the blocks of " + n + " frames", false, 20,
                     [j](int b) { return Befell{.jumpAt = 8 * b, .jump = j * b}; }, 0, 0, 1});
    cases.push_back({"blank tape: " + n + " frames lost whole", false, 14 + j,
                     [j](int b) { return Befell{.lostFrom = 8 * b, .lostBlocks = j * b}; }, 0, 0,
                     1});
  }
  const Case rows[] = {
      {"3 frames lost and the counter started afresh", true, 20,
       [](int b) {
         return Befell{.lostFrom = 8 * b, .lostBlocks = 3 * b, .jumpAt = 11 * b, .jump = 1};
       },
       0, 3, 0},
      {"3 frames lost while the counter says 2", true, 20,
       [](int b) {
         return Befell{.lostFrom = 8 * b, .lostBlocks = 3 * b, .jumpAt = 11 * b, .jump = -b};
       },
       0, 0, 1},
      {"the counter started afresh inside a frame, none lost", true, 20,
       [](int b) { return Befell{.jumpAt = 8 * b + 120, .jump = 77}; }, 0, 0, 0},
      {"a cut inside a frame, the counter afresh at the next", true, 20,
       [](int b) {
         return Befell{.lostFrom = 7 * b + 100, .lostBlocks = b - 100, .jumpAt = 8 * b, .jump = 1};
       },
       1, 0, 0},
      {"a cut inside a frame, five frames gone, the counter afresh", true, 20,
       [](int b) {
         return Befell{
             .lostFrom = 7 * b + 100, .lostBlocks = 6 * b - 100, .jumpAt = 13 * b, .jump = 1};
       },
       1, 5, 0},
      {"a cut inside a frame, five frames gone, the counter afresh where it names none", true, 20,
       [](int b) {
         return Befell{
             .lostFrom = 7 * b + 100, .lostBlocks = 6 * b - 100, .jumpAt = 13 * b, .jump = -5 * b};
       },
       1, 0, 1},
      {"more than ten seconds lost", true, 334,
       [](int b) { return Befell{.lostFrom = 8 * b, .lostBlocks = 320 * b}; }, 0, 0, 1},
      {"the tape's timecode jumps, nothing lost", true, 20,
       [](int) { return Befell{.timecodeJumpAt = 10, .timecodeJump = 100}; }, 0, 0, 0, 1},
      {"the tape's timecode goes back by 64 frames, nothing lost", true, 200,
       [](int) { return Befell{.timecodeJumpAt = 100, .timecodeJump = -64}; }, 0, 0, 0, 1},
      {"the stream ends in the frame after a gap", true, 20,
       [](int b) { return Befell{.lostFrom = 17 * b, .lostBlocks = 2 * b + b / 2}; }, 1, 0, 1},
  };
  cases.insert(cases.end(), std::begin(rows), std::end(rows));
  for (bool pal : {false, true}) {
    ASSERT_EQ(SourceFrames(pal).size(), 6u);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(pal ? "PAL: " : "NTSC: ") + c.name);
      const Counts r =
          AssembleRecording(pal, c.frames, c.timecode, c.befell(int(dv::DataBlocksPerFrame(pal))));
      EXPECT_EQ(r.damaged, c.damaged);
      EXPECT_EQ(r.lost, c.lost);
      EXPECT_EQ(r.unknown, c.unknown);
      EXPECT_EQ(r.timecodeBreaks, c.timecodeBreaks);
      // Every frame is accounted for, once.
      if (c.unknown == 0) {
        EXPECT_EQ(r.delivered + r.damaged + r.lost, uint32_t(c.frames));
      }
    }
  }
}

TEST(CipAssembler, AStreamThatChangesSystemGoesOnInTheNewOne) {
  const std::vector<Bytes>& ntsc = SourceFrames(false);
  const std::vector<Bytes>& pal = SourceFrames(true);
  ASSERT_EQ(ntsc.size() + pal.size(), 12u);
  std::vector<Item> items = Packets(ntsc, false, 0x10);
  items.erase(items.begin() + std::ptrdiff_t(IndexOf(items, 3, 100)), items.end());
  // The sender's counter runs on: 850 blocks after 0x10.
  for (Item& i : Packets(pal, true, uint8_t(0x10 + 850))) items.push_back(std::move(i));
  std::vector<Bytes> both = ntsc;
  both.insert(both.end(), pal.begin(), pal.end());
  const Result r = Assemble(items, both);
  EXPECT_EQ(r.delivered, (std::vector<int>{0, 1, 2, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(r.counters.damaged, 1u) << "the NTSC frame cut off";
  EXPECT_EQ(r.counters.lost, 0u);
}

// Frames cut into packets by the packetizer and rebuilt by the assembler
// come back whole, in order; the packets are what DV receivers expect.
TEST(CipPacketizer, PacketsRebuildTheFramesSent) {
  for (bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    const std::vector<Bytes>& source = SourceFrames(pal);
    ASSERT_EQ(source.size(), 6u);
    size_t next = 0;
    bool sentAll = false;
    dv::CipPacketizer packetizer(pal, 0x05, [&]() -> const uint8_t* {
      sentAll = next == source.size();
      return sentAll ? nullptr : source[next++].data();
    });
    std::vector<Item> items;
    Bytes packet(dv::kMaxDvPacketSize);
    int emptyRun = 0, longestEmptyRun = 0;
    uint8_t dbc = 0;
    for (int cycle = 0; cycle < 6 * 330; ++cycle) {
      const size_t size = packetizer.Next(packet.data());
      dv::CipHeader h;
      ASSERT_TRUE(dv::ParseCipHeader(packet.data(), size, &h));
      EXPECT_EQ(h.sid, 0x05);
      EXPECT_EQ(h.dbs, dv::kCipDvDbs);
      EXPECT_EQ(h.fmt, dv::kCipFmtDv);
      EXPECT_EQ(h.fdf, pal ? 0x80 : 0x00);
      EXPECT_EQ(h.dbc, dbc) << "cycle " << cycle;
      if (size == dv::kCipHeaderSize) {
        EXPECT_EQ(h.syt, dv::kCipNoTimestamp);
        longestEmptyRun = std::max(longestEmptyRun, ++emptyRun);
        if (sentAll) break;
      } else {
        ASSERT_EQ(size, dv::kMaxDvPacketSize);
        emptyRun = 0;
        ++dbc;
        // Only the packet that opens a frame carries a time stamp.
        const bool opens = packet[8] >> 5 == 0 && packet[9] >> 4 == 0;
        EXPECT_EQ(h.syt != dv::kCipNoTimestamp, opens) << "cycle " << cycle;
      }
      items.push_back({Bytes(packet.begin(), packet.begin() + std::ptrdiff_t(size))});
    }
    EXPECT_EQ(longestEmptyRun, 1) << "empty packets spread between the data";
    const Result r = Assemble(items, source);
    EXPECT_EQ(r.delivered, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(r.counters.damaged + r.counters.lost, 0u);
  }
}

TEST(CipPacketizer, FramesRunAt25AndAt2997ASecondOverTheBusCycles) {
  Bytes packet(dv::kMaxDvPacketSize);
  for (bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    const Bytes frame = SourceFrames(pal)[0];
    dv::CipPacketizer packetizer(pal, 0, [&] { return frame.data(); });
    // 10.01 seconds of bus cycles carry 300 NTSC frames, 10 seconds 250 PAL
    // frames; every frame is whole by the end of its period.
    const uint64_t cycles = pal ? 80000 : 80080;
    uint64_t data = 0;
    for (uint64_t c = 0; c < cycles; ++c) {
      if (packetizer.Next(packet.data()) > dv::kCipHeaderSize) ++data;
      if (c + 1 == dv::kIsoCyclesPerSecond) {
        // One second: 29.97 or 25 frames begun.
        EXPECT_EQ(packetizer.FramesStarted(), pal ? 25u : 30u);
        EXPECT_EQ(data / dv::DataBlocksPerFrame(pal), pal ? 25u : 29u);
      }
    }
    EXPECT_EQ(data, (pal ? 250u : 300u) * dv::DataBlocksPerFrame(pal));
    EXPECT_EQ(packetizer.FramesStarted(), pal ? 250u : 300u);
  }
}

// Frames to send come from the ring's queue; when it runs dry the last one
// goes again and counts as an underrun. Frames received go into the ring in
// order, those thrown away or lost taking their sequence numbers.
TEST(CipStreamRing, TransmitUnderrunsAndReceiveSequenceNumbers) {
  const bool pal = true;
  const std::vector<Bytes>& source = SourceFrames(pal);
  ASSERT_EQ(source.size(), 6u);
  std::vector<Bytes> regions(3, Bytes(dv::kPalFrameSize));

  dv::IsoRing tx;
  for (Bytes& r : regions) tx.Register(r.data(), uint32_t(r.size()));
  uint32_t txSet = 0;
  ASSERT_EQ(tx.NewSet(pal, &txSet), kDVFWNoErr);
  tx.SetupForXfer(txSet, kDVFWTransmit);
  tx.Start(txSet);
  for (int i = 0; i < 2; ++i) {
    uint32_t token = 0, length = 0, sequence = 0;
    void* frame = nullptr;
    ASSERT_EQ(tx.BufferOut(txSet, &token, &frame, &length, &sequence), kDVFWNoErr);
    ASSERT_NE(token, 0u);
    std::memcpy(frame, source[size_t(i)].data(), length);
    tx.BufferIn(txSet, token);
  }
  dv::IsoRing::Set& sending = *tx.Find(txSet);
  dv::CipPacketizer packetizer(sending, 0x01);
  std::vector<Item> items;
  Bytes packet(dv::kMaxDvPacketSize);
  for (int cycle = 0; cycle < 3 * 320; ++cycle) {  // three PAL frames' time
    const size_t size = packetizer.Next(packet.data());
    items.push_back({Bytes(packet.begin(), packet.begin() + std::ptrdiff_t(size))});
  }
  EXPECT_EQ(sending.shared.delivered, 2u);
  EXPECT_EQ(sending.shared.damaged, 1u) << "one underrun so far: frame 1 went again";
  EXPECT_EQ(Assemble(items, source).delivered, (std::vector<int>{0, 1, 1}));

  // Receiving: frames 0..5 with frame 2 damaged, into three regions never taken out.
  dv::IsoRing rx;
  for (Bytes& r : regions) rx.Register(r.data(), uint32_t(r.size()));
  uint32_t rxSet = 0;
  ASSERT_EQ(rx.NewSet(pal, &rxSet), kDVFWNoErr);
  rx.SetupForXfer(rxSet, kDVFWReceive);
  rx.Start(rxSet);
  dv::IsoRing::Set& receiving = *rx.Find(rxSet);
  dv::CipAssembler assembler(receiving);
  std::vector<Item> sent = Packets(source, pal);
  sent[IndexOf(sent, 2, 50)].bytes.resize(100);
  for (const Item& i : sent) assembler.Packet(i.bytes.data(), i.bytes.size());
  EXPECT_EQ(receiving.shared.delivered, 3u);
  EXPECT_EQ(receiving.shared.damaged, 1u);
  EXPECT_EQ(receiving.shared.dropped, 2u);
  const int expected[][2] = {{0, 0}, {1, 1}, {3, 3}};  // (source frame, sequence)
  for (const auto& e : expected) {
    uint32_t token = 0, length = 0, sequence = 0;
    void* frame = nullptr;
    ASSERT_EQ(rx.BufferOut(rxSet, &token, &frame, &length, &sequence), kDVFWNoErr);
    ASSERT_NE(token, 0u);
    EXPECT_EQ(sequence, uint32_t(e[1]));
    EXPECT_EQ(std::memcmp(frame, source[size_t(e[0])].data(), length), 0) << e[0];
  }
}

Bytes RecordsOf(const std::vector<Bytes>& packets) {
  Bytes file;
  for (const Bytes& p : packets) EXPECT_TRUE(dv::AppendCipRecord(file, p.data(), p.size()));
  return file;
}

// What a reader makes of a packet file: its packets, and how it ended.
std::pair<std::vector<Bytes>, dv::CipReadResult> ReadAll(dv::CipPacketReader& reader) {
  std::vector<Bytes> packets;
  Bytes packet;
  dv::CipReadResult r;
  while ((r = reader.Next(&packet)) == dv::CipReadResult::kPacket) packets.push_back(packet);
  EXPECT_EQ(reader.Next(&packet), r) << "the end repeats";
  return {packets, r};
}

TEST(CipPacketFile, RecordsReadBackAndABadEndKeepsWhatCameBefore) {
  const std::vector<Bytes> packets = {
      {0x01, 0x78, 0x00, 0x10, 0x80, 0x00, 0xFF, 0xFF}, {}, Bytes(488, 7)};
  const Bytes whole = RecordsOf(packets);
  Bytes tooLong = whole;
  for (uint8_t b : {0x00, 0x01, 0x00, 0x00, 0xAA}) tooLong.push_back(b);
  const struct {
    const char* name;
    Bytes bytes;
    size_t packets;
    dv::CipReadResult end;
  } cases[] = {
      {"whole", whole, 3, dv::CipReadResult::kEnd},
      {"empty file", {}, 0, dv::CipReadResult::kEnd},
      {"cut inside a length", Bytes(whole.begin(), whole.end() - 488 - 2), 2,
       dv::CipReadResult::kTruncated},
      {"cut inside a packet", Bytes(whole.begin(), whole.end() - 1), 2,
       dv::CipReadResult::kTruncated},
      {"a length past 65535", tooLong, 3, dv::CipReadResult::kTooLong},
  };
  testsupport::TempFolder folder("cipfile");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dv::CipPacketReader memory(c.bytes.data(), c.bytes.size());
    const auto [fromMemory, endMemory] = ReadAll(memory);
    EXPECT_EQ(fromMemory,
              std::vector<Bytes>(packets.begin(), packets.begin() + std::ptrdiff_t(c.packets)));
    EXPECT_EQ(endMemory, c.end);
    // The same from a file.
    const std::string path = folder / "p.cip";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!c.bytes.empty()) std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    std::fclose(f);
    dv::CipPacketReader file;
    ASSERT_TRUE(file.Open(path));
    const auto [fromFile, endFile] = ReadAll(file);
    EXPECT_EQ(fromFile, fromMemory);
    EXPECT_EQ(endFile, endMemory);
  }
  dv::CipPacketReader missing;
  EXPECT_FALSE(missing.Open(folder / "none.cip"));
  Bytes out;
  EXPECT_FALSE(dv::AppendCipRecord(out, Bytes(70000).data(), 70000));
  EXPECT_TRUE(out.empty());
}

// A dump file as the FireWire library's dump tool writes it on a PC:
// packets of the given channels, lengths little-endian.
Bytes IsoDumpOf(const std::vector<std::pair<int, Bytes>>& packets) {
  Bytes file(dv::kIsoDumpMagic, dv::kIsoDumpMagic + sizeof dv::kIsoDumpMagic);
  uint64_t mask = 0;
  for (const auto& [channel, packet] : packets) mask |= uint64_t(1) << channel;
  for (int shift = 56; shift >= 0; shift -= 8) file.push_back(uint8_t(mask >> shift));
  file.resize(dv::kIsoDumpHeaderSize, 0);
  for (const auto& [channel, packet] : packets) {
    const uint32_t n = uint32_t(packet.size());
    const uint8_t head[] = {uint8_t(n),        uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24),
                            uint8_t(channel), 1 /* tag: CIP */, 0, 0};
    file.insert(file.end(), std::begin(head), std::end(head));
    file.insert(file.end(), packet.begin(), packet.end());
  }
  return file;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) {
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  ASSERT_EQ(std::fclose(f), 0);
}

// The dump tool's files read as a stream of one channel's packets; files
// that are cut short, hold an absurd length or are no packet file at all
// keep what came before, or do not open.
TEST(CipPacketFile, IsoDumpFilesGiveOneChannelsPackets) {
  const Bytes a = {0x01, 0x78, 0x00, 0x10, 0x80, 0x00, 0xFF, 0xFF};
  const Bytes b(488, 0x5A), c(8, 0x33), other(488, 0xEE);
  const Bytes good = IsoDumpOf({{63, a}, {63, b}, {63, c}});
  const Bytes interleaved = IsoDumpOf({{63, a}, {5, other}, {63, b}, {5, other}, {63, c}});
  Bytes absurd = IsoDumpOf({{63, a}, {63, b}});
  for (uint8_t x : {0x00, 0x00, 0x01, 0x00, 63, 1, 0, 0, 0xAA}) absurd.push_back(x);  // 65536
  const Bytes dvFrame = SourceFrames(false)[0];
  const struct {
    const char* name;
    Bytes bytes;
    std::vector<Bytes> packets;
    dv::CipReadResult end;
    bool opens;
  } cases[] = {
      {"good", good, {a, b, c}, dv::CipReadResult::kEnd, true},
      {"no packet", IsoDumpOf({}), {}, dv::CipReadResult::kEnd, true},
      {"another channel between", interleaved, {a, b, c}, dv::CipReadResult::kEnd, true},
      {"channel 5 first", IsoDumpOf({{5, a}, {63, other}, {5, b}}), {a, b},
       dv::CipReadResult::kEnd, true},
      {"cut inside the file header", Bytes(good.begin(), good.begin() + 20), {},
       dv::CipReadResult::kTruncated, false},
      {"cut inside a packet's header", Bytes(good.begin(), good.end() - 8 - 5), {a, b},
       dv::CipReadResult::kTruncated, true},
      {"cut inside a packet", Bytes(good.begin(), good.end() - 1), {a, b},
       dv::CipReadResult::kTruncated, true},
      {"a length past 65535", absurd, {a, b}, dv::CipReadResult::kTooLong, true},
      {"a DV stream", dvFrame, {}, dv::CipReadResult::kNotAPacketFile, false},
  };
  testsupport::TempFolder folder("isodump");
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    dv::CipPacketReader memory(t.bytes.data(), t.bytes.size());
    const auto [fromMemory, endMemory] = ReadAll(memory);
    EXPECT_EQ(fromMemory, t.packets);
    EXPECT_EQ(endMemory, t.end);
    const std::string path = folder / "p.dump";
    WriteFile(path, t.bytes);
    dv::CipPacketReader file;
    ASSERT_EQ(file.Open(path), t.opens) << file.Failure();
    if (!t.opens) {
      EXPECT_EQ(file.Failure(), dv::CipReadResultText(t.end));
      continue;
    }
    EXPECT_EQ(file.Format(), dv::CipFileFormat::kIsoDump);
    const auto [fromFile, endFile] = ReadAll(file);
    EXPECT_EQ(fromFile, fromMemory);
    EXPECT_EQ(endFile, endMemory);
  }
  // A folder opens but cannot be read.
  dv::CipPacketReader folderReader;
  EXPECT_FALSE(folderReader.Open(folder.path()));
  EXPECT_EQ(folderReader.Failure(), dv::CipReadResultText(dv::CipReadResult::kReadError));
}

// The replay serves the driver calls: one device, deck commands answered,
// the file's packets into the receive ring at the bus's rate.
TEST(CipReplay, ADeckOfRecordedPacketsServesTheDriverCalls) {
  sys::SimClock clock{0};
  sys::SetClock(&clock);
  testsupport::TempFolder folder("replay");
  // Six PAL frames of a tape, timecode 10:00:00:00 on.
  const bool pal = true;
  dv::Tape tape("T", pal, 100);
  dv::Recording rec;
  rec.length = 100;
  rec.startTimecode = {10, 0, 0, 0, false};
  tape.AddRecording(rec);
  std::vector<Bytes> frames(6, Bytes(dv::kPalFrameSize));
  for (int i = 0; i < 6; ++i) tape.FrameAt(i, frames[size_t(i)].data());
  std::vector<Bytes> packets;
  for (Item& i : Packets(frames, pal)) packets.push_back(std::move(i.bytes));
  // 300 data blocks and about 20 empty packets a frame: a frame every 40 ms.
  const Bytes file = RecordsOf(packets);
  const std::string path = folder / "deck.cip";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);

  // A file that is not there is no driver.
  DVFWInstallBackend(std::make_unique<dv::CipReplayBackend>(folder / "none.cip"));
  EXPECT_EQ(InitDVFWDriver(), kDVFWNotInstalled);

  auto owned = std::make_unique<dv::CipReplayBackend>(path);
  dv::CipReplayBackend* replay = owned.get();
  DVFWInstallBackend(std::move(owned));
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  DVFWRefList list{1, 0, {0}};
  ASSERT_EQ(FillInDVFWDrvrRefNumList(&list), kDVFWNoErr);
  ASSERT_EQ(list.count, 1u);
  const DVFWRef deck = list.refs[0];
  EXPECT_EQ(StartDVFWSession(deck + 1), kDVFWBadSession);
  ASSERT_EQ(StartDVFWSession(deck), kDVFWNoErr);

  auto fcp = [&](Bytes frame) {
    EXPECT_EQ(DoDVFWFCP(frame.data(), uint32_t(frame.size()), 0, deck), kDVFWNoErr);
    return frame;
  };
  const Bytes noTimecode = {0x0C, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(fcp({0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF}), noTimecode) << "no frame yet";
  EXPECT_EQ(fcp({0x00, 0x20, 0xC3, 0x75}), (Bytes{0x09, 0x20, 0xC3, 0x75})) << "play";
  EXPECT_EQ(fcp({0x01, 0x20, 0xD0, 0x7F}), (Bytes{0x0C, 0x20, 0xC3, 0x75})) << "playing";
  EXPECT_EQ(fcp({0x00, 0x20, 0xC2, 0x75})[0], 0x08) << "record: not implemented";
  EXPECT_EQ(fcp({0x00, 0x20, 0xC3, 0x38})[0], 0x08) << "an unknown play mode";
  EXPECT_EQ(fcp({0x01, 0x30, 0xD0, 0x7F})[0], 0x08) << "another subunit";

  std::vector<Bytes> regions(3, Bytes(dv::kPalFrameSize));
  for (Bytes& r : regions)
    ASSERT_EQ(SetupDVFWIsoBuffer(r.data(), uint32_t(r.size()), 0, deck), kDVFWNoErr);
  uint32_t set = 0;
  ASSERT_EQ(NewDVFWIsoSet(1, &set, deck), kDVFWNoErr);
  DVFWSharedDMA* shared = nullptr;
  ASSERT_EQ(GetDVFWSharedDMAData(set, &shared, deck), kDVFWNoErr);
  ASSERT_EQ(SetupDVFWForXfer(set, kDVFWReceive, deck), kDVFWNoErr);
  clock.Advance(500);  // nothing flows before the transfer starts
  ASSERT_EQ(StartDVFWDMA(set, deck), kDVFWNoErr);
  // Takes out the next frame, which should be source frame `expected` (-1: none yet).
  auto take = [&](int expected, uint32_t expectedSequence = 0) {
    uint32_t token = 0, length = 0, sequence = 0;
    void* frame = nullptr;
    ASSERT_EQ(GetDVFWDMABufferOut(set, &token, &frame, &length, &sequence, deck), kDVFWNoErr);
    if (expected < 0) {
      EXPECT_EQ(token, 0u) << "no frame";
      return;
    }
    ASSERT_NE(token, 0u);
    EXPECT_EQ(std::memcmp(frame, frames[size_t(expected)].data(), dv::kPalFrameSize), 0)
        << expected;
    EXPECT_EQ(sequence, expectedSequence);
    EXPECT_EQ(PutDVFWDMABufferIn(set, token, deck), kDVFWNoErr);
  };
  clock.Advance(39);
  take(-1);
  clock.Advance(1);  // 320 packets: the first frame is whole
  take(0);
  EXPECT_EQ(fcp({0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF}),
            (Bytes{0x0C, 0x20, 0x51, 0x71, 0x00, 0x00, 0x00, 0x10}));
  // Stopped, the file waits where it stands; started again, the ring counts afresh.
  ASSERT_EQ(StopDVFWDMA(set, deck), kDVFWNoErr);
  clock.Advance(1000);
  ASSERT_EQ(StartDVFWDMA(set, deck), kDVFWNoErr);
  clock.Advance(80);
  take(1, 0);
  take(2, 1);
  take(-1);
  // To the end of the file.
  clock.Advance(10000);
  take(3, 2);
  take(4, 3);
  take(5, 4);
  take(-1);
  EXPECT_EQ(shared->delivered, 6u);
  EXPECT_EQ(shared->dropped, 0u);
  EXPECT_EQ(shared->damaged + shared->lost, 0u);
  EXPECT_EQ(replay->PacketsReplayed(), packets.size());
  EXPECT_EQ(replay->Ending(), dv::CipReadResult::kEnd);

  // Sending: frames leave at the bus's rate, the last one again when none is queued.
  std::vector<Bytes> out(2, Bytes(dv::kPalFrameSize));
  for (Bytes& r : out)
    ASSERT_EQ(SetupDVFWIsoBuffer(r.data(), uint32_t(r.size()), 0, deck), kDVFWNoErr);
  uint32_t txSet = 0;
  ASSERT_EQ(NewDVFWIsoSet(1, &txSet, deck), kDVFWNoErr);
  DVFWSharedDMA* sent = nullptr;
  ASSERT_EQ(GetDVFWSharedDMAData(txSet, &sent, deck), kDVFWNoErr);
  ASSERT_EQ(SetupDVFWForXfer(txSet, kDVFWTransmit, deck), kDVFWNoErr);
  ASSERT_EQ(StartDVFWDMA(txSet, deck), kDVFWNoErr);
  uint32_t token = 0, length = 0, sequence = 0;
  void* frame = nullptr;
  ASSERT_EQ(GetDVFWDMABufferOut(txSet, &token, &frame, &length, &sequence, deck), kDVFWNoErr);
  ASSERT_NE(token, 0u);
  std::memcpy(frame, frames[0].data(), length);
  ASSERT_EQ(PutDVFWDMABufferIn(txSet, token, deck), kDVFWNoErr);
  clock.Advance(100);  // 800 cycles: frames begin at 0, 40 and 80 ms
  uint32_t pending = 0;
  ASSERT_EQ(GetDVFWNumPendingInts(txSet, &pending, deck), kDVFWNoErr);
  EXPECT_EQ(sent->delivered, 1u);
  EXPECT_EQ(sent->damaged, 2u) << "underruns";
  EXPECT_EQ(TerminateDVFWSession(deck), kDVFWNoErr);
  DVFWInstallBackend(nullptr);
  sys::ResetClock();
}

}  // namespace

namespace {

// MONTAQ_DV_BACKEND=replay:<file> makes the driver one device playing that
// file; a file that cannot be played is no driver, said in a message that
// names it, never a crash.
TEST(CipReplay, TheVariableChoosesAReplayAndABadFileIsACleanError) {
  const struct {
    const char* variable;
    DVFWBackendKind kind;
    const char* file;
  } choices[] = {
      {"replay:/tapes/deck 1.cip", DVFWBackendKind::Replay, "/tapes/deck 1.cip"},
      {"replay:", DVFWBackendKind::Replay, ""},
      {"replay", DVFWBackendKind::Absent, ""},  // not a choice: as if unset
      {"sim", DVFWBackendKind::Simulated, ""},
  };
  for (const auto& c : choices) {
    SCOPED_TRACE(c.variable);
    EXPECT_EQ(DVFWChooseBackend(c.variable, false), c.kind);
    EXPECT_EQ(DVFWReplayFile(c.variable), c.file);
  }

  const char* was = std::getenv("MONTAQ_DV_BACKEND");
  const std::string before = was ? was : "";
  testsupport::TempFolder folder("replaychoice");
  const std::string good = folder / "deck.cip";
  std::vector<Bytes> packets;
  for (Item& i : Packets({SourceFrames(false)[0]}, false)) packets.push_back(std::move(i.bytes));
  WriteFile(good, RecordsOf(packets));
  const std::string dvFile = folder / "movie.dv";
  WriteFile(dvFile, SourceFrames(false)[0]);
  const std::string cutDump = folder / "cut.dump";
  const Bytes emptyDump = IsoDumpOf({});
  WriteFile(cutDump, Bytes(emptyDump.begin(), emptyDump.begin() + 24));

  setenv("MONTAQ_DV_BACKEND", ("replay:" + good).c_str(), 1);
  DVFWInstallBackend(nullptr);
  EXPECT_EQ(DVFWSelectedBackend(), DVFWBackendKind::Replay);
  EXPECT_EQ(DVFWSelectedReplayFile(), good);
  ASSERT_EQ(InitDVFWDriver(), kDVFWNoErr);
  ASSERT_NE(DVFWCurrentBackend(), nullptr);
  EXPECT_EQ(DVFWCurrentBackend()->Kind(), DVFWBackendKind::Replay);
  EXPECT_EQ(DVFWSelectedReplayFile(), good) << "the installed backend's file";
  DVFWRefList list{1, 0, {0}};
  ASSERT_EQ(FillInDVFWDrvrRefNumList(&list), kDVFWNoErr);
  EXPECT_EQ(list.count, 1u);

  for (const std::string& bad :
       {folder / "missing.cip", dvFile, cutDump, folder.path() /* a folder */}) {
    SCOPED_TRACE(bad);
    setenv("MONTAQ_DV_BACKEND", ("replay:" + bad).c_str(), 1);
    DVFWInstallBackend(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(InitDVFWDriver(), kDVFWNotInstalled);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(bad), std::string::npos) << said;
    EXPECT_FALSE(DVFWIsLoaded());
    EXPECT_EQ(FillInDVFWDrvrRefNumList(&list), kDVFWNotInstalled);
  }
  DVFWInstallBackend(nullptr);
  EXPECT_EQ(DVFWSelectedReplayFile(), folder.path()) << "named for the next Init";
  if (was)
    setenv("MONTAQ_DV_BACKEND", before.c_str(), 1);
  else
    unsetenv("MONTAQ_DV_BACKEND");
}

}  // namespace
