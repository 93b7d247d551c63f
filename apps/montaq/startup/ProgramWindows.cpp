#include "startup/ProgramWindows.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "media/movie/MovieCalls.h"
#include "media/movie/NLCompositionMovie.h"

#include "app/CMontaqDoc.h"
#include "app/ShellDirectors.h"
#include "app/project/CPreferencesDialog.h"
#include "app/project/ProjectDrag.h"
#include "capture/NLCaptureServices.h"
#include "capture/StartRecovery.h"
#include "controls/InstallControls.h"
#include "effects/CEffectsWindow.h"
#include "monitor/CMonitorDirector.h"
#include "monitor/MonitorPanes.h"
#include "monitor/MonitorWindow.h"
#include "monitor/SlipDisplay.h"
#include "monitor/SoundMonitor.h"
#include "monitor/SoundMonitorWindow.h"
#include "sequencer/CSequencerWindow.h"
#include "sequencer/CSlipTask.h"
#include "sequencer/CTrimClipTask.h"
#include "edl/NLEDL.h"
#include "edl/window/CEDLDialog.h"
#include "model/NLMediaObject.h"
#include "ui/MessageBox.h"

namespace montaq {

namespace {

// The timeline's drags ask the document's monitor window which display it
// shows (trim mode makes presses pick trim points) and switch it to the
// slip display while a slip or slide runs.
class SequencerMonitorHosts final : public TrimPreviewHost, public SlipDisplayHost {
 public:
  explicit SequencerMonitorHosts(CDocument* document) : document_(document) {}
  int32_t GetMonitorMode() const override {
    CMonitorDirector* director = Director();
    return director != nullptr && director->Mode() != 0 ? director->Mode() : 1;
  }
  void SetMonitorMode(int32_t mode) override {
    if (CMonitorDirector* director = Director()) director->SetMode(mode, false, false);
  }
  // The slip display's pictures: loaded at the start of a slip or slide,
  // two of them moved on each step.
  void LoadSlipPictures(const SlipPictures& pictures, const std::string& caption, long stringId) override {
    CMonitorView* view = FindMonitorView(document_);
    CSlipDisplay* slip = SlipDisplay(view);
    if (slip == nullptr) return;
    slip->SetCaptions(caption, stringId);
    for (int i = 0; i < 4; ++i) {
      const SSlipPicture& p = pictures[i];
      slip->Picture(i).SetMarkIndicators(p.firstIndicator, p.secondIndicator);
      if (p.clip != nullptr)
        slip->SetClip(i, p.clip, p.frame, p.in, p.out);
      else
        slip->Picture(i).Release();
    }
    view->Invalidate(false);
  }
  void ShowSlipFrames(int a, const SSlipPicture& pa, int b, const SSlipPicture& pb, int32_t offset) override {
    CMonitorView* view = FindMonitorView(document_);
    if (CSlipDisplay* slip = SlipDisplay(view)) {
      slip->ShowFrames(a, pa.frame, pa.in, pa.out, b, pb.frame, pb.in, pb.out, offset);
      view->Invalidate(false);
    }
  }
  // The source pane previews a clip edge the timeline trims.
  void ShowSourceClip(NLMediaObject* media) override {
    if (CMonitorView* view = FindMonitorView(document_); view && media) view->ShowSourceClips({media}, -1, false, false);
  }
  void BeginTrimPreview(int32_t in, int32_t out, int32_t edge) override {
    if (CSourceMonitor* source = Source()) source->BeginTrimPreview(in, out, edge);
  }
  void UpdateTrimPreview(int32_t in, int32_t out, int32_t edge) override {
    if (CSourceMonitor* source = Source()) source->UpdateTrimPreview(in, out, edge);
  }
  void EndTrimPreview() override {
    if (CSourceMonitor* source = Source()) source->EndTrimPreview();
  }
  void RestoreSourceRange(int32_t in, int32_t out) override {
    if (CSourceMonitor* source = Source()) source->SetMarks(in, out, kNoticePaneMarks, true, false);
  }

 private:
  CSourceMonitor* Source() const {
    CMonitorView* view = FindMonitorView(document_);
    return view != nullptr ? view->Source() : nullptr;
  }
  static CSlipDisplay* SlipDisplay(CMonitorView* view) {
    CMonitorDirector* director = view != nullptr ? view->Director() : nullptr;
    return director != nullptr ? dynamic_cast<CSlipDisplay*>(director->Display(4)) : nullptr;
  }
  CMonitorDirector* Director() const {
    CMonitorView* view = FindMonitorView(document_);
    return view != nullptr ? view->Director() : nullptr;
  }
  CDocument* document_;
};


// The program's sound scrubbed under the timeline's ruler: the monitor's
// own position scrub over the movie the program monitor plays, driven by
// composition times (one frame of the composition is the monitor's units
// a frame of movie time).
class ProgramScrub final : public ProgramScrubHost {
 public:
  ProgramScrub(CProgramMonitor& program, Movie movie)
      : units_(std::max<int32_t>(1, program.Info().UnitsPerFrame())),
        converter_(double(std::max<int32_t>(1, GetMovieTimeScale(movie)))),
        task_(program.Playing()->Pane(), converter_, CAudioScrubTask::kPosition,
              GetMovieDuration(movie), units_, std::max<int32_t>(1, GetMovieTimeScale(movie)), 0) {}
  void Begin(int32_t time) override { task_.Begin(X(time)); }
  void Track(int32_t time) override { task_.Track(X(time)); }
  void Finish() override { task_.Finish(); }

 private:
  int X(int32_t time) const { return int(converter_.TimeToPixel(time * units_)); }

