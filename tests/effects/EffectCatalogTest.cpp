// The catalog of effects: the start-up scan over bins of real modules
// (good and damaged ones, copied into a folder of the test's own), the
// bins and effects the window lists, and the code tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "EffectFixtures.h"
#include "toolbox/ComponentRegistry.h"
#include "effects/EffectCatalog.h"

namespace effects {
namespace {

namespace fs = std::filesystem;

// The texts the scan works with in these tests. Both lists go by position: built-in bin 0 holds
// filters, 1 transitions, 2 titles, and the six extensions follow the order of the saved-settings
// records, so "cnts" at index 3 belongs to the saved audio transition. The last extension is one
// letter too long on purpose, to show that it is cut to four.
CatalogTexts Texts() {
  CatalogTexts texts;
  texts.pluginExtension = "mfx";
  texts.builtinBinNames = {"Host Filters", "Host Transitions", "Host Titles"};
  texts.recordExtensions = {"nlcf", "cans", "cant", "cnts", "qtfi", "qttrx"};
  return texts;
}

TEST(EffectScan, RegistersGoodModulesAndSkipsEachBadOneNamingItAndGoesOn) {
  Fixture f;
  ASSERT_TRUE(f.root.ok());
  EffectCatalog catalog;
  std::vector<std::string> problems, status;
  // The empty third argument gives the scan no host effects, so the three it counts are modules
  // from the bins alone.
  int n = catalog.Scan(f.root.path(), Texts(), {}, [&](const std::string& s) { status.push_back(s); },
                       [&](const std::string& s) { problems.push_back(s); });
  EXPECT_EQ(n, 3);
  ASSERT_EQ(catalog.PluginFiles().size(), 3u);
  EXPECT_EQ(fs::path(catalog.PluginFiles()[2]).filename(), "Echo Again.mfx");  // after the bad bin
  // In the order the scan reports them: problem i is matched with name i, so a change in the
  // scan's sorting shows up here as well.
  const char* bad[] = {"BadPages.mfx", "Garbage.mfx", "Misnamed.mfx", "NoEntry.mfx"};
  ASSERT_EQ(problems.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NE(problems[i].find(std::string("Broken/") + bad[i]), std::string::npos) << problems[i];
  }
  // Each registered effect keeps its file's path in its reference
  // constant, which is pointer-sized: the whole address survives.
  static_assert(sizeof(GetComponentRefcon(nullptr)) == sizeof(void*));
  auto& registry = toolbox::ComponentRegistry::Instance();
  // Looked up by the name the component itself carries, "Fx Wipe", which differs from its file
  // name; the reference constant is what leads from one to the other.
  Component wipe = registry.FindByName(kPluginType, kPluginMaker, "Fx Wipe");
  ASSERT_NE(wipe, nullptr);
  // The constant is read as a C string after the scan has returned, so the path it points at must
  // outlive the scan.
  EXPECT_EQ(fs::path(reinterpret_cast<const char*>(GetComponentRefcon(wipe))).filename(), "Wipe.mfx");
  // The empty module and other files are not even looked at.
  for (const auto& s : status) {
    EXPECT_NE(s, "Empty.mfx");
    EXPECT_NE(s, "readme.txt");
  }
}

TEST(EffectScan, ClassifiesFilesByExtensionAndModulesByTheirComponent) {
  Fixture f;
  EffectCatalog catalog;
  catalog.Scan(f.root.path(), Texts(), {});
  // Upper and lower case in an extension make no difference. No folder "x" is among the fixture's
  // bins, so the saved settings there are told by extension alone, while a module must be readable
  // to get a code: Garbage.mfx has the right extension and still gives 0.
  struct Case {
    std::string file;
    OSType code;
  } cases[] = {
      {"Video Effects/Wipe.mfx", kVideoTransition}, {"Video Effects/Echo.MFX", kAudioFilter},
      {"Video Effects/Soft Glow.NLCF", kSavedVideoFilter}, {"x/a.Cant", kSavedVideoTransition},
      {"x/a.cnts", kSavedAudioTransition}, {"x/a.QTFI", kSavedHostFilter},
      {"x/a.qttr", kSavedHostTransition},  // the record keeps four characters only
      {"Video Effects/readme.txt", 0},     {"Broken/Misnamed.mfx", 0},
      {"Broken/Garbage.mfx", 0},           {"x/noextension", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(catalog.TypeCodeForFile(f.root / c.file), c.code) << c.file;
  // The way back from code to extension adds the dot, which the record itself does not hold. A
  // built-in host filter has no file of its own and gives an empty string.
  EXPECT_EQ(catalog.ExtensionForTypeCode(kAudioTransition), ".mfx");
  EXPECT_EQ(catalog.ExtensionForTypeCode(kSavedHostTransition), ".qttr");
  EXPECT_EQ(catalog.ExtensionForTypeCode(kHostFilter), "");
  EXPECT_STREQ(catalog.RecordFor(kSavedAudioFilter)->extension, "cans");
}

TEST(EffectScan, BinsListTheNamedBinsTheBuiltinsThenSubfoldersOnceEach) {
  Fixture f;
  EffectCatalog catalog;
  catalog.Scan(f.root.path(), Texts(), {});
  // "Video Effects" is both a named bin and a subfolder of the root, yet appears once, in its
  // place as a named bin.
  std::vector<std::string> expected = {"Video Effects", "Audio Effects", "Host Filters",
                                       "Host Transitions", "Host Titles", "Broken", "Zed"};
  EXPECT_EQ(catalog.BinNames("Video Effects", "Audio Effects"), expected);
  // The whole name has to match, in either case; a part of it such as "Host" is no match. An index
  // past the three bins gives an empty name.
  EXPECT_TRUE(catalog.IsBuiltinBinName("HOST TITLES"));
  EXPECT_FALSE(catalog.IsBuiltinBinName("Host"));
  EXPECT_EQ(catalog.BuiltinBinName(3), "");
}

TEST(EffectScan, ABinListsItsRecognisedFilesSortedWithTheirCodes) {
  Fixture f;
  EffectCatalog catalog;
  catalog.Scan(f.root.path(), Texts(), {});
  auto items = catalog.EffectsOfBin("Video Effects");
  ASSERT_EQ(items.size(), 4u);
  // The type code tells what the file is and picks the icon; the second code only parts filters
  // from transitions. A saved filter and a filter module thus share kPluginType, though their
  // images are 2 and 0.
  struct Expect {
    const char* text;
    OSType typeCode;
    OSType code;
    int image;
  } expected[] = {{"Echo", kAudioFilter, kPluginType, 0},
                  {"Slow Cross", kSavedVideoTransition, kVideoTransition, 3},
                  {"Soft Glow", kSavedVideoFilter, kPluginType, 2},
                  {"Wipe", kVideoTransition, kVideoTransition, 1}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(items[i].text, expected[i].text);
    EXPECT_EQ(items[i].typeCode, expected[i].typeCode) << items[i].text;
    EXPECT_EQ(items[i].code, expected[i].code) << items[i].text;
    EXPECT_EQ(items[i].image, expected[i].image) << items[i].text;
  }
  // A bin whose modules were all refused and a bin that does not exist both list nothing, without
  // an error.
  EXPECT_TRUE(catalog.EffectsOfBin("Broken").empty());
  EXPECT_TRUE(catalog.EffectsOfBin("No Such Bin").empty());
}

TEST(EffectScan, BuiltinBinsListHostEffectsWithTitlesMovedAndSomeLeftOut) {
  // An empty folder, so that what the bins list comes from the host lists alone.
  testsupport::TempFolder root{"fxhost"};
  EffectCatalog catalog;
  catalog.Scan(root.path(), Texts(), SyntheticHostLists());
  auto names = [&](const std::string& bin) {
    std::vector<std::string> out;
    for (const auto& item : catalog.EffectsOfBin(bin)) out.push_back(item.text);
    return out;
  };
  EXPECT_EQ(names("host filters"), (std::vector<std::string>{"Blur", "Not A Title"}));
  EXPECT_EQ(names("Host Transitions"), (std::vector<std::string>{"Dissolve", "Wipe"}));
  EXPECT_EQ(names("Host Titles"), (std::vector<std::string>{"Title A", "Title B"}));
  auto titles = catalog.EffectsOfBin("Host Titles");
  // A title remains a host filter by type code; being in the titles bin changes its icon from 6 to
  // 4. Its second code is the effect's own four characters, where a module has a general one.
  EXPECT_EQ(titles[1].typeCode, kHostFilter);
  EXPECT_EQ(titles[1].code, FOUR_CHAR("Tl13"));
  EXPECT_EQ(titles[1].value, 2);
  EXPECT_EQ(titles[1].image, 4);
  EXPECT_EQ(catalog.EffectsOfBin("Host Transitions")[0].image, 7);
  EXPECT_EQ(catalog.EffectsOfBin("Host Filters")[0].image, 6);
  // The gain and ripple filters stay in the list; only the window leaves them out.
  EXPECT_EQ(catalog.BuiltinEffectList(0)->size(), 4u);
}

TEST(EffectScan, ReadsAnEffectsListAtomByAtomAndSkipsDamagedEntries) {
  QTAtomContainer list = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&list), noErr);
  // Index 0 appends the atom and id 0 lets the container choose a free id, so the nth name belongs
  // with the nth type. The size is passed in so that a type can be made too short.
  auto add = [&](const char* name, const void* type, int32_t typeSize) {
    QTInsertChild(list, kParentAtomIsContainer, FOUR_CHAR("name"), 0, 0, int32_t(strlen(name) + 1),
                  name, nullptr);
    QTInsertChild(list, kParentAtomIsContainer, FOUR_CHAR("type"), 0, 0, typeSize, type, nullptr);
  };
  add("Dissolve", "dslv", 4);
  // Two bytes cannot hold a four-character type, so this entry is dropped whole; "Title" after it
  // must still get its own type, Tl05, and not slip by one.
  add("Short Type", "ab", 2);
  add("Title", "Tl05", 4);
  // 300 characters come back as 255: a long name is shortened and its effect kept.
  std::string longName(300, 'n');
  add(longName.c_str(), "long", 4);
  HostEffectList effects = ReadHostEffectList(list);
  // Disposed before the checks, so the effects read must hold copies and not point into the
  // container.
  QTDisposeAtomContainer(list);
  ASSERT_EQ(effects.size(), 3u);
  EXPECT_EQ(effects[0].name, "Dissolve");
  EXPECT_EQ(effects[0].type, FOUR_CHAR("dslv"));
  EXPECT_EQ(effects[1].type, FOUR_CHAR("Tl05"));
  EXPECT_EQ(effects[2].name.size(), 255u);
  EXPECT_TRUE(ReadHostEffectList(nullptr).empty());
}

TEST(EffectCodes, IconsAndDragClassesByCode) {
  // The title flag changes the icon of a host filter only, from 6 to 4. Saved host settings drag
  // as the same custom kinds as saved module settings, and an unknown code has image -1 and no
  // drag class.
  struct Case {
    OSType code;
    int image;
    int titleImage;
    std::optional<EffectDragKind> drag;
    bool audio;
  } cases[] = {
      {kVideoFilter, 0, 0, EffectDragKind::FilterPlugin, false},
      {kAudioFilter, 0, 0, EffectDragKind::FilterPlugin, true},
      {kVideoTransition, 1, 1, EffectDragKind::TransitionPlugin, false},
      {kAudioTransition, 1, 1, EffectDragKind::TransitionPlugin, true},
      {kSavedVideoFilter, 2, 2, EffectDragKind::CustomFilter, false},
      {kSavedAudioFilter, 2, 2, EffectDragKind::CustomFilter, true},
      {kSavedVideoTransition, 3, 3, EffectDragKind::CustomTransition, false},
      {kSavedAudioTransition, 3, 3, EffectDragKind::CustomTransition, true},
      {kHostFilter, 6, 4, EffectDragKind::HostFilter, false},
      {kHostTransition, 7, 7, EffectDragKind::HostTransition, false},
      {kSavedHostFilter, 8, 8, EffectDragKind::CustomFilter, false},
      {kSavedHostTransition, 9, 9, EffectDragKind::CustomTransition, false},
      {FOUR_CHAR("NINP"), -1, -1, std::nullopt, false},
      {0, -1, -1, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ImageIndexForCode(c.code, false), c.image) << c.code;
    EXPECT_EQ(ImageIndexForCode(c.code, true), c.titleImage) << c.code;
    auto drag = DragClassForCode(c.code);
    // Stops here on a mismatch, since the expected kind is read below whenever the code gives one.
    ASSERT_EQ(drag.has_value(), c.drag.has_value()) << c.code;
    if (drag) {
      EXPECT_EQ(drag->kind, *c.drag) << c.code;
      EXPECT_EQ(drag->audio, c.audio) << c.code;
    }
  }
}

TEST(EffectCodes, SavedSettingsRecordAndProposedName) {
  // In the traits the third flag marks a transition and the last number is 1 for video, 2 for
  // audio; either of the first two flags leads to a host record.
  struct Case {
    EffectTraits traits;
    OSType record;
  } cases[] = {
      {{false, false, false, 1}, kSavedVideoFilter}, {{false, false, false, 2}, kSavedAudioFilter},
      {{false, false, true, 1}, kSavedVideoTransition}, {{false, false, true, 2}, kSavedAudioTransition},
      {{true, false, false, 1}, kSavedHostFilter},   {{false, true, true, 1}, kSavedHostTransition},
  };
  for (const auto& c : cases) EXPECT_EQ(TypeRecordForEffect(c.traits), c.record);
  // A name that differs from the effect's own is proposed as it stands. An empty one, or one equal
  // but for case, gives way to the pattern filled with the effect's spelling: "GLOW" becomes "Glow
  // Settings".
  EXPECT_EQ(DefaultSettingsName("Warm Glow", "Glow", "%s Settings"), "Warm Glow");
  EXPECT_EQ(DefaultSettingsName("GLOW", "Glow", "%s Settings"), "Glow Settings");
  EXPECT_EQ(DefaultSettingsName("", "Glow", "%s Settings"), "Glow Settings");
  EXPECT_EQ(DefaultTypeRecords()[3].typeCode, kSavedAudioTransition);
  EXPECT_EQ(DefaultTypeRecords()[5].iconId, 134);
}

}  // namespace
}  // namespace effects
