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
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextBlock>

#include <cstdlib>
#include <array>
#include <filesystem>

#include "controls/ControlsWindow.h"
#include "controls/FilterPages.h"
#include "controls/InstallControls.h"
#include "controls/PickerLogic.h"
#include "controls/RichTextWidget.h"
#include "controls/Swatches.h"
#include "editing/NLEffectEditorAdapter.h"
#include "media/pixelservices/HostServiceTable.h"
#include "model/NLFilter.h"
#include "toolbox/ComponentRegistry.h"
#include "toolbox/ModuleLoader.h"
#include "model/NLParameter.h"
#include "toolbox/ModuleResources.h"
#include "support/TestPaths.h"

using namespace edittest;
using namespace controls;

namespace {

// The one application object of the test process, made on first use and never deleted.
// QApplication keeps a reference to argc and uses argv for its whole life, so both are static. The
// platform variable must be set before construction, and the last argument 0 leaves a value from
// the environment in force.
QApplication& App() {
  static int argc = 1;
  static char name[] = "controls_tests";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// An effect whose parameters belong to the controls of the panel module's two pages, with page 1
// shown in a window. Tests drive the widgets through Drag, Type, Mouse and Key, then read the
// stored parameters back instead of trusting what the widget shows. Undo and Redo change the
// stored values, so a test calls At again where it wants the widgets to follow.
class ControlsPages : public EditingTest {
 protected:
  void SetUp() override {
    App();
    Load("V: C100");
    SetEffectEditor(&adapter);
    SetSequencerServices(&sequencerServices);
    effect.EnsureMasterList();
    const int32_t amount = 10, count = 3, invert = 0;
    // 2.6 shows as "3" in the integer edit, which tells rounding from cutting off the fraction.
    const float softness = 0.5f, gain = 2.6f;
    // The third argument is the control's id: page number in the high byte, control number in the
    // low one. 0x0102 is control 2 of page 1 and 0x0205 is control 5 of page 2.
    effect.DefineParameter("Amount", kParamLong, 0x0102, &amount, nullptr);
    effect.DefineParameter("Softness", kParamFloat, 0x0105, &softness, nullptr);
    effect.DefineParameter("Count", kParamLong, 0x0108, &count, nullptr);
    // An integer edit over a float parameter.
    effect.DefineParameter("Gain", kParamFloat, 0x010A, &gain, nullptr);
    effect.DefineParameter("Invert", kParamBool, 0x010B, &invert, nullptr);
    // Three different channels, so a swapped pair would show in a comparison.
    const ColourValue tint{256, 512, 768};
    effect.DefineParameter("Tint", kParamColour, 0x0202, &tint, nullptr);
    const float angle = 45;
    effect.DefineParameter("Angle", kParamFloat, 0x010F, &angle, nullptr);
    const uint8_t latch = 0;
    effect.DefineParameter("Latch", kParamBool, 0x0111, &latch, nullptr);
    const ColourValue ends[2] = {{0, 0, 0}, {65280, 65280, 65280}};
    effect.DefineParameter("Ends", kParamDoubleColour, 0x0203, ends, nullptr);
    const int32_t opacities[2] = {255, 0};
    effect.DefineParameter("Opacities", kParamPoint, 0x0204, opacities, nullptr);
    char title[kParamTextSize] = "<s=36;a=c>Title";
    effect.DefineParameter("Title", kParamText, 0x0205, title, nullptr);
    module = toolbox::OpenModuleResources(testsupport::InBuild(MQ_PANEL));
    ASSERT_NE(module, nullptr);
    pages = FilterPageList::Make(effect, *module);
    ASSERT_NE(pages, nullptr);
    // Attribute 1 takes the address of a low and high pair, passed as an integer. The pair's
    // element type has to match the parameter: int32_t here, float for Softness below.
    const int32_t range[2] = {0, 100};
    pages->SetControlAttribute(0x0102, 1, reinterpret_cast<intptr_t>(range));
    pages->SetControlAttribute(0x0108, 1, reinterpret_cast<intptr_t>(range));
    // From 0 to 1 in hundredths makes ticks 0 to 100, so tick 75 stands for 0.75.
    const float unit[2] = {0, 1};
    pages->SetControlAttribute(0x0105, 1, reinterpret_cast<intptr_t>(unit));
    pages->SetControlAttribute(0x0105, 10, 1);  // hundredths
    window = std::make_unique<ControlsWindow>();
    window->resize(360, 330);
    window->ShowPages(pages.get(), 1);
    // The pages read the parameters first and the window then shows what they hold; the other way
    // round it would show the values from before.
    pages->LoadValues();
    window->Refresh();
  }
  // The window was given a plain pointer to the pages, so it goes first. The adapters are members
  // of this fixture, so the global pointers to them are cleared before it is destroyed.
  void TearDown() override {
    window.reset();
    pages.reset();
    SetEffectEditor(nullptr);
    SetSequencerServices(nullptr);
    EditingTest::TearDown();
  }
  template <typename T>
  T* Widget(int16_t id) {
    // The object name carries the id in decimal: 0x0102 is "control-258". The answer is null when
    // the shown page has no such control or it is of another class.
    return window->findChild<T*>(QStringLiteral("control-%1").arg(int(id)));
  }
  int32_t IntegerAt(const char* name, int32_t time) {
    // Starts at a value no test stores, so a failed read cannot pass for a real one.
    int32_t v = -1;
    EXPECT_TRUE(ReadParameter(effect, name, time, &v, sizeof v));
    return v;
  }
  // Moves the sequencer, then has pages and window read the parameters again for that time. Edits
  // made afterwards land at this time.
  void At(int32_t time) {
    sequencer->SetCurrentTime(time, 0);
    pages->LoadValues();
    window->Refresh();
  }
  void Drag(int16_t id, std::initializer_list<int> ticks) {
    QSlider* slider = Widget<QSlider>(id);
    ASSERT_NE(slider, nullptr);
    // Ticks set while the slider is down count as one drag, and letting go ends it. That is what
    // makes several ticks a single undo step.
    slider->setSliderDown(true);
    for (int t : ticks) slider->setSliderPosition(t);
    slider->setSliderDown(false);
  }
  void Type(int16_t id, const QString& text) {
    QLineEdit* edit = Widget<QLineEdit>(id);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // The first typed character replaces the old text instead of being added to it.
    edit->selectAll();
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(edit, &press);
    }
    // Return commits the text; the characters alone leave it in the edit.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
  }

  static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // Qt's buttons() gives the state after the event, so a release no longer holds the button.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // `at` may lie outside the widget. The global position is worked out from it, so a drag can
    // reach places elsewhere on the screen.
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }
  // A click shorter than the hold.
  static void Click(QWidget* w, QPoint at) {
    // Both events are delivered at once, with no event loop running between them, so no timer can
    // turn the click into a hold.
    Mouse(w, QEvent::MouseButtonPress, at);
    Mouse(w, QEvent::MouseButtonRelease, at);
  }
  static void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  }
  template <typename T>
  T Value(const char* name, int32_t time = 0) {
    // T must have the parameter's stored layout, such as an array of two ColourValue for "Ends",
    // since the read fills its bytes directly.
    T v{};
    EXPECT_TRUE(ReadParameter(effect, name, time, &v, sizeof v));
    return v;
  }

  NLEffectEditorAdapter adapter;
  NLSequencerServicesAdapter sequencerServices;
  NLFilter effect;
  // The pages were made from references to the effect and this module, so both are declared before
  // them and destroyed after them.
  std::unique_ptr<toolbox::ResourceModule> module;
  std::unique_ptr<FilterPageList> pages;
  std::unique_ptr<ControlsWindow> window;
};

