// Defining and finding entries of the in-memory TOC.
#pragma once

#include "storage/container/records/IndexTable.h"

namespace cm {

// ---- the in-memory TOC ----
struct ValueBytes {
  enum Kind { Real = 0, GlobalName = 1, Immediate = 2, Imm32 = 3, Imm16 = 4, Imm8 = 5 };
  Kind kind = Real;
  uint64_t offset = 0;
  uint64_t length = 0;
  const char* name = nullptr;
  uint8_t imm[4] = {};
};

TOCObject* DefineObject(CMContainerRec* c, uint32_t objectID, uint32_t propertyID, uint32_t typeID,
                        const ValueBytes* data, uint32_t generation, uint16_t segFlags,
                        uint16_t kindFlags, TOCValueHdr** outValue);
// A new value without data of a user property of the object, put on the end
// of its values in one step when the object has none or last got a new value
// and the property comes after all of its values; none otherwise, having
// changed nothing (DefineObject then does what is needed, with its checks
// and reports).
TOCValueHdr* AppendNewValue(CMContainerRec* c, TOCObject* object, uint32_t propertyID,
                            uint32_t typeID, uint32_t generation);
// A property of an object is the run of its values that carry the
// property's id; these find and walk such runs.
TOCValueHdr* FindProperty(const TOCObject* object, uint32_t propertyID);  // its first value
inline TOCValueHdr* NextInProperty(const TOCValueHdr* value) {
  TOCValueHdr* next = value->next;
  return next && next->PropertyID() == value->PropertyID() ? next : nullptr;
}
TOCValueHdr* LastInProperty(TOCValueHdr* first);
TOCValueHdr* NextProperty(TOCValueHdr* first);  // the first value of the property after
uint32_t CountInProperty(const TOCValueHdr* first);
TOCValueHdr* FindValueOfType(TOCValueHdr* first, uint32_t typeID);
TOCSegment* AddValueSegment(TOCValueHdr* value, const ValueBytes& data, uint16_t segFlags);
// The first bytes of a value written outside a TOC read, as most values get
// theirs: file bytes or an immediate put in the value's own segment, with
// nothing to link, index or read. None, having changed nothing, for any
// other segment (AddValueSegment adds it).
inline TOCSegment* SetFirstSegment(TOCValueHdr* value, const ValueBytes& data, uint16_t segFlags) {
  TOCSegment& head = value->segments.head;
  uint32_t propertyID = value->PropertyID();
  if (head.inUse || value->extras || value->Container()->readingTOC ||
      !((data.kind == ValueBytes::Real && segFlags == 0) ||
        (data.kind == ValueBytes::Immediate && segFlags == kSegImmediate)) ||
      propertyID == kTypeNamePropID || propertyID == kBaseTypesPropID ||
      data.length > TOCSegment::kMaxLength)
    return nullptr;
  head = TOCSegment();
  head.inUse = 1;
  head.flags = segFlags;
  head.Hold(segFlags != 0, data.offset, data.length, data.imm);
  // As SetValueFlagsFromSegment marks a value of this one segment.
  value->flags =
      static_cast<uint16_t>((value->flags & (kValueComplete | kValueProtected | kValueEmbedded |
                                             kValueHasLayers | kValueDynValue | kValueContinued)) |
                            kValueComplete | (segFlags ? kValueImmediate : 0));
  return &head;
}
void SetValueFlagsFromSegment(TOCValueHdr* value, uint16_t segFlags);
// Whether file bytes a TOC names lie in the file as it was opened, in no
// more than a segment holds.
inline bool SegmentInFile(const CMContainerRec* c, uint64_t offset, uint64_t length) {
  return offset <= c->physicalEOFAtOpen && length <= c->physicalEOFAtOpen - offset &&
         length <= TOCSegment::kMaxLength;
}
void FreeValue(CMContainerRec* c, TOCValueHdr* value, bool force);
void FreeProperty(CMContainerRec* c, TOCValueHdr* first);  // all the values of its property
void DeleteObject(CMContainerRec* c, TOCObject* object);
void FreeContainerTOC(CMContainerRec* c, IndexTable** table);
uint64_t SegmentDataSize(const TOCSegment* segment);
void LinkKindChain(IndexTable* t, TOCObject* entry);

}  // namespace cm
