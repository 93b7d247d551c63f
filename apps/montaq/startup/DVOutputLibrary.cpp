// The engine documents' DV output library: the output module beside the
// program, whose host table InstallServices registers.
#include "app/NLOMFDoc.h"
#include "startup/StartUp.h"
#include "system/ProgramFolder.h"

namespace montaq {

void InstallDVOutputLibraryLoader() {
  NLOMFDoc::SetDVOutputLibraryLoader(
      [] { return LoadDVOutputLibrary(sys::ProgramFolder() + "/" + kDVOutputModuleName); });
}

}  // namespace montaq
