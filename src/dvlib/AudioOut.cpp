/*
 * Implements the sinks that take the monitor's sound and the choice of which is in use. One sink
 * records samples and can hold buffers back; the other builds its real sink at the first sound. A
 * finished buffer is reported by running its callback.
 */
#include "dvlib/AudioOut.h"

#include <cstdio>

void RecordingAudioOut::Queue(const int16_t* samples, size_t frames, int32_t rate,
                              std::function<void()> done) {
  samples_.insert(samples_.end(), samples, samples + 2 * frames);
  rate_ = rate;
  ++buffers_;
  if (holding_) {
    held_.push_back(std::move(done));
  } else if (done) {
    done();
  }
}

void RecordingAudioOut::PauseAndFlush() {
  while (Release()) {
  }
}

bool RecordingAudioOut::Release() {
  if (held_.empty()) return false;
  // Taken off the list before it runs, so a callback that queues again finds the list in order.
  auto done = std::move(held_.front());
  held_.erase(held_.begin());
  if (done) done();
  return true;
}

void DeferredAudioOut::Queue(const int16_t* samples, size_t frames, int32_t rate,
                             std::function<void()> done) {
  if (!tried_) {
    // Set before the attempt, so a failed make is not repeated for each sound.
    tried_ = true;
    if (make_) out_ = make_();
    if (!out_) std::fprintf(stderr, "No sound device was found: the audio monitor is silent.\n");
  }
  if (out_)
    out_->Queue(samples, frames, rate, std::move(done));
  else if (done)
    done();
}

void DeferredAudioOut::PauseAndFlush() {
  if (out_) out_->PauseAndFlush();
}

namespace {
AudioOut* gOut = nullptr;
}

AudioOut* CurrentAudioOut() {
  if (gOut) return gOut;
  static RecordingAudioOut fallback;
  static bool told = false;
  if (!told) {
    std::fprintf(stderr, "No sound output is installed: the audio monitor is silent.\n");
    told = true;
  }
  return &fallback;
}

// The sink is not owned here; null brings back the fallback.
void SetAudioOut(AudioOut* out) { gOut = out; }
