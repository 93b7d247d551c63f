#include "ui/CGdiObject.h"
#include "ui/CDialog.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include "ui/CWinApp.h"
#include "ui/Icons.h"
#include "ui/ModalRunner.h"
#include "ui/PeerLink.h"
#include "ui/UiResources.h"
#include "ui/WindowClasses.h"

using ui::detail::PeerLink;

namespace {

// Limits of a template we build: far beyond any real dialog.
constexpr int32_t kMaxDialogUnits = 8000;
constexpr size_t kMaxDialogItems = 1024;

// The Qt side of a dialog: Esc, Enter and the close box become the
// commands the old dialogs sent, so a dialog's own handlers decide.
class DialogPeer : public QDialog {
 public:
  using QDialog::QDialog;

  void reject() override { Command(IDCANCEL); }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && e->key() == Qt::Key_Escape) {
      Command(IDCANCEL);
      return;
    }
    if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
      // The focused push button, else the default one, else plain IDOK.
      QPushButton* target = qobject_cast<QPushButton*>(focusWidget());
      if (target == nullptr) {
        for (QPushButton* b : findChildren<QPushButton*>()) {
          if (b->isDefault() && !b->isHidden()) {
            target = b;
            break;
          }
        }
      }
      if (target != nullptr) {
        if (target->isEnabled()) target->click();
      } else {
        Command(IDOK);
      }
      return;
    }
    QDialog::keyPressEvent(e);
  }

 private:
  void Command(int id) {
    ui::detail::DeliveryScope scope(this);
    ui::detail::Guarded([&] {
      if (CWnd* w = CWnd::FromHandle(this))
        w->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), 0);
    });
  }
};

bool IsPushButton(const PeerLink* link) {
  if (link == nullptr || link->className != "button") return false;
  const DWORD kind = link->style & BS_TYPEMASK;
  return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

}  // namespace

CDialog::~CDialog() {
  // Destroy here, while this is still a CDialog: the base would untie
  // without telling.
  if (GetSafeHwnd() != nullptr) DestroyWindow();
}

void CDialog::InitModalIndirect(const toolbox::DialogTemplate& tmpl, CWnd* parent) {
  indirect_ = tmpl;
  templateId_ = UINT(tmpl.id);
  if (parent != nullptr) parent_ = parent;
}

INT_PTR CDialog::DoModal() {
  if (GetSafeHwnd() != nullptr) return kDialogFailed;
  std::optional<toolbox::DialogTemplate> tmpl = indirect_;
  if (!tmpl) tmpl = ui::FindDialogTemplate(int32_t(templateId_));
  if (!tmpl) return kDialogFailed;
  ended_ = false;
  result_ = kDialogFailed;
  if (!Build(*tmpl, parent_ != nullptr ? parent_ : AfxGetMainWnd())) return kDialogFailed;
  modal_ = true;
  // The window goes whatever happens, a throwing handler or script included.
  struct Finish {
    CDialog* d = nullptr;
    ~Finish() {
      if (d->GetSafeHwnd() != nullptr) d->DestroyWindow();
      d->modal_ = false;
    }
  };
  int result = kDialogFailed;
  {
    Finish finish{this};
    if (OnInitDialog()) FocusFirstTabStop();
    result = ended_ ? result_ : ui::CurrentModalRunner().Run(*this);
    if (ended_) result = result_;
  }
  return result;
}

bool CDialog::Create(UINT templateId, CWnd* parent) {
  std::optional<toolbox::DialogTemplate> tmpl = ui::FindDialogTemplate(int32_t(templateId));
  if (!tmpl) return false;
  return CreateIndirect(*tmpl, parent);
}

bool CDialog::CreateIndirect(const toolbox::DialogTemplate& tmpl, CWnd* parent) {
  if (GetSafeHwnd() != nullptr) return false;
  templateId_ = UINT(tmpl.id);
  parent_ = parent;
  modal_ = false;
  ended_ = false;
  result_ = 0;
  if (!Build(tmpl, parent)) return false;
  if (OnInitDialog()) FocusFirstTabStop();
  if ((tmpl.style & WS_VISIBLE) && GetSafeHwnd() != nullptr) ShowWindow(SW_SHOW);
  return true;
}

