#include "capture/NLBatchList.h"

#include <fstream>
#include <iterator>

#include "editing/NLProjectEditor.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"

long ImportBatchList(NLProjectEditor& editor, const std::string& path, int* errorLine) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return kErrFileAccess;
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const EditRate rate = editor.GetProjectRate();
  const short fps =
      short(rate.denominator > 0 ? (rate.numerator + rate.denominator / 2) / rate.denominator : 30);
  const BatchListResult r = ParseBatchList(bytes, LoadTrackSelectionLabels(), fps > 0 ? fps : 30);
  // One grid of the bin for the whole list, each clip in the first free cell
  // after the last one's, so a long list takes time in step with its length.
  NLBinGrid grid(editor.GetBinColumnCount());
  if (NLHeader* header = editor.GetHeader())
    if (NLComponentBin* bin = header->GetBinList().Get(editor.GetCurrentBin())) grid.OccupyItems(*bin);
  NLBinCell next{0, 0};
  for (const BatchListEntry& e : r.entries) {
    if (e.in >= e.out) continue;
    NLLoggedClip clip;
    clip.tapeName = e.reel;
    clip.name = e.name;
    clip.start = int32_t(e.in);
    clip.length = int32_t(e.out - e.in);
    clip.videoTracks = e.video ? 1 : 0;
    clip.audioTracks = e.audioKind == 0 ? 0 : e.audioKind == 1 ? 2 : 4;
    clip.dropFrame = e.dropFrame;
    clip.audioSettings = e.labelIndex;
    clip.bin = editor.GetCurrentBin();
    clip.cell = grid.FindFree(next);
    grid.Occupy(clip.cell);
    next = clip.cell;
    if (NLMediaObject* master = editor.AddLoggedClip(clip)) master->SetComments(e.comment.c_str());
  }
  if (errorLine) *errorLine = r.errorLine;
  return r.error;
}
