/*
 * Checks that program start-up replaces the default hooks, window makers and device callbacks that
 * lower layers call through. The fixture puts a set of process-wide seams back to their defaults
 * around a test, the test runs one of the install functions or the full start-up, and it then
 * inspects the seams or drives them through their public calls. The state involved is global, so
 * the order matters: reset first, install second, and restore whatever the test itself swapped in.
 * A derived fixture adds a fake keyboard for the abort-key cases.
 */
#include "startup/StartUp.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/MonitorHooks.h"
#include "app/ShellDirectors.h"
#include "dv/DVFW.h"
#include "sequencer/CSequencerWindow.h"
#include "dv/DVPlayback.h"
#include "foundation/Failure.h"
#include "foundation/MediaFileFinder.h"
#include "foundation/Preferences.h"
#include "foundation/Utilities.h"
#include "model/QTEffect.h"
#include "system/SettingsStore.h"
#include "movie/DVCodecComponents.h"
#include "movie/EffectSequence.h"
#include "movie/ImageCompression.h"
#include "movie/SoundExport.h"
#include "storage/compat/OMCompat.h"
#include "storage/toolkit/OMInterchangeHooks.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/ResourceModule.h"
#include "ui/UiApplication.h"
#include "ui/UiConstants.h"
#include "ui/testing/FakeInputState.h"
#include "support/TestPaths.h"

namespace {

// Every seam starts at its default, so the test sees what the start-up
// itself fills in.
class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSeams(); }
  void TearDown() override { ResetSeams(); }
  // Runs both before and after a test, so a hook installed by one test neither hides a gap in the
  // next nor outlives its own. A seam whose default a test relies on needs its own line here.
  static void ResetSeams() {
    omfsSetInterchangeHooks(nullptr);
    ResetFailureState();
    toolbox::SetResourceSource(nullptr);
    SetUserAbortPoll({});
    SetMediaFilePrompter(nullptr);
    SetEffectSettingsDialogMaker({});
  }
};

// Fields left at zero act as wildcards in the component search, so a subtype of 0 counts
// components of the type whatever their subtype. The zero initialisation of the description
// matters for that reason.
long CountOf(OSType type, OSType subtype) {
  ComponentDescription looking{};
  looking.componentType = type;
  looking.componentSubType = subtype;
  return CountComponents(&looking);
}

TEST_F(StartUpTest, NoSeamIsLeftAtItsDefault) {
  // Taken by value before the install: a reference could end up showing the new hooks and would
  // then compare them with themselves.
  const omfsInterchangeHooks defaults = *omfsGetInterchangeHooks();
  ErrorAlertSink* defaultSink = CurrentErrorAlertSink();

  montaq::InstallServices();

  const omfsInterchangeHooks& now = *omfsGetInterchangeHooks();
  EXPECT_NE(now.mediaInit, defaults.mediaInit);
  EXPECT_NE(now.datakindNew, defaults.datakindNew);
  EXPECT_NE(now.datakindLookup, defaults.datakindLookup);
  EXPECT_NE(now.mobCacheAddMob, defaults.mobCacheAddMob);
  EXPECT_NE(now.mobCacheAddTrack, defaults.mobCacheAddTrack);
  EXPECT_NE(now.mobCacheDispose, defaults.mobCacheDispose);
  EXPECT_NE(now.trackTypeToDatakind, defaults.trackTypeToDatakind);
  EXPECT_NE(now.patch1xMobs, defaults.patch1xMobs);
  EXPECT_NE(now.checkRawFile, defaults.checkRawFile);
  EXPECT_NE(now.writeMediaOpen, defaults.writeMediaOpen);
  EXPECT_NE(now.fileClosing, defaults.fileClosing);
  // Eleven pointers match the eleven comparisons above. A twelfth hook changes the size and stops
  // the build until this test is extended.
  static_assert(sizeof(omfsInterchangeHooks) == 11 * sizeof(void*),
                "a new toolkit hook must be installed at start-up and checked here");

  EXPECT_NE(CurrentErrorAlertSink(), defaultSink) << "failures would only reach stderr";
  EXPECT_NE(CurrentMediaFilePrompter(), nullptr) << "moved media could not be located";
  ASSERT_GE(movie::RegisterHostEffects(testsupport::AppDir()), 1);
  // The dialog maker is checked by its effect: the fixture cleared it, so a dialog appearing here
  // shows that the install supplied one.
  QTEffect blur(FOUR_CHAR("blur"), 1);
  blur.CreateDialog("Blur");
  EXPECT_TRUE(blur.HasDialog()) << "effects could show no parameter dialog";

  EXPECT_GT(CountOf(kImageCodecComponentType, FOUR_CHAR("dvc ")), 0) << "no DV codec";
  EXPECT_GT(CountOf(MovieExportType, 0), 0) << "no sound exporter";
  EXPECT_NE(movie::GetDVOutputPort(), nullptr) << "no live DV output";
  EXPECT_GT(CountOf(kDVPlaybackComponentType, kDVPlaybackSubType), 0) << "no print to tape";
}

