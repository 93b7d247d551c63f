#pragma once
// Stored frames read straight from the media files while a render passes
// them through: a ring of buffers that a worker thread fills ahead of the
// frame being rendered, with direct (uncached) reads, or copies from the page
// cache of spans that are there already, and the open media
// files kept between reads and closed when not used for a while.
//
// Each frame is read at its own size, as its media stores it, so a frame of
// the other video standard is neither cut short nor read into the next. A
// read takes the frames that follow the one asked for as well, while they
// lie end to end in the file (up to kSpanFrames): one transfer of a few
// frames instead of one a frame, whose latency held the render up. When a
// span is first used the span after it is read as well, so that a run's
// next frames are on their way a whole span ahead of the render.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/movie/MovieCalls.h"
#include "system/DirectIO.h"
#include "system/WorkerThread.h"

// Ticks (1/60 s) as the caches count them; tests give their own clock.
using NLTickSource = std::function<uint32_t()>;

class NLMediaFileCache {
 public:
  explicit NLMediaFileCache(NLTickSource ticks = {});
  ~NLMediaFileCache();  // closes every file
  NLMediaFileCache(const NLMediaFileCache&) = delete;
  NLMediaFileCache& operator=(const NLMediaFileCache&) = delete;

  // The open file of the media's data reference: 0 and the file, or an
  // error (-50 without an out-parameter, -43 when the reference names no
  // file, -42 when too many files are open even after a purge).
  long OpenFile(Media media, int16_t dataRefIndex, sys::DirectIOFile** file);
  // The same, shared (a read under way keeps the file open after a purge),
  // with the serial number of this opening: no other opening, of this
  // cache or another, ever has it, while a closed file's address is soon
  // another's.
  long OpenShared(Media media, int16_t dataRefIndex, std::shared_ptr<sys::DirectIOFile>* file,
                  uint64_t* serial);

  // The file a media's data reference leads to; empty when none.
  static std::string PathOf(Media media, int16_t dataRefIndex = 1);

  uint32_t GetAgeLimit() const { return ageLimit_; }
  size_t OpenCount() const;
  // How a file is opened (tests stage "too many files open").
  using Opener = std::function<long(const std::string& path, sys::DirectIOFile* file)>;
  void SetOpenerForTests(Opener opener) { opener_ = std::move(opener); }

 private:
  struct Entry {
    Media media = nullptr;
    int16_t index = 0;
    long stamp = 0;
    std::string path;
    std::shared_ptr<sys::DirectIOFile> file;
    uint64_t serial = 0;
    uint32_t lastUse = 0;
  };
  void Purge(uint32_t now);
  uint32_t Now() const;

  std::vector<Entry> entries_;
  NLTickSource ticks_;
  Opener opener_;
  uint32_t ageLimit_ = 3600;
  int countdown_ = 10;
};

class NLSampleCache {
 public:
  static constexpr int kBufferCount = 20;
  static constexpr int kSpanFrames = 8;
  static constexpr uint32_t kWaitTicks = 3600;

  explicit NLSampleCache(NLTickSource ticks = {});
  ~NLSampleCache();  // waits for pending reads, then closes the files
  NLSampleCache(const NLSampleCache&) = delete;
  NLSampleCache& operator=(const NLSampleCache&) = delete;

  // Makes the ring (called when the video phase begins).
  void Prepare();
  // The frame of the media's sample (numbered from 1) into data (resized to
  // the sample's size) and, when description is given, its description.
  // 0, or -1 when the frame could not be read, -108 without a ring.
  long GetSample(Media media, long sampleNumber, Handle data, Handle description);
  // The same into a vector.
  long GetSampleBytes(Media media, long sampleNumber, std::vector<uint8_t>* data);
  // The same without a copy: *bytes points at the frame in the cache's own
  // buffer, valid until the next call of the cache.
  long ViewSampleBytes(Media media, long sampleNumber, const uint8_t** bytes, size_t* size);

  // Where the media's sample lies: its data file (shared, kept open while
  // the caller holds it), offset and size; 0, or -1 when it cannot be found
  // or its file cannot be opened.
  long LocateSample(Media media, long sampleNumber, std::shared_ptr<sys::DirectIOFile>* file,
                    uint64_t* offset, size_t* size);

  // Samples read ahead after each one asked for (the preference; one more
  // is read).
  void SetReadAhead(int count) { readAhead_ = std::max(0, count); }
  NLMediaFileCache& Files() { return files_; }

  long Requests() const { return requests_; }
  long Hits() const { return hits_; }
  long Waits() const { return waits_; }
  long ReadsStarted() const { return readsStarted_; }

 private:
  struct Buffer {
    Media media = nullptr;
    long sample = 0;
    long stamp = 0;
    sys::AlignedBuffer block;  // the sector-aligned span read
    size_t skip = 0;           // where the first frame starts in it
    // The file's opening serial, with the bytes of the frames it holds:
    // [offset, end) of that file.
    uint64_t file = 0;
    uint64_t offset = 0;
    uint64_t end = 0;
    std::atomic<bool> pending{false};
    bool failed = false;
    long last = 0;          // the last sample of the span
    bool followed = false;  // the span after it was asked for
  };
  struct Job {
    Buffer* buffer;
    std::shared_ptr<sys::DirectIOFile> file;
    uint64_t offset;
    size_t count;
  };
  // Where a sample's bytes lie.
  struct Place {
    std::shared_ptr<sys::DirectIOFile> file;
    uint64_t serial = 0;
    uint64_t offset = 0;
    size_t size = 0;
    std::vector<uint8_t> description;
  };
  bool Locate(Media media, long sample, Place* place);
  // Where the samples after `sample` end while they follow it end to end in
  // the same file with the same description, up to kSpanFrames in all;
  // *last is the last of them.
  uint64_t SpanEnd(Media media, long sample, const Place& place, long* last);
  Buffer* Find(uint64_t file, uint64_t offset, size_t size);
  bool Holds(uint64_t file, uint64_t offset, size_t size) const;  // read or being read
  void StartRead(Media media, long sample, const Place& place);
  void Read(Job& job);  // on the worker
  void WaitFor(Buffer& buffer);

  NLTickSource ticks_;
  NLMediaFileCache files_;
  std::vector<std::unique_ptr<Buffer>> ring_;
  std::vector<uint8_t> last_;  // the description of the last sample given
  const Buffer* given_ = nullptr;  // holds the last sample given: no read goes into it
  size_t cursor_ = 0;
  int readAhead_ = 4;
  long requests_ = 0, hits_ = 0, waits_ = 0, readsStarted_ = 0;

  std::deque<Job> jobs_;  // guarded by the worker's lock
  sys::WorkerThread worker_;
};
