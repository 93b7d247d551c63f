// Raw DV stream files in the running program: chosen in the import dialog,
// a stream comes into the current bin as a clip of its frames and sound,
// goes on the sequence and renders; a damaged stream is refused with a
// message that says what is wrong with it, and nothing comes in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "ProjectDocumentFixture.h"
#include "support/MakeMedia.h"
#include "foundation/AppStrings.h"
#include "media/MediaEngineService.h"
#include "media/MediaSeams.h"
#include "model/NLMediaObject.h"
#include "model/NLProjectPreferences.h"
#include "movie/DVCodecComponents.h"
#include "movie/MovieErrors.h"
#include "support/FileBytes.h"

namespace {

using projecttest::Exists;

std::string ReadAll(const std::string& path) { return testsupport::ReadFileText(path); }

class DVStreamImportTest : public projecttest::ProjectDocumentFixture {
 protected:
  DVStreamImportTest() : ProjectDocumentFixture("dv-stream-import") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProjectDocumentFixture::SetUp());
    stream_ = folder_ / "Tape 3.dv";
    haveStream_ = testsupport::MakeMedia(stream_, testsupport::DVStream().Tone(440).Seconds("0.5").Timecode("00:00:10;00")) &&
                  Exists(stream_);
    media::InstallMediaSeams();
    movie::RegisterDVCodecComponents();
    SetMediaEngine(&engine_);
  }

  std::string stream_;
  bool haveStream_ = false;
  media::MediaEngineService engine_;
};

TEST_F(DVStreamImportTest, AStreamChosenInTheImportDialogComesInGoesOnTheSequenceAndRenders) {
  if (!haveStream_) GTEST_SKIP() << "no ffmpeg";
  const std::string before = ReadAll(stream_);
  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  const std::string media = folder_.Folder("Media");
  ASSERT_TRUE(doc->GetProjectPreferences()->SetMediaFolder(media));
  NLHeader* header = doc->GetHeader();
  const int bin = CurrentBin(doc);
  const int32_t items = header->GetBinList().CountBinItems(bin);
  Import(app, stream_);
  ASSERT_EQ(header->GetBinList().CountBinItems(bin), items + 1);
  auto* clip = dynamic_cast<NLMediaObject*>(
      header->GetBinList().GetBinItem(bin, header->GetBinList().CountBinItems(bin)));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->GetName(), "Tape 3");
  EXPECT_EQ(clip->GetEditRate().numerator, 2997);
  EXPECT_EQ(clip->GetEditRate().denominator, 100);
  EXPECT_EQ(clip->GetLengthCount(), int32_t(before.size() / 120000));  // its whole frames
  EXPECT_EQ(clip->GetPhysStart(), 300);  // 00:00:10;00
  EXPECT_EQ(clip->CountTracksOfType(1), 1);
  EXPECT_EQ(clip->CountTracksOfType(2), 1);

  // On the first video track with its sound, [0, 15), and the video rendered.
  int32_t content = 0, render = 0;
  ASSERT_NO_FATAL_FAILURE(PlaceAndRenderVideo(doc, clip, &content, &render));
  EXPECT_TRUE(Exists(media + "/Untitled-pr001.mov"));

  EXPECT_EQ(ReadAll(stream_), before) << "the stream is only read";
  app.Answers().AnswerMessageBox(IDNO);  // the changed project is not saved
}

TEST_F(DVStreamImportTest, ADamagedStreamIsRefusedWithAMessageThatSaysSoAndNothingComesIn) {
  if (!haveStream_) GTEST_SKIP() << "no ffmpeg";
  const std::string cut = folder_ / "Cut.dv";
  std::ofstream(cut, std::ios::binary) << ReadAll(stream_).substr(0, 50000);
  ProjectAppHarness app;
  CMontaqDoc* doc = StartWithNewProject(app);
  ASSERT_NE(doc, nullptr);
  NLHeader* header = doc->GetHeader();
  const int bin = CurrentBin(doc);
  const int32_t items = header->GetBinList().CountBinItems(bin);
  const int32_t files = header->GetFileList().Count();
  app.ExpectErrorBox();
  Import(app, cut);
  ASSERT_EQ(app.ErrorTexts().size(), 1u);
  EXPECT_NE(app.ErrorTexts()[0].find(LoadAppString(4000 - dvStreamDamagedErr)), std::string::npos)
      << app.ErrorTexts()[0];
  EXPECT_NE(app.ErrorTexts()[0].find("DV stream"), std::string::npos) << app.ErrorTexts()[0];
  EXPECT_EQ(header->GetBinList().CountBinItems(bin), items);
  EXPECT_EQ(header->GetFileList().Count(), files);
  EXPECT_FALSE(doc->IsModified());
}

}  // namespace
