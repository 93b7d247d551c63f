#pragma once
// A file written from its start to its end by a worker thread, so that the
// one who makes the bytes never waits for the disk: appended bytes gather
// into blocks, a full block goes to the worker, which writes it and starts
// its writeback at once, and waits for the writeback of the blocks some
// way behind it (a sync at the end then finds little left to write, and the
// page cache holds no more than a few megabytes not yet on the disk). At most
// kBlocks blocks are in hand: appending waits only when the worker is that
// far behind.
//
// Where the file system takes direct transfers, each whole block (a MiB at
// a multiple of a MiB) goes from the block's memory to the disk without
// passing through the page cache: no page of the cache is made and filled
// for it (which cost more than the rest of an export), and the sync at the
// end has only the last block and the file's size left to write. The
// blocks' memory is kept for the next file (sys::BufferPool).
//
// A write that fails (a full disk, an error of the device) is the writer's
// error from then on: every later Append and Finish answers it, and no
// later block is written. Results are the codes of system/Files.h.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "system/DirectIO.h"
#include "system/Files.h"
#include "system/WorkerThread.h"

namespace sys {

class QueuedWriter {
 public:
  static constexpr size_t kBlockBytes = size_t(1) << 20;
  static constexpr int kBlocks = 8;

  QueuedWriter() = default;
  ~QueuedWriter();  // waits for the writes, closes the file
  QueuedWriter(const QueuedWriter&) = delete;
  QueuedWriter& operator=(const QueuedWriter&) = delete;

  // Creates or empties the file at `path` (the caller's own) for writing.
  uint32_t Create(const std::string& path);
  bool IsOpen() const { return file_.IsOpen(); }
  // Queues the bytes after those before them. Waits at most kWaitSeconds
  // for the worker to take a block (kIoDevice when it does not).
  uint32_t Append(const void* bytes, size_t count);
  static constexpr int kWaitSeconds = 60;
  // Writes what is left, waits for every write and closes the file: the
  // first failure, or 0. The bytes are written, not yet synced.
  uint32_t Finish();
  // Bytes appended so far.
  uint64_t Size() const { return appended_; }
  // Blocks written by direct transfer so far (tests).
  int DirectBlocks() const { return directBlocks_; }

 private:
  struct Block {
    AlignedBuffer bytes;  // kBlockBytes
    size_t size = 0;      // of them filled
    uint64_t at = 0;
  };
  uint32_t Queue();  // the block being filled, to the worker
  void WriteBlock(Block& block);  // on the worker
  uint32_t Error();
  void Stop();
  // The blocks' memory to the pool (the worker stopped).
  void GiveBlocksBack();

  File file_;
  // The same file opened again for direct transfers (ordinary ones where
  // the file system refuses them).
  DirectIOFile direct_;
  uint64_t appended_ = 0;
  Block filling_;
  // Under the worker's lock: blocks to write, the memory of blocks written
  // (to be filled again), the blocks in hand, the first error. The
  // worker's own: the blocks whose writeback it started.
  std::deque<Block> queued_;
  std::deque<AlignedBuffer> spare_;
  int inHand_ = 0;
  uint32_t error_ = 0;
  int directBlocks_ = 0;
  std::deque<std::pair<uint64_t, size_t>> started_;
  WorkerThread worker_;  // after what it uses: it ends first
};

}  // namespace sys
