#include "media/render/NLSampleCache.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "media/NLQTMovieSupport.h"
#include "system/Clock.h"
#include "toolbox/Alias.h"
#include "toolbox/FileSpec.h"

namespace {

constexpr long kTooManyFilesErr = -42;
constexpr long kFileNotFoundErr = -43;
constexpr long kParamErr = -50;
constexpr long kMemFullErr = -108;

uint32_t SystemTicks() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 60 /
                  1000);
}

// The file a media's data reference names; empty when it names none.
std::string DataRefPath(Media media, int16_t index) {
  Handle ref = nullptr;
  OSType type = 0;
  long attributes = 0;
  if (GetMediaDataRef(media, index, &ref, &type, &attributes) != noErr || !ref) return {};
  qtmovie::OwnedHandle held(ref);
  if (type != rAliasType || GetHandleSize(ref) == 0 || (attributes & dataRefWasNotResolved))
    return {};
  FSSpec target;
  Boolean changed = false;
  if (ResolveAlias(nullptr, reinterpret_cast<AliasHandle>(ref), &target, &changed) != noErr)
    return {};
  return FSSpecPath(target);
}

long DefaultOpen(const std::string& path, sys::DirectIOFile* file) {
  const uint32_t err = file->Open(path, sys::kFileRead);
  if (err == sys::kNoError) return 0;
  if (err == sys::kTooManyOpenFiles) return kTooManyFilesErr;
  return kFileNotFoundErr;
}

}  // namespace

// ------------------------------------------------------------ media files

NLMediaFileCache::NLMediaFileCache(NLTickSource ticks)
    : ticks_(ticks ? std::move(ticks) : NLTickSource(SystemTicks)), opener_(DefaultOpen) {}

NLMediaFileCache::~NLMediaFileCache() = default;

uint32_t NLMediaFileCache::Now() const { return ticks_(); }

size_t NLMediaFileCache::OpenCount() const { return entries_.size(); }

void NLMediaFileCache::Purge(uint32_t now) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return now - e.lastUse > ageLimit_; }),
                 entries_.end());
}

long NLMediaFileCache::OpenFile(Media media, int16_t dataRefIndex, sys::DirectIOFile** file) {
  if (!file) return kParamErr;
  *file = nullptr;
  const uint32_t now = Now();
  if (--countdown_ <= 0) {
    Purge(now);
    countdown_ = 10;
  }
  const long stamp = GetMediaChangeSeed(media);
  for (Entry& e : entries_)
    if (e.media == media && e.index == dataRefIndex && e.stamp == stamp) {
      e.lastUse = now;
      *file = e.file.get();
      return 0;
    }
  Entry entry;
  entry.path = DataRefPath(media, dataRefIndex);
  if (entry.path.empty()) return kFileNotFoundErr;
  // Another media of the same file shares its open file.
  for (Entry& e : entries_)
    if (e.path == entry.path && e.file) {
      e.lastUse = now;
      *file = e.file.get();
      return 0;
    }
  entry.file = std::make_unique<sys::DirectIOFile>();
  long err = opener_(entry.path, entry.file.get());
  if (err == kTooManyFilesErr) {
    ageLimit_ /= 2;
    Purge(now);
    err = opener_(entry.path, entry.file.get());
  }
  if (err != 0) return err;
  entry.media = media;
  entry.index = dataRefIndex;
  entry.stamp = stamp;
  entry.lastUse = now;
  *file = entry.file.get();
  entries_.push_back(std::move(entry));
  return 0;
}

// ------------------------------------------------------------ samples

NLSampleCache::NLSampleCache(NLTickSource ticks)
    : ticks_(ticks ? ticks : NLTickSource(SystemTicks)), files_(ticks_) {}

NLSampleCache::~NLSampleCache() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
}

void NLSampleCache::Prepare() {
  if (!ring_.empty()) return;
  for (int i = 0; i < kBufferCount; ++i) ring_.push_back(std::make_unique<Buffer>());
  cursor_ = 0;
  worker_ = std::thread([this] { Worker(); });
}

void NLSampleCache::Worker() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping with nothing left
    Job job = jobs_.front();
    jobs_.pop_front();
    lock.unlock();
    size_t done = 0;
    const uint32_t err = job.file->ReadAt(job.offset, job.buffer->block.data(), job.count, &done);
    lock.lock();
    Buffer& b = *job.buffer;
    if (err != 0 || done < b.skip + b.size) b.failed = true;
    b.pending.store(false);
    done_.notify_all();
  }
}

