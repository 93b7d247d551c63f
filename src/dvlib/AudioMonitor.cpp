#include "dvlib/AudioMonitor.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "dvlib/AudioOut.h"

namespace {

constexpr int kBuffers = 3;
constexpr size_t kBufferFrames = 2000;  // room for the most sound one frame carries

struct Monitor final : DVSlotObject {
  std::vector<int16_t> buffers[kBuffers];
  std::deque<int> free;
  AudioOut* out = nullptr;
};

Monitor* MonitorOf(DVHandle h) { return DVSlotAs<Monitor>(h, kDVSlotMonitor); }

}  // namespace

DVErr OpenAudioMonitor(DVHandle h) {
  return OpenDVSlot<Monitor>(h, kDVSlotMonitor, [](Monitor& m) -> DVErr {
    for (int i = 0; i < kBuffers; ++i) {
      m.buffers[i].resize(2 * kBufferFrames);
      m.free.push_back(i);
    }
    m.out = CurrentAudioOut();
    return kDVNoErr;
  });
}

DVErr CloseAudioMonitor(DVHandle h) {
  if (Monitor* m = MonitorOf(h); m && m->refCount == 1) StopAudioMonitor(h);
  return CloseDVSlot<Monitor>(h, kDVSlotMonitor, [](Monitor&) {});
}

DVErr QueueMonitorSound(DVHandle h, const uint8_t* samples, int32_t frames, int32_t rate) {
  if (!h || !samples || frames < 0) return paramErr;
  Monitor* m = MonitorOf(h);
  if (!m) return kDVNotOpen;
  if (m->free.empty()) return kDVNoErr;
  const int i = m->free.front();
  m->free.pop_front();
  const size_t n = std::min<size_t>(size_t(frames), kBufferFrames);
  int16_t* dst = m->buffers[i].data();
  for (size_t k = 0; k < 2 * n; ++k) dst[k] = int16_t(samples[2 * k] << 8 | samples[2 * k + 1]);
  // The sink hands the buffer back when it has played it; the slot may be
  // closed by then, so the buffer goes back only to a monitor still open.
  m->out->Queue(dst, n, rate, [h, m, i] {
    if (MonitorOf(h) == m) m->free.push_back(i);
  });
  return kDVNoErr;
}

DVErr StopAudioMonitor(DVHandle h) {
  if (!h) return paramErr;
  Monitor* m = MonitorOf(h);
  if (!m) return kDVNotOpen;
  m->out->PauseAndFlush();
  m->free.clear();
  for (int i = 0; i < kBuffers; ++i) m->free.push_back(i);
  return kDVNoErr;
}

int AudioMonitorFreeBuffers(DVHandle h) {
  Monitor* m = MonitorOf(h);
  return m ? int(m->free.size()) : 0;
}
