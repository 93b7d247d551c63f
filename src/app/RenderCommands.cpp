// The engine document's render commands: the range between the sequencer's
// marks (the whole composition when they are unset) rendered onto the
// render tracks, clip by clip or at once, with a question first when the
// range holds offline media. The renders themselves are the media engine's
// track render; what it needs of the project (its folder, render record,
// render bin and the editors that place the result) comes from here.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/NLOMFDoc.h"
#include "dialogs/DialogLayer.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLProjectEditor.h"
#include "editing/NLSequencer.h"
#include "editing/ProjectImportMedia.h"
#include "foundation/AppStrings.h"
#include "foundation/CTask.h"
#include "foundation/Failure.h"
#include "media/render/RenderTracks.h"
#include "model/CompositionWalkers.h"
#include "model/NLComponentBin.h"
#include "model/NLDigitalData.h"
#include "model/NLMediaDescriptor.h"
#include "model/NLHeader.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLProjectPreferences.h"
#include "model/NLSequence.h"
#include "model/NLTrack.h"
#include "toolbox/ResourceFormat.h"
#include "ui/Cursors.h"
#include "ui/UiConstants.h"

namespace ps = project_settings;

namespace {

TrackRenderCall& RenderCall() {
  static TrackRenderCall call;
  return call;
}
OfflineMediaQuestion& OfflineQuestion() {
  static OfflineMediaQuestion question;
  return question;
}

// Several steps undone and redone as one: the later ones undone first.
class CombinedTask : public CTask {
 public:
  explicit CombinedTask(std::vector<std::unique_ptr<CTask>> steps)
      : CTask(steps.back()->GetNameIndex()), steps_(std::move(steps)) {}
  bool Undo() override {
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) (*it)->Undo();
    return CTask::Undo();
  }
  bool Redo() override {
    for (auto& step : steps_) step->Redo();
    return CTask::Redo();
  }

 private:
  std::vector<std::unique_ptr<CTask>> steps_;
};

// Render Both taken back after a failure: the failure's words.
constexpr long kStrRenderBothTakenBack = 25343;

// The render record in the project's render block: preview size, flags,
// counter (32-bit words).
constexpr size_t kRecordPreviewSize = 0;
constexpr size_t kRecordFlags = 4;
constexpr size_t kRecordCounter = 8;

std::string LeafOfPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void NLOMFDoc::SetTrackRenderCall(TrackRenderCall call) { RenderCall() = std::move(call); }
void NLOMFDoc::SetOfflineMediaQuestion(OfflineMediaQuestion question) {
  OfflineQuestion() = std::move(question);
}

void NLOMFDoc::PostTask(CTask* task) {
  if (collectedTasks_) {
    // A null task would empty the slot between the collected steps: the
    // steps are posted together at the end instead.
    if (task) collectedTasks_->emplace_back(task);
    return;
  }
  CBureaucrat::PostTask(task);
}

class NLOMFDoc::RenderServices : public NLTrackRenderServices {
 public:
  explicit RenderServices(NLOMFDoc& doc) : doc_(doc) {
    if (!doc.projectPrefs_) return;
    uint8_t block[kRenderBlockSize];
    doc.projectPrefs_->GetRenderPrefs(block);
    record_.previewSize = int16_t(ps::Word(block, kRecordPreviewSize));
    record_.flags = uint32_t(ps::Word(block, kRecordFlags));
    record_.counter = ps::Word(block, kRecordCounter);
  }
  // The counter moved on: the next render takes the next name.
  ~RenderServices() override {
    if (!doc_.projectPrefs_) return;
    uint8_t block[kRenderBlockSize];
    doc_.projectPrefs_->GetRenderPrefs(block);
    ps::SetWord(block, kRecordCounter, record_.counter);
    doc_.projectPrefs_->SetRenderPrefs(block);
  }

