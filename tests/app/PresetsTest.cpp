// Project presets: the preset folder, the formats and descriptions of new
// presets, and the new-project dialog (OK takes the chosen preset, Cancel
// changes nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <string>

#include "app/CPresetSettingsDialog.h"
#include "app/CPresetsDialog.h"
#include "app/CPresetsUtils.h"
#include "app/NLOMFDoc.h"
#include "foundation/Preferences.h"
#include "model/ModelServices.h"
#include "model/NLOMFFile.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "support/TempFolder.h"
#include "ui/CButton.h"
#include "ui/Controls.h"
#include "ui/UiConstants.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace ps = project_settings;

namespace {

// Follows a project preset from its format values to a file, into the preset list, through the
// dialogs and into a project's settings block. Tests save presets in a temporary folder, and
// CPresetsUtils lists and loads them by index. The dialogs run without a user: a script is queued
// on the runner before DoModal and sends the commands a user would cause. The fixture resets the
// storage session, the property registry and the remembered preset around the tests. PALWide
// supplies a format that differs from the NTSC default, so a value left at its default shows up.
PresetFormat PALWide() {
  PresetFormat f;
  f.codecType = ps::kCodecDVPALWide;
  f.flags = ps::kFlagPAL | ps::kFlagWide;
  f.height = 576;
  // The frame rate is a fraction: 600 / 24 = 25 frames per second.
  f.rateNumerator = 600;
  f.rateDenominator = 24;
  // The rate is 16.16 fixed point: the high word 0xBB80 is 48000 Hz.
  f.sampleRate = 0xBB800000;
  f.fieldSetting = 2;
  return f;
}

class PresetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::UiTestApp::Get(testsupport::AppDir());
    ASSERT_TRUE(folder_.ok());
    omfsCompatReset();
    ResetPrivatePropertyRegistry();
    ASSERT_TRUE(omfsCompatBeginSession());
    // Tests that expect the first list entry to be selected depend on no preset being remembered
    // from an earlier run.
    DeletePrefValue(LoadPrefName().c_str());
  }
  void TearDown() override {
    EXPECT_TRUE(ui::UiTestApp::Get().Reset().empty());
    omfsCompatReset();
    ResetPrivatePropertyRegistry();
  }
  static std::string LoadPrefName() {
    std::string name = "LastPreset";
    return name;
  }
  // A preset file named `name` in the test's preset folder.
  void WritePreset(const std::string& name, const PresetFormat& f) {
    // The default preset fills in whatever the format does not cover. The description repeats the
    // file name, so a dialog test can tell which preset is being shown.
    auto preset = MakeDefaultPreset();
    WritePresetFormat(*preset, f);
    SetPresetDescription(*preset, name + " description");
    NLPresetFile file(folder_ / name);
    file.SavePreset(*preset);
  }
  // Scripts are taken in the order they were added, one for each modal dialog, so they must be
  // queued before the dialog opens.
  ui::ScriptedModalRunner& Runner() { return ui::UiTestApp::Get().Runner(); }
  // Replies to message boxes are queued separately from the dialog scripts, also ahead of time.
  ui::ScriptedModalAnswers& Answers() { return ui::UiTestApp::Get().Answers(); }

  testsupport::TempFolder folder_{"presets"};
};

