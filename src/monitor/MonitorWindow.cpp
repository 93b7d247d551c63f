/*
 * Shows the source and program panes and the trim, effect and slip displays in one view, and
 * passes mouse, key, menu and drag-and-drop input on to the director and its displays. The
 * director is built in the first OnInitialUpdate, and source_ and program_ point into its movie
 * display, so they are of use only while it lives. A press may start a slider, effect or trim drag
 * that holds the mouse capture until it ends. A timer drives playback, and saving or exporting
 * builds its own full-size movie. The services at the end reach the window through gMonitorView.
 */
#include "monitor/MonitorWindow.h"

#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "app/CMontaqApp.h"
#include "app/CMontaqDoc.h"
#include "app/base/InterfaceUtilities.h"
#include "app/ShellDirectors.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLProjectEditor.h"
#include "editing/NLSequencer.h"
#include "foundation/Preferences.h"
#include "media/movie/NLCompositionMovie.h"
#include "media/movie/QTWrappers.h"
#include "monitor/DesktopSound.h"
#include "monitor/EffectDisplay.h"
#include "monitor/ExportDialogs.h"
#include "monitor/MonitorDVOutput.h"
#include "monitor/MonitorLayout.h"
#include "monitor/MovieExport.h"
#include "monitor/MovieSave.h"
#include "ui/MessageBox.h"
#include "monitor/SlipDisplay.h"
#include "monitor/TrimDisplay.h"
#include "model/ModelServices.h"
#include "model/NLNInputFilter.h"
#include "app/toolkit/ToolkitControls.h"
#include "graphics/QImageBridge.h"
#include "ui/CDC.h"
#include "ui/CException.h"
#include "ui/CGdiObject.h"
#include "ui/CMenu.h"
#include "ui/Cursors.h"
#include "ui/CWinApp.h"
#include "ui/InputState.h"
#include "ui/UiConstants.h"

using namespace monitorlayout;

// ---------------------------------------------------------------- view

class CMonitorView::Host final : public MonitorWindowHost {
 public:
  explicit Host(CMonitorView* view) : view_(view) {}
  // Looked up at each call and not kept, because the host is made in the view's constructor,
  // before the view sits in a frame.
  CFrameWnd* Frame() { return view_->GetParentFrame(); }
  bool IsVisible() override { return Frame() && Frame()->IsWindowVisible(); }
  void Show() override {
    if (auto* child = dynamic_cast<CMontaqChildWnd*>(Frame())) child->ShowFrame();
  }
  void Activate() override {
    if (auto* child = dynamic_cast<CMDIChildWnd*>(Frame())) child->MDIActivate();
  }
  void RepaintNow() override {
    // Invalidate only marks the area; UpdateWindow paints it before returning, so the caller goes
    // on with the new picture already on screen.
    view_->Invalidate(false);
    view_->UpdateWindow();
  }

 private:
  CMonitorView* view_;
};

namespace {

// The view that last ran OnInitialUpdate. A view clears it on destruction only if it still points
// to that view, so closing an older monitor leaves a newer one registered.
CMonitorView* gMonitorView = nullptr;

// Falls back to 640 x 480 when no usable size is reported, so callers can count on positive
// numbers. They halve both for a pane's picture: 640 x 480 gives two pictures of 320 x 240 side by
// side.
void FrameSize(int16_t* w, int16_t* h) {
  media::GetSquarePixelFrameSize(w, h);
  if (*w <= 0 || *h <= 0) *w = 640, *h = 480;
}

}  // namespace

// Shows trim mode's fields when the director enters trim mode, hides them
// when it leaves; repaints the view when the sequencer's time or marks or
// the composition change (the program pane follows them).
class CMonitorView::ModeWatch final : public CCollaborator {
 public:
  explicit ModeWatch(CMonitorView* view) : view_(view) {}
  // Called for the director, the sequencer and the composition editor alike, which OnInitialUpdate
  // adds as providers. The payload is read only for the mode notice; whatever the reason, the call
  // ends in a repaint if the window exists.
  void OnProviderChange(CCollaborator*, long reason, void* info) override {
    if (reason == kNoticeMonitorMode && info) {
      const int32_t mode = NoticePayload<kNoticeMonitorMode>(reason, info)->mode;
      view_->ShowTrimFields(mode == 2);
      // Back to the monitors: the program pane shows the sequencer's time.
      if (mode == 1 && view_->program_ != nullptr) view_->program_->RefreshFromSequencer();
    }
    // Whoever switched the display (the timeline's slip drag, the ribbon)
    // or moved the time, the window shows it at once.
    if (view_->GetSafeHwnd() != nullptr) view_->Invalidate(false);
  }

 private:
  CMonitorView* view_;
};

