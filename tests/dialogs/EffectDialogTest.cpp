// The effects' parameter dialog as the model drives it: the standard
// parameter dialog, run offscreen.
//
// The model's test support comes before any Qt header, whose keyword macros
// would clash with its names.
#include "EffectTestSupport.h"

#include <QSpinBox>

#include "dialogs/StandardEffectDialog.h"
#include "model/ModelErrors.h"
#include "movie/EffectSequence.h"
#include "ui/CButton.h"
#include "ui/CDialog.h"
#include "ui/UiConstants.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

using namespace modeltest;

namespace {

constexpr uint32_t kBlur = FOUR_CHAR("blur");

class QTEffects : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    // The effects must be registered before a test makes one by its code. The count guards against
    // one failing to load unnoticed.
    ASSERT_EQ(movie::RegisterHostEffects(testsupport::AppDir()), 12);
    SetEffectSettingsDialogMaker(&StandardEffectDialog::Make);
  }
  void TearDown() override {
    // The maker is global, so it is emptied here, before the base's cleanup, and does not reach
    // later tests.
    SetEffectSettingsDialogMaker({});
    EffectTest::TearDown();
  }
};

TEST_F(QTEffects, OnlyOkWritesTheDialogsValuesIntoTheSettings) {
  ui::UiTestApp& app = ui::UiTestApp::Get(testsupport::AppDir());
  app.Reset();
  ASSERT_TRUE(app.ResourcesLoaded());
  QTEffect blur(kBlur, 1);
  World source(8, 4, 0xFF808080u), dest(8, 4);
  // Copies the settings out of their handle, reading the handle afresh on each call, so a snapshot
  // stays the same when the dialog changes them.
  auto bytes = [&] {
    return std::vector<uint8_t>(*blur.GetSettings(),
                                *blur.GetSettings() + GetHandleSize(blur.GetSettings()));
  };
  const std::vector<uint8_t> before = bytes();
  int shown = 0;
  // Running without a dialog created first must fail with its own code, and no script is queued as
  // nothing is shown.
  EXPECT_EQ(ErrorOf([&] { blur.RunDialog(source.Map(), nullptr, dest.Map(), 0, 1, {}); }),
            kErrEffectNoDialog);
  // Cancel comes first, while the settings must still equal the snapshot. Both rounds make the
  // same edits, so only the button can account for the different outcome.
  for (int button : {IDCANCEL, IDOK}) {
    blur.CreateDialog("Blur");
    app.Runner().Add([&](CDialog& dialog) {
      for (QSpinBox* box : dialog.GetSafeHwnd()->findChildren<QSpinBox*>())
        box->setValue(box->value() + 3);
      static_cast<CButton*>(dialog.GetDlgItem(button))->Click();
    });
    bool confirmed = blur.RunDialog(source.Map(), nullptr, dest.Map(), 0, 1, [&] { ++shown; });
    blur.DismissDialog();
    EXPECT_EQ(confirmed, button == IDOK);
    if (button == IDCANCEL)
      EXPECT_EQ(bytes(), before);
    else
      EXPECT_NE(bytes(), before);
  }
  EXPECT_GT(shown, 2);  // a preview each time the values change
  for (const std::string& failure : app.Reset()) ADD_FAILURE() << failure;
}

}  // namespace
