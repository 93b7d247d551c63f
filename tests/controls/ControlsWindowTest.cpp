// The controls window over the test module's pages, offscreen: scripted
// slider drags, typed numbers and key frames at two times become undoable
// edits of the effect's parameters, and the window follows the values.
//
// The editing test support comes before any Qt header, whose keyword
// macros would clash with its names.
#include "EditingTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cstdlib>
#include <filesystem>

#include "controls/ControlsWindow.h"
#include "controls/FilterPages.h"
#include "controls/InstallControls.h"
#include "controls/PickerLogic.h"
#include "editing/NLEffectEditorAdapter.h"
#include "media/HostServiceTable.h"
#include "model/NLFilter.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/ModuleLoader.h"
#include "model/NLParameter.h"
#include "toolbox/ModuleResources.h"

using namespace edittest;
using namespace controls;

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "controls_tests";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class ControlsPages : public EditingTest {
 protected:
  void SetUp() override {
    App();
    Load("V: C100");
    SetEffectEditor(&adapter);
    SetSequencerServices(&sequencerServices);
    effect.EnsureMasterList();
    const int32_t amount = 10, count = 3, invert = 0;
    const float softness = 0.5f, gain = 2.6f;
    effect.DefineParameter("Amount", kParamLong, 0x0102, &amount, nullptr);
    effect.DefineParameter("Softness", kParamFloat, 0x0105, &softness, nullptr);
    effect.DefineParameter("Count", kParamLong, 0x0108, &count, nullptr);
    // An integer edit over a float parameter.
    effect.DefineParameter("Gain", kParamFloat, 0x010A, &gain, nullptr);
    effect.DefineParameter("Invert", kParamBool, 0x010B, &invert, nullptr);
    const ColourValue tint{256, 512, 768};
    effect.DefineParameter("Tint", kParamColour, 0x0202, &tint, nullptr);
    module = toolbox::OpenModuleResources(MQ_PANEL);
    ASSERT_NE(module, nullptr);
    pages = FilterPageList::Make(effect, *module);
    ASSERT_NE(pages, nullptr);
    const int32_t range[2] = {0, 100};
    pages->SetControlAttribute(0x0102, 1, reinterpret_cast<intptr_t>(range));
    pages->SetControlAttribute(0x0108, 1, reinterpret_cast<intptr_t>(range));
    const float unit[2] = {0, 1};
    pages->SetControlAttribute(0x0105, 1, reinterpret_cast<intptr_t>(unit));
    pages->SetControlAttribute(0x0105, 10, 1);  // hundredths
    window = std::make_unique<ControlsWindow>();
    window->resize(360, 330);
    window->ShowPages(pages.get(), 1);
    pages->LoadValues();
    window->Refresh();
  }
  void TearDown() override {
    window.reset();
    pages.reset();
    SetEffectEditor(nullptr);
    SetSequencerServices(nullptr);
    EditingTest::TearDown();
  }
  template <typename T>
  T* Widget(int16_t id) {
    return window->findChild<T*>(QStringLiteral("control-%1").arg(int(id)));
  }
  int32_t IntegerAt(const char* name, int32_t time) {
    int32_t v = -1;
    EXPECT_TRUE(ReadParameter(effect, name, time, &v, sizeof v));
    return v;
  }
  void At(int32_t time) {
    sequencer->SetCurrentTime(time, 0);
    pages->LoadValues();
    window->Refresh();
  }
  void Drag(int16_t id, std::initializer_list<int> ticks) {
    QSlider* slider = Widget<QSlider>(id);
    ASSERT_NE(slider, nullptr);
    slider->setSliderDown(true);
    for (int t : ticks) slider->setSliderPosition(t);
    slider->setSliderDown(false);
  }
  void Type(int16_t id, const QString& text) {
    QLineEdit* edit = Widget<QLineEdit>(id);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(edit, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
  }

  NLEffectEditorAdapter adapter;
  NLSequencerServicesAdapter sequencerServices;
  NLFilter effect;
  std::unique_ptr<toolbox::ResourceModule> module;
  std::unique_ptr<FilterPageList> pages;
  std::unique_ptr<ControlsWindow> window;
};

TEST(ControlsModule, PagesFollowTheDialogsWithTheirCompanions) {
  App();
  auto module = toolbox::OpenModuleResources(MQ_PANEL);
  ASSERT_NE(module, nullptr);
  NLFilter effect;
  auto pages = FilterPageList::Make(effect, *module);
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->CountPages(), 2);
  size_t kinds = 0;
  for (const FilterPage& page : pages->Pages()) kinds += page.widgets.size();
  EXPECT_EQ(kinds, 12u);  // every widget kind once
  const struct {
    int16_t id;
    bool label, readout;
    const char* text;
  } cases[] = {{0x0102, true, true, "Amount"}, {0x0108, true, false, "Count"},
               {0x010B, false, false, ""},     {0x010F, true, true, "Angle"},
               {0x0202, true, false, "Tint"},  {0x0203, false, false, ""}};
  for (const auto& c : cases) {
    PageWidget* w = pages->FindWidget(c.id);
    ASSERT_NE(w, nullptr) << c.id;
    EXPECT_EQ(w->hasLabel, c.label) << c.id;
    EXPECT_EQ(w->hasReadout, c.readout) << c.id;
    EXPECT_EQ(w->label, c.text) << c.id;
  }
  EXPECT_EQ(pages->FindWidget(0x0100), nullptr);  // control 0 is none
  EXPECT_EQ(pages->FindWidget(0x0302), nullptr);  // no third page
}

