// dv-packets plays packet files made here from DV streams ffmpeg wrote, in
// both formats it reads, and must give back the source's frames byte for
// byte; its DV file is never left looking whole when the write fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dv/CipPacketFile.h"
#include "dv/CipStream.h"
#include "dv/DifLayout.h"
#include "dv/DifStamp.h"
#include "support/FileBytes.h"
#include "support/MakeMedia.h"
#include "support/NumberedFrames.h"
#include "support/TempFolder.h"
#include "system/PartFiles.h"
#include "support/TestPaths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::Quote;
using testsupport::RunShell;

constexpr int kFrames = 6;

std::vector<Bytes> SplitFrames(const Bytes& stream, bool pal) {
  std::vector<Bytes> frames;
  const size_t size = dv::FrameSize(pal);
  for (size_t at = 0; at + size <= stream.size(); at += size)
    frames.emplace_back(stream.begin() + std::ptrdiff_t(at),
                        stream.begin() + std::ptrdiff_t(at + size));
  return frames;
}

// Six frames of a raw DV stream from ffmpeg, made once each: NTSC at 29.97
// showing its frame numbers, and PAL whose sound is 32 kHz, as a camcorder
// set to 32 kHz records it (ffmpeg's DV writer makes only 48 kHz here, so
// the sound is stamped in afterwards).
const std::vector<Bytes>& Source(bool pal) {
  static std::vector<Bytes> made[2];
  std::vector<Bytes>& frames = made[pal];
  if (!frames.empty()) return frames;
  testsupport::TempFolder folder("dvpackets-source");
  const std::string path = folder / "source.dv";
  testsupport::MediaSpec spec = testsupport::DVStream(pal ? testsupport::kPAL : testsupport::kNTSC);
  if (!pal) spec.Picture("nullsrc").Filters(testsupport::NumberedBars(0));
  std::string said;
  EXPECT_TRUE(testsupport::MakeMedia(path, spec.Seconds("0.3"), &said)) << said;
  frames = SplitFrames(testsupport::ReadFileBytes(path), pal);
  if (frames.size() > size_t(kFrames)) frames.resize(kFrames);
  EXPECT_EQ(frames.size(), size_t(kFrames)) << said;
  if (pal) {
    std::vector<int16_t> left(1280), right(1280);
    for (size_t f = 0; f < frames.size(); ++f) {
      for (size_t n = 0; n < left.size(); ++n) {
        left[n] = int16_t((f * 1280 + n) * 37 % 20000);
        right[n] = int16_t(-left[n]);
      }
      dv::StampAudioSource(frames[f], true, {32000, false}, 1280);
      dv::WriteAudio16(frames[f], true, left.data(), right.data(), 1280);
    }
  }
  return frames;
}

// What a deck sends for `count` frames (`frame` makes each, by its
// index), one packet a bus cycle (empty ones in between), and a few cycles
// more. `keep` sees each packet with the data block it carries or, when
// empty, the next one, and may change it or leave it out (false).
using PacketEdit = std::function<bool(int dataBlock, Bytes& packet)>;
std::vector<Bytes> BusPackets(size_t count, const std::function<const Bytes&(size_t)>& frame,
                              bool pal, const PacketEdit& keep = {}) {
  size_t next = 0;
  dv::CipPacketizer packetizer(
      pal, 0x05, [&]() -> const uint8_t* { return next < count ? frame(next++).data() : nullptr; });
  std::vector<Bytes> packets;
  Bytes packet(dv::kMaxDvPacketSize);
  const size_t cycles = (count + 1) * dv::kIsoCyclesPerSecond / (pal ? 25 : 29);
  int data = 0;
  for (size_t c = 0; c < cycles; ++c) {
    const size_t size = packetizer.Next(packet.data());
    Bytes p(packet.begin(), packet.begin() + std::ptrdiff_t(size));
    const int at = size > dv::kCipHeaderSize ? data++ : data;
    if (!keep || keep(at, p)) packets.push_back(std::move(p));
  }
  return packets;
}

std::vector<Bytes> BusPackets(const std::vector<Bytes>& frames, bool pal) {
  return BusPackets(
      frames.size(), [&](size_t i) -> const Bytes& { return frames[i]; }, pal);
}

Bytes RecordFile(const std::vector<Bytes>& packets) {
  Bytes file;
  for (const Bytes& p : packets) EXPECT_TRUE(dv::AppendCipRecord(file, p.data(), p.size()));
  return file;
}

