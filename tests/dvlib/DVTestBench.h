#pragma once
// The DV tests' bench: virtual time, a simulated bus installed as the
// driver's backend, a deck with a tape, and a scratch folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dvlib/DVHandle.h"
#include "dv/CipPacketFile.h"
#include "dv/CipReplay.h"
#include "dv/CipStream.h"
#include "dv/DVFW.h"
#include "dv/SimBus.h"
#include "movie/Movies.h"
#include "system/Clock.h"
#include "toolbox/FileSpec.h"
#include "support/TestPaths.h"

namespace dvtest {

class Bench {
 public:
  explicit Bench(bool pal = true) : pal_(pal) {
    sys::SetClock(&clock);
    // A loop that never ends shows as a failure after half an hour of virtual time.
    clock.SetWatchdog(sys::SimClock::kDefaultWatchdogMs, [](uint64_t now) {
      ADD_FAILURE() << "virtual time ran away: " << now << " ms";
    });
    auto b = std::make_unique<dv::SimBus>();
    bus = b.get();
    DVFWInstallBackend(std::move(b));
    InitDVFWDriver();
    std::filesystem::create_directories(testsupport::TestTmp());
    std::string pattern = std::string(testsupport::TestTmp()) + "/dv-XXXXXX";
    if (mkdtemp(pattern.data())) folder_ = pattern;
  }
  ~Bench() {
    if (handle) DisposeDVHandle(&handle);
    DVFWInstallBackend(nullptr);
    sys::ResetClock();
    std::error_code ignored;
    if (!folder_.empty() && !getenv("DV_KEEP")) std::filesystem::remove_all(folder_, ignored);
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // A deck holding a tape of one recording: `seconds` long from tape frame
  // `start`, timecode from `tc`, with blank tape before and after.
  dv::SimDeck& DeckWithTape(int seconds = 60, int64_t start = 50,
                            dv::TimecodeValue tc = {1, 0, 0, 0}, dv::SimDeckProfile profile = {}) {
    profile.pal = pal_;
    dv::SimDeck& d = bus->AddDeck(profile);
    tape = std::make_shared<dv::Tape>("A", pal_, start + Fps() * (seconds + 60));
    dv::Recording r;
    r.start = start;
    r.length = Fps() * seconds;
    tc.dropFrame = !pal_;
    r.startTimecode = tc;
    r.when = {2003, 6, 14, 6, 10, 30, 0};
    recording = &tape->AddRecording(r);
    d.InsertTape(tape);
    return d;
  }

  // Puts a replay of recorded packets in place of the simulated bus: the
  // tape's `frames` frames from `first` on, as a deck sends them. `keep`
  // sees each packet with the run's frame it belongs to, and may change it
  // or drop it (false). Before the handle is made.
  using PacketEdit = std::function<bool(int frame, std::vector<uint8_t>& packet)>;
  void ReplayTape(int64_t first, int frames, const PacketEdit& keep = {}) {
    std::vector<uint8_t> frame(dv::FrameSize(pal_)), file;
    int taken = 0;
    bool sentAll = false;
    dv::CipPacketizer packetizer(pal_, 0x01, [&]() -> const uint8_t* {
      sentAll = taken == frames;
      if (sentAll) return nullptr;
      tape->FrameAt(first + taken++, frame.data());
      return frame.data();
    });
    std::vector<uint8_t> packet(dv::kMaxDvPacketSize);
    for (;;) {
      packet.resize(dv::kMaxDvPacketSize);
      packet.resize(packetizer.Next(packet.data()));
      if (sentAll) break;
      if (!keep || keep(int(packetizer.FramesStarted()) - 1, packet))
        dv::AppendCipRecord(file, packet.data(), packet.size());
    }
    const std::string path = Path("replay.cip");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    auto backend = std::make_unique<dv::CipReplayBackend>(path);
    replay = backend.get();
    bus = nullptr;
    DVFWInstallBackend(std::move(backend));
    InitDVFWDriver();
  }

  DVHandle Handle() {
    if (!handle) NewDVHandle(&handle, true, pal_);
    return handle;
  }

  bool Pal() const { return pal_; }
  int64_t Fps() const { return pal_ ? 25 : 30; }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  FSSpec Spec(const std::string& name) const {
    FSSpec spec;
    PathToFSSpec(Path(name), &spec);
    return spec;
  }
  // Runs virtual time on, dispatching device notices as the event loop would.
  void Run(uint64_t ms) {
    clock.Advance(ms);
    if (bus) bus->CatchUp();
    if (replay) replay->CatchUp();
    DVFWDispatchNotifications();
  }

  sys::SimClock clock{1};
  dv::SimBus* bus = nullptr;
  dv::CipReplayBackend* replay = nullptr;  // in place of the bus, after ReplayTape
  std::shared_ptr<dv::Tape> tape;
  dv::Recording* recording = nullptr;
  DVHandle handle = nullptr;

 private:
  bool pal_;
  std::string folder_;
};

}  // namespace dvtest
