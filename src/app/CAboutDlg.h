#pragma once
// One dialog used two ways: the modal about box, and the modeless splash
// the application shows while it starts, whose status line reports each
// stage. The dialog sizes itself to its picture and shows a two-line status
// text under it: the program's line (string kStrAppTitleLine), then the stage.
#include <string>

#include "ui/CDialog.h"
#include "ui/CStatic.h"

constexpr UINT kDlgAbout = 500;
constexpr UINT kCtlAboutStatus = 1080;
constexpr UINT kCtlAboutPicture = 1081;
constexpr UINT kStrAboutStatus = 509;

class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(bool splashMode);
  ~CAboutDlg() override;

  // Shows "<first line>\n<text>".
  void SetStatusText(const std::string& text);
  void SetStatusTextId(UINT stringId);
  std::string GetStatusText() const;
  bool IsSplash() const { return splashMode_; }

  bool OnInitDialog() override;
  bool PreTranslateMessage(MSG* msg) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

  // Where the status line goes: its top 16 pixels above the picture's
  // bottom, centred in a 222-pixel width but never left of 0.
  static CPoint StatusPosition(CSize picture, CSize status);
  // The dialog's outer size that gives a client area of the picture's size.
  static CSize SizeForPicture(CSize window, CSize client, CSize picture);

 private:
  CStatic statusLine_;
  std::string firstLine_;
  bool splashMode_ = false;
};
