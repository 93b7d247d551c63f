/*
 * Reads and writes files past the page cache where the file system allows it, and supplies the
 * aligned memory such transfers need. Open learns the alignment rules from the kernel and then
 * tries to turn on O_DIRECT; the transfer methods check each request against those rules and drop
 * to buffered mode for good if the kernel still refuses one. A read may instead be served from the
 * page cache when its pages are already there. Buffers come from a pool shared by the process,
 * guarded by one lock and limited in bytes, which reuses memory given back earlier.
 */
#include "system/DirectIO.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace sys {

namespace {
// Looked at only while a file is being opened, so a change leaves files that are already open in
// their present mode.
std::atomic<bool> gRefuseDirect{false};

bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Fields that the kernel does not answer keep the defaults of DirectAlignment, so a caller gets
// usable values even where statx cannot report alignment.
DirectAlignment AlignmentFromStatx(int dirfd, const char* path, int flags) {
  DirectAlignment a;
#ifdef STATX_DIOALIGN
  struct statx sx {};
  // Success alone is not enough: the mask tells whether the kernel filled in the alignment fields.
  if (::statx(dirfd, path, flags, STATX_DIOALIGN, &sx) == 0 && (sx.stx_mask & STATX_DIOALIGN)) {
    a.known = true;
    if (sx.stx_dio_offset_align == 0 || sx.stx_dio_mem_align == 0) {
      a.supported = false;  // the file system says: no direct I/O on this file
    } else if (IsPowerOfTwo(sx.stx_dio_offset_align) && IsPowerOfTwo(sx.stx_dio_mem_align) &&
               sx.stx_dio_offset_align <= kPageSize * 16 &&
               sx.stx_dio_mem_align <= kPageSize * 16) {
      // Both values are taken together or not at all. Zero has been dealt with above, and a value
      // that is no power of two or exceeds sixteen pages leaves the defaults in place.
      a.sectorSize = sx.stx_dio_offset_align;
      a.memoryAlignment = sx.stx_dio_mem_align;
    }
  }
#endif
  return a;
}
// The page cache's count of a file's cached pages (Linux 6.5 on: the same
// number on every architecture; an older kernel answers ENOSYS).
#if defined(__linux__) && !defined(SYS_cachestat)
#define SYS_cachestat 451
#endif

// Whether every page of [offset, offset + count) of the file is in the page
// cache; false where the kernel cannot tell.
bool AllCached(int fd, uint64_t offset, size_t count) {
#ifdef SYS_cachestat
  struct Range {
    uint64_t offset, length;
  } range{offset, count};
  struct Stat {
    uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
  } stat{};
  if (count == 0 || ::syscall(SYS_cachestat, fd, &range, &stat, 0) != 0) return false;
  // Counts the pages touched, including partly covered ones: with 4096-byte pages, 4096 bytes at
  // offset 512 touch two.
  const uint64_t pages = (offset + count + kPageSize - 1) / kPageSize - offset / kPageSize;
  return stat.cached >= pages;
#else
  (void)fd, (void)offset, (void)count;
  return false;
#endif
}
}  // namespace

void SetDirectIORefusedForTests(bool refused) { gRefuseDirect.store(refused); }

DirectAlignment QueryDirectAlignment(const std::string& path) {
  if (path.empty()) return {};
  return AlignmentFromStatx(AT_FDCWD, path.c_str(), 0);
}

// ---- AlignedBuffer ----

AlignedBuffer::~AlignedBuffer() { Release(); }

// The source is left empty, so its destructor has nothing to free and the memory keeps a single
// owner.
AlignedBuffer::AlignedBuffer(AlignedBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), mapped_(other.mapped_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.mapped_ = 0;
}

AlignedBuffer& AlignedBuffer::operator=(AlignedBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = other.data_;
    size_ = other.size_;
    mapped_ = other.mapped_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapped_ = 0;
  }
  return *this;
}

