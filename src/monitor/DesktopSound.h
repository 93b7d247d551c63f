#pragma once
// The monitors' sound goes to the program's sound sink (the desktop's
// sound server when there is one, else the recording sink): a controller's
// blocks are kept until the sink hands them back.
#include <deque>
#include <vector>

#include "dvlib/AudioOut.h"
#include "monitor/MoviePlayback.h"

class AudioOutSound final : public movie::PlaybackSoundOut {
 public:
  // The sink; null: the program's current one at each call.
  explicit AudioOutSound(AudioOut* out = nullptr) : out_(out) {}
  ~AudioOutSound() override;
  void Queue(const int16_t* samples, size_t frames, int32_t rate) override;
  void Flush() override;
  size_t BuffersHeld() const { return held_.size(); }

 private:
  AudioOut* Out() const { return out_ ? out_ : CurrentAudioOut(); }
  AudioOut* out_;
  std::deque<std::vector<int16_t>> held_;
};