// Fields without a window are skipped, so this may run before OnInitialUpdate has created them.
void CMonitorView::ShowTrimFields(bool show) {
  for (CWnd* field : {static_cast<CWnd*>(&trimOut_), static_cast<CWnd*>(&trimIn_), static_cast<CWnd*>(&trimRange_)})
    if (field->GetSafeHwnd()) field->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Fills the command map while the director and the panes do not exist yet, so the handlers have to
// test for them each time they run.
CMonitorView::CMonitorView() : host_(std::make_unique<Host>(this)) {
  MapCommandRange(kCmdPaneSpecific, kCmdClearMarks, [this](UINT id) {
    // With the program pane active in the monitors this one command opens the audio controls; in
    // all other cases it goes to the director like the rest of the range.
    if (id == kCmdPaneSpecific && director_ && director_->Mode() == 1 && director_->MovieDisplay().ActivePane() == 3) {
      OpenAudioControls();
      return;
    }
    if (director_) director_->DoMonitorCommand(id);
    Invalidate(false);
  });
  // The source pane: a choice in its history, its poster frame.
  MapCommandRange(kCmdHistoryFirst, kCmdHistoryFirst + CSrcClipComboBox::kLimit - 1, [this](UINT id) {
    // The distance from kCmdHistoryFirst is the entry's index, the numbering ShowHistoryMenu gives
    // its items.
    if (source_) source_->OnHistorySelection(int(id - kCmdHistoryFirst));
    Invalidate(false);
  });
  // The effect preview: a new frame (in FX mode), play-through, the option.
  MapCommandRange(kCmdFXRender, kCmdFXPreviewOption, [this](UINT id) {
    if (!director_) return;
    // A new frame is asked for through the effect mode command, so it can be called from another
    // mode; the other ids of the range act only when effect mode is already on.
    if (id == kCmdFXRender) {
      director_->DoModeCommand(kCmdEffectMode, true);
    } else if (director_->Mode() == 3) {
      director_->DoMonitorCommand(id);
    }
    Invalidate(false);
  });
  MapCommand(ID_EXPORT_MOVIE, [this] { ExportMovie(); });
  MapCommand(ID_SAVE_MOVIE, [this] { SaveMovie(); });
  // Saving and exporting need a programme: a composition movie that is not empty.
  auto hasProgramme = [this](CCmdUI* ui) {
    ui->Enable(program_ && program_->CompositionMovie() &&
               GetMovieDuration(program_->CompositionMovie()->GetMovie()) > 0);
  };
  MapUpdate(ID_SAVE_MOVIE, hasProgramme);
  MapUpdate(ID_EXPORT_MOVIE, hasProgramme);
  MapCommand(ID_SET_POSTER_FRAME, [this] {
    if (source_) source_->SetPosterFrame();
  });
  // The active pane's marked range, or trim mode's play range, out to the
  // DV device.
  MapCommand(ID_PRINT_TO_TAPE, [this] {
    if (director_) director_->DoMonitorCommand(ID_PRINT_TO_TAPE);
    Invalidate(false);
  });
  MapUpdate(ID_PRINT_TO_TAPE, [this](CCmdUI* ui) {
    // Stays null in the effect and slip modes, which disables the item. In the monitors it follows
    // the active pane, in trim mode it is the program pane.
    const CMovieMonitor* pane = nullptr;
    if (director_ && director_->Mode() == 1) pane = director_->MovieDisplay().ActivePane() == 1 ? static_cast<CMovieMonitor*>(source_) : program_;
    if (director_ && director_->Mode() == 2) pane = program_;
    ui->Enable(pane && pane->Info().Movie() != nullptr);
  });
  // Stepping with sound on or off, remembered.
  MapCommand(ID_MONITOR_OPTION, [this] {
    if (director_) director_->SetMonitorOption(GetPrefInt(kPrefMonitorOption, 0) != 0 ? 0 : 1);
  });
  MapUpdate(ID_MONITOR_OPTION, [this](CCmdUI* ui) {
    ui->Enable(director_ != nullptr);
    ui->SetCheck(GetPrefInt(kPrefMonitorOption, 0) != 0 ? 1 : 0);
  });
  MapCommand(ID_REBUILD_PROGRAM, [this] {
    RebuildProgramMovie();
    Invalidate(false);
  });
  MapUpdate(ID_REBUILD_PROGRAM, [this](CCmdUI* ui) { ui->Enable(program_ != nullptr); });
  MapCommandRange(kCmdProgramMode, kCmdEffectMode, [this](UINT id) {
    if (director_) director_->DoModeCommand(id, true);
    Invalidate(false);
  });
}

// Lends the output to the displays that show single pictures; null takes it back. The displays do
// not own it, so the destructor must call this with null before dvOutput_ goes away.
void CMonitorView::SetDVOutput(MonitorDVOutput* output) {
  if (!director_) return;
  if (CTrimDisplay* trim = Trim()) trim->SetDVOutput(output);
  if (auto* fx = dynamic_cast<CFXDisplay*>(director_->Display(3))) fx->SetDVOutput(output);
  if (auto* slip = dynamic_cast<CSlipDisplay*>(director_->Display(4))) slip->SetDVOutput(output);
}

// ---------------------------------------------------------------- picture drag and drop

namespace {
// A static inside a function is constructed at its first use, so the setter may be called at any
// point of startup. While no maker is set, DragShownClipOut returns false and clips cannot be
// dragged out.
MonitorClipDragMaker& ClipDragMaker() {
  static MonitorClipDragMaker maker;
  return maker;
}
}  // namespace

void SetMonitorClipDragMaker(MonitorClipDragMaker maker) { ClipDragMaker() = std::move(maker); }

// Project clips dropped on the source pane's picture are loaded into it.
class CMonitorView::PictureDropTarget final : public COleDropTarget {
 public:
  explicit PictureDropTarget(CMonitorView& view) : view_(view) {}
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint point) override {
    return Over(data, point);
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint point) override {
    return Over(data, point);
  }
  void OnDragLeave(CWnd*) override { view_.SetDropHighlight(false); }
  bool OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint point) override {
    view_.SetDropHighlight(false);
    // Position and format are tested again at the drop itself, without relying on the answer the
    // last move gave.
    if (effect != DROPEFFECT_COPY || !view_.CanAcceptDrop(data, point)) return false;
    CDragObjectList* list = CCustomOleDataSource::GetDragList(data, CLIPFORMAT(gMediaObjectsFormat));
    std::vector<NLComponent*> clips;
    // The drag list counts from 1, so the loop runs up to and including GetCount. Entries that
    // carry no media object are left out, and a drop with none left is refused.
    for (long n = 1; list && n <= list->GetCount(); ++n)
      if (NLComponent* clip = list->GetAt(n)->GetMediaObject()) clips.push_back(clip);
    if (clips.empty()) return false;
    view_.ShowSourceClips(clips, -1, true, true);
    return true;
  }

 private:
  // The picture is highlighted while what it would take is over it.
  DROPEFFECT Over(COleDataObject* data, CPoint point) {
    const bool takes = view_.CanAcceptDrop(data, point);
    // While the view's own clip is dragged out, the highlight belongs to CMovieViewDropSource.
    // CanAcceptDrop is false during that drag, so setting the highlight from here would put it
    // out.
    if (!view_.IsDraggingOut()) view_.SetDropHighlight(takes);
    return takes ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }

  CMonitorView& view_;
};

// Takes the highlight away when the drag is over, however it ended, because the object lives just
// as long as the DoDragDrop call in DragShownClipOut.
CMovieViewDropSource::~CMovieViewDropSource() {
  if (highlighted_) view_.SetDropHighlight(false);
}

void CMovieViewDropSource::GiveFeedback(DROPEFFECT effect) {
  CCustomOleDropSource::GiveFeedback(effect);
  // Feedback comes again and again during a drag; the first call turns the highlight on and the
  // flag tells the destructor that there is something to undo.
  if (!highlighted_) {
    highlighted_ = true;
    view_.SetDropHighlight(true);
  }
}

void CMonitorView::SetDropHighlight(bool on) {
  // Drag messages repeat with each move, so an unchanged state returns before it costs a repaint.
  // A real change is painted at once, to be seen while the drag is still going on.
  if (dropHighlight_ == on) return;
  dropHighlight_ = on;
  if (GetSafeHwnd()) {
    Invalidate(false);
    UpdateWindow();
  }
}

// Empty outside the monitors' mode, which OnDraw takes as the sign to leave the highlight out. For
// a 640 x 480 frame it is 320 wide and 240 high, starting at kPictureTop.
CRect CMonitorView::SourcePictureRect() const {
  if (!director_ || director_->Mode() != 1) return CRect();
  int16_t fw = 0, fh = 0;
  FrameSize(&fw, &fh);
  return CRect(0, kPictureTop, fw / 2, kPictureTop + fh / 2);
}

bool CMonitorView::InSourcePicture(CPoint point) const {
  if (!director_ || director_->Mode() != 1) return false;
  int16_t fw = 0, fh = 0;
  FrameSize(&fw, &fh);
  const int w = fw / 2, h = fh / 2;
  return point.x >= 0 && point.x < w && point.y >= kPictureTop && point.y < kPictureTop + h;
}

// Covers both panes' pictures: two half widths side by side make the full frame width, while the
// height is halved. At 640 x 480 that is x from 0 to 639 and 240 rows.
bool CMonitorView::InMonitorPictures(CPoint point) const {
  if (!director_ || director_->Mode() != 1) return false;
  int16_t fw = 0, fh = 0;
  FrameSize(&fw, &fh);
  return point.x >= 0 && point.x < fw && point.y >= kPictureTop && point.y < kPictureTop + fh / 2;
}

