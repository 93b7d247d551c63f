#pragma once
// The keyboard of tests: keys held and toggled as the test sets them, and a
// queue of key presses the test fills.
#include <deque>
#include <set>
#include <vector>

#include "ui/InputState.h"

namespace ui {

class FakeInputState final : public InputState {
 public:
  void PushKey(KeyStroke key) { queue_.push_back(key); }
  void PushKey(UINT vk, bool ctrl = false) { queue_.push_back(KeyStroke{vk, false, ctrl, false}); }
  std::vector<KeyStroke> Pending() const { return {queue_.begin(), queue_.end()}; }
  void SetDown(UINT vk, bool down);
  void SetToggled(UINT vk, bool on);
  void Clear();

  bool IsDown(UINT vk) const override { return down_.count(vk) != 0; }
  bool IsToggled(UINT vk) const override { return toggled_.count(vk) != 0; }
  std::vector<KeyStroke> TakePendingKeys() override;
  void RestoreKeys(size_t first) override;
  // Scripted input presses and releases keys and buttons here too.
  void Note(const MSG& msg) override;
  void ReleaseAll() override { down_.clear(); }

 private:
  std::deque<KeyStroke> queue_;
  std::vector<KeyStroke> last_;
  std::set<UINT> down_;
  std::set<UINT> toggled_;
};

}  // namespace ui
