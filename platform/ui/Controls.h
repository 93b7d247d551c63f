#pragma once
// The list, choice, slider, scroll, tab, report-list and rich-text controls
// and image lists. Each control tells its parent what the user did as the
// old controls did: WM_COMMAND with a notice code (CBN_, LBN_, EN_),
// WM_HSCROLL / WM_VSCROLL with TB_ or SB_ codes, WM_NOTIFY for tabs and
// report lists (the NMHDR record in lParam). Changes made by calling the
// control's own functions tell nobody.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/CGdiObject.h"
#include "ui/CWnd.h"

// Combo box and list box styles and notices.
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_SORT = 0x0100;
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_EDITCHANGE = 5;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_USETABSTOPS = 0x0080;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;
constexpr int CB_ERR = -1;
constexpr int LB_ERR = -1;

// Slider and scroll bar codes (low word of WM_HSCROLL's wParam).
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_ENDSCROLL = 8;
// A window's own scroll bars.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;
constexpr DWORD TBS_VERT = 0x0002;
constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;

// WM_NOTIFY records.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  int code = 0;
};
constexpr int TCN_SELCHANGE = -551;
// A tool tip asks for its text (idFrom: the tool's id; a window handle
// with TTF_IDISHWND in uFlags).
constexpr int TTN_NEEDTEXT = -520;
struct TOOLTIPTEXT {
  NMHDR hdr;
  UINT uFlags = 0;
  std::string text;
};
constexpr int LVN_ITEMCHANGED = -101;
constexpr int LVN_COLUMNCLICK = -108;
constexpr int LVN_BEGINDRAG = -109;
constexpr int LVN_BEGINRDRAG = -111;
constexpr int LVN_GETDISPINFO = -150;
constexpr int LVN_BEGINLABELEDIT = -175;
constexpr int LVN_ENDLABELEDIT = -176;
// From the list's header (hwndFrom the header, idFrom the list's id).
constexpr int HDN_DIVIDERDBLCLICK = -320;
constexpr int HDN_BEGINTRACK = -326;
constexpr int HDN_ENDTRACK = -327;
constexpr DWORD LVS_EDITLABELS = 0x0200;
constexpr UINT LVIF_TEXT = 0x0001;
constexpr int NM_DBLCLK = -3;
constexpr UINT LVNI_ALL = 0;
constexpr UINT LVNI_SELECTED = 2;
constexpr UINT LVIS_SELECTED = 2;
constexpr UINT LVIS_DROPHILITED = 8;
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  CPoint ptAction;  // begin-drag: where the press was, client coordinates
};
// An item's fields in display-info notices. LVN_GETDISPINFO: the owner
// puts the text of (iItem, iSubItem) in `text`. LVN_ENDLABELEDIT: pszText
// is the edited text, null when the user cancelled.
struct LVITEM {
  UINT mask = 0;
  int iItem = -1;
  int iSubItem = 0;
  std::string text;
  const char* pszText = nullptr;
  uintptr_t lParam = 0;
};
struct NMLVDISPINFO {
  NMHDR hdr;
  LVITEM item;
};
struct NMHEADER {
  NMHDR hdr;
  int iItem = -1;
  int iButton = 0;
};
// A row or cell whose text the owner gives when it is shown
// (LVN_GETDISPINFO), instead of a text kept in the list.
struct TextCallback {};
inline constexpr TextCallback LPSTR_TEXTCALLBACK{};

class CComboBox : public CWnd {
 public:
  int AddString(std::string_view text);
  int InsertString(int index, std::string_view text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  std::string GetLBText(int index) const;
  // The first item from `after` + 1 (wrapping) that starts with `prefix`,
  // without case; CB_ERR when none.
  int FindString(int after, std::string_view prefix) const;
  int FindStringExact(int after, std::string_view text) const;
  int SelectString(int after, std::string_view prefix);
  int SetItemData(int index, uintptr_t data);
  uintptr_t GetItemData(int index) const;
};

class CListBox : public CWnd {
 public:
  int AddString(std::string_view text);
  int InsertString(int index, std::string_view text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  std::string GetText(int index) const;
  int FindString(int after, std::string_view prefix) const;
  int SetItemData(int index, uintptr_t data);
  uintptr_t GetItemData(int index) const;
  // Tab stops in dialog units (four per average character); the widest
  // extent the list scrolls to.
  bool SetTabStops(const std::vector<int>& stops);
  void SetHorizontalExtent(int pixels);
};

// A slider: it moves itself and tells its parent (WM_HSCROLL / WM_VSCROLL)
// with TB_ codes, TB_ENDTRACK when the user lets go.
class CSliderCtrl : public CWnd {
 public:
  void SetRange(int low, int high, bool redraw = false);
  void GetRange(int& low, int& high) const;
  int GetPos() const;
  void SetPos(int pos);
  void SetTicFreq(int freq);
  int SetPageSize(int size);
  int SetLineSize(int size);
};

// A scroll bar with 32-bit positions. It moves only where its owner puts it
// (SetScrollPos); the user's actions become SB_ codes to the owner.
class CScrollBar : public CWnd {
 public:
  void SetScrollRange(int low, int high, bool redraw = true);
  void GetScrollRange(int* low, int* high) const;
  int SetScrollPos(int pos, bool redraw = true);
  int GetScrollPos() const;
  // The thumb position while the user drags it (SB_THUMBTRACK).
  int GetTrackPos() const;
  void SetPageSize(int page);
};

class CTabCtrl : public CWnd {
 public:
  int InsertItem(int index, std::string_view text);
  bool DeleteItem(int index);
  int GetItemCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  std::string GetItemText(int index) const;
  // The height of the tabs (size.cy; 0: as the font asks); answers the
  // size before.
  CSize SetItemSize(CSize size);
  bool GetItemRect(int index, CRect* rect) const;
  // The control holds its row of tabs at the top and its display area
  // below: false turns the control's rectangle into the display area,
  // true the other way.
  void AdjustRect(bool larger, CRect* rect) const;

