#pragma once
// The program's start-up wiring. A lower layer that needs a service of a
// higher one declares a small seam (a hook table, an interface, a setter)
// and works with a harmless default until the seam is filled; this is where
// the program fills them all, those of the media engine, the shell and its
// windows included. A seam left at its default answers a numbered error or
// does nothing, so the start-up tests check that none is left so.

#include <string>

namespace montaq {

// Where effect plug-ins live under the program folder.
constexpr char kEffectModulesFolder[] = "Effects";

// The key, under the program's profile in the settings, whose string values
// named by drive letters ("C") give the folders that stand for those drives
// in media paths written on other systems.
constexpr char kDriveMapKey[] = "Drives";

// The folder the settings give a drive letter, or empty.
std::string MappedDrive(char drive);

// Installs every service the layers expect from above: the interchange
// functions the storage toolkit calls (media start-up included), the
// dialog layer's alert boxes for the failure routine, the abort keys of long
// operations, the dialogs that locate moved media and edit an effect's
// parameters, the movie layer's codec, compression and sound components, the
// live DV output behind the DV codec, the output module's host table and
// the loading of that module by each project document.
// Safe to call more than once.
void InstallServices();

// Makes every project document load the DV output module beside the
// program (part of InstallServices).
void InstallDVOutputLibraryLoader();

// Sends the audio monitor's sound to the desktop's sound server, when the
// machine has a sound device. Needs the application object.
void InstallDesktopAudio();

// Registers the effect plug-ins under kEffectModulesFolder of the program
// folder.
void RegisterEffectPlugins(const std::string& programFolder);

// Registers the effect modules shipped in the program folder: the host
// effects and the effect plug-ins under kEffectModulesFolder.
void RegisterEffectModules(const std::string& programFolder);

// The whole start of the program: the services, the sound sink (when the
// application runs), the effect modules of the program folder, the toolkit
// session with the project's private properties, then the program's
// resource library. Answers false when the session cannot start or the
// resources cannot be loaded, in which case nothing can be shown and the
// program must end.
bool StartUp();

// What the application object needs installed before it starts: every
// service above (InstallServices), the desktop's sound, the effect modules
// of the program folder, the shell's services to the model and the makers
// of the windows the shell reaches through its directors. The application
// object itself then loads the resources and begins the toolkit session.
void StartProgramServices();

// The shell's part of StartProgramServices: the model's shell services and
// the window makers (stubs for the windows not built yet).
void InstallShellServices();

}  // namespace montaq
