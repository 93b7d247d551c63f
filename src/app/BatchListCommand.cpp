// The batch list from the sequence: every timeline clip in the marked range
// whose media is still on tape becomes a logged clip (with the handles its
// transitions need) in a new bin, ready for a batch capture, and the
// timeline clip plays from that logged clip from then on. Re-pointing the
// timeline clips is one undo step.
#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/CMontaqDoc.h"
#include "editing/NLProjectEditor.h"
#include "editing/NLSequencer.h"
#include "foundation/AppStrings.h"
#include "foundation/CTask.h"
#include "model/CompositionWalkers.h"
#include "model/NLClip.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTransition.h"
#include "model/ObjectFactory.h"
#include "ui/MessageBox.h"
#include "ui/UiConstants.h"

namespace {

// Which timeline clips play from which media, before and after.
class RelinkClipsTask : public CTask {
 public:
  struct Change {
    NLSourceClip* clip;
    NLMediaObject* before;
    NLMediaObject* after;
  };
  explicit RelinkClipsTask(std::vector<Change> changes) : changes_(std::move(changes)) {}
  bool Undo() override {
    for (const Change& c : changes_) c.clip->SetMediaObject(c.before);
    return CTask::Undo();
  }
  bool Redo() override {
    for (const Change& c : changes_) c.clip->SetMediaObject(c.after);
    return CTask::Redo();
  }

 private:
  std::vector<Change> changes_;
};

}  // namespace

std::string CMontaqDoc::BatchBinName(const std::string& base, long number) {
  const char* gap = number <= 9 ? "   " : number <= 99 ? "  " : " ";
  return base + gap + std::to_string(number);
}

void CMontaqDoc::BatchListFromSequence() {
  NLNInputFilter* composition = GetTopComposition();
  NLProjectEditor* editor = GetProjectEditor();
  NLHeader* header = GetHeader();
  if (!composition || !editor || !header) return;
  NLSequencer* sequencer = GetSequencer();
  int32_t in = sequencer ? sequencer->GetMarkIn() : -1;
  int32_t out = sequencer ? sequencer->GetMarkOut() : -1;
  if (in == -1) in = composition->GetStart();
  if (out == -1) out = composition->GetStart() + composition->GetLengthCount();
  if (out <= in || !HasOfflineMedia(composition, in, out, false, false, false)) {
    AfxMessageBox(UINT(kStrNoOfflineMediaInRange), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const std::string binName =
      BatchBinName(LoadAppString(kStrBatchBinBase), header->GetBinList().Count() + 1);

  int bin = 0;
  std::set<std::tuple<std::string, int32_t, int32_t>> logged;  // tape, start, length
  std::vector<RelinkClipsTask::Change> changes;
  for (int32_t track = 1; track <= composition->CountTracks(); ++track) {
    NLSequence* row = composition->GetTrackSequence(track, 0);
    if (!row) continue;
    for (int32_t k = 1; k <= row->CountComponents(); ++k) {
      NLComponent* component = row->GetNthComponent(k);
      NLSourceClip* clip = GetSourceClip(component);
      if (!clip) continue;
      int32_t from = 0, to = 0;
      row->GetExtent(component, &from, &to);
      if (to <= in || from >= out) continue;  // outside the range
      NLMediaObject* media = clip->GetMediaObject();
      if (!media || (media->GetMediaKind() != 2 && media->GetMediaStatus() != 5)) continue;
      // Handles for the transitions on either side.
      int32_t head = 0, tail = 0;
      if (auto* before = dynamic_cast<NLTransition*>(k > 1 ? row->GetNthComponent(k - 1) : nullptr))
        head = before->GetCutPoint();
      if (auto* after = dynamic_cast<NLTransition*>(
              k < row->CountComponents() ? row->GetNthComponent(k + 1) : nullptr))
        tail = after->GetLengthCount() - after->GetCutPoint();
      if (bin == 0) {
        editor->CreateBin(binName.c_str(), true);
        int32_t found = 0;
        if (!header->GetBinList().FindByName(binName.c_str(), &found)) return;
        bin = int(found);
        editor->SetCurrentBin(bin);
      }
      NLMediaObject* master = media->GetMaster();
      NLLoggedClip entry;
      entry.tapeName = master->GetTapeName();
      entry.name = clip->GetName();
      if (entry.name.empty()) entry.name = master->GetName();
      entry.start = clip->GetStart() - head;
      entry.length = clip->GetLengthCount() + std::max(head, 0) + std::max(tail, 0);
      // Nothing lies before the start of the tape: the head handle shrinks.
      if (entry.start < 0) {
        entry.length += entry.start;
        entry.start = 0;
      }
      entry.length = std::max(entry.length, int32_t(1));
      if (!logged.insert({entry.tapeName, entry.start, entry.length}).second) continue;
      entry.videoTracks = master->CountTracksOfType(1);
      entry.audioTracks = master->CountTracksOfType(2);
      entry.dropFrame = clip->IsDropFrame();
      entry.bin = bin;
      NLMediaObject* added = editor->AddLoggedClip(entry);
      if (!added) continue;
      if (clip->GetComments()) added->SetComments(clip->GetComments());
      changes.push_back({clip, media, added});
      clip->SetMediaObject(added);
    }
  }
  if (!changes.empty()) PostTask(new RelinkClipsTask(std::move(changes)));
  UpdateAllViews(nullptr);
}
