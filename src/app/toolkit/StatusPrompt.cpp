/*
 * Chooses which prompt text goes to the status bar and when, using the callbacks in s_. Update
 * looks up the text for a command and passes it to Set, or goes to Clear when there is none. Both
 * share lastId_, idle_ and timer_, where a non-zero timer_ means a prompt is waiting for its
 * delay.
 */
#include "app/toolkit/StatusPrompt.h"

UINT StatusPrompt::LoadPromptString(UINT id, std::string* text) const {
  *text = s_.loadString ? s_.loadString(id) : std::string();
  if (!text->empty()) return id;
  // Id 2345 falls back to 2000.
  const UINT rounded = id / 1000 * 1000;
  *text = s_.loadString ? s_.loadString(rounded) : std::string();
  return rounded;
}

void StatusPrompt::Update(int commandId) {
  if (commandId < 0 || UINT(commandId) == kIdleMessageId) {
    Clear(kIdleMessageId);
    return;
  }
  const UINT id = UINT(commandId);
  if (id == lastId_) return;
  std::string prompt;
  LoadPromptString(id, &prompt);
  const std::string line = PromptFirstLine(prompt);
  if (line.empty()) {
    // The id is remembered even without text, so the next Update for it returns early.
    Clear(id);
  } else {
    Set(id, false, line);
  }
}

void StatusPrompt::KillTimer() {
  if (timer_ != 0 && s_.killTimer) s_.killTimer(timer_);
  timer_ = 0;
}

void StatusPrompt::Set(UINT id, bool force, const std::string& text) {
  if (id == lastId_ && !force) return;
  // Read before KillTimer, which resets timer_; a prompt replacing a waiting one has to wait as
  // well.
  const bool wasPending = timer_ != 0;
  KillTimer();
  if (!idle_ && !wasPending) {
    if (s_.showText) s_.showText(text);
  } else {
    pending_ = text;
    if (s_.startTimer) {
      timer_ = s_.startTimer(kPromptDelayMs, [this] {
        // With timer_ back at 0 the prompt no longer counts as waiting, so the next command's text
        // appears at once.
        KillTimer();
        if (!pending_.empty() && s_.showText) s_.showText(pending_);
        pending_.clear();
      });
    }
  }
  lastId_ = id;
  idle_ = false;
}

void StatusPrompt::Clear(UINT id) {
  // A prompt still waiting for its delay was never shown: the idle message
  // is still there.
  const bool wasPending = timer_ != 0;
  KillTimer();
  if (!idle_ && !wasPending && s_.showText) s_.showText(s_.loadString ? s_.loadString(kIdleMessageId) : "");
  lastId_ = id;
  idle_ = true;
  pending_.clear();
}

std::string PromptFirstLine(const std::string& prompt) {
  return prompt.substr(0, prompt.find('\n'));
}

std::string PromptToolTip(const std::string& prompt) {
  const size_t nl = prompt.find('\n');
  if (nl == std::string::npos) return "";
  return prompt.substr(nl + 1, 80);
}