// As the dump tool writes on a PC: the stream on channel 63, and every
// seventh packet one of another stream on channel 5.
Bytes DumpFile(const std::vector<Bytes>& packets) {
  Bytes file(dv::kIsoDumpMagic, dv::kIsoDumpMagic + sizeof dv::kIsoDumpMagic);
  const uint8_t mask[8] = {0x80, 0, 0, 0, 0, 0, 0, 0x20};
  file.insert(file.end(), mask, mask + 8);
  file.resize(dv::kIsoDumpHeaderSize, 0);
  auto put = [&](int channel, const Bytes& p) {
    const uint32_t n = uint32_t(p.size());
    const uint8_t head[] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24),
                            uint8_t(channel), 1, 0, 0};
    file.insert(file.end(), std::begin(head), std::end(head));
    file.insert(file.end(), p.begin(), p.end());
  };
  for (size_t i = 0; i < packets.size(); ++i) {
    put(63, packets[i]);
    if (i % 7 == 3) put(5, Bytes(488, 0xA5));
  }
  return file;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(std::fclose(f), 0);
}

Bytes Joined(const std::vector<Bytes>& frames, const std::vector<int>& which) {
  Bytes out;
  for (int i : which) out.insert(out.end(), frames[size_t(i)].begin(), frames[size_t(i)].end());
  return out;
}

std::string RunDvPackets(const std::string& in, const std::string& out, bool* ok,
                const std::string& before = "") {
  return RunShell(
      before + testsupport::InBuild(DV_PACKETS_TOOL) + " " + Quote(in) + " " + Quote(out), ok);
}

TEST(DvPackets, RecordedStreamsGiveBackTheSourceFramesByteForByte) {
  const struct {
    const char* name;
    bool pal;
    bool dump;
    int gapFrame;  // -1: none; else 60 data blocks of this frame never came
    std::vector<int> frames;
    const char* counters;
  } cases[] = {
      {"NTSC, packet file", false, false, -1, {0, 1, 2, 3, 4, 5},
       "system: NTSC\nframes: 6\ndamaged: 0\nlost: 0\ndropped: 0\n"},
      {"NTSC, dump", false, true, -1, {0, 1, 2, 3, 4, 5},
       "system: NTSC\nframes: 6\ndamaged: 0\nlost: 0\ndropped: 0\n"},
      {"PAL 32 kHz, packet file", true, false, -1, {0, 1, 2, 3, 4, 5},
       "system: PAL\nframes: 6\ndamaged: 0\nlost: 0\ndropped: 0\n"},
      {"PAL 32 kHz, dump", true, true, -1, {0, 1, 2, 3, 4, 5},
       "system: PAL\nframes: 6\ndamaged: 0\nlost: 0\ndropped: 0\n"},
      {"NTSC, dump with a gap", false, true, 2, {0, 1, 3, 4, 5},
       "system: NTSC\nframes: 5\ndamaged: 1\nlost: 0\ndropped: 0\n"},
      {"PAL, packet file with a gap", true, false, 4, {0, 1, 2, 3, 5},
       "system: PAL\nframes: 5\ndamaged: 1\nlost: 0\ndropped: 0\n"},
  };
  testsupport::TempFolder folder("dvpackets");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Bytes>& source = Source(c.pal);
    ASSERT_EQ(source.size(), size_t(kFrames));
    std::vector<Bytes> packets = BusPackets(source, c.pal);
    if (c.gapFrame >= 0) {
      // The data packets of one frame's blocks 100..159.
      const size_t blocks = dv::DataBlocksPerFrame(c.pal);
      size_t data = 0;
      std::erase_if(packets, [&](const Bytes& p) {
        if (p.size() <= dv::kCipHeaderSize) return false;
        const size_t at = data++;
        return at >= c.gapFrame * blocks + 100 && at < c.gapFrame * blocks + 160;
      });
    }
    const std::string in = folder / (c.dump ? "stream.dump" : "stream.cip");
    WriteFile(in, c.dump ? DumpFile(packets) : RecordFile(packets));
    const std::string out = folder / "out.dv";
    bool ok = false;
    const std::string said = RunDvPackets(in, out, &ok);
    EXPECT_TRUE(ok) << said;
    EXPECT_NE(said.find(c.counters), std::string::npos) << said;
    EXPECT_TRUE(testsupport::ReadFileBytes(out) == Joined(source, c.frames))
        << "the DV file is not the source's frames " << testing::PrintToString(c.frames);
    if (!c.pal && c.gapFrame >= 0) {
      // The pictures say which frames they are.
      std::vector<int> numbers;
      for (const auto& luma : testsupport::DecodedLuma(out))
        numbers.push_back(testsupport::ReadFrameNumber(luma));
      EXPECT_EQ(numbers, c.frames);
    }
  }
}

