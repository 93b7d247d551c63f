// The resource library as the program loads it: MontaqRes.so from the
// program folder.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "toolbox/ResourceFormat.h"
#include "toolbox/ResourceModule.h"
#include "toolbox/ResourceTable.h"
#include "support/TestPaths.h"

using namespace toolbox;

namespace {

class MontaqRes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // CTest sets MONTAQ_APP_DIR; a test run by hand uses the build's folder.
    setenv("MONTAQ_APP_DIR", testsupport::AppDir(), 0);
    loaded_ = LoadProgramResources();
  }
  void SetUp() override {
    ASSERT_TRUE(loaded_) << "cannot load " << ProgramResourceLibraryPath();
    res_ = CurrentResourceSource();
    ASSERT_NE(res_, nullptr);
  }
  static bool loaded_;
  const ResourceModule* res_ = nullptr;
};
bool MontaqRes::loaded_ = false;

// Error numbers the program raises, each shown with its own text.
const int32_t kErrorNumbers[] = {
    1026, 1049, 1053, 1054, 1057, 1059, 1060, 1066, 1068, 3000, 3101, 3102, 3103, 3104, 3105, 3106,
    3115, 3116, 3118, 3119, 3120, 3121, 3122, 3123, 3124, 3125, 3126, 3127, 3128, 3129, 3130, 3131,
    3133, 3200, 3201, 3204, 3504, 3506, 3507, 3510, 3511, 3514, 3515, 3516, 3517, 3518, 3519, 3520, 3521,
    3522, 3523, 3524, 3525, 3601, 3602, 3603, 3604, 3605, 3606, 3607, 3608, 3609, 3610, 3611, 3612, 3613,
};

// System and toolbox codes that reach the alert; their texts are at 4000 - code.
const int32_t kSystemCodes[] = {
    -1,    -17,   -18,   -28,   -33,   -34,   -35,    -36,    -37,    -39,    -42,    -43,
    -44,   -45,   -46,   -47,   -48,   -49,   -50,    -51,    -54,    -61,    -108,   -109,
    -111,  -112,  -117,  -120,  -128,  -192,  -193,   -194,   -200,   -900,   -1762,  -2000,
    -2048, -2824, -3000, -3001, -4160, -8961, -9405, -12000, -12001, -12010, -12011, -12020,
    -12021,
};

}  // namespace

TEST_F(MontaqRes, ErrorTextsArePresentAndPlain) {
  for (int32_t e : kErrorNumbers) {
    auto text = res_->String(e);
    ASSERT_TRUE(text) << "no text for error " << e;
    EXPECT_FALSE(text->empty()) << e;
    EXPECT_LE(text->size(), 255u) << e;  // the alert cuts longer texts
  }
  for (int32_t code : kSystemCodes) {
    auto text = res_->String(4000 - code);
    ASSERT_TRUE(text) << "no text for system code " << code;
    EXPECT_FALSE(text->empty()) << code;
    EXPECT_LE(text->size(), 255u) << code;
  }
  // Past the range the alert falls back to 19036.
  EXPECT_FALSE(res_->String(3614));
  EXPECT_FALSE(res_->String(18000));
  EXPECT_EQ(res_->String(19036), "An unexpected error occurred.");
}

TEST_F(MontaqRes, FoundationStringsArePresent) {
  const int32_t ids[] = {57344, 19035, 19036, 19061, 19062, 19063, 19064, 19065, 19098, 19099,
                         19102, 24506, 19024, 19025, 19026, 19027, 19028, 19029, 19030, 19043,
                         19044, 19060, 19066, 19067, 19068, 19069, 19070, 19071, 19072, 19073,
                         19076, 19077, 19080, 19081, 19082, 19100, 19101,
                         // questions and messages of the project's reading and import
                         19002, 19031};
  for (int32_t id : ids) {
    auto text = res_->String(id);
    ASSERT_TRUE(text) << id;
    EXPECT_FALSE(text->empty()) << id;
  }
  EXPECT_EQ(res_->String(57344), "Montaq");
  // Setting names are distinct, or two settings would share one value.
  std::set<std::string> names;
  for (int32_t id : {19024, 19025, 19026, 19027, 19028, 19029, 19030, 19043, 19060, 19066, 19067,
                     19068, 19069, 19070, 19071, 19072, 19073, 19076, 19077, 19081, 19082})
    EXPECT_TRUE(names.insert(*res_->String(id)).second) << id;
}

