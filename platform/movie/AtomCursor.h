#pragma once
// Bounds-checked big-endian reads over one atom's bytes, for the movie
// layer's readers of atoms. A read past the end gives 0 and marks the
// cursor bad; callers test ok() once at the end.
#include <cstddef>
#include <cstdint>

#include "toolbox/ByteOrder.h"

namespace movie {

class AtomCursor {
 public:
  AtomCursor(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool Has(size_t k) const { return ok_ && k <= n_ - pos_; }
  size_t Remaining() const { return ok_ ? n_ - pos_ : 0; }
  const uint8_t* Here() const { return p_ + pos_; }
  bool ok() const { return ok_; }

  uint8_t U8() { return Has(1) ? p_[pos_++] : Fail(); }
  uint16_t U16() {
    if (!Has(2)) return Fail();
    uint16_t v = toolbox::ReadU16BE(p_ + pos_);
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    if (!Has(4)) return Fail();
    uint32_t v = toolbox::ReadU32BE(p_ + pos_);
    pos_ += 4;
    return v;
  }
  uint64_t U64() {
    uint64_t hi = U32();
    return (hi << 32) | U32();
  }
  void Skip(size_t k) {
    if (Has(k)) {
      pos_ += k;
    } else {
      Fail();
    }
  }

 private:
  uint8_t Fail() {
    ok_ = false;
    return 0;
  }
  const uint8_t* p_ = nullptr;
  size_t n_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace movie
