#pragma once
// Scripted input for tests: presses, moves, releases, clicks, wheel turns
// and keys, addressed by window and client point, sent through the
// top-level window as the window system would send them, so routing, the
// implicit grab, the input filter, capture and pre-translation all run.
//
// Steps are queued, then Run sends them in order. A modal loop started by
// one of them (a drag, a pop-up slider) takes the following steps from the
// same queue: script the moves, then the release. A loop that waits when
// the script has nothing left is a script failure, never a hang.
#include <deque>
#include <functional>
#include <string>

#include "ui/ModalLoop.h"
#include "ui/UiTypes.h"

class CWnd;

namespace ui {

class InputScript final : public InputFeed {
 public:
  enum Button { Left, Right, Middle };

  InputScript& Press(CWnd* wnd, CPoint p, Button b = Left);
  InputScript& Release(CWnd* wnd, CPoint p, Button b = Left);
  InputScript& Move(CWnd* wnd, CPoint p);
  InputScript& Click(CWnd* wnd, CPoint p, Button b = Left) {
    return Press(wnd, p, b).Release(wnd, p, b);
  }
  InputScript& DoubleClick(CWnd* wnd, CPoint p, Button b = Left);
  // `delta`: 120 per notch away from the user.
  InputScript& Wheel(CWnd* wnd, CPoint p, int delta);
  // A key typed to the focus window: "Ctrl+Z", "Shift+Left", "NumEnter",
  // "Escape", "A" (the accelerator key names). Modifiers are pressed
  // before and released after.
  InputScript& Key(const std::string& key);
  // Holding or letting go of a key, as separate steps.
  InputScript& KeyDown(const std::string& key);
  InputScript& KeyUp(const std::string& key);
  // The keyboard form of the context-menu request to `wnd`.
  InputScript& ContextMenuKey(CWnd* wnd);
  // Any step of the test's own (checks in the middle of a drag).
  InputScript& Do(std::function<void()> step);

  // Sends every queued step, then lets the posted work run.
  void Run();
  size_t Remaining() const { return steps_.size(); }
  void Clear() { steps_.clear(); }

  bool FeedNext() override;

 private:
  std::deque<std::function<void()>> steps_;
};

}  // namespace ui
