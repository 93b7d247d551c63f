/*
 * Turns one picture into a one-frame QuickTime movie that lasts as long as the user asks, by way
 * of a modal dialog. ImportStillImage reads the picture, runs the dialog on a square-pixel frame,
 * scales the chosen output rectangle to the project's output size and has ConvertImageToMovie
 * write the file. In the dialog the two views own the rectangles; the number fields and the
 * preview are derived from them, so a change goes to a view first and RedrawOutput and ShowFields
 * follow. A typed number reaches its view only through ApplyLastField, once the field is left or
 * OK is pressed. The choices last accepted stay in one record for the run of the program and seed
 * the next dialog.
 */
#include "app/project/CImportImageDialog.h"

#include "system/PartFiles.h"
#include "system/UserFolders.h"

#include <QImageReader>
#include <QPainter>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "app/CMontaqDoc.h"
#include "editing/NLProjectEditor.h"
#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "graphics/GWorld.h"
#include "graphics/QImageBridge.h"
#include "media/movie/QTWrappers.h"
#include "model/NLNInputFilter.h"
#include "movie/CodecTable.h"
#include "movie/ImageCompression.h"
#include "movie/Movies.h"
#include "toolbox/FileSpec.h"
#include "ui/CButton.h"
#include "ui/CFileDialog.h"
#include "ui/Cursors.h"
#include "ui/PluginHold.h"
#include "ui/UiConstants.h"

namespace ps = project_settings;

namespace {

constexpr OSType kCreator = FOUR_CHAR("MNTQ");
constexpr CodecQ kSpatialQuality = 0x400;

// An empty resource text counts as missing, so the caller gets the fallback.
std::string StringOr(unsigned id, const char* fallback) {
  std::string s = LoadAppString(long(id));
  return s.empty() ? fallback : s;
}

// The folder of temporary files: the user's cache folder, or the system's
// temporary folder when that cannot be had.
std::filesystem::path TemporaryFolder() {
  const std::string cache = sys::UserCacheFolder();
  if (sys::MakeUserFolder(cache)) return cache;
  return std::filesystem::temp_directory_path();
}

// A new temporary file in the temporary folder, held (so that no sweep
// takes it) by `hold`.
std::string TemporaryMoviePath(sys::HeldFile* hold) {
  const std::string beside = (TemporaryFolder() / "Still.mov").string();
  if (hold->HoldBeside(beside)) return hold->Path();
  return sys::TempPathFor(beside);
}

// Rethrows the exception to sort it by type. An exception that carries error 0, or one of another
// type, becomes -1, because ConvertImageToMovie's caller reads 0 as success.
long FailureCode(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const CTCLException& failure) {
    return failure.error ? failure.error : -1;
  } catch (...) {
    return -1;
  }
}

}  // namespace

CSize FitKeepingAspect(CSize size, CSize into) {
  // A size without area gives 1 x 1; this test also keeps the divisions below from dividing by
  // zero.
  if (size.cx <= 0 || size.cy <= 0 || into.cx <= 0 || into.cy <= 0) return CSize(1, 1);
  // The larger of the two scales that still fits.
  if (int64_t(size.cx) * into.cy >= int64_t(size.cy) * into.cx) {
    // The width is the limit. 1600 x 900 into 640 x 480 compares 768000 with 576000, so the width
    // becomes 640 and the height 900 * 640 / 1600 = 360. The 64-bit products keep large pictures
    // from overflowing, and a very flat picture whose height divides to 0 gets 1.
    const long h = long(int64_t(size.cy) * into.cx / size.cx);
    return CSize(into.cx, std::max(1L, h));
  }
  // The height is the limit. 300 x 600 into 640 x 480 compares 144000 with 384000, so the width
  // becomes 300 * 480 / 600 = 240.
  const long w = long(int64_t(size.cx) * into.cy / size.cy);
  return CSize(std::max(1L, w), into.cy);
}

CRect FitCentred(CSize size, CSize frame) {
  const CSize fitted = FitKeepingAspect(size, frame);
  // 640 x 360 in a frame of 640 x 480 lands at left 0, top 60. When the space left over is odd,
  // the extra pixel goes to the right or the bottom.
  const int left = int((frame.cx - fitted.cx) / 2), top = int((frame.cy - fitted.cy) / 2);
  return CRect(left, top, left + int(fitted.cx), top + int(fitted.cy));
}