  NLNInputFilter* GetTopComposition() override { return doc_.composition_; }
  std::string GetDocumentName() override {
    const std::string leaf = LeafOfPath(doc_.GetPathName());
    return leaf.empty() ? std::string("Untitled.mtq") : leaf;
  }
  std::string GetRenderFolder() override {
    return doc_.projectPrefs_ ? doc_.projectPrefs_->GetMediaFolder() : std::string();
  }
  NLRenderRecord& GetRenderRecord() override { return record_; }
  void GetProjectFrameSize(int16_t* width, int16_t* height) override {
    ProjectSettingsBlock settings{};
    doc_.GetProjectSettings(settings);
    if (const int32_t w = ps::Word(settings, ps::kFrameWidth); w > 0) *width = int16_t(w);
    if (const int32_t h = ps::Word(settings, ps::kFrameHeight); h > 0) *height = int16_t(h);
  }
  bool UsesPath(const std::string& path) override {
    NLHeader* header = doc_.GetHeader();
    if (!header) return false;
    NLComponentBin& files = header->GetFileList();
    for (int32_t k = 1; k <= files.Count(); ++k) {
      auto* file = dynamic_cast<NLMediaObject*>(files.Get(k));
      if (!file) continue;
      for (NLMediaDescriptor* media : {file->GetDescriptor(), file->GetPlayMedia()}) {
        NLDigitalData* data = media ? media->GetDigitalData() : nullptr;
        if (!data || data->IsPlaceholder()) continue;
        for (const std::string& used : projectimport::MediaFilesOf(*data))
          if (used == path) return true;
      }
    }
    return false;
  }
  NLComponent* AddRenderedMovieToBin(const std::string& path) override {
    NLProjectEditor* editor = doc_.GetProjectEditor();
    NLHeader* header = doc_.GetHeader();
    if (!editor || !header) return nullptr;
    const std::string name = LoadAppString(kStrRenderBinName);
    int32_t bin = 0;
    if (!header->GetBinList().FindByName(name.c_str(), &bin)) {
      editor->CreateBin(name.c_str(), true);
      if (!header->GetBinList().FindByName(name.c_str(), &bin)) return nullptr;
    }
    long error = 0;
    std::unique_ptr<NLDigitalData> movie = MediaEngine().OpenMovieFile(path, &error);
    if (!movie) FailWithError(error ? error : long(fnfErr));
    NLBinCell cell{0, 0};
    editor->FindFreeBinCell(false, &cell, int(bin));
    NLComponent* clip = editor->CreateMediaObjectForMovie(int(bin), std::move(movie), path,
                                                          kImportConform, cell);
    if (clip)
      added_.push_back({clip, path, doc_.collectedTasks_ ? doc_.collectedTasks_->size() : 0});
    return clip;
  }
  void WithdrawRenderedClip(NLComponent* clip) override {
    std::erase_if(added_, [clip](const Added& a) { return a.clip == clip; });
    if (NLProjectEditor* editor = doc_.GetProjectEditor()) editor->WithdrawAddedClip(clip);
  }
  // Undoes the collected steps of the renders so far and takes their clips
  // out of the render bin, their files off the disk, newest first: a clip
  // goes once the edits that placed it are undone, and a render bin made
  // for them goes once it is empty again. Answers whether a render was
  // taken back.
  bool TakeBack(std::vector<std::unique_ptr<CTask>>& steps) {
    const bool any = !added_.empty();
    for (size_t i = steps.size() + 1; i-- > 0;) {
      while (!added_.empty() && added_.back().stepsBefore >= i) {
        const Added last = added_.back();
        WithdrawRender(*this, last.clip, last.path);
        std::erase_if(added_, [&](const Added& a) { return a.clip == last.clip; });
      }
      if (i == 0) break;
      try {
        steps[i - 1]->Undo();
      } catch (...) {
        // The rest is still taken back.
      }
    }
    steps.clear();
    return any;
  }
  // An overwrite edit of the render clip onto the one track: for the edit
  // the track alone takes part and is the current one; both come back.
  void PlaceRenderedClip(NLComponent* clip, int32_t track, int32_t start,
                         int32_t length) override {
    NLCompositionEditor* editor = doc_.GetCompositionEditor();
    NLNInputFilter* composition = doc_.composition_;
    NLSequencer* sequencer = doc_.GetSequencer();
    if (!editor || !composition) return;
    // A clip left in the render bin and on no track would be a render
    // quietly lost.
    if (length <= 0) FailWithError(paramErr);
    std::vector<bool> patched;
    for (int32_t i = 1; i <= composition->CountTracks(); ++i) {
      NLTrack* t = composition->GetTrack(i);
      patched.push_back(t && t->IsPatched());
      if (t) t->SetPatched(i == track);
    }
    const int32_t current = sequencer ? sequencer->GetCurrentTrack() : 0;
    if (sequencer) sequencer->SetCurrentTrack(track);
    auto restore = [&] {
      for (int32_t i = 1; i <= composition->CountTracks() && size_t(i) <= patched.size(); ++i)
        if (NLTrack* t = composition->GetTrack(i)) t->SetPatched(patched[size_t(i - 1)]);
      if (sequencer) sequencer->SetCurrentTrack(current);
    };
    long result = 0;
    try {
      // The render's clip counts its frames from its own timecode, the
      // time of the programme it starts at: it plays from its first frame.
      const int32_t sourceIn = clip->GetStart(), sourceOut = sourceIn + length;
      const int32_t destIn = start, destOut = start + length;
      result = editor->InsertOrOverwrite(NLCompositionEditor::kThreePointEdit, kOverwriteMode,
                                         clip, &sourceIn, &sourceOut, &destIn, &destOut, true,
                                         true);
    } catch (...) {
      restore();
      throw;
    }
    restore();
    if (result != 0) FailWithError(result);
  }

 private:
  static constexpr int16_t kOverwriteMode = 2;
  // A clip this command added to the render bin, with the number of steps
  // collected before it.
  struct Added {
    NLComponent* clip;
    std::string path;
    size_t stepsBefore;
  };
  NLOMFDoc& doc_;
  NLRenderRecord record_;
  std::vector<Added> added_;
};

