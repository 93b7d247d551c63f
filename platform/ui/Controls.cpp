/*
 * Puts Qt widgets behind the Windows control classes. The peer makers create a widget and turn its
 * signals into notices to the parent, through NotifyParent, SendScroll or SendNotify. The class
 * methods then find that widget again from the window and answer an error, zero or empty value
 * when it is missing or of another kind. Where a method must change the widget without the parent
 * hearing of it, it holds a QSignalBlocker, because signals such as currentRowChanged fire for
 * program changes too. Per-row extras live in Qt item roles that peers and methods share.
 * CImageList stands apart and keeps its own images.
 */
#include "ui/Controls.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "ui/CDC.h"
#include "ui/CEdit.h"
#include "ui/DialogUnits.h"
#include "ui/PeerLink.h"
#include "ui/WindowClasses.h"

namespace ui::detail {
namespace {

// Reports a scroll to the object of the control's parent widget; without such an object the report
// is dropped. The position shares wParam with the code, and lParam carries the widget, so an owner
// with several bars can tell them apart.
void SendScroll(QWidget* control, bool vertical, WORD code, int pos) {
  PeerLink* parentLink = PeerLink::Of(control->parentWidget());
  if (parentLink == nullptr || parentLink->object == nullptr) return;
  CWnd* parent = parentLink->object;
  DeliveryScope scope(control);
  Guarded([&] {
    parent->SendMessage(vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, WORD(pos)),
                        reinterpret_cast<LPARAM>(control));
  });
}

// Tells the control's parent; answers the parent's result. `from` is the
// part that speaks (a list's header), the control by default.
LRESULT SendNotify(QWidget* control, NMHDR* hdr, QWidget* from = nullptr) {
  // The id comes from the control's own link and the receiver from its parent's. If either is
  // missing the answer is 0, which the begin notices take as consent: the label editor opens and
  // the divider drag starts.
  PeerLink* link = PeerLink::Of(control);
  PeerLink* parentLink = PeerLink::Of(control->parentWidget());
  if (link == nullptr || parentLink == nullptr || parentLink->object == nullptr) return 0;
  hdr->hwndFrom = from != nullptr ? from : control;
  // The id stays the control's even when its header is named as the speaker.
  hdr->idFrom = link->id;
  CWnd* parent = parentLink->object;
  DeliveryScope scope(control);
  LRESULT result = 0;
  Guarded([&] {
    result = parent->SendMessage(WM_NOTIFY, WPARAM(link->id), reinterpret_cast<LPARAM>(hdr));
  });
  return result;
}

// Translates Qt's slider actions into scroll codes. The codes are named for the vertical case but
// serve both directions, so a step to the right is SB_LINEDOWN. SliderMove has no case of its own
// and comes out as SB_THUMBTRACK.
WORD CodeOfAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
      return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
      return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
      return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
      return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
      return SB_BOTTOM;
    default:
      return SB_THUMBTRACK;
  }
}

}  // namespace

QWidget* MakeComboPeer(QWidget* parent, const CreateParams& p, const WindowClass*) {
  auto* box = new QComboBox(parent);
  // The low two bits of the style are the kind of combo; a kind other than CBS_DROPDOWN gets no
  // text field.
  const DWORD kind = p.style & 0x3;
  box->setEditable(kind == CBS_DROPDOWN);
  // Without this Qt would add typed text to the list on Enter, and the owner's entries would no
  // longer match its own count.
  box->setInsertPolicy(QComboBox::NoInsert);
  // The activated signal comes from a pick by the user, even of the entry already shown, and not
  // from setCurrentIndex, so SetCurSel is not echoed as CBN_SELCHANGE.
  QObject::connect(box, QOverload<int>::of(&QComboBox::activated), box,
                   [box](int) { NotifyParent(box, CBN_SELCHANGE); });
  // Only an editable box has a line edit. Its textEdited signal leaves out text set by program.
  if (box->lineEdit() != nullptr) {
    QObject::connect(box->lineEdit(), &QLineEdit::textEdited, box,
                     [box] { NotifyParent(box, CBN_EDITCHANGE); });
  }
  return box;
}

QWidget* MakeListBoxPeer(QWidget* parent, const CreateParams&, const WindowClass*) {
  auto* list = new QListWidget(parent);
  // This signal follows program changes as well as the user's, so CListBox blocks the widget's
  // signals while it inserts, deletes or selects; otherwise those calls could reach the parent as
  // LBN_SELCHANGE.
  QObject::connect(list, &QListWidget::currentRowChanged, list,
                   [list](int) { NotifyParent(list, LBN_SELCHANGE); });
  QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                   [list](QListWidgetItem*) { NotifyParent(list, LBN_DBLCLK); });
  return list;
}

// A user's step is reported twice. For a page step from 40 with a page of 10, actionTriggered
// comes first and sends SB_PAGEDOWN with 50; then the value changes and TB_ENDTRACK follows, also
// with 50.
QWidget* MakeSliderPeer(QWidget* parent, const CreateParams& p, const WindowClass*) {
  const bool vertical = (p.style & TBS_VERT) != 0;
  auto* slider = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, parent);
  slider->setRange(0, 100);
  // The slider moves itself, then tells its parent where it went.
  QObject::connect(slider, &QAbstractSlider::actionTriggered, slider,
                   [slider, vertical](int action) {
                     if (action == QAbstractSlider::SliderNoAction) return;
                     // The slider position is read, not the value, because Qt updates the value
                     // only after this signal has been handled.
                     SendScroll(slider, vertical, CodeOfAction(action), slider->sliderPosition());
                   });
  QObject::connect(slider, &QAbstractSlider::sliderReleased, slider, [slider, vertical] {
    SendScroll(slider, vertical, TB_THUMBPOSITION, slider->sliderPosition());
  });
  QObject::connect(slider, &QAbstractSlider::valueChanged, slider, [slider, vertical](int) {
    // While the thumb is held the value changes along with it; those moves are reported as
    // tracking and the release as TB_THUMBPOSITION, so no end notice is sent for them.
    if (!slider->isSliderDown()) SendScroll(slider, vertical, TB_ENDTRACK, slider->value());
  });
  return slider;
}

