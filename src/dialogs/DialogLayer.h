#pragma once
// The engine's own small windows, built from the resource library's dialog
// templates: a message box with an icon, an error box that also shows the
// error number, the confirmation asked when a moved media folder is found,
// the modeless start-up and load/save status dialog, a window showing a
// picture, a modeless progress dialog and its rendering variant with a
// preview, the program's file dialog and folder picker, and the questions
// of media locating asked with these dialogs.
//
// The rules they follow (caption fall-back, code-line text, fraction to bar
// position) are plain functions and classes, usable without windows.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MediaFileFinder.h"
#include "ui/CDialog.h"
#include "ui/CFileDialog.h"
#include "ui/CProgressCtrl.h"
#include "ui/CStatic.h"

// Icon kinds of the message and error boxes.
constexpr long kIconNone = 0;
constexpr long kIconWarning = 1;
constexpr long kIconStop = 3;
constexpr long kIconInformation = 2;  // any other non-zero kind shows this one too

// Controls the boxes share.
constexpr int kCtlBoxIcon = 19000;
constexpr int kCtlBoxText = 19001;
constexpr int kCtlErrorCodeLine = 19008;

constexpr UINT kDlgConfirmFolder = 19015;
constexpr int kCtlConfirmFolderText = 19024;
constexpr int kCtlConfirmFolderForAll = 19022;

constexpr UINT kDlgInitStatus = 19001;
constexpr int kCtlInitMessage = 19002;
constexpr int kCtlInitSection = 19004;
constexpr int kCtlInitItem = 19005;

constexpr int kCtlProgressBar = 19001;
constexpr int kCtlProgressText = 19003;
constexpr unsigned kStrProgressWorking = 19062;  // shown for a null text

constexpr UINT kDlgRenderProgress = 19005;
constexpr unsigned kStrRenderProgressTitle = 19061;
constexpr int kCtlRenderPhase = 19005;
constexpr int kCtlRenderName = 19015;
constexpr int kCtlRenderSize = 19017;       // the free space of the render's volume
constexpr int kCtlRenderSizeLabel = 19020;  // what the size is, shown with it
constexpr int kCtlRenderPreview = 19018;
constexpr int kCtlRenderPreviewFrame = 19019;
constexpr short kRenderPreviewWidth = 80;
constexpr short kRenderPreviewHeight = 60;

// ---- Rules, without windows

// The standard icon of a kind (0 for none).
UINT IconIdForKind(long iconKind);
// A template's caption, or the program's title when it is empty.
std::string CaptionOrAppTitle(const std::string& caption);
// The error box's code line: the code as "%x" (its 32 bits, when hex is
// set) or "%ld", put into the line's own text, which is a format taking it
// as a string. A text that does not take exactly that is shown as it is.
std::string FormatErrorCodeLine(const std::string& lineFormat, long code, bool hex);

// Fraction to progress-bar position: 0..1 maps to 0..100 rounded; anything
// else (including not-a-number) is refused. Remembers the last position
// shown so a repeat sends nothing.
class CPSProgressMeter {
 public:
  // True, with the position, when the bar must be moved.
  bool Take(float fraction, int* position);
  int LastPosition() const { return itsLastPosition; }
  void Reset() { itsLastPosition = 0; }

 private:
  int itsLastPosition = 0;
};

// A path shortened to fit a width in the window's font (CompactPathForWindow),
// and a text cut to fit it (TruncateTextToWidth). Without a window every
// text fits.
std::string CompactPathForWindow(const CWnd* wnd, int width, const std::string& path);
std::string TruncateTextToWidth(const CWnd* wnd, int width, const std::string& text);

// ---- Message and error boxes

class CPSSimpleMsgBox : public CDialog {
 public:
  // text may be null: the template's own text stays.
  CPSSimpleMsgBox(UINT templateId, long iconKind, const char* text, CWnd* parent = nullptr);
  bool OnInitDialog() override;

 protected:
  long itsIconKind = 0;
  std::string itsText = {};
  bool itsHasText = false;
};

class CPSErrMsgBox : public CPSSimpleMsgBox {
 public:
  CPSErrMsgBox(const char* text, long code, long iconKind, CWnd* parent = nullptr,
               long hexFlag = 0);
  bool OnInitDialog() override;

 protected:
  CStatic itsCodeLine;
  long itsCode = 0;
  long itsHexFlag = 0;
};

// Modal boxes; the answer is the button that ended them (-1 when the
// template is missing).
INT_PTR ShowMessageDialog(UINT templateId, long iconKind, const char* text);
INT_PTR ShowMessageDialogId(UINT templateId, long iconKind, UINT stringId);
INT_PTR ShowErrorBox(const char* text, long code, long iconKind, long hexFlag);
INT_PTR ShowErrorBoxId(long ignored, UINT stringId, long code, long iconKind, long hexFlag);

// Makes the failure routine's alerts (ReportError, ConfirmWithMessage) show
// these boxes; the application calls it once at start-up.
void InstallDialogAlertSink();

// ---- Moved-folder confirmation

// Ends with 1 (use the new folder), 7 (no: this file only),
// kAnswerFolderForAll (use it for every further file) or 2 (cancel).
class CPSConfirmFolderDialog : public CDialog {
 public:
  CPSConfirmFolderDialog(const char* fileName, const char* oldFolder, const char* newFolder,
                         CWnd* parent = nullptr);
  bool OnInitDialog() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;

 protected:
  std::string itsFileName = {};
  std::string itsOldFolder = {};
  std::string itsNewFolder = {};
};

// ---- Start-up and load/save status (modeless)

class CPSInitDialog : public CDialog {
 public:
  explicit CPSInitDialog(CWnd* parent = nullptr);