 private:
  int RowHeight() const;
};

// A report list: columns, rows with texts per column, selection, item data
// and the drop highlight. Sorting goes through the owner's comparison.
class CListCtrl : public CWnd {
 public:
  int InsertColumn(int column, std::string_view heading, int format = 0, int width = 80);
  int GetColumnWidth(int column) const;
  bool SetColumnWidth(int column, int width);
  int InsertItem(int index, std::string_view text);
  int InsertItem(int index, TextCallback);
  bool SetItemText(int item, int subItem, std::string_view text);
  bool SetItemText(int item, int subItem, TextCallback);
  std::string GetItemText(int item, int subItem) const;
  bool DeleteItem(int item);
  bool DeleteAllItems();
  int GetItemCount() const;
  bool SetItemData(int item, uintptr_t data);
  uintptr_t GetItemData(int item) const;
  bool SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const;
  // The next item after `start` with all of `flags` (LVNI_SELECTED); -1.
  int GetNextItem(int start, UINT flags) const;
  // Orders the rows by the owner's comparison of their item data.
  bool SortItems(const std::function<int(uintptr_t, uintptr_t)>& compare);
  // Label editing (LVS_EDITLABELS; also F2 or a click on the selected row):
  // LVN_BEGINLABELEDIT first (a non-zero answer refuses), LVN_ENDLABELEDIT
  // last (a non-zero answer keeps the new text; otherwise the old stays).
  class CEdit* EditLabel(int item);
  // The open label editor, or null.
  class CEdit* GetEditControl() const;
};

// Rich text: plain UTF-8 or the HTML subset Qt reads.
class CRichEditCtrl : public CWnd {
 public:
  void SetSel(int start, int end);
  void GetSel(int& start, int& end) const;
  void ReplaceSel(std::string_view text);
  void SetReadOnly(bool readOnly = true);
  std::string GetHtml() const;
  void SetHtml(std::string_view html);
  // The selection's character format (what effect plug-ins set on titles):
  // colour, bold, italic, underline, size in twentieths of a point (0
  // keeps it) and face (empty keeps it).
  struct CharFormat {
    COLORREF color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int twips = 0;
    std::string face;
  };
  void SetSelectionCharFormat(const CharFormat& format);
  CharFormat GetSelectionCharFormat() const;
  // PFA_LEFT 1, PFA_RIGHT 2, PFA_CENTER 3 for the paragraphs of the selection.
  void SetParagraphAlignment(int alignment);
  int GetParagraphAlignment() const;
};
constexpr int PFA_LEFT = 1;
constexpr int PFA_RIGHT = 2;
constexpr int PFA_CENTER = 3;

// A row of equal-sized pictures; masked lists drop the mask colour.
class CImageList {
 public:
  bool Create(int cx, int cy, UINT flags = 0, int initial = 0, int grow = 0);
  // Adds the bitmap's pictures (its width in cells); with a mask colour,
  // that colour becomes transparent. Answers the first new index, or -1.
  int Add(const CBitmap* bitmap, COLORREF mask);
  int Add(const CBitmap* bitmap) { return Add(bitmap, CLR_INVALID); }
  int GetImageCount() const { return int(images_.size()); }
  bool Draw(CDC* dc, int index, CPoint at, UINT style = 0) const;
  const QImage& Image(int index) const { return images_.at(size_t(index)); }
  CSize Size() const { return CSize(cx_, cy_); }

 private:
  int cx_ = 0;
  int cy_ = 0;
  std::vector<QImage> images_;
};
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;
