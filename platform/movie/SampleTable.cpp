/*
 * Builds and searches a compact index of media samples: chunks of adjacent bytes, runs of equal
 * duration, runs of sync samples, and either one size or a running total of sizes. Append grows
 * these lists together, and its helpers read count_ and duration_ as the place where new samples
 * begin, so the order of its updates matters. Look-ups binary-search the lists by sample number or
 * media time and combine what they find. FromStored builds the same lists from a movie file's
 * tables, and ToStored writes them back.
 */
#include "movie/SampleTable.h"

#include <algorithm>

namespace movie {

// Expects count_ to be the number of samples before these. Three samples of 100 bytes followed by
// two of 40 turn the single size into the totals 100, 200, 300, 340, 380.
void SampleTable::AppendSizes(uint32_t size, int64_t count) {
  if (!variableSizes_) {
    // An empty table takes its size from the first samples. The caller must raise count_
    // afterwards, or the next call would land here again and replace that size.
    if (count_ == 0) {
      constantSize_ = size;
      return;
    }
    if (size == constantSize_) return;
    // The first sample of another size: from now on every size is kept.
    variableSizes_ = true;
    sizeEnds_.reserve(size_t(count_ + count));
    for (int64_t i = 1; i <= count_; ++i) sizeEnds_.push_back(uint64_t(i) * constantSize_);
  }
  uint64_t end = sizeEnds_.empty() ? 0 : sizeEnds_.back();
  for (int64_t i = 0; i < count; ++i) sizeEnds_.push_back(end += size);
}

// A new run starts at count_ and duration_, so both must still hold their values from before these
// samples. Equal neighbours are merged, which keeps one entry for a long stretch of equal
// durations.
void SampleTable::AppendTimes(int64_t count, uint32_t duration) {
  if (!times_.empty() && times_.back().duration == duration) {
    times_.back().count += count;
    return;
  }
  times_.push_back({count_, duration_, count, duration});
}

// While allSync_ holds, no runs are kept. The first non-sync samples end that: with 5 sync samples
// already present, the run {0, 5} is written for them, and the new samples are marked by having no
// run.
void SampleTable::AppendSync(int64_t count, bool sync) {
  if (allSync_) {
    if (sync) return;
    allSync_ = false;
    if (count_ > 0) sync_.push_back({0, count_});
    return;
  }
  if (!sync) return;
  // The last run ends exactly where the new samples start, so it is lengthened. Runs therefore
  // stay sorted and never touch each other.
  if (!sync_.empty() && sync_.back().first + sync_.back().count == count_) {
    sync_.back().count += count;
  } else {
    sync_.push_back({count_, count});
  }
}

// Samples may be split over several chunks because a chunk's count has 32 bits. With no chunk to
// continue, 5,000,000,000 samples become chunks of 4,294,967,295 and 705,032,705, the second
// starting at the byte after the first.
void SampleTable::Append(uint64_t offset, uint32_t size, int64_t count, uint32_t duration,
                         uint32_t descIndex, bool sync) {
  if (count <= 0) return;
  // They continue the last chunk when they follow its bytes (up to what a
  // chunk counts).
  int64_t left = count;
  uint64_t at = offset;
  while (left > 0) {
    Chunk* last = chunks_.empty() ? nullptr : &chunks_.back();
    // A full chunk cannot be continued, so room is at least 1 below and the loop moves forward on
    // every pass.
    const bool continues = last && last->descIndex == descIndex && last->count < UINT32_MAX &&
                           last->offset + BytesOf(last->firstSample, last->count) == at;
    const int64_t room = continues ? int64_t(UINT32_MAX - last->count) : int64_t(UINT32_MAX);
    const int64_t part = std::min(left, room);
    if (continues) {
      last->count += uint32_t(part);
    } else {
      chunks_.push_back({at, count_, uint32_t(part), descIndex});
    }
    AppendSizes(size, part);
    count_ += part;  // sizes and chunks must agree before the next BytesOf
    at += uint64_t(part) * size;
    left -= part;
  }
  // Step count_ back to the number before this call, since AppendTimes and AppendSync use it as
  // the number of the first new sample. duration_ has not moved yet for the same reason.
  count_ -= count;
  AppendTimes(count, duration);
  AppendSync(count, sync);
  count_ += count;
  duration_ += int64_t(duration) * count;
}

// Finds the last chunk starting at or before n. With chunks starting at 0, 10 and 20, sample 10
// gives index 1. Callers must check that n is in range first: with no chunks the subtraction would
// wrap round.
size_t SampleTable::ChunkOf(int64_t n) const {
  auto it = std::upper_bound(chunks_.begin(), chunks_.end(), n,
                             [](int64_t v, const Chunk& c) { return v < c.firstSample; });
  return size_t(it - chunks_.begin()) - 1;
}

// Same search and same precondition as ChunkOf, over the duration runs.
size_t SampleTable::TimeRunOfSample(int64_t n) const {
  auto it = std::upper_bound(times_.begin(), times_.end(), n,
                             [](int64_t v, const TimeRun& r) { return v < r.firstSample; });
  return size_t(it - times_.begin()) - 1;
}

uint32_t SampleTable::SizeOf(int64_t n) const {
  if (n < 0 || n >= count_) return 0;
  if (!variableSizes_) return constantSize_;
  // The difference of two neighbouring totals: with totals 100, 200, 300, 340, sample 3 has 340 -
  // 300 = 40 bytes. Sample 0 has no total before it, so 0 stands in.
  return uint32_t(sizeEnds_[size_t(n)] - (n ? sizeEnds_[size_t(n - 1)] : 0));
}

// A range running past the last sample is cut there. Append uses this to find where the last
// chunk's bytes end, and AtNumber to find a sample's place within its chunk.
uint64_t SampleTable::BytesOf(int64_t first, int64_t count) const {
  if (first < 0 || count <= 0 || first >= count_) return 0;
  count = std::min(count, count_ - first);
  if (!variableSizes_) return uint64_t(count) * constantSize_;
  const uint64_t begin = first ? sizeEnds_[size_t(first - 1)] : 0;
  return sizeEnds_[size_t(first + count - 1)] - begin;
}

int64_t SampleTable::StartTime(int64_t n) const {
  // Tested before the lower bound so that an empty table returns its duration of 0 without
  // searching times_.
  if (n >= count_) return duration_;
  if (n <= 0) return 0;
  const TimeRun& r = times_[TimeRunOfSample(n)];
  return r.startTime + (n - r.firstSample) * int64_t(r.duration);
}

bool SampleTable::IsSync(int64_t n) const {
  if (n < 0 || n >= count_) return false;
  if (allSync_) return true;
  // Look for the last run starting at or before n; n is a sync sample if that run also reaches
  // past it.
  auto it = std::upper_bound(sync_.begin(), sync_.end(), n,
                             [](int64_t v, const SyncRun& r) { return v < r.first; });
  if (it == sync_.begin()) return false;
  --it;
  return n < it->first + it->count;
}

int64_t SampleTable::NextSync(int64_t n) const {
  if (n < 0) n = 0;
  if (n >= count_) return -1;
  if (allSync_) return n;
  // Finds the first run that ends after n. It may already contain n, or start later: with runs {0,
  // 2} and {4, 1}, n = 1 gives 1 and n = 2 gives 4.
  auto it = std::lower_bound(sync_.begin(), sync_.end(), n,
                             [](const SyncRun& r, int64_t v) { return r.first + r.count <= v; });
  if (it == sync_.end()) return -1;
  return std::max(n, it->first);
}

int64_t SampleTable::PreviousSync(int64_t n) const {
  if (n < 0 || count_ == 0) return -1;
  // A number past the end counts as the last sample, whereas NextSync answers -1 for it.
  n = std::min(n, count_ - 1);
  if (allSync_) return n;
  auto it = std::upper_bound(sync_.begin(), sync_.end(), n,
                             [](int64_t v, const SyncRun& r) { return v < r.first; });
  if (it == sync_.begin()) return -1;
  --it;
  // Either n lies inside the run, or the run's last sample is the nearest one before it: with the
  // run {0, 2}, n = 3 gives 1.
  return std::min(n, it->first + it->count - 1);
}

int64_t SampleTable::UniformRun(int64_t n, int64_t max) const {
  if (n < 0 || n >= count_ || max < 1) return 0;
  const Chunk& c = chunks_[ChunkOf(n)];
  const TimeRun& r = times_[TimeRunOfSample(n)];
  // max is limited to count_ before it is added, so a huge max cannot overflow n + max.
  int64_t end =
      std::min({c.firstSample + c.count, r.firstSample + r.count, n + std::min(max, count_)});
  if (!allSync_) {
    auto it = std::upper_bound(sync_.begin(), sync_.end(), n,
                               [](int64_t v, const SyncRun& s) { return v < s.first; });
    if (it != sync_.begin() && n < (it - 1)->first + (it - 1)->count) {
      end = std::min(end, (it - 1)->first + (it - 1)->count);  // in a run of sync samples
    } else if (it != sync_.end()) {
      end = std::min(end, it->first);  // up to the next sync sample
    }
  }
  // Sizes are compared one by one, so this is done last, when the chunk, duration and sync limits
  // have already shortened the stretch.
  if (variableSizes_) {
    const uint32_t size = SizeOf(n);
    int64_t k = n + 1;
    while (k < end && SizeOf(k) == size) ++k;
    end = k;
  }
  return end - n;
}

// When n is out of range, info is left untouched.
bool SampleTable::AtNumber(int64_t n, SampleInfo* info) const {
  if (n < 0 || n >= count_) return false;
  const Chunk& c = chunks_[ChunkOf(n)];
  const TimeRun& r = times_[TimeRunOfSample(n)];
  info->number = n;
  info->time = r.startTime + (n - r.firstSample) * int64_t(r.duration);
  info->duration = r.duration;
  // A chunk stores only its first byte, so the sizes of the samples before n in that chunk are
  // added to it.
  info->offset = c.offset + BytesOf(c.firstSample, n - c.firstSample);
  info->size = SizeOf(n);
  info->descIndex = c.descIndex;
  info->sync = IsSync(n);
  info->restOfChunk = c.firstSample + c.count - 1 - n;
  return true;
}

bool SampleTable::AtTime(int64_t t, SampleInfo* info) const {
  if (t < 0 || t >= duration_) return false;
  // Runs of zero duration share their start time with the run after them. Taking the last run that
  // starts at or before t passes over them to the one that actually plays.
  auto it = std::upper_bound(times_.begin(), times_.end(), t,
                             [](int64_t v, const TimeRun& r) { return v < r.startTime; });
  const TimeRun& r = *(it - 1);
  if (r.duration == 0) return false;  // cannot happen for t below the duration
  // With a run from sample 10 at time 1000 and a duration of 100, t = 1250 gives sample 10 + 250 /
  // 100 = 12.
  return AtNumber(r.firstSample + (t - r.startTime) / r.duration, info);
}

// Everything is built in a local table and moved out at the end, so *table keeps its old contents
// when this returns false.
bool SampleTable::FromStored(const StoredSampleTables& s, uint32_t descCount, SampleTable* table) {
  SampleTable t;
  // Chunk runs: increasing first chunks from 1, known descriptions.
  const uint64_t chunkCount = s.chunkOffsets.size();
  for (size_t i = 0; i < s.chunkRuns.size(); ++i) {
    const auto& run = s.chunkRuns[i];
    if (run.firstChunk == 0 || run.descIndex == 0 || run.descIndex > descCount) return false;
    if (i == 0 && run.firstChunk != 1) return false;
    // First chunks must strictly increase, which makes each run cover at least one chunk number
    // when its last chunk is worked out below.
    if (i > 0 && run.firstChunk <= s.chunkRuns[i - 1].firstChunk) return false;
  }
  if (s.chunkRuns.empty() && chunkCount > 0) return false;

  // How many samples every table accounts for.
  int64_t bySizes = int64_t(
      s.sizes.empty() ? std::min<uint64_t>(s.sizeCount, uint64_t(INT64_MAX / 2)) : s.sizes.size());
  int64_t byTimes = 0;
  for (const auto& e : s.times) byTimes += e.count;
  int64_t byChunks = 0;
  for (size_t i = 0; i < s.chunkRuns.size(); ++i) {
    const uint64_t first = s.chunkRuns[i].firstChunk;
    // This run and those after it start past the last chunk offset, so they hold no samples.
    if (first > chunkCount) break;
    const uint64_t last = i + 1 < s.chunkRuns.size()
                              ? std::min<uint64_t>(s.chunkRuns[i + 1].firstChunk - 1, chunkCount)
                              : chunkCount;
    byChunks += int64_t(last - first + 1) * int64_t(s.chunkRuns[i].samplesPerChunk);
  }
  // The shortest table decides: sizes for 100 samples, times for 90 and chunks for 96 give 90. The
  // loops below all stop at n, so the lists agree on the count.
  const int64_t n = std::min({bySizes, byTimes, byChunks});

  // Sizes.
  if (!s.sizes.empty()) {
    const bool same = std::all_of(s.sizes.begin(), s.sizes.begin() + n,
                                  [&](uint32_t v) { return v == s.sizes[0]; });
    if (same) {
      t.constantSize_ = n ? s.sizes[0] : 0;
    } else {
      t.variableSizes_ = true;
      t.sizeEnds_.reserve(size_t(n));
      uint64_t end = 0;
      for (int64_t i = 0; i < n; ++i) t.sizeEnds_.push_back(end += s.sizes[size_t(i)]);
    }
  } else {
    t.constantSize_ = s.constantSize;
  }
  t.count_ = n;

  // Chunks, in sample order.
  t.chunks_.reserve(size_t(std::min<uint64_t>(chunkCount, uint64_t(std::max<int64_t>(n, 0)))));
  int64_t sample = 0;
  for (size_t i = 0; i < s.chunkRuns.size() && sample < n; ++i) {
    const uint64_t first = s.chunkRuns[i].firstChunk;
    if (first > chunkCount) break;
    const uint64_t last = i + 1 < s.chunkRuns.size()
                              ? std::min<uint64_t>(s.chunkRuns[i + 1].firstChunk - 1, chunkCount)
                              : chunkCount;
    for (uint64_t c = first; c <= last && sample < n; ++c) {
      // The last chunk may be cut short so that the chunks hold exactly n samples.
      const int64_t count = std::min<int64_t>(s.chunkRuns[i].samplesPerChunk, n - sample);
      // A chunk of no samples still uses up its number and offset, but is not kept.
      if (count == 0) continue;
      Chunk chunk;
      chunk.offset = s.chunkOffsets[size_t(c - 1)];
      chunk.firstSample = sample;
      chunk.count = uint32_t(count);
      chunk.descIndex = s.chunkRuns[i].descIndex;
      t.chunks_.push_back(chunk);
      sample += count;
    }
  }

  // Durations.
  int64_t at = 0;
  for (const auto& e : s.times) {
    if (at >= n) break;
    const int64_t count = std::min<int64_t>(e.count, n - at);
    if (count == 0) continue;
    if (!t.times_.empty() && t.times_.back().duration == e.duration) {
      t.times_.back().count += count;
    } else {
      t.times_.push_back({at, t.duration_, count, e.duration});
    }
    // Worked out in 128 bits and checked before it is added, so duration_ cannot overflow.
    const __int128 added = __int128(count) * e.duration;
    if (t.duration_ + added > (int64_t(1) << 60)) return false;  // no media lasts that long
    t.duration_ += int64_t(added);
    at += count;
  }

  // Sync samples: sorted, within range, runs of neighbours.
  t.allSync_ = s.allSync;
  if (!s.allSync) {
    std::vector<uint32_t> sync(s.syncSamples);
    std::sort(sync.begin(), sync.end());
    for (uint32_t v : sync) {
      const int64_t k = int64_t(v) - 1;
      if (k < 0 || k >= n) continue;
      // The list is sorted, so a sample before the end of the last run is already in it. Stored
      // numbers 5, 1, 2, 2 become the runs {0, 2} and {4, 1}.
      if (!t.sync_.empty() && t.sync_.back().first + t.sync_.back().count > k)
        continue;  // repeated
      if (!t.sync_.empty() && t.sync_.back().first + t.sync_.back().count == k) {
        ++t.sync_.back().count;
      } else {
        t.sync_.push_back({k, 1});
      }
    }
  }
  *table = std::move(t);
  return true;
}

void SampleTable::ToStored(StoredSampleTables* s) const {
  *s = StoredSampleTables();
  constexpr int64_t kMax32 = 0xFFFFFFFF;
  for (const TimeRun& r : times_) {
    // A stored count has 32 bits, so a longer run is written as several entries of the same
    // duration.
    for (int64_t left = r.count; left > 0; left -= kMax32) {
      s->times.push_back({uint32_t(std::min(left, kMax32)), r.duration});
    }
  }
  s->allSync = allSync_;
  if (!allSync_) {
    for (const SyncRun& r : sync_) {
      for (int64_t k = r.first; k < r.first + r.count; ++k)
        s->syncSamples.push_back(uint32_t(k + 1));
    }
  }
  // A stored size of 0 means "one size a sample follows": samples of no
  // bytes are listed one by one.
  if (variableSizes_ || (constantSize_ == 0 && count_ > 0)) {
    for (int64_t i = 0; i < count_; ++i) s->sizes.push_back(SizeOf(i));
  } else {
    s->constantSize = constantSize_;
  }
  s->sizeCount = uint64_t(count_);
  // A chunk counts at most what a stored count holds (Append sees to it).
  for (const Chunk& c : chunks_) {
    if (c.count == 0) continue;
    s->chunkOffsets.push_back(c.offset);
    const uint32_t chunkNumber = uint32_t(s->chunkOffsets.size());
    // An entry is written only where the count or description changes. Chunks of 10, 10 and 4
    // samples with one description give entries for chunk 1 and chunk 3; the reader carries each
    // on until the next.
    if (s->chunkRuns.empty() || s->chunkRuns.back().samplesPerChunk != c.count ||
        s->chunkRuns.back().descIndex != c.descIndex) {
      s->chunkRuns.push_back({chunkNumber, c.count, c.descIndex});
    }
  }
}

}  // namespace movie
