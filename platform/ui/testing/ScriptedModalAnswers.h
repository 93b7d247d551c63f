#pragma once
// Answers scripted by a test, in the order the code asks. A question with
// no answer left, or of another kind than the next answer, is a script
// failure (ReportScriptFailure): the test fails.
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/ModalAnswers.h"

namespace ui {

// A file dialog with hooks as a script works it: the folder shown and the
// file-name field, and the user's steps.
class ScriptedFileDialog final : public FileDialogHost {
 public:
  ScriptedFileDialog(FileDialogHooks* hooks, std::string folder, std::string spec)
      : hooks_(hooks), folder_(std::move(folder)), spec_(std::move(spec)) {}
  std::string Folder() const override { return folder_; }
  std::string Spec() const override { return spec_; }
  void SetSpec(const std::string& text) override { spec_ = text; }
  void SetButtonText(bool accept, const std::string& text) override {
    (accept ? acceptText_ : rejectText_) = text;
  }
  // What the program named the OK and Cancel buttons (empty: the
  // dialog's own words).
  const std::string& AcceptText() const { return acceptText_; }
  const std::string& RejectText() const { return rejectText_; }
  // The user opens another folder.
  void GoTo(const std::string& folder);
  // The user picks a file of the folder shown (or types its name).
  void Select(const std::string& name);

 private:
  FileDialogHooks* hooks_;
  std::string folder_;
  std::string spec_;
  std::string acceptText_, rejectText_;
};

class ScriptedModalAnswers final : public ModalAnswers {
 public:
  enum class Kind { MessageBox, File, Folder, Menu, Color };

  // What was asked, in order.
  struct Question {
    Kind kind = Kind::MessageBox;
    std::string text;  // message text, or the chooser's title
    std::string caption;
    UINT type = 0;
    std::vector<MenuChoiceItem> menu;  // a pop-up menu as shown
    bool refused = false;              // the dialog's hook refused the choice
    // A file dialog's OK and Cancel buttons as the program named them
    // (empty: the dialog's own words).
    std::string acceptText, rejectText;
  };

  // The next message box answers `answer`, which must be one of its buttons.
  void AnswerMessageBox(int answer);
  // The next file choice picks these paths; none = the user cancels. A
  // dialog with hooks is opened, worked by `steps`, then asked to accept
  // the paths; when its hook refuses, the user cancels.
  void AnswerFile(std::vector<std::string> paths, int filterIndex = 1,
                  std::function<void(ScriptedFileDialog&)> steps = {});
  // The next folder choice picks `folder`; nullopt = the user cancels.
  void AnswerFolder(std::optional<std::string> folder);
  // The next pop-up menu picks command `id`, which must be an enabled item
  // of it; 0 = the user dismisses the menu.
  void AnswerMenu(UINT id);
  // The next colour choice picks `color`; nullopt = the user cancels.
  void AnswerColor(std::optional<COLORREF> color);

  size_t Remaining() const { return answers_.size(); }
  const std::vector<Question>& Asked() const { return asked_; }
  int Beeps() const { return beeps_; }
  void Clear();

  int MessageBox(const MessageBoxRequest& request) override;
  std::optional<FileChoice> ChooseFile(const FileChoiceRequest& request) override;
  std::optional<std::string> ChooseFolder(const FolderChoiceRequest& request) override;
  void Beep() override { ++beeps_; }
  UINT ChooseMenuItem(const MenuChoiceRequest& request) override;
  std::optional<COLORREF> ChooseColor(COLORREF initial, const std::string& title) override;

 private:
  struct Answer {
    Kind kind = Kind::MessageBox;
    int button = 0;
    std::vector<std::string> paths;
    int filterIndex = 1;
    std::optional<std::string> folder;
    UINT menuId = 0;
    std::optional<COLORREF> color;
    std::function<void(ScriptedFileDialog&)> steps;
  };
  Answer Next(Kind kind, const Question& q);

  std::deque<Answer> answers_;
  std::vector<Question> asked_;
  int beeps_ = 0;
};

// A mistake in a test script. Recorded (ScriptFailures) and thrown, so a
// failure swallowed by a handler on its way out still fails the test.
class ScriptError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};
[[noreturn]] void ReportScriptFailure(const std::string& what);
// The failures reported since the last call (and clears them).
std::vector<std::string> TakeScriptFailures();

}  // namespace ui