// Texts the program uses as printf formats take exactly what the callers
// pass; every other string has no conversion at all.
TEST_F(MontaqRes, FormatTextsTakeTheirCallersArguments) {
  using K = FormatArgKind;
  const std::vector<K> one = {K::kText};
  struct Case {
    int32_t id;
    std::vector<K> kinds;
  };
  const Case formats[] = {
      {19035, one},                   // the error's text
      {19098, one},                   // missing path
      {19099, {K::kText, K::kText}},  // the extension, twice
      {19102, one},                   // missing path
      {19104, {K::kText, K::kText}},  // an import's refusal: the file, then why
      {19032, one},                   // a copied clip's original name
      {541, one},                     // a project file that is missing: its name
      {542, one},                     // a file that is no project: its name
      {19053, {K::kText, K::kText}},  // save before an action: title, action
      {19054, one},                   // save the changes: the project's title
      {19103, {K::kText, K::kText}},  // save before an action: title, action
      {19105, one},                   // a preference that could not be saved
      {19106, {K::kText, K::kText, K::kText}},  // another standard's clip: files, theirs, ours
      {500, one},                     // the Undo item: the task's name
      {20548, one},                   // export: the settings to delete
      {20550, one},                   // export: the step that failed
      {20551, one},                   // save: the step that failed
      {20517, one},                   // trim mode: a track's label
      {20518, one},                   // trim mode: the tracks' labels
      {20519, {K::kInteger, K::kInteger}},  // trim mode: video and sound track counts
      {20526, {K::kInteger, K::kInteger, K::kText}},  // trim mode: moved, asked, why short
      {20527, one},                                   // trim mode: why not moved
      {501, one},                     // the Redo item: the task's name
      {19051, one},                   // a failed start: the error's text
      {21527, one},                   // an unexpected failure: its kind
      {23512, one},                   // saved settings' default name: the effect's
      {20017, {K::kInteger, K::kInteger}},  // a clip's frame size
      {20018, {K::kInteger}},               // its track count
      {20020, one},                         // the clip that plays from one file
      {20021, {K::kText, K::kInteger}},     // the clip, and its file count
      {20022, one},                         // the clip without a file
      {21519, {K::kInteger}},         // a number below the least allowed
      {21524, {K::kInteger, K::kInteger}},  // a number out of its range
      {21525, {K::kInteger}},         // a number other than the one expected
      {24595, {K::kFloating}},        // the capture's data rate in MB a second
      {24596, {K::kInteger}},         // the frames of a capture
      {24685, {K::kText, K::kInteger, K::kText}},  // a batch list refused: file, line, why
      {24690, {K::kText, K::kInteger}},  // a batch list past a full bin: file, line
      {24601, {K::kInteger}},         // a capture ended without signal: its frames
      {24602, {K::kInteger}},         // a capture ended by an unplugged deck: its frames
      {24615, {K::kInteger}},         // a capture ended by the tape's end: its frames
      {24696, one},                   // the capture window's tape
      {19087, one},                   // a capture stopped at a timecode break: where
      {19090, one},                   // a capture stopped at a sound change: the clip
      {19097, one},                   // a capture stopped at the recording's end: where
      {19093, one},                   // a capture the disk failed to take: its file
      {19107, one},                   // captures cut short made movies of: their files
      {19108, one},                   // captures cut short kept as data: their files
      {24646, {K::kText, K::kText, K::kText}},  // a batch's search: sought, deck, seconds
      {24647, {K::kText, K::kText}},         // the same over blank tape: sought, seconds
      {19109, one},                   // batch logs cut short brought back: their files
      {19110, one},                   // where the files recovered at start are
      {143, {K::kText, K::kText}},    // a deck at another rate: its rate, the project's
      {21012, {K::kInteger, K::kInteger}},  // a transition's length out of range
      {21013, {K::kInteger, K::kInteger}},  // its cut point out of range
      {21014, {K::kInteger}},               // the one cut point it can take
      {21030, one},                         // the track of a clip's link
      {21031, one},                         // the tracks of its links
      {21032, {K::kInteger, K::kInteger}},  // ten or more: video and sound tracks
      {21033, one}, {21034, one}, {21035, one}, {21036, one},  // a filter let go: the track
      {21037, one}, {21038, one},           // the track whose FX row takes it
      {21022, one}, {21023, one}, {21024, one}, {21025, one},  // a slip's or slide's linked tracks
      {21028, {K::kInteger, K::kInteger}},  // ten or more slipped with it
      {21029, {K::kInteger, K::kInteger}},  // ten or more slid with it
      {23032, one},                         // the DV devices: a packet file's name
      {19045, {K::kText, K::kText}},        // the work folder not made: where, why
      {19096, one},                         // a capture ended by a lost connection: its frames
      {24780, {K::kInteger, K::kText, K::kText}},  // batch entries left out: count, file, lines
      {24781, one},                         // where the batch's capture log is
      {24606, {K::kInteger, K::kInteger}},  // a capture log's row: damaged frames of all
      {24607, {K::kInteger, K::kInteger}},  // its frames lost or dropped of all
      {25231, {K::kInteger}},               // a batch clip whose capture failed: the error
      {25232, {K::kText, K::kText}},        // a clip not captured, and why
      {25233, {K::kInteger}},               // how many more were not captured
      {25234, {K::kText, K::kInteger}},     // a Capture Now's time and frames so far
      {25235, {K::kText, K::kText}},        // a point past the tape's end: it, the end
      {25236, {K::kText, K::kText}},        // a clip past the tape's end: its out, the end
      {25238, one},                         // a batch clip deleted for a sound change: where
      {25239, one},                         // a clip past the recording's end: where it ends
      {24820, one}, {24821, one}, {24822, one},  // the program monitor: what is unrendered or offline
      {25270, {K::kText, K::kText, K::kText}},   // a render's failure: when, what, why
      {25271, {K::kText, K::kText}},             // a render's failure: when, why
      {25272, {K::kText, K::kText}},             // a clip and its track
      {25340, one},                              // a render not in the bin: why
      {25342, one},                              // a render not on its track: why
      {25343, one},                              // Render Both taken back: the failure
      {508, one},                                // the command that ended undo
      {22008, one}, {22009, one}, {22010, one},  // the controls window: the selected item
      {24784, {K::kText, K::kText}},             // one batch entry left out: file, line
      {24626, {K::kInteger}},                    // a pre-roll cut at a jump: frames rolled
      {24628, one},                              // a range whose in point lies in a jump: where it begins
      // A batch list's refused timecode: which point, the timecode (the
      // frames' also the rate and the last frame).
      {24795, {K::kText, K::kText}}, {24796, {K::kText, K::kText}},
      {24797, {K::kText, K::kText}}, {24799, {K::kText, K::kText}},
      {24798, {K::kText, K::kText, K::kInteger, K::kInteger}},
      {24825, one},                   // edit lists not brought together now: why
      {24826, {K::kText, K::kText}},  // their folder not reached: it, why
  };
  std::set<int32_t> formatIds;
  for (const Case& c : formats) {
    formatIds.insert(c.id);
    auto text = res_->String(c.id);
    ASSERT_TRUE(text) << c.id;
    EXPECT_EQ(FormatConversions(*text), c.kinds) << c.id << ": " << *text;
  }
  for (int32_t id : res_->Ids(kStringType)) {
    if (formatIds.count(id)) continue;
    EXPECT_EQ(FormatConversions(*res_->String(id)), std::vector<K>{})
        << id << ": " << *res_->String(id);
  }

  // Control texts used as formats inside dialog templates.
  struct ItemCase {
    int32_t dialog, item;
    std::vector<K> kinds;
  };
  const ItemCase items[] = {
      {19003, 19008, one},                             // the formatted error code
      {19015, 19024, {K::kText, K::kText, K::kText}},  // old folder, title, new folder
  };
  for (const ItemCase& c : items) {
    auto d = res_->Dialog(c.dialog);
    ASSERT_TRUE(d) << c.dialog;
    bool found = false;
    for (const DialogItem& item : d->items) {
      if (item.id != c.item) continue;
      found = true;
      EXPECT_EQ(FormatConversions(item.text), c.kinds) << c.dialog << "/" << c.item;
    }
    EXPECT_TRUE(found) << c.dialog << "/" << c.item;
  }
  EXPECT_EQ(FormatResource(19102, "/media/a.mov"),
            "The media file /media/a.mov cannot be found. Do you want to look for it?");
}

