// A value's data as a list of segments: byte ranges of the file, or up to four
// bytes kept in the segment itself. New data always goes to the end of the
// file; space freed by deletes is never reused.
#include "storage/container/ContainerRecords.h"

#include <cstring>

namespace cm {

// Leaves the write position just past the bytes last written, while both end-of-file marks can
// only rise. Rewriting bytes 100 to 149 of a 1000-byte file sets writePos to 150 and leaves the
// marks at 1000.
void NoteWritten(CMContainerRec* c, uint64_t endPosition) {
  c->writePos = endPosition;
  if (endPosition > c->physicalEOF) c->physicalEOF = endPosition;
  if (endPosition > c->logicalEOF) c->logicalEOF = endPosition;
}

namespace {

constexpr uint32_t kIndexFrom = 16;  // values of fewer segments are walked

// Counts halvings of the index search and steps of the walk alike. Building an index and finding
// the last segment directly add nothing.
uint64_t gSegmentSteps = 0;

// Makes room for at least the needed entries by doubling from 32, so a need of 33 gives 64. When
// memory runs out the old array and its capacity stay as they were.
bool GrowIndex(CMContainerRec* c, ValueExtras* x, uint32_t need) {
  if (need <= x->indexCapacity) return true;
  uint32_t capacity = x->indexCapacity ? x->indexCapacity : 32;
  while (capacity < need) capacity *= 2;
  using Entry = ValueExtras::IndexedSegment;
  auto* index = static_cast<Entry*>(Allocate(c, sizeof(Entry) * capacity));
  if (!index) return false;
  if (x->indexed) std::memcpy(index, x->segmentIndex, sizeof(Entry) * x->indexed);
  // Extras join the container's list with their first array only. A later, larger array replaces
  // the old one under the same list entry.
  if (x->segmentIndex)
    Free(c, x->segmentIndex);
  else
    ListAppend(c->indexedValues, x);
  x->segmentIndex = index;
  x->indexCapacity = capacity;
  return true;
}

// The value's index, built when it has none; none when memory ran out.
ValueExtras* SegmentIndex(TOCValueHdr* value) {
  ValueExtras* x = value->extras;
  // An index counts as current when it has as many entries as the value has segments, so a segment
  // linked into the middle makes the next look-up rebuild it.
  if (x && x->segmentIndex && x->indexed == value->SegmentCount()) return x;
  CMContainerRec* c = value->Container();
  if (!x) {
    x = value->extras = New<ValueExtras>(c);
    if (!x) return nullptr;
  }
  // Cleared before growing, so that GrowIndex copies no outdated entries into a new array.
  x->indexed = 0;
  if (!GrowIndex(c, x, value->SegmentCount())) return nullptr;
  uint64_t start = 0;
  // Each entry holds the sum of the sizes before it: segments of 4, 10 and 6 bytes start at 0, 4
  // and 14.
  for (TOCSegment* s = value->segments.First(); s; s = value->NextSegment(s)) {
    x->segmentIndex[x->indexed++] = {start, s};
    start += SegmentDataSize(s);
  }
  return x;
}

}  // namespace

// Only the array goes. The extras stay, since they also hold the value's size, segment count and
// chain.
void ForgetSegmentIndex(CMContainerRec* c, TOCValueHdr* value) {
  ValueExtras* x = value->extras;
  if (!x || !x->segmentIndex) return;
  Free(c, x->segmentIndex);
  ListRemove(c->indexedValues, x);
  x->segmentIndex = nullptr;
  x->indexed = x->indexCapacity = 0;
}

// Frees the arrays in one pass but leaves the pointers in the extras as they are, so no value of
// the container may be looked up through its index afterwards.
void FreeAllSegmentIndexes(CMContainerRec* c) {
  for (ValueExtras* x = c->indexedValues.first; x; x = x->next) Free(c, x->segmentIndex);
  c->indexedValues = List<ValueExtras>();
}

// Links an empty segment behind the given one, or at the end when that is null, and returns it for
// the caller to fill. The value's size is not raised here: a split in DeleteValueRange needs a new
// segment but adds no bytes. Null means memory ran out, with the chain unchanged.
TOCSegment* LinkNewSegment(CMContainerRec* c, TOCValueHdr* value, TOCSegment* after) {
  TOCSegment& head = value->segments.head;
  if (!head.inUse) {
    head = TOCSegment();
    head.inUse = 1;
    return &head;
  }
  ValueExtras* x = value->extras;
  if (!x) {
    x = New<ValueExtras>(c);
    if (!x) return nullptr;
    value->extras = x;
  }
  auto* seg = New<ChainedSegment>(c);
  if (!seg) return nullptr;
  if (!x->secondSegment) {
    x->size = value->Size();  // from now on kept here
    x->segmentCount = 1;
    x->lastSegment = &head;
  }
  if (!after) after = x->lastSegment;
  // The head lies in the value itself and has no link of its own; the extras hold the link to the
  // second segment. Only the later ones may be cast to ChainedSegment.
  if (after == &head) {
    seg->next = x->secondSegment;
    x->secondSegment = seg;
  } else {
    auto* before = static_cast<ChainedSegment*>(after);
    seg->next = before->next;
    before->next = seg;
  }
  if (x->lastSegment == after) x->lastSegment = seg;
  ++x->segmentCount;
  return seg;
}

// Unlinks one segment, which must belong to the value, and returns the one now following it, or
// null. The size is left to the caller, which may be removing several.
TOCSegment* RemoveSegment(CMContainerRec* c, TOCValueHdr* value, TOCSegment* segment) {
  ForgetSegmentIndex(c, value);
  TOCSegment& head = value->segments.head;
  ValueExtras* x = value->extras;  // there is one whenever the value has a second segment
  ChainedSegment* second = x ? static_cast<ChainedSegment*>(x->secondSegment) : nullptr;
  if (segment == &head) {
    if (!second) {
      head = TOCSegment();
      return nullptr;
    }
    head = *second;  // its link stays behind: the third is now the second
    head.inUse = 1;
    x->secondSegment = second->next;
    // The second segment is about to be deleted, so if it was the last, the head it was copied
    // into takes over that role.
    if (x->lastSegment == second) x->lastSegment = &head;
    --x->segmentCount;
    Delete(c, second);
    return &head;
  }
  auto* removed = static_cast<ChainedSegment*>(segment);
  TOCSegment* before = &head;
  if (second == removed) {
    x->secondSegment = removed->next;
  } else {
    auto* link = second;
    while (link->next != removed) link = link->next;
    link->next = removed->next;
    before = link;
  }
  if (x->lastSegment == segment) x->lastSegment = before;
  --x->segmentCount;
  TOCSegment* following = removed->next;
  Delete(c, removed);
  return following;
}

// Extends an existing index by one entry instead of having it rebuilt. It expects the segment to
// be counted already: 20 entries and 21 segments fit, while any other difference drops the index.
void NoteSegmentAppended(TOCValueHdr* value, TOCSegment* segment, uint64_t start) {
  ValueExtras* x = value->extras;
  if (!x || !x->segmentIndex) return;
  CMContainerRec* c = value->Container();
  if (x->indexed + 1 != value->SegmentCount() || !GrowIndex(c, x, x->indexed + 1))
    ForgetSegmentIndex(c, value);
  else
    x->segmentIndex[x->indexed++] = {start, segment};
}

uint64_t SegmentSteps() { return gSegmentSteps; }

TOCSegment* FindSegmentAt(const TOCValueHdr* constValue, uint64_t position,
                          uint64_t* offsetInSegment) {
  // Finding a segment does not change the value; the index built on the way is a cache.
  auto* value = const_cast<TOCValueHdr*>(constValue);
  if (value->flags & kValueGlobalName) {
    TOCSegment* seg = value->segments.First();
    if (!seg || position >= SegmentDataSize(seg)) return nullptr;
    *offsetInSegment = position;
    return seg;
  }
  if (position >= value->Size() || !value->segments.First()) return nullptr;
  if (value->SegmentCount() == 1) {
    *offsetInSegment = position;
    return value->segments.First();
  }
  if (value->SegmentCount() > kIndexFrom) {
    if (ValueExtras* x = SegmentIndex(value)) {
      // The first start is 0, so low is a valid answer from the outset. With starts 0, 10, 20 and
      // 30, position 25 tries entry 2, then 3, and settles on 2 with offset 5. Where an empty
      // segment shares its start with the next one, the later of them wins.
      uint32_t low = 0, high = x->indexed;  // the last segment starting at or before position
      while (high - low > 1) {
        ++gSegmentSteps;
        uint32_t mid = low + (high - low) / 2;
        if (x->segmentIndex[mid].start <= position)
          low = mid;
        else
          high = mid;
      }
      auto [start, s] = x->segmentIndex[low];
      if (position < start || position - start >= SegmentDataSize(s))
        return nullptr;  // starts and sizes disagree; never read outside the value
      *offsetInSegment = position - start;
      return s;
    }
  }
  // A value's last segment is found without a walk: data is added there.
  TOCSegment* last = value->LastSegment();
  uint64_t lastLength = SegmentDataSize(last);
  // The first test keeps the subtraction from wrapping. In a value of 100 bytes whose last segment
  // has 30, position 75 is offset 5 of that segment.
  if (lastLength <= value->Size() && position >= value->Size() - lastLength) {
    *offsetInSegment = position - (value->Size() - lastLength);
    return last;
  }
  uint64_t start = 0;
  for (TOCSegment* s = value->segments.First(); s; s = value->NextSegment(s)) {
    ++gSegmentSteps;
    uint64_t end = start + SegmentDataSize(s);
    if (position < end) {
      *offsetInSegment = position - start;
      return s;
    }
    start = end;
  }
  return nullptr;
}

// Reads within one segment only and cuts the count at its end, so a caller wanting more goes on
// with the next segment. The count is compared with what remains, as offset + count could
// overflow.
uint64_t ReadFromSegment(const TOCValueHdr* value, const TOCSegment* seg, void* buffer,
                         uint64_t offset, uint64_t count) {
  uint64_t len = SegmentDataSize(seg);
  if (offset >= len) return 0;
  if (count > len - offset) count = len - offset;
  if (seg->Name()) {
    std::memcpy(buffer, seg->Name()->text + offset, count);
    return count;
  }
  if (seg->flags & kSegImmediate) {
    std::memcpy(buffer, seg->imm + offset, count);
    return count;
  }
  CMContainerRec* c = value->Container();
  SeekTo(c, seg->offset + offset);
  return ReadBytes(c, buffer, count);
}

// Overwrites bytes in place and never lengthens the segment: a longer count is cut, and an offset
// past the end or a name writes nothing.
uint64_t WriteIntoSegment(TOCValueHdr* value, TOCSegment* seg, const void* buffer, uint64_t offset,
                          uint64_t count) {
  uint64_t len = SegmentDataSize(seg);
  if (offset >= len || seg->Name()) return 0;
  if (count > len - offset) count = len - offset;
  if (seg->flags & kSegImmediate) {
    // Only the addressed bytes change; the ones before the offset stay.
    std::memcpy(seg->imm + offset, buffer, count);
    return count;
  }
  CMContainerRec* c = value->Container();
  SeekTo(c, seg->offset + offset);
  uint64_t written = WriteBytes(c, buffer, count);
  if (seg->offset + offset + written > c->physicalEOF)
    NoteWritten(c, seg->offset + offset + written);
  if (written != count) Fail(c, kCMErrWriteFailed, {Name(c)});
  return written;
}

// A short write returns 0 and links no segment, yet the end of the file has moved past the bytes
// that did get out.
uint64_t AppendValueData(TOCValueHdr* value, const void* buffer, uint64_t count) {
  CMContainerRec* c = value->Container();
  uint64_t end = StreamSize(c);
  SeekTo(c, end);
  uint64_t written = WriteBytes(c, buffer, count);
  NoteWritten(c, end + written);
  if (written != count) return 0;
  // Done before the new segment is added, while LastSegment still gives the one that will be
  // continued.
  if (TOCSegment* last = value->LastSegment()) {
    last->flags |= kSegContinued;
    value->flags |= kValueContinued;
  }
  ValueBytes data;
  data.offset = end;
  data.length = count;
  AddValueSegment(value, data, 0);
  return count;
}

// Expects the stream to stand at the end position. With an alignment of 16 and an end of 1003 it
// writes 5 zeros and returns 1008; an alignment of 0 or 1 asks for none.
static uint64_t PadToAlignment(CMContainerRec* c, uint64_t end) {
  uint32_t align = c->valueAlignment;
  if (align <= 1 || end % align == 0) return end;
  static const uint8_t zeros[64] = {};
  uint64_t pad = align - end % align;
  uint64_t done = 0;
  while (done < pad) {
    uint64_t n = pad - done < sizeof zeros ? pad - done : sizeof zeros;
    uint64_t w = WriteBytes(c, zeros, n);
    done += w;
    if (w != n) {
      NoteWritten(c, end + done);
      Fail(c, kCMErrWriteFailed, {Name(c)});
    }
  }
  NoteWritten(c, end + pad);
  return end + pad;
}

void MoveSegmentToFile(TOCValueHdr* value, TOCSegment* seg) {
  CMContainerRec* c = value->Container();
  uint64_t end = StreamSize(c);
  SeekTo(c, end);
  end = PadToAlignment(c, end);
  uint64_t len = seg->length;
  uint64_t written = WriteBytes(c, seg->imm, len);
  NoteWritten(c, end + written);
  if (written != len) Fail(c, kCMErrWriteFailed, {Name(c)});
  // Clears the immediate mark and keeps only whether more data follows.
  seg->flags &= kSegContinued;
  seg->offset = end;  // the bytes held in place give way to where they now lie
  uint16_t flags = static_cast<uint16_t>(
      (value->flags & (kValueProtected | kValueEmbedded | kValueHasLayers | kValueDynValue)) |
      kValueComplete);
  if (value->SegmentCount() > 1) flags |= kValueContinued;
  // The value's immediate mark follows its first segment, which may still be held in place when a
  // later one was moved.
  if (value->segments.First()->flags & kSegImmediate) flags |= kValueImmediate;
  value->flags = flags;
}

bool MoveImmediateToFile(TOCValueHdr* value) {
  // Data is only ever added after the last segment, so that is the one to move.
  TOCSegment* seg = value->LastSegment();
  if (!seg || !(seg->flags & kSegImmediate) || seg->Name()) return false;
  MoveSegmentToFile(value, seg);
  return true;
}

// Deletes the bytes from first to last, both included, and returns the number of segments left. If
// either position lies outside the value, nothing is deleted.
uint32_t DeleteValueRange(TOCValueHdr* value, uint64_t first, uint64_t last) {
  CMContainerRec* c = value->Container();
  ForgetSegmentIndex(c, value);  // segments may be cut in two
  uint64_t off1 = 0, off2 = 0;
  TOCSegment* s1 = FindSegmentAt(value, first, &off1);
  TOCSegment* s2 = FindSegmentAt(value, last, &off2);
  if (!s1 || !s2) return value->SegmentCount();
  uint64_t removed = 0;
  for (TOCSegment* s = s1; s;) {
    TOCSegment* next = value->NextSegment(s);
    bool isLast = s == s2;
    uint64_t len = s->length;
    // Empty segments are passed over, because len - 1 would wrap for them.
    if (len == 0) {
      if (isLast) break;
      s = next;
      continue;
    }
    uint64_t st = s == s1 ? off1 : 0;
    uint64_t e = isLast ? off2 : len - 1;
    bool immediate = s->flags & kSegImmediate;
    if (st == 0 && e == len - 1) {
      removed += len;
      // The only segment is emptied rather than removed, so a fully deleted value still has one,
      // an immediate of length 0.
      if (value->SegmentCount() == 1) {
        s->flags = kSegImmediate;
        s->length = 0;
        s->offset = 0;
        std::memset(s->imm, 0, sizeof s->imm);
        value->flags |= kValueImmediate;
      } else {
        bool wasLast = s == value->LastSegment();
        // What followed may now be held where the removed segment was.
        TOCSegment* following = RemoveSegment(c, value, s);
        // Removing the head copies the second segment into it and frees the second. Both next and
        // s2 may point to the freed one and have to be moved to the head, or the loop would read
        // freed memory and miss its end.
        if (next && following != next) {
          if (s2 == next) s2 = following;
          next = following;
        }
        if (wasLast && value->LastSegment())
          value->LastSegment()->flags &= static_cast<uint16_t>(~kSegContinued);
      }
    } else if (st == 0) {
      // Cutting the front of a file segment only moves its offset; an immediate has its remaining
      // bytes shifted down, and these may overlap.
      uint64_t cut = e + 1;
      if (immediate)
        std::memmove(s->imm, s->imm + cut, len - cut);
      else
        s->offset += cut;
      s->length -= cut;
      removed += cut;
    } else if (e == len - 1) {
      removed += len - st;
      s->length = st;
    } else {
      // A cut inside the segment splits it. Deleting offsets 3 to 5 of 10 bytes leaves 3 bytes
      // here and 4 in the tail, which starts at offset 6. The tail takes the flags before this
      // segment is marked continued, so it keeps whether anything followed.
      TOCSegment* tail = LinkNewSegment(c, value, s);
      if (!tail) Fail(c, kCMErrNoValueMemory, {Name(c)});
      tail->flags = s->flags;
      tail->length = len - (e + 1);
      if (immediate)
        std::memcpy(tail->imm, s->imm + e + 1, tail->length);
      else
        tail->offset = s->offset + e + 1;
      s->length = st;
      s->flags |= kSegContinued;
      value->flags |= kValueContinued;
      removed += e + 1 - st;
    }
    if (isLast) break;
    s = next;
  }
  value->ShrinkSize(removed);
  if (value->SegmentCount() < 2) value->flags &= static_cast<uint16_t>(~kValueContinued);
  // A TOC describes an immediate that more segments follow only with all
  // four bytes (code 14; version 1 readers refuse shorter ones): one that
  // lost bytes goes to the file.
  for (TOCSegment* s = value->segments.First(); s && value->NextSegment(s);
       s = value->NextSegment(s))
    if ((s->flags & kSegImmediate) && !s->Name() && s->length < 4) MoveSegmentToFile(value, s);
  return value->SegmentCount();
}

}  // namespace cm