// The windows the shell reaches only through its seams: every maker is
// there, and no tool window is left to the stub director that keeps its
// commands disabled.
TEST_F(StartUpTest, NoWindowSeamIsLeftAtItsDefault) {
  int argc = 1;
  char name[] = "montaq_startup_tests";
  char* argv[] = {name, nullptr};
  ui::StartApplication(argc, argv);  // the tool windows' directors make widgets
  montaq::InstallShellServices();
  const ShellWindowMakers& makers = GetShellWindowMakers();
  EXPECT_TRUE(makers.projectDocument);
  EXPECT_TRUE(makers.projectFrame);
  EXPECT_TRUE(makers.sequencerTemplate);
  EXPECT_TRUE(makers.monitorTemplate);
  EXPECT_TRUE(makers.exportEditList);
  EXPECT_TRUE(makers.showPreferences);
  EXPECT_TRUE(makers.importStillImage);
  EXPECT_TRUE(makers.afterStart);
  // Asserted rather than expected, because the loop below calls it.
  ASSERT_TRUE(makers.director);
  for (ToolWindow which : {ToolWindow::Controls, ToolWindow::Effects, ToolWindow::SoundMonitor}) {
    std::unique_ptr<CToolWindowDirector> director = makers.director(which);
    EXPECT_EQ(dynamic_cast<CStubDirector*>(director.get()), nullptr) << int(which);
  }
  EXPECT_TRUE(GetMonitorHooks().stopPlayback);
  EXPECT_TRUE(GetMonitorHooks().showSourceClips);
  EXPECT_TRUE(seq::GetSequencerMonitorLinkMaker()) << "the timeline would not follow the monitor";
}

// Long operations stop on the abort keys once the program has started.
class AbortKeysTest : public StartUpTest {
 protected:
  // The base reset clears the abort poll, so it has to run before the install; the other way round
  // would wipe out the poll under test.
  void SetUp() override {
    StartUpTest::SetUp();
    previousInput_ = &ui::CurrentInputState();
    ui::SetInputState(&input_);
    montaq::InstallServices();
  }
  // The global input state points at a member of this fixture, so the previous one goes back
  // before that member is destroyed.
  void TearDown() override {
    ui::SetInputState(previousInput_);
    StartUpTest::TearDown();
  }

  ui::FakeInputState input_;
  // Borrowed, not owned: the address of whatever input state was current before the fake.
  ui::InputState* previousInput_ = nullptr;
};

TEST_F(AbortKeysTest, CheckUserAbortTakesKeysUpToTheFirstAbortKey) {
  struct Case {
    std::vector<ui::KeyStroke> keys;
    bool abort;
    size_t left;  // keys still queued afterwards
  };
  // Traced for A, Escape, B: A is taken and ignored, Escape is taken and aborts, and B stays
  // queued, giving true and 1. A plain C is an ordinary letter; it aborts only with the Ctrl flag
  // set.
  const Case cases[] = {
      {{{'A'}, {'B'}}, false, 0},  // letters only: all taken, no abort
      {{{'C'}}, false, 0},
      {{{'A'}, {VK_ESCAPE}, {'B'}}, true, 1},
      {{{VK_RETURN}}, true, 0},
      {{{VK_CANCEL}}, true, 0},
      {{{'C', false, true, false}, {'D'}}, true, 1},  // Ctrl+C
      {{}, false, 0},
  };
  for (const Case& c : cases) {
    // Cases that abort early leave a key behind, which the next case would otherwise read first.
    input_.Clear();
    for (const ui::KeyStroke& k : c.keys) input_.PushKey(k);
    EXPECT_EQ(CheckUserAbort(), c.abort) << c.keys.size();
    EXPECT_EQ(input_.Pending().size(), c.left);
  }
}