TEST_F(PresetsTest, RadiosAndFormatsOfAPreset) {
  using Radios = CPresetSettingsDialog::Radios;
  struct Case {
    const char* name;
    PresetFormat format;
    // These are positions within each radio group: standard 1 is PAL, aspect 1 is 16:9, rate 0 is
    // 32 kHz and 2 is 48 kHz, fields 0 is lower field first and 1 is none.
    int standard, aspect, rate, fields;
  } cases[] = {
      {"NTSC 4:3 32 kHz no fields", PresetFormat{}, 0, 0, 0, 1},
      {"PAL 16:9 48 kHz lower field", PALWide(), 1, 1, 2, 0},
  };
  for (const Case& c : cases) {
    Radios r = CPresetSettingsDialog::RadiosFor(c.format);
    EXPECT_EQ(r.standard, c.standard) << c.name;
    EXPECT_EQ(r.aspect, c.aspect) << c.name;
    EXPECT_EQ(r.rate, c.rate) << c.name;
    EXPECT_EQ(r.fields, c.fields) << c.name;
    // Back again: the same format.
    PresetFormat f = CPresetSettingsDialog::FormatFor(r, PresetFormat{});
    // The conversion back starts from a default NTSC format, so the PAL case passes only if the
    // radios alone bring back the codec, flags, height and rates.
    EXPECT_EQ(f.codecType, c.format.codecType) << c.name;
    EXPECT_EQ(f.flags, c.format.flags) << c.name;
    EXPECT_EQ(f.height, c.format.height) << c.name;
    EXPECT_EQ(f.rateNumerator, c.format.rateNumerator) << c.name;
    EXPECT_EQ(f.rateDenominator, c.format.rateDenominator) << c.name;
    EXPECT_EQ(f.sampleRate, c.format.sampleRate) << c.name;
    EXPECT_EQ(f.fieldSetting, c.format.fieldSetting) << c.name;
  }
  // A rate none of the radios names stays what the preset had.
  PresetFormat odd;
  odd.sampleRate = 22050u << 16;
  Radios r = CPresetSettingsDialog::RadiosFor(odd);
  EXPECT_EQ(r.rate, -1);
  // With no rate radio set, the sample rate comes from the base format. Callers therefore have to
  // pass the preset's own format as the base, or an unusual rate such as 22050 Hz is lost.
  EXPECT_EQ(CPresetSettingsDialog::FormatFor(r, odd).sampleRate, 22050u << 16);

  // The extension is added only when the name lacks it.
  EXPECT_EQ(CPresetSettingsDialog::FileNameFor("Show"), "Show.mtp");
  EXPECT_EQ(CPresetSettingsDialog::FileNameFor("Show.mtp"), "Show.mtp");
}

TEST_F(PresetsTest, DescriptionsShowRateAndSound) {
  struct Case {
    // The text drops needless decimals: 2997 / 100 gives 29.97, but 600 / 24 gives plain 25.
    int32_t num, den;
    uint32_t rate;
    const char* frames;
    const char* sound;
  } cases[] = {
      {2997, 100, 0x7D000000, "29.97 fps,", "32.0 kHz"},
      {600, 24, 0xAC440000, "25 fps,", "44.1 kHz"},
      {30, 1, 0xBB800000, "30 fps,", "48.0 kHz"},
  };
  for (const Case& c : cases) {
    PresetFormat f;
    f.rateNumerator = c.num;
    f.rateDenominator = c.den;
    f.sampleRate = c.rate;
    const std::string text = BuildPresetDescription(f, "DV");
    EXPECT_NE(text.find(c.frames), std::string::npos) << text;
    EXPECT_NE(text.find(c.sound), std::string::npos) << text;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The heading stays NTSC even at 25 fps, because it does not depend on the frame rate.
    EXPECT_EQ(text.rfind("NTSC (720 x 480)\n", 0), 0u) << text;
  }
}

TEST_F(PresetsTest, TheFolderIsMadeAndListedAndBadFilesAreNotChosen) {
  const std::string folder = folder_ / "Presets";
  {
    CPresetsUtils utils(folder);
    EXPECT_TRUE(utils.GetNames().empty());
    struct stat st {};
    EXPECT_EQ(::stat(folder.c_str(), &st), 0) << "a missing preset folder is made";
  }
  testsupport::TempFolder scratch("presets2");
  NLPresetFile(folder + "/B.mtp").SavePreset(*MakeDefaultPreset());
  {
    FILE* f = std::fopen((folder + "/A.mtp").c_str(), "w");
    // Listing goes by file name, so this plain text file still gets an entry; loading it is what
    // fails, and GetPreset then returns null.
    std::fputs("not a preset", f);
    std::fclose(f);
  }
  CPresetsUtils utils(folder);
  ASSERT_EQ(utils.GetNames(), (std::vector<std::string>{"A.mtp", "B.mtp"}));
  EXPECT_EQ(utils.GetPreset(0), nullptr) << "an unreadable preset";
  EXPECT_NE(utils.GetPreset(1), nullptr);
}

