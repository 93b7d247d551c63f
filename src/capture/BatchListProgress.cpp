/*
 * Passes an import's progress on to a movie progress procedure: the first report opens it, later
 * ones update it, and destruction closes it if an open was sent.
 */
#include "capture/BatchListProgress.h"

#include "app/toolkit/ProgressProcs.h"

namespace {
constexpr UINT kStrBatchListProgress = 24695;
}  // namespace

BatchListProgressDialog::BatchListProgressDialog()
    : proc_(std::make_unique<CQTProgressProc>(nullptr, kStrBatchListProgress, true)) {}

BatchListProgressDialog::~BatchListProgressDialog() {
  if (opened_) proc_->Progress(movieProgressClose, fixed1);
}

bool BatchListProgressDialog::Tell(double fraction) {
  if (!opened_) {
    // Set before the open is sent, so the destructor sends the close even when opening fails.
    opened_ = true;
    if (proc_->Progress(movieProgressOpen, 0) != noErr) return false;
  }
  // Fixed is 16.16, so a fraction of 0.5 is sent as 32768.
  return proc_->Progress(movieProgressUpdatePercent, Fixed(fraction * 65536.0)) == noErr;
}
