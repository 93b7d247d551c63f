// Copying samples from one media to another: as references to the same
// bytes (segments of other movies inserted into a track, copies of a
// selection) or as bytes copied into a new file (flattening).
#include <algorithm>
#include <cstring>
#include <map>

#include "movie/DataFiles.h"
#include "movie/MovieModel.h"

namespace movie {

namespace {

constexpr uint64_t kCopyBlock = 4 << 20;

// src's data reference as dst keeps it: a reference to src's own file
// becomes a reference to that file by name, since dst's own file is another.
DataRef ForeignRef(const MovieRecord* srcMovie, DataRef ref) {
  if (ref.attributes & dataRefSelfReference) {
    std::string path;
    if (DataRefPath(srcMovie, &ref, &path) == noErr) {
      ref.attributes &= ~dataRefSelfReference;
      ref.data.clear();
      ref.path = path;
    }
  }
  return ref;
}

}  // namespace

bool EditMediaSpan(const TrackRecord* track, const Edit& edit, int64_t* start, int64_t* length) {
  if (edit.mediaTime < 0 || !track->media) return false;
  *start = edit.mediaTime;
  if (edit.rate == 0) {
    *length = 1;
    return true;
  }
  // duration (movie units) x rate x media scale / movie scale, rounded up.
  const __int128 num = __int128(edit.duration) * (edit.rate < 0 ? -int64_t(edit.rate) : edit.rate) *
                       track->media->timeScale;
  const __int128 den = __int128(track->movie->timeScale) * 65536;
  *length = ClampTime((num + den - 1) / den);
  if (*length < 1) *length = 1;
  return true;
}

OSErr CopySampleRange(MediaRecord* src, int64_t first, int64_t count, MediaRecord* dst,
                      const std::string* copyInto, int64_t* dstStart, CopyProgress* progress) {
  *dstStart = dst->samples.Duration();
  SampleTable& table = dst->samples;
  const int64_t srcScale = src->timeScale, dstScale = dst->timeScale;
  const int64_t srcBase = src->samples.StartTime(first);
  std::map<uint32_t, uint32_t> descMap;
  std::vector<uint8_t> buffer;

  for (int64_t n = first; n < first + count;) {
    SampleInfo info;
    if (!src->samples.AtNumber(n, &info)) return invalidSampleNum;
    const int64_t k = src->samples.UniformRun(n, first + count - n);

    auto found = descMap.find(info.descIndex);
    if (found == descMap.end()) {
      std::vector<uint8_t> desc = src->descriptions[info.descIndex - 1];
      int16_t refIndex = 1;
      if (!copyInto) {
        const int srcRef = DescriptionDataRef(src, info.descIndex);
        if (srcRef < 1 || size_t(srcRef) > src->dataRefs.size()) return badDataRefIndex;
        refIndex = int16_t(
            AddDataRef(dst, ForeignRef(src->track->movie, src->dataRefs[size_t(srcRef - 1)])));
      }
      std::memcpy(desc.data() + offsetof(SampleDescription, dataRefIndex), &refIndex, 2);
      found = descMap.emplace(info.descIndex, AddDescription(dst, desc.data(), desc.size())).first;
    }
    const uint32_t dstDesc = found->second;

    // Durations in dst's scale: one conversion for the batch when it is
    // exact, else sample by sample keeping the running times exact.
    const int64_t t0 = info.time - srcBase;
    const bool exact =
        srcScale == dstScale ||
        ((int64_t(info.duration) * dstScale) % srcScale == 0 && (t0 * dstScale) % srcScale == 0);
    auto append = [&](uint64_t offset, int64_t at, int64_t samples) {
      if (exact) {
        table.Append(offset, info.size, samples,
                     uint32_t(int64_t(info.duration) * dstScale / srcScale), dstDesc, info.sync);
        return;
      }
      for (int64_t i = 0; i < samples; ++i) {
        const int64_t a = t0 + (at + i) * int64_t(info.duration);
        const int64_t d =
            ScaleRound(a + info.duration, dstScale, srcScale) - ScaleRound(a, dstScale, srcScale);
        table.Append(offset + uint64_t(i) * info.size, info.size, 1,
                     uint32_t(std::max<int64_t>(d, 0)), dstDesc, info.sync);
      }
    };

    if (!copyInto) {
      append(info.offset, 0, k);
    } else {
      const int64_t perBlock =
          info.size ? std::max<int64_t>(1, int64_t(kCopyBlock / info.size)) : k;
      for (int64_t done = 0; done < k;) {
        const int64_t block = std::min(perBlock, k - done);
        const uint64_t bytes = uint64_t(block) * info.size;
        uint64_t offset = 0;
        if (bytes) {
          buffer.resize(size_t(bytes));
          if (OSErr err =
                  ReadMediaBytes(src, info.descIndex, info.offset + uint64_t(done) * info.size,
                                 buffer.data(), size_t(bytes))) {
            return err;
          }
          if (OSErr err = AppendFileData(*copyInto, buffer.data(), size_t(bytes), &offset))
            return err;
          if (progress) {
            if (OSErr err = progress->Copied(bytes)) return err;
          }
        }
        append(offset, done, block);
        done += block;
      }
    }
    n += k;
  }
  MarkMediaChanged(dst);
  return noErr;
}

namespace {

struct SampleRange {
  int64_t first = 0;
  int64_t last = 0;  // inclusive
  int64_t dstStart = 0;
};

// The samples the edits play, as sorted disjoint ranges; a range starts at
// the sync sample its first sample needs.
std::vector<SampleRange> PlayedRanges(const TrackRecord* t, const std::vector<Edit>& edits) {
  std::vector<SampleRange> ranges;
  const SampleTable& s = t->media->samples;
  for (const Edit& e : edits) {
    int64_t start = 0, length = 0;
    if (!EditMediaSpan(t, e, &start, &length)) continue;
    SampleInfo a, b;
    if (!s.AtTime(start, &a)) continue;
    if (!s.AtTime(std::min(start + length, s.Duration()) - 1, &b)) b = a;
    int64_t first = a.number;
    const int64_t sync = s.PreviousSync(first);
    if (sync >= 0) first = sync;
    ranges.push_back({first, std::max(first, b.number), 0});
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const SampleRange& x, const SampleRange& y) { return x.first < y.first; });
  std::vector<SampleRange> merged;
  for (const SampleRange& r : ranges) {
    if (!merged.empty() && r.first <= merged.back().last + 1) {
      merged.back().last = std::max(merged.back().last, r.last);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

}  // namespace

uint64_t PlayedBytes(const TrackRecord* src, const std::vector<Edit>& edits) {
  if (!src->media) return 0;
  uint64_t total = 0;
  for (const SampleRange& r : PlayedRanges(src, edits)) {
    total += src->media->samples.BytesOf(r.first, r.last - r.first + 1);
  }
  return total;
}

namespace {

// The edits pointing at dst's media time, once the ranges are copied.
void MapEdits(const TrackRecord* src, const std::vector<Edit>& edits,
              const std::vector<SampleRange>& ranges, const MediaRecord* dst,
              std::vector<Edit>* mapped) {
  mapped->clear();
  const SampleTable& s = src->media->samples;
  for (const Edit& e : edits) {
    Edit n = e;
    int64_t start = 0, length = 0;
    if (EditMediaSpan(src, e, &start, &length)) {
      SampleInfo a;
      n.mediaTime = -1;  // media that is not there plays nothing
      const bool found = s.AtTime(start, &a);
      if (found && src->media->type == VideoMediaType && a.duration > 0 && start > a.time) {
        // A picture edit that starts a sliver into a frame, or a sliver
        // before its end, does so because a movie counting coarser than
        // its media could not say the frame's start: the copy's edit starts
        // on that frame boundary, or it would begin with a sliver of a
        // frame (which readers show as a frame of its own, or drop with
        // the frame it belongs to). An edit well within a frame stays.
        const int64_t into = start - a.time;
        const int64_t sliver = std::max<int64_t>(1, a.duration / 16);
        SampleInfo next;
        if (into < sliver) {
          start = a.time;
        } else if (int64_t(a.duration) - into < sliver && s.AtTime(a.time + a.duration, &next)) {
          start = next.time;
          a = next;
        }
      }
      if (found) {
        for (const SampleRange& r : ranges) {
          if (a.number < r.first || a.number > r.last) continue;
          n.mediaTime = r.dstStart + ScaleFloor(start - s.StartTime(r.first), dst->timeScale,
                                                src->media->timeScale);
        }
      }
    }
    mapped->push_back(n);
  }
}

// One track's share of a copy: its played ranges and how far it has got.
struct TrackTurns {
  MediaCopyJob job;
  std::vector<SampleRange> ranges = {};
  size_t range = 0;
  int64_t next = 0;    // the next sample to copy
  int64_t copied = 0;  // media time copied so far
};

// The first sample of the range at or after media time `t` (past the
// range: the sample after it).
int64_t FirstSampleFrom(const SampleTable& s, const SampleRange& r, int64_t t) {
  if (t >= s.StartTime(r.last + 1)) return r.last + 1;
  SampleInfo info;
  if (!s.AtTime(t, &info)) return r.last + 1;
  return info.time == t ? info.number : info.number + 1;
}

}  // namespace

OSErr CopyTracksMedia(const std::vector<MediaCopyJob>& jobs, const std::string* copyInto,
                      CopyProgress* progress, bool interleave) {
  std::vector<TrackTurns> turns;
  for (const MediaCopyJob& job : jobs) {
    if (!job.src->media) return invalidMedia;
    turns.push_back({job, PlayedRanges(job.src, *job.edits)});
  }
  // Turn after turn each track copies up to the next half second of its
  // media, so what plays together lies together in the file; without
  // interleaving one turn copies everything.
  bool left = true;
  for (int64_t turn = 1; left; ++turn) {
    left = false;
    for (TrackTurns& t : turns) {
      MediaRecord* src = t.job.src->media.get();
      const SampleTable& s = src->samples;
      const int64_t limit =
          interleave ? ClampTime(__int128(turn) * src->timeScale / 2) : kTimeLimit;
      while (t.range < t.ranges.size() && t.copied < limit) {
        SampleRange& r = t.ranges[t.range];
        const int64_t n = std::max(t.next, r.first);
        const int64_t from = s.StartTime(n);
        const int64_t end =
            std::max(n + 1, FirstSampleFrom(s, r, ClampTime(__int128(from) + limit - t.copied)));
        int64_t dstStart = 0;
        if (OSErr err = CopySampleRange(src, n, end - n, t.job.dst, copyInto, &dstStart, progress))
          return err;
        if (n == r.first) r.dstStart = dstStart;
        t.copied = ClampTime(__int128(t.copied) + s.StartTime(end) - from);
        t.next = end;
        if (end > r.last) ++t.range;
      }
      left = left || t.range < t.ranges.size();
    }
  }
  for (const TrackTurns& t : turns)
    MapEdits(t.job.src, *t.job.edits, t.ranges, t.job.dst, t.job.mapped);
  return noErr;
}

OSErr CopyEditsMedia(TrackRecord* src, const std::vector<Edit>& edits, MediaRecord* dst,
                     const std::string* copyInto, CopyProgress* progress,
                     std::vector<Edit>* mapped) {
  mapped->clear();
  return CopyTracksMedia({MediaCopyJob{src, &edits, dst, mapped}}, copyInto, progress, false);
}

}  // namespace movie