QWidget* MakeScrollBarPeer(QWidget* parent, const CreateParams& p, const WindowClass*) {
  const bool vertical = (p.style & SBS_VERT) != 0;
  auto* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, parent);
  // With tracking off, a drag moves the thumb but leaves the value at what the owner last set.
  bar->setTracking(false);
  // Every user action is told to the owner and undone: the bar shows only
  // the positions its owner sets.
  QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar, vertical](int action) {
    if (action == QAbstractSlider::SliderNoAction) return;
    const int want = bar->sliderPosition();
    // Qt ends an action by making the slider position the value, so putting the position back
    // cancels the step. This has to come before the owner is told: if the bar stands at 20 and a
    // step wants 30, an owner that calls SetScrollPos(30) in its handler leaves it at 30, and one
    // that does nothing leaves it at 20.
    if (action != QAbstractSlider::SliderMove) bar->setSliderPosition(bar->value());
    SendScroll(bar, vertical, CodeOfAction(action), want);
  });
  QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [bar, vertical] {
    // Read before the messages go out, since the owner may move the bar while handling them.
    const int want = bar->sliderPosition();
    SendScroll(bar, vertical, SB_THUMBPOSITION, want);
    SendScroll(bar, vertical, SB_ENDSCROLL, 0);
    QSignalBlocker quiet(bar);
    // The thumb goes to whatever value the owner has left. Without this Qt would take the dragged
    // position as the new value on release, whether or not the owner had accepted it.
    bar->setSliderPosition(bar->value());
  });
  return bar;
}

// Tabs whose height the owner may set (SetItemSize), as a sheet does when
// it gives the tabs a font of its own.
class TabPeer : public QTabBar {
 public:
  using QTabBar::QTabBar;
  // Height in pixels forced on the tabs; 0 leaves Qt's own height. CTabCtrl::SetItemSize writes it
  // and RowHeight reads it.
  int itemHeight = 0;

 protected:
  QSize tabSizeHint(int index) const override {
    QSize s = QTabBar::tabSizeHint(index);
    if (itemHeight > 0) s.setHeight(itemHeight);
    return s;
  }
};

QWidget* MakeTabPeer(QWidget* parent, const CreateParams&, const WindowClass*) {
  auto* tabs = new TabPeer(parent);
  // A tab added, removed or selected by program can fire this too, so CTabCtrl blocks signals
  // around those calls to keep TCN_SELCHANGE from the owner.
  QObject::connect(tabs, &QTabBar::currentChanged, tabs, [tabs](int) {
    NMHDR hdr;
    hdr.code = TCN_SELCHANGE;
    SendNotify(tabs, &hdr);
  });
  return tabs;
}

// On column 0 of a row, Qt::UserRole holds the owner's item data and the role after it the drop
// highlight mark, so this one must stay clear of both.
constexpr int kCallbackRole = Qt::UserRole + 2;  // per column: the owner gives the text

// A row of a report list: columns marked for callback text ask the owner.
class ListItem : public QTreeWidgetItem {
 public:
  // Qt calls this when it needs a cell, and CListCtrl::GetItemText ends up here too. A marked
  // column sends LVN_GETDISPINFO and answers the text the owner left in the structure. That text
  // is not stored, so the owner can be asked again for the same cell. A row taken out of its tree
  // has no owner to ask and answers its stored text.
  QVariant data(int column, int role) const override {
    if (role == Qt::DisplayRole && QTreeWidgetItem::data(column, kCallbackRole).toBool() &&
        treeWidget() != nullptr) {
      NMLVDISPINFO info;
      info.hdr.code = LVN_GETDISPINFO;
      info.item.mask = LVIF_TEXT;
      info.item.iItem = treeWidget()->indexOfTopLevelItem(const_cast<ListItem*>(this));
      info.item.iSubItem = column;
      info.item.lParam = uintptr_t(QTreeWidgetItem::data(0, Qt::UserRole).toULongLong());
      SendNotify(treeWidget(), &info.hdr);
      return QString::fromStdString(info.item.text);
    }
    return QTreeWidgetItem::data(column, role);
  }
};

// The label editor: the owner is asked before it opens and told when it
// closes, once, with the text or with nothing when the user cancelled.
class LabelDelegate : public QStyledItemDelegate {
 public:
  explicit LabelDelegate(QTreeWidget* list) : QStyledItemDelegate(list), list_(list) {
    // Escape closes the editor with this hint and without a call to setModelData, so a cancel has
    // to be noticed here.
    connect(this, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
              if (hint == QAbstractItemDelegate::RevertModelCache) Finish(nullptr);
            });
  }
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    // Only the first column is the label; a null editor tells Qt not to start editing.
    if (index.column() != 0) return nullptr;
    NMLVDISPINFO info;
    info.hdr.code = LVN_BEGINLABELEDIT;
    info.item.iItem = index.row();
    info.item.text = index.data().toString().toStdString();
    if (SendNotify(list_, &info.hdr) != 0) return nullptr;  // refused
    auto* self = const_cast<LabelDelegate*>(this);
    // Set only once the owner has agreed: a row_ of 0 or more means that an end notice is still
    // owed, and Finish goes by it.
    self->row_ = index.row();
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    self->editor_ = editor;
    // The owner may limit or read it through a CEdit of its own.
    self->edit_ = std::make_unique<AdoptedEdit>();
    self->edit_->Adopt(editor, list_);
    return editor;
  }
  // Unlike the base class, this writes nothing to the model. The text goes to the owner through
  // Finish, which stores it only if the owner accepts.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    const std::string text = line != nullptr ? line->text().toStdString() : std::string();
    const_cast<LabelDelegate*>(this)->Finish(&text);
  }
  // The CEdit object is kept until the next edit replaces it, while Qt deletes the widget on its
  // own. editor_ turns null at that moment, so no CEdit is handed out for an editor that is gone.
  CEdit* Edit() const { return editor_ != nullptr ? edit_.get() : nullptr; }

 private:
  class AdoptedEdit : public CEdit {
   public:
    void Adopt(QWidget* editor, QTreeWidget* list) {
      AttachPeer(editor, "edit", WS_CHILD | WS_VISIBLE, 0, 0, CWnd::FromHandle(list));
    }
  };
  // Sends the end notice of an edit. If row 3 is edited and Pump is typed, the owner gets iItem 3
  // with that text, and a nonzero answer puts Pump in the row. A cancel passes null and leaves the
  // row alone whatever the answer.
  void Finish(const std::string* text) {
    if (row_ < 0) return;
    const int row = row_;
    // Cleared before the notice goes out, so that a second close brought about by the owner's
    // handler stops at the test above.
    row_ = -1;
    NMLVDISPINFO info;
    info.hdr.code = LVN_ENDLABELEDIT;
    info.item.iItem = row;
    if (text != nullptr) {
      info.item.text = *text;
      // This points into the local structure, so the owner must copy the text if it wants it after
      // the notice.
      info.item.pszText = info.item.text.c_str();
    }
    const bool keep = SendNotify(list_, &info.hdr) != 0;
    // The row is looked up again because the owner may have removed it during the notice. A label
    // marked for callback text keeps its mark, so what it shows still comes from the owner.
    if (keep && text != nullptr && list_->topLevelItem(row) != nullptr)
      list_->topLevelItem(row)->setText(0, QString::fromStdString(*text));
  }
  QTreeWidget* list_;
  int row_ = -1;
  QPointer<QWidget> editor_;
  std::unique_ptr<AdoptedEdit> edit_;
};