// A recorded stream that misses frames says how many, from the timecodes of
// the frames either side of the gap: frames lost whole while the counter
// ran on, past the counter's period as well (256 frames move it back to
// where it was); none for a deck that started its counter afresh after a
// cut inside a frame; where no timecode tells, the count is said to be
// unknown. A count is no failure of the tool.
TEST(DvPackets, LostFramesAreCountedOrSaidToBeUnknown) {
  const struct {
    const char* name;
    bool pal, timecode;
    int sent;                  // frames the deck sent
    int lostFrom, lostBlocks;  // data blocks from this one on never came
    bool restart;              // the counter starts afresh after them
    int frames;
    const char* counters;
  } cases[] = {
      {"NTSC, 10 frames lost", false, true, 30, 250 * 8, 250 * 10, false, 20,
       "frames: 20\ndamaged: 0\nlost: 10\n"},
      {"PAL, 12 frames lost", true, true, 30, 300 * 8, 300 * 12, false, 18,
       "frames: 18\ndamaged: 0\nlost: 12\n"},
      {"PAL, 256 frames lost", true, true, 270, 300 * 8, 300 * 256, false, 14,
       "frames: 14\ndamaged: 0\nlost: 256\n"},
      {"NTSC, 257 frames lost", false, true, 271, 250 * 8, 250 * 257, false, 14,
       "frames: 14\ndamaged: 0\nlost: 257\n"},
      {"NTSC, cut inside a frame, the counter afresh", false, true, 30, 250 * 7 + 100, 150, true,
       29, "frames: 29\ndamaged: 1\nlost: 0\n"},
      {"PAL, 10 frames lost from blank tape", true, false, 30, 300 * 8, 300 * 10, false, 20,
       "frames: 20\ndamaged: 0\nlost: unknown (at least 0, and 1 gaps not known)\n"},
  };
  testsupport::TempFolder folder("dvpackets-lost");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes frame;
    auto make = [&](size_t i) -> const Bytes& {
      frame = Source(c.pal)[i % kFrames];
      dv::ClearPack(frame, c.pal, dv::kPackTimecode);
      if (c.timecode)
        dv::StampTimecode(frame, c.pal, dv::TimecodeFromFrameNumber(c.pal, 1000 + int64_t(i)));
      return frame;
    };
    uint8_t dbc = 0;
    bool restarted = false;
    const std::vector<Bytes> packets =
        BusPackets(size_t(c.sent), make, c.pal, [&](int at, Bytes& p) {
          const bool isData = p.size() > dv::kCipHeaderSize;
          if (isData && at >= c.lostFrom && at < c.lostFrom + c.lostBlocks) return false;
          if (c.restart && at >= c.lostFrom + c.lostBlocks) {
            restarted = true;
            p[3] = isData ? dbc++ : dbc;
          }
          return true;
        });
    EXPECT_EQ(restarted, c.restart);
    const std::string in = folder / "stream.cip";
    WriteFile(in, RecordFile(packets));
    const std::string out = folder / "out.dv";
    bool ok = false;
    const std::string said = RunDvPackets(in, out, &ok);
    EXPECT_TRUE(ok) << said;
    EXPECT_NE(said.find(c.counters), std::string::npos) << said;
    EXPECT_EQ(testsupport::ReadFileBytes(out).size(), size_t(c.frames) * dv::FrameSize(c.pal));
  }
}

