// The sound module (MontaqSound.so, beside the program): the desktop sink
// over Qt's audio output, loaded by MakeDesktopAudioOut when the first sound
// plays, so that the program does not load Qt's multimedia libraries and the
// sound server's client with it at every start.
#include "dvlib/DesktopAudioOut.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Queued buffers read by the sound server in pull mode. The samples stay in
// the caller's buffer until they are read; the buffer goes back once read.
class QueuedSamples final : public QIODevice {
 public:
  struct Buffer {
    const int16_t* samples = nullptr;
    size_t bytes = 0;
    size_t taken = 0;
    std::function<void()> done;
  };

  QueuedSamples() { open(QIODevice::ReadOnly); }

  void Push(Buffer buffer) {
    queue_.push_back(std::move(buffer));
    emit readyRead();
  }
  // Every buffer not yet handed back, oldest first: those read to their end
  // whose hand-back still waits for the event loop, then those queued.
  std::vector<std::function<void()>> TakeAll() {
    std::vector<std::function<void()>> done = std::exchange(read_, {});
    for (Buffer& b : std::exchange(queue_, {}))
      if (b.done) done.push_back(std::move(b.done));
    return done;
  }

  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override {
    qint64 n = QIODevice::bytesAvailable();
    for (const Buffer& b : queue_) n += qint64(b.bytes - b.taken);
    return n;
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    qint64 copied = 0;
    while (copied < maxSize && !queue_.empty()) {
      Buffer& b = queue_.front();
      const size_t n = std::min(size_t(maxSize - copied), b.bytes - b.taken);
      std::memcpy(data + copied, reinterpret_cast<const char*>(b.samples) + b.taken, n);
      b.taken += n;
      copied += qint64(n);
      if (b.taken == b.bytes) {
        // Handed back from the event loop, never from inside the read; a
        // flush before then hands it back itself, and the call finds
        // nothing left.
        if (b.done) {
          read_.push_back(std::move(b.done));
          QTimer::singleShot(0, this, [this] { HandBackRead(); });
        }
        queue_.pop_front();
      }
    }
    return copied;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  void HandBackRead() {
    for (std::function<void()>& done : std::exchange(read_, {})) done();
  }

  std::deque<Buffer> queue_;
  std::vector<std::function<void()>> read_;
};

class DesktopAudioOut final : public AudioOut {
 public:
  explicit DesktopAudioOut(QAudioDevice device) : device_(std::move(device)) {}
  ~DesktopAudioOut() override { PauseAndFlush(); }

  void Queue(const int16_t* samples, size_t frames, int32_t rate,
             std::function<void()> done) override {
    if (!sink_ || rate != rate_) Restart(rate);
    source_.Push({samples, frames * 2 * sizeof(int16_t), 0, std::move(done)});
    if (sink_->state() != QAudio::ActiveState) sink_->start(&source_);
  }

  void PauseAndFlush() override {
    if (sink_) sink_->stop();
    for (std::function<void()>& done : source_.TakeAll()) done();
  }

 private:
  void Restart(int32_t rate) {
    PauseAndFlush();
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    sink_ = std::make_unique<QAudioSink>(device_, format);
    rate_ = rate;
  }

  QAudioDevice device_;
  QueuedSamples source_;
  std::unique_ptr<QAudioSink> sink_;
  int32_t rate_ = 0;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) AudioOut* MontaqMakeDesktopAudioOut() {
  QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return nullptr;
  return new DesktopAudioOut(std::move(device));
}