// Refuses while the view's own clip is being dragged, so a clip cannot be dropped back on the pane
// it came from. A media format of 0 is refused before the data object is asked.
bool CMonitorView::CanAcceptDrop(COleDataObject* data, CPoint point) {
  // Clips dropped on either picture go to the source pane: the program
  // pane shows the timeline, which a clip joins by an edit.
  if (draggingOut_ || !source_ || !InMonitorPictures(point)) return false;
  return gMediaObjectsFormat != 0 && data != nullptr && data->IsDataAvailable(CLIPFORMAT(gMediaObjectsFormat));
}

// Returns false when no drag was started, and true once one has run, whatever became of it. It
// needs a shown clip, a top composition whose edit rate goes to the maker, an installed maker and
// a press inside the source picture.
bool CMonitorView::DragShownClipOut(CPoint point) {
  NLComponent* clip = source_ ? source_->Shown() : nullptr;
  auto* doc = dynamic_cast<CMontaqDoc*>(GetDocument());
  if (!clip || !doc || !doc->GetTopComposition() || !ClipDragMaker() || !InSourcePicture(point)) return false;
  std::unique_ptr<CCustomOleDataSource> data = ClipDragMaker()(clip, doc->GetTopComposition()->GetEditRate());
  if (!data) return false;
  // The drag begins once the pointer leaves the press point by 5 pixels.
  CRect start(point.x - 5, point.y - 5, point.x + 6, point.y + 6);
  // The press is in client coordinates, the drag's start area in screen ones. Right and bottom lie
  // outside a CRect, hence the 6 above: a press at x 100 covers 95 to 105.
  ClientToScreen(&start);
  // DoDragDrop returns only when the drag is over, so the flag spans all of it. The inner block
  // destroys the drop source, and with it the highlight, before the flag is cleared.
  draggingOut_ = true;
  {
    CMovieViewDropSource feedback(*this, doc);
    data->DoDragDrop(DROPEFFECT_COPY, &start, &feedback);
  }
  draggingOut_ = false;
  return true;
}

// Everything is detached while both ends still exist: the drop target refers to this view, the
// displays hold the DV output and the trim fields, and the mode watch is registered with the
// director. SetDVOutput and Trim both go through director_, so it has to be reset last.
CMonitorView::~CMonitorView() {
  if (dropTarget_) dropTarget_->Revoke();
  SetDVOutput(nullptr);
  if (gMonitorView == this) gMonitorView = nullptr;
  if (CTrimDisplay* trim = Trim()) trim->SetFields({});
  if (modeWatch_ && director_) modeWatch_->RemoveDependency(director_.get());
  director_.reset();
}

// Can run again for the same view. The drop target, the director, the trim fields and the DV
// output are each made once behind a test, while the picture sizes, the window's size and the
// program movie are set anew each time. The director comes before the rest because the panes and
// displays are taken from it.
void CMonitorView::OnInitialUpdate() {
  gMonitorView = this;
  if (!dropTarget_) {
    dropTarget_ = std::make_unique<PictureDropTarget>(*this);
    dropTarget_->Register(this);
  }
  if (!director_) {
    director_ = std::make_unique<CMonitorDirector>(host_.get(), nullptr, [](int mode) -> std::unique_ptr<CMonitorDisplay> {
      // Only the monitors' display is built here, since its two panes share the sound sink; for
      // the other modes the director gets null.
      if (mode != 1) return nullptr;
      // The monitors play their sound through the program's sound sink. Kept
      // to the end of the process and never destroyed: at exit the sink may
      // already be gone, and nothing is left to flush then.
      static AudioOutSound* sound = new AudioOutSound();
      PanePlayback playback;
      playback.sound = sound;
      auto display = std::make_unique<CMovieDisplay>();
      display->SetPanes(std::make_unique<CSourceMonitor>(playback), std::make_unique<CProgramMonitor>(playback));
      return display;
    });
    director_->CreateMonitorWindow();
    director_->StartInProgramMode();
    // Borrowed pointers, owned by the movie display. The static casts rest on the two classes
    // handed to SetPanes above, so a change of class there has to be made here too.
    source_ = static_cast<CSourceMonitor*>(&director_->MovieDisplay().SourcePane());
    program_ = static_cast<CProgramMonitor*>(&director_->MovieDisplay().ProgramPane());
    // Either pane wakes the view's timer when it starts to play; OnTimer stops it again once
    // neither is playing.
    source_->SetPlayStarted([this] { StartPlaybackTicks(); });
    program_->SetPlayStarted([this] { StartPlaybackTicks(); });
    program_->SetFullSizeMaker([this] { return FullSizeProgramme(); });
    if (auto* fx = dynamic_cast<CFXDisplay*>(director_->Display(3))) {
      fx->SetSourcePane(source_);
      FXDocument fxDoc;
      CProgramMonitor* program = program_;
      // The argument counts frames and is converted to movie time here. The movie is looked up at
      // each call, so a rebuilt programme is picked up without setting this again; an empty image
      // says there is no movie.
      fxDoc.render = [program](int32_t time) {
        if (!program->Playing()) return QImage();
        return program->Playing()->PictureAt(program->Info().MovieInfoFrameToTime(time));
      };
      // Posted and not sent, so the command runs from the message loop, after the effect display's
      // own call has returned.
      fxDoc.post = [this](long command) { PostMessage(WM_COMMAND, static_cast<WPARAM>(command)); };
      fxDoc.modelFrame = [] { return ModelFXFrame(); };
      fxDoc.clearModelFrame = [] { Monitors().ClearFXFrame(); };
      // With another kind of document these three keep their defaults, and the display still gets
      // the functions set above.
      if (auto* doc = dynamic_cast<CMontaqDoc*>(GetDocument())) {
        fxDoc.editor = doc->GetCompositionEditor();
        fxDoc.sequencer = doc->GetSequencer();
        fxDoc.composition = doc->GetTopComposition();
      }
      fx->SetDocument(std::move(fxDoc));
    }
    if (CTrimDisplay* trim = Trim()) {
      // Trim mode plays through the program pane, and its still pictures come from the same pane's
      // movie.
      trim->SetPlayer(program_);
      CProgramMonitor* program = program_;
      trim->SetPictureSource([program](int32_t frame) {
        if (!program->Playing()) return QImage();
        return program->Playing()->PictureAt(program->Info().MovieInfoFrameToTime(frame));
      });
      if (auto* doc = dynamic_cast<CMontaqDoc*>(GetDocument())) {
        TrimDocument trimDoc;
        trimDoc.editor = doc->GetCompositionEditor();
        trimDoc.sequencer = doc->GetSequencer();
        trimDoc.composition = doc->GetTopComposition();
        // A cancelled drag is undone by the program's Undo command, at once.
        trimDoc.undo = [] {
          if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
        };
        trim->SetDocument(std::move(trimDoc));
        if (doc->GetCompositionEditor()) program_->AddDependency(doc->GetCompositionEditor());
        program_->SetMonitorModel(doc->GetMonitor());
        source_->SetEditors(doc->GetCompositionEditor(), doc->GetProjectEditor());
      }
    }
  }
  int16_t w = 0, h = 0;
  FrameSize(&w, &h);
  source_->SetPictureSize(w / 2, h / 2);
  // The first field's window also stands for the mode watch and the shown test, which are set up
  // once in this same block.
  if (!trimOut_.GetSafeHwnd()) {
    // The fields on the first row of trim mode's controls: the play range
    // at x - 137, the offsets at x - 53 and x + 3 of pane A's corner.
    const int x = w / 2, y = kPictureTop + h / 2 + 37;
    trimRange_.CreateField(WS_BORDER | ES_RIGHT, CRect(x - 137, y, x - 91, y + 22), this, 852);
    trimOut_.CreateField(WS_BORDER | ES_RIGHT, CRect(x - 53, y, x - 2, y + 22), this, 850);
    trimIn_.CreateField(WS_BORDER | ES_RIGHT, CRect(x + 3, y, x + 54, y + 22), this, 851);
    if (CTrimDisplay* trim = Trim()) trim->SetFields({&trimOut_.GetLogic(), &trimIn_.GetLogic(), &trimRange_.GetLogic()});
    modeWatch_ = std::make_unique<ModeWatch>(this);
    // The program pane is on show in the monitors' display only.
    if (program_ != nullptr) program_->SetShownTest([this] { return director_ && director_->Mode() == 1; });
    modeWatch_->AddDependency(director_.get());
    if (auto* doc = dynamic_cast<CMontaqDoc*>(GetDocument())) {
      if (doc->GetSequencer()) modeWatch_->AddDependency(doc->GetSequencer());
      if (doc->GetCompositionEditor()) modeWatch_->AddDependency(doc->GetCompositionEditor());
    }
    // The watch is registered only after the director has entered its first mode, so it has missed
    // any notice of that; the fields are brought into line by hand.
    ShowTrimFields(director_->Mode() == 2);
  }
  if (auto* slip = dynamic_cast<CSlipDisplay*>(director_->Display(4))) {
    const SlipLayout layout = SlipPictureLayout(w, h, h == 576, false);
    slip->SetPictureSize(layout.width, layout.height);
  }
  // The project's live DV output, for the pictures trim mode, the slip
  // display and the effect preview show.
  if (auto* doc = dynamic_cast<CMontaqDoc*>(GetDocument()); doc && !dvOutput_) {
    // Has to come after the director is made, because SetDVOutput does nothing without one.
    dvOutput_ = std::make_unique<DocumentDVOutput>(doc);
    SetDVOutput(dvOutput_.get());
  }
  // The window has the one size the monitor's layout needs.
  if (CFrameWnd* frame = GetParentFrame()) {
    const CSize client = MonitorClientSize(w, h);
    CRect outer(0, 0, client.cx, client.cy);
    // Grows the client size by the frame's borders and title. CMonitorWindow::OnGetMinMaxInfo
    // makes the same call with the same styles; if the two differed, the window would be held to
    // another size than the one set here.
    AdjustWindowRectEx(&outer, 0x40CC0000, false, 0x140);
    frame->SetWindowPos(nullptr, 0, 0, outer.Width(), outer.Height(), SWP_NOMOVE | SWP_NOZORDER);
  }
  RebuildProgramMovie();
  // The panes' callbacks normally start the timer; this covers a pane that is already playing when
  // the view gets here.
  if ((source_ && source_->IsPlaying()) || (program_ && program_->IsPlaying())) StartPlaybackTicks();
  Invalidate(false);
}

