// The toolkit's handlers for the container library. Files are buffered
// streams of our own over file descriptors, with 6000-byte buffers; a file
// opened only for reading gets a second read handle for the TOC region so
// reading the TOC does not evict the value data buffered in the first. Each
// handle keeps its own position and reads and writes at it, so the library's
// many seeks cost nothing, and most values (a few bytes) move straight
// through the buffer. A container's streams are its own and used by one
// thread at a time.
//
// A write that fails, wherever it happens (a buffer written out on the way
// to a read or a write elsewhere, or at the flush), fails the stream: it
// writes nothing more and refuses to commit.
//
// A container's file saved by the toolkit is written beside the named one
// (for an update, a copy of it) and renamed over it only when the library
// commits a complete close, so a crash, a full disk or an abandoned save
// leaves the named file as it was.
#include "storage/toolkit/ContainerHandlers.h"

#include "storage/toolkit/SavedFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define MQ_HANDLERS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MQ_HANDLERS_ASAN 1
#endif
#endif
#ifdef MQ_HANDLERS_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

using Rec = omfsStreamRefCon;
using Handle = omfsStreamRefCon::Handle;

constexpr uint64_t k32Bit = 0x100000000ull;
constexpr size_t kStreamPatchLimit = 512;

omfsWriteFaultHook gWriteFault = nullptr;
size_t gWriteWindow = kStreamBufferSize;  // bytes of the buffer writes gather in

void HandlerError(Rec* r, const char* messageTemplate, const char* insert0,
                  const char* insert1 = nullptr) {
  const char* inserts[2] = {insert0, insert1};
  ReportHandlerError(r ? r->session : nullptr, messageTemplate, inserts, insert1 ? 2 : 1);
}

// A failed write, flush or seek fails the stream for good: the bytes on the
// file are no longer the ones the library meant, so nothing more is written
// and the commit is refused.
void MarkFailed(Rec* r, int error) {
  if (!r->failed) r->failedError = error ? error : EIO;
  r->failed = 1;
}

// Every write the package makes to a file asks this first.
bool FaultInjected() {
  if (!gWriteFault) return false;
  int error = gWriteFault();
  if (error) errno = error;
  return error != 0;
}

ssize_t WriteSome(int fd, const void* bytes, size_t count, int64_t offset) {
  if (FaultInjected()) return -1;
  return offset < 0 ? ::write(fd, bytes, count) : ::pwrite(fd, bytes, count, offset);
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count, int64_t offset) {
  while (count > 0) {
    ssize_t n = WriteSome(fd, bytes, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
    if (offset >= 0) offset += n;
  }
  return true;
}

// Reads up to `count` bytes at `offset`; fewer only at the end of the file
// or on an error.
size_t ReadAll(int fd, uint8_t* bytes, size_t count, int64_t offset) {
  size_t got = 0;
  while (got < count) {
    ssize_t n = ::pread(fd, bytes + got, count - got, offset + static_cast<int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// Writes the handle's pending bytes to the file.
bool FlushHandle(Rec* r, Handle& h) {
  if (h.dirtyEnd <= h.dirtyBegin) return !r->failed;
  uint32_t begin = h.dirtyBegin, end = h.dirtyEnd;
  h.dirtyBegin = h.dirtyEnd = 0;
  if (r->failed) return false;
  if (!WriteAll(h.fd, h.buffer + begin, end - begin, h.windowStart + begin)) {
    MarkFailed(r, errno);
    return false;
  }
  return true;
}

void CloseHandle(Handle& h) {
  if (h.fd >= 0) ::close(h.fd);
  h = Handle{};
}

int64_t MeasureSize(Rec* r) {
  if (r->size < 0 && r->main.fd >= 0) {
    struct stat st {};
    if (::fstat(r->main.fd, &st) == 0) {
      int64_t bufferEnd = r->main.windowStart + r->main.windowLength;
      r->size = st.st_size > bufferEnd ? st.st_size : bufferEnd;
    }
  }
  return r->size;
}

// ---- the file beside: saves that survive a crash ----

// The mode new files get: what open would give them under the process's umask.
mode_t NewFileMode() {
  mode_t umaskBits = 022;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, status))
      if (std::strncmp(line, "Umask:", 6) == 0) {
        umaskBits = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        break;
      }
    std::fclose(status);
  }
  return 0666 & ~umaskBits;
}

bool CopyFileBytes(int from, int to) {
  for (;;) {
    if (FaultInjected()) return false;
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno != ENOSYS && errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;  // this file system cannot: copy through a buffer
  }
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(to, buffer, static_cast<size_t>(n), -1)) return false;
  }
}

