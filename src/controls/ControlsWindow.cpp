/*
 * Shows an effect's dialog pages, the audio page, or a hint when there is neither, and turns input
 * into calls on the list behind the pages. list_ and audio_ tell which is shown, and at most one
 * of them is set. MakePage builds Qt widgets and names them by control id; Refresh finds them by
 * that name to put the list's values back into them. Typed text can wait before it is committed,
 * so CommitTyped runs before pages are replaced or reset, and on Enter. Key presses reach
 * HandleKey through the event filter, which leaves them to the widget, applies an edit or sends a
 * command.
 */
#include "controls/ControlsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QTextEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>

#include "app/CCustomChildWnd.h"
#include "app/CMainFrame.h"
#include "controls/AudioControlsPage.h"
#include "controls/DialogUnits.h"
#include "controls/FilterPages.h"
#include "controls/RichTextWidget.h"
#include "controls/ControlsNotices.h"
#include "model/ModelServices.h"
#include "model/NLFilter.h"
#include "toolbox/ResourceModule.h"
#include "ui/CMenu.h"
#include "ui/CWinApp.h"
#include "ui/CWnd.h"
#include "ui/InputState.h"
#include "ui/UiConstants.h"

namespace controls {
namespace {

// The window's own accelerators: undo and clear.
constexpr unsigned kAccelControlsEdit = 520;
// The window's title without pages, the title over the audio page, and
// the tab strip's button.
constexpr long kStrControlsTitle = 22000;
constexpr long kStrAudioPageTitle = 22002;
constexpr long kStrResetButton = 22003;

// Refresh looks widgets up by this name, and NumberLogicOf cuts off the eight characters of its
// prefix to get the id back, so the three must change together.
QString Name(int16_t id) { return QStringLiteral("control-%1").arg(int(id)); }

// The property that ties a typable readout to its widget's control id.
constexpr char kReadoutOf[] = "readoutOf";

// One sink for the whole program: while it is set, commands go to it and the main window gets no
// message.
ControlsCommandSink gCommandSink;

void SendCommand(unsigned command) {
  if (gCommandSink) {
    gCommandSink(command);
    return;
  }
  // The 1 in the high word marks the command as coming from an accelerator, as Windows does in
  // WM_COMMAND.
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(command), 1), 0);
}

// The class the key routing knows a widget by.
const char* ClassOf(QWidget* w) {
  // These names are what RouteKey and RouteEditCommand compare with, so they must stay "edit" and
  // "richedit". Every other widget counts as a button, which takes no text.
  if (qobject_cast<QLineEdit*>(w)) return "edit";
  if (dynamic_cast<RichTextWidget*>(w)) return "richedit";
  return "button";
}

// The first command of the tables for the key, or 0.
unsigned FindCommand(std::initializer_list<UINT> tables, UINT vk, bool ctrl, bool shift, bool alt,
                     bool keypad) {
  for (UINT id : tables) {
    HACCEL table = LoadAccelerators(id);
    if (!table) continue;
    for (const AcceleratorEntry& k : table->keys) {
      // Modifiers must match exactly, so an entry for Ctrl+Z does not fire on Ctrl+Shift+Z.
      if (k.vk != vk || k.ctrl != ctrl || k.shift != shift || k.alt != alt) continue;
      // Return and the keypad's Enter share one virtual key, so for this key alone the keypad flag
      // tells the entries apart.
      if (k.vk == VK_RETURN && k.keypad != keypad) continue;
      return k.command;
    }
  }
  return 0;
}

