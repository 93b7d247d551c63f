#include "capture/CTimeCodeView.h"

#include <cctype>

#include "ui/CDC.h"
#include "ui/UiConstants.h"

namespace {
constexpr UINT kBmpDayNames = 24507, kBmpMeridiem = 24508, kBmpDigits = 24509;
constexpr int kDigitW = 10, kDigitH = 14, kDigitStep = 12, kMarkW = 6;
// A drawn one is a single upright stroke: its cell is as narrow as the
// stroke, with the same spacing after it as after any other digit, so that
// no gap opens beside it.
constexpr int kOneW = 2, kOneStep = kOneW + kDigitStep - 9;
constexpr int kLeft = 5, kTop = 6;
constexpr int kDayW = 62, kDayH = 16, kMeridiemW = 24, kMeridiemH = 12;
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A strip of cells from the resource library, or null when it has no
// picture of that size (the program then draws the cells itself).
std::unique_ptr<CBitmap> LoadStrip(UINT id, int width, int height) {
  auto bitmap = std::make_unique<CBitmap>();
  try {
    if (!bitmap->LoadBitmap(id)) return nullptr;
  } catch (...) {
    return nullptr;
  }
  const CSize size = bitmap->GetBitmapDimension();
  return size.cx >= width && size.cy >= height ? std::move(bitmap) : nullptr;
}

// Seven segments: a top, b upper right, c lower right, d bottom, e lower
// left, f upper left, g middle.
uint8_t Segments(char c) {
  static const uint8_t kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  if (c == '?') return 0x53;  // a, b, e, g
  return 0;
}

bool IsDigitCell(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '?'; }
}  // namespace

CTimeCodeView::CTimeCodeView() = default;
CTimeCodeView::~CTimeCodeView() = default;

bool CTimeCodeView::CreateView(CPoint topLeft, CWnd* parent, UINT id) {
  if (!CreateEx(0, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                CRect(topLeft.x, topLeft.y, topLeft.x + kWidth, topLeft.y + kHeight), parent, id))
    return false;
  digits_ = LoadStrip(kBmpDigits, 10 * 14, kDigitH);
  days_ = LoadStrip(kBmpDayNames, kDayW, 7 * 24);
  meridiem_ = LoadStrip(kBmpMeridiem, kMeridiemW, 2 * kMeridiemH);
  return true;
}

bool CTimeCodeView::IsNarrowOne(char c) const { return c == '1' && !digits_; }

CRect CTimeCodeView::CellRect(int index) const {
  const std::string& text = logic_.Text();
  int x = kLeft;
  for (int i = 0; i < index && i < int(text.size()); ++i) {
    const char c = text[size_t(i)];
    x += IsNarrowOne(c) ? kOneStep : IsDigitCell(c) ? kDigitStep : kMarkW;
  }
  const char c = index < int(text.size()) ? text[size_t(index)] : ' ';
  const int w = IsNarrowOne(c) ? kOneW : IsDigitCell(c) ? kDigitW : kMarkW - 2;
  return CRect(x, kTop, x + w, kTop + kDigitH);
}

std::vector<int> CTimeCodeView::CellLefts() const {
  std::vector<int> lefts;
  for (int i = 0; i < int(logic_.Text().size()); ++i) lefts.push_back(CellRect(i).left);
  return lefts;
}

void CTimeCodeView::OnLButtonDown(UINT, CPoint) {
  logic_.SetMode(logic_.GetMode() % 3 + 1);
  Invalidate(false);
}

void CTimeCodeView::OnPaint() {
  CPaintDC dc(this);
  DrawAll(&dc);
  logic_.TakeChangedCells();
}

void CTimeCodeView::Refresh() {
  if (!IsWindow()) return;
  const std::vector<int> changed = logic_.TakeChangedCells();
  if (changed.empty()) return;
  CClientDC dc(this);
  // A one that came or went moves the cells after it: all are drawn again.
  if (changed.size() == logic_.Text().size() || CellLefts() != drawnLefts_) {
    DrawAll(&dc);
    return;
  }
  for (int i : changed) DrawCell(&dc, i);
  DrawExtras(&dc);
}

void CTimeCodeView::DrawAll(CDC* dc) {
  dc->FillSolidRect(CRect(0, 0, kWidth, kHeight), kBlack);
  CPen frame(PS_SOLID, 1, kInk);
  CPen* old = dc->SelectObject(&frame);
  CBrush none;
  none.CreateNullBrush();
  CBrush* oldBrush = dc->SelectObject(&none);
  dc->Rectangle(0, 0, kWidth, kHeight);
  dc->SelectObject(oldBrush);
  dc->SelectObject(old);
  for (int i = 0; i < int(logic_.Text().size()); ++i) DrawCell(dc, i);
  drawnLefts_ = CellLefts();
  DrawExtras(dc);
}

