/*
 * Turns a window class name and style bits into a Qt widget, and answers the control messages sent
 * to it. An entry of the class table supplies both halves of a window: makePeer builds the widget,
 * makeObject a default CWnd. Clicks travel the other way, from Qt's clicked signal through
 * NotifyParent to the parent's CWnd as WM_COMMAND. DefControlProc chooses its handling by the
 * widget's Qt type, not by the class name. Radio grouping and notification read the PeerLink of
 * the widgets at click time, so links need not exist yet while a peer is being made.
 */
#include "ui/WindowClasses.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cctype>
#include <deque>

#include "ui/CButton.h"
#include "ui/CEdit.h"
#include "ui/CProgressCtrl.h"
#include "ui/CStatic.h"
#include "ui/Controls.h"
#include "ui/GdiConstants.h"
#include "ui/PeerLink.h"
#include "ui/WndPeer.h"

namespace ui::detail {
namespace {

QWidget* MakeStatic(QWidget* parent, const CreateParams& p, const WindowClass*) {
  // The kind is one number held in the masked bits, not a set of flags, so it is compared whole.
  const DWORD kind = p.style & SS_TYPEMASK;
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // never guess at markup in program texts
  Qt::Alignment align = Qt::AlignTop;
  switch (kind) {
    case SS_CENTER:
      align |= Qt::AlignHCenter;
      break;
    case SS_RIGHT:
      align |= Qt::AlignRight;
      break;
    default:
      align |= Qt::AlignLeft;
      break;
  }
  // Swaps only the vertical part; the horizontal alignment chosen above stays.
  if (p.style & SS_CENTERIMAGE) align = (align & ~Qt::AlignVertical_Mask) | Qt::AlignVCenter;
  label->setAlignment(align);
  // Only the three plain text kinds are broken to fit the width.
  label->setWordWrap(kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT);
  QPalette pal = label->palette();
  switch (kind) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT: {
      const QColor c = kind == SS_BLACKRECT  ? QColor(Qt::black)
                       : kind == SS_GRAYRECT ? QColor(Qt::gray)
                                             : QColor(Qt::white);
      pal.setColor(QPalette::Window, c);
      label->setPalette(pal);
      // A label does not fill itself with its Window colour unless told to; without this the
      // rectangle would not show.
      label->setAutoFillBackground(true);
      break;
    }
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
      label->setFrameStyle(QFrame::Box | QFrame::Plain);
      break;
    case SS_ETCHEDHORZ:
      label->setFrameStyle(QFrame::HLine | QFrame::Sunken);
      break;
    case SS_ETCHEDVERT:
      label->setFrameStyle(QFrame::VLine | QFrame::Sunken);
      break;
    case SS_ETCHEDFRAME:
      label->setFrameStyle(QFrame::Box | QFrame::Sunken);
      break;
    default:
      break;
  }
  // Each setFrameStyle replaces the one before, so SS_SUNKEN overrides the frame of the kind, and
  // WS_BORDER overrides both.
  if (p.style & SS_SUNKEN) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  if (p.style & WS_BORDER) label->setFrameStyle(QFrame::Box | QFrame::Plain);
  return label;
}

// A radio button. Exclusion follows the template: an automatic radio
// unchecks the automatic radios of its own group only, the run of siblings
// from the last control with WS_GROUP up to the next one (Qt would make
// every radio of the parent one group). A plain radio leaves its check to
// its owner, who hears the click.
class RadioPeer final : public QRadioButton {
 public:
  RadioPeer(QWidget* parent, bool automatic) : QRadioButton(parent), automatic_(automatic) {
    // Qt refuses to uncheck the checked button of an exclusive group, so with its exclusion left
    // on, a BM_SETCHECK that clears a radio would have no effect.
    setAutoExclusive(false);
  }

 protected:
  // Qt calls this on a click before it emits clicked, so a parent told through NotifyParent finds
  // the group already settled. setChecked does not come here: a BM_SETCHECK changes its own radio
  // and leaves the rest of the group alone.
  void nextCheckState() override {
    if (!automatic_) return;
    setChecked(true);
    for (QWidget* mate : GroupOf(this)) {
      auto* radio = dynamic_cast<RadioPeer*>(mate);
      // Plain radios and other kinds of control in the run keep their state.
      if (radio != nullptr && radio != this && radio->automatic_) radio->setChecked(false);
    }
  }