// The report list's peer: a press and a move past the drag distance is a
// begin-drag notice (either button), presses on the header's dividers are
// begin-track notices the owner may refuse.
class ListPeer : public QTreeWidget {
 public:
  explicit ListPeer(QWidget* parent) : QTreeWidget(parent) {
    // The header's mouse events arrive at its viewport, so that is the object to watch.
    header()->viewport()->installEventFilter(this);
    connect(header(), &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int section) { HeaderNotify(HDN_DIVIDERDBLCLICK, section); });
  }
  // The cast relies on MakeListViewPeer having installed a LabelDelegate; putting another kind of
  // delegate on the list would break it.
  LabelDelegate* Labels() const { return static_cast<LabelDelegate*>(itemDelegate()); }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    pressButton_ = e->button();
    pressAt_ = e->position().toPoint();
    // A press on empty space gives -1, which rules out a drag.
    pressItem_ = indexOfTopLevelItem(itemAt(pressAt_));
    QTreeWidget::mousePressEvent(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // The distance is |dx| + |dy| from the press. With a drag distance of 10, a press at (40, 12)
    // becomes a drag at (45, 17), since 5 + 5 reaches 10, but not yet at (44, 17).
    if (pressItem_ >= 0 && (pressButton_ == Qt::LeftButton || pressButton_ == Qt::RightButton) &&
        (e->buttons() & pressButton_) &&
        (e->position().toPoint() - pressAt_).manhattanLength() >=
            QApplication::startDragDistance()) {
      NMLISTVIEW nm;
      nm.hdr.code = pressButton_ == Qt::LeftButton ? LVN_BEGINDRAG : LVN_BEGINRDRAG;
      nm.iItem = pressItem_;
      // The notice gives the point of the press, not the point the mouse has reached.
      nm.ptAction = CPoint(pressAt_.x(), pressAt_.y());
      pressItem_ = -1;  // once per press; the rest of the gesture is the owner's
      SendNotify(this, &nm.hdr);
      return;
    }
    // With the button still down and no pressed row, the move is kept from Qt. This covers the
    // rest of a drag already announced and a press on empty space; the base class could otherwise
    // change the selection as the mouse moves.
    if (pressItem_ < 0 && pressButton_ != Qt::NoButton && (e->buttons() & pressButton_)) return;
    QTreeWidget::mouseMoveEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    pressButton_ = Qt::NoButton;
    pressItem_ = -1;
    QTreeWidget::mouseReleaseEvent(e);
  }
  // Watches the header for drags of its dividers. Answering true withholds the press, so no
  // resizing begins; answering false lets the header handle the event as usual. tracking_ holds
  // the section of a drag the owner let through, so a refused one gets no HDN_ENDTRACK.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != header()->viewport()) return QTreeWidget::eventFilter(watched, e);
    if (e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      const int divider = DividerAt(static_cast<QMouseEvent*>(e)->position().toPoint().x());
      if (divider >= 0) {
        if (HeaderNotify(HDN_BEGINTRACK, divider) != 0) return true;  // the owner refused
        tracking_ = divider;
      }
    } else if (e->type() == QEvent::MouseButtonRelease && tracking_ >= 0) {
      const int section = tracking_;
      tracking_ = -1;
      HeaderNotify(HDN_ENDTRACK, section);
    }
    return false;
  }

 private:
  // The section whose right edge is under x, within the style's grip.
  int DividerAt(int x) const {
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header());
    // With two visible sections 100 and 80 wide, no scrolling and a grip of 4, x = 97 answers 0, x
    // = 178 answers 1 and x = 50 answers -1.
    for (int i = 0; i < header()->count(); ++i) {
      // A hidden section has no width, so its edge falls on a neighbour's and could answer for the
      // wrong column.
      if (header()->isSectionHidden(i)) continue;
      const int edge = header()->sectionViewportPosition(i) + header()->sectionSize(i);
      if (std::abs(x - edge) <= grip) return i;
    }
    return -1;
  }
  LRESULT HeaderNotify(int code, int section) {
    NMHEADER nm;
    nm.hdr.code = code;
    nm.iItem = section;
    return SendNotify(this, &nm.hdr, header());
  }
  Qt::MouseButton pressButton_ = Qt::NoButton;
  QPoint pressAt_;
  int pressItem_ = -1;
  int tracking_ = -1;
};

QWidget* MakeListViewPeer(QWidget* parent, const CreateParams& p, const WindowClass*) {
  auto* list = new ListPeer(parent);
  list->setRootIsDecorated(false);
  // A QTreeWidget starts with one column. Taking it away lets InsertColumn count from the first
  // column the owner adds.
  list->setColumnCount(0);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The list owns the delegate as its parent, and ListPeer::Labels depends on its class.
  list->setItemDelegate(new LabelDelegate(list));
  // Without LVS_EDITLABELS the user cannot open the editor, but EditLabel still can, because
  // editItem does not go by these triggers.
  list->setEditTriggers((p.style & LVS_EDITLABELS)
                            ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                            : QAbstractItemView::NoEditTriggers);
  QObject::connect(list, &QTreeWidget::itemSelectionChanged, list, [list] {
    NMLISTVIEW nm;
    nm.hdr.code = LVN_ITEMCHANGED;
    // One notice stands for the whole change of selection. It names the current row, or -1 if
    // there is none, which need not be a row whose state has changed.
    nm.iItem = list->currentItem() != nullptr ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    SendNotify(list, &nm.hdr);
  });
  QObject::connect(list, &QTreeWidget::itemDoubleClicked, list, [list](QTreeWidgetItem* item, int) {
    NMLISTVIEW nm;
    nm.hdr.code = NM_DBLCLK;
    nm.iItem = list->indexOfTopLevelItem(item);
    SendNotify(list, &nm.hdr);
  });
  QObject::connect(list->header(), &QHeaderView::sectionClicked, list, [list](int column) {
    NMLISTVIEW nm;
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iSubItem = column;
    SendNotify(list, &nm.hdr);
  });
  return list;
}

