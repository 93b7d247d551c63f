/*
 * Turns a roff manual page into plain text, finds that page on disk and shows text in a window.
 * The conversion reads the source line by line: macros set the indent, while words from text lines
 * and font macros collect in a TextFiller until the next break writes them out as a filled
 * paragraph. Pending words must therefore be flushed before the indent changes. The three public
 * functions do not call one another, and reading the page that was found is left to the caller.
 */
#include "app/HelpText.h"

#include <QFont>
#include <QFontDatabase>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <filesystem>
#include <sstream>
#include <vector>

#include "ui/CWinApp.h"
#include "ui/CWnd.h"

namespace {

// Inline escapes and font changes.
std::string Unescape(const std::string& in) {
  // A backslash is consumed together with what it introduces, so "\fBmontaq\fR" becomes "montaq".
  // A backslash that ends the text is kept.
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\' || i + 1 >= in.size()) {
      out += in[i];
      continue;
    }
    const char c = in[++i];
    if (c == 'f' && i + 1 < in.size()) {
      ++i;  // \fB, \fI, \fR, \fP: fonts are not shown
    } else if (c == '(' && i + 2 < in.size()) {
      const std::string name = in.substr(i + 1, 2);
      i += 2;
      // A two-letter name not listed here yields nothing, but its letters are still consumed.
      out += name == "em" ? "--" : name == "en" ? "-" : name == "bu" ? "*" : "";
    } else if (c == 'e' || c == '\\') {
      out += '\\';
    } else if (c == '&' || c == ' ') {
      if (c == ' ') out += ' ';
    } else {
      out += c;  // \- and the rest: the character itself
    }
  }
  return out;
}

// The arguments of a macro line, quotes taken off.
std::vector<std::string> Arguments(const std::string& rest) {
  // Spaces separate arguments and quotes group them: "a b" c gives two, and an empty pair of
  // quotes gives an empty argument.
  std::vector<std::string> args;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    if (i >= rest.size()) break;
    std::string arg;
    if (rest[i] == '"') {
      for (++i; i < rest.size() && rest[i] != '"'; ++i) arg += rest[i];
      // Steps over the closing quote. When there is none, the argument runs to the end of the line
      // and the loop conditions end the scan.
      ++i;
    } else {
      for (; i < rest.size() && rest[i] != ' '; ++i) arg += rest[i];
    }
    args.push_back(arg);
  }
  return args;
}

// Gathers words and breaks them into lines of at most width_ columns, indent included; finished
// text collects in out_.
class TextFiller {
 public:
  explicit TextFiller(size_t width) : width_(width) {}
  void Words(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    while (in >> word) words_.push_back(word);
  }
  // Ends the paragraph at `indent`.
  void Flush(size_t indent) {
    // With no words pending nothing is written, so a caller may flush before each break without
    // adding empty lines.
    if (words_.empty()) return;
    std::string line(indent, ' ');
    bool first = true;
    for (const std::string& w : words_) {
      // The 1 is the space before the word. At width 76 and indent 7 a line holds 69 columns of
      // words; a longer word is not cut but gets a line of its own.
      if (!first && line.size() + 1 + w.size() > width_) {
        out_ += line + "\n";
        line.assign(indent, ' ');
        first = true;
      }
      if (!first) line += ' ';
      line += w;
      first = false;
    }
    out_ += line + "\n";
    words_.clear();
  }
  void Line(const std::string& text) { out_ += text + "\n"; }
  void Blank() {
    // Adds an empty line only when there is text that does not already end in one, so two .PP in a
    // row leave a single gap.
    if (!out_.empty() && out_.compare(out_.size() - std::min<size_t>(2, out_.size()), 2, "\n\n") != 0)
      out_ += "\n";
  }
  const std::string& Text() const { return out_; }

 private:
  size_t width_;
  std::vector<std::string> words_;
  std::string out_;
};

}  // namespace

