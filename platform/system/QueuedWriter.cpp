#include "system/QueuedWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace sys {

namespace {
// Blocks whose writeback may still be under way behind the newest: enough
// for the disk to take them in long runs.
constexpr size_t kWritebackBehind = 16;

// A writeback asked for on a file that has none (a device) is no failure.
uint32_t SyncRange(int fd, uint64_t at, size_t count, unsigned flags) {
  if (sync_file_range(fd, off64_t(at), off64_t(count), flags) == 0) return 0;
  return errno == ESPIPE || errno == EINVAL || errno == ENOSYS ? 0 : ErrorFromErrno(errno);
}

std::atomic<int> syncFailureForTests{0};

// The data of the file so far to the disk; one that cannot be synced (a
// device) is no failure.
uint32_t SyncData(int fd) {
  if (const int err = syncFailureForTests.load()) return ErrorFromErrno(err);
  if (fdatasync(fd) == 0) return 0;
  return errno == EINVAL || errno == EROFS ? 0 : ErrorFromErrno(errno);
}
}  // namespace

void QueuedWriter::SetSyncFailureForTests(int err) { syncFailureForTests.store(err); }

QueuedWriter::~QueuedWriter() { Stop(); }

void QueuedWriter::Stop() {
  worker_.Stop();
  syncer_.Stop();
  GiveBlocksBack();
  if (file_.IsOpen()) file_.Close();
}

void QueuedWriter::GiveBlocksBack() {
  for (Block& block : queued_) BufferPool::Give(&block.bytes);
  queued_.clear();
  for (AlignedBuffer& bytes : spare_) BufferPool::Give(&bytes);
  spare_.clear();
  BufferPool::Give(&filling_.bytes);
  filling_ = Block{};
}

uint32_t QueuedWriter::Create(const std::string& path) {
  Stop();
  appended_ = 0;
  error_ = 0;
  inHand_ = 0;
  started_.clear();
  unsynced_ = 0;
  syncThrough_ = 0;
  syncing_ = false;
  dropped_ = 0;
  if (const uint32_t err = file_.Create(path)) return err;
  // A sync asked for before a stop still runs.
  syncer_.Start([this](bool) -> WorkerThread::Work {
    if (syncThrough_ == 0) return {};
    const uint64_t through = std::exchange(syncThrough_, 0);
    return [this, through] {
      Sync(through);
      syncer_.Publish([&] { syncing_ = false; });
    };
  });
  // Blocks queued before a stop are still written.
  worker_.Start([this](bool) -> WorkerThread::Work {
    if (queued_.empty()) return {};
    auto block = std::make_shared<Block>(std::move(queued_.front()));
    queued_.pop_front();
    return [this, block] {
      WriteBlock(*block);
      worker_.Publish([&] {
        block->size = 0;
        spare_.push_back(std::move(block->bytes));
        --inHand_;
      });
    };
  });
  return 0;
}

void QueuedWriter::WriteBlock(Block& block) {
  if (worker_.Locked([&] { return error_; }) != 0) return;
  size_t done = 0;
  uint32_t err = file_.WriteAt(block.at, block.bytes.data(), block.size, &done);
  if (err == 0 && done != block.size) err = kDiskFull;
  const int fd = file_.Descriptor();
  // The block's writeback starts now; that of the blocks well behind it is
  // waited for here, off the appender's way.
  if (err == 0) err = SyncRange(fd, block.at, block.size, SYNC_FILE_RANGE_WRITE);
  if (err == 0) started_.emplace_back(block.at, block.size);
  while (err == 0 && started_.size() > kWritebackBehind) {
    const auto [at, count] = started_.front();
    started_.pop_front();
    err =
        SyncRange(fd, at, count,
                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  }
  if (err != 0) return Fail(err);
  unsynced_ += block.size;
  if (unsynced_ >= kSyncBytes) AskSync(block.at + block.size);
}

void QueuedWriter::AskSync(uint64_t through) {
  // While one sync runs the bytes wait for the next: it takes them too.
  const bool asked = syncer_.Post([&] {
    if (syncing_) return false;
    syncing_ = true;
    syncThrough_ = through;
    return true;
  });
  if (asked) unsynced_ = 0;
}

void QueuedWriter::Sync(uint64_t through) {
  const int fd = file_.Descriptor();
  if (const uint32_t err = SyncData(fd)) return Fail(err);
  // Synced pages are clean: the cache lets them go at once rather than
  // pushing out what others read.
  posix_fadvise(fd, off_t(dropped_), off_t(through - dropped_), POSIX_FADV_DONTNEED);
  dropped_ = through;
}

void QueuedWriter::Fail(uint32_t err) {
  worker_.Publish([&] {
    if (error_ == 0) error_ = err;
  });
}

uint32_t QueuedWriter::Error() {
  return worker_.Locked([&] { return error_; });
}

uint32_t QueuedWriter::Queue() {
  if (filling_.size == 0) return Error();
  worker_.Post([&] {
    ++inHand_;
    queued_.push_back(std::move(filling_));
  });
  filling_ = Block{};
  return Error();
}

uint32_t QueuedWriter::Append(const void* bytes, size_t count) {
  if (!file_.IsOpen()) return kInvalidHandle;
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    if (filling_.bytes.empty()) {
      // The memory of a block written, or more memory while fewer than
      // kBlocks are in hand; else the worker is waited for.
      const bool ready = worker_.WaitFor(std::chrono::seconds(kWaitSeconds), [&] {
        return !spare_.empty() || inHand_ + 1 < kBlocks || error_ != 0;
      });
      if (const uint32_t err = Error()) return err;
      if (!ready) return kIoDevice;
      worker_.Locked([&] {
        if (spare_.empty()) return;
        filling_.bytes = std::move(spare_.front());
        spare_.pop_front();
      });
      // Every byte of a block is written before it goes to the disk.
      if (filling_.bytes.empty())
        if (const uint32_t err = BufferPool::Take(kBlockBytes, false, &filling_.bytes)) return err;
      filling_.size = 0;
      filling_.at = appended_;
    }
    const size_t n = std::min(count, kBlockBytes - filling_.size);
    std::memcpy(filling_.bytes.data() + filling_.size, p, n);
    filling_.size += n;
    appended_ += n;
    p += n;
    count -= n;
    if (filling_.size == kBlockBytes)
      if (const uint32_t err = Queue()) return err;
  }
  return Error();
}

uint32_t QueuedWriter::Finish() {
  if (!file_.IsOpen()) return kInvalidHandle;
  Queue();
  worker_.Stop();
  syncer_.Stop();
  GiveBlocksBack();
  const uint32_t err = error_;
  const uint32_t closed = file_.Close();
  return err ? err : closed;
}

}  // namespace sys
