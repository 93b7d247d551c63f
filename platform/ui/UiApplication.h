#pragma once
// The one Qt application of the process, and the pump: ways to let pending
// events through without a message loop.
namespace ui {

// Starts the Qt application (once; later calls do nothing). Fonts named by
// dialog templates are mapped to their metric-compatible free faces.
void StartApplication(int& argc, char** argv);
bool ApplicationStarted();

// Delivers every event that is pending now, then returns.
void PumpEvents();

// Installs the font substitutions the templates rely on ("Arial" and
// friends to Liberation faces).
void InstallFontSubstitutes();

}  // namespace ui
