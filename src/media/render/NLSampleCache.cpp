#include "media/render/NLSampleCache.h"

#include "base/Assert.h"
#include <algorithm>
#include <chrono>
#include <cstring>

#include "media/movie/MovieCalls.h"
#include "media/movie/NLQTMovieSupport.h"
// The movie layer's own record of a media's data references.
#include "movie/MovieModel.h"
#include "system/Clock.h"
#include "toolbox/Alias.h"
#include "toolbox/FileSpec.h"

namespace {

uint32_t CacheTicks() {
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
  if (attributes & dataRefWasNotResolved) return {};
  if (type != rAliasType || GetHandleSize(ref) == 0) {
    // The file that holds the movie, or a reference of another kind: the
    // movie layer knows where it leads.
    if (!media->track || !media->track->movie || index < 1 ||
        size_t(index) > media->dataRefs.size())
      return {};
    std::string path;
    if (movie::DataRefPath(media->track->movie, &media->dataRefs[size_t(index - 1)], &path) !=
        noErr)
      return {};
    return path;
  }
  FSSpec target;
  Boolean changed = false;
  if (ResolveAlias(nullptr, reinterpret_cast<AliasHandle>(ref), &target, &changed) == noErr)
    return FSSpecPath(target);
  AliasRecordInfo info;
  if (ReadAliasHandle(reinterpret_cast<AliasHandle>(ref), &info) == noErr) return info.absolutePath;
  return {};
}

long DefaultOpen(const std::string& path, sys::DirectIOFile* file) {
  const uint32_t err = file->Open(path, sys::kFileRead);
  if (err == sys::kNoError) return 0;
  if (err == sys::kTooManyOpenFiles) return tmfoErr;
  return fnfErr;
}

}  // namespace

// ------------------------------------------------------------ media files

NLMediaFileCache::NLMediaFileCache(NLTickSource ticks)
    : ticks_(ticks ? std::move(ticks) : NLTickSource(CacheTicks)), opener_(DefaultOpen) {}

NLMediaFileCache::~NLMediaFileCache() = default;

uint32_t NLMediaFileCache::Now() const { return ticks_(); }

std::string NLMediaFileCache::PathOf(Media media, int16_t dataRefIndex) {
  return media ? DataRefPath(media, dataRefIndex) : std::string();
}

size_t NLMediaFileCache::OpenCount() const { return entries_.size(); }

void NLMediaFileCache::Purge(uint32_t now) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return now - e.lastUse > ageLimit_; }),
                 entries_.end());
}

long NLMediaFileCache::OpenFile(Media media, int16_t dataRefIndex, sys::DirectIOFile** file) {
  if (!file) return paramErr;
  std::shared_ptr<sys::DirectIOFile> shared;
  uint64_t serial = 0;
  const long err = OpenShared(media, dataRefIndex, &shared, &serial);
  *file = shared.get();
  return err;
}

long NLMediaFileCache::OpenShared(Media media, int16_t dataRefIndex,
                                  std::shared_ptr<sys::DirectIOFile>* file, uint64_t* serial) {
  static std::atomic<uint64_t> openings{0};
  if (!file || !serial) return paramErr;
  file->reset();
  *serial = 0;
  const uint32_t now = Now();
  if (--countdown_ <= 0) {
    Purge(now);
    countdown_ = 10;
  }
  const long stamp = GetMediaChangeSeed(media);
  // Entries are found by the file their reference leads to: a media made
  // after another was disposed may have its address.
  Entry entry;
  entry.path = DataRefPath(media, dataRefIndex);
  if (entry.path.empty()) return fnfErr;
  for (Entry& e : entries_)
    if (e.path == entry.path && e.file) {
      e.media = media;
      e.index = dataRefIndex;
      e.stamp = stamp;
      e.lastUse = now;
      *file = e.file;
      *serial = e.serial;
      return 0;
    }
  entry.file = std::make_shared<sys::DirectIOFile>();
  long err = opener_(entry.path, entry.file.get());
  if (err == tmfoErr) {
    ageLimit_ /= 2;
    Purge(now);
    err = opener_(entry.path, entry.file.get());
  }
  if (err != 0) return err;
  entry.media = media;
  entry.index = dataRefIndex;
  entry.stamp = stamp;
  entry.lastUse = now;
  entry.serial = ++openings;
  *file = entry.file;
  *serial = entry.serial;
  entries_.push_back(std::move(entry));
  return 0;
}

// ------------------------------------------------------------ samples

NLSampleCache::NLSampleCache(NLTickSource ticks)
    : ticks_(ticks ? ticks : NLTickSource(CacheTicks)), files_(ticks_) {}

NLSampleCache::~NLSampleCache() {
  worker_.Stop();
  // The spans' memory goes to the next render: filling new memory costs far
  // more than reading into memory used before.
  for (const auto& b : ring_) sys::BufferPool::Give(&b->block);
}