StillImportSettings& RememberedStillImport() {
  // One record for the whole process, handed out by reference: OnOK writes into it and the next
  // dialog's OnInitDialog reads it. It is not stored on disk here.
  static StillImportSettings settings;
  return settings;
}

long ConvertImageToMovie(const QImage& image, const CRect& source, const CRect& output,
                         CSize frameSize, const EditRate& rate, long frames, bool keepAlpha,
                         bool makeOpaque, const std::string& destination) {
  // Checked before a file, handle or world exists, so this return needs no clean-up.
  if (image.isNull() || frameSize.cx <= 0 || frameSize.cy <= 0 || frames < 1 ||
      rate.numerator <= 0 || rate.denominator <= 0 || source.Width() <= 0 ||
      source.Height() <= 0)
    return paramErr;
  // The frame: black, the image's selection drawn into the output rectangle.
  QImage picture = image.convertToFormat(QImage::Format_ARGB32);
  // RGB32 has no alpha, so the way there and back leaves each pixel's colour as it is and sets its
  // alpha to 255.
  if (makeOpaque) picture = picture.convertToFormat(QImage::Format_RGB32).convertToFormat(
                      QImage::Format_ARGB32);
  QImage frame(int(frameSize.cx), int(frameSize.cy), QImage::Format_ARGB32);
  // With an alpha channel in the movie, the part of the frame outside the output rectangle stays
  // transparent; without one it is solid black.
  frame.fill(keepAlpha || makeOpaque ? qRgba(0, 0, 0, 0) : qRgb(0, 0, 0));
  {
    // The block ends the painter before the frame is converted and read further down.
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source copies the picture's alpha into the frame, where SourceOver blends it away. A white
    // pixel of alpha 128 stays white at alpha 128 with the first and becomes mid grey, fully
    // opaque, with the second.
    painter.setCompositionMode(keepAlpha || makeOpaque ? QPainter::CompositionMode_Source
                                                       : QPainter::CompositionMode_SourceOver);
    painter.drawImage(QRect(output.left, output.top, output.Width(), output.Height()), picture,
                      QRect(source.left, source.top, source.Width(), source.Height()));
  }
  const bool withAlpha = keepAlpha || makeOpaque;
  if (!withAlpha) frame = frame.convertToFormat(QImage::Format_RGB32);

  sys::HeldFile tempHold, partHold;
  const std::string temp = TemporaryMoviePath(&tempHold);
  // Next to the destination, so that the last step is a rename within one volume; a rename cannot
  // cross volumes.
  const std::string part = sys::TempPathFor(destination);
  GWorldPtr world = nullptr;
  Movie movie = nullptr;
  int16_t ref = 0;
  Handle data = nullptr;
  ImageDescriptionHandle desc = nullptr;
  // Runs after success and after a failure at any step, so each item is tested before it is
  // released. The part file is not among them: after success it already carries the destination's
  // name.
  auto cleanUp = [&] {
    if (movie) DisposeMovie(movie);
    if (ref) CloseMovieFile(ref);
    if (world) DisposeGWorld(world);
    if (data) DisposeHandle(data);
    if (desc) DisposeHandle(reinterpret_cast<Handle>(desc));
    ::unlink(temp.c_str());
  };
  try {
    FailIfError(NewGWorldFromQImage(&world, &frame));
    PixMapHandle pixels = GetGWorldPixMap(world);
    // A Rect holds top, left, bottom, right in 16 bits, so the height comes before the width and
    // neither side may exceed 32767.
    const Rect bounds{0, 0, int16_t(frameSize.cy), int16_t(frameSize.cx)};
    long maxSize = 0;
    // The worst case for this codec and depth, used to size the buffer. The bytes really produced
    // come back later in `size`, and only those go into the sample.
    FailIfError(GetMaxCompressionSize(pixels, &bounds, withAlpha ? 32 : 24, kSpatialQuality,
                                      kAnimationCodecType, nullptr, &maxSize));
    data = NewHandle(Size(maxSize));
    // Starts with no length; the compressor fills in the description that AddMediaSample needs
    // below.
    desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    FailIfNull(data);
    FailIfNull(desc);
    size_t size = 0;
    // The compressor gets the bare pointer behind the handle, so the block must not move during
    // the call. It is unlocked before the result is tested, so a failure does not leave it locked.
    HLock(data);
    const OSErr compressed =
        movie::CompressImageAtDepth(pixels, &bounds, kSpatialQuality, kAnimationCodecType,
                             withAlpha ? 32 : 24, desc, reinterpret_cast<uint8_t*>(*data),
                             size_t(maxSize), &size);
    HUnlock(data);
    FailIfError(compressed);

    FSSpec tempSpec{};
    const OSErr specErr = PathToFSSpec(temp, &tempSpec);
    // fnfErr is the expected answer for a file that does not exist yet; the spec is usable all the
    // same.
    if (specErr != noErr && specErr != fnfErr) FailWithError(specErr);
    FailIfError(CreateMovieFile(&tempSpec, kCreator, 0, createMovieFileDeleteCurFile, &ref,
                                &movie));
    // Movie and media share this time scale, so one duration serves for both. At 2997/100 a second
    // has 2997 units and a frame lasts 100.
    SetMovieTimeScale(movie, TimeScale(rate.numerator));
    // The track's sides are 16.16 fixed-point numbers, hence the shift: 720 becomes 720 * 65536.
    Track track = NewMovieTrack(movie, Fixed(frameSize.cx) << 16, Fixed(frameSize.cy) << 16,
                                kNoVolume);
    FailMoviesError();
    Media media = NewTrackMedia(track, VideoMediaType, TimeScale(rate.numerator), nullptr, 0);
    FailMoviesError();
    FailIfError(BeginMediaEdits(media));
    // 150 frames at 2997/100 make 15000 units, about 5.005 seconds.
    const MovieTime duration = MovieTime(rate.denominator) * frames;
    // A single sample carries the whole duration, so a longer clip adds no picture data.
    FailIfError(AddMediaSample(media, data, 0, (unsigned long)size, duration,
                               reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr));
    FailIfError(EndMediaEdits(media));
    FailIfError(InsertMediaIntoTrack(track, 0, 0, duration, fixed1));
    int16_t resId = movieInDataForkResID;
    FailIfError(AddMovieResource(movie, ref, &resId, nullptr));

    // Self-contained, beside the destination, then renamed onto it.
    if (!partHold.Hold(part)) FailWithError(errno == ENOSPC ? dskFulErr : ioErr);
    FSSpec partSpec{};
    const OSErr partErr = PathToFSSpec(part, &partSpec);
    if (partErr != noErr && partErr != fnfErr) FailWithError(partErr);
    Movie flat = FlattenMovieData(movie, flattenAddMovieToDataFork, &partSpec, kCreator, 0,
                                  createMovieFileDeleteCurFile);
    // Read before DisposeMovie, since a later Movie Toolbox call can replace the current error.
    const OSErr flatErr = GetMoviesError();
    if (flat) DisposeMovie(flat);
    FailIfError(flatErr);
    if (!flat) FailWithError(ioErr);
    // On the disk before it has its name.
    if (sys::SyncAndRename(part, destination) != 0) FailWithError(ioErr);
  } catch (...) {
    // The destination is touched only by the rename, so on a failure the two working files go and
    // a movie already there under that name stays as it was.
    const long error = FailureCode(std::current_exception());
    cleanUp();
    ::unlink(part.c_str());
    return error;
  }
  cleanUp();
  return 0;
}