  int32_t units_;
  CSoundMonitorConverter converter_;
  CAudioScrubTask task_;
};

}  // namespace

// The project window and what others take from it, and who opens its clips
// (in a file of their own: the shell's and the monitor's command ids share
// names).
void InstallProjectWindowSeams();
// Gives a project the capture layer's commands on its project window's clips.
void MapProjectCaptureCommands(CMontaqDoc& document);
void SetProjectWindowClipOpener(
    std::function<void(CMontaqDoc*, const std::vector<NLComponent*>&)> opener);

void InstallProgramWindows() {
  ShellWindowMakers makers = ProgramWindowMakers();
  makers.exportEditList = [](CMontaqDoc& document) {
    CEDLDialog dialog(&document, gProjectIsPAL != 0);
    dialog.DoModal();
  };
  // Edit-list exports that a run ended half way are brought back together,
  // and the user told which files.
  // So are captures and batch logs that a run killed midway left in the
  // capture folders: one box names what became of them.
  makers.afterStart = [] {
    for (const NLEdlRecovery& recovery : FinishUnfinishedExports())
      if (const std::string text = EdlRecoveryText(recovery); !text.empty())
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    capture::RecoverCapturesAtStart();
  };
  // The controls, effects and sound monitor windows have directors of their
  // own.
  auto controlsDirector = controls::InstallControlsWindow();
  auto otherDirectors = makers.director;
  makers.director = [controlsDirector, otherDirectors](ToolWindow which) {
    if (which == ToolWindow::Controls) return controlsDirector(which);
    if (which == ToolWindow::SoundMonitor) return MakeSoundMonitorDirector();
    if (otherDirectors) return otherDirectors(which);
    return std::unique_ptr<CToolWindowDirector>(std::make_unique<CStubDirector>());
  };
  makers.projectDocument = [make = makers.projectDocument]() -> CDocument* {
    CDocument* document = make ? make() : nullptr;
    if (auto* project = dynamic_cast<CMontaqDoc*>(document)) MapProjectCaptureCommands(*project);
    return document;
  };
  SetShellWindowMakers(std::move(makers));
  effects::InstallEffectsWindow();
  InstallProjectWindowSeams();
  InstallSequencerWindows();
  InstallMonitorWindows();
  seq::SetSequencerMonitorLinkMaker([](CDocument* document) {
    auto hosts = std::make_shared<SequencerMonitorHosts>(document);
    seq::SequencerMonitorLink link{hosts.get(), hosts.get(), hosts, {}};
    // The waveforms come from the movie the program monitor plays.
    link.compositionMovie = [document]() -> NLCompositionMovie* {
      CMonitorView* view = FindMonitorView(document);
      return view != nullptr && view->Program() != nullptr ? view->Program()->CompositionMovie()
                                                           : nullptr;
    };
    link.audioScrub = [document]() -> std::unique_ptr<ProgramScrubHost> {
      CMonitorView* view = FindMonitorView(document);
      CProgramMonitor* program = view != nullptr ? view->Program() : nullptr;
      if (program == nullptr || program->Playing() == nullptr || program->CompositionMovie() == nullptr)
        return nullptr;
      return std::make_unique<ProgramScrub>(*program, program->CompositionMovie()->GetMovie());
    };
    link.monitorCommand = [document](UINT id, int code, void* extra, CmdHandlerInfo* info) {
      CMonitorView* view = FindMonitorView(document);
      return view != nullptr && view->OnCmdMsg(id, code, extra, info);
    };
    // The ribbon bar's display buttons follow the monitor's display.
    link.monitorDirector = [document]() -> CCollaborator* {
      CMonitorView* view = FindMonitorView(document);
      return view != nullptr ? view->Director() : nullptr;
    };
    // An edit from the source pane takes its clip and marks.
    link.sourceRange = [document](seq::SourceMonitorRange* range) {
      CMonitorView* view = FindMonitorView(document);
      CSourceMonitor* source = view != nullptr ? view->Source() : nullptr;
      if (source == nullptr) return false;
      range->clip = source->Shown();
      range->in = source->Info().MarkIn();
      range->out = source->Info().MarkOut();
      range->first = source->Info().First();
      range->last = source->Info().Last();
      range->current = source->Info().GetCurrentFrame();
      range->kind = source->GetSourceMediaKind();
      CFrameWnd* frame = view->GetParentFrame();
      range->windowShown = frame != nullptr && frame->IsWindowVisible();
      range->trimMode = view->Director() != nullptr && view->Director()->Mode() == 2;
      return true;
    };
    return link;
  });
  // The source pane's picture drags its clip out as the project window does.
  SetMonitorClipDragMaker([](NLComponent* clip, const EditRate& rate) {
    return NewClipsDataSource({clip}, 0, nullptr, rate);
  });
  // A document reaches its monitor window through these: stopping its
  // playback, and showing clips (the project window's too) in its source pane.
  MonitorHooks monitorHooks;
  monitorHooks.stopPlayback = StopDocumentMonitorPlayback;
  monitorHooks.showSourceClips = ShowDocumentSourceClips;
  SetMonitorHooks(std::move(monitorHooks));
  // The project window opens clips in the source pane.
  SetProjectWindowClipOpener([](CMontaqDoc* document, const std::vector<NLComponent*>& items) {
    if (document) ShowDocumentSourceClips(*document, items, ShowSourceOptions{});
  });
  capture::InstallCaptureServices();
  // Batch capture changes its capture folders on the preferences' media
  // folder page.
  capture::SetMediaFolderEditor([](CMontaqDoc& document, CWnd* parent) {
    CPreferencesDialog sheet(&document, 516, parent, 2);
    sheet.SelectPage(2);
    return sheet.DoModal() == IDOK;
  });
}

}  // namespace montaq