TEST(ControlsModule, PagesFollowTheDialogsWithTheirCompanions) {
  App();
  auto module = toolbox::OpenModuleResources(testsupport::InBuild(MQ_PANEL));
  ASSERT_NE(module, nullptr);
  NLFilter effect;
  auto pages = FilterPageList::Make(effect, *module);
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->CountPages(), 2);
  // Summed over both pages, so a widget lost from either one or made twice changes the total.
  size_t kinds = 0;
  for (const FilterPage& page : pages->Pages()) kinds += page.widgets.size();
  EXPECT_EQ(kinds, 12u);  // every widget kind once
  // Label and readout are separate companions: a slider and a dial have both, an edit or a colour
  // swatch may have a label alone, and the check box has neither and an empty text.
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
  auto module = toolbox::OpenModuleResources(testsupport::InBuild(MQ_PROBE));
  ASSERT_NE(module, nullptr);
  NLFilter effect;
  auto pages = FilterPageList::Make(effect, *module);
  ASSERT_NE(pages, nullptr);
  // Dialog 1024 is page 1. The list ends at the gap, so 1026 is not taken for a second page.
  EXPECT_EQ(pages->CountPages(), 1);
  // Its "Stray" label has an id that does not follow the slider's.
  PageWidget* slider = pages->FindWidget(0x0102);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->label, "Amount");
  EXPECT_TRUE(slider->hasReadout);
}

