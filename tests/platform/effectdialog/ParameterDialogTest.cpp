// The effect settings dialog, built from real effects' descriptions and
// worked through scripted modal runs, offscreen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cstring>

#include "HostEffects.h"
#include "effectdialog/StandardParameterDialog.h"
#include "ui/CButton.h"
#include "ui/CDialog.h"
#include "ui/UiConstants.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

using movie::EffectValue;
using ui::ParameterDialogAction;

// Copies the bytes into a new handle and checks that they form an atom container. The caller owns
// the handle and must dispose of it.
Handle Container(const std::vector<uint8_t>& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  EXPECT_EQ(QTCheckAtomContainer(h), noErr);
  return h;
}

// Holds one effect with its description and settings. The application object is shared, so it is
// reset before and after each test. The handles are released in TearDown, after the dialogs local
// to the test body are gone.
class ParameterDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = &ui::UiTestApp::Get(testsupport::AppDir());
    app_->Reset();
    ASSERT_TRUE(app_->ResourcesLoaded());
  }
  void TearDown() override {
    // Failures gathered while a scripted modal run was under way come back from Reset and are
    // reported here, so they still fail the test.
    for (const std::string& f : app_->Reset()) ADD_FAILURE() << "script failure: " << f;
    EXPECT_EQ(app_->Runner().Remaining(), 0u);
    // The chooser is global; without this the lambda of one test would answer in the next.
    ui::SetColourChooser(nullptr);
    for (Handle h : handles_) DisposeHandle(h);
  }
  // The description of an effect and settings that name it (plus `more`).
  std::unique_ptr<ui::StandardParameterDialog> Make(
      uint32_t type, const std::function<void(mqsdk::Atom&)>& more = {}) {
    effect_ = type == mqfx::kCredits ? mqfx::MakeTitle(type) : mqfx::MakeHostEffect(type);
    mqsdk::Atom root;
    // This atom names the effect the settings belong to. Without `more` it is the only one, so
    // each parameter starts from its default.
    root.AddI32(kMQAtomWhat, 1, int32_t(type));
    if (more) more(root);
    description_ = Container(effect_->Description());
    settings_ = Container(mqsdk::WriteAtomContainer(root));
    handles_.push_back(description_);
    handles_.push_back(settings_);
    std::unique_ptr<ui::StandardParameterDialog> d;
    EXPECT_EQ(ui::StandardParameterDialog::Create(description_, settings_, &d), noErr);
    return d;
  }
  // What the effect itself reads from the settings now.
  mqsdk::EffectComponent& Prepared() {
    // The effect gets a raw pointer into the handle's block, which must not move while it is read.
    HLock(settings_);
    EXPECT_EQ(effect_->Prepare(reinterpret_cast<const uint8_t*>(*settings_),
                               size_t(GetHandleSize(settings_)), kMQEffectModeRender),
              0);
    HUnlock(settings_);
    return *effect_;
  }

  ui::UiTestApp* app_ = nullptr;
  std::unique_ptr<mqsdk::EffectComponent> effect_;
  Handle description_ = nullptr, settings_ = nullptr;
  std::vector<Handle> handles_;
};