void NLSampleCache::Prepare() {
  if (!ring_.empty()) return;
  for (int i = 0; i < kBufferCount; ++i) ring_.push_back(std::make_unique<Buffer>());
  MQ_ASSERT(ring_.size() == size_t(kBufferCount));
  cursor_ = 0;
  // Reads asked for before a stop are still made: their buffers wait.
  worker_.Start([this](bool) -> sys::WorkerThread::Work {
    if (jobs_.empty()) return {};
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    return [this, job = std::move(job)]() mutable { Read(job); };
  });
}

void NLSampleCache::Read(Job& job) {
  size_t done = 0;
  const uint32_t err =
      job.file->ReadAtCachedFirst(job.offset, job.buffer->block.data(), job.count, &done);
  job.file.reset();  // the last hold when the cache closed the file for age meanwhile
  worker_.Publish([&] {
    Buffer& b = *job.buffer;
    if (err != 0 || done < b.skip + (b.end - b.offset)) b.failed = true;
    b.pending.store(false);
  });
}

void NLSampleCache::WaitFor(Buffer& buffer) {
  if (!buffer.pending.load()) return;
  ++waits_;
  worker_.WaitTicks(ticks_, kWaitTicks, std::chrono::milliseconds(50),
                    [&] { return !buffer.pending.load(); });
}

NLSampleCache::Buffer* NLSampleCache::Find(uint64_t file, uint64_t offset, size_t size) {
  for (auto& b : ring_)
    if (b->file == file && b->offset <= offset && offset + size <= b->end && b->media) {
      WaitFor(*b);
      const bool unusable = worker_.Locked([&] { return b->pending.load() || b->failed; });
      return unusable ? nullptr : b.get();
    }
  return nullptr;
}

bool NLSampleCache::Holds(uint64_t file, uint64_t offset, size_t size) const {
  for (const auto& b : ring_)
    if (b->file == file && b->offset <= offset && offset + size <= b->end && b->media) return true;
  return false;
}

uint64_t NLSampleCache::SpanEnd(Media media, long sample, const Place& place, long* last) {
  uint64_t end = place.offset + place.size;
  *last = sample;
  const long count = GetMediaSampleCount(media);
  Handle desc = NewHandle(0);
  if (!desc) return end;
  for (long next = sample + 1; next <= std::min(count, sample + kSpanFrames - 1); ++next) {
    MovieTime mediaTime = 0;
    SampleNumToMediaTime(media, next, &mediaTime, nullptr);
    long offset = 0, size = 0;
    // The same description (and so the same data reference: the same file)
    // and the bytes right after the last.
    if (GetMediaSampleReference(media, &offset, &size, mediaTime, nullptr, nullptr,
                                reinterpret_cast<SampleDescriptionHandle>(desc), nullptr, 1,
                                nullptr, nullptr) != noErr ||
        size <= 0 || uint64_t(offset) != end ||
        size_t(GetHandleSize(desc)) != place.description.size() ||
        std::memcmp(*desc, place.description.data(), place.description.size()) != 0)
      break;
    end += uint64_t(size);
    *last = next;
  }
  DisposeHandle(desc);
  // The span starts with the sample asked for and holds it whole.
  MQ_ASSERT(*last >= sample && *last - sample < kSpanFrames && end >= place.offset + place.size);
  // A media that ends here (a run made for one request, a frame long)
  // names nothing after it, but a source's next frames usually follow in
  // its file: the span takes the bytes of the frames it lacks, as far as
  // the file goes, and the next runs' frames are found read.
  const long spanned = *last - sample + 1;
  uint64_t fileSize = 0;
  if (*last == count && spanned < kSpanFrames && place.file && place.file->GetSize(&fileSize) == 0)
    end = std::max(end, std::min(fileSize, end + uint64_t(kSpanFrames - spanned) * place.size));
  MQ_ASSERT(end >= place.offset + place.size);
  return end;
}

bool NLSampleCache::Locate(Media media, long sample, Place* place) {
  MovieTime mediaTime = 0;
  SampleNumToMediaTime(media, sample, &mediaTime, nullptr);
  long offset = 0, size = 0;
  Handle desc = NewHandle(0);
  OSErr err = GetMediaSampleReference(media, &offset, &size, mediaTime, nullptr, nullptr,
                                      reinterpret_cast<SampleDescriptionHandle>(desc), nullptr, 1,
                                      nullptr, nullptr);
  if (err != noErr || size <= 0 || offset < 0 || GetHandleSize(desc) < 16) {
    DisposeHandle(desc);
    return false;
  }
  int16_t refIndex = 1;
  std::memcpy(&refIndex, *desc + 14, 2);  // the description's data-reference index
  place->description.assign(*desc, *desc + GetHandleSize(desc));
  DisposeHandle(desc);
  place->offset = uint64_t(offset);
  place->size = size_t(size);
  return files_.OpenShared(media, refIndex, &place->file, &place->serial) == 0 && place->file;
}

