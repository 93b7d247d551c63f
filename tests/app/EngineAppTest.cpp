// The engine's application object: its version bytes, the single undo
// slot, and a start that stops part-way being taken down by exactly what
// it started.
#include <gtest/gtest.h>

#include "AppHarness.h"
#include "foundation/CPSPreferences.h"
#include "foundation/CTask.h"
#include "foundation/NLHandleCache.h"

namespace {

TEST(EngineVersion, IsReadIntoFourBytesWithMissingNumbersZero) {
  struct Case {
    const char* text;
    uint8_t bytes[4];
  };
  const Case cases[] = {
      {"Version 1.2.3b4", {1, 2, 3, 4}},
      {"Version 1.2.3 b4", {1, 2, 3, 0}},  // one character between, then the number
      {"Version 1.2.3", {1, 2, 3, 0}},
      {"Version 2.10", {2, 10, 0, 0}},
      {"Version 1.0.0 7", {1, 0, 0, 7}},
      {"no version", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint8_t out[4] = {9, 9, 9, 9};
    NLFramewrightApp::ParseVersion(c.text, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(c.bytes, c.bytes + 4))
        << c.text;
  }
}

int gTasksAlive = 0;
struct Task : CTask {
  Task() { ++gTasksAlive; }
  ~Task() override { --gTasksAlive; }
};

TEST(EngineUndoSlot, HoldsTheLastTaskOnly) {
  NLFramewrightApp engine;
  engine.PostTask(new Task());
  CTask* second = new Task();
  engine.PostTask(second);
  EXPECT_EQ(gTasksAlive, 1) << "the replaced task was not deleted";
  EXPECT_EQ(engine.GetCurrentTask(), second);
  engine.UndoHeldTask();
  EXPECT_TRUE(engine.IsTaskUndone());
  engine.PostTask(nullptr);
  EXPECT_EQ(gTasksAlive, 0);
  EXPECT_EQ(engine.GetCurrentTask(), nullptr);
  EXPECT_FALSE(engine.IsTaskUndone());
  engine.PostTask(new Task());
}

// A task whose Undo finishes another task (the editors post as they work)
// must not have itself deleted under its own feet.
TEST(EngineUndoSlot, ATaskPostedWhileTheHeldOneRunsDoesNotReplaceIt) {
  struct Reentrant : Task {
    NLFramewrightApp* engine = nullptr;
    bool Undo() override {
      engine->PostTask(new Task());
      return Task::Undo();
    }
  };
  NLFramewrightApp engine;
  auto* held = new Reentrant();
  held->engine = &engine;
  engine.PostTask(held);
  engine.UndoHeldTask();
  EXPECT_EQ(engine.GetCurrentTask(), held);
  EXPECT_TRUE(engine.IsTaskUndone());
  EXPECT_FALSE(engine.IsRunningTask());
  EXPECT_EQ(gTasksAlive, 1) << "the task posted during the undo was kept";
  engine.PostTask(nullptr);
}

// The engine's start failing at each of its steps in turn: start reports or
// throws, and shut-down stops only what had started.
TEST(EngineStart, ShutDownAfterEachFailedStepReleasesOnlyWhatExists) {
  enum Step { Platform, Toolbox, Session, Version, Compression, None };
  struct Calls {
    int stopPlatform = 0, exitMovies = 0, endSession = 0, closeCompression = 0;
  };
  for (int failing = Platform; failing <= None; ++failing) {
    SCOPED_TRACE(failing);
    AppHarness harness;  // the offscreen application, its settings and alert boxes
    Calls calls;
    NLFramewrightApp engine;
    EngineServices s = EngineServices::Real();
    s.startPlatform = [failing] { return failing == Platform ? -1L : 0L; };
    s.stopPlatform = [&calls] { ++calls.stopPlatform; };
    s.enterMovies = [failing] { return failing == Toolbox ? -2L : 0L; };
    s.exitMovies = [&calls] { ++calls.exitMovies; };
    const EngineServices real = EngineServices::Real();
    s.beginSession = [failing, real] { return failing != Session && real.beginSession(); };
    s.endSession = [&calls, real] {
      ++calls.endSession;
      real.endSession();
    };
    s.movieVersion = [failing](long* v) {
      *v = 0x06000000;
      return failing == Version ? -50L : 0L;
    };
    s.openCompression = [failing]() -> void* {
      static int component;
      return failing == Compression ? nullptr : &component;
    };
    s.closeCompression = [&calls](void*) { ++calls.closeCompression; };
    engine.SetEngineServices(s);

    bool started = false;
    long thrown = 0;
    if (failing == Platform || failing == Toolbox) harness.ExpectErrorBox();
    try {
      started = engine.Init("Version 1.0.0 1");
    } catch (const CTCLException& e) {
      thrown = e.error;
    }
    const long expectedThrow[] = {0, 0, kErrToolkitSession, -50, kErrNoCompressionComponent, 0};
    EXPECT_EQ(thrown, expectedThrow[failing]);
    EXPECT_EQ(started, failing == None);
    // A toolbox that did not start gives the platform layer back at once.
    EXPECT_EQ(calls.stopPlatform, failing == Toolbox ? 1 : 0);

    engine.Shutdown(false);
    const bool moviesUp = failing >= Session;
    EXPECT_EQ(calls.exitMovies, moviesUp ? 1 : 0);
    EXPECT_EQ(calls.stopPlatform, failing == Toolbox || moviesUp ? 1 : 0);
    EXPECT_EQ(calls.endSession, failing > Session ? 1 : 0) << "a session never begun was ended";
    EXPECT_EQ(calls.closeCompression, failing == None ? 1 : 0);
    EXPECT_EQ(gPreferences, nullptr);
    EXPECT_EQ(gHandleCache, nullptr);
    EXPECT_FALSE(engine.IsMovieLayerStarted());
    // A second shut-down finds nothing left to release.
    engine.Shutdown(false);
    EXPECT_EQ(calls.exitMovies, moviesUp ? 1 : 0);
  }
}

}  // namespace
