/*
 * Puts the program's questions to the user (message boxes, file, folder, colour and font choices,
 * popup menus) with Qt dialogs, and reads screen pixels. Callers reach it through
 * CurrentModalAnswers and CurrentScreenPixels, which prefer an installed object to the built-in Qt
 * one. Each question turns its request into a Qt dialog, blocks until the user is done and turns
 * the result back into ids, paths or values, with 0 or nullopt for a cancelled choice. File
 * choices can also involve the program while the dialog is open, through FileDialogHooks.
 */
#include "ui/ModalAnswers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>
#include <QAbstractItemView>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QColorDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QMessageBox>
#include <QPushButton>

#include "ui/CWinApp.h"
#include "ui/CWnd.h"
#include "ui/UiConstants.h"

namespace ui {
namespace {

// Not owned; null means that the built-in Qt answers are used.
ModalAnswers* g_answers = nullptr;

// The dialog's parent is the top-level window around the main window, or whichever window is
// active when there is no main window yet. It can be null, which leaves the dialog without a
// parent.
QWidget* ModalParent() {
  if (CWnd* main = AfxGetMainWnd()) {
    if (QWidget* w = main->GetSafeHwnd()) return w->window();
  }
  return QApplication::activeWindow();
}

// Covers each id that MessageBoxButtons can return; an id added there needs a case here as well,
// or it gets no button.
QMessageBox::StandardButton StandardButtonOf(int id) {
  switch (id) {
    case IDOK:
      return QMessageBox::Ok;
    case IDCANCEL:
      return QMessageBox::Cancel;
    case IDABORT:
      return QMessageBox::Abort;
    case IDRETRY:
      return QMessageBox::Retry;
    case IDIGNORE:
      return QMessageBox::Ignore;
    case IDYES:
      return QMessageBox::Yes;
    case IDNO:
      return QMessageBox::No;
    default:
      return QMessageBox::NoButton;
  }
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Qt reads a filter's patterns from its last parenthesised group, so the
// label's own "(*.mov)" is replaced by the real patterns.
QString QtFilterOf(const FileFilter& f) {
  std::string label = f.label;
  // With the label "Movies (*.mov)" and the patterns *.mov and *.avi, the group is cut off,
  // "Movies" is left after trimming, and the result is "Movies (*.mov *.avi)". A label that does
  // not end in a parenthesis is kept whole.
  if (!label.empty() && label.back() == ')') {
    const size_t open = label.rfind('(');
    if (open != std::string::npos) label = Trim(std::string_view(label).substr(0, open));
  }
  std::string patterns;
  for (const std::string& p : f.patterns) {
    if (!patterns.empty()) patterns += ' ';
    patterns += p;
  }
  return QString::fromStdString(label + " (" + patterns + ")");
}

}  // namespace

ModalAnswers& CurrentModalAnswers() {
  static QtModalAnswers real;
  return g_answers != nullptr ? *g_answers : real;
}

void SetModalAnswers(ModalAnswers* answers) { g_answers = answers; }

// The order is that of the buttons, and the default button is picked by its position in this list.
// An unknown type gets OK alone, so the list is never empty.
std::vector<int> MessageBoxButtons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

// "Movies (*.mov)|*.mov;*.avi|All files|*.*||" splits at the bars into six parts, the last two
// empty. Parts 0 and 1 make the first filter, 2 and 3 the second, and the empty pair ends the
// list.
std::vector<FileFilter> ParseFileFilter(std::string_view filter) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= filter.size(); ++i) {
    // Running one step past the end closes the last part, which has no bar after it.
    if (i == filter.size() || filter[i] == '|') {
      parts.push_back(filter.substr(start, i - start));
      start = i + 1;
    }
  }
  std::vector<FileFilter> out;
  // Parts are taken as label and patterns; a label left over without patterns is ignored.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    // Two bars in a row end the list, wherever they stand.
    if (parts[i].empty() || parts[i + 1].empty()) break;
    FileFilter f;
    f.label = std::string(parts[i]);
    std::string_view pats = parts[i + 1];
    size_t s = 0;
    for (size_t j = 0; j <= pats.size(); ++j) {
      if (j == pats.size() || pats[j] == ';') {
        std::string p = Trim(pats.substr(s, j - s));
        if (p == "*.*") p = "*";  // every file, with or without an extension
        if (!p.empty()) f.patterns.push_back(p);
        s = j + 1;
      }
    }
    // A filter whose patterns are all blank is dropped, so the filters after it move up one
    // position.
    if (!f.patterns.empty()) out.push_back(std::move(f));
  }
  return out;
}