// The edit message on the focused text widget.
void ApplyEdit(QWidget* w, EditMessage m) {
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    switch (m) {
      // Without a selection, del() removes the character after the cursor, while the rich text
      // case below then removes nothing.
      case EditMessage::kClear: line->del(); break;
      case EditMessage::kCopy: line->copy(); break;
      case EditMessage::kCut: line->cut(); break;
      case EditMessage::kPaste: line->paste(); break;
      case EditMessage::kSelectAll: line->selectAll(); break;
      case EditMessage::kUndo: line->undo(); break;
    }
  } else if (auto* text = qobject_cast<QTextEdit*>(w)) {
    switch (m) {
      // textCursor() returns a copy, but removing text through it changes the document itself.
      case EditMessage::kClear: text->textCursor().removeSelectedText(); break;
      case EditMessage::kCopy: text->copy(); break;
      case EditMessage::kCut: text->cut(); break;
      case EditMessage::kPaste: text->paste(); break;
      case EditMessage::kSelectAll: text->selectAll(); break;
      case EditMessage::kUndo: text->undo(); break;
    }
  }
}

// False for a widget that holds no text, which sends undo on to the main frame.
bool CanUndo(QWidget* w) {
  if (auto* line = qobject_cast<QLineEdit*>(w)) return line->isUndoAvailable();
  if (auto* text = qobject_cast<QTextEdit*>(w)) return text->document()->isUndoAvailable();
  return false;
}

}  // namespace

void SetControlsCommandSink(ControlsCommandSink sink) { gCommandSink = std::move(sink); }

ControlsWindow::ControlsWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setWindowTitle(
      QString::fromStdString(toolbox::LoadResourceString(kStrControlsTitle).value_or("Controls")));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  hint_ = new QLabel(this);
  hint_->setObjectName(QStringLiteral("controls-hint"));
  hint_->setWordWrap(true);
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setMargin(12);
  hint_->setMinimumSize(260, 90);
  layout->addWidget(hint_);
  // There are no tabs yet, so the window starts with the hint.
  ShowTabsOrHint();
  // The button at the right end of the tab strip resets the shown page.
  reset_ = new QPushButton(
      QString::fromStdString(toolbox::LoadResourceString(kStrResetButton).value_or("Reset")),
      tabs_);
  reset_->setObjectName(QStringLiteral("reset-page"));
  reset_->setEnabled(false);
  tabs_->setCornerWidget(reset_, Qt::TopRightCorner);
  connect(reset_, &QPushButton::clicked, this, [this] {
    // With the audio page shown the button is the audio list's own, and list_ is null.
    if (audio_) {
      audio_->DoButton();
      return;
    }
    if (!list_) return;
    // Waiting text is committed before the reset, so that the reset has the last word.
    CommitTyped();
    list_->ResetPage();
    Refresh();
  });
  // The page shown is the effect's current page.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    // Tabs count from 0 and the effect's pages from 1. The index is -1 once the last tab has gone,
    // and list_ is null while the audio page is shown.
    if (list_ && index >= 0) list_->Effect().SetCurrentPage(int16_t(index + 1));
  });
  // The window watches itself as well as its widgets, so keys that reach it directly are routed
  // too.
  installEventFilter(this);
}

// The audio page has to be taken out before Qt deletes the window's children, because it belongs
// to its list.
ControlsWindow::~ControlsWindow() { ClearPages(); }

bool ControlsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* focused = qobject_cast<QWidget*>(watched);
  auto* key = static_cast<QKeyEvent*>(event);
  // A number edit or typable readout drops the characters it does not take
  // (digits; "-" when its range goes below 0; "." when it shows decimals),
  // without a sound; anything goes in while Ctrl is down.
  if (const NumberEditLogic* logic = NumberLogicOf(focused); logic && key->text().size() == 1) {
    const QChar ch = key->text().at(0);
    const bool ctrl = (key->modifiers() & Qt::ControlModifier) != 0;
    // Codes below 0x20 and 0x7F, such as Backspace and Delete, are let through: they edit the text
    // and do not add to it.
    if (ch.unicode() >= 0x20 && ch.unicode() != 0x7F && !logic->AcceptsChar(ch.unicode(), ctrl))
      return true;
  }
  return HandleKey(focused, key) || QWidget::eventFilter(watched, event);
}

