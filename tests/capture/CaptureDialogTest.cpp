// The capture dialog as a window, offscreen on the simulated deck: its
// buttons follow the deck, a capture from it puts a clip's movie in the
// capture folder, and a picture of it during a capture is kept in the
// build's artifacts folder.
#include <gtest/gtest.h>

#include "DVTestBench.h"
#include "capture/CCaptureDialogDV.h"
#include "dvlib/DeckControl.h"
#include "ui/testing/UiTestApp.h"
// Qt's keyword macros come after the DV library's headers.
#include <QDir>
#include <QPushButton>

TEST(CaptureDialog, CapturesFromTheDeckAndShowsItWhileCapturing) {
  ui::UiTestApp::Get();
  dvtest::Bench b;
  b.DeckWithTape(60).SetPosition(300);
  int polls = 0;
  CCaptureDialogDV* self = nullptr;
  QImage during;
  NLRecordDocDV::Services s;
  s.idle = [&] {
    b.Run(15);
    if (++polls == 30 && self) during = self->grab().toImage();
  };
  s.stopKey = [&] { return polls >= 60; };
  CCaptureDialogDV dialog(true, b.Path(""), s, nullptr);
  self = &dialog;
  ASSERT_EQ(dialog.CreateRecordDocument(), 0);
  dialog.resize(420, 480);
  dialog.show();
  using L = CCaptureDialogLogic;
  dialog.IdleUpdate();
  EXPECT_FALSE(dialog.Button(L::kCaptureRange)->isEnabled());
  ASSERT_EQ(dialog.Document()->Device().Transport(capture::kCmdPlay), 0);
  b.Run(1000);
  dialog.IdleUpdate();
  EXPECT_TRUE(dialog.Logic()->DeckConnected());
  ASSERT_TRUE(dialog.Button(L::kCaptureNow)->isEnabled());
  dialog.Button(L::kCaptureNow)->click();
  const NLCaptureResult& r = dialog.Logic()->LastCapture();
  EXPECT_EQ(r.error, 0);
  EXPECT_GT(r.frames, 20);
  EXPECT_FALSE(r.path.empty());
  EXPECT_FALSE(dialog.Document()->IsCaptureRunning());
  ASSERT_FALSE(during.isNull());
  ASSERT_TRUE(QDir().mkpath(MQ_ARTIFACT_DIR));
  EXPECT_TRUE(during.save(QString(MQ_ARTIFACT_DIR) + "/capture-dialog.png"));
}