int QtModalAnswers::MessageBox(const MessageBoxRequest& request) {
  QMessageBox box(ModalParent());
  switch (request.type & MB_ICONMASK) {
    case MB_ICONHAND:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONEXCLAMATION:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONASTERISK:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  box.setWindowTitle(QString::fromStdString(request.caption));
  // Without this Qt might take a text containing tags for rich text and not show it as written.
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(request.text));
  const std::vector<int> ids = MessageBoxButtons(request.type);
  std::vector<QAbstractButton*> buttons;
  // buttons and ids are filled in the same order, so an index into one is valid for the other; the
  // default button and the answer below rely on it.
  for (int id : ids) buttons.push_back(box.addButton(StandardButtonOf(id)));
  // The default is kept in bits 8 to 11 as a zero-based position: 0x100 gives 1, which is No in a
  // Yes/No box. A position beyond the last button leaves the choice to Qt.
  const size_t def = (request.type & MB_DEFMASK) >> 8;
  if (def < buttons.size()) box.setDefaultButton(qobject_cast<QPushButton*>(buttons[def]));
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i] == clicked) return ids[i];
  }
  // Closed without a button: Cancel where there is one, else the last.
  for (int id : ids) {
    if (id == IDCANCEL) return id;
  }
  return ids.back();
}

namespace {

// Qt's own file dialog as a widget inside ours, so the program's panel can
// stand beside it; OK asks the hooks before the choice is taken.
class HookedFileDialog final : public QFileDialog, public FileDialogHost {
 public:
  // The hooks are borrowed from the request, which must outlive the dialog; they may be null.
  HookedFileDialog(QWidget* parent, const FileChoiceRequest& r)
      : QFileDialog(parent, QString::fromStdString(r.title),
                    QString::fromStdString(r.initialFolder)),
        hooks_(r.hooks) {}
  std::string Folder() const override { return directory().absolutePath().toStdString(); }
  // Finds the name field by the object name that Qt's own dialog gives it, so it needs the
  // non-native dialog. Without the field, the text is empty.
  std::string Spec() const override {
    const auto* edit = findChild<QLineEdit*>("fileNameEdit");
    return edit != nullptr ? edit->text().toStdString() : std::string();
  }
  void SetSpec(const std::string& text) override {
    auto* edit = findChild<QLineEdit*>("fileNameEdit");
    if (edit != nullptr) edit->setText(QString::fromStdString(text));
    if (!text.empty()) return;
    // No name: no file chosen either (the lists would still offer theirs),
    // and no completion of the name typed before.
    for (const char* name : {"listView", "treeView"})
      if (auto* list = findChild<QAbstractItemView*>(name); list && list->selectionModel())
        list->clearSelection();
    if (edit != nullptr && edit->completer() != nullptr) edit->completer()->popup()->hide();
  }
  // The index counts from 1, as in the request; one out of range leaves the filter as it is.
  void SelectFilter(int index) override {
    const QStringList filters = nameFilters();
    if (index >= 1 && index <= filters.size()) selectNameFilter(filters[index - 1]);
  }
  void SetButtonText(bool accept, const std::string& text) override {
    // A label set here stays whatever the user picks (the dialog's own
    // words come back only for labels it was never given).
    setLabelText(accept ? Accept : Reject, QString::fromStdString(text));
  }
  // Runs when the user confirms, before the dialog closes. If Accepting returns false, the base
  // accept is not called and the dialog stays open.
  void accept() override {
    std::vector<std::string> paths;
    bool files = true;
    // Only these two modes need an existing file; when saving, or when any name is allowed, a path
    // that does not exist yet still goes to the hooks.
    const bool existing = fileMode() == ExistingFile || fileMode() == ExistingFiles;
    for (const QString& p : selectedFiles()) {
      paths.push_back(p.toStdString());
      if (existing && !QFileInfo(p).isFile()) files = false;
    }
    // A folder is entered, a name of no file refused, as the dialog does;
    // the program hears of files only.
    if (files && hooks_ != nullptr && !hooks_->Accepting(paths)) return;  // the program keeps it open
    QFileDialog::accept();
  }

