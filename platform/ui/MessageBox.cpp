/*
 * Packs a text, or the resource string of an id, with the program's title into a MessageBoxRequest
 * for the current ModalAnswers; the id form ends in the text form, so the request is built in one
 * place.
 */
#include "ui/MessageBox.h"

#include <string>

#include "toolbox/ResourceModule.h"
#include "ui/CWinApp.h"
#include "ui/ModalAnswers.h"

int AfxMessageBox(std::string_view text, UINT type, UINT) {
  ui::MessageBoxRequest request;
  request.text = std::string(text);
  request.caption = AfxGetAppTitle();
  request.type = type;
  return ui::CurrentModalAnswers().MessageBox(request);
}

int AfxMessageBox(UINT stringId, UINT type, UINT helpId) {
  const std::string text = toolbox::LoadResourceString(int32_t(stringId)).value_or(std::string());
  return AfxMessageBox(std::string_view(text), type, helpId);
}

void MessageBeep(UINT) { ui::CurrentModalAnswers().Beep(); }
