// Movies of other rates coming into an NTSC project, on real files made by
// FFmpeg: each kind of import takes, conforms or refuses them, and a
// conformed movie changes only in memory: its file is never written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "EditingTestSupport.h"
#include "editing/NLProjectEditor.h"
#include "editing/ProjectImportSound.h"
#include "foundation/Failure.h"
#include "media/MediaSeams.h"
#include "media/movie/MovieCalls.h"
#include "media/movie/NLQTMovie.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "model/NLProjectPreferences.h"
#include "support/FakeDocument.h"
#include "support/TempFolder.h"
#include "support/FileBytes.h"
#include "support/MakeMedia.h"
#include "support/ShownAlerts.h"

namespace {

class ImportRate : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new testsupport::TempFolder("import-rate");
    using testsupport::DVMovie;
    // As our capture writes NTSC DV: movie and pictures at 2997, a frame 100.
    testsupport::MakeMedia(*folder / "captured.mov",
                           DVMovie().Sound(48000, 2).Shortest().Frames(20).Scales(2997, 2997));
    // As FFmpeg writes it: the movie at 1000, the pictures at 30000.
    testsupport::MakeMedia(*folder / "ntsc.mov", DVMovie().Sound(48000, 2).Shortest().Frames(20));
    testsupport::MakeMedia(*folder / "pal.mov", DVMovie(testsupport::kPAL).Sound(48000, 2).Shortest().Frames(20));
    testsupport::MakeMedia(*folder / "sound.wav", testsupport::SoundFile(44100, "1"));
  }
  static void TearDownTestSuite() { delete folder; }

  void SetUp() override {
    media::InstallMediaSeams();
    SetCurrentDocument(&doc);
    uint8_t settings[kSettingsBlockSize] = {};
    header = std::make_unique<NLHeader>(&doc, settings);
    header->GetPreferences()->SetSettingsWord(60, 2997);
    header->GetPreferences()->SetSettingsWord(64, 100);
    doc.header = header.get();
    editor = std::make_unique<NLProjectEditor>(&app, &doc, nullptr);
    editor->SetBinColumnCount(4);
    notices.AddDependency(editor.get());
  }
  void TearDown() override {
    editor.reset();
    header.reset();
    SetCurrentDocument(nullptr);
    ResetModelServices();
  }

  std::unique_ptr<NLDigitalData> Open(const std::string& name) {
    std::string path = *folder / name;
    if (name.ends_with(".wav")) {
      long error = 0;
      return projectimport::OpenSoundFileAsMovie(path, &error);
    }
    FSSpec spec;
    PathToFSSpec(path, &spec);
    return std::make_unique<NLQTMovie>(spec, false);
  }

  static testsupport::TempFolder* folder;
  testsupport::FakeDocument doc;
  edittest::FakeApplication app;
  edittest::NoticeRecorder notices;
  std::unique_ptr<NLHeader> header;
  std::unique_ptr<NLProjectEditor> editor;
};
testsupport::TempFolder* ImportRate::folder = nullptr;

TEST_F(ImportRate, EachKindTakesConformsOrRefusesAndNeverWritesTheFile) {
  // A movie without a timecode track counts in its pictures' frames (PAL
  // taken as it is, 600/24); conformed, in the project's: twenty frames,
  // or as many as last its own time when they are PAL (0.8 s: 24).
  struct Case {
    const char* file;
    int16_t kind;
    bool taken;
    int32_t scale = 0;  // the master clip's rate, when taken
    int32_t length = 0;
  } cases[] = {
      {"captured.mov", kImportRefuseMismatch, true, 2997, 20},
      {"ntsc.mov", kImportRefuseMismatch, false},
      {"ntsc.mov", kImportConform, true, 2997, 20},
      {"pal.mov", kImportRefuseMismatch, false},
      {"pal.mov", kImportConform, true, 2997, 24},
      {"pal.mov", kImportNoCheck, true, 600, 20},
      // Sound has no frames to refuse: it is conformed whatever the kind,
      // and counts in the project's frames (a second of it).
      {"sound.wav", kImportRefuseMismatch, true, 2997, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " kind " + std::to_string(c.kind));
    const std::string path = *folder / c.file;
    const std::string bytes = testsupport::ReadFileText(path);
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<NLDigitalData> movie = Open(c.file);
    ASSERT_NE(movie, nullptr);
    int32_t before = header->GetBinList().Get(1)->Count();
    NLMediaObject* master =
        editor->CreateMediaObjectForMovie(1, std::move(movie), path, c.kind, NLBinCell{0, 0});
    EXPECT_EQ(master != nullptr, c.taken);
    EXPECT_EQ(header->GetBinList().Get(1)->Count(), before + (c.taken ? 1 : 0));
    if (master) {
      EXPECT_EQ(master->GetEditRate().numerator, c.scale);
      EXPECT_EQ(master->GetPhysLength(), c.length);
    }
    EXPECT_EQ(testsupport::ReadFileText(path), bytes) << "the file was written";
  }
}

}  // namespace

