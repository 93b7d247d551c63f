/*
 * Gives the pages their font while the sheet opens, and measures the first page before and after
 * to learn how much the sheet and tab control must grow. Later pages are re-fonted too but do not
 * affect that growth.
 */
#include "app/toolkit/CPropertySheetWFont.h"

#include "app/base/StandardFonts.h"
#include "ui/Controls.h"
#include "ui/UiConstants.h"

CPropertySheetWFont::CPropertySheetWFont(int fontIndex, std::string_view caption, CWnd* parent,
                                         int firstPage)
    : CPropertySheet(caption, parent), fontIndex_(fontIndex), firstPage_(firstPage) {}

bool CPropertySheetWFont::OnInitDialog() {
  CPropertySheet::OnInitDialog();
  CSize before, after;
  for (int i = 0; i < GetPageCount(); ++i) {
    // A page gets its window when it is first activated, and the font needs that window.
    SetActivePage(i);
    CPropertyPage* page = GetPage(i);
    CRect r;
    if (i == 0) {
      page->GetWindowRect(&r);
      before = r.Size();
    }
    ApplyStandardFontToPage(page, fontIndex_);
    if (i == 0) {
      page->GetWindowRect(&r);
      after = r.Size();
    }
  }
  const CSize grow(after.cx - before.cx, after.cy - before.cy);
  grewBy_ = grow.cy;
  CRect sheet;
  GetWindowRect(&sheet);
  SetWindowPos(nullptr, 0, 0, sheet.Width() + grow.cx, sheet.Height() + grow.cy,
               SWP_NOMOVE | SWP_NOZORDER);
  StandardFont& font = GetStandardFont(fontIndex_);
  if (CTabCtrl* tabs = GetTabControl()) {
    CRect t;
    tabs->GetWindowRect(&t);
    tabs->SetWindowPos(nullptr, 0, 0, t.Width() + grow.cx, t.Height() + grow.cy,
                       SWP_NOMOVE | SWP_NOZORDER);
    tabs->SetFont(&font.font);
    // A font of height 16 with no external leading gives tabs 19 pixels high.
    tabs->SetItemSize(CSize(0, font.metrics.tmHeight + font.metrics.tmExternalLeading + 3));
  }
  // The loop above left the last page active; a starting index past the end falls back to page 0.
  SetActivePage(firstPage_ < GetPageCount() ? firstPage_ : 0);
  return true;
}

void CPropertySheetWFont::AddFontPage(CPropertyPage* page) {
  AddPage(page);
  // Before the sheet is open, the page is left to the loop in OnInitDialog.
  if (!IsWindow()) return;
  SetActivePage(page);
  ApplyStandardFontToPage(page, fontIndex_);
}
