/*
 * Turns the stored string id into message text or an error box, so a caught failure can present
 * itself.
 */
#include "app/base/CGenericException.h"

#include "dialogs/DialogLayer.h"
#include "foundation/AppStrings.h"

bool CGenericException::GetErrorMessage(std::string* text) const {
  const std::string s = LoadAppString(errorStringId);
  if (text != nullptr) *text = s;
  return !s.empty();
}

int CGenericException::ReportError(UINT, UINT) const {
  ShowErrorBoxId(0, UINT(errorStringId), systemError, 1, 0);
  return 1;
}
