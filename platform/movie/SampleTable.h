#pragma once
// A media's samples: where each one's bytes are, how long it plays, which
// description it has and whether it is a sync sample. Kept in runs, as a
// movie file stores them, so an hour of sound (millions of tiny samples)
// costs a few entries: chunks of samples stored one after another, a size
// for all samples (or one per sample when they differ), runs of equal
// durations and runs of sync samples. Samples only ever get appended.
// Sample numbers here count from 0.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace movie {

struct SampleInfo {
  int64_t number = 0;
  int64_t time = 0;  // media time at which it starts
  uint32_t duration = 0;
  uint64_t offset = 0;  // in its data file (or handle)
  uint32_t size = 0;
  uint32_t descIndex = 0;  // from 1
  bool sync = true;
  int64_t restOfChunk = 0;  // samples after this one in its chunk
};

// The tables as a movie file stores them (numbers from 1 where the file
// counts from 1).
struct StoredSampleTables {
  struct TimeEntry {
    uint32_t count = 0;
    uint32_t duration = 0;
  };
  struct ChunkRunEntry {
    uint32_t firstChunk = 0;  // from 1
    uint32_t samplesPerChunk = 0;
    uint32_t descIndex = 0;  // from 1
  };
  std::vector<TimeEntry> times = {};
  std::vector<uint32_t> syncSamples = {};  // from 1; empty with allSync
  bool allSync = true;
  std::vector<ChunkRunEntry> chunkRuns = {};
  uint32_t constantSize = 0;  // used when sizes is empty
  uint64_t sizeCount = 0;     // samples counted by the size table
  std::vector<uint32_t> sizes = {};
  std::vector<uint64_t> chunkOffsets = {};
};

class SampleTable {
 public:
  // An hour of pictures is a hundred thousand chunks: kept small.
  struct Chunk {
    uint64_t offset = 0;
    int64_t firstSample = 0;
    uint32_t count = 0;
    uint32_t descIndex = 0;
  };

  int64_t Count() const { return count_; }
  int64_t Duration() const { return duration_; }
  const std::vector<Chunk>& Chunks() const { return chunks_; }

  // Appends `count` samples of `size` bytes each, stored one after another
  // from `offset` (they continue the last chunk when they follow its bytes
  // with the same description).
  void Append(uint64_t offset, uint32_t size, int64_t count, uint32_t duration, uint32_t descIndex,
              bool sync);

  // Look-ups; false when out of range. AtTime finds the sample that plays
  // at a media time (a time at or past the duration has none).
  bool AtNumber(int64_t n, SampleInfo* info) const;
  bool AtTime(int64_t t, SampleInfo* info) const;
  int64_t StartTime(int64_t n) const;  // n may be Count(): the duration
  uint32_t SizeOf(int64_t n) const;
  bool IsSync(int64_t n) const;
  // The first sync sample at or after n / the last at or before n; -1 none.
  int64_t NextSync(int64_t n) const;
  int64_t PreviousSync(int64_t n) const;
  // How many samples from n on (at most max) share n's chunk, size,
  // duration and sync state.
  int64_t UniformRun(int64_t n, int64_t max) const;
  // Bytes of samples [first, first + count).
  uint64_t BytesOf(int64_t first, int64_t count) const;

  // From and to the stored tables. FromStored checks every index and
  // count; samples that only some tables account for are dropped.
  // Returns false for tables that cannot describe samples.
  static bool FromStored(const StoredSampleTables& stored, uint32_t descCount, SampleTable* table);
  void ToStored(StoredSampleTables* stored) const;

 private:
  struct TimeRun {
    int64_t firstSample = 0;
    int64_t startTime = 0;
    int64_t count = 0;
    uint32_t duration = 0;
  };
  struct SyncRun {
    int64_t first = 0;
    int64_t count = 0;
  };

  size_t ChunkOf(int64_t n) const;
  size_t TimeRunOfSample(int64_t n) const;
  void AppendTimes(int64_t count, uint32_t duration);
  void AppendSync(int64_t count, bool sync);
  void AppendSizes(uint32_t size, int64_t count);

  int64_t count_ = 0;
  int64_t duration_ = 0;
  std::vector<Chunk> chunks_ = {};
  bool variableSizes_ = false;
  uint32_t constantSize_ = 0;
  std::vector<uint64_t> sizeEnds_ = {};  // with variable sizes: running total after each sample
  std::vector<TimeRun> times_ = {};
  bool allSync_ = true;
  std::vector<SyncRun> sync_ = {};  // without allSync_
};

}  // namespace movie
