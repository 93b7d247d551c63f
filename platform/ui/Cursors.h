#pragma once
// Cursors: from the resource library (a PNG with its hot spot) or the
// system's standard shapes. Handles live as long as the process.
#include "ui/UiTypes.h"

constexpr UINT IDC_ARROW = 32512;
constexpr UINT IDC_IBEAM = 32513;
constexpr UINT IDC_WAIT = 32514;
constexpr UINT IDC_CROSS = 32515;
constexpr UINT IDC_SIZENWSE = 32642;
constexpr UINT IDC_SIZENESW = 32643;
constexpr UINT IDC_SIZEWE = 32644;
constexpr UINT IDC_SIZENS = 32645;
constexpr UINT IDC_SIZEALL = 32646;
constexpr UINT IDC_NO = 32648;
constexpr UINT IDC_HAND = 32649;

// Null (and a miss recorded) when the resource is missing.
HCURSOR LoadCursor(UINT id);
// Null for an id that is not a standard cursor.
HCURSOR LoadStandardCursor(UINT id);
// The id a cursor was loaded with (resource or standard).
UINT CursorId(HCURSOR cursor);
CPoint CursorHotSpot(HCURSOR cursor);

// The cursor shown over the window that last had the pointer (or the
// capture); answers the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// The wait cursor over the whole program while it lives.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();

 private:
  bool on_ = false;
};