 private:
  // The siblings in `w`'s WS_GROUP run, in creation order.
  static std::vector<QWidget*> GroupOf(QWidget* w) {
    PeerLink* parent = w->parentWidget() != nullptr ? PeerLink::Of(w->parentWidget()) : nullptr;
    // With no parent link the button is a group of its own, and the click clears nothing else.
    if (parent == nullptr) return {w};
    std::vector<QWidget*> siblings;
    for (const QPointer<QWidget>& c : parent->children) {
      // A QPointer turns null when its widget is destroyed, so the list can hold dead entries.
      if (c != nullptr) siblings.push_back(c);
    }
    auto it = std::find(siblings.begin(), siblings.end(), w);
    if (it == siblings.end()) return {w};
    auto starts = [](QWidget* c) {
      PeerLink* link = PeerLink::Of(c);
      return link != nullptr && (link->style & WS_GROUP) != 0;
    };
    // Goes back to the nearest control with WS_GROUP, which may be `w` itself, or to the first
    // sibling. With A (WS_GROUP), B, C (WS_GROUP), D, a click on B gives A and B, and a click on C
    // gives C and D.
    auto first = it;
    while (first != siblings.begin() && !starts(*first)) --first;
    // Starts one past `w`, so that its own WS_GROUP does not end the run at once.
    auto last = it + 1;
    while (last != siblings.end() && !starts(*last)) ++last;
    return std::vector<QWidget*>(first, last);
  }
  bool automatic_;
};

// A group box as the old one drew it: the etched frame's top line runs
// through the middle of the title, so controls placed just below the title
// stay clear of it (Qt's own box puts the whole frame below the title).
class GroupPeer : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFontMetrics metrics(font());
    const QPalette& pal = palette();
    // The top edge lies at half the title's height, so a 16-pixel font puts the line at y = 8.
    // drawRect with a one-pixel pen reaches one pixel past its rectangle at the right and bottom,
    // hence the trims here and below. The light outline sits one pixel right and down of the
    // darker one, which gives the etched look.
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -1, -1);
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.setPen(pal.color(QPalette::Light));
    p.drawRect(frame.adjusted(1, 1, 0, 0));
    if (title().isEmpty()) return;
    // Measured without the '&' markers, which are not drawn as characters, so the gap in the frame
    // fits the visible title.
    const QRect text(metrics.averageCharWidth(), 0,
                     metrics.horizontalAdvance(QString(title()).remove('&')) + 4, metrics.height());
    // Wipes the frame line behind the title, so it has to come after both outlines and before the
    // text.
    p.fillRect(text, pal.color(QPalette::Window));
    style()->drawItemText(&p, text, Qt::AlignCenter | Qt::TextShowMnemonic, pal, isEnabled(),
                          title(), QPalette::WindowText);
  }
};

QWidget* MakeButton(QWidget* parent, const CreateParams& p, const WindowClass*) {
  const DWORD kind = p.style & BS_TYPEMASK;
  QAbstractButton* button = nullptr;
  switch (kind) {
    case BS_GROUPBOX:
      // Returns before the connect below, which needs a QAbstractButton; a QGroupBox is not one.
      return new GroupPeer(parent);  // a frame with a title; it tells nobody anything
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
      auto* box = new QCheckBox(parent);
      box->setTristate(kind == BS_3STATE || kind == BS_AUTO3STATE);
      button = box;
      break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      button = new RadioPeer(parent, kind == BS_AUTORADIOBUTTON);
      break;
    default: {
      auto* push = new QPushButton(parent);
      // Only the template's default button is one: Qt would otherwise make
      // the first push button the default, and Enter in a dialog without a
      // default must mean OK. The dialog itself clicks a focused button.
      push->setAutoDefault(false);
      push->setDefault(kind == BS_DEFPUSHBUTTON);
      button = push;
      break;
    }
  }
  // The button is also the context object, so the connection ends with it. Qt emits clicked for
  // the user's clicks and for click(), but not for setChecked: BM_CLICK reaches the parent,
  // BM_SETCHECK does not.
  QObject::connect(button, &QAbstractButton::clicked, button,
                   [button] { NotifyParent(button, BN_CLICKED); });
  return button;
}