long NLSampleCache::LocateSample(Media media, long sampleNumber,
                                 std::shared_ptr<sys::DirectIOFile>* file, uint64_t* offset,
                                 size_t* size) {
  Place place;
  if (!file || !offset || !size || !Locate(media, sampleNumber, &place)) return -1;
  *file = std::move(place.file);
  *offset = place.offset;
  *size = place.size;
  return 0;
}

void NLSampleCache::StartRead(Media media, long sample, const Place& place) {
  cursor_ = (cursor_ + 1) % ring_.size();
  Buffer& b = *ring_[cursor_];
  // Still being read, or holding the frame just given: no read this time.
  if (b.pending.load() || &b == given_) return;
  b.media = nullptr;
  b.file = 0;
  sys::DirectIOFile* file = place.file.get();
  // Direct reads go in whole sectors: the span that holds the frame.
  const uint64_t sector = std::max<uint32_t>(file->SectorSize(), file->MemoryAlignment());
  long lastSample = sample;
  const uint64_t end = SpanEnd(media, sample, place, &lastSample);
  const uint64_t first = place.offset / sector * sector;
  const uint64_t last = (end + sector - 1) / sector * sector;
  const size_t count = size_t(last - first);
  // The sectors read cover the whole span, the frame asked for first.
  MQ_ASSERT(first <= place.offset && place.offset + place.size <= end && end <= last);
  // (Filled by the read before anything looks at it.)
  if (b.block.size() < count) {
    sys::BufferPool::Give(&b.block);
    if (sys::BufferPool::Take(count, false, &b.block) != 0) return;
  }
  b.skip = size_t(place.offset - first);
  MQ_ASSERT(b.block.size() >= b.skip + size_t(end - place.offset));
  b.failed = false;
  b.media = media;
  b.sample = sample;
  b.file = place.serial;
  b.offset = place.offset;
  b.end = end;
  b.last = lastSample;
  b.followed = false;
  b.pending.store(true);
  ++readsStarted_;
  worker_.Post([&] { jobs_.push_back(Job{&b, place.file, first, count}); });
}

long NLSampleCache::GetSampleBytes(Media media, long sampleNumber, std::vector<uint8_t>* data) {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  const long err = ViewSampleBytes(media, sampleNumber, &bytes, &size);
  if (err == 0) data->assign(bytes, bytes + size);
  return err;
}

long NLSampleCache::ViewSampleBytes(Media media, long sampleNumber, const uint8_t** bytes,
                                    size_t* size) {
  given_ = nullptr;
  if (ring_.empty()) return memFullErr;
  ++requests_;
  Place place;
  if (!Locate(media, sampleNumber, &place)) return -1;
  Buffer* b = Find(place.serial, place.offset, place.size);
  if (b) {
    ++hits_;
  } else {
    StartRead(media, sampleNumber, place);
    b = Find(place.serial, place.offset, place.size);
  }
  if (!b) return -1;
  // A buffer found holds the whole frame, read in full: its bytes lie within
  // the span, and the span within the block.
  MQ_ASSERT(!b->pending.load() && !b->failed && b->media);
  MQ_ASSERT(b->offset <= place.offset && place.offset + place.size <= b->end);
  MQ_ASSERT(b->skip + (b->end - b->offset) <= b->block.size());
  given_ = b;
  last_ = place.description;
  // Read ahead of the frame being rendered.
  const long count = GetMediaSampleCount(media);
  for (long next = sampleNumber + 1; next <= std::min(count, sampleNumber + readAhead_ + 1);
       ++next) {
    Place ahead;
    if (Locate(media, next, &ahead) && !Holds(ahead.serial, ahead.offset, ahead.size))
      StartRead(media, next, ahead);
  }
  // The span after this one, the first time this one is used.
  if (!b->followed && b->media == media) {
    b->followed = true;
    Place after;
    if (b->last < count && Locate(media, b->last + 1, &after) &&
        !Holds(after.serial, after.offset, after.size))
      StartRead(media, b->last + 1, after);
  }
  *bytes = b->block.data() + b->skip + (place.offset - b->offset);
  *size = place.size;
  return 0;
}

long NLSampleCache::GetSample(Media media, long sampleNumber, Handle data, Handle description) {
  if (!data) return paramErr;
  std::vector<uint8_t> bytes;
  const long err = GetSampleBytes(media, sampleNumber, &bytes);
  if (err != 0) return err;
  SetHandleSize(data, long(bytes.size()));
  if (GetHandleSize(data) != long(bytes.size())) return memFullErr;
  std::memcpy(*data, bytes.data(), bytes.size());
  if (description) {
    SetHandleSize(description, long(last_.size()));
    std::memcpy(*description, last_.data(), last_.size());
  }
  return 0;
}