const NumberEditLogic* ControlsWindow::NumberLogicOf(QWidget* w) const {
  if (!list_ || !qobject_cast<QLineEdit*>(w)) return nullptr;
  // A typable readout is named after its dialog item, not its control, so the property leads to
  // the widget it belongs to. It is checked against readoutEdit, other edits against number.
  if (const QVariant readout = w->property(kReadoutOf); readout.isValid()) {
    const PageWidget* owner = list_->FindWidget(int16_t(readout.toInt()));
    return owner ? owner->readoutEdit.get() : nullptr;
  }
  const QString name = w->objectName();
  if (!name.startsWith(QStringLiteral("control-"))) return nullptr;
  // "control-1203" gives 1203 after the eight characters of the prefix.
  const PageWidget* owner = list_->FindWidget(int16_t(name.mid(8).toInt()));
  return owner ? owner->number.get() : nullptr;
}

// Returns true when the key is used up here; false leaves it to the widget's own handling.
// RouteKey decides first, and only a key it sends to the accelerators is looked up in the tables.
bool ControlsWindow::HandleKey(QWidget* focused, QKeyEvent* key) {
  const char* cls = ClassOf(focused);
  const bool keypad = (key->modifiers() & Qt::KeypadModifier) != 0;
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  // The keypad's decimal key may arrive as a period or a comma, depending on the keyboard layout.
  const bool point = keypad && (key->key() == Qt::Key_Period || key->key() == Qt::Key_Comma);
  const bool captured = QWidget::mouseGrabber() != nullptr;
  // Qt::Key_Enter is the keypad's Enter and stands for the extended bit: it commits even in a rich
  // text widget, where Return goes to the text.
  switch (RouteKey(cls, enter, point, key->key() == Qt::Key_Enter, captured)) {
    case KeyRoute::kToControl:
    case KeyRoute::kToSheet: return false;
    case KeyRoute::kCommitAll:
      // Every widget commits and shows what it holds now; the main frame
      // comes forward.
      CommitTyped();
      Refresh();
      if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
        main->GetSafeHwnd()->activateWindow();
      return true;
    case KeyRoute::kAccelerators: break;
  }
  const bool ctrl = (key->modifiers() & Qt::ControlModifier) != 0;
  const bool shift = (key->modifiers() & Qt::ShiftModifier) != 0;
  const bool alt = (key->modifiers() & Qt::AltModifier) != 0;
  const UINT vk = ui::VirtualKeyFromQt(key->key(), ctrl);
  if (vk == 0) return false;
  // The first match wins, so a key in both tables gives the main frame's command.
  unsigned command = FindCommand({kMainFrameResource, kAccelControlsEdit}, vk, ctrl, shift, alt, keypad);
  const bool text = std::strcmp(cls, "button") != 0;
  // A slider and the tab strip keep their arrow keys (a slider also Home,
  // End, Page Up and Page Down): the shared table steps the monitors with
  // them.
  const bool arrow = vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN;
  const bool paging = vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT;
  const bool keepsKey = (qobject_cast<QAbstractSlider*>(focused) && (arrow || paging)) ||
                        (qobject_cast<QTabBar*>(focused) && arrow);
  if (command == 0 && GetCurrentDocument() != nullptr && !keepsKey) {
    // This table is tried last, and only with a document open. Passing true for canUndo makes undo
    // count as a text widget's own key even when it has nothing to undo.
    command = FindCommand({kAccelFrames}, vk, ctrl, shift, alt, keypad);
    // A text widget keeps its own editing keys.
    if (command != 0 && text && RouteEditCommand(int(command), cls, true)) return false;
  }
  if (command == 0) return false;
  // Here the widget's real undo state counts: an undo it cannot do is not an edit and goes on to
  // SendCommand.
  if (std::optional<EditMessage> edit = RouteEditCommand(int(command), cls, CanUndo(focused))) {
    ApplyEdit(focused, *edit);
    return true;
  }
  SendCommand(command);
  return true;
}

void ControlsWindow::SetHint(const std::string& text) {
  hint_->setText(QString::fromStdString(text));
}

// isVisibleTo tells whether the label would show if the window did, so the hint can be read while
// the window is hidden. Empty while pages are shown.
std::string ControlsWindow::Hint() const {
  return hint_->isVisibleTo(const_cast<ControlsWindow*>(this)) ? hint_->text().toStdString()
                                                               : std::string();
}

