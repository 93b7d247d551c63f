#include "media/movie/QTWrappers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "foundation/DVArithmetic.h"
#include "model/NLPreset.h"
#include "toolbox/ModuleLoader.h"
#include "support/TestPaths.h"

namespace {

// ---------------------------------------------------------------- controllers

struct ControllerCall {
  int16_t selector;
  // The arguments in call order, without the component instance itself.
  std::vector<intptr_t> params;
};
// Shared by the component entry and the tests, and cleared in SetUp so that the count checked in a
// test is its own.
std::vector<ControllerCall> gControllerCalls;

// Answers the component manager's own requests without recording them, so opening and closing a
// component leaves the list alone. Every other selector is recorded.
int32_t ControllerEntry(MQComponentCall* call, void*) {
  switch (call->selector) {
    case kMQOpen:
      *reinterpret_cast<void**>(call->params[0]) = &gControllerCalls;
      return noErr;
    case kMQClose:
    case kMQCanDo:
    case kMQVersion:
      return noErr;
    default:
      break;
  }
  // Each parameter takes 8 bytes, so 16 parameter bytes make two entries.
  gControllerCalls.push_back(
      {call->selector, std::vector<intptr_t>(call->params, call->params + call->paramBytes / 8)});
  // For selector 0x19 the answer is 0x10019. A wrapper that cut it to 16 bits would lose the upper
  // part and fail the check.
  return 0x10000 + call->selector;  // a 32-bit answer, handed back unchanged
}

class Wrappers : public ::testing::Test {
 protected:
  void SetUp() override {
    toolbox::ComponentRegistry::Instance().Reset();
    gControllerCalls.clear();
  }
  void TearDown() override {
    toolbox::ComponentRegistry::Instance().Reset();
    media::ResetInstalledVersions();
    ResetTVStandard();
    media::gTVStandardWide = 0;
    // The compression test closes its component but leaves it set as the current instance, so the
    // pointer has to be cleared here.
    media::SetStandardCompressionInstance(nullptr);
  }
};

TEST_F(Wrappers, ControllerCallsPassThrough) {
  toolbox::ComponentResource r;
  r.type = FOUR_CHAR("play");
  r.subtype = FOUR_CHAR("test");
  r.manufacturer = FOUR_CHAR("MNTQ");
  ComponentInstance mc =
      OpenComponent(toolbox::ComponentRegistry::Instance().Register(r, ControllerEntry));
  ASSERT_NE(mc, nullptr);
  int window = 0, parameter = 0;
  Movie movie = NewMovie(0);
  EXPECT_EQ(media::MovieControllerActivate(mc, &window, true), 0x10019);
  EXPECT_EQ(media::MovieControllerIdle(mc), 0x1001A);
  EXPECT_EQ(media::MovieControllerDoAction(mc, 8, &parameter), 0x10009);
  EXPECT_EQ(media::MovieControllerMovieChanged(mc, movie), 0x10014);
  // Four and not five: opening the component was answered without being recorded.
  ASSERT_EQ(gControllerCalls.size(), 4u);
  const std::vector<intptr_t> expected[] = {
      {reinterpret_cast<intptr_t>(&window), 1},
      {},
      {8, reinterpret_cast<intptr_t>(&parameter)},
      {reinterpret_cast<intptr_t>(movie)},
  };
  // In the order of the calls above: activate, idle, do action, movie changed.
  const int16_t selectors[] = {0x19, 0x1A, 0x09, 0x14};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(gControllerCalls[i].selector, selectors[i]);
    EXPECT_EQ(gControllerCalls[i].params, expected[i]) << i;
  }
  DisposeMovie(movie);
}

// ---------------------------------------------------------------- movies

