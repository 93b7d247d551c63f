/*
 * Answers tool-tip requests and gives controls their colours before they paint. For a tip it
 * climbs from the widget under the pointer to the nearest window with tips enabled, then tries
 * three sources of text in turn: the window's hit test, a WM_NOTIFY query, and the resource string
 * of the control's id. For colours it lets the control, then its parent, change a scratch CDC and
 * return a brush, and turns the result into a palette.
 */
#include "ui/ToolTips.h"

#include <QHelpEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolTip>
#include <QVariant>

#include "toolbox/ResourceModule.h"
#include "ui/CDC.h"
#include "ui/CGdiObject.h"
#include "ui/Controls.h"
#include "ui/CWnd.h"
#include "ui/PeerLink.h"
#include "ui/WndPeer.h"

using ui::detail::PeerLink;

// Returns the previous setting, or false when there is no window.
bool CWnd::EnableToolTips(bool enable) {
  PeerLink* link = Link();
  if (link == nullptr) return false;
  const bool before = link->toolTips;
  link->toolTips = enable;
  if (!enable) QToolTip::hideText();
  return before;
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFO* info) const {
  PeerLink* link = Link();
  if (link == nullptr) return -1;
  // The last made child on top wins, as controls overlap in that order.
  for (auto it = link->children.rbegin(); it != link->children.rend(); ++it) {
    QWidget* child = *it;
    if (child == nullptr || child->isHidden() || !child->geometry().contains(point.x, point.y))
      continue;
    PeerLink* childLink = PeerLink::Of(child);
    // A child without a usable id is passed over, so a control beneath it can still be hit.
    if (childLink == nullptr || childLink->id == 0 || childLink->id == UINT(-1)) continue;
    if (info != nullptr) {
      info->uFlags |= TTF_IDISHWND;
      info->hwnd = GetSafeHwnd();
      // The id is the widget pointer itself, which TTF_IDISHWND tells the reader of the struct.
      info->uId = reinterpret_cast<UINT_PTR>(child);
      const QRect r = child->geometry();
      // Right and bottom are exclusive: left 10 and width 80 give 90, where QRect::right() would
      // give 89.
      info->rect = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    }
    return INT_PTR(childLink->id);
  }
  return -1;
}