void ControlsWindow::ShowTabsOrHint() {
  const bool pages = tabs_->count() > 0;
  tabs_->setVisible(pages);
  hint_->setVisible(!pages);
}

// `page` counts from 1, and 0 also shows the first page. A null list leaves the window with its
// hint and a disabled reset button.
void ControlsWindow::ShowPages(FilterPageList* list, int page) {
  // Must come before list_ changes, since typed text belongs to the pages that are about to go.
  CommitTyped();
  ClearPages();
  list_ = list;
  reset_->setEnabled(list_ != nullptr);
  ShowTabsOrHint();
  if (!list_) return;
  for (size_t i = 0; i < list_->Pages().size(); ++i)
    tabs_->addTab(MakePage(i), QString::fromStdString(list_->Pages()[i].caption));
  // Adding the first tab already makes it current and tells the effect page 1, so the wanted page
  // is chosen after all the tabs are in.
  tabs_->setCurrentIndex(std::max(0, page - 1));
  ShowTabsOrHint();
  // The window grows to hold the largest page whole (it never shrinks, so
  // a size the user gave it stays when it is large enough).
  if (QLayout* own = layout()) own->activate();
  const QSize needed = sizeHint().expandedTo(minimumSizeHint());
  // A window of 400 by 200 that needs 300 by 260 becomes 400 by 260. One that was never shown or
  // sized takes the needed size as it is.
  resize(isVisible() || testAttribute(Qt::WA_Resized) ? size().expandedTo(needed) : needed);
  Refresh();
}

void ControlsWindow::ClearPages() {
  // removeTab only takes a page off the strip, so the page itself has to be deleted or handed back
  // here.
  while (tabs_->count() > 0) {
    QWidget* w = tabs_->widget(tabs_->count() - 1);  // last first
    tabs_->removeTab(tabs_->count() - 1);
    // The audio page belongs to its list and is shown again later.
    if (audio_ && w == &audio_->Page())
      w->setParent(nullptr);
    else
      delete w;
  }
  audio_ = nullptr;
}

void ControlsWindow::ShowAudioPage(CAudioControlsPageList* list) {
  // Nothing to do when this list, or none, is already shown and no effect's pages are in the way.
  if (list == audio_ && list_ == nullptr) return;
  CommitTyped();
  ClearPages();
  // Cleared before the audio tab is added, so that the tab change is not passed to the effect.
  // audio_ is set after ClearPages, which resets it.
  list_ = nullptr;
  audio_ = list;
  reset_->setEnabled(audio_ != nullptr);
  if (!audio_) {
    setWindowTitle(QString::fromStdString(
        toolbox::LoadResourceString(kStrControlsTitle).value_or("Controls")));
    ShowTabsOrHint();
    return;
  }
  const QString title =
      QString::fromStdString(toolbox::LoadResourceString(kStrAudioPageTitle).value_or("Audio"));
  tabs_->addTab(&audio_->Page(), title);
  ShowTabsOrHint();
  setWindowTitle(title);
  if (QLayout* own = layout()) own->activate();
  const QSize needed = sizeHint().expandedTo(minimumSizeHint());
  resize(isVisible() || testAttribute(Qt::WA_Resized) ? size().expandedTo(needed) : needed);
  // The window's own Refresh does nothing without list_, so the audio page refreshes itself.
  audio_->Page().Refresh();
}

