#include "monitor/DesktopSound.h"

AudioOutSound::~AudioOutSound() { Flush(); }

void AudioOutSound::Queue(const int16_t* samples, size_t frames, int32_t rate) {
  AudioOut* out = Out();
  if (!out || !frames) return;
  const uint64_t id = ++next_;
  std::vector<int16_t>& block = (*held_)[id];
  block.assign(samples, samples + frames * 2);
  std::weak_ptr<Blocks> blocks = held_;
  out->Queue(block.data(), frames, rate, [blocks, id] {
    if (auto held = blocks.lock()) held->erase(id);
  });
}

void AudioOutSound::Flush() {
  if (AudioOut* out = Out()) out->PauseAndFlush();
  // Hand-backs still on their way name the blocks of before: they find
  // nothing to free in the new set.
  held_ = std::make_shared<Blocks>();
}
