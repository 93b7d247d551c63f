// Writes the presets the program ships, one file per DV format, into the
// folder named on the command line. Run at build time, with the program's
// resource library at hand (MONTAQ_APP_DIR) so that the descriptions read
// as the preset dialog writes them.
#include <cstdio>
#include <string>

#include "app/CPresetSettingsDialog.h"
#include "foundation/Failure.h"
#include "model/PrivateProperties.h"
#include "movie/CompressionComponent.h"
#include "storage/compat/OMCompat.h"
#include "toolbox/ResourceModule.h"

namespace {

struct Shipped {
  const char* name;
  bool pal;
  int rate;  // the preset dialog's rate radio: 0 32 kHz, 2 48 kHz
};

constexpr Shipped kShipped[] = {
    {"DV NTSC 48 kHz", false, 2},
    {"DV NTSC 32 kHz", false, 0},
    {"DV PAL 48 kHz", true, 2},
    {"DV PAL 32 kHz", true, 0},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  if (!toolbox::LoadProgramResources()) {
    std::fprintf(stderr, "%s: the resource library cannot be loaded\n", argv[0]);
    return 1;
  }
  movie::RegisterCodecComponents();
  if (!omfsCompatBeginSession()) return 1;
  RegisterPrivateProperties();
  try {
    for (const Shipped& s : kShipped) {
      auto preset = CPresetSettingsDialog::MakeDVPreset(s.pal, s.rate, s.name);
      NLPresetFile(folder + "/" + CPresetSettingsDialog::FileNameFor(s.name)).SavePreset(*preset);
    }
  } catch (const CTCLException& e) {
    std::fprintf(stderr, "%s: a preset cannot be written (error %ld)\n", argv[0], long(e.error));
    return 1;
  }
  return 0;
}