// Drops the old memory first, so after a failure the buffer is empty and the former contents are
// gone. A size of 0 succeeds with an empty buffer.
uint32_t AlignedBuffer::Allocate(size_t size, bool zeroed) {
  Release();
  if (size == 0) return kNoError;
  // No allocator can give more than half the address space; do not ask.
  if (size > size_t(PTRDIFF_MAX) - kPageSize) return kNotEnoughMemory;
  void* p = nullptr;
  if (posix_memalign(&p, kPageSize, size) != 0 || !p) return kNotEnoughMemory;
  if (zeroed) std::memset(p, 0, size);
  data_ = static_cast<uint8_t*>(p);
  size_ = size;
  return kNoError;
}

// Maps whole pages and asks the kernel to fill them in now, so that first use need not wait for
// page faults. Anonymous pages start as zeros, which Take relies on.
uint32_t AlignedBuffer::AllocateResident(size_t size) {
  Release();
  if (size == 0) return kNoError;
  if (size > size_t(PTRDIFF_MAX) - kPageSize) return kNotEnoughMemory;
  const size_t length = (size + kPageSize - 1) / kPageSize * kPageSize;
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) return kNotEnoughMemory;
  data_ = static_cast<uint8_t*>(p);
  size_ = size;
  // The rounded length is kept beside the requested size because munmap needs it; a nonzero value
  // also marks the memory as mapped.
  mapped_ = length;
  return kNoError;
}

