#include "media/render/RenderFileNaming.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>

#include "media/render/NLRenderer.h"

namespace {

constexpr size_t kNamePartLimit = 24;
constexpr size_t kSuffixRoom = 8;

// Cuts at most `count` bytes off the front of a UTF-8 name without ending
// inside a character.
std::string Head(const std::string& name, size_t count) {
  if (count >= name.size()) return name;
  while (count > 0 && (uint8_t(name[count]) & 0xC0) == 0x80) --count;
  return name.substr(0, count);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string RenderFileName(const std::string& documentName, int32_t counter, bool draft) {
  if (counter < 0) return {};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, draft ? "-DR%03ld" : "-pr%03ld", long(counter));
  const size_t suffixLength = std::char_traits<char>::length(suffix);
  size_t n = std::min(documentName.size(), kNamePartLimit);
  if (suffixLength > kSuffixRoom && n == kNamePartLimit) n -= suffixLength - kSuffixRoom;
  // The name ends in the project's four-character extension, which goes; a
  // name shorter than that has none to drop and is kept whole.
  const size_t keep = n >= 4 ? n - 4 : n;
  return Head(documentName, keep) + suffix + ".mov";
}

bool IsDraftRenderName(const std::string& name) { return name.find("-DR") != std::string::npos; }

bool NameRenderFile(const std::string& folder, const std::string& documentName,
                    NLRenderRecord* record, uint32_t renderFlags, const RenderPathInUse& inUse,
                    std::string* path) {
  if (!record || !path || folder.empty()) return false;
  const bool draft = (record->flags & kRenderRecordDraft) && (renderFlags & kRenderNoAudio);
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  for (int64_t counter = std::max<int32_t>(record->counter, 0); counter < INT32_MAX; ++counter) {
    const std::string candidate =
        prefix + RenderFileName(documentName, int32_t(counter), draft);
    // The side file the renderer writes beside it must fit as well.
    if (candidate.size() + sizeof ".part" > kMaxRenderPathLength) return false;
    if (Exists(candidate) || (inUse && inUse(candidate))) continue;
    record->counter = int32_t(counter + 1);
    *path = candidate;
    return true;
  }
  return false;
}
