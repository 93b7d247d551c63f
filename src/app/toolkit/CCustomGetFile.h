#pragma once
// The media open-file dialog with a preview pane beside the files: a
// chosen movie shows its first frame fitted into the pane (less the
// controller bar's height); a picture file is only marked as one until the
// user asks to show it. A check box turns the preview off for the program.
#include <QImage>
#include <string>

#include "ui/CFileDialog.h"

enum : unsigned {
  kDlgCustomGetFile = 21502,
  kCtlShowPicture = 1075,
  kCtlPreviewCheck = 1076,
  kCtlPreviewPane = 1078,
  kErrPreviewPaneFailed = 21520,
};

class CPreviewWnd : public CWnd {
 public:
  static constexpr int kControllerHeight = 25;

  // Clears, then shows the movie at `path` (its first frame); a picture
  // file is only marked. A missing path or a folder shows nothing.
  void Load(const std::string& path);
  // Shows the picture file last loaded, fitted and centred.
  void ShowPicture();
  // Forgets what is shown; with `erase` the pane is repainted empty.
  void Clear(bool erase);

  bool IsMovie() const { return isMovie_; }
  bool IsPicture() const { return isPicture_; }
  // What is drawn, and where in the pane.
  const QImage& Image() const { return image_; }
  const CRect& ImageRect() const { return imageRect_; }

  void OnPaint() override;

 private:
  // The rectangle a picture of `size` takes: fitted into the pane less the
  // controller bar, keeping its aspect, centred.
  CRect FitInPane(CSize size) const;

  std::string path_;
  QImage image_;
  CRect imageRect_;
  bool isMovie_ = false;
  bool isPicture_ = false;
};

class CCustomGetFile : public CFileDialog {
 public:
  CCustomGetFile(const char* defaultExtension, const char* fileName, DWORD flags,
                 const char* filter, unsigned titleId, CWnd* parent = nullptr);

  void OnInitDone() override;
  void OnFileNameChange() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;

  CPreviewWnd& Preview() { return preview_; }
  const std::string& LastPath() const { return lastPath_; }
  // The program-wide preview switch (on at start).
  static bool PreviewOn();
  static void SetPreviewOn(bool on);

 private:
  CPreviewWnd preview_;
  std::string lastPath_;
};
