#include "monitor/DesktopSound.h"

AudioOutSound::~AudioOutSound() { Flush(); }

void AudioOutSound::Queue(const int16_t* samples, size_t frames, int32_t rate) {
  AudioOut* out = Out();
  if (!out || !frames) return;
  held_.emplace_back(samples, samples + frames * 2);
  // The sink plays its buffers in order and hands each back in that order.
  out->Queue(held_.back().data(), frames, rate, [this] {
    if (!held_.empty()) held_.pop_front();
  });
}

void AudioOutSound::Flush() {
  if (AudioOut* out = Out()) out->PauseAndFlush();
  held_.clear();
}
