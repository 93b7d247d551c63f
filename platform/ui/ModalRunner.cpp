/*
 * Shows a dialog application-modal and blocks in a nested loop until the end hook fires or its
 * window is destroyed.
 */
#include "ui/ModalRunner.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include "ui/CDialog.h"

namespace ui {
namespace {
ModalRunner* g_runner = nullptr;
}

ModalRunner& CurrentModalRunner() {
  static QtModalRunner real;
  return g_runner != nullptr ? *g_runner : real;
}

void SetModalRunner(ModalRunner* runner) { g_runner = runner; }

int QtModalRunner::Run(CDialog& dialog) {
  QWidget* peer = dialog.GetSafeHwnd();
  if (peer == nullptr) return kDialogFailed;
  QEventLoop loop;
  QPointer<QWidget> guard(peer);
  dialog.SetModalEndHook([&loop] { loop.exit(0); });
  QObject::connect(peer, &QObject::destroyed, &loop, [&loop] { loop.exit(0); });
  peer->setWindowModality(Qt::ApplicationModal);
  peer->show();
  // Showing may already end the dialog, and an exit requested before exec is lost, so waiting then
  // would never return.
  if (!dialog.HasEnded() && !guard.isNull()) loop.exec(QEventLoop::DialogExec);
  dialog.SetModalEndHook({});
  return dialog.HasEnded() ? dialog.GetModalResult() : kDialogFailed;
}

}  // namespace ui