TEST_F(MontaqRes, DialogTemplatesHaveTheirControls) {
  struct Case {
    int32_t id;
    std::vector<int32_t> controls;  // in template order
  };
  const Case cases[] = {
      {19001, {19002, 19004, 19005}}, {19003, {19000, 19001, 19008, 1}},
      {19004, {19000, 19001, 1, 2}},  {19005, {19019, 19018, 19005, 19003, 19015, 19020, 19017, 19001}},
      {19014, {19000, 19001, 1, 2}},  {19015, {19000, 19024, 19022, 1, 7, 2}},
  };
  for (const Case& c : cases) {
    auto d = LoadDialogTemplate(c.id);
    ASSERT_TRUE(d) << c.id;
    std::vector<int32_t> ids;
    for (const DialogItem& item : d->items) ids.push_back(item.id);
    EXPECT_EQ(ids, c.controls) << c.id;
    EXPECT_EQ(d->fontSize, 8) << c.id;
    EXPECT_EQ(d->fontName, "Arial") << c.id;
    EXPECT_EQ(d->caption, "") << c.id;  // the program's title is put in
    for (const DialogItem& item : d->items) {
      EXPECT_GT(item.cx, 0) << c.id << "/" << item.id;
      EXPECT_LE(item.x + item.cx, d->cx) << c.id << "/" << item.id;
      EXPECT_LE(item.y + item.cy, d->cy) << c.id << "/" << item.id;
    }
  }
  // The progress bar, the hidden output-name line and the free-space label
  // (shown with the size) of the render dialog.
  auto render = LoadDialogTemplate(19005);
  ASSERT_TRUE(render);
  for (const DialogItem& item : render->items) {
    if (item.id == 19001) {
      EXPECT_EQ(item.className, "msctls_progress32");
    }
    const bool visible = (item.style & 0x10000000u) != 0;
    EXPECT_EQ(visible, item.id != 19015 && item.id != 19020) << item.id;
  }
}

