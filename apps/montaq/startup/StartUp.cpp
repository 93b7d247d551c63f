#include "startup/StartUp.h"

#include "foundation/DialogLayer.h"
#include "interchange/OMMedia.h"
#include "movie/CompressionComponent.h"
#include "movie/EffectSequence.h"
#include "system/ProgramFolder.h"
#include "toolbox/ModuleLoader.h"
#include "toolbox/ResourceModule.h"

namespace montaq {

void InstallServices() {
  // Storage reaches datakinds, the mob cache, media streams and the media
  // layer's start through the toolkit's hook table.
  omfmInstallToolkitHooks();
  // Failures show real alert boxes instead of lines on stderr.
  InstallDialogAlertSink();
  // Image codecs, the standard compression component, DV codecs and the
  // sound importer and exporter, found through the component registry.
  movie::RegisterCodecComponents();
}

void RegisterEffectModules(const std::string& programFolder) {
  if (programFolder.empty()) return;
  // The host's own effects, and the effect plug-ins; both are opened only
  // when first used.
  movie::RegisterHostEffects(programFolder);
  toolbox::RegisterModulesInFolder(programFolder + "/" + kEffectModulesFolder, ".mfx");
}

bool StartUp() {
  InstallServices();
  RegisterEffectModules(sys::ProgramFolder());
  return toolbox::LoadProgramResources();
}

}  // namespace montaq
