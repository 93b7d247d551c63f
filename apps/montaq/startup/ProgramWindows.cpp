#include "startup/ProgramWindows.h"

#include "app/CMontaqDoc.h"
#include "app/ShellDirectors.h"
#include "app/project/CProjectWindow.h"
#include "edl/window/CEDLDialog.h"

namespace montaq {

void InstallProgramWindows() {
  ShellWindowMakers makers = ProgramWindowMakers();
  makers.exportEditList = [](CMontaqDoc& document) {
    CEDLDialog dialog(&document, gProjectIsPAL != 0);
    dialog.DoModal();
  };
  SetShellWindowMakers(std::move(makers));
  InstallProjectWindow();
}

}  // namespace montaq
