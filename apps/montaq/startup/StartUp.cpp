#include "startup/StartUp.h"

#include <QCoreApplication>

#include <cctype>

#include "app/CShellServices.h"
#include "app/ShellDirectors.h"
#include "app/RenderProgress.h"
#include "startup/ProgramWindows.h"
#include "dv/DVFW.h"
#include "dv/DVOutModule.h"
#include "dv/DVOutput.h"
#include "dv/DVPlayback.h"
#include "dialogs/DialogLayer.h"
#include "dialogs/StandardEffectDialog.h"
#include "dvlib/DesktopAudioOut.h"
#include "editing/EditingSeams.h"
#include "foundation/MediaFileFinder.h"
#include "foundation/Preferences.h"
#include "foundation/Utilities.h"
#include "interchange/OMCompBuild.h"
#include "media/MediaSeams.h"
#include "model/PrivateProperties.h"
#include "model/QTEffect.h"
#include "storage/compat/OMCompat.h"
#include "interchange/OMMedia.h"
#include "interchange/OMMediaMobs.h"
#include "movie/CompressionComponent.h"
#include "movie/EffectSequence.h"
#include "system/Clock.h"
#include "system/ProgramFolder.h"
#include "system/SettingsStore.h"
#include "toolbox/ModuleLoader.h"
#include "toolbox/ResourceModule.h"
#include "ui/AbortKeyPoll.h"
#include "ui/UiApplication.h"

namespace montaq {

std::string MappedDrive(char drive) {
  sys::SettingsKey key;
  const std::string path =
      PreferenceRegistryKey() + "\\" + PreferenceProfileName() + "\\" + kDriveMapKey;
  if (sys::OpenSettingsKey(path, &key) != 0) return {};
  std::string folder;
  const char name[2] = {char(std::toupper(static_cast<unsigned char>(drive))), 0};
  if (key.GetString(name, &folder) != 0) return {};
  return folder;
}

void InstallServices() {
  // Storage reaches datakinds, the mob cache, media streams and the media
  // layer's start through the toolkit's hook table.
  omfmInstallToolkitHooks();
  // New mob ids take their seconds from the program's clock, like every
  // other date the program writes.
  omfx::SetCalendarClock([] { return omfInt64(sys::CurrentClock()->WallSeconds()); });
  // Media that other systems' projects name by a drive letter are found
  // through the folders the user's settings give those drives.
  omfx::SetDriveMap(MappedDrive);
  // Failures show real alert boxes instead of lines on stderr.
  InstallDialogAlertSink();
  // Long operations stop on the abort keys; media that moved are located by
  // asking with the program's dialogs; effects show their parameters in the
  // standard parameter dialog.
  SetUserAbortPoll(&ui::AbortKeyPoll::Check);
  SetMediaFilePrompter(&DialogMediaFilePrompter());
  SetEffectSettingsDialogMaker(&StandardEffectDialog::Make);
  // Image codecs, the standard compression component, DV codecs and the
  // sound importer and exporter, found through the component registry.
  movie::RegisterCodecComponents();
  // Print to tape: the playback component, stopped by the abort key.
  dv::RegisterDVComponents();
  dv::SetDVPrintAbortPoll(&ui::AbortKeyPoll::Check);
  // Live DV output: the DV codec presents its frames to the output service,
  // and the run-time output module reaches the same service through its
  // host table when the engine loads it.
  static dv::DVOutputService dvOutput;
  movie::SetDVOutputPort(&dvOutput);
  toolbox::RegisterModuleHost("NoxDVOutLib", dv::DVOutModuleHost(&dvOutput), kDVOutHostVersion);
  // Each project document loads that module beside the program: through
  // it the monitor's displays bring the output into step.
  InstallDVOutputLibraryLoader();
  // Device arrivals and removals reach the DV handles on the interface
  // thread: a queued notice wakes the event loop, which hands them out.
  DVFWSetWakeHook([] { ui::PostToInterfaceThread([] { DVFWDispatchNotifications(); }); });
  // Effects change their parameters and key frames through the front
  // document's composition editor, so that each change can be undone, and
  // read the current time from its sequencer.
  InstallEditorSeams();
  // Movies, frames, sound and the composition movie come from the media
  // engine.
  media::InstallMediaSeams();
}

void InstallDesktopAudio() {
  // Made once and kept to the end of the process, since the sound server's
  // connection must not be torn down after the application object is gone.
  // The sound server is asked for its device when the first sound plays,
  // not while the program starts; a machine with no sound device plays none.
  static AudioOut* out = new DeferredAudioOut([] { return MakeDesktopAudioOut(); });
  SetAudioOut(out);
}

void RegisterEffectPlugins(const std::string& programFolder) {
  if (programFolder.empty()) return;
  toolbox::RegisterModulesInFolder(programFolder + "/" + kEffectModulesFolder, ".mfx");
}

void RegisterEffectModules(const std::string& programFolder) {
  if (programFolder.empty()) return;
  // The host's own effects, and the effect plug-ins; both are opened only
  // when first used.
  movie::RegisterHostEffects(programFolder);
  RegisterEffectPlugins(programFolder);
}

void InstallShellServices() {
  InstallProgramShellServices();
  InstallProgramWindows();
  InstallProgramRenderHost();
}

void StartProgramServices() {
  InstallServices();
  InstallShellServices();
  InstallDesktopAudio();
  // The host's own effects are registered by the application's start-up.
  RegisterEffectPlugins(sys::ProgramFolder());
}

bool StartUp() {
  InstallServices();
  // The one toolkit session of the program, with the project's private
  // properties registered before any project file is made or read.
  if (!omfsCompatBeginSession()) return false;
  RegisterPrivateProperties();
  if (QCoreApplication::instance()) InstallDesktopAudio();
  RegisterEffectModules(sys::ProgramFolder());
  return toolbox::LoadProgramResources();
}

}  // namespace montaq