TEST_F(PresetsTest, TheProgramShipsAPresetForEachDVFormat) {
  struct Case {
    const char* file;
    bool pal;
    int32_t height;
    uint32_t rate;
    const char* description;
  } cases[] = {
      {"DV NTSC 48 kHz.mtp", false, 480, 0xBB800000, "NTSC (720 x 480)\n29.97 fps,"},
      {"DV NTSC 32 kHz.mtp", false, 480, 0x7D000000, "NTSC (720 x 480)\n29.97 fps,"},
      {"DV PAL 48 kHz.mtp", true, 576, 0xBB800000, "PAL (720 x 576)\n25 fps,"},
      {"DV PAL 32 kHz.mtp", true, 576, 0x7D000000, "PAL (720 x 576)\n25 fps,"},
  };
  // The build's program folder holds them, as an install tree's shared
  // data folder does.
  CPresetsUtils utils(folder_ / "mine", std::string(testsupport::AppDir()) + "/Presets");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // GetPreset takes a position in the list, so the name is looked up first. The iterators come
    // from separate GetNames calls, which works only while it returns a reference to one list.
    const auto at = std::find(utils.GetNames().begin(), utils.GetNames().end(), c.file);
    ASSERT_NE(at, utils.GetNames().end());
    NLPreset* preset = utils.GetPreset(size_t(at - utils.GetNames().begin()));
    ASSERT_NE(preset, nullptr);
    const PresetFormat f = ReadPresetFormat(*preset);
    EXPECT_EQ(f.codecType, c.pal ? ps::kCodecDVPAL : ps::kCodecDVNTSC);
    EXPECT_EQ(bool(f.flags & ps::kFlagPAL), c.pal);
    EXPECT_FALSE(f.flags & ps::kFlagWide);
    EXPECT_EQ(f.width, 720);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.sampleRate, c.rate);
    EXPECT_EQ(f.sampleSize, 16);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.fieldSetting, 2) << "DV is lower field first";
    const std::string text = preset->GetDescription();
    EXPECT_EQ(text.rfind(c.description, 0), 0u) << text;
    EXPECT_NE(text.find(c.rate == 0xBB800000 ? "48.0 kHz" : "32.0 kHz"), std::string::npos) << text;
  }
}