 private:
  FileDialogHooks* hooks_;
};

}  // namespace

std::optional<FileChoice> QtModalAnswers::ChooseFile(const FileChoiceRequest& r) {
  // With a panel: one dialog holding the file dialog and the panel.
  const bool composite = r.hooks != nullptr && r.panel;
  // Must be declared before dlg. As dlg is on the stack and may be a child of frame, it has to be
  // destroyed first, or frame would try to delete it.
  QDialog frame(ModalParent());
  HookedFileDialog dlg(composite ? &frame : ModalParent(), r);
  QWidget* panel = nullptr;
  if (composite) {
    frame.setWindowTitle(QString::fromStdString(r.title));
    // Makes the file dialog an ordinary child widget, so that it sits in the layout instead of
    // opening as a window of its own.
    dlg.setWindowFlags(Qt::Widget);
    panel = new QWidget(&frame);
    auto* layout = new QHBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&dlg);
    layout->addWidget(panel);
    // It is frame that runs the modal loop, so the inner dialog's end has to be passed on or frame
    // would stay open.
    QObject::connect(&dlg, &QFileDialog::accepted, &frame, &QDialog::accept);
    QObject::connect(&dlg, &QFileDialog::rejected, &frame, &QDialog::reject);
  }
  if (r.hooks != nullptr) {
    QObject::connect(&dlg, &QFileDialog::directoryEntered, &dlg,
                     [&r] { r.hooks->FolderChanged(); });
    QObject::connect(&dlg, &QFileDialog::currentChanged, &dlg,
                     [&r] { r.hooks->SelectionChanged(); });
  }
  // The name field, the lists and the accept override exist only in Qt's own dialog, so this has
  // to come before the widgets are looked up below.
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setAcceptMode(r.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  if (r.open) {
    if (r.flags & OFN_ALLOWMULTISELECT) {
      dlg.setFileMode(QFileDialog::ExistingFiles);
    } else {
      dlg.setFileMode((r.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                    : QFileDialog::AnyFile);
    }
  } else {
    dlg.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to, so the option is the reverse of the flag.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, (r.flags & OFN_OVERWRITEPROMPT) == 0);
  }
  QStringList filters;
  for (const FileFilter& f : r.filters) filters << QtFilterOf(f);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    // Turns the 1-based index into a list position: 2 of 3 filters gives 1, while 0 or 4 falls
    // back to the first.
    const int index = r.filterIndex >= 1 && r.filterIndex <= filters.size() ? r.filterIndex - 1 : 0;
    dlg.selectNameFilter(filters[index]);
  }
  if (!r.defaultExtension.empty()) dlg.setDefaultSuffix(QString::fromStdString(r.defaultExtension));
  // The list's columns show whole names, sizes and dates: the name column
  // takes the room that is left, the others what they need.
  if (auto* list = dlg.findChild<QTreeView*>("treeView")) {
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  if (composite) dlg.setMinimumWidth(620);
  if (!r.fileName.empty()) dlg.selectFile(QString::fromStdString(r.fileName));
  bool accepted = false;
  if (r.hooks != nullptr) {
    // Comes after the whole setup, so the program sees the start folder, filter and name in place
    // and can still change them before the dialog shows. The panel is null when none was asked
    // for.
    r.hooks->Opened(dlg, panel);
    accepted = (composite ? frame.exec() : dlg.exec()) == QDialog::Accepted;
    // Called after a cancel as well as an OK, so each Opened has its Closed.
    r.hooks->Closed();
  } else {
    accepted = dlg.exec() == QDialog::Accepted;
  }
  if (!accepted) return std::nullopt;
  FileChoice choice;
  for (const QString& p : dlg.selectedFiles()) choice.paths.push_back(p.toStdString());
  if (choice.paths.empty()) return std::nullopt;
  // Back to counting from 1. A filter that is not in the list gives -1 + 1 = 0, which the next
  // line turns into 1.
  choice.filterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
  if (choice.filterIndex < 1) choice.filterIndex = 1;
  return choice;
}

