// Value segments.
#pragma once

#include "storage/container/records/Checks.h"

namespace cm {

// ---- segments ----
// Every segment leaves its value through RemoveSegment and joins it through
// AddValueSegment, which keep a value's segment index in step.
// Answers the segment that now holds what followed the removed one (the
// value's first segment lives in place, so removing it moves the second
// one there).
TOCSegment* RemoveSegment(CMContainerRec* c, TOCValueHdr* value, TOCSegment* segment);
// A new segment for the value, appended or after `after`; none when memory ran out.
TOCSegment* LinkNewSegment(CMContainerRec* c, TOCValueHdr* value, TOCSegment* after = nullptr);
void NoteSegmentAppended(TOCValueHdr* value, TOCSegment* segment, uint64_t start);
void ForgetSegmentIndex(CMContainerRec* c, TOCValueHdr* value);
void FreeAllSegmentIndexes(CMContainerRec* c);  // their arrays; the extras go with the arena
uint64_t SegmentSteps();  // segments looked at while finding positions, for scaling tests
TOCSegment* FindSegmentAt(const TOCValueHdr* value, uint64_t position, uint64_t* offsetInSegment);
uint64_t ReadFromSegment(const TOCValueHdr* value, const TOCSegment* seg, void* buffer,
                         uint64_t offset, uint64_t count);
uint64_t WriteIntoSegment(TOCValueHdr* value, TOCSegment* seg, const void* buffer, uint64_t offset,
                          uint64_t count);
uint64_t AppendValueData(TOCValueHdr* value, const void* buffer, uint64_t count);
// Writes an immediate segment's bytes to the end of the file, where they stay.
void MoveSegmentToFile(TOCValueHdr* value, TOCSegment* segment);
bool MoveImmediateToFile(TOCValueHdr* value);  // its last segment

uint32_t DeleteValueRange(TOCValueHdr* value, uint64_t first, uint64_t last);
void NoteWritten(CMContainerRec* c, uint64_t endPosition);

}  // namespace cm