std::string ManualPageText(const std::string& roff, size_t width) {
  TextFiller text(width);
  constexpr size_t kIndent = 7;
  size_t indent = kIndent;
  bool tagNext = false;  // the line after .TP is the item's tag
  std::istringstream in(roff);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string words;
    // The second form does not begin with a dot and would otherwise be printed as text.
    if (line.rfind(".\\\"", 0) == 0 || line.rfind("'\\\"", 0) == 0) continue;  // a comment
    if (!line.empty() && line[0] == '.') {
      const size_t space = line.find(' ');
      // In ".SH NAME" the space is at 3, so the name is the 2 characters after the dot; without a
      // space it is the rest of the line.
      const std::string macro = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
      const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
      const std::vector<std::string> args = Arguments(rest);
      if (macro == "SH" || macro == "SS") {
        text.Flush(indent);
        text.Blank();
        std::string heading;
        for (const std::string& a : args) heading += (heading.empty() ? "" : " ") + a;
        text.Line(std::string(macro == "SS" ? 3 : 0, ' ') + Unescape(heading));
        indent = kIndent;
        continue;
      }
      if (macro == "PP" || macro == "P" || macro == "LP") {
        text.Flush(indent);
        text.Blank();
        indent = kIndent;
        continue;
      }
      // Both start an item: .TP takes its tag from a following line, .IP from its first argument.
      // An .IP without arguments has no tag, and its text stays at indent 7.
      if (macro == "TP" || macro == "IP") {
        text.Flush(indent);
        text.Blank();
        indent = kIndent;
        if (macro == "TP") {
          tagNext = true;
        } else if (!args.empty()) {
          text.Line(std::string(kIndent, ' ') + Unescape(args[0]));
          indent = kIndent + 7;
        }
        continue;
      }
      // Font macros only supply words, which then join the paragraph like text: ".B open file"
      // gives "open file", ".BR montaq (1)" gives "montaq(1)".
      if (macro == "B" || macro == "I" || macro == "SM" || macro == "SB") {
        for (const std::string& a : args) words += (words.empty() ? "" : " ") + a;
      } else if (macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos &&
                 std::string("BIR").find(macro[1]) != std::string::npos) {
        for (const std::string& a : args) words += a;  // alternating fonts, no spaces
      } else if (macro == "br") {
        text.Flush(indent);
        continue;
      } else {
        continue;  // .TH, .nf, .fi and others shape nothing here
      }
    } else {
      words = line;
    }
    // Escapes are resolved after the macro test, so a text line starting with "\&." prints its dot
    // and is not taken for a macro.
    words = Unescape(words);
    // Text lines and font macros both arrive here, so .TP followed by ".B -v" makes "-v" the tag;
    // the item's text then gets indent 14.
    if (tagNext) {
      tagNext = false;
      text.Flush(indent);
      text.Line(std::string(kIndent, ' ') + words);
      indent = kIndent + 7;
      continue;
    }
    text.Words(words);
  }
  // The last paragraph has no macro after it to write it out.
  text.Flush(indent);
  return text.Text();
}

std::string FindManualPage(const std::string& programFolder) {
  // An empty folder stands for the current directory. The help folder is tried first.
  const std::filesystem::path folder(programFolder.empty() ? std::string(".") : programFolder);
  for (const std::filesystem::path& candidate :
       {folder / "help" / "montaq.1", folder / ".." / "share" / "man" / "man1" / "montaq.1"}) {
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined counts as not found instead of
    // throwing. Normalizing turns /opt/bin/../share into /opt/share.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
  }
  return {};
}

void ShowHelpWindow(const std::string& title, const std::string& text) {
  // The QPointer turns null when the window is destroyed along with its parent, so the next call
  // makes a new window instead of using a dead pointer.
  static QPointer<QWidget> window;
  CWnd* main = AfxGetMainWnd();
  QWidget* parent = main != nullptr ? main->GetSafeHwnd() : nullptr;
  if (window == nullptr) {
    window = new QWidget(parent, Qt::Window);
    window->setObjectName("MontaqHelp");
    // Closing only hides the window, so the next call shows the same one again.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    auto* view = new QPlainTextEdit(window);
    view->setObjectName("MontaqHelpText");
    view->setReadOnly(true);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(view);
    window->resize(640, 480);
    // Inside the main window's work area, below its menu bar.
    if (auto* outer = qobject_cast<QMainWindow*>(parent)) {
      QWidget* area = outer->centralWidget() != nullptr ? outer->centralWidget() : outer;
      const QPoint origin = area->mapToGlobal(QPoint(24, 24));
      window->move(origin);
    }
  }
  window->setWindowTitle(QString::fromStdString(title));
  // The view is looked up by the object name given at its creation; the two names must stay the
  // same.
  if (auto* view = window->findChild<QPlainTextEdit*>("MontaqHelpText"))
    view->setPlainText(QString::fromStdString(text));
  window->show();
  window->raise();
  window->activateWindow();
}