TEST(ControlsModule, PagesStopAtTheFirstMissingDialog) {
  // The probe module has dialogs 1024 and 1026 but no 1025.
  auto module = toolbox::OpenModuleResources(MQ_PROBE);
  ASSERT_NE(module, nullptr);
  NLFilter effect;
  auto pages = FilterPageList::Make(effect, *module);
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->CountPages(), 1);
  // Its "Stray" label has an id that does not follow the slider's.
  PageWidget* slider = pages->FindWidget(0x0102);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->label, "Amount");
  EXPECT_TRUE(slider->hasReadout);
}

TEST(ControlsModule, AnEffectOfTheModuleSetsUpItsWidgetsThroughTheHost) {
  App();
  toolbox::ComponentRegistry::Instance().Reset();
  media::InstallHostServices();
  SetControlsServices(&TheControlsServices());
  ASSERT_EQ(toolbox::RegisterModuleFile(MQ_PANEL), 1);
  {
    NLOneInputFilter effect(nullptr, "Panel", 0);
    effect.UpdatePlugin(kUpdatePages | kUpdateDefine);
    auto* pages = dynamic_cast<FilterPageList*>(effect.GetPages());
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(effect.GetPageCount(), 2);
    // The attributes the module set reached its widgets: a label by
    // control id, ranges by parameter name, hundredths on the float slider.
    EXPECT_EQ(pages->FindWidget(0x0102)->label, "Strength");
    EXPECT_EQ(pages->FindWidget(0x0102)->slider->MaximumTick(), 100);
    EXPECT_EQ(pages->FindWidget(0x0105)->slider->MaximumTick(), 100);
    EXPECT_EQ(pages->FindWidget(0x0105)->slider->TicksPerUnit(), 100);
    pages->LoadValues();
    EXPECT_EQ(pages->ShownInteger(0x0102), 10);
    EXPECT_EQ(pages->FindWidget(0x010A)->readout, "3");
  }
  SetControlsServices(nullptr);
  toolbox::ComponentRegistry::Instance().Reset();
}

