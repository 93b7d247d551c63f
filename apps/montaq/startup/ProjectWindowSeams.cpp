// The project window in the program, and the clips batch capture takes from
// its selection.
#include <functional>
#include <utility>
#include <vector>

#include "app/CMontaqDoc.h"
#include "app/project/CProjectWindow.h"
#include "capture/NLCaptureServices.h"
#include "model/NLMediaObject.h"

namespace montaq {

void InstallProjectWindowSeams() {
  InstallProjectWindow();
  // Batch capture's "selected clips" are those of the project window.
  capture::SetSelectedClipsSource([](CMontaqDoc& document) {
    std::vector<NLMediaObject*> clips;
    for (CView* view : document.GetViews()) {
      auto* frame = dynamic_cast<CProjectWindow*>(view->GetParentFrame());
      if (!frame || !frame->Director()) continue;
      for (NLComponent* item : frame->Director()->Clips().Selection())
        if (auto* clip = dynamic_cast<NLMediaObject*>(item)) clips.push_back(clip);
      break;
    }
    return clips;
  });
}

void SetProjectWindowClipOpener(
    std::function<void(CMontaqDoc*, const std::vector<NLComponent*>&)> opener) {
  SetProjectClipOpener(std::move(opener));
}

}  // namespace montaq
