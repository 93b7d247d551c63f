/*
 * Runs the program's modal boxes and its modeless status and progress windows on top of dialog
 * templates, and plugs them into two interfaces, error alerts and media locating. The modal boxes
 * store their constructor arguments and apply them in OnInitDialog, since their controls do not
 * exist earlier; the modeless dialogs create their window in the constructor and attach their
 * control members straight after. Progress travels from SetPhase through Update and SetFraction to
 * a meter that drops repeats before the bar is touched. The render preview is a picture held by a
 * child window, which either owns it or borrows it.
 */
#include "dialogs/DialogLayer.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "foundation/AppStrings.h"
#include "foundation/Failure.h"
#include "foundation/Utilities.h"
#include "graphics/GWorld.h"
#include "system/Files.h"
#include "toolbox/PString.h"
#include "toolbox/ResourceFormat.h"
#include "ui/CWinApp.h"
#include "ui/Icons.h"
#include "ui/ModalAnswers.h"

namespace {

// Adapts a window to the measuring function that the windowless text rules take. The lambda keeps
// the bare pointer, so the window must outlive the returned function; both callers here pass it on
// as a temporary.
TextWidthFunction WindowTextWidth(const CWnd* wnd) {
  // Without a window there is nothing to fit: every text fits.
  return [wnd](const std::string& text) { return wnd ? wnd->GetTextExtent(text).cx : 0; };
}

}  // namespace

std::string CompactPathForWindow(const CWnd* wnd, int width, const std::string& path) {
  // The first argument is now a TextWidthFunction, so this picks the overload that measures
  // through a function and does not call itself.
  return CompactPathForWindow(WindowTextWidth(wnd), width, path);
}

std::string TruncateTextToWidth(const CWnd* wnd, int width, const std::string& text) {
  return TruncateTextToWidth(WindowTextWidth(wnd), width, text);
}