// ---- the dialog ----

CImportImageDialog::CImportImageDialog(const QImage& image, const std::string& imagePath,
                                       CSize frameSize, const EditRate& rate, bool dropFrame,
                                       CWnd* parent)
    : CDialog(kDlgImportImage, parent),
      image_(image.convertToFormat(QImage::Format_ARGB32)),
      imagePath_(imagePath),
      frameSize_(frameSize),
      rate_(rate),
      dropFrame_(dropFrame),
      hasAlpha_(image.hasAlphaChannel()),
      fps_(short(rate.denominator > 0 ? std::lround(double(rate.numerator) / rate.denominator)
                                      : 30)) {}

CImportImageDialog::~CImportImageDialog() = default;

// The field keeps its value as a floating-point number; it is rounded to whole frames and held at
// 1 or more, as ConvertImageToMovie refuses less.
long CImportImageDialog::GetFrames() const {
  return std::max(1L, long(std::lround(duration_.GetLogic().GetValue())));
}

// A control missing from the template counts as not checked.
bool CImportImageDialog::Checked(int id) {
  CWnd* w = GetDlgItem(id);
  return w && w->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

void CImportImageDialog::SetChecked(int id, bool on) {
  if (CWnd* w = GetDlgItem(id)) w->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
}

// The view takes the place of the template's frame, fitted into it keeping
// the picture's aspect and centred there.
void CImportImageDialog::PlaceView(CPixMapWndWSelection& view, int id, CSize pictureSize,
                                   CBitmap* picture, const CRect& selection) {
  // Stands in when the template has no placeholder with this id.
  CRect frame(0, 0, 100, 100);
  if (CWnd* placeholder = GetDlgItem(id)) {
    // The place is read in screen coordinates and turned into the dialog's own before the
    // placeholder is destroyed; the new view then takes over its id.
    placeholder->GetWindowRect(&frame);
    ScreenToClient(&frame);
    placeholder->DestroyWindow();
  }
  // The view's window is 4 pixels larger each way than the picture area. A placeholder of 204 x
  // 154 leaves 200 x 150, which a 640 x 480 picture fills exactly.
  const CSize inner(std::max(1L, long(frame.Width() - 4)), std::max(1L, long(frame.Height() - 4)));
  const CRect fitted = FitCentred(pictureSize, inner);
  const CRect at(frame.left + fitted.left, frame.top + fitted.top,
                 frame.left + fitted.right + 4, frame.top + fitted.bottom + 4);
  view.CreatePicture(this, at, UINT(id));
  view.Setup(fitted.Size(), selection, picture, this);
  // The handler in place after Setup is kept and called first, so the new one adds to it. The new
  // one refers to the view by reference, which holds because both views are members of the dialog.
  auto repaint = view.Logic().onChanged;
  view.Logic().onChanged = [this, repaint, &view] {
    if (repaint) repaint();
    // While OnInitDialog is still building the dialog, the fields are not attached yet and must
    // not be filled.
    if (!showing_) return;
    // Only a change of the source refits the output. A drag of the output already follows the lock
    // through aspectFor.
    if (&view == &source_) RefitOutputToSelection();
    RedrawOutput();
    ShowFields();
  };
}

bool CImportImageDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  const CSize imageSize(image_.width(), image_.height());
  sourcePicture_.CreateBitmap(image_.width(), image_.height());
  sourcePicture_.Image() = image_;
  outputPicture_.CreateBitmap(int(frameSize_.cx), int(frameSize_.cy));

  CRect selection(0, 0, int(imageSize.cx), int(imageSize.cy));
  CRect output = FitCentred(imageSize, frameSize_);
  const StillImportSettings& remembered = RememberedStillImport();
  // Rectangles are in pixels of their picture and frame, so remembered ones are used only when
  // both sizes are the same as last time.
  if (remembered.valid && remembered.imageSize == imageSize && remembered.frameSize == frameSize_) {
    selection = remembered.selection;
    output = remembered.output;
  }
  PlaceView(source_, kCtlImageSource, imageSize, &sourcePicture_, selection);
  PlaceView(output_, kCtlImageOutput, frameSize_, &outputPicture_, output);
  // A drag of the output keeps the selection's shape with Shift or the lock.
  output_.Logic().aspectFor = [this](uint32_t keyFlags) {
    return (keyFlags & MK_SHIFT) || Checked(kCtlImageLock) ? source_.Logic().Selection().Size()
                                                            : CSize();
  };

  for (int i = 0; i < 8; ++i) {
    // Fields 0-3 belong to the source and 4-7 to the output, each in the order width, height,
    // left, top. Even ones are therefore horizontal: field 5 is the output's height and runs from
    // 1 to the frame's height.
    fields_[i].SubclassField(UINT(kCtlImageFirstField + i), this);
    const long limit = i % 4 < 2 ? 1 : 0;  // sizes from 1, places from 0
    const CSize within = i < 4 ? imageSize : frameSize_;
    fields_[i].GetLogic().Setup(this, 0, float(limit),
                                float(i % 2 == 0 ? within.cx : within.cy));
  }
  const short fps = fps_;
  duration_.SubclassField(UINT(kCtlImageDuration), this);
  // The first dialog proposes five seconds, 150 frames at 30 per second; later ones propose the
  // last accepted length, even for a picture of another size. The range is 1 frame to 24 hours.
  duration_.Setup(this, remembered.valid ? remembered.frames : fps * 5, 1, 24L * 3600 * fps,
                  fps, dropFrame_);
  // An image with alpha keeps it; one without is made opaque.
  if (CWnd* keep = GetDlgItem(kCtlImageKeepAlpha)) keep->EnableWindow(hasAlpha_);
  SetChecked(hasAlpha_ ? kCtlImageKeepAlpha : kCtlImageOpaque, true);
  // Views, fields and duration exist from here on, so the change handlers may work.
  showing_ = true;
  RedrawOutput();
  ShowFields();
  return true;
}

