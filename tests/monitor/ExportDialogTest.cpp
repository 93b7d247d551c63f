// The export dialogs, off screen with scripted answers: the component and
// its settings chosen in the export dialog's panel, the settings dialog,
// named settings files saved and deleted, what is remembered for the next
// export, the progress dialog's cancel and a failure that names its step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QPixmap>
#include <QWidget>

#include "MonitorWindowFixture.h"
#include "media/movie/NLCompositionMovie.h"
#include "monitor/ExportDialogs.h"
#include "monitor/MovieSave.h"
#include "support/ReadMedia.h"
#include "ui/CButton.h"
#include "ui/Controls.h"
#include "support/TestPaths.h"

namespace {

TEST(ExportSettingsText, RoundTripsAndRefusesWhatIsNoSettings) {
  ExportSettings s;
  s.pal = true;
  s.sound.sampleRate = 22050u << 16;
  s.sound.numChannels = 1;
  ExportSettings back;
  ASSERT_TRUE(DecodeExportSettings(EncodeExportSettings(s), &back));
  EXPECT_TRUE(back.pal);
  EXPECT_EQ(back.sound.sampleRate >> 16, 22050u);
  EXPECT_EQ(back.sound.numChannels, 1);
  for (const char* bad : {"", "rate=0", "bits=12", "channels=3", "rate=22050x", "standard=SECAM", "junk"}) {
    ExportSettings kept = back;
    EXPECT_FALSE(DecodeExportSettings(bad, &kept)) << bad;
    EXPECT_EQ(kept.sound.sampleRate, back.sound.sampleRate) << bad;
  }
}

class ExportDialogTest : public monitortest::MonitorAppFixture {
 protected:
  void SetUp() override {
    MonitorAppFixture::SetUp();
    Row(1, "A0:30");
    movie_ = std::make_unique<NLCompositionMovie>(&root_, 160, 120, kVideoScale, 48000);
    CCustomExportFile::SetSettingsRoot(Path("settings"));
  }
  void TearDown() override {
    CCustomExportFile::SetSettingsRoot({});
    EXPECT_TRUE(ui_->Reset().empty());
    MonitorAppFixture::TearDown();
  }
  static CComboBox* Combo(CWnd* dialog, int id) { return dynamic_cast<CComboBox*>(dialog->GetDlgItem(id)); }
  static void Choose(CWnd* dialog, int id, int item) {
    Combo(dialog, id)->SetCurSel(item);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
  }
  static void Click(CWnd* dialog, int id) { dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  bool Export(const std::string& path) {
    return RunMovieExport(movie_->GetMovie(), 0, -1, kFrame, path);
  }
  static uint32_t WaveRate(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[28] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    return header[24] | header[25] << 8 | header[26] << 16 | uint32_t(header[27]) << 24;
  }

  std::unique_ptr<NLCompositionMovie> movie_;
};

TEST_F(ExportDialogTest, TheChosenComponentAndItsSettingsWriteTheFileAndAreRememberedAsNamedSettings) {
  const std::string wave = Path("programme.wav");
  std::vector<std::string> labels;
  CCustomExportFile* open = nullptr;
  ui_->Answers().AnswerFile({wave}, 1, [&](ui::ScriptedFileDialog& files) {
    ASSERT_NE(open, nullptr);
    CComboBox* exporters = Combo(open, kCtlExporter);
    for (int i = 0; i < exporters->GetCount(); ++i) labels.push_back(exporters->GetLBText(i));
    // WAVE, with its settings dialog: 22050 Hz, one channel.
    Choose(open, kCtlExporter, 2);
    EXPECT_EQ(files.Spec(), "programme.wav");
    ui_->Runner().Add([](CDialog& settings) {
      EXPECT_FALSE(settings.GetDlgItem(kCtlSettingsPal)->IsWindowEnabled());
      settings.SetDlgItemText(kCtlSettingsRate, "22050");
      settings.SetDlgItemText(kCtlSettingsChannels, "1");
      settings.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Click(open, kCtlExportOptions);
    EXPECT_EQ(Combo(open, kCtlExportSettings)->GetCurSel(), 1);  // the current settings
    // Saved as a named settings file, which becomes the choice.
    ui_->Answers().AnswerFile({Path("settings/WAVE/Narrow.mqs")});
    Click(open, kCtlExportSaveSettings);
    EXPECT_EQ(Combo(open, kCtlExportSettings)->GetLBText(2), "Narrow");
    EXPECT_EQ(Combo(open, kCtlExportSettings)->GetCurSel(), 2);
    EXPECT_TRUE(open->GetDlgItem(kCtlExportDeleteSettings)->IsWindowEnabled());
    std::filesystem::create_directories(testsupport::ArtifactDir());
    EXPECT_TRUE(open->GetSafeHwnd()->window()->grab().save(QString(testsupport::ArtifactDir()) +
                                                           "/export-dialog.png"));
  });
  CCustomExportFile dialog(Path("programme.mov"));
  open = &dialog;
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(labels, (std::vector<std::string>{"Sound to AIFF", "Movie to DV stream", "Sound to WAVE",
                                               "Movie to movie"}));
  ASSERT_NE(dialog.Current(), nullptr);
  EXPECT_STREQ(dialog.Current()->component->name, "WAVE");
  const ExportSettings chosen = dialog.ChosenSettings();
  EXPECT_EQ(chosen.kind, ExportKind::Wave);
  EXPECT_EQ(chosen.sound.sampleRate >> 16, 22050u);
  dialog.SaveRegistry();
  EXPECT_TRUE(std::filesystem::exists(Path("settings/WAVE/Narrow.mqs")));

  // The next export starts on WAVE with the named settings. A name of
  // another kind is not taken as it stands nor renamed behind the user's
  // back: the dialog stays open with the name corrected, and nothing is
  // written until the user takes it.
  ui_->Answers().AnswerFile({Path("cut.mov")}, 1, [&](ui::ScriptedFileDialog& files) {
    EXPECT_EQ(files.Spec(), "programme.wav");
  });
  EXPECT_FALSE(Export(Path("programme.mov")));
  EXPECT_TRUE(ui_->Answers().Asked().back().refused) << "the dialog took a name of another kind";
  EXPECT_FALSE(std::filesystem::exists(Path("cut.mov")));
  EXPECT_FALSE(std::filesystem::exists(Path("cut.wav")));
  ui_->Answers().AnswerFile({wave}, 1, [&](ui::ScriptedFileDialog& files) {
    EXPECT_EQ(files.Spec(), "programme.wav");
  });
  ASSERT_TRUE(Export(Path("programme.mov")));
  ASSERT_TRUE(std::filesystem::exists(wave));
  EXPECT_EQ(WaveRate(wave), 22050u);
}

TEST_F(ExportDialogTest, DeletingSettingsAsksAndACancelledOrFailedExportLeavesNoFile) {
  std::filesystem::create_directories(Path("settings/DV stream"));
  for (const char* name : {"A", "B"}) {
    std::ofstream(Path(std::string("settings/DV stream/") + name + ".mqs")) << "standard=PAL";
  }
  CCustomExportFile* open = nullptr;
  ui_->Answers().AnswerFile({Path("cut.dv")}, 1, [&](ui::ScriptedFileDialog&) {
    Choose(open, kCtlExporter, 1);  // DV stream
    Choose(open, kCtlExportSettings, 3);  // "B"
    ui_->Answers().AnswerMessageBox(IDNO);
    Click(open, kCtlExportDeleteSettings);
    EXPECT_EQ(Combo(open, kCtlExportSettings)->GetCount(), 4);
    ui_->Answers().AnswerMessageBox(IDYES);
    Click(open, kCtlExportDeleteSettings);
    // The last file went: the one before it is chosen.
    EXPECT_EQ(Combo(open, kCtlExportSettings)->GetCount(), 3);
    EXPECT_EQ(Combo(open, kCtlExportSettings)->GetCurSel(), 2);
  });
  CCustomExportFile dialog(Path("cut.mov"));
  open = &dialog;
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_FALSE(std::filesystem::exists(Path("settings/DV stream/B.mqs")));
  EXPECT_TRUE(dialog.ChosenSettings().pal);
  dialog.SaveRegistry();

  // Esc while it runs, and Yes to the question: nothing under the name,
  // no message.
  ui_->Answers().AnswerFile({Path("cut.dv")});
  ui_->Input().PushKey(VK_ESCAPE);
  ui_->Answers().AnswerMessageBox(IDYES);
  EXPECT_FALSE(Export(Path("cut.dv")));
  EXPECT_FALSE(std::filesystem::exists(Path("cut.dv")));
  EXPECT_EQ(ui_->Answers().Remaining(), 0u) << "the cancel question was not asked";
  // A folder that is not there: the message names the step.
  ui_->Answers().AnswerFile({Path("missing/cut.dv")});
  ui_->Answers().AnswerMessageBox(IDOK);
  EXPECT_FALSE(Export(Path("missing/cut.dv")));
  EXPECT_EQ(ui_->Answers().Remaining(), 0u);
  const auto& asked = ui_->Answers().Asked();
  ASSERT_FALSE(asked.empty());
  EXPECT_NE(asked.back().text.find("creating the file"), std::string::npos) << asked.back().text;
}

TEST_F(ExportDialogTest, TheSaveDialogShowsBothSizesAndWritesAReferenceOrASelfContainedMovie) {
  Row(2, "A0:30");
  NLCompositionMovie programme(&root_, 160, 120, kVideoScale, 48000);
  Movie m = programme.GetMovie();
  std::string normalAll, selfAll, selfSound;
  CCustomSaveFile* open = nullptr;
  ui_->Answers().AnswerFile({Path("ref.mov")}, 1, [&](ui::ScriptedFileDialog&) {
    normalAll = open->GetDlgItemText(kCtlSaveNormalSize);
    selfAll = open->GetDlgItemText(kCtlSaveSelfContainedSize);
    dynamic_cast<CButton*>(open->GetDlgItem(kCtlSaveSoundOnly))->SetCheck(1);
    Click(open, kCtlSaveSoundOnly);
    selfSound = open->GetDlgItemText(kCtlSaveSelfContainedSize);
    dynamic_cast<CButton*>(open->GetDlgItem(kCtlSaveSoundOnly))->SetCheck(0);
    Click(open, kCtlSaveSoundOnly);
    EXPECT_FALSE(open->GetDlgItemText(kCtlSaveFreeSpace).empty());
  });
  Movie all = CopyForSave(m, 0, GetMovieDuration(m), false);
  Movie sound = CopyForSave(m, 0, GetMovieDuration(m), true);
  ASSERT_TRUE(all && sound);
  EXPECT_EQ(GetMovieTrackCount(all), 2);
  EXPECT_EQ(GetMovieTrackCount(sound), 1);
  const SaveEstimate eAll = EstimateSave(all, false), eSound = EstimateSave(sound, true);
  EXPECT_LT(eAll.normal, eAll.selfContained);
  EXPECT_LT(eSound.selfContained, eAll.selfContained);
  {
    CCustomSaveFile dialog(Path("ref.mov"), eAll, eSound);
    open = &dialog;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(dialog.SelfContained());
    EXPECT_FALSE(dialog.SoundOnly());
  }
  EXPECT_EQ(normalAll, FormatEstimate(eAll.normal));
  EXPECT_EQ(selfAll, FormatEstimate(eAll.selfContained));
  EXPECT_EQ(selfSound, FormatEstimate(eSound.selfContained));
  // A self-contained movie holds the media: every frame, many bytes.
  ASSERT_TRUE(SaveMovieCopy(all, Path("whole.mov"), true).ok());
  DisposeMovie(all);
  DisposeMovie(sound);

  // The whole flow with the dialog's first choice: a reference movie.
  auto probe = [&](const std::string& path) {
    return testsupport::Probe(path, "stream=nb_read_frames", "-count_frames -select_streams v", "default=nw=1:nk=1");
  };
  ui_->Answers().AnswerFile({Path("ref.mov")});
  ASSERT_TRUE(RunMovieSave(m, 0, GetMovieDuration(m), Path("programme.mov")));
  // The reference movie opens here and plays the programme's length from
  // the media where they lie.
  {
    FSSpec spec;
    PathToFSSpec(Path("ref.mov"), &spec);
    NLQTMovie reference(spec, false);
    ASSERT_NE(reference.GetMovie(), nullptr);
    EXPECT_EQ(GetMovieDuration(reference.GetMovie()), GetMovieDuration(m));
    EXPECT_NE(reference.GetVideoTrack(), nullptr);
  }
  EXPECT_EQ(probe(Path("whole.mov")), "30\n");
  EXPECT_LT(std::filesystem::file_size(Path("ref.mov")), std::filesystem::file_size(Path("whole.mov")));
}

// Unless other settings are chosen, an export keeps the programme's TV
// standard and sound rate; the settings dialog of a sound export shows the
// rate, open to change.
TEST_F(ExportDialogTest, TheDefaultSettingsKeepTheProgrammesStandardAndSoundRate) {
  const struct {
    int rate;
    int16_t height;
    bool pal;
  } cases[] = {{48000, 480, false}, {32000, 576, true}, {44100, 120, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    doc_.sampleRate = uint32_t(c.rate) << 16;
    NLCompositionMovie programme(&root_, 720, c.height, kVideoScale, c.rate);
    const ExportSettings defaults = DefaultExportSettings(programme.GetMovie());
    EXPECT_EQ(defaults.pal, c.pal);
    EXPECT_EQ(defaults.sound.sampleRate >> 16, uint32_t(c.rate));

    RememberExportComponent("WAVE");
    CCustomExportFile* open = nullptr;
    std::string shown;
    bool enabled = false;
    ui_->Answers().AnswerFile({Path("sound.wav")}, 1, [&](ui::ScriptedFileDialog&) {
      ui_->Runner().Add([&](CDialog& settings) {
        shown = settings.GetDlgItemText(kCtlSettingsRate);
        enabled = settings.GetDlgItem(kCtlSettingsRate)->IsWindowEnabled();
        settings.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      });
      Choose(open, kCtlExportSettings, 0);  // the defaults
      Click(open, kCtlExportOptions);
    });
    CCustomExportFile dialog(Path("sound.wav"));
    dialog.SetDefaultSettings(defaults);
    open = &dialog;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    dialog.SaveRegistry();  // the defaults chosen, for the export below
    EXPECT_EQ(shown, std::to_string(c.rate));
    EXPECT_TRUE(enabled);

    const std::string wave = Path("sound" + std::to_string(c.rate) + ".wav");
    ui_->Answers().AnswerFile({wave});
    ASSERT_TRUE(RunMovieExport(programme.GetMovie(), 0, -1, kFrame, wave));
    EXPECT_EQ(WaveRate(wave), uint32_t(c.rate));
  }
}

}  // namespace
