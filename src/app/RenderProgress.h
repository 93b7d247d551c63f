#pragma once
// The render's progress as the user sees it: the rendering dialog (its
// phase, its bar, the free disk space) for as long as a render runs. The
// render polls the abort keys itself between frames.
#include <memory>

class NLRenderHost;
class NLRenderProgress;

// A new rendering dialog, shown at the first phase.
std::unique_ptr<NLRenderProgress> NewRenderProgressDialog();

// The program's render host: the rendering dialog and a main window that
// is repainted when a render goes on after an abort question. Installed
// on the program's renderer at start-up.
NLRenderHost& ProgramRenderHost();
void InstallProgramRenderHost();