  // Shows it and paints it at once.
  void ShowNow();
  void SetMessage(UINT stringId);
  void ClearStatus();
  void SetSectionText(const char* text);
  void SetItemText(const char* text);
  // The text, shortened as a path to the control's width less 3 pixels.
  static void SetWindowTextFitted(CWnd* control, const char* text);

 protected:
  CStatic itsItemLine;
  CStatic itsSectionLine;
  CStatic itsMessageLine;
};

// Repaints the main window and everything in it at once (when there is one).
void RepaintMainWindowNow();

// Destroys and deletes the modeless dialog held in *dialog, and clears it.
void DestroyModelessDialog(CDialog** dialog);

// ---- Pictures

// What a picture window shows. The media engine's pixel maps will provide
// it; until then CPSImagePicture, a plain 32-bit image, does.
class CPSPicture {
 public:
  virtual ~CPSPicture() = default;
  virtual short GetWidth() const = 0;
  virtual short GetHeight() const = 0;
  // The picture's pixels; null for an empty picture.
  virtual GWorldPtr GetPixelWorld() const = 0;
};

class CPSImagePicture : public CPSPicture {
 public:
  // Black, width x height; the depth is kept for callers that ask.
  CPSImagePicture(short width, short height, short depth = 32);
  ~CPSImagePicture() override;
  CPSImagePicture(const CPSImagePicture&) = delete;
  CPSImagePicture& operator=(const CPSImagePicture&) = delete;
  short GetWidth() const override { return itsWidth; }
  short GetHeight() const override { return itsHeight; }
  short GetDepth() const { return itsDepth; }
  // A 32-bit world over Pixels().
  GWorldPtr GetPixelWorld() const override { return itsWorld; }
  // Pixels row by row from the top, 0xAARRGGBB (B, G, R, A in memory).
  uint32_t* Pixels() { return itsPixels.data(); }
  const uint32_t* Pixels() const { return itsPixels.data(); }
  // Draws another picture over this one, scaled to fill it.
  void DrawScaled(const CPSPicture& picture);

 private:
  short itsWidth = 0;
  short itsHeight = 0;
  short itsDepth = 32;
  std::vector<uint32_t> itsPixels = {};
  GWorldPtr itsWorld = nullptr;
};

// A static window that shows a picture at its top left, or black without
// one. A picture given with SetPixMap stays its owner's; one made by
// CreatePixMap belongs to the window.
class CPSPixMapWnd : public CStatic {
 public:
  CPSPixMapWnd() = default;
  ~CPSPixMapWnd() override;

  void SetPixMap(CPSPicture* picture);
  void CreatePixMap(short width, short height, short depth);
  CPSPicture* GetPixMap() const { return itsPixMap; }
  bool OwnsPixMap() const { return itsOwned != 0; }

  // Sizes the window so that its client area is width x height (size only).
  virtual void SetClientSize(short width, short height);
  // Shows the picture as it is now and paints at once.
  void Refresh();

 private:
  void ReleasePixMap();
  void ShowPicture();

  CPSPicture* itsPixMap = nullptr;
  long itsOwned = 0;
};

// ---- Progress (modeless)

class CPSProgressDialog : public CDialog {
 public:
  CPSProgressDialog(UINT templateId, UINT titleId, CWnd* parent = nullptr);
  // Destroys the window and repaints the main window at once.
  ~CPSProgressDialog() override;

  // kind 0: text and fraction, shown and painted; 1: fraction only;
  // 2: hidden, bar and text cleared, main window repainted.
  virtual void Update(long reserved, short kind, const char* text, float fraction);
  void SetFraction(float fraction);
  // Null shows the text of string 19062.
  void SetText(const char* text);
  int GetLastPosition() const { return itsMeter.LastPosition(); }

 protected:
  CStatic itsTextLine;
  CProgressCtrl itsBar;
  CPSProgressMeter itsMeter;
};

// Where the rendering dialog learns the name of the file being written.
// The renderer installs it; empty function: no name.
void SetRenderOutputNameSource(std::function<std::string()> source);

class CPSRenderProgressDialog : public CPSProgressDialog {
 public:
  explicit CPSRenderProgressDialog(CWnd* parent = nullptr);

  // Kinds 0 and 1 set the phase line (empty for null) and repaint the
  // preview; kind 2 empties it. Then Update.
  void SetPhase(long reserved, short kind, const char* text, const char* phaseText, float fraction);
  void ShowFileName();
  void HideFileName();
  // The free space of the volume the render writes to, with its label.
  void SetSizeText(long kilobytes);
  void RefreshPreview();
  // Draws the picture, scaled, into the preview and shows it.
  void UpdatePreview(const CPSPicture& picture);
  // The preview's picture, which the renderer draws into.
  CPSPixMapWnd& Preview() { return itsPreview; }

 protected:
  CStatic itsPhaseLine;
  CStatic itsNameLine;
  CStatic itsSizeLine;
  CPSPixMapWnd itsPreview;
};

// ---- File dialog

// The program's file dialog.
class CCustomFileDialog : public CFileDialog {
 public:
  CCustomFileDialog(bool openFileDialog, const char* defaultExtension = nullptr,
                    const char* fileName = nullptr,
                    DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    const char* filter = nullptr, CWnd* parent = nullptr)
      : CFileDialog(openFileDialog, defaultExtension, fileName, flags, filter, parent) {}
};

// The folder picker, starting at initialFolder: 0 when the user cancels,
// else 1 with the chosen folder in path. A choice that is not an existing
// folder fails with -36.
int BrowseForFolder(const char* initialFolder, const char* title, std::string& path);

// ---- Locating media

// The prompter that asks media locating's questions with the program's
// dialogs; the application installs it with SetMediaFilePrompter.
MediaFilePrompter& DialogMediaFilePrompter();
