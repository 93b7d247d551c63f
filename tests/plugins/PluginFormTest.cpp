// The host effects in their plug-in form: every effect with parameters ships
// a module of the effects folder whose component is an effect plug-in of
// the effect's kind, and whose pages hold a widget of the parameter's kind
// at the control the form defines it on, with its label (and a slider's
// readout) beside it.
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "HostEffects.h"
#include "PluginForm.h"
#include "PluginTestSupport.h"
#include "plugin_abi/MQEffectPlugin.h"
#include "mqsdk/Atoms.h"
#include "plugin_abi/MQHostEntries.h"
#include "toolbox/ModuleResources.h"

namespace {

// Checks the plug-in form of the host effects from two sides. The first test loads the shipped
// modules and compares their dialog resources with what FormParameters reports for the same
// effect. The later ones run a PluginForm in process against FakeHost, a host table whose
// callbacks work on the one live FakeHost, and compare what the form defines or renders with
// expected text or with the bare effect's own frame. The table of types and names below drives
// both the module test and the default-value render cases, so an entry added there must have a
// module of that exact name.
struct Shipped {
  uint32_t type;
  const char* name;
};

constexpr Shipped kForms[] = {
    {mqfx::kDipToColour, "Dip to Colour"}, {mqfx::kEdgeWipe, "Edge Wipe"},
    {mqfx::kIrisWipe, "Iris Wipe"},        {mqfx::kClockWipe, "Clock Wipe"},
    {mqfx::kPush, "Push"},                 {mqfx::kColourTint, "Colour Tint"},
    {mqfx::kBlur, "Blur"},                 {mqfx::kSolidColour, "Solid Colour"},
    {mqfx::kSimpleTitle, "Simple Title"},  {mqfx::kLowerThird, "Lower Third"},
    {mqfx::kCredits, "Credits"}};

// The name doubles as file name and as component name, so a renamed effect must change in both
// places.
std::string FormPath(const std::string& name) {
  return AppDir() + "/Effects/Video Effects/" + name + ".mfx";
}

// The spelling, including its mixed case, is compared exactly with the class name in the dialog.
// An unlisted kind gives an empty string, which makes the comparison fail unless the widget's
// class is empty too.
const char* WidgetClassFor(uint32_t kind) {
  switch (kind) {
    case kMQKindNumber: return "WidgetSlider";
    case kMQKindSwitch: return "widgetcheckbox";
    case kMQKindChoice: return "WidgetComboBox";
    case kMQKindColour: return "widgetcolorpicker";
    case kMQKindText: return "WidgetRichTextEdit";
    default: return "";
  }
}

// Returns the first item with the id, or null. The pointer leads into the dialog passed in, so
// that template must outlive it.
const toolbox::DialogItem* ItemOf(const toolbox::DialogTemplate& dialog, int32_t id) {
  for (const toolbox::DialogItem& item : dialog.items)
    if (item.id == id) return &item;
  return nullptr;
}

TEST_F(RegistryTest, EveryHostEffectWithParametersShipsAPluginFormWhosePagesHoldThem) {
  // The scan starts at the Effects folder, one level above the folder FormPath uses, and the count
  // must match exactly: a stray module fails here as much as a missing one. With eleven forms the
  // expected answer is 12.
  EXPECT_EQ(toolbox::RegisterModulesInFolder(AppDir() + "/Effects", ".mfx"),
            int(std::size(kForms)) + 1)
      << "the forms and the composition root";
  EXPECT_FALSE(std::filesystem::exists(FormPath("Cross Dissolve")))
      << "an effect without parameters has nothing to key";
  for (const Shipped& s : kForms) {
    SCOPED_TRACE(s.name);
    std::unique_ptr<mqsdk::EffectComponent> effect = mqfx::MakeHostEffect(s.type);
    // Titles have a factory of their own, so a type the first factory does not make is tried there
    // before the test gives up.
    if (!effect) effect = mqfx::MakeTitle(s.type);
    ASSERT_TRUE(effect);
    Component c = Registry().FindByName(kMQEffectPluginType, kMQManufacturer, s.name);
    ASSERT_NE(c, nullptr);
    ComponentDescription d{};
    ASSERT_EQ(Registry().GetInfo(c, &d, nullptr), noErr);
    // Only an effect with exactly two sources counts as a transition; any other number of sources
    // is expected under the one-input subtype.
    EXPECT_EQ(d.componentSubType, effect->Sources() == 2 ? FOUR_CHAR("TRNS") : FOUR_CHAR("1INP"));

    std::unique_ptr<toolbox::ResourceModule> module = toolbox::OpenModuleResources(FormPath(s.name));
    ASSERT_NE(module, nullptr);
    const std::vector<mqfx::FormParameter> parameters = mqfx::FormParameters(*effect);
    ASSERT_FALSE(parameters.empty());
    for (const mqfx::FormParameter& p : parameters) {
      SCOPED_TRACE(p.name);
      // Pages count from 1 and their dialogs from 1024, so page 1 is dialog 1024 and page 2 is
      // dialog 1025.
      std::optional<toolbox::DialogTemplate> page = module->Dialog(1023 + p.page);
      ASSERT_TRUE(page);
      // A control id packs the page in the high byte and the dialog item in the low byte: 261 is
      // 0x105, page 1 and item 5. Its label is then item 4 and, for a slider, its readout item 6.
      const int32_t id = p.controlID & 0xFF;
      EXPECT_EQ(p.controlID >> 8, p.page);
      const toolbox::DialogItem* widget = ItemOf(*page, id);
      ASSERT_NE(widget, nullptr);
      EXPECT_EQ(widget->className, WidgetClassFor(p.kind));
      if (p.kind == kMQKindSwitch) {
        EXPECT_EQ(widget->text, p.name) << "a check box names itself";
      } else {
        const toolbox::DialogItem* label = ItemOf(*page, id - 1);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->className, "static");
        EXPECT_EQ(label->text, p.name);
      }
      const toolbox::DialogItem* readout = ItemOf(*page, id + 1);
      // The equality works both ways: a number must have an edit field right after it, and any
      // other kind must not. Numbering an edit field directly after a check box or combo box would
      // therefore fail.
      EXPECT_EQ(readout && readout->className == "edit", p.kind == kMQKindNumber);
    }
  }
}

