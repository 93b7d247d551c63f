#pragma once
// A file written from its start to its end by a worker thread, so that the
// one who makes the bytes never waits for the disk: appended bytes gather
// into blocks, a full block goes to the worker, which writes it and starts
// its writeback at once, and waits for the writeback of the blocks some
// way behind it. At most kBlocks blocks are in hand: appending waits only
// when the worker is that far behind.
//
// Behind the writes the file is made durable as it grows: every kSyncBytes
// written, a second worker syncs the file's data (the disk empties its own
// cache of them then, not all at once at the end) and lets the page cache
// drop the pages it synced, so an export fills no more of the cache than
// a few blocks and the sync at the end finds little left. The blocks'
// memory is kept for the next file (sys::BufferPool).
//
// A write or a sync that fails (a full disk, an error of the device) is the
// writer's error from then on: every later Append and Finish answers it,
// and no later block is written. Results are the codes of system/Files.h.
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
  static constexpr uint64_t kSyncBytes = uint64_t(16) << 20;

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
  // Writes what is left, waits for every write and sync and closes the
  // file: the first failure, or 0. The last bytes are written, not yet
  // synced.
  uint32_t Finish();
  // Bytes appended so far.
  uint64_t Size() const { return appended_; }
  // The errno every sync along the way fails with from now on; 0 for none
  // (for tests: nothing else makes a sync fail at will).
  static void SetSyncFailureForTests(int err);

 private:
  struct Block {
    AlignedBuffer bytes;  // kBlockBytes
    size_t size = 0;      // of them filled
    uint64_t at = 0;
  };
  uint32_t Queue();                // the block being filled, to the worker
  void WriteBlock(Block& block);   // on the worker
  void AskSync(uint64_t through);  // on the worker
  void Sync(uint64_t through);     // on the syncer
  void Fail(uint32_t err);         // from either
  uint32_t Error();
  void Stop();
  // The blocks' memory to the pool (the worker stopped).
  void GiveBlocksBack();

  File file_;
  uint64_t appended_ = 0;
  Block filling_;
  // Under the worker's lock: blocks to write, the memory of blocks written
  // (to be filled again), the blocks in hand, the first error. The
  // worker's own: the blocks whose writeback it started.
  std::deque<Block> queued_;
  std::deque<AlignedBuffer> spare_;
  int inHand_ = 0;
  uint32_t error_ = 0;
  // The worker's own: the blocks whose writeback it started, the bytes
  // written since it last asked for a sync.
  std::deque<std::pair<uint64_t, size_t>> started_;
  uint64_t unsynced_ = 0;
  // Under the syncer's lock: the end of the bytes to sync next (0: none
  // asked), whether a sync is asked or under way. The syncer's own: the
  // end of the bytes synced and dropped from the cache.
  uint64_t syncThrough_ = 0;
  bool syncing_ = false;
  uint64_t dropped_ = 0;
  WorkerThread worker_;  // after what it uses: it ends first
  WorkerThread syncer_;  // uses the worker's lock: ends before it
};

}  // namespace sys