TEST_F(Wrappers, CallWithMovieActiveRestoresTheState) {
  Movie movie = NewMovie(0);
  // Starting from both states shows that the old state is put back, and that the movie is not
  // simply switched off afterwards.
  for (bool startActive : {false, true}) {
    SCOPED_TRACE(startActive ? "active" : "inactive");
    SetMovieActive(movie, startActive);
    bool activeDuring = false;
    const long answer = media::CallWithMovieActive(movie, [&] {
      activeDuring = GetMovieActive(movie);
      return 42L;
    });
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(activeDuring);
    EXPECT_EQ(bool(GetMovieActive(movie)), startActive);
    // A call that throws leaves the movie as it found it too.
    EXPECT_THROW(media::CallWithMovieActive(movie, []() -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(bool(GetMovieActive(movie)), startActive);
  }
  DisposeMovie(movie);
}

// A movie flattened into a handle comes back through the wrappers with its
// tracks; a duration-0 movie has nothing to load.
TEST_F(Wrappers, MoviesThroughAHandle) {
  Movie movie = NewMovie(0);
  Track track = NewMovieTrack(movie, 720 << 16, 480 << 16, 0);
  ASSERT_NE(track, nullptr);
  ASSERT_NE(NewTrackMedia(track, VideoMediaType, 600, nullptr, 0), nullptr);
  EXPECT_EQ(media::GetMovieTrackCountOf(movie), 1);
  // The media hold no samples, so a range reaching to 100 is past the end of the movie and still
  // answers noErr.
  EXPECT_EQ(media::LoadMovieRangeIntoMemory(movie, 0, 100, 0), noErr);
  Handle h = NewHandle(0);
  ASSERT_EQ(media::FlattenMovieToHandle(movie, h), noErr);
  Movie copy = nullptr;
  Boolean changed = true;
  ASSERT_EQ(media::NewMovieFromHandle(&copy, h, 0, &changed), noErr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(media::GetMovieTrackCountOf(copy), 1);
  EXPECT_EQ(media::MarkMovieForRedraw(copy), noErr);
  EXPECT_EQ(media::ServiceMovie(copy, 0), 0);
  // A damaged handle is answered with the movie layer's code.
  SetHandleSize(h, 8);
  Movie none = nullptr;
  EXPECT_NE(media::NewMovieFromHandle(&none, h, 0, &changed), noErr);
  EXPECT_EQ(none, nullptr);
  DisposeHandle(h);
  DisposeMovie(copy);
  DisposeMovie(movie);
}

// ---------------------------------------------------------------- compression settings

// A preset's render options as the project settings hold them
// (little-endian) reach the standard compression component's settings.
TEST_F(Wrappers, PresetCompressionSettingsReachTheComponent) {
  // SetUp empties the registry, so the component has to be registered before it can be opened.
  movie::RegisterStandardCompressionComponent();
  ComponentInstance sc = OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
  ASSERT_NE(sc, nullptr);
  uint8_t settings[kSettingsBlockSize] = {};
  // Writes the lowest byte first whatever the machine's own order: 25 << 16 is stored as 00 00 19
  // 00.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) settings[at + i] = uint8_t(v >> (8 * i));
  };
  put32(0, FOUR_CHAR("dvcp"));
  put32(4, 0xDEADBEEF);  // an old program address: not used
  // The depth lies between offsets 8 and 10, so it has two bytes. The upper one stays zero from
  // the initialisation.
  settings[8] = 24;
  put32(10, 0x300);
  put32(14, 0x200);
  put32(18, 25 << 16);
  put32(22, 12);
  put32(26, 3600000);
  put32(30, 40);
  put32(34, 0x100);
  put32(38, 0x80);
  NLPreset preset(settings);
  media::PushStandardCompressionSettings(preset);  // no instance yet: nothing sent
  SCSpatialSettings spatial;
  ASSERT_EQ(SCGetInfo(sc, scSpatialSettingsType, &spatial), noErr);
  // Reading the settings before an instance is set shows that the first push did not reach the
  // component.
  EXPECT_NE(spatial.codecType, FOUR_CHAR("dvcp"));
  media::SetStandardCompressionInstance(sc);
  media::PushStandardCompressionSettings(preset);
  ASSERT_EQ(SCGetInfo(sc, scSpatialSettingsType, &spatial), noErr);
  EXPECT_EQ(spatial.codecType, FOUR_CHAR("dvcp"));
  // The stored address at offset 4 must not come through as a codec pointer.
  EXPECT_EQ(spatial.codec, nullptr);
  EXPECT_EQ(spatial.depth, 24);
  EXPECT_EQ(spatial.spatialQuality, 0x300u);
  SCTemporalSettings temporal;
  ASSERT_EQ(SCGetInfo(sc, scTemporalSettingsType, &temporal), noErr);
  EXPECT_EQ(temporal.temporalQuality, 0x200u);
  // The frame rate is 16.16 fixed point, 25 frames a second here.
  EXPECT_EQ(temporal.frameRate, 25 << 16);
  EXPECT_EQ(temporal.keyFrameRate, 12);
  SCDataRateSettings rate;
  ASSERT_EQ(SCGetInfo(sc, scDataRateSettingsType, &rate), noErr);
  EXPECT_EQ(rate.dataRate, 3600000);
  EXPECT_EQ(rate.frameDuration, 40);
  EXPECT_EQ(rate.minSpatialQuality, 0x100u);
  EXPECT_EQ(rate.minTemporalQuality, 0x80u);
  CloseComponent(sc);
}

// ---------------------------------------------------------------- versions

TEST_F(Wrappers, ComponentVersionComesFromItsModule) {
  uint8_t version[4] = {};
  // Built into the program: no resource file.
  toolbox::ComponentResource r;
  r.type = FOUR_CHAR("play");
  r.subtype = FOUR_CHAR("test");
  Component builtIn = toolbox::ComponentRegistry::Instance().Register(r, ControllerEntry);
  media::GetComponentVersionResource(builtIn, version);
  // 255 in the first byte is the answer for a component without a resource file.
  EXPECT_EQ(version[0], 255);
  const std::string module =
      std::string(testsupport::AppDir()) + "/Effects/Video Effects/Layer.mfx";
  // The skip comes only after the built-in case has been checked, so that half runs even without
  // the module.
  if (!std::filesystem::exists(module)) GTEST_SKIP() << "the Layer module is not built";
  ASSERT_EQ(toolbox::RegisterModuleFile(module), 1);
  ComponentDescription any{0, 0, 0, 0, 0};
  // A description of zeros matches any component. The search starts after the built-in one and so
  // finds the module registered next.
  Component layer = FindNextComponent(builtIn, &any);
  ASSERT_NE(layer, nullptr);
  media::GetComponentVersionResource(layer, version);
  EXPECT_EQ(version[0], 1);
  EXPECT_EQ(version[1], 0x00);
  EXPECT_EQ(version[2], 0x80);
  EXPECT_EQ(version[3], 0);
}

TEST_F(Wrappers, VersionQuestions) {
  // Our movie layer is at least 4.0.0, so the old-version workarounds never apply.
  EXPECT_TRUE(media::IsQuickTimeVersionAtLeast(4, 0, 0));
  EXPECT_FALSE(media::IsQuickTimeVersion(2, 5, 0));
  EXPECT_FALSE(media::IsSoundManagerVersion(3, 2, 1));
  // The major version is the top byte, and the minor and bug-fix numbers are the two hex digits
  // after it: 0x02510000 is 2.5.1. That is at least 2.5.0 but not exactly it. The 4.0.0 row
  // against 3.9.9 shows that a higher major number outweighs the digits behind it.
  struct Case {
    uint32_t installed;
    int major, minor, bugFix;
    bool exactly, atLeast;
  } cases[] = {
      {0x02500000, 2, 5, 0, true, true},   {0x02500000, 2, 5, 1, false, false},
      {0x02510000, 2, 5, 0, false, true},  {0x04000000, 3, 9, 9, false, true},
      {0x03200000, 4, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    media::SetInstalledQuickTimeVersion(c.installed);
    media::SetInstalledSoundVersion(c.installed);
    EXPECT_EQ(media::IsQuickTimeVersion(c.major, c.minor, c.bugFix), c.exactly)
        << std::hex << c.installed;
    EXPECT_EQ(media::IsSoundManagerVersion(c.major, c.minor, c.bugFix), c.exactly);
    EXPECT_EQ(media::IsQuickTimeVersionAtLeast(c.major, c.minor, c.bugFix), c.atLeast)
        << std::hex << c.installed;
  }
}

// ---------------------------------------------------------------- frame sizes

TEST_F(Wrappers, FrameSizesFollowTheStandard) {
  // The native size depends on the standard alone. In square pixels both wide standards give 720
  // by 400, while the others become 4:3: PAL keeps its width of 720 and gets 540 lines, NTSC keeps
  // its 480 lines and gets a width of 640.
  struct Case {
    bool pal, wide;
    int16_t nativeW, nativeH, squareW, squareH;
  } cases[] = {
      {true, true, 720, 576, 720, 400},
      {true, false, 720, 576, 720, 540},
      {false, true, 720, 480, 720, 400},
      {false, false, 720, 480, 640, 480},
  };
  for (const Case& c : cases) {
    gTVStandardPAL = c.pal;
    media::gTVStandardWide = c.wide;
    int16_t w = 0, h = 0;
    media::GetNativeFrameSize(&w, &h);
    EXPECT_EQ(w, c.nativeW);
    EXPECT_EQ(h, c.nativeH);
    media::GetSquarePixelFrameSize(&w, &h);
    EXPECT_EQ(w, c.squareW) << c.pal << c.wide;
    EXPECT_EQ(h, c.squareH) << c.pal << c.wide;
  }
}

// This test of a type is narrower than the movie wrapper's IsDV, which also accepts dvlp. The
// trailing space is part of the four-character code.
TEST_F(Wrappers, OnlyNTSCDVIsTheDVCodecType) {
  EXPECT_TRUE(media::IsDVCodecType(FOUR_CHAR("dvc ")));
  for (OSType t : {FOUR_CHAR("dvcp"), FOUR_CHAR("dvl "), FOUR_CHAR("dvlp"), FOUR_CHAR("jpeg"), 0u})
    EXPECT_FALSE(media::IsDVCodecType(t)) << std::hex << t;
}

}  // namespace