// Writes the views' rectangles into the fields in the order of the control ids. Text the user is
// still typing is overwritten, so a pending field has to be applied before this runs.
void CImportImageDialog::ShowFields() {
  const CRect rects[2] = {source_.Logic().Selection(), output_.Logic().Selection()};
  for (int v = 0; v < 2; ++v) {
    const float values[4] = {float(rects[v].Width()), float(rects[v].Height()),
                             float(rects[v].left), float(rects[v].top)};
    for (int i = 0; i < 4; ++i) fields_[v * 4 + i].GetLogic().SetValue(values[i], true);
  }
}

// Draws straight from the image over black with the painter's default blending, so the two alpha
// boxes make no difference to this preview.
void CImportImageDialog::RedrawOutput() {
  QImage& frame = outputPicture_.Image();
  frame.fill(qRgb(0, 0, 0));
  const CRect from = source_.Logic().Selection(), to = output_.Logic().Selection();
  {
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(to.left, to.top, to.Width(), to.Height()), image_,
                      QRect(from.left, from.top, from.Width(), from.Height()));
  }
  if (output_.IsWindow()) output_.Invalidate(false);
}

// With the lock on, the output keeps the selection's aspect: its size is
// the selection fitted into the output's size, from its top left.
void CImportImageDialog::RefitOutputToSelection() {
  if (!Checked(kCtlImageLock)) return;
  const CRect out = output_.Logic().Selection();
  // A selection of 400 x 300 with an output of 320 x 320 gives 320 x 240. The result always fits
  // inside the old output, so a refit can shrink it but not enlarge it.
  const CSize fitted = FitKeepingAspect(source_.Logic().Selection().Size(), out.Size());
  const CRect refit(out.left, out.top, out.left + int(fitted.cx), out.top + int(fitted.cy));
  if (refit != out) output_.Logic().SetSelection(refit, false);
}