TEST_F(ControlsPages, ASliderDragIsOneUndoableStepAtTheCurrentTime) {
  At(0);
  Drag(0x0102, {20, 35, 42});
  EXPECT_EQ(IntegerAt("Amount", 0), 42);
  EXPECT_EQ(pages->ShownInteger(0x0102), 42);
  app.Undo();
  EXPECT_EQ(IntegerAt("Amount", 0), 10);
  app.Redo();
  EXPECT_EQ(IntegerAt("Amount", 0), 42);
  // The float slider in hundredths.
  Drag(0x0105, {75});
  float softness = 0;
  ASSERT_TRUE(ReadParameter(effect, "Softness", 0, &softness, sizeof softness));
  EXPECT_FLOAT_EQ(softness, 0.75f);
  app.Undo();
  ASSERT_TRUE(ReadParameter(effect, "Softness", 0, &softness, sizeof softness));
  EXPECT_FLOAT_EQ(softness, 0.5f);
}

TEST_F(ControlsPages, TypedNumbersCommitTheirOwnKindAndUndo) {
  At(0);
  EXPECT_EQ(Widget<QLineEdit>(0x0108)->text(), "3");
  // The integer edit over a float shows the number, not the float's bytes.
  EXPECT_EQ(Widget<QLineEdit>(0x010A)->text(), "3");
  Type(0x0108, "57");
  EXPECT_EQ(IntegerAt("Count", 0), 57);
  app.Undo();
  EXPECT_EQ(IntegerAt("Count", 0), 3);
  app.Redo();
  EXPECT_EQ(IntegerAt("Count", 0), 57);
  // Letters are not numbers: the stored value stays.
  Type(0x0108, "x");
  EXPECT_EQ(IntegerAt("Count", 0), 57);
}

TEST_F(ControlsPages, KeyFramesAtTwoTimesEachUndoOnTheirOwn) {
  At(0);
  Drag(0x0102, {20});
  At(50);
  Drag(0x0102, {80});
  EXPECT_EQ(IntegerAt("Amount", 0), 20);
  EXPECT_EQ(IntegerAt("Amount", 50), 80);
  EXPECT_EQ(effect.FindListByName("Amount")->Count(), 2);
  app.Undo();
  EXPECT_EQ(effect.FindListByName("Amount")->Count(), 1);
  EXPECT_EQ(IntegerAt("Amount", 50), 20);
  app.Redo();
  EXPECT_EQ(IntegerAt("Amount", 50), 80);
  // The window shows the value of the time it is at.
  At(0);
  EXPECT_EQ(Widget<QSlider>(0x0102)->value(), 20);
  At(50);
  EXPECT_EQ(Widget<QSlider>(0x0102)->value(), 80);
}

TEST_F(ControlsPages, AStaleOpenGroupDoesNotSwallowTheNextEdit) {
  At(0);
  // A pick that was cancelled left its group open in an older design; the
  // edit after it must still be its own step.
  editor->BeginUndoGroup(kUndoParameterEdit);
  QCheckBox* box = Widget<QCheckBox>(0x010B);
  ASSERT_NE(box, nullptr);
  box->click();
  EXPECT_FALSE(editor->IsGroupOpen());
  uint8_t on = 0;
  ASSERT_TRUE(ReadParameter(effect, "Invert", 0, &on, sizeof on));
  EXPECT_EQ(on, 1);
  app.Undo();
  ASSERT_TRUE(ReadParameter(effect, "Invert", 0, &on, sizeof on));
  EXPECT_EQ(on, 0);
}

