/*
 * Runs one dialog as either the about box or the start-up splash, as fixed at construction.
 * Initialisation attaches the status line, fits the window around the picture, then places the
 * status line near the picture's lower edge. Later status texts replace the second line and keep
 * the title line above it.
 */
#include "app/CAboutDlg.h"

#include <algorithm>

#include "app/CMontaqApp.h"
#include "foundation/AppStrings.h"
#include "ui/CDC.h"
#include "ui/CGdiObject.h"
#include "ui/UiConstants.h"

CAboutDlg::CAboutDlg(bool splashMode)
    : CDialog(kDlgAbout), firstLine_(LoadAppString(kStrAppTitleLine)), splashMode_(splashMode) {}

CAboutDlg::~CAboutDlg() = default;

// A status 100 wide and 30 high on a picture 200 high lands at (61, 154); one wider than 222
// starts at 0.
CPoint CAboutDlg::StatusPosition(CSize picture, CSize status) {
  return CPoint(std::max(0, (222 - status.cx) / 2), picture.cy - status.cy - 16);
}

// Window minus client size is the frame, which is kept: 230 wide with a client of 222 and a
// picture of 300 gives 308.
CSize CAboutDlg::SizeForPicture(CSize window, CSize client, CSize picture) {
  return CSize(window.cx - client.cx + picture.cx, window.cy - client.cy + picture.cy);
}

void CAboutDlg::SetStatusText(const std::string& text) {
  // Text set before OnInitDialog attaches the control is dropped, not kept for later.
  if (statusLine_.GetSafeHwnd() == nullptr) return;
  statusLine_.SetWindowText(firstLine_ + "\n" + text);
  // Paints at once, without waiting for the message loop.
  statusLine_.UpdateWindow();
}

void CAboutDlg::SetStatusTextId(UINT stringId) { SetStatusText(LoadAppString(long(stringId))); }

// Includes the title line, so passing the result back to SetStatusText would double it.
std::string CAboutDlg::GetStatusText() const {
  return statusLine_.GetSafeHwnd() != nullptr ? statusLine_.GetWindowText() : std::string();
}

bool CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  statusLine_.SubclassDlgItem(kCtlAboutStatus, this);
  if (CWnd* picture = GetDlgItem(kCtlAboutPicture)) {
    CRect pic, win, client, status;
    picture->GetClientRect(&pic);
    GetWindowRect(&win);
    GetClientRect(&client);
    const CSize size = SizeForPicture(win.Size(), client.Size(), pic.Size());
    SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    statusLine_.GetWindowRect(&status);
    const CPoint at = StatusPosition(pic.Size(), status.Size());
    statusLine_.SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  if (splashMode_) {
    statusLine_.SetWindowText(firstLine_);
    ShowWindow(SW_SHOW);
    UpdateWindow();
  } else {
    SetStatusTextId(kStrAboutStatus);
  }
  return true;
}

bool CAboutDlg::PreTranslateMessage(MSG* msg) {
  // The about box goes at any key; the splash stays until start-up ends it.
  if (!splashMode_ && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)) {
    EndDialog(IDOK);
    return true;
  }
  return CDialog::PreTranslateMessage(msg);
}

void CAboutDlg::OnLButtonDown(UINT flags, CPoint point) {
  if (!splashMode_) EndDialog(IDOK);
}

CBrush* CAboutDlg::OnCtlColor(CDC* dc, CWnd*, UINT) {
  dc->SetTextColor(RGB(0, 0, 0));
  dc->SetBkColor(RGB(255, 255, 255));
  return static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
}
