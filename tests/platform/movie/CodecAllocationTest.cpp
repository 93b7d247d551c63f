// Decoding and compressing frame after frame of one size must not allocate
// once the first frame has set things up. This file counts the program's
// own allocations (operator new) on the calling thread while a test asks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "CodecTestSupport.h"
#include "movie/DVCodecComponents.h"
#include "movie/FrameDecoder.h"
#include "movie/ImageCompression.h"
#include "toolbox/ComponentRegistry.h"

// The thread checker's runtime brings its own operator new, which a
// program may not replace: there the allocations are not counted.
#if defined(__SANITIZE_THREAD__)
#define COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef COUNTS_ALLOCATIONS
#define COUNTS_ALLOCATIONS 1
#endif

namespace {
// Per thread, so allocations made by other threads while a test counts are left out. Both start
// from constants, so operator new can read them even when it runs before main.
thread_local bool tCounting = false;
thread_local long tNews = 0;
}  // namespace

#if COUNTS_ALLOCATIONS
// Every form goes to malloc and free, so that memory checkers see matching
// pairs whoever allocates.
namespace {
// Returns null on failure and leaves the response to the caller: the plain operators throw
// bad_alloc, the nothrow ones pass the null on. A size of 0 is asked for as 1, because malloc(0)
// may return null and that would look like running out of memory.
void* Allocate(std::size_t size, std::size_t align = 0) {
  if (tCounting) ++tNews;
  void* p = nullptr;
  // malloc already aligns for max_align_t, so just stricter requests need posix_memalign. The
  // default align of 0 always takes the malloc branch.
  if (align > alignof(std::max_align_t)) {
    // Failure is reported by the return value, not through p, so p is set back to null explicitly.
    if (posix_memalign(&p, align, size ? size : 1) != 0) p = nullptr;
  } else {
    p = std::malloc(size ? size : 1);
  }
  return p;
}
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a) {
  if (void* p = Allocate(n, std::size_t(a))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
  if (void* p = Allocate(n, std::size_t(a))) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, std::size_t(a));
}
// free accepts memory from both malloc and posix_memalign, so the delete forms can ignore the size
// and alignment they are given.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

namespace {

// The std::function is built by the caller before counting starts, so any allocation for its
// captures is not part of the result. The count restarts at 0 on each call, so calls must not be
// nested.
long CountNews(const std::function<void()>& body) {
  tNews = 0;
  tCounting = true;
  body();
  tCounting = false;
  return tNews;
}

TEST(CodecAllocations, SteadyStateDecodeAndCompressAllocateNothing) {
  // Without the replaced operators tNews would stay 0, and the check below that expects 1 would
  // fail.
  if (!COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under the thread checker";
  // The counter sees what it should.
  ASSERT_EQ(CountNews([] {
              // The volatile pointer keeps the compiler from dropping the new and delete as a
              // pair, which the language allows and which would give a count of 0.
              int* volatile p = new int(1);
              delete p;
            }),
            1);
  GWorldPtr src = codectest::MakePatternWorld(720, 480);
  GWorldPtr dst = codectest::MakePatternWorld(720, 480);
  PixMapHandle spm = GetGWorldPixMap(src), dpm = GetGWorldPixMap(dst);
  // Allocated once out here and reused by each lambda through its reference capture, so the buffer
  // itself never adds to a count.
  std::vector<char> frame(120000);
  auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  movie::ImageDecoderRegistry::Shared().Reset();
  movie::RegisterCodecFrameDecoders();
  movie::ImageDecoder* decoder = movie::ImageDecoderRegistry::Shared().Find(kDVCNTSCCodecType);
  ASSERT_NE(decoder, nullptr);

  // ASSERT_EQ returns from the lambda alone, so after a failure here the test is marked failed but
  // carries on with the next step.
  auto compress = [&] {
    ASSERT_EQ(
        CompressImage(spm, nullptr, codecNormalQuality, kDVCNTSCCodecType, desc, frame.data()),
        noErr);
  };
  auto decompress = [&] {
    ASSERT_EQ(DecompressImage(frame.data(), desc, dpm, nullptr, nullptr, srcCopy, nullptr), noErr);
  };
  // Calls the registered decoder directly, where decompress goes through DecompressImage, so both
  // routes to the same frame are measured.
  auto draw = [&] {
    ASSERT_EQ(decoder->Decode(reinterpret_cast<uint8_t*>(frame.data()), frame.size(), desc, true,
                              **dpm, (*dpm)->bounds),
              noErr);
  };
  // compress has to come first: it fills the frame and the description that decompress and draw
  // then read.
  compress();  // the first frames set things up
  decompress();
  draw();
  // Three rounds, so even an allocation made just on every second or third frame shows up as a
  // count above 0.
  EXPECT_EQ(CountNews([&] {
              for (int i = 0; i < 3; ++i) compress();
            }),
            0);
  EXPECT_EQ(CountNews([&] {
              for (int i = 0; i < 3; ++i) decompress();
            }),
            0);
  EXPECT_EQ(CountNews([&] {
              for (int i = 0; i < 3; ++i) draw();
            }),
            0);

  // The DV components' run selectors too.
  toolbox::ComponentRegistry::Instance().Reset();
  movie::RegisterDVCodecComponents();
  ComponentDescription cd{kImageCodecComponentType, kDVCNTSCCodecType, kNoxsManufacturer, 0, 0};
  ComponentInstance ci = OpenComponent(FindNextComponent(nullptr, &cd));
  ASSERT_NE(ci, nullptr);
  // Decompressing reads the frame compressed earlier and writes into dst, while compressing reads
  // src and writes to out. The input frame therefore stays the same from round to round.
  DVDecompressParams dp;
  // Rect lists top, left, bottom, right, so this is 720 wide and 480 high, like the worlds.
  dp.bounds = Rect{0, 0, 480, 720};
  dp.picture.pixels = reinterpret_cast<uint8_t*>(GetPixBaseAddr(dpm));
  dp.picture.rowBytes = GetPixRowBytes(dpm);
  dp.dvFrame = reinterpret_cast<uint8_t*>(frame.data());
  dp.dvFrameSize = 120000;
  DVCompressParams cp;
  cp.bounds = Rect{0, 0, 480, 720};
  cp.picture.pixels = reinterpret_cast<uint8_t*>(GetPixBaseAddr(spm));
  cp.picture.rowBytes = GetPixRowBytes(spm);
  std::vector<uint8_t> out(120000);
  cp.dvFrame = out.data();
  auto run = [&] {
    ASSERT_EQ(CallComponent(ci, kDVDecompressSelect, {reinterpret_cast<intptr_t>(&dp)}), noErr);
    ASSERT_EQ(CallComponent(ci, kDVCompressSelect, {reinterpret_cast<intptr_t>(&cp)}), noErr);
  };
  // The newly opened instance gets its own uncounted first run, as the calls above did not go
  // through it.
  run();
  EXPECT_EQ(CountNews([&] {
              for (int i = 0; i < 3; ++i) run();
            }),
            0);
  // The instance is closed while its component is still registered, and the worlds go last because
  // dp and cp point into their pixels.
  CloseComponent(ci);
  toolbox::ComponentRegistry::Instance().Reset();
  movie::ImageDecoderRegistry::Shared().Reset();
  DisposeHandle(reinterpret_cast<Handle>(desc));
  DisposeGWorld(src);
  DisposeGWorld(dst);
}

}  // namespace
