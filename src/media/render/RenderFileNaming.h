#pragma once
// Names of render files: the document's name cut to fit, "-pr" and a
// three-digit (or longer) counter, or "-DR" for a draft render, then ".mov",
// in the document's render folder. A name is taken only when no file has it
// and the project does not refer to it, so a render never lands on media the
// project still uses, even when that file is missing from the disk.
#include <cstdint>
#include <functional>
#include <string>

// The render settings a document keeps for its renders.
struct NLRenderRecord {
  int32_t counter = 1;      // the number of the next render file
  uint32_t flags = 0;       // kRenderRecordDraft, kRenderRecordHalfSize
  int16_t previewSize = 3;  // 1 quarter, 2 half, 3 and 4 full
};
constexpr uint32_t kRenderRecordDraft = 0x100;  // draft renders: "-DR" names; half-size previews

// The longest full path a file specification holds.
constexpr size_t kMaxRenderPathLength = 253;

// The file name for the counter: the first characters of the document's
// name (its four-character extension dropped, never a character split in
// two), the suffix and ".mov". An empty string when the counter is negative.
std::string RenderFileName(const std::string& documentName, int32_t counter, bool draft);

// True when a clip or file name carries the draft-render marker.
bool IsDraftRenderName(const std::string& name);

// What the naming asks of the project: whether it refers to a path.
using RenderPathInUse = std::function<bool(const std::string& path)>;

// Picks the first counter from record->counter on whose name no file exists
// in the folder and that the project does not use, stores the counter after
// it in the record and gives the full path. False (the record untouched)
// when the folder is empty or the path would be too long for a file
// record (FSSpec), or the counters run out.
bool NameRenderFile(const std::string& folder, const std::string& documentName,
                    NLRenderRecord* record, uint32_t renderFlags, const RenderPathInUse& inUse,
                    std::string* path);
