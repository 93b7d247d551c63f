/*
 * Previews the file picked in an open dialog while the user is still choosing. A new name reaches
 * OnFileNameChange, which builds the path and, with the preview on, hands it to the pane; Load
 * tries it as a movie first and as a picture second. A movie's first frame is scaled and kept at
 * once, while a picture is decoded later by ShowPicture, when its button is pressed. OnPaint draws
 * from the kept image, so a repaint does not open the file again.
 */
#include "app/toolkit/CCustomGetFile.h"

#include <QImageReader>
#include <QPainter>
#include <filesystem>
#include <memory>

#include "app/toolkit/ToolkitGeometry.h"
#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "media/NLPixMap.h"
#include "media/movie/NLQTMovie.h"
#include "toolbox/FileSpec.h"
#include "ui/CButton.h"
#include "ui/CDC.h"
#include "ui/CGdiObject.h"
#include "ui/Controls.h"
#include "ui/GdiConstants.h"
#include "ui/PluginHold.h"

namespace {

// OnInitDone sets the check box from this and OnCommand writes the box's state back, so the next
// dialog opens with the last choice.
bool gPreviewOn = true;

// The first frame of a movie file at its natural size; null when the file
// is no movie the engine opens.
QImage FirstFrame(const std::string& path) {
  // A bad path, a file without a movie, empty bounds and a CTCLException all come back as a null
  // image, which Load takes as the sign to try the picture readers.
  FSSpec spec{};
  if (PathToFSSpec(path, &spec) != noErr) return {};
  try {
    NLQTMovie movie(spec, false);
    if (!movie.GetMovie()) return {};
    Rect bounds{};
    movie.GetBounds(&bounds);
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    if (width <= 0 || height <= 0) return {};
    NLPixMap map(int16_t(width), int16_t(height), 32);
    movie.DrawFrameToPixMap(map, nullptr, 0);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
      // The inner block ends the painter before the image it draws on is returned.
      QPainter painter(&image);
      map.BlitToDC(&painter, Point{0, 0});
    }
    return image;
  } catch (const CTCLException&) {
    return {};
  }
}

}  // namespace

// ---- preview pane ----

CRect CPreviewWnd::FitInPane(CSize size) const {
  CRect client;
  GetClientRect(&client);
  // The lower 25 pixels stay free: a pane of 200 by 175 leaves a box of 200 by 150, where a 400 by
  // 200 frame becomes 200 by 100 with its top at 25. The max keeps a pane lower than the bar from
  // giving a negative height.
  const CSize box(client.Width(), std::max(0, client.Height() - kControllerHeight));
  const CSize fitted = FitSizeKeepingAspect(box, size);
  return CentreSizeInSize(box, fitted);
}

void CPreviewWnd::Clear(bool erase) {
  const bool shown = !image_.isNull();
  image_ = QImage();
  imageRect_ = CRect();
  isMovie_ = isPicture_ = false;
  path_.clear();
  if (erase && shown && GetSafeHwnd()) Invalidate();
}

void CPreviewWnd::Load(const std::string& path) {
  // Clearing first means an early return leaves the pane empty instead of showing the former file.
  // With the error code passed, a path that cannot be examined counts as no file and does not
  // throw.
  Clear(true);
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return;
  path_ = path;
  QImage frame = FirstFrame(path);
  if (!frame.isNull()) {
    isMovie_ = true;
    imageRect_ = FitInPane(CSize(frame.width(), frame.height()));
    image_ = frame.scaled(imageRect_.Width(), imageRect_.Height(), Qt::IgnoreAspectRatio,
                          Qt::SmoothTransformation);
  } else {
    // A file the picture readers know is a picture, shown on request.
    ui::ReleasePlugins();
    isPicture_ = !QImageReader::imageFormat(QString::fromStdString(path)).isEmpty();
  }
  if (GetSafeHwnd()) Invalidate();
}

void CPreviewWnd::ShowPicture() {
  if (!isPicture_ || path_.empty()) return;
  QImage picture(QString::fromStdString(path_));
  if (picture.isNull()) return;
  imageRect_ = FitInPane(CSize(picture.width(), picture.height()));
  image_ = picture.scaled(imageRect_.Width(), imageRect_.Height(), Qt::IgnoreAspectRatio,
                          Qt::SmoothTransformation);
  if (GetSafeHwnd()) Invalidate();
}

void CPreviewWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
  if (!image_.isNull()) dc.DrawImage(imageRect_.left, imageRect_.top, image_);
}

// ---- the dialog ----

bool CCustomGetFile::PreviewOn() { return gPreviewOn; }
void CCustomGetFile::SetPreviewOn(bool on) { gPreviewOn = on; }

CCustomGetFile::CCustomGetFile(const char* defaultExtension, const char* fileName, DWORD flags,
                               const char* filter, unsigned titleId, CWnd* parent)
    : CFileDialog(true, defaultExtension, fileName, flags, filter, parent) {
  m_ofn.templateId = kDlgCustomGetFile;
  if (titleId) m_ofn.title = LoadAppString(long(titleId));
}

void CCustomGetFile::OnInitDone() {
  if (CWnd* check = GetDlgItem(kCtlPreviewCheck))
    check->SendMessage(BM_SETCHECK, WPARAM(gPreviewOn ? 1 : 0));
  if (!preview_.SubclassDlgItem(kCtlPreviewPane, this)) FailWithError(kErrPreviewPaneFailed);
  if (CWnd* show = GetDlgItem(kCtlShowPicture)) show->EnableWindow(false);
}

void CCustomGetFile::OnFileNameChange() {
  const std::string folder = GetFolderPath();
  const std::string name = GetFileName();
  std::string path;
  if (folder.size() >= 2 && name.size() >= 2)
    path = (std::filesystem::path(folder) / name).string();
  if (path == lastPath_) return;
  // Kept even while the preview is off, so that turning it on can load the file chosen meanwhile.
  lastPath_ = path;
  if (gPreviewOn) preview_.Load(path);
  if (CWnd* show = GetDlgItem(kCtlShowPicture))
    show->EnableWindow(gPreviewOn && !preview_.IsMovie() && preview_.IsPicture());
}

bool CCustomGetFile::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kCtlPreviewCheck) {
    CWnd* check = GetDlgItem(kCtlPreviewCheck);
    gPreviewOn = check && check->SendMessage(BM_GETCHECK) != 0;
    if (!gPreviewOn) {
      preview_.Clear(true);
      if (CWnd* show = GetDlgItem(kCtlShowPicture)) show->EnableWindow(false);
    } else {
      const std::string path = lastPath_;
      lastPath_.clear();
      preview_.Load(path);
      lastPath_ = path;
    }
    return true;
  }
  if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kCtlShowPicture) {
    preview_.ShowPicture();
    if (CWnd* show = GetDlgItem(kCtlShowPicture)) show->EnableWindow(false);
    return true;
  }
  return CFileDialog::OnCommand(wParam, lParam);
}
