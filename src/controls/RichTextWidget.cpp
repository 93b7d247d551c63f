/*
 * Ties a Qt text edit to a stored text parameter. Load reads the parameter's bytes, parses them
 * and fills the document. Typing goes the other way, through RichTextLogic, which calls back into
 * Value for the new bytes when the timer or a lost focus commits; Load then runs again to take up
 * what the parameter holds. shown_ keeps the text last loaded and lets Load pass over an unchanged
 * value.
 */
#include "controls/RichTextWidget.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/FilterPages.h"

namespace controls {
namespace {

TextStyle StyleOf(const QTextCharFormat& f, Qt::Alignment align) {
  TextStyle s;
  const QStringList families = f.fontFamilies().toStringList();
  if (!families.isEmpty()) s.family = SafeFamily(families.first().toStdString());
  // A format without a point size answers 0, and the default size then stands.
  if (f.fontPointSize() > 0)
    s.points = std::clamp(int32_t(std::lround(f.fontPointSize())), 1, kMaxTextPoints);
  s.bold = f.fontWeight() >= QFont::Bold;
  s.italic = f.fontItalic();
  s.underline = f.fontUnderline();
  if (f.hasProperty(QTextFormat::ForegroundBrush)) s.rgb = f.foreground().color().rgb() & 0xFFFFFF;
  s.align = align & Qt::AlignHCenter ? TextAlign::Centre
            : align & Qt::AlignRight ? TextAlign::Right
                                     : TextAlign::Left;
  return s;
}

QTextCharFormat FormatOf(const TextStyle& s) {
  QTextCharFormat f;
  f.setFontFamilies({QString::fromStdString(s.family)});
  f.setFontPointSize(s.points);
  f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
  f.setFontItalic(s.italic);
  f.setFontUnderline(s.underline);
  f.setForeground(QColor::fromRgb(QRgb(0xFF000000u | s.rgb)));
  return f;
}

Qt::Alignment AlignmentOf(TextAlign a) {
  return a == TextAlign::Centre ? Qt::AlignHCenter : a == TextAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
}

}  // namespace

RunList RunsOfDocument(const QTextDocument& document) {
  RunList runs;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const Qt::Alignment align = block.blockFormat().alignment();
    // Qt keeps paragraphs as blocks, with no line feed in their text, so the break is put back
    // here. Paragraphs "a" and "b" in one style give "a", "\n" and "b", which Normalised joins to
    // "a\nb".
    if (block != document.begin()) {
      // The paragraph break takes the style of what ends the paragraph before.
      TextStyle s = runs.empty() ? StyleOf(block.charFormat(), align) : runs.back().style;
      runs.push_back({s, "\n"});
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.isValid())
        runs.push_back({StyleOf(fragment.charFormat(), align), fragment.text().toStdString()});
    }
  }
  return Normalised(runs);
}

void FillDocument(QTextDocument* document, const RunList& runs) {
  document->clear();
  QTextCursor cursor(document);
  bool blockAligned = false;
  for (const TextRun& run : runs) {
    size_t start = 0;
    while (start <= run.text.size()) {
      // Line feeds split the run: "a\nb" gives the pieces "a" and "b" with a new block between
      // them.
      const size_t end = run.text.find('\n', start);
      const std::string piece =
          run.text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!blockAligned) {
        QTextBlockFormat b = cursor.blockFormat();
        b.setAlignment(AlignmentOf(run.style.align));
        cursor.setBlockFormat(b);
        blockAligned = true;
      }
      if (!piece.empty()) cursor.insertText(QString::fromStdString(piece), FormatOf(run.style));
      if (end == std::string::npos) break;
      cursor.insertBlock(QTextBlockFormat(), FormatOf(run.style));
      blockAligned = false;
      start = end + 1;
    }
  }
}

RichTextWidget::RichTextWidget(FilterPageList* list, int16_t controlID, QWidget* parent)
    : QTextEdit(parent), list_(list), id_(controlID), logic_(list->Target(), controlID) {
  // Titles are light on dark: show them so.
  QPalette p = palette();
  p.setColor(QPalette::Base, QColor(48, 48, 48));
  p.setColor(QPalette::Text, QColor(255, 255, 255));
  setPalette(p);
  setAcceptRichText(true);
  clock_.start();
  timer_.setInterval(int(kRichTextTimerPeriod));
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(Now()); });
  logic_.SetValueSource([this] { return Value(); });
  connect(this, &QTextEdit::textChanged, this, [this] {
    if (logic_.OnChanged(Now())) timer_.start();
  });
  // Load marks its own filling as a program change, so the textChanged connection above starts no
  // timer for it.
  Load();
}

void RichTextWidget::Load() {
  // A refill now would throw away typing that isn't committed yet.
  if (logic_.IsWaiting() || !list_) return;
  std::string stored;
  // The value is padded with zeros but might fill its buffer without one, so the buffer's size
  // bounds the length.
  if (PageWidget* w = list_->FindWidget(id_); w && !w->value.empty())
    stored.assign(reinterpret_cast<const char*>(w->value.data()),
                  strnlen(reinterpret_cast<const char*>(w->value.data()), w->value.size()));
  if (stored == shown_ && !document()->isEmpty()) return;
  shown_ = stored;
  const std::optional<RunList> runs = ReadRunList(stored);
  // Must live until the document is filled: textChanged fires during the filling and would
  // otherwise count as typing.
  RichTextLogic::ProgramChange program(logic_);
  // A value that is not a run list is shown as plain text.
  FillDocument(document(), runs ? *runs : RunList{{TextStyle{}, stored}});
}

void RichTextWidget::Tick(uint32_t now) {
  // The timer keeps running until a commit, as OnChanged asks for a start just once per batch.
  if (logic_.OnTimer(now)) {
    timer_.stop();
    Load();
  }
}

void RichTextWidget::focusOutEvent(QFocusEvent* event) {
  if (logic_.OnFocusLost()) {
    timer_.stop();
    Load();
  }
  QTextEdit::focusOutEvent(event);
}

std::vector<uint8_t> RichTextWidget::Value() const {
  const size_t capacity = list_ ? list_->ParameterSize(id_) : 0;
  // The whole parameter is sent, zeros after the text: with a capacity of 8, "Hi" is followed by
  // six zeros. With no list the result is empty.
  std::vector<uint8_t> bytes(capacity, 0);
  const std::string value = FitRunList(RunsOfDocument(*document()), capacity);
  std::copy_n(value.begin(), std::min(value.size(), capacity), bytes.begin());
  return bytes;
}

}  // namespace controls
