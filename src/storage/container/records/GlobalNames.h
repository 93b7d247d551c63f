// The global-name table.
#pragma once

#include "storage/container/records/TOCFile.h"

namespace cm {

// ---- global names ----
struct GlobalNameNode {
  TOCValueHdr* value = nullptr;  // the name's value, whose only segment holds it
  uint64_t offset = 0;           // where the text lies in the file, 0 until written
  uint32_t length = 0;           // text length without the terminator
  char* text = nullptr;          // follows the node in the same block
  // The session's metahandler for this name, as last looked up; good while
  // `metaStamp` equals the session's registry stamp.
  uint32_t metaStamp = 0;
  CMMetaHandler meta = nullptr;
};

struct GlobalNameTable {
  std::map<std::string_view, GlobalNameNode*> names;  // byte-wise order
  CMContainerRec* container = nullptr;
  uint32_t useCount = 1;
};

}  // namespace cm

inline uint64_t TOCValueHdr::Size() const {
  if (!segments.head.inUse) return 0;
  if (HasMoreSegments()) return extras->size;
  cm::GlobalNameNode* node = segments.head.Name();
  return node ? static_cast<uint64_t>(node->length) + 1 : segments.head.length;
}

inline uint64_t TOCSegment::FileOffset() const {
  cm::GlobalNameNode* node = Name();
  return node ? node->offset : offset;
}

namespace cm {

GlobalNameTable* NewGlobalNameTable(CMContainerRec* c);
void ShareGlobalNameTable(GlobalNameTable* t, CMContainerRec* c);
void ReleaseGlobalNameTable(GlobalNameTable* t);
GlobalNameNode* EnterGlobalName(GlobalNameTable* t, std::string_view text, bool* alreadyDefined);
GlobalNameNode* LookUpGlobalName(GlobalNameTable* t, std::string_view text);
TOCValueHdr* DefineGlobalName(CMContainerRec* c, uint32_t objectID, uint32_t propertyID,
                              uint32_t typeID, const char* text, uint32_t generation,
                              uint16_t segFlags, uint16_t kindFlags);
const char* GetGlobalNameText(const TOCObject* object, uint32_t propertyID);
GlobalNameNode* GetGlobalNameNode(const TOCObject* object, uint32_t propertyID);
GlobalNameNode* GlobalNameNodeOf(const TOCValueHdr* first);  // a property's first value's name
std::string TypeNameOf(CMContainerRec* c, uint32_t id);
std::string PropertyNameOf(CMContainerRec* c, uint32_t id);

}  // namespace cm
