#pragma once
// The one modal loop behind every loop that used to peek at or pump the
// message queue itself: waiting for a drag to start, pop-up sliders, dials
// and pickers, play-through, waiting for a button release, in-process drag
// and drop. It runs a nested Qt loop (painting, timers and posted work go
// on) and shows it each input message before anyone else.
//
// EndKeepQueued ends the loop and keeps the ending message and all input
// after it: they are delivered again, in order, after Run returns, so the
// handler that started the loop finishes first.
#include <exception>
#include <functional>
#include <vector>

#include "ui/UiTypes.h"

class CWnd;

namespace ui {

class ModalLoop {
 public:
  enum Verdict { Pass, Consume, EndKeepQueued, EndConsume };

  ModalLoop() = default;
  ~ModalLoop();
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;

  // Each input message while running (target: the window it is for).
  std::function<Verdict(CWnd* target, const MSG& msg)> onInput;
  // Called every tickMs while running (0: never).
  std::function<void()> onTick;
  int tickMs = 0;

  // Runs until End or a verdict ends it; with `captureTo` that window holds
  // the mouse capture meanwhile. A timeout ends it with `timeoutCode`.
  // Answers the code given to End. What a callback threw is thrown again
  // from Run, after the loop has ended.
  int Run(CWnd* captureTo = nullptr, int timeoutMs = -1, int timeoutCode = 0);
  void End(int code);
  bool IsRunning() const { return running_; }

  // The innermost running loop, or null.
  static ModalLoop* Running();
  // Framework-internal: an input message on its way; true when taken.
  bool Offer(const MSG& msg);

 private:
  struct Impl;
  Impl* impl_ = nullptr;
  ModalLoop* outer_ = nullptr;
  bool running_ = false;
  bool ended_ = false;
  bool keeping_ = false;
  int code_ = 0;
  std::vector<MSG> kept_;
  std::exception_ptr failure_;
};

// Where scripted input comes from while a modal loop waits: tests install
// one so a loop is fed from the script instead of waiting for a user.
class InputFeed {
 public:
  virtual ~InputFeed() = default;
  // Sends the next scripted input; false when the script has nothing more
  // (the feed reports that as a script failure itself, by throwing).
  virtual bool FeedNext() = 0;
};
// The feed in force; null (the default): loops wait for real input.
InputFeed* CurrentInputFeed();
void SetInputFeed(InputFeed* feed);

// The newest pointer move seen (moves are merged: older ones are gone).
// False when none came since the last call.
bool PeekLatestMouseMove(MSG* msg);

// Waits, with input held back, until `button` (VK_LBUTTON ...) is released
// or `ms` pass; answers whether it is still down.
bool WaitForButtonRelease(UINT button, int ms);

// Waits after a press at `start` (client point of `wnd`) until the pointer
// moves more than `slop` pixels (true: a drag starts), or a button is
// pressed or released or Esc is typed (false; that input stays queued).
bool WaitForDragStart(CWnd* wnd, CPoint start, int slop);

}  // namespace ui