// A host table of its own: parameter values by name, two 64 x 48 input
// frames, the frame handed out, and what the form defined.
struct FakeMap {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
  FakeMap(int32_t w, int32_t h, uint32_t bgra) : width(w), height(h), pixels(size_t(w) * h * 4) {
    // Spreads the word low byte first, so 0xFF102030 is stored as 30 20 10 FF: blue, green, red,
    // alpha.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(bgra >> (8 * (i % 4)));
  }
};

// The callbacks are plain functions without a context argument, so they reach their data through
// the static pointer. Only one FakeHost may be alive at a time, since a second would take over the
// first one's calls. Time 15 of length 30 must stay in step with the frame the render test builds
// by hand.
struct FakeHost {
  int32_t time = 15, length = 30;
  std::map<std::string, std::vector<uint8_t>> values;
  std::vector<std::unique_ptr<FakeMap>> made;
  FakeMap* inputs[2] = {nullptr, nullptr};
  FakeMap* out = nullptr;
  std::vector<std::string> defined;
  MQHostTable table{};

  static FakeHost* current;
  FakeHost() {
    current = this;
    // The unary plus turns a lambda into a plain function pointer, which works only while it
    // captures nothing. The cast then drops the signature, so the compiler will not notice a
    // parameter list that differs from the entry's. Slots not set here stay zero.
    auto slot = [&](int i, auto fn) { table.entries[i] = reinterpret_cast<MQHostProc>(+fn); };
    slot(0, [](MQEffectRef, const char* name, int16_t type, int16_t id, const void*, const void*,
               const void*) -> int32_t {
      // Written as name, type and id, such as "Border 1 261", into the same list as the
      // attributes, so the order of the calls can be checked too.
      current->defined.push_back(std::string(name) + " " + std::to_string(type) + " " +
                                 std::to_string(id));
      return 1;
    });
    slot(2, [](MQEffectRef, const char* name, int32_t, void* buffer, int32_t capacity) -> int32_t {
      auto it = current->values.find(name);
      // A nonzero answer stands for both a missing name and a buffer that is too small, and
      // nothing is written in either case.
      if (it == current->values.end() || int32_t(it->second.size()) > capacity) return 3000;
      std::memcpy(buffer, it->second.data(), it->second.size());
      return 0;
    });
    slot(6, [](MQEffectRef) -> int32_t { return current->time; });
    slot(34, [](MQEffectRef) -> int32_t { return current->length; });
    slot(9, [](MQEffectRef, int32_t* w, int32_t* h) -> int32_t {
      *w = 64, *h = 48;
      return 0;
    });
    slot(10, [](MQEffectRef, int32_t input, int16_t, int16_t*, int32_t, int32_t,
                const MQAttributeRecord*) -> intptr_t {
      // Inputs count from 1, so input 1 is the first frame; any other number than 1 or 2 answers
      // 0.
      return input >= 1 && input <= 2 ? reinterpret_cast<intptr_t>(current->inputs[input - 1]) : 0;
    });
    slot(11, [](MQEffectRef, intptr_t, int32_t out[4]) -> int32_t {
      out[0] = out[1] = out[2] = out[3] = 0;  // no composition: the programme's size
      return 0;
    });
    slot(12, [](MQEffectRef, int16_t, int16_t, intptr_t value) -> int32_t {
      // Only the address is kept. The map belongs to the list of made maps or to the test, so it
      // must be read while those live.
      current->out = reinterpret_cast<FakeMap*>(value);
      return 0;
    });
    slot(17, [](int16_t, int32_t w, int32_t h, intptr_t) -> MQPixMapRef {
      // The fill of 5A bytes makes pixels that a render leaves unwritten stand out in the
      // comparison. Maps are held by unique_ptr so that their addresses stay put when the list
      // grows.
      current->made.push_back(std::make_unique<FakeMap>(w, h, 0x5A5A5A5Au));
      return reinterpret_cast<MQPixMapRef>(current->made.back().get());
    });
    // Disposing frees nothing, because the test still reads the output after RenderVideo has
    // returned. The maps go when the FakeHost does.
    slot(18, [](void*) -> int32_t { return 0; });
    slot(26, [](int16_t, void* object, void* out) -> int32_t {
      auto* map = static_cast<FakeMap*>(object);
      *static_cast<MQBufferDescriptor*>(out) =
          mqsdk::DescribePixels(map->pixels.data(), map->width, map->height, map->width * 4);
      return 0;
    });
    // The value's meaning depends on the attribute: for 4 it is the address of a string, for 1 the
    // address of two 32-bit bounds, shown as "0..32". For other attributes only the number is
    // recorded, as the value might not be an address.
    slot(43, [](MQEffectRef, const char* name, int16_t, int16_t attribute, intptr_t value) -> int32_t {
      std::string shown = std::string(name) + " attribute " + std::to_string(attribute);
      if (attribute == 4) shown += " " + std::string(reinterpret_cast<const char*>(value));
      if (attribute == 1) {
        const auto* range = reinterpret_cast<const int32_t*>(value);
        shown += " " + std::to_string(range[0]) + ".." + std::to_string(range[1]);
      }
      current->defined.push_back(shown);
      return 0;
    });
  }
  ~FakeHost() { current = nullptr; }
};
FakeHost* FakeHost::current = nullptr;

