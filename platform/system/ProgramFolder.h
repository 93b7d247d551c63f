#pragma once
#include <string>

namespace sys {

// The folder the program runs from (where its resource library and modules
// lie): $MONTAQ_APP_DIR when set, else the folder of the running executable,
// or, for an installed program, the library folder beside it
// (kInstalledLibraryFolder of UserFolders.h).
// No trailing '/', except for the root itself; empty when it cannot be found.
std::string ProgramFolder();

}  // namespace sys