QWidget* MakeRichEditPeer(QWidget* parent, const CreateParams& p, const WindowClass*) {
  auto* edit = new QTextEdit(parent);
  edit->setReadOnly((p.style & ES_READONLY) != 0);
  edit->setAcceptRichText(true);
  // Changes made by program fire this as well, formatting included, so the CRichEditCtrl methods
  // that edit or format the text block signals to avoid an EN_CHANGE.
  QObject::connect(edit, &QTextEdit::textChanged, edit, [edit] { NotifyParent(edit, EN_CHANGE); });
  return edit;
}

}  // namespace ui::detail

namespace {

// Answers the window's widget as a T, or null when there is no window or the widget is of another
// kind. The cast goes by Qt's own class information, which ListPeer and TabPeer do not declare for
// themselves; those two are reached by dynamic_cast instead.
template <class T>
T* Peer(const CWnd* w) {
  return qobject_cast<T*>(w->GetSafeHwnd());
}

// Built from pointer and length, so the text needs no closing zero; its bytes are read as UTF-8.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Searches from the entry behind after and wraps round, so after itself is tried last: with 4
// entries and after 1 the order is 2, 3, 0, 1. An after of -1, or one outside the list, starts at
// 0. Case is ignored in exact searches too; exact only asks for the whole text instead of its
// beginning.
int FindIn(int count, int after, const std::function<QString(int)>& text, std::string_view want,
           bool exact) {
  if (count <= 0) return -1;
  const QString w = Q(want);
  const int start = (after < -1 || after >= count) ? 0 : after + 1;
  for (int n = 0; n < count; ++n) {
    const int i = (start + n) % count;
    const QString t = text(i);
    if (exact ? t.compare(w, Qt::CaseInsensitive) == 0 : t.startsWith(w, Qt::CaseInsensitive))
      return i;
  }
  return -1;
}

}  // namespace

int CComboBox::AddString(std::string_view text) { return InsertString(-1, text); }

int CComboBox::InsertString(int index, std::string_view text) {
  auto* b = Peer<QComboBox>(this);
  if (b == nullptr) return CB_ERR;
  QSignalBlocker quiet(b);
  int at = index < 0 || index > b->count() ? b->count() : index;
  // Sorting applies to a negative index, as AddString passes; an explicit position is obeyed even
  // with CBS_SORT. The new text goes behind entries that compare equal, so adding BETA to Alpha
  // and beta lands at 2.
  if (index < 0 && (GetStyle() & CBS_SORT)) {
    at = 0;
    while (at < b->count() && b->itemText(at).compare(Q(text), Qt::CaseInsensitive) <= 0) ++at;
  }
  b->insertItem(at, Q(text));
  if (b->count() == 1) b->setCurrentIndex(-1);  // a new list has no selection
  return at;
}

// Answers the number of entries left, so 0 means that the last one was deleted, not that the call
// failed.
int CComboBox::DeleteString(int index) {
  auto* b = Peer<QComboBox>(this);
  if (b == nullptr || index < 0 || index >= b->count()) return CB_ERR;
  QSignalBlocker quiet(b);
  b->removeItem(index);
  return b->count();
}

void CComboBox::ResetContent() {
  if (auto* b = Peer<QComboBox>(this)) {
    QSignalBlocker quiet(b);
    b->clear();
  }
}

int CComboBox::GetCount() const {
  auto* b = Peer<QComboBox>(this);
  return b != nullptr ? b->count() : CB_ERR;
}

int CComboBox::GetCurSel() const {
  auto* b = Peer<QComboBox>(this);
  return b != nullptr && b->currentIndex() >= 0 ? b->currentIndex() : CB_ERR;
}

// An index outside the list clears the selection and answers CB_ERR. That includes -1, so CB_ERR
// after a deliberate clearing is no failure.
int CComboBox::SetCurSel(int index) {
  auto* b = Peer<QComboBox>(this);
  if (b == nullptr) return CB_ERR;
  QSignalBlocker quiet(b);
  if (index < 0 || index >= b->count()) {
    b->setCurrentIndex(-1);
    return CB_ERR;
  }
  b->setCurrentIndex(index);
  return index;
}

std::string CComboBox::GetLBText(int index) const {
  auto* b = Peer<QComboBox>(this);
  return b != nullptr && index >= 0 && index < b->count() ? b->itemText(index).toStdString()
                                                          : std::string();
}

int CComboBox::FindString(int after, std::string_view prefix) const {
  auto* b = Peer<QComboBox>(this);
  if (b == nullptr) return CB_ERR;
  return FindIn(
      b->count(), after, [b](int i) { return b->itemText(i); }, prefix, false);
}

int CComboBox::FindStringExact(int after, std::string_view text) const {
  auto* b = Peer<QComboBox>(this);
  if (b == nullptr) return CB_ERR;
  return FindIn(
      b->count(), after, [b](int i) { return b->itemText(i); }, text, true);
}

// Without a match the selection stays as it was.
int CComboBox::SelectString(int after, std::string_view prefix) {
  const int i = FindString(after, prefix);
  return i >= 0 ? SetCurSel(i) : CB_ERR;
}

int CComboBox::SetItemData(int index, uintptr_t data) {
  auto* b = Peer<QComboBox>(this);
  if (b == nullptr || index < 0 || index >= b->count()) return CB_ERR;
  b->setItemData(index, QVariant::fromValue<qulonglong>(data));
  return 0;
}

// Zero stands alike for no window, a bad index and an entry without data.
uintptr_t CComboBox::GetItemData(int index) const {
  auto* b = Peer<QComboBox>(this);
  return b != nullptr ? uintptr_t(b->itemData(index).toULongLong()) : 0;
}

int CListBox::AddString(std::string_view text) { return InsertString(-1, text); }

