// Stream access through the container's handlers and field byte order.
#pragma once

#include "storage/container/records/Errors.h"

namespace cm {

// ---- stream access through the container's handlers ----
// Every TOC entry goes through these, field by field: inline.
inline void SeekTo(CMContainerRec* c, uint64_t position) {
  c->handler.setPosStream(c->refCon, position, 0);
}
inline uint64_t ReadBytes(CMContainerRec* c, void* buffer, uint64_t count) {
  return count ? c->handler.readStream(c->refCon, buffer, 1, count) : 0;
}
inline uint64_t WriteBytes(CMContainerRec* c, const void* buffer, uint64_t count) {
  return count ? c->handler.writeStream(c->refCon, buffer, 1, count) : 0;
}
inline uint64_t StreamSize(CMContainerRec* c) { return c->handler.sizeStream(c->refCon); }
inline uint8_t Extract8(CMContainerRec* c, const uint8_t* bytes) {
  uint8_t v = 0;
  c->handler.extractData(c->refCon, bytes, 1, &v);
  return v;
}
inline uint16_t Extract16(CMContainerRec* c, const uint8_t* bytes) {
  uint16_t v = 0;
  c->handler.extractData(c->refCon, bytes, 2, &v);
  return v;
}
inline uint32_t Extract32(CMContainerRec* c, const uint8_t* bytes) {
  uint32_t v = 0;
  c->handler.extractData(c->refCon, bytes, 4, &v);
  return v;
}
inline void Format8(CMContainerRec* c, uint8_t* bytes, uint8_t value) {
  c->handler.formatData(c->refCon, bytes, 1, &value);
}
inline void Format16(CMContainerRec* c, uint8_t* bytes, uint16_t value) {
  c->handler.formatData(c->refCon, bytes, 2, &value);
}
inline void Format32(CMContainerRec* c, uint8_t* bytes, uint32_t value) {
  c->handler.formatData(c->refCon, bytes, 4, &value);
}

// How the handlers convert fields between the container's byte order and the
// machine's, learned by converting known patterns when a TOC is read or
// written: a TOC holds hundreds of thousands of fields, and a handler call
// for each costs more than the rest of reading them. A handler that does
// anything but keep or reverse the bytes is still asked field by field.
enum class FieldOrder : uint8_t { ThroughHandler, AsInMemory, Reversed };
FieldOrder ExtractOrder(CMContainerRec* c);
FieldOrder FormatOrder(CMContainerRec* c);

// A TOC's fields converted in the order learned, or by the handlers.
struct FieldCodec {
  CMContainerRec* c = nullptr;
  FieldOrder extract = FieldOrder::ThroughHandler;
  FieldOrder format = FieldOrder::ThroughHandler;

  uint8_t Get8(const uint8_t* bytes) const {
    return extract == FieldOrder::ThroughHandler ? Extract8(c, bytes) : *bytes;
  }
  uint16_t Get16(const uint8_t* bytes) const {
    if (extract == FieldOrder::ThroughHandler) return Extract16(c, bytes);
    uint16_t v;
    std::memcpy(&v, bytes, 2);
    return extract == FieldOrder::Reversed ? __builtin_bswap16(v) : v;
  }
  uint32_t Get32(const uint8_t* bytes) const {
    if (extract == FieldOrder::ThroughHandler) return Extract32(c, bytes);
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return extract == FieldOrder::Reversed ? __builtin_bswap32(v) : v;
  }
  void Put8(uint8_t* bytes, uint8_t value) const {
    if (format == FieldOrder::ThroughHandler)
      Format8(c, bytes, value);
    else
      *bytes = value;
  }
  void Put16(uint8_t* bytes, uint16_t value) const {
    if (format == FieldOrder::ThroughHandler) return Format16(c, bytes, value);
    if (format == FieldOrder::Reversed) value = __builtin_bswap16(value);
    std::memcpy(bytes, &value, 2);
  }
  void Put32(uint8_t* bytes, uint32_t value) const {
    if (format == FieldOrder::ThroughHandler) return Format32(c, bytes, value);
    if (format == FieldOrder::Reversed) value = __builtin_bswap32(value);
    std::memcpy(bytes, &value, 4);
  }
};

}  // namespace cm