// Builds the page in two passes: plain dialog items become labels or typable edits, then each
// PageWidget gets the Qt widget for its kind. The slots hold the control id, not a pointer to the
// PageWidget, and go through list_ when they run.
QWidget* ControlsWindow::MakePage(size_t index) {
  auto* page = new QWidget;
  const FilterPage& source = list_->Pages()[index];
  // The dialog's plain items (labels, readouts) first, then the widgets. A
  // readout that takes typed values (a slider's or the dial's) is an edit:
  // Enter or leaving it commits what was typed.
  for (const toolbox::DialogItem& item : source.dialog.items) {
    // Items of a known widget class are left to the second loop, or they would be made twice.
    if (FindWidgetClass(item.className)) continue;
    const PageWidget* typed = nullptr;
    // A readout's item id is one more than its widget's id on the page: widget 1005 has its
    // readout in item 1006.
    for (const PageWidget& w : source.widgets)
      if (w.readoutEdit && ControlOnPage(w.controlID) + 1 == item.id) typed = &w;
    QWidget* made = nullptr;
    if (typed) {
      const int16_t id = typed->controlID;
      auto* edit = new QLineEdit(page);
      edit->setProperty(kReadoutOf, int(id));
      // textEdited comes only from the user's typing, so the setText in Refresh is not taken for
      // input.
      connect(edit, &QLineEdit::textEdited, this,
              [this, id](const QString& text) { list_->TypeReadout(id, text.toStdString()); });
      connect(edit, &QLineEdit::editingFinished, this, [this] {
        list_->CommitTyped();
        Refresh();
      });
      // Without the filter, Enter and the check of typed characters would not work in this edit.
      edit->installEventFilter(this);
      made = edit;
    } else {
      made = new QLabel(QString::fromStdString(item.text), page);
    }
    made->setObjectName(QStringLiteral("item-%1").arg(item.id));
    made->setGeometry(PixelRect(item.x, item.y, item.cx, item.cy));
  }
  for (const PageWidget& w : source.widgets) {
    const int16_t id = w.controlID;
    QWidget* made = nullptr;
    if (w.slider) {
      auto* slider = new QSlider(Qt::Horizontal, page);
      slider->setRange(w.slider->MinimumTick(), w.slider->MaximumTick());
      connect(slider, &QSlider::sliderMoved, this,
              [this, id](int tick) { list_->Track(id, 0, tick); });
      // The end of the drag is reported apart from its moves. The slider counts as released by
      // now, so Refresh may set it to the value the list holds.
      connect(slider, &QSlider::sliderReleased, this, [this, id] {
        list_->Track(id, kTrackEnd, 0);
        Refresh();
      });
      made = slider;
    } else if (w.number) {
      auto* edit = new QLineEdit(page);
      connect(edit, &QLineEdit::textEdited, this,
              [this, id](const QString& text) { list_->TypeNumber(id, text.toStdString()); });
      connect(edit, &QLineEdit::editingFinished, this, [this] {
        list_->CommitTyped();
        Refresh();
      });
      made = edit;
    } else if (w.kind == 0) {
      auto* box = new QCheckBox(QString::fromStdString(w.hasLabel ? w.label : w.text), page);
      // clicked comes from the user's action and not from setChecked, so Refresh does not call
      // Check again.
      connect(box, &QCheckBox::clicked, this, [this, id](bool on) {
        list_->Check(id, on ? 1 : 0);
        Refresh();
      });
      made = box;
    } else if (w.kind == 7) {
      auto* combo = new QComboBox(page);
      for (const std::string& c : w.choices) combo->addItem(QString::fromStdString(c));
      connect(combo, &QComboBox::textActivated, this, [this, id](const QString& text) {
        list_->Choose(id, text.toStdString());
        Refresh();
      });
      made = combo;
    } else if (w.kind == 3 || w.kind == 4 || w.kind == 5) {
      made = new SwatchWidget(list_, id, w.kind, [this] { Refresh(); }, page);
    } else if (w.kind == 6) {
      made = new DialWidget(list_, id, [this] { Refresh(); }, page);
    } else if (w.kind == 10) {
      // A bitmap button: pressed in or out, the state's low byte committed.
      auto* button = new QPushButton(QString::fromStdString(w.text), page);
      button->setCheckable(true);
      connect(button, &QPushButton::clicked, this, [this, id](bool on) {
        list_->Check(id, on ? 1 : 0);
        Refresh();
      });
      made = button;
    } else if (w.kind == 11) {
      made = new RichTextWidget(list_, id, page);
    } else {
      // A kind without a case of its own gets an empty widget, so the shared steps below have
      // something to name and place.
      made = new QWidget(page);
    }
    made->setObjectName(Name(id));
    made->installEventFilter(this);
    made->setGeometry(PixelRect(w.x, w.y, w.cx, w.cy));
    // The dual swatches are 32 pixels square whatever the dialog says.
    if (w.kind == 4 || w.kind == 5) made->resize(32, 32);
    made->setEnabled(w.base.enabled);
    made->setVisible(w.base.visible);
  }
  // The items are placed where the dialog puts them, not by a layout: the
  // page asks for the dialog's size, or more when an item reaches past it.
  QRect extent = PixelRect(0, 0, source.dialog.cx, source.dialog.cy);
  for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    extent = extent.united(child->geometry());
  // right() and bottom() are the last pixels inside, so an extent from 0 to 299 asks for 300.
  // Items left of or above 0 do not widen the page.
  page->setMinimumSize(extent.right() + 1, extent.bottom() + 1);
  return page;
}