void RepaintMainWindowNow() {
  // RDW_UPDATENOW paints before the call returns, so the area a closed dialog uncovered does not
  // wait for the message loop.
  if (CWnd* main = AfxGetMainWnd())
    main->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

namespace {

// A control's rectangle in its dialog's client coordinates.
CRect ControlRect(const CWnd& dialog, int id) {
  CRect r;
  if (CWnd* control = dialog.GetDlgItem(id)) {
    // GetWindowRect answers in screen coordinates, but a child window is positioned in its
    // parent's client coordinates, hence the conversion.
    control->GetWindowRect(&r);
    dialog.ScreenToClient(&r);
  }
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules

UINT IconIdForKind(long iconKind) {
  switch (iconKind) {
    case kIconNone:
      return 0;
    case kIconWarning:
      return IDI_EXCLAMATION;
    case kIconStop:
      return IDI_HAND;
    // Kind 2 lands here together with unknown and negative kinds, so an unexpected value still
    // gets an icon.
    default:
      return IDI_ASTERISK;
  }
}

std::string CaptionOrAppTitle(const std::string& caption) {
  return caption.empty() ? AfxGetAppTitle() : caption;
}

std::string FormatErrorCodeLine(const std::string& lineFormat, long code, bool hex) {
  // 32 bytes hold the longest result: a 64-bit decimal takes 20 characters with its sign, plus the
  // terminator.
  char number[32] = {};
  // The cast to 32 bits keeps a negative code at eight hex digits where long is 64 bits wide: -36
  // gives "ffffffdc" in hex and "-36" in decimal.
  if (hex)
    std::snprintf(number, sizeof number, "%x",
                  unsigned(uint32_t(static_cast<unsigned long>(code))));
  else
    std::snprintf(number, sizeof number, "%ld", code);
  // The line's text comes from the resource library: it is used as a
  // format only when it takes exactly the one text given.
  return toolbox::FormatText(lineFormat, static_cast<const char*>(number));
}

bool CPSProgressMeter::Take(float fraction, int* position) {
  if (!(fraction >= 0.0f && fraction <= 1.0f)) return false;  // also refuses not-a-number
  // Adding 0.5 before the cut rounds to the nearest step: 0.126 becomes 13.1 and so 13, while
  // 0.004 becomes 0.9 and so 0.
  const int pos = int(fraction * 100.0f + 0.5f);
  // The meter starts at 0, like a new bar, so a first fraction of 0 also returns false. On any
  // false return *position is left untouched.
  if (pos == itsLastPosition) return false;
  itsLastPosition = pos;
  if (position) *position = pos;
  return true;
}

// ---------------------------------------------------------------------------
// Message and error boxes

CPSSimpleMsgBox::CPSSimpleMsgBox(UINT templateId, long iconKind, const char* text, CWnd* parent)
    : CDialog(templateId, parent),
      itsIconKind(iconKind),
      itsText(text ? text : ""),
      itsHasText(text != nullptr) {}

bool CPSSimpleMsgBox::OnInitDialog() {
  CDialog::OnInitDialog();
  // A template may lack the icon control or use another control type for it; the cast then gives
  // null and the box appears without an icon.
  if (auto* icon = dynamic_cast<CStatic*>(GetDlgItem(kCtlBoxIcon))) {
    const UINT id = IconIdForKind(itsIconKind);
    icon->SetIcon(id != 0 ? LoadStandardIcon(id) : nullptr);
  }
  // The caption is read back from the window the template has just created, so a caption set there
  // wins over the program's title.
  SetWindowText(CaptionOrAppTitle(GetWindowText()));
  // The flag separates a null text from an empty one: null keeps the template's wording, while ""
  // blanks it.
  if (itsHasText) SetDlgItemText(kCtlBoxText, itsText);
  return true;
}

CPSErrMsgBox::CPSErrMsgBox(const char* text, long code, long iconKind, CWnd* parent, long hexFlag)
    : CPSSimpleMsgBox(UINT(kDlgErrorBox), iconKind, text, parent),
      itsCode(code),
      itsHexFlag(hexFlag) {}

bool CPSErrMsgBox::OnInitDialog() {
  // The base class must run first: it sets the icon, caption and message, and this override adds
  // just the code line.
  CPSSimpleMsgBox::OnInitDialog();
  // The line's own text is the format for the code, so it has to be read before it is overwritten.
  // Code 0 means there is no number to show, and the line is hidden.
  itsCodeLine.SubclassDlgItem(kCtlErrorCodeLine, this);
  if (itsCode != 0)
    itsCodeLine.SetWindowText(
        FormatErrorCodeLine(itsCodeLine.GetWindowText(), itsCode, itsHexFlag != 0));
  else
    itsCodeLine.ShowWindow(SW_HIDE);
  return true;
}

INT_PTR ShowMessageDialog(UINT templateId, long iconKind, const char* text) {
  CPSSimpleMsgBox box(templateId, iconKind, text);
  return box.DoModal();
}

INT_PTR ShowMessageDialogId(UINT templateId, long iconKind, UINT stringId) {
  // The loaded string must stay alive while c_str() is in use; the box's constructor copies it
  // into itsText.
  const std::string text = LoadAppString(long(stringId));
  return ShowMessageDialog(templateId, iconKind, text.c_str());
}

INT_PTR ShowErrorBox(const char* text, long code, long iconKind, long hexFlag) {
  CPSErrMsgBox box(text, code, iconKind, nullptr, hexFlag);
  return box.DoModal();
}

INT_PTR ShowErrorBoxId(long, UINT stringId, long code, long iconKind, long hexFlag) {
  const std::string text = LoadAppString(long(stringId));
  return ShowErrorBox(text.c_str(), code, iconKind, hexFlag);
}

namespace {

class DialogAlertSink final : public ErrorAlertSink {
 public:
  // The member has the same name as the free function and hides it, so the call needs the leading
  // :: to reach the box and not recurse.
  void ShowErrorBox(const std::string& text, long error, short icon, bool hex) override {
    ::ShowErrorBox(text.c_str(), error, icon, hex ? 1 : 0);
  }
  bool Confirm(const std::string& text) override {
    // Anything but OK counts as a refusal, including Cancel and the -1 of a missing template.
    return ShowMessageDialog(UINT(kDlgConfirmBox), kIconWarning, text.c_str()) == IDOK;
  }
};

}  // namespace

void InstallDialogAlertSink() {
  // The failure code keeps a pointer to the sink, so it is static and lives until the program
  // exits. Installing again passes the same object.
  static DialogAlertSink sink;
  SetErrorAlertSink(&sink);
}

// ---------------------------------------------------------------------------
// Moved-folder confirmation

CPSConfirmFolderDialog::CPSConfirmFolderDialog(const char* fileName, const char* oldFolder,
                                               const char* newFolder, CWnd* parent)
    : CDialog(kDlgConfirmFolder, parent),
      itsFileName(fileName ? fileName : ""),
      itsOldFolder(oldFolder ? oldFolder : ""),
      itsNewFolder(newFolder ? newFolder : "") {}

bool CPSConfirmFolderDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* icon = dynamic_cast<CStatic*>(GetDlgItem(kCtlBoxIcon)))
    icon->SetIcon(LoadStandardIcon(IDI_ASTERISK));
  SetWindowText(CaptionOrAppTitle(GetWindowText()));
  if (CWnd* text = GetDlgItem(kCtlConfirmFolderText)) {
    // The control's text serves as the format and takes three strings in this order: old folder,
    // program title, new folder. A reworded template must keep that order.
    text->SetWindowText(
        toolbox::FormatText(text->GetWindowText(), itsOldFolder, AfxGetAppTitle(), itsNewFolder));
  }
  return true;
}

bool CPSConfirmFolderDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  // These two buttons close the dialog with their own id as DoModal's result, which is how the
  // caller tells them apart. Other commands, OK and Cancel among them, go to the base class.
  if (HIWORD(wParam) == BN_CLICKED && (id == kCtlConfirmFolderForAll || id == IDNO)) {
    EndDialog(id);
    return true;
  }
  return CDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// Start-up and load/save status

CPSInitDialog::CPSInitDialog(CWnd* parent) {
  // A failed Create leaves the object without a window, and the control members stay unattached.
  if (!Create(kDlgInitStatus, parent)) return;
  itsItemLine.SubclassDlgItem(kCtlInitItem, this);
  itsSectionLine.SubclassDlgItem(kCtlInitSection, this);
  itsMessageLine.SubclassDlgItem(kCtlInitMessage, this);
  SetWindowText(AfxGetAppTitle());
}

void CPSInitDialog::ShowNow() {
  ShowWindow(SW_SHOW);
  // UpdateWindow paints straight away, so the dialog is readable even if the caller goes on
  // working without pumping messages.
  UpdateWindow();
}

void CPSInitDialog::SetMessage(UINT stringId) {
  itsMessageLine.SetWindowText(LoadAppString(long(stringId)));
}

void CPSInitDialog::ClearStatus() {
  itsSectionLine.SetWindowText("");
  itsItemLine.SetWindowText("");
}

void CPSInitDialog::SetSectionText(const char* text) { SetWindowTextFitted(&itsSectionLine, text); }

void CPSInitDialog::SetItemText(const char* text) { SetWindowTextFitted(&itsItemLine, text); }

// Measures with the control itself, so the shortening follows that control's font and current
// width: a client width of 200 leaves 197 pixels for the text. A null text clears the control.
void CPSInitDialog::SetWindowTextFitted(CWnd* control, const char* text) {
  if (!control) return;
  CRect client;
  control->GetClientRect(&client);
  control->SetWindowText(CompactPathForWindow(control, client.Width() - 3, text ? text : ""));
}

void DestroyModelessDialog(CDialog** dialog) {
  // Takes the address of the caller's pointer so that it can be cleared; a second call then finds
  // null and does nothing.
  if (!dialog || !*dialog) return;
  (*dialog)->DestroyWindow();
  delete *dialog;
  *dialog = nullptr;
}

// ---------------------------------------------------------------------------
// Pictures

CPSImagePicture::CPSImagePicture(short width, short height, short depth)
    : itsWidth(width < 0 ? short(0) : width),
      itsHeight(height < 0 ? short(0) : height),
      itsDepth(depth),
      itsPixels(size_t(itsWidth) * size_t(itsHeight), 0xFF000000u) {
  // Negative sizes were clamped to 0 above, so such a picture has no pixels and no world. The
  // clamped members, not the arguments, size the vector, which relies on width and height being
  // declared before it.
  if (itsPixels.empty()) return;
  // A world over our own pixels, so the graphics layer draws and shows
  // them; pictures too wide for one (rows above 0x3FFF bytes) stay without.
  Rect bounds{0, 0, itsHeight, itsWidth};
  // Rows take four bytes per pixel, so 4095 pixels (16380 bytes) still fit under the limit and
  // 4096 (16384) do not. The world points into itsPixels, which must therefore never be resized
  // while it exists.
  if (NewGWorldFromPtr(&itsWorld, k32BGRAPixelFormat, &bounds, nullptr, nullptr, 0,
                       reinterpret_cast<Ptr>(itsPixels.data()), int32_t(itsWidth) * 4) != noErr)
    itsWorld = nullptr;
}

CPSImagePicture::~CPSImagePicture() {
  // The destructor body runs before the members are destroyed, so the world goes while the pixels
  // it points to still exist.
  if (itsWorld) DisposeGWorld(itsWorld);
}

void CPSImagePicture::DrawScaled(const CPSPicture& picture) {
  GWorldPtr source = picture.GetPixelWorld();
  // Either side may have no world, being empty or too wide; the picture then keeps its old pixels.
  if (!itsWorld || !source) return;
  Rect from{}, to{};
  GetPortBounds(source, &from);
  GetPortBounds(itsWorld, &to);
  // Black on white, so the copy keeps the source's colours.
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  // The current port is shared drawing state. It is saved here and restored at the end, so that
  // the caller's later drawing does not land in this picture.
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(itsWorld, nullptr);
  const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&black);
  RGBBackColor(&white);
  // Source and target rectangles each cover their whole world, so the copy stretches to fill and
  // does not keep the proportions: 160 x 90 drawn into 80 x 60 is squeezed unevenly.
  CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(itsWorld), &from, &to,
           srcCopy, nullptr);
  SetGWorld(savedPort, savedDevice);
}

