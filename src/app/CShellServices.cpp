/*
 * Answers the model layer's requests for strings, yes/no questions, the Shift key and repainting
 * with the program's own UI calls.
 */
#include "app/CShellServices.h"

#include "dialogs/DialogLayer.h"
#include "foundation/AppStrings.h"
#include "model/ModelServices.h"
#include "ui/InputState.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

namespace {

class CShellServices final : public NLShellServices {
 public:
  std::string LoadString(long id) override { return LoadAppString(id); }
  bool AskYesNo(long messageId) override {
    return AfxMessageBox(UINT(messageId), MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  // The high bit means the key is down.
  bool IsShiftKeyDown() override { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }
  void RedrawMainWindow() override { RepaintMainWindowNow(); }
};

}  // namespace

NLShellServices& ProgramShellServices() {
  // Made on the first call and shared afterwards, so the installed pointer stays valid.
  static CShellServices services;
  return services;
}

void InstallProgramShellServices() { SetShellServices(&ProgramShellServices()); }