void CTimeCodeView::DrawCell(CDC* dc, int index) {
  const std::string& text = logic_.Text();
  if (index < 0 || index >= int(text.size())) return;
  const char c = text[size_t(index)];
  const CRect cell = CellRect(index);
  // Wide pens reach a pixel past the cell: clear that margin too.
  dc->FillSolidRect(CRect(cell.left - 1, cell.top - 1, cell.right + 1, cell.bottom + 1), kBlack);
  if (IsDigitCell(c)) {
    DrawDigit(dc, cell, c);
    return;
  }
  // The separators: dots for ':', a dot and a tail for ';', a slash for '/'.
  const int x = cell.left;
  switch (c) {
    case ':':
      dc->FillSolidRect(x, cell.top + 3, 2, 2, kInk);
      dc->FillSolidRect(x, cell.top + 10, 2, 2, kInk);
      break;
    case ';':
      dc->FillSolidRect(x, cell.top + 3, 2, 2, kInk);
      dc->FillSolidRect(x, cell.top + 10, 2, 2, kInk);
      dc->FillSolidRect(x, cell.top + 12, 1, 2, kInk);
      break;
    case '/': {
      CPen pen(PS_SOLID, 1, kInk);
      CPen* old = dc->SelectObject(&pen);
      dc->MoveTo(x, cell.bottom - 1);
      dc->LineTo(x + 4, cell.top);
      dc->SelectObject(old);
      break;
    }
    default: break;
  }
}

void CTimeCodeView::DrawDigit(CDC* dc, const CRect& cell, char c) {
  if (digits_ && c != '?') {
    CDC source;
    source.CreateCompatibleDC(dc);
    CBitmap* old = source.SelectObject(digits_.get());
    dc->BitBlt(cell.left, cell.top, kDigitW, kDigitH, &source, (c - '0') * 14, 0, SRCCOPY);
    source.SelectObject(old);
    return;
  }
  const uint8_t s = Segments(c);
  // A one's stroke stands at the left of its narrow cell.
  const int x = IsNarrowOne(c) ? cell.left - 7 : cell.left, y = cell.top;
  CPen pen(PS_SOLID, 2, kInk);
  CPen* old = dc->SelectObject(&pen);
  auto line = [&](int x0, int y0, int x1, int y1) {
    dc->MoveTo(x + x0, y + y0);
    dc->LineTo(x + x1, y + y1);
  };
  if (s & 0x01) line(2, 1, 7, 1);
  if (s & 0x02) line(8, 2, 8, 6);
  if (s & 0x04) line(8, 8, 8, 12);
  if (s & 0x08) line(2, 13, 7, 13);
  if (s & 0x10) line(1, 8, 1, 12);
  if (s & 0x20) line(1, 2, 1, 6);
  if (s & 0x40) line(2, 7, 7, 7);
  dc->SelectObject(old);
}

void CTimeCodeView::DrawExtras(CDC* dc) {
  // The day name in date mode, AM or PM in time mode, at the right.
  if (logic_.GetMode() == CTimeCodeViewLogic::kTimecode) return;
  const CRect day(kWidth - kDayW - 1, (kHeight - kDayH) / 2, kWidth - 1, (kHeight + kDayH) / 2);
  const CRect mark(kWidth - kMeridiemW - 5, (kHeight - kMeridiemH) / 2, kWidth - 5,
                   (kHeight + kMeridiemH) / 2);
  dc->FillSolidRect(logic_.GetMode() == CTimeCodeViewLogic::kDate ? day : mark, kBlack);
  int cell = -1;
  CBitmap* strip = nullptr;
  CRect where;
  int step = 0;
  const char* text = nullptr;
  static const char* kDays[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  if (logic_.GetMode() == CTimeCodeViewLogic::kDate && logic_.DayCell() >= 0) {
    cell = logic_.DayCell();
    strip = days_.get(), where = day, step = 24, text = kDays[cell];
  } else if (logic_.GetMode() == CTimeCodeViewLogic::kTime &&
             logic_.Text().find('?') == std::string::npos) {
    cell = logic_.Meridiem();
    strip = meridiem_.get(), where = mark, step = kMeridiemH, text = cell ? "PM" : "AM";
  }
  if (cell < 0) return;
  if (strip) {
    CDC source;
    source.CreateCompatibleDC(dc);
    CBitmap* old = source.SelectObject(strip);
    dc->BitBlt(where.left, where.top, where.Width(), where.Height(), &source, 0, cell * step,
               SRCCOPY);
    source.SelectObject(old);
    return;
  }
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = dc->SetTextColor(kInk);
  dc->DrawText(text, &where, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc->SetTextColor(oldColour);
  dc->SetBkMode(oldMode);
}
