#include "dvlib/DesktopAudioOut.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <vector>

namespace {

// Where the machine has a sound device the sink plays what it is given and
// hands back every buffer exactly once, in order, also when stopped early;
// where it has none (as on a build machine) no sink is made and the monitor
// stays with its recording sink.
TEST(DesktopAudioOut, HandsBackEveryBufferOnceOrIsNotMadeWithoutADevice) {
  int argc = 1;
  char name[] = "dvlib_tests";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

  // The sound module lies beside the program and is found, device or none.
  EXPECT_NE(FindDesktopSinkMaker(), nullptr);
  std::unique_ptr<AudioOut> out = MakeDesktopAudioOut();
  if (!out) {
    EXPECT_NE(CurrentAudioOut(), nullptr);
    return;
  }
  std::vector<int16_t> a(2 * 480, 1000), b(2 * 480, -1000);
  std::vector<int> handedBack;
  out->Queue(a.data(), 480, 48000, [&] { handedBack.push_back(1); });
  out->Queue(b.data(), 480, 48000, [&] { handedBack.push_back(2); });
  out->PauseAndFlush();
  QCoreApplication::processEvents();
  EXPECT_EQ(handedBack, (std::vector<int>{1, 2}));
  // A change of rate starts again without losing the buffers queued before.
  out->Queue(a.data(), 480, 32000, [&] { handedBack.push_back(3); });
  out->PauseAndFlush();
  QCoreApplication::processEvents();
  EXPECT_EQ(handedBack, (std::vector<int>{1, 2, 3}));
  // Left to play, a buffer comes back once the sound server has read it.
  out->Queue(b.data(), 480, 48000, [&] { handedBack.push_back(4); });
  QDeadlineTimer deadline(10000);
  while (handedBack.size() < 4 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(handedBack, (std::vector<int>{1, 2, 3, 4}));
}

// The deferred sink makes its sink at the first sound, once, and passes every
// buffer on to it; without a device it hands each buffer back at once.
TEST(DeferredAudioOut, MakesItsSinkAtTheFirstSoundOnly) {
  for (bool device : {true, false}) {
    SCOPED_TRACE(device ? "a device" : "no device");
    int made = 0;
    RecordingAudioOut* recording = nullptr;
    DeferredAudioOut out([&]() -> std::unique_ptr<AudioOut> {
      ++made;
      if (!device) return nullptr;
      auto sink = std::make_unique<RecordingAudioOut>();
      recording = sink.get();
      recording->SetHolding(true);
      return sink;
    });
    out.PauseAndFlush();
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(out.Made());

    std::vector<int16_t> a(2 * 4, 7), b(2 * 4, -7);
    std::vector<int> handedBack;
    out.Queue(a.data(), 4, 32000, [&] { handedBack.push_back(1); });
    out.Queue(b.data(), 4, 32000, [&] { handedBack.push_back(2); });
    EXPECT_EQ(made, 1);
    if (device) {
      ASSERT_NE(recording, nullptr);
      EXPECT_EQ(recording->Buffers(), 2u);
      EXPECT_EQ(recording->LastRate(), 32000);
      EXPECT_TRUE(handedBack.empty());  // held by the sink until it has played them
      out.PauseAndFlush();
    }
    EXPECT_EQ(handedBack, (std::vector<int>{1, 2}));
  }
}

}  // namespace