TEST(ControlsModule, AnEffectOfTheModuleSetsUpItsWidgetsThroughTheHost) {
  App();
  // The registry is shared by the whole process; emptied here, it cannot hand over components that
  // another test registered.
  toolbox::ComponentRegistry::Instance().Reset();
  media::InstallHostServices();
  // Has to be in place before UpdatePlugin, during which the module sets up its widgets through
  // these services.
  SetControlsServices(&TheControlsServices());
  ASSERT_EQ(toolbox::RegisterModuleFile(testsupport::InBuild(MQ_PANEL)), 1);
  {
    // The block ends the effect's life, and that of its pages, before the services and the
    // registry are taken away below.
    NLOneInputFilter effect(nullptr, "Panel", 0);
    effect.UpdatePlugin(kUpdatePages | kUpdateDefine);
    // The effect hands out its pages as a more general type; the cast also proves that the
    // controls services made them.
    auto* pages = dynamic_cast<FilterPageList*>(effect.GetPages());
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(effect.GetPageCount(), 2);
    // The attributes the module set reached its widgets: a label by
    // control id, ranges by parameter name, hundredths on the float slider.
    EXPECT_EQ(pages->FindWidget(0x0102)->label, "Strength");
    // The range the module gave by parameter name arrives as the slider's last tick, 100.
    EXPECT_EQ(pages->FindWidget(0x0102)->slider->MaximumTick(), 100);
    EXPECT_EQ(pages->FindWidget(0x0105)->slider->MaximumTick(), 100);
    EXPECT_EQ(pages->FindWidget(0x0105)->slider->TicksPerUnit(), 100);
    pages->LoadValues();
    EXPECT_EQ(pages->ShownInteger(0x0102), 10);
    EXPECT_EQ(pages->FindWidget(0x010A)->readout, "3");
  }
  // Puts the shared state back, so later tests do not find these services or the module.
  SetControlsServices(nullptr);
  toolbox::ComponentRegistry::Instance().Reset();
}

TEST_F(ControlsPages, ASliderDragIsOneUndoableStepAtTheCurrentTime) {
  At(0);
  // Undo below must go from 42 straight to 10. Stopping at 35 or 20 would mean that each tick had
  // become its own step.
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
  // The old "3" is selected when typing starts, so the result is 57 and not 357.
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
  // Adds a second key frame at 50; the drag at time 0 replaced the value already there, so the
  // list holds two.
  Drag(0x0102, {80});
  EXPECT_EQ(IntegerAt("Amount", 0), 20);
  EXPECT_EQ(IntegerAt("Amount", 50), 80);
  EXPECT_EQ(effect.FindListByName("Amount")->Count(), 2);
  app.Undo();
  EXPECT_EQ(effect.FindListByName("Amount")->Count(), 1);
  // With the key at 50 gone, the one at 0 holds from there on, so time 50 reads 20 and not the
  // default 10.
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
  // The click must close the group left open above and make its own step; otherwise Undo would
  // have no separate tick to take back.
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
  // Handed to the pick as its starting bytes, which are what a cancelled pick puts back.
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
    // Finish answers whether the pick was kept. False here goes with the old tint restored and the
    // group closed.
    EXPECT_FALSE(pick.Finish(false));
  }
  EXPECT_FALSE(editor->IsGroupOpen());
  EXPECT_EQ(tint(), start);
  Drag(0x0102, {33});
  EXPECT_EQ(IntegerAt("Amount", 0), 33);
  // One Undo takes back the drag and leaves the tint alone, which shows that the cancelled pick
  // left no step on the stack.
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
  // Undoing the accepted pick leaves the slider's 33, so the two edits were not joined.
  EXPECT_EQ(IntegerAt("Amount", 0), 33);
}