void AlignedBuffer::Release() {
  // Mapped memory and posix_memalign memory must each go back the way they came. An empty buffer
  // takes the other branch, where free accepts null.
  if (mapped_)
    ::munmap(data_, mapped_);
  else
    std::free(data_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

// ---- BufferPool ----

namespace {

struct KeptBuffers {
  std::mutex lock;
  std::vector<AlignedBuffer> buffers;
  size_t bytes = 0;
};

KeptBuffers& Kept() {
  static KeptBuffers* kept = new KeptBuffers();  // outlives every user
  return *kept;
}

}  // namespace

// Looks for the smallest kept buffer that fits and allocates only when there is none. The buffer
// handed out can be larger than asked for, so callers must not take its size() as the requested
// size.
uint32_t BufferPool::Take(size_t size, bool zeroed, AlignedBuffer* buffer) {
  if (!buffer) return kInvalidParameter;
  buffer->Release();
  if (size == 0) return kNoError;
  {
    KeptBuffers& kept = Kept();
    std::lock_guard<std::mutex> hold(kept.lock);
    size_t best = kept.buffers.size();
    for (size_t i = 0; i < kept.buffers.size(); ++i) {
      const size_t have = kept.buffers[i].size();
      // Accepts up to about twice the request, so small requests do not tie up large buffers: for
      // 100 bytes, 201 will do but 202 will not.
      if (have >= size && have / 2 <= size &&
          (best == kept.buffers.size() || have < kept.buffers[best].size()))
        best = i;
    }
    if (best < kept.buffers.size()) {
      *buffer = std::move(kept.buffers[best]);
      kept.buffers.erase(kept.buffers.begin() + std::ptrdiff_t(best));
      // The byte count must fall by the size of the buffer taken, not the size requested, to match
      // what Give added.
      kept.bytes -= buffer->size();
    }
  }
  if (buffer->empty())
    return zeroed ? buffer->AllocateResident(size) : buffer->Allocate(size, false);
  // A reused buffer still holds its last user's data. It is cleared to its full size, which may go
  // beyond the request.
  if (zeroed) std::memset(buffer->data(), 0, buffer->size());
  return kNoError;
}

// Either way the caller's buffer ends up empty: its memory moves into the pool, or is freed if the
// pool would pass kMostBytes.
void BufferPool::Give(AlignedBuffer* buffer) {
  if (!buffer || buffer->empty()) return;
  {
    KeptBuffers& kept = Kept();
    std::lock_guard<std::mutex> hold(kept.lock);
    if (kept.bytes + buffer->size() <= kMostBytes) {
      kept.bytes += buffer->size();
      kept.buffers.push_back(std::move(*buffer));
      return;
    }
  }
  buffer->Release();
}

size_t BufferPool::KeptBytes() {
  KeptBuffers& kept = Kept();
  std::lock_guard<std::mutex> hold(kept.lock);
  return kept.bytes;
}

void BufferPool::Clear() {
  // Declared outside the locked block, so the memory is freed after the lock is released and other
  // threads need not wait for it.
  std::vector<AlignedBuffer> gone;
  {
    KeptBuffers& kept = Kept();
    std::lock_guard<std::mutex> hold(kept.lock);
    gone.swap(kept.buffers);
    kept.bytes = 0;
  }
}

// ---- DirectIOFile ----

DirectIOFile::DirectIOFile(DirectIOFile&& other) noexcept
    : file_(std::move(other.file_)),
      cachedFd_(other.cachedFd_.exchange(-1)),
      direct_(other.direct_.exchange(false)),
      sectorSize_(other.sectorSize_),
      memoryAlignment_(other.memoryAlignment_),
      blockSize_(other.blockSize_),
      lastPath_(other.lastPath_.exchange(TransferPath::None)) {}

DirectIOFile& DirectIOFile::operator=(DirectIOFile&& other) noexcept {
  if (this != &other) {
    // Closes this object's own descriptors first; overwriting them would leak them.
    Close();
    file_ = std::move(other.file_);
    cachedFd_.store(other.cachedFd_.exchange(-1));
    direct_.store(other.direct_.exchange(false));
    sectorSize_ = other.sectorSize_;
    memoryAlignment_ = other.memoryAlignment_;
    blockSize_ = other.blockSize_;
    lastPath_.store(other.lastPath_.exchange(TransferPath::None));
  }
  return *this;
}

uint32_t DirectIOFile::Open(const std::string& path, uint32_t access, FileDisposition disposition) {
  Close();
  // Open first and switch to direct transfers afterwards: a file system that
  // refuses them then refuses only the switch, and a file that the open
  // created is not left behind by a failed open.
  if (uint32_t err = file_.Open(path, access, disposition)) return err;
  // An empty path with AT_EMPTY_PATH asks about the open descriptor itself, so a rename in the
  // meantime cannot bring in another file's answer.
  DirectAlignment a = AlignmentFromStatx(file_.Descriptor(), "", AT_EMPTY_PATH);
  sectorSize_ = a.sectorSize;
  memoryAlignment_ = a.memoryAlignment;
  // The sector size stands unless the file system names a larger or equal block that is a multiple
  // of it. With 4096-byte sectors, a reported 512 is passed over.
  blockSize_ = sectorSize_;
  struct stat st {};
  if (::fstat(file_.Descriptor(), &st) == 0 && st.st_blksize > 0 &&
      IsPowerOfTwo(uint32_t(st.st_blksize)) && uint32_t(st.st_blksize) <= kPageSize &&
      uint32_t(st.st_blksize) % sectorSize_ == 0)
    blockSize_ = uint32_t(st.st_blksize);
  bool direct = false;
  if (a.supported && !gRefuseDirect.load()) {
    int flags = ::fcntl(file_.Descriptor(), F_GETFL);
    // If either call fails, the file stays open in buffered mode and Open still succeeds.
    direct = flags >= 0 && ::fcntl(file_.Descriptor(), F_SETFL, flags | O_DIRECT) == 0;
  }
  direct_.store(direct);
  lastPath_.store(TransferPath::None);
  return kNoError;
}

uint32_t DirectIOFile::Close() {
  // The exchange hands the descriptor to one caller only, so a repeated Close cannot close it
  // twice.
  if (const int fd = cachedFd_.exchange(-1); fd >= 0) ::close(fd);
  direct_.store(false);
  lastPath_.store(TransferPath::None);
  return file_.Close();
}

// Applies in buffered mode too, so a request is judged the same way whichever mode the file is in.
bool DirectIOFile::IsAligned(uint64_t offset, size_t count, const void* buffer) const {
  return offset % sectorSize_ == 0 && count % sectorSize_ == 0 &&
         reinterpret_cast<uintptr_t>(buffer) % memoryAlignment_ == 0;
}

bool DirectIOFile::EnterBufferedMode() {
  // Transfers on other threads may have met the refusal too: the first one
  // switches, the others find it done.
  std::lock_guard<std::mutex> guard(switching_);
  if (!direct_.load()) return true;
  int flags = ::fcntl(file_.Descriptor(), F_GETFL);
  if (flags < 0 || ::fcntl(file_.Descriptor(), F_SETFL, flags & ~O_DIRECT) != 0) return false;
  direct_.store(false);
  return true;
}

uint32_t DirectIOFile::ReadAt(uint64_t offset, void* buffer, size_t count, size_t* done) {
  if (done) *done = 0;
  if (!IsOpen()) return kInvalidHandle;
  if (!buffer || !IsAligned(offset, count, buffer)) return kInvalidParameter;
  // Remembered from before the transfer, since another thread may switch the mode meanwhile; the
  // retry below depends on how this read began.
  const bool direct = direct_.load();
  lastPath_.store(direct ? TransferPath::Direct : TransferPath::Buffered);
  uint32_t err = file_.ReadAt(offset, buffer, count, done);
  // The kernel wanted a stricter alignment than it told us (an old kernel
  // on a large-sector disk): carry on without bypassing the cache.
  if (err == kInvalidParameter && direct && EnterBufferedMode()) {
    lastPath_.store(TransferPath::Buffered);
    err = file_.ReadAt(offset, buffer, count, done);
  }
  return err;
}

int DirectIOFile::CachedDescriptor() {
  if (const int fd = cachedFd_.load(); fd >= 0) return fd;
  std::lock_guard<std::mutex> guard(switching_);
  // Tested again under the lock, or two threads could both open the file and one descriptor would
  // be lost.
  if (cachedFd_.load() < 0 && file_.IsOpen()) {
    // The same file through another opening, without O_DIRECT.
    const std::string self = "/proc/self/fd/" + std::to_string(file_.Descriptor());
    // Opening through /proc gives separate status flags, where dup would share O_DIRECT. A failed
    // open stores -1, so the next call tries again.
    cachedFd_.store(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
  }
  return cachedFd_.load();
}

uint32_t DirectIOFile::ReadAtCachedFirst(uint64_t offset, void* buffer, size_t count,
                                         size_t* done) {
  if (done) *done = 0;
  if (!IsOpen()) return kInvalidHandle;
  if (!buffer || !IsAligned(offset, count, buffer)) return kInvalidParameter;
  // Only worthwhile in direct mode; a buffered ReadAt uses the cache anyway.
  if (direct_.load() && AllCached(file_.Descriptor(), offset, count)) {
    const int fd = CachedDescriptor();
    size_t got = 0;
    while (fd >= 0 && got < count) {
      const ssize_t n = ::pread(fd, static_cast<uint8_t*>(buffer) + got, count - got,
                                off_t(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
    // The whole span, or as far as the file goes; else read again directly.
    uint64_t size = 0;
    // A short read counts only if it ends exactly at the file's end: in a 10000-byte file, 4096
    // bytes at 8192 yield 1808, and 8192 + 1808 is 10000.
    if (fd >= 0 && (got == count || (file_.GetSize(&size) == 0 && offset + got == size))) {
      lastPath_.store(TransferPath::Buffered);
      if (done) *done = got;
      return kNoError;
    }
  }
  // Starts over from offset, so bytes from an incomplete cached read are read again.
  return ReadAt(offset, buffer, count, done);
}

uint32_t DirectIOFile::WriteAt(uint64_t offset, const void* buffer, size_t count, size_t* done) {
  if (done) *done = 0;
  if (!IsOpen()) return kInvalidHandle;
  if (!buffer || !IsAligned(offset, count, buffer)) return kInvalidParameter;
  const bool direct = direct_.load();
  lastPath_.store(direct ? TransferPath::Direct : TransferPath::Buffered);
  size_t put = 0;
  uint32_t err = file_.WriteAt(offset, buffer, count, &put);
  // Retries only if nothing was written, as the second call starts again at the first byte.
  if (err == kInvalidParameter && direct && put == 0 && EnterBufferedMode()) {
    lastPath_.store(TransferPath::Buffered);
    err = file_.WriteAt(offset, buffer, count, &put);
  }
  if (done) *done = put;
  return err;
}

}  // namespace sys
