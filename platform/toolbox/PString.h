#pragma once
// Length-prefixed strings: one length byte followed by that many bytes, no
// terminator. Names, timecode and size texts and file names are kept in this
// form. Every helper here caps at what the destination holds (255 bytes for
// a plain buffer, which must be 256 bytes long) and never writes past it.
// Bytes are compared as bytes; no character set is assumed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;

// A length-prefixed string of at most N bytes, held by value (N + 1 bytes,
// trivially copyable, so it can sit in records that are moved as bytes).
template <size_t N>
struct PStr {
  static_assert(N >= 1 && N <= 255, "the length must fit in one byte");
  static constexpr size_t kCapacity = N;

  unsigned char bytes[N + 1] = {};

  PStr() = default;
  PStr(std::string_view text) { Assign(text); }  // capped at N bytes
  PStr(const char* text) { Assign(text ? std::string_view(text) : std::string_view()); }

  // Takes another length-prefixed string, capped at N bytes.
  static PStr FromP(ConstStringPtr p) {
    PStr s;
    if (p) s.Assign(std::string_view(reinterpret_cast<const char*>(p + 1), p[0]));
    return s;
  }

  void Assign(std::string_view text) {
    const size_t n = text.size() < N ? text.size() : N;
    bytes[0] = static_cast<unsigned char>(n);
    for (size_t i = 0; i < n; ++i) bytes[1 + i] = static_cast<unsigned char>(text[i]);
  }

  size_t size() const { return bytes[0]; }
  bool empty() const { return bytes[0] == 0; }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes + 1), bytes[0]}; }
  std::string str() const { return std::string(view()); }

  // Raw access for the helpers below and for code that indexes the length
  // byte as [0] and the characters from [1].
  StringPtr data() { return bytes; }
  ConstStringPtr data() const { return bytes; }
  operator StringPtr() { return bytes; }
  operator ConstStringPtr() const { return bytes; }
  unsigned char& operator[](size_t i) { return bytes[i]; }
  unsigned char operator[](size_t i) const { return bytes[i]; }

  template <size_t M>
  bool operator==(const PStr<M>& other) const {
    return view() == other.view();
  }
};

using Str255 = PStr<255>;
using Str63 = PStr<63>;
using Str31 = PStr<31>;
using Str27 = PStr<27>;

// Terminated text to a length-prefixed string in a 256-byte buffer; a source
// longer than 255 bytes is cut at 255. Nothing happens when either is null.
void CToPStr(const char* src, unsigned char* dst);
// Length-prefixed to terminated text; dst must hold 256 bytes.
void PToCStr(const unsigned char* src, char* dst);
// Copies the length byte and the characters into a 256-byte buffer.
void PStrCopy(unsigned char* dst, const unsigned char* src);
// Appends src to dst (a 256-byte buffer); the sum is cut at 255 bytes.
void PStrCat(unsigned char* dst, const unsigned char* src);
// PStrCopy with the arguments the other way round.
void CopyPString(const unsigned char* src, unsigned char* dst);
// Same length and same bytes (case matters). A null string equals only null.
bool EqualPString(const unsigned char* a, const unsigned char* b);

// The same operations on the value type cap at its own size instead.
template <size_t N>
void CToPStr(const char* src, PStr<N>& dst) {
  if (src) dst.Assign(src);
}
template <size_t N>
void PStrCopy(PStr<N>& dst, const unsigned char* src) {
  if (src) dst = PStr<N>::FromP(src);
}
template <size_t N>
void CopyPString(const unsigned char* src, PStr<N>& dst) {
  PStrCopy(dst, src);
}
template <size_t N>
void PStrCat(PStr<N>& dst, const unsigned char* src) {
  if (!src) return;
  size_t n = src[0];
  if (n > N - dst.size()) n = N - dst.size();
  for (size_t i = 0; i < n; ++i) dst.bytes[1 + dst.size() + i] = src[1 + i];
  dst.bytes[0] = static_cast<unsigned char>(dst.size() + n);
}

// std::string conversions (the string is cut at 255 bytes going in).
Str255 PStrFromString(std::string_view text);
std::string PStrToString(const unsigned char* p);  // empty for null
