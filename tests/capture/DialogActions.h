#pragma once
// What the capture dialogs' tests do to a window: press one of a dialog's
// buttons, keep a picture of a window among the build's artifacts.
#include <gtest/gtest.h>

#include "support/TestPaths.h"
#include "ui/CDialog.h"
#include "ui/UiConstants.h"
// Qt's keyword macros come last.
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace capturetest {

inline void Press(CDialog& d, int id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

inline void Save(CWnd& w, const char* name) {
  ASSERT_TRUE(QDir().mkpath(testsupport::ArtifactDir()));
  const QImage image = static_cast<QWidget*>(w.GetSafeHwnd())->grab().toImage();
  EXPECT_TRUE(image.save(QString(testsupport::ArtifactDir()) + "/" + name));
}

}  // namespace capturetest
