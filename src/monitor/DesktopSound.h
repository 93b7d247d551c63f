#pragma once
// The monitors' sound goes to the program's sound sink (the desktop's
// sound server when there is one, else the recording sink): a controller's
// blocks are kept until the sink hands them back.
#include <cstdint>
#include <map>
#include <memory>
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
  size_t BuffersHeld() const { return held_->size(); }

 private:
  AudioOut* Out() const { return out_ ? out_ : CurrentAudioOut(); }
  AudioOut* out_;
  // Each block under the number its hand-back names: a hand-back frees its
  // own block only, and one that comes after a flush (or after this object
  // is gone) frees nothing.
  using Blocks = std::map<uint64_t, std::vector<int16_t>>;
  std::shared_ptr<Blocks> held_ = std::make_shared<Blocks>();
  uint64_t next_ = 0;
};