TEST_F(ControlsPages, AClickedSwatchCommitsTheChosenColourAsOneStep) {
  At(0);
  const ColourValue start{256, 512, 768};
  // `answer` and `shown` are captured by reference, so the test can change what the dialog returns
  // and which colour it should start from without setting a new chooser.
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
  SwatchWidget* swatch = Widget<SwatchWidget>(0x0202);
  ASSERT_NE(swatch, nullptr);
  Click(swatch, QPoint(5, 5));
  EXPECT_EQ(tint(), (ColourValue{65280, 65280, 65280}));
  // Checks the painted swatch as well as the parameter: 65280 is 255 times 256 and is drawn as
  // 255.
  EXPECT_EQ(swatch->grab().toImage().pixelColor(10, 10), QColor(255, 255, 255));
  app.Undo();
  EXPECT_EQ(tint(), start);
  app.Redo();
  EXPECT_EQ(tint(), (ColourValue{65280, 65280, 65280}));
  // A cancelled dialog changes nothing.
  answer = std::nullopt;
  // The swatch is white after the Redo, so the next dialog must start from white.
  shown = ColourFromPixel(255, 255, 255);
  const int posts = app.posts;
  Click(swatch, QPoint(5, 5));
  // Not even a null task is posted, unlike a cancelled screen pick, because the dialog answers
  // before any edit begins.
  EXPECT_EQ(app.posts, posts);
  // The chooser refers to locals of this test and must not outlive them.
  SetSwatchChooser(nullptr);
  window->resize(360, 330);
  window->show();
  // QImage's save does not make missing folders, so the directory has to exist first.
  std::filesystem::create_directories(testsupport::InSource(MQ_ARTIFACTS));
  EXPECT_TRUE(window->grab().toImage().save(QString::fromStdString(
      testsupport::InSource(MQ_ARTIFACTS "/controls-window-panel-colour.png"))));
}

