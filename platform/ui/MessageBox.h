#pragma once
// Message boxes: a text, an icon (MB_ICONHAND, MB_ICONQUESTION,
// MB_ICONEXCLAMATION, MB_ICONASTERISK) and one of the button sets MB_OK,
// MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL ...; the answer is the button's id
// (IDOK, IDCANCEL, IDYES, IDNO ...). The caption is the program's title.
// The question goes through the current ModalAnswers.
#include <string_view>

#include "ui/UiConstants.h"

int AfxMessageBox(std::string_view text, UINT type = MB_OK, UINT helpId = 0);
// The text of a resource string (empty when the string is missing).
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = UINT(-1));

// A short alert sound, through the current ModalAnswers.
void MessageBeep(UINT type = 0);