int CListBox::InsertString(int index, std::string_view text) {
  auto* l = Peer<QListWidget>(this);
  if (l == nullptr) return LB_ERR;
  QSignalBlocker quiet(l);
  int at = index < 0 || index > l->count() ? l->count() : index;
  if (index < 0 && (GetStyle() & LBS_SORT)) {
    at = 0;
    while (at < l->count() && l->item(at)->text().compare(Q(text), Qt::CaseInsensitive) <= 0) ++at;
  }
  QString t = Q(text);
  if (GetStyle() & LBS_USETABSTOPS) t.replace('\t', "    ");
  l->insertItem(at, t);
  // The text as given is kept beside the text on show, because LBS_USETABSTOPS turns each tab into
  // four spaces. GetText and FindString read this copy and so still see the tabs.
  l->item(at)->setData(Qt::UserRole + 1, Q(text));
  return at;
}

int CListBox::DeleteString(int index) {
  auto* l = Peer<QListWidget>(this);
  if (l == nullptr || index < 0 || index >= l->count()) return LB_ERR;
  QSignalBlocker quiet(l);
  // takeItem only detaches the item and hands it to the caller, who has to delete it.
  delete l->takeItem(index);
  return l->count();
}

void CListBox::ResetContent() {
  if (auto* l = Peer<QListWidget>(this)) {
    QSignalBlocker quiet(l);
    l->clear();
  }
}

int CListBox::GetCount() const {
  auto* l = Peer<QListWidget>(this);
  return l != nullptr ? l->count() : LB_ERR;
}

int CListBox::GetCurSel() const {
  auto* l = Peer<QListWidget>(this);
  return l != nullptr && l->currentRow() >= 0 ? l->currentRow() : LB_ERR;
}

int CListBox::SetCurSel(int index) {
  auto* l = Peer<QListWidget>(this);
  if (l == nullptr) return LB_ERR;
  QSignalBlocker quiet(l);
  if (index < 0 || index >= l->count()) {
    l->setCurrentRow(-1);
    // Clearing on purpose with -1 answers 0; another index outside the list clears the selection
    // too but answers LB_ERR. CComboBox::SetCurSel makes no such difference.
    return index == -1 ? 0 : LB_ERR;
  }
  l->setCurrentRow(index);
  return index;
}

std::string CListBox::GetText(int index) const {
  auto* l = Peer<QListWidget>(this);
  if (l == nullptr || index < 0 || index >= l->count()) return {};
  return l->item(index)->data(Qt::UserRole + 1).toString().toStdString();
}

int CListBox::FindString(int after, std::string_view prefix) const {
  auto* l = Peer<QListWidget>(this);
  if (l == nullptr) return LB_ERR;
  return FindIn(
      l->count(), after, [l](int i) { return l->item(i)->data(Qt::UserRole + 1).toString(); },
      prefix, false);
}

int CListBox::SetItemData(int index, uintptr_t data) {
  auto* l = Peer<QListWidget>(this);
  if (l == nullptr || index < 0 || index >= l->count()) return LB_ERR;
  l->item(index)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
  return 0;
}

uintptr_t CListBox::GetItemData(int index) const {
  auto* l = Peer<QListWidget>(this);
  if (l == nullptr || index < 0 || index >= l->count()) return 0;
  return uintptr_t(l->item(index)->data(Qt::UserRole).toULongLong());
}

bool CListBox::SetTabStops(const std::vector<int>&) { return GetSafeHwnd() != nullptr; }

void CListBox::SetHorizontalExtent(int pixels) {
  if (auto* l = Peer<QListWidget>(this)) l->setMinimumWidth(std::min(l->minimumWidth(), pixels));
}

void CSliderCtrl::SetRange(int low, int high, bool) {
  if (auto* s = Peer<QSlider>(this)) {
    // Qt pulls the current value inside the new bounds. Unblocked, that would reach the owner as
    // TB_ENDTRACK, as if the user had moved the slider.
    QSignalBlocker quiet(s);
    s->setRange(low, high);
  }
}

void CSliderCtrl::GetRange(int& low, int& high) const {
  auto* s = Peer<QSlider>(this);
  low = s != nullptr ? s->minimum() : 0;
  high = s != nullptr ? s->maximum() : 0;
}

int CSliderCtrl::GetPos() const {
  auto* s = Peer<QSlider>(this);
  return s != nullptr ? s->value() : 0;
}

// A position outside the range is clamped: 150 on the starting range of 0 to 100 becomes 100.
void CSliderCtrl::SetPos(int pos) {
  if (auto* s = Peer<QSlider>(this)) {
    QSignalBlocker quiet(s);
    s->setValue(pos);
  }
}

void CSliderCtrl::SetTicFreq(int freq) {
  if (auto* s = Peer<QSlider>(this)) {
    s->setTickInterval(freq);
    s->setTickPosition(QSlider::TicksBelow);
  }
}

int CSliderCtrl::SetPageSize(int size) {
  auto* s = Peer<QSlider>(this);
  if (s == nullptr) return 0;
  const int old = s->pageStep();
  s->setPageStep(size);
  return old;
}

int CSliderCtrl::SetLineSize(int size) {
  auto* s = Peer<QSlider>(this);
  if (s == nullptr) return 0;
  const int old = s->singleStep();
  s->setSingleStep(size);
  return old;
}

void CScrollBar::SetScrollRange(int low, int high, bool) {
  if (auto* b = Peer<QScrollBar>(this)) {
    QSignalBlocker quiet(b);
    b->setRange(low, high);
  }
}

void CScrollBar::GetScrollRange(int* low, int* high) const {
  auto* b = Peer<QScrollBar>(this);
  if (low != nullptr) *low = b != nullptr ? b->minimum() : 0;
  if (high != nullptr) *high = b != nullptr ? b->maximum() : 0;
}

// An owner accepts a scroll by calling this, since the bar's peer puts a step back before
// reporting it. The call sends no message and answers the position held before.
int CScrollBar::SetScrollPos(int pos, bool) {
  auto* b = Peer<QScrollBar>(this);
  if (b == nullptr) return 0;
  QSignalBlocker quiet(b);
  const int old = b->value();
  b->setValue(pos);
  b->setSliderPosition(b->value());
  return old;
}

int CScrollBar::GetScrollPos() const {
  auto* b = Peer<QScrollBar>(this);
  return b != nullptr ? b->value() : 0;
}

// During a drag this is where the thumb is, while GetScrollPos answers the last position set: with
// 20 set and the thumb dragged to 35, the two give 35 and 20. It is also free of the 16 bits a
// scroll message has for the position.
int CScrollBar::GetTrackPos() const {
  auto* b = Peer<QScrollBar>(this);
  return b != nullptr ? b->sliderPosition() : 0;
}

