#pragma once
// The render's progress as the user sees it: the rendering dialog (its
// phase, its bar, the free disk space) for as long as a render runs. The
// render polls the abort keys itself between frames.
#include <memory>
#include <string>
#include <vector>

class NLRenderHost;
class NLRenderProgress;

// A new rendering dialog, shown at the first phase.
std::unique_ptr<NLRenderProgress> NewRenderProgressDialog();

// The program's render host: the rendering dialog, a main window that is
// repainted when a render goes on after an abort question, and the report
// of the damaged frames a render concealed. Installed on the program's
// renderer at start-up.
NLRenderHost& ProgramRenderHost();
void InstallProgramRenderHost();

// What the user is told at the end of a render that concealed damaged
// source frames, each named as "frame 52 of Clip.mov".
std::string ConcealedFramesReport(const std::vector<std::string>& frames);