void DiscardBeside(Rec* r) {
  if (r->besideName) ::unlink(r->besideName);
  std::free(r->besideName);
  std::free(r->targetName);
  r->besideName = r->targetName = nullptr;
}

// Opens a new file beside the one the save replaces (the named file, or the
// file a link of that name names), in the same folder so a rename can
// replace it; for an update it starts as a copy of that file.
int OpenBeside(Rec* r, bool copyNamed) {
  const std::string target = omtk::SaveTarget(r->name);
  if (int refused = omtk::RefuseReplacing(target)) {
    errno = refused;
    return -1;
  }
  // An update needs the file it copies before anything is made beside it.
  int from = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0 && copyNamed) return -1;
  omtk::RemoveStaleSaves(target);
  std::string beside;
  int fd = omtk::CreateSaveFile(target, &beside);
  bool ok = fd >= 0;
  if (ok) {
    r->besideName = ::strdup(beside.c_str());
    r->targetName = ::strdup(target.c_str());
    ok = r->besideName && r->targetName;
    if (!ok) ::unlink(beside.c_str());
  }
  struct stat named {};
  if (ok && from >= 0 && ::fstat(from, &named) == 0)
    ok = omtk::TakeModeAndOwner(fd, named);
  else if (ok)
    ok = !copyNamed && ::fchmod(fd, NewFileMode()) == 0;
  if (ok && copyNamed) ok = CopyFileBytes(from, fd);
  int error = errno;
  if (from >= 0) ::close(from);
  if (!ok) {
    if (fd >= 0) ::close(fd);
    DiscardBeside(r);
    errno = error;
    return -1;
  }
  return fd;
}

// ---- stream handlers ----

CMRefCon OpenStream(CMRefCon attributes, const char* mode) {
  auto* r = static_cast<Rec*>(attributes);
  if (!r || !mode) return nullptr;
  bool reading = std::strcmp(mode, "rb") == 0;
  bool updating = std::strcmp(mode, "rb+") == 0;
  bool creating = std::strcmp(mode, "wb+") == 0;
  int fd = -1;
  if (!reading && !updating && !creating) {
    errno = EINVAL;
  } else if (r->replaceOnCommit && !reading && !r->besideName) {
    fd = OpenBeside(r, updating);
  } else {
    // What saves of this file killed on the way left beside it goes.
    if (r->replaceOnCommit) omtk::RemoveStaleSaves(omtk::SaveTarget(r->name));
    fd = ::open(r->name,
                (reading ? O_RDONLY : O_RDWR) | (creating ? O_CREAT | O_TRUNC : 0) | O_CLOEXEC,
                0666);
  }
  if (fd < 0) {
    r->openError = errno;
    HandlerError(r, "Cannot open \"^0\"!\n    ^1", r->name, std::strerror(errno));
    return nullptr;
  }
  r->failed = 0;
  r->failedError = 0;
  r->openError = 0;
  CloseHandle(r->main);
  CloseHandle(r->toc);
  r->main.fd = fd;
  if (reading) r->toc.fd = ::open(r->name, O_RDONLY | O_CLOEXEC);
  r->endKnown = r->seekKnown = 0;
  r->size = -1;
  return r;
}

void CloseStream(CMRefCon refCon) { omfsCloseRefCon(static_cast<Rec*>(refCon)); }