TEST_F(ParameterDialogTest, ValuesStartFromSettingsAndFallBackToDefaults) {
  auto d = Make(mqfx::kEdgeWipe, [](mqsdk::Atom& r) {
    r.AddI32(mqfx::kDirectionAtom, 1, 2);
    r.AddI32(mqfx::kBorderAtom, 1, 999);  // past the maximum
  });
  ASSERT_TRUE(d);
  ASSERT_EQ(d->Description().parameters.size(), 3u);
  EXPECT_EQ(d->Description().parameters[0].items.size(), 4u);
  EXPECT_EQ(d->Values()[0].number, 2);
  EXPECT_EQ(d->Values()[1].number, 0) << "an unfit value reads as the default";
  EXPECT_EQ(d->Values()[2].colour.red, 65535);

  // A new effect's settings get every default without the dialog showing.
  Handle fresh = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&fresh), noErr);
  handles_.push_back(fresh);
  // Unlike the settings from Make, the fresh container starts empty, so the three atoms counted
  // below are the three parameters and nothing else.
  ASSERT_EQ(d->DoAction(ParameterDialogAction::kGetValues, fresh), noErr);
  EXPECT_EQ(QTCountChildrenOfType(fresh, kParentAtomIsContainer, 0), 3);
  EXPECT_EQ(movie::ReadEffectValues(d->Description(), fresh), d->Values());
  EXPECT_EQ(app_->Runner().Ran().size(), 0u);

  // Seven bytes cannot hold even one atom's four-byte size and four-byte type.
  Handle damaged = NewHandle(7);
  handles_.push_back(damaged);
  std::unique_ptr<ui::StandardParameterDialog> none;
  EXPECT_EQ(ui::StandardParameterDialog::Create(damaged, settings_, &none),
            invalidAtomContainerErr);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ParameterDialogTest, OkWritesTheEditedValuesAndCancelWritesNothing) {
  auto d = Make(mqfx::kEdgeWipe);
  // Stands in for the colour picker: it answers at once, and true means the colour was accepted.
  ui::SetColourChooser([](RGBColor* c) {
    *c = {0x1200, 0x3400, 0x5600};
    return true;
  });
  int changes = 0;
  // Makes one change to each of the three fields, which is why the cancelled run reports three
  // changes. Index 3 is the last of the four directions and reads back as kBottomToTop.
  auto edit = [&](CDialog& dlg) {
    EXPECT_EQ(dlg.GetTemplateId(), UINT(ui::kParameterDialogTemplate));
    static_cast<QComboBox*>(d->Field(0))->setCurrentIndex(3);
    static_cast<QSpinBox*>(d->Field(1))->setValue(12);
    static_cast<QPushButton*>(d->Field(2))->click();
    EXPECT_FALSE(dlg.GetDlgItem(ui::kPanelPopupItem)->GetSafeHwnd()->isVisible())
        << "one panel: no pop-up";
  };

  // The script must be queued before Run, which blocks until a button in the dialog ends it.
  app_->Runner().Add([&](CDialog& dlg) {
    edit(dlg);
    static_cast<CButton*>(dlg.GetDlgItem(IDCANCEL))->Click();
  });
  EXPECT_EQ(d->Run([&] { ++changes; }), IDCANCEL);
  EXPECT_EQ(changes, 3);
  // The settings still hold no border atom, so the effect falls back to its default of 0.
  EXPECT_EQ(Prepared().Number(mqfx::kBorderAtom), 0);
  EXPECT_EQ(d->Values()[1].number, 0) << "cancel restores the values";

  app_->Runner().Add([&](CDialog& dlg) {
    edit(dlg);
    static_cast<CButton*>(dlg.GetDlgItem(IDOK))->Click();
  });
  EXPECT_EQ(d->Run(), IDOK);
  // Reads the settings through the effect itself, so the dialog's atoms are proved to be in the
  // form the effect parses.
  mqsdk::EffectComponent& e = Prepared();
  EXPECT_EQ(e.Number(mqfx::kDirectionAtom), mqfx::kBottomToTop);
  EXPECT_EQ(e.Number(mqfx::kBorderAtom), 12);
  EXPECT_EQ(e.ColourOf(mqfx::kBorderColourAtom).green, 0x3400);
  EXPECT_EQ(d->Window(), nullptr);
}

TEST_F(ParameterDialogTest, PanelsSwitchWithThePopupAndTheAction) {
  auto d = Make(mqfx::kCredits);
  std::vector<std::string> panels;
  ASSERT_EQ(d->DoAction(ParameterDialogAction::kGetSubPanels, &panels), noErr);
  EXPECT_EQ(panels, (std::vector<std::string>{"Headings", "Names"}));
  // A Pascal string: the first byte is the length, 6. The literal is split because C is a hex
  // digit and would otherwise be taken into the escape.
  const unsigned char title[] =
      "\x06"
      "Credit";
  ASSERT_EQ(d->DoAction(ParameterDialogAction::kSetTitle, const_cast<unsigned char*>(title)),
            noErr);
  // There are two panels, so 0 and 1 are valid and 2 is the first index past them.
  int bad = 2;
  EXPECT_EQ(d->DoAction(ParameterDialogAction::kActivateSubPanel, &bad), paramErr);

  app_->Runner().Add([&](CDialog& dlg) {
    EXPECT_EQ(dlg.GetSafeHwnd()->windowTitle(), QStringLiteral("Credit"));
    auto* popup = dlg.GetDlgItem(ui::kPanelPopupItem)->GetSafeHwnd()->findChild<QComboBox*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(d->Field(0)->isVisible());
    EXPECT_FALSE(d->Field(2)->isVisible());
    popup->setCurrentIndex(1);
    EXPECT_FALSE(d->Field(0)->isVisible());
    EXPECT_TRUE(d->Field(2)->isVisible());
    // Switching by action must move the pop-up as well, or it would name a panel that is not
    // showing.
    int first = 0;
    EXPECT_EQ(d->DoAction(ParameterDialogAction::kActivateSubPanel, &first), noErr);
    EXPECT_EQ(popup->currentIndex(), 0);
    // Panel 0 is showing again, so this field is hidden; OK must save the values of hidden panels
    // too.
    static_cast<QPlainTextEdit*>(d->Field(2))->setPlainText("B. Person");
    static_cast<CButton*>(dlg.GetDlgItem(IDOK))->Click();
  });
  EXPECT_EQ(d->Run(), IDOK);
  EXPECT_EQ(Prepared().Text(mqfx::kNamesAtom), "B. Person");
}

}  // namespace