void CImportImageDialog::SetSourceRect(const CRect& r) {
  source_.Logic().SetSelection(r, false);
  RefitOutputToSelection();
  RedrawOutput();
  ShowFields();
}

// With the lock on, the rectangle that results can be smaller than `r`, as the refit comes after
// it is set.
void CImportImageDialog::SetOutputRect(const CRect& r) {
  output_.Logic().SetSelection(r, false);
  RefitOutputToSelection();
  RedrawOutput();
  ShowFields();
}

void CImportImageDialog::CentreOutput() {
  const CRect out = output_.Logic().Selection();
  const int left = int((frameSize_.cx - out.Width()) / 2);
  const int top = int((frameSize_.cy - out.Height()) / 2);
  SetOutputRect(CRect(left, top, left + out.Width(), top + out.Height()));
}

void CImportImageDialog::Reset() {
  source_.Logic().SetSelection(CRect(0, 0, image_.width(), image_.height()), false);
  output_.Logic().SetSelection(FitCentred(CSize(image_.width(), image_.height()), frameSize_),
                               false);
  SetChecked(kCtlImageLock, false);
  // OnInitDialog enables this box only for an image with alpha, so its state tells which of the
  // two boxes is the default.
  const bool keep = GetDlgItem(kCtlImageKeepAlpha) && GetDlgItem(kCtlImageKeepAlpha)->IsWindowEnabled();
  SetChecked(kCtlImageKeepAlpha, keep);
  SetChecked(kCtlImageOpaque, !keep);
  RedrawOutput();
  // RedrawOutput repaints the output view alone.
  source_.Invalidate(false);
  ShowFields();
}