int CommitStream(CMRefCon refCon) {
  auto* r = static_cast<Rec*>(refCon);
  if (!r->besideName) return 0;  // written in place
  bool flushed = r->main.fd >= 0 && FlushHandle(r, r->main);
  if (!flushed || r->failed || ::fsync(r->main.fd) != 0 ||
      std::rename(r->besideName, r->targetName) != 0) {
    HandlerError(r, "Cannot save \"^0\"!\n    ^1", r->name,
                 std::strerror(r->failed ? r->failedError : errno));
    return -1;
  }
  std::free(r->besideName);
  r->besideName = nullptr;
  // The rename itself lasts once the folder is on disk.
  std::string folder(r->targetName);
  std::free(r->targetName);
  r->targetName = nullptr;
  size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

int FlushStream(CMRefCon refCon) {
  auto* r = static_cast<Rec*>(refCon);
  bool ok = r->main.fd >= 0 && FlushHandle(r, r->main);
  r->endKnown = r->seekKnown = 0;
  return ok ? 0 : -1;
}

// Any other seek, kept out of line so the common one stays cheap.
[[gnu::noinline]] int SetPosAnywhere(Rec* r, CMSize position, int origin) {
  r->tocRegion = r->labelRead && position >= r->tocOffset ? 1 : 0;
  bool useToc = r->tocRegion && r->toc.fd >= 0 && origin == 0;
  Handle& h = useToc ? r->toc : r->main;
  int64_t target = static_cast<int64_t>(position);
  if (origin == 1)
    target = h.position + static_cast<int64_t>(position);
  else if (origin == 2)
    target = MeasureSize(r) + static_cast<int64_t>(position);
  r->seekKnown = 1;
  r->origin = static_cast<uint8_t>(origin);
  r->seekOffset = position;
  if (h.fd < 0 || target < 0 || (origin == 2 && r->size < 0)) {
    MarkFailed(r, EINVAL);
    return -1;
  }
  h.position = target;
  h.atEnd = 0;
  return r->failed ? -1 : 0;
}

int SetPosStream(CMRefCon refCon, CMSize position, int origin) {
  auto* r = static_cast<Rec*>(refCon);
  // The commonest seek, reading values one after another: to where the main
  // handle already stands, short of the TOC.
  if (origin == 0 && static_cast<int64_t>(position) == r->main.position && !r->failed &&
      !(r->labelRead && position >= r->tocOffset)) {
    r->tocRegion = 0;
    r->seekKnown = 1;
    r->origin = 0;
    r->seekOffset = position;
    return 0;
  }
  return SetPosAnywhere(r, position, origin);
}

CMSize GetPosStream(CMRefCon refCon) {
  return static_cast<CMSize>(static_cast<Rec*>(refCon)->main.position);
}

// A read the window does not hold: pending bytes go to the file first, then
// the window moves to the read (a read as big as the buffer bypasses it).
[[gnu::noinline]] size_t ReadPastWindow(Rec* r, Handle& h, uint8_t* out, size_t want) {
  if (h.dirtyEnd > h.dirtyBegin && !FlushHandle(r, h)) return 0;
  size_t got = 0;
  if (want >= kStreamBufferSize) {
    got = ReadAll(h.fd, out, want, h.position);
    h.windowStart = h.position + static_cast<int64_t>(got);
    h.windowLength = 0;
  } else {
    h.windowStart = h.position;
    h.windowLength = static_cast<uint32_t>(ReadAll(h.fd, h.buffer, kStreamBufferSize, h.position));
    got = want < h.windowLength ? want : h.windowLength;
    std::memcpy(out, h.buffer, got);
  }
  if (got < want) h.atEnd = 1;
  h.position += static_cast<int64_t>(got);
  return got;
}

CMSize ReadStream(CMRefCon refCon, void* buffer, CMSize elementSize, CMSize count) {
  auto* r = static_cast<Rec*>(refCon);
  bool useToc = r->tocRegion && r->toc.fd >= 0 && r->origin == 0;
  Handle& h = useToc ? r->toc : r->main;
  r->seekKnown = 0;
  if (h.fd < 0 || !buffer || elementSize == 0) return 0;
  size_t want = static_cast<size_t>(elementSize * count);
  int64_t offset = h.position - h.windowStart;
  if (offset >= 0 && static_cast<uint64_t>(offset) + want <= h.windowLength) {
    std::memcpy(buffer, h.buffer + offset, want);
    h.position += static_cast<int64_t>(want);
    return count;
  }
  return ReadPastWindow(r, h, static_cast<uint8_t*>(buffer), want) / elementSize;
}

// A write the window cannot take: pending bytes go to the file first, then
// the window starts at the write (a write as big as the buffer bypasses it).
[[gnu::noinline]] bool WritePastWindow(Rec* r, Handle& h, const uint8_t* in, size_t bytes) {
  // A few bytes before the window (a count at the head of an array being
  // written in pieces, patched as each piece comes) go to the file at once,
  // and the window stays: the writing goes on at its end. Bytes written one
  // after another there start a window of their own.
  if (bytes < kStreamPatchLimit && h.position + static_cast<int64_t>(bytes) <= h.windowStart &&
      h.position != h.patchEnd) {
    h.patchEnd = h.position + static_cast<int64_t>(bytes);
    if (WriteAll(h.fd, in, bytes, h.position)) return true;
    MarkFailed(r, errno);
    return false;
  }
  if (!FlushHandle(r, h)) return false;
  if (bytes >= gWriteWindow) {
    h.windowStart = h.position + static_cast<int64_t>(bytes);
    h.windowLength = 0;
    if (WriteAll(h.fd, in, bytes, h.position)) return true;
    MarkFailed(r, errno);
    return false;
  }
  h.windowStart = h.position;
  h.windowLength = static_cast<uint32_t>(bytes);
  h.dirtyBegin = 0;
  h.dirtyEnd = static_cast<uint32_t>(bytes);
  std::memcpy(h.buffer, in, bytes);
  return true;
}

CMSize WriteStream(CMRefCon refCon, const void* buffer, CMSize elementSize, CMSize count) {
  auto* r = static_cast<Rec*>(refCon);
  if (count == 0 || elementSize == 0) return 0;
  Handle& h = r->main;
  if (h.fd < 0 || !buffer || r->failed) return 0;
  size_t bytes = static_cast<size_t>(elementSize * count);
  int64_t offset = h.position - h.windowStart;
  if (offset >= 0 && offset <= h.windowLength &&
      static_cast<uint64_t>(offset) + bytes <= gWriteWindow) {
    auto begin = static_cast<uint32_t>(offset);
    auto end = static_cast<uint32_t>(offset + static_cast<int64_t>(bytes));
    std::memcpy(h.buffer + begin, buffer, bytes);
    if (h.dirtyEnd <= h.dirtyBegin) {
      h.dirtyBegin = begin;
      h.dirtyEnd = end;
    } else {
      if (begin < h.dirtyBegin) h.dirtyBegin = begin;
      if (end > h.dirtyEnd) h.dirtyEnd = end;
    }
    if (end > h.windowLength) h.windowLength = end;
  } else if (!WritePastWindow(r, h, static_cast<const uint8_t*>(buffer), bytes)) {
    r->endKnown = r->seekKnown = 0;
    return 0;
  }
  h.position += static_cast<int64_t>(bytes);
  if (r->size >= 0 && h.position > r->size) r->size = h.position;
  r->endKnown = r->seekKnown = 0;
  return count;
}

int EofStream(CMRefCon refCon) { return static_cast<Rec*>(refCon)->main.atEnd; }

CMSize SizeStream(CMRefCon refCon) {
  auto* r = static_cast<Rec*>(refCon);
  int64_t size = MeasureSize(r);
  if (size < 0) return 0;
  r->main.position = size;
  r->main.atEnd = 0;
  r->endKnown = r->seekKnown = 1;
  r->origin = 2;
  r->seekOffset = 0;
  return static_cast<CMSize>(size);
}

const char* ReturnContainerName(CMRefCon refCon) {
  return refCon ? static_cast<Rec*>(refCon)->name : nullptr;
}

CMType TargetContainerType(CMRefCon refCon) {
  auto* r = static_cast<Rec*>(refCon);
  return r && r->targetType ? r->targetType(refCon) : nullptr;
}

// ---- session handlers ----

struct BlockHeader {
  uint64_t total = 0;    // the caller's size plus this header
  void* link = nullptr;  // the owning pool while in use, the next free block on a free list
};
static_assert(sizeof(BlockHeader) == kPoolBlockHeaderSize);

struct PoolChunk {
  PoolChunk* next = nullptr;
  size_t used = 0;
  size_t remaining = 0;
  size_t pad = 0;  // keeps the space 16-byte aligned
};

struct SmallBlockPool {
  BlockHeader* freeLists[kPoolBlockLimit] = {};
  PoolChunk* chunks = nullptr;
};

// Memory of closed containers waits here for the next container: pool
// chunks, and large blocks (the library carves its TOC records from those).
// A project holds hundreds of thousands of records; handing their memory back
// to the system at every close and faulting it in again at the next open
// costs more than everything else the container does. Blocks are kept by
// exact size, so a block is only ever reused for a request of its size.
struct KeptBlocks {
  struct Bucket {
    size_t size = 0;
    void* first = nullptr;  // linked through each block's first word
  };
  std::mutex lock;
  Bucket buckets[kKeptBlockSizes];
  size_t bytes = 0;
};

KeptBlocks& Kept() {
  static KeptBlocks* kept = new KeptBlocks();  // lives as long as the process
  return *kept;
}

// A kept block is out of use: under the address sanitizer all of it but its
// link stays poisoned, so a container's records used after its close are
// still caught.
void Poison(void* block, size_t size) {
#ifdef MQ_HANDLERS_ASAN
  ASAN_POISON_MEMORY_REGION(static_cast<uint8_t*>(block) + sizeof(void*), size - sizeof(void*));
#else
  (void)block;
  (void)size;
#endif
}

void Unpoison(void* block, size_t size) {
#ifdef MQ_HANDLERS_ASAN
  ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
  (void)block;
  (void)size;
#endif
}

void* TakeBlock(size_t size) {
  {
    KeptBlocks& kept = Kept();
    std::lock_guard<std::mutex> hold(kept.lock);
    for (KeptBlocks::Bucket& b : kept.buckets)
      if (b.size == size && b.first) {
        void* block = b.first;
        std::memcpy(&b.first, block, sizeof(void*));
        kept.bytes -= size;
        Unpoison(block, size);
        return block;
      }
  }
  return std::malloc(size);
}

void KeepBlock(void* block, size_t size) {
  {
    KeptBlocks& kept = Kept();
    std::lock_guard<std::mutex> hold(kept.lock);
    if (kept.bytes + size <= kKeptBytesLimit) {
      KeptBlocks::Bucket* bucket = nullptr;
      for (KeptBlocks::Bucket& b : kept.buckets)
        if (b.size == size) {
          bucket = &b;
          break;
        }
      if (!bucket)  // an empty bucket takes the new size
        for (KeptBlocks::Bucket& b : kept.buckets)
          if (!b.first) {
            bucket = &b;
            break;
          }
      if (bucket) {
        bucket->size = size;
        std::memcpy(block, &bucket->first, sizeof(void*));
        bucket->first = block;
        kept.bytes += size;
        Poison(block, size);
        return;
      }
    }
  }
  std::free(block);
}

constexpr size_t kChunkBlockSize = sizeof(PoolChunk) + kPoolChunkSize;

// Heap blocks of these sizes are kept; their size is rounded up to whole
// pages so that requests of nearly the same size share them. Rare big blocks
// (a TOC buffer a label asks for, say) go back to the system.
size_t KeptSize(size_t total) {
  if (total < kKeptBlockMinimum || total > kKeptBlockMaximum) return 0;
  return (total + 4095) & ~size_t{4095};
}

void* AllocMemory(CMContainer container, size_t size) {
  size_t total = size + kPoolBlockHeaderSize;
  if (container && total < kPoolBlockLimit) {
    void** slot = CMGetContainerPoolSlot(container);
    auto* pool = static_cast<SmallBlockPool*>(*slot);
    if (!pool) {
      void* block = std::calloc(1, sizeof(SmallBlockPool));
      if (!block) return nullptr;
      pool = new (block) SmallBlockPool();
      *slot = pool;
    }
    BlockHeader* header = pool->freeLists[total];
    if (header) {
      pool->freeLists[total] = static_cast<BlockHeader*>(header->link);
    } else {
      size_t rounded = (total + 7) & ~size_t{7};
      PoolChunk* chunk = pool->chunks;
      if (!chunk || chunk->remaining < rounded) {
        void* block = TakeBlock(kChunkBlockSize);
        if (!block) return nullptr;
        chunk = new (block) PoolChunk();
        chunk->remaining = kPoolChunkSize;
        chunk->next = pool->chunks;
        pool->chunks = chunk;
      }
      auto* space = reinterpret_cast<uint8_t*>(chunk + 1);
      header = reinterpret_cast<BlockHeader*>(space + chunk->used);
      chunk->used += rounded;
      chunk->remaining -= rounded;
    }
    header->total = total;
    header->link = pool;
    return header + 1;
  }
  size_t kept = KeptSize(total);
  void* block = kept ? TakeBlock(kept) : std::malloc(total);
  if (!block) return nullptr;
  auto* header = new (block) BlockHeader();
  header->total = total;
  return header + 1;
}

void FreeMemory(CMContainer container, void* block) {
  if (!block) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  if (!header->link) {
    if (size_t kept = KeptSize(header->total))
      KeepBlock(header, kept);
    else
      std::free(header);
    return;
  }
  // A pooled block goes back on its pool's free list; one that belongs to
  // another pool stays until that pool goes.
  void** slot = container ? CMGetContainerPoolSlot(container) : nullptr;
  auto* pool = slot ? static_cast<SmallBlockPool*>(*slot) : nullptr;
  if (pool && header->link == pool && header->total < kPoolBlockLimit) {
    header->link = pool->freeLists[header->total];
    pool->freeLists[header->total] = header;
  }
}

void FreeCtrMemory(CMContainer container) {
  void** slot = CMGetContainerPoolSlot(container);
  auto* pool = slot ? static_cast<SmallBlockPool*>(*slot) : nullptr;
  if (!pool) return;
  while (PoolChunk* chunk = pool->chunks) {
    pool->chunks = chunk->next;
    chunk->~PoolChunk();
    KeepBlock(chunk, kChunkBlockSize);
  }
  pool->~SmallBlockPool();
  std::free(pool);
  *slot = nullptr;
}

void ReportError(CMSession session, CMContainer container, int32_t errorNumber,
                 const char* const* inserts, int32_t insertCount) {
  if (!session && container) session = CMGetSession(container);
  if (!session) return;
  auto* host = static_cast<ContainerSessionHost*>(CMGetSessionRefCon(session));
  if (!host) return;
  char message[257];
  CMGetErrorString(message, 256, errorNumber, inserts, insertCount);
  ContainerErrorState* state = &host->ContainerError();
  if (container)
    if (ContainerFileHost* file = host->FileOfContainer(container)) state = &file->ContainerError();
  state->number = errorNumber;
  state->flag = true;
  state->text = message;
}

template <class F>
CMHandlerAddr Address(F f) {
  return reinterpret_cast<CMHandlerAddr>(f);
}

// Byte-order conversion of one field; writing is the exact inverse of reading.
// Called for every field of every TOC entry, so the common sizes are copied
// as whole words.
void Convert(const Rec* r, const void* in, void* out, int size) {
  switch (size) {
    case 1:
      std::memcpy(out, in, 1);
      return;
    case 2: {
      uint16_t v;
      std::memcpy(&v, in, 2);
      if (r->swap) v = __builtin_bswap16(v);
      std::memcpy(out, &v, 2);
      return;
    }
    case 4: {
      uint32_t v;
      std::memcpy(&v, in, 4);
      if (r->swap) v = __builtin_bswap32(v);
      std::memcpy(out, &v, 4);
      return;
    }
    case 8: {
      uint64_t v;
      std::memcpy(&v, in, 8);
      if (r->swap) v = __builtin_bswap64(v);
      std::memcpy(out, &v, 8);
      return;
    }
    default:
      // Other sizes pass through only in the machine's order.
      if (!r->swap && size > 0) std::memmove(out, in, static_cast<size_t>(size));
      return;
  }
}

}  // namespace

