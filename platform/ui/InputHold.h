#pragma once
// Framework-internal: while a hold is active, input that reaches the
// application is kept out of delivery. Key events are kept for the abort
// poll; all other input is posted again, in order, when the hold ends.
#include <QEvent>
#include <QPointer>
#include <memory>
#include <vector>

namespace ui::detail {

// The property of a top-level widget whose input is delivered even while a
// hold is active.
constexpr char kTakesInputWhileHeld[] = "montaqTakesInputWhileHeld";

struct HeldEvent {
  QPointer<QObject> receiver;
  std::unique_ptr<QEvent> event;
};

// Posts held events again, in order, from position `first` on; events whose
// receiver is gone are dropped.
void PostAgain(std::vector<HeldEvent>& events, size_t first = 0);

class InputHold {
 public:
  InputHold();
  ~InputHold();  // posts the held non-key input again
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;

  static InputHold* Active();
  // True when the event was taken (the caller must not deliver it).
  bool Take(QObject* receiver, QEvent* event);

  std::vector<HeldEvent> keys;   // key presses and releases, in order
  std::vector<HeldEvent> other;  // mouse, wheel, tablet, touch input

 private:
  InputHold* outer_ = nullptr;
};

}  // namespace ui::detail
