#include "foundation/AppStrings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "toolbox/ResourceModule.h"

std::string LoadAppString(long id) {
  if (id < INT32_MIN || id > INT32_MAX) return {};
  auto text = toolbox::LoadResourceString(int32_t(id));
  return text ? *text : std::string();
}

// Longest prefix of at most limit bytes that does not end inside a UTF-8
// sequence, so a cut text never carries half a character.
static size_t CutAtCharacter(const std::string& s, size_t limit) {
  if (s.size() <= limit) return s.size();
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

int LoadAppString(char* buffer, unsigned id, int size) {
  if (!buffer || size <= 0) return 0;
  std::string text = LoadAppString(long(id));
  size_t n = CutAtCharacter(text, size_t(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return int(n);
}

int LoadAppPString(unsigned char* buffer, unsigned id, int size) {
  if (!buffer || size <= 0) return 0;
  std::string text = LoadAppString(long(id));
  size_t n = CutAtCharacter(text, std::min<size_t>(255, size_t(size) - 1));
  std::memmove(buffer + 1, text.data(), n);
  buffer[0] = static_cast<unsigned char>(n);
  return int(n);
}
