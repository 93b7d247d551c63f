// Naming a captured movie and putting it into the project (kept apart from
// the capture itself, which works in the movie layer's own types).
#include <filesystem>
#include <memory>

#include "capture/NLRecordDocDV.h"
#include "editing/NLProjectEditor.h"
#include "media/NLQTMovie.h"
#include "model/NLMediaObject.h"
#include "toolbox/FileSpec.h"

namespace fs = std::filesystem;

NLMediaObject* NLRecordDocDV::NameCapturedFile(NLProjectEditor& editor,
                                               const NLCaptureResult& result,
                                               const std::string& clipName, int bin) {
  if (result.path.empty()) return nullptr;
  std::string target = (fs::path(folder_) / (clipName + ".mov")).string();
  std::error_code ec;
  for (int n = 1; fs::exists(target, ec) && target != result.path; ++n)
    target = (fs::path(folder_) / (clipName + "-" + std::to_string(n) + ".mov")).string();
  if (target != result.path) {
    fs::rename(result.path, target, ec);
    if (ec) return nullptr;
  }
  FSSpec spec;
  PathToFSSpec(target, &spec);
  auto movie = std::make_unique<NLQTMovie>(spec, false);
  NLBinCell cell;
  editor.FindFreeBinCell(false, &cell, bin);
  return editor.CreateMediaObjectForMovie(bin, std::move(movie), target, kImportConform, cell);
}
