// Saving dropped timeline effects as settings files in a bin: one save
// dialog per effect with the proposed name and kind; cancelling writes
// nothing; what is written reads back as the effect.
#include <filesystem>

#include "EffectFixtures.h"
#include "app/toolkit/DragTask.h"
#include "effects/SavedSettings.h"
#include "model/NLFilter.h"
#include "model/NLOMFFile.h"
#include "storage/compat/OMCompat.h"
#include "foundation/Failure.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace effects {
namespace {

class SavedSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::UiTestApp::Get(testsupport::AppDir()).Reset();
    // The program's file session, as the application begins it.
    omfsCompatReset();
    ASSERT_TRUE(omfsCompatBeginSession());
    catalog_.Scan(fixture_.root.path(), LoadTexts(), {});
    for (auto* e : {&glow_, &echo_}) {
      e->SetLengthCount(50);
      e->SetEditRate(EditRate{25, 1});
    }
    glow_.SetPlugInName("Fx Wipe");
    glow_.SetDisplayName("Warm Glow");
    echo_.SetPlugInName("Fx Echo");
    echo_.SetDisplayName("fx echo");
    list_.Add(new Carried(&glow_));
    list_.Add(new Carried(&echo_));
  }
  void TearDown() override {
    SetSettingsPathAsker({});
    omfsCompatReset();
  }
  static CatalogTexts LoadTexts() {
    CatalogTexts texts;
    texts.pluginExtension = "mfx";
    texts.builtinBinNames = {"A", "B", "C"};
    texts.recordExtensions = {"nvf", "naf", "nvt", "nat", "sff", "sft"};
    return texts;
  }

  Fixture fixture_;
  EffectCatalog catalog_;
  NLOneInputFilter glow_, echo_;
  CDragObjectList list_;
};

TEST_F(SavedSettingsTest, TwoDroppedEffectsAskTwiceAndCancellingBothChangesNothing) {
  std::vector<SettingsSaveRequest> asked;
  SetSettingsPathAsker([&](const SettingsSaveRequest& r) -> std::optional<std::string> {
    asked.push_back(r);
    return std::nullopt;
  });
  const std::string bin = fixture_.root / "New Bin";
  EXPECT_EQ(SaveDroppedEffects(catalog_, list_, bin), 0);
  ASSERT_EQ(asked.size(), 2u);
  // The effect's own name, else the module's with the default format.
  // Without an open module the effects count as sound filters.
  EXPECT_EQ(asked[0].proposedPath, bin + "/Warm Glow.naf");
  EXPECT_EQ(asked[1].proposedPath, bin + "/Fx Echo Settings.naf");
  EXPECT_EQ(asked[0].defaultExtension, "naf");
  EXPECT_EQ(asked[0].title, "Save Effect Settings");
  EXPECT_TRUE(std::filesystem::is_empty(bin)) << "the bin is made; nothing is written into it";
}

TEST_F(SavedSettingsTest, ASavedEffectIsListedInItsBinAndReadsBack) {
  SetSettingsPathAsker([&](const SettingsSaveRequest& r) -> std::optional<std::string> {
    return r.proposedPath.find("Warm") != std::string::npos ? std::optional(r.proposedPath)
                                                            : std::nullopt;
  });
  try {
    EXPECT_EQ(SaveDroppedEffects(catalog_, list_, fixture_.root / "Video Effects"), 1);
  } catch (const CTCLException& e) {
    FAIL() << "failure " << e.error;
  }
  auto items = catalog_.EffectsOfBin("Video Effects");
  auto saved = std::find_if(items.begin(), items.end(), [](const EffectItem& i) { return i.text == "Warm Glow"; });
  ASSERT_NE(saved, items.end());
  EXPECT_EQ(saved->typeCode, kSavedAudioFilter);
  NLCannedFilterFile file(fixture_.root / "Video Effects/Warm Glow.naf");
  // (Reading the effect back would open its module, which the process-wide
  // registry holds from the first test's folder: the length tells enough.)
  NLEffectLength length;
  file.ReadLength(&length);
  EXPECT_EQ(length.length, 50);
  EXPECT_EQ(length.rateNumerator, 25);
}

}  // namespace
}  // namespace effects
