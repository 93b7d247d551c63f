#pragma once
// A property sheet whose pages and tabs take one of the program's standard
// fonts: every page is shown once as the sheet opens and re-fonted, the
// sheet and its tab control grow by what the first page grew, and the tabs
// are as tall as the font's lines.
#include <string_view>

#include "ui/CPropertySheet.h"

class CPropertySheetWFont : public CPropertySheet {
 public:
  CPropertySheetWFont(int fontIndex, std::string_view caption, CWnd* parent = nullptr,
                      int firstPage = 0);
  bool OnInitDialog() override;
  // On a sheet already open the page is shown and re-fonted at once.
  void AddFontPage(CPropertyPage* page);
  int GrewBy() const { return grewBy_; }

 private:
  int fontIndex_;
  int firstPage_;
  int grewBy_ = 0;
};
