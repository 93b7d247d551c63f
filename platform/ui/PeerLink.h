#pragma once
// Framework-internal: the record that ties a Qt widget (a window's peer) to
// the CWnd object answering for it. It is a QObject child of the peer, so it
// dies with the peer whoever deletes it, and tells the object at once.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "ui/UiTypes.h"

class CWnd;

class CFont;

namespace ui::detail {

class PeerLink : public QObject {
 public:
  explicit PeerLink(QWidget* peer);
  ~PeerLink() override;

  // The link of a peer; null for widgets the framework did not make.
  static PeerLink* Of(const QObject* peer);

  // Unties the object (and the default object) from the peer and tells it
  // its window is gone (OnDestroy, then PostNcDestroy), children first.
  // `windowAlive`: the peer still stands (an explicit destroy), so OnDestroy
  // runs before the object is untied. Does its work once.
  void Detach(bool windowAlive = false);

  QWidget* peer = nullptr;              // valid while the link lives
  CWnd* object = nullptr;               // the object answering now
  std::unique_ptr<CWnd> defaultObject;  // made for a template control
  std::string className;
  UINT id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string text;                         // as set, before any display conversion
  HICON icon = nullptr;                     // statics showing an icon
  QPointer<QWidget> owner;                  // top-level windows: the owner window
  std::vector<QPointer<QWidget>> children;  // child windows in creation order
  bool detaching = false;
  bool toolTips = false;        // EnableToolTips
  std::unique_ptr<CFont> font;  // what GetFont answered last
};

// Destroys a window: tells the objects, then deletes the peer, or hides it
// and deletes it later when one of its events is being delivered.
void DestroyPeer(QWidget* peer);

// Ties `object` to `peer` as the object that answers for it.
void Bind(PeerLink* link, CWnd* object);

// Events whose delivery is on the stack: a window among these (or holding
// one) is deleted later, never under its own handler.
class DeliveryScope {
 public:
  explicit DeliveryScope(QObject* receiver);
  ~DeliveryScope();
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;
  static bool IsDelivering(const QObject* objectOrAncestor);
};

// Runs a callback into program code; an exception goes to the application's
// OnPumpException instead of unwinding through Qt's frames.
template <class F>
void Guarded(F&& f);
void ReportPumpException(std::exception_ptr e);
// Writes a handler's failure to standard error (what happens to it when
// nobody else takes it).
void WriteHandlerFailure(std::exception_ptr e);

template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
    ReportPumpException(std::current_exception());
  }
}

// Tells the parent of a control about a notice (button click ...), as the
// old framework did with WM_COMMAND.
void NotifyParent(QWidget* control, WORD code);

// Lets a newly shown top-level window become exposed, so that painting
// reaches the screen without waiting for the message loop. True when this
// call let the window's first exposure in: Qt has then painted the whole
// window and put it on the screen, and painting it again at once would only
// wait for the window system to take the first picture.
bool EnsureExposed(QWidget* topLevel);

}  // namespace ui::detail
