#pragma once
// What the composition model asks of the application shell: strings of the
// resource library, yes/no questions, the Shift key and a repaint of the
// main window. The program installs these at start-up (SetShellServices).
// (Kept free of the model's headers, so the composition root can include it
// beside the movie layer's.)
class NLShellServices;

// The shell's services; one object for the life of the process.
NLShellServices& ProgramShellServices();
// Makes the model reach the shell through ProgramShellServices.
void InstallProgramShellServices();
