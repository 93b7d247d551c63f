/*
 * Carries pointer-sized values between windows of this process, by dragging or through the
 * clipboard. A data object holds only the handle of a source and looks it up again at each read,
 * so a deleted source simply has no data. A drag runs inside a modal loop, finds its target
 * through the map of registered widgets, and calls the drop only after that loop has returned. The
 * format names, both maps and the handle counter are shared by the whole process and have no lock.
 */
#include "ui/DragDrop.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMimeData>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "ui/ModalLoop.h"
#include "ui/PeerLink.h"

namespace {

// A name's position is its id, so names may only be appended: removing or sorting them would
// change ids already handed out.
std::vector<std::string>& FormatNames() {
  static auto* names = new std::vector<std::string>();
  return *names;
}

// Sources erase themselves here in their destructor, so the map is never freed and outlasts even
// static sources.
std::map<uintptr_t, COleDataSource*>& LiveSources() {
  static auto* m = new std::map<uintptr_t, COleDataSource*>();
  return *m;
}

std::map<QWidget*, COleDropTarget*>& Targets() {
  static auto* m = new std::map<QWidget*, COleDropTarget*>();
  return *m;
}

// Incremented before use, so the first handle is 1 and 0 stays free to mean no source. Counting
// up, instead of using addresses, keeps a stale handle from finding a newer source.
uintptr_t g_nextHandle = 0;

// What the clipboard holds when the data came from us: the source rides
// along, owned by the clipboard's data.
class SourceMime : public QMimeData {
 public:
  // Lists the source's formats under their names with empty bytes; the values themselves are read
  // through Source(). A format cached after this point is not added to the list.
  explicit SourceMime(COleDataSource* source) : source_(source) {
    for (size_t i = 0; i < FormatNames().size(); ++i) {
      if (source->HasFormat(CLIPFORMAT(0xC000 + i))) {
        setData(QString::fromStdString("application/x-montaq-" + FormatNames()[i]), QByteArray());
      }
    }
  }
  // The clipboard deletes its mime data when that is replaced, and the source goes with it, which
  // also takes its handle out of the live map.
  ~SourceMime() override { delete source_; }
  COleDataSource* Source() const { return source_; }

 private:
  COleDataSource* source_;
};

// Null when the clipboard is empty or its data is of another class, such as text copied elsewhere.
const SourceMime* OurClipboard() {
  if (qApp == nullptr) return nullptr;
  return dynamic_cast<const SourceMime*>(QApplication::clipboard()->mimeData());
}

// The registered drop target under a screen point: the window there or
// the nearest one above it that registered.
COleDropTarget* TargetAt(const QPoint& global) {
  for (QWidget* w = QApplication::widgetAt(global); w != nullptr; w = w->parentWidget()) {
    if (COleDropTarget* t = COleDropTarget::Of(w)) return t;
  }
  return nullptr;
}

// The target's window must still have its widget; DoDragDrop checks this through its QPointers
// before it converts a point for a target it has kept.
CPoint ClientPoint(COleDropTarget* t, const QPoint& global) {
  const QPoint p = t->Window()->GetSafeHwnd()->mapFromGlobal(global);
  return CPoint(p.x(), p.y());
}

}  // namespace

// The first name gets 0xC000 and the third 0xC002. Ids follow the order of registration within a
// run, so they should not be stored for another run.
CLIPFORMAT RegisterClipboardFormat(std::string_view name) {
  if (name.empty()) return 0;
  std::vector<std::string>& names = FormatNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return CLIPFORMAT(0xC000 + i);
  }
  names.emplace_back(name);
  return CLIPFORMAT(0xC000 + names.size() - 1);
}

std::string GetClipboardFormatName(CLIPFORMAT format) {
  // For a format below 0xC000 this wraps to a huge index; the range test in the return rejects it
  // before the index is used.
  const size_t i = format - 0xC000;
  return format >= 0xC000 && i < FormatNames().size() ? FormatNames()[i] : std::string();
}

bool IsClipboardFormatAvailable(CLIPFORMAT format) {
  const SourceMime* m = OurClipboard();
  return m != nullptr && m->Source()->HasFormat(format);
}

bool EmptyClipboard() {
  if (qApp == nullptr) return false;
  QApplication::clipboard()->clear();
  return true;
}

