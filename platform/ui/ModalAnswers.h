#pragma once
// Every question the program puts to the user in a modal box goes through
// the current ModalAnswers: message boxes, file and folder choices, beeps.
// The real one asks with Qt dialogs; tests install a script of answers.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/UiTypes.h"

namespace ui {

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  UINT type = 0;  // MB_ buttons | MB_ICON | MB_DEFBUTTON flags
};

// One entry of a file filter: "Movies (*.mov)" with its patterns.
struct FileFilter {
  std::string label;
  std::vector<std::string> patterns;  // "*.mov", "*"
};

// The open file dialog as its hooks see it: the folder shown and the
// file-name field, which they may read and set.
class FileDialogHost {
 public:
  virtual ~FileDialogHost() = default;
  virtual std::string Folder() const = 0;
  virtual std::string Spec() const = 0;
  virtual void SetSpec(const std::string& text) = 0;
  // Shows the filter of that place (1-based) in the filter list.
  virtual void SelectFilter(int index) {}
  // Names the dialog's OK button (`accept`) or its Cancel button.
  virtual void SetButtonText(bool accept, const std::string& text) {}
};

// What a file dialog with hooks is told while it is open. Whoever answers
// calls Opened first (with the widget to hold the program's panel, or null
// where nothing is shown), then the user's steps, then Accepting for each
// OK (false keeps the dialog open), and Closed last, whatever happened.
class FileDialogHooks {
 public:
  virtual ~FileDialogHooks() = default;
  virtual void Opened(FileDialogHost& host, class QWidget* panelParent) = 0;
  virtual void FolderChanged() = 0;
  virtual void SelectionChanged() = 0;
  virtual bool Accepting(const std::vector<std::string>& paths) = 0;
  virtual void Closed() = 0;
};

struct FileChoiceRequest {
  bool open = true;  // false: a save choice
  std::string title;
  std::string initialFolder;
  std::string fileName;  // proposed name (may hold a folder)
  std::vector<FileFilter> filters;
  int filterIndex = 1;           // 1-based, as the old dialogs counted
  std::string defaultExtension;  // without the dot
  DWORD flags = 0;               // OFN_ flags
  FileDialogHooks* hooks = nullptr;
  bool panel = false;  // the hooks bring a panel to show beside the files
};

struct FileChoice {
  std::vector<std::string> paths;  // one, or several with OFN_ALLOWMULTISELECT
  int filterIndex = 1;
};

struct FolderChoiceRequest {
  std::string title;
  std::string initialFolder;
};

// One entry of a pop-up menu as shown: nested pop-ups are flattened with
// their path ("Edit/Undo") so a script can name any item.
struct MenuChoiceItem {
  UINT id = 0;       // 0 for separators and pop-ups
  std::string text;  // with "&" markers, as in the resource
  std::string path;  // pop-up texts above it, '/'-joined, without markers
  bool enabled = true;
  int checked = 0;
  bool isDefault = false;
  bool separator = false;
  int depth = 0;  // 0: the top list
};

struct MenuChoiceRequest {
  std::vector<MenuChoiceItem> items;
  CPoint screenPoint;
};

class ModalAnswers {
 public:
  virtual ~ModalAnswers() = default;
  // Answers IDOK, IDCANCEL, IDYES, IDNO ... (one of the box's buttons).
  virtual int MessageBox(const MessageBoxRequest& request) = 0;
  // Nullopt when the user cancels.
  virtual std::optional<FileChoice> ChooseFile(const FileChoiceRequest& request) = 0;
  virtual std::optional<std::string> ChooseFolder(const FolderChoiceRequest& request) = 0;
  virtual void Beep() = 0;
  // A pop-up menu: the chosen item's id, 0 when the user dismisses it. The
  // default shows a Qt menu; only enabled items can be chosen.
  virtual UINT ChooseMenuItem(const MenuChoiceRequest& request);
  // A colour (0x00BBGGRR), starting from `initial`; nullopt when cancelled.
  // The default shows the desktop's colour chooser.
  virtual std::optional<COLORREF> ChooseColor(COLORREF initial, const std::string& title);
  // A font: face and height in points; nullopt when cancelled.
  struct FontChoice {
    std::string face;
    int points = 0;
    bool bold = false;
    bool italic = false;
  };
  virtual std::optional<FontChoice> ChooseFont(const FontChoice& initial);
};

// Reads a pixel of the screen (the colour pickers read any point); tests
// put their own picture in its place, since the offscreen screen is blank.
class ScreenPixels {
 public:
  virtual ~ScreenPixels() = default;
  virtual COLORREF PixelAt(CPoint screen) = 0;
};
ScreenPixels& CurrentScreenPixels();
void SetScreenPixels(ScreenPixels* pixels);

// The answers in force; SetModalAnswers(nullptr) restores the real ones.
ModalAnswers& CurrentModalAnswers();
void SetModalAnswers(ModalAnswers* answers);

// Asks with Qt's own dialogs (the non-native file dialog, so it looks and
// behaves the same on every desktop).
class QtModalAnswers final : public ModalAnswers {
 public:
  int MessageBox(const MessageBoxRequest& request) override;
  std::optional<FileChoice> ChooseFile(const FileChoiceRequest& request) override;
  std::optional<std::string> ChooseFolder(const FolderChoiceRequest& request) override;
  void Beep() override;
};

// The buttons of a message box type, in the order shown.
std::vector<int> MessageBoxButtons(UINT type);

// "Label (*.a;*.b)|*.a;*.b|All (*.*)|*.*||" as entries; "*.*" means every
// file. Two bars in a row end the list; a label without patterns after it
// is dropped.
std::vector<FileFilter> ParseFileFilter(std::string_view filter);

}  // namespace ui
