#include "ui/CGdiObject.h"
#include "ui/PeerLink.h"

#include <QHash>
#include <vector>

#include "ui/CWnd.h"

namespace ui::detail {
namespace {

// Links by peer. A map rather than a property on the peer, because links
// are looked up while Qt is tearing a widget down.
QHash<const QObject*, PeerLink*>& Links() {
  static auto* links = new QHash<const QObject*, PeerLink*>();
  return *links;
}

// Guarded: a receiver may be deleted while its event is still on the stack.
std::vector<QPointer<QObject>>& DeliveryStack() {
  static auto* stack = new std::vector<QPointer<QObject>>();
  return *stack;
}

}  // namespace

PeerLink::PeerLink(QWidget* p) : QObject(p), peer(p) { Links().insert(p, this); }

PeerLink::~PeerLink() {
  // The peer is being deleted by Qt (or by us after Detach): the objects
  // can no longer reach their window, so they are untied before being told.
  Detach();
  Links().remove(peer);
}

PeerLink* PeerLink::Of(const QObject* p) {
  if (p == nullptr) return nullptr;
  return Links().value(p, nullptr);
}

void PeerLink::Detach(bool windowAlive) {
  if (detaching) return;
  detaching = true;
  // Children first, as the old framework destroyed windows.
  for (const QPointer<QWidget>& c : children) {
    if (PeerLink* l = Of(c.data())) l->Detach(windowAlive);
  }
  // While the window still stands its object may look at it in OnDestroy.
  if (windowAlive && object != nullptr) {
    CWnd* obj = object;
    Guarded([&] { obj->OnDestroy(); });
  }
  CWnd* obj = object;
  std::unique_ptr<CWnd> def = std::move(defaultObject);
  object = nullptr;
  if (obj != nullptr) obj->link_ = nullptr;
  if (def != nullptr) def->link_ = nullptr;
  if (obj != nullptr) {
    Guarded([&] {
      if (!windowAlive) obj->OnDestroy();
      // May delete obj (self-deleting kinds): obj is not touched after.
      obj->PostNcDestroy();
    });
  }
}

void Bind(PeerLink* link, CWnd* object) {
  if (link->object != nullptr && link->object != object) link->object->link_ = nullptr;
  link->object = object;
  object->link_ = link;
}

DeliveryScope::DeliveryScope(QObject* receiver) { DeliveryStack().emplace_back(receiver); }

DeliveryScope::~DeliveryScope() { DeliveryStack().pop_back(); }

bool DeliveryScope::IsDelivering(const QObject* o) {
  for (const QPointer<QObject>& r : DeliveryStack()) {
    for (const QObject* a = r.data(); a != nullptr; a = a->parent()) {
      if (a == o) return true;
    }
  }
  return false;
}

void DestroyPeer(QWidget* peer) {
  if (peer == nullptr) return;
  QPointer<QWidget> guard(peer);
  if (PeerLink* link = PeerLink::Of(peer)) link->Detach(/*windowAlive=*/true);
  if (guard.isNull()) return;  // a handler deleted it already
  if (DeliveryScope::IsDelivering(peer)) {
    peer->hide();
    peer->deleteLater();
  } else {
    delete peer;
  }
}

}  // namespace ui::detail