QWidget* MakeEdit(QWidget* parent, const CreateParams& p, const WindowClass*) {
  // The two forms are different Qt classes, so ES_MULTILINE counts only at creation. The password
  // and alignment styles are read for the single-line form alone.
  if (p.style & ES_MULTILINE) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setReadOnly((p.style & ES_READONLY) != 0);
    edit->setLineWrapMode((p.style & WS_HSCROLL) ? QPlainTextEdit::NoWrap
                                                 : QPlainTextEdit::WidgetWidth);
    return edit;
  }
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly((p.style & ES_READONLY) != 0);
  if (p.style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
  // ES_CENTER wins when both alignment bits are set.
  if (p.style & ES_CENTER) {
    edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  } else if (p.style & ES_RIGHT) {
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  return edit;
}

QWidget* MakeProgress(QWidget* parent, const CreateParams& p, const WindowClass*) {
  auto* bar = new QProgressBar(parent);
  bar->setRange(0, 100);
  // A new QProgressBar holds -1, below its minimum; without this PBM_GETPOS would report -1 until
  // the first change.
  bar->setValue(0);
  bar->setTextVisible(false);  // the old bar shows no percentage
  bar->setOrientation((p.style & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
  return bar;
}

// One instance per control class fills the table's makeObject; the caller owns the object it
// returns.
template <class T>
std::unique_ptr<CWnd> Make() {
  return std::make_unique<T>();
}

// Built-ins first, then what the program registers; a deque keeps the
// entries where they are, so pointers to them stay valid.
std::deque<WindowClass>& Classes() {
  // Built on first use and never freed, and entries are only ever appended, so an entry's address
  // holds until the process ends.
  static auto* classes = [] {
    auto* c = new std::deque<WindowClass>();
    // Entries with three fields keep the WindowClass defaults for the rest: no CS_ bits, no
    // background, the arrow cursor.
    c->push_back({"static", &MakeStatic, &Make<CStatic>});
    c->push_back({"button", &MakeButton, &Make<CButton>});
    c->push_back({"edit", &MakeEdit, &Make<CEdit>});
    c->push_back({"msctls_progress32", &MakeProgress, &Make<CProgressCtrl>});
    c->push_back({"combobox", &MakeComboPeer, &Make<CComboBox>});
    c->push_back({"listbox", &MakeListBoxPeer, &Make<CListBox>});
    c->push_back({"msctls_trackbar32", &MakeSliderPeer, &Make<CSliderCtrl>});
    c->push_back({"scrollbar", &MakeScrollBarPeer, &Make<CScrollBar>});
    c->push_back({"systabcontrol32", &MakeTabPeer, &Make<CTabCtrl>});
    c->push_back({"syslistview32", &MakeListViewPeer, &Make<CListCtrl>});
    c->push_back({"richedit", &MakeRichEditPeer, &Make<CRichEditCtrl>});
    // The class of plain custom-drawn windows: double clicks, the window
    // colour as background.
    c->push_back({kCustomWindowClass, &MakeCustomPeer, &Make<CWnd>, CS_DBLCLKS, COLOR_WINDOW});
    return c;
  }();
  return *classes;
}

bool SameName(std::string_view a, std::string_view b) {
  // The sizes are compared first, so the walk cannot run past the end of `b`. tolower is undefined
  // for negative values, which a plain char above 0x7F can be, hence the casts.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

LRESULT ProgressProc(QProgressBar* bar, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      // The reply packs the previous limits into two 16-bit halves, so it must be built before
      // setRange changes them.
      const LRESULT old = MAKELPARAM(WORD(bar->minimum()), WORD(bar->maximum()));
      // PBM_SETRANGE packs both limits into lParam as signed 16-bit halves: 0x00640000 gives 0 and
      // 100. PBM_SETRANGE32 brings the low limit in wParam and the high one in lParam.
      int lo = message == PBM_SETRANGE ? int16_t(LOWORD(uintptr_t(lParam))) : int(intptr_t(wParam));
      int hi = message == PBM_SETRANGE ? int16_t(HIWORD(uintptr_t(lParam))) : int(lParam);
      // An empty range would turn Qt's bar into a busy indicator; the old
      // bar just stays empty.
      if (hi <= lo) hi = lo + 1;
      // Read before setRange, because Qt resets a value that falls outside the new range. Clamping
      // keeps the nearest position instead: 80 becomes 50 when the range shrinks to 0..50.
      const int pos = bar->value();
      bar->setRange(lo, hi);
      bar->setValue(std::clamp(pos, lo, hi));
      return old;
    }
    case PBM_SETPOS:
    case PBM_DELTAPOS: {
      const int old = bar->value();
      // Summed in 64 bits so that a large delta cannot overflow before it is clamped. Qt ignores a
      // value outside the range, hence the clamp: at 90 of 0..100, a delta of 20 stores 100 and
      // returns 90.
      const int64_t want = message == PBM_SETPOS ? int64_t(int(intptr_t(wParam)))
                                                 : int64_t(old) + int(intptr_t(wParam));
      bar->setValue(int(std::clamp<int64_t>(want, bar->minimum(), bar->maximum())));
      return old;
    }
    case PBM_GETPOS:
      return bar->value();
    default:
      return 0;
  }
}

}  // namespace

const WindowClass* FindWindowClass(std::string_view name) {
  for (const WindowClass& c : Classes()) {
    if (SameName(c.name, name)) return &c;
  }
  return nullptr;
}

const WindowClass* AddWindowClass(WindowClass cls) {
  // The built-ins are already in the table, so registering "Button" gives back the built-in
  // "button" entry and drops `cls`.
  if (const WindowClass* known = FindWindowClass(cls.name)) return known;
  Classes().push_back(std::move(cls));
  return &Classes().back();
}

QWidget* MakeCustomPeer(QWidget* parent, const CreateParams&, const WindowClass* cls) {
  // The peer keeps the pointer, so `cls` has to outlive it; entries of the class table do.
  return new WndPeer(parent, cls);
}

// Drops each single '&', also one at the very end, and turns a pair into one: "&Save && E&xit"
// gives "Save & Exit".
std::string StripMnemonics(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        // Steps over the second '&' so that it is not read again as the start of another pair:
        // "&&&&" gives "&&".
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string StaticText(const PeerLink& link) {
  return (link.style & SS_NOPREFIX) ? link.text : StripMnemonics(link.text);
}

LRESULT DefControlProc(PeerLink* link, UINT message, WPARAM wParam, LPARAM lParam) {
  QWidget* w = link->peer;
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (message == STM_SETICON) {
      // The previous icon is the reply, so it is saved before the link is changed.
      HICON old = link->icon;
      link->icon = reinterpret_cast<HICON>(wParam);
      if (link->icon != nullptr) {
        label->setPixmap(IconPixmap(link->icon, SM_CXICON));
      } else {
        label->setPixmap(QPixmap());
        // A label shows either a pixmap or a text, and setting the icon dropped the text; it is
        // rebuilt here from the text kept in the link.
        label->setText(QString::fromStdString(StaticText(*link)));
      }
      return reinterpret_cast<LRESULT>(old);
    }
    if (message == STM_GETICON) return reinterpret_cast<LRESULT>(link->icon);
    return 0;
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    switch (message) {
      case BM_CLICK: {
        DeliveryScope scope(button);
        // click() runs the clicked handler before it returns, so the parent has handled its
        // WM_COMMAND by then. Qt ignores the call on a disabled button.
        button->click();
        return 0;
      }
      case BM_GETCHECK:
        // Only a check box has the third state, and isChecked() would report it as plainly
        // checked.
        if (auto* box = qobject_cast<QCheckBox*>(button)) {
          const Qt::CheckState s = box->checkState();
          return s == Qt::Checked            ? BST_CHECKED
                 : s == Qt::PartiallyChecked ? BST_INDETERMINATE
                                             : BST_UNCHECKED;
        }
        return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
      case BM_SETCHECK:
        if (auto* box = qobject_cast<QCheckBox*>(button)) {
          const int c = int(wParam);
          box->setCheckState(c == BST_CHECKED         ? Qt::Checked
                             : c == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                      : Qt::Unchecked);
        } else if (button->isCheckable()) {
          // Reached by radios; push buttons are not checkable here and ignore the message.
          button->setChecked(wParam == BST_CHECKED);
        }
        return 0;
      default:
        return 0;
    }
  }
  if (auto* bar = qobject_cast<QProgressBar*>(w)) return ProgressProc(bar, message, wParam, lParam);
  return 0;
}

void NotifyParent(QWidget* control, WORD code) {
  PeerLink* link = PeerLink::Of(control);
  PeerLink* parentLink = PeerLink::Of(control->parentWidget());
  // Without a CWnd behind the parent there is nobody to tell, and the notification is dropped.
  if (link == nullptr || parentLink == nullptr || parentLink->object == nullptr) return;
  CWnd* parent = parentLink->object;
  DeliveryScope scope(control);
  Guarded([&] {
    // The low word carries the control's id, cut to 16 bits, and the high word the code: id 7 with
    // code 2 gives 0x00020007.
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(link->id), code),
                        reinterpret_cast<LPARAM>(control));
  });
}

}  // namespace ui::detail
