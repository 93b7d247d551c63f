#pragma once
// The windows of a project that the layers above the shell build, made known
// to the shell (a file of its own: the model's headers and the movie
// layer's do not mix).

namespace montaq {

// The project document with its project, sequencer and monitor windows, the
// controls and effects windows, capture from a deck, and the export of edit decision
// lists. Windows not built yet keep their stub directors, which keeps their
// commands disabled.
void InstallProgramWindows();

}  // namespace montaq
