#pragma once
// Direct (unbuffered) files: transfers go between the caller's memory and
// the disk without passing through the page cache, so long captures do not
// push everything else out of memory. The kernel takes such transfers only
// at sector-aligned offsets and sizes from suitably aligned memory; we check
// that ourselves and refuse anything else with kInvalidParameter, so the
// behaviour is the same on every file system.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "system/Files.h"

namespace sys {

constexpr size_t kPageSize = 4096;

// Memory on a page boundary (good for any direct transfer), zero-filled
// unless asked otherwise.
class AlignedBuffer {
 public:
  AlignedBuffer() = default;
  explicit AlignedBuffer(size_t size) { Allocate(size); }
  ~AlignedBuffer();
  AlignedBuffer(AlignedBuffer&& other) noexcept;
  AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;

  // Replaces the block; kNotEnoughMemory (and an empty buffer) on failure.
  // A block that is always written before it is read (a transfer's
  // buffer) may be left as it comes: clearing it would touch every page of
  // it at once, whether the transfers ever use them or not.
  uint32_t Allocate(size_t size, bool zeroed = true);
  // The same, zero-filled, with every page made resident at once: for a
  // buffer all of which is written soon (a writer's record), whose pages
  // would otherwise each fault in on first touch, one trap a page.
  uint32_t AllocateResident(size_t size);
  void Release();

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // bytes mapped by AllocateResident (0: from the heap)
};

// Transfer buffers kept for the next render: memory the process has
// touched before is filled at memory speed, while each page new to it is
// made by the system on first touch, which costs far more than the copy
// into it (a render takes some 40 MB of records and read spans, and used to
// spend a good part of its time making them afresh). A buffer given back is
// kept while the pool holds less than kMostBytes; Take answers the
// smallest kept one of at least the size asked for and at most twice it,
// else a new one.
class BufferPool {
 public:
  static constexpr size_t kMostBytes = size_t{64} << 20;
  // Replaces *buffer's block with one of at least `size` bytes (its size()
  // is that of the block, which may be more). When `zeroed` it is
  // zero-filled (a new one made resident at once, as AllocateResident
  // does), else left as it comes. kNotEnoughMemory (and an empty buffer)
  // on failure.
  static uint32_t Take(size_t size, bool zeroed, AlignedBuffer* buffer);
  // Keeps the buffer's block for a later Take, or frees it when the pool is
  // full; the buffer is left empty.
  static void Give(AlignedBuffer* buffer);
  static size_t KeptBytes();
  static void Clear();  // frees every kept block
};

// Which way a transfer really went.
enum class TransferPath { None, Direct, Buffered };

// Transfers (ReadAt, WriteAt) may come from several threads at once, as a
// render's source reads do beside a writer's worker reading the same file;
// opening, closing and moving the file may not overlap any of them.
class DirectIOFile {
 public:
  DirectIOFile() = default;
  DirectIOFile(DirectIOFile&& other) noexcept;
  DirectIOFile& operator=(DirectIOFile&& other) noexcept;

  // Opens the file and switches it to direct transfers. On a file system
  // that refuses them, the file stays open for ordinary transfers (with the
  // same alignment checks) and IsDirect() says so.
  uint32_t Open(const std::string& path, uint32_t access,
                FileDisposition disposition = FileDisposition::OpenExisting);
  uint32_t Close();

  bool IsOpen() const { return file_.IsOpen(); }
  // True while transfers bypass the page cache.
  bool IsDirect() const { return direct_.load(); }
  // Offsets and sizes must be multiples of the sector size; buffers must
  // start on a multiple of MemoryAlignment().
  uint32_t SectorSize() const { return sectorSize_; }
  uint32_t MemoryAlignment() const { return memoryAlignment_; }
  // The file system's block (a multiple of SectorSize(), at most a page): a
  // write that starts or ends inside one is taken, but the file system
  // serialises it and fills the rest of the block itself, some ten times
  // slower than whole blocks on ext4. Writers that can keep to it should.
  uint32_t BlockSize() const { return blockSize_; }
  bool IsAligned(uint64_t offset, size_t count, const void* buffer) const;

  // Transfers at an offset; kInvalidParameter when not aligned. A read at the
  // end of the file succeeds with *done = 0.
  uint32_t ReadAt(uint64_t offset, void* buffer, size_t count, size_t* done);
  // The same, but copied from the page cache when every page of the span
  // is there already (a source just made, played or read): no transfer to
  // wait for, and nothing added to the cache either way. Where the kernel
  // cannot tell what is cached, as ReadAt.
  uint32_t ReadAtCachedFirst(uint64_t offset, void* buffer, size_t count, size_t* done);
  uint32_t WriteAt(uint64_t offset, const void* buffer, size_t count, size_t* done);
  uint32_t GetSize(uint64_t* size) const { return file_.GetSize(size); }
  uint32_t Flush() { return file_.Flush(); }

  // Test hook: the way the last transfer went.
  TransferPath LastPath() const { return lastPath_.load(); }
  int Descriptor() const { return file_.Descriptor(); }

 private:
  bool EnterBufferedMode();
  int CachedDescriptor();  // a buffered opening of the file, made once

  File file_;
  std::atomic<int> cachedFd_{-1};  // made under switching_
  // Whether transfers bypass the cache: read by every transfer, cleared by
  // the first that finds the kernel refusing them (under switching_).
  std::atomic<bool> direct_{false};
  std::mutex switching_;
  uint32_t sectorSize_ = 512;
  uint32_t memoryAlignment_ = 512;
  uint32_t blockSize_ = 512;
  std::atomic<TransferPath> lastPath_{TransferPath::None};
};

// The alignment direct transfers need on the file system of `path` (an
// existing file or folder): the kernel's answer where it gives one, else 512.
struct DirectAlignment {
  uint32_t sectorSize = 512;
  uint32_t memoryAlignment = 512;
  bool known = false;     // the kernel reported it
  bool supported = true;  // false when the kernel says the file cannot do direct I/O
};
DirectAlignment QueryDirectAlignment(const std::string& path);

// Test hook: behave as on a file system that refuses direct transfers.
void SetDirectIORefusedForTests(bool refused);

}  // namespace sys