TEST_F(PresetsTest, TheUsersPresetsComeFirstAndANewOneIsSavedAmongThem) {
  const std::string mine = folder_ / "data/montaq/Presets";
  const std::string shipped = folder_.Folder("shipped");
  NLPresetFile(shipped + "/Studio.mtp").SavePreset(*MakeDefaultPreset());
  NLPresetFile(shipped + "/Zoom.mtp").SavePreset(*MakeDefaultPreset());
  // The files are saved before the folder becomes read-only. From here on a new preset has to go
  // to the user's folder.
  std::filesystem::permissions(shipped, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_exec);
  {
    // The user's folder is made at the first look; the shipped ones follow.
    CPresetsUtils utils(mine, shipped);
    EXPECT_EQ(utils.GetNames(), (std::vector<std::string>{"Studio.mtp", "Zoom.mtp"}));
    EXPECT_EQ(utils.GetFolderPath(), mine);
    EXPECT_TRUE(std::filesystem::is_directory(mine));
  }
  auto pal = MakeDefaultPreset();
  WritePresetFormat(*pal, PALWide());
  NLPresetFile(mine + "/Zoom.mtp").SavePreset(*pal);
  NLPresetFile(mine + "/Own.mtp").SavePreset(*pal);
  CPresetsUtils utils(mine, shipped);
  // Each folder is sorted by itself, the user's first. Zoom.mtp is in both but appears once, at
  // the user's place.
  ASSERT_EQ(utils.GetNames(), (std::vector<std::string>{"Own.mtp", "Zoom.mtp", "Studio.mtp"}));
  EXPECT_TRUE(ReadPresetFormat(*utils.GetPreset(1)).flags & ps::kFlagPAL)
      << "the user's preset stands for the shipped one of its name";
  EXPECT_FALSE(ReadPresetFormat(*utils.GetPreset(2)).flags & ps::kFlagPAL);

  // Without folders given: Presets under the user's data folder.
  const char* old = std::getenv("XDG_DATA_HOME");
  // The value is copied because a later setenv may invalidate the pointer getenv returned.
  const std::string kept = old ? old : "";
  setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
  EXPECT_EQ(CPresetsUtils::GetPresetFolder(), mine);
  // A variable that was unset must be removed again, since an empty one is not the same thing.
  if (old)
    setenv("XDG_DATA_HOME", kept.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  // Write permission is needed again before the files in the folder can be deleted.
  std::filesystem::permissions(shipped, std::filesystem::perms::owner_all);
}

TEST_F(PresetsTest, CancelInTheNewProjectDialogChangesNothing) {
  WritePreset("PAL Wide.mtp", PALWide());
  ProjectSettingsBlock block{};
  // Filling the block with a non-zero pattern makes a stray write visible, even one that stores
  // zero.
  std::memset(block, 0x5A, sizeof block);
  ProjectSettingsBlock before;
  std::memcpy(before, block, sizeof block);
  gProjectIsPAL = 0;
  gProjectIsWide = 0;
  Runner().Add([](CDialog& d) {
    auto* list = static_cast<CListBox*>(d.GetDlgItem(kCtlPresetList));
    ASSERT_EQ(list->GetCount(), 1);
    list->SetCurSel(0);
    // Setting the selection from code sends no notification, so the script sends the one a click
    // would cause. The description is updated in response.
    d.SendMessage(WM_COMMAND, MAKEWPARAM(kCtlPresetList, LBN_SELCHANGE), 0);
    EXPECT_EQ(d.GetDlgItemText(kCtlPresetDescription), "PAL Wide.mtp description");
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  CPresetsDialog dialog(block, folder_.path());
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(std::memcmp(block, before, sizeof block), 0);
  EXPECT_EQ(gProjectIsPAL, 0);
  EXPECT_EQ(gProjectIsWide, 0);
  EXPECT_EQ(GetPrefString(kPrefLastPreset), "");
}

TEST_F(PresetsTest, OKTakesTheChosenPresetAndRemembersIt) {
  WritePreset("NTSC.mtp", PresetFormat{});
  WritePreset("PAL Wide.mtp", PALWide());
  ProjectSettingsBlock block{};
  Runner().Add([](CDialog& d) {
    auto* list = static_cast<CListBox*>(d.GetDlgItem(kCtlPresetList));
    EXPECT_EQ(list->GetCurSel(), 0) << "nothing remembered: the first entry";
    list->SetCurSel(1);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(kCtlPresetList, LBN_SELCHANGE), 0);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  {
    CPresetsDialog dialog(block, folder_.path());
    EXPECT_EQ(dialog.DoModal(), IDOK);
  }
  EXPECT_TRUE(ps::IsPAL(block));
  EXPECT_TRUE(ps::IsWide(block));
  EXPECT_EQ(ps::Word(block, ps::kFrameHeight), 576);
  // OK updates the project globals as well as the settings block.
  EXPECT_EQ(gProjectIsPAL, 1);
  EXPECT_EQ(GetPrefString(kPrefLastPreset), "PAL Wide.mtp");

  // Next time the remembered one is selected; once it is gone, the first.
  Runner().Add([](CDialog& d) {
    EXPECT_EQ(static_cast<CListBox*>(d.GetDlgItem(kCtlPresetList))->GetCurSel(), 1);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  CPresetsDialog(block, folder_.path()).DoModal();
  // The preference still names this file, but with the file gone the dialog falls back to entry 0.
  std::remove((folder_ / "PAL Wide.mtp").c_str());
  Runner().Add([](CDialog& d) {
    EXPECT_EQ(static_cast<CListBox*>(d.GetDlgItem(kCtlPresetList))->GetCurSel(), 0);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  CPresetsDialog(block, folder_.path()).DoModal();
}

// New Preset... from the new-project dialog: the preset made is the one
// selected afterwards, and OK takes it.
TEST_F(PresetsTest, ANewPresetMadeInTheNewProjectDialogIsTheOneTaken) {
  WritePreset("A NTSC.mtp", PresetFormat{});
  WritePreset("B NTSC.mtp", PresetFormat{});
  ProjectSettingsBlock block{};
  gProjectIsPAL = 0;
  Runner().Add([this](CDialog& d) {
    auto* list = static_cast<CListBox*>(d.GetDlgItem(kCtlPresetList));
    list->SetCurSel(1);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(kCtlPresetList, LBN_SELCHANGE), 0);
    // The inner script is queued before the button is pressed, because the press opens the second
    // dialog and does not return until that dialog has closed.
    Runner().Add([](CDialog& settings) {
      settings.SetDlgItemText(kCtlPresetName, "House PAL");
      // Checking one radio from code does not clear its neighbour, so the old choice is unchecked
      // by hand.
      static_cast<CButton*>(settings.GetDlgItem(kCtlPresetStandard))->SetCheck(BST_UNCHECKED);
      static_cast<CButton*>(settings.GetDlgItem(kCtlPresetStandard + 1))->SetCheck(BST_CHECKED);
      settings.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    d.SendMessage(WM_COMMAND, MAKEWPARAM(kCtlNewPreset, BN_CLICKED), 0);
    ASSERT_GE(list->GetCurSel(), 0);
    // The list shows the name without its extension, while the preference keeps the full file
    // name.
    EXPECT_EQ(list->GetText(list->GetCurSel()), "House PAL");
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  CPresetsDialog dialog(block, folder_.path());
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(ps::IsPAL(block));
  EXPECT_EQ(gProjectIsPAL, 1);
  EXPECT_EQ(GetPrefString(kPrefLastPreset), "House PAL.mtp");
}

TEST_F(PresetsTest, ANewPresetIsWrittenAndAskedBeforeItReplacesOne) {
  CPresetsUtils utils(folder_.path());
  auto base = MakeDefaultPreset();
  // Runs the settings dialog once with the given name and reports whether a preset was written.
  // Without pal the radios keep what the base preset gave them. A message box the name will raise
  // needs its answer queued before the call.
  auto make = [&](const char* name, bool pal) {
    Runner().Add([name, pal](CDialog& d) {
      d.SetDlgItemText(kCtlPresetName, name);
      if (pal) {
        static_cast<CButton*>(d.GetDlgItem(kCtlPresetStandard))->SetCheck(BST_UNCHECKED);
        static_cast<CButton*>(d.GetDlgItem(kCtlPresetStandard + 1))->SetCheck(BST_CHECKED);
      }
      d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    CPresetSettingsDialog dialog(*base, utils);
    dialog.DoModal();
    return dialog.Saved();
  };
  // A bad name keeps the dialog open (the script then gives a good one).
  Runner().Add([](CDialog& d) {
    d.SetDlgItemText(kCtlPresetName, "a/b");
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // OK with a slash in the name comes back with the dialog still open, so the same script can go
    // on and correct it.
    EXPECT_FALSE(d.HasEnded());
    d.SetDlgItemText(kCtlPresetName, "Studio");
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  // This answers the message box raised by the bad name.
  Answers().AnswerMessageBox(IDOK);
  {
    CPresetSettingsDialog dialog(*base, utils);
    dialog.DoModal();
    EXPECT_TRUE(dialog.Saved());
  }
  EXPECT_EQ(utils.GetNames(), (std::vector<std::string>{"Studio.mtp"}));
  EXPECT_TRUE(make("PAL House.mtp", true));
  ASSERT_EQ(utils.GetNames().size(), 2u);
  // "PAL House.mtp" would sort before "Studio.mtp", yet it is read at index 1: a newly saved
  // preset goes to the end of the current list.
  NLPreset* pal = utils.GetPreset(1);
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(ReadPresetFormat(*pal).rateNumerator, 600);
  EXPECT_EQ(ReadPresetFormat(*pal).height, 576);
  const std::string description = pal->GetDescription();
  EXPECT_EQ(description.rfind("PAL (720 x 576)\n25 fps,", 0), 0u) << description;
  EXPECT_NE(description.find("\nDV - PAL\n"), std::string::npos) << description;
  // The same name again: No writes nothing.
  Answers().AnswerMessageBox(IDNO);
  // "Studio" collides with Studio.mtp because the extension is added before the check for an
  // existing file.
  EXPECT_FALSE(make("Studio", false));
  Answers().AnswerMessageBox(IDYES);
  EXPECT_TRUE(make("Studio", true));
  // Replacing a preset reuses its entry, so the count stays at two.
  EXPECT_EQ(utils.GetNames().size(), 2u);
}

}  // namespace
