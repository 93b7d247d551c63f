#include "movie/CodecLibraries.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>

extern "C" {
#include <libavutil/macros.h>
}

namespace movie {

namespace {

std::atomic<bool> gLoaded{false};

[[noreturn]] void Missing(const char* what) {
  const char* why = dlerror();
  std::fprintf(stderr, "The codec libraries could not be loaded (%s): %s\n", what,
               why != nullptr ? why : "no such function");
  std::abort();
}

void* Open(const char* soname) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) Missing(soname);
  return library;
}

template <class F>
void Take(void* library, const char* name, F* function) {
  *function = reinterpret_cast<F>(dlsym(library, name));
  if (*function == nullptr) Missing(name);
}

CodecFunctions Load() {
  CodecFunctions f;
  // The libraries of the major versions the program was built against.
  void* avutil = Open("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
  void* avcodec = Open("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR));
  void* swscale = Open("libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR));
  void* swresample = Open("libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR));
#define MQ_TAKE(name) Take(library, #name, &f.name);
  {
    void* library = avutil;
    MQ_AVUTIL_FUNCTIONS(MQ_TAKE)
  }
  {
    void* library = avcodec;
    MQ_AVCODEC_FUNCTIONS(MQ_TAKE)
  }
  {
    void* library = swscale;
    MQ_SWSCALE_FUNCTIONS(MQ_TAKE)
  }
  {
    void* library = swresample;
    MQ_SWRESAMPLE_FUNCTIONS(MQ_TAKE)
  }
#undef MQ_TAKE
  gLoaded.store(true);
  return f;  // the libraries stay loaded for the rest of the process
}

}  // namespace

const CodecFunctions& Av() {
  static const CodecFunctions functions = Load();
  return functions;
}

bool CodecLibrariesLoaded() { return gLoaded.load(); }

void LoadCodecLibrariesAhead() {
  // Waited for at the process's end, so the libraries are never loaded
  // while they are being torn down.
  static std::future<void> ahead = std::async(std::launch::async, [] {
    const CodecFunctions& av = Av();
    // The DV decoder makes its tables when it is first opened: a context
    // opened and closed here makes them.
    if (const AVCodec* dv = av.avcodec_find_decoder(AV_CODEC_ID_DVVIDEO)) {
      AVCodecContext* ctx = av.avcodec_alloc_context3(dv);
      if (ctx != nullptr) {
        ctx->thread_count = 1;
        (void)av.avcodec_open2(ctx, dv, nullptr);
        av.avcodec_free_context(&ctx);
      }
    }
  });
}

}  // namespace movie