namespace ui::detail {

namespace {

// The tip is what follows the first newline: "Open a file\nOpen" gives "Open". A missing string,
// or one without a newline, gives no tip.
std::string PromptTip(UINT id) {
  const std::optional<std::string> prompt = toolbox::LoadResourceString(int32_t(id));
  const size_t nl = prompt ? prompt->find('\n') : std::string::npos;
  return nl != std::string::npos ? prompt->substr(nl + 1) : std::string();
}

}  // namespace

bool HandleToolTip(QWidget* receiver, QEvent* event) {
  if (event->type() != QEvent::ToolTip) return false;
  auto* help = static_cast<QHelpEvent*>(event);
  QWidget* ownerPeer = nullptr;
  // The climb ends at the top-level window, so a dialog never borrows the tips of the window that
  // owns it.
  for (QWidget* w = receiver; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget()) {
    PeerLink* link = PeerLink::Of(w);
    if (link != nullptr && link->toolTips && link->object != nullptr) {
      ownerPeer = w;
      break;
    }
  }
  if (ownerPeer == nullptr) return false;
  CWnd* owner = CWnd::FromHandle(ownerPeer);
  // The hit test expects the owner's coordinates, while the event carries the receiver's.
  const QPoint at = ownerPeer->mapFromGlobal(receiver->mapToGlobal(help->pos()));
  TOOLINFO info;
  INT_PTR hit = -1;
  Guarded([&] { hit = owner->OnToolHitTest(CPoint(at.x(), at.y()), &info); });
  std::string text = info.text;
  if (hit != -1 && text.empty()) {
    TOOLTIPTEXT ask;
    ask.hdr.code = TTN_NEEDTEXT;
    ask.hdr.idFrom = info.uId;
    ask.uFlags = info.uFlags;
    Guarded([&] {
      owner->SendMessage(WM_NOTIFY, WPARAM(info.uId), reinterpret_cast<LPARAM>(&ask.hdr));
    });
    text = ask.text;
  }
  if (hit != -1 && text.empty()) {
    // Turns the hit back into a resource id. For a child with id 1001 the default hit test stores
    // its pointer, and the link gives 1001 again; when this yields 0, the hit value itself is
    // used.
    const UINT id = (info.uFlags & TTF_IDISHWND) != 0
                        ? (PeerLink::Of(reinterpret_cast<QWidget*>(info.uId)) != nullptr
                               ? PeerLink::Of(reinterpret_cast<QWidget*>(info.uId))->id
                               : 0)
                        : UINT(info.uId);
    text = PromptTip(id != 0 ? id : UINT(hit));
  }
  // Still answers true without a text: the window took the request, so the caller delivers it no
  // further.
  if (text.empty()) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  // Left empty when the hit test gave no rectangle; otherwise converted to the receiver's
  // coordinates, which showText expects.
  QRect area;
  if (!info.rect.IsRectEmpty()) {
    const QPoint tl = ownerPeer->mapToGlobal(QPoint(info.rect.left, info.rect.top));
    area = QRect(receiver->mapFromGlobal(tl), QSize(info.rect.Width(), info.rect.Height()));
  }
  QToolTip::showText(help->globalPos(), QString::fromStdString(text), receiver, area);
  return true;
}

void ApplyCtlColor(QWidget* receiver) {
  // Only controls with framework objects on both sides go on; the framework's own window peers are
  // left out.
  if (dynamic_cast<WndPeer*>(receiver) != nullptr) return;
  PeerLink* link = PeerLink::Of(receiver);
  PeerLink* parentLink = receiver->isWindow() ? nullptr : PeerLink::Of(receiver->parentWidget());
  if (link == nullptr || link->object == nullptr || parentLink == nullptr ||
      parentLink->object == nullptr)
    return;
  // The kind of control, as the old colour messages told it: read-only
  // and disabled edits and check or radio buttons paint as statics.
  UINT kind = CTLCOLOR_STATIC;
  const std::string& cls = link->className;
  if (cls == "edit") {
    const bool readOnly = (qobject_cast<QLineEdit*>(receiver) != nullptr &&
                           qobject_cast<QLineEdit*>(receiver)->isReadOnly()) ||
                          (qobject_cast<QPlainTextEdit*>(receiver) != nullptr &&
                           qobject_cast<QPlainTextEdit*>(receiver)->isReadOnly());
    kind = readOnly || !receiver->isEnabled() ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
  } else if (cls == "listbox") {
    kind = CTLCOLOR_LISTBOX;
  } else if (cls == "scrollbar") {
    kind = CTLCOLOR_SCROLLBAR;
  } else if (cls == "button") {
    const DWORD type = link->style & 0x0F;
    // Types 0 and 1 are the plain and default push buttons; an automatic check box, type 3, counts
    // as static.
    kind = type <= 1 ? CTLCOLOR_BTN : CTLCOLOR_STATIC;  // push buttons
  }
  // The palette the control had before any colours were given.
  const char* const kDefault = "mqDefaultPalette";
  // Saved once, on the first call. Each later call starts from it, so colours given for one paint
  // do not become the defaults of the next.
  if (!receiver->property(kDefault).isValid())
    receiver->setProperty(kDefault, QVariant::fromValue(receiver->palette()));
  const QPalette base = receiver->property(kDefault).value<QPalette>();
  CDC dc;
  dc.SetTextColor(FromQRgb(base.color(QPalette::Text).rgb()));
  dc.SetBkColor(FromQRgb(base.color(QPalette::Base).rgb()));
  // Read back from the CDC, so the comparison below sees only what the handlers changed.
  const COLORREF text0 = dc.GetTextColor();
  CBrush* brush = nullptr;
  CWnd* control = link->object;
  CWnd* parent = parentLink->object;
  Guarded([&] {
    brush = control->CtlColor(&dc, kind);
    // The parent is asked only when the control itself returns no brush.
    if (brush == nullptr) brush = parent->OnCtlColor(&dc, control, kind);
  });
  QPalette p = base;
  if (brush != nullptr || dc.GetTextColor() != text0) {
    const QColor text = ToQColor(dc.GetTextColor());
    for (QPalette::ColorRole r : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
      p.setColor(r, text);
  }
  // The fill comes from the brush alone; without one the default background roles stay.
  if (brush != nullptr) {
    const QColor fill = ToQColor(brush->Color());
    for (QPalette::ColorRole r : {QPalette::Base, QPalette::Window, QPalette::Button})
      p.setColor(r, fill);
  }
  // Setting a palette asks for a repaint, which leads back here; without this check each paint
  // would cause another.
  if (p == receiver->palette()) return;
  receiver->setAutoFillBackground(brush != nullptr);
  receiver->setPalette(p);
}

}  // namespace ui::detail