TEST_F(ControlsPages, HoldingASwatchPicksFromTheScreenAsOneStep) {
  At(0);
  window->ShowPages(nullptr, 0);
  window->ShowPages(pages.get(), 2);
  const ColourValue start{256, 512, 768}, white = ColourFromPixel(255, 255, 255);
  QColor screen(255, 255, 255);
  // The reader stands in for the real screen and returns `screen` by reference, so each case
  // decides which colour lies under the pointer.
  SetScreenPixelReader([&](const QPoint&) { return screen; });
  SetSwatchChooser([](const ColourValue&) -> std::optional<ColourValue> {
    ADD_FAILURE() << "a hold is not a click";
    return std::nullopt;
  });
  SwatchWidget* swatch = Widget<SwatchWidget>(0x0202);
  ASSERT_NE(swatch, nullptr);
  struct Case {
    const char* how;
    QColor pixel;
    bool accept;
    ColourValue after;
  } cases[] = {{"accepted", QColor(255, 255, 255), true, white},
               {"escaped", QColor(0, 255, 0), false, white},
               {"the same colour", QColor(255, 255, 255), true, white}};
  // The first case goes from the start colour to white. "escaped" and "the same colour" both end
  // at the white they began with, so they expect one post and skip the Undo and Redo.
  ColourValue before = start;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const int posts = app.posts;
    Mouse(swatch, QEvent::MouseButtonPress, QPoint(5, 5));
    // Calls the timer's handler directly, so the test does not have to wait out the hold.
    swatch->OnHoldTimer();  // still held after the wait: the eyedropper
    PopupPicker* picker = swatch->Picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->size(), QSize(146, 159));
    // Set before the move, since the move is what reads the pixel.
    screen = c.pixel;
    Mouse(swatch, QEvent::MouseMove, QPoint(300, 200));  // anywhere on the screen
    // The parameter follows the pointer while the button is still down, even in the case that is
    // escaped afterwards.
    EXPECT_EQ(Value<ColourValue>("Tint"), ColourFromPixel(uint8_t(c.pixel.red()),
                                                         uint8_t(c.pixel.green()),
                                                         uint8_t(c.pixel.blue())));
    if (std::string(c.how) == "accepted") {
      std::filesystem::create_directories(testsupport::InSource(MQ_ARTIFACTS));
      EXPECT_TRUE(picker->grab().toImage().save(
          QString::fromStdString(testsupport::InSource(MQ_ARTIFACTS "/controls-eyedropper.png"))));
    }
    if (c.accept)
      Mouse(swatch, QEvent::MouseButtonRelease, QPoint(300, 200));
    else
      Key(picker, Qt::Key_Escape);
    // Accepted or escaped, the picker is gone, so `picker` must not be used from here on.
    EXPECT_EQ(swatch->Picker(), nullptr);
    EXPECT_FALSE(editor->IsGroupOpen());
    EXPECT_EQ(Value<ColourValue>("Tint"), c.after);
    // Only a changed colour is a step: the null task and the pick.
    EXPECT_EQ(app.posts, posts + (c.after == before ? 1 : 2));
    if (c.after != before) {
      app.Undo();
      EXPECT_EQ(Value<ColourValue>("Tint"), before);
      app.Redo();
      EXPECT_EQ(Value<ColourValue>("Tint"), c.after);
    }
    before = c.after;
  }
  SetScreenPixelReader(nullptr);
  // Both callbacks are global; the reader refers to a local of this test.
  SetSwatchChooser(nullptr);
}

