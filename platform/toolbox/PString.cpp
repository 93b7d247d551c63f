/*
 * Converts between terminated and length-prefixed strings, and copies, joins and compares the
 * latter. Lengths are capped at 255, so a 256-byte buffer has room for the characters plus a
 * length byte or a terminator.
 */
#include "toolbox/PString.h"

#include <cstring>

namespace {
constexpr size_t kMaxLength = 255;
}

void CToPStr(const char* src, unsigned char* dst) {
  if (!src || !dst) return;
  // Scan at most 255 bytes: the source may be a long path with no end in
  // sight as far as a length byte is concerned.
  const size_t n = strnlen(src, kMaxLength);
  // The characters move before the length is stored, and memmove allows overlap, so src and dst
  // may be the same buffer.
  std::memmove(dst + 1, src, n);
  dst[0] = static_cast<unsigned char>(n);
}

void PToCStr(const unsigned char* src, char* dst) {
  if (!src || !dst) return;
  const size_t n = src[0];
  std::memmove(dst, src + 1, n);
  dst[n] = '\0';
}

void PStrCopy(unsigned char* dst, const unsigned char* src) {
  if (!src || !dst) return;
  std::memmove(dst, src, size_t(src[0]) + 1);
}

void PStrCat(unsigned char* dst, const unsigned char* src) {
  if (!src || !dst) return;
  const size_t have = dst[0];
  size_t add = src[0];
  // With 250 bytes present and 10 to add, only 5 are taken.
  if (add > kMaxLength - have) add = kMaxLength - have;
  std::memmove(dst + 1 + have, src + 1, add);
  dst[0] = static_cast<unsigned char>(have + add);
}

void CopyPString(const unsigned char* src, unsigned char* dst) { PStrCopy(dst, src); }

bool EqualPString(const unsigned char* a, const unsigned char* b) {
  if (!a || !b) return a == b;
  return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

Str255 PStrFromString(std::string_view text) { return Str255(text); }

std::string PStrToString(const unsigned char* p) {
  if (!p) return {};
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}