void NLSampleCache::WaitFor(Buffer& buffer) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!buffer.pending.load()) return;
  ++waits_;
  const uint32_t start = ticks_();
  while (buffer.pending.load() && ticks_() - start < kWaitTicks)
    done_.wait_for(lock, std::chrono::milliseconds(50));
}

NLSampleCache::Buffer* NLSampleCache::Find(Media media, long sample, long stamp) {
  for (auto& b : ring_)
    if (b->media == media && b->sample == sample && b->stamp == stamp) {
      WaitFor(*b);
      std::lock_guard<std::mutex> lock(mutex_);
      if (b->pending.load() || b->failed || b->media != media) return nullptr;
      return b.get();
    }
  return nullptr;
}

bool NLSampleCache::Holds(Media media, long sample, long stamp) const {
  for (const auto& b : ring_)
    if (b->media == media && b->sample == sample && b->stamp == stamp) return true;
  return false;
}

void NLSampleCache::StartRead(Media media, long sample) {
  cursor_ = (cursor_ + 1) % ring_.size();
  Buffer& b = *ring_[cursor_];
  if (b.pending.load()) return;  // still being read: no read this time
  b.media = nullptr;
  b.sample = 0;
  MovieTime mediaTime = 0;
  SampleNumToMediaTime(media, sample, &mediaTime, nullptr);
  long offset = 0, size = 0;
  Handle desc = NewHandle(0);
  OSErr err = GetMediaSampleReference(media, &offset, &size, mediaTime, nullptr, nullptr,
                                      reinterpret_cast<SampleDescriptionHandle>(desc), nullptr, 1,
                                      nullptr, nullptr);
  if (err != noErr || size <= 0 || offset < 0 || GetHandleSize(desc) < 16) {
    DisposeHandle(desc);
    return;
  }
  int16_t refIndex = 1;
  std::memcpy(&refIndex, *desc + 14, 2);  // the description's data-reference index
  b.description.assign(*desc, *desc + GetHandleSize(desc));
  DisposeHandle(desc);
  sys::DirectIOFile* file = nullptr;
  if (files_.OpenFile(media, refIndex, &file) != 0 || !file) return;
  // Direct reads go in whole sectors: the span that holds the frame.
  const uint64_t sector = std::max<uint32_t>(file->SectorSize(), file->MemoryAlignment());
  const uint64_t first = uint64_t(offset) / sector * sector;
  const uint64_t last = (uint64_t(offset) + uint64_t(size) + sector - 1) / sector * sector;
  const size_t count = size_t(last - first);
  if (b.block.size() < count && b.block.Allocate(count) != 0) return;
  b.skip = size_t(uint64_t(offset) - first);
  b.size = size_t(size);
  b.failed = false;
  b.media = media;
  b.sample = sample;
  b.stamp = GetMediaChangeSeed(media);
  b.pending.store(true);
  ++readsStarted_;
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(Job{&b, file, first, count});
  wake_.notify_one();
}

long NLSampleCache::GetSampleBytes(Media media, long sampleNumber, std::vector<uint8_t>* data) {
  if (ring_.empty()) return kMemFullErr;
  ++requests_;
  const long stamp = GetMediaChangeSeed(media);
  Buffer* b = Find(media, sampleNumber, stamp);
  if (b) {
    ++hits_;
  } else {
    StartRead(media, sampleNumber);
    b = Find(media, sampleNumber, stamp);
  }
  if (!b) return -1;
  data->assign(b->block.data() + b->skip, b->block.data() + b->skip + b->size);
  // Read ahead of the frame being rendered.
  const long count = GetMediaSampleCount(media);
  for (long next = sampleNumber + 1; next <= std::min(count, sampleNumber + readAhead_ + 1);
       ++next)
    if (!Holds(media, next, stamp)) StartRead(media, next);
  return 0;
}

long NLSampleCache::GetSample(Media media, long sampleNumber, Handle data, Handle description) {
  if (!data) return kParamErr;
  std::vector<uint8_t> bytes;
  const long err = GetSampleBytes(media, sampleNumber, &bytes);
  if (err != 0) return err;
  SetHandleSize(data, long(bytes.size()));
  if (GetHandleSize(data) != long(bytes.size())) return kMemFullErr;
  std::memcpy(*data, bytes.data(), bytes.size());
  if (description) {
    for (auto& b : ring_)
      if (b->media == media && b->sample == sampleNumber) {
        SetHandleSize(description, long(b->description.size()));
        std::memcpy(*description, b->description.data(), b->description.size());
        break;
      }
  }
  return 0;
}