// Does nothing until OnInitialUpdate has made the program pane. If the document has no top
// composition, the pane keeps what it had.
void CMonitorView::RebuildProgramMovie() {
  auto* doc = dynamic_cast<CMontaqDoc*>(GetDocument());
  if (doc == nullptr || program_ == nullptr) return;
  int16_t w = 0, h = 0;
  FrameSize(&w, &h);
  try {
    if (NLNInputFilter* composition = doc->GetTopComposition()) {
      // The programme plays in the composition's frames: 29.97 in a scale
      // of 2997 at 100 a frame, any other rate as whole frames a second.
      const EditRate rate = composition->GetEditRate();
      const bool ntsc = rate.numerator == 2997 && rate.denominator == 100;
      // Built at half the frame size to fit the pane; FullSizeProgramme makes the large one when a
      // file needs it.
      program_->BuildMovie(composition, doc->GetSequencer(), w / 2, h / 2,
                           ntsc ? rate.numerator : TimecodeBaseOf(rate.numerator, rate.denominator),
                           ntsc ? rate.denominator : 1, SoundRate());
    }
  } catch (...) {
    // A programme that cannot be shown leaves the pane empty; the project
    // still opens.
    program_->Clear();
  }
}

void CMonitorView::OnDraw(CDC* dc) {
  if (!director_ || !dc->Target()) return;
  int16_t w = 0, h = 0;
  FrameSize(&w, &h);
  QImage image;
  // The whole window is composed in one image and copied in a single step. That is why the
  // handlers can invalidate without erasing and no half-drawn state appears.
  RenderMonitor(*director_, source_, program_, w, h, &image);
  QPainter p(dc->Target());
  p.drawImage(0, 0, image);
  const CRect picture = SourcePictureRect();
  if (dropHighlight_ && !picture.IsRectEmpty()) {
    // A hollow frame 3 pixels wide, 1 pixel inside the picture's edge.
    const COLORREF c = GetSysColor(COLOR_HIGHLIGHT);
    const QColor highlight(GetRValue(c), GetGValue(c), GetBValue(c));
    const QRect inner(picture.left + 1, picture.top + 1, picture.Width() - 2, picture.Height() - 2);
    for (int k = 0; k < 3; ++k) {
      // Each pass draws a one pixel outline one pixel further in. QRect's right and bottom are the
      // last pixels inside, so the strips placed there stay within the rectangle.
      const QRect r = inner.adjusted(k, k, -k, -k);
      p.fillRect(QRect(r.left(), r.top(), r.width(), 1), highlight);
      p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), highlight);
      p.fillRect(QRect(r.left(), r.top(), 1, r.height()), highlight);
      p.fillRect(QRect(r.right(), r.top(), 1, r.height()), highlight);
    }
  }
}

// Each playing pane's movie gets its time from Idle before the pane updates itself from it. The
// first tick that finds nothing playing kills the timer, and the next start of playback has to set
// it again.
void CMonitorView::OnTimer(UINT_PTR id) {
  if (id != kPlaybackTimer || !director_) return;
  bool playing = false;
  for (CMovieMonitor* pane : {static_cast<CMovieMonitor*>(source_), static_cast<CMovieMonitor*>(program_)}) {
    if (!pane || !pane->IsPlaying() || !pane->Info().Movie()) continue;
    pane->Info().Movie()->Idle();
    pane->UpdateWhilePlaying();
    playing = true;
  }
  if (playing) {
    Invalidate(false);
  } else if (playbackTicks_) {
    KillTimer(kPlaybackTimer);
    playbackTicks_ = false;
  }
}

