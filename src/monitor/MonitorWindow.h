#pragma once
// The monitor window of a project: a fixed-size child frame whose one view
// draws the current display (the source and program panes, trim, effect
// preview or slip) and passes input to it; and the one call that installs
// it in the program.
#include <QImage>
#include <QRect>
#include <functional>
#include <memory>
#include <string>

#include "app/base/ShellCommands.h"
#include "app/CMontaqChildWnd.h"
#include "app/MonitorHooks.h"
#include "app/toolkit/DragTask.h"
#include "app/toolkit/Fields.h"
#include "foundation/TimeValue.h"
#include "monitor/CMonitorDirector.h"
#include "monitor/MonitorPanes.h"
#include "monitor/MonitorPointer.h"
#include "monitor/TrimDisplay.h"
#include "ui/CFrameWnd.h"

class CMontaqDoc;

// The client size for a square-pixel frame of W x H: (W + 2) x (H/2 + 150).
CSize MonitorClientSize(int frameWidth, int frameHeight);

// The slip display's four pictures for a display frame of W x H: the
// clip's first and last frames above, the neighbours' frames below.
struct SlipLayout {
  int width, height;
  CPoint at[4];
};
SlipLayout SlipPictureLayout(int frameWidth, int frameHeight, bool pal, bool wide);

// Draws the monitor's current display into the image (sized to the
// client): what the view paints, and what screenshots are made of.
void RenderMonitor(CMonitorDirector& director, CSourceMonitor* source, CProgramMonitor* program,
                   int frameWidth, int frameHeight, QImage* image);

// The context menus of the program pane, the source pane and trim mode.
constexpr UINT kMenuProgramMonitor = 503;
constexpr UINT kMenuSourceMonitor = 504;
constexpr UINT kMenuTrimMonitor = 509;

// The entries of the source pane's history menu.
constexpr UINT kCmdHistoryFirst = 36100;

// A project's sound rate, kept by the document as 16.16 fixed point, in
// whole samples a second; 48000 when there is none.
int32_t SoundRateOfProject(uint32_t fixedRate);

class CMonitorView : public CView {
 public:
  CMonitorView();
  ~CMonitorView() override;
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
  void OnTimer(UINT_PTR id) override;
  // The playback timer, started when a pane starts playing and stopped at
  // the first tick with none playing: a tick every 10 ms while a pane
  // plays, none at rest, so an idle window wakes nobody.
  void StartPlaybackTicks() {
    if (!playbackTicks_) playbackTicks_ = SetTimer(kPlaybackTimer, 10) != 0;
  }
  bool OnMouseWheel(UINT flags, short delta, CPoint point) override;
  bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
  // The current display's menu: trim mode's (kMenuTrimMonitor), else the active pane's
  // (the programme's kMenuProgramMonitor, the source's kMenuSourceMonitor) while it shows a movie,
  // at the point or, outside its picture, at the picture's centre.
  void OnContextMenu(CWnd* wnd, CPoint point) override;
  // Trim mode: a press on a trim button runs its command; a press in a
  // picture starts a trim drag, Esc or a lost mode cancels it.
  void OnLButtonDown(UINT flags, CPoint point) override;
  // The transport button under the pointer, by its command (its tool tip
  // is the command's).
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  // Effect mode: presses and characters in the preview go to the selected
  // effect when it takes them.
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnCancelMode() override;
  void OnCaptureChanged(CWnd* wnd) override;

  CMonitorDirector* Director() { return director_.get(); }
  CSourceMonitor* Source() { return source_; }
  CProgramMonitor* Program() { return program_; }
  class CTrimDisplay* Trim();
  CFieldEditBase& TrimField(int id) { return id == 850 ? static_cast<CFieldEditBase&>(trimOut_)
                                             : id == 851 ? static_cast<CFieldEditBase&>(trimIn_)
                                                         : static_cast<CFieldEditBase&>(trimRange_); }
  // What the timeline's slip and slide drags ask: the display mode, and
  // the offset the slip display shows.
  int32_t MonitorMode() const;
  void SetMonitorMode(int32_t mode);
  void ShowSlipOffset(int32_t mode, int32_t offset);
  // The export flow of the program pane: its marked part (all of it
  // without marks) through the export dialog; true when a file was written.
  bool ExportMovie();
  bool SaveMovie();
  // Stops whatever the monitor plays.
  void StopPlayback();
  // The DV output the displays send their pictures to (null: none); the
  // window gives them its document's when it has a project document.
  void SetDVOutput(class MonitorDVOutput* output);
  // Loads the clips into the source pane's history and shows the first
  // (an empty list clears the pane), leaving trim mode first; with
  // showWindow the window is shown and brought forward.
  void ShowSourceClips(const std::vector<NLComponent*>& clips, long frame, bool showWindow,
                       bool activateSourcePane);
  // Whether the picture at the point takes the data dropped there: the
  // source pane's picture takes the project's clips, except those of a
  // drag that started here.
  bool CanAcceptDrop(COleDataObject* data, CPoint point);
  // The source pane's picture is a drag source of the clip it shows.
  bool IsDraggingOut() const { return draggingOut_; }
  // The source picture framed in the highlight colour: while a drag from it
  // has begun, and while a drag it takes is over it.
  void SetDropHighlight(bool on);
  bool IsDropHighlighted() const { return dropHighlight_; }
  // The source picture's rectangle in the view (empty outside mode 1).
  CRect SourcePictureRect() const;

