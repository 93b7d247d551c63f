/*
 * Turns a caught framework exception into a message box, taking the text from the exception's own
 * GetErrorMessage when it has one.
 */
#include "ui/CException.h"

#include "ui/MessageBox.h"
#include "ui/UiResources.h"

int CException::ReportError(UINT type, UINT messageId) const {
  std::string text;
  // Falls back in order: the exception's text, the caller's string resource, then a fixed
  // sentence.
  if (!GetErrorMessage(&text)) {
    text = messageId != 0 ? LoadString(messageId) : std::string();
    if (text.empty()) text = "An unexpected error occurred.";
  }
  return AfxMessageBox(text, type);
}

bool CException::GetErrorMessage(std::string*) const { return false; }

bool CResourceException::GetErrorMessage(std::string* text) const {
  if (text == nullptr) return false;
  *text = "A resource of the program is missing";
  if (type_ != 0) *text += " (" + ui::DescribeMiss(ui::ResourceMiss{type_, id_}) + ")";
  *text += ".";
  return true;
}
