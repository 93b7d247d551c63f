// The host effects in their plug-in form: every effect with parameters ships
// a module of the effects folder whose component is an effect plug-in of
// the effect's kind, and whose pages hold a widget of the parameter's kind
// at the control the form defines it on, with its label (and a slider's
// readout) beside it.
#include <filesystem>

#include "HostEffects.h"
#include "PluginForm.h"
#include "PluginTestSupport.h"
#include "plugin_abi/MQEffectPlugin.h"
#include "toolbox/ModuleResources.h"

namespace {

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

std::string FormPath(const std::string& name) {
  return AppDir() + "/Effects/Video Effects/" + name + ".mfx";
}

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

const toolbox::DialogItem* ItemOf(const toolbox::DialogTemplate& dialog, int32_t id) {
  for (const toolbox::DialogItem& item : dialog.items)
    if (item.id == id) return &item;
  return nullptr;
}

TEST_F(RegistryTest, EveryHostEffectWithParametersShipsAPluginFormWhosePagesHoldThem) {
  EXPECT_EQ(toolbox::RegisterModulesInFolder(AppDir() + "/Effects", ".mfx"),
            int(std::size(kForms)) + 1)
      << "the forms and the composition root";
  EXPECT_FALSE(std::filesystem::exists(FormPath("Cross Dissolve")))
      << "an effect without parameters has nothing to key";
  for (const Shipped& s : kForms) {
    SCOPED_TRACE(s.name);
    std::unique_ptr<mqsdk::EffectComponent> effect = mqfx::MakeHostEffect(s.type);
    if (!effect) effect = mqfx::MakeTitle(s.type);
    ASSERT_TRUE(effect);
    Component c = Registry().FindByName(kMQEffectPluginType, kMQManufacturer, s.name);
    ASSERT_NE(c, nullptr);
    ComponentDescription d{};
    ASSERT_EQ(Registry().GetInfo(c, &d, nullptr), noErr);
    EXPECT_EQ(d.componentSubType, effect->Sources() == 2 ? FOUR_CHAR("TRNS") : FOUR_CHAR("1INP"));

    std::unique_ptr<toolbox::ResourceModule> module = toolbox::OpenModuleResources(FormPath(s.name));
    ASSERT_NE(module, nullptr);
    const std::vector<mqfx::FormParameter> parameters = mqfx::FormParameters(*effect);
    ASSERT_FALSE(parameters.empty());
    for (const mqfx::FormParameter& p : parameters) {
      SCOPED_TRACE(p.name);
      std::optional<toolbox::DialogTemplate> page = module->Dialog(1023 + p.page);
      ASSERT_TRUE(page);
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
      EXPECT_EQ(readout && readout->className == "edit", p.kind == kMQKindNumber);
    }
  }
}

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
