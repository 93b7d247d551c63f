#pragma once
// The help the program ships: its manual page, shown as plain text in a
// window of its own.
#include <string>

// The manual page's roff source as plain text: headings on lines of their
// own, paragraphs filled to `width` columns, the items of a tagged list
// indented under their tags, fonts and escapes resolved.
std::string ManualPageText(const std::string& roff, size_t width = 76);

// The manual page the program ships, found from the program's folder (with
// its trailing slash): beside it in help/, or where the install puts it
// (../share/man/man1/); empty when there is none.
std::string FindManualPage(const std::string& programFolder);

// Shows `text` in the help window (made on first use, brought forward
// after), inside the main window's work area.
void ShowHelpWindow(const std::string& title, const std::string& text);
