/*
 * Copies input events into two lists while a long operation runs and posts the non-key ones again
 * when the hold ends. Holds nest through a pointer to the one active before, so they must end in
 * the reverse order of their start.
 */
#include "ui/InputHold.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace ui::detail {
namespace {
InputHold* g_active = nullptr;

bool IsKey(QEvent::Type t) { return t == QEvent::KeyPress || t == QEvent::KeyRelease; }

bool IsOtherInput(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      return true;
    default:
      return false;
  }
}

}  // namespace

void PostAgain(std::vector<HeldEvent>& events, size_t first) {
  for (size_t i = first; i < events.size(); ++i) {
    HeldEvent& h = events[i];
    // The event queue takes ownership, which leaves the entry without an event; it must not be
    // posted a second time.
    if (h.receiver) QCoreApplication::postEvent(h.receiver.data(), h.event.release());
  }
}

InputHold::InputHold() : outer_(g_active) { g_active = this; }

InputHold::~InputHold() {
  // Restored before posting: the events are delivered later from the queue, when an outer hold may
  // take them in turn.
  g_active = outer_;
  PostAgain(other);
}

InputHold* InputHold::Active() { return g_active; }

bool InputHold::Take(QObject* receiver, QEvent* event) {
  const QEvent::Type t = event->type();
  // A window that takes its input during long operations (the Cancel of a
  // progress) has it delivered at once.
  if (auto* widget = qobject_cast<QWidget*>(receiver);
      widget != nullptr && widget->window()->property(kTakesInputWhileHeld).toBool())
    return false;
  if (t == QEvent::ShortcutOverride) return true;  // the key itself follows
  if (IsKey(t)) {
    // A copy is kept because the original belongs to its sender and does not outlive the delivery.
    keys.push_back(HeldEvent{receiver, std::unique_ptr<QEvent>(event->clone())});
    return true;
  }
  if (IsOtherInput(t)) {
    other.push_back(HeldEvent{receiver, std::unique_ptr<QEvent>(event->clone())});
    return true;
  }
  return false;
}

}  // namespace ui::detail