void CScrollBar::SetPageSize(int page) {
  if (auto* b = Peer<QScrollBar>(this)) b->setPageStep(page);
}

// Answers where the tab went, which is the end when index is out of range. Qt makes the first tab
// current by itself, and the blocked signals keep that from the owner.
int CTabCtrl::InsertItem(int index, std::string_view text) {
  auto* t = Peer<QTabBar>(this);
  if (t == nullptr) return -1;
  QSignalBlocker quiet(t);
  return t->insertTab(index, Q(text));
}

bool CTabCtrl::DeleteItem(int index) {
  auto* t = Peer<QTabBar>(this);
  if (t == nullptr || index < 0 || index >= t->count()) return false;
  QSignalBlocker quiet(t);
  t->removeTab(index);
  return true;
}

// Takes only the height; a cy of 0 or less goes back to Qt's own. The size answered is that of the
// first tab, measured before the change.
CSize CTabCtrl::SetItemSize(CSize size) {
  auto* t = dynamic_cast<ui::detail::TabPeer*>(GetSafeHwnd());
  if (t == nullptr) return CSize();
  const QSize before = t->count() > 0 ? t->tabRect(0).size() : QSize();
  t->itemHeight = std::max(0, size.cy);
  // The tabs are laid out anew at the new height.
  QEvent relayout(QEvent::StyleChange);
  QApplication::sendEvent(t, &relayout);
  t->updateGeometry();
  t->update();
  return CSize(before.width(), before.height());
}

bool CTabCtrl::GetItemRect(int index, CRect* rect) const {
  auto* t = Peer<QTabBar>(this);
  if (t == nullptr || rect == nullptr || index < 0 || index >= t->count()) return false;
  // QRect's right() and bottom() lie inside the rectangle, so the far edges are computed from the
  // size: a tab at 0 that is 80 wide ends at 80, not 79.
  const QRect r = t->tabRect(index);
  *rect = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
  return true;
}

// A height set by the owner wins. Otherwise the first tab is measured, and a bar without tabs
// gives its size hint, so AdjustRect has a height to work with before tabs are added.
int CTabCtrl::RowHeight() const {
  auto* t = dynamic_cast<ui::detail::TabPeer*>(GetSafeHwnd());
  if (t == nullptr) return 0;
  if (t->itemHeight > 0) return t->itemHeight;
  return t->count() > 0 ? t->tabRect(0).height() : t->sizeHint().height();
}

// With larger true a display area grows to take in the tabs; with false the whole rectangle
// shrinks to the display area. Only the top moves: with tabs 24 high, 0 becomes 24, and larger
// turns 24 back into 0.
void CTabCtrl::AdjustRect(bool larger, CRect* rect) const {
  if (rect == nullptr) return;
  // The display area is what lies below the row of tabs.
  rect->top += larger ? -RowHeight() : RowHeight();
}

int CTabCtrl::GetItemCount() const {
  auto* t = Peer<QTabBar>(this);
  return t != nullptr ? t->count() : 0;
}

int CTabCtrl::GetCurSel() const {
  auto* t = Peer<QTabBar>(this);
  return t != nullptr ? t->currentIndex() : -1;
}

// Answers the tab that was current before. The owner gets no TCN_SELCHANGE, so a caller whose
// pages follow that notice must switch them itself.
int CTabCtrl::SetCurSel(int index) {
  auto* t = Peer<QTabBar>(this);
  if (t == nullptr || index < 0 || index >= t->count()) return -1;
  QSignalBlocker quiet(t);
  const int old = t->currentIndex();
  t->setCurrentIndex(index);
  return old;
}

std::string CTabCtrl::GetItemText(int index) const {
  auto* t = Peer<QTabBar>(this);
  return t != nullptr ? t->tabText(index).toStdString() : std::string();
}

int CListCtrl::InsertColumn(int column, std::string_view heading, int, int width) {
  auto* l = Peer<QTreeWidget>(this);
  if (l == nullptr) return -1;
  QStringList labels;
  for (int i = 0; i < l->columnCount(); ++i) labels << l->headerItem()->text(i);
  // The headings are read out, the new one is put among them and the whole row is written back.
  // The place is clamped: with 3 columns, a request for 9 becomes 3, the end.
  const int at = std::clamp(column, 0, int(labels.size()));
  labels.insert(at, Q(heading));
  l->setColumnCount(int(labels.size()));
  l->setHeaderLabels(labels);
  l->setColumnWidth(at, width);
  return at;
}

int CListCtrl::GetColumnWidth(int column) const {
  auto* l = Peer<QTreeWidget>(this);
  return l != nullptr ? l->columnWidth(column) : 0;
}

bool CListCtrl::SetColumnWidth(int column, int width) {
  auto* l = Peer<QTreeWidget>(this);
  if (l == nullptr || column < 0 || column >= l->columnCount()) return false;
  l->setColumnWidth(column, width);
  return true;
}

int CListCtrl::InsertItem(int index, std::string_view text) {
  auto* l = Peer<QTreeWidget>(this);
  if (l == nullptr) return -1;
  QSignalBlocker quiet(l);
  const int at = index < 0 || index > l->topLevelItemCount() ? l->topLevelItemCount() : index;
  // A plain QTreeWidgetItem would not do, as ListItem::data is what asks the owner for callback
  // text. The editable flag set below is what lets editItem open the label.
  auto* item = new ui::detail::ListItem();
  item->setText(0, Q(text));
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  l->insertTopLevelItem(at, item);
  return at;
}

int CListCtrl::InsertItem(int index, TextCallback) {
  const int at = InsertItem(index, std::string_view());
  if (at >= 0) SetItemText(at, 0, LPSTR_TEXTCALLBACK);
  return at;
}

// Marks the cell so that ListItem::data asks the owner from now on, and repaints to show the
// answer. The mark lasts until SetItemText is given real text.
bool CListCtrl::SetItemText(int item, int subItem, TextCallback) {
  auto* l = Peer<QTreeWidget>(this);
  QTreeWidgetItem* it = l != nullptr ? l->topLevelItem(item) : nullptr;
  if (it == nullptr || subItem < 0) return false;
  it->setData(subItem, ui::detail::kCallbackRole, true);
  l->viewport()->update();
  return true;
}

