#include "model/ObjectMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define MQ_OBJECTS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MQ_OBJECTS_FROM_HEAP 1
#endif
#endif

#if defined(__linux__) && !defined(MQ_OBJECTS_FROM_HEAP)
#include <sys/mman.h>
#define MQ_OBJECTS_LARGE_PAGES 1
#endif

namespace model {

#ifdef MQ_OBJECTS_FROM_HEAP

void* NewObjectMemory(std::size_t size) { return ::operator new(size); }
void DeleteObjectMemory(void* block, std::size_t) noexcept { ::operator delete(block); }

#else

namespace {

constexpr std::size_t kStep = 16;            // sizes in steps of this, aligned to it
constexpr std::size_t kLargestPooled = 2048;  // bigger objects come from the heap
constexpr std::size_t kFirstBlock = std::size_t{256} << 10;
constexpr std::size_t kLargePage = std::size_t{2} << 20;
// One large page a block: the blocks are made resident whole, so the last
// one's unused part is at most a page.
constexpr std::size_t kLargeBlock = kLargePage;

struct Pool {
  std::mutex lock;
  void* freeLists[kLargestPooled / kStep + 1] = {};
  std::uint8_t* next = nullptr;  // the newest block's unused space
  std::size_t left = 0;
  std::size_t blocks = 0;
};

Pool& ThePool() {
  static Pool* pool = new Pool();  // lives as long as the process, as do its blocks
  return *pool;
}

// A new block for the pool: the first small, the others large pages.
bool AddBlock(Pool& pool) {
  const bool large = pool.blocks > 0;
  const std::size_t bytes = large ? kLargeBlock : kFirstBlock;
  void* block = std::aligned_alloc(large ? kLargePage : kStep, bytes);
  if (!block) return false;
#ifdef MQ_OBJECTS_LARGE_PAGES
  if (large) {
    ::madvise(block, bytes, MADV_HUGEPAGE);  // hints: which of them hold is the
#ifdef MADV_POPULATE_WRITE                   // system's choice
    ::madvise(block, bytes, MADV_POPULATE_WRITE);
#endif
  }
#endif
  // What is left of the old block goes to the free list of its size.
  if (pool.left >= kStep) {
    void*& head = pool.freeLists[pool.left / kStep];
    std::memcpy(pool.next, &head, sizeof(void*));
    head = pool.next;
  }
  pool.next = static_cast<std::uint8_t*>(block);
  pool.left = bytes;
  ++pool.blocks;
  return true;
}

}  // namespace

void* NewObjectMemory(std::size_t size) {
  if (size == 0) size = 1;
  if (size > kLargestPooled) return ::operator new(size);
  size = (size + kStep - 1) & ~(kStep - 1);
  Pool& pool = ThePool();
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    void*& head = pool.freeLists[size / kStep];
    if (void* p = head) {
      std::memcpy(&head, p, sizeof(void*));
      return p;
    }
    if (pool.left >= size || AddBlock(pool)) {
      void* p = pool.next;
      pool.next += size;
      pool.left -= size;
      return p;
    }
  }
  throw std::bad_alloc();
}

void DeleteObjectMemory(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (size == 0) size = 1;
  if (size > kLargestPooled) {
    ::operator delete(block);
    return;
  }
  size = (size + kStep - 1) & ~(kStep - 1);
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  void*& head = pool.freeLists[size / kStep];
  std::memcpy(block, &head, sizeof(void*));
  head = block;
}

#endif

}  // namespace model