 private:
  class PictureDropTarget;
  std::unique_ptr<PictureDropTarget> dropTarget_;
  bool draggingOut_ = false;
  bool dropHighlight_ = false;
  // The source pane's picture rectangle in mode 1.
  // Either pane's picture (the monitors' display only).
  bool InMonitorPictures(CPoint point) const;
  bool InSourcePicture(CPoint point) const;
  bool DragShownClipOut(CPoint point);
  void EndTrimDrag(bool cancel);
  // The programme as a movie at the full frame size, for files.
  std::unique_ptr<class NLCompositionMovie> FullSizeProgramme();
  // The programme's marked part (all of it without marks) at the full size,
  // with the file name it gets beside the project; false when there is none.
  struct ProgrammeFile {
    std::unique_ptr<class NLCompositionMovie> movie;
    int32_t start = 0;
    int32_t duration = 0;
    int32_t unitsPerFrame = 0;
    std::string path;
    // The timecode of the range's first frame, a frame count.
    int32_t firstTimecode = 0;
    bool dropFrame = true;
  };
  bool ProgrammeForFile(ProgrammeFile* file);
  // True when the programme's part for the file has no transition or effect
  // left unrendered, or the user, told, still wants the file.
  bool UnrenderedPartsAccepted(const ProgrammeFile& file);
  // The project's sound rate in samples a second (48000 without a project).
  int32_t SoundRate();
  // The program pane's movie made again from the composition.
  void RebuildProgramMovie();
  void ShowHistoryMenu(const QRect& box);
  // The source's volume pop-up beside its button 1: 0..256, 0..768 with Shift.
  void ShowVolumePopup(const QRect& button);
  // The program pane's audio-controls button: its first sound track current,
  // then the Controls window.
  void OpenAudioControls();
  // A movie pane whose slider is being dragged, and its track.
  CMovieMonitor* sliderPane_ = nullptr;
  QRect sliderTrack_;
  void EndSliderDrag(bool cancel);
  // What presses land on, and trim mode's drags (a picture's or a slider's).
  MonitorPointer pointer_;
  bool releasing_ = false;
  bool fxPressed_ = false;
  // Trim mode's fields, shown in trim mode only.
  class ModeWatch;
  std::unique_ptr<ModeWatch> modeWatch_;
  CViewField<TrimOffsetLogic> trimOut_, trimIn_;
  CNumberEditView trimRange_;
  void ShowTrimFields(bool show);
  class Host;
  std::unique_ptr<Host> host_;
  std::unique_ptr<class MonitorDVOutput> dvOutput_;
  std::unique_ptr<CMonitorDirector> director_;
  CSourceMonitor* source_ = nullptr;
  CProgramMonitor* program_ = nullptr;
  static constexpr UINT_PTR kPlaybackTimer = 1;
  bool playbackTicks_ = false;
};

// The drag source of the monitor's picture: once the drag has really begun
// the picture it started from is highlighted, until the drag is over.
class CMovieViewDropSource : public CCustomOleDropSource {
 public:
  CMovieViewDropSource(CMonitorView& view, DragDocument* document)
      : CCustomOleDropSource(document), view_(view) {}
  ~CMovieViewDropSource() override;
  void GiveFeedback(DROPEFFECT effect) override;

 private:
  CMonitorView& view_;
  bool highlighted_ = false;
};

class CMonitorWindow : public CMontaqChildWnd {
 public:
  UINT GetPlacementPrefId() const override { return 20503; }
  void OnGetMinMaxInfo(MINMAXINFO* info) override;
};

// The frame an effect drew as its own preview into the monitor model (null
// image: none).
QImage ModelFXFrame();

// Makes the drag data of a project clip (its length in the composition's
// rate): the project window's format, which the timeline takes. The
// program installs it; without it the picture starts no drag.
using MonitorClipDragMaker =
    std::function<std::unique_ptr<CCustomOleDataSource>(NLComponent* clip, const EditRate& rate)>;
void SetMonitorClipDragMaker(MonitorClipDragMaker maker);

// The monitor window's view of a document; null when it has none.
CMonitorView* FindMonitorView(CDocument* document);

// What the program installs as the document's monitor hooks (MonitorHooks)
// and as the project window's clip opener: each acts on the document's
// monitor window, and does nothing without one.
void StopDocumentMonitorPlayback(CMontaqDoc& document);
void ShowDocumentSourceClips(CMontaqDoc& document, const std::vector<NLComponent*>& clips,
                             const ShowSourceOptions& options);

// Installs the monitor window's maker in the shell's window makers and the
// model's monitor services. The composition root calls it once at start-up.
void InstallMonitorWindows();