std::optional<std::string> QtModalAnswers::ChooseFolder(const FolderChoiceRequest& r) {
  QFileDialog dlg(ModalParent(), QString::fromStdString(r.title),
                  QString::fromStdString(r.initialFolder));
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  dlg.setFileMode(QFileDialog::Directory);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return dlg.selectedFiles().front().toStdString();
}

void QtModalAnswers::Beep() { QApplication::beep(); }

// The stack holds the open submenus, with the top menu at the bottom, so an item of depth d
// belongs to the menu at stack[d]. After a submenu at depth 0 the stack has two entries: an item
// of depth 1 goes into the submenu, while one of depth 0 first pops it and lands in the top menu.
// Id 0 marks a submenu, and 0 is also the answer when the menu is dismissed.
UINT ModalAnswers::ChooseMenuItem(const MenuChoiceRequest& request) {
  if (qApp == nullptr) return 0;
  QMenu top;
  std::vector<QMenu*> stack = {&top};
  for (const MenuChoiceItem& item : request.items) {
    while (int(stack.size()) > item.depth + 1) stack.pop_back();
    QMenu* menu = stack.back();
    if (item.separator) {
      menu->addSeparator();
    } else if (item.id == 0) {
      stack.push_back(menu->addMenu(QString::fromStdString(item.text)));
    } else {
      QAction* a = menu->addAction(QString::fromStdString(item.text));
      a->setData(item.id);
      a->setEnabled(item.enabled);
      a->setCheckable(item.checked != 0);
      a->setChecked(item.checked != 0);
      if (item.isDefault) menu->setDefaultAction(a);
    }
  }
  QAction* chosen = top.exec(QPoint(request.screenPoint.x, request.screenPoint.y));
  return chosen != nullptr ? chosen->data().toUInt() : 0;
}

// Without an application object no Qt dialog can be made, so the answer is the same as for a
// cancel.
std::optional<COLORREF> ModalAnswers::ChooseColor(COLORREF initial, const std::string& title) {
  if (qApp == nullptr) return std::nullopt;
  const QColor c = QColorDialog::getColor(
      QColor(GetRValue(initial), GetGValue(initial), GetBValue(initial)), ModalParent(),
      QString::fromStdString(title), QColorDialog::DontUseNativeDialog);
  // Qt reports a cancelled dialog as an invalid colour.
  if (!c.isValid()) return std::nullopt;
  return RGB(c.red(), c.green(), c.blue());
}

std::optional<ModalAnswers::FontChoice> ModalAnswers::ChooseFont(const FontChoice& initial) {
  if (qApp == nullptr) return std::nullopt;
  bool ok = false;
  // A size of zero or less is not a usable point size, so the dialog starts at 10.
  QFont start(QString::fromStdString(initial.face), initial.points > 0 ? initial.points : 10);
  start.setBold(initial.bold);
  start.setItalic(initial.italic);
  const QFont f = QFontDialog::getFont(&ok, start, ModalParent());
  if (!ok) return std::nullopt;
  return FontChoice{f.family().toStdString(), f.pointSize(), f.bold(), f.italic()};
}

namespace {

class QtScreenPixels final : public ScreenPixels {
 public:
  // Grabs a one-by-one area and reads its first pixel. The answer is 0, the same value as black,
  // when the point is on no screen or the grab gives no image.
  COLORREF PixelAt(CPoint p) override {
    QScreen* screen = qApp != nullptr ? QGuiApplication::screenAt(QPoint(p.x, p.y)) : nullptr;
    if (screen == nullptr) return 0;
    const QImage img = screen->grabWindow(0, p.x, p.y, 1, 1).toImage();
    if (img.isNull()) return 0;
    const QRgb c = img.pixel(0, 0);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  }
};

ScreenPixels* g_pixels = nullptr;

}  // namespace

// Works like CurrentModalAnswers: the object set with SetScreenPixels is borrowed, and null brings
// back the real screen.
ScreenPixels& CurrentScreenPixels() {
  static QtScreenPixels real;
  return g_pixels != nullptr ? *g_pixels : real;
}

void SetScreenPixels(ScreenPixels* pixels) { g_pixels = pixels; }

}  // namespace ui