namespace {

std::vector<int32_t> Ids(std::initializer_list<std::pair<int32_t, int32_t>> spans) {
  std::vector<int32_t> out;
  for (const auto& [first, last] : spans)
    for (int32_t i = first; i <= last; ++i) out.push_back(i);
  return out;
}

// The ids the interface windows ask for, by type.
const std::vector<int32_t> kMenus =
    Ids({{128, 129}, {500, 510}, {512, 512}, {514, 517}, {521, 521}});
const std::vector<int32_t> kAccelerators = Ids({{128, 128}, {513, 513}, {515, 515}, {518, 520}});
const std::vector<int32_t> kBitmaps = Ids({{20000, 20009},
                                           {20500, 20603},
                                           {21000, 21039},
                                           {21046, 21061},
                                           {21069, 21080},
                                           {21500, 21512},
                                           {22002, 22002},
                                           {22004, 22005},
                                           {23500, 23501},
                                           {24507, 24509},
                                           {24513, 24535},
                                           {24579, 24580}});
const std::vector<int32_t> kCursors = Ids({{20501, 20503},
                                           {21050, 21050},
                                           {21058, 21058},
                                           {21077, 21080},
                                           {21500, 21506},
                                           {22006, 22006}});
const std::vector<int32_t> kIcons = Ids({{128, 128},
                                         {130, 135},
                                         {20000, 20000},
                                         {20500, 20500},
                                         {21000, 21001},
                                         {21065, 21066},
                                         {23500, 23500}});

// Commands that the windows make the default item of a menu.
struct DefaultItem {
  int32_t menu;
  int32_t command;
};
const DefaultItem kDefaults[] = {
    {501, 32782}, {507, 32944}, {507, 32850}, {507, 32852}, {508, 32848}, {508, 32849},
    {508, 32846}, {508, 32847}, {510, 32848}, {510, 32849}, {512, 32846}, {512, 32847},
    {514, 32944}, {514, 32850}, {514, 32852}, {515, 32782}, {516, 32943}, {516, 32782}};

bool HasCommand(const std::vector<MenuEntry>& menu, int32_t id) {
  for (const MenuEntry& e : menu) {
    if ((e.kind == MenuEntry::kItem && e.id == id) || HasCommand(e.children, id)) return true;
  }
  return false;
}

// The key a "&" marks in a menu text, lower-cased; 0 when there is none.
char Mnemonic(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return char(std::tolower(static_cast<unsigned char>(text[i + 1])));
    ++i;
  }
  return 0;
}

