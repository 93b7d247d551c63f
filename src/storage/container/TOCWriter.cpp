// Writing the in-memory TOC back at close: the global-name strings, then the
// TOC (coded entries in version 2, fixed records in version 1), then the
// values of object 1 that describe the TOC and the container are patched.
#include "storage/container/ContainerRecords.h"

#include <cstring>

namespace cm {

namespace {

// Stores a container's table of contents behind its data in three steps: WriteGlobalNames gives
// the name nodes their file offsets, WriteTOC walks the index and writes an entry for each segment
// it keeps, and PatchTOCValues returns to a few entries whose contents are known only afterwards.
// The index walk hands each object to WriteObjectV2 or WriteObjectV1, as oldFormat decides, with a
// WriteState carrying the output position and pending bytes between calls. While walking,
// NotePatch records in a PatchRecord where the entries to be revisited landed, so patching depends
// on the record of the last WriteTOC pass. Helpers raise a Failure, which the three outer
// functions turn into a false result.
constexpr uint64_t k32BitLimit = 0xFFFFFFFFull;

// Puts out one buffer and starts the next at the following file position. A buffer in mid-stream
// goes out at its full size, while the last one is only rounded up to a multiple of four: with
// fill 10, length becomes 12, byte 10 gets kEndOfBufr and byte 11 kNOP. A fill that already equals
// the length gets no end mark, and an empty last buffer writes nothing.
void WriteOutBuffer(TOCBuffer* b, bool last) {
  CMContainerRec* c = b->container;
  uint32_t length = last ? ((b->fill + 3) & ~3u) : b->bufferSize;
  if (b->fill < length) {
    b->fields.Put8(b->data + b->fill, kEndOfBufr);
    std::memset(b->data + b->fill + 1, kNOP, length - b->fill - 1);
  }
  if (length && WriteBytes(c, b->data, length) != length) Fail(c, kCMErrTOCWriteLength, {Name(c)});
  b->bufferPos += length;
  b->total += length;
  b->fill = 0;
}

// Puts one entry; answers the file position of its payload.
uint64_t PutEntry(TOCBuffer* b, uint8_t code, const uint32_t* words, const uint8_t* imm) {
  uint32_t size = kTOCPayloadSize[code];
  // An entry never straddles two buffers: if code and payload do not both fit, the buffer is put
  // out first. The payload position has to be computed after this, because WriteOutBuffer changes
  // both bufferPos and fill.
  if (b->fill + 1 + size > b->bufferSize) WriteOutBuffer(b, false);
  uint64_t payload = b->bufferPos + b->fill + 1;
  b->fields.Put8(b->data + b->fill, code);
  uint8_t* p = b->data + b->fill + 1;
  // Immediate data is copied as raw bytes; only the words go through the codec into the
  // container's byte order.
  if (imm)
    std::memcpy(p, imm, 4);
  else
    for (uint32_t i = 0; i < size / 4; ++i) b->fields.Put32(p + 4 * i, words[i]);
  b->fill += 1 + size;
  return payload;
}

// Answers true for values that get no entry in the TOC. Nothing is written here, but a dynamic
// value that is still present may be reported.
bool SkipValue(CMContainerRec* c, TOCObject* object, TOCValueHdr* value, bool version1) {
  uint32_t propertyID = value->PropertyID();
  if (value->Container() != c) return true;
  if (propertyID == kDynamicValuePropID) {
    // The limit for a dynamic value's type is the container's own minimum seed when that is stored
    // as an immediate, otherwise kMinUserObjectID. Types below the limit are dropped silently, the
    // others are reported and then dropped as well.
    uint32_t minSeed = kMinUserObjectID;
    if (c->minSeedValue && c->minSeedValue->segments.First() &&
        (c->minSeedValue->segments.First()->flags & kSegImmediate))
      minSeed = ImmediateWord(c->minSeedValue->segments.First());
    if (value->TypeID() >= minSeed) Report(c, kCMErrDynamicValueNotReleased, {Name(c)});
    return true;
  }
  // On objects below the user range, properties from kGlobalNameTypeID to 0xFFFF are left out; on
  // user objects the same properties are kept.
  if (object->id < kMinUserObjectID && propertyID >= kGlobalNameTypeID && propertyID <= 0xFFFF)
    return true;
  if (version1 && propertyID == kObjectRefsPropID) return true;
  return false;
}

// A value without data cannot be written; it is reported and given an
// empty segment so the TOC stays readable.
void EnsureSegment(CMContainerRec* c, TOCObject* object, TOCValueHdr* value) {
  if (value->SegmentCount()) return;
  Report(c, kCMErrNoValueDefined,
         {UDec(object->id), PropertyNameOf(c, value->PropertyID()), Name(c)});
  ValueBytes empty;
  empty.kind = ValueBytes::Immediate;
  empty.length = 0;
  AddValueSegment(value, empty, kSegImmediate);
}

// Gives each property of object kTOCObjectID that is patched later its own bit, and 0 to
// everything else. The bits are collected in PatchRecord::seen, and PatchTOCValues tests them to
// learn which entries were really written.
uint8_t PatchBit(TOCObject* object, uint32_t propertyID) {
  if (object->id != kTOCObjectID) return 0;
  switch (propertyID) {
    case kTOCObjectPropID:
      return 1;
    case kTOCContainerPropID:
      return 2;
    case kTOCNewValuesTOCPropID:
      return 4;
    default:
      return 0;
  }
}

// What one walk over the index carries from object to object. Version 2 uses buffer, version 1 the
// members from v1Position on.
struct WriteState {
  CMContainerRec* c = nullptr;
  TOCBuffer* buffer = nullptr;
  PatchRecord* patch = nullptr;
  // This runs ahead of the stream: it also counts the records still pending, so it is the final
  // position of the next record even before the batch is written.
  uint64_t v1Position = 0;  // version 1: file position of the next record
  uint64_t v1Total = 0;
  FieldCodec fields;  // version 1
  // Version 1: records not yet written, put out many at once. They go out
  // before anything is reported, so reports and failures come in the order
  // of writing record by record.
  static constexpr uint32_t kPendingRecords = 512;
  uint32_t pending = 0;
  uint8_t records[kPendingRecords * kV1RecordSize];
};

// Puts out the batched records in one write. The count is cleared before writing, so a batch whose
// write fails is not put out a second time.
void WritePending(WriteState* w) {
  if (!w->pending) return;
  uint64_t n = uint64_t{w->pending} * kV1RecordSize;
  w->pending = 0;
  if (WriteBytes(w->c, w->records, n) != n) Fail(w->c, kCMErrTOCWriteLength, {Name(w->c)});
}

// Remembers where an entry lies that PatchTOCValues will overwrite. Version 1 passes the whole
// record, because patching rewrites all of it; version 2 passes null, because there only the eight
// payload bytes are replaced.
void NotePatch(PatchRecord* patch, uint8_t bit, uint64_t position, const uint8_t* record) {
  patch->seen |= bit;
  uint64_t* pos = bit == 1   ? &patch->tocPos
                  : bit == 2 ? &patch->containerPos
                             : &patch->newValuesPos;
  uint8_t* copy = bit == 1   ? patch->tocRecord
                  : bit == 2 ? patch->containerRecord
                             : patch->newValuesRecord;
  *pos = position;
  if (record) std::memcpy(copy, record, kV1RecordSize);
}

// Writes an object's values as coded entries, naming only what changed since the previous entry.
// If property 7 with type 9 is followed by property 7 with type 10 on the same object, the second
// value gets kNewType with the type alone. The last ids live in the buffer record, so the
// comparison carries on from one object to the next.
void WriteObjectV2(TOCObject* object, void* arg) {
  auto* w = static_cast<WriteState*>(arg);
  CMContainerRec* c = w->c;
  TOCBuffer* b = w->buffer;
  for (TOCValueHdr* value = object->values.first; value; value = value->next) {
    uint32_t propertyID = value->PropertyID();
    if (SkipValue(c, object, value, false)) continue;
    EnsureSegment(c, object, value);
    // A value whose own type is kObjectRefsTypeID gets no reference entry, even if it has a refs
    // object.
    uint32_t refsID =
        (value->TypeID() != kObjectRefsTypeID && value->RefsObject()) ? value->RefsObject()->id : 0;
    uint8_t bit = PatchBit(object, propertyID);
    for (TOCSegment* seg = value->segments.First(); seg; seg = value->NextSegment(seg)) {
      bool header = true;
      uint32_t words[4] = {};
      // The tests run from object to type, since a new object restates property and type, and a
      // new property restates the type. Later segments of the same value match all three, so they
      // get no header and follow as bare data entries.
      if (object->id != b->lastObject) {
        words[0] = object->id;
        words[1] = propertyID;
        words[2] = value->TypeID();
        PutEntry(b, kNewObject, words, nullptr);
      } else if (propertyID != b->lastProperty) {
        words[0] = propertyID;
        words[1] = value->TypeID();
        PutEntry(b, kNewProperty, words, nullptr);
      } else if (value->TypeID() != b->lastType) {
        words[0] = value->TypeID();
        PutEntry(b, kNewType, words, nullptr);
      } else {
        header = false;
      }
      b->lastObject = object->id;
      b->lastProperty = propertyID;
      b->lastType = value->TypeID();
      // Generation and reference list are tied to a header, so they are written before the value's
      // first data entry and not again for its further segments. The generation is also left out
      // while it equals the last one written, even across objects.
      if (header) {
        if (value->Generation() != b->lastGeneration) {
          words[0] = value->Generation();
          PutEntry(b, kExplicitGen, words, nullptr);
          b->lastGeneration = value->Generation();
        }
        if (refsID) {
          words[0] = refsID;
          PutEntry(b, kReferenceListID, words, nullptr);
        }
      }
      bool more = value->NextSegment(seg) != nullptr;
      uint64_t payload;
      // A segment with a global name is written by file offset even if it is flagged immediate,
      // since its data is the name's string in the file.
      if ((seg->flags & kSegImmediate) && !seg->Name()) {
        uint64_t length = seg->length > 4 ? 4 : seg->length;
        // The last immediate segment carries its length in the code itself: three bytes give
        // kImmediate0 + 3.
        uint8_t code =
            more ? uint8_t{kContdImmediate4} : static_cast<uint8_t>(kImmediate0 + length);
        payload = PutEntry(b, code, nullptr, seg->imm);
      } else {
        uint64_t offset = seg->FileOffset();
        uint64_t length = SegmentDataSize(seg);
        // The narrowest form that holds both numbers is chosen, with high words first. Offset
        // 0x100000000 and length 16 become the words 1, 0 and 16 under an Offset8Len4 code; a
        // length beyond 32 bits takes the widest form whatever the offset is.
        if (length > k32BitLimit) {
          words[0] = static_cast<uint32_t>(offset >> 32);
          words[1] = static_cast<uint32_t>(offset);
          words[2] = static_cast<uint32_t>(length >> 32);
          words[3] = static_cast<uint32_t>(length);
          payload = PutEntry(b, more ? kContdOffset8Len8 : kOffset8Len8, words, nullptr);
        } else if (offset > k32BitLimit) {
          words[0] = static_cast<uint32_t>(offset >> 32);
          words[1] = static_cast<uint32_t>(offset);
          words[2] = static_cast<uint32_t>(length);
          payload = PutEntry(b, more ? kContdOffset8Len4 : kOffset8Len4, words, nullptr);
        } else {
          words[0] = static_cast<uint32_t>(offset);
          words[1] = static_cast<uint32_t>(length);
          payload = PutEntry(b, more ? kContdOffset4Len4 : kOffset4Len4, words, nullptr);
        }
      }
      // Only the first segment is noted. ResetPatchedValue has left these values with one file
      // segment of offset 0 and length 0, so the payload is two 32-bit words, which is the form
      // PatchTOCValues overwrites.
      if (bit && seg == value->segments.First()) NotePatch(w->patch, bit, payload, nullptr);
    }
  }
}

// A record's fields in the container's byte order, when the handlers keep
// or reverse bytes (the codec is asked field by field otherwise).
inline void Put32As(uint8_t* bytes, uint32_t value, bool reversed) {
  if (reversed) value = __builtin_bswap32(value);
  std::memcpy(bytes, &value, 4);
}
inline void Put16As(uint8_t* bytes, uint16_t value, bool reversed) {
  if (reversed) value = __builtin_bswap16(value);
  std::memcpy(bytes, &value, 2);
}

// The record of a user property's value of one segment (file bytes or an
// immediate) that fits a fixed record, as almost every value is: written
// at once. Answers false, having written nothing, for any other value, which
// goes the whole way with its checks and reports.
inline bool PutPlainRecordV1(WriteState* w, TOCObject* object, TOCValueHdr* value) {
  const TOCSegment& seg = value->segments.head;
  FieldOrder order = w->fields.format;
  uint32_t propertyID = value->PropertyID();
  // Property ids below kMinUserObjectID are turned away because this path neither asks SkipValue
  // nor notes patches. A head segment not in use means a value without data, which must be
  // reported, and further segments would need the continued flag.
  if (order == FieldOrder::ThroughHandler || propertyID < kMinUserObjectID ||
      propertyID > kV1IdMask || value->TypeID() > kV1IdMask || !seg.inUse ||
      value->HasMoreSegments() || (seg.flags & ~kSegImmediate) || value->Container() != w->c)
    return false;
  bool immediate = seg.flags & kSegImmediate;
  if (seg.length > k32BitLimit || (!immediate && seg.offset > k32BitLimit)) return false;
  // A full batch must go out before r is computed, or r would point past the end of the array.
  if (w->pending == WriteState::kPendingRecords) WritePending(w);
  uint8_t* r = w->records + w->pending * kV1RecordSize;
  bool reversed = order == FieldOrder::Reversed;
  Put32As(r, object->id, reversed);
  Put32As(r + 4, propertyID, reversed);
  Put32As(r + 8, value->TypeID(), reversed);
  // Immediate bytes take the place of the offset at byte 12 and keep their order, whatever the
  // order of the other fields.
  if (immediate)
    std::memcpy(r + 12, seg.imm, 4);
  else
    Put32As(r + 12, static_cast<uint32_t>(seg.offset), reversed);
  Put32As(r + 16, static_cast<uint32_t>(seg.length), reversed);
  Put16As(r + 20, static_cast<uint16_t>(value->Generation()), reversed);
  Put16As(r + 22, immediate ? kV1Immediate : 0, reversed);
  ++w->pending;
  w->v1Position += kV1RecordSize;
  w->v1Total += kV1RecordSize;
  return true;
}

// Writes an object's values as fixed records, one for each segment. Plain values are done by
// PutPlainRecordV1; the rest are checked, reported or refused here, and both paths add to the same
// batch, so records keep the order of the walk.
void WriteObjectV1(TOCObject* object, void* arg) {
  auto* w = static_cast<WriteState*>(arg);
  CMContainerRec* c = w->c;
  for (TOCValueHdr* value = object->values.first; value; value = value->next) {
    if (PutPlainRecordV1(w, object, value)) continue;
    uint32_t propertyID = value->PropertyID();
    if (propertyID == kDynamicValuePropID) WritePending(w);  // it may be reported
    if (SkipValue(c, object, value, true)) continue;
    // EnsureSegment makes this test too; it is repeated here so that the batch is flushed only
    // when a report is really coming.
    if (!value->SegmentCount()) {
      WritePending(w);  // it is reported
      EnsureSegment(c, object, value);
    }
    uint8_t bit = PatchBit(object, propertyID);
    for (TOCSegment* seg = value->segments.First(); seg; seg = value->NextSegment(seg)) {
      if (w->pending == WriteState::kPendingRecords) WritePending(w);
      uint8_t* r = w->records + w->pending * kV1RecordSize;
      std::memset(r, 0, kV1RecordSize);
      uint64_t length = SegmentDataSize(seg);
      uint16_t flags = 0;
      bool immediate = (seg->flags & kSegImmediate) && !seg->Name();
      // Fixed records hold 32-bit offsets and lengths and 24-bit ids; what
      // does not fit is refused rather than cut.
      if (propertyID > kV1IdMask || value->TypeID() > kV1IdMask || length > k32BitLimit ||
          (!immediate && seg->FileOffset() > k32BitLimit)) {
        // The records before the refused one still reach the file, since Fail leaves the function
        // at once.
        WritePending(w);
        Fail(c, kCMErrOffsetTooLarge, {Name(c)});
      }
      const FieldCodec& f = w->fields;
      f.Put32(r, object->id);
      f.Put32(r + 4, propertyID);
      f.Put32(r + 8, value->TypeID());
      if (immediate) {
        std::memcpy(r + 12, seg->imm, 4);
        flags = kV1Immediate;
      } else {
        f.Put32(r + 12, static_cast<uint32_t>(seg->FileOffset()));
      }
      // A named segment is never marked as continued; any other is when a further segment follows.
      if (!seg->Name() && value->NextSegment(seg)) flags |= kV1Continued;
      f.Put32(r + 16, static_cast<uint32_t>(length));
      f.Put16(r + 20, static_cast<uint16_t>(value->Generation()));
      f.Put16(r + 22, flags);
      ++w->pending;
      // This has to come after all fields are set, as the record is copied, and before v1Position
      // moves on to the next record.
      if (bit && seg == value->segments.First()) NotePatch(w->patch, bit, w->v1Position, r);
      w->v1Position += kV1RecordSize;
      w->v1Total += kV1RecordSize;
    }
  }
}

// Removes a value's segments one by one from the front, then drops the flags that described them,
// so the caller can add a fresh segment.
void ClearSegments(CMContainerRec* c, TOCValueHdr* value) {
  while (TOCSegment* seg = value->segments.First()) RemoveSegment(c, value, seg);
  value->flags &= static_cast<uint16_t>(~(kValueImmediate | kValueContinued));
}

// The values of object 1 that are patched after the TOC start as zero-length
// file segments, so their entries always have room for 32-bit fields.
void ResetPatchedValue(CMContainerRec* c, TOCValueHdr* value) {
  if (!value) return;
  TOCSegment* seg = value->segments.First();
  // A lone file segment without a name already has the right form and is only zeroed. Immediate,
  // named, missing or multiple segments are replaced by a new one.
  if (seg && value->SegmentCount() == 1 && !(seg->flags & kSegImmediate) && !seg->Name()) {
    seg->offset = 0;
    seg->length = 0;
    return;
  }
  ClearSegments(c, value);
  ValueBytes data;
  AddValueSegment(value, data, 0);
}

// Saves the next free user object ID in the seed value. It must run before the index walk, which
// writes that value out like any other. An existing four-byte immediate is reused, and any other
// form is rebuilt first; a container without a seed value is left alone.
void StoreSeed(CMContainerRec* c) {
  TOCValueHdr* seed = c->seedValue;
  if (!seed) return;
  TOCSegment* seg = seed->segments.First();
  if (!(seg && seed->SegmentCount() == 1 && (seg->flags & kSegImmediate) && seg->length == 4)) {
    ClearSegments(c, seed);
    ValueBytes data;
    data.kind = ValueBytes::Imm32;
    seg = AddValueSegment(seed, data, kSegImmediate);
  }
  SetImmediateWord(seg, c->nextUserObjectID);
}

// Writes one complete TOC at tocOffset and returns its size in bytes. The stream must already
// stand at that offset, because positions are counted from it and no seek is made here. The patch
// record is emptied first, so that a repeated pass leaves no positions from the pass before.
uint64_t WriteTOCAt(CMContainerRec* c, IndexTable* table, uint32_t firstID, uint32_t lastID,
                    uint64_t tocOffset, PatchRecord* patch) {
  WriteState w;
  w.c = c;
  w.patch = patch;
  *patch = PatchRecord();
  if (c->oldFormat) {
    c->majorVersion = 1;
    c->minorVersion = 0;
    w.v1Position = tocOffset;
    w.fields.c = c;
    w.fields.extract = ExtractOrder(c);
    w.fields.format = FormatOrder(c);
    IndexWalk(table, firstID, lastID, &w, WriteObjectV1);
    // The walk usually ends with a partly filled batch, which would be lost without this call.
    WritePending(&w);
    return w.v1Total;
  }
  c->majorVersion = kMajorVersion;
  c->minorVersion = kMinorVersion;
  uint32_t bufferSize = c->bufferSize ? c->bufferSize : kDefaultTOCBufferSize;
  TOCBuffer* b = NewTOCBuffer(c, bufferSize, tocOffset);
  c->tocBuffer = b;
  w.buffer = b;
  // The buffer is released on failure too, before the exception travels on to WriteTOC.
  try {
    IndexWalk(table, firstID, lastID, &w, WriteObjectV2);
    WriteOutBuffer(b, true);
  } catch (...) {
    FreeTOCBuffer(c, b);
    throw;
  }
  uint64_t size = b->total;
  FreeTOCBuffer(c, b);
  return size;
}

}  // namespace

// Appends the strings of global names at the end of the stream and stores each position in its
// node. Answers false on failure; names finished before that keep their offsets.
bool WriteGlobalNames(CMContainerRec* c) {
  try {
    uint64_t position = StreamSize(c);
    SeekTo(c, position);
    for (auto& [text, node] : c->globalNames->names) {
      TOCValueHdr* value = node->value;
      TOCSegment* seg = value ? value->segments.First() : nullptr;
      // Offset 0 marks a name not yet in the file, so names that already have a place are not
      // written twice. A node that its value's first segment no longer refers to is passed over.
      if (!seg || seg->Name() != node || node->offset != 0) continue;
      TOCObject* object = value->Object();
      if (object == c->orphan || (object->id != kTOCObjectID && object->id < kMinUserObjectID))
        continue;
      if (!(value->flags & kValueGlobalName) || value->TypeID() != kGlobalNameTypeID)
        Fail(c, kCMErrGlobalNameWrongType, {Name(c)});
      // The extra byte is the string's terminating zero. A name of length 5 at position 1000 takes
      // 6 bytes, and the next one starts at 1006.
      uint64_t n = static_cast<uint64_t>(node->length) + 1;
      uint64_t written = WriteBytes(c, node->text, n);
      // Noted before the length check, so that even a short write is counted.
      NoteWritten(c, position + written);
      if (written != n) Fail(c, kCMErrGlobalNameWriteLength, {std::string(node->text), Name(c)});
      node->offset = position;
      position += n;
    }
  } catch (const Failure&) {
    return false;
  }
  return true;
}

// Writes the TOC at the logical end of the data, or at the stream's end if that comes first, and
// reports its offset and size. The seed and the patched values are prepared before the loop
// because the walk reads them.
bool WriteTOC(CMContainerRec* c, IndexTable* table, uint32_t firstID, uint32_t lastID,
              uint64_t* tocOffset, uint64_t* tocSize, PatchRecord* patch) {
  try {
    StoreSeed(c);
    ResetPatchedValue(c, c->tocObjValue);
    ResetPatchedValue(c, c->tocContainerValue);
    ResetPatchedValue(c, c->tocNewValuesValue);
    uint64_t logical = c->logicalEOF;
    for (int pass = 0; pass < 4; ++pass) {
      uint64_t size = StreamSize(c);
      uint64_t position = logical >= size ? size : logical;
      SeekTo(c, position);
      // The TOC starts at a multiple of four: from position 1001 three kNOP bytes lead to offset
      // 1004.
      uint64_t offset = (position + 3) & ~3ull;
      if (offset > position) {
        static const uint8_t pad[3] = {kNOP, kNOP, kNOP};
        if (WriteBytes(c, pad, offset - position) != offset - position)
          Fail(c, kCMErrTOCWriteLength, {Name(c)});
      }
      uint64_t written = WriteTOCAt(c, table, firstID, lastID, offset, patch);
      uint64_t after = StreamSize(c);
      c->writePos = after;
      if (after > c->physicalEOF) c->physicalEOF = after;
      if (offset + written > c->logicalEOF) c->logicalEOF = offset + written;
      *tocOffset = offset;
      *tocSize = written;
      // Done when at most 24 bytes remain behind the TOC. Say a TOC of 1000 bytes is written at
      // 4000 into a stream of 6000: logicalEOF is 5000, so logical moves on by 976 to 4976, and
      // the second pass ends at 5976, exactly 24 bytes before the end.
      if (c->logicalEOF + 24 >= after) break;
      // An earlier, longer TOC still lies behind this one: write it again
      // further on so the label ends the file right after it.
      logical = logical + (after - 24 - c->logicalEOF);
    }
    // The label and object 1 describe the container with 32-bit fields; a
    // file whose end they cannot describe is refused, not written wrongly.
    if (c->writePos + kLabelSize > k32BitLimit) Fail(c, kCMErrOffsetTooLarge, {Name(c)});
  } catch (const Failure&) {
    return false;
  }
  return true;
}

// Fills in the offsets and sizes that were zero when the TOC was written. It must follow a
// successful WriteTOC, since it uses that call's patch record and writePos. Answers false if a
// needed entry was not noted or a write falls short; patches made before that stay in the file.
bool PatchTOCValues(CMContainerRec* c, const PatchRecord& patch, uint64_t tocOffset,
                    uint64_t tocSize, uint64_t newValuesOffset, uint64_t newValuesSize) {
  auto patchOne = [&](uint64_t position, const uint8_t* record, uint64_t offset, uint64_t length) {
    uint8_t bytes[kV1RecordSize];
    uint64_t n = 8;
    // Version 1 replaces the whole record from its saved copy, changing only offset and length at
    // bytes 12 and 16. Version 2 writes just these two fields, as position points at the entry's
    // payload.
    if (c->oldFormat) {
      std::memcpy(bytes, record, kV1RecordSize);
      Format32(c, bytes + 12, static_cast<uint32_t>(offset));
      Format32(c, bytes + 16, static_cast<uint32_t>(length));
      n = kV1RecordSize;
    } else {
      Format32(c, bytes, static_cast<uint32_t>(offset));
      Format32(c, bytes + 4, static_cast<uint32_t>(length));
    }
    SeekTo(c, position);
    if (WriteBytes(c, bytes, n) != n) Fail(c, kCMErrTOCWriteLength, {Name(c)});
  };
  auto setSegment = [](TOCValueHdr* value, uint64_t offset, uint64_t length) {
    if (value && value->segments.First()) {
      value->segments.First()->offset = offset;
      value->segments.First()->length = length;  // its only segment, as ResetPatchedValue left it
    }
  };
  try {
    if (!(patch.seen & 1)) Fail(c, kCMErrTOCSizeNotPatched, {Name(c)});
    patchOne(patch.tocPos, patch.tocRecord, tocOffset, tocSize);
    setSegment(c->tocObjValue, tocOffset, tocSize);
    // The entry for new values is optional, but once the container has such a value it must have
    // been noted.
    if (c->tocNewValuesValue) {
      if (!(patch.seen & 4)) Fail(c, kCMErrUpdatesTOCNotPatched, {Name(c)});
      patchOne(patch.newValuesPos, patch.newValuesRecord, newValuesOffset, newValuesSize);
    }
    if (!(patch.seen & 2)) Fail(c, kCMErrContainerSizeNotPatched, {Name(c)});
    // The container is described as running from offset 0 through the label, so the label's size
    // is added to the end reached by the TOC.
    uint64_t containerSize = c->writePos + kLabelSize;
    patchOne(patch.containerPos, patch.containerRecord, 0, containerSize);
    setSegment(c->tocContainerValue, 0, containerSize);
  } catch (const Failure&) {
    return false;
  }
  return true;
}

}  // namespace cm