std::unique_ptr<mqsdk::EffectComponent> Make(uint32_t type) {
  std::unique_ptr<mqsdk::EffectComponent> e = mqfx::MakeHostEffect(type);
  return e ? std::move(e) : mqfx::MakeTitle(type);
}

// Copies the value's memory as it stands, which is the form in which the fake host hands it out.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

TEST(PluginForm, DefinesEachParameterAsItsPageShowsIt) {
  FakeHost fake;
  mqfx::PluginForm form(Make(mqfx::kEdgeWipe));
  mqsdk::Host host(nullptr, &fake.table);
  ASSERT_EQ(form.DefinePages(host), 0);
  // The ids follow the page and item packing: 258 is page 1, item 2; 261 is item 5; 264 is item 8.
  // Each attribute must come after the definition of its parameter.
  EXPECT_EQ(fake.defined,
            (std::vector<std::string>{
                "Direction 3 258",
                "Direction attribute 4 Left to Right#Right to Left#Top to Bottom#Bottom to Top",
                "Border 1 261", "Border attribute 1 0..32", "Border Colour 5 264"}));
}

// Every form renders what its effect renders with the values the host holds
// at the effect's time (the defaults where it holds none), over its inputs'
// frames at the same progress.
TEST(PluginForm, EveryFormRendersItsEffectWithTheValuesAtItsTime) {
  // The last argument keeps a platform already chosen in the environment. This has to run before
  // the application object is made, which reads the variable.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt keeps references to argc and argv, so both are locals declared before the application and
  // outlive it.
  int argc = 1;
  char name[] = "plugins_tests";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);  // fonts for the titles' text
  // Three 16-bit channels, the same six bytes as the 0, 0, 255, 255, 0, 0 in the settings atoms
  // below. With only 0 and 65535 the byte order makes no difference.
  const uint16_t green[3] = {0, 65535, 0};
  // The sizeof used later includes the terminating zero, so the host holds 14 bytes for these 13
  // characters.
  const char topToBottom[] = "Top to Bottom";
  const int32_t amount = 100, border = 6;
  const uint8_t on = 1;
  const char text[] = "<b=1>Hi";
  struct Case {
    uint32_t type;
    std::map<std::string, std::vector<uint8_t>> values;
    std::function<void(mqsdk::Atom&)> settings;
  };
  std::vector<Case> cases;
  // Without values or settings, both sides must fall back to the same defaults.
  for (const Shipped& s : kForms) cases.push_back({s.type, {}, nullptr});
  cases.push_back({mqfx::kEdgeWipe,
                   {{"Direction", Bytes(topToBottom, sizeof topToBottom)},
                    {"Border", Bytes(&border, 4)},
                    {"Border Colour", Bytes(green, 6)}},
                   [](mqsdk::Atom& r) {
                     // The host holds a choice by its shown name while the effect's settings hold
                     // a number, so this case also checks the translation between them.
                     r.AddI32(mqfx::kDirectionAtom, 1, mqfx::kTopToBottom);
                     r.AddI32(mqfx::kBorderAtom, 1, 6);
                     r.AddData(mqfx::kBorderColourAtom, 1, {0, 0, 255, 255, 0, 0});
                   }});
  cases.push_back({mqfx::kColourTint,
                   {{"Amount", Bytes(&amount, 4)}, {"Colour", Bytes(green, 6)}},
                   [](mqsdk::Atom& r) {
                     r.AddI32(mqfx::kAmountAtom, 1, 100);
                     r.AddData(mqfx::kColourAtom, 1, {0, 0, 255, 255, 0, 0});
                   }});
  cases.push_back({mqfx::kIrisWipe, {{"Reverse", Bytes(&on, 1)}},
                   [](mqsdk::Atom& r) { r.AddI32(mqfx::kReverseAtom, 1, 1); }});
  // The host's text carries a style tag and the settings only "Hi", so the frames agree only if
  // the form drops the tag.
  cases.push_back({mqfx::kSimpleTitle, {{"Text", Bytes(text, sizeof text)}},
                   [](mqsdk::Atom& r) { r.AddText(mqfx::kTextAtom, 1, "Hi"); }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    FakeHost fake;
    fake.values = c.values;
    FakeMap a(64, 48, 0xFF102030u), b(64, 48, 0xFFC0B0A0u);
    for (int32_t y = 0; y < 48; ++y)  // a gradient, so that the blur shows
      for (int32_t x = 0; x < 64; ++x) a.pixels[size_t(y * 64 + x) * 4] = uint8_t(x * 4);
    fake.inputs[0] = &a, fake.inputs[1] = &b;
    // Copied after the gradient is drawn and before the form runs, so the direct render gets the
    // original input even if the form were to write to its own.
    const FakeMap sourceA = a;
    mqfx::PluginForm form(Make(c.type));
    mqsdk::Host host(nullptr, &fake.table);
    ASSERT_EQ(form.RenderVideo(host), 0);
    ASSERT_NE(fake.out, nullptr);

    std::unique_ptr<mqsdk::EffectComponent> direct = Make(c.type);
    mqsdk::Atom root;
    if (c.settings) c.settings(root);
    const std::vector<uint8_t> settings = mqsdk::WriteAtomContainer(root);
    ASSERT_EQ(direct->Prepare(settings.data(), settings.size(), kMQEffectModeRender), 0);
    // The destination starts as a copy of the first input, so whatever the effect leaves untouched
    // here must show that input in the form's output as well.
    FakeMap expected = sourceA;
    const MQBufferDescriptor da = mqsdk::DescribePixels(const_cast<uint8_t*>(sourceA.pixels.data()),
                                                        64, 48, 64 * 4);
    const MQBufferDescriptor db = mqsdk::DescribePixels(b.pixels.data(), 64, 48, 64 * 4);
    const MQBufferDescriptor dd = mqsdk::DescribePixels(expected.pixels.data(), 64, 48, 64 * 4);
    // Frame 15 of 30, the same halfway point that the fake host reports.
    const MQEffectFrame frame{&da, &db, &dd, 15, 30};
    ASSERT_EQ(direct->RenderFrame(&frame), 0);
    EXPECT_EQ(fake.out->pixels, expected.pixels);
    // Without this, a pair of renders that both merely passed the first input through would count
    // as agreement.
    EXPECT_NE(fake.out->pixels, sourceA.pixels) << "the effect did something";
  }
}

// The cases go both ways: writing a run list puts a backslash before each angle bracket and
// backslash, and reading it takes them off again. A line break and an empty text pass through
// unchanged.
TEST(PluginForm, TitleTextsTravelAsRunListsOfOneRun) {
  const struct {
    const char* text;
    const char* runList;
  } cases[] = {{"Title", "Title"},
               {"Directed by\nEdited by", "Directed by\nEdited by"},
               {"a<b>c\\d", "a\\<b\\>c\\\\d"},
               {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(mqfx::AsRunList(c.text), c.runList);
    EXPECT_EQ(mqfx::PlainText(c.runList), c.text);
  }
  // Styles the controls page adds are not part of the text.
  EXPECT_EQ(mqfx::PlainText("<s=36;c=FFFF00;a=c>Hello <b=1>world"), "Hello world");
}

}  // namespace