TEST_F(ControlsPages, DualSwatchesPickByAreaAndTheOpacityScaleFollowsThePointer) {
  At(0);
  window->ShowPages(nullptr, 0);
  window->ShowPages(pages.get(), 2);
  using Pair = std::array<ColourValue, 2>;
  const ColourValue black{}, white = ColourFromPixel(255, 255, 255),
                    red = ColourFromPixel(255, 0, 0);
  SetSwatchChooser([&](const ColourValue&) { return std::optional<ColourValue>(red); });
  SwatchWidget* ends = Widget<SwatchWidget>(0x0203);
  ASSERT_NE(ends, nullptr);
  ASSERT_EQ(ends->size(), QSize(32, 32));
  // Two squares overlap in the 32 by 32 widget, leaving corners that belong to neither. The point
  // picked decides which colours change: the first, the second or, in the overlap, both.
  Click(ends, QPoint(26, 2));  // an uncovered corner: nothing
  EXPECT_EQ(Value<Pair>("Ends"), (Pair{black, white}));
  Click(ends, QPoint(15, 20));  // the middle: both
  EXPECT_EQ(Value<Pair>("Ends"), (Pair{red, red}));
  app.Undo();
  // Undo changed the stored pair, so the swatch reads it again before the next click.
  At(0);
  Click(ends, QPoint(28, 28));  // the second
  EXPECT_EQ(Value<Pair>("Ends"), (Pair{black, red}));
  app.Undo();
  EXPECT_EQ(Value<Pair>("Ends"), (Pair{black, white}));
  SetSwatchChooser(nullptr);

  using Opacities = std::array<int32_t, 2>;
  SwatchWidget* opacity = Widget<SwatchWidget>(0x0204);
  ASSERT_NE(opacity, nullptr);
  // The opacity scale opens on the press itself, so no hold timer is fired here.
  Mouse(opacity, QEvent::MouseButtonPress, QPoint(2, 2));  // the first, at once
  PopupPicker* picker = opacity->Picker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->size(), QSize(60, 269));
  const QPoint origin = picker->mapToGlobal(QPoint(0, 0));
  Mouse(opacity, QEvent::MouseMove, picker->mapFromGlobal(origin) + QPoint(-20, 100));
  EXPECT_EQ(Value<Opacities>("Opacities"), (Opacities{255, 0})) << "not entered yet";
  auto moveTo = [&](QPoint inPicker) {
    // The swatch goes on receiving the mouse while its picker is open, so a point in the picker is
    // turned into the swatch's coordinates by way of the screen.
    Mouse(opacity, QEvent::MouseMove, opacity->mapFromGlobal(picker->mapToGlobal(inPicker)));
  };
  moveTo(QPoint(10, 131));
  // The expected values fit 259 minus y: 131 gives 128 and 200, further down, gives 59.
  EXPECT_EQ(Value<Opacities>("Opacities"), (Opacities{128, 0}));
  std::filesystem::create_directories(testsupport::InSource(MQ_ARTIFACTS));
  EXPECT_TRUE(picker->grab().toImage().save(
      QString::fromStdString(testsupport::InSource(MQ_ARTIFACTS "/controls-opacity-scale.png"))));
  moveTo(QPoint(50, 10));  // the right half: the value on entering
  // The left half would give 249 at this height; the right half returns to the 255 held when the
  // pointer came in.
  EXPECT_EQ(Value<Opacities>("Opacities"), (Opacities{255, 0}));
  moveTo(QPoint(10, 200));
  // The release lies outside the scale, yet 59 stays: the last move decides the value, not where
  // the button is let go.
  Mouse(opacity, QEvent::MouseButtonRelease, QPoint(2, 2));
  EXPECT_EQ(Value<Opacities>("Opacities"), (Opacities{59, 0}));
  EXPECT_FALSE(editor->IsGroupOpen());
  // Goes from 59 back to 255 at once; the values passed on the way are not steps.
  app.Undo();
  EXPECT_EQ(Value<Opacities>("Opacities"), (Opacities{255, 0}));
  window->resize(360, 330);
  window->show();
  EXPECT_TRUE(window->grab().toImage().save(QString::fromStdString(
      testsupport::InSource(MQ_ARTIFACTS "/controls-window-panel-swatches.png"))));
}

TEST_F(ControlsPages, TheDialFollowsThePointerAndTheBitmapButtonLatches) {
  At(0);
  DialWidget* dial = Widget<DialWidget>(0x010F);
  ASSERT_NE(dial, nullptr);
  // Offsets from here give the angle. Screen y grows downwards, so (0, -10) is straight up; (10,
  // 0) is 0 degrees and (-10, 0) is 180.
  const QPoint centre(dial->width() / 2, dial->height() / 2);
  EXPECT_EQ(dial->Angle(), 45);
  // Straight up, then left: 180 degrees as one step.
  Mouse(dial, QEvent::MouseButtonPress, centre + QPoint(0, -10));
  Mouse(dial, QEvent::MouseMove, centre + QPoint(-10, 0));
  EXPECT_EQ(Value<float>("Angle"), 180.f);
  Mouse(dial, QEvent::MouseButtonRelease, centre + QPoint(-10, 0));
  EXPECT_FALSE(editor->IsGroupOpen());
  EXPECT_EQ(Value<float>("Angle"), 180.f);
  EXPECT_EQ(pages->FindWidget(0x010F)->readout, "180.00");
  app.Undo();
  EXPECT_EQ(Value<float>("Angle"), 45.f);
  // Back to 180, so the Escape below has to return to the angle at the press and not to the
  // default 45.
  app.Redo();
  // Escape puts the angle back and leaves no step.
  const int posts = app.posts;
  Mouse(dial, QEvent::MouseButtonPress, centre + QPoint(10, 0));
  EXPECT_EQ(Value<float>("Angle"), 0.f);
  Key(dial, Qt::Key_Escape);
  EXPECT_EQ(Value<float>("Angle"), 180.f);
  EXPECT_FALSE(editor->IsGroupOpen());
  EXPECT_EQ(app.posts, posts + 1);  // the null task only

  auto* latch = Widget<QPushButton>(0x0111);
  ASSERT_NE(latch, nullptr);
  latch->click();
  EXPECT_EQ(Value<uint8_t>("Latch"), 1);
  EXPECT_TRUE(latch->isChecked());
  app.Undo();
  EXPECT_EQ(Value<uint8_t>("Latch"), 0);
  // The button shows the undone value once the page has been read again.
  At(0);
  EXPECT_FALSE(latch->isChecked());
}