// A device notice queued by the driver reaches the registered procedures
// through the event loop, without anyone calling the dispatch by hand.
TEST_F(StartUpTest, DeviceNoticesAreDeliveredByTheEventLoop) {
  int argc = 1;
  char name[] = "montaq_startup_tests";
  char* argv[] = {name, nullptr};
  ui::StartApplication(argc, argv);
  montaq::InstallServices();
  // Static because a lambda passed as a plain function pointer cannot capture a local. The
  // separate assignment resets it if the test runs again in the same process.
  static int heard = 0;
  heard = 0;
  auto proc = [](DVFWRef, int32_t, uint32_t, void*) -> DVFWErr {
    ++heard;
    return 0;
  };
  ASSERT_EQ(InitDVFWDriver(), 0);
  ASSERT_EQ(RegisterDVFWNotifyProc(proc, nullptr), 0);
  DVFWPostNotification(1, 0);
  // Pumping events is the one step between posting and checking; a count of 1 with nothing pending
  // means the notice arrived once and left the queue.
  ui::PumpEvents();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(DVFWPendingNotifications(), 0u);
  UnregisterDVFWNotifyProc(proc, nullptr);
  TerminateDVFWDriver();
}

TEST_F(StartUpTest, DriveLettersMapToTheFoldersTheSettingsGive) {
  const std::string root = std::string(testsupport::TestTmp()) + "/startup-settings";
  // Points the settings at a scratch folder, so the test neither reads nor changes the user's own.
  sys::SetSettingsRoot(root);
  sys::SettingsKey key;
  const std::string path =
      PreferenceRegistryKey() + "\\" + PreferenceProfileName() + "\\" + montaq::kDriveMapKey;
  ASSERT_EQ(sys::CreateSettingsKey(path, &key), 0u);
  ASSERT_EQ(key.SetString("D", "/media/archive"), 0u);
  // The value is stored under "D" but asked for as 'd', so the lookup must ignore case; a letter
  // with no entry gives an empty string.
  EXPECT_EQ(montaq::MappedDrive('d'), "/media/archive");
  EXPECT_EQ(montaq::MappedDrive('E'), "");
  // The fixture does not restore the settings root, so it is done here, before the folder is
  // deleted.
  sys::ResetSettingsRoot();
  std::filesystem::remove_all(root);
}

TEST_F(StartUpTest, InstallingTwiceRegistersNothingTwice) {
  montaq::InstallServices();
  // Counted after the first install, so codecs registered by earlier tests in the process do not
  // affect the comparison.
  const long codecs = CountOf(kImageCodecComponentType, 0);
  montaq::InstallServices();
  EXPECT_EQ(CountOf(kImageCodecComponentType, 0), codecs);
}

TEST_F(StartUpTest, StartUpLoadsTheResourcesAndFindsTheShippedEffects) {
  // Asserted because the checks below rely on a completed start-up. The fixture cleared the
  // resource source, so a non-null one must have been set by this call.
  ASSERT_TRUE(montaq::StartUp());
  EXPECT_NE(toolbox::CurrentResourceSource(), nullptr);
  EXPECT_NE(omfsCompatSession, nullptr) << "no toolkit session";
  EXPECT_GT(CountOf(kImageCodecComponentType, FOUR_CHAR("dslv")), 0) << "no Cross Dissolve";
  EXPECT_GT(CountOf(FOUR_CHAR("NLFI"), FOUR_CHAR("NINP")), 0) << "no Layer plug-in";
}

}  // namespace