void CImportImageDialog::ApplyLastField() {
  // lastField_ is 0 when no field is pending, which lies below the first id.
  if (lastField_ < kCtlImageFirstField || lastField_ > kCtlImageFirstField + 7) return;
  const int index = lastField_ - kCtlImageFirstField;
  NumberEditLogic& logic = fields_[index].GetLogic();
  // The text is brought into the field's range before use: 900 typed as the width of a 640 wide
  // frame counts as 640.
  const long value = std::lround(std::clamp(logic.ParseText(fields_[index].GetWindowText()),
                                            logic.GetMin(), logic.GetMax()));
  const bool output = index >= 4;
  CRect r = output ? output_.Logic().Selection() : source_.Logic().Selection();
  const CSize within = output ? frameSize_ : CSize(image_.width(), image_.height());
  // A new width or height keeps the left or top edge; a new left or top moves the rectangle and
  // keeps its size.
  switch (index % 4) {
    case 0:
      r.right = r.left + int(value);
      break;
    case 1:
      r.bottom = r.top + int(value);
      break;
    case 2:
      r.OffsetRect(int(value) - r.left, 0);
      break;
    default:
      r.OffsetRect(0, int(value) - r.top);
      break;
  }
  // Kept inside the picture.
  if (r.right > within.cx) r.OffsetRect(int(within.cx) - r.right, 0);
  // The shift keeps the size. In a frame 480 high, top 400 with height 200 ends at 600, so the
  // rectangle moves up by 120 to top 280. One larger than the picture ends up before 0; the next
  // lines bring it back to 0 and cut it.
  if (r.bottom > within.cy) r.OffsetRect(0, int(within.cy) - r.bottom);
  if (r.left < 0) r.OffsetRect(-r.left, 0);
  if (r.top < 0) r.OffsetRect(0, -r.top);
  r.right = std::min(r.right, int(within.cx));
  r.bottom = std::min(r.bottom, int(within.cy));
  // Cleared first, so that the same entry is not applied again until a field next takes the focus.
  lastField_ = 0;
  if (output)
    SetOutputRect(r);
  else
    SetSourceRect(r);
}

void CImportImageDialog::OnProviderChange(CCollaborator* provider, long reason, void* info) {
  if (reason == kNoticeFieldFocus) {
    // Another field takes the focus: the one left is applied first.
    for (int i = 0; i < 8; ++i)
      if (provider == &fields_[i].GetLogic()) {
        if (lastField_ != kCtlImageFirstField + i) ApplyLastField();
        lastField_ = kCtlImageFirstField + i;
      }
    return;
  }
  CBureaucrat::OnProviderChange(provider, reason, info);
}