bool CDialog::Build(const toolbox::DialogTemplate& tmpl, CWnd* parent) {
  // Templates also come from effect modules: sizes, positions, the font size
  // and the number of controls are checked before anything is made, so a
  // damaged one is refused instead of making windows of absurd sizes.
  auto fits = [](int32_t v) { return v >= -kMaxDialogUnits && v <= kMaxDialogUnits; };
  if (tmpl.cx < 0 || tmpl.cy < 0 || !fits(tmpl.cx) || !fits(tmpl.cy) || !fits(tmpl.x) ||
      !fits(tmpl.y) || tmpl.fontSize < 1 || tmpl.fontSize > 72 ||
      tmpl.items.size() > kMaxDialogItems) {
    return false;
  }
  for (const toolbox::DialogItem& item : tmpl.items) {
    if (!fits(item.x) || !fits(item.y) || item.cx < 0 || item.cy < 0 || !fits(item.cx) ||
        !fits(item.cy))
      return false;
  }
  const QFont font = ui::DialogFont(
      tmpl.fontName.empty() ? std::string_view("Arial") : tmpl.fontName, tmpl.fontSize);
  units_ = ui::BaseUnitsOfFont(font);

  QWidget* ownerPeer = parent != nullptr ? parent->GetSafeHwnd() : nullptr;
  if (ownerPeer != nullptr) ownerPeer = ownerPeer->window();
  // A dialog owned by a hidden window (a dialog that made it and hid
  // itself) would go behind the main window at its next click: the main
  // window owns it then.
  if (ownerPeer == nullptr || !ownerPeer->isVisible()) {
    CWnd* main = AfxGetMainWnd();
    if (QWidget* mainPeer = main != nullptr ? main->GetSafeHwnd() : nullptr;
        mainPeer != nullptr && mainPeer->window()->isVisible())
      ownerPeer = mainPeer->window();
  }
  auto* peer = new DialogPeer(ownerPeer);
  if ((tmpl.style & WS_CAPTION) != WS_CAPTION) peer->setWindowFlag(Qt::FramelessWindowHint, true);
  peer->setFont(font);
  AttachPeer(peer, "#32770", tmpl.style, 0, 0, parent);
  SetWindowText(tmpl.caption);

  const CRect size = ui::MapDialogRect(CRect(0, 0, tmpl.cx, tmpl.cy), units_);
  if (tmpl.style & WS_THICKFRAME) {
    peer->resize(size.Width(), size.Height());
  } else {
    peer->setFixedSize(size.Width(), size.Height());
  }

  QWidget* previousTabStop = nullptr;
  for (const toolbox::DialogItem& item : tmpl.items) {
    const ui::detail::WindowClass* cls = ui::detail::FindWindowClass(item.className);
    if (cls == nullptr) {
      // A template naming a class nobody registered is a build mistake;
      // the dialog is refused as a whole, as the old framework did.
      ui::detail::DestroyPeer(peer);
      return false;
    }
    // Templates either carry the child bits (then a missing WS_VISIBLE
    // means hidden) or none at all (then every control shows).
    DWORD style = item.style;
    if ((style & WS_CHILD) == 0) style |= WS_CHILD | WS_VISIBLE;
    std::unique_ptr<CWnd> object = cls->makeObject();
    const CRect r =
        ui::MapDialogRect(CRect(item.x, item.y, item.x + item.cx, item.y + item.cy), units_);
    if (!object->CreateEx(item.exStyle, item.className, item.text, style, r, this, UINT(item.id))) {
      ui::detail::DestroyPeer(peer);
      return false;
    }
    QWidget* control = object->GetSafeHwnd();
    PeerLink* link = PeerLink::Of(control);
    CWnd* raw = object.get();
    link->defaultObject = std::move(object);

    if (link->className == "static" && (item.style & SS_TYPEMASK) == SS_ICON && item.imageId != 0) {
      if (HICON icon = LoadStandardIcon(UINT(item.imageId)))
        raw->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon));
    }
    if (style & WS_TABSTOP) {
      control->setFocusPolicy(Qt::StrongFocus);
      if (previousTabStop != nullptr) QWidget::setTabOrder(previousTabStop, control);
      previousTabStop = control;
    } else if (control->focusPolicy() != Qt::NoFocus) {
      control->setFocusPolicy(Qt::ClickFocus);
    }
  }

  // Placement: centred on the owner (or the screen), or at the template's
  // position in the owner's client area.
  const QSize frame = peer->frameGeometry().size();
  QPoint pos;
  if ((tmpl.style & DS_CENTER) || ownerPeer == nullptr || (tmpl.x == 0 && tmpl.y == 0)) {
    QRect area;
    if (ownerPeer != nullptr) {
      area = ownerPeer->frameGeometry();
    } else if (QGuiApplication::primaryScreen() != nullptr) {
      area = QGuiApplication::primaryScreen()->availableGeometry();
    }
    pos = area.center() - QPoint(frame.width() / 2, frame.height() / 2);
  } else {
    const CRect at = ui::MapDialogRect(CRect(tmpl.x, tmpl.y, tmpl.x, tmpl.y), units_);
    pos = ownerPeer->mapToGlobal(QPoint(at.left, at.top));
  }
  peer->move(pos);
  return true;
}

void CDialog::FocusFirstTabStop() {
  for (CWnd* w = GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
    QWidget* c = w->GetSafeHwnd();
    if ((w->GetStyle() & WS_TABSTOP) && !c->isHidden() && c->isEnabled()) {
      c->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void CDialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (GetSafeHwnd() != nullptr) ShowWindow(SW_HIDE);
  if (modal_ && endHook_) endHook_();
}

void CDialog::SetFont(CFont* font, bool redraw) {
  if (font == nullptr || GetSafeHwnd() == nullptr) return;
  CWnd::SetFont(font, redraw);
  units_ = ui::BaseUnitsOfFont(GetSafeHwnd()->font());
}

void CDialog::MapDialogRect(CRect* rect) const { *rect = ui::MapDialogRect(*rect, units_); }

bool CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The dialog's own handlers first, then the old defaults.
  if (CWnd::OnCommand(wParam, lParam)) return true;
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) != BN_CLICKED) return false;
  if (id == IDOK) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  if (lParam != 0 && IsPushButton(PeerLink::Of(reinterpret_cast<QWidget*>(lParam)))) {
    EndDialog(id);
    return true;
  }
  return false;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) return WindowProc(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  return CWnd::WindowProc(message, wParam, lParam);
}