CPSPixMapWnd::~CPSPixMapWnd() { ReleasePixMap(); }

void CPSPixMapWnd::ReleasePixMap() {
  // A borrowed picture is merely forgotten. Clearing the flag as well makes the next picture count
  // as borrowed until CreatePixMap says otherwise.
  if (itsOwned) delete itsPixMap;
  itsPixMap = nullptr;
  itsOwned = 0;
}

void CPSPixMapWnd::SetPixMap(CPSPicture* picture) {
  // Setting the same picture again neither resizes nor repaints; after changing its pixels call
  // Refresh.
  if (picture == itsPixMap) return;  // would delete what it is about to keep
  ReleasePixMap();
  itsPixMap = picture;
  if (picture) SetClientSize(picture->GetWidth(), picture->GetHeight());
  ShowPicture();
}

void CPSPixMapWnd::CreatePixMap(short width, short height, short depth) {
  ReleasePixMap();
  itsPixMap = new CPSImagePicture(width, height, depth);
  itsOwned = 1;
  SetClientSize(width, height);
  ShowPicture();
}

void CPSPixMapWnd::SetClientSize(short width, short height) {
  // Before the window is attached there is nothing to size, so CreatePixMap has to come after
  // SubclassDlgItem for the size to take effect.
  if (!IsWindow()) return;
  CRect client, window;
  GetClientRect(&client);
  GetWindowRect(&window);
  // SetWindowPos takes the outer size, so the borders are added back: a window 84 wide with a
  // client width of 80 has 4 of frame, and a picture 100 wide needs 104.
  const int frameWidth = window.Width() - client.Width();
  const int frameHeight = window.Height() - client.Height();
  SetWindowPos(nullptr, 0, 0, width + frameWidth, height + frameHeight, SWP_NOMOVE | SWP_NOZORDER);
}