// Entries of one level that share a marked key: such a key only moves the
// highlight between them and never chooses, disabled entries counting too.
void ExpectMnemonicsUnique(const std::vector<MenuEntry>& level, const std::string& where) {
  std::map<char, std::string> seen;
  for (const MenuEntry& e : level) {
    if (e.kind == MenuEntry::kSeparator) continue;
    if (const char key = Mnemonic(e.text)) {
      auto [it, added] = seen.emplace(key, e.text);
      EXPECT_TRUE(added) << where << ": \"" << e.text << "\" and \"" << it->second
                         << "\" share the key " << key;
    }
    if (e.kind == MenuEntry::kPopup) ExpectMnemonicsUnique(e.children, where + " > " + e.text);
  }
}

}  // namespace

TEST_F(MontaqRes, EveryMenuAcceleratorAndPictureTheWindowsUseResolves) {
  struct Kind {
    ResType type;
    const std::vector<int32_t>* ids;
    bool (*valid)(const std::vector<uint8_t>&);
  };
  const Kind kinds[] = {
      {kMenuType, &kMenus,
       [](const std::vector<uint8_t>& b) { return DecodeMenu(b.data(), b.size()).has_value(); }},
      {kAcceleratorType, &kAccelerators,
       [](const std::vector<uint8_t>& b) {
         auto keys = DecodeAccelerators(b.data(), b.size());
         if (!keys || keys->empty()) return false;
         for (const Accelerator& a : *keys)
           if (!ParseAcceleratorKey(a.key)) return false;
         return true;
       }},
      {kBitmapType, &kBitmaps,
       [](const std::vector<uint8_t>& b) { return b.size() > 8 && b[1] == 'P'; }},
      {kCursorType, &kCursors,
       [](const std::vector<uint8_t>& b) { return DecodeCursor(b.data(), b.size()).has_value(); }},
      {kIconType, &kIcons,
       [](const std::vector<uint8_t>& b) {
         auto images = DecodeIcon(b.data(), b.size());
         return images && images->size() == 2;  // 16 and 32 pixels
       }},
  };
  for (const Kind& k : kinds) {
    for (int32_t id : *k.ids) {
      const auto data = res_->Data(k.type, id);
      ASSERT_TRUE(data) << "missing "
                        << std::string{char(k.type >> 24), char(k.type >> 16), char(k.type >> 8),
                                       char(k.type)}
                        << " " << id;
      EXPECT_TRUE(k.valid(*data)) << id;
    }
  }
  for (int32_t id : kMenus) {
    const auto data = res_->Data(kMenuType, id);
    ExpectMnemonicsUnique(*DecodeMenu(data->data(), data->size()), "menu " + std::to_string(id));
  }
  for (const DefaultItem& d : kDefaults) {
    const auto data = res_->Data(kMenuType, d.menu);
    ASSERT_TRUE(data);
    EXPECT_TRUE(HasCommand(*DecodeMenu(data->data(), data->size()), d.command))
        << d.menu << " lacks " << d.command;
  }
  // The framework's own texts.
  for (int32_t id : {128, 129, 136, 57344, 57345}) EXPECT_TRUE(res_->String(id)) << id;
}

