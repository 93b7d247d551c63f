/*
 * Answers message boxes and file, folder, menu and colour choices from a queue instead of showing
 * them. The Answer methods append to answers_; each question method describes what was asked, and
 * Next records that and takes the front answer. Answers are used strictly in order, so one of the
 * wrong kind is a failure and is not skipped. Failures are both listed for the whole process and
 * thrown.
 */
#include "ui/testing/ScriptedModalAnswers.h"

#include <algorithm>

namespace ui {
namespace {

std::vector<std::string>& Failures() {
  // Allocated once and never destroyed, so it can still be used while other statics are being torn
  // down.
  static auto* failures = new std::vector<std::string>();
  return *failures;
}

const char* KindName(ScriptedModalAnswers::Kind k) {
  switch (k) {
    case ScriptedModalAnswers::Kind::MessageBox:
      return "a message box";
    case ScriptedModalAnswers::Kind::File:
      return "a file choice";
    case ScriptedModalAnswers::Kind::Folder:
      return "a folder choice";
    case ScriptedModalAnswers::Kind::Menu:
      return "a pop-up menu";
    case ScriptedModalAnswers::Kind::Color:
      return "a colour choice";
  }
  return "?";
}

}  // namespace

void ReportScriptFailure(const std::string& what) {
  // Listed before the throw, so the failure can still be found if code in between catches the
  // exception.
  Failures().push_back(what);
  throw ScriptError(what);
}

std::vector<std::string> TakeScriptFailures() {
  std::vector<std::string> out;
  // The swap empties the list, so each failure is handed out once.
  out.swap(Failures());
  return out;
}

void ScriptedModalAnswers::AnswerMessageBox(int answer) {
  Answer a;
  a.kind = Kind::MessageBox;
  a.button = answer;
  answers_.push_back(std::move(a));
}

void ScriptedModalAnswers::AnswerFile(std::vector<std::string> paths, int filterIndex,
                                      std::function<void(ScriptedFileDialog&)> steps) {
  Answer a;
  a.kind = Kind::File;
  a.paths = std::move(paths);
  a.filterIndex = filterIndex;
  a.steps = std::move(steps);
  answers_.push_back(std::move(a));
}

void ScriptedFileDialog::GoTo(const std::string& folder) {
  // The new folder is stored before the hook runs, so a hook that asks the dialog sees the new
  // value. Select follows the same order.
  folder_ = folder;
  hooks_->FolderChanged();
}

void ScriptedFileDialog::Select(const std::string& name) {
  spec_ = name;
  hooks_->SelectionChanged();
}

void ScriptedModalAnswers::AnswerFolder(std::optional<std::string> folder) {
  Answer a;
  a.kind = Kind::Folder;
  a.folder = std::move(folder);
  answers_.push_back(std::move(a));
}

void ScriptedModalAnswers::Clear() {
  answers_.clear();
  asked_.clear();
  beeps_ = 0;
}

ScriptedModalAnswers::Answer ScriptedModalAnswers::Next(Kind kind, const Question& q) {
  // Recorded before any check, so a question with no answer still shows up in asked_.
  asked_.push_back(q);
  if (answers_.empty()) {
    ReportScriptFailure(std::string("unscripted question: ") + KindName(kind) + " \"" + q.text +
                        "\"");
  }
  Answer a = std::move(answers_.front());
  // The answer is used up even when its kind turns out to be wrong.
  answers_.pop_front();
  if (a.kind != kind) {
    ReportScriptFailure(std::string("the script answers ") + KindName(a.kind) +
                        ", but the program asked " + KindName(kind) + " \"" + q.text + "\"");
  }
  return a;
}

int ScriptedModalAnswers::MessageBox(const MessageBoxRequest& request) {
  Question q;
  q.kind = Kind::MessageBox;
  q.text = request.text;
  q.caption = request.caption;
  q.type = request.type;
  const Answer a = Next(Kind::MessageBox, q);
  const std::vector<int> buttons = MessageBoxButtons(request.type);
  // An answer must be a button the box really has: IDYES fails for a box with just OK and Cancel.
  if (std::find(buttons.begin(), buttons.end(), a.button) == buttons.end()) {
    ReportScriptFailure("scripted answer " + std::to_string(a.button) +
                        " is not a button of the box \"" + request.text + "\"");
  }
  return a.button;
}

std::optional<FileChoice> ScriptedModalAnswers::ChooseFile(const FileChoiceRequest& request) {
  Question q;
  q.kind = Kind::File;
  q.text = request.title;
  const Answer a = Next(Kind::File, q);
  // This question's record: the dialog's steps and its hooks may ask
  // questions of their own after it.
  const size_t at = asked_.size() - 1;
  // Looks the record up by index each time, since later questions can grow asked_ and Clear can
  // empty it; in the latter case this gives null.
  auto record = [this, at]() -> Question* { return at < asked_.size() ? &asked_[at] : nullptr; };
  if (request.hooks == nullptr) {
    if (a.paths.empty()) return std::nullopt;
    return FileChoice{a.paths, a.filterIndex};
  }
  // The proposed name splits into the folder shown and the field.
  const size_t slash = request.fileName.rfind('/');
  // "/a/b/clip.mov" gives folder "/a/b" and field "clip.mov"; a name without a slash keeps the
  // initial folder.
  ScriptedFileDialog dialog(
      request.hooks,
      slash == std::string::npos ? request.initialFolder : request.fileName.substr(0, slash),
      slash == std::string::npos ? request.fileName : request.fileName.substr(slash + 1));
  // Calls Closed on every way out, including an exception from a step. It is declared after
  // dialog, so the dialog still exists at that point.
  struct Close {
    FileDialogHooks* hooks;
    ~Close() { hooks->Closed(); }
  } close{request.hooks};
  request.hooks->Opened(dialog, nullptr);
  if (a.steps) a.steps(dialog);
  // Read after the steps, which may have changed the button texts.
  if (Question* asked = record()) {
    asked->acceptText = dialog.AcceptText();
    asked->rejectText = dialog.RejectText();
  }
  // No paths means the choice was cancelled, so Accepting is not asked.
  if (a.paths.empty()) return std::nullopt;
  if (!request.hooks->Accepting(a.paths)) {
    // The caller gets nullopt as it would for a cancel; this flag lets a test tell the two apart.
    if (Question* asked = record()) asked->refused = true;
    return std::nullopt;
  }
  return FileChoice{a.paths, a.filterIndex};
}

std::optional<std::string> ScriptedModalAnswers::ChooseFolder(const FolderChoiceRequest& request) {
  Question q;
  q.kind = Kind::Folder;
  q.text = request.title;
  return Next(Kind::Folder, q).folder;
}

void ScriptedModalAnswers::AnswerMenu(UINT id) {
  Answer a;
  a.kind = Kind::Menu;
  a.menuId = id;
  answers_.push_back(std::move(a));
}

UINT ScriptedModalAnswers::ChooseMenuItem(const MenuChoiceRequest& request) {
  Question q;
  q.kind = Kind::Menu;
  q.menu = request.items;
  const Answer a = Next(Kind::Menu, q);
  // Zero stands for a menu closed without a choice.
  if (a.menuId == 0) return 0;
  for (const MenuChoiceItem& item : request.items) {
    // A separator never counts as a match, even if its id is the one wanted.
    if (item.id != a.menuId || item.separator) continue;
    if (!item.enabled)
      ReportScriptFailure("scripted menu choice " + std::to_string(a.menuId) + " is disabled");
    return a.menuId;
  }
  ReportScriptFailure("scripted menu choice " + std::to_string(a.menuId) +
                      " is not an item of the menu");
}

void ScriptedModalAnswers::AnswerColor(std::optional<COLORREF> color) {
  Answer a;
  a.kind = Kind::Color;
  a.color = color;
  answers_.push_back(std::move(a));
}

std::optional<COLORREF> ScriptedModalAnswers::ChooseColor(COLORREF initial,
                                                          const std::string& title) {
  Question q;
  q.kind = Kind::Color;
  q.text = title;
  // The starting colour is kept in type, the field that holds the style flags for a message box.
  q.type = initial;
  return Next(Kind::Color, q).color;
}

}  // namespace ui