CEdit* CListCtrl::EditLabel(int item) {
  auto* l = dynamic_cast<ui::detail::ListPeer*>(GetSafeHwnd());
  QTreeWidgetItem* it = l != nullptr ? l->topLevelItem(item) : nullptr;
  if (it == nullptr) return nullptr;
  // Signals are not blocked here, so a changed selection can reach the owner as LVN_ITEMCHANGED
  // before the edit begins.
  l->setCurrentItem(it);
  // This leads to LabelDelegate::createEditor, which asks the owner and sets up the CEdit that
  // GetEditControl looks for.
  l->editItem(it, 0);
  return GetEditControl();
}

CEdit* CListCtrl::GetEditControl() const {
  auto* l = dynamic_cast<ui::detail::ListPeer*>(GetSafeHwnd());
  return l != nullptr ? l->Labels()->Edit() : nullptr;
}

bool CListCtrl::SetItemText(int item, int subItem, std::string_view text) {
  auto* l = Peer<QTreeWidget>(this);
  QTreeWidgetItem* it = l != nullptr ? l->topLevelItem(item) : nullptr;
  if (it == nullptr || subItem < 0) return false;
  // The mark has to go first, or the cell would keep asking the owner and never show this text.
  it->setData(subItem, ui::detail::kCallbackRole, QVariant());
  it->setText(subItem, Q(text));
  return true;
}

// A cell marked for callback text is read through ListItem::data, so this call can send
// LVN_GETDISPINFO. The handler of that notice must not call it for the same cell, or the two would
// call each other without end.
std::string CListCtrl::GetItemText(int item, int subItem) const {
  auto* l = Peer<QTreeWidget>(this);
  QTreeWidgetItem* it = l != nullptr ? l->topLevelItem(item) : nullptr;
  return it != nullptr ? it->text(subItem).toStdString() : std::string();
}

bool CListCtrl::DeleteItem(int item) {
  auto* l = Peer<QTreeWidget>(this);
  if (l == nullptr || item < 0 || item >= l->topLevelItemCount()) return false;
  QSignalBlocker quiet(l);
  delete l->takeTopLevelItem(item);
  return true;
}

bool CListCtrl::DeleteAllItems() {
  auto* l = Peer<QTreeWidget>(this);
  if (l == nullptr) return false;
  QSignalBlocker quiet(l);
  l->clear();
  return true;
}

int CListCtrl::GetItemCount() const {
  auto* l = Peer<QTreeWidget>(this);
  return l != nullptr ? l->topLevelItemCount() : 0;
}

bool CListCtrl::SetItemData(int item, uintptr_t data) {
  auto* l = Peer<QTreeWidget>(this);
  QTreeWidgetItem* it = l != nullptr ? l->topLevelItem(item) : nullptr;
  if (it == nullptr) return false;
  // Kept on column 0, where SortItems and the lParam of LVN_GETDISPINFO read it.
  it->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
  return true;
}

uintptr_t CListCtrl::GetItemData(int item) const {
  auto* l = Peer<QTreeWidget>(this);
  QTreeWidgetItem* it = l != nullptr ? l->topLevelItem(item) : nullptr;
  return it != nullptr ? uintptr_t(it->data(0, Qt::UserRole).toULongLong()) : 0;
}

// mask picks the states to change and state gives their new values: a state of 0 with
// LVIS_SELECTED in the mask deselects the row and leaves its drop highlight alone. The owner gets
// no LVN_ITEMCHANGED.
bool CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  auto* l = Peer<QTreeWidget>(this);
  QTreeWidgetItem* it = l != nullptr ? l->topLevelItem(item) : nullptr;
  if (it == nullptr) return false;
  QSignalBlocker quiet(l);
  if (mask & LVIS_SELECTED) it->setSelected((state & LVIS_SELECTED) != 0);
  if (mask & LVIS_DROPHILITED) {
    // The drop highlight is a look of its own, apart from the selection.
    it->setData(0, Qt::UserRole + 1, (state & LVIS_DROPHILITED) != 0);
    // An empty brush gives the cells back their ordinary background.
    const QBrush b = (state & LVIS_DROPHILITED) ? l->palette().highlight() : QBrush();
    for (int c = 0; c < l->columnCount(); ++c) it->setBackground(c, b);
  }
  return true;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const {
  auto* l = Peer<QTreeWidget>(this);
  QTreeWidgetItem* it = l != nullptr ? l->topLevelItem(item) : nullptr;
  if (it == nullptr) return 0;
  UINT s = 0;
  if (it->isSelected()) s |= LVIS_SELECTED;
  // Goes by the mark SetItemState stored, not by the colour of the cells.
  if (it->data(0, Qt::UserRole + 1).toBool()) s |= LVIS_DROPHILITED;
  return s & mask;
}

// Looks strictly below start, so -1 begins at the top and each answer can be passed back in. With
// rows 1 and 4 selected, LVNI_SELECTED gives 1, then 4, then -1.
int CListCtrl::GetNextItem(int start, UINT flags) const {
  for (int i = start + 1; i < GetItemCount(); ++i) {
    if ((flags & LVNI_SELECTED) == 0 || (GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED)) return i;
  }
  return -1;
}

bool CListCtrl::SortItems(const std::function<int(uintptr_t, uintptr_t)>& compare) {
  auto* l = Peer<QTreeWidget>(this);
  if (l == nullptr || !compare) return false;
  QSignalBlocker quiet(l);
  // The row objects themselves are moved, so their text, item data and callback marks go with
  // them.
  std::vector<QTreeWidgetItem*> items;
  while (l->topLevelItemCount() > 0) items.push_back(l->takeTopLevelItem(0));
  // compare is given the item data of two rows, not their text, and a result below zero puts the
  // first one ahead. Rows that compare equal keep their order.
  std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return compare(uintptr_t(a->data(0, Qt::UserRole).toULongLong()),
                   uintptr_t(b->data(0, Qt::UserRole).toULongLong())) < 0;
  });
  for (QTreeWidgetItem* it : items) l->addTopLevelItem(it);
  return true;
}

void CRichEditCtrl::SetSel(int start, int end) {
  auto* e = Peer<QTextEdit>(this);
  if (e == nullptr) return;
  QTextCursor c = e->textCursor();
  // Qt counts the closing paragraph mark as a character, so Hello counts 6 and has a length of 5.
  // Negative positions mean the end: SetSel(0, -1) selects the whole text and SetSel(-1, -1) puts
  // the caret behind it.
  const int length = e->document()->characterCount() - 1;
  const int a = start < 0 ? length : std::min(start, length);
  const int b = end < 0 ? length : std::min(end, length);
  c.setPosition(a);
  c.setPosition(b, QTextCursor::KeepAnchor);
  // textCursor() gave a copy, so the selection changes only when the cursor is handed back.
  e->setTextCursor(c);
}