// The message is posted, not handled at once, because the click or Tab has not been dispatched
// yet. When the posted one arrives the focus has moved, and WindowProc can tell whether the field
// was left.
bool CImportImageDialog::PreTranslateMessage(MSG* msg) {
  // A release of the left button, or Tab, applies the field left last.
  if (msg->message == WM_LBUTTONUP || (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB))
    PostMessage(kMsgApplyImageField);
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CImportImageDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgApplyImageField) {
    // Only once the field has been left.
    const int index = lastField_ - kCtlImageFirstField;
    // With no field pending the index is -1079, which the range test drops.
    if (index >= 0 && index < 8 && !fields_[index].GetLogic().HasFocus()) ApplyLastField();
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

bool CImportImageDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      // Also arrives when the lock is switched off; the refit then returns at once and the
      // rectangles stay.
      case kCtlImageLock:
        RefitOutputToSelection();
        RedrawOutput();
        ShowFields();
        return true;
      case kCtlImageCentre:
        CentreOutput();
        return true;
      case kCtlImageReset:
        Reset();
        return true;
      default:
        break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CImportImageDialog::OnOK() {
  // Pressing OK from the keyboard can leave the focus in a field, whose number would otherwise be
  // lost.
  ApplyLastField();
  // The duration refuses 0 frames: the field shows its least, and the
  // dialog stays.
  const std::string text = duration_.GetWindowText();
  if (ParseTimecodeText(text, fps_, dropFrame_) < 1) {
    duration_.GetLogic().SetValue(1, true);
    duration_.SetFocus();
    return;
  }
  // GetFrames reads the field's value and not its text, so the text is taken over before the
  // record below is filled.
  duration_.GetLogic().SetValue(duration_.GetLogic().ParseText(text), true);
  keepAlpha_ = Checked(kCtlImageKeepAlpha);
  makeOpaque_ = Checked(kCtlImageOpaque);
  // The proposed name is the picture's with a new extension: beach.png gives beach.mov.
  std::string name = std::filesystem::path(imagePath_).stem().string() + ".mov";
  CFileDialog save(false, "mov", name.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                   StringOr(kStrMovieFilter, "Movies (*.mov)|*.mov||").c_str(), this);
  save.m_ofn.title = StringOr(kStrImageSaveTitle, "Save the Picture as a Movie");
  const StillImportSettings& last = RememberedStillImport();
  if (!last.destination.empty())
    save.m_ofn.initialFolder = std::filesystem::path(last.destination).parent_path().string();
  // Cancelling here only returns to this dialog; the remembered choices are written further down
  // and stay as they were.
  if (save.DoModal() != IDOK || save.GetPathName().empty()) return;
  destination_ = save.GetPathName();
  StillImportSettings& s = RememberedStillImport();
  s.valid = true;
  s.frames = GetFrames();
  s.seconds = rate_.numerator > 0 ? float(s.frames) * rate_.denominator / rate_.numerator : 0;
  s.imageSize = CSize(image_.width(), image_.height());
  s.frameSize = frameSize_;
  s.selection = GetSourceRect();
  s.output = GetOutputRect();
  s.keepAlpha = keepAlpha_;
  s.makeOpaque = makeOpaque_;
  s.destination = destination_;
  EndDialog(IDOK);
}

std::string ImportStillImage(CMontaqDoc& doc, const std::string& imagePath) {
  ui::ReleasePlugins();  // a picture of any format the plug-ins read
  QImageReader reader(QString::fromStdString(imagePath));
  const QImage image = reader.read();
  if (image.isNull()) {
    // The import names the file and says why: a kind of picture no reader
    // here knows, or one that is damaged (or cut short, as its bytes tell).
    const bool known = reader.error() != QImageReader::UnsupportedFormatError;
    Failure(known ? kErrImportDamaged : kErrImportUnreadable, 0);
  }
  NLNInputFilter* composition = doc.GetTopComposition();
  // Used when the project has no top composition, or one without a valid rate: 29.97 frames per
  // second.
  EditRate rate{2997, 100};
  if (composition && composition->GetEditRate().numerator > 0) rate = composition->GetEditRate();
  ProjectSettingsBlock settings{};
  doc.GetProjectSettings(settings);
  const bool pal = settings[ps::kFormatFlags] & ps::kFlagPAL;
  const bool wide = settings[ps::kFormatFlags] & ps::kFlagWide;
  int16_t squareWidth = 640, squareHeight = 480;
  // The dialog works in square pixels so that the picture keeps its shape on the screen; the
  // project's own frame may have other proportions in pixels.
  media::GetSquarePixelFrameSize(pal, wide, &squareWidth, &squareHeight);
  CSize outputSize(ps::Word(settings, ps::kOutputWidth), ps::Word(settings, ps::kOutputHeight));
  if (outputSize.cx <= 0 || outputSize.cy <= 0) outputSize = CSize(720, pal ? 576 : 480);

  CImportImageDialog dialog(image, imagePath, CSize(squareWidth, squareHeight), rate,
                            composition && composition->IsDropFrame());
  if (dialog.DoModal() != IDOK) return {};
  // The output rectangle from the square-pixel frame to the output picture.
  const CRect o = dialog.GetOutputRect();
  // The edges are scaled, not the width, so a rectangle that fills the square-pixel frame fills
  // the output too. From 640 to 720 wide, 320 becomes 360 and 640 becomes 720.
  auto scaleX = [&](long x) { return int(std::lround(double(x) * outputSize.cx / squareWidth)); };
  auto scaleY = [&](long y) { return int(std::lround(double(y) * outputSize.cy / squareHeight)); };
  const CRect output(scaleX(o.left), scaleY(o.top), scaleX(o.right), scaleY(o.bottom));
  CWaitCursor wait;
  const long error = ConvertImageToMovie(image, dialog.GetSourceRect(), output, outputSize, rate,
                                         dialog.GetFrames(), dialog.KeepsAlpha(),
                                         dialog.MakesOpaque(), dialog.GetDestination());
  if (error != 0) Failure(error, 0);
  return dialog.GetDestination();
}