bool CMonitorView::OnMouseWheel(UINT flags, short delta, CPoint) {
  if (!director_) return false;
  // The top bit of GetKeyState means the key is down; the low bit is only its toggle state, hence
  // the mask.
  director_->OnWheel(delta, 3, (GetKeyState(VK_SHIFT) & 0x8000) != 0, (flags & MK_CONTROL) != 0);
  Invalidate(false);
  return true;
}

// The volume is written only if the slider is accepted, so a cancel leaves it alone. Shift raises
// the top from 256 to 768. A volume of 500 opened without Shift starts at 256, because the slider
// cannot show more than its top.
void CMonitorView::ShowVolumePopup(const QRect& button) {
  if (!source_ || !source_->ShownMovie()) return;
  StopPlayback();
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const int most = shift ? 768 : 256;
  int value = std::min<int>(source_->Volume(), most);
  // 20 pixels wide beside the button, from 40 above it to 40 below.
  CPoint corner(button.right() + 2, button.top() - 40);
  ClientToScreen(&corner);
  // For a button 20 high whose top is at 100, the slider runs from 60 to 160, which is 40 beyond
  // the button at either end.
  CRect place(corner.x, corner.y, corner.x + 20, corner.y + button.height() + 80);
  CPopupSlider slider;
  const bool accepted = slider.TrackPopup(place, 0, most, &value, 0, 0, this);
  if (slider.GetSafeHwnd()) slider.DestroyWindow();
  if (accepted) source_->SetVolume(CSourceMonitor::ClampVolume(value, shift));
  Invalidate(false);
}

void CMonitorView::OpenAudioControls() {
  if (!program_ || !program_->CompositionMovie()) return;
  StopPlayback();
  // The track is selected before the command is sent, so the command's handler finds the selection
  // already made.
  program_->SelectFirstAudioTrack();
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_WINDOW_CONTROLS, 0);
}

void CMonitorView::OnContextMenu(CWnd*, CPoint point) {
  if (!director_) return;
  int16_t fw = 0, fh = 0;
  FrameSize(&fw, &fh);
  const int w = fw / 2, h = fh / 2;
  // Stays 0 in the effect and slip modes and for a pane with no movie. The method then returns
  // before StopPlayback, so such a click does not interrupt playing.
  UINT menuId = 0;
  QRect picture;
  if (director_->Mode() == 2) {
    menuId = kMenuTrimMonitor;
  } else if (director_->Mode() == 1) {
    // A click of the right button is the pane's under the pointer: that
    // pane becomes the active one and its menu is shown (the keyboard's
    // menu key keeps the active pane).
    if (point.x != -1 || point.y != -1) {
      CPoint client = point;
      ScreenToClient(&client);
      // Only x is tested, so a right click above or below the picture activates that side's pane
      // as well.
      if (client.x >= 0 && client.x < 2 * w) director_->ActivatePane(client.x < w ? 1 : 3);
    }
    if (director_->MovieDisplay().ActivePane() == 3) {
      if (program_ && program_->CompositionMovie()) menuId = kMenuProgramMonitor;
      picture = QRect(w, kPictureTop, w, h);
    } else {
      if (source_ && source_->ShownMovie()) menuId = kMenuSourceMonitor;
      picture = QRect(0, kPictureTop, w, h);
    }
  }
  if (!menuId) return;
  StopPlayback();
  if (!picture.isNull()) {
    CPoint client = point;
    if (point.x != -1 || point.y != -1) ScreenToClient(&client);
    // A click outside the pane's picture, or the menu key with its point of -1, -1, puts the menu
    // at the picture's centre. Trim mode leaves the rectangle null and so keeps the point as it
    // came.
    if (!picture.contains(QPoint(client.x, client.y)) || (point.x == -1 && point.y == -1)) {
      point = CPoint(picture.center().x(), picture.center().y());
      ClientToScreen(&point);
    }
  }
  ShowPopupMenu(this, point, menuId, 0, false);
  Invalidate(false);
}

// Relies on source_ being set, which holds because PressAt reports the history box only when the
// context says there is a source pane. The item ids count up from kCmdHistoryFirst, so the list
// must stay within kLimit entries to match the range mapped in the constructor.
void CMonitorView::ShowHistoryMenu(const QRect& box) {
  const CSrcClipComboBox& clips = source_->Clips();
  if (!clips.Enabled()) return;
  CMenu menu;
  menu.CreatePopupMenu();
  for (size_t i = 0; i < clips.Entries().size(); ++i)
    menu.AppendMenu(MF_STRING | (int(i) == clips.Selected() ? MF_CHECKED : 0), kCmdHistoryFirst + i,
                    clips.Entries()[i].name);
  CPoint at(box.left(), box.bottom());
  ClientToScreen(&at);
  menu.TrackPopupMenu(TPM_LEFTALIGN, at.x, at.y, this);
}

// The rate is 16.16 fixed point: the upper 16 bits are whole samples a second and the fraction is
// dropped. A rate of 44100.5 gives 44100; zero, or anything below 1, gives 48000.
int32_t SoundRateOfProject(uint32_t fixedRate) {
  const uint32_t whole = fixedRate >> 16;
  return whole > 0 ? static_cast<int32_t>(whole) : 48000;
}

int32_t CMonitorView::SoundRate() {
  auto* doc = dynamic_cast<CMontaqDoc*>(GetDocument());
  return SoundRateOfProject(doc ? doc->GetSoundSampleRate() : 0);
}

// Uses the composition and the time scale of the movie on show, so a frame length read from the
// pane also holds for this movie. The pane's composition movie must exist; ProgrammeForFile checks
// that before it calls.
std::unique_ptr<NLCompositionMovie> CMonitorView::FullSizeProgramme() {
  int16_t w = 0, h = 0;
  FrameSize(&w, &h);
  NLCompositionMovie* shown = program_->CompositionMovie();
  return std::make_unique<NLCompositionMovie>(shown->GetComposition(), w, h, GetMovieTimeScale(shown->GetMovie()),
                                              SoundRate());
}

// True means the range holds at least one frame. After false the structure may be partly filled,
// so its contents are not to be used.
bool CMonitorView::ProgrammeForFile(ProgrammeFile* file) {
  if (!program_ || !program_->Playing() || !program_->CompositionMovie()) return false;
  StopPlayback();
  NLNInputFilter* composition = program_->CompositionMovie()->GetComposition();
  if (!composition) return false;
  // The pane plays the programme at half size; the file gets the full one,
  // built from the composition as it is now, and the range is measured on
  // that movie: the programme's frames between the marks, never more than
  // the movie written holds.
  file->movie = FullSizeProgramme();
  const CMovieInfo& info = program_->Info();
  file->unitsPerFrame = info.UnitsPerFrame();
  if (file->unitsPerFrame < 1) return false;
  // Counts whole frames only: a duration of 30050 at 100 units a frame holds 300.
  const int64_t held = GetMovieDuration(file->movie->GetMovie()) / file->unitsPerFrame;
  const int32_t frames = static_cast<int32_t>(std::min<int64_t>(composition->GetLengthCount(), held));
  // A negative in mark counts as the first frame, and an out mark of -1 as the end. Marks of 10
  // and 50 in a programme of 40 frames give 10 to 40; an in mark of 40 there leaves nothing and
  // the call fails.
  const int32_t in = std::max(info.MarkIn(), 0);
  const int32_t out = info.MarkOut() == -1 ? frames : std::min(info.MarkOut(), frames);
  if (out <= in) return false;
  // Beside the project, named as it is.
  file->path = "Untitled.mov";
  if (CDocument* doc = GetDocument(); doc && !doc->GetPathName().empty()) {
    // Only the last extension is replaced, so a project called film.two.abc gives film.two.mov. A
    // project without a path keeps the relative name set above.
    std::filesystem::path project(doc->GetPathName());
    file->path = (project.parent_path() / (project.stem().string() + ".mov")).string();
  }
  // From here on the range is in movie time units: frames 10 to 40 at 100 units each become a
  // start of 1000 and a duration of 3000.
  file->start = in * file->unitsPerFrame;
  file->duration = (out - in) * file->unitsPerFrame;
  // The programme's timecode starts at zero; the range's first frame has its own.
  file->firstTimecode = in;
  file->dropFrame = composition->IsDropFrame();
  return true;
}

