#include "app/DVDriver.h"

#include <string>

#include "dialogs/DialogLayer.h"
#include "dv/DVFW.h"
#include "foundation/AppStrings.h"
#include "ui/Cursors.h"

bool gDVDriverHeld = false;

namespace {
DVOutputHooks g_hooks;
DVDriverCalls g_calls = DVDriverCalls::Real();
}  // namespace

void SetDVOutputHooks(DVOutputHooks hooks) { g_hooks = std::move(hooks); }
const DVOutputHooks& GetDVOutputHooks() { return g_hooks; }

DVDriverCalls DVDriverCalls::Real() {
  DVDriverCalls c;
  // The driver stand-in starts without a status word of its own.
  c.start = [](long* status) {
    *status = 0;
    return int(InitDVFWDriver());
  };
  c.stop = [] { TerminateDVFWDriver(); };
  return c;
}

void SetDVDriverCalls(DVDriverCalls calls) {
  g_calls = calls.start ? std::move(calls) : DVDriverCalls::Real();
}

void GiveBackDVDriver() {
  if (!gDVDriverHeld) return;
  g_calls.stop();
  gDVDriverHeld = false;
}

int TakeDVDriver() {
  CWaitCursor wait;
  long status = 0;
  const int error = g_calls.start(&status);
  if (error == 0 && status == 0) return 0;
  if (error == 0) {
    ShowErrorBoxId(0, kStrDriverStatus, status, 1, 0);
  } else if (error == kDVFWNotInstalled) {
    ShowErrorBoxId(0, kStrDriverMissing, 0, 1, 0);
  } else {
    const std::string text = LoadAppString(kStrDriverFailed) + " " + std::to_string(error);
    ShowErrorBox(text.c_str(), 0, 1, 0);
  }
  return 2;
}

int CPrintToVideo::Run(const std::function<long()>& playback) {
  if (g_hooks.postNullTask) g_hooks.postNullTask();
  bool taken = false;
  if (!gDVDriverHeld) {
    if (TakeDVDriver() != 0) {
      g_calls.stop();
      return 2;
    }
    gDVDriverHeld = true;
    taken = true;
  } else if (g_hooks.stop) {
    g_hooks.stop(false);
  }
  // The deck and the project's live output must come back whatever the
  // playback does: a driver left held or an output left stopped would
  // outlive this command.
  auto restore = [&] {
    if (taken) {
      GiveBackDVDriver();
    } else if (g_hooks.start) {
      g_hooks.start(true);
    }
  };
  try {
    lastResult_ = playback ? playback() : 0;
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return 0;
}