TEST_F(ControlsPages, TypedReadoutsApplyOnEnterAsOneStep) {
  At(0);
  // Readouts are found by their item number in the dialog, not by a control id.
  auto readoutOf = [&](int item) {
    return window->findChild<QLineEdit*>(QStringLiteral("item-%1").arg(item));
  };
  // Captured by reference, so `type` works on the readout assigned last. It must be set before the
  // first call.
  QLineEdit* readout = nullptr;
  auto type = [&](const QString& text) {
    readout->setFocus();
    readout->selectAll();
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(readout, &press);
    }
    Key(readout, Qt::Key_Return);
  };
  // The slider's: the slider moves, the value is kept to its range.
  readout = readoutOf(3);
  ASSERT_NE(readout, nullptr);
  EXPECT_EQ(readout->text(), "10");
  type("64");
  EXPECT_EQ(IntegerAt("Amount", 0), 64);
  EXPECT_EQ(Widget<QSlider>(0x0102)->value(), 64);
  app.Undo();
  EXPECT_EQ(IntegerAt("Amount", 0), 10);
  app.Redo();
  type("500");
  // 500 is cut to the top of the range given in SetUp, and the readout shows the value kept, not
  // the one typed.
  EXPECT_EQ(IntegerAt("Amount", 0), 100);
  EXPECT_EQ(readout->text(), "100");

  // The dial's: letters never go in; Enter applies the angle as one step.
  readout = readoutOf(16);
  ASSERT_NE(readout, nullptr);
  EXPECT_EQ(readout->text(), "45.00");
  // The x is refused as it is typed and the rest goes in, leaving "-12.5".
  type("-1x2.5");
  EXPECT_EQ(Value<float>("Angle"), -12.5f);
  EXPECT_EQ(readout->text(), "-12.50");
  EXPECT_EQ(Widget<DialWidget>(0x010F)->Angle(), -12.5f);
  EXPECT_FALSE(editor->IsGroupOpen());
  app.Undo();
  EXPECT_EQ(Value<float>("Angle"), 45.f);
  app.Redo();
  EXPECT_EQ(Value<float>("Angle"), -12.5f);
  // Text that is no number leaves the angle and shows it again; a huge one
  // stops at the dial's limit.
  for (const QString& bad : {QStringLiteral("."), QStringLiteral("-")}) {
    type(bad);
    EXPECT_EQ(Value<float>("Angle"), -12.5f) << bad.toStdString();
    EXPECT_EQ(readout->text(), "-12.50") << bad.toStdString();
  }
  type("99999999999");
  // 99999999999 is beyond the limit of 1e9, which a float holds exactly, so plain equality works.
  EXPECT_EQ(Value<float>("Angle"), 1e9f);
  // Typed and left without Enter: leaving the page commits it.
  readout->setFocus();
  readout->selectAll();
  QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
  QApplication::sendEvent(readout, &seven);
  // Does what Return would have done for text still standing in an edit.
  window->CommitTyped();
  EXPECT_EQ(Value<float>("Angle"), 7.f);
}

