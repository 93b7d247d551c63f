// The project window in the program, and the clips batch capture and the
// log entry command take from its selection.
#include <functional>
#include <utility>
#include <vector>

#include "app/CMontaqDoc.h"
#include "app/project/CProjectWindow.h"
#include "capture/NLCaptureServices.h"
#include "model/NLMediaObject.h"

namespace montaq {

namespace {
// The clips selected in the document's project window; none while that
// window is hidden when `shownOnly`.
std::vector<NLMediaObject*> ProjectWindowSelection(CMontaqDoc& document, bool shownOnly) {
  std::vector<NLMediaObject*> clips;
  for (CView* view : document.GetViews()) {
    auto* frame = dynamic_cast<CProjectWindow*>(view->GetParentFrame());
    if (!frame || !frame->Director()) continue;
    if (shownOnly && !frame->IsWindowVisible()) break;
    for (NLComponent* item : frame->Director()->Clips().Selection())
      if (auto* clip = dynamic_cast<NLMediaObject*>(item)) clips.push_back(clip);
    break;
  }
  return clips;
}
}  // namespace

void InstallProjectWindowSeams() {
  InstallProjectWindow();
  // Batch capture's "selected clips" are those of the project window.
  capture::SetSelectedClipsSource(
      [](CMontaqDoc& document) { return ProjectWindowSelection(document, false); });
}

void MapProjectCaptureCommands(CMontaqDoc& document) {
  // The log entry of the clip selected in the project window shown.
  capture::MapModifyLogEntryCommand(
      document, [](CMontaqDoc& d) { return ProjectWindowSelection(d, true); });
  capture::MapImportBatchListCommand(document);
}

void SetProjectWindowClipOpener(
    std::function<void(CMontaqDoc*, const std::vector<NLComponent*>&)> opener) {
  SetProjectClipOpener(std::move(opener));
}

}  // namespace montaq
