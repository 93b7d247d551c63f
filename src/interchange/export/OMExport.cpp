// The exported interchange library holds little code of its own: it is the
// interchange and toolkit libraries linked whole, with only the names on
// omf_exports.txt visible.
#include "interchange/OMMedia.h"

extern "C" int omfxExportAnchor_(void) { return 0; }

namespace {

// Only the media calls need omfmInit: the toolkit core's interchange services
// (the mob cache a file's opening fills, datakinds, 1.x repairs) are in place
// from the moment the library is loaded, so a program that only reads
// compositions finds its mobs.
__attribute__((constructor)) void InstallToolkitHooks() { omfmInstallToolkitHooks(); }

}  // namespace