TEST_F(ControlsPages, ATypedTitleKeepsItsFormatAndIsOneStep) {
  At(0);
  window->ShowPages(nullptr, 0);
  window->ShowPages(pages.get(), 2);
  auto title = [&] {
    // The buffer has the parameter's full size, because a read into a smaller one is refused.
    char text[kParamTextSize] = {};
    EXPECT_TRUE(ReadParameter(effect, "Title", 0, text, sizeof text));
    return std::string(text);
  };
  RichTextWidget* edit = Widget<RichTextWidget>(0x0205);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->toPlainText(), "Title");
  // The "a=c" of the stored format shows up as centring, while its markup stays out of the plain
  // text.
  EXPECT_EQ(edit->document()->begin().blockFormat().alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_FALSE(edit->IsWaiting()) << "showing the stored text is not typing";
  edit->setFocus();
  edit->moveCursor(QTextCursor::End);
  // Time is passed to Tick by hand, counted from the widget's own clock, so the test can jump over
  // the quiet spell instead of sleeping.
  const uint32_t start = edit->Now();
  for (QChar c : QStringLiteral("s!")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
  }
  EXPECT_TRUE(edit->IsWaiting());
  const int posts = app.posts;
  edit->Tick(start + 100);  // still typing
  EXPECT_EQ(app.posts, posts);
  edit->Tick(start + 1000);  // a quiet spell: one step
  EXPECT_FALSE(edit->IsWaiting());
  // The format in front survives although the edit never showed it; the text behind it is what
  // changed.
  EXPECT_EQ(title(), "<s=36;a=c>Titles!");
  // Two posts for the two characters together, the null task and the edit; a step for each
  // character would post more.
  EXPECT_EQ(app.posts, posts + 2);
  app.Undo();
  EXPECT_EQ(title(), "<s=36;a=c>Title");
  At(0);
  EXPECT_EQ(edit->toPlainText(), "Title");
  app.Redo();
  At(0);
  EXPECT_EQ(edit->toPlainText(), "Titles!");
  // Typing left waiting is committed when the page is left.
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("?"));
  QApplication::sendEvent(edit, &press);
  // No Tick comes before this, so the "?" is still waiting and is committed by the call itself.
  window->CommitTyped();
  EXPECT_EQ(title(), "<s=36;a=c>Titles!?");
  window->resize(360, 330);
  window->show();
  std::filesystem::create_directories(testsupport::InSource(MQ_ARTIFACTS));
  EXPECT_TRUE(window->grab().toImage().save(QString::fromStdString(
      testsupport::InSource(MQ_ARTIFACTS "/controls-window-panel-title.png"))));
}

TEST_F(ControlsPages, ReadingAValueNeedsRoomForIt) {
  int32_t small = 0;
  // Two bytes cannot hold the four of an int32_t, so the read is refused rather than cut short.
  char text[2];
  EXPECT_FALSE(ReadParameter(effect, "Amount", 0, text, sizeof text));
  EXPECT_TRUE(ReadParameter(effect, "Amount", 0, &small, sizeof small));
  EXPECT_FALSE(ReadParameter(effect, "Missing", 0, &small, sizeof small));
}

TEST_F(ControlsPages, TheWindowIsPictured) {
  At(0);
  Drag(0x0102, {64});
  window->show();
  std::filesystem::create_directories(testsupport::InSource(MQ_ARTIFACTS));
  const QImage shot = window->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(
      QString::fromStdString(testsupport::InSource(MQ_ARTIFACTS "/controls-window-panel.png"))));
}

TEST(ControlsInstall, TheDirectorMakerServesOnlyTheControlsWindow) {
  App();
  // Installing sets the global controls services as well as answering the maker, which is why they
  // are checked before any window is made.
  auto maker = InstallControlsWindow();
  EXPECT_EQ(&Controls(), &TheControlsServices());
  // The maker answers null for a kind it does not serve, so its caller has to check the result.
  EXPECT_EQ(maker(ToolWindow::Effects), nullptr);
  auto director = maker(ToolWindow::Controls);
  ASSERT_NE(director, nullptr);
  EXPECT_TRUE(director->IsAvailable());
  EXPECT_EQ(gControlsDirector, director.get());
  EXPECT_NE(TheControlsServices().Window(), nullptr);
  // The global is a plain pointer to the director; destroying the director must clear it, or later
  // users would reach a dead object.
  director.reset();
  EXPECT_EQ(gControlsDirector, nullptr);
  SetControlsServices(nullptr);
}

}  // namespace