// The copy cursor wins when both copy and move are set, and a link alone shows the move cursor.
void COleDropSource::GiveFeedback(DROPEFFECT effect) {
  if (qApp == nullptr) return;
  const Qt::CursorShape shape = effect == DROPEFFECT_NONE    ? Qt::ForbiddenCursor
                                : (effect & DROPEFFECT_COPY) ? Qt::DragCopyCursor
                                                             : Qt::DragMoveCursor;
  // Changes the existing override instead of stacking another, so the single restore in DoDragDrop
  // undoes any number of calls.
  if (QApplication::overrideCursor() != nullptr) {
    QApplication::changeOverrideCursor(shape);
  } else {
    QApplication::setOverrideCursor(shape);
  }
}

COleDataSource::COleDataSource() : handle_(++g_nextHandle) { LiveSources()[handle_] = this; }

COleDataSource::~COleDataSource() { LiveSources().erase(handle_); }

void COleDataSource::CacheData(CLIPFORMAT format, uintptr_t value) { data_[format] = value; }

uintptr_t COleDataSource::Data(CLIPFORMAT format) const {
  auto it = data_.find(format);
  return it != data_.end() ? it->second : 0;
}

COleDataSource* COleDataSource::FromHandle(uintptr_t handle) {
  auto it = LiveSources().find(handle);
  return it != LiveSources().end() ? it->second : nullptr;
}

// The source must come from new, and the caller must not touch it afterwards: without an
// application it is deleted right here, so ownership passes in both cases.
void COleDataSource::SetClipboard() {
  if (qApp == nullptr) {
    delete this;
    return;
  }
  QApplication::clipboard()->setMimeData(new SourceMime(this));
}

DROPEFFECT COleDataSource::DoDragDrop(DROPEFFECT allowed, const CRect* startRect,
                                      COleDropSource* source) {
  COleDropSource defaultSource;
  COleDropSource* feedback = source != nullptr ? source : &defaultSource;
  COleDataObject data;
  data.Attach(this);
  COleDropTarget* current = nullptr;
  DROPEFFECT effect = DROPEFFECT_NONE, result = DROPEFFECT_NONE;
  bool started = startRect == nullptr;
  // Handlers may destroy the target's window during the drag. The raw target pointer cannot show
  // that, so this guard on the widget is checked before the target is called again.
  QPointer<QWidget> currentPeer;
  COleDropTarget* dropOn = nullptr;
  QPointer<QWidget> dropPeer;
  QPoint dropAt;
  bool refused = false;  // released over a target that takes nothing there

  auto leave = [&] {
    if (current != nullptr && !currentPeer.isNull()) current->OnDragLeave(current->Window());
    current = nullptr;
    currentPeer = nullptr;
  };
  // Only effects the source allows count; a target asking for more gets
  // the first allowed one it asked for.
  auto allowedOf = [&](DROPEFFECT e) {
    // With only copy allowed, a target answering copy and move gets copy; with both allowed, move
    // wins. The scroll bit is dropped, so an answer of scroll alone counts as no effect.
    const DROPEFFECT a = e & allowed & ~DROPEFFECT_SCROLL;
    if (a & DROPEFFECT_MOVE) return DROPEFFECT(DROPEFFECT_MOVE);
    if (a & DROPEFFECT_COPY) return DROPEFFECT(DROPEFFECT_COPY);
    return a & DROPEFFECT_LINK;
  };

  ui::ModalLoop loop;
  loop.onInput = [&](CWnd*, const MSG& m) {
    const QPoint global(m.pt.x, m.pt.y);
    switch (m.message) {
      case WM_MOUSEMOVE: {
        // Moves inside the start rectangle reach no target. Once the pointer has left it, the drag
        // stays started even if the pointer comes back.
        if (!started) {
          if (startRect->PtInRect(m.pt)) return ui::ModalLoop::Consume;
          started = true;
        }
        COleDropTarget* t = TargetAt(global);
        // A new target gets only its enter for this move; the over calls begin with the next one.
        // The old target is left first, so no two targets are entered at once.
        if (t != current) {
          leave();
          current = t;
          currentPeer = t != nullptr ? t->Window()->GetSafeHwnd() : nullptr;
          effect = t != nullptr ? allowedOf(t->OnDragEnter(t->Window(), &data, DWORD(m.wParam),
                                                           ClientPoint(t, global)))
                                : DROPEFFECT_NONE;
        } else if (t != nullptr) {
          effect =
              allowedOf(t->OnDragOver(t->Window(), &data, DWORD(m.wParam), ClientPoint(t, global)));
        }
        feedback->GiveFeedback(effect);
        return ui::ModalLoop::Consume;
      }
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        // The drop runs once this loop has ended: a target may ask what to
        // do (a menu, a box), and that needs the input this loop takes.
        if (current != nullptr && !currentPeer.isNull()) {
          dropOn = current;
          dropPeer = currentPeer;
          dropAt = global;
          // The answer to the last enter or over decides; the target is not asked again at the
          // release.
          refused = effect == DROPEFFECT_NONE;
          // A refusing target gets its leave now and OnDropRefused after the loop. An accepting
          // one gets no leave, as OnDrop ends its visit.
          if (refused)
            leave();
          else
            current = nullptr;
        } else {
          leave();
        }
        return ui::ModalLoop::EndConsume;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        leave();
        return ui::ModalLoop::EndConsume;
      case WM_KEYDOWN:
        if (m.wParam == VK_ESCAPE) {
          leave();
          return ui::ModalLoop::EndConsume;
        }
        return ui::ModalLoop::Consume;
      default:
        return ui::ModalLoop::Consume;
    }
  };
  loop.onTick = [&] {
    // Runs while the pointer rests too, so a target can go on scrolling. The answer is ignored and
    // leaves the effect as the last move set it.
    if (current == nullptr || currentPeer.isNull()) return;
    const QPoint global = QCursor::pos();
    current->OnDragScroll(current->Window(), 0, ClientPoint(current, global));
  };
  loop.tickMs = 50;
  loop.Run();
  dragStarted_ = started;
  // Undoes the feedback cursor before the drop, so a menu or box opened by the target shows its
  // normal cursor.
  if (qApp != nullptr && QApplication::overrideCursor() != nullptr)
    QApplication::restoreOverrideCursor();
  // The window may have gone since the release; then nothing is called and the result stays
  // DROPEFFECT_NONE, as it does when OnDrop answers false.
  if (dropOn != nullptr && !dropPeer.isNull()) {
    if (refused)
      dropOn->OnDropRefused(dropOn->Window(), &data, ClientPoint(dropOn, dropAt));
    else if (dropOn->OnDrop(dropOn->Window(), &data, effect, ClientPoint(dropOn, dropAt)))
      result = effect;
  }
  return result;
}