// The smaller position comes first, even if the user selected backwards.
void CRichEditCtrl::GetSel(int& start, int& end) const {
  auto* e = Peer<QTextEdit>(this);
  start = e != nullptr ? e->textCursor().selectionStart() : 0;
  end = e != nullptr ? e->textCursor().selectionEnd() : 0;
}

void CRichEditCtrl::ReplaceSel(std::string_view text) {
  if (auto* e = Peer<QTextEdit>(this)) {
    QSignalBlocker quiet(e);
    // The copied cursor still edits the document itself. Without a selection the text goes in at
    // the caret.
    e->textCursor().insertText(Q(text));
  }
}

void CRichEditCtrl::SetReadOnly(bool readOnly) {
  if (auto* e = Peer<QTextEdit>(this)) e->setReadOnly(readOnly);
}

std::string CRichEditCtrl::GetHtml() const {
  auto* e = Peer<QTextEdit>(this);
  return e != nullptr ? e->toHtml().toStdString() : std::string();
}

void CRichEditCtrl::SetHtml(std::string_view html) {
  if (auto* e = Peer<QTextEdit>(this)) {
    QSignalBlocker quiet(e);
    e->setHtml(Q(html));
  }
}

void CRichEditCtrl::SetSelectionCharFormat(const CharFormat& f) {
  auto* e = Peer<QTextEdit>(this);
  if (e == nullptr) return;
  QSignalBlocker quiet(e);
  QTextCharFormat cf;
  cf.setForeground(ui::detail::ToQColor(f.color));
  cf.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
  cf.setFontItalic(f.italic);
  cf.setFontUnderline(f.underline);
  // A point is 20 twips, so 240 gives 12 points. Zero twips or an empty face leave the size or
  // font as it is, while colour, weight, italic and underline are set on each call.
  if (f.twips > 0) cf.setFontPointSize(f.twips / 20.0);
  if (!f.face.empty()) cf.setFontFamilies({QString::fromStdString(f.face)});
  e->textCursor().mergeCharFormat(cf);
  // With nothing selected, this is what gives the format to the text typed next.
  e->mergeCurrentCharFormat(cf);
}

CRichEditCtrl::CharFormat CRichEditCtrl::GetSelectionCharFormat() const {
  CharFormat f;
  auto* e = Peer<QTextEdit>(this);
  if (e == nullptr) return f;
  // A cursor answers one format, taken at its position, so a selection of mixed formats is not
  // told apart. Text without a point size of its own comes out as 0 twips, which
  // SetSelectionCharFormat leaves unset.
  const QTextCharFormat cf = e->textCursor().charFormat();
  const QColor c = cf.foreground().color();
  f.color = RGB(c.red(), c.green(), c.blue());
  f.bold = cf.fontWeight() >= QFont::Bold;
  f.italic = cf.fontItalic();
  f.underline = cf.fontUnderline();
  f.twips = int(std::lround(cf.fontPointSize() * 20));
  const QStringList families = cf.fontFamilies().toStringList();
  f.face = families.isEmpty() ? std::string() : families.front().toStdString();
  return f;
}

void CRichEditCtrl::SetParagraphAlignment(int alignment) {
  auto* e = Peer<QTextEdit>(this);
  if (e == nullptr) return;
  QSignalBlocker quiet(e);
  e->setAlignment(alignment == PFA_CENTER  ? Qt::AlignHCenter
                  : alignment == PFA_RIGHT ? Qt::AlignRight
                                           : Qt::AlignLeft);
}

int CRichEditCtrl::GetParagraphAlignment() const {
  auto* e = Peer<QTextEdit>(this);
  if (e == nullptr) return PFA_LEFT;
  // An alignment that is neither centred nor right, such as justified, is answered as PFA_LEFT.
  const Qt::Alignment a = e->alignment();
  return (a & Qt::AlignHCenter) ? PFA_CENTER : (a & Qt::AlignRight) ? PFA_RIGHT : PFA_LEFT;
}

// Fixes the cell size for later calls of Add and drops the images held so far. A size of zero or
// less is refused and changes nothing.
bool CImageList::Create(int cx, int cy, UINT, int, int) {
  if (cx <= 0 || cy <= 0) return false;
  cx_ = cx;
  cy_ = cy;
  images_.clear();
  return true;
}

// Cuts a strip into cells from left to right and answers the index of the first one added. A strip
// 50 wide with cells of 16 gives cells at 0, 16 and 32, and the last 2 columns are left over; if 5
// images were held, the answer is 5. A strip narrower than one cell answers -1.
int CImageList::Add(const CBitmap* bitmap, COLORREF mask) {
  // The loop below steps by cx_, so a width of zero would never end.
  if (bitmap == nullptr || cx_ <= 0 || bitmap->Image().height() < cy_) return -1;
  const int first = int(images_.size());
  const QImage& strip = bitmap->Image();
  const QRgb key = mask == CLR_INVALID ? 0 : (0xFF000000u | ui::detail::ToQColor(mask).rgb());
  for (int x = 0; x + cx_ <= strip.width(); x += cx_) {
    QImage cell = strip.copy(x, 0, cx_, cy_).convertToFormat(QImage::Format_ARGB32);
    if (mask != CLR_INVALID) {
      for (int y = 0; y < cell.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(cell.scanLine(y));
        for (int i = 0; i < cell.width(); ++i) {
          // Alpha is forced to opaque on both sides, so only the colour is compared. A match
          // becomes 0, which is fully transparent.
          if ((row[i] | 0xFF000000u) == key) row[i] = 0;
        }
      }
    }
    images_.push_back(cell);
  }
  return int(images_.size()) > first ? first : -1;
}

bool CImageList::Draw(CDC* dc, int index, CPoint at, UINT) const {
  if (dc == nullptr || index < 0 || index >= int(images_.size())) return false;
  dc->DrawImage(at.x, at.y, images_[size_t(index)]);
  return true;
}

// A limit of zero or less puts back 32767, the length a QLineEdit starts with.
void CEdit::LimitText(int chars) {
  // One-line edits only: the label editors and fields that use it.
  if (auto* line = qobject_cast<QLineEdit*>(GetSafeHwnd()))
    line->setMaxLength(chars > 0 ? chars : 32767);
}
