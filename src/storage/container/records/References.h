// Reference lists and containers.
#pragma once

#include "storage/container/records/DynamicValues.h"

namespace cm {

// ---- references ----
TOCValueHdr* FindReferencesValue(TOCValueHdr* value);
ValueExtras* NeedExtras(TOCValueHdr* value, CMErrorNumber errorIfNone);
void FreeReferenceRecords(TOCValueHdr* refsValue);
void FreeAllReferenceTables(CMContainerRec* c);  // their arrays; the tables go with the arena
// Look-ups of reference keys made so far in this process, for tests that
// check the work grows with what is stored, not with its square.
uint64_t ReferenceKeyComparisons();

// ---- containers ----
void FreeContainer(CMContainerRec* c, bool closeStream);
CMContainerRec* UpdatingContainer(CMContainerRec* c);
void AdvanceUserObjectID(CMContainerRec* c);
// The seed and the minimum seed are immediates of object 1, kept as they lie
// in memory like every immediate (not in the container's byte order).
uint32_t ImmediateWord(const TOCSegment* segment);
void SetImmediateWord(TOCSegment* segment, uint32_t word);
uint32_t TakeUserObjectID(CMContainerRec* c);

}  // namespace cm
