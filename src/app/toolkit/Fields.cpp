/*
 * Ties line edit widgets to the field logic objects. Binding a field collects its hooks, hangs an
 * event filter on the widget and then lets the field show its first text. From then on keys,
 * characters and focus changes pass through the filter before the widget acts on them, while
 * edited text arrives by signal after the change. Text written by the logic goes the other way,
 * through ShowText. A field has to be created or subclassed before its colours can be set.
 */
#include "app/toolkit/Fields.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QSignalBlocker>

#include "ui/CDocument.h"
#include "ui/CFrameWnd.h"
#include "ui/UiConstants.h"
#include "ui/UiResources.h"

namespace {

// Null when the window's handle is not a line edit, so callers test the result before using it.
QLineEdit* LineOf(const CWnd* wnd) { return qobject_cast<QLineEdit*>(wnd->GetSafeHwnd()); }

// Gives 0 for a key the keyDown hook is not asked about. Shift+Tab arrives from Qt as Key_Backtab
// and counts as Tab.
UINT VirtualKeyOf(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Space:
      return VK_SPACE;
    default:
      return 0;
  }
}

}  // namespace

// Sees the control's keys, characters and focus changes before the
// control does.
class CFieldEditBase::Filter final : public QObject {
 public:
  Filter(QLineEdit* line, FieldInputHooks hooks) : QObject(line), line_(line), hooks_(std::move(hooks)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn:
        if (hooks_.focusIn) hooks_.focusIn();
        return false;
      case QEvent::FocusOut:
        if (hooks_.focusOut) hooks_.focusOut();
        return false;
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const UINT vk = VirtualKeyOf(key->key());
        // The key hook comes before the character hook: Space is offered as VK_SPACE first, and
        // only if not eaten does it go on to acceptChar as 0x20.
        if (vk != 0 && hooks_.keyDown && hooks_.keyDown(vk)) return true;
        const QString text = key->text();
        const bool control = (key->modifiers() & Qt::ControlModifier) != 0;
        if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F &&
            hooks_.acceptChar) {
          // True from an event filter stops the event, hence the negation: a refused character
          // never reaches the widget.
          return !hooks_.acceptChar(text[0].unicode(), control, line_->hasSelectedText());
        }
        // Backspace carries the text 0x08, which the printable test above turns away, so it is
        // offered separately as VK_BACK.
        if (key->key() == Qt::Key_Backspace && hooks_.acceptChar) {
          return !hooks_.acceptChar(VK_BACK, control, line_->hasSelectedText());
        }
        return false;
      }
      default:
        return false;
    }
  }
  const FieldInputHooks& Hooks() const { return hooks_; }

 private:
  QLineEdit* line_;
  FieldInputHooks hooks_;
};

bool CFieldEditBase::CreateField(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
  if (!Create("edit", "", style | WS_CHILD, rect, parent, id)) return false;
  Bind();
  return true;
}

bool CFieldEditBase::SubclassField(UINT id, CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return false;
  Bind();
  return true;
}

void CFieldEditBase::Bind() {
  QLineEdit* line = LineOf(this);
  if (line == nullptr) return;
  // The line edit is the filter's QObject parent and deletes it.
  filter_ = new Filter(line, Hooks());
  line->installEventFilter(filter_);
  FieldInputHooks hooks = filter_->Hooks();
  // With the filter as context object, the connection ends when the filter is destroyed.
  QObject::connect(line, &QLineEdit::textEdited, filter_, [hooks](const QString& text) {
    if (hooks.edited) hooks.edited(text.toStdString());
  });
  line->setTextMargins(0, 0, 0, 0);
  Bound();
}

LRESULT CFieldEditBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The message counts as handled even when the field has no commitEdits hook.
  if (message == kMsgCommitEdits && wParam == 0) {
    if (filter_ != nullptr && filter_->Hooks().commitEdits) filter_->Hooks().commitEdits();
    return 0;
  }
  return CEdit::WindowProc(message, wParam, lParam);
}

void CFieldEditBase::ShowText(const std::string& text) {
  QLineEdit* line = LineOf(this);
  if (line == nullptr) return;
  // setText sends no textEdited: the field's own text is no typing.
  line->setText(QString::fromStdString(text));
}

void CFieldEditBase::SelectAll() {
  if (QLineEdit* line = LineOf(this)) line->selectAll();
}

bool CFieldEditBase::IsReadOnly() const {
  QLineEdit* line = LineOf(this);
  return line != nullptr && line->isReadOnly();
}

void CFieldEditBase::SetColours(COLORREF text, COLORREF background) {
  QLineEdit* line = LineOf(this);
  if (line == nullptr) return;
  QPalette p = line->palette();
  p.setColor(QPalette::Text, QColor(GetRValue(text), GetGValue(text), GetBValue(text)));
  p.setColor(QPalette::Base,
             QColor(GetRValue(background), GetGValue(background), GetBValue(background)));
  line->setPalette(p);
}

CDecibelReadout::CDecibelReadout() {
  logic_.minusInfinityText = [] { return LoadString(kStrMinusInfinityDecibels); };
}

void CSMPTEdit::Setup(CBureaucrat* supervisor, long value, long min, long max, short base,
                      bool dropFrame) {
  logic_.SetupTimecode(supervisor, value, min, max, base, dropFrame);
  SetTextLimit(logic_.TextLimit());
  SetColours(RGB(0, 156, 255), RGB(0, 0, 0));
}

bool CSMPTEdit::KeyDown(UINT vk) {
  const bool eaten = logic_.OnKeyDown(vk, IsReadOnly());
  // Asked only after OnKeyDown, which decides it for this key.
  if (logic_.WantsSelectAll()) SelectAll();
  return eaten;
}

void LeaveFieldFocus(CWnd* field) {
  CWnd* parent = field->GetParent();
  // The nearest enclosing frame wins; without one the direct parent takes the focus.
  for (CWnd* w = parent; w != nullptr; w = w->GetParent()) {
    if (auto* frame = dynamic_cast<CFrameWnd*>(w)) {
      if (auto* view = dynamic_cast<CView*>(frame->GetDlgItem(AFX_IDW_PANE_FIRST))) {
        frame->SetActiveView(view);
        view->SetFocus();
      } else {
        frame->SetFocus();
      }
      return;
    }
  }
  if (parent != nullptr) parent->SetFocus();
}