namespace {

TEST_F(ImportRate, AWaveFileDroppedOnABinBecomesASoundClip) {
  editor->ImportDroppedFiles({*folder / "sound.wav"}, 1, nullptr, false);
  NLComponentBin& bin = *header->GetBinList().Get(1);
  ASSERT_EQ(bin.Count(), 1);
  auto* master = dynamic_cast<NLMediaObject*>(bin.Get(1));
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->GetName(), "sound");
  EXPECT_EQ(master->CountTracksOfType(1), 0);
  EXPECT_EQ(master->CountTracksOfType(2), 1);
  EXPECT_FALSE(master->GetRefMediaObject()->IsDummy());
}

}  // namespace

namespace {

TEST_F(ImportRate, ALoggedClipTakesTheMovieCapturedForIt) {
  const std::string captured = *folder / "reel1.mov";
  ASSERT_TRUE(testsupport::MakeMedia(captured, testsupport::DVMovie()
                                                   .Sound(48000, 2)
                                                   .Shortest()
                                                   .Frames(20)
                                                   .Scales(2997, 2997)
                                                   .Timecode("00:00:10;00")));
  FSSpec spec;
  PathToFSSpec(captured, &spec);
  NLLoggedClip log{.tapeName = "Reel 1", .name = "Take 1", .start = 300, .length = 20,
                   .videoTracks = 1, .audioTracks = 1, .dropFrame = true};
  NLMediaObject* master = editor->AddLoggedClip(log);
  ASSERT_NE(master, nullptr);
  EXPECT_TRUE(master->GetRefMediaObject()->IsDummy());
  notices.notices.clear();
  try {
    EXPECT_TRUE(editor->RelinkMasterClip(master, spec));
  } catch (const CTCLException& e) {
    ADD_FAILURE() << "error " << e.error;
  }
  NLMediaObject* file = master->GetRefMediaObject();
  EXPECT_FALSE(file->IsDummy());
  EXPECT_EQ(file->GetPhysStart(), 300);
  EXPECT_EQ(file->GetPhysLength(), 20);
  EXPECT_EQ(notices.notices, std::vector<long>{kNoticeMasterMediaChanged});

  // Media that leaves part of the logged range out is refused.
  log.name = "Take 2";
  log.start = 310;
  NLMediaObject* longer = editor->AddLoggedClip(log);
  long error = 0;
  try {
    editor->RelinkMasterClip(longer, spec);
  } catch (const CTCLException& e) {
    error = e.error;
  }
  EXPECT_EQ(error, kErrMediaTooShort);
  EXPECT_TRUE(longer->GetRefMediaObject()->IsDummy());
}

}  // namespace

namespace {

// Importing files of both standards into the NTSC project: the PAL movie
// comes in like the others and the user is told, once, that it is PAL and
// plays converted; a movie of the project's standard says nothing.
TEST_F(ImportRate, AClipOfTheOtherStandardIsToldOfWhenItComesIn) {
  testsupport::ShownAlerts sink;
  SetErrorAlertSink(&sink);
  editor->ImportDroppedFiles({*folder / "ntsc.mov"}, 1, nullptr, false);
  EXPECT_EQ(sink.shown, std::vector<std::string>{});
  editor->ImportDroppedFiles({*folder / "captured.mov", *folder / "pal.mov", *folder / "sound.wav"}, 1, nullptr,
                             false);
  SetErrorAlertSink(nullptr);
  EXPECT_EQ(header->GetBinList().Get(1)->Count(), 4);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0], "pal.mov: PAL video. It keeps its own duration and plays converted to NTSC, frame by frame.");
}

}  // namespace

namespace {

// A movie's timecode counts its own standard's frames: a clip of the other
// standard starts, in the project's frames, at the same time of day (a PAL
// 00:00:10:00 is NTSC 00:00:10;00, frame 300, not frame 250, 00:00:08;10).
TEST_F(ImportRate, AClipOfTheOtherStandardStartsAtItsOwnTimecode) {
  using testsupport::DVMovie;
  ASSERT_TRUE(testsupport::MakeMedia(*folder / "pal-tc.mov", DVMovie(testsupport::kPAL).Sound(48000, 2).Shortest()
                                                                 .Frames(20).Timecode("00:00:10:00")));
  ASSERT_TRUE(testsupport::MakeMedia(*folder / "ntsc-tc.mov", DVMovie().Sound(48000, 2).Shortest().Frames(20)
                                                                  .Scales(2997, 2997).Timecode("00:00:10;00")));
  const struct {
    bool palProject;
    const char* file;
    int32_t start;  // in the project's frames
    int32_t length;
  } cases[] = {
      {false, "pal-tc.mov", 300, 24},
      {false, "ntsc-tc.mov", 300, 20},
      {true, "ntsc-tc.mov", 250, 17},
      {true, "pal-tc.mov", 250, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.palProject ? " in PAL" : " in NTSC"));
    header->GetPreferences()->SetSettingsWord(60, c.palProject ? 25 : 2997);
    header->GetPreferences()->SetSettingsWord(64, c.palProject ? 1 : 100);
    NLMediaObject* master =
        editor->CreateMediaObjectForMovie(1, Open(c.file), *folder / c.file, kImportConform, NLBinCell{0, 0});
    ASSERT_NE(master, nullptr);
    EXPECT_NEAR(double(master->GetEditRate().numerator) / master->GetEditRate().denominator,
                c.palProject ? 25 : 29.97, 0.01);
    EXPECT_EQ(master->GetPhysStart(), c.start);
    EXPECT_EQ(master->GetPhysLength(), c.length);
  }
}

}  // namespace
