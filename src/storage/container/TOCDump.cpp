// The TOC as text. It shows what the TOC writer puts in a file: objects from
// the first user id on and object 1, without the predefined names every open
// defines again and without dynamic-value layers.
#include "storage/container/TOCDump.h"

#include "storage/container/ContainerRecords.h"

#include <cstdio>
#include <sstream>

namespace cm {

namespace {

std::string Kind(uint16_t flags) {
  // The first match wins: an object flagged both undefined and property prints as "undefined".
  std::string kind = (flags & kObjUndefined)  ? "undefined"
                     : (flags & kObjProperty) ? "property"
                     : (flags & kObjType)     ? "type"
                                              : "object";
  if (flags & kObjProtected) kind += ", protected";
  return kind;
}

std::string Named(uint32_t id, const std::string& name) {
  std::string text = std::to_string(id);
  if (!name.empty()) text += " \"" + name + "\"";
  return text;
}

std::string HexBytes(const uint8_t* bytes, uint64_t count) {
  std::string text;
  // Room for a space, two digits and the terminator: 0x0A gives " 0A".
  char hex[4];
  for (uint64_t i = 0; i < count; ++i) {
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    text += hex;
  }
  return text;
}

struct DumpState {
  CMContainerRec* c;
  std::ostringstream out;
};

// IndexWalk calls this for one object at a time, with the DumpState from DumpTOC as arg. Ids below
// the first user id are skipped except the TOC object's own, and so are deleted objects.
void DumpObject(TOCObject* object, void* arg) {
  auto* d = static_cast<DumpState*>(arg);
  CMContainerRec* c = d->c;
  if ((object->id != kTOCObjectID && object->id < kMinUserObjectID) ||
      (object->flags & kObjDeleted))
    return;
  std::ostringstream& out = d->out;
  out << "object " << object->id << " (" << Kind(object->flags) << ")\n";
  // Values come in the order of the object's list, and each prints its property again: two values
  // of one property give two lines.
  for (TOCValueHdr* value = object->values.first; value; value = value->next) {
    uint32_t propertyID = value->PropertyID();
    if (propertyID == kDynamicValuePropID) continue;
    out << "  property " << Named(propertyID, PropertyNameOf(c, propertyID)) << ", type "
        << Named(value->TypeID(), TypeNameOf(c, value->TypeID())) << ", generation "
        << value->Generation() << ", " << value->Size() << " bytes";
    if (value->TypeID() != kObjectRefsTypeID && value->RefsObject())
      out << ", references in object " << value->RefsObject()->id;
    out << "\n";
    // An immediate prints at most four bytes, as no more are stored in the segment itself; a
    // length of 2 prints two.
    for (TOCSegment* seg = value->segments.First(); seg; seg = value->NextSegment(seg)) {
      if (seg->Name())
        out << "    name \"" << seg->Name()->text << "\"";
      else if (seg->flags & kSegImmediate)
        out << "    immediate" << HexBytes(seg->imm, seg->length < 4 ? seg->length : 4);
      else
        out << "    at " << seg->offset << ", " << seg->length << " bytes";
      // Looks ahead once more: of three segments, the first two lines end in "more follow".
      out << (value->NextSegment(seg) ? ", more follow\n" : "\n");
    }
  }
}

}  // namespace

std::string DumpTOC(CMContainer container) {
  // A container that is not live gives an empty text, without even the version line.
  if (!IsLiveContainer(container)) return {};
  DumpState d{container, {}};
  d.out << "container version " << container->majorVersion << "." << container->minorVersion
        << ", TOC at " << container->tocOffset << ", " << container->tocSize << " bytes\n";
  // The range spans every 32-bit id; leaving objects out is up to DumpObject.
  IndexWalk(container->toc, 0, 0xFFFFFFFFu, &d, DumpObject);
  return d.out.str();
}

}  // namespace cm