TEST_F(ControlsPages, ACancelledPickLeavesNoGroupAndTheNextEditIsItsOwnStep) {
  At(0);
  const ColourValue start{256, 512, 768}, red{65280, 0, 0};
  auto tint = [&] {
    ColourValue v;
    EXPECT_TRUE(ReadParameter(effect, "Tint", 0, &v, sizeof v));
    return v;
  };
  {
    PickSession pick(pages->Target(), 0x0202, &start, sizeof start);
    pick.Move(&red);
    EXPECT_EQ(tint(), red);  // the effect follows the pointer
    EXPECT_FALSE(pick.Finish(false));
  }
  EXPECT_FALSE(editor->IsGroupOpen());
  EXPECT_EQ(tint(), start);
  Drag(0x0102, {33});
  EXPECT_EQ(IntegerAt("Amount", 0), 33);
  app.Undo();
  EXPECT_EQ(IntegerAt("Amount", 0), 10);
  EXPECT_EQ(tint(), start);
  // An accepted pick is one step of its own.
  app.Redo();
  {
    PickSession pick(pages->Target(), 0x0202, &start, sizeof start);
    pick.Move(&red);
    EXPECT_TRUE(pick.Finish(true));
  }
  EXPECT_EQ(tint(), red);
  app.Undo();
  EXPECT_EQ(tint(), start);
  EXPECT_EQ(IntegerAt("Amount", 0), 33);
}

TEST_F(ControlsPages, AClickedSwatchCommitsTheChosenColourAsOneStep) {
  At(0);
  const ColourValue start{256, 512, 768};
  std::optional<ColourValue> answer = ColourFromPixel(255, 255, 255);
  ColourValue shown = start;
  SetSwatchChooser([&](const ColourValue& from) {
    EXPECT_EQ(from, shown);  // the dialog starts from the swatch's colour
    return answer;
  });
  auto tint = [&] {
    ColourValue v;
    EXPECT_TRUE(ReadParameter(effect, "Tint", 0, &v, sizeof v));
    return v;
  };
  window->ShowPages(nullptr, 0);
  window->ShowPages(pages.get(), 2);
  QPushButton* swatch = Widget<QPushButton>(0x0202);
  ASSERT_NE(swatch, nullptr);
  swatch->click();
  EXPECT_EQ(tint(), (ColourValue{65280, 65280, 65280}));
  EXPECT_EQ(swatch->palette().color(QPalette::Button), QColor(255, 255, 255));
  app.Undo();
  EXPECT_EQ(tint(), start);
  app.Redo();
  EXPECT_EQ(tint(), (ColourValue{65280, 65280, 65280}));
  // A cancelled dialog changes nothing.
  answer = std::nullopt;
  shown = ColourFromPixel(255, 255, 255);
  const int posts = app.posts;
  swatch->click();
  EXPECT_EQ(app.posts, posts);
  SetSwatchChooser(nullptr);
  window->resize(360, 330);
  window->show();
  std::filesystem::create_directories(MQ_ARTIFACTS);
  EXPECT_TRUE(window->grab().toImage().save(
      QStringLiteral(MQ_ARTIFACTS "/controls-window-panel-colour.png")));
}

TEST_F(ControlsPages, ReadingAValueNeedsRoomForIt) {
  int32_t small = 0;
  char text[2];
  EXPECT_FALSE(ReadParameter(effect, "Amount", 0, text, sizeof text));
  EXPECT_TRUE(ReadParameter(effect, "Amount", 0, &small, sizeof small));
  EXPECT_FALSE(ReadParameter(effect, "Missing", 0, &small, sizeof small));
}

TEST_F(ControlsPages, TheWindowIsPictured) {
  At(0);
  Drag(0x0102, {64});
  window->show();
  std::filesystem::create_directories(MQ_ARTIFACTS);
  const QImage shot = window->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QStringLiteral(MQ_ARTIFACTS "/controls-window-panel.png")));
}

TEST(ControlsInstall, TheDirectorMakerServesOnlyTheControlsWindow) {
  App();
  auto maker = InstallControlsWindow();
  EXPECT_EQ(&Controls(), &TheControlsServices());
  EXPECT_EQ(maker(ToolWindow::Effects), nullptr);
  auto director = maker(ToolWindow::Controls);
  ASSERT_NE(director, nullptr);
  EXPECT_TRUE(director->IsAvailable());
  EXPECT_EQ(gControlsDirector, director.get());
  EXPECT_NE(TheControlsServices().Window(), nullptr);
  director.reset();
  EXPECT_EQ(gControlsDirector, nullptr);
  SetControlsServices(nullptr);
}

}  // namespace
