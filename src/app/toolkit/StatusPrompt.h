#pragma once
// The status bar's prompt for the command under the pointer. Moving from
// one command to another changes the prompt at once; coming from the idle
// message it waits 300 ms, so a pointer that only passes over a button
// shows nothing.
#include <functional>
#include <string>

#include "ui/UiTypes.h"

constexpr UINT kIdleMessageId = 57345;
constexpr int kPromptDelayMs = 300;

struct StatusPromptServices {
  std::function<std::string(UINT id)> loadString;
  std::function<void(const std::string&)> showText;
  // Starts a one-shot timer that calls back; answers its id (not 0).
  std::function<int(int ms, std::function<void()> fire)> startTimer;
  std::function<void(int id)> killTimer;
};

class StatusPrompt {
 public:
  explicit StatusPrompt(StatusPromptServices services) : s_(std::move(services)) {}

  // The prompt string of the id, or of the id rounded down to a thousand
  // when it has none; answers the id used.
  UINT LoadPromptString(UINT id, std::string* text) const;
  // The command under the pointer (negative: none).
  void Update(int commandId);
  void Set(UINT id, bool force, const std::string& text);
  void Clear(UINT id);

  UINT LastId() const { return lastId_; }
  bool Idle() const { return idle_; }
  bool Pending() const { return timer_ != 0; }

 private:
  void KillTimer();

  StatusPromptServices s_;
  UINT lastId_ = kIdleMessageId;
  bool idle_ = true;
  std::string pending_;
  int timer_ = 0;
};

// The first line of a prompt string (the status text) and the second (the
// tool tip, at most 80 characters).
std::string PromptFirstLine(const std::string& prompt);
std::string PromptToolTip(const std::string& prompt);
