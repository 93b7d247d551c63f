#pragma once
// The one Qt application of the process, and the pump: ways to let pending
// events through without a message loop.
#include <functional>

namespace ui {

// Starts the Qt application (once; later calls do nothing). Fonts named by
// dialog templates are mapped to their metric-compatible free faces.
void StartApplication(int& argc, char** argv);
bool ApplicationStarted();

// Delivers every event that is pending now, then returns.
void PumpEvents();
// Runs `work` on the interface thread at the event loop's next pass. Safe
// from any thread: this is how a lower layer with work arriving on other
// threads (device notices) wakes the loop. Without an application nothing
// runs the work, which is dropped.
void PostToInterfaceThread(std::function<void()> work);

// Installs the font substitutions the templates rely on ("Arial" and
// friends to Liberation faces).
void InstallFontSubstitutes();

}  // namespace ui
