#pragma once
// The DV tests' bench: virtual time, a simulated bus installed as the
// driver's backend, a deck with a tape, and a scratch folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dvlib/DVHandle.h"
#include "dv/DVFW.h"
#include "dv/SimBus.h"
#include "movie/Movies.h"
#include "system/Clock.h"
#include "toolbox/FileSpec.h"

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
    std::filesystem::create_directories(MQ_TEST_TMP);
    std::string pattern = std::string(MQ_TEST_TMP) + "/dv-XXXXXX";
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
    bus->CatchUp();
    DVFWDispatchNotifications();
  }

  sys::SimClock clock{1};
  dv::SimBus* bus = nullptr;
  std::shared_ptr<dv::Tape> tape;
  dv::Recording* recording = nullptr;
  DVHandle handle = nullptr;

 private:
  bool pal_;
  std::string folder_;
};

}  // namespace dvtest
