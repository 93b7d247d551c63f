/*
 * Holds the test keyboard as two key sets and a queue; TakePendingKeys empties the queue into
 * last_, from which RestoreKeys can return a tail.
 */
#include "ui/testing/FakeInputState.h"

namespace ui {

void FakeInputState::SetDown(UINT vk, bool down) {
  if (down) {
    down_.insert(vk);
  } else {
    down_.erase(vk);
  }
}

void FakeInputState::SetToggled(UINT vk, bool on) {
  if (on) {
    toggled_.insert(vk);
  } else {
    toggled_.erase(vk);
  }
}

void FakeInputState::Clear() {
  queue_.clear();
  last_.clear();
  down_.clear();
  toggled_.clear();
}

std::vector<KeyStroke> FakeInputState::TakePendingKeys() {
  last_.assign(queue_.begin(), queue_.end());
  queue_.clear();
  return last_;
}

void FakeInputState::RestoreKeys(size_t first) {
  // After A, B, C were taken, RestoreKeys(1) puts B and C ahead of newer keys.
  if (first < last_.size()) queue_.insert(queue_.begin(), last_.begin() + long(first), last_.end());
  last_.clear();
}

void FakeInputState::Note(const MSG& msg) {
  UINT vk = 0;
  bool down = false;
  if (KeyOrButtonOfMessage(msg, &vk, &down)) SetDown(vk, down);
}

}  // namespace ui
