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

}  // namespace
