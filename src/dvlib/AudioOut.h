#pragma once
// Where the audio monitor's sound goes. The program installs a sink on the
// desktop's sound server; without one (no sound device, or in tests) the
// recording sink keeps what it is given, so nothing ever fails for want of
// a speaker.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AudioOut {
 public:
  virtual ~AudioOut() = default;
  // Plays interleaved native 16-bit stereo; `done` runs (on the interface
  // thread) once the buffer may be reused.
  virtual void Queue(const int16_t* samples, size_t frames, int32_t rate,
                     std::function<void()> done) = 0;
  // Stops playing and hands back every queued buffer (their `done` runs).
  virtual void PauseAndFlush() = 0;
};

// Keeps every sample it is given; buffers are handed back at once unless
// holding is switched on, and then on Release().
class RecordingAudioOut final : public AudioOut {
 public:
  void Queue(const int16_t* samples, size_t frames, int32_t rate,
             std::function<void()> done) override;
  void PauseAndFlush() override;
  void SetHolding(bool hold) { holding_ = hold; }
  // Hands back the oldest held buffer; false when none is held.
  bool Release();
  const std::vector<int16_t>& Samples() const { return samples_; }
  int32_t LastRate() const { return rate_; }
  size_t Buffers() const { return buffers_; }
  size_t Held() const { return held_.size(); }

 private:
  std::vector<int16_t> samples_;
  std::vector<std::function<void()>> held_;
  int32_t rate_ = 0;
  size_t buffers_ = 0;
  bool holding_ = false;
};

// A sink made on its first use: asking the sound server for its devices
// connects to it, which a start-up that plays nothing should not wait for.
// `make` runs once, at the first Queue; when it makes none (no sound device)
// the sound is dropped and each buffer handed back at once.
class DeferredAudioOut final : public AudioOut {
 public:
  explicit DeferredAudioOut(std::function<std::unique_ptr<AudioOut>()> make)
      : make_(std::move(make)) {}
  void Queue(const int16_t* samples, size_t frames, int32_t rate,
             std::function<void()> done) override;
  void PauseAndFlush() override;
  bool Made() const { return tried_; }

 private:
  std::function<std::unique_ptr<AudioOut>()> make_;
  std::unique_ptr<AudioOut> out_;
  bool tried_ = false;
};

// The sink the monitor uses: the installed one, else a recording sink (the
// first such use writes one line on the standard error stream).
AudioOut* CurrentAudioOut();
void SetAudioOut(AudioOut* out);