namespace {

// The resource ids the program's code names where it loads a resource: the
// argument of each loading call, a number or a named constant (both arms
// of a choice); arguments computed at run time are not followed.
struct NamedId {
  ResType type;
  int32_t id;
  std::string where;
};

// A frame's resource id names its title, menu, accelerators and icon, each
// there only when the frame has one: the id must name at least one.
constexpr ResType kFrameResources = 0;

std::string Trim(std::string s) {
  const size_t b = s.find_first_not_of(" \t\n");
  const size_t e = s.find_last_not_of(" \t\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Splits at `sep` outside brackets; a ':' of "::" does not count.
std::vector<std::string> SplitTop(const std::string& s, char sep) {
  std::vector<std::string> parts(1);
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    depth += c == '(' || c == '[' || c == '{';
    depth -= c == ')' || c == ']' || c == '}';
    const bool scope = c == ':' && ((i + 1 < s.size() && s[i + 1] == ':') || (i > 0 && s[i - 1] == ':'));
    if (depth == 0 && c == sep && !scope) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

std::vector<int64_t> Resolve(std::string arg, const std::map<std::string, std::set<int64_t>>& names) {
  arg = Trim(arg);
  static const std::regex cast(R"(^(?:long|int|short|unsigned|UINT|int16_t|int32_t)\((.*)\)$)");
  std::smatch m;
  if (std::regex_match(arg, m, cast)) return Resolve(m[1], names);
  if (std::vector<std::string> q = SplitTop(arg, '?'); q.size() == 2) {
    std::vector<int64_t> out;
    for (const std::string& arm : SplitTop(q[1], ':')) {
      for (int64_t v : Resolve(arm, names)) out.push_back(v);
    }
    return out;
  }
  if (std::regex_match(arg, std::regex(R"(-?\d+)"))) return {std::stoll(arg)};
  const auto it = names.find(arg);
  if (it != names.end()) return {it->second.begin(), it->second.end()};
  return {};
}

std::vector<NamedId> ScanProgramCode() {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* dir : {"src", "apps"}) {
    for (const auto& e :
         fs::recursive_directory_iterator(fs::path(testsupport::SourceDir()) / dir)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      files.emplace_back(fs::relative(e.path(), testsupport::SourceDir()).string(), text.str());
    }
  }
  // The sources are several megabytes: the scans find their anchors with
  // plain searches and run a pattern only over the few lines that have them.
  // Named constants: every declarator of a constexpr statement, and the
  // members of enums.
  std::map<std::string, std::set<int64_t>> names;
  const std::regex declarator(R"((?:^|[\s,{])(k\w+)\s*=\s*(-?\d+)\s*(?=[,;}]|//|$))");
  const auto collect = [&](const std::string& statement) {
    for (auto it = std::sregex_iterator(statement.begin(), statement.end(), declarator);
         it != std::sregex_iterator(); ++it)
      names[(*it)[1]].insert(std::stoll((*it)[2]));
  };
  for (const auto& [path, text] : files) {
    for (size_t at = text.find("constexpr"); at != std::string::npos; at = text.find("constexpr", at + 1)) {
      const size_t end = text.find(';', at);
      if (end == std::string::npos) break;
      const std::string statement = text.substr(at, end - at + 1);
      if (statement.find('(') == std::string::npos) collect(statement);
    }
    for (size_t at = text.find("enum"); at != std::string::npos; at = text.find("enum", at + 1)) {
      const size_t open = text.find_first_of("{;", at);
      if (open == std::string::npos || text[open] == ';') continue;
      const size_t close = text.find('}', open);
      if (close == std::string::npos) break;
      std::string body = text.substr(open, close - open + 1);
      // One member a line, its comment dropped.
      std::stringstream lines(body);
      for (std::string line; std::getline(lines, line);) collect(line.substr(0, line.find("//")));
    }
  }
  struct Loader {
    const char* name;
    size_t argument;
    ResType type;
  };
  const Loader loaders[] = {
      {"LoadString", 0, kStringType},
      {"LoadAppString", 0, kStringType},
      {"LoadResourceString", 0, kStringType},
      {"FormatResource", 0, kStringType},
      {"ShowErrorBoxId", 1, kStringType},
      {"NewThumbnail", 0, kBitmapType},
      {"DrawBadge", 1, kBitmapType},
      {"LoadBitmap", 0, kBitmapType},
      {"LoadIcon", 0, kIconType},
      {"LoadCursor", 0, kCursorType},
      {"LoadMenu", 0, kMenuType},
      {"LoadAccelerators", 0, kAcceleratorType},
      {"CDialog", 0, kDialogType},
      {"CPropertyPage", 0, kDialogType},
      {"ShowMessageDialog", 0, kDialogType},
      {"ShowMessageDialogId", 0, kDialogType},
      {"ShowMessageDialogId", 2, kStringType},
      {"alert", 0, kDialogType},
      {"alert", 1, kStringType},
      {"LoadFrame", 0, kFrameResources},
  };
  std::vector<NamedId> found;
  for (const auto& [path, text] : files) {
    for (const Loader& l : loaders) {
      const std::string name = l.name;
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        // A call: the whole word, then an opening parenthesis.
        const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        if (at > 0 && word(text[at - 1])) continue;
        size_t i = at + name.size();
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size() || text[i] != '(') continue;
        // The argument list up to the matching parenthesis.
        ++i;
        int depth = 1;
        std::string args;
        for (; i < text.size() && depth > 0; ++i) {
          depth += text[i] == '(';
          depth -= text[i] == ')';
          if (depth > 0) args += text[i];
        }
        const std::vector<std::string> parts = SplitTop(args, ',');
        if (parts.size() <= l.argument) continue;
        for (int64_t id : Resolve(parts[l.argument], names)) {
          if (id > 0) found.push_back({l.type, int32_t(id), path + ": " + l.name + "(" + args + ")"});
        }
      }
    }
  }
  return found;
}

}  // namespace

TEST_F(MontaqRes, EveryIdTheProgramsCodeLoadsIsInTheLibrary) {
  const std::vector<NamedId> ids = ScanProgramCode();
  std::set<std::pair<ResType, int32_t>> seen;
  for (const NamedId& n : ids) {
    seen.insert({n.type, n.id});
    if (n.type == kFrameResources) {
      bool any = false;
      for (ResType type : {kStringType, kMenuType, kAcceleratorType, kIconType})
        any = any || res_->Data(type, n.id).has_value();
      EXPECT_TRUE(any) << "missing: " << n.where;
    } else {
      EXPECT_TRUE(res_->Data(n.type, n.id)) << "missing: " << n.where;
    }
  }
  // The scan itself reaches numbers, named constants and both arms of a
  // choice.
  for (auto [type, id] :
       {std::pair{kStringType, 19039}, std::pair{kStringType, 19000}, std::pair{kBitmapType, 157},
        std::pair{kBitmapType, 19003}, std::pair{kDialogType, 19009}, std::pair{kDialogType, 24500},
        std::pair{kMenuType, 129}, std::pair{kAcceleratorType, 513},
        std::pair{kFrameResources, 23500}})
    EXPECT_TRUE(seen.count({type, id})) << id;
}