int32_t NLOMFDoc::FindContentTrack(uint16_t type) const {
  if (!composition_) return 0;
  for (int32_t i = 1; i <= composition_->CountTracks(); ++i) {
    NLTrack* track = composition_->GetTrack(i);
    if (track && !track->IsAuxiliary() && composition_->GetTrackType(i) == type) return i;
  }
  return 0;
}

void NLOMFDoc::RenderRange(long code, int32_t videoTrack, int32_t audioTrack) {
  if (!composition_) return;
  if (sequencer_) sequencer_->DeselectAll(true);
  const bool wantsVideo = code != kCmdRenderAudioClips && code != kCmdRenderAudio;
  const bool wantsAudio = code != kCmdRenderVideoClips && code != kCmdRenderVideo;
  const bool both = code == kCmdRenderClips || code == kCmdRenderBoth;
  // The "both" kinds need both render tracks missing to stop; the others
  // their own.
  if (both ? (!videoTrack && !audioTrack)
           : (wantsVideo ? !videoTrack : !audioTrack))
    return;

  int32_t in = sequencer_ ? sequencer_->GetMarkIn() : -1;
  int32_t out = sequencer_ ? sequencer_->GetMarkOut() : -1;
  if (in == -1) in = composition_->GetStart();
  if (out == -1) out = composition_->GetStart() + composition_->GetLengthCount();
  if (out <= in) return;

  const bool videoKinds = wantsVideo && videoTrack;
  const bool audioKinds = wantsAudio && audioTrack;
  if (HasOfflineMedia(composition_, in, out, !videoKinds, !audioKinds, false)) {
    const OfflineMediaQuestion& ask = OfflineQuestion();
    const bool goOn = ask ? ask()
                          : ShowMessageDialogId(UINT(kDlgConfirmBox), kIconWarning,
                                                kStrOfflineMediaQuestion) == IDOK;
    if (!goOn) return;
  }
  CWaitCursor wait;
  RenderServices services(*this);
  auto render = [&](int kind, int32_t track, int32_t start, int32_t end) {
    const TrackRenderCall& call = RenderCall();
    return call ? call(services, kind, track, start, end)
                : RenderTrackRange(services, kind, track, start, end);
  };
  const bool renderDrafts = services.GetRenderRecord().flags & kRenderRecordDraft;

  // Clip by clip: the stretches of the range on the first track of the
  // kind; once cancelled, the rest is walked without rendering.
  auto walk = [&](int kind, int32_t track, bool cancelled) {
    const int32_t content = FindContentTrack(uint16_t(kind));
    NLSequence* row = content ? composition_->GetTrackSequence(content, 0) : nullptr;
    if (!row) return cancelled;
    int32_t index = 1, from = in;
    for (bool done = false; !done;) {
      int32_t start = 0, end = 0;
      if (!FindNextClipInTrack(*row, renderDrafts, &index, from, out, &start, &end, &done)) break;
      if (!cancelled) cancelled = render(kind, track, start, end);
      from = end;
    }
    return cancelled;
  };

  switch (code) {
    case kCmdRenderVideoClips:
      walk(1, videoTrack, false);
      break;
    case kCmdRenderAudioClips:
      walk(2, audioTrack, false);
      break;
    case kCmdRenderClips: {
      bool cancelled = videoTrack ? walk(1, videoTrack, false) : false;
      if (audioTrack) walk(2, audioTrack, cancelled);
      break;
    }
    case kCmdRenderVideo:
      render(1, videoTrack, in, out);
      break;
    case kCmdRenderAudio:
      render(2, audioTrack, in, out);
      break;
    case kCmdRenderBoth: {
      // Every step of both renders (the render bin, the two edits) is kept
      // back and posted as one, so that one undo reverts both renders.
      std::vector<std::unique_ptr<CTask>> steps;
      collectedTasks_ = &steps;
      // A failure takes back both: no picture render is left without its
      // sound, and the user hears what happened to it.
      try {
        bool cancelled = videoTrack ? render(1, videoTrack, in, out) : false;
        if (!cancelled && audioTrack) render(2, audioTrack, in, out);
      } catch (const CTCLException& failure) {
        collectedTasks_ = nullptr;
        const bool takenBack = services.TakeBack(steps);
        if (!takenBack || failure.error == kRenderCancelled) throw;
        const auto* said = dynamic_cast<const NLRenderFailure*>(&failure);
        throw NLRenderFailure(failure, toolbox::FormatResource(
                                           kStrRenderBothTakenBack,
                                           said ? said->Text() : RenderErrorReason(failure.error)));
      } catch (...) {
        collectedTasks_ = nullptr;
        services.TakeBack(steps);
        throw;
      }
      collectedTasks_ = nullptr;
      if (steps.size() == 1)
        CBureaucrat::PostTask(steps.front().release());
      else if (!steps.empty())
        CBureaucrat::PostTask(new CombinedTask(std::move(steps)));
      break;
    }
    default:
      break;
  }
}