// Puts the list's values into the widgets of all its pages, not just the shown one. It does
// nothing for the audio page.
void ControlsWindow::Refresh() {
  if (!list_) return;
  for (const FilterPage& page : list_->Pages()) {
    for (const PageWidget& w : page.widgets) {
      QWidget* made = findChild<QWidget*>(Name(w.controlID));
      if (!made) continue;
      // A slider held by the mouse is left alone, or it would jump away from the pointer.
      if (auto* slider = qobject_cast<QSlider*>(made); slider && !slider->isSliderDown()) {
        const bool isFloat = w.kind == 2;
        // Values become ticks: a shown 2.5 at 10 ticks per unit sets tick 25.
        const int tick = isFloat ? RoundHalfAway(double(list_->ShownFloat(w.controlID)) *
                                                 w.slider->TicksPerUnit())
                                 : list_->ShownInteger(w.controlID) * w.slider->TicksPerUnit();
        QSignalBlocker block(slider);
        slider->setValue(tick);
      } else if (auto* edit = qobject_cast<QLineEdit*>(made); edit && !w.number->IsModified()) {
        edit->setText(QString::fromStdString(w.readout));
      } else if (auto* box = qobject_cast<QCheckBox*>(made)) {
        QSignalBlocker block(box);
        // Any value but 0 in the first byte ticks a check box, while the bitmap button below looks
        // at the lowest bit only: a byte of 2 ticks the box but leaves the button out. An empty
        // value counts as off.
        box->setChecked(!w.value.empty() && w.value[0] != 0);
      } else if (auto* button = qobject_cast<QPushButton*>(made); button && w.kind == 10) {
        QSignalBlocker block(button);
        button->setChecked(!w.value.empty() && (w.value[0] & 1) != 0);
      } else if (w.kind >= 3 && w.kind <= 6) {
        // The swatches and the dial are only asked to repaint; nothing is set on them here.
        made->update();
      } else if (auto* text = dynamic_cast<RichTextWidget*>(made)) {
        text->Load();
      }
      // A readout item beside the widget shows its value (a typable one
      // keeps text being typed).
      if (w.hasReadout) {
        const QString readoutName = QStringLiteral("item-%1").arg(ControlOnPage(w.controlID) + 1);
        if (auto* readout = findChild<QLabel*>(readoutName))
          readout->setText(QString::fromStdString(w.readout));
        else if (auto* typed = findChild<QLineEdit*>(readoutName);
                 typed && w.readoutEdit && !w.readoutEdit->IsModified())
          typed->setText(QString::fromStdString(w.readout));
      }
    }
  }
}

// Works for whichever kind of page is shown, and does nothing when there is none.
void ControlsWindow::CommitTyped() {
  if (audio_) audio_->Page().CommitTyped();
  if (!list_) return;
  list_->CommitTyped();
  // Rich text widgets hold waiting text of their own, so each is asked in turn, whichever page it
  // is on.
  for (RichTextWidget* text : findChildren<RichTextWidget*>()) text->CommitWaiting();
}

}  // namespace controls