// True means go ahead, either because nothing unrendered was found or because the user chose Yes.
// No is the default button, so pressing Return at the question does not write the file.
bool CMonitorView::UnrenderedPartsAccepted(const ProgrammeFile& file) {
  NLNInputFilter* composition = file.movie ? file.movie->GetComposition() : nullptr;
  if (!composition || file.unitsPerFrame < 1) return true;
  // Undoes the scaling of ProgrammeForFile: a start of 1000 and a duration of 3000 at 100 units a
  // frame are frames 10 to 40 again. The division is exact, as both were made by multiplying.
  const int32_t in = file.start / file.unitsPerFrame;
  const int32_t out = in + file.duration / file.unitsPerFrame;
  const int32_t effect = FirstUnrenderedEffectFrame(*composition, in, out);
  if (effect < 0) return true;
  // The programme's movie shows a cut where a transition is not rendered,
  // and the plain clip under an effect: the file would too. (Clips at
  // another speed are heard in it at their speed, rendered or not.)
  std::string question =
      "Transitions or effects in this part of the programme are not rendered (the first at " +
      FrameText(effect, composition) + "). The file will show cuts and plain clips in their place. Render them "
      "first to have them in the file.\n\nWrite the file without them?";
  return AfxMessageBox(question, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

bool CMonitorView::ExportMovie() {
  ProgrammeFile file;
  if (!ProgrammeForFile(&file)) return false;
  if (!UnrenderedPartsAccepted(file)) return false;
  // The structure owns the movie and lives until this call returns, so the movie handed over stays
  // valid throughout the export.
  return RunMovieExport(file.movie->GetMovie(), file.start, file.duration, file.unitsPerFrame, file.path, this,
                        ExportTimecode{file.firstTimecode, file.dropFrame});
}

bool CMonitorView::SaveMovie() {
  ProgrammeFile file;
  if (!ProgrammeForFile(&file)) return false;
  if (!UnrenderedPartsAccepted(file)) return false;
  return RunMovieSave(file.movie->GetMovie(), file.start, file.duration, file.path, this);
}

void CMonitorView::StopPlayback() {
  if (!director_) return;
  // The display on show stops its own playback first. The panes are then checked by themselves, so
  // one still playing behind another display stops too.
  if (CMonitorDisplay* current = director_->Current()) current->StopPlayback();
  for (CMovieMonitor* pane : {static_cast<CMovieMonitor*>(source_), static_cast<CMovieMonitor*>(program_)})
    if (pane && pane->IsPlaying()) pane->Stop(true);
  Invalidate(false);
}

void CMonitorView::ShowSourceClips(const std::vector<NLComponent*>& clips, long frame, bool showWindow,
                                   bool activateSourcePane) {
  if (!director_ || !source_) return;
  StopPlayback();
  // Trim mode has no source pane, so it gives way to the monitors. Effect mode shows the source
  // pane beside its preview and is left as it is.
  if (director_->Mode() == 2) director_->SetMode(1, false, false);
  source_->LoadClips(clips, static_cast<int32_t>(frame));
  if (activateSourcePane) director_->ActivateSourcePane();
  if (showWindow) {
    if (!host_->IsVisible()) host_->Show();
    host_->Activate();
  }
  host_->RepaintNow();
}

// Gives the document's first monitor view, or null if there is no document or no monitor among its
// views; the two functions below then do nothing.
CMonitorView* FindMonitorView(CDocument* document) {
  if (!document) return nullptr;
  for (CView* view : document->GetViews())
    if (auto* monitor = dynamic_cast<CMonitorView*>(view)) return monitor;
  return nullptr;
}

void StopDocumentMonitorPlayback(CMontaqDoc& document) {
  if (CMonitorView* view = FindMonitorView(&document)) view->StopPlayback();
}

void ShowDocumentSourceClips(CMontaqDoc& document, const std::vector<NLComponent*>& clips,
                             const ShowSourceOptions& options) {
  CMonitorView* view = FindMonitorView(&document);
  if (!view) return;
  // The optional lets the wait cursor be made on demand and still last to the end of the function,
  // so it covers the loading.
  std::optional<CWaitCursor> wait;
  if (options.waitCursor) wait.emplace();
  view->ShowSourceClips(clips, options.frame, options.showWindow, options.activateSourcePane);
}

// 0 stands for no director yet; the displays used here are numbered from 1.
int32_t CMonitorView::MonitorMode() const { return director_ ? director_->Mode() : 0; }

void CMonitorView::SetMonitorMode(int32_t mode) {
  if (!director_) return;
  director_->SetMode(mode, false, false);
  Invalidate(false);
}

// Does not switch modes: the offset reaches display 4 even while another is current, so showing it
// takes a SetMonitorMode call as well.
void CMonitorView::ShowSlipOffset(int32_t, int32_t offset) {
  if (auto* slip = director_ ? dynamic_cast<CSlipDisplay*>(director_->Display(4)) : nullptr) slip->ShowOffset(offset);
  Invalidate(false);
}

bool CMonitorView::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  // Trim mode's commands are the monitor's in trim mode; the moves to an
  // edit open trim mode there from the other modes. Otherwise they go on.
  if (code == CN_COMMAND && id >= kCmdTrimPreviousEdit && id <= kCmdTrimPlay && director_) {
    const bool move = id == kCmdTrimPreviousEdit || id == kCmdTrimNextEdit;
    if (director_->Mode() == 2 || move) {
      // A non-null info means the caller only asks whether the command has a handler, so the
      // answer is given without carrying it out.
      if (info) return true;
      // From another mode, trim mode is entered only if OpenAtEdit succeeds. Either way the
      // command counts as handled and does not go on to CView.
      if (director_->Mode() == 2) {
        director_->DoMonitorCommand(id);
      } else if (CTrimDisplay* trim = Trim(); trim && trim->OpenAtEdit(id == kCmdTrimNextEdit ? 73 : 74)) {
        director_->SetMode(2, true, true);
      }
      Invalidate(false);
      return true;
    }
  }
  return CView::OnCmdMsg(id, code, extra, info);
}

// Null before the director is made or if display 2 is of another class, so a caller has to test
// the result.
CTrimDisplay* CMonitorView::Trim() {
  return director_ ? dynamic_cast<CTrimDisplay*>(director_->Display(2)) : nullptr;
}

INT_PTR CMonitorView::OnToolHitTest(CPoint point, TOOLINFO* info) const {
  if (!director_) return -1;
  int16_t fw = 0, fh = 0;
  FrameSize(&fw, &fh);
  const int w = fw / 2, h = fh / 2;
  const MonitorPress button = MonitorPointer::TransportAt(director_->Mode(), w, h, QPoint(point.x, point.y));
  if (button.kind != MonitorPress::kTransport) return -1;
  if (info != nullptr) {
    const QRect& r = button.rect;
    info->uId = UINT_PTR(button.command);
    // QRect's right() is the last pixel inside, while a CRect's right edge lies just outside, so
    // the edge is computed from left and width. A button at 10 that is 20 wide ends at 30.
    info->rect = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
  }
  return INT_PTR(button.command);
}

// Describes what is on show, asks PressAt what was hit and acts on the answer. Cases that return
// are finished, while those that break go on to the clip drag at the end. Presses during a trim
// drag are ignored.
void CMonitorView::OnLButtonDown(UINT, CPoint point) {
  if (!director_ || pointer_.DragPane()) return;
  int16_t fw = 0, fh = 0;
  FrameSize(&fw, &fh);
  const int w = fw / 2, h = fh / 2;
  const int mode = director_->Mode();
  auto* fx = dynamic_cast<CFXDisplay*>(director_->Display(3));
  CTrimDisplay* trim = Trim();
  MonitorPressContext context;
  context.mode = mode;
  context.w = w;
  context.h = h;
  context.source = source_ != nullptr;
  context.sourceMovie = source_ && source_->Info().Movie();
  context.programMovie = program_ && program_->Info().Movie();
  // The cases below use fx and trim without a null test; that rests on these two flags, as PressAt
  // reports the effect and trim kinds only when the matching one is set.
  context.effectDisplay = fx != nullptr;
  context.trimDisplay = trim != nullptr;
  const MonitorPress press = MonitorPointer::PressAt(context, QPoint(point.x, point.y));
  switch (press.kind) {
    case MonitorPress::kHistory:
      ShowHistoryMenu(press.rect);
      return;
    case MonitorPress::kTransport:
      // The pane becomes active and takes the button's command.
      director_->ActivatePane(press.pane);
      // This one button means something different in each pane, the volume slider for the source
      // and the audio controls for the program, so it is not passed to the director.
      if (press.command != kCmdPaneSpecific)
        director_->DoMonitorCommand(press.command);
      else if (press.pane == 1)
        ShowVolumePopup(press.rect);
      else
        OpenAudioControls();
      Invalidate(false);
      return;
    case MonitorPress::kPaneSlider: {
      // The press puts the position there and a drag scrubs; the program
      // pane's moves the sequencer's time with it.
      CMovieMonitor* monitor = press.pane == 1 ? static_cast<CMovieMonitor*>(source_) : program_;
      director_->ActivatePane(press.pane);
      sliderPane_ = monitor;
      sliderTrack_ = press.rect;
      // The start has to come before the first move. That move puts the position under the pointer
      // even if the mouse stays still, and EndSliderDrag later closes the sequence with an end or
      // a cancel.
      monitor->OnSlider(kSliderDragStart, kSliderMove);
      monitor->OnSlider(kSliderMove, SliderFrameAt(monitor->Info(), press.rect, point.x));
      // With the capture, moves and the release still reach the view when the pointer has left the
      // window.
      SetCapture();
      Invalidate(false);
      return;
    }
    case MonitorPress::kPicture:
      // Its pane becomes the active one (the commands of the menus and keys
      // then go to it).
      director_->ActivatePane(press.pane);
      Invalidate(false);
      break;
    case MonitorPress::kEffectPreview:
      // A press in the preview is the selected effect's, when it takes them.
      if (!fx->TakesPluginEvents()) return;
      // Remembers that the effect is owed a release, which OnLButtonUp or OnCaptureChanged then
      // sends.
      fxPressed_ = true;
      SetCapture();
      fx->PluginPress(press.local, (GetKeyState(VK_CONTROL) & 0x8000) != 0,
                      (GetKeyState(VK_SHIFT) & 0x8000) != 0);
      Invalidate(false);
      return;
    case MonitorPress::kTrimButton:
      director_->DoMonitorCommand(press.command);
      Invalidate(false);
      return;
    case MonitorPress::kTrimSlider: {
      // Outgoing (A) or incoming (B), moved by its value.
      const bool incoming = press.pane == 4;
      const TrimSliderRange range = trim->SliderRange(incoming);
      // A range with no room to move stops here, before the capture is taken or a trim begun, so
      // there is nothing to undo.
      if (range.high <= range.low) return;
      pointer_.BeginTrimSlider(press.pane, point.x, range.reference, range.low, range.high,
                               press.rect.width());
      SetCapture();
      // The drag in pointer_ and the trim in the display belong together: EndTrimDrag finishes the
      // trim only if pointer_ has a drag pane.
      trim->BeginInteractiveTrim(incoming ? kTrimIncoming : kTrimOutgoing);
      Invalidate(false);
      return;
    }
    case MonitorPress::kTrimPicture:
      // The origin is the x of the picture's left edge: a press at 350 with a local x of 30 gives
      // 320. Later moves are measured from there and turn negative to the left of the picture.
      pointer_.BeginTrimPicture(press.pane, point.x - press.local.x());
      SetCapture();
      trim->PicturePress(press.pane, press.local.x(), w);
      Invalidate(false);
      return;
    case MonitorPress::kNone:
      break;
  }
  // The source pane's picture also drags its clip out (to the timeline).
  if (mode == 1) DragShownClipOut(point);
}

void CMonitorView::EndSliderDrag(bool cancel) {
  CMovieMonitor* pane = sliderPane_;
  if (pane == nullptr) return;
  // Cleared before anything else, so a call that comes back in while the drag is being closed
  // returns at once and the pane hears of the end only once.
  sliderPane_ = nullptr;
  pane->OnSlider(cancel ? kSliderDragCancel : kSliderDragEnd, kSliderMove);
  // ReleaseCapture makes Windows report a capture change to this same view. The flag tells
  // OnCaptureChanged that the release is the view's own.
  releasing_ = true;
  ReleaseCapture();
  releasing_ = false;
  Invalidate(false);
}

void CMonitorView::OnMouseMove(UINT, CPoint point) {
  if (sliderPane_ != nullptr) {
    // The movie is tested at each move, as the pane may have lost it since the press.
    if (sliderPane_->Info().Movie())
      sliderPane_->OnSlider(kSliderMove, SliderFrameAt(sliderPane_->Info(), sliderTrack_, point.x));
    Invalidate(false);
    return;
  }
  CTrimDisplay* trim = Trim();
  if (!trim || !pointer_.DragPane()) return;
  // The slider's value is worked out from the press point each time and not from the last move, so
  // rounding does not add up along the drag.
  if (pointer_.SliderDrag())
    trim->SliderMoved(pointer_.DragPane() == 4, pointer_.SliderValueAt(point.x));
  else
    trim->PictureMove(pointer_.PictureX(point.x));
  Invalidate(false);
}

// Ends both kinds of trim drag: a slider's drag is also closed with PictureRelease or
// PictureCancel. The drag state is cleared first, so a second call does nothing.
void CMonitorView::EndTrimDrag(bool cancel) {
  if (!pointer_.DragPane()) return;
  pointer_.EndTrimDrag();
  if (CTrimDisplay* trim = Trim()) {
    if (cancel) {
      trim->PictureCancel();
    } else {
      trim->PictureRelease();
    }
  }
  releasing_ = true;
  ReleaseCapture();
  releasing_ = false;
  Invalidate(false);
}

void CMonitorView::OnLButtonUp(UINT, CPoint) {
  if (sliderPane_ != nullptr) {
    EndSliderDrag(false);
    return;
  }
  if (fxPressed_) {
    // Cleared before the capture is let go, so the effect gets one release for its press.
    fxPressed_ = false;
    releasing_ = true;
    ReleaseCapture();
    releasing_ = false;
    if (auto* fx = dynamic_cast<CFXDisplay*>(director_->Display(3))) fx->PluginRelease();
    Invalidate(false);
    return;
  }
  // Returns at once when no trim drag is on, so the release after an ordinary click has no effect.
  EndTrimDrag(false);
}

void CMonitorView::OnChar(UINT ch, UINT, UINT) {
  if (!director_ || director_->Mode() != 3) return;
  if (auto* fx = dynamic_cast<CFXDisplay*>(director_->Display(3))) {
    fx->PluginKey(static_cast<int>(ch), (GetKeyState(VK_CONTROL) & 0x8000) != 0,
                  (GetKeyState(VK_SHIFT) & 0x8000) != 0);
    Invalidate(false);
  }
}

void CMonitorView::OnKeyDown(UINT vk, UINT, UINT) {
  // Each call does nothing without its own kind of drag, so Escape can try both. They pass on a
  // cancel, where a mouse release passes on an end.
  if (vk == VK_ESCAPE) {
    EndSliderDrag(true);
    EndTrimDrag(true);
  }
}

void CMonitorView::OnCancelMode() {
  EndSliderDrag(true);
  EndTrimDrag(true);
}

// Windows also calls this for the view's own ReleaseCapture, and releasing_ filters those calls
// out.
void CMonitorView::OnCaptureChanged(CWnd*) {
  // Losing the mouse to another window ends the drag as a release does.
  if (releasing_) return;
  EndSliderDrag(false);
  if (fxPressed_) {
    fxPressed_ = false;
    if (auto* fx = dynamic_cast<CFXDisplay*>(director_->Display(3))) fx->PluginRelease();
  }
  EndTrimDrag(false);
}

void CMonitorWindow::OnGetMinMaxInfo(MINMAXINFO* info) {
  int16_t w = 0, h = 0;
  FrameSize(&w, &h);
  const CSize client = MonitorClientSize(w, h);
  CRect outer(0, 0, client.cx, client.cy);
  AdjustWindowRectEx(&outer, 0x40CC0000, false, 0x140);
  // Equal smallest and largest sizes keep the user from resizing the window.
  info->ptMinTrackSize = info->ptMaxTrackSize = CPoint(outer.Width(), outer.Height());
}

// ---------------------------------------------------------------- services

namespace {

// Offers the monitor to the rest of the program. The window may be missing at any time, so calls
// that need it go through HasMonitor first. The effect frame belongs to this object and not to the
// view, so it outlasts a closed monitor window.
class MonitorServices final : public NLMonitorServices {
 public:
  bool HasMonitor() override { return gMonitorView && gMonitorView->Director(); }
  // Gives 0, 0, width, height of one pane's picture, so a 640 x 480 frame gives 0, 0, 320, 240. It
  // works without a monitor window.
  void GetMonitorRect(int16_t rect[4]) override {
    int16_t w = 0, h = 0;
    FrameSize(&w, &h);
    rect[0] = rect[1] = 0;
    rect[2] = static_cast<int16_t>(w / 2);
    rect[3] = static_cast<int16_t>(h / 2);
  }
  void* GetFXFrame() override { return fxFrame_ ? GetGWorldPixMap(fxFrame_) : nullptr; }
  bool GetFXFrameSize(int16_t* width, int16_t* height) override {
    // Both outputs are left untouched without a frame, so the caller has to look at the result
    // before using them.
    if (!fxFrame_) return false;
    *width = fxWidth_;
    *height = fxHeight_;
    return true;
  }
  void ClearFXFrame() override {
    if (fxFrame_) DisposeGWorld(fxFrame_);
    fxFrame_ = nullptr;
  }
  void NewFXFrame(int16_t width, int16_t height) override {
    // The old frame goes first, so a size that is refused below leaves no frame at all.
    ClearFXFrame();
    if (width <= 0 || height <= 0) return;
    // A QuickDraw Rect is top, left, bottom, right, so the height comes before the width.
    Rect bounds{0, 0, height, width};
    // A failed allocation goes back to null, which the methods here read as no frame. The size is
    // stored all the same, but GetFXFrameSize gives it out only when a frame exists.
    if (NewGWorld(&fxFrame_, 32, &bounds, nullptr, nullptr, 0) != noErr) fxFrame_ = nullptr;
    fxWidth_ = width;
    fxHeight_ = height;
  }
  void RefreshIfChanged() override { RefreshFXMonitor(); }
  void SetEffectMode() override {
    if (HasMonitor()) gMonitorView->Director()->SetMode(3, true, true);
  }
  void RefreshFXMonitor() override {
    // Paints at once, so a new effect frame appears while the caller is still at work. In another
    // mode or with the window hidden nothing is done.
    if (HasMonitor() && gMonitorView->Director()->IsWindowShown() && gMonitorView->Director()->Mode() == 3) {
      gMonitorView->Invalidate(false);
      gMonitorView->UpdateWindow();
    }
  }

 private:
  GWorldPtr fxFrame_ = nullptr;
  int16_t fxWidth_ = 0, fxHeight_ = 0;

 public:
  QImage Frame() const { return fxFrame_ ? CopyGWorldToQImage(fxFrame_) : QImage(); }
};

MonitorServices* gServices = nullptr;

}  // namespace

// Gives an empty image until InstallMonitorWindows has run, and also while there is no effect
// frame.
QImage ModelFXFrame() { return gServices ? gServices->Frame() : QImage(); }

void InstallMonitorWindows() {
  // Static because gServices and the registration keep its address after this function returns.
  static MonitorServices services;
  gServices = &services;
  SetMonitorServices(&services);
  // The present set of makers is read, one member replaced and the set written back, so makers
  // installed for other windows stay in place.
  ShellWindowMakers makers = GetShellWindowMakers();
  makers.monitorTemplate = [] {
    return new CMontaqMultiDocTemplate(20500, nullptr, &MakeNew<CMonitorWindow>, &MakeNew<CMonitorView>);
  };
  SetShellWindowMakers(std::move(makers));
}
