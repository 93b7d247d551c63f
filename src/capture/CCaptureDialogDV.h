#pragma once
// The DV capture window (template kDlgCapture): a thin window over the capture
// dialog's logic, with the deck panel and the timecode view drawn by the
// program, the in, out and duration in the toolkit's timecode fields and the
// shuttle in its slider. The capture document does the work and tells the
// window of its changes; the window answers its questions (the quality
// report of a capture, the name of a clip) with the user.
//
// The library's headers come before Qt's: Qt's keyword macros would
// otherwise rewrite names in them.
#include <memory>

#include "capture/NLRecordDocDV.h"
#include "capture/CCaptureDialogLogic.h"
#include "capture/NLDVPreview.h"
#include "capture/DVDeckPanelLogic.h"
// Qt's keyword macros come after the DV library's headers.
#include "app/toolkit/Fields.h"
#include "app/toolkit/ToolkitControls.h"
#include "capture/CDeckPanel.h"
#include "capture/CTimeCodeView.h"
#include "ui/CDialog.h"

class NLMediaObject;
class NLProjectEditor;

constexpr UINT kDlgCapture = 24566;

class CCaptureDialogDV : public CDialog, public CCollaborator {
 public:
  enum : int {
    kStatus = 1003, kShuttle = 1020, kTimecodeView = 1100, kDeckPanel = 1101,
    kPreview = 1102, kPreviewPlace = 1110, kTimecodePlace = 1111, kPanelPlace = 1112,
    kTapeIdentity = 1048, kTapeName = 1113, kCaptured = 1114, kSound = 1000
  };
  // `editor` (may be null) receives the captured clips in its current bin.
  CCaptureDialogDV(bool pal, std::string captureFolder, NLRecordDocDV::Services services,
                   NLProjectEditor* editor, CWnd* parent = nullptr);
  ~CCaptureDialogDV() override;

  // Makes the capture document and opens its deck: 0, or the deck's error
  // (the document is then let go). The project's live DV output is stopped
  // first, and restarted once the window and its document are gone.
  long CreateRecordDocument();
  // With the user's live-output option on, the project's DV output stops
  // (and later starts again); otherwise nothing happens.
  void SuspendLiveOutput();
  void ResumeLiveOutput();
  // The periodic update: the deck panel, the deck's state, the timecode.
  void IdleUpdate();
  NLRecordDocDV* Document() const { return doc_.get(); }
  // Where batch capture finds the clips the user selected.
  void SetSelectionSource(std::function<std::vector<NLMediaObject*>()> source) {
    selection_ = std::move(source);
  }
  // The tape clips are logged and captured from (empty until one is
  // chosen; the window then says the tape has no name).
  const std::string& Tape() const { return tape_; }
  CCaptureDialogLogic* Logic() const { return logic_.get(); }
  CDeckPanel& Panel() { return panelWnd_; }
  CTimeCodeView& TimecodeView() { return timecodeWnd_; }
  DVDeckPanelLogic* PanelLogic() const { return panel_.get(); }
  // The live picture: the newest frame from the deck, while idle and while
  // capturing.
  const NLDVPreview* Preview() const { return preview_.get(); }
  CWnd* PreviewWindow() const;

  bool OnInitDialog() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
  void OnTimer(UINT_PTR id) override;
  // Enter and Esc never close the window; Space and the arrows drive the
  // deck unless a field has the focus.
  bool PreTranslateMessage(MSG* msg) override;
  void OnDestroy() override;
  // The document's notices.
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

 private:
  class PanelDeck;
  class TimeField;
  class PreviewWnd;
  // Each wait of a capture: the live picture and the timecode of the frames
  // taken are drawn.
  void CaptureIdle();
  // While a batch's deck searches the tape for a clip: what it seeks, where
  // the deck is and for how long, in the progress and the timecode view.
  void ShowBatchSearch();
  // The newest frame the deck sent while no capture runs.
  void ShowNewestFrame();
  void Refresh();
  void RefreshFields();
  void AfterCapture();
  // Batch capture: what to take, then each tape asked for, the progress
  // shown, and the end reported.
  void RunBatch();
  void FieldCommitted(int id);
  // The tape-identity dialog; true when a tape was chosen. `reason`, a
  // string id or 0, says why it came up when the user did not ask for it.
  bool ChooseTape(long reason = 0);
  // A clip captured from a tape nobody named would have no reel in an edit
  // list or a batch list: before a capture from such a tape the user names
  // it (the tape-identity dialog). False when the user would not, and
  // nothing is to be captured.
  bool TapeNamedForCapture();
  // Log clip: the clip's name asked for, the range logged as a clip of the
  // tape in the current bin.
  void LogClip();
  void ShowTape();
  // The Captured readout: the time and frames a Capture Now has taken.
  void ShowCaptured(long frames);
  CRect PlaceOf(int id) const;
  std::vector<std::string> CaptureFolders() const;
  // The handles and pre-roll of the preferences as they are now (the user
  // may change them while the window is open); the deck takes the pre-roll
  // and the document the handles of its range captures.
  NLCaptureMargins TakeMargins();
  // The sound channels of the preferences as they are now (they may be
  // changed while the window is open), for the document and the Sound box.
  void TakeSound();
  // The user chose channels in the Sound box: kept in the preferences, as
  // there, and taken by the next capture.
  void SoundChosen();
  uint32_t Tick() const;

  bool pal_;
  std::string folder_;
  NLRecordDocDV::Services services_;
  NLProjectEditor* editor_;
  std::unique_ptr<NLRecordDocDV> doc_;
  std::unique_ptr<CCaptureDialogLogic> logic_;
  std::unique_ptr<PanelDeck> panelDeck_;
  std::unique_ptr<DVDeckPanelLogic> panel_;
  CDeckPanel panelWnd_;
  CTimeCodeView timecodeWnd_;
  std::unique_ptr<TimeField> in_, out_, duration_;
  std::unique_ptr<NLDVPreview> preview_;
  std::unique_ptr<PreviewWnd> previewWnd_;
  bool previewDirty_ = false;
  // The frames a Capture Now has taken so far (counted while it runs).
  bool countCaptured_ = false, capturedDirty_ = false;
  long capturedFrames_ = 0;
  CSliderWithReadout shuttle_;
  bool capturing_ = false;
  bool liveOutputSuspended_ = false;
  std::string tape_;
  std::function<std::vector<NLMediaObject*>()> selection_;
  // The progress of the batch under way (its Cancel stops the batch).
  class CBatchCaptureProgressDialog* batchProgress_ = nullptr;
  bool searchShown_ = false;
};