void CPSPixMapWnd::ShowPicture() {
  // Black wherever the picture does not reach, and everywhere without one.
  ShowPixels(itsPixMap ? itsPixMap->GetPixelWorld() : nullptr, RGB(0, 0, 0));
}

void CPSPixMapWnd::Refresh() {
  ShowPicture();
  Invalidate();
  UpdateWindow();
}

// ---------------------------------------------------------------------------
// Progress

CPSProgressDialog::CPSProgressDialog(UINT templateId, UINT titleId, CWnd* parent) {
  if (!Create(templateId, parent)) return;
  itsTextLine.SubclassDlgItem(kCtlProgressText, this);
  itsBar.SubclassDlgItem(kCtlProgressBar, this);
  itsBar.SetRange(0, 100);
  SetWindowText(LoadAppString(long(titleId)));
}

CPSProgressDialog::~CPSProgressDialog() {
  // The window is missing when Create failed or when it has already been destroyed.
  if (GetSafeHwnd()) DestroyWindow();
  RepaintMainWindowNow();
}

void CPSProgressDialog::Update(long, short kind, const char* text, float fraction) {
  switch (kind) {
    case 0:
      // Text and bar are set before the window is shown, so it does not appear with the previous
      // job's values.
      SetText(text);
      SetFraction(fraction);
      ShowWindow(SW_SHOW);
      UpdateWindow();
      break;
    case 1:
      SetFraction(fraction);
      break;
    case 2:
      // Hiding comes first so that the reset is not seen. SetFraction(0) brings bar and meter back
      // to 0 together, ready for the next kind 0.
      ShowWindow(SW_HIDE);
      SetFraction(0.0f);
      // The empty string is deliberate here: a null would put the default working text in the
      // line.
      SetText("");
      RepaintMainWindowNow();
      break;
    default:
      break;
  }
}