extern "C" {

CMHandlerAddr omfsSessionMetaHandler(CMContainer, const char* operationType) {
  if (!operationType) return nullptr;
  if (std::strcmp(operationType, CMErrorOpType) == 0) return Address(ReportError);
  if (std::strcmp(operationType, CMAllocOpType) == 0) return Address(AllocMemory);
  if (std::strcmp(operationType, CMFreeOpType) == 0) return Address(FreeMemory);
  if (std::strcmp(operationType, CMFreeCtrMemoryOpType) == 0) return Address(FreeCtrMemory);
  return nullptr;
}

// The container library calls its handlers through types that take the
// untyped CMRefCon; calling a function of another type through such a pointer
// is undefined, so the table holds these exact-typed forwarders.
static void ReadLabelHandler(CMRefCon r, uint8_t magic[8], uint16_t* flags, uint16_t* bufferSize,
                             uint16_t* major, uint16_t* minor, CMSize* tocOffset, CMSize* tocSize) {
  omfsReadContainerLabel(static_cast<omfsStreamRefCon*>(r), magic, flags, bufferSize, major, minor,
                         tocOffset, tocSize);
}
static void WriteLabelHandler(CMRefCon r, const uint8_t magic[8], uint16_t flags,
                              uint16_t bufferSize, uint16_t major, uint16_t minor, CMSize tocOffset,
                              CMSize tocSize) {
  omfsWriteContainerLabel(static_cast<omfsStreamRefCon*>(r), magic, flags, bufferSize, major, minor,
                          tocOffset, tocSize);
}
static void ExtractDataHandler(CMRefCon r, const void* containerBytes, int size, void* value) {
  omfsExtractData(static_cast<omfsStreamRefCon*>(r), containerBytes, size, value);
}
static void FormatDataHandler(CMRefCon r, void* containerBytes, int size, const void* value) {
  omfsFormatData(static_cast<omfsStreamRefCon*>(r), containerBytes, size, value);
}
static_assert(std::is_same_v<decltype(&ReadLabelHandler), CMReadLabelHandler>);
static_assert(std::is_same_v<decltype(&CommitStream), CMCommitStreamHandler>);
static_assert(std::is_same_v<decltype(&WriteLabelHandler), CMWriteLabelHandler>);
static_assert(std::is_same_v<decltype(&ExtractDataHandler), CMExtractDataHandler>);
static_assert(std::is_same_v<decltype(&FormatDataHandler), CMFormatDataHandler>);

CMHandlerAddr omfsContainerMetaHandler(CMContainer, const char* operationType) {
  struct Entry {
    const char* name;
    CMHandlerAddr handler;
  };
  static const Entry kHandlers[] = {
      {CMOpenOpType, Address(OpenStream)},
      {CMCloseOpType, Address(CloseStream)},
      {CMFlushOpType, Address(FlushStream)},
      {CMSeekOpType, Address(SetPosStream)},
      {CMTellOpType, Address(GetPosStream)},
      {CMReadOpType, Address(ReadStream)},
      {CMWriteOpType, Address(WriteStream)},
      {CMEofOpType, Address(EofStream)},
      {CMSizeOpType, Address(SizeStream)},
      {CMReadLblOpType, Address(ReadLabelHandler)},
      {CMWriteLblOpType, Address(WriteLabelHandler)},
      {CMContainerOpName, Address(ReturnContainerName)},
      {CMTargetTypeOpType, Address(TargetContainerType)},
      {CMExtractOpType, Address(ExtractDataHandler)},
      {CMFormatOpType, Address(FormatDataHandler)},
      {CMCommitOpType, Address(CommitStream)},
  };
  if (!operationType) return nullptr;
  for (const Entry& e : kHandlers)
    if (std::strcmp(operationType, e.name) == 0) return e.handler;
  return nullptr;
}

omfsStreamRefCon* omfsCreateRefCon(CMSession session, const char* fileName,
                                   omfsTargetTypeFunction targetType, ContainerFileHost* file) {
  const char* name = fileName ? fileName : "";
  size_t length = std::strlen(name);
  void* block = SessionAllocate(nullptr, sizeof(Rec) + length + 1, session);
  if (!block) {
    const char* insert = name;
    ReportHandlerError(session, "Allocation of \"refCon\" failed for container \"^0\"!", &insert,
                       1);
    return nullptr;
  }
  auto* r = new (block) Rec();
  r->name = reinterpret_cast<char*>(r + 1);
  std::memcpy(r->name, name, length + 1);
  r->session = session;
  r->targetType = targetType;
  r->file = file;
  // New files are written in the machine's order from the first field on;
  // reading an existing label decides the order of that file.
  r->swap = 0;
  return r;
}

void omfsReleasePoolMemory(void) {
  KeptBlocks& kept = Kept();
  std::lock_guard<std::mutex> hold(kept.lock);
  for (KeptBlocks::Bucket& b : kept.buckets) {
    while (void* block = b.first) {
      std::memcpy(&b.first, block, sizeof(void*));
      Unpoison(block, b.size);
      std::free(block);
    }
    b.size = 0;
  }
  kept.bytes = 0;
}

size_t omfsPoolMemoryKept(void) {
  KeptBlocks& kept = Kept();
  std::lock_guard<std::mutex> hold(kept.lock);
  return kept.bytes;
}

void omfsSetWriteFaultHookForTests(omfsWriteFaultHook hook) { gWriteFault = hook; }

void omfsSetStreamWindowForTests(size_t bytes) {
  gWriteWindow = bytes == 0 || bytes > kStreamBufferSize ? kStreamBufferSize : bytes;
}

void omfsCloseRefCon(omfsStreamRefCon* r) {
  if (!r) return;
  if (!r->besideName && r->main.fd >= 0) FlushHandle(r, r->main);  // a file written in place
  CloseHandle(r->main);
  CloseHandle(r->toc);
  DiscardBeside(r);  // never committed: the named file stays as it was
  CMSession session = r->session;
  r->~Rec();
  SessionFree(nullptr, r, session);
}

void omfsReadContainerLabel(omfsStreamRefCon* r, uint8_t magic[8], uint16_t* flags,
                            uint16_t* bufferSize, uint16_t* major, uint16_t* minor,
                            CMSize* tocOffset, CMSize* tocSize) {
  uint8_t label[24];
  CMSize size = SizeStream(r);
  if (size < 24 || SetPosStream(r, size - 24, 0) != 0 || ReadStream(r, label, 1, 24) != 24) {
    HandlerError(r, "Incorrect byte length read while reading label from container \"^0\"!",
                 r->name);
    return;
  }
  // The label alone decides the byte order: version 1 is always the
  // machine's order; otherwise either byte of the flags being odd says so.
  unsigned majorBE = (static_cast<unsigned>(label[12]) << 8) | label[13];
  if (majorBE == 1 || majorBE == 256 || majorBE == 257)
    r->swap = 0;
  else
    r->swap = ((label[8] | label[9]) & 1) ? 0 : 1;
  std::memcpy(magic, label, 8);
  omfsExtractData(r, label + 8, 2, flags);
  omfsExtractData(r, label + 10, 2, bufferSize);
  omfsExtractData(r, label + 12, 2, major);
  omfsExtractData(r, label + 14, 2, minor);
  uint64_t offset = 0, length = 0;
  if (*major == 1 && *minor == 1) {
    uint8_t extended[24];
    if (size < 48 || SetPosStream(r, size - 48, 0) != 0 || ReadStream(r, extended, 1, 24) != 24) {
      HandlerError(r, "Incorrect byte length on extra label from container \"^0\"!", r->name);
      return;
    }
    static const uint8_t kExtendedMagic[8] = {0xA5, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7};
    if (std::memcmp(extended, kExtendedMagic, 8) != 0) {
      HandlerError(r, "Incorrect extended magic byte sequence!", nullptr);
      return;
    }
    omfsExtractData(r, extended + 8, 8, &offset);
    omfsExtractData(r, extended + 16, 8, &length);
  } else {
    uint32_t o = 0, l = 0;
    omfsExtractData(r, label + 16, 4, &o);
    omfsExtractData(r, label + 20, 4, &l);
    offset = o;
    length = l;
  }
  *tocOffset = offset;
  *tocSize = length;
  uint32_t tocLow = static_cast<uint32_t>(length);
  if (*bufferSize == 0 || static_cast<uint64_t>(*bufferSize) * 1024 > tocLow) {
    uint64_t units = tocLow / 1024 + 1;
    *bufferSize = static_cast<uint16_t>(units > 0xFFFF ? 0xFFFF : units);
  }
  r->tocOffset = offset;
  r->labelRead = 1;
}

void omfsWriteContainerLabel(omfsStreamRefCon* r, const uint8_t magic[8], uint16_t flags,
                             uint16_t bufferSize, uint16_t major, uint16_t minor, CMSize tocOffset,
                             CMSize tocSize) {
  int revision = r->file ? r->file->FormatRevision() : 1;
  if (revision != 0) {
    // The byte-order bits say how the TOC was written: set for the machine's
    // (little-endian) order, clear for a big-endian container being updated.
    if (r->swap)
      flags &= static_cast<uint16_t>(~0x0101);
    else
      flags |= 0x0101;
  } else {
    r->swap = 0;
  }
  bool extended = tocOffset + tocSize >= k32Bit;
  if (extended) {
    minor = 1;
    uint8_t ext[24];
    static const uint8_t kExtendedMagic[8] = {0xA5, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7};
    std::memcpy(ext, kExtendedMagic, 8);
    omfsFormatData(r, ext + 8, 8, &tocOffset);
    omfsFormatData(r, ext + 16, 8, &tocSize);
    CMSize end = SizeStream(r);
    if (SetPosStream(r, end, 0) != 0 || WriteStream(r, ext, 1, 24) != 24) {
      HandlerError(r, "Incorrect byte length written on EXTRA label to container \"^0\"!", r->name);
      return;
    }
  }
  uint8_t label[24];
  std::memcpy(label, magic, 8);
  omfsFormatData(r, label + 8, 2, &flags);
  omfsFormatData(r, label + 10, 2, &bufferSize);
  omfsFormatData(r, label + 12, 2, &major);
  omfsFormatData(r, label + 14, 2, &minor);
  uint32_t offset32 = extended ? 0 : static_cast<uint32_t>(tocOffset);
  uint32_t size32 = extended ? 0 : static_cast<uint32_t>(tocSize);
  omfsFormatData(r, label + 16, 4, &offset32);
  omfsFormatData(r, label + 20, 4, &size32);
  CMSize end = SizeStream(r);
  if (SetPosStream(r, end, 0) != 0 || WriteStream(r, label, 1, 24) != 24)
    HandlerError(r, "Incorrect byte length written while writing label to container \"^0\"!",
                 r->name);
}

void omfsExtractData(omfsStreamRefCon* r, const void* containerBytes, int size, void* value) {
  if (r && containerBytes && value) Convert(r, containerBytes, value, size);
}

void omfsFormatData(omfsStreamRefCon* r, void* containerBytes, int size, const void* value) {
  if (r && containerBytes && value) Convert(r, value, containerBytes, size);
}

}  // extern "C"
