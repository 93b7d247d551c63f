// dv-packets: plays a recorded packet stream (our packet file, or a dump of
// the FireWire library's dump tool; see dv/CipPacketFile.h) through the
// replay device's driver calls, as the capture library receives from a
// deck, writes every whole frame received to a raw DV file and prints the
// stream's counters and the breaks of the tape's timecode (where it jumps
// with nothing lost):
//   dv-packets PACKET-FILE OUT.dv
// The replay's clock runs as fast as the frames are taken out, so a stream
// plays in no real time. The DV file is written under a temporary name and
// renamed once whole: a failed write leaves no file that looks complete.
// Exit status: 0 done, 1 the stream or the DV file failed, 2 usage.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dv/CipReplay.h"
#include "dv/DVFW.h"
#include "dv/DifLayout.h"
#include "system/PartFiles.h"

namespace {

// The replay's clock moves this far between looks into the ring: 40 bus
// cycles, less than a frame's, so no frame waits for a free region.
constexpr uint64_t kStepMs = 5;
constexpr int kRegions = 4;

// The DV file, written under a temporary name beside it and renamed when whole.
class DvOut {
 public:
  explicit DvOut(std::string path) : path_(std::move(path)), part_(sys::TempPathFor(path_)) {}
  ~DvOut() {
    if (fd_ >= 0) ::close(fd_);
    if (!done_) ::unlink(part_.c_str());
  }
  bool Open() {
    if (!held_.Hold(part_)) return Fail("cannot be created");
    fd_ = ::open(part_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    return fd_ >= 0 || Fail("cannot be created");
  }
  bool Write(const uint8_t* bytes, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail("cannot be written");
      bytes += n;
      size -= size_t(n);
    }
    return true;
  }
  bool Finish() {
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) return Fail("cannot be written");
    if (const int err = sys::SyncAndRename(part_, path_)) {
      errno = err;
      return Fail("cannot be completed");
    }
    done_ = true;
    held_.Release();
    return true;
  }

 private:
  bool Fail(const char* what) {
    const int err = errno ? errno : EIO;
    std::fprintf(stderr, "dv-packets: %s %s: %s\n", path_.c_str(), what, std::strerror(err));
    return false;
  }

  std::string path_, part_;
  sys::HeldFile held_;
  int fd_ = -1;
  bool done_ = false;
};

int Usage() {
  std::fprintf(stderr,
               "usage: dv-packets PACKET-FILE OUT.dv\n"
               "  plays a recorded packet stream as a deck and writes the DV frames received\n");
  return 2;
}

bool Check(DVFWErr err, const char* call) {
  if (err == kDVFWNoErr) return true;
  std::fprintf(stderr, "dv-packets: %s failed (%d)\n", call, int(err));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string in = argv[1];
  uint64_t now = 0;
  auto owned = std::make_unique<dv::CipReplayBackend>(in, [&now] { return now; });
  dv::CipReplayBackend* replay = owned.get();
  DVFWInstallBackend(std::move(owned));
  if (InitDVFWDriver() != kDVFWNoErr) return 1;  // the backend said why

  DVFWRefList list{1, 0, {0}};
  if (!Check(FillInDVFWDrvrRefNumList(&list), "FillInDVFWDrvrRefNumList")) return 1;
  const DVFWRef deck = list.refs[0];
  if (!Check(StartDVFWSession(deck), "StartDVFWSession")) return 1;
  // Regions of the larger (625/50) frame take frames of either system.
  std::vector<std::vector<uint8_t>> regions(kRegions, std::vector<uint8_t>(dv::kPalFrameSize));
  for (auto& r : regions) {
    if (!Check(SetupDVFWIsoBuffer(r.data(), uint32_t(r.size()), 0, deck), "SetupDVFWIsoBuffer"))
      return 1;
  }
  uint32_t set = 0;
  DVFWSharedDMA* counters = nullptr;
  if (!Check(NewDVFWIsoSet(0, &set, deck), "NewDVFWIsoSet") ||
      !Check(GetDVFWSharedDMAData(set, &counters, deck), "GetDVFWSharedDMAData") ||
      !Check(SetupDVFWForXfer(set, kDVFWReceive, deck), "SetupDVFWForXfer") ||
      !Check(StartDVFWDMA(set, deck), "StartDVFWDMA"))
    return 1;

  DvOut out(argv[2]);
  if (!out.Open()) return 1;
  uint64_t frames = 0, ntsc = 0, pal = 0;
  bool fine = true;
  // Takes out every frame received so far; false when the file failed.
  auto drain = [&] {
    for (;;) {
      uint32_t token = 0, length = 0, sequence = 0;
      void* frame = nullptr;
      if (!Check(GetDVFWDMABufferOut(set, &token, &frame, &length, &sequence, deck),
                 "GetDVFWDMABufferOut"))
        return false;
      if (token == 0) return true;
      const auto* bytes = static_cast<const uint8_t*>(frame);
      // The header block's DSF bit says the frame's system, and so its size.
      const bool framePal = (bytes[3] & 0x80) != 0;
      (framePal ? pal : ntsc)++;
      ++frames;
      const bool written = out.Write(bytes, dv::FrameSize(framePal));
      if (!Check(PutDVFWDMABufferIn(set, token, deck), "PutDVFWDMABufferIn") || !written)
        return false;
    }
  };
  while (fine && replay->Ending() == dv::CipReadResult::kPacket) {
    now += kStepMs;
    fine = drain();
  }
  if (fine) fine = drain();
  // The set goes with the session: its counts are kept first.
  const struct {
    uint32_t damaged, lost, lostUnknown, dropped;
  } counts{counters->damaged, counters->lost, counters->lostUnknown, counters->dropped};
  const dv::CipAssembler* assembler = replay->Assembler();
  const uint64_t breaks = assembler ? assembler->TimecodeBreaks() : 0;
  StopDVFWDMA(set, deck);
  ShutdownDVFWXfer(set, deck);
  TerminateDVFWSession(deck);

  const dv::CipReadResult ending = replay->Ending();
  // A recording stopped in the middle of a packet is common; what came
  // before it stands. A length that cannot be, or a read error, leaves the
  // rest of the file unread: the DV file would look whole and is not.
  const bool readAll = ending == dv::CipReadResult::kEnd || ending == dv::CipReadResult::kTruncated;
  if (ending != dv::CipReadResult::kEnd)
    std::fprintf(stderr, "dv-packets: %s: %s\n", in.c_str(), dv::CipReadResultText(ending));
  if (fine && readAll) fine = out.Finish();
  std::printf("packets: %llu\n", static_cast<unsigned long long>(replay->PacketsReplayed()));
  std::printf("system: %s\n", pal && ntsc ? "NTSC and PAL" : pal ? "PAL" : ntsc ? "NTSC" : "none");
  std::printf("frames: %llu\n", static_cast<unsigned long long>(frames));
  std::printf("damaged: %u\n", counts.damaged);
  // Frames lost in a gap no timecode settled are not known: never said to be none.
  if (counts.lostUnknown > 0)
    std::printf("lost: unknown (at least %u, and %u gaps not known)\n", counts.lost,
                counts.lostUnknown);
  else
    std::printf("lost: %u\n", counts.lost);
  std::printf("dropped: %u\n", counts.dropped);
  // Where the tape's own timecode jumps and the stream lost nothing.
  std::printf("timecode breaks: %llu\n", static_cast<unsigned long long>(breaks));
  TerminateDVFWDriver();
  return fine && readAll ? 0 : 1;
}