void CPSProgressDialog::SetFraction(float fraction) {
  int position = 0;
  if (!itsMeter.Take(fraction, &position)) return;
  itsBar.SetPos(position);
  // Paints the bar now instead of at the next message, since progress is reported from inside long
  // work.
  itsBar.UpdateWindow();
}

void CPSProgressDialog::SetText(const char* text) {
  itsTextLine.SetWindowText(text ? std::string(text) : LoadAppString(long(kStrProgressWorking)));
}

// ---------------------------------------------------------------------------
// Rendering progress

namespace {
// Shared by all rendering dialogs and asked anew at each ShowFileName, so a changed name shows up
// at the next call.
std::function<std::string()> gRenderOutputName;
}

void SetRenderOutputNameSource(std::function<std::string()> source) {
  gRenderOutputName = std::move(source);
}

CPSRenderProgressDialog::CPSRenderProgressDialog(CWnd* parent)
    : CPSProgressDialog(kDlgRenderProgress, kStrRenderProgressTitle, parent) {
  // The base constructor returns early when the template cannot be created, and then there are no
  // controls to attach.
  if (!GetSafeHwnd()) return;
  itsSizeLine.SubclassDlgItem(kCtlRenderSize, this);
  itsPreview.SubclassDlgItem(kCtlRenderPreview, this);
  itsPhaseLine.SubclassDlgItem(kCtlRenderPhase, this);
  itsNameLine.SubclassDlgItem(kCtlRenderName, this);
  itsPreview.CreatePixMap(kRenderPreviewWidth, kRenderPreviewHeight, 32);

  // The preview sits in the middle of its frame (or where the template put
  // it, when the template has no frame).
  const CRect frame = ControlRect(*this, kCtlRenderPreviewFrame);
  if (!frame.IsRectEmpty()) {
    // Half of the spare room goes on each side: a frame 100 wide leaves 20 around the 80-pixel
    // preview, so it starts 10 in. A frame smaller than the preview gives a negative offset, and
    // the preview overhangs evenly.
    const int x = frame.left + (frame.Width() - kRenderPreviewWidth) / 2;
    const int y = frame.top + (frame.Height() - kRenderPreviewHeight) / 2;
    itsPreview.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
}

void CPSRenderProgressDialog::SetPhase(long reserved, short kind, const char* text,
                                       const char* phaseText, float fraction) {
  // Phase line and preview are brought up to date before Update, so with kind 0 they are ready
  // when the window appears. Other kinds pass through and change nothing.
  if (kind == 0 || kind == 1) {
    itsPhaseLine.SetWindowText(phaseText ? phaseText : "");
    RefreshPreview();
  } else if (kind == 2) {
    itsPhaseLine.SetWindowText("");
  }
  Update(reserved, kind, text, fraction);
}

void CPSRenderProgressDialog::ShowFileName() {
  itsNameLine.SetWindowText(gRenderOutputName ? gRenderOutputName() : std::string());
  itsNameLine.ShowWindow(SW_SHOW);
}

void CPSRenderProgressDialog::HideFileName() { itsNameLine.ShowWindow(SW_HIDE); }

void CPSRenderProgressDialog::SetSizeText(long kilobytes) {
  // A Pascal string: one length byte and up to 255 characters, converted before it reaches the
  // control.
  unsigned char text[256] = {};
  FormatByteSize(text, kilobytes);
  itsSizeLine.SetWindowText(PStrToString(text));
  if (CWnd* label = GetDlgItem(kCtlRenderSizeLabel)) label->ShowWindow(SW_SHOW);
}

void CPSRenderProgressDialog::RefreshPreview() { itsPreview.Refresh(); }

void CPSRenderProgressDialog::UpdatePreview(const CPSPicture& picture) {
  // Drawing needs a picture with pixels of its own type. If another kind was installed through
  // Preview(), it is left as it is and just repainted.
  if (auto* own = dynamic_cast<CPSImagePicture*>(itsPreview.GetPixMap())) own->DrawScaled(picture);
  RefreshPreview();
}

// ---------------------------------------------------------------------------
// Folder picker

int BrowseForFolder(const char* initialFolder, const char* title, std::string& path) {
  ui::FolderChoiceRequest request;
  request.title = title ? title : "";
  request.initialFolder = initialFolder ? initialFolder : "";
  const std::optional<std::string> chosen = ui::CurrentModalAnswers().ChooseFolder(request);
  // Cancelling returns before path is assigned, so the caller's earlier value survives.
  if (!chosen) return 0;
  if (chosen->empty() || !sys::FolderExists(*chosen)) FailWithError(ioErr);
  path = *chosen;
  return 1;
}

// ---------------------------------------------------------------------------
// Locating media

namespace {

// The questions, asked with the program's dialogs.
class DialogPrompter final : public MediaFilePrompter {
 public:
  long AskToLocate(const std::string& text) override {
    return long(ShowMessageDialog(kDlgLocateMedia, kIconStop, text.c_str()));
  }
  std::optional<std::string> ChooseFile(const LocateFileRequest& request) override {
    CCustomFileDialog dialog(true, request.defaultExtension.c_str(), request.fileName.c_str(),
                             request.flags, request.filter.c_str());
    dialog.m_ofn.title = request.title;
    dialog.m_ofn.initialFolder = request.initialFolder;
    // An empty optional means the user cancelled, which keeps that case apart from any path.
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return dialog.GetPathName();
  }
  long ConfirmFolder(const std::string& fileName, const std::string& oldFolder,
                     const std::string& newFolder) override {
    CPSConfirmFolderDialog dialog(fileName.c_str(), oldFolder.c_str(), newFolder.c_str());
    return long(dialog.DoModal());
  }
  void Repaired() override { RepaintMainWindowNow(); }
};

}  // namespace

MediaFilePrompter& DialogMediaFilePrompter() {
  // Callers hold a reference, so the one prompter is static; it has no state to reset between
  // uses.
  static DialogPrompter prompter;
  return prompter;
}