bool COleDataObject::AttachClipboard() {
  // Only the handle is kept: once the clipboard drops that source, this object reads no data until
  // it is attached again.
  const SourceMime* m = OurClipboard();
  handle_ = m != nullptr ? m->Source()->Handle() : 0;
  return handle_ != 0;
}

bool COleDataObject::IsDataAvailable(CLIPFORMAT format) const {
  const COleDataSource* s = COleDataSource::FromHandle(handle_);
  return s != nullptr && s->HasFormat(format);
}

uintptr_t COleDataObject::GetGlobalData(CLIPFORMAT format) const {
  const COleDataSource* s = COleDataSource::FromHandle(handle_);
  return s != nullptr ? s->Data(format) : 0;
}

COleDropTarget::~COleDropTarget() { Revoke(); }

bool COleDropTarget::Register(CWnd* wnd) {
  QWidget* peer = wnd != nullptr ? wnd->GetSafeHwnd() : nullptr;
  if (peer == nullptr) return false;
  // A target serves one window at a time, so registering it again moves it. A null window or one
  // without a widget has already returned and leaves the old registration alone.
  Revoke();
  wnd_ = wnd;
  peer_ = peer;
  Targets()[peer] = this;
  // The registration goes with the window.
  QObject::connect(peer, &QObject::destroyed, [peer] { Targets().erase(peer); });
  return true;
}

void COleDropTarget::Revoke() {
  if (peer_ != nullptr) {
    auto it = Targets().find(peer_);
    // Another target may have registered the same widget since, and its entry must stay. The
    // widget pointer serves only as a key and is not followed here.
    if (it != Targets().end() && it->second == this) Targets().erase(it);
  }
  peer_ = nullptr;
  wnd_ = nullptr;
}

COleDropTarget* COleDropTarget::Of(QWidget* peer) {
  auto it = Targets().find(peer);
  return it != Targets().end() ? it->second : nullptr;
}