// A tape whose own timecode jumps forward by whole periods of the stream's
// counter (64 frames and its multiples in PAL, 128 and 256 in NTSC), every
// packet come: nothing was lost, the frames come back byte for byte, and
// the jump is told as a break of the timecode.
TEST(DvPackets, ATimecodeJumpOfTheTapeLosesNothing) {
  testsupport::TempFolder folder("dvpackets-jump");
  for (bool pal : {true, false}) {
    for (int jump : pal ? std::vector<int>{64, 128, 192, 256} : std::vector<int>{128, 256}) {
      SCOPED_TRACE(testing::Message() << (pal ? "PAL" : "NTSC") << ", a jump of " << jump);
      constexpr int kSent = 24, kJumpAt = 10;
      std::vector<Bytes> frames;
      for (int i = 0; i < kSent; ++i) {
        Bytes f = Source(pal)[size_t(i) % kFrames];
        dv::ClearPack(f, pal, dv::kPackTimecode);
        dv::StampTimecode(f, pal,
                          dv::TimecodeFromFrameNumber(pal, 1000 + i + (i >= kJumpAt ? jump : 0)));
        frames.push_back(std::move(f));
      }
      const std::string in = folder / "stream.cip";
      WriteFile(in, RecordFile(BusPackets(frames, pal)));
      const std::string out = folder / "out.dv";
      bool ok = false;
      const std::string said = RunDvPackets(in, out, &ok);
      EXPECT_TRUE(ok) << said;
      EXPECT_NE(said.find("frames: 24\ndamaged: 0\nlost: 0\ndropped: 0\ntimecode breaks: 1\n"),
                std::string::npos)
          << said;
      std::vector<int> all(kSent);
      for (int i = 0; i < kSent; ++i) all[size_t(i)] = i;
      EXPECT_TRUE(testsupport::ReadFileBytes(out) == Joined(frames, all));
    }
  }
}

// The DV file appears whole or not at all: a stream whose rest cannot be
// read, a folder that is not there, a full disk and a crash in the middle of
// the write all leave an earlier file of that name as it was, and no
// temporary file behind but the crash's (which the program sweeps).
TEST(DvPackets, AFailedStreamOrWriteLeavesNoFileThatLooksWhole) {
  testsupport::TempFolder folder("dvpackets-fail");
  const std::vector<Bytes>& source = Source(false);
  ASSERT_EQ(source.size(), size_t(kFrames));
  const std::vector<Bytes> packets = BusPackets(source, false);
  const Bytes file = RecordFile(packets);
  const std::string good = folder / "stream.cip";
  WriteFile(good, file);
  // Half the packets, then a length of 65536.
  Bytes absurd = RecordFile({packets.begin(), packets.begin() + std::ptrdiff_t(packets.size() / 2)});
  for (uint8_t b : {0x00, 0x01, 0x00, 0x00}) absurd.push_back(b);
  const std::string broken = folder / "broken.cip";
  WriteFile(broken, absurd);
  // Three frames and a half: cut inside a packet.
  Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(file.size() * 3 / 5));
  const std::string cutShort = folder / "cut.cip";
  WriteFile(cutShort, cut);

  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  const struct {
    const char* name;
    std::string in;
    std::string out;
    std::string before;  // shell words before the tool
    bool ok;
    const char* says;
    bool partLeft;
  } cases[] = {
      {"a length past 65535", broken, folder / "a.dv", "", false, "more than 65535", false},
      {"no such folder", good, folder / "none/a.dv", "", false, "cannot be created", false},
      // Past 200 KB writes fail (a full disk as the tool sees it).
      {"full disk", good, folder / "a.dv", "trap '' XFSZ; ulimit -f 200; ", false,
       "cannot be written", false},
      // ... or, not ignored, the signal kills it in the middle of a write.
      {"crash", good, folder / "a.dv", "ulimit -c 0; ulimit -f 200; ", false, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& temp : sys::TempFilesIn(folder.path())) std::filesystem::remove(folder / temp);
    if (std::filesystem::exists(std::filesystem::path(c.out).parent_path())) WriteFile(c.out, earlier);
    bool ok = true;
    const std::string said = RunDvPackets(c.in, c.out, &ok, c.before);
    EXPECT_EQ(ok, c.ok) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    if (std::filesystem::exists(std::filesystem::path(c.out).parent_path())) {
      EXPECT_EQ(testsupport::ReadFileBytes(c.out), earlier) << "the earlier file is untouched";
    }
    EXPECT_EQ(!sys::TempFilesIn(folder.path()).empty(), c.partLeft);
  }
  // A recording stopped inside a packet keeps the frames before.
  bool ok = false;
  const std::string said = RunDvPackets(cutShort, folder / "cut.dv", &ok);
  EXPECT_TRUE(ok) << said;
  EXPECT_NE(said.find(dv::CipReadResultText(dv::CipReadResult::kTruncated)), std::string::npos);
  EXPECT_TRUE(testsupport::ReadFileBytes(folder / "cut.dv") == Joined(source, {0, 1, 2}));
}

}  // namespace
